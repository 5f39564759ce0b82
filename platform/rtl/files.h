// File and folder calls of the run-time layer, with the run-time API's rules where the
// program relies on them:
//  - every path argument takes '\' and '/' alike (see paths.h);
//  - a stream opened without 'b' is in text mode: each LF written reaches the disk as CR LF,
//    and reading turns CR LF back into LF (a lone LF reads as it is), so files written here
//    look like the ones other clients of the server write, and files from either kind read
//    the same;
//  - rtl_rename never replaces an existing target;
//  - rtl_mkdir of an existing folder fails with EACCES ("access denied");
//  - a status record carries the API's mode bits (0x4000 folder, 0x8000 regular file).
// Failures return -1 (or null) and leave the reason in errno (<cerrno>), whose codes and
// strerror texts are the system's.
#pragma once

#include <cstdio>
#include <ctime>

// Mode bits of a status record, as the run-time API gives them.
enum : unsigned {
    RTL_S_IFMT = 0xF000,
    RTL_S_IFDIR = 0x4000,
    RTL_S_IFREG = 0x8000,
    RTL_S_IREAD = 0400,
    RTL_S_IWRITE = 0200,
    RTL_S_IEXEC = 0100,
};

// What rtl_stat and rtl_fstat report. The mode holds the type bits above and the nine
// permission bits; times are seconds since 1970, and mtime_ns the nanoseconds of mtime's second
// (as fine as the file system keeps them).
struct rtl_stat_t {
    unsigned mode;
    long long size;
    time_t atime;
    time_t mtime;
    time_t ctime;
    long mtime_ns;
};

// Status of a path (links are followed). 0, or -1 with errno (ENOENT for a missing path).
int rtl_stat(const char* path, rtl_stat_t* out);

// Status of an open descriptor (see rtl_fileno). 0, or -1 with errno.
int rtl_fstat(int fd, rtl_stat_t* out);

// Whether the regular file at path is open for writing anywhere (by this process or any
// other, through a descriptor or a writable mapping), as it is while a program is still
// writing it: 1 when it is, 0 when it is not, -1 with errno when the system cannot tell
// (EACCES for a file of another user, EINVAL for a file system or file kind without the
// check) or the path cannot be opened (ENOENT and the like). The answer is for that moment;
// a program may open the file for writing the next one. (The system's read lease, taken and
// given back at once; it tells what the descriptor count of the file says.)
int rtl_file_open_for_writing(const char* path);

// Opens a stream with the mode letters of the run-time API: 'r', 'w' or 'a' first, then
// any of '+', 'b' (binary), 't' (text, the default), and the hint letters 'c', 'n', 'N', 'S',
// 'R', 'T', 'D' which are accepted and ignored. Streams are never inherited by processes the
// program starts. The stream is closed with fclose and works with every <cstdio> call. In text
// mode positions (ftell, fseek) count bytes on disk. Null with errno when the file cannot be
// opened or the mode is not recognised (EINVAL).
FILE* rtl_fopen(const char* path, const char* mode);

// rtl_fopen for a file that must be the user's own, such as one in the program's folder that a
// planted link could otherwise redirect: a link in the last part of the path is not followed
// (ELOOP), a FIFO or device neither blocks the open nor is used, and only a regular file of this
// user is given (EPERM otherwise, or the system's own refusal such as EISDIR or ENXIO; a file
// made by the open is the user's own).
FILE* rtl_fopen_own(const char* path, const char* mode);

// The descriptor under an open stream of rtl_fopen or of <cstdio> (usable with rtl_fstat),
// -1 for a null stream.
int rtl_fileno(FILE* stream);

// Renames a file or folder. Fails with EACCES when the target exists (file or folder) and
// with ENOENT when the source does not; never replaces anything.
int rtl_rename(const char* from, const char* to);

// Replaces to by from in one step, as a save does after writing a temporary file in the same
// folder: at every moment to names either the old or the new file. A folder target fails
// with EACCES, a missing source with ENOENT.
int rtl_rename_replace(const char* from, const char* to);

// Removes a file. A folder is refused with EACCES, a missing path with ENOENT.
int rtl_unlink(const char* path);

// Creates one folder (permissions 0777 less the umask). An existing path of any kind fails
// with EACCES; a missing parent with ENOENT.
int rtl_mkdir(const char* path);

// Removes an empty folder; ENOTEMPTY when it holds anything, ENOENT when missing.
int rtl_rmdir(const char* path);

// Changes the current folder.
int rtl_chdir(const char* path);

// Copies the current folder (with '/' separators) into buf of size bytes and returns buf;
// null with ERANGE when it does not fit, EINVAL for a null buffer or a size below 1.
char* rtl_getcwd(char* buf, int size);

// Sets the permission bits of a path to the low nine bits of mode. 0 or -1.
int rtl_chmod(const char* path, unsigned mode);

// Access and modification time for rtl_utime.
struct rtl_utimbuf {
    time_t actime;
    time_t modtime;
};

// Sets a path's access and modification times; a null record sets both to now. 0 or -1.
int rtl_utime(const char* path, const rtl_utimbuf* times);

// Free bytes for an unprivileged user on the volume that holds the path. When the path does
// not exist, the nearest existing folder above it is asked; a leading drive ("c:") is dropped,
// since drives do not exist here, leaving "/" for a bare drive root. -1 when nothing can be
// asked.
long long rtl_disk_free_bytes(const char* path);

// A folder held open, so that the status of its entries can be read by their names alone:
// the system then does not walk the folder's path again for every entry, which is most of
// the cost of a status read in a scan of many files. The folder stays the one that was
// opened even when it is renamed or its path is replaced meanwhile.

// Opens the folder of path. Gives a folder handle (0 or more, never inherited by processes
// the program starts), or -1 with errno: ENOENT when it is missing, ENOTDIR when it is not a
// folder, EACCES when it may not be searched, ENAMETOOLONG for a path longer than the system
// takes. Every handle is closed with rtl_folder_close.
int rtl_folder_open(const char* path);

// Status of the entry `name` of the open folder, as rtl_stat reports it (links are followed).
// The name is one entry's name as a folder listing gives it and is taken byte for byte: a '\'
// in it is part of the name, not a separator. 0, or -1 with errno: ENOENT for a missing entry,
// EBADF for a handle that is not open, EINVAL for a null or empty name or one holding '/'
// (which would name an entry of another folder).
int rtl_folder_stat(int folder, const char* name, rtl_stat_t* out);

// Closes a folder handle; 0, or -1 with errno EBADF for one that is not open.
int rtl_folder_close(int folder);
