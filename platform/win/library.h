// Dynamic libraries of the system layer: loading a library by its API name, looking up
// its functions, and the program's own module.
//
// A library named "name.dll" (or "name", to which the API adds ".dll") is the shared
// object "libname.so" here: LoadLibraryA("<folder>/horolink.dll") loads
// "<folder>/libhorolink.so" with dlopen, and a name without a folder is looked for in the
// program's folder first, then where the system looks for libraries. The stem is tried as
// written, then in lower case, since the API's names ignore case. A name with another
// extension (".so") is loaded as it is.
// Two modules are built into the layer: "wininet.dll" (connection_private.h) exports
// "InternetGetConnectedState", and "user32.dll" exports "TrackMouseEvent" (trackmouse.h); each
// loads by that name, with or without ".dll", in any case. A library that does not exist here
// fails to load, as it would in the API.
#pragma once

#include "platform/win/errors.h"

// Loads the library (see above) and gives its module, to be freed with FreeLibrary. Null with
// ERROR_MOD_NOT_FOUND when no such library exists, ERROR_BAD_EXE_FORMAT when the file exists
// but cannot be loaded, ERROR_INVALID_PARAMETER for a null or empty name.
HMODULE LoadLibraryA(LPCSTR name);

// The address of an exported function or variable, to be cast to its real type. Null with
// ERROR_PROC_NOT_FOUND when the module exports no such name (lookups by ordinal are not
// offered), ERROR_INVALID_HANDLE for a module that is not loaded.
FARPROC GetProcAddress(HMODULE module, LPCSTR name);

// Frees a module of LoadLibraryA; the library is unloaded when its last load is freed. FALSE
// with ERROR_INVALID_HANDLE for a module that is not loaded.
BOOL FreeLibrary(HMODULE module);

// The program's own module for a null name (the instance that window classes are registered
// with); a library already loaded by LoadLibraryA for its name. Null with ERROR_MOD_NOT_FOUND
// otherwise. The module is not to be freed.
HMODULE GetModuleHandleA(LPCSTR name);

// The absolute path of a module's file ('/' separators) into buffer of size bytes: the
// program's for null, the library's file for a loaded library, the module's name with ".dll" for
// a built-in module. Gives the length without the zero; when it does not fit, the text is cut to
// size - 1 bytes, the result is size and the last error ERROR_INSUFFICIENT_BUFFER. 0 with
// ERROR_INVALID_HANDLE for a module that is not loaded.
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);

// The names without the "A" ending, as the program's code also writes them.
inline constexpr auto& LoadLibrary = LoadLibraryA;
inline constexpr auto& GetModuleHandle = GetModuleHandleA;
inline constexpr auto& GetModuleFileName = GetModuleFileNameA;
