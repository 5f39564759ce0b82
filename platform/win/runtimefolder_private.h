// The private run-time folder of the system layer: where named mutexes keep their lock files,
// published windows their sockets and registered messages their table.
//
// It is "$XDG_RUNTIME_DIR/quillmate", created with mode 0700 when missing. Without
// XDG_RUNTIME_DIR it is "quillmate" in "quillmate-runtime" under the user's cache folder
// ($XDG_CACHE_HOME, else ~/.cache), a place inside the user's own home that no other user can
// create first (a fixed name in the temporary folder could be taken by anyone). A folder found
// there is used only when it is a real folder (not a link) owned by this user; a folder of
// ours that others may read or write is tightened to 0700. Anything else is refused, and the
// reason is kept for the message the program shows (PrivateRuntimeFolderRefusal).
#pragma once

#include <string>

namespace qm::win {

// The folder's path without a trailing '/', created when missing; the empty text (with errno
// set: EPERM for a folder that fails the checks) when no safe folder can be had.
std::string PrivateRuntimeFolder();

// Why the last PrivateRuntimeFolder call of any thread gave no folder, as a sentence naming
// the folder ("the private run-time folder /run/user/1000/quillmate belongs to another
// user"); empty when it gave one.
std::string PrivateRuntimeFolderRefusal();

// The folder that holds the private run-time folder: XDG_RUNTIME_DIR when set, else the
// checked "quillmate-runtime" folder in the user's cache folder (made when missing). Empty
// when none can be had. The class library points Qt's run-time folder here when
// XDG_RUNTIME_DIR is unset, so that Qt neither warns nor makes a folder of its own.
std::string RuntimeFolderBase();

// Checks a folder that must be this user's own, making it (mode 0700) when it is missing: it
// must be a real folder, not a link, and belong to this user. When its mode has any of the
// loose bits (such as 022: group or others may write), it is tightened by removing them (to
// 0700 when loose is 077). True, or false with a sentence in reason that names the folder as
// what (for example "the registry folder").
bool CheckPrivateFolder(const std::string& folder, unsigned loose, const std::string& what,
                        std::string& reason);

// A 64-bit FNV-1a hash of the bytes of text as 16 lower-case hex digits: names of objects in
// the run-time folder are formed from it, since object names may hold any byte.
std::string NameHash(const std::string& text);

} // namespace qm::win
