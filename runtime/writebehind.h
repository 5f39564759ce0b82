// The second step of the program's atomic saves, beside the user-interface thread: a save makes
// its temporary file and room in it for the whole new content on the user-interface thread
// (rtl_atomic_begin and rtl_reserve_space, platform/rtl/atomicfile.h), so that it knows at once
// whether the content can be written (a full device says so then), and hands the file and its
// content on here; the bytes, the flush to disk and the rename over the target then go on a
// thread of their own, so that neither a large file nor a busy disk holds the user-interface
// thread. Until the rename the target keeps its old content, whole.
//
// The saves go one at a time. Of several saves of one target waiting for their turn only the
// newest is written: it stands for the older ones, whose temporary files are removed and whose
// content is never written (only the newest content of a file need reach the disk). Each save
// that is written tells its end on the user-interface thread (`done`, with 0 or the errno code
// of its failure), from a call-soon pass of the loop after the thread's end, or from
// WriteBehindFinish; a save that a newer one stands for tells nothing.
//
// A program that ends without WriteBehindFinish leaves its targets as a kill would (each whole,
// a temporary file that the target's next save removes) rather than waiting at exit for a thread
// that may wait for the user-interface thread.
//
// User-interface thread only; the content's WriteTo runs on the saves' thread.
#pragma once

#include "platform/rtl/atomicfile.h"
#include "platform/vcl/closure.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// What a save writes into its temporary file.
class WriteBehindContent {
  public:
    virtual ~WriteBehindContent() = default;
    // Writes the whole content through fd, exactly the room made for it (nothing of it may be
    // left as zeros); false, with errno set, when a write fails. Runs on the saves' thread.
    virtual bool WriteTo(int fd) = 0;
};

// Told on the user-interface thread when a save was written: its target and 0, or the errno
// code of its failure (the target is then as it was).
using WriteBehindDone = Closure<void(const std::string& target, int err)>;

// The first step of such a save: the temporary file of the target with room for `size` bytes
// of content, into `file`. 0, or the errno code when it could not be made (the target is then
// as it was).
int WriteBehindBegin(const std::string& target, std::size_t size,
                     std::unique_ptr<RtlAtomicFile>& file);

// Hands on the save of the temporary file (rtl_atomic_begin's, with room for the content) and
// its content. Gives the save's number: from 1, in the order the saves are handed on.
uint64_t WriteBehind(std::unique_ptr<RtlAtomicFile> file,
                     std::unique_ptr<WriteBehindContent> content, WriteBehindDone done);

// Whether a save numbered up to `number`, or a newer one standing for it, has not ended yet
// (false for 0).
bool WriteBehindUnderWay(uint64_t number);

// Calls `then` on the user-interface thread once every save handed on so far has ended (was
// written, failed, or a newer one standing for it did), after their `done`: at once when none is
// under way.
void WriteBehindThen(Closure<void()> then);

// Waits until every save handed on has ended (and told its `done` and every `then` due).
void WriteBehindFinish();
