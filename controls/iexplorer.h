// IExplorer: a file list in the style of a folder window, on the list view with saved column
// settings. It shows the entries of one folder with their size and modification time and any
// number of extra text columns that its owner fills; keeps a Back and Forward history and an
// Up button that never climbs above a top folder; watches the shown folder (with its
// sub-tree) and rescans it one second after a burst of changes; renames an entry in place;
// and opens an entry on double click (a folder is entered, a file opened by the desktop).
//
// Two modes. On disk (the default) the list reads and watches the folder itself. In offset
// mode the owner supplies every entry (OnGetFileList) for a folder named relative to the top
// folder (offset_name, its parts joined by '\'), handles renames (OnRenameEntry) and opening
// (OnExecute), and the list never touches the disk.
//
// The columns are the owner's: column 0 the name (the row caption), 1 the size, 2 the
// modification time, and 3 onward the extra columns (extra column k is sub-item k + 2). Each
// row's data value is the index of its entry in file_entries.
//
// Order (CompareFN, set as the list's comparison): by name ascending all folders come first,
// each group by name with ASCII letters folded; descending is the exact reverse. By size or
// by time, the whole 64-bit values are compared. An extra column compares its texts (folded)
// and lets the owner change the result (OnCompareExtraColumnText); its starting order is the
// reverse of the other columns' in the same direction.
//
// Renames never replace anything: a name that another entry of the folder already has is
// refused by the system (MoveFile does not replace), and a name that is empty, "." or "..",
// or holds '/' or '\' is refused before the disk is asked, in both modes, since it would name
// another folder's entry. A refused or failed rename leaves the row's old name and reports
// the reason through OnRenameFailed (the system's own text for a failure on disk).
//
// Sizes and times are 64-bit: files of 4 GiB and more and times past 2038 are shown and
// sorted whole. Paths are not held in fixed buffers; a folder whose path is longer than the
// system takes is not shown: SetFolder refuses it, and a scan that meets such a path is
// reported as not done (ScanFolder gives false) with a log line, never as an empty folder.
//
// Choices, and why:
//   - Paths on disk are joined with '/', and MyShellExecute hands its path over unchanged: a
//     backslash is an ordinary character of a file name here, so turning separators into
//     backslashes would name another file.
//   - The shell's icons are per type of file (the platform's files carry no icons of their
//     own), so a program or icon file shows its type's icon. A path longer than the system
//     takes is never looked up (logged); its row shows the icon of its name's ending.
//   - folder_icon is the icon of the Windows folder (the home folder here); when that cannot
//     be asked, the icon of any folder, asked without touching the disk (a path with a
//     drive letter would name nothing here).
//   - SetOffsetFolder in offset mode is SetFolder of the name alone, since SetFolder already
//     puts the top folder in front there (doing both would name the top folder twice).
//   - A folder path of "/" keeps its one '/' (it is the root here, not a trailing separator).
//
// User-interface thread only; the folder watcher's changes reach the list there.
#pragma once

#include <memory>

#include "controls/diskwatcher.h"
#include "controls/ilistview.h"
#include "platform/rtl/times.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/timers.h"
#include "runtime/alist.h"

// One listed file or folder. A folder's size is the size of its contents plus one (0 when
// not known); the time is the last write, in seconds since 1970.
struct FileEntry {
    AnsiString file_name;
    long long file_size = 0;
    bool is_folder = false;
    long long write_time = 0;
    bool operator==(const FileEntry& other) const {
        return file_name == other.file_name && file_size == other.file_size &&
               is_folder == other.is_folder && write_time == other.write_time;
    }
};

// The selection changed: the first selected row's name ("/" after a folder's), or "" when
// none is selected or the folder changed.
using TExplorerSelectEvent = Closure<void(AnsiString name)>;
// At every scan: entries that come first in the listing, for the folder offset_name; clearing
// scan_disk skips the disk listing.
using TExplorerFileListEvent = Closure<AList<FileEntry>(AnsiString offset_name, bool& scan_disk)>;
// For every name found on disk; false leaves it out.
using TExplorerScanFileEvent = Closure<bool(AnsiString name)>;
// Scan start and end hooks (the shared files window passes SetBusy and ClearBusy).
using TExplorerScanHook = void (*)();
// The text of extra column `column` (0-based) for a name ("/" after a folder's).
using TExplorerExtraTextEvent = Closure<AnsiString(AnsiString name, int column)>;
// May replace the result of comparing two rows in extra column `column`.
using TExplorerExtraCompareEvent =
    Closure<void(AnsiString name1, AnsiString name2, AnsiString text1, AnsiString text2, int column,
                 int& result)>;
// Offset mode: a file was double-clicked; path is GetOffSetName of its name.
using TExplorerExecuteEvent = Closure<void(AnsiString path)>;
// Offset mode: the user renamed an entry in place; true accepts.
using TExplorerRenameEvent =
    Closure<bool(AnsiString old_path, AnsiString new_path, bool is_folder)>;
// A rename was refused or failed; reason says why (the system's text for a failure on disk).
using TExplorerRenameFailedEvent =
    Closure<void(AnsiString old_name, AnsiString new_name, AnsiString reason)>;
// One entry of the icon cache: a file name's ending and its index in the shell's list.
struct StringIntPair {
    AnsiString key_text;
    int int_value = 0;
};

// Local time of a time in seconds since 1970 into out; out, or null when it cannot be
// converted (the run time's rtl_localtime by default).
using TExplorerLocalTime = rtl_tm* (*)(time_t time, rtl_tm* out);

class IExplorer : public IListView {
  public:
    // The longest folder path the system takes, in bytes.
    static constexpr int kMaxPath = 4095;

    explicit IExplorer(TComponent* owner);
    ~IExplorer() override;

    // Binds the history buttons (their clicks become BackClick, ForwardClick, UpClick) and
    // the path box, then updates the buttons' enabled state. Any may be null.
    void SetButtons(TButton* back, TButton* forward, TButton* up, TEdit* path);
    // Shows a folder (in offset mode: top_folder followed directly by folder), without one
    // trailing separator, watches it (on disk) and scans it. False, changing nothing, when
    // the path is longer than kMaxPath (logged); false also when the scan was not done
    // (ScanFolder), the folder then showing no rows.
    bool SetFolder(AnsiString folder);
    void SetTopFolder(AnsiString folder) { top_folder = folder; }
    // Shows the folder name below top_folder.
    bool SetOffsetFolder(AnsiString name);
    // Empties both histories and top_folder, then shows no folder.
    void XClear();

    void BackClick(TObject* sender);
    void ForwardClick(TObject* sender);
    void UpClick(TObject* sender);
    void BackAdd(AnsiString folder) { back_history.Add(folder); }
    void ForwardAdd(AnsiString folder) { forward_history.Add(folder); }
    // Back while back_history holds a folder, Forward while forward_history does, Up while
    // top_folder is shorter than shown_folder.
    void EnabledCheck();

    // Lists the folder again and rebuilds the rows when the listing changed, keeping the
    // focused row and the selection (new_folder forgets them). False when the folder could
    // not be listed because its path is longer than the system takes (logged; the rows are
    // left as they were, or emptied for a new folder); true otherwise, also for a folder that is
    // missing or may not be read, which lists only the owner's entries.
    bool ScanFolder(bool new_folder);
    // Rescans on the next pass of the message loop.
    void ScanSoon();

    // The focused row's entry name ("" for none), its row (-1), its offset name ("" for none).
    AnsiString GetFocusedFile();
    int GetFocusedIndex();
    AnsiString GetFocusedFileWithOffset();
    // The names of the selected rows in row order, "/" after folders.
    AList<AnsiString> GetSelectedFiles();
    // Selects exactly the rows whose entry name (without "/") is listed.
    void SetSelectedFiles(AList<AnsiString> names);
    // The entry under a point of the list (client coordinates); "" and false when none.
    AnsiString GetFileAt(TPoint point, bool& is_folder);
    // name when offset_name is empty, else offset_name, '\' and name.
    AnsiString GetOffSetName(AnsiString name);
    // The row whose entry name equals name exactly (the last hit is tried first); -1 for none.
    int FindItemIndex(AnsiString name);
    void RedrawItem(AnsiString name);
    // Sets an extra column's text of the row of name: with OnGetExtraColumnText every extra
    // column is recomputed and this one takes text; without it the one sub-item is replaced.
    // Changed rows are redrawn; nothing for a name without a row.
    void SetExtraColumnText(AnsiString name, int column, AnsiString text);
    // The double-click action on the first selected row: a folder is entered, a file opened
    // (in offset mode through OnExecute).
    void ListDblClick(TObject* sender);
    // Gives the list the focus and starts editing the name of the row of name.
    void EditItem(AnsiString name);
    void SelectionChanged();
    // Short date, a blank and long time of the local time (localtime_function); "" when the
    // time cannot be converted. The last text is kept for a repeated time.
    AnsiString DateTimeText(long long time);
    // Asks the desktop to open the path (open_as: the open-with choice, which the desktop
    // here does not offer, so that fails). True when it was handed over.
    bool MyShellExecute(AnsiString path, bool open_as);
    // The size text: kilobytes (at least 1 for a size above 0) with ',' between groups of
    // three digits and " KB"; a folder's stored size is one more than its contents.
    static AnsiString SizeText(long long size, bool is_folder);

    // The index of a file's icon in the shell's small icon list: by the path's last four
    // characters (the extension with its dot for three-letter extensions; "." for a path of
    // three characters or fewer), cached in icon_cache; ".exe" and ".ico" files are asked for
    // by their own path first. -1 when the shell gives no icon.
    int GetImageIndex(AnsiString path);
    // The row order (see the top of this file).
    void CompareFN(TObject* sender, TListItem* a, TListItem* b, int data, int& compare);

    AList<FileEntry> file_entries;
    AnsiString shown_folder;
    AnsiString top_folder;
    bool offset_mode = false;
    AnsiString offset_name;
    AList<AnsiString> back_history;
    AList<AnsiString> forward_history;
    int extra_columns = 0;
    TExplorerLocalTime localtime_function = rtl_localtime;
    bool filling = false;
    // File name endings and their icon indices, in the order they were first asked for.
    AList<StringIntPair> icon_cache;
    // The icon index of a folder.
    int folder_icon = -1;

    TExplorerSelectEvent OnSelectItem;
    TExplorerFileListEvent OnGetFileList;
    TExplorerScanFileEvent OnScanFile;
    TExplorerScanHook OnScanStart = nullptr;
    TExplorerScanHook OnScanEnd = nullptr;
    TExplorerExtraTextEvent OnGetExtraColumnText;
    TExplorerExtraCompareEvent OnCompareExtraColumnText;
    TExplorerExecuteEvent OnExecute;
    TExplorerRenameEvent OnRenameEntry;
    TExplorerRenameFailedEvent OnRenameFailed;

    // The timers, for the owner and tests to look at: the rescan (1000 ms after a change)
    // and the selection report (1 ms).
    TTimer* ScanTimer() { return scan_timer.get(); }
    TTimer* SelectionTimer() { return selection_timer.get(); }
    DiskWatcher* FolderWatcher() { return folder_watcher.get(); }
    // The list's small images: the shell's shared list, which this one never frees.
    TImageList* SystemImages() { return system_images.get(); }

  private:
    void FillListView(const AnsiString& focused_name, int focused_index, bool focused_selected,
                      const AList<AnsiString>& selected);
    void ListChange(TObject* sender, TListItem* item, TItemChange change);
    void ListChangeDo();
    void OnChangeTimer(TObject* sender);
    void OnTimer(TObject* sender);
    void DirChange(TObject* sender, AnsiString folder);
    void DblClickIndex(int index);
    void IOnEdited(TObject* sender, TListItem* item, AnsiString& text);
    void RenameFailed(const AnsiString& old_name, const AnsiString& new_name,
                      const AnsiString& reason);
    // The entry of a row, null when its data value is not an entry's index.
    FileEntry* EntryOf(TListItem* item);
    AnsiString RowName(TListItem* item);
    // The current folder as the histories keep it.
    AnsiString HistoryFolder() const { return offset_mode ? offset_name : shown_folder; }

    TButton* back_button = nullptr;
    TButton* forward_button = nullptr;
    TButton* up_button = nullptr;
    TEdit* path_edit = nullptr;
    std::unique_ptr<DiskWatcher> folder_watcher;
    std::unique_ptr<TTimer> scan_timer;
    std::unique_ptr<TTimer> selection_timer;
    std::unique_ptr<TImageList> system_images;
    int last_found_row = 0;
};
