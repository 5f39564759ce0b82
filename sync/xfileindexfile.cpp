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
#include "shell/messagequeue.h"
#include "sync/xfilehooks.h"
#include "sync/xfilesettings.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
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

void AppendPair(AnsiString& text, const char* key, const AnsiString& value, bool always) {
    if (!always && (value.IsEmpty() || value == "0")) return;
    text += AnsiString(key) + "=\"" + LibSpaceEncode(value) + "\" ";
}

AnsiString Number(int64_t value) {
    return AnsiString::Format("%lld", static_cast<long long>(value));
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

AnsiString SyncEncodeXFileIndex(const XFileIndex& record) {
    AnsiString text;
    AppendPair(text, "name", record.name, true);
    AppendPair(text, "size", Number(record.size), false);
    for (const char* key : kXFileUKeys)
        AppendPair(text, key, record.pairs.Get(key), false);
    APairs pairs(record.pairs);
    std::vector<std::pair<AnsiString, AnsiString>> others;
    APair pair;
    for (bool more = pairs.PairStart(pair); more; more = pairs.PairNext(pair)) {
        bool fixed = false;
        for (const char* key : kXFileUKeys)
            fixed = fixed || pair.name == key;
        if (!fixed) others.emplace_back(pair.name, pair.value);
    }
    for (const auto& [key, value] : others)
        AppendPair(text, key.c_str(), value, false);
    AppendPair(text, "saved_on_server", record.saved_on_server ? "1" : "", false);
    AppendPair(text, "info_saved_on_server", record.info_saved_on_server ? "1" : "", false);
    AppendPair(text, "load_from_server", record.load_from_server ? "1" : "", false);
    AppendPair(text, "local_write_time", Number(record.local_write_time), false);
    AppendPair(text, "server_time", Number(record.server_time), false);
    AppendPair(text, "deleted", record.deleted ? "1" : "", false);
    AppendPair(text, "local_write_time_adjusted", Number(record.local_write_time_adjusted), false);
    return text;
}

void SyncSaveXFileIndex() {
    SyncSaveXFileIndexDo(true);
}

void SyncSaveXFileIndexNow() {
    SyncSaveXFileIndexDo(false);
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

bool SaveIndexTo(const AnsiString& path) {
    if (index_unreadable) {
        emsg("The shared-file index %s was not replaced: it could not be read", path.c_str());
        return false;
    }
    // The records whose deletion has reached the server are left out.
    AList<XFileIndex> kept;
    bool dropped = false;
    std::string bytes;
    for (int i = 0; i < XFiles.Count(); ++i) {
        const XFileIndex& r = XFiles.Item(i);
        if (r.deleted && r.saved_on_server) {
            dropped = true;
            continue;
        }
        bytes += SyncEncodeXFileIndex(r).str();
        bytes += '\n';
    }
    int error = path.IsEmpty() ? ENOENT : 0;
    if (!error) {
        LibMkDirFor(path);
        error = rtl_save_bytes(path.c_str(), "w", bytes.data(), bytes.size());
    }
    if (error) {
        dmsg("SyncSaveXFileIndex() failed");
        emsg("Saving the shared-file index %s failed: %s", path.c_str(), strerror(error));
        return false;
    }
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
