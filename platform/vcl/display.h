// Whether the program can show windows: a desktop to draw on, checked before the application
// object starts, so that a run without one ends with a clear message instead of the toolkit's
// abort.
//
// The check's own connection to the X server stays open until the toolkit has made its own
// (the layer closes it then): a bare X server resets itself whenever its last client goes,
// and refuses connections for a moment while it does, so a check that closed its connection
// at once would make the toolkit's connection fail now and then.
#pragma once

#include <string>

// True when windows can be shown: QT_QPA_PLATFORM names a platform other than "xcb" (such as
// "offscreen", which draws into memory), or the X display named by DISPLAY can be opened
// (tried again for up to half a second while a server that is resetting refuses it).
// Otherwise false, with reason telling what is missing.
bool DisplayAvailable(std::string* reason);

namespace qm {

// As DisplayAvailable, trying for up to timeout_ms milliseconds: for the X server tests,
// whose server may still be starting or resetting after the previous test's program.
bool WaitForDisplay(int timeout_ms, std::string* reason);

// Closes the check's connection; the layer calls it once the toolkit is connected.
void ReleaseDisplayCheck();

} // namespace qm
