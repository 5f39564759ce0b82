// The shared files window's Delete (see putfile.h): the selected rows stop being shared. Items
// inside the shared folder go to the desktop's trash and their records are marked deleted,
// so that the sync deletes them on the server; an item shared from an outside location (its
// own "l_local_location") is asked about: stop sharing only (the outside files stay), or
// delete them too. Items only on the server are marked deleted without touching the disk.
//
// Choices, and why:
//   - Whether a row is a folder comes from its name (the list ends a folder's with "/"), not
//     from the disk: a folder that exists only on the server is then deleted with everything
//     below it.
//   - Every local path goes to the trash in one operation at the end, and its result is
//     checked: a record is marked deleted only when its item went to the trash (or was not on
//     this computer at all). A path the trash refused is shown with the others it refused,
//     and its item stays shared, so that the server never deletes what is still here.
#include "sharing/putfile.h"

#include "foundation/fileops.h"
#include "foundation/format.h"
#include "foundation/shellfolders.h"
#include "lang/confirmshortcuts.h"
#include "prefs/store/preferences.h"
#include "runtime/log.h"
#include "runtime/trace.h"
#include "runtime/translate.h"
#include "runtime/version.h"
#include "runtime/watchdog.h"
#include "sync/xfileindexfile.h"
#include "sync/xfilerescan.h"
#include "sync/xfilesettings.h"

#include <string>
#include <vector>

namespace {

bool IsFolderRow(const AnsiString& row) {
    return !row.IsEmpty() && row.str().back() == '/';
}

AnsiString WithoutTrailingSeparator(AnsiString path) {
    std::string s = path.str();
    if (s.size() > 1 && (s.back() == '/' || s.back() == '\\')) s.pop_back();
    return AnsiString(s);
}

// One row on its way out: the index name to mark, whether it is a folder, and its local path
// when something is there (empty when it is only on the server).
struct Going {
    AnsiString name;
    bool folder = false;
    AnsiString path;
};

} // namespace

void TPutFile::DeleteKeyPress(TObject*) {
    QM_TRACE();
    const AList<AnsiString> selected = UploadList->GetSelectedFiles();
    int total = 0, links = 0;
    for (int i = 0; i < selected.Count(); ++i) {
        const AnsiString row = selected.Item(i);
        if (row.IsEmpty() || FullName(row).IsEmpty()) continue;
        const int weight = IsFolderRow(row) ? 2 : 1;
        total += weight;
        if (!XFileGetRealLocation(UploadList->GetOffSetName(row), false).IsEmpty()) links += weight;
    }
    if (total == 0) return;
    const bool only_links = links == total;
    const AnsiString verb = alang_get(only_links ? "stop sharing" : "delete");
    const AnsiString Verb = alang_get(only_links ? "Stop sharing" : "Delete");
    const bool one = total == 1;
    bool* confirm = nullptr;
    if (Preferences)
        confirm = one ? &Preferences->putfile_confirm_delete
                      : &Preferences->putfile_confirm_delete_multi;
    if (confirm && *confirm) {
        const AnsiString question =
            alang_getf(one ? "Are you sure you want to %s this file"
                           : "Are you sure you want to %s these files",
                       verb.c_str());
        const AnsiString button = alang_getf(one ? "%s it" : "%s them", Verb.c_str());
        const AnsiString check = alang_get(one ? "Confirm deleting single files in future"
                                               : "Confirm deleting multiple files in future");
        // The confirming button is the middle one, answering 1.
        if (ConfirmWithCheckbox(this, question, button, alang_get("Cancel"), AnsiString(), check,
                                confirm) != 1)
            return;
    }

    SetBusy();
    AList<AnsiString> trash;
    std::vector<Going> going;
    for (int i = 0; i < selected.Count(); ++i) {
        const AnsiString row = selected.Item(i);
        if (row.IsEmpty()) continue;
        const AnsiString offset = UploadList->GetOffSetName(row);
        const AnsiString link = XFileGetRealLocation(offset, false);
        const AnsiString full = FullName(row);
        if (full.IsEmpty()) continue;
        const AnsiString path = WithoutTrailingSeparator(full);
        const bool folder = IsFolderRow(row);
        const bool there = LibExists(path) || LibDirExists(path);
        if (there && !link.IsEmpty()) {
            const AnsiString kind = alang_get(LibDirExists(path) ? "folder" : "file");
            ClearBusy();
            const int answer = AskMessage(
                nullptr, AnsiString(),
                alang_getf("\"%s\" is a link for sharing %s. Do you want to stop sharing the %s "
                           "or delete the %s?",
                           WithoutTrailingSeparator(row).c_str(), link.c_str(), kind.c_str(),
                           kind.c_str()),
                alang_get("Stop sharing"), alang_getf("Delete %s", kind.c_str()),
                alang_get("Cancel"), 0);
            SetBusy();
            if (answer == 7) {
                // The record now points into the shared folder, where nothing is: the rescan
                // below takes it for deleted, and the outside files stay as they are.
                XFileSetRealLocation(offset, AnsiString());
                continue;
            }
            if (answer != 1) continue;
        }
        Going item;
        item.name = XFileName(row);
        item.folder = folder;
        if (there) {
            item.path = path;
            trash.Add(path);
        }
        going.push_back(item);
    }
    AList<AnsiString> refused;
    if (trash.Count() > 0 && RecycleBin(trash) != 1) {
        for (int i = 0; i < trash.Count(); ++i)
            if (LibExists(trash.Item(i)) || LibDirExists(trash.Item(i))) refused.Add(trash.Item(i));
    }
    for (const Going& item : going) {
        if (!item.path.IsEmpty() && refused.Contains(item.path)) continue;
        XFileSetDeleted(item.name, item.folder, false);
    }
    SyncSaveXFileIndex();
    SyncRescanLocalXFiles(AnsiString());
    UploadList->ScanFolder(false);
    ClearBusy();
    if (refused.Count() > 0) {
        AnsiString list;
        for (int i = 0; i < refused.Count(); ++i)
            list = list + "\n" + refused.Item(i);
        emsg("Delete: %d path(s) could not be moved to the trash", refused.Count());
        ShowOKMessage(this, AProgramName(),
                      alang_get("These items could not be moved to the trash, so they are still "
                                "shared:") +
                          list);
    }
}
