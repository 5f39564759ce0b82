// The shell's file operation, for the one use the program has: deleting into the recycle
// bin, which here is the desktop's trash as the freedesktop.org trash specification lays it
// out. Files and folders go to the home trash, $XDG_DATA_HOME/Trash (~/.local/share/Trash
// when the variable is unset): each item is moved to "files/<name>" and described by
// "info/<name>.trashinfo" ("[Trash Info]", the original path as an absolute, percent-encoded
// "Path=" and the local "DeletionDate=YYYY-MM-DDThh:mm:ss"), so that the desktop's trash
// tools list it and can put it back. A name already in the trash gets a number added
// ("a.txt" becomes "a.2.txt", "a.3.txt", ...).
//
// Where the layer departs from the API, and why:
//   - Only FO_DELETE with FOF_ALLOWUNDO exists: the program deletes nothing else through the
//     shell. Other operations, and a delete without FOF_ALLOWUNDO, fail with
//     ERROR_NOT_SUPPORTED and touch nothing.
//   - The owner window, the progress title and the confirmation flags are accepted and not
//     used: this shell never asks and shows no progress.
//   - The result is a system error code (ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED,
//     ERROR_NOT_SAME_DEVICE for an item on another file system than the trash...), not the
//     API's private DE_ numbers; 0 is success on both.
#pragma once

#include "platform/win/wintypes.h"

constexpr UINT FO_MOVE = 0x1;
constexpr UINT FO_COPY = 0x2;
constexpr UINT FO_DELETE = 0x3;
constexpr UINT FO_RENAME = 0x4;

using FILEOP_FLAGS = WORD;
constexpr FILEOP_FLAGS FOF_SILENT = 0x4;
constexpr FILEOP_FLAGS FOF_NOCONFIRMATION = 0x10;
constexpr FILEOP_FLAGS FOF_ALLOWUNDO = 0x40;

struct SHFILEOPSTRUCTA {
    HWND hwnd;
    UINT wFunc;
    LPCSTR pFrom; // paths, each ended by a zero byte, and one more zero byte after the last
    LPCSTR pTo;
    FILEOP_FLAGS fFlags;
    BOOL fAnyOperationsAborted; // TRUE when an item was left where it was
    LPVOID hNameMappings;
    LPCSTR lpszProgressTitle;
};
using LPSHFILEOPSTRUCTA = SHFILEOPSTRUCTA*;

// Moves every path of pFrom (either separator; relative ones from the current folder) to the
// trash, in order. An item that cannot be moved stays where it was, with nothing of it in
// the trash; the others are still moved. Gives 0 when all were moved, else the error of the
// first item that was not (and fAnyOperationsAborted TRUE).
int SHFileOperationA(LPSHFILEOPSTRUCTA operation);
inline int SHFileOperation(LPSHFILEOPSTRUCTA operation) {
    return SHFileOperationA(operation);
}

// The home trash folder this user's deletions go to (not created here).
const char* TrashFolder();
