// The shared-file index file (see xfileindexfile.h).
#include "sync/xfileindexfile.h"

#include "baselib/linereader.h"
#include "foundation/fileops.h"
#include "foundation/format.h"
#include "foundation/paths.h"
#include "foundation/timebind.h"
#include "foundation/valuelist.h"
#include "platform/rtl/atomicfile.h"
#include "platform/vcl/closure.h"
#include "prefs/store/accounts.h"
#include "prefs/store/preferences.h"
#include "runtime/log.h"
#include "runtime/scheduler.h"
#include "runtime/writebehind.h"
#include "shell/messagequeue.h"
#include "sync/xfilehooks.h"
#include "sync/xfilesettings.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

bool XFileIndexSavePending = false;

namespace {

int64_t ToInt64(const AnsiString& text) {
    return strtoll(text.c_str(), nullptr, 10);
}

// A line that holds nothing but blanks.
bool IsBlank(const std::string& line) {
    return line.find_first_not_of(" \t\r") == std::string::npos;
}

void OnDeferredSave(void*, TObject*) {
    SyncSaveXFileIndexDo(false);
}

TNotifyEvent DeferredSave() {
    return TNotifyEvent(&OnDeferredSave, nullptr);
}

// The file the index was read from: saves go there, also when the account changed since (the
// session is made again then, and a pending save must not land in the new account's folder).
AnsiString index_path;
// The index file is there but could not be read whole: the index is not the user's, so no
// save replaces the file and the shared files are not synchronised.
bool index_unreadable = false;

bool SaveIndexTo(const AnsiString& path);

// Reads every line of the file that is not a comment or blank into records: 0; ENOENT when
// there is no such file (or no path); another errno value when it could not be read whole.
int ReadIndexFile(const AnsiString& path, bool old_format) {
    if (path.IsEmpty()) return ENOENT;
    LineReader reader(path.c_str());
    if (reader.error()) return reader.error();
    std::string line;
    while (reader.Next(line)) {
        if ((!line.empty() && line[0] == '#') || IsBlank(line)) continue;
        XFileIndex record;
        const AnsiString text(line.c_str());
        if (old_format) {
            SyncParseXFileIndexOld(text, record);
            SyncXFilePairsDefaults(record);
        } else {
            SyncParseXFileIndex(text, record);
        }
        XFileAdd(std::move(record), false);
    }
    if (reader.error()) emsg("Reading %s stopped: %s", path.c_str(), strerror(reader.error()));
    return reader.error();
}

} // namespace

namespace {

// The file in the first account's folder; empty while the store or its account is missing.
AnsiString AccountFile(const char* name) {
    if (!Preferences || Preferences->accounts.Count() == 0) return AnsiString();
    return FileUserAccount(name);
}

} // namespace

AnsiString SyncXFileIndexName() {
    return AccountFile("f_index.txt");
}

AnsiString SyncXFileIndexNameOld() {
    return AccountFile("file_index.txt");
}

namespace {

// The index could not be read: nothing of it is trusted, the user is told.
void IndexUnreadable(const AnsiString& path, int error) {
    XFileClear();
    index_unreadable = true;
    emsg("The shared-file index %s cannot be read (%s); it is kept, and the shared files are "
         "not synchronised until it can be read",
         path.c_str(), strerror(error));
    QuillmateAddOKMessage("", alang_getf("The list of your shared files (%s) cannot be read "
                                         "(%s). It is kept as it is, and your shared files are "
                                         "not synchronised until it can be read.",
                                         path.c_str(), strerror(error)));
}

} // namespace

void SyncLoadXFileIndexDo() {
    // The file as the last save left it, not as it was before a write still under way.
    SyncXFileIndexWritesFinish();
    XFileClear();
    index_unreadable = false;
    index_path = SyncXFileIndexName();
    const int error = ReadIndexFile(index_path, false);
    if (error == ENOENT) {
        SyncLoadXFileIndexOld();
    } else if (error != 0) {
        IndexUnreadable(index_path, error);
    }
}

void SyncLoadXFileIndexOld() {
    const AnsiString old = SyncXFileIndexNameOld();
    const int error = ReadIndexFile(old, true);
    if (error != 0 && error != ENOENT) IndexUnreadable(old, error);
}

bool SyncXFileIndexReadable() {
    return !index_unreadable;
}

void SyncSaveXFileIndexBeforeReload() {
    if (!XFileIndexSavePending) return;
    CallMeCancel(DeferredSave(), nullptr);
    XFileIndexSavePending = false;
    // The pending change belongs to the index that was loaded, also when the account changed.
    SaveIndexTo(index_path.IsEmpty() ? SyncXFileIndexName() : index_path);
}

void SyncLoadXFileIndex() {
    SyncLoadXFileIndexDo();
    if (XFileFindIndex("", -1) < 0) {
        XFileIndex top;
        top.saved_on_server = true;
        top.info_saved_on_server = true;
        XFileAdd(std::move(top), false);
    }
    XFileSyncCountRebuild();
    SyncSetAnythingToSaveOrLoad();
}

bool SyncParseXFileIndex(AnsiString line, XFileIndex& record) {
    XFileIndexClear(record);
    APairs pairs;
    pairs.FromText(line);
    record.name = pairs.Get("name");
    record.size = ToInt64(pairs.Get("size"));
    record.local_write_time = pairs.GetInt("local_write_time");
    record.server_time = pairs.GetInt("server_time");
    record.local_write_time_adjusted = pairs.GetInt("local_write_time_adjusted");
    record.saved_on_server = pairs.GetInt("saved_on_server") != 0;
    record.info_saved_on_server = pairs.GetInt("info_saved_on_server") != 0;
    record.load_from_server = pairs.GetInt("load_from_server") != 0;
    record.deleted = pairs.GetInt("deleted") != 0;
    SyncXFileUPairsSet(record, pairs, true);
    return true;
}

bool SyncParseXFileIndexOld(AnsiString line, XFileIndex& record) {
    XFileIndexClear(record);
    record.info_saved_on_server = true;
    std::vector<char> buffer(line.c_str(), line.c_str() + line.Length() + 1);
    char* cursor = buffer.data();
    record.name = next_value_from(&cursor, false);
    record.size = ToInt64(next_value_from(&cursor, false));
    record.saved_on_server = next_int_value_from(&cursor) != 0;
    record.load_from_server = next_int_value_from(&cursor) != 0;
    record.local_write_time = next_int_value_from(&cursor);
    record.server_time = next_int_value_from(&cursor);
    record.deleted = next_int_value_from(&cursor) != 0;
    record.local_write_time_adjusted = next_int_value_from(&cursor);
    // The older file's times are not trusted: the disk file's time now replaces them.
    const AnsiString disk = XFileDiskName(record.name);
    const int32_t mtime = disk.IsEmpty() ? 0 : timelib_mtime(disk.c_str());
    const int32_t now = timelib_time(nullptr);
    record.local_write_time = mtime;
    record.local_write_time_adjusted = mtime > now ? now : mtime;
    return true;
}

namespace {

// The bytes of index lines as they are made, into storage that grows by doubling and is cut to
// what was written at the end: each piece is copied once, without a text of its own.
class LineWriter {
  public:
    explicit LineWriter(size_t expected)
        : bytes_(new char[std::max<size_t>(expected, 64)]), room_(std::max<size_t>(expected, 64)) {}

    // Room for `size` more bytes; gives where they go. Advance() then counts those written.
    char* Room(size_t size) {
        if (used_ + size > room_) {
            const size_t room = std::max(2 * room_, used_ + size);
            std::unique_ptr<char[]> bytes(new char[room]);
            std::memcpy(bytes.get(), bytes_.get(), used_);
            bytes_ = std::move(bytes);
            room_ = room;
        }
        return bytes_.get() + used_;
    }
    void Advance(size_t size) { used_ += size; }
    void Append(const char* text, size_t size) {
        std::memcpy(Room(size), text, size);
        Advance(size);
    }
    const char* data() const { return bytes_.get(); }
    size_t size() const { return used_; }

  private:
    std::unique_ptr<char[]> bytes_;
    size_t room_;
    size_t used_ = 0;
};

// key="value" and a blank, the value escaped as the pair text has it (its bytes up to the
// first zero byte, as a text is read); nothing for an empty or "0" value unless `always`.
void AppendPair(LineWriter& out, std::string_view key, const char* value, size_t length,
                bool always = false) {
    if (!always && (length == 0 || (length == 1 && value[0] == '0'))) return;
    char* const begin = out.Room(key.size() + 2 * length + 4);
    char* at = begin;
    std::memcpy(at, key.data(), key.size());
    at += key.size();
    *at++ = '=';
    *at++ = '"';
    at += LibSpaceEncodeInto(value, length, at);
    *at++ = '"';
    *at++ = ' ';
    out.Advance(static_cast<size_t>(at - begin));
}

// The same for a number, left out when 0; its digits need no escape.
void AppendNumber(LineWriter& out, std::string_view key, int64_t value) {
    if (value == 0) return;
    char* const begin = out.Room(key.size() + 24);
    char* at = begin;
    std::memcpy(at, key.data(), key.size());
    at += key.size();
    *at++ = '=';
    *at++ = '"';
    at = std::to_chars(at, at + 20, value).ptr;
    *at++ = '"';
    *at++ = ' ';
    out.Advance(static_cast<size_t>(at - begin));
}

// The same for a flag, written as "1" when set.
void AppendFlag(LineWriter& out, std::string_view key, bool value) {
    if (value) AppendPair(out, key, "1", 1);
}

// One of the item's other settings. With `to_file`, a line feed in its key goes out as CR LF,
// as the text file writes every line feed (a value escapes its own, and the program's own
// keys hold none).
void AppendOther(LineWriter& out, const char* key, const char* value, bool to_file) {
    std::string_view name(key);
    std::string with_crlf;
    if (to_file && name.find('\n') != std::string_view::npos) {
        for (char c : name) {
            if (c == '\n') with_crlf += '\r';
            with_crlf += c;
        }
        name = with_crlf;
    }
    AppendPair(out, name, value, std::strlen(value));
}

// The position of the name among kXFileUKeys, or -1.
int UKeyPosition(const char* name) {
    if (name[0] != 'u' || name[1] != '_') return -1;
    for (int i = 0; i < static_cast<int>(std::size(kXFileUKeys)); ++i)
        if (std::strcmp(name + 2, kXFileUKeys[i] + 2) == 0) return i;
    return -1;
}

// The record's line (SyncEncodeXFileIndex) into out. The item's other settings follow the
// eight u_ keys in the order of the record's pairs, oldest first, as a copy of them walks.
void AppendLine(LineWriter& out, const XFileIndex& record, bool to_file) {
    static const std::array<std::string_view, std::size(kXFileUKeys)> ukeys = [] {
        std::array<std::string_view, std::size(kXFileUKeys)> keys;
        for (size_t i = 0; i < keys.size(); ++i)
            keys[i] = kXFileUKeys[i];
        return keys;
    }();
    const char* name = record.name.c_str();
    AppendPair(out, "name", name, std::strlen(name), true);
    AppendNumber(out, "size", record.size);
    const APairs& pairs = record.pairs;
    const size_t count = pairs.Count();
    // One pass over the pairs finds the fixed keys' values; the other pairs are met again
    // afterwards in the same order.
    const char* fixed[std::size(kXFileUKeys)];
    std::fill(std::begin(fixed), std::end(fixed), "");
    bool any_other = false;
    for (size_t i = 0; i < count; ++i) {
        const int at = UKeyPosition(pairs.NameAt(i));
        if (at >= 0)
            fixed[at] = pairs.ValueAt(i);
        else
            any_other = true;
    }
    for (size_t i = 0; i < ukeys.size(); ++i)
        AppendPair(out, ukeys[i], fixed[i], std::strlen(fixed[i]));
    if (any_other)
        for (size_t i = 0; i < count; ++i)
            if (UKeyPosition(pairs.NameAt(i)) < 0)
                AppendOther(out, pairs.NameAt(i), pairs.ValueAt(i), to_file);
    AppendFlag(out, "saved_on_server", record.saved_on_server);
    AppendFlag(out, "info_saved_on_server", record.info_saved_on_server);
    AppendFlag(out, "load_from_server", record.load_from_server);
    AppendNumber(out, "local_write_time", record.local_write_time);
    AppendNumber(out, "server_time", record.server_time);
    AppendFlag(out, "deleted", record.deleted);
    AppendNumber(out, "local_write_time_adjusted", record.local_write_time_adjusted);
}

} // namespace

AnsiString SyncEncodeXFileIndex(const XFileIndex& record) {
    LineWriter out(256);
    AppendLine(out, record, false);
    return AnsiString(out.data(), static_cast<int>(out.size()));
}

void SyncSaveXFileIndex() {
    SyncSaveXFileIndexDo(true);
}

void SyncSaveXFileIndexNow() {
    SyncSaveXFileIndexDo(false);
    SyncXFileIndexWritesFinish();
}

bool SyncXFileIndexSavePending() {
    return XFileIndexSavePending;
}

bool SyncSaveXFileIndexDo(bool later) {
    CallMeCancel(DeferredSave(), nullptr);
    if (later) {
        XFileIndexSavePending = true;
        CallMeIn(DeferredSave(), 1, nullptr);
        return false;
    }
    XFileIndexSavePending = false;
    return SaveIndexTo(SyncXFileIndexName());
}

namespace {

// ---- the writes of the saves, beside the user-interface thread (runtime/writebehind.h) ----

class IndexBytes : public WriteBehindContent {
  public:
    explicit IndexBytes(size_t expected) : bytes(expected) {}
    bool WriteTo(int fd) override { return rtl_write_all(fd, bytes.data(), bytes.size()); }
    LineWriter bytes;
};

// The number of the last save handed on (0 for none).
uint64_t last_save = 0;
// The saves that failed on the thread so far, so that who waits learns of one in its time.
uint64_t failures = 0;
// How long the index waits after a save that failed on the thread before it is saved again.
constexpr int kRetrySeconds = 30;

void Written(void*, const std::string& target, int err) {
    if (!err) return;
    ++failures;
    dmsg("SyncSaveXFileIndex() failed");
    emsg("Saving the shared-file index %s failed: %s", target.c_str(), strerror(err));
    // Saved again later, unless a newer save is already on its way.
    if (!XFileIndexSavePending && !WriteBehindUnderWay(last_save)) {
        XFileIndexSavePending = true;
        CallMeCancel(DeferredSave(), nullptr);
        CallMeIn(DeferredSave(), kRetrySeconds, nullptr);
    }
}

// Who waits for the saves handed on (SyncXFileIndexWhenWritten).
struct Waiter {
    void (*then)(bool written);
    uint64_t failures;
};

void WaiterDue(void* data) {
    std::unique_ptr<Waiter> waiter(static_cast<Waiter*>(data));
    waiter->then(failures == waiter->failures);
}

// The size of the last content handed on, so that the next one is made in room of about its
// size at once.
size_t last_size = 0;

bool SaveIndexTo(const AnsiString& path) {
    if (index_unreadable) {
        emsg("The shared-file index %s was not replaced: it could not be read", path.c_str());
        return false;
    }
    // The records whose deletion has reached the server are left out.
    AList<XFileIndex> kept;
    bool dropped = false;
    auto content = std::make_unique<IndexBytes>(last_size + last_size / 8);
    LineWriter& bytes = content->bytes;
    for (int i = 0; i < XFiles.Count(); ++i) {
        const XFileIndex& r = XFiles.Item(i);
        if (r.deleted && r.saved_on_server) {
            dropped = true;
            continue;
        }
        AppendLine(bytes, r, true);
        bytes.Append("\r\n", 2);
    }
    last_size = bytes.size();
    std::unique_ptr<RtlAtomicFile> file;
    int error = path.IsEmpty() ? ENOENT : 0;
    if (!error) {
        LibMkDirFor(path);
        error = WriteBehindBegin(path.c_str(), bytes.size(), file);
    }
    if (error) {
        dmsg("SyncSaveXFileIndex() failed");
        emsg("Saving the shared-file index %s failed: %s", path.c_str(), strerror(error));
        return false;
    }
    last_save =
        WriteBehind(std::move(file), std::move(content), WriteBehindDone(&Written, nullptr));
    if (!dropped) return true;
    for (int i = 0; i < XFiles.Count(); ++i) {
        const XFileIndex& r = XFiles.Item(i);
        if (!(r.deleted && r.saved_on_server)) kept.Add(r);
    }
    XFiles = kept;
    XFileHashRebuild();
    XFileSyncCountRebuild();
    return true;
}

} // namespace

bool SyncXFileIndexWriting() {
    return WriteBehindUnderWay(last_save);
}

void SyncXFileIndexWhenWritten(void (*then)(bool written)) {
    if (!SyncXFileIndexWriting()) {
        then(true);
        return;
    }
    WriteBehindThen(Closure<void()>(&WaiterDue, new Waiter{then, failures}));
}

void SyncXFileIndexWritesFinish() {
    WriteBehindFinish();
}
