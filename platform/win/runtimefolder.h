// The private run-time folder of the system layer: where named mutexes keep their lock files.
//
// It is "$XDG_RUNTIME_DIR/quillmate", created with mode 0700 when missing. A folder found
// there is used only when it is a real folder (not a link), owned by this user and open to
// nobody else, so that another user cannot plant or watch the objects in it. Without
// XDG_RUNTIME_DIR the folder is "quillmate-<uid>" in the temporary folder ($TMPDIR or /tmp),
// under the same checks.
#pragma once

#include <string>

namespace qm::win {

// The folder's path without a trailing '/', created when missing; the empty text (with errno
// set: EPERM for a folder that fails the checks) when no safe folder can be had.
std::string PrivateRuntimeFolder();

// A 64-bit FNV-1a hash of the bytes of text as 16 lower-case hex digits: names of objects in
// the run-time folder are formed from it, since object names may hold any byte.
std::string NameHash(const std::string& text);

} // namespace qm::win
