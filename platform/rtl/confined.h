// File calls of the run-time layer for places that outside input must not redirect: opening a
// file below a folder that the user chose without following a link in any component of the
// path below it, the check of a path for such links, the listing's and a folder's marks of
// links and special files, and the program's private folders. Paths take '\' and '/' alike
// (see paths.h); failures leave the reason in errno, as in files.h.
//
// Where the layer departs from the API, and why: the API knows no symbolic links and no FIFOs;
// here a link in a shared folder could let the server read or write wherever it points, and a
// FIFO would block an open for good, so the layer names both (RTL_A_LINK, RTL_A_DEVICE,
// RTL_S_IFLNK) and gives the opens that refuse them. The API's folders take the rights of
// their parent; here the program's own data folder is made the user's alone.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/rtl/files.h"

// Attribute bits of a found entry (findfile.h) beyond the API's own: the API's device bit for
// an entry that is neither a file nor a folder, and its reparse-point bit for a link.
enum : std::uint32_t {
    RTL_A_DEVICE = 0x40, // neither a file nor a folder: a FIFO, a device or a socket
    RTL_A_LINK = 0x400,  // a symbolic link; the other bits, size and times are those of what
                         // it points at when that exists
};

// The type of a link in a status record of rtl_folder_lstat (files.h's RTL_S_IFMT bits).
constexpr unsigned RTL_S_IFLNK = 0xA000;

// rtl_fopen for a file below a folder that the user chose, such as a shared file read for the
// server or written from it: walking from root, no component of the path below root is followed
// when it is a link (ELOOP, also for a link standing where a folder is needed), a FIFO or device
// neither blocks the open nor is used, and only a regular file is given (EPERM otherwise, or
// the system's own refusal such as EISDIR). Root itself is taken as it is, links and all, and a
// path that is root itself opens it so (still without blocking, and only a regular file). A
// path that does not lie below root, or holds a "." or ".." component, fails with EINVAL.
FILE* rtl_fopen_below(const char* root, const char* path, const char* mode);

// Whether the path below root passes through a link: 0 when no component of it below root is a
// link and every one that is followed by another is a folder (components not there yet end the
// walk); 1 when one is a link or a file stands where a folder is needed; -1 with EINVAL when the
// path does not lie below root (or holds a "." or ".." component). A check before folders are
// made or a file is put in place; the opens themselves go through rtl_fopen_below.
int rtl_path_link_below(const char* root, const char* path);

// rtl_folder_stat (files.h) of the entry itself: a link is not followed and reports the type
// RTL_S_IFLNK; a FIFO, device or socket reports neither folder nor regular file (type 0).
int rtl_folder_lstat(int folder, const char* name, rtl_stat_t* out);

// The program's private folders: folders of the program's own data (calendar, index, address
// book, preferences) that no other user of the computer may read. rtl_private_folder makes the
// folder with the rights 0700 (its missing parents with the usual rights), or narrows an
// existing one that other users may enter or read to 0700; from then on every folder that the
// layer makes in it (at any depth) gets 0700 and every file it makes 0600, whatever the umask,
// and a file saved there through the atomic save (atomicfile.h) loses the rights of other
// users. Gives 1 when an existing folder was narrowed, 0 when it was made or was private
// already, -1 with errno when it cannot be made or narrowed (it is then not taken as private).
int rtl_private_folder(const char* path);
// 1 when path is a private folder or lies in one, else 0.
int rtl_in_private_folder(const char* path);
// The permission bits that a file (folder false) or folder made at path is created with, before
// the umask: 0600 (0700) in a private folder, else 0666 (0777).
unsigned rtl_creation_mode(const char* path, bool folder);
