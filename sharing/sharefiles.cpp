// Sharing files chosen by the user (the open-file dialog, a second copy's "-upload"): each
// item is copied into a folder of the shared folder, recorded in the shared-file index and so
// uploaded by the sync. The folder sharing dialog is not built yet; until it is, the request's
// folder (else the first recent folder) receives the items, after one OK/Cancel question
// unless the request says to share at once.
//
// Choices, and why:
//   - An item is recorded only once it is in the shared folder: a record for a file that never
//     arrived would be taken for a local deletion by the rescan.
//   - A source that cannot be read is held (not copied, not recorded) and named in one message
//     at the end; the other items still go. Nothing chosen is ever dropped without a word.
//   - A folder text is split on both separators and loses empty and "." parts; one with ".."
//     or an absolute one is refused with a message, so no item lands outside the shared folder.
//   - The request runs from the call-soon queue: a second copy's request arrives in a message
//     callback, where no question may be asked.
#include "sharing/putfile.h"

#include "foundation/filecopy.h"
#include "foundation/fileops.h"
#include "foundation/dirscan.h"
#include "foundation/paths.h"
#include "platform/vcl/dialogs.h"
#include "prefs/store/preferences.h"
#include "runtime/log.h"
#include "runtime/scheduler.h"
#include "runtime/translate.h"
#include "runtime/version.h"
#include "runtime/watchdog.h"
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
        ShareRequestNow(request.files, request.options);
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

ShareOutcome ShareFilesIn(const AList<AnsiString>& files, AnsiString folder) {
    ShareOutcome outcome;
    if (folder == FolderNameRandom()) folder = folder + "/" + FolderRandomTextString();
    const AnsiString target = folder.IsEmpty() ? AnsiString() : folder + "/";
    const AnsiString base = XFileDiskName(target);
    if (base.IsEmpty() || !XFileNameIsSafe(target)) {
        for (int i = 0; i < files.Count(); ++i)
            outcome.not_shared.Add(files.Item(i) + ": " + alang_get("the shared folder is not known"));
        return outcome;
    }
    int answer = kCopyAsk;
    for (int i = 0; i < files.Count(); ++i) {
        const AnsiString path = WithoutTrailingSeparators(files.Item(i));
        if (answer == kCopyCancelled) {
            outcome.not_shared.Add(path + ": " + alang_get("cancelled"));
            continue;
        }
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
        const AnsiString dest = LibPathNameCombine(base, name);
        const bool existed = is_folder ? LibDirExists(dest) : LibExists(dest);
        LibMkDirFor(dest);
        MyCopyFile(path, dest, false, &answer, true);
        if (answer == kCopyCancelled) {
            // The item whose destination existed keeps the old copy and its record, if any.
            outcome.cancelled = true;
            if (!existed) {
                outcome.not_shared.Add(path + ": " + alang_get("cancelled"));
                continue;
            }
        }
        const bool arrived = is_folder ? LibDirExists(dest) : LibExists(dest);
        if (!arrived) {
            outcome.not_shared.Add(path + ": " + alang_get("could not be copied"));
            continue;
        }
        if (!SyncAddXFile(xname, AnsiString())) {
            outcome.not_shared.Add(path + ": " + alang_get("the name cannot be shared"));
            continue;
        }
        outcome.shared.Add(xname);
    }
    if (outcome.shared.Count() > 0) {
        SyncSaveXFileIndex();
        SyncRescanLocalXFiles(AnsiString());
    }
    return outcome;
}

void ShareRequestNow(const AList<AnsiString>& files, const UploadFileOptions& options) {
    if (files.Count() == 0) return;
    AnsiString text = options.target_folder;
    if (text.IsEmpty() && Preferences && Preferences->upload_folder_names.Count() > 0)
        text = Preferences->upload_folder_names.Item(0);
    AnsiString folder;
    if (!ShareFolderName(text, folder)) {
        emsg("Share: refused the folder \"%s\"", text.c_str());
        MessageBox(nullptr,
                   (alang_get("Nothing was shared: the folder must lie inside the shared folder:") +
                    "\n" + text)
                       .c_str(),
                   AProgramName().c_str(), MB_OK);
        return;
    }
    if (!options.share_at_once) {
        AnsiString list;
        for (int i = 0; i < files.Count(); ++i)
            list = list + "\n" + files.Item(i);
        const AnsiString where = folder.IsEmpty() ? alang_get("(No Folder)") : folder;
        const AnsiString question = alang_get("Share these items in the folder") + " \"" + where +
                                    "\"?" + list;
        if (MessageBox(nullptr, question.c_str(), AProgramName().c_str(), MB_OKCANCEL) != IDOK)
            return;
    }
    PutFileStart(false);
    SetBusy();
    const ShareOutcome outcome = ShareFilesIn(files, folder);
    if (PutFile && outcome.shared.Count() > 0) {
        PutFile->UploadList->ScanFolder(false);
        ShowSyncStatus();
    }
    ClearBusy();
    if (outcome.not_shared.Count() > 0) {
        AnsiString list;
        for (int i = 0; i < outcome.not_shared.Count(); ++i)
            list = list + "\n" + outcome.not_shared.Item(i);
        emsg("Share: %d item(s) not shared", outcome.not_shared.Count());
        MessageBox(nullptr, (alang_get("These items were not shared:") + list).c_str(),
                   AProgramName().c_str(), MB_OK);
    }
}

void ShareFilesStart() {
    SetUploadFilesHandler(&QueueShareRequest);
}
