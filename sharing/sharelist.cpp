// The shared files window's list (see putfile.h): the explorer's owner callbacks that list a
// folder from the shared-file index, the three extra columns (Status, Comment, Shared Time)
// and their order, the status pushed by the sync, opening rows, the web addresses of rows and
// their copying, the keys and the right-button menu.
//
// Four kinds of names meet here:
//   - an index name: relative to the shared folder, "/" between components, a folder's name
//     ending in "/" (the index's own names);
//   - the offset folder: the list's current folder below the shared folder, "\" between
//     components, no trailing separator, "" at the top (IExplorer::offset_name);
//   - a row name: one row's entry, without a trailing separator; an expanded folder's rows
//     hold one "\" ("sub-folder\item");
//   - a disk path: where the item lies on this computer (XFileDiskName).
#include "sharing/putfile.h"

#include "appearance/popupmenu.h"
#include "foundation/fileops.h"
#include "foundation/format.h"
#include "platform/rtl/asciitext.h"
#include "platform/win/input.h"
#include "platform/win/shell.h"
#include "lang/confirmshortcuts.h"
#include "prefs/store/helptexts.h"
#include "prefs/store/preferences.h"
#include "runtime/keyboard.h"
#include "runtime/log.h"
#include "runtime/modal.h"
#include "runtime/trace.h"
#include "runtime/translate.h"
#include "runtime/version.h"
#include "sync/xfilerename.h"
#include "sync/xfilesettings.h"
#include "sync/xfilestatus.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string Slashed(const AnsiString& text) {
    std::string s = text.str();
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

std::string Backslashed(const std::string& text) {
    std::string s = text;
    std::replace(s.begin(), s.end(), '/', '\\');
    return s;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWithNoCase(const std::string& text, const std::string& suffix) {
    if (text.size() < suffix.size()) return false;
    for (size_t i = 0; i < suffix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - suffix.size() + i])) !=
            std::tolower(static_cast<unsigned char>(suffix[i])))
            return false;
    return true;
}


// Whether the index name lies directly in the folder whose name with its "/" is prefix ("" for
// the top): it begins with prefix and the rest holds no "/" but a folder's trailing one. A
// listing asks this of every record of the index, so it makes no string and leaves the
// searching to the C library.
bool InFolder(const std::string& name, const std::string& prefix) {
    if (name.size() <= prefix.size()) return false;
    if (std::char_traits<char>::compare(name.data(), prefix.data(), prefix.size()) != 0)
        return false;
    const char* rest = name.data() + prefix.size();
    size_t length = name.size() - prefix.size();
    if (rest[length - 1] == '/') --length;
    return std::char_traits<char>::find(rest, length, '/') == nullptr;
}

// The index name with "/" separators: the record's own text unless it holds a '\' (then the
// converted copy in spare). Index names use "/", so the copy is almost never made.
const std::string& SlashedName(const AnsiString& text, std::string& spare) {
    const std::string& own = text.str();
    if (own.find('\\') == std::string::npos) return own;
    spare = Slashed(text);
    return spare;
}

// The last component of an index name, a folder's trailing "/" kept.
std::string LeafOf(const std::string& name) {
    const size_t end = !name.empty() && name.back() == '/' ? name.size() - 1 : name.size();
    const size_t cut = end == 0 ? std::string::npos : name.rfind('/', end - 1);
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

// The top folder of an index name with its "/"; empty for an item at the top.
std::string TopFolderOf(const std::string& name) {
    const size_t cut = name.find('/');
    if (cut == std::string::npos || cut + 1 == name.size()) return std::string();
    return name.substr(0, cut + 1);
}

// The record's time for the Modified Time column: "u_mtime" when it is a number other than
// 0, else the last local write time, else the server's time.
long long RowTime(const XFileIndex& record) {
    const std::string mtime = record.pairs.Get("u_mtime").str();
    char* end = nullptr;
    const long long value = mtime.empty() ? 0 : std::strtoll(mtime.c_str(), &end, 10);
    if (value != 0 && end && *end == '\0') return value;
    if (record.local_write_time != 0) return record.local_write_time;
    return record.server_time;
}

// A name's web form: each component percent-encoded, the "/" between them kept.
std::string EncodeComponents(const std::string& name) {
    return percent_encode(name, "/-._~");
}

} // namespace

AnsiString TPutFile::CurrentFolderSlash() {
    return AnsiString(Slashed(UploadList->offset_name));
}

// ---------------------------------------------------------------------------------------------
// Listing a folder

AList<FileEntry> TPutFile::UploadListGetFileList(AnsiString folder, bool& read_disk_too) {
    QM_TRACE();
    const std::string folder_slash = Slashed(folder);
    const std::string key = folder_slash + "/";
    const std::string prefix = folder_slash.empty() ? std::string() : key;
    const int own = folder_slash.empty() ? -1 : XFileFindIndex(AnsiString(key), -1);
    NewFolderAllowed = key != FolderNameRandomSlash().str();
    NewFolderButton->SetEnabled(NewFolderAllowed);
    NewFolderMenu->SetEnabled(NewFolderAllowed);
    const bool expand = own >= 0 && FolderGetExpandContents(XFiles.Item(own));
    AList<FileEntry> result;
    read_disk_too = false;
    bool sizes_computed = false;
    // The index keeps what each folder holds: only those records are read, in index order,
    // instead of every record of the index (an expanded folder's whole sub-tree, filtered
    // below).
    std::vector<int> positions;
    XFileRecordsIn(AnsiString(prefix), expand, positions);
    ListedRows.clear();
    ListedCursor = 0;
    std::string spare;
    for (const int i : positions) {
        if (i < 0 || i >= XFiles.Count()) continue;
        const XFileIndex& record = XFiles.Item(i);
        if (record.deleted || record.name.IsEmpty()) continue;
        const std::string& name = SlashedName(record.name, spare);
        std::string row;
        if (!expand) {
            if (!InFolder(name, prefix)) continue;
            row = LeafOf(name);
        } else {
            // An expanded folder lists what lies in each of its sub-folders, named
            // "sub-folder\item": neither its own items nor anything deeper.
            if (i == own || !StartsWith(name, key)) continue;
            row = Backslashed(name.substr(key.size()));
            const long depth = std::count(row.begin(), row.end(), '\\');
            const bool is_folder = XFileIsFolder(record.name);
            if (!((depth == 1 && !is_folder) || (depth == 2 && is_folder))) continue;
        }
        if (EndsWithNoCase(row, ".caption.txt")) continue;
        FileEntry entry;
        entry.is_folder = !row.empty() && (row.back() == '/' || row.back() == '\\');
        if (entry.is_folder) row.pop_back();
        entry.file_name = AnsiString(row);
        entry.file_size = record.size;
        if (entry.is_folder && entry.file_size == 0 && !sizes_computed) {
            // One computation serves every folder of the index.
            XFileComputeFolderSizes();
            sizes_computed = true;
            entry.file_size = XFiles.Item(i).size;
        }
        entry.write_time = RowTime(record);
        ListedRows.push_back({entry.is_folder ? entry.file_name + "/" : entry.file_name,
                              record.name, i});
        result.Add(entry);
    }
    return result;
}

bool TPutFile::UploadListScanFile(AnsiString name) {
    if (!IsPictures(UploadList->offset_name, true)) return true;
    return name.str().find(".caption.txt") == std::string::npos;
}

// ---------------------------------------------------------------------------------------------
// Extra columns

int TPutFile::ListedPosition(const AnsiString& row) {
    for (size_t k = ListedCursor; k < ListedRows.size() && k <= ListedCursor + 1; ++k) {
        if (ListedRows[k].row != row) continue;
        ListedCursor = k;
        const int position = ListedRows[k].position;
        // The index may have changed since the listing.
        if (position < XFiles.Count() && XFiles.Item(position).name == ListedRows[k].record_name)
            return position;
        return -1;
    }
    return -1;
}

AnsiString TPutFile::UploadListGetExtraColumnText(AnsiString name, int extra_column) {
    const int position = ListedPosition(name);
    if (position >= 0) {
        const XFileIndex& record = XFiles.Item(position);
        switch (extra_column) {
        case 0:
            return SyncXFileGetStatusAt(position);
        case 1:
            // An item's caption file is looked for once (XFileGetComment), then the comment
            // is the record's own.
            if (record.caption_checked) return record.pairs.Get("u_comment");
            break;
        case 2:
            // The shared time is the server's time of the item (XFileGetShareTime).
            return record.server_time != 0 ? UploadList->DateTimeText(record.server_time)
                                            : AnsiString();
        default:
            return AnsiString();
        }
    }
    const AnsiString item = UploadList->GetOffSetName(name);
    switch (extra_column) {
    case 0:
        return SyncXFileGetStatus(item);
    case 1:
        return XFileGetComment(item);
    case 2: {
        const int32_t shared = XFileGetShareTime(item);
        return shared != 0 ? UploadList->DateTimeText(shared) : AnsiString();
    }
    default:
        return AnsiString();
    }
}

void TPutFile::UploadListCompareExtraColumnText(AnsiString name1, AnsiString name2,
                                                AnsiString text1, AnsiString text2,
                                                int extra_column, int& result) {
    if (extra_column == 2) {
        const long long t1 = XFileGetShareTime(UploadList->GetOffSetName(name1));
        const long long t2 = XFileGetShareTime(UploadList->GetOffSetName(name2));
        if (t1 == 0 && t2 == 0)
            result = 0;
        else if (t1 == 0)
            result = -1;
        else if (t2 == 0)
            result = 1;
        else
            result = t2 > t1 ? 1 : (t2 < t1 ? -1 : 0);
        return;
    }
    result = text1.AnsiCompareIC(text2);
}

// ---------------------------------------------------------------------------------------------
// Status pushed by the sync

void TPutFile::SetXFileStatus(AnsiString name, AnsiString text) {
    std::string item = Slashed(name);
    const std::string current_item = Slashed(CurrentItem);
    std::string path = item;
    if (!path.empty() && path.back() == '/') path.pop_back();
    const size_t cut = path.rfind('/');
    const std::string parent = cut == std::string::npos ? std::string() : path.substr(0, cut);
    const std::string leaf = cut == std::string::npos ? path : path.substr(cut + 1);
    // The panel follows its own item; the top of the shared folder has no record of its own,
    // so while it is shown its top-level items stand for it.
    if (item == current_item || (current_item.empty() && parent.empty())) FillSettings();
    const std::string current = Slashed(UploadList->offset_name);
    if (parent == current) {
        // An item of this folder without a row is new to the list: it is read again.
        if (UploadList->FindItemIndex(AnsiString(leaf)) < 0 && !text.IsEmpty())
            UploadList->ScanSoon();
        else
            UploadList->SetExtraColumnText(AnsiString(leaf), 0, text);
    } else if (!current.empty() && StartsWith(path, current + "/")) {
        UploadList->SetExtraColumnText(AnsiString(Backslashed(path.substr(current.size() + 1))),
                                       0, text);
    }
}

// ---------------------------------------------------------------------------------------------
// Names and addresses

AnsiString TPutFile::XFileName(AnsiString name) {
    return UploadList->GetOffSetName(name);
}

AnsiString TPutFile::FullName(AnsiString name) {
    return XFileDiskName(AnsiString(Slashed(UploadList->GetOffSetName(name))));
}

AnsiString TPutFile::FullURL(AnsiString name) {
    std::string x = Slashed(XFileName(name));
    const std::string random = FolderNameRandomSlash().str();
    if (StartsWith(x, random)) {
        std::string rest = x.substr(random.size());
        if (!rest.empty() && rest.back() == '/') rest.pop_back();
        // The random folder's own sub-folders are the obscure part of the address.
        if (rest.find('/') == std::string::npos) return AnsiString();
    }
    if (StartsWith(x, FolderNamePrivateSlash().str())) return AnsiString();
    const std::string top = TopFolderOf(x);
    if (!top.empty() && XFileGetIsPrivate(AnsiString(top))) return AnsiString();
    if (!Preferences) return AnsiString();
    std::string url = Preferences->GetBaseURL().str() + EncodeComponents(x);
    if (IsPictures(AnsiString(x), true) && IsPictureFile(AnsiString(x))) url += ".htm";
    return AnsiString(url);
}

bool TPutFile::IsPictures(AnsiString name, bool folder_too) {
    const std::string x = Slashed(name);
    const std::string pictures = FolderNamePictures().str();
    if (StartsWith(x, pictures + "/")) {
        if (folder_too) return true;
        return !LibDirExists(XFileDiskName(name));
    }
    return folder_too && x == pictures;
}

bool TPutFile::IsPictureFile(AnsiString name) {
    for (const char* ending : {".jpg", ".jpeg", ".gif", ".bmp"})
        if (EndsWithNoCase(name.str(), ending)) return true;
    return false;
}

AnsiString TPutFile::GetOverFolder(int x, int y) {
    const TPoint point = UploadList->ScreenToClient(TPoint{x, y});
    if (point.x < 0 || point.y < 0 || point.x >= UploadList->Width() ||
        point.y >= UploadList->Height())
        return AnsiString();
    AnsiString folder = UploadList->offset_name;
    bool is_folder = false;
    const AnsiString row = UploadList->GetFileAt(point, is_folder);
    if (!row.IsEmpty() && is_folder) folder = UploadList->GetOffSetName(row);
    return XFileDiskName(AnsiString(Slashed(folder)));
}

void TPutFile::SelectFiles(AList<AnsiString> names) {
    UploadList->SetSelectedFiles(names);
    MySetFocus(UploadList);
}

void TPutFile::CopySelectedLinksToClipboard() {
    AList<AnsiString> urls;
    const AList<AnsiString> selected = UploadList->GetSelectedFiles();
    if (selected.Count() == 0) {
        const AnsiString url = FullURL(AnsiString());
        if (!url.IsEmpty()) urls.Add(url);
    }
    for (int i = 0; i < selected.Count(); ++i) {
        const AnsiString url = FullURL(selected.Item(i));
        if (!url.IsEmpty()) urls.Add(url);
    }
    if (urls.Count() == 0) {
        SetStatusHint(alang_get("There is no web location to copy"));
        return;
    }
    std::string text = urls.Item(0).str();
    if (urls.Count() > 1) {
        text += "\r\n";
        for (int i = 1; i < urls.Count(); ++i)
            text += urls.Item(i).str() + "\r\n";
    }
    SetClipboardText(AnsiString(text));
}

void TPutFile::CopyDo(TObject*) {
    CopySelectedLinksToClipboard();
}

void TPutFile::SetStatusHint(AnsiString text) {
    if (Status->Panels()->Count() > 1) Status->Panels()->Items(1)->SetText(text);
}

// ---------------------------------------------------------------------------------------------
// Opening, selecting and renaming rows

void TPutFile::UploadListExecute(AnsiString name) {
    const AnsiString path = XFileDiskName(name);
    if (path.IsEmpty()) return;
    if (!LibExists(path)) {
        SetStatusHint(
            alang_get("This item is on the server only: it has not been downloaded yet"));
        return;
    }
    MyShellExecute(path, false);
}

void TPutFile::UploadListOpen(TObject*) {
    UploadList->ListDblClick(nullptr);
}

void TPutFile::UploadListDblClick(TObject*) {
    AnsiString row = UploadList->GetFocusedFile();
    if (row.IsEmpty() || FullName(row).IsEmpty()) return;
    // A folder's address ends in "/", as the copied one does.
    if (XFileFindIndex(XFileName(row) + "/", -1) >= 0) row = row + "/";
    const AnsiString url = FullURL(row);
    if (url.IsEmpty()) return;
    if (!ServerAddressMayBeOpened(url)) {
        imsg("Web location not opened, it is no web address: %s", url.c_str());
        return;
    }
    MyShellExecute(url, false);
}


bool TPutFile::UploadListRenamed(AnsiString old_name, AnsiString new_name, bool is_folder) {
    QM_TRACE();
    std::string from = Slashed(old_name), to = Slashed(new_name);
    if (is_folder) {
        from += "/";
        to += "/";
    }
    std::string disk = XFileDiskName(AnsiString(from)).str();
    if (disk.empty()) return false;
    const std::string old_leaf = LeafOf(from), new_leaf = LeafOf(to);
    if (disk.size() < old_leaf.size() ||
        disk.compare(disk.size() - old_leaf.size(), old_leaf.size(), old_leaf) != 0)
        return false;
    if (!SyncXFileIsSynchronized(AnsiString(from), true, true)) {
        ShowOKMessage(this, AProgramName(),
                      alang_get("Renaming of unsychronized files is not yet implemented"));
        return false;
    }
    if (!XFileGetRealLocation(AnsiString(from), false).IsEmpty()) {
        ShowOKMessage(this, AProgramName(),
                      alang_get("Renaming of files and folders with alternative local locations "
                                "is not yet implemented"));
        return false;
    }
    // The index must take the new name before the disk is changed: a name whose deletion the
    // server has not had yet is still in use.
    if (!SyncXFileCanRename(AnsiString(from), AnsiString(to))) {
        SetStatusHint(alang_getf("\"%s\" cannot be renamed to that name yet", old_leaf.c_str()));
        return false;
    }
    std::string new_disk = disk.substr(0, disk.size() - old_leaf.size()) + new_leaf;
    if (disk.size() > 1 && disk.back() == '/') disk.pop_back();
    if (new_disk.size() > 1 && new_disk.back() == '/') new_disk.pop_back();
    if (LibExists(AnsiString(disk)) || LibDirExists(AnsiString(disk))) {
        if (!LibRenameWithErrorMessage(AnsiString(disk), AnsiString(new_disk))) return false;
    }
    return SyncXFileRename(AnsiString(from), AnsiString(to));
}

void TPutFile::UploadListRename(TObject*) {
    UploadList->EditItem(UploadList->GetFocusedFile());
}

// ---------------------------------------------------------------------------------------------
// Keys and the mouse

void TPutFile::UploadListKeyDown(TObject*, WORD& key, TShiftState shift) {
    if (UploadList->IsEditing()) return;
    if (key == VK_LEFT && (shift & ssAlt)) {
        UploadList->BackClick(nullptr);
        key = 0;
    }
    if (key == VK_RIGHT && (shift & ssAlt)) {
        UploadList->ForwardClick(nullptr);
        key = 0;
    }
    if (key == VK_DELETE) {
        DeleteKeyPress(nullptr);
        key = 0;
    }
    if (key == VK_BACK) {
        UploadList->UpClick(nullptr);
        key = 0;
    }
    if (key == VK_RETURN) {
        UploadList->ListDblClick(nullptr);
        key = 0;
    }
    // Consumed: the list's own copy of the rows' names would replace the addresses.
    if (key == 'C' && (shift & ssCtrl)) {
        CopySelectedLinksToClipboard();
        key = 0;
    }
}

void TPutFile::UploadListMouseDown(TObject*, TMouseButton button, TShiftState, int x, int y) {
    DragStartPoint = button == mbLeft ? TPoint{x, y} : TPoint{-1, -1};
    if (button == mbRight) ShowListPopup();
}

void TPutFile::UploadListMouseUp(TObject*, TMouseButton, TShiftState, int, int) {
    DragStartPoint = TPoint{-1, -1};
}

void TPutFile::UploadListMouseMove(TObject*, TShiftState shift, int x, int y) {
    if (DragStartPoint.x == -1 && DragStartPoint.y == -1) return;
    if (std::abs(x - DragStartPoint.x) < 1 || std::abs(y - DragStartPoint.y) < 1) return;
    if (!(shift & ssLeft)) return;
    const AList<AnsiString> selected = UploadList->GetSelectedFiles();
    if (selected.Count() == 0) return;
    std::vector<std::string> paths;
    for (int i = 0; i < selected.Count(); ++i) {
        std::string path = FullName(selected.Item(i)).str();
        if (path.size() > 1 && path.back() == '/') path.pop_back();
        if (!path.empty() && LibExists(AnsiString(path))) paths.push_back(path);
    }
    if (paths.empty()) return;
    // The drag's own loop ends with the release, which reaches the list afterwards; a drag
    // ended with Escape while the button is still held starts no second one. Nothing of the
    // window is touched after the drag: anything may have happened meanwhile.
    DragStartPoint = TPoint{-1, -1};
    DWORD effect = 0;
    DoDragDropFiles(UploadList->Handle(), paths, static_cast<DWORD>(DROPEFFECT_COPY), &effect);
}

void TPutFile::ShowListPopup() {
    PopupClear();
    if (UploadList->GetSelectedFiles().Count() > 0) {
        PopupAddOption(alang_get("Open"), TNotifyEvent(this, &TPutFile::UploadListOpen));
        PopupAddOption(alang_get("View in web browser"),
                       TNotifyEvent(this, &TPutFile::UploadListDblClick));
        PopupAddOption(alang_get("Copy web location") + "\tCtrl+C",
                       TNotifyEvent(this, &TPutFile::CopyDo));
        PopupAddOption(alang_get("Copy local location"),
                       TNotifyEvent(this, &TPutFile::CopyLocalLocation));
        PopupAddOption("-", TNotifyEvent());
        PopupAddOption(alang_get("Change local location"),
                       TNotifyEvent(this, &TPutFile::ChangeLocalLocation));
        PopupAddOption(alang_get("Rename"), TNotifyEvent(this, &TPutFile::UploadListRename));
        PopupAddOption("-", TNotifyEvent());
        PopupAddOption(alang_get("Stop sharing / delete selected file(s)"),
                       TNotifyEvent(this, &TPutFile::DeleteKeyPress));
        if (SyncButton->Visible()) {
            PopupAddOption("-", TNotifyEvent());
            if (SyncButton->Caption().Pos(">>") > 0) {
                PopupAddOption(alang_get("Synchronize just this folder"),
                               TNotifyEvent(this, &TPutFile::SyncButton1));
                PopupAddOption(alang_get("Synchronize this folder and sub-folders"),
                               TNotifyEvent(this, &TPutFile::SyncButton2));
            } else {
                PopupAddOption(SyncButton->Caption(),
                               TNotifyEvent(this, &TPutFile::SyncButtonClick));
            }
        }
    }
    if (NewFolderAllowed) {
        PopupAddOption("-", TNotifyEvent());
        PopupAddOption(alang_get("New Folder"),
                       TNotifyEvent(this, &TPutFile::NewFolderButtonClick));
    }
    PopupShow();
}
