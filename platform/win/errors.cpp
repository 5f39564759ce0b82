// The last error of each thread, the errno mapping and the message texts (see errors.h).
#include "platform/win/errors.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Keeps one error code for each thread and translates between three numberings: the system's errno
// values, the API's error codes and its socket codes. A failing call passes its errno through
// ErrorFromErrno into last_error, where GetLastError reads it on the same thread. FormatMessageA
// goes the other way, from a code to its row in error_rows and then to a text. The socket
// translation stands apart: it returns its code and leaves last_error alone. The tables are
// constant, so threads share them without a lock.
thread_local DWORD last_error = ERROR_SUCCESS;

// One row per code the layer sets. errno_value is the system's counterpart whose reason text
// is given; where there is none (0), the row carries the layer's own text.
struct ErrorRow {
    DWORD code;
    // Read only when own_text is null, so a row with 0 here must carry its own text.
    int errno_value;
    const char* own_text;
};

// Several codes may share one errno value and so one text: ERROR_FILE_NOT_FOUND and
// ERROR_PATH_NOT_FOUND both read as ENOENT. That is why this table can't be searched backwards to
// turn an errno value into a code.
constexpr ErrorRow error_rows[] = {
    {ERROR_SUCCESS, 0, "The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, ENOSYS, nullptr},
    {ERROR_FILE_NOT_FOUND, ENOENT, nullptr},
    {ERROR_PATH_NOT_FOUND, ENOENT, nullptr},
    {ERROR_TOO_MANY_OPEN_FILES, EMFILE, nullptr},
    {ERROR_ACCESS_DENIED, EACCES, nullptr},
    {ERROR_INVALID_HANDLE, EBADF, nullptr},
    {ERROR_NOT_ENOUGH_MEMORY, ENOMEM, nullptr},
    {ERROR_INVALID_DATA, 0, "The data is invalid."},
    {ERROR_OUTOFMEMORY, ENOMEM, nullptr},
    {ERROR_WRITE_PROTECT, EROFS, nullptr},
    {ERROR_NOT_SAME_DEVICE, EXDEV, nullptr},
    {ERROR_WRITE_FAULT, 0, "The system cannot write to the specified device."},
    {ERROR_GEN_FAILURE, EIO, nullptr},
    {ERROR_SHARING_VIOLATION, 0, "The file is in use by another process."},
    {ERROR_LOCK_VIOLATION, 0, "Another process has locked a portion of the file."},
    {ERROR_HANDLE_EOF, 0, "Reached the end of the file."},
    {ERROR_HANDLE_DISK_FULL, ENOSPC, nullptr},
    {ERROR_NOT_SUPPORTED, ENOTSUP, nullptr},
    {ERROR_FILE_EXISTS, EEXIST, nullptr},
    {ERROR_INVALID_PARAMETER, EINVAL, nullptr},
    {ERROR_BROKEN_PIPE, EPIPE, nullptr},
    {ERROR_DISK_FULL, ENOSPC, nullptr},
    {ERROR_CALL_NOT_IMPLEMENTED, ENOSYS, nullptr},
    {ERROR_INSUFFICIENT_BUFFER, 0, "The buffer is too small for the data."},
    {ERROR_INVALID_NAME, EINVAL, nullptr},
    {ERROR_MOD_NOT_FOUND, 0, "The specified module could not be found."},
    {ERROR_PROC_NOT_FOUND, 0, "The specified procedure could not be found."},
    {ERROR_DIR_NOT_EMPTY, ENOTEMPTY, nullptr},
    {ERROR_BAD_PATHNAME, EINVAL, nullptr},
    {ERROR_BUSY, EBUSY, nullptr},
    {ERROR_ALREADY_EXISTS, EEXIST, nullptr},
    {ERROR_BAD_EXE_FORMAT, ENOEXEC, nullptr},
    {ERROR_ENVVAR_NOT_FOUND, 0, "The system could not find the environment option."},
    {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG, nullptr},
    {ERROR_MORE_DATA, 0, "More data is available."},
    {ERROR_NO_MORE_ITEMS, 0, "No more data is available."},
    {ERROR_DIRECTORY, ENOTDIR, nullptr},
    {ERROR_NOT_OWNER, EPERM, nullptr},
    {ERROR_OPERATION_ABORTED, ECANCELED, nullptr},
    {ERROR_NOACCESS, EFAULT, nullptr},
    {ERROR_BADKEY, 0, "The configuration registry key is invalid."},
    {ERROR_CANTOPEN, 0, "The configuration registry key could not be opened."},
    {ERROR_CANTREAD, 0, "The configuration registry key could not be read."},
    {ERROR_CANTWRITE, 0, "The configuration registry key could not be written."},
    {ERROR_REGISTRY_IO_FAILED, EIO, nullptr},
    {ERROR_KEY_DELETED, 0, "The registry key has been marked for deletion."},
    {ERROR_PRIVILEGE_NOT_HELD, EPERM, nullptr},
    {ERROR_INVALID_WINDOW_HANDLE, 0, "Invalid window handle."},
    {ERROR_CLASS_ALREADY_EXISTS, 0, "Class already exists."},
    {ERROR_CLASS_DOES_NOT_EXIST, 0, "Class does not exist."},
    {ERROR_HOTKEY_ALREADY_REGISTERED, 0, "Hot key is already registered."},
    {ERROR_HOTKEY_NOT_REGISTERED, 0, "Hot key is not registered."},
    {ERROR_SERVICE_NOT_ACTIVE, 0, "The service has not been started."},
    {ERROR_TIMEOUT, ETIMEDOUT, nullptr},
    {NTE_BAD_DATA, 0, "Bad data."},
    {NTE_BAD_KEY_STATE, 0, "Key not valid for use in specified state."},
};

// The errno values whose code is not the one the text table would suggest.
struct ErrnoRow {
    int errno_value;
    DWORD code;
};

// Not the inverse of error_rows: ENOTDIR gives ERROR_PATH_NOT_FOUND here, while the row whose text
// comes from ENOTDIR is ERROR_DIRECTORY. The search stops at the first match, so a second row for
// the same errno value would have no effect.
constexpr ErrnoRow errno_rows[] = {
    {ENOENT, ERROR_FILE_NOT_FOUND},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {ELOOP, ERROR_PATH_NOT_FOUND},
    {EACCES, ERROR_ACCESS_DENIED},
    {EPERM, ERROR_ACCESS_DENIED},
    {EISDIR, ERROR_ACCESS_DENIED},
    {EBADF, ERROR_INVALID_HANDLE},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {EROFS, ERROR_WRITE_PROTECT},
    {EXDEV, ERROR_NOT_SAME_DEVICE},
    {ETXTBSY, ERROR_SHARING_VIOLATION},
    {EAGAIN, ERROR_LOCK_VIOLATION},
    {ENOSPC, ERROR_DISK_FULL},
    {EDQUOT, ERROR_DISK_FULL},
    {ENOTSUP, ERROR_NOT_SUPPORTED},
    {EEXIST, ERROR_ALREADY_EXISTS},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {EPIPE, ERROR_BROKEN_PIPE},
    {ENOSYS, ERROR_CALL_NOT_IMPLEMENTED},
    {ERANGE, ERROR_INSUFFICIENT_BUFFER},
    {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
    {EBUSY, ERROR_BUSY},
    {ENOEXEC, ERROR_BAD_EXE_FORMAT},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {ECANCELED, ERROR_OPERATION_ABORTED},
    {EFAULT, ERROR_NOACCESS},
    {ETIMEDOUT, ERROR_TIMEOUT},
    {EIO, ERROR_GEN_FAILURE},
};

// The socket calls' errno values and the API's socket codes (WSAE*).
constexpr struct {
    int errno_value;
    int code;
} socket_rows[] = {
    {EINTR, 10004},        {EACCES, 10013},      {EPERM, 10013},        {EFAULT, 10014},
    {EINVAL, 10022},       {EMFILE, 10024},      {ENFILE, 10024},       {EAGAIN, 10035},
    {EINPROGRESS, 10036},  {EALREADY, 10037},    {ENOTSOCK, 10038},     {EBADF, 10038},
    {EDESTADDRREQ, 10039}, {EMSGSIZE, 10040},    {EPROTOTYPE, 10041},   {ENOPROTOOPT, 10042},
    {EPROTONOSUPPORT, 10043}, {EOPNOTSUPP, 10045}, {EAFNOSUPPORT, 10047}, {EADDRINUSE, 10048},
    {EADDRNOTAVAIL, 10049}, {ENETDOWN, 10050},   {ENETUNREACH, 10051},  {ENETRESET, 10052},
    {ECONNABORTED, 10053}, {ECONNRESET, 10054},  {EPIPE, 10058},        {ENOBUFS, 10055},
    {ENOMEM, 10055},       {EISCONN, 10056},     {ENOTCONN, 10057},     {ESHUTDOWN, 10058},
    {ETOOMANYREFS, 10059}, {ETIMEDOUT, 10060},   {ECONNREFUSED, 10061}, {ELOOP, 10062},
    {ENAMETOOLONG, 10063}, {EHOSTDOWN, 10064},   {EHOSTUNREACH, 10065}, {ENOTEMPTY, 10066},
};

// The row points into the constant table, so it stays valid and is never freed. Null means the
// code has no row, which FormatMessageA reports as ERROR_MR_MID_NOT_FOUND.
const ErrorRow* FindRow(DWORD code) {
    for (const ErrorRow& row : error_rows)
        if (row.code == code) return &row;
    return nullptr;
}

std::string TextOf(const ErrorRow& row) {
    std::string text;
    if (row.own_text) {
        text = row.own_text;
    } else {
        char scratch[256];
        // This relies on the GNU strerror_r, which returns the text's address and may leave
        // scratch unused, so the returned pointer is the one to read. Assigning it to the string
        // copies the text before scratch goes out of scope.
        text = strerror_r(row.errno_value, scratch, sizeof scratch);
        // The system's reason texts have no full stop, whereas the table's own texts bring theirs.
        text += '.';
    }
    return text + "\r\n";
}

} // namespace

DWORD GetLastError() {
    return last_error;
}

void SetLastError(DWORD code) {
    last_error = code;
}

DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD message_id, DWORD language_id, LPSTR buffer,
                     DWORD size, va_list*) {
    const bool allocate = flags & FORMAT_MESSAGE_ALLOCATE_BUFFER;
    // Arguments are checked before the code is looked up, so a bad flag together with an unknown
    // code reports ERROR_INVALID_PARAMETER. A null buffer is refused in allocating mode too,
    // because the new block's address is written through it. The default language id works out as
    // 1 << 10, or 1024.
    if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) ||
        (flags & (FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_FROM_HMODULE)) || source || !buffer ||
        (language_id != 0 && language_id != MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const ErrorRow* row = FindRow(message_id);
    if (!row) {
        SetLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }
    const std::string text = TextOf(*row);
    if (allocate) {
        // The larger of the text with its zero and the caller's size: "Bad data." with CR LF is 11
        // characters and needs 12 bytes, so size 0 allocates 12 and size 64 allocates 64.
        const std::size_t bytes = text.size() + 1 > size ? text.size() + 1 : size;
        // Must stay malloc, since LocalFree releases the block with free. The caller owns it from
        // here on.
        char* block = static_cast<char*>(std::malloc(bytes));
        if (!block) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        std::memcpy(block, text.c_str(), text.size() + 1);
        *reinterpret_cast<char**>(buffer) = block;
        return static_cast<DWORD>(text.size());
    }
    // The zero counts towards the room needed: an 11-character text fails with size 11 and fits
    // with size 12. On failure nothing is written to the buffer, not even a shortened text.
    if (text.size() + 1 > size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

HLOCAL LocalFree(HLOCAL block) {
    std::free(block);
    return nullptr;
}

namespace qm::win {

// Zero has no row either and would come back as ERROR_GEN_FAILURE, so call this only with the
// errno of a call that failed.
DWORD ErrorFromErrno(int err) {
    for (const ErrnoRow& row : errno_rows)
        if (row.errno_value == err) return row.code;
    return ERROR_GEN_FAILURE;
}

void SetLastErrorFromErrno(int err) {
    SetLastError(ErrorFromErrno(err));
}

// Kept apart from ErrorFromErrno because the same errno value means another code for sockets:
// EACCES is 10013 here but ERROR_ACCESS_DENIED there. The caller has to store the result itself if
// it is to become the last error.
int WsaErrorFromErrno(int err) {
    if (err == EWOULDBLOCK) return 10035; // the same value as EAGAIN on Linux, kept for others
    for (const auto& row : socket_rows)
        if (row.errno_value == err) return row.code;
    return 10050;
}

} // namespace qm::win
