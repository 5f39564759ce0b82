// The common-dialog records over the dialog provider (see commdlg.h).
#include "platform/vcl/commdlg.h"

#include "platform/win/dispatch.h"
#include "platform/win/wndmgr.h"

#include <cstdlib>
#include <cstring>
#include <string>

// Runs file, colour and folder dialogs by translating each API record into a qm::DialogRequest,
// passing it to qm::RunDialog and writing the answer back into the caller's memory. Both file
// functions share RunFileDialog, which builds the request, attaches the hook and stores the chosen
// paths. A file dialog's failure code stays in g_last_error for CommDlgExtendedError. A chosen
// folder comes back as a heap-allocated item list, which SHGetPathFromIDListA reads and the shell
// allocator's Free deletes.
struct LayerItemList {
    std::string path;
};

namespace {

// Shared by the whole process: cleared when a file dialog starts and set when the result does not
// fit the caller's buffer.
DWORD g_last_error = 0;

// Walks name and pattern strings laid end to end until an empty string. "Text\0*.txt\0\0" gives
// one pair: the name's length 4 plus 1 steps to the pattern. A null filter gives no pairs, and a
// final name without a pattern is dropped.
std::vector<std::pair<AnsiString, AnsiString>> ParseFilter(LPCSTR filter) {
    std::vector<std::pair<AnsiString, AnsiString>> pairs;
    if (!filter) return pairs;
    while (*filter) {
        AnsiString name = filter;
        filter += name.Length() + 1;
        if (!*filter) break;
        AnsiString pattern = filter;
        filter += pattern.Length() + 1;
        pairs.emplace_back(name, pattern);
    }
    return pairs;
}

qm::DialogRequest FileRequest(const OPENFILENAMEA* ofn, qm::DialogRequest::Kind kind) {
    qm::DialogRequest r;
    r.kind = kind;
    r.title = ofn->lpstrTitle;
    r.folder = ofn->lpstrInitialDir;
    r.filters = ParseFilter(ofn->lpstrFilter);
    r.default_extension = ofn->lpstrDefExt;
    r.multiple = (ofn->Flags & OFN_ALLOWMULTISELECT) != 0;
    r.must_exist = (ofn->Flags & OFN_FILEMUSTEXIST) != 0;
    r.confirm_replace = (ofn->Flags & OFN_OVERWRITEPROMPT) != 0;
    // Only a save dialog starts from the name already in the buffer; for an open dialog lpstrFile
    // is output only.
    if (kind == qm::DialogRequest::SaveFile && ofn->lpstrFile) r.file_name = ofn->lpstrFile;
    return r;
}

// Writes the chosen files into the record: one full path, or the folder and the names.
BOOL StoreFiles(OPENFILENAMEA* ofn, const std::vector<AnsiString>& files) {
    std::string block;
    WORD offset = 0;
    // For "/a/b.txt" the block is the path and two nulls, 10 bytes, with file offset 3 and
    // extension offset 5. For "/a/x.txt" and "/a/y.txt" it is "/a", "x.txt" and "y.txt", each
    // null-terminated, then a closing null, with file offset 3. The folder comes from the first
    // file alone, so all files must share it.
    if (files.size() == 1) {
        block = files[0].str();
        size_t slash = block.find_last_of('/');
        offset = static_cast<WORD>(slash == std::string::npos ? 0 : slash + 1);
        block.push_back('\0');
    } else {
        std::string folder = files[0].str();
        folder = folder.substr(0, folder.find_last_of('/'));
        block = folder + '\0';
        offset = static_cast<WORD>(block.size());
        for (const AnsiString& f : files) {
            block += f.str().substr(f.str().find_last_of('/') + 1);
            block.push_back('\0');
        }
    }
    block.push_back('\0');
    // The size counts every terminator, and the check comes before any write, so on failure the
    // caller's buffer and offsets stay as they were.
    if (!ofn->lpstrFile || block.size() > ofn->nMaxFile) {
        g_last_error = FNERR_BUFFERTOOSMALL;
        return FALSE;
    }
    std::memcpy(ofn->lpstrFile, block.data(), block.size());
    ofn->nFileOffset = offset;
    std::string first = files[0].str();
    size_t dot = first.find_last_of('.');
    ofn->nFileExtension =
        static_cast<WORD>(dot == std::string::npos || files.size() > 1 ? 0 : dot + 1);
    return TRUE;
}

// Hands the shown dialog to the record's hook procedure, as the API sends it the first
// messages of an explorer-style dialog.
void CallHook(OPENFILENAMEA* ofn, HWND dialog) {
    LPOFNHOOKPROC hook = ofn->lpfnHook;
    qm::QmDispatch([&] { hook(dialog, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(ofn)); });
    // The header lives on this stack frame, so the hook may use its address only during the call.
    NMHDR header{GetParent(dialog), 0, CDN_INITDONE};
    qm::QmDispatch([&] { hook(dialog, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header)); });
}

BOOL RunFileDialog(OPENFILENAMEA* ofn, qm::DialogRequest::Kind kind) {
    g_last_error = 0;
    if (!ofn) return FALSE;
    qm::DialogRequest request = FileRequest(ofn, kind);
    // The hook needs both the flag and a non-null procedure, and a save dialog never gets it.
    if (kind == qm::DialogRequest::OpenFile && (ofn->Flags & OFN_ENABLEHOOK) && ofn->lpfnHook)
        request.shown = [ofn](HWND dialog) { CallHook(ofn, dialog); };
    qm::DialogAnswer a = qm::RunDialog(request);
    // Cancelling returns FALSE with the error still 0, which lets a caller tell it from a buffer
    // that was too small.
    if (!a.accepted || a.files.empty()) return FALSE;
    return StoreFiles(ofn, a.files);
}

} // namespace

BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn) {
    return RunFileDialog(ofn, qm::DialogRequest::OpenFile);
}
BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn) {
    return RunFileDialog(ofn, qm::DialogRequest::SaveFile);
}
DWORD CommDlgExtendedError() {
    return g_last_error;
}

BOOL ChooseColorA(CHOOSECOLORA* cc) {
    if (!cc) return FALSE;
    qm::DialogRequest r;
    r.kind = qm::DialogRequest::ChooseColor;
    r.color = cc->Flags & CC_RGBINIT ? static_cast<TColor>(cc->rgbResult) : clBlack;
    if (cc->lpCustColors)
        for (int i = 0; i < 16; ++i)
            r.custom_colors[i] = static_cast<TColor>(cc->lpCustColors[i]);
    qm::DialogAnswer a = qm::RunDialog(r);
    // Custom colours are copied back before the accepted check, so edits to them survive a cancel,
    // while rgbResult changes only on acceptance.
    if (cc->lpCustColors)
        for (int i = 0; i < 16; ++i)
            cc->lpCustColors[i] = static_cast<COLORREF>(a.custom_colors[i]);
    if (!a.accepted) return FALSE;
    cc->rgbResult = static_cast<COLORREF>(a.color);
    return TRUE;
}

void IMalloc::Free(void* item) {
    // The item must come from SHBrowseForFolderA, since it is deleted as a LayerItemList.
    delete static_cast<LayerItemList*>(item);
}

HRESULT SHGetMalloc(LPMALLOC* allocator) {
    // One static object serves every caller, so nobody owns or deletes it.
    static IMalloc shell_allocator;
    if (!allocator) return E_FAIL;
    *allocator = &shell_allocator;
    return S_OK;
}

LPITEMIDLIST SHBrowseForFolderA(BROWSEINFOA* bi) {
    if (!bi) return nullptr;
    qm::DialogRequest r;
    r.kind = qm::DialogRequest::ChooseFolder;
    r.title = bi->lpszTitle;
    const char* home = std::getenv("HOME");
    r.folder = home ? home : "/";
    qm::DialogAnswer a = qm::RunDialog(r);
    if (!a.accepted || a.folder.IsEmpty()) return nullptr;
    if (bi->pszDisplayName) {
        std::string name = a.folder.str().substr(a.folder.str().find_last_of('/') + 1);
        std::strncpy(bi->pszDisplayName, name.c_str(), MAX_PATH - 1);
        // strncpy writes no terminator when the name fills the count, so the last byte is set
        // here.
        bi->pszDisplayName[MAX_PATH - 1] = 0;
    }
    // The caller owns this and releases it through IMalloc::Free.
    return new LayerItemList{a.folder.str()};
}

std::string qm::ItemListPath(LPITEMIDLIST item) {
    return item ? item->path : std::string();
}

BOOL SHGetPathFromIDListA(LPITEMIDLIST item, LPSTR path) {
    // The copy includes the terminator, so a path must be shorter than MAX_PATH, and the caller's
    // buffer must hold that many bytes.
    if (!item || !path || item->path.size() >= MAX_PATH) return FALSE;
    std::memcpy(path, item->path.c_str(), item->path.size() + 1);
    return TRUE;
}
