// Sharing files and folders into the shared folder (see putfile.h and choosefolder.h): each
// item is copied into a folder of the shared folder, or shared from where it lies, recorded in
// the shared-file index and so uploaded by the sync. Requests from the shell open a folder
// sharing dialog each.
//
// Choices, and why:
//   - An item is recorded only once it is in the shared folder (or, shared where it lies, once
//     it was found readable): a record for a file that never arrived would be taken for a
//     local deletion by the rescan.
//   - A source that cannot be read or copied is held (not recorded) and named with its reason
//     in one message at the end; the other items still go. Nothing chosen is dropped without a
//     word.
//   - A folder text is split on both separators and loses empty and "." parts; one with ".."
//     or an absolute one is refused with a message, so no item lands outside the shared folder.
//   - The copies run as a share in slices (sharejob.h), and the items are recorded when it
//     ended; the message naming what was not shared is queued (shell/messagequeue.h), since
//     the share may end inside the timer that runs it.
//   - Requests run from the call-soon queue: a second copy's request arrives in a message
//     callback, where no question may be asked.
#include "sharing/putfile.h"

#include "sharing/choosefolder.h"
#include "sharing/sharejob.h"

#include "foundation/filecopy.h"
#include "foundation/fileops.h"
#include "foundation/dirscan.h"
#include "foundation/paths.h"
#include "appearance/popupmenu.h"
#include "platform/vcl/dialogs.h"
#include "runtime/dialogs.h"
#include "prefs/store/preferences.h"
#include "runtime/log.h"
#include "runtime/scheduler.h"
#include "runtime/trace.h"
#include "runtime/translate.h"
#include "runtime/version.h"
#include "runtime/watchdog.h"
#include "shell/messagequeue.h"
#include "shell/uploadfiles.h"
#include "sync/syncstatuswindow.h"
#include "sync/xfileindex.h"
#include "sync/xfileindexfile.h"
#include "sync/xfilerescan.h"
#include "sync/xfilesettings.h"
#include "sync/xfilestatus.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

// Empty when the item can be read; else the system's reason.
AnsiString UnreadableReason(const AnsiString& path) {
    if (LibDirExists(path)) {
        std::error_code error;
        std::filesystem::directory_iterator listing(path.c_str(), error);
        if (error) return error.message().c_str();
        return AnsiString();
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return strerror(errno);
    std::fclose(file);
    return AnsiString();
}

AnsiString WithoutTrailingSeparators(AnsiString path) {
    while (path.Length() > 1 && (path[path.Length()] == '/' || path[path.Length()] == '\\'))
        path = path.SubString(1, path.Length() - 1);
    return path;
}

struct PendingShare {
    AList<AnsiString> files;
    UploadFileOptions options;
};

std::vector<PendingShare>& Pending() {
    static std::vector<PendingShare> pending;
    return pending;
}

void QueueShareRequest(const AList<AnsiString>& files, const UploadFileOptions& options) {
    if (files.Count() == 0) return;
    Pending().push_back(PendingShare{files, options});
    if (Pending().size() == 1) MakeCallSoon(TNotifyEvent(&ShareFilesRunQueued, nullptr), nullptr);
}

} // namespace

void ShareFilesRunQueued(void*, TObject*) {
    std::vector<PendingShare> now;
    now.swap(Pending());
    for (const PendingShare& request : now)
        ChooseFolderOpen(request.files, request.options);
}

bool ShareFolderName(AnsiString text, AnsiString& folder) {
    folder = AnsiString();
    if (text == alang_get("(No Folder)")) return true;
    if (text.Length() > 0 && (text[1] == '/' || text[1] == '\\')) return false;
    if (text.Length() > 1 && text[2] == ':') return false;
    AnsiString part;
    for (int i = 1; i <= text.Length() + 1; ++i) {
        const char c = i <= text.Length() ? text[i] : '/';
        if (c != '/' && c != '\\') {
            part = part + AnsiString(c);
            continue;
        }
        if (part == "..") return false;
        if (!part.IsEmpty() && part != ".") folder = folder.IsEmpty() ? part : folder + "/" + part;
        part = AnsiString();
    }
    return true;
}

void ShareFilesIn(const AList<AnsiString>& files, AnsiString folder, const ShareChoices& choices,
                  ShareDone done) {
    ShareOutcome outcome;
    AnsiString prefix;
    if (folder == FolderNameRandom()) {
        const AnsiString random = FolderRandomTextString();
        folder = folder + "/" + random;
        prefix = random + "\\";
    }
    const AnsiString target = folder.IsEmpty() ? AnsiString() : folder + "/";
    const AnsiString base = XFileDiskName(target);
    if (base.IsEmpty() || !XFileNameIsSafe(target)) {
        for (int i = 0; i < files.Count(); ++i)
            outcome.not_shared.Add(files.Item(i) + ": " +
                                   alang_get("the shared folder is not known"));
        done(outcome);
        return;
    }
    std::error_code made;
    if (!target.IsEmpty()) std::filesystem::create_directories(base.c_str(), made);
    if (made) {
        const AnsiString reason = made.message().c_str();
        for (int i = 0; i < files.Count(); ++i)
            outcome.not_shared.Add(files.Item(i) + ": " +
                                   alang_get("the folder could not be made") + " (" + reason + ")");
        done(outcome);
        return;
    }
    // Each item that may go, with its record's name and where it lies; the others are named.
    struct Going {
        AnsiString path;
        AnsiString xname;
        AnsiString location;
        bool existed = false;
    };
    std::vector<Going> going;
    AList<CopyJobItem> copies;
    for (int i = 0; i < files.Count(); ++i) {
        const AnsiString path = WithoutTrailingSeparators(files.Item(i));
        const AnsiString name = LibFileNameOnly(path);
        const bool is_folder = LibDirExists(path);
        if (!is_folder && !LibExists(path)) {
            outcome.not_shared.Add(path + ": " + alang_get("not found"));
            continue;
        }
        const AnsiString reason = UnreadableReason(path);
        if (!reason.IsEmpty()) {
            outcome.not_shared.Add(path + ": " + reason);
            continue;
        }
        const AnsiString xname = ToForwardSlash(target + name) + (is_folder ? "/" : "");
        if (name.IsEmpty() || !XFileNameIsSafe(xname)) {
            outcome.not_shared.Add(path + ": " + alang_get("the name cannot be shared"));
            continue;
        }
        Going g;
        g.path = path;
        g.xname = xname;
        if (choices.copy) {
            CopyJobItem copy;
            copy.source = path;
            copy.target = LibPathNameCombine(base, name);
            g.existed = is_folder ? LibDirExists(copy.target) : LibExists(copy.target);
            copies.Add(copy);
        } else {
            g.location = is_folder ? path + "/" : path;
        }
        going.push_back(g);
    }
    // Records the items that arrived, in order, once the copies (if any) ended.
    auto record = [going, outcome, prefix, choices, done](const CopyJob* job) mutable {
        bool touched = false;
        for (size_t i = 0; i < going.size(); ++i) {
            const Going& g = going[i];
            if (job) {
                const CopyResult& copied = job->Result(static_cast<int>(i));
                if (copied.outcome == CopyOutcome::kCancelled) {
                    // The item whose destination existed keeps the old copy and its record.
                    outcome.cancelled = true;
                    if (!g.existed) {
                        outcome.not_shared.Add(g.path + ": " + alang_get("cancelled"));
                        continue;
                    }
                } else if (copied.outcome == CopyOutcome::kFailed) {
                    outcome.not_shared.Add(g.path + ": " + copied.reason);
                    // A folder merged in part keeps what arrived; the rescan records that.
                    touched = true;
                    continue;
                }
            }
            if (!SyncAddXFile(g.xname, g.location)) {
                outcome.not_shared.Add(g.path + ": " + alang_get("the name cannot be shared"));
                continue;
            }
            if (choices.disable_local_mod != 0)
                XFileSetDisableLocalMod(g.xname, choices.disable_local_mod);
            if (choices.sync != 0) XFileSetSync(g.xname, choices.sync);
            outcome.shared.Add(g.xname);
            outcome.rows.Add(prefix + LibFileNameOnly(g.path));
        }
        if (outcome.shared.Count() > 0 || touched) {
            SyncSaveXFileIndex();
            SyncRescanLocalXFiles(AnsiString());
        }
        done(outcome);
    };
    if (!choices.copy) {
        record(nullptr);
        return;
    }
    ShareJobStart(copies, [record](const CopyJob& job) mutable { record(&job); });
}

void ShowNotShared(const ShareOutcome& outcome) {
    if (outcome.not_shared.Count() == 0) return;
    AnsiString list;
    for (int i = 0; i < outcome.not_shared.Count(); ++i) {
        list = list + "\n" + outcome.not_shared.Item(i);
        emsg("Share: not shared: %s", outcome.not_shared.Item(i).c_str());
    }
    // Queued: a share may end in the timer that runs it, where no window may wait for a click.
    QuillmateAddOKMessage(AProgramName(), alang_get("These items were not shared:") + list);
}

void ShareFilesStart() {
    SetUploadFilesHandler(&QueueShareRequest);
}

// ---------------------------------------------------------------------------------------------
// The window's own roads

UploadFileOptions TPutFile::CurrentFolderRequest() {
    UploadFileOptions options;
    UploadFileOptionsClear(options);
    options.target_folder = CurrentFolderSlash();
    if (options.target_folder.IsEmpty()) options.target_folder = alang_get("(No Folder)");
    return options;
}

void TPutFile::ShareFiles(TObject*) {
    const AList<AnsiString> chosen =
        MyOpenDialog3(this, AnsiString(), false, false, true, AnsiString(), AnsiString());
    UploadFiles(chosen, CurrentFolderRequest());
}

void TPutFile::ShareFolder(TObject*) {
    const AnsiString folder = MyChooseFolderDialog(
        nullptr, AnsiString(), alang_get("Select an existing folder that you want to share"));
    if (folder.IsEmpty()) return;
    AList<AnsiString> chosen;
    chosen.Add(folder);
    UploadFiles(chosen, CurrentFolderRequest());
}

void TPutFile::ShareNewButtonClick(TObject*) {
    PopupClear();
    PopupAddOption(alang_get("Share File(s)"), TNotifyEvent(this, &TPutFile::ShareFiles));
    PopupAddOption(alang_get("Share Folder"), TNotifyEvent(this, &TPutFile::ShareFolder));
    PopupShow();
}

void TPutFile::SetOrCreateFolder(AnsiString folder) {
    const AnsiString shared = SyncXFileLocalDir();
    if (shared.IsEmpty()) return;
    std::error_code error;
    std::filesystem::create_directories(LibPathNameCombine(shared, folder).c_str(), error);
    if (error)
        emsg("Share: the folder %s was not made: %s", folder.c_str(), error.message().c_str());
    AnsiString offset = folder;
    for (int i = 1; i <= offset.Length(); ++i)
        if (offset[i] == '/') offset[i] = '\\';
    UploadList->SetFolder(offset);
}

void TPutFile::NewFolderButtonClick(TObject*) {
    NewFolderDo();
}

void TPutFile::NewFolderDo() {
    QM_TRACE();
    if (!NewFolderAllowed) return;
    const AnsiString base = alang_get("New Folder");
    AnsiString name = base;
    for (int n = 1; LibExists(FullName(name)) || LibDirExists(FullName(name)); ++n)
        name = base + " " + AnsiString(std::to_string(n).c_str());
    std::error_code error;
    std::filesystem::create_directories(FullName(name).c_str(), error);
    if (error) {
        emsg("New folder %s not made: %s", name.c_str(), error.message().c_str());
        MessageBox(Handle(),
                   (alang_get("The new folder could not be made:") + "\n" + FullName(name) + "\n" +
                    error.message().c_str())
                       .c_str(),
                   AProgramName().c_str(), MB_OK);
        return;
    }
    // Recorded now, so that the list shows it for renaming before the rescan ends.
    AnsiString xname = CurrentFolderSlash();
    xname = (xname.IsEmpty() ? xname : xname + "/") + name + "/";
    SyncAddXFile(xname, AnsiString());
    SyncSaveXFileIndex();
    SyncRescanLocalXFiles(AnsiString());
    UploadList->ScanFolder(false);
    UploadList->EditItem(name);
}
