// The system layer's error state: the last error of each thread and the texts of the error
// codes.
//
// Every call of the layer that fails leaves its reason in the calling thread's last error
// (one value per thread, as in the API), with the API's codes
// (ERROR_* in wintypes.h), since the program compares and logs those numbers. Calls that
// succeed leave it as it was unless their own description says otherwise (CreateMutexA,
// CreateFileA).
#pragma once

#include "platform/win/wintypes.h"

#include <cstdarg>

// The calling thread's last error code; ERROR_SUCCESS (0) when nothing has failed yet.
DWORD GetLastError();

// Sets the calling thread's last error code.
void SetLastError(DWORD code);

constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x00000400;
constexpr DWORD FORMAT_MESSAGE_FROM_HMODULE = 0x00000800;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
constexpr DWORD FORMAT_MESSAGE_ARGUMENT_ARRAY = 0x00002000;
constexpr DWORD FORMAT_MESSAGE_MAX_WIDTH_MASK = 0x000000FF;

// Language ids: the only one honoured is "the user's default", which is the locale the
// system's own error texts (strerror) are written in.
constexpr WORD LANG_NEUTRAL = 0x00;
constexpr WORD SUBLANG_DEFAULT = 0x01;
constexpr DWORD MAKELANGID(WORD primary, WORD sub) {
    return static_cast<DWORD>((static_cast<WORD>(sub) << 10) | primary);
}

// The text of an error code, as the system words it. Only FORMAT_MESSAGE_FROM_SYSTEM is
// served: the text of an error that has a counterpart in the system's own error numbers is the
// system's reason text (strerror, in the user's language), else the layer's own English text;
// every text ends in CR LF, as the API's message table does, and the program
// keeps that line break. Inserts are never expanded (the texts have none), so arguments is
// not read; language must be 0 or the default.
// With FORMAT_MESSAGE_ALLOCATE_BUFFER, buffer is really a char** that receives a block to be
// freed with LocalFree (size is then the least size to allocate); otherwise the text and its
// zero go into buffer of size bytes. Gives the text's length without the zero; 0 on failure,
// with ERROR_MR_MID_NOT_FOUND for an unknown code, ERROR_INSUFFICIENT_BUFFER when the text
// does not fit, ERROR_INVALID_PARAMETER for other sources or a null buffer.
DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD message_id, DWORD language_id, LPSTR buffer,
                     DWORD size, va_list* arguments);

// Frees a block that FormatMessageA allocated. Null is allowed. Gives null.
HLOCAL LocalFree(HLOCAL block);

// The names without the "A" ending, as the program's code also writes them.
inline constexpr auto& FormatMessage = FormatMessageA;

namespace qm::win {

// The API's code for a system errno value (ENOENT gives ERROR_FILE_NOT_FOUND,
// EACCES ERROR_ACCESS_DENIED, ...); ERROR_GEN_FAILURE for one without a counterpart.
DWORD ErrorFromErrno(int err);

// SetLastError(ErrorFromErrno(err)).
void SetLastErrorFromErrno(int err);

// The API's socket error code (WSAE*, 10004 and up, winsock.h) for a system
// errno value of a socket call: ECONNREFUSED gives 10061, EAGAIN and EWOULDBLOCK 10035,
// EINPROGRESS and EALREADY 10036, ...; WSAENETDOWN (10050) for one without a counterpart.
int WsaErrorFromErrno(int err);

} // namespace qm::win
