// Replacing a file whole or not at all: the content is written into a new temporary file
// beside the target, flushed to disk, and renamed into the target's place; then the folder is
// flushed, so that after a crash or power loss the target names either its old or its new
// content, never a part of either.
//
// Temporary files are named ".<target name>.new-XXXXXX" and are locked (flock) while they are
// being written. A save that is killed leaves its temporary file behind; the next save of the
// same target removes every such file that nobody holds locked, so they never pile up.
//
// The new file gets the old target's permission bits; a target that did not exist gets
// new_mode (0666 less the process's umask unless given, as a plain open would). A link at the
// target's place is replaced by the new file, not followed. A target that is a device or a
// pipe cannot be replaced by a file and is written in place; a folder fails with EISDIR.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>

// new_mode of rtl_write_atomically: the permissions a plain open gives (0666 less the umask).
constexpr int RTL_PLAIN_MODE = -1;

// fill writes the content through the temporary file's descriptor and gives false (with
// errno set) when it fails. With replace the result replaces an existing target, else a
// target that appeared meanwhile is kept (EEXIST). 0, or the errno code of the failure: the
// target is then as it was and the temporary file is gone.
int rtl_write_atomically(const char* target, const std::function<bool(int fd)>& fill, bool replace,
                         int new_mode = RTL_PLAIN_MODE);

// The same with a stream: fill writes through out, opened with mode "wb" (bytes as given)
// or "w" (each LF reaches the disk as CR LF). Every failed write, flush or close of the
// stream fails the save. 0, or the errno code of the failure (the target is then as it was).
int rtl_save_stream(const char* path, const char* mode, const std::function<bool(FILE* out)>& fill);

// Writes all size bytes of data to fd, going on after short writes and interruptions. False
// with errno set when a write fails (ENOSPC when the device takes no more).
bool rtl_write_all(int fd, const char* data, std::size_t size);

// The bytes of data as the whole new content of path (mode "wb" or "w" as above).
int rtl_save_bytes(const char* path, const char* mode, const char* data, std::size_t size);
