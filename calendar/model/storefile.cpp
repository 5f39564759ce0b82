// The calendar file's kept lines and its writes (see storefile.h).
#include "calendar/model/storefile.h"

#include "calendar/model/eventtext.h"
#include "calendar/model/reminderkeep.h"
#include "calendar/model/store.h"
#include "foundation/format.h"
#include "platform/rtl/atomicfile.h"
#include "runtime/log.h"
#include "runtime/trace.h"
#include "runtime/writebehind.h"
#include "shell/messagequeue.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// The bytes an event's line is made from, apart from its pairs, gathered as pieces of the
// record without copying them: the number, the typed fields and the lengths of the rest, then
// the owner, the title and the three exception lists. Two records with equal bytes and equal
// pairs give the same line (the text form reads nothing else), so a line kept with these bytes
// and its record's pairs' stamp (APairs::Stamp) is the line of the record while it still has
// them: the stamp tells that the pairs have not changed without a copy of their storage, which
// would be most of a line's bytes and of what comparing every record reads.
class LineSource {
  public:
    explicit LineSource(const CalendarEvent& e) {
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

    // How many bytes there are.
    size_t Size() const { return total_; }

    // The bytes written to `to` (room for Size()).
    void CopyTo(char* to) const {
        std::memcpy(to, head_, head_size_);
        to += head_size_;
        for (int i = 0; i < count_; ++i) {
            if (pieces_[i].size) std::memcpy(to, pieces_[i].data, pieces_[i].size);
            to += pieces_[i].size;
        }
    }

    // Whether the bytes are those kept.
    bool Equals(std::string_view kept) const {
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
    static constexpr int kPieces = 5;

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

struct LineBlock;

// One kept line in one piece of memory: the line's text ("<number> <text>" and CR LF), then
// the bytes it was made from (LineSource), so that a line costs one allocation, not one for
// each and one for the text's holder. A line made at a save is a heap block of its own; the
// lines a load keeps are cut from LineBlocks (`block`).
struct KeptLine {
    size_t text_size;
    size_t bytes_size;
    LineBlock* block; // the block it was cut from; null for a heap block of its own
    // The stamp of the record's pairs when the line was made or last found to be theirs.
    uint64_t stamp;
    // The line is the one the record was read from at the load: its pairs are those that
    // reading the line's text gives (CalendarEventReadPairs), which tells whether pairs that
    // changed and changed back are still the line's (a line made at a save is made again).
    bool as_read;

    const char* text() const { return reinterpret_cast<const char*>(this + 1); }
    char* text() { return reinterpret_cast<char*>(this + 1); }
    std::string_view bytes() const { return {text() + text_size, bytes_size}; }

    // A line in a heap block of its own with room for the text and the bytes of `source`,
    // the bytes filled in; the caller writes the text.
    static KeptLine* Make(size_t text_size, const LineSource& source);
    // The same, cut from the load's current block.
    static KeptLine* MakeLoaded(size_t text_size, const LineSource& source);
    static void Free(const KeptLine* line);
};

// The lines a load keeps lie one after the other in blocks of a megabyte: a load of a hundred
// thousand events takes about a hundred blocks instead of a heap block a line, and freeing
// them at the next load gives back those blocks instead of every line one by one (the heap's
// work on a hundred thousand scattered blocks cost more than reading the lines). A line
// counts off its block when it is freed, and a block goes with its last line once no more
// lines are cut from it; a block kept by a few lines (the others changed since the load)
// holds at most a megabyte.
struct LineBlock {
    size_t lines; // cut from it and not freed yet
    char* next;   // where the next line begins
    char* end;
};
constexpr size_t kLineBlockBytes = 1 << 20;
// Longer lines (a long description's) are heap blocks of their own, so that none of them
// ends a block early.
constexpr size_t kLongestCut = 64 * 1024;
// The block the load cuts from now; null before the first line of a load.
LineBlock* loading = nullptr;

void FreeBlock(LineBlock* block) {
    block->~LineBlock();
    ::operator delete(block);
}

// No line is cut from the current block any more (a new one is begun, or a load begins): it
// goes now if none of its lines is left, else with its last one.
void CloseLoadingBlock() {
    if (loading && loading->lines == 0) FreeBlock(loading);
    loading = nullptr;
}

KeptLine* Place(void* room, LineBlock* block, size_t text_size, const LineSource& source) {
    KeptLine* line = new (room) KeptLine{text_size, source.Size(), block, 0, false};
    source.CopyTo(line->text() + text_size);
    return line;
}

KeptLine* KeptLine::Make(size_t text_size, const LineSource& source) {
    return Place(::operator new(sizeof(KeptLine) + text_size + source.Size()), nullptr, text_size,
                 source);
}

KeptLine* KeptLine::MakeLoaded(size_t text_size, const LineSource& source) {
    // Each line starts at a multiple of 8 bytes, as its sizes need.
    const size_t room = (sizeof(KeptLine) + text_size + source.Size() + 7) & ~size_t(7);
    if (room > kLongestCut) return Make(text_size, source);
    if (!loading || static_cast<size_t>(loading->end - loading->next) < room) {
        CloseLoadingBlock();
        char* raw = static_cast<char*>(::operator new(kLineBlockBytes));
        const size_t head = (sizeof(LineBlock) + 7) & ~size_t(7);
        loading = new (raw) LineBlock{0, raw + head, raw + kLineBlockBytes};
    }
    void* at = loading->next;
    loading->next += room;
    ++loading->lines;
    return Place(at, loading, text_size, source);
}

void KeptLine::Free(const KeptLine* line) {
    LineBlock* block = line->block;
    if (!block) {
        ::operator delete(const_cast<KeptLine*>(line));
        return;
    }
    if (--block->lines == 0 && block != loading) FreeBlock(block);
}

// Each stored event's kept line, in store order as of the last save or load, side by side:
// the record it was last made for (which only speeds up finding it again: the bytes decide),
// and the line with its bytes, null for a line to be made at the next write (a damaged line
// read at the load). The lines are shared with the writes under way: a line replaced while one
// may still be writing it is retired, and freed once none is.
std::vector<const CalendarEvent*> line_records;
std::vector<const KeptLine*> line_texts;
std::vector<const KeptLine*> retired;
// The bytes of every kept line's text together.
size_t kept_bytes = 0;
// Records the model changed since the last write (CalendarFileLineChanged).
std::vector<const CalendarEvent*> changed_records;

bool WritesUnderWay();

void Retire(const KeptLine* line) {
    if (!line) return;
    kept_bytes -= line->text_size;
    if (WritesUnderWay())
        retired.push_back(line);
    else
        KeptLine::Free(line);
}

void FreeRetiredWhenIdle() {
    if (WritesUnderWay()) return;
    for (const KeptLine* line : retired)
        KeptLine::Free(line);
    retired.clear();
}

std::string MakeLine(CalendarEvent& event) {
    return std::to_string(event.id.id) + " " + CalendarEventToText(event, true).str() + "\r\n";
}

// Makes the event's line at the position again (which also stores its typed fields in its
// pairs, as every write of the text form does) and tells the reminders that the event changed.
void Remake(size_t at, CalendarEvent& event) {
    Retire(line_texts[at]);
    line_records[at] = &event;
    const std::string text = MakeLine(event);
    KeptLine* line = KeptLine::Make(text.size(), LineSource(event));
    line->stamp = event.pairs.Stamp();
    std::memcpy(line->text(), text.data(), text.size());
    line_texts[at] = line;
    kept_bytes += text.size();
    CalendarRemindersChanged(event);
}

// Whether the pairs that reading the line's text gives have the storage of the record's.
bool ReadsAsPairsOf(const KeptLine& line, const CalendarEvent& event) {
    // The text after "<number> " up to the CR LF, as the load read it.
    const char* text = line.text();
    const char* blank = static_cast<const char*>(std::memchr(text, ' ', line.text_size));
    if (!blank) return false;
    const std::string read_text(blank + 1, text + line.text_size - 2);
    APairs read;
    CalendarEventReadPairs(read_text.c_str(), read);
    const APairs::Storage a = read.StorageBytes();
    const APairs::Storage b = event.pairs.StorageBytes();
    return a.entries_bytes == b.entries_bytes && a.text_bytes == b.text_bytes &&
           (a.entries_bytes == 0 || std::memcmp(a.entries, b.entries, a.entries_bytes) == 0) &&
           (a.text_bytes == 0 || std::memcmp(a.text, b.text, a.text_bytes) == 0);
}

// Whether the kept line is that of the record as it stands. Pairs changed since the line was
// made (another stamp) are the line's still when it is the line they were read from and
// reading it again gives them; the line then takes their stamp.
bool Holds(const KeptLine* line, const CalendarEvent& event) {
    if (!line || !LineSource(event).Equals(line->bytes())) return false;
    const uint64_t stamp = event.pairs.Stamp();
    if (line->stamp == stamp) return true;
    if (!line->as_read || !ReadsAsPairsOf(*line, event)) return false;
    const_cast<KeptLine*>(line)->stamp = stamp;
    return true;
}

// The position of the record among `count`; `count` when it is not there (a plain scan over
// every stored event, untraced).
QM_UNTRACED size_t PlaceOf(const CalendarEvent* const* records, size_t count,
                           const CalendarEvent* record) {
    for (size_t i = 0; i < count; ++i)
        if (records[i] == record) return i;
    return count;
}

// The first position from `from` on without a text; `count` when none.
QM_UNTRACED size_t NextUnmade(const KeptLine* const* texts, size_t from, size_t count) {
    for (size_t i = from; i < count; ++i)
        if (!texts[i]) return i;
    return count;
}

// How many records ahead of the one compared a whole comparison asks for memory: the records
// themselves this far ahead, the pieces their bytes are read from (which only a record in
// the cache tells) half as far.
constexpr size_t kFetchAhead = 16;

// Asks the processor to bring the bytes from `data` on into the cache, at most `size` of them.
QM_UNTRACED void FetchBytes(const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    for (size_t at = 0; at < size; at += 64)
        __builtin_prefetch(bytes + at);
}

// The stored event's record and its kept line's head, asked for from memory.
void FetchRecord(const CalendarEvent* event, const KeptLine* line) {
    FetchBytes(event, sizeof(CalendarEvent));
    if (line) __builtin_prefetch(line);
}

// The title the record's bytes are read from, and the kept bytes they are compared with,
// asked for from memory (the record and the line's head are in the cache by now).
void FetchPieces(const CalendarEvent& event, const KeptLine* line) {
    __builtin_prefetch(event.x_name.c_str());
    if (line) FetchBytes(line->bytes().data(), line->bytes().size());
}

// Brings the kept lines to the store as it stands: a record whose bytes are those kept keeps
// its line; any other gets its line made anew. With `whole` every record's bytes are compared;
// else only the records told changed, and those that are new to their place.
void RefreshLines(bool whole) {
    QM_TRACE();
    const size_t count = static_cast<size_t>(CalendarEvents.Count());
    CalendarEvent* const* store = count ? &CalendarEvents.Item(0) : nullptr;
    std::vector<const CalendarEvent*> told;
    told.swap(changed_records);
    if (line_records.size() == count &&
        (count == 0 || std::memcmp(line_records.data(), store, count * sizeof *store) == 0)) {
        // The store as the lines have it: the usual case.
        if (whole) {
            // The records and their pieces lie all over the store's memory, and comparing one
            // takes little more than waiting for it: the memory of the records further on is
            // asked for meanwhile, so that the waits overlap.
            for (size_t i = 0; i < count && i < kFetchAhead; ++i)
                FetchRecord(store[i], line_texts[i]);
            for (size_t i = 0; i < count; ++i) {
                if (i + kFetchAhead < count)
                    FetchRecord(store[i + kFetchAhead], line_texts[i + kFetchAhead]);
                if (i + kFetchAhead / 2 < count)
                    FetchPieces(*store[i + kFetchAhead / 2], line_texts[i + kFetchAhead / 2]);
                if (!Holds(line_texts[i], *store[i])) Remake(i, *store[i]);
            }
            return;
        }
        for (const CalendarEvent* record : told) {
            const size_t at = PlaceOf(line_records.data(), count, record);
            if (at < count && !Holds(line_texts[at], *store[at])) Remake(at, *store[at]);
        }
        for (size_t at = NextUnmade(line_texts.data(), 0, count); at < count;
             at = NextUnmade(line_texts.data(), at + 1, count))
            Remake(at, *store[at]);
        return;
    }
    std::vector<const CalendarEvent*> records(store, store + count);
    std::vector<const KeptLine*> texts(count, nullptr);
    // Where each record's line was.
    std::unordered_map<const CalendarEvent*, size_t> where;
    for (size_t k = 0; k < line_records.size(); ++k)
        where.emplace(line_records[k], k);
    const std::unordered_set<const CalendarEvent*> changed(told.begin(), told.end());
    std::vector<size_t> to_make;
    for (size_t i = 0; i < count; ++i) {
        const auto found = where.find(store[i]);
        if (found == where.end()) {
            to_make.push_back(i);
            continue;
        }
        const size_t k = found->second;
        // A record in its old place and not told changed keeps its line in a write of the
        // changes; one that moved is compared (its place may have been a freed record's).
        const bool compare = whole || k != i || changed.count(store[i]) != 0;
        if (line_texts[k] && (!compare || Holds(line_texts[k], *store[i]))) {
            texts[i] = line_texts[k];
            line_texts[k] = nullptr;
        } else {
            to_make.push_back(i);
        }
    }
    // The lines no record keeps.
    for (const KeptLine* line : line_texts)
        Retire(line);
    line_records = std::move(records);
    line_texts = std::move(texts);
    kept_bytes = 0;
    for (const KeptLine* line : line_texts)
        if (line) kept_bytes += line->text_size;
    for (size_t at : to_make)
        Remake(at, *store[at]);
}

// ---- the content of the writes, written beside the user-interface thread ----

// One save's content: the head and every line, as the room made for them
// (runtime/writebehind.h).
struct Write : WriteBehindContent {
    std::string head;
    std::vector<const KeptLine*> lines;
    size_t size = 0; // the bytes of the head and every line, as the room made

    bool WriteTo(int fd) override;
};

// The head and every line, through a buffer of a megabyte: few writes, little copying. The
// content must be exactly the room made: nothing of the reserved room is left as zeros.
bool Write::WriteTo(int fd) {
    constexpr size_t kBuffer = 1 << 20;
    std::string buffer;
    buffer.reserve(kBuffer);
    buffer = head;
    size_t written = 0;
    for (const KeptLine* line : lines) {
        if (buffer.size() + line->text_size > kBuffer) {
            if (!rtl_write_all(fd, buffer.data(), buffer.size())) return false;
            written += buffer.size();
            buffer.clear();
        }
        buffer.append(line->text(), line->text_size);
    }
    if (!rtl_write_all(fd, buffer.data(), buffer.size())) return false;
    written += buffer.size();
    if (written != size) {
        errno = EIO;
        return false;
    }
    return true;
}

// The number of the calendar's last save handed on (0 for none): the kept texts it and the
// saves before it write stay until they have ended.
uint64_t last_write = 0;
// The last finished write failed and the user was told; told again only after a success.
bool failing = false;

bool WritesUnderWay() {
    return WriteBehindUnderWay(last_write);
}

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

void Written(void*, const std::string& target, int err) {
    Report(target, err);
    FreeRetiredWhenIdle();
}

} // namespace

void CalendarFileLinesClear() {
    // Each line's head tells its size and block; the heads further on are asked for from
    // memory meanwhile, as a whole comparison does (RefreshLines).
    const size_t count = line_texts.size();
    for (size_t i = 0; i < count; ++i) {
        if (i + kFetchAhead < count && line_texts[i + kFetchAhead])
            __builtin_prefetch(line_texts[i + kFetchAhead]);
        Retire(line_texts[i]);
    }
    CloseLoadingBlock();
    std::vector<const CalendarEvent*>().swap(line_records);
    std::vector<const KeptLine*>().swap(line_texts);
    kept_bytes = 0;
    changed_records.clear();
}

void CalendarFileLineLoaded(const CalendarEvent& record, const char* text, size_t length) {
    line_records.push_back(&record);
    if (text) {
        const std::string number = std::to_string(record.id.id);
        const size_t size = number.size() + 1 + length + 2;
        KeptLine* line = KeptLine::MakeLoaded(size, LineSource(record));
        line->stamp = record.pairs.Stamp();
        line->as_read = true;
        char* to = line->text();
        std::memcpy(to, number.data(), number.size());
        to += number.size();
        *to++ = ' ';
        std::memcpy(to, text, length);
        to += length;
        std::memcpy(to, "\r\n", 2);
        line_texts.push_back(line);
        kept_bytes += size;
    } else {
        line_texts.push_back(nullptr);
    }
}

void CalendarFileLineChanged(const CalendarEvent& record) {
    changed_records.push_back(&record);
}

int CalendarFileWrite(const AnsiString& path, const std::string& head, bool whole) {
    QM_TRACE();
    FreeRetiredWhenIdle();
    RefreshLines(whole);
    auto write = std::make_unique<Write>();
    write->head = head;
    write->size = head.size() + kept_bytes;
    write->lines = line_texts;
    std::unique_ptr<RtlAtomicFile> file;
    const int err = WriteBehindBegin(path.c_str(), write->size, file);
    if (err != 0) return err;
    last_write = WriteBehind(std::move(file), std::move(write), WriteBehindDone(&Written, nullptr));
    return 0;
}

void CalendarFileWritesFinish() {
    QM_TRACE();
    WriteBehindFinish();
}
