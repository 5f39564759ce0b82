// The listing, uploads, downloads and deletions of shared files (see xfilesync.h).
#include "sync/xfilesync.h"

#include "baselib/files.h"
#include "foundation/filecopy.h"
#include "foundation/fileops.h"
#include "foundation/filetext.h"
#include "foundation/format.h"
#include "foundation/paths.h"
#include "foundation/shellfolders.h"
#include "foundation/timebind.h"
#include "foundation/tokenize.h"
#include "foundation/valuelist.h"
#include "lang/confirmshortcuts.h"
#include "net/guipop.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/files.h"
#include "prefs/store/preferences.h"
#include "prefs/store/xfile.h"
#include "runtime/log.h"
#include "runtime/scheduler.h"
#include "runtime/translate.h"
#include "shell/messagequeue.h"
#include "shell/startmodules.h"
#include "sync/session.h"
#include "sync/retrywait.h"
#include "sync/xfilehooks.h"
#include "sync/xfileindexfile.h"
#include "sync/xfilerescan.h"
#include "sync/xfilesettings.h"
#include "sync/xfilestatus.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

AnsiString sync_current_xfile;
AList<AnsiString> sync_deleted_files;
AList<AnsiString> sync_not_deleted_files;

namespace {

constexpr const char* kListPattern = "web,web/*,default.abk,Quillmate*";
constexpr int kSettingsTextMax = 700;
constexpr int kNoticePathsShown = 21;

// Downloads refused by the server, or received but not put in place: each is asked for again
// only after its delay, which grows with every refusal in a row.
SyncRetryWaits download_waits;

// Items changed on both sides since they last agreed, not yet told: the local version kept
// beside the server's under `copy`, or a local deletion undone (`copy` empty).
struct ConflictNote {
    AnsiString name;
    AnsiString copy;
};
std::vector<ConflictNote> conflicts_untold;
// What the status strips say of the last conflict; cleared by a listing that finds none.
AnsiString conflict_status;
bool listing_found_conflict = false;
bool first_listing_made_window = false;
// What the status strips say while the last listing was cut at its bound.
AnsiString listing_cut_status;
int max_listed_items = kMaxListedItems;

// Uploads of content or settings that the server refused, by server name: not sent again
// before their delay, each refusal in a row doubling it (from 30 s up to an hour), so one
// refused item never holds up the rest nor is sent in a loop.
SyncRetryWaits upload_waits(30, 60 * 60);

// The pending deletions, collected and sorted once; `next_delete` is the first not yet taken.
std::vector<std::string> delete_list;
size_t next_delete = 0;
int delete_list_sorts = 0;

int32_t NowSeconds() {
    return timelib_time(nullptr);
}

// Files sent while the second of their last change was not over yet. The index keeps times in
// whole seconds, so a change later in that second that kept the size would look like no change
// to the rescans; each is looked at again once its second is over, by its time to the
// nanosecond and its size as they were just before its upload opened it.
struct SentInItsSecond {
    AnsiString name; // the record's name
    AnsiString path;
    int32_t second; // the second it was sent in
    rtl_stat_t before;
};
std::vector<SentInItsSecond> sent_in_their_second;

// A file sent in its second that has changed since is marked for upload as a rescan marks a
// changed file; one that is gone is left to the rescan that its going brings.
void LookAgainAtFilesSentInTheirSecond(int32_t now) {
    auto it = sent_in_their_second.begin();
    while (it != sent_in_their_second.end()) {
        if (it->second >= now) {
            ++it;
            continue;
        }
        rtl_stat_t st{};
        const int position = XFileFindIndex(it->name, -1);
        if (position >= 0 && rtl_stat(it->path.c_str(), &st) == 0 &&
            (st.mtime != it->before.mtime || st.mtime_ns != it->before.mtime_ns ||
             st.size != it->before.size)) {
            XFileIndex& r = XFiles.Item(position);
            if (!r.deleted) {
                imsg("Upload of web/%s: changed again in the second it was sent in; sent again",
                     r.name.c_str());
                XFileSetSavedOnServer(position, false);
                r.modified_since_put = true;
                r.info_modified_since_put = true;
                r.upload_progress = 0;
                r.size = st.size;
                SyncXFileIndexStatusChanged(position);
                SyncSaveXFileIndex();
                SyncSetAnythingToSave(true);
            }
        }
        it = sent_in_their_second.erase(it);
    }
}

bool StartsWith(const AnsiString& text, const char* prefix) {
    return std::strncmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

AnsiString WithoutWeb(const AnsiString& server_name) {
    return server_name.SubString(5, server_name.Length() - 4);
}

// The decimal number after the key in the reply; 0 without it.
long long ReplyNumber(const AnsiString& reply, const char* key) {
    const char* at = std::strstr(reply.c_str(), key);
    return at ? std::atoll(at + std::strlen(key)) : 0;
}

void SavePrefs() {
    if (Preferences) Preferences->Save();
}

void CounterNotKept() {
    if (Preferences)
        emsg("The shared-file index could not be saved; the change counter %d is not kept",
             static_cast<int>(Preferences->xfile_last_change_value));
}

void SaveCounterAfterIndex(bool written) {
    if (written)
        SavePrefs();
    else
        CounterNotKept();
}

// The change counter that a shared file's upload or deletion moves on, or that a listing
// brings while the index holds changes not yet on disk, goes to disk after the index that
// records them (once its save has reached the disk), a second after the last of a burst: the
// preference file is replaced whole and flushed, which cost each small file more than its
// upload, and a listing that saved the whole index at once did so several times a second
// while files arrive. A program stopped before it is written lists the server's files again
// at its next start (every session lists before anything else), which finds them as they are.
void OnSaveCounter(void*, TObject*) {
    if (SyncXFileIndexSavePending() && !SyncSaveXFileIndexDo(false)) {
        CounterNotKept();
        return;
    }
    SyncXFileIndexWhenWritten(&SaveCounterAfterIndex);
}
TNotifyEvent SaveCounterEvent() {
    return TNotifyEvent(&OnSaveCounter, nullptr);
}
void SaveCounterSoon() {
    CallMeCancel(SaveCounterEvent(), nullptr);
    CallMeIn(SaveCounterEvent(), 1, nullptr);
}

// Whether a command could start now: a session that is free or only holds the long poll.
bool SessionCouldStart() {
    return sync_pop && (SyncPopState() == POP_S_AVAIL || SyncPopListenCanAbort());
}

// The command's start (SyncStartCommand) for the item of that server name.
bool StartFor(PopState state, const AnsiString& server_name, const AnsiString& status) {
    if (!SyncStartCommand(state, status)) return false;
    sync_current_xfile = server_name;
    return true;
}

void OnTellDeleted(void*, TObject*) {
    TellDeletedListNow();
}
TNotifyEvent TellDeletedEvent() {
    return TNotifyEvent(&OnTellDeleted, nullptr);
}

void OnTellConflicts(void*, TObject*) {
    TellConflictsNow();
}
TNotifyEvent TellConflictsEvent() {
    return TNotifyEvent(&OnTellConflicts, nullptr);
}

// Changed here and on the server since they last agreed: the download of the server's
// version comes first and keeps this computer's beside it (PutDownloadInPlace).
bool Conflicted(const XFileIndex& r) {
    return r.load_from_server && !r.saved_on_server && !r.deleted && !XFileIsFolder(r.name);
}

// Remembers a conflict for the one notice a second later and for the status strips.
void NoteConflict(const AnsiString& name, const AnsiString& copy) {
    conflicts_untold.push_back({name, copy});
    conflict_status =
        copy.IsEmpty()
            ? alang_getf("%s was changed on another computer and is restored", name.c_str())
            : alang_getf("Both versions of %s are kept: this computer's as %s", name.c_str(),
                         copy.c_str());
    CallMeCancel(TellConflictsEvent(), nullptr);
    CallMeIn(TellConflictsEvent(), 1, nullptr);
    SyncStatusChanged();
}

// A local deletion of an item the server changed since they last agreed is undone: the item,
// and every folder above it that was deleted with it, stays, and the server's version is
// fetched again. The folders are made at once, so that no rescan takes them for deleted.
void RestoreDeletedItem(int position, const AnsiString& name) {
    XFileSetDeleted(position, false);
    XFileSetSavedOnServer(position, true);
    XFileSetLoadFromServer(position, true);
    XFiles.Item(position).download_progress = 0;
    XFiles.Item(position).do_sync = true;
    for (AnsiString folder = SyncXFileParentFolder(name); !folder.IsEmpty();
         folder = SyncXFileParentFolder(folder)) {
        const int above = XFileFindIndex(folder, -1);
        if (above < 0 || !XFiles.Item(above).deleted) continue;
        XFileSetDeleted(above, false);
        XFileSetSavedOnServer(above, true);
        const AnsiString path = XFileDiskName(folder);
        if (!path.IsEmpty()) LibMkDirReal(LibRemoveTrailingPathSep(path));
    }
    imsg("Listing: %s was deleted here but changed on the server; it is restored", name.c_str());
    NoteConflict(name, "");
}

void OnKeptFileToUpload(void*, XFilePref*) {
    SyncSetAnythingToSave(true);
    SyncDoNextPendingOperation();
}

AnsiString CurrentXFile() {
    return sync_current_xfile;
}

void Progress(AnsiString name, bool upload, double percent) {
    SyncSetXFileProgress(name, upload, percent);
}

bool IsTransferring(AnsiString server_name, bool upload) {
    const PopState state = SyncPopState();
    return state == (upload ? POP_XFILE_PUT : POP_XFILE_GET) && sync_current_xfile == server_name;
}

// Whether the pending deletion at the name is still due (see PopXFileSaveDo).
bool DeletionDue(const std::string& name, int32_t now) {
    const int position = XFileFindIndex(name.c_str(), -1);
    if (position < 0) return false;
    const XFileIndex& r = XFiles.Item(position);
    return r.deleted && !r.saved_on_server && r.local_write_time_adjusted + 1 < now;
}

void FillSettings() {
    if (SharedFilesWindow().window_exists && SharedFilesWindow().window_exists() &&
        SharedFilesWindow().fill_settings)
        SharedFilesWindow().fill_settings();
}

// Whether the folder the item lies in on disk is there: a download into a shared folder or
// outside location that is missing (an unmounted drive, or the empty mount point it left)
// waits rather than making it again, part filled, where the next rescan would take the rest of
// it for deleted.
bool RootThere(const AnsiString& name) {
    const AnsiString root = XFileDiskRoot(name);
    if (root.IsEmpty() || (LibDirExists(root) && XFileDiskRootThere(name))) return true;
    dmsg("Download of %s waits: %s is not there", name.c_str(), root.c_str());
    return false;
}

bool UploadHeld(const AnsiString& server_name) {
    return !upload_waits.Due(server_name);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// start

void SyncXFileSyncStart() {
    SyncWorkHooks& work = SyncWork();
    work.file_list = &PopDoXFileList;
    work.file_save = &PopXFileSaveDo;
    work.file_load = &PopXFileLoadDo;
    work.file_list_reply = &PopXFileListCallback;
    work.file_put_reply = &PopXFilePutCallback;
    work.file_info_put_reply = &PopXFileInfoPutCallback;
    work.file_get_reply = &PopXFileGetCallback;
    work.file_get_refused = &PopXFileGetRefused;
    work.file_waiting = &SyncXFileWaitingText;
    work.file_del_reply = &PopXFileDelCallback;
    work.file_put_refused = &PopXFilePutRefused;
    work.current_xfile = &CurrentXFile;
    work.xfile_progress = &Progress;
    XFileSession().is_transferring = &IsTransferring;
    XFileSession().cancel_if_doing_file = &SyncCancelIfDoingFile;
    XFileSession().wait_text = &SyncXFileWaitText;
    XFileToUpload().Remove(Closure<void(XFilePref*)>(&OnKeptFileToUpload, nullptr));
    XFileToUpload().Add(Closure<void(XFilePref*)>(&OnKeptFileToUpload, nullptr));
}

void SyncXFileSyncTestingReset() {
    sync_current_xfile = "";
    sync_deleted_files.Clear();
    sync_not_deleted_files.Clear();
    download_waits.Clear();
    upload_waits.Clear();
    delete_list.clear();
    next_delete = 0;
    delete_list_sorts = 0;
    sent_in_their_second.clear();
    CallMeCancel(TellDeletedEvent(), nullptr);
    CallMeCancel(SaveCounterEvent(), nullptr);
    conflicts_untold.clear();
    conflict_status = "";
    listing_found_conflict = false;
    first_listing_made_window = false;
    listing_cut_status = "";
    max_listed_items = kMaxListedItems;
    CallMeCancel(TellConflictsEvent(), nullptr);
}

void SyncXFileSetMaxListedItems(int items) {
    max_listed_items = items;
}

int SyncDeleteListSorts() {
    return delete_list_sorts;
}

AnsiString MoreMessage(int count) {
    if (count <= 1) return "";
    return alang_getf("(%d more)", count) + " ";
}

// ---------------------------------------------------------------------------------------------
// the listing

void PopDoXFileList() {
    if (!SyncStartCommand(POP_XFILE_LIST)) return;
    sync_pop->PutFileGetList(kListPattern);
}

bool XFileListReader::Next(XFileListResult& entry) {
    const char* s = reply_.c_str();
    const int length = reply_.Length();
    if (at_ >= length) return false;
    const void* found = std::memchr(s + at_, '\n', static_cast<size_t>(length - at_));
    const int end = found ? static_cast<int>(static_cast<const char*>(found) - s) : length;
    int line_length = end - at_;
    if (line_length > 0 && s[end - 1] == '\r') --line_length;
    entry.pairs.FromText(AnsiString(s + at_, line_length));
    at_ = end + 1;
    entry.name = entry.pairs.Get("name");
    entry.size = std::atoll(entry.pairs.GetC("size"));
    entry.time = entry.pairs.GetInt("time");
    return true;
}

AList<XFileListResult> PopParseXFileListResults(AnsiString reply) {
    AList<XFileListResult> results;
    XFileListReader reader(reply);
    XFileListResult entry;
    while (reader.Next(entry))
        results.Add(entry);
    return results;
}

void PopXFileListCallback(AnsiString reply) {
    sync_get_file_list = false;
    // The first listing of a run makes the shared files window, unshown, so that it follows
    // the items' states from then on.
    if (!first_listing_made_window) {
        first_listing_made_window = true;
        if (StartupModuleHooks().putfile_start) StartupModuleHooks().putfile_start(false);
    }
    SyncSetPopState(POP_S_AVAIL);
    bool save_prefs = false;
    // The first line's number is the server's file change counter; a line without a blank
    // gives none, and the stored value is kept.
    const char* line_end = std::strchr(reply.c_str(), '\n');
    const AnsiString first =
        line_end ? AnsiString(reply.c_str(), static_cast<int>(line_end - reply.c_str())) : reply;
    const bool has_counter = first.Pos(" ") > 0;
    const int counter = PopResponseIntValue(first);
    listing_found_conflict = false;

    SyncXFileListingBegin();
    XFileListReader reader(reply);
    XFileListResult e;
    int items = 0;
    int left_out = 0;
    while (reader.Next(e)) {
        if (e.name.IsEmpty()) continue;
        XFilePref* pref = Preferences ? Preferences->XFileFind(e.name) : nullptr;
        if (pref) {
            // A merged file is fetched whenever the server's copy moved, even with a local
            // change waiting: the upload merges, and the fetch after it brings the rest.
            if (e.time != pref->time && (pref->saved_on_server || pref->kind == 1)) {
                pref->load_from_server = true;
                SyncSetAnythingToLoad(true);
                save_prefs = true;
            }
        } else if (StartsWith(e.name, "web/")) {
            if (items < max_listed_items) {
                ++items;
                SyncXFileListingResult(e.name, e.time, e.size, e.pairs);
            } else {
                ++left_out;
            }
        }
    }
    if (left_out > 0) {
        emsg("Listing: the server listed more than %d shared items; %d left out, nothing "
             "removed on the strength of this listing",
             max_listed_items, left_out);
        listing_cut_status = alang_getf(
            "The server lists more than %d shared items; the rest are not synchronized",
            max_listed_items);
    } else {
        listing_cut_status = "";
    }
    SyncXFileListingEnd(left_out == 0);
    if (!listing_found_conflict && conflicts_untold.empty()) {
        bool any_conflicted = false;
        for (int i = 0; i < XFiles.Count() && !any_conflicted; ++i)
            any_conflicted = Conflicted(XFiles.Item(i));
        if (!any_conflicted) conflict_status = "";
    }
    SyncSetAnythingToSaveOrLoad();
    FillSettings();
    // The stored counter says that the listing's records are in the index: with changes of
    // the index still to be saved, it goes to disk after them (SaveCounterSoon).
    if (Preferences && has_counter && Preferences->xfile_last_change_value != counter) {
        Preferences->xfile_last_change_value = counter;
        if (SyncXFileIndexSavePending() || SyncXFileIndexWriting())
            SaveCounterSoon();
        else
            save_prefs = true;
    }
    if (save_prefs) SavePrefs();
    sync_get_quota = true;
    if (sync_favorites_missing && !sync_shared_folder.IsEmpty()) {
        LibMkDirReal(sync_shared_folder);
        for (const AnsiString& folder :
             {FolderNamePictures(), FolderNamePrivate(), FolderNameRandom(), FolderNameFavorites()})
            LibMkDirReal(sync_shared_folder + "/" + folder);
        sync_favorites_missing = false;
    }
}

void SyncXFileListingBegin() {
    for (int i = 0; i < XFiles.Count(); ++i) {
        XFiles.Item(i).in_listing = false;
        XFiles.Item(i).listing_changed = false;
    }
}

void SyncXFileListingResult(AnsiString listed, int32_t time, int64_t size, const APairs& pairs) {
    const AnsiString name = WithoutWeb(listed);
    if (!XFileNameIsSafe(name)) {
        emsg("Listing: the server's item %s cannot be a local name; left out", listed.c_str());
        return;
    }
    const int position = XFileFindIndex(name, -1);
    if (position >= 0) {
        XFileIndex& r = XFiles.Item(position);
        r.in_listing = true;
        // A local version waiting for its upload, and whether the server's changed too.
        const bool own_waits = !XFileIsFolder(name) && !r.saved_on_server;
        const bool both_changed =
            own_waits && time != r.server_time && !XFileGetDisableLocalMod(name, position);
        if (r.info_saved_on_server) {
            // The version that goes up keeps its own time; the other settings are the server's.
            const AnsiString own_mtime = r.pairs.Get("u_mtime");
            SyncXFileUPairsSet(r, pairs, false);
            if (own_waits && !r.deleted && !both_changed && !own_mtime.IsEmpty())
                r.pairs.Set("u_mtime", own_mtime);
            r.listing_changed = true;
        }
        if (both_changed) {
            // Changed (or deleted) here, and changed on the server since the two last agreed:
            // neither version may be lost. A deletion is undone; an edit waits for the
            // download of the server's version, which keeps this computer's beside it.
            listing_found_conflict = true;
            r.listing_changed = true;
            if (r.deleted) {
                RestoreDeletedItem(position, name);
            } else if (!r.load_from_server) {
                imsg("Listing: %s changed here and on the server; both versions are kept",
                     name.c_str());
                XFileSetLoadFromServer(position, true);
                r.download_progress = 0;
            }
            return;
        }
        if (!XFileIsFolder(name) && r.saved_on_server) {
            if (r.server_time > time) {
                XFileSetSavedOnServer(position, false);
                r.upload_progress = 0;
                r.download_progress = 0;
                r.listing_changed = true;
            } else if (r.server_time == time && r.size == size) {
                // in step
            } else {
                XFileSetLoadFromServer(position, true);
                r.download_progress = 0;
                XFileSetDeleted(position, false);
                r.listing_changed = true;
            }
            if (r.server_time != time) r.listing_changed = true;
            r.server_time = time;
        }
        return;
    }
    XFileIndex record;
    XFileIndexClear(record);
    record.name = name;
    record.load_from_server = true;
    record.saved_on_server = true;
    record.info_saved_on_server = true;
    record.in_listing = true;
    record.server_time = time;
    record.size = size;
    record.listing_changed = true;
    SyncXFileUPairsSet(record, pairs, false);
    XFileAdd(record, true);
}

void SyncXFileListingEnd(bool listing_whole) {
    bool any_missing = false;
    for (int i = 0; i < XFiles.Count(); ++i) {
        XFileIndex& r = XFiles.Item(i);
        r.missing = false;
        if (!listing_whole) continue;
        if (r.in_listing || !r.saved_on_server || r.name.IsEmpty()) continue;
        if (XFileGetDisableLocalMod(r.name, i)) {
            XFileSetSavedOnServer(i, false);
        } else {
            r.missing = true;
            any_missing = true;
        }
    }
    if (any_missing) {
        // The disk paths are worked out while every record is still in the index: an item's
        // path follows its folders' records (an outside location), which are gone afterwards.
        AList<AnsiString> removals;
        for (int i = 0; i < XFiles.Count(); ++i) {
            if (!XFiles.Item(i).missing) continue;
            const AnsiString path = XFileDiskName(XFiles.Item(i).name);
            if (!path.IsEmpty()) removals.Add(path);
        }
        // The kept records close up in place: a copy of the index beside it would double
        // its memory for a moment, and the index may hold hundreds of thousands of records.
        int kept = 0;
        for (int i = 0; i < XFiles.Count(); ++i) {
            if (XFiles.Item(i).missing) continue;
            if (kept != i) XFiles.Item(kept) = std::move(XFiles.Item(i));
            ++kept;
        }
        XFiles.SetCount(kept);
        XFileHashRebuild();
        SyncSetAnythingToSaveOrLoad();
        XFileSyncCountRebuild();
        SyncSortDeleteList(removals);
        bool any = false;
        for (int i = removals.Count() - 1; i >= 0; --i) {
            const AnsiString path = LibRemoveTrailingPathSep(removals.Item(i));
            if (!lib_exists(path.c_str())) continue;
            if (RecycleBin(path)) {
                sync_deleted_files.Add(path);
            } else {
                emsg("Listing: %s was deleted on the server but could not be moved to the trash",
                     path.c_str());
                sync_not_deleted_files.Add(path);
            }
            any = true;
        }
        if (any) {
            CallMeCancel(TellDeletedEvent(), nullptr);
            CallMeIn(TellDeletedEvent(), 1, nullptr);
        }
    }
    SyncSaveXFileIndex();
    for (int i = 0; i < XFiles.Count(); ++i)
        if (XFiles.Item(i).listing_changed) SyncXFileIndexStatusChanged(i);
}

namespace {

AnsiString PathLines(const AList<AnsiString>& paths) {
    AnsiString text;
    for (int i = 0; i < paths.Count() && i < kNoticePathsShown; ++i)
        text += "\n" + paths.Item(i);
    if (paths.Count() > kNoticePathsShown)
        text += "\n" + alang_get("[And more files that are not listed here]");
    return text;
}

} // namespace

void TellDeletedListNow() {
    const bool warn = Preferences && Preferences->fs_warn_when_shared_files_deleted;
    if (warn && sync_deleted_files.Count() > 0) {
        AnsiString text = ConfirmWrapMessage(
            alang_getf("The following %d shared files(s) and folder(s) were deleted while you "
                       "used Quillmate from another location. They have been moved to the "
                       "recycle bin.",
                       sync_deleted_files.Count()));
        text += "\n" + PathLines(sync_deleted_files);
        QuillmateAddOKMessageWithCheckbox("", text, alang_get("Show this message in future"),
                                          &Preferences->fs_warn_when_shared_files_deleted, nullptr,
                                          false);
    }
    // Items that stay on disk although the server no longer has them are always told: the
    // next rescan would send them again.
    if (sync_not_deleted_files.Count() > 0) {
        AnsiString text = ConfirmWrapMessage(
            alang_getf("The following %d shared files(s) and folder(s) were deleted while you "
                       "used Quillmate from another location, but could not be moved to the "
                       "recycle bin.",
                       sync_not_deleted_files.Count()));
        text += "\n" + PathLines(sync_not_deleted_files);
        QuillmateAddOKMessage("", text);
    }
    sync_deleted_files.Clear();
    sync_not_deleted_files.Clear();
}

int SyncXFileConflictsUntold() {
    return static_cast<int>(conflicts_untold.size());
}

void TellConflictsNow() {
    CallMeCancel(TellConflictsEvent(), nullptr);
    if (conflicts_untold.empty()) return;
    AList<AnsiString> kept;
    AList<AnsiString> restored;
    for (const ConflictNote& c : conflicts_untold) {
        if (c.copy.IsEmpty())
            restored.Add(c.name);
        else
            kept.Add(c.name + "  ->  " + c.copy);
    }
    conflicts_untold.clear();
    AnsiString text;
    if (kept.Count() > 0) {
        text += ConfirmWrapMessage(alang_getf(
            "The following %d shared file(s) were changed on this computer and on another "
            "one. The other computer's version keeps the name; this computer's version is "
            "kept beside it as a conflict copy, both here and on the server.",
            kept.Count()));
        text += "\n" + PathLines(kept);
    }
    if (restored.Count() > 0) {
        if (!text.IsEmpty()) text += "\n\n";
        text += ConfirmWrapMessage(alang_getf(
            "The following %d shared file(s) were deleted on this computer but changed on "
            "another one. They were restored with the other computer's changes.",
            restored.Count()));
        text += "\n" + PathLines(restored);
    }
    QuillmateAddOKMessage("", text);
}

// ---------------------------------------------------------------------------------------------
// uploads

AnsiString XFileUPairsText(int position) {
    AnsiString text;
    if (position < 0 || position >= XFiles.Count()) return text;
    APair pair;
    APairs& pairs = XFiles.Item(position).pairs;
    for (bool more = pairs.PairStart(pair); more; more = pairs.PairNext(pair)) {
        if (pair.value.IsEmpty() || StartsWith(pair.name, "l_")) continue;
        APairs one;
        one.Set(pair.name, pair.value);
        const AnsiString piece = one.ToText(false);
        // Cut only between pairs: a half pair would give the server another value.
        if (text.Length() + piece.Length() > kSettingsTextMax) {
            imsg("Settings of %s: %s and the pairs after it do not fit in %d characters",
                 XFiles.Item(position).name.c_str(), pair.name.c_str(), kSettingsTextMax);
            break;
        }
        text += piece;
    }
    return text;
}

bool PopXFileSaveDo() {
    const int32_t now = NowSeconds();
    LookAgainAtFilesSentInTheirSecond(now);
    if (!sync_xfile_anything_to_save) return false;
    bool waiting = false;
    int files_waiting = 0;
    int deletions_due = 0;
    for (int i = 0; i < XFiles.Count(); ++i) {
        XFileIndex& r = XFiles.Item(i);
        if (r.saved_on_server || r.local_write_time_adjusted + 1 >= now) continue;
        r.modified_since_put = false;
        r.info_modified_since_put = false;
        if (r.deleted)
            ++deletions_due;
        else if (!XFileIsFolder(r.name))
            ++files_waiting;
    }
    if (deletions_due > 0) {
        // The list sorted earlier is taken on while it still holds exactly the due deletions.
        while (next_delete < delete_list.size() && !DeletionDue(delete_list[next_delete], now))
            ++next_delete;
        bool matches = static_cast<int>(delete_list.size() - next_delete) == deletions_due;
        for (size_t k = next_delete; matches && k < delete_list.size(); ++k)
            matches = DeletionDue(delete_list[k], now);
        if (!matches) {
            AList<AnsiString> names;
            for (int i = 0; i < XFiles.Count(); ++i) {
                const XFileIndex& r = XFiles.Item(i);
                if (!r.saved_on_server && r.deleted && r.local_write_time_adjusted + 1 < now)
                    names.Add(r.name);
            }
            SyncSortDeleteList(names);
            ++delete_list_sorts;
            delete_list.clear();
            for (int i = 0; i < names.Count(); ++i)
                delete_list.push_back(names.Item(i).c_str());
            next_delete = 0;
        }
        for (size_t k = next_delete; k < delete_list.size(); ++k) {
            if (PopXFileDelDoOne(AnsiString("web/") + delete_list[k].c_str(), deletions_due))
                return true;
            waiting = true;
        }
    } else {
        delete_list.clear();
        next_delete = 0;
    }
    if (Preferences) {
        for (int i = 0; i < Preferences->xfile_entries.Count(); ++i) {
            XFilePref* pref = Preferences->xfile_entries.Item(i);
            if (!pref || pref->saved_on_server) continue;
            waiting = true;
            if (UploadHeld(pref->file_name)) continue;
            if (PopXFileSaveDoOne(-1, Preferences->XFilePath(*pref), pref->file_name,
                                  pref->kind == 1, 0))
                return true;
            waiting = true;
        }
    }
    for (int i = 0; i < XFiles.Count(); ++i) {
        XFileIndex& r = XFiles.Item(i);
        if (r.deleted || !r.saved_on_server || r.info_saved_on_server) continue;
        waiting = true;
        if (UploadHeld("web/" + r.name)) continue;
        r.info_modified_since_put = false;
        if (PopXFileInfoSaveDoOne(i, XFileDiskName(r.name), "web/" + r.name)) return true;
        waiting = true;
    }
    for (int i = 0; i < XFiles.Count(); ++i) {
        XFileIndex& r = XFiles.Item(i);
        if (r.saved_on_server) continue;
        waiting = true;
        // The server's version comes down first; this one goes up as the conflict copy.
        if (Conflicted(r)) continue;
        // A deletion goes only from the deletions' own step above, the deepest first, once it
        // is due there. An item changed in this very second goes now, a file to be looked at
        // again once the second is over (LookAgainAtFilesSentInTheirSecond; a folder has no
        // content to miss).
        if (r.deleted && r.local_write_time_adjusted + 1 >= now) continue;
        const bool in_its_second = r.local_write_time_adjusted >= now;
        const bool look_again = in_its_second && !XFileIsFolder(r.name);
        r.modified_since_put = false;
        r.info_modified_since_put = false;
        const AnsiString server_name = "web/" + r.name;
        if (r.deleted) {
            if (PopXFileDelDoOne(server_name, 0)) return true;
        } else {
            if (UploadHeld(server_name)) continue;
            const AnsiString path = XFileDiskName(r.name);
            if (path.IsEmpty()) continue;
            SentInItsSecond sent{r.name, path, now, {}};
            if (look_again && rtl_stat(path.c_str(), &sent.before) != 0) continue;
            if (PopXFileSaveDoOne(i, path, server_name, false, files_waiting)) {
                if (look_again) sent_in_their_second.push_back(sent);
                return true;
            }
        }
    }
    if (!waiting) SyncSetAnythingToSave(false);
    return false;
}

namespace {

// How recent a change of a file held open for writing must be for the file to count as still
// being written.
constexpr time_t kStillWritingSeconds = 2;

// Whether a program is still writing the file: it holds it open for writing and changed it
// within the last seconds. One held open without a change for longer (a log kept open, a
// document an editor keeps open) is sent as it stands, as any file settled after its changes.
bool StillBeingWritten(const AnsiString& path) {
    if (rtl_file_open_for_writing(path.c_str()) != 1) return false;
    rtl_stat_t st;
    if (rtl_stat(path.c_str(), &st) != 0) return false;
    const time_t age = static_cast<time_t>(rtl_clock_now_us() / 1000000) - st.mtime;
    return age < kStillWritingSeconds && age > -kStillWritingSeconds;
}

} // namespace

bool PopXFileSaveDoOne(int position, AnsiString local_path, AnsiString server_name, bool merge,
                       int count) {
    if (quota_exceeded || !sync_pop) return false;
    if (SyncPopState() != POP_S_AVAIL && !SyncPopListenCanAbort()) return false;
    const bool folder = XFileIsFolder(local_path);
    if (!folder && !lib_is_file(local_path.c_str())) {
        imsg("Upload of %s: %s cannot be read; it waits", server_name.c_str(), local_path.c_str());
        return false;
    }
    // A file that a program still writes would reach the server in part. It is sent at a
    // pick after its writer has let it go or stopped writing (the pick comes every second
    // while the long poll is held, and after the rescan of its changes).
    if (!folder && StillBeingWritten(local_path)) {
        dmsg("Upload of %s: %s is still open for writing; it waits", server_name.c_str(),
             local_path.c_str());
        return false;
    }
    const AnsiString settings = position < 0 ? AnsiString() : XFileUPairsText(position);
    // A shared file is read only below the folder the user chose, through no link.
    AnsiString root;
    if (StartsWith(server_name, "web/")) {
        const AnsiString name = WithoutWeb(server_name);
        if (!XFileDiskPathSafe(name, local_path)) {
            sync_status_text =
                alang_getf("Not uploaded: %s is reached through a link", name.c_str());
            return false;
        }
        // A file kept where the user chose opens as it stands; any other below its root.
        root = XFileChosenFile(name);
        if (root.IsEmpty()) root = XFileDiskRoot(name);
    }
    if (!StartFor(POP_XFILE_PUT, server_name,
                  MoreMessage(count) + alang_getf("Uploading %s", server_name.c_str())))
        return false;
    const bool sent =
        folder ? sync_pop->PutFile(server_name, "", 0, merge, settings)
               : sync_pop->PutFileFrom(server_name, local_path, 0, merge, settings, root);
    if (!sent) {
        imsg("Upload of %s could not be started; it waits", server_name.c_str());
        SyncCommandNotSent();
        return false;
    }
    if (!merge) {
        sync_get_quota = true;
        if (!sync_got_base_url) sync_get_base_url = true;
    }
    return true;
}

bool PopXFileInfoSaveDoOne(int position, AnsiString local_path, AnsiString server_name) {
    if (!sync_pop) return false;
    if (SyncPopState() != POP_S_AVAIL && !SyncPopListenCanAbort()) return false;
    dmsg("Settings of %s (%s)", server_name.c_str(), local_path.c_str());
    const AnsiString settings = position >= 0 ? XFileUPairsText(position) : AnsiString();
    if (!StartFor(POP_XFILE_INFO_PUT, server_name,
                  alang_getf("Saving settings for %s", server_name.c_str())))
        return false;
    sync_pop->DoCommand("xfile_put_info name=\"" + LibSpaceEncode(server_name) + "\" " + settings,
                        false, true);
    return true;
}

void PopXFilePutRefused(AnsiString reply) {
    SyncSetPopState(POP_S_AVAIL);
    const AnsiString name = sync_current_xfile;
    if (name.IsEmpty()) return;
    const int delay = upload_waits.Refused(name, reply);
    emsg("Upload of %s refused (%s); tried again in %d s, the rest goes on", name.c_str(),
         reply.c_str(), delay);
    sync_fail_message =
        alang_getf("%s was not saved on the server: %s", name.c_str(), reply.c_str());
    sync_failed_connect = false;
    if (StartsWith(name, "web/")) {
        const int position = XFileFindIndex(WithoutWeb(name), -1);
        if (position >= 0) {
            XFiles.Item(position).upload_progress = 0;
            SyncXFileIndexStatusChanged(position);
        }
    }
    SyncStatusChanged();
}

void PopXFilePutCallback(AnsiString reply) {
    SyncSetPopState(POP_S_AVAIL);
    upload_waits.Forget(sync_current_xfile);
    const long long xchange = ReplyNumber(reply, "xchange=");
    // The reply's "event_change=" is the calendar's counter; the calendar's own listing keeps
    // that, so it is not taken from a file reply.
    bool other_changes = true;
    if (Preferences &&
        xchange == static_cast<long long>(Preferences->xfile_last_change_value) + 1) {
        Preferences->xfile_last_change_value = static_cast<int32_t>(xchange);
        other_changes = false;
    }
    XFilePref* pref = Preferences ? Preferences->XFileFind(sync_current_xfile) : nullptr;
    if (pref) {
        if (pref->kind == 1 && other_changes) {
            pref->load_from_server = true;
            SyncSetAnythingToLoad(true);
        }
        pref->saved_on_server = true;
        pref->time = sync_pop ? sync_pop->server_time : 0;
    } else if (StartsWith(sync_current_xfile, "web/")) {
        const AnsiString name = WithoutWeb(sync_current_xfile);
        const int position = XFileFindIndex(name, -1);
        // The server holds what was sent, even when the file changed here meanwhile: that is
        // the version the two last agreed on, or the next listing would take the server's
        // copy of this very upload for a change made elsewhere.
        if (position >= 0 && sync_pop) XFiles.Item(position).server_time = sync_pop->server_time;
        if (position >= 0 && !XFiles.Item(position).modified_since_put) {
            XFileIndex& r = XFiles.Item(position);
            if (!sync_pop) r.server_time = 0;
            XFileSetSavedOnServer(position, true);
            if (!r.info_modified_since_put) r.info_saved_on_server = true;
            r.upload_progress = 0;
            SyncXFileIndexStatusChanged(position);
            SyncXFileStatusChangedForParentFolders(name);
            SyncSaveXFileIndex();
        }
        SaveCounterSoon();
        return;
    }
    SavePrefs();
}

void PopXFileInfoPutCallback(AnsiString reply) {
    SyncSetPopState(POP_S_AVAIL);
    upload_waits.Forget(sync_current_xfile);
    const long long xchange = ReplyNumber(reply, "xchange=");
    if (Preferences && xchange == static_cast<long long>(Preferences->xfile_last_change_value) + 1)
        Preferences->xfile_last_change_value = static_cast<int32_t>(xchange);
    bool save = false;
    for (int i = 0; i < XFiles.Count(); ++i) {
        XFileIndex& r = XFiles.Item(i);
        const AnsiString server_name = "web/" + r.name;
        if (server_name == sync_current_xfile && !r.info_modified_since_put) {
            r.info_saved_on_server = true;
            if (XFileIsFolder(r.name)) r.server_time = NowSeconds();
            SyncXFileIndexStatusChanged(i);
            save = true;
        } else if (StartsWith(sync_current_xfile, server_name.c_str())) {
            SyncXFileIndexStatusChanged(i);
        }
    }
    if (save) SyncSaveXFileIndex();
}

// ---------------------------------------------------------------------------------------------
// downloads

bool PopXFileLoadDo() {
    if (!sync_xfile_anything_to_load) return false;
    bool waiting = false;
    if (Preferences) {
        for (int i = 0; i < Preferences->xfile_entries.Count(); ++i) {
            XFilePref* pref = Preferences->xfile_entries.Item(i);
            if (!pref || !pref->load_from_server) continue;
            waiting = true;
            if (!download_waits.Due(pref->file_name)) continue;
            if (PopXFileLoadDoOne(pref->file_name, 0)) return true;
        }
    }
    // The count for the status text: files waiting for a download. Their settings are not
    // asked here: that walk up every file's folders at each pick made a large download
    // quadratic, for a number no display shows.
    int count = 0;
    for (int i = 0; i < XFiles.Count(); ++i) {
        const XFileIndex& r = XFiles.Item(i);
        if (r.load_from_server && !XFileIsFolder(r.name)) ++count;
    }
    for (int i = 0; i < XFiles.Count(); ++i) {
        XFileIndex& r = XFiles.Item(i);
        if (!r.load_from_server) continue;
        if (XFileIsFolder(r.name)) {
            const AnsiString path = XFileDiskName(r.name);
            if (path.IsEmpty()) continue;
            // A folder of the server's is never made through a link of this computer's.
            if (!RootThere(r.name) || !XFileDiskPathSafe(r.name, path)) {
                waiting = true;
                continue;
            }
            LibMkDirReal(LibRemoveTrailingPathSep(path));
            const int mtime = r.pairs.GetInt("u_mtime");
            if (mtime > 0) timelib_set_mtime(LibRemoveTrailingPathSep(path).c_str(), mtime);
            XFileSetLoadFromServer(i, false);
            continue;
        }
        if (!XFileShouldSyncFromServer(i) && !Conflicted(r)) continue;
        waiting = true;
        if (!download_waits.Due("web/" + r.name)) continue;
        if (PopXFileLoadDoOne("web/" + r.name, count)) return true;
    }
    bool any_do_sync = false;
    for (int i = 0; i < XFiles.Count(); ++i) {
        any_do_sync = any_do_sync || XFiles.Item(i).do_sync;
        XFiles.Item(i).do_sync = false;
    }
    if (any_do_sync) FillSettings();
    if (!any_do_sync && !waiting) SyncSetAnythingToLoad(false);
    return false;
}

bool PopXFileLoadDoOne(AnsiString server_name, int count) {
    if (!SessionCouldStart()) return false;
    const bool item = StartsWith(server_name, "web/");
    const AnsiString name = item ? WithoutWeb(server_name) : AnsiString();
    const AnsiString target = item ? XFileDiskName(name) : AnsiString();
    if (item) {
        if (target.IsEmpty() || !RootThere(name)) return false;
        // Written only below the folder the user chose, through no link: a link there would
        // let the server write wherever it points.
        if (!XFileDiskPathSafe(name, target)) {
            sync_status_text =
                alang_getf("Not downloaded: %s would be written through a link", name.c_str());
            return false;
        }
        LibMkDirFor(target);
    }
    if (!StartFor(POP_XFILE_GET, server_name,
                  MoreMessage(count) + alang_getf("Downloading %s", server_name.c_str())))
        return false;
    const bool sent = item ? sync_pop->GetFileTo(server_name, "",
                                                 GuiPop::DownloadTempPath(target),
                                                 XFileDiskRoot(name))
                           : sync_pop->GetFile(server_name, "");
    if (!sent) {
        imsg("Download of %s could not be started; it waits", server_name.c_str());
        SyncCommandNotSent();
        return false;
    }
    return true;
}

namespace {

// Holds the download for a later try, after a delay that grows with each refusal in a row.
void HoldDownload(const AnsiString& server_name, const AnsiString& reason) {
    const int delay = download_waits.Refused(server_name, reason);
    imsg("Download of %s waits %d s before it is asked for again (%s)", server_name.c_str(), delay,
         reason.c_str());
    if (StartsWith(server_name, "web/")) {
        const int position = XFileFindIndex(WithoutWeb(server_name), -1);
        if (position >= 0) SyncXFileIndexStatusChanged(position);
    }
    SyncStatusChanged();
}

// The name beside the item's for this computer's version in a conflict: "report.txt" gives
// "report (conflict 2026-12-16 1430).txt" (the local date and time), with " 2", " 3" ...
// after the time when that name is taken. Empty when no free name is found.
AnsiString ConflictCopyName(const AnsiString& name) {
    const std::string whole = name.c_str();
    const size_t slash = whole.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : whole.substr(0, slash + 1);
    const std::string leaf = whole.substr(folder.size());
    size_t dot = leaf.rfind('.');
    if (dot == 0 || dot == std::string::npos) dot = leaf.size();
    const int32_t now = NowSeconds();
    hl_tm t{};
    timelib_localtime_copy(&now, &t);
    char stamp[48];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d%02d", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min);
    for (int k = 1; k < 100; ++k) {
        const std::string candidate = folder + leaf.substr(0, dot) + " (conflict " + stamp +
                                      (k > 1 ? " " + std::to_string(k) : "") + ")" +
                                      leaf.substr(dot);
        const AnsiString path = XFileDiskName(candidate.c_str());
        if (XFileFindIndex(candidate.c_str(), -1) < 0 && !path.IsEmpty() &&
            !lib_exists(path.c_str()))
            return candidate.c_str();
    }
    return AnsiString();
}

// Whether the local file holds a version the server has not had: a change waiting for its
// upload, or one the rescan has not seen yet (its time or size differ from the record's).
bool HoldsUnsentChange(int position, const AnsiString& target) {
    const XFileIndex& r = XFiles.Item(position);
    if (!r.saved_on_server && !r.deleted) return true;
    return timelib_mtime(target.c_str()) != r.local_write_time ||
           file_size_zero(target.c_str()) != r.size;
}

// Puts the received file in place of the local one: true when the local path now holds it.
// A local file with a change the server has not had is first moved aside under its conflict
// name (given in kept_copy), unless it already equals the received file; when it cannot be
// moved nothing is put in place.
bool PutDownloadInPlace(int position, const AnsiString& name, const AnsiString& target,
                        AnsiString* kept_copy) {
    AnsiString temp = sync_pop ? sync_pop->download_path : AnsiString();
    if (temp.IsEmpty()) temp = GuiPop::DownloadTempPath(target);
    // The folders may have been swapped for links while the file came: nothing is written,
    // moved or removed through one.
    if (!XFileDiskPathSafe(name, target) || !XFileDiskPathSafe(name, temp)) {
        emsg("Download of %s: %s is reached through a link; not put in place", name.c_str(),
             target.c_str());
        return false;
    }
    // An empty file may come without a temporary file: it is written here.
    if (!lib_is_file(temp.c_str()) && !SaveFile(temp, "", 0)) {
        emsg("Download of %s: %s could not be written: %s", name.c_str(), temp.c_str(),
             LibErrReason().c_str());
        return false;
    }
    const int mtime = XFiles.Item(position).pairs.GetInt("u_mtime");
    if (mtime > 0) timelib_set_mtime(temp.c_str(), mtime);
    if (lib_is_file(target.c_str()) && HoldsUnsentChange(position, target) &&
        !lib_file_compare(temp.c_str(), target.c_str())) {
        const AnsiString copy = ConflictCopyName(name);
        const AnsiString copy_path = copy.IsEmpty() ? AnsiString() : XFileDiskName(copy);
        if (copy_path.IsEmpty() || rtl_rename(target.c_str(), copy_path.c_str()) != 0) {
            emsg("Download of %s: the local version, changed here too, could not be kept "
                 "beside it (%s); nothing is replaced",
                 name.c_str(), LibErrReason().c_str());
            rtl_unlink(temp.c_str());
            return false;
        }
        imsg("Download of %s: the local version, changed here too, is kept as %s", name.c_str(),
             copy.c_str());
        *kept_copy = copy;
    }
    LibMkDirFor(target);
    if (rtl_rename_replace(temp.c_str(), target.c_str()) != 0) {
        emsg("Download of %s could not be put in place of %s: %s", name.c_str(), target.c_str(),
             LibErrReason().c_str());
        rtl_unlink(temp.c_str());
        return false;
    }
    return true;
}

} // namespace

void PopXFileGetCallback(AnsiString reply) {
    const bool positive = reply.Length() >= 2 && reply.c_str()[0] == '+';
    SyncSetPopState(POP_S_AVAIL);
    // A received file that nothing takes (its item was removed or no longer waits meanwhile)
    // is not left beside its target.
    struct DropUnused {
        ~DropUnused() {
            if (sync_pop && !sync_pop->download_path.IsEmpty() &&
                lib_is_file(sync_pop->download_path.c_str()))
                rtl_unlink(sync_pop->download_path.c_str());
        }
    } drop_unused;
    if (StartsWith(sync_current_xfile, "web/")) {
        const AnsiString name = WithoutWeb(sync_current_xfile);
        const int position = XFileFindIndex(name, -1);
        if (position >= 0) {
            if (XFiles.Item(position).load_from_server) {
                const AnsiString target = XFileDiskName(name);
                bool done = false;
                AnsiString why = reply;
                AnsiString kept_copy;
                if (!positive) {
                    imsg("Download of %s refused (%s)", name.c_str(), reply.c_str());
                } else if (!target.IsEmpty()) {
                    done = PutDownloadInPlace(position, name, target, &kept_copy);
                    why = alang_get("the file could not be put in place");
                }
                if (done) {
                    XFileIndex& r = XFiles.Item(position);
                    r.server_time = sync_pop ? sync_pop->server_time : r.server_time;
                    r.size = sync_pop ? sync_pop->download_received : r.size;
                    r.download_progress = 0;
                    XFileSetLoadFromServer(position, false);
                    // The server's version is here now; a local one was kept beside it.
                    if (!r.saved_on_server) XFileSetSavedOnServer(position, true);
                    download_waits.Forget(sync_current_xfile);
                    bool changed = false;
                    SyncRescanFile(name, target, name, changed);
                    if (!kept_copy.IsEmpty()) {
                        // Found as a new item, it goes up as a file of its own.
                        SyncRescanFile(kept_copy, XFileDiskName(kept_copy), "", changed);
                        NoteConflict(name, kept_copy);
                    }
                } else {
                    HoldDownload(sync_current_xfile, why);
                }
                const int now_position = XFileFindIndex(name, -1);
                if (now_position >= 0) SyncXFileIndexStatusChanged(now_position);
                SyncSaveXFileIndex();
            }
            SyncXFileStatusChangedForParentFolders(name);
            return;
        }
    }
    if (!Preferences) return;
    if (positive && sync_pop) {
        static const char empty = 0;
        const char* data = sync_pop->download_data ? sync_pop->download_data : &empty;
        Preferences->GotXFileDataFromServer(sync_current_xfile, data,
                                            static_cast<int>(sync_pop->download_size),
                                            sync_pop->server_time);
        XFilePref* pref = Preferences->XFileFind(sync_current_xfile);
        if (pref && pref->load_from_server)
            HoldDownload(sync_current_xfile, alang_get("the file could not be installed"));
        else
            download_waits.Forget(sync_current_xfile);
    } else {
        XFilePref* pref = Preferences->XFileFind(sync_current_xfile);
        if (pref && pref->load_from_server) {
            imsg("Download of %s refused (%s)", sync_current_xfile.c_str(), reply.c_str());
            HoldDownload(sync_current_xfile, reply);
        }
    }
}

void PopXFileGetRefused(AnsiString reply) {
    SyncSetPopState(POP_S_AVAIL);
    if (sync_pop && !sync_pop->download_path.IsEmpty() &&
        lib_is_file(sync_pop->download_path.c_str()))
        rtl_unlink(sync_pop->download_path.c_str());
    const AnsiString server_name = sync_current_xfile;
    bool waits = false;
    if (StartsWith(server_name, "web/")) {
        const int position = XFileFindIndex(WithoutWeb(server_name), -1);
        waits = position >= 0 && XFiles.Item(position).load_from_server;
    } else if (Preferences) {
        const XFilePref* pref = Preferences->XFileFind(server_name);
        waits = pref && pref->load_from_server;
    }
    if (!waits) return;
    imsg("Download of %s refused (%s)", server_name.c_str(), reply.c_str());
    HoldDownload(server_name, reply);
}

AnsiString SyncXFileWaitText(AnsiString server_name, bool upload) {
    const SyncRetryWaits& waits = upload ? upload_waits : download_waits;
    if (!waits.Held(server_name)) return AnsiString();
    return alang_getf(upload ? "Waiting: the upload was refused (%s); tried again in %d s"
                             : "Waiting: the download was refused (%s); tried again in %d s",
                      waits.Reason(server_name).c_str(), waits.SecondsLeft(server_name));
}

AnsiString SyncXFileDownloadWaitText(AnsiString server_name) {
    return SyncXFileWaitText(server_name, false);
}

AnsiString SyncXFileWaitingText() {
    const AnsiString absent = SyncRescanNotThere();
    if (!absent.IsEmpty()) return absent;
    const AnsiString download = download_waits.First();
    if (!download.IsEmpty())
        return alang_getf("Waiting to download %s: refused (%s); tried again in %d s",
                          download.c_str(), download_waits.Reason(download).c_str(),
                          download_waits.SecondsLeft(download));
    const AnsiString upload = upload_waits.First();
    if (!upload.IsEmpty())
        return alang_getf("Waiting to upload %s: refused (%s); tried again in %d s",
                          upload.c_str(), upload_waits.Reason(upload).c_str(),
                          upload_waits.SecondsLeft(upload));
    return conflict_status.IsEmpty() ? listing_cut_status : conflict_status;
}

int SyncXFileDownloadRefusals(AnsiString server_name) {
    return download_waits.Refusals(server_name);
}

int SyncXFileDownloadSecondsLeft(AnsiString server_name) {
    return download_waits.SecondsLeft(server_name);
}

// ---------------------------------------------------------------------------------------------
// deletions and cancels

bool PopXFileDelDoOne(AnsiString server_name, int count) {
    if (!StartFor(POP_XFILE_DEL, server_name,
                  MoreMessage(count) + alang_getf("Deleting %s from server", server_name.c_str())))
        return false;
    AList<AnsiString> names;
    names.Add(server_name);
    sync_pop->PutFileDelete(names);
    sync_get_quota = true;
    return true;
}

void PopXFileDelCallback(AnsiString reply) {
    quota_exceeded = false;
    if (!reply.IsEmpty() && reply.c_str()[0] != '+')
        imsg("Deletion of %s refused (%s); taken as done", sync_current_xfile.c_str(),
             reply.c_str());
    PopXFilePutCallback(reply);
}

void SyncSortDeleteList(AList<AnsiString>& list) {
    std::vector<AnsiString> names;
    names.reserve(list.Count());
    for (int i = 0; i < list.Count(); ++i)
        names.push_back(list.Item(i));
    std::stable_sort(names.begin(), names.end(), [](const AnsiString& a, const AnsiString& b) {
        return a.Length() > b.Length();
    });
    for (int i = 0; i < list.Count(); ++i)
        list.Item(i) = names[i];
}

void SyncCancelAndRetry() {
    SyncCancelToRetry();
    SyncDoNextPendingOperation();
}

void SyncCancelIfDoingFile(AnsiString name, bool with_items_below) {
    const PopState state = SyncPopState();
    if (state != POP_XFILE_GET && state != POP_XFILE_PUT) return;
    const AnsiString server_name = "web/" + name;
    if (sync_current_xfile == server_name ||
        (with_items_below && StartsWith(sync_current_xfile, server_name.c_str())))
        SyncCancelAndRetry();
}
