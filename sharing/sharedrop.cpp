// Files and folders dropped onto the shared files window (see putfile.h): the desktop's drag
// is asked at every move whether the window takes it there, and a drop onto the list or the
// Up button places the items at once in the folder under the point; a drop elsewhere on the
// window opens the folder sharing dialog.
//
// Choices, and why:
//   - A drag is refused where an item would land on itself or inside itself (a folder onto
//     itself or onto a folder below it), or into a folder that already holds it at any depth
//     (the folder it comes from among them), at the top of the shared folder too; separators
//     at the ends are stripped before comparing. So a top-level folder dragged onto the
//     list's empty space is refused, and no item is ever copied or moved onto itself. The drop
//     checks the same again and names what it skipped.
//   - Move or copy is decided per item: an item from inside the shared folder is moved, any
//     other copied, so files from elsewhere are never moved away.
//   - A copy or move that fails is named with its reason; only arrived items are selected and
//     have their addresses copied.
//   - The items are placed by a share in slices (sharejob.h): a large drop keeps the window
//     responsive and shows its progress, and its replace question is asked in the progress
//     window, not in the drop's callback.
//   - WM_USER + 1 and WM_USER + 2 are the window's own and no other process learns its handle;
//     a drop message never places files without the user: it opens the folder sharing dialog.
#include "sharing/putfile.h"

#include "sharing/sharejob.h"

#include "foundation/filecopy.h"
#include "foundation/fileops.h"
#include "foundation/paths.h"
#include "platform/win/shell.h"
#include "prefs/store/preferences.h"
#include "runtime/keyboard.h"
#include "runtime/log.h"
#include "runtime/trace.h"
#include "runtime/translate.h"
#include "runtime/watchdog.h"
#include "shell/windowregistry.h"
#include "sync/xfileindex.h"
#include "sync/xfileindexfile.h"
#include "sync/xfilerescan.h"
#include "sync/xfilesettings.h"
#include "sync/xfilestatus.h"

#include <algorithm>
#include <string>

namespace {

std::string Stripped(std::string path) {
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\'))
        path.pop_back();
    return path;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The offset folder ("a\b") as an index folder name ("a/b/"; "" for the top).
AnsiString IndexFolder(const AnsiString& offset) {
    std::string s = offset.str();
    std::replace(s.begin(), s.end(), '\\', '/');
    s = Stripped(s);
    if (s == "/") s.clear();
    return AnsiString(s.empty() ? s : s + "/");
}

// The parent of an offset folder ("" for a top-level one).
AnsiString ParentOffset(const AnsiString& offset) {
    std::string s = offset.str();
    const size_t cut = s.find_last_of("\\/");
    return AnsiString(cut == std::string::npos ? std::string() : s.substr(0, cut));
}

// Why an item may not go into the folder (both disk paths), or empty when it may.
AnsiString RefusalFor(const std::string& item, const std::string& folder) {
    const std::string p = Stripped(item);
    const std::string f = Stripped(folder);
    if (p == f || StartsWith(f, p + "/")) return alang_get("it would go into itself");
    if (StartsWith(p, f + "/")) return alang_get("it is already in that folder");
    return AnsiString();
}

} // namespace

bool TPutFile::OnEnabledUpButton(int x, int y) {
    if (!UpButton->Enabled() || !UpButton->Visible()) return false;
    const TPoint origin = UpButton->ClientToScreen(TPoint{0, 0});
    return origin.x <= x && x <= origin.x + UpButton->Width() && origin.y <= y &&
           y <= origin.y + UpButton->Height();
}

AnsiString TPutFile::DropTargetOffset(int x, int y, bool& on_list, bool& navigate) {
    on_list = false;
    navigate = false;
    if (OnEnabledUpButton(x, y)) {
        navigate = true;
        return ParentOffset(UploadList->offset_name);
    }
    const TPoint point = UploadList->ScreenToClient(TPoint{x, y});
    if (point.x < 0 || point.y < 0 || point.x >= UploadList->Width() ||
        point.y >= UploadList->Height())
        return AnsiString();
    on_list = true;
    bool is_folder = false;
    const AnsiString row = UploadList->GetFileAt(point, is_folder);
    if (!row.IsEmpty() && is_folder) {
        navigate = true;
        return UploadList->GetOffSetName(row);
    }
    return UploadList->offset_name;
}

LRESULT TPutFile::DropFileTarget1DragOver(const AList<AnsiString>& files, int x, int y) {
    if (files.Count() == 0) return DROPEFFECT_NONE;
    bool on_list = false, navigate = false;
    const AnsiString offset = DropTargetOffset(x, y, on_list, navigate);
    if (!on_list && !navigate) return DROPEFFECT_NONE;
    const AnsiString target = XFileDiskName(IndexFolder(offset));
    if (target.IsEmpty()) return DROPEFFECT_NONE;
    for (int i = 0; i < files.Count(); ++i)
        if (!RefusalFor(files.Item(i).str(), target.str()).IsEmpty()) return DROPEFFECT_NONE;
    return DROPEFFECT_COPY;
}

void TPutFile::WMDropFilesNow(AList<AnsiString> files, int x, int y) {
    QM_TRACE();
    if (files.Count() == 0) return;
    bool on_list = false, navigate = false;
    AnsiString base = DropTargetOffset(x, y, on_list, navigate);
    if (!on_list && !navigate) {
        UploadFiles(files, CurrentFolderRequest());
        return;
    }
    SetBusy();
    const AnsiString opened = base;
    AnsiString prefix;
    if (base == FolderNameRandom()) {
        const AnsiString random = FolderRandomTextString();
        base = base + "\\" + random;
        prefix = random + "\\";
    }
    const AnsiString destination = XFileDiskName(IndexFolder(base));
    const std::string shared = Stripped(XFileDiskName(AnsiString()).str());
    ShareOutcome outcome;
    if (destination.IsEmpty()) {
        for (int i = 0; i < files.Count(); ++i)
            outcome.not_shared.Add(files.Item(i) + ": " +
                                   alang_get("the shared folder is not known"));
    }
    // The items that go, in order; the refused ones are named and left where they are.
    AList<CopyJobItem> items;
    for (int i = 0; i < files.Count() && !destination.IsEmpty(); ++i) {
        const std::string item = Stripped(files.Item(i).str());
        const AnsiString path(item);
        const AnsiString refusal = RefusalFor(item, destination.str());
        if (!refusal.IsEmpty()) {
            outcome.not_shared.Add(path + ": " + refusal);
            continue;
        }
        CopyJobItem go;
        go.source = path;
        go.target = LibPathNameCombine(destination, LibFileNameOnly(path));
        go.move = StartsWith(item, shared + "/");
        items.Add(go);
    }
    const AnsiString index_folder = IndexFolder(base);
    ShareJobStart(items, [this, items, outcome, index_folder, prefix, opened,
                          navigate](const CopyJob& job) mutable {
        AList<AnsiString> rows;
        for (int i = 0; i < job.Count(); ++i) {
            const CopyJobItem& item = items.Item(i);
            const CopyResult& result = job.Result(i);
            const AnsiString name = LibFileNameOnly(item.source);
            switch (result.outcome) {
            case CopyOutcome::kCopied:
            case CopyOutcome::kSkipped: {
                // Recorded now, so that the list shows and selects it before the rescan ends.
                const AnsiString xname = index_folder + name +
                                         (LibDirExists(item.target) ? AnsiString("/") : AnsiString());
                if (!SyncAddXFile(xname, AnsiString())) {
                    outcome.not_shared.Add(item.source + ": " +
                                           alang_get("the name cannot be shared"));
                    break;
                }
                rows.Add(prefix + name);
                outcome.shared.Add(xname);
                break;
            }
            case CopyOutcome::kCancelled:
                outcome.cancelled = true;
                outcome.not_shared.Add(item.source + ": " + alang_get("cancelled"));
                break;
            case CopyOutcome::kFailed:
                outcome.not_shared.Add(item.source + ": " + result.reason);
                break;
            }
        }
        if (job.Count() > 0) {
            SyncSaveXFileIndex();
            SyncRescanLocalXFiles(AnsiString());
        }
        // The window may have gone while the share ran (the program's end).
        if (PutFile == this) {
            if (navigate) UploadList->SetFolder(opened);
            UploadList->ScanFolder(false);
            SelectFiles(rows);
            OpenWindow(this);
            if (rows.Count() > 0 && Preferences && Preferences->file_sharing_copy_after_drag_drop)
                CopySelectedLinksToClipboard();
        }
        ShowNotShared(outcome);
    });
    ClearBusy();
}

void TPutFile::WndProc(TMessage& message) {
    switch (message.Msg) {
    case WM_DRAGOVERFILES: {
        // Asked by the desktop's drag at every move: the point is in client coordinates.
        const AList<AnsiString> files = GetDragDropFiles(message);
        const TPoint at = ClientToScreen(GetDragPointNew(message));
        message.Result = DropFileTarget1DragOver(files, at.x, at.y);
        return;
    }
    case WM_DROPFILES: {
        const AList<AnsiString> files = GetDragDropFiles(message);
        const TPoint at = ClientToScreen(GetDragPointNew(message));
        DragFinish(reinterpret_cast<HDROP>(message.WParam));
        // The drop's answer is given; placing the items may ask, so it runs on its own.
        WMDropFilesNow(files, at.x, at.y);
        message.Result = 0;
        return;
    }
    case WM_USER + 1: {
        // A drop handed over as a message: never placed without the user.
        const AList<AnsiString> files = GetDragDropFiles(message);
        UploadFiles(files, CurrentFolderRequest());
        message.Result = 0;
        return;
    }
    case WM_USER + 2:
        OpenWindow(this);
        message.Result = 0;
        return;
    default:
        TIForm::WndProc(message);
    }
}
