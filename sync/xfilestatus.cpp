// The status of shared items (see xfilestatus.h).
#include "sync/xfilestatus.h"

#include "foundation/format.h"
#include "foundation/paths.h"
#include "runtime/log.h"
#include "runtime/translate.h"
#include "runtime/watchdog.h"
#include "sync/xfilehooks.h"
#include "sync/xfilerescan.h"
#include "sync/xfilesettings.h"

#include <cstring>

// Turns the flags, counts and progress of the records in XFiles into translated status texts, and
// hands those texts to the shared files window on request. A name without a record is looked up as
// position -1, and the queries answer that with an empty text or false. The status queries by name
// and by position share one routine, which asks the session's hooks what is moving right now. The
// hooks of the session and the window may be unset, so each is tested before it is called.
AnsiString sync_shared_folder;

AnsiString SyncXFileLocalDir() {
    return sync_shared_folder;
}

// Looked up anew on each call and not kept, so a change of language shows at the next call.
AnsiString FolderNameFavorites() {
    return alang_get("Favorites");
}
AnsiString FolderNameFavoritesSlash() {
    return FolderNameFavorites() + "/";
}
AnsiString FolderNamePictures() {
    return alang_get("Pictures");
}
AnsiString FolderNamePicturesSlash() {
    return FolderNamePictures() + "/";
}
AnsiString FolderNamePrivate() {
    return alang_get("Private");
}
AnsiString FolderNamePrivateSlash() {
    return FolderNamePrivate() + "/";
}
AnsiString FolderNameRandom() {
    return alang_get("Random");
}
AnsiString FolderNameRandomSlash() {
    return FolderNameRandom() + "/";
}

namespace {

// The session knows a file by its server name, the record's name after "web/", so "d/f.txt" is
// asked for as "web/d/f.txt". Without a hook nothing counts as moving.
bool IsTransferring(const AnsiString& name, bool upload) {
    const auto hook = XFileSession().is_transferring;
    return hook && hook("web/" + name, upload);
}

} // namespace

// Keeping local changes away outranks both the user's mark and the automatic setting. The position
// is not checked here, so callers must pass that of a record.
bool XFileShouldSyncFromServer(int position) {
    const XFileIndex& r = XFiles.Item(position);
    if (XFileGetDisableLocalMod(r.name, position)) return false;
    return r.do_sync || XFileGetSync(r.name);
}

namespace {

AnsiString StatusAt(int position) {
    // The range test comes first because Item may only be asked for a position that exists; a
    // failed lookup arrives here as -1.
    if (position < 0 || position >= XFiles.Count() || XFiles.Item(position).deleted)
        return AnsiString();
    const XFileIndex& r = XFiles.Item(position);
    // Kept where it is not there now (an unplugged drive): nothing of it is synchronized.
    const AnsiString absent = SyncRescanNotThereFor(r.name);
    if (!absent.IsEmpty()) return absent;
    if (XFileIsFolder(r.name)) {
        // Compares counts held in the folder's record, so no items are walked. With 2 files
        // directly inside and 1 of them in step, direct is false and the text is "Not
        // synchronized", whatever lies below.
        const bool direct = r.synced_files_in == r.files_in;
        const bool below = r.synced_files_below == r.files_below;
        if (direct && below) return alang_get("Synchronized");
        if (direct) return alang_get("Sub-folders not synchronized");
        return alang_get("Not synchronized");
    }
    // Tested before saved_on_server because a record can have both set; such a file still has
    // something to fetch and must not read "Synchronized".
    if (r.load_from_server) {
        // A stored figure counts only while this very file is moving in this direction; otherwise
        // it is ignored and the texts below apply.
        if (r.download_progress > 0 && IsTransferring(r.name, false))
            return alang_getf("Downloading (%1.0f%%) ...", r.download_progress);
        if (!XFileShouldSyncFromServer(position)) return alang_get("On Server Only");
        const auto wait_text = XFileSession().wait_text;
        const AnsiString waiting = wait_text ? wait_text("web/" + r.name, false) : AnsiString();
        return waiting.IsEmpty() ? alang_get("Downloading ...") : waiting;
    }
    if (r.saved_on_server) return alang_get("Synchronized");
    if (r.upload_progress > 0 && IsTransferring(r.name, true))
        return alang_getf("Uploading (%1.0f%%) ...", r.upload_progress);
    const auto wait_text = XFileSession().wait_text;
    const AnsiString waiting = wait_text ? wait_text("web/" + r.name, true) : AnsiString();
    return waiting.IsEmpty() ? alang_get("Uploading ...") : waiting;
}

} // namespace

AnsiString SyncXFileGetStatusDo(AnsiString name) {
    return StatusAt(XFileFindIndex(ToForwardSlash(name), -1));
}

AnsiString SyncXFileGetStatus(AnsiString name) {
    const AnsiString status = SyncXFileGetStatusDo(name);
    imsg("SyncXFileGetStatus(%s) = %s", name.c_str(), status.c_str());
    return status;
}

AnsiString SyncXFileGetStatusAt(int position) {
    const AnsiString status = StatusAt(position);
    // StatusAt copes with a position out of range, but the log line reads the record's name and so
    // needs its own test.
    if (position >= 0 && position < XFiles.Count())
        imsg("SyncXFileGetStatus(%s) = %s", XFiles.Item(position).name.c_str(), status.c_str());
    return status;
}

bool SyncXFileIsSynchronized(AnsiString name, bool direct, bool deeper) {
    const AnsiString form = ToForwardSlash(name);
    const int position = XFileFindIndex(form, -1);
    if (position < 0) return false;
    const XFileIndex& item = XFiles.Item(position);
    if (item.deleted) return true;
    // For a file the two flags play no part. Saved is not enough: a file still to be loaded is out
    // of step.
    if (!XFileIsFolder(item.name)) return !item.load_from_server && item.saved_on_server;
    const size_t prefix = static_cast<size_t>(item.name.Length());
    // Any one record not in step decides, so the order of the look does not change the
    // answer: from the newest records, since those not in step are mostly the ones just
    // listed or found, which a transfer of many files takes in index order (the window asks
    // this of the top folder after every file).
    for (int i = XFiles.Count() - 1; i >= 0; --i) {
        // The folder's own record does not count towards its answer.
        if (i == position) continue;
        const XFileIndex& r = XFiles.Item(i);
        if (r.deleted || (!r.load_from_server && r.saved_on_server)) continue;
        if (static_cast<size_t>(r.name.Length()) < prefix ||
            memcmp(r.name.c_str(), item.name.c_str(), prefix) != 0)
            continue;
        // A sub-folder's name ends in "/", so for "a/" the record "a/s/" counts as deeper down,
        // not as directly inside.
        const bool deeper_down = strchr(r.name.c_str() + prefix, '/') != nullptr;
        if (!deeper_down && direct) return false;
        if (deeper_down && deeper) return false;
    }
    return true;
}

bool SyncXFileIsDoSync(AnsiString name) {
    const int position = XFileFindIndex(name, -1);
    return position >= 0 && !XFiles.Item(position).deleted && XFiles.Item(position).do_sync;
}

// A plain comparison of beginnings, so the folder must end in "/" (or be empty for the top): "a/"
// keeps out "ab.txt", while "a" would let it in. A folder counts as lying in itself.
bool XFileIsInFolder(AnsiString folder, AnsiString name, bool recursive) {
    const AnsiString f = ToForwardSlash(folder);
    const AnsiString n = ToForwardSlash(name);
    const size_t length = static_cast<size_t>(f.Length());
    if (static_cast<size_t>(n.Length()) < length || memcmp(n.c_str(), f.c_str(), length) != 0)
        return false;
    return recursive || strchr(n.c_str() + length, '/') == nullptr;
}

namespace {

void SetDoSyncAt(int position, bool value) {
    XFileIndex& r = XFiles.Item(position);
    // Only a real change raises the work flags, so marking an item twice causes no new work.
    if (r.do_sync != value) SyncSetAnythingToSaveOrLoad();
    r.do_sync = value;
}

} // namespace

void SyncXFileSetDoSync(AnsiString name, bool value, bool recursive) {
    const int position = XFileFindIndex(name, -1);
    if (position < 0 || XFiles.Item(position).deleted) return;
    SetDoSyncAt(position, value);
    const AnsiString folder = XFiles.Item(position).name;
    if (!XFileIsFolder(folder)) return;
    for (int i = 0; i < XFiles.Count(); ++i) {
        if (i == position || XFiles.Item(i).deleted) continue;
        if (XFileIsInFolder(folder, XFiles.Item(i).name, recursive)) SetDoSyncAt(i, value);
    }
}

void SyncXFileStatusChanged(AnsiString name) {
    SharedFilesWindowHooks& window = SharedFilesWindow();
    // Leaves before the text is made, so without a window nothing is computed or logged.
    if (!window.window_exists || !window.window_exists() || !window.set_xfile_status) return;
    window.set_xfile_status(name, SyncXFileGetStatus(name));
}

void SyncXFileIndexStatusChanged(int position) {
    SyncXFileStatusChanged(XFiles.Item(position).name);
}

void SyncXFileStatusChangedForParentFolders(AnsiString name) {
    AnsiString current = ToForwardSlash(name);
    while (!current.IsEmpty()) {
        const AnsiString folder = SyncXFileParentFolder(current);
        const int position = XFileFindIndex(folder, -1);
        // The climb ends at the first folder without a record; folders further up are then not
        // refreshed. The top folder, whose name is empty, is refreshed last and ends the loop.
        if (position < 0) return;
        SyncXFileIndexStatusChanged(position);
        current = folder;
    }
}

void SyncSetXFileProgress(AnsiString name, bool upload, double progress) {
    const int position = XFileFindIndex(name, -1);
    if (position >= 0) {
        if (upload)
            XFiles.Item(position).upload_progress = progress;
        else
            XFiles.Item(position).download_progress = progress;
    }
    // Runs even when no record was found; the window then gets an empty text for the name.
    SyncXFileStatusChanged(name);
}

void XFileComputeFolderSizes() {
    SetBusy();
    // Sums start from 0, or a second run would add to the first one's result.
    for (int i = 0; i < XFiles.Count(); ++i)
        if (XFileIsFolder(XFiles.Item(i).name)) XFiles.Item(i).size = 0;
    for (int i = 0; i < XFiles.Count(); ++i) {
        const XFileIndex& file = XFiles.Item(i);
        if (XFileIsFolder(file.name)) continue;
        const int64_t size = file.size;
        for (AnsiString folder = SyncXFileParentFolder(file.name); !folder.IsEmpty();
             folder = SyncXFileParentFolder(folder)) {
            const int position = XFileFindIndex(folder, -1);
            // A folder without a record is passed over, but the walk goes on, so the folders above
            // it still get the size.
            if (position >= 0) XFiles.Item(position).size += size;
        }
    }
    // Folders are skipped in the summing pass, so this 1 is not carried upwards: files of 10 and
    // 20 below a folder make 31, however many sub-folders lie between.
    for (int i = 0; i < XFiles.Count(); ++i)
        if (XFileIsFolder(XFiles.Item(i).name)) XFiles.Item(i).size += 1;
    ClearBusy();
}
