// The registry of the system layer: a per-user store of keys and typed values, with the shell
// folder values seeded from the desktop's own folders.
//
// The store is one file, $XDG_CONFIG_HOME/quillmate/registry (~/.config when the variable is
// unset), that holds both hives the program uses. Every call reads it under a lock
// ("registry.lock" beside it), and every change rewrites it atomically (a temporary file in
// the same folder, flushed, then renamed over the old one), so two processes never lose each
// other's changes and a failed write leaves the old store whole. Key and value names are
// compared without regard to ASCII case and keep the case they were created with, as in the
// API; '\' separates the levels of a key path.
//
// Seeded values (present when the store does not hold its own value; never written to the
// file unless set):
//   HKEY_CURRENT_USER\SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders
//     AppData  = $XDG_DATA_HOME              Personal = the XDG documents folder
//     Programs = $XDG_DATA_HOME/applications Startup  = $XDG_CONFIG_HOME/autostart
//   HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion
//     ProgramFilesDir = ~/.local/opt
// Where the layer departs from the API, and why:
//  - HKEY_LOCAL_MACHINE is per user like HKEY_CURRENT_USER: the program writes its install
//    entries there, and a per-user program has no machine-wide store to write to.
//  - Security attributes, classes and the volatile option are accepted and ignored; every key
//    is kept.
//  - Calls report failures only by their return value, as in the API (no last error).
//  - A store file that cannot be read as a whole is never rewritten: reads give what could be
//    read, writes fail with ERROR_BADDB, so a damaged file is not made worse. A store is whole
//    only when it ends with its closing line; a zero byte in it is damage.
//  - The folder must be this user's own: a real folder (not a link), owned by this user, that
//    no one else may write (a folder of ours open to others is tightened). The lock and the
//    store are opened without following links and must be regular files of this user. When
//    any check fails the store is neither read nor written: reads see only the seeded values,
//    changes fail with ERROR_ACCESS_DENIED, and the reason is written to the error output once
//    and kept for RegistryRefusal.
#pragma once

#include "platform/win/errors.h"

#include <string>

using REGSAM = DWORD;

// The predefined root keys; always open, RegCloseKey accepts and ignores them.
inline const HKEY HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000000u));
inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001u));
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002u));
inline const HKEY HKEY_USERS = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000003u));
inline const HKEY HKEY_CURRENT_CONFIG = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000005u));

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_OPTION_VOLATILE = 1;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;

// Opens an existing key: root (a predefined key or an open one) and a path below it (null or
// empty: the root itself). access says what the handle may do (KEY_READ, KEY_WRITE, ...).
// ERROR_SUCCESS and the handle in result, or ERROR_FILE_NOT_FOUND when the key does not
// exist, ERROR_INVALID_HANDLE for a root that is not an open key.
LONG RegOpenKeyExA(HKEY root, LPCSTR path, DWORD options, REGSAM access, PHKEY result);

// Opens a key, creating it and any missing level above it. disposition (may be null) tells
// REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY. Also fails with ERROR_BADDB or
// ERROR_REGISTRY_IO_FAILED when the store cannot be written.
LONG RegCreateKeyExA(HKEY root, LPCSTR path, DWORD reserved, LPSTR key_class, DWORD options,
                     REGSAM access, LPSECURITY_ATTRIBUTES security, PHKEY result,
                     LPDWORD disposition);

// Reads a value (name null or empty: the key's default value). type, when not null, gets the
// value's type. With data null, size gets the value's size in bytes; with data given, *size
// is the buffer's size: a value that fits is copied as stored (a text stored without its
// zero byte comes without it) and *size becomes its size, a larger one gives ERROR_MORE_DATA
// with its size in *size. ERROR_FILE_NOT_FOUND for a missing value, ERROR_ACCESS_DENIED when
// the handle was not opened for KEY_QUERY_VALUE, ERROR_KEY_DELETED when the key is gone.
LONG RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                      LPDWORD size);

// Sets a value to size bytes of data with that type (for REG_SZ the caller counts the zero
// byte). ERROR_ACCESS_DENIED when the handle was not opened for KEY_SET_VALUE; the store
// errors of RegCreateKeyExA.
LONG RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD size);

// Deletes a value. ERROR_FILE_NOT_FOUND when it does not exist.
LONG RegDeleteValueA(HKEY key, LPCSTR name);

// Deletes the key at path below root with its values. A key that has keys below it is
// refused with ERROR_ACCESS_DENIED (delete those first); a missing one gives
// ERROR_FILE_NOT_FOUND; a root or an empty path gives ERROR_INVALID_PARAMETER.
LONG RegDeleteKeyA(HKEY root, LPCSTR path);

// Closes a handle of RegOpenKeyExA or RegCreateKeyExA. ERROR_INVALID_HANDLE for anything
// else but a predefined root.
LONG RegCloseKey(HKEY key);

// The names without the "A" ending, as the program's code also writes them.
inline constexpr auto& RegOpenKeyEx = RegOpenKeyExA;
inline constexpr auto& RegCreateKeyEx = RegCreateKeyExA;
inline constexpr auto& RegQueryValueEx = RegQueryValueExA;
inline constexpr auto& RegSetValueEx = RegSetValueExA;
inline constexpr auto& RegDeleteValue = RegDeleteValueA;
inline constexpr auto& RegDeleteKey = RegDeleteKeyA;

namespace qm::win {

// The store file's path (for tests and diagnostics).
std::string RegistryFilePath();

// Why the registry folder or a file in it was refused by the last call, as a sentence naming
// the path; empty when the store was used.
std::string RegistryRefusal();

} // namespace qm::win
