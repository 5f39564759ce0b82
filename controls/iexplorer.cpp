// The file explorer list (see iexplorer.h).
#include "controls/iexplorer.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/rtl/findfile.h"
#include "platform/vcl/sysutils.h"
#include "platform/win/errors.h"
#include "platform/win/files.h"
#include "platform/win/shell.h"
#include "platform/win/shellicons.h"
#include "platform/win/system.h"
#include "platform/win/wndmgr.h"
#include "runtime/log.h"

namespace {

// Bytes compared with ASCII letters folded, the order of names and texts.
int CompareFolded(const AnsiString& a, const AnsiString& b) {
    const int n = a.Length() < b.Length() ? a.Length() : b.Length();
    for (int i = 0; i < n; ++i) {
        // Read as unsigned, bytes from 128 up sort after the ASCII characters instead of before
        // them as negative numbers.
        int x = static_cast<unsigned char>(a.c_str()[i]);
        int y = static_cast<unsigned char>(b.c_str()[i]);
        if (x >= 'A' && x <= 'Z') x += 32;
        if (y >= 'A' && y <= 'Z') y += 32;
        if (x != y) return x < y ? -1 : 1;
    }
    // When the common part is equal the shorter text comes first: "ab" before "abc".
    return a.Length() == b.Length() ? 0 : (a.Length() < b.Length() ? -1 : 1);
}

// The sign of a 64-bit difference: sizes and times differ by more than an int holds.
int Sign(long long a, long long b) {
    // Compared, not subtracted: a difference of 4294967296 cut to a 32-bit int would be 0 and make
    // two different sizes look equal.
    return a < b ? -1 : (a > b ? 1 : 0);
}

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// Why a name may not become an entry's new name, or "" when it may: it would name no entry
// or another folder's.
AnsiString BadNameReason(const AnsiString& name) {
    if (name.IsEmpty() || name == "." || name == "..")
        return "The name \"" + name + "\" is not a file name.";
    // The whole string is walked, not its c_str(), because an embedded zero byte would end the C
    // string early and the file would get a shorter name than the one checked.
    const std::string& s = name.str();
    for (char c : s)
        if (IsSeparator(c) || c == '\0') return "A file name may not hold '/' or '\\'.";
    return AnsiString();
}

// The system's text of the calling thread's last error, without its line break.
AnsiString LastErrorText() {
    // Fetched before anything else, as later system calls may overwrite the thread's last error.
    const DWORD code = GetLastError();
    char buffer[512];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code, 0, buffer, sizeof buffer,
                             nullptr);
    // System messages end in a line break: "Access is denied." arrives as 19 characters and leaves
    // as 17. With no message at all n is 0 and the number is shown instead, such as "error 5".
    while (n > 0 && (buffer[n - 1] == '\r' || buffer[n - 1] == '\n'))
        --n;
    if (n == 0) return AnsiString::Format("error %lu", static_cast<unsigned long>(code));
    return AnsiString(buffer, static_cast<int>(n));
}

// Stores the index itself in the row's data pointer; it is no address and must not be followed.
// Index 0 becomes a null pointer, so null data means the first entry, not a missing one. EntryOf
// turns it back.
void* IndexData(int index) {
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(index));
}

// The last converted time and its text, shared by every explorer list (user-interface thread
// only). The conversion is part of the key, so lists with different local time functions do
// not see each other's texts.
struct TimeTextCache {
    // The starting values form a valid answer: with no conversion function the text of any time is
    // empty, so a first lookup of null and -1 may hit the cache.
    TExplorerLocalTime function = nullptr;
    long long time = -1;
    AnsiString text;
};
TimeTextCache time_text_cache;

constexpr UINT kSmallIconIndex = SHGFI_SYSICONINDEX | SHGFI_SMALLICON;

// Asks the shell for a path's small icon: of the real file or folder, or (by_name) of a
// normal file or a folder of that name without touching the disk. Gives the shell's list
// and sets index, or null (index -1) when the shell gives no icon.
HIMAGELIST AskShellIcon(const AnsiString& path, bool by_name, bool folder, int& index) {
    SHFILEINFO info{};
    // The attributes count only together with SHGFI_USEFILEATTRIBUTES, where they tell the shell
    // whether the name stands for a file or a folder.
    const DWORD attributes = folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    const UINT flags = kSmallIconIndex | (by_name ? SHGFI_USEFILEATTRIBUTES : 0);
    const DWORD_PTR list = SHGetFileInfo(path.c_str(), attributes, &info, sizeof info, flags);
    // Only the index is used; a handle that comes with the answer is the caller's to free.
    if (info.hIcon) DestroyIcon(info.hIcon);
    index = list ? info.iIcon : -1;
    return reinterpret_cast<HIMAGELIST>(list);
}

// The icon index of the Windows folder (the home folder here); when that cannot be asked,
// of a folder by its name alone.
int WindowsFolderIcon(HIMAGELIST& list) {
    char folder[IExplorer::kMaxPath + 1];
    const UINT n = GetWindowsDirectoryA(folder, sizeof folder);
    int index = -1;
    // A result of sizeof folder or more is the size the buffer would have needed, not a length,
    // and the buffer then holds no path. The caller passes list as null, since the null test below
    // is what starts the fallback.
    if (n > 0 && n < sizeof folder) list = AskShellIcon(folder, false, true, index);
    if (!list) list = AskShellIcon("C:/WINDOWS", true, true, index);
    return index;
}

} // namespace

IExplorer::IExplorer(TComponent* owner)
    : IListView(owner), scan_timer(std::make_unique<TTimer>(nullptr)),
      selection_timer(std::make_unique<TTimer>(nullptr)) {
    // Both timers gather bursts of events into one action: scan_timer for changes on the disk,
    // selection_timer for changes of the selection. They start disabled and are armed by the
    // handlers.
    scan_timer->SetEnabled(false);
    scan_timer->SetInterval(1000);
    scan_timer->OnTimer = TNotifyEvent(this, &IExplorer::OnTimer);
    selection_timer->SetEnabled(false);
    selection_timer->SetInterval(1);
    selection_timer->OnTimer = TNotifyEvent(this, &IExplorer::OnChangeTimer);
    OnCompare = TLVCompareEvent(this, &IExplorer::CompareFN);
    SetSortType(stData);
    OnDblClick = TNotifyEvent(this, &IExplorer::ListDblClick);
    OnChange = TLVChangeEvent(this, &IExplorer::ListChange);
    OnEdited = TLVEditedEvent(this, &IExplorer::IOnEdited);
    HIMAGELIST shell_icons = nullptr;
    folder_icon = WindowsFolderIcon(shell_icons);
    system_images = std::make_unique<TImageList>(nullptr);
    // Sharing is set before the handle is taken over, so the image list object does not free the
    // shell's list when it goes.
    system_images->ShareImages = true;
    system_images->SetHandle(shell_icons);
    SetSmallImages(system_images.get());
}

IExplorer::~IExplorer() {
    // The rows go with the list; their changes must not reach this object's handlers any more.
    OnChange = nullptr;
    // The shell's list is shared by every file list: it is detached, never freed.
    SetSmallImages(nullptr);
    // The list view has let go of the images above, so it never refers to a destroyed image list.
    system_images.reset();
    folder_watcher.reset();
    scan_timer->SetEnabled(false);
    selection_timer->SetEnabled(false);
}

// --- folders and history ------------------------------------------------------------------

void IExplorer::SetButtons(TButton* back, TButton* forward, TButton* up, TEdit* path) {
    // Any of the four may be null. The pointers are kept and used on later folder changes, so the
    // controls have to stay alive or be replaced by another call.
    back_button = back;
    forward_button = forward;
    up_button = up;
    path_edit = path;
    if (back) back->OnClick = TNotifyEvent(this, &IExplorer::BackClick);
    if (forward) forward->OnClick = TNotifyEvent(this, &IExplorer::ForwardClick);
    if (up) up->OnClick = TNotifyEvent(this, &IExplorer::UpClick);
    EnabledCheck();
}

// Shows a folder without touching the history; the callers record the folder being left. In offset
// mode the argument is relative to top_folder, otherwise it is the full path. A path that is too
// long is refused before any state changes.
bool IExplorer::SetFolder(AnsiString folder) {
    AnsiString path = offset_mode ? top_folder + folder : folder;
    // AnsiString counts from 1, so this is the last character. One trailing separator is dropped,
    // but the length test keeps the root "/" whole.
    if (path.Length() > 1 && IsSeparator(path[path.Length()])) path.SetLength(path.Length() - 1);
    if (path.Length() > kMaxPath) {
        emsg("Folder not shown, its path is longer than %d bytes: %.80s...", kMaxPath,
             path.c_str());
        return false;
    }
    if (path_edit) path_edit->SetText(path);
    shown_folder = path;
    if (offset_mode)
        offset_name = shown_folder.SubString(top_folder.Length() + 1, shown_folder.Length());
    else if (shown_folder.Length() > top_folder.Length())
        offset_name = shown_folder.SubString(top_folder.Length() + 2, shown_folder.Length());
    else
        offset_name = AnsiString();
    if (OnSelectItem) OnSelectItem(AnsiString());
    EnabledCheck();
    // The old folder's watcher goes first, so its changes no longer ask for rescans. In offset
    // mode the entries come from the owner, and no directory is watched.
    folder_watcher.reset();
    if (!shown_folder.IsEmpty() && !offset_mode) {
        folder_watcher = std::make_unique<DiskWatcher>();
        folder_watcher->WatchDirectory(shown_folder, TDiskChangeEvent(this, &IExplorer::DirChange));
    }
    return ScanFolder(true);
}

bool IExplorer::SetOffsetFolder(AnsiString name) {
    // In offset mode SetFolder puts top_folder in front itself. The parts are joined without a
    // separator: under "C:/data" the name has to be "/sub".
    return SetFolder(offset_mode ? name : top_folder + name);
}

void IExplorer::XClear() {
    // Emptied before SetFolder, whose EnabledCheck then turns the back and forward buttons off.
    back_history.Clear();
    forward_history.Clear();
    top_folder = AnsiString();
    SetFolder(AnsiString());
}

// The histories are stacks with the newest folder last. With back holding A, B while C is shown,
// this shows B and leaves A in back and C in forward. Both are updated before SetFolder, because
// it changes the current folder and refreshes the buttons.
void IExplorer::BackClick(TObject*) {
    if (back_history.Count() == 0) return;
    const AnsiString folder = back_history.Get(back_history.Count() - 1);
    back_history.Delete(back_history.Count() - 1);
    forward_history.Add(HistoryFolder());
    SetFolder(folder);
}

void IExplorer::ForwardClick(TObject*) {
    if (forward_history.Count() == 0) return;
    const AnsiString folder = forward_history.Get(forward_history.Count() - 1);
    forward_history.Delete(forward_history.Count() - 1);
    back_history.Add(HistoryFolder());
    SetFolder(folder);
}

void IExplorer::UpClick(TObject*) {
    if (offset_mode) {
        // The owner's folders are named below the top folder: the parent is the offset name
        // up to its last separator, and above a name without one lies the owner's root "".
        if (offset_name.IsEmpty()) return;
        // LastDelimiter counts from 1 and gives 0 for none: "a/b" has its cut at 2 and leads to
        // "a", while "a" has none and leads to "".
        const int cut = offset_name.LastDelimiter("\\/");
        const AnsiString current = offset_name;
        back_history.Add(current);
        SetFolder(cut > 0 ? current.SubString(1, cut - 1) : AnsiString());
        return;
    }
    // Going up stops at the top folder; a shown path no longer than it has no parent to offer.
    if (shown_folder.Length() <= top_folder.Length()) return;
    const int cut = shown_folder.LastDelimiter("\\/");
    if (cut == 0) return;
    const AnsiString current = shown_folder;
    back_history.Add(current);
    // A cut at 1 means the parent is the root, which keeps its slash: "/home" leads to "/", and
    // "/home/x" (cut at 6) to "/home".
    SetFolder(cut == 1 ? AnsiString("/") : current.SubString(1, cut - 1));
}

void IExplorer::EnabledCheck() {
    if (back_button) back_button->SetEnabled(back_history.Count() > 0);
    if (forward_button) forward_button->SetEnabled(forward_history.Count() > 0);
    // Comparing lengths is enough as long as the shown folder lies at or below the top folder.
    if (up_button) up_button->SetEnabled(top_folder.Length() < shown_folder.Length());
}

// --- scanning -----------------------------------------------------------------------------

bool IExplorer::ScanFolder(bool new_folder) {
    if (OnScanStart) OnScanStart();
    // This scan also covers the changes a pending timer was waiting to show.
    scan_timer->SetEnabled(false);
    AnsiString focused_name;
    int focused_index = -1;
    bool focused_selected = false;
    AList<AnsiString> selected;
    // On a rescan the focus and selection are remembered by name, because the rebuilt rows may
    // stand elsewhere. Names from another folder would mean nothing in a new one.
    if (!new_folder) {
        if (TListItem* focused = ItemFocused()) {
            if (FileEntry* entry = EntryOf(focused)) focused_name = entry->file_name;
            focused_index = focused->Index();
            focused_selected = focused->Selected();
        }
        selected = GetSelectedFiles();
    }
    if (!offset_mode && shown_folder.IsEmpty()) {
        file_entries.Clear();
        FillListView(focused_name, focused_index, focused_selected, selected);
        if (OnScanEnd) OnScanEnd();
        return true;
    }
    AList<FileEntry> listing;
    bool scan_disk = true;
    // The owner's entries come first and the disk's are added behind them while scan_disk is still
    // true. In offset mode the disk is never read, so without a handler the listing is empty.
    if (OnGetFileList) listing = OnGetFileList(offset_name, scan_disk);
    if (!offset_mode && scan_disk) {
        // The pattern is built whole, of any length: the system says when it is too long.
        const AnsiString pattern = shown_folder + (shown_folder == "/" ? "*" : "/*");
        rtl_finddata64_t found;
        const std::intptr_t search = rtl_findfirst64(pattern.c_str(), &found);
        if (search == -1 && errno == ENAMETOOLONG) {
            emsg("Folder not listed, its path is longer than the system takes: %.80s...",
                 shown_folder.c_str());
            // A folder just entered must not show the rows of the one before it.
            if (new_folder && file_entries.Count() > 0) {
                file_entries.Clear();
                FillListView(focused_name, focused_index, focused_selected, selected);
            }
            if (OnScanEnd) OnScanEnd();
            return false;
        }
        if (search != -1) {
            do {
                // In a do-while loop continue goes on to the condition, so a skipped entry still
                // fetches the next one.
                if (std::strcmp(found.name, ".") == 0 || std::strcmp(found.name, "..") == 0)
                    continue;
                const AnsiString name(found.name);
                if (OnScanFile && !OnScanFile(name)) continue;
                FileEntry entry;
                entry.file_name = name;
                entry.file_size = found.size;
                entry.is_folder = (found.attrib & RTL_A_SUBDIR) != 0;
                entry.write_time = found.time_write;
                listing.Add(entry);
            } while (rtl_findnext64(search, &found) == 0);
            rtl_findclose(search);
        }
    }
    // Equal means the same count and equal entries in the same order. The rows are then left
    // alone, so a rescan that finds nothing new disturbs neither selection nor scrolling.
    bool same = listing.Count() == file_entries.Count();
    for (int i = 0; same && i < listing.Count(); ++i)
        same = listing.Item(i) == file_entries.Item(i);
    if (!same) {
        // Replaced before the rows are built, since each row stores an index into file_entries.
        file_entries = listing;
        FillListView(focused_name, focused_index, focused_selected, selected);
    }
    if (OnScanEnd) OnScanEnd();
    return true;
}

void IExplorer::FillListView(const AnsiString& focused_name, int focused_index,
                             bool focused_selected, const AList<AnsiString>& selected) {
    TListItems* items = Items();
    // Keeps ListChange quiet during the rebuild, where clearing and adding rows would otherwise
    // report changes of the selection.
    filling = true;
    items->BeginUpdate();
    items->Clear();
    for (int i = 0; i < file_entries.Count(); ++i) {
        const FileEntry& entry = file_entries.Item(i);
        TListItem* row = items->Add();
        // The row keeps the entry's index, not its position, so sorting the rows leaves
        // file_entries in place.
        row->SetData(IndexData(i));
        row->SetCaption(entry.file_name);
        row->SetImageIndex(entry.is_folder ? folder_icon
                                           : GetImageIndex(shown_folder + "/" + entry.file_name));
        // Subitem 0 is the size, 1 the date and those from 2 on the extra columns. CompareFN and
        // SetExtraColumnText count on this layout.
        row->SubItems()->Add(SizeText(entry.file_size, entry.is_folder));
        row->SubItems()->Add(DateTimeText(entry.write_time));
        const AnsiString name = entry.is_folder ? entry.file_name + "/" : entry.file_name;
        for (int k = 0; k < extra_columns; ++k)
            row->SubItems()->Add(OnGetExtraColumnText ? OnGetExtraColumnText(name, k)
                                                      : AnsiString());
    }
    filling = false;
    items->EndUpdate();
    const int n = items->Count();
    for (int i = 0; i < n; ++i) {
        TListItem* row = items->Item(i);
        // Both sides are in RowName's form, so a folder "a/" is not mistaken for a file "a".
        if (selected.Count() > 0 && selected.Contains(RowName(row))) row->SetSelected(true);
    }
    TListItem* focus = nullptr;
    if (!focused_name.IsEmpty())
        for (int i = 0; i < n; ++i)
            if (items->Item(i)->Caption() == focused_name) focus = items->Item(i);
    // When the focused name is gone, the focus stays at the same position or moves to the last
    // row: index 7 with 5 rows left gives row 4.
    if (!focus && focused_index >= 0 && n > 0)
        focus = items->Item(focused_index < n ? focused_index : n - 1);
    if (focus) {
        SetItemFocused(focus);
        if (focused_selected) focus->SetSelected(true);
    }
    // Asks for one report of the selection after the rebuild, in place of those suppressed during
    // it.
    selection_timer->SetEnabled(true);
}

AnsiString IExplorer::SizeText(long long size, bool is_folder) {
    // A folder's size above 0 counts one byte less: 1 shows as "0 KB", and 1025 as "1 KB".
    if (is_folder && size > 0) --size;
    // Rounds down to whole kilobytes, except that 1 to 1023 bytes show as 1 KB, so that a file
    // with contents does not look empty.
    long long kb = size > 0 ? size / 1024 : 0;
    if (size > 0 && kb == 0) kb = 1;
    std::string digits = std::to_string(kb);
    std::string text;
    const int n = static_cast<int>(digits.size());
    for (int i = 0; i < n; ++i) {
        // A comma goes before each group of three digits counted from the right: for 1234567 (n =
        // 7) at i = 1 and i = 4, giving "1,234,567". The test i > 0 avoids a leading comma when n
        // is a multiple of 3.
        if (i > 0 && (n - i) % 3 == 0) text += ',';
        text += digits[static_cast<std::size_t>(i)];
    }
    return AnsiString(text + " KB");
}

AnsiString IExplorer::DateTimeText(long long time) {
    TimeTextCache& cache = time_text_cache;
    // Neighbouring rows with the same time reuse the last text, which spares the conversion and
    // formatting.
    if (cache.function == localtime_function && cache.time == time) return cache.text;
    AnsiString text;
    rtl_tm fields{};
    if (localtime_function && localtime_function(static_cast<time_t>(time), &fields)) {
        try {
            // A leap second shows as the last second of its minute.
            const int second = fields.tm_sec > 59 ? 59 : fields.tm_sec;
            // The C fields count years from 1900 and months from 0: tm_year 124 and tm_mon 0 mean
            // January 2024.
            TDateTime value = EncodeDate(fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday);
            value += EncodeTime(fields.tm_hour, fields.tm_min, second, 0);
            text = DateToStr(value) + " " + TimeToStr(value);
        } catch (const EConvertError&) {
            // A date or time outside the encodable range shows as an empty cell instead of
            // breaking off the filling of the list.
            text = AnsiString();
        }
    }
    // Failures are stored as well, so a time that cannot be converted is not tried again for the
    // next row.
    cache.function = localtime_function;
    cache.time = time;
    cache.text = text;
    return text;
}

// --- change handling ----------------------------------------------------------------------

void IExplorer::ListChange(TObject*, TListItem*, TItemChange) {
    // Selecting a range changes many rows one by one; the timer turns the burst into one report.
    if (!filling) selection_timer->SetEnabled(true);
}

void IExplorer::SelectionChanged() {
    selection_timer->SetEnabled(true);
}

void IExplorer::OnChangeTimer(TObject*) {
    // A TTimer repeats until it is disabled. Stopping it before the report also lets a handler
    // that changes the selection arm it again.
    selection_timer->SetEnabled(false);
    ListChangeDo();
}

void IExplorer::ListChangeDo() {
    if (!OnSelectItem) return;
    TListItem* row = Selected();
    OnSelectItem(row ? RowName(row) : AnsiString());
}

void IExplorer::DirChange(TObject*, AnsiString) {
    // Later changes do not push the wait back, so a folder that changes all the time is still
    // rescanned about once a second.
    if (scan_timer->Enabled()) return;
    scan_timer->SetInterval(1000);
    scan_timer->SetEnabled(true);
}

void IExplorer::ScanSoon() {
    // Stopped first, so that a longer wait already running is replaced by the short one.
    scan_timer->SetEnabled(false);
    scan_timer->SetInterval(1);
    scan_timer->SetEnabled(true);
}

void IExplorer::OnTimer(TObject*) {
    scan_timer->SetEnabled(false);
    // A rescan could remove the row whose name is being typed, so it is put off by another second
    // until the editing ends.
    if (editing_label) {
        scan_timer->SetInterval(1000);
        scan_timer->SetEnabled(true);
        return;
    }
    ScanFolder(false);
}

// --- rows ---------------------------------------------------------------------------------

FileEntry* IExplorer::EntryOf(TListItem* item) {
    if (!item) return nullptr;
    const auto index = reinterpret_cast<std::intptr_t>(item->Data());
    // The rows may still hold indexes from before file_entries was replaced, so the range is
    // checked. The pointer given is good only until the entries change again.
    if (index < 0 || index >= file_entries.Count()) return nullptr;
    return &file_entries.Item(static_cast<int>(index));
}

AnsiString IExplorer::RowName(TListItem* item) {
    FileEntry* entry = EntryOf(item);
    if (!entry) return item ? item->Caption() : AnsiString();
    return entry->is_folder ? entry->file_name + "/" : entry->file_name;
}

AnsiString IExplorer::GetFocusedFile() {
    FileEntry* entry = EntryOf(ItemFocused());
    return entry ? entry->file_name : AnsiString();
}

int IExplorer::GetFocusedIndex() {
    TListItem* focused = ItemFocused();
    return focused ? focused->Index() : -1;
}

AnsiString IExplorer::GetFocusedFileWithOffset() {
    const AnsiString name = GetFocusedFile();
    return name.IsEmpty() ? AnsiString() : GetOffSetName(name);
}

AList<AnsiString> IExplorer::GetSelectedFiles() {
    AList<AnsiString> names;
    for (int i = 0; i < Items()->Count(); ++i) {
        TListItem* row = Items()->Item(i);
        if (row->Selected()) names.Add(RowName(row));
    }
    return names;
}

void IExplorer::SetSelectedFiles(AList<AnsiString> names) {
    for (int i = 0; i < Items()->Count(); ++i) {
        TListItem* row = Items()->Item(i);
        FileEntry* entry = EntryOf(row);
        // The names make up the whole new selection: a row not among them is deselected.
        row->SetSelected(entry && names.Contains(entry->file_name));
    }
}

AnsiString IExplorer::GetFileAt(TPoint point, bool& is_folder) {
    // Set first, so the caller has a defined value when there is no row at the point.
    is_folder = false;
    FileEntry* entry = EntryOf(GetItemAt(point.x, point.y));
    if (!entry) return AnsiString();
    is_folder = entry->is_folder;
    return entry->file_name;
}

AnsiString IExplorer::GetOffSetName(AnsiString name) {
    // Joined with a backslash: "sub" and "a.txt" give "sub\a.txt". UpClick looks for both
    // separators and so can take such names apart.
    return offset_name.IsEmpty() ? name : offset_name + "\\" + name;
}

int IExplorer::FindItemIndex(AnsiString name) {
    TListItems* items = Items();
    const int n = items->Count();
    auto matches = [&](int i) {
        FileEntry* entry = EntryOf(items->Item(i));
        return entry && entry->file_name == name;
    };
    // The last row found is tried first, which makes repeated calls for one file cheap. It is a
    // mere hint: sorting or refilling may have moved the row, so its name is compared again.
    if (last_found_row >= 0 && last_found_row < n && matches(last_found_row)) return last_found_row;
    for (int i = 0; i < n; ++i)
        if (matches(i)) {
            last_found_row = i;
            return i;
        }
    return -1;
}

void IExplorer::RedrawItem(AnsiString name) {
    const int i = FindItemIndex(name);
    if (i >= 0) UpdateItems(i, i);
}

void IExplorer::SetExtraColumnText(AnsiString name, int column, AnsiString text) {
    const int i = FindItemIndex(name);
    if (i < 0) return;
    TListItem* row = Items()->Item(i);
    TStrings* subs = row->SubItems();
    bool changed = false;
    auto put = [&](int k, const AnsiString& value) {
        // Extra column 0 is subitem 2, behind size and date. Missing subitems are added empty up
        // to the wanted one, and an equal value leaves the row without a redraw.
        const int sub = k + 2;
        while (subs->Count() <= sub)
            subs->Add(AnsiString());
        if (subs->Get(sub) == value) return;
        subs->Put(sub, value);
        changed = true;
    };
    // With a text callback the row's other extra columns are refreshed too, and the given column
    // takes the text passed in. Without one, only a column the row already has is set: with 4
    // subitems, columns 0 and 1.
    if (OnGetExtraColumnText) {
        const AnsiString row_name = RowName(row);
        for (int k = 0; k < extra_columns; ++k)
            put(k, k == column ? text : OnGetExtraColumnText(row_name, k));
    } else if (column >= 0 && column < subs->Count() - 2) {
        put(column, text);
    }
    if (changed) UpdateItems(i, i);
}

void IExplorer::EditItem(AnsiString name) {
    const int i = FindItemIndex(name);
    if (i < 0) return;
    // The list view edits a label only while it has the focus.
    if (CanFocus()) SetFocus();
    TListItem* row = Items()->Item(i);
    SetItemFocused(row);
    row->EditCaption();
}

// --- opening and renaming -----------------------------------------------------------------

bool IExplorer::MyShellExecute(AnsiString path, bool open_as) {
    SHELLEXECUTEINFOA info{};
    info.cbSize = sizeof info;
    // A null verb asks for the file type's default action.
    info.lpVerb = open_as ? "openas" : nullptr;
    info.lpFile = path.c_str();
    info.nShow = SW_SHOW;
    ShellExecuteExA(&info);
    return reinterpret_cast<std::intptr_t>(info.hInstApp) >= 32;
}

void IExplorer::ListDblClick(TObject*) {
    for (int i = 0; i < Items()->Count(); ++i) {
        TListItem* row = Items()->Item(i);
        // Opens the first selected row that has an entry, which need not be the row under the
        // mouse.
        if (!row->Selected() || !EntryOf(row)) continue;
        DblClickIndex(static_cast<int>(reinterpret_cast<std::intptr_t>(row->Data())));
        return;
    }
}

// The index counts in file_entries, not in the sorted rows.
void IExplorer::DblClickIndex(int index) {
    if (index < 0 || index >= file_entries.Count()) return;
    // Copied: changing folder replaces the entries.
    const FileEntry entry = file_entries.Item(index);
    if (offset_mode) {
        const AnsiString path = GetOffSetName(entry.file_name);
        if (entry.is_folder) {
            // Recorded before SetFolder overwrites offset_name, so that the back button returns
            // here.
            back_history.Add(offset_name);
            SetFolder(path);
        } else if (OnExecute) {
            OnExecute(path);
        }
        return;
    }
    // The root already ends in a separator: "/" and "etc" give "/etc", not "//etc".
    const AnsiString path = shown_folder + (shown_folder == "/" ? "" : "/") + entry.file_name;
    if (entry.is_folder) {
        back_history.Add(shown_folder);
        SetFolder(path);
    } else {
        MyShellExecute(path, false);
    }
}

void IExplorer::RenameFailed(const AnsiString& old_name, const AnsiString& new_name,
                             const AnsiString& reason) {
    if (OnRenameFailed) OnRenameFailed(old_name, new_name, reason);
}

// What is left in text becomes the row's caption, so a refused or failed rename puts the old name
// back there. The wanted name is copied beforehand, as the report still needs it.
void IExplorer::IOnEdited(TObject*, TListItem* item, AnsiString& text) {
    FileEntry* entry = EntryOf(item);
    if (!entry) return;
    const AnsiString old_name = entry->file_name;
    if (text == old_name) return;
    const AnsiString refused = BadNameReason(text);
    if (!refused.IsEmpty()) {
        const AnsiString wanted = text;
        text = old_name;
        RenameFailed(old_name, wanted, refused);
        return;
    }
    if (offset_mode) {
        // An owner without OnRenameEntry accepts the new name as it is.
        const bool accepted =
            !OnRenameEntry ||
            OnRenameEntry(GetOffSetName(old_name), GetOffSetName(text), entry->is_folder);
        // The owner may have rescanned meanwhile: the entry is looked up again.
        entry = EntryOf(item);
        if (accepted && entry)
            entry->file_name = text;
        else
            text = old_name;
        return;
    }
    const AnsiString folder = shown_folder + (shown_folder == "/" ? "" : "/");
    if (MoveFileA((folder + old_name).c_str(), (folder + text).c_str())) {
        // The entry takes the new name at once, so it agrees with the caption until the rescan.
        entry->file_name = text;
        ScanSoon();
        return;
    }
    // Read straight after the failed move, before other calls can change the last error.
    const AnsiString reason = LastErrorText();
    const AnsiString wanted = text;
    text = old_name;
    RenameFailed(old_name, wanted, reason);
}

// --- order --------------------------------------------------------------------------------

void IExplorer::CompareFN(TObject*, TListItem* a, TListItem* b, int, int& compare) {
    // Rows without an entry compare as equal.
    compare = 0;
    const FileEntry* one = EntryOf(a);
    const FileEntry* two = EntryOf(b);
    if (!one || !two) return;
    // With sort_up set s is -1, and the operands below are swapped: for "a" and "b" the comparison
    // of "b" with "a" gives 1, times -1 is -1, so "a" comes first. Folders then stand before
    // files, and with sort_up off after them.
    const int s = sort_up ? -1 : 1;
    switch (sort_column) {
    case 0:
        if (one->is_folder != two->is_folder)
            compare = two->is_folder ? -s : s;
        else
            compare = s * CompareFolded(two->file_name, one->file_name);
        return;
    case 1:
        compare = s * Sign(two->file_size, one->file_size);
        return;
    case 2:
        compare = s * Sign(two->write_time, one->write_time);
        return;
    default:
        break;
    }
    if (sort_column < 3 || sort_column >= 3 + extra_columns) return;
    // Column 0 is the caption, so column 3, the first extra one, is subitem 2.
    const int sub = sort_column - 1;
    TStrings* subs_a = a->SubItems();
    TStrings* subs_b = b->SubItems();
    // A row that has no such subitem yet compares as an empty text.
    const AnsiString text1 = sub < subs_a->Count() ? subs_a->Get(sub) : AnsiString();
    const AnsiString text2 = sub < subs_b->Count() ? subs_b->Get(sub) : AnsiString();
    int result = CompareFolded(text1, text2);
    // The result is preset with the folded text order, which a handler finds when it is called.
    if (OnCompareExtraColumnText)
        OnCompareExtraColumnText(RowName(a), RowName(b), text1, text2, sort_column - 3, result);
    compare = result * s;
}

// --- icons --------------------------------------------------------------------------------

int IExplorer::GetImageIndex(AnsiString path) {
    const int n = path.Length();
    // The key is the last four characters: "readme.txt" has 10, and those from the 7th on are
    // ".txt". Paths of up to 3 characters share the key ".".
    const AnsiString key = n <= 3 ? AnsiString(".") : path.SubString(n - 3, 4);
    // Programs and icon files carry their own pictures, so the file itself is asked and the answer
    // is not cached. When that fails or the path is too long, the general icon of the key is used.
    if (key == ".exe" || key == ".ico") {
        int index = -1;
        if (n > kMaxPath)
            emsg("Icon of a file not asked for, its path is longer than %d bytes: %.80s...",
                 kMaxPath, path.c_str());
        else if (AskShellIcon(path, false, false, index))
            return index;
    }
    for (int i = 0; i < icon_cache.Count(); ++i)
        if (icon_cache.Item(i).key_text == key) return icon_cache.Item(i).int_value;
    int index = -1;
    // A failure is not cached, so the shell is asked again for the next such file.
    if (!AskShellIcon(key, true, false, index)) return -1;
    icon_cache.Add(StringIntPair{key, index});
    return index;
}
