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
#include <memory>
#include <string>

// new_mode of rtl_write_atomically: the permissions a plain open gives (0666 less the umask).
constexpr int RTL_PLAIN_MODE = -1;

// fill writes the content through the temporary file's descriptor and gives false (with
// errno set) when it fails. With replace the result replaces an existing target, else a
// target that appeared meanwhile is kept (EEXIST). 0, or the errno code of the failure: the
// target is then as it was and the temporary file is gone. Without flush neither the new file
// nor the folder is flushed to disk: a caller that writes many files flushes their file
// system once afterwards (rtl_flush_file_system), before it relies on them.
int rtl_write_atomically(const char* target, const std::function<bool(int fd)>& fill, bool replace,
                         int new_mode = RTL_PLAIN_MODE, bool flush = true);

// Flushes everything written to the file system that holds path to disk. 0, or the errno
// code of the failure.
int rtl_flush_file_system(const char* path);

// The same replacement in two steps, for a caller that must know at once whether the content
// could be written but need not wait while it reaches the disk (a flush to disk may take a
// long time on a busy machine). rtl_atomic_begin makes the temporary file and writes the
// content through fill, as rtl_write_atomically does; on success `out` holds the written
// temporary file, still locked, and the target keeps its old content. rtl_atomic_finish then
// flushes it to disk, renames it over the target and flushes the folder; it may be called on
// any thread, once. A handle destroyed unfinished removes its temporary file (a later begin
// of the same target abandons an older one so: only the newest content need reach the disk).
// A target that is a device or a pipe is written in place by begin, and finish does nothing.
// Each gives 0, or the errno code of the failure (the target is then as it was).
class RtlAtomicFile {
  public:
    ~RtlAtomicFile();
    RtlAtomicFile(const RtlAtomicFile&) = delete;
    RtlAtomicFile& operator=(const RtlAtomicFile&) = delete;
    // The target's path as given to rtl_atomic_begin.
    const std::string& target() const { return target_; }

  private:
    RtlAtomicFile() = default;
    friend int rtl_atomic_begin(const char*, const std::function<bool(int)>&, bool, int,
                                std::unique_ptr<RtlAtomicFile>&);
    friend int rtl_atomic_finish(RtlAtomicFile&, bool);
    friend int rtl_atomic_fill(RtlAtomicFile&, const std::function<bool(int)>&);
    std::string target_;
    std::string native_;
    std::string temporary_; // empty: written in place, nothing left to do
    int fd_ = -1;
    bool replace_ = true;
};
int rtl_atomic_begin(const char* target, const std::function<bool(int fd)>& fill, bool replace,
                     int new_mode, std::unique_ptr<RtlAtomicFile>& out);
// Without flush, the file and its folder are not flushed (see rtl_write_atomically).
int rtl_atomic_finish(RtlAtomicFile& file, bool flush = true);
// Writes more content into the temporary file through fill, after what begin wrote, on any
// thread, before finish: for a caller whose begin only made room (rtl_reserve_space) so that
// the bytes themselves are written beside the user-interface thread. 0, or the errno code of
// the failure; the file must then not be finished (destroying it removes its temporary file).
// A target written in place by begin takes nothing more: 0.
int rtl_atomic_fill(RtlAtomicFile& file, const std::function<bool(int fd)>& fill);

// Makes room on the device for the first size bytes of the file behind fd, so that writing
// them later cannot fail for want of space: the device's refusal (ENOSPC) comes now. 0, or
// the errno code. A file system that cannot make room ahead gives 0, and a later write there
// may still find the device full.
int rtl_reserve_space(int fd, std::size_t size);

// The same with a stream: fill writes through out, opened with mode "wb" (bytes as given)
// or "w" (each LF reaches the disk as CR LF). Every failed write, flush or close of the
// stream fails the save. 0, or the errno code of the failure (the target is then as it was).
int rtl_save_stream(const char* path, const char* mode, const std::function<bool(FILE* out)>& fill);

// Writes all size bytes of data to fd, going on after short writes and interruptions. False
// with errno set when a write fails (ENOSPC when the device takes no more).
bool rtl_write_all(int fd, const char* data, std::size_t size);

// The bytes of data as the whole new content of path (mode "wb" or "w" as above).
int rtl_save_bytes(const char* path, const char* mode, const char* data, std::size_t size);
