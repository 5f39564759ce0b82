// The system dialogs and their filters (see dialogs.h).
#include "runtime/dialogs.h"

#include "runtime/trace.h"

#include "baselib/bounded.h"
#include "foundation/fileops.h"
#include "foundation/format.h"
#include "foundation/osversion.h"
#include "foundation/paths.h"
#include "runtime/translate.h"
#include "platform/vcl/commdlg.h"
#include "platform/vcl/controls.h"
#include "platform/win/wndmgr.h"
#include "runtime/confirm.h"
#include "runtime/desktop.h"
#include "runtime/log.h"

#include <cstring>

namespace {

// Runs the system's file, folder and colour dialogs by filling the record each one expects and
// turning what comes back into strings, a list or a flag. The open variants all pass through
// MyOpenDialog3 and the save variants through MySaveDialogWithFilter; both take their file types
// from lists that add_filter assembles in scratch buffers. The open dialog also calls
// GetOpenFileNameHook while it starts, which places it on the screen. File names travel through
// static buffers, so each call must set up its buffer before showing the dialog and copy the
// result out before the next call.
constexpr int kFilterLimit = 1000;
constexpr int kFileBuffer = 10000;
constexpr DWORD kOpenRecordSize = 88;
constexpr DWORD kOldOpenRecordSize = 76;
constexpr DWORD kColorRecordSize = 36;

// ChooseColor reads and writes this array in place through lpCustColors, which requires exactly 16
// entries.
COLORREF custom_colours[16] = {};

HWND OwnerWindow(TWinControl* owner) {
    QM_TRACE();
    return owner ? owner->Handle() : nullptr;
}

} // namespace

void add_filter(char* start, char** cursor, AnsiString name, AnsiString pattern) {
    QM_TRACE();
    const int n = name.Length();
    const int p = pattern.Length();
    const int used = static_cast<int>(*cursor - start);
    // The 4 covers the zeros with a byte to spare. The largest sum accepted is 999, which puts the
    // closing zero at offset 997. A dropped pair leaves the cursor where it was, so a shorter one
    // can still follow.
    if (used + n + p + 4 >= kFilterLimit) return;
    ncpy(*cursor, name.c_str(), n);
    // Offset n is left for the name's zero. For "All Files" and "*" the pattern starts at offset
    // 10 and the cursor moves on by 12, onto the closing zero, which the next pair then
    // overwrites.
    ncpy(*cursor + n + 1, pattern.c_str(), p);
    *cursor += n + p + 2;
    **cursor = 0;
}

// The order of pairs matters: the records leave nFilterIndex at zero, so the dialog starts with
// the first pair. Here that is every file, while the sound, image and custom lists put their
// special type first.
char* open_filters() {
    QM_TRACE();
    char* start = get_tmp_bf();
    char* cursor = start;
    add_filter(start, &cursor, alang_get("All Files"), "*");
    add_filter(start, &cursor, alang_get("Text Files"), "*.txt");
    add_filter(start, &cursor, alang_get("Html Files"), "*.html;*.htm");
    add_filter(start, &cursor, alang_get("Image Files"), "*.gif;*.jpg;*.bmp");
    return start;
}

char* sound_filters() {
    QM_TRACE();
    char* start = get_tmp_bf();
    char* cursor = start;
    add_filter(start, &cursor, alang_get("Sound Files"), "*.wav");
    add_filter(start, &cursor, alang_get("All Files"), "*");
    return start;
}

char* image_filters() {
    QM_TRACE();
    char* start = get_tmp_bf();
    char* cursor = start;
    add_filter(start, &cursor, alang_get("Image Files"), "*.jpg;*.gif;*.bmp");
    add_filter(start, &cursor, alang_get("All Files"), "*");
    return start;
}

char* custom_filters(AnsiString name, AnsiString pattern) {
    QM_TRACE();
    char* start = get_tmp_bf();
    char* cursor = start;
    add_filter(start, &cursor, name, pattern);
    add_filter(start, &cursor, alang_get("All Files"), "*");
    return start;
}

AList<AnsiString> MyOpenDialog3(TWinControl* owner, AnsiString path, bool sound, bool image,
                                bool multiple, AnsiString filter_name, AnsiString filter_pattern) {
    QM_TRACE();
    AList<AnsiString> result;
    OPENFILENAME record;
    std::memset(&record, 0, sizeof record);
    record.lStructSize = kOpenRecordSize;
    imsg("OPENFILENAMEsz=%d", (int)record.lStructSize);
    record.hwndOwner = OwnerWindow(owner);
    // The record keeps a bare pointer into this string, so it has to stay alive and unchanged
    // until GetOpenFileName returns.
    AnsiString folder = lib_dir(path);
    if (folder.IsEmpty() && (sound || image)) folder = GetPath();
    if (!folder.IsEmpty()) record.lpstrInitialDir = folder.c_str();
    static char file[kFileBuffer];
    // The buffer is static and still holds the previous choice, which the dialog would otherwise
    // propose as the file name.
    file[0] = 0;
    record.lpstrFile = file;
    record.nMaxFile = kFileBuffer - 1;
    record.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    if (multiple) record.Flags |= OFN_EXPLORER | OFN_ALLOWMULTISELECT;
    // Explorer style makes the system send the hook CDN_INITDONE, on which the centring depends.
    // With a hook installed, resizing has to be asked for explicitly.
    record.Flags |= OFN_ENABLESIZING | OFN_EXPLORER | OFN_ENABLEHOOK;
    record.lpfnHook = GetOpenFileNameHook;
    // Image wins when both flags are set, and a named custom filter replaces whichever list was
    // picked here.
    record.lpstrFilter = image ? image_filters() : sound ? sound_filters() : open_filters();
    if (!filter_name.IsEmpty()) record.lpstrFilter = custom_filters(filter_name, filter_pattern);
    // Systems before Windows 2000 know a shorter record and reject a size they do not recognise.
    if (!Is_Win_2000_or_later()) record.lStructSize = kOldOpenRecordSize;
    if (!GetOpenFileName(&record)) return result;

    const char* first = file;
    const char* next = first + std::strlen(first) + 1;
    // Several files come back as the folder, then the bare names, each ending in a zero, with an
    // empty string last. One file comes back as a full path with nothing behind it, even in
    // multiple mode. In single mode the bytes behind the path are not consulted.
    if (!multiple || *next == 0) {
        result.Add(first);
        return result;
    }
    AnsiString dir = first;
    dir = LibAddTrailingPathSep(dir); // a root keeps its single separator
    // With the folder C:\docs followed by a.txt and b.txt, this adds C:\docs\a.txt and
    // C:\docs\b.txt, stopping at the empty string.
    for (; *next; next += std::strlen(next) + 1)
        result.Add(dir + next);
    return result;
}

AnsiString MyOpenDialog2(TWinControl* owner, AnsiString path, bool sound, bool image) {
    QM_TRACE();
    AList<AnsiString> files = MyOpenDialog3(owner, path, sound, image, false, "", "");
    return files.Count() ? files.Item(0) : AnsiString();
}

AnsiString MyOpenDialogWithFilter(TWinControl* owner, AnsiString path, AnsiString filter_name,
                                  AnsiString filter_pattern) {
    QM_TRACE();
    AList<AnsiString> files =
        MyOpenDialog3(owner, path, false, false, false, filter_name, filter_pattern);
    return files.Count() ? files.Item(0) : AnsiString();
}

UINT_PTR GetOpenFileNameHook(HWND dialog, UINT message, WPARAM, LPARAM lparam) {
    QM_TRACE();
    // The record arrives with WM_INITDIALOG; its owner is the reference for centring.
    static HWND owner = nullptr;
    if (message == WM_INITDIALOG) {
        // Set afresh for each dialog, to null if need be, so that a later CDN_INITDONE cannot
        // centre on the owner of an earlier dialog.
        owner = lparam ? reinterpret_cast<const OPENFILENAME*>(lparam)->hwndOwner : nullptr;
        SetForegroundWindow(GetParent(dialog));
    } else if (message == WM_NOTIFY && lparam &&
               reinterpret_cast<NMHDR*>(lparam)->code == CDN_INITDONE) {
        // For an Explorer-style dialog the hook receives a child window; the visible dialog is its
        // parent, and that is what must move.
        HWND top = GetParent(dialog) ? GetParent(dialog) : dialog;
        RECT ref = {};
        RECT own = {};
        if (!(owner && GetWindowRect(owner, &ref))) ref = GetDesktopDimensions();
        GetWindowRect(top, &own);
        const int width = own.right - own.left;
        const int height = own.bottom - own.top;
        // Integer division drops the fraction toward zero. A dialog larger than the reference gets
        // a negative offset and overhangs on both sides; it is not pulled back onto the screen.
        const int x = ref.left + ((ref.right - ref.left) - width) / 2;
        const int y = ref.top + ((ref.bottom - ref.top) - height) / 2;
        SetWindowPos(top, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOOWNERZORDER);
    }
    return 0;
}

AnsiString MySaveDialogWithFilter(TWinControl* owner, AnsiString path,
                                  const char* default_extension, AnsiString filter_name,
                                  AnsiString filter_pattern) {
    QM_TRACE();
    OPENFILENAME record;
    std::memset(&record, 0, sizeof record);
    record.lStructSize = kOpenRecordSize;
    // A hidden owner is left out, unlike in the other dialogs, which pass on the handle of any
    // owner given.
    if (owner && owner->Visible()) record.hwndOwner = owner->Handle();
    static char file[kFileBuffer];
    ncpy_long(file, path.c_str(), kFileBuffer - 1);
    record.lpstrFile = file;
    record.nMaxFile = kFileBuffer - 1;
    record.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    record.lpstrDefExt = default_extension;
    if (!filter_name.IsEmpty()) record.lpstrFilter = custom_filters(filter_name, filter_pattern);
    if (!GetSaveFileName(&record)) return "";

    char folder[1000];
    // The folder is cut out of a copy because the buffer itself is returned as the result.
    ncpy_long(folder, file, 999);
    char* slash = std::strrchr(folder, '\\');
    char* other = std::strrchr(folder, '/');
    if (other > slash) slash = other;
    // Skips paths without a folder to check: in C:\a.txt the separator follows a colon, and in
    // \a.txt it is the first character. For C:\new\out.csv the folder C:\new is tested.
    if (slash && slash - folder >= 2 && slash[-1] != ':') {
        *slash = 0;
        if (!lib_dir_exists(folder)) {
            int choice = ShowConfirmOKFirst(
                nullptr,
                alang_getf("The folder (%s) does not exist. Do you want to create it?", folder),
                alang_get("OK"), alang_get("Cancel"));
            // After OK the path is returned although its folder is still absent, so the caller
            // must be prepared for that.
            if (choice != 1) return "";
        }
    }
    return file;
}

AnsiString MySaveDialog(TWinControl* owner, AnsiString path, const char* default_extension) {
    QM_TRACE();
    return MySaveDialogWithFilter(owner, path, default_extension, "", "");
}

AnsiString MyChooseFolderDialog(TWinControl* owner, AnsiString, AnsiString prompt) {
    QM_TRACE();
    LPMALLOC allocator = nullptr;
    if (SHGetMalloc(&allocator) != S_OK || !allocator) return "";
    // Receives the display name of the chosen folder, which is not used; the path comes from the
    // item list instead.
    char name[260] = {};
    BROWSEINFO browse;
    std::memset(&browse, 0, sizeof browse);
    browse.hwndOwner = OwnerWindow(owner);
    browse.pszDisplayName = name;
    browse.lpszTitle = prompt.c_str();
    browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE;
    AnsiString result;
    LPITEMIDLIST item = SHBrowseForFolder(&browse);
    if (item) {
        result = AnsiString(qm::ItemListPath(item));
        // The shell allocated the item list, so it goes back to the shell's allocator, after the
        // path has been read and before the allocator is released.
        allocator->Free(item);
    }
    allocator->Release();
    return result;
}

bool MyColorDialog(TWinControl* owner, int& colour) {
    QM_TRACE();
    CHOOSECOLOR record;
    std::memset(&record, 0, sizeof record);
    record.lStructSize = kColorRecordSize;
    record.hwndOwner = OwnerWindow(owner);
    // CC_RGBINIT makes the dialog start from this value. The caller's variable is written only
    // after the dialog succeeds.
    record.rgbResult = static_cast<COLORREF>(colour);
    record.lpCustColors = custom_colours;
    record.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ANYCOLOR;
    if (!ChooseColor(&record)) return false;
    colour = static_cast<int>(record.rgbResult);
    return true;
}
