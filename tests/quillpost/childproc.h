// What the test servers that run a Debian program (dovecot, aiosmtpd) share: reading a file
// the program wrote, and ending the program and its folder.
#pragma once

#include <string>

namespace quillpost {

// The whole file, or "" when it cannot be read.
std::string ReadWholeFile(const std::string& path);

// Ends the child (SIGTERM, then SIGKILL when it has not gone after 5 s) and reaps it, then
// removes the folder; both are cleared, so a second call does nothing.
void StopChildAndRemoveFolder(int& pid, std::string& folder);

} // namespace quillpost
