// The calendar file's kept lines and its writes (see storefile.h).
#include "calendar/model/storefile.h"

#include "calendar/model/eventtext.h"
#include "calendar/model/store.h"
#include "foundation/format.h"
#include "platform/rtl/atomicfile.h"
#include "platform/vcl/threads.h"
#include "runtime/log.h"
#include "runtime/scheduler.h"
#include "runtime/trace.h"
#include "shell/messagequeue.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

// The bytes an event's line is made from, gathered as pieces of the record without copying
// them: the number, the typed fields and the lengths of the rest, then the owner, the title,
// the three exception lists and the storage of the pairs. Two records with equal bytes give
// the same line (the text form reads nothing else), so a line kept with these bytes is the
// line of any record that still has them.
class LineSource {
  public:
    explicit LineSource(const CalendarEvent& e) {
        const APairs::Storage pairs = e.pairs.StorageBytes();
        const int32_t scalars[] = {
            e.id.id,
            e.p_change,
            e.z_save_on_server_failed ? 1 : 0,
            e.x_event_start,
            e.x_repeat_type,
            e.x_repeat_interval,
            e.x_event_type,
            e.x_event_last_repeat_at,
            e.x_repeat_day_type,
            e.x_repeat_day_num,
            e.x_repeat_on_month,
            e.x_repeat_every_month,
            e.x_duration,
        };
        static_assert(sizeof scalars <= sizeof head_);
        std::memcpy(head_, scalars, sizeof scalars);
        size_t at = sizeof scalars;
        for (const int32_t* week : {e.x_alternative_day_mask, e.x_alternative_day_time,
                                    e.x_alternative_day_duration}) {
            std::memcpy(head_ + at, week, 7 * sizeof(int32_t));
            at += 7 * sizeof(int32_t);
        }
        Add(e.id.user.c_str(), static_cast<size_t>(e.id.user.Length()));
        Add(e.x_name.c_str(), static_cast<size_t>(e.x_name.Length()));
        AddList(e.x_repeat_exceptions);
        AddList(e.x_repeat_exceptions_time);
        AddList(e.x_repeat_exceptions_duration);
        Add(pairs.entries, pairs.entries_bytes);
        Add(pairs.text, pairs.text_bytes);
        // The lengths of the pieces belong to the bytes: without them, bytes moved from one
        // piece to the next would compare equal.
        for (int i = 0; i < count_; ++i) {
            const uint64_t size = pieces_[i].size;
            std::memcpy(head_ + at, &size, sizeof size);
            at += sizeof size;
        }
        head_size_ = at;
        total_ = at;
        for (int i = 0; i < count_; ++i)
            total_ += pieces_[i].size;
    }

    // The bytes as one text, to keep.
    std::string Bytes() const {
        std::string out(total_, '\0');
        char* to = out.data();
        std::memcpy(to, head_, head_size_);
        to += head_size_;
        for (int i = 0; i < count_; ++i) {
            if (pieces_[i].size) std::memcpy(to, pieces_[i].data, pieces_[i].size);
            to += pieces_[i].size;
        }
        return out;
    }

    // Whether the bytes are those kept.
    bool Equals(const std::string& kept) const {
        if (kept.size() != total_) return false;
        const char* at = kept.data();
        if (std::memcmp(at, head_, head_size_) != 0) return false;
        at += head_size_;
        for (int i = 0; i < count_; ++i) {
            if (pieces_[i].size && std::memcmp(at, pieces_[i].data, pieces_[i].size) != 0)
                return false;
            at += pieces_[i].size;
        }
        return true;
    }

  private:
    struct Piece {
        const void* data;
        size_t size;
    };
    static constexpr int kPieces = 7;

    void Add(const void* data, size_t size) { pieces_[count_++] = Piece{data, size}; }
    template <class T> void AddList(const AList<T>& list) {
        if (list.Count() == 0)
            Add(nullptr, 0);
        else
            Add(&list.Item(0), static_cast<size_t>(list.Count()) * sizeof(T));
    }

    char head_[13 * 4 + 21 * 4 + kPieces * 8];
    size_t head_size_ = 0;
    Piece pieces_[kPieces];
    int count_ = 0;
    size_t total_ = 0;
};

// One stored event's kept line, with the record it was last made for (which only speeds up
// finding it again: the bytes decide).
struct KeptLine {
    const CalendarEvent* record = nullptr;
    std::string bytes;
    std::string line;
};

// In store order as of the last save or load.
std::vector<KeptLine> kept_lines;

std::string MakeLine(CalendarEvent& event) {
    return std::to_string(event.id.id) + " " + CalendarEventToText(event, true).str() + "\r\n";
}

// Brings kept_lines to the store as it stands: a record whose bytes are those kept keeps its
// line; any other gets its line made anew (which also stores its typed fields in its pairs,
// as every write of the text form does).
void RefreshLines() {
    QM_TRACE();
    const int count = CalendarEvents.Count();
    std::vector<KeptLine> fresh(static_cast<size_t>(count));
    // Where each record's line was, for records that moved; made at the first one that did.
    std::unordered_map<const CalendarEvent*, size_t> where;
    for (int i = 0; i < count; ++i) {
        CalendarEvent& event = *CalendarEvents.Item(i);
        KeptLine* old = nullptr;
        const size_t at = static_cast<size_t>(i);
        if (at < kept_lines.size() && kept_lines[at].record == &event) {
            old = &kept_lines[at];
        } else {
            if (where.empty())
                for (size_t k = 0; k < kept_lines.size(); ++k)
                    where.emplace(kept_lines[k].record, k);
            const auto found = where.find(&event);
            if (found != where.end()) old = &kept_lines[found->second];
        }
        KeptLine& line = fresh[at];
        if (old && LineSource(event).Equals(old->bytes)) {
            line = std::move(*old);
            continue;
        }
        line.record = &event;
        line.line = MakeLine(event);
        line.bytes = LineSource(event).Bytes();
    }
    kept_lines = std::move(fresh);
}

// The head and every kept line, through a buffer of a megabyte: few writes, little copying.
bool WriteLines(int fd, const std::string& head) {
    constexpr size_t kBuffer = 1 << 20;
    std::string buffer;
    buffer.reserve(kBuffer);
    buffer = head;
    for (const KeptLine& kept : kept_lines) {
        if (buffer.size() + kept.line.size() > kBuffer) {
            if (!rtl_write_all(fd, buffer.data(), buffer.size())) return false;
            buffer.clear();
        }
        buffer += kept.line;
    }
    return rtl_write_all(fd, buffer.data(), buffer.size());
}

// ---- the second step of the writes, on a thread of its own ----

class FinishThread : public TThread {
  public:
    explicit FinishThread(std::unique_ptr<RtlAtomicFile> file)
        : TThread(false), file_(std::move(file)) {}
    ~FinishThread() override {
        if (!Finished()) WaitFor();
    }
    int result() const { return result_; }
    const std::string& target() const { return file_->target(); }
    bool told = false; // its end was noticed on the user-interface thread

  protected:
    void Execute() override { result_ = rtl_atomic_finish(*file_); }

  private:
    std::unique_ptr<RtlAtomicFile> file_;
    int result_ = 0;
};

// Plain pointers: a program that ends without its shutdown leaves them as a kill would (the
// target whole, a temporary file that the next save removes), instead of waiting at exit for
// a thread that may wait for the user-interface thread.
FinishThread* running = nullptr;
std::vector<RtlAtomicFile*> waiting;
// The last finished write failed and the user was told; told again only after a success.
bool failing = false;

void StartNext();

void Report(const std::string& target, int err) {
    if (err == 0) {
        if (failing) imsg("The calendar file %s was written on a later try", target.c_str());
        failing = false;
        return;
    }
    emsg("The calendar file %s was not written: %s", target.c_str(), std::strerror(err));
    if (!failing)
        QuillmateAddOKMessage("", alang_getf("Save failed. Can't write to %s", target.c_str()));
    failing = true;
    CalendarRetrySaveLater();
}

void Reap() {
    if (!running || !running->told) return;
    running->WaitFor(); // past its end notice already: a moment at most
    const std::string target = running->target();
    const int err = running->result();
    delete running;
    running = nullptr;
    Report(target, err);
    StartNext();
}

void ReapSoon(void*, TObject*) {
    Reap();
}

void Ended(void*, TObject*) {
    if (running) running->told = true;
    MakeCallSoon(TNotifyEvent(&ReapSoon, nullptr), nullptr);
}

void StartNext() {
    if (running || waiting.empty()) return;
    // Only the newest content of a file need reach the disk: older ones waiting are dropped
    // (their temporary files removed), the newest goes next.
    RtlAtomicFile* next = waiting.back();
    waiting.pop_back();
    for (size_t i = 0; i < waiting.size();) {
        if (waiting[i]->target() == next->target()) {
            delete waiting[i];
            waiting.erase(waiting.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
    running = new FinishThread(std::unique_ptr<RtlAtomicFile>(next));
    running->OnTerminate = TNotifyEvent(&Ended, nullptr);
}

} // namespace

void CalendarFileLinesClear() {
    std::vector<KeptLine>().swap(kept_lines);
}

void CalendarFileLineLoaded(const CalendarEvent& record, const std::string* text) {
    KeptLine kept;
    kept.record = &record;
    if (text) {
        kept.bytes = LineSource(record).Bytes();
        kept.line = std::to_string(record.id.id) + " " + *text + "\r\n";
    }
    kept_lines.push_back(std::move(kept));
}

int CalendarFileWrite(const AnsiString& path, const std::string& head) {
    QM_TRACE();
    RefreshLines();
    std::unique_ptr<RtlAtomicFile> file;
    const int err =
        rtl_atomic_begin(path.c_str(), [&](int fd) { return WriteLines(fd, head); }, true,
                         RTL_PLAIN_MODE, file);
    if (err != 0) return err;
    waiting.push_back(file.release());
    StartNext();
    return 0;
}

void CalendarFileWritesFinish() {
    QM_TRACE();
    StartNext();
    while (running) {
        running->WaitFor();
        running->told = true;
        Reap();
    }
}
