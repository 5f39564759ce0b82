// The local rescan of the shared folders and their watching (see xfilerescan.h).
#include "sync/xfilerescan.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "baselib/files.h"
#include "controls/diskwatcher.h"
#include "foundation/dirscan.h"
#include "foundation/fileops.h"
#include "foundation/format.h"
#include "foundation/paths.h"
#include "foundation/timebind.h"
#include "net/guipop.h"
#include "net/random.h"
#include "platform/rtl/files.h"
#include "platform/rtl/confined.h"
#include "runtime/log.h"
#include "runtime/scheduler.h"
#include "runtime/trace.h"
#include "sync/session.h"
#include "sync/xfilehooks.h"
#include "sync/xfileindex.h"
#include "sync/xfileindexfile.h"
#include "sync/xfilesettings.h"
#include "sync/xfilestatus.h"

namespace {

// Records noted or checked for being gone per slice.
constexpr int kRecordsPerSlice = 20000;
// More changed folders than this in one burst are rescanned as a whole.
constexpr std::size_t kMaxPartialFolders = 200;

// Makes every "\" of the text (up to its first zero byte) "/". The C library finds them, so
// that a name costs one step per separator rather than one per byte.
void SlashesInPlace(AnsiString& text) {
    text.SetLength(static_cast<int>(std::strlen(text.c_str())));
    char* at = text.data();
    char* const end = at + text.Length();
    while ((at = static_cast<char*>(std::memchr(at, '\\', static_cast<std::size_t>(end - at)))))
        *at++ = '/';
}

AnsiString Slashes(AnsiString text) {
    SlashesInPlace(text);
    return text;
}

AnsiString WithoutTrailingSlash(AnsiString text) {
    while (text.Length() > 1 && (text[text.Length()] == '/' || text[text.Length()] == '\\'))
        text.SetLength(text.Length() - 1);
    return text;
}

bool StartsWith(const AnsiString& text, const AnsiString& start) {
    return text.Length() >= start.Length() &&
           std::string_view(text.c_str(), static_cast<std::size_t>(start.Length())) ==
               start.c_str();
}

int32_t NowSeconds() {
    return timelib_time(nullptr);
}

AnsiString Decimal(long long value) {
    AnsiString text;
    text.sprintf("%lld", value);
    return text;
}

// What a pass rescans: a tree, or only the entries directly in a folder.
struct Root {
    AnsiString prefix;   // the names of its entries begin with it ("" or ending in "/")
    AnsiString path;     // the folder on disk
    bool with_folder;    // the folder itself is compared first, under the prefix
    bool top_level_only; // only the folder's own entries
};

// A folder of the watch list and the names its tree has in the index.
struct WatchRoot {
    AnsiString text;   // as handed to the watcher
    AnsiString prefix; // the names of the items below it begin with it
    bool subtree;
};

struct Pass {
    bool full = true;
    AnsiString ignore_name;
    std::vector<Root> roots;
    std::vector<std::pair<AnsiString, AnsiString>> outside_files; // name, path
    std::size_t root_index = 0;
    std::unique_ptr<DirScanner> scanner;
    // The number the pass marks records with: those there when it began (rescan_noted) and
    // those whose items it found on disk (rescan_found). A rescan of one tree run inside a
    // pass marks with that pass's number, so that what it found counts for the pass.
    uint32_t serial = 0;
    // A partial pass's records in its folders when it began, ascending: the ones it may find
    // gone, so that it costs what its folders hold rather than the whole index.
    std::vector<int> scope;
    // The pass's steps over the index, done in slices too: noting the records that exist at
    // its start, and at its end finding the ones gone.
    int snapshot_index = 0;
    bool snapshot_done = false;
    bool outside_done = false;
    int gone_index = 0;
    // A full pass's watch list, collected with the outside items and armed before it scans.
    AList<AnsiString> watch_folders;
    AList<bool> watch_flags;
    std::vector<WatchRoot> watch_roots;
    std::vector<AnsiString> not_scanned; // names of folders that could not be listed
    std::vector<std::pair<AnsiString, AnsiString>> absent; // roots not there: name, path
    bool changed = false;
};

std::unique_ptr<Pass> pass;
// Asked for while a pass runs: a full rescan, or these folders.
bool again_full = false;
std::vector<Root> again_roots;
// The watcher's reports since the last delayed handling.
std::vector<std::pair<AnsiString, bool>> reported; // changed folder (watcher's text), tree
bool reported_full = false;
std::vector<WatchRoot> watch_roots;
// The roots the last full pass found not there (name, path), until a full pass finds them.
std::vector<std::pair<AnsiString, AnsiString>> absent_now;
int full_count = 0;
int partial_count = 0;
bool random_seeded = false;
uint32_t last_serial = 0;

// A pass's number; 0 stays the mark of none.
uint32_t NewSerial() {
    if (++last_serial == 0) ++last_serial;
    return last_serial;
}

// Whether the pass set the mark on the record. The index may hold two records of one name, of
// which a lookup gives the later: the pass's marks count by name, so the other's counts too.
bool Marked(const Pass& p, int position, uint32_t XFileIndex::*mark) {
    const XFileIndex& record = XFiles.Item(position);
    if (record.*mark == p.serial) return true;
    const int named = XFileFindIndex(record.name, -1);
    return named >= 0 && named != position && XFiles.Item(named).*mark == p.serial;
}

// SyncRescanHandleResult on texts of its caller's: the name, which it may change (to its "/"
// form, or to the folder of its own that a file put into the random folder moves into), the
// item's path and the ignore name. A folder's path is compared with or without its "/".
void Compare(AnsiString& name, const AnsiString& path, const AnsiString& ignore_name, int32_t time,
             int64_t size, bool& changed);

// Where the record of the next item found most likely lies: a listing gives a folder's items
// in the order in which they were found, and so added, before. Taken only while no two
// records share a name, so that the record found there is the one the lookup gives.
int next_position = -1;

void Slice(void*, TObject*);
TNotifyEvent SliceEvent() {
    return TNotifyEvent(&Slice, nullptr);
}
void DelayedChange(void*, TObject* sender) {
    OnLocalXFileChangeDo(sender);
}
TNotifyEvent DelayedChangeEvent() {
    return TNotifyEvent(&DelayedChange, nullptr);
}
void WatcherReport(void*, TObject* sender, AnsiString watched, AnsiString changed, bool tree) {
    OnLocalXFileChange(sender, watched, changed, tree);
}

// Cancels a running upload or download of exactly this item. The session's current item
// still names a transfer that has ended, so only one in flight counts.
void CancelIfDoingFile(const AnsiString& name) {
    const auto running = XFileSession().is_transferring;
    if (!running || !sync_pop) return;
    const AnsiString server_name = "web/" + name;
    if (running(server_name, true) || running(server_name, false)) {
        imsg("Rescan: %s changed while it is transferred; cancelled", name.c_str());
        SyncCancelToRetry();
    }
}

// Links and special files are not shared: neither what a link leads to, nor a FIFO or device,
// is read for the server or written from it. Each is said once per name and run.
std::vector<std::string> not_shared;
std::unordered_set<std::string> not_shared_told;

void NotShared(const AnsiString& name) {
    not_shared.push_back(name.c_str());
    if (!not_shared_told.insert(name.c_str()).second) return;
    imsg("Rescan: %s is a link or a special file; it is not shared", name.c_str());
    sync_status_text = alang_getf("Not shared: %s is a link or a special file", name.c_str());
}

// The nearest of the item and its folders that is kept in a place of its own (an outside
// location), or the empty name when the item lies in the local shared folder.
AnsiString KeptInWalk(AnsiString name) {
    for (AnsiString current = name; !current.IsEmpty(); current = SyncXFileParentFolder(current))
        if (!XFileGetRealLocation(current, false).IsEmpty()) return current;
    return AnsiString();
}

// While a slice runs, KeptInWalk of the folders asked for, each worked out once: a pass asks it
// of every record of its folders and of the folders themselves, whose answers are their folders'
// (the walk up through every folder above cost most of a rescan of one folder), and nothing
// sets a location during a slice.
struct FolderKept {
    AnsiString folder;
    AnsiString kept;
};
bool folders_kept_on = false;
std::vector<FolderKept> folders_kept;
constexpr std::size_t kFoldersKept = 8;

AnsiString FolderKeptIn(const AnsiString& folder) {
    if (!folders_kept_on) return KeptInWalk(folder);
    for (const FolderKept& known : folders_kept)
        if (known.folder == folder) return known.kept;
    if (folders_kept.size() >= kFoldersKept) folders_kept.erase(folders_kept.begin());
    folders_kept.push_back({folder, KeptInWalk(folder)});
    return folders_kept.back().kept;
}

AnsiString KeptIn(const AnsiString& name) {
    if (name.IsEmpty()) return AnsiString();
    if (XFileIsFolder(name)) return FolderKeptIn(name);
    if (!XFileGetRealLocation(name, false).IsEmpty()) return name;
    return FolderKeptIn(SyncXFileParentFolder(name));
}

// Whether the record belongs to what the pass listed, so that not finding it means it is gone.
// A root's tree holds only the items kept where the root's folder is kept: a folder kept in a
// place of its own below it is not listed with it (its own root lists it).
bool InScope(const Pass& p, const AnsiString& name) {
    for (const AnsiString& folder : p.not_scanned)
        if (name == folder || StartsWith(name, folder)) return false;
    if (p.full) return true;
    for (const Root& root : p.roots) {
        if (!StartsWith(name, root.prefix)) continue;
        if (root.top_level_only &&
            (name == root.prefix || SyncXFileParentFolder(name) != root.prefix))
            continue;
        if (KeptIn(name) == KeptIn(root.prefix)) return true;
    }
    return false;
}

void MarkGone(int position) {
    XFileIndex& record = XFiles.Item(position);
    XFileSetDeleted(position, true);
    XFileSetLoadFromServer(position, false);
    XFileSetSavedOnServer(position, false);
    record.upload_progress = 0;
    record.download_progress = 0;
    record.modified_since_put = true;
    record.info_modified_since_put = true;
    record.local_write_time = NowSeconds();
    record.size = 0;
    SyncXFileIndexStatusChanged(position);
}

// The watch list of a full rescan: the local shared folder, every outside folder with its
// tree, the folder of every outside file alone.
void WatchLocal(const AnsiString& local, Pass& p) {
    if (local.IsEmpty()) return;
    p.watch_folders.Add(local);
    p.watch_flags.Add(true);
    p.watch_roots.push_back({local, "", true});
}

// Collects the record's outside location, when it has one, for the scan and the watch list.
void CollectOutside(Pass& p, int position) {
    const AnsiString location = XFileGetRealLocationByIndex(position);
    if (location.IsEmpty()) return;
    const AnsiString name = XFiles.Item(position).name;
    if (XFileIsFolder(name)) {
        const AnsiString folder = WithoutTrailingSlash(Slashes(location));
        p.roots.push_back({name, folder, true, false});
        p.watch_folders.Add(folder);
        p.watch_flags.Add(true);
        p.watch_roots.push_back({folder, name, true});
    } else {
        p.outside_files.emplace_back(name, location);
        const AnsiString folder = LibPathNameOnly(location);
        p.watch_folders.Add(folder);
        p.watch_flags.Add(false);
        p.watch_roots.push_back({folder, "", false});
    }
}

// Hands the watcher the list collected, before the pass scans.
void ArmWatcher(Pass& p) {
    watch_roots = p.watch_roots;
    if (disk_watcher)
        disk_watcher->WatchDirectories(p.watch_folders, p.watch_flags,
                                       TDiskFolderChangeEvent(&WatcherReport, nullptr));
}

void Finish();

void StartPass(std::unique_ptr<Pass> next) {
    next->serial = NewSerial();
    pass = std::move(next);
    MakeCallSoon(SliceEvent(), nullptr);
}

std::unique_ptr<Pass> FullPass(const AnsiString& ignore_name) {
    auto p = std::make_unique<Pass>();
    p->full = true;
    p->ignore_name = ignore_name;
    const AnsiString local = SyncXFileLocalDir();
    if (!local.IsEmpty()) p->roots.push_back({"", local, false, false});
    WatchLocal(local, *p);
    return p;
}

// A root of the pass that is not there: what lies below it is left as it is, and the status
// says why.
AnsiString NotThereText(const AnsiString& path) {
    return alang_getf("%s is not there, so it is not synchronized", path.c_str());
}

void NotThere(Pass& p, const AnsiString& prefix, const AnsiString& path) {
    p.not_scanned.push_back(prefix);
    // A folder of a partial pass that went is found by the full pass that follows.
    if (!p.full) return;
    emsg("Rescan: %s is not there; nothing in it is taken for deleted", path.c_str());
    p.absent.emplace_back(prefix, path);
    sync_fail_message = NotThereText(path);
    sync_failed_connect = false;
}

// A full pass's roots that are not there become the ones the status tells of; the items of
// those that changed (gone, or back) show their new status.
void TakeAbsent(const Pass& p) {
    if (p.absent == absent_now) return;
    std::vector<std::pair<AnsiString, AnsiString>> before = std::move(absent_now);
    absent_now = p.absent;
    for (const auto& [name, path] : before) {
        // Back: a failure text that still says it was not there no longer holds.
        if (sync_fail_message == NotThereText(path)) sync_fail_message = "";
        SyncXFileStatusChanged(name);
    }
    for (const auto& root : absent_now)
        SyncXFileStatusChanged(root.first);
    SyncStatusChanged();
}

// The pass that takes the names found: the one being run, else the one under way.
Pass* collecting = nullptr;

// While a slice runs, the real location of the folder whose entries it is comparing, worked
// out once for all of them instead of once per entry along every folder above it: the scanner
// hands a folder's entries over one after another, and nothing sets a location during a slice.
struct FolderLocation {
    bool known = false;
    AnsiString folder;
    AnsiString location;
    // What the location of a file directly in the folder begins with, "/" form, when the
    // folder has a location: the folder's place and "/" (the file's own name follows).
    std::string file_place;
};
FolderLocation folder_location;

// Where the scan of the slice begins or ends: what was known of a folder may change between
// slices (the share dialog keeps a folder elsewhere).
void SetCollecting(Pass* p) {
    collecting = p;
    folder_location.known = false;
    folders_kept_on = p != nullptr;
    folders_kept.clear();
}

// XFileGetRealLocation(name, true) of an entry found by a slice (its name in "/" form, with its
// record's position, or -1), its folder's location taken from folder_location.
const FolderLocation& SliceFolder(std::string_view folder) {
    if (!folder_location.known || folder_location.folder.str() != folder) {
        folder_location.folder = AnsiString(folder);
        folder_location.location = XFileGetRealLocation(folder_location.folder, true);
        folder_location.file_place.clear();
        if (!folder_location.location.IsEmpty()) {
            std::string& place = folder_location.file_place;
            place = ToForwardSlash(folder_location.location).str();
            if (place.back() == '/') place.pop_back();
            place += '/';
        }
        folder_location.known = true;
    }
    return folder_location;
}

AnsiString FoundLocation(const AnsiString& name, int position) {
    if (!collecting) return XFileGetRealLocation(name, true);
    return XFileGetRealLocationInFolder(name, position,
                                        SliceFolder(XFileParentFolderOf(name.str())).location);
}

// Whether the item found (its name in "/" form, with its record's position, or -1) lies where
// it is kept: it has no real location, or that location is the path it was found at, both in
// "/" form and without a closing "/". A file that a slice found and whose record keeps no place
// of its own is kept in its folder's place under its own name: its path is compared with those
// two as they stand, without making the location's text.
bool FoundWhereKept(const AnsiString& name, int position, const AnsiString& path) {
    if (collecting && !XFileIsFolder(name) &&
        (position < 0 || !*XFiles.Item(position).pairs.GetC("l_local_location"))) {
        const std::string_view folder = XFileParentFolderOf(name.str());
        const FolderLocation& kept = SliceFolder(folder);
        if (kept.location.IsEmpty()) return true;
        const std::string_view own = std::string_view(name.str()).substr(folder.size());
        const std::string& place = kept.file_place;
        std::string_view found(path.c_str());
        while (found.size() > 1 && (found.back() == '/' || found.back() == '\\'))
            found.remove_suffix(1);
        if (found.size() != place.size() + own.size()) return false;
        for (std::size_t i = 0; i < found.size(); ++i) {
            const char c = found[i] == '\\' ? '/' : found[i];
            if (c != (i < place.size() ? place[i] : own[i - place.size()])) return false;
        }
        return true;
    }
    const AnsiString location = FoundLocation(name, position);
    return location.IsEmpty() ||
           WithoutTrailingSlash(Slashes(location)) == WithoutTrailingSlash(Slashes(path));
}

// Runs up to one slice of the pass; true when it is done.
bool RunSlice(Pass& p, int budget) {
    Pass* outer = collecting;
    SetCollecting(&p);
    const bool whole = budget >= (1 << 29);
    int records = whole ? (1 << 30) : kRecordsPerSlice;
    // The records that exist as the pass begins; only the pass's own folders' for a partial one.
    if (!p.full && !p.snapshot_done) {
        for (const Root& root : p.roots) {
            if (!root.top_level_only) {
                const int folder = XFileFindIndex(root.prefix, -1);
                if (folder >= 0) p.scope.push_back(folder);
            }
            XFileRecordsIn(root.prefix, !root.top_level_only, p.scope);
        }
        std::sort(p.scope.begin(), p.scope.end());
        p.scope.erase(std::unique(p.scope.begin(), p.scope.end()), p.scope.end());
        for (int position : p.scope) {
            XFileIndex& record = XFiles.Item(position);
            if (InScope(p, record.name)) record.rescan_noted = p.serial;
        }
        p.snapshot_done = true;
    }
    while (!p.snapshot_done) {
        if (records-- <= 0) {
            SetCollecting(outer);
            return false;
        }
        if (p.snapshot_index >= XFiles.Count()) {
            p.snapshot_done = true;
            if (p.full) ArmWatcher(p);
            break;
        }
        const int position = p.snapshot_index++;
        XFiles.Item(position).rescan_noted = p.serial;
        CollectOutside(p, position);
    }
    // A slice that noted records lists fewer entries, so that the two together cost about
    // what one slice of either does.
    if (!whole)
        budget -= static_cast<int>(static_cast<int64_t>(kRecordsPerSlice - records) * budget /
                                   kRecordsPerSlice);
    while (budget > 0 && p.root_index < p.roots.size()) {
        const Root& root = p.roots[p.root_index];
        if (!p.scanner && (!LibDirExists(root.path) || !XFileDiskRootThere(root.prefix))) {
            // A shared folder or outside location that is not there (an unmounted drive, also
            // where it left its mount point behind as an empty folder; a removed folder) is
            // not scanned: nothing below it is taken for gone.
            NotThere(p, root.prefix, root.path);
            ++p.root_index;
            continue;
        }
        if (!p.scanner) {
            // The drive a place lies on is noted while it is seen with its files, so that
            // its mount point is not taken for it once the drive is unmounted.
            if (p.full && XFileNoteDiskRootDrive(root.prefix)) p.changed = true;
            if (root.with_folder) SyncRescanFile(root.prefix, root.path, p.ignore_name, p.changed);
            p.scanner = std::make_unique<DirScanner>(root.path, true, true);
            p.scanner->SetTopLevelOnly(root.top_level_only);
            p.scanner->SetSkipLinks(true);
        }
        const bool done = p.scanner->Step(budget);
        AList<DirResult>& found = p.scanner->Result();
        budget -= found.Count() > 0 ? found.Count() : 1;
        for (int i = 0; i < found.Count(); ++i) {
            // The entries are let go below, so their names are taken rather than copied.
            DirResult& entry = found.Item(i);
            AnsiString name =
                root.prefix.IsEmpty() ? std::move(entry.name) : root.prefix + entry.name;
            Compare(name, entry.path, p.ignore_name, entry.time, entry.size, p.changed);
        }
        // Handled entries are let go: a pass holds one slice of them.
        found.SetCount(0);
        AList<AnsiString>& skipped = p.scanner->Skipped();
        for (int i = 0; i < skipped.Count(); ++i)
            NotShared(Slashes(root.prefix + skipped.Item(i)));
        skipped.SetCount(0);
        if (done) {
            AList<AnsiString>& unlisted = p.scanner->NotScanned();
            for (int i = 0; i < unlisted.Count(); ++i)
                p.not_scanned.push_back(Slashes(root.prefix + unlisted.Item(i)));
            p.scanner.reset();
            ++p.root_index;
        }
    }
    if (p.root_index < p.roots.size()) {
        SetCollecting(outer);
        return false;
    }
    if (!p.outside_done) {
        for (const auto& [name, path] : p.outside_files) {
            const AnsiString folder = LibPathNameOnly(path);
            if (!folder.IsEmpty() && (!LibDirExists(folder) || !XFileDiskRootThere(name))) {
                NotThere(p, name, folder);
                continue;
            }
            if (XFileNoteDiskRootDrive(name)) p.changed = true;
            SyncRescanFile(name, path, p.ignore_name, p.changed);
        }
        p.outside_done = true;
    }
    // Records that have gone: only those that existed when the pass began (one added since,
    // by the share dialog or a listing, may lie in a folder listed before it came).
    const int candidates = p.full ? XFiles.Count() : static_cast<int>(p.scope.size());
    while (p.gone_index < candidates) {
        if (records-- <= 0) {
            SetCollecting(outer);
            return false;
        }
        const int i = p.full ? p.gone_index++ : p.scope[p.gone_index++];
        if (i >= XFiles.Count()) continue;
        const XFileIndex& record = XFiles.Item(i);
        if (!p.full && !InScope(p, record.name)) continue;
        if (record.name.IsEmpty() || record.deleted || record.load_from_server) continue;
        if (Marked(p, i, &XFileIndex::rescan_found)) continue;
        if (!Marked(p, i, &XFileIndex::rescan_noted)) continue;
        if (p.full && !InScope(p, record.name)) continue;
        imsg("Rescan: %s is gone", record.name.c_str());
        MarkGone(i);
        p.changed = true;
    }
    SetCollecting(outer);
    return true;
}

void Slice(void*, TObject*) {
    QM_TRACE();
    if (!pass) return;
    if (!RunSlice(*pass, kSyncRescanSlice)) {
        MakeCallSoon(SliceEvent(), nullptr);
        return;
    }
    Finish();
}

void Finish() {
    std::unique_ptr<Pass> p = std::move(pass);
    if (p->full)
        ++full_count;
    else
        ++partial_count;
    dmsg("Rescan done (%s), %s", p->full ? "full" : "changed folders",
         p->changed ? "changes found" : "nothing changed");
    const bool changed = p->changed;
    if (p->full) TakeAbsent(*p);
    p.reset();
    if (changed) {
        SyncSaveXFileIndex();
        SyncDoNextPendingOperation();
    }
    // What was asked for meanwhile.
    if (pass) return; // the scheduler started one
    if (again_full) {
        again_full = false;
        again_roots.clear();
        StartPass(FullPass(""));
    } else if (!again_roots.empty()) {
        auto next = std::make_unique<Pass>();
        next->full = false;
        next->roots = std::move(again_roots);
        again_roots.clear();
        StartPass(std::move(next));
    }
}

} // namespace

void SyncRescanLocalXFiles(AnsiString ignore_name) {
    QM_TRACE();
    sync_rescan_needed = false;
    if (pass) {
        again_full = true;
        return;
    }
    StartPass(FullPass(ignore_name));
}

bool SyncRescanDir(AnsiString prefix, AnsiString path, AnsiString ignore_name, bool& changed,
                   bool with_folder) {
    Pass p;
    p.full = false;
    p.ignore_name = ignore_name;
    p.roots.push_back({prefix, path, with_folder, false});
    p.changed = changed;
    // Only the comparison: finding records gone is the full rescan's.
    p.snapshot_done = true;
    p.gone_index = 1 << 30;
    const Pass* outer = collecting ? collecting : pass.get();
    p.serial = outer ? outer->serial : NewSerial();
    RunSlice(p, 1 << 30);
    changed = p.changed;
    return p.not_scanned.empty();
}

void SyncRescanFile(AnsiString name, AnsiString path, AnsiString ignore_name, bool& changed) {
    if (!lib_exists(path.c_str())) return;
    rtl_stat_t status;
    const unsigned type = rtl_stat(path.c_str(), &status) == 0 ? status.mode & RTL_S_IFMT : 0;
    if ((type != RTL_S_IFREG && type != RTL_S_IFDIR) || !XFileDiskPathSafe(Slashes(name), path)) {
        NotShared(Slashes(name));
        return;
    }
    SyncRescanItem item;
    item.name = name;
    item.ignore_name = ignore_name;
    item.path = path;
    item.time = timelib_mtime(path.c_str());
    item.size = file_size_zero(path.c_str());
    item.is_dir = lib_is_dir(path.c_str()) != 0;
    if (item.is_dir) item.size = 0;
    SyncRescanHandleResult(item, changed);
}

void SyncRescanHandleResult(const SyncRescanItem& found, bool& changed) {
    AnsiString name = found.name;
    Compare(name, found.path, found.ignore_name, found.time, found.size, changed);
}

namespace {

void Compare(AnsiString& name, const AnsiString& path, const AnsiString& ignore_name, int32_t time,
             int64_t size, bool& changed) {
    SlashesInPlace(name);
    // The program's own downloads in progress are not items.
    if (XFileIsFolder(name) ? GuiPop::IsDownloadTempName(WithoutTrailingSlash(name))
                            : GuiPop::IsDownloadTempName(name))
        return;
    // An item kept outside that has a namesake here: the scan of its real place finds it. A
    // folder's place is the same with or without its closing "/".
    int position = XFileFindIndex(name, XFileNamesUnique() ? next_position : -1);
    next_position = position >= 0 ? position + 1 : XFiles.Count();
    if (!FoundWhereKept(name, position, path)) return;
    Pass* p = collecting ? collecting : pass.get();
    // Its time as stored: never later than now.
    const auto adjusted = [time] {
        const int32_t now = NowSeconds();
        return time > now ? now : time;
    };
    if (position >= 0) {
        XFileIndex& record = XFiles.Item(position);
        const bool differs =
            record.local_write_time != time || record.deleted || record.size != size;
        if (!ignore_name.IsEmpty() && name == Slashes(ignore_name)) {
            // Just written from the server: its new time and size are the server's version,
            // not a local change, so nothing is marked for upload (the pick would otherwise
            // look through the whole index for an upload after every download) and no
            // transfer is cancelled (the download has ended).
            if (differs) {
                if (record.deleted || XFileIsFolder(name)) XFileSetLoadFromServer(position, false);
                record.pairs.Set("u_mtime", Decimal(time));
                record.upload_progress = 0;
                record.download_progress = 0;
                record.local_write_time = time;
                record.local_write_time_adjusted = adjusted();
                changed = true;
            }
            record.size = size;
            if (!record.saved_on_server) XFileSetSavedOnServer(position, true);
            record.modified_since_put = false;
            record.info_modified_since_put = false;
        } else if (differs) {
            const bool was_on_server = record.saved_on_server;
            record.size = size;
            // A file changed here while the server's newer version waits for its download
            // keeps waiting: the download keeps this version beside the server's (a conflict).
            if (record.deleted || XFileIsFolder(name)) XFileSetLoadFromServer(position, false);
            XFileSetSavedOnServer(position, false);
            record.pairs.Set("u_mtime", Decimal(time));
            record.upload_progress = 0;
            record.download_progress = 0;
            record.modified_since_put = true;
            record.info_modified_since_put = true;
            record.local_write_time = time;
            record.local_write_time_adjusted = adjusted();
            changed = true;
            // A folder the server holds needs no upload when its time or size changed; one
            // that never went there (a new record of the share dialog) still waits for it, or
            // the next listing would take it for deleted on the server.
            if (XFileIsFolder(name) && !record.deleted && was_on_server) {
                XFileSetSavedOnServer(position, true);
                record.modified_since_put = false;
                record.info_modified_since_put = false;
            }
            CancelIfDoingFile(name);
        }
        XFiles.Item(position).missing = false;
        if (XFiles.Item(position).deleted) XFileSetDeleted(position, false);
        if (p) XFiles.Item(position).rescan_found = p->serial;
        return;
    }

    XFileIndex record;
    XFileIndexClear(record);
    record.local_write_time = time;
    record.local_write_time_adjusted = adjusted();
    record.modified_since_put = true;
    record.info_modified_since_put = true;
    record.size = size;
    SyncXFilePairsDefaults(record);
    record.pairs.Set("u_mtime", Decimal(time));
    XFileSetSpecialFolderPairs(name, record);
    // A file put directly into the random folder moves into a folder of its own.
    const AnsiString random = FolderNameRandomSlash();
    if (StartsWith(name, random)) {
        const AnsiString rest = name.SubString(random.Length() + 1, name.Length());
        if (!rest.IsEmpty() && rest.Pos("/") == 0) {
            const AnsiString moved = random + FolderRandomTextString() + "/" + rest;
            const AnsiString from = XFileDiskName(name);
            const AnsiString to = XFileDiskName(moved);
            if (from.IsEmpty() || to.IsEmpty()) return;
            LibMkDirFor(to);
            if (rtl_rename(from.c_str(), to.c_str()) != 0) {
                emsg("Rescan: %s could not be moved to %s; tried again at the next rescan",
                     from.c_str(), to.c_str());
                return;
            }
            name = moved;
        }
    }
    record.name = name;
    changed = true;
    XFileAdd(record, true);
    if (p) XFiles.Item(XFiles.Count() - 1).rescan_found = p->serial;
    SyncXFileStatusChanged(name);
}

} // namespace

AnsiString FolderRandomTextString() {
    if (!random_seeded) {
        RandomSeedFromTime();
        random_seeded = true;
    }
    AnsiString text = Decimal(NowSeconds()) + "-";
    for (int i = 0; i < 10; ++i)
        text += Decimal(RandomBelow(10));
    return text;
}

bool SyncRescanRunning() {
    return pass != nullptr;
}

bool SyncRescanChangesPending() {
    return !reported.empty() || reported_full || again_full || !again_roots.empty();
}

AnsiString SyncRescanNotThere() {
    return absent_now.empty() ? AnsiString() : NotThereText(absent_now.front().second);
}

AnsiString SyncRescanNotThereFor(AnsiString name) {
    for (const auto& [root, path] : absent_now)
        if (name == root || StartsWith(name, root)) return NotThereText(path);
    return AnsiString();
}

void SyncRescanFinishNow() {
    while (pass) {
        MakeCallSoonCancel(SliceEvent(), nullptr);
        RunSlice(*pass, 1 << 30);
        Finish();
    }
}

int SyncRescanFullCount() {
    return full_count;
}

int SyncRescanPartialCount() {
    return partial_count;
}

void SyncStopWatchingDirectories() {
    watch_roots.clear();
    if (disk_watcher)
        disk_watcher->WatchDirectories(AList<AnsiString>(), AList<bool>(),
                                       TDiskFolderChangeEvent(&WatcherReport, nullptr));
}

namespace {

// Whether the reports gathered are only folders that came into a shared tree with their
// entries and the folders that hold them, whose entries changed by their coming.
bool ArrivalsOnly() {
    if (reported_full) return false;
    std::set<std::string> holders;
    for (const auto& [changed, tree] : reported) {
        if (!tree) continue;
        const std::string path = WithoutTrailingSlash(changed).c_str();
        holders.insert(path.substr(0, path.rfind('/')));
    }
    for (const auto& [changed, tree] : reported)
        if (!tree && holders.count(WithoutTrailingSlash(changed).c_str()) == 0) return false;
    return true;
}

} // namespace

void OnLocalXFileChange(TObject*, AnsiString watched, AnsiString changed, bool whole_tree) {
    // Which folder of the shared items changed; a report that names none rescans everything.
    const WatchRoot* root = nullptr;
    for (const WatchRoot& each : watch_roots)
        if (each.text == watched) {
            root = &each;
            break;
        }
    const AnsiString base = WithoutTrailingSlash(watched);
    if (!root || !root->subtree || changed == watched || changed == base ||
        !StartsWith(changed, base + "/")) {
        if (whole_tree || !root || !root->subtree)
            reported_full = true;
        else
            reported.emplace_back(changed, false);
    } else {
        reported.emplace_back(changed, whole_tree);
    }
    if (reported.size() > kMaxPartialFolders) reported_full = true;
    // A file changed in place may still be in the middle of being written: its folder is
    // rescanned once a whole second has passed without a report, so that a writer that goes
    // on finds the rescan waiting for it. A folder that came with its entries (moved in, as a
    // user drops a folder in) was written elsewhere, and what changes in it from now on is
    // reported as usual: it is rescanned at the next tick, which still gathers a burst of
    // such moves. (A file that a program holds open for writing and still changes is not sent
    // in any case, PopXFileSaveDoOne.)
    CallMeCancel(DelayedChangeEvent(), nullptr);
    if (ArrivalsOnly())
        CallMeInTenths(DelayedChangeEvent(), 1, nullptr);
    else
        CallMeIn(DelayedChangeEvent(), 1, nullptr);
}

void OnLocalXFileChangeDo(TObject*) {
    QM_TRACE();
    std::vector<std::pair<AnsiString, bool>> folders = std::move(reported);
    reported.clear();
    const bool full = reported_full;
    reported_full = false;
    std::vector<Root> roots;
    bool whole = full;
    for (const auto& [changed, tree] : folders) {
        if (whole) break;
        bool placed = false;
        for (const WatchRoot& root : watch_roots) {
            if (!root.subtree) continue;
            const AnsiString base = WithoutTrailingSlash(root.text);
            if (changed != base && changed != root.text && !StartsWith(changed, base + "/"))
                continue;
            const AnsiString below = changed.Length() > base.Length() + 1
                                         ? changed.SubString(base.Length() + 2, changed.Length())
                                         : AnsiString();
            if (below.IsEmpty() && tree) {
                whole = true;
                break;
            }
            const AnsiString prefix = root.prefix + (below.IsEmpty() ? "" : Slashes(below) + "/");
            // A folder that came with its entries is scanned whole, itself included.
            roots.push_back({prefix, changed, tree && !below.IsEmpty(), !tree});
            placed = true;
            break;
        }
        if (!placed) whole = true;
    }
    if (whole) {
        SyncRescanLocalXFiles("");
    } else if (!roots.empty()) {
        if (pass) {
            for (Root& root : roots)
                again_roots.push_back(root);
        } else {
            auto next = std::make_unique<Pass>();
            next->full = false;
            next->roots = std::move(roots);
            StartPass(std::move(next));
        }
    }
}

void SyncRescanStart() {
    SyncWork().rescan_local = &SyncRescanLocalXFiles;
}

void SyncRescanStop() {
    if (pass) MakeCallSoonCancel(SliceEvent(), nullptr);
    CallMeCancel(DelayedChangeEvent(), nullptr);
    pass.reset();
    collecting = nullptr;
    again_full = false;
    again_roots.clear();
    reported.clear();
    reported_full = false;
    watch_roots.clear();
}

const std::vector<std::string>& SyncRescanNotShared() {
    return not_shared;
}

void SyncRescanTestingReset() {
    not_shared.clear();
    not_shared_told.clear();
    if (pass) MakeCallSoonCancel(SliceEvent(), nullptr);
    CallMeCancel(DelayedChangeEvent(), nullptr);
    pass.reset();
    collecting = nullptr;
    again_full = false;
    again_roots.clear();
    reported.clear();
    reported_full = false;
    watch_roots.clear();
    absent_now.clear();
    full_count = 0;
    partial_count = 0;
}
