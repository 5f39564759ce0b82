// Moving the local copy of a shared item to a place the user picks (see putfile.h), and the
// Favorites option that joins the Favorites top folder with the user's own favourites folder.
//
// Choices, and why:
//   - Every copy, rename and removal is checked, and the new location is recorded only when
//     the move succeeded; a failure is shown with its reason and leaves the item where it was.
//   - A copy always comes before any removal: an old folder that another replaces steps aside
//     until its replacement is in place, so a failure part-way loses nothing.
//   - A move to another file system, which a rename refuses ("cross-device"), is a copy and then
//     the removal (to the trash) of the original.
//   - Unticking the Favorites option says that there are identical copies only when the copy
//     succeeded.
#include "sharing/putfile.h"

#include "foundation/dirscan.h"
#include "foundation/filecopy.h"
#include "foundation/fileops.h"
#include "foundation/format.h"
#include "foundation/paths.h"
#include "foundation/shellfolders.h"
#include "lang/guiconfirm.h"
#include "prefs/store/preferences.h"
#include "runtime/confirm.h"
#include "runtime/dialogs.h"
#include "runtime/log.h"
#include "runtime/trace.h"
#include "runtime/translate.h"
#include "runtime/watchdog.h"
#include "sync/xfileindex.h"
#include "sync/xfilerescan.h"
#include "sync/xfilesettings.h"
#include "sync/xfilestatus.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

AnsiString NoTrailing(AnsiString path) {
    while (path.Length() > 1 && (path[path.Length()] == '/' || path[path.Length()] == '\\'))
        path = path.SubString(1, path.Length() - 1);
    return path;
}

void Tell(const AnsiString& text) {
    emsg("Local location: %s", text.c_str());
    ShowOKMessage(text);
}

// A free name beside path for an old copy stepping aside.
AnsiString AsideName(const AnsiString& path) {
    for (int n = 1;; ++n) {
        const AnsiString name = AnsiStringf("%s.old%d", path.c_str(), n);
        if (!LibExists(name) && !LibDirExists(name)) return name;
    }
}

// Moves the file or folder from to the free (or empty-folder) place to; across file systems a
// copy and then the original to the trash. False after telling why.
bool MoveWhole(const AnsiString& from, const AnsiString& to) {
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    const int error = errno;
    if (error != EXDEV) {
        Tell(alang_getf("Failed to rename \"%s\" to \"%s\".", from.c_str(), to.c_str()) + " " +
             strerror(error));
        return false;
    }
    int answer = kCopyReplace;
    const CopyResult copied = MyCopyFile(from, to, false, &answer, true, false);
    if (copied.outcome != CopyOutcome::kCopied) {
        Tell(copied.reason.IsEmpty()
                 ? alang_getf("Failed to copy \"%s\" to \"%s\".", from.c_str(), to.c_str())
                 : copied.reason);
        return false;
    }
    if (!RecycleBin(from))
        Tell(alang_getf("\"%s\" was copied to \"%s\", but the original could not be moved to the "
                        "recycle bin.",
                        from.c_str(), to.c_str()));
    return true;
}

} // namespace

void TPutFile::ChangeLocalLocation(TObject*) {
    QM_TRACE();
    SyncStopWatchingDirectories();
    ChangeLocalLocationDo(nullptr);
    SyncRescanLocalXFiles(AnsiString());
}

void TPutFile::ChangeLocalLocationDo(TObject*) {
    const AnsiString name = CurrentItem;
    if (name.IsEmpty() || XFileFindIndex(name, -1) < 0) return;
    const AnsiString current = XFileDiskName(name);
    const bool is_folder = XFileIsFolder(name);
    const AnsiString chosen = MyChooseFolderDialog(
        this, current,
        alang_get(is_folder ? "Select a new location for the contents of this folder"
                            : "Select a new location for this file"));
    if (chosen.IsEmpty()) return;
    ChangeLocalLocationDo(name, current, is_folder, chosen, false);
    UploadList->SelectionChanged();
}

bool TPutFile::ChangeLocalLocationDo(AnsiString name, AnsiString old_path, bool is_folder,
                                     AnsiString new_path, bool favorites) {
    QM_TRACE();
    if (!is_folder) {
        const AnsiString target =
            LibPathNameCombine(new_path, LibFileNameOnly(NoTrailing(old_path)));
        if (LibExists(target) || LibDirExists(target)) {
            Tell(alang_getf("A file called \"%s\" already exists in that location.",
                            LibFileNameOnly(target).c_str()));
            return false;
        }
        // A file that exists only on the server is not touched.
        if (LibExists(old_path) && !MoveWhole(old_path, target)) return false;
        XFileSetRealLocation(name, target);
        return true;
    }
    const AnsiString old_folder = NoTrailing(old_path);
    const AnsiString new_folder = NoTrailing(new_path);
    const AnsiString location = new_folder + "/";
    // The folder is there already: nothing moves (taking it for two folders would send it to
    // the trash).
    std::error_code same_error;
    if (old_folder == new_folder ||
        std::filesystem::equivalent(old_folder.c_str(), new_folder.c_str(), same_error)) {
        if (!favorites) XFileSetRealLocation(name, location);
        return true;
    }
    if (LibExists(new_folder) && !LibDirExists(new_folder)) {
        Tell(alang_getf("A file called \"%s\" already exists in that location.",
                        LibFileNameOnly(new_folder).c_str()));
        return false;
    }
    if (!LibDirExists(new_folder) || LibDirIsEmpty(new_folder)) {
        // Nothing to merge with: the folder goes there (an empty folder takes its place).
        if (LibDirExists(old_folder) && !MoveWhole(old_folder, new_folder)) return false;
        if (!favorites) XFileSetRealLocation(name, location);
        return true;
    }
    if (!SyncXFileIsSynchronized(name, true, true)) {
        AnsiString text;
        if (favorites) {
            text = alang_get("You must wait for your shared favorites to be downloaded before they "
                             "can be merged.");
        } else {
            text = alang_get("You must have the existing folder synchronized before you can "
                             "change it's local location.");
            if (!Preferences || !Preferences->fs_advanced_mode)
                text = text + " " + alang_get("Turn on advanced mode for sychronization options.");
        }
        Tell(text);
        return false;
    }
    const AnsiString old_b = old_folder + "/";
    const AnsiString new_b = new_folder + "/";
    int choice = 3;
    if (LibDirExists(old_folder) && !LibDirIsEmpty(old_folder) &&
        !LibFoldersIdentical(old_b, new_b)) {
        ConfirmParameters p;
        ConfirmParametersClear(p);
        p.CloseIsCancel = true;
        choice = 0;
        p.OptionValue = &choice;
        if (favorites) {
            p.Text = alang_getf("You already have a shared favorites folder (at %s) and a local "
                                "favorites folder (at %s). Would you like to",
                                old_b.c_str(), new_b.c_str());
            p.Option1Text = alang_get("Merge the 2 folders, using the shared copy if there are "
                                      "conflicting names");
            p.Option2Text = alang_get("Merge the 2 folders, using the local copy if there are "
                                      "conflicting names");
            p.Option3Text =
                alang_get("Delete the local copy and replace it with the files in shared copy");
            p.Option4Text =
                alang_get("Delete the shared copy and use the files from the local copy");
        } else {
            p.Lines.Add(alang_getf("A folder exists at both %s and %s. Would you like to",
                                   old_b.c_str(), new_b.c_str()));
            const char* merge =
                "Merge the 2 folders, using the copy in %s if there are conflicting names";
            p.Option1Text = alang_getf(merge, old_b.c_str());
            p.Option2Text = alang_getf(merge, new_b.c_str());
            p.Option3Text = alang_getf("Delete %s and replace it with the files in %s",
                                       new_b.c_str(), old_b.c_str());
            p.Option4Text =
                alang_getf("Delete %s and use the files in %s", old_b.c_str(), new_b.c_str());
        }
        p.FirstCaption = alang_get("OK");
        p.SecondCaption = alang_get("Cancel");
        // The first (left) button answers 7.
        if (ShowModalConfirm(this, p) != 7) return false;
    }
    switch (choice) {
    case 0:
    case 1: {
        int answer = choice == 0 ? kCopyReplace : kCopyKeep;
        const CopyResult merged = MyCopyFile(old_b, new_b, false, &answer, true, false);
        if (merged.outcome == CopyOutcome::kFailed || merged.outcome == CopyOutcome::kCancelled) {
            Tell(merged.reason.IsEmpty()
                     ? alang_getf("Failed to copy \"%s\" to \"%s\".", old_b.c_str(), new_b.c_str())
                     : merged.reason);
            return false;
        }
        break;
    }
    case 2: {
        // The new place's folder steps aside until the old folder has taken its place.
        const AnsiString aside = AsideName(new_folder);
        if (std::rename(new_folder.c_str(), aside.c_str()) != 0) {
            Tell(alang_getf("Failed to rename \"%s\" to \"%s\".", new_folder.c_str(),
                            aside.c_str()) +
                 " " + strerror(errno));
            return false;
        }
        if (!MoveWhole(old_folder, new_folder)) {
            std::rename(aside.c_str(), new_folder.c_str());
            return false;
        }
        if (!RecycleBin(aside))
            Tell(alang_getf("The old \"%s\" could not be moved to the recycle bin (it is kept as "
                            "\"%s\").",
                            new_folder.c_str(), aside.c_str()));
        break;
    }
    default:
        if (LibDirExists(old_folder) && !RecycleBin(old_folder)) {
            Tell(alang_getf("\"%s\" could not be moved to the recycle bin.", old_folder.c_str()));
            return false;
        }
        break;
    }
    if (!favorites) XFileSetRealLocation(name, location);
    return true;
}

void TPutFile::FolderOption1Click(TObject*) {
    QM_TRACE();
    if (FillingSettings > 0 || CurrentItem != FolderNameFavoritesSlash()) return;
    const AnsiString favorites = FolderNameFavoritesSlash();
    if (FolderOption1->Checked()) {
        if (!ChangeLocalLocationDo(favorites, XFileDiskName(favorites), true,
                                   ToForwardSlash(LibFavoritesFolder()), true)) {
            ++FillingSettings;
            FolderOption1->SetChecked(false);
            --FillingSettings;
            return;
        }
        XFileSetUseLocalFavorties(true);
        UploadList->SelectionChanged();
        SyncRescanLocalXFiles(AnsiString());
    } else {
        SetBusy();
        XFileSetUseLocalFavorties(false);
        const AnsiString path = NoTrailing(XFileDiskName(favorites));
        // The copy is made beside the shared place first; only then does what was there go.
        const AnsiString fresh = AsideName(path + ".new");
        int answer = kCopyReplace;
        const CopyResult copied = MyCopyFile(NoTrailing(ToForwardSlash(LibFavoritesFolder())),
                                             fresh, false, &answer, false, false);
        bool done = copied.outcome == CopyOutcome::kCopied;
        AnsiString reason = copied.reason;
        if (done && LibDirExists(path) && !RecycleBin(path)) {
            done = false;
            reason = alang_getf("\"%s\" could not be moved to the recycle bin.", path.c_str());
        }
        if (done && std::rename(fresh.c_str(), path.c_str()) != 0) {
            done = false;
            reason = alang_getf("Failed to rename \"%s\" to \"%s\".", fresh.c_str(), path.c_str()) +
                     " " + strerror(errno);
        }
        if (!done && LibDirExists(fresh)) RecycleBin(fresh);
        ClearBusy();
        if (done)
            ShowOKMessage(
                alang_get("Since you have chosen to no longer synchronize your favorites, "
                          "there are now identical copies of your favorites in the local "
                          "and shared locations"));
        else
            Tell(reason.IsEmpty() ? alang_get("Your favorites could not be copied.") : reason);
    }
    XFileComputeFolderSizes();
    UploadList->ScanFolder(false);
}
