// Existence, folder creation, error texts, folder operations with a message and the
// temporary-file list (see fileops.h).
#include "foundation/fileops.h"

#include "runtime/trace.h"

#include "foundation/format.h"
#include "foundation/paths.h"
#include "platform/rtl/rtl.h"
#include "platform/win/errors.h"
#include "runtime/alist.h"
#include "runtime/log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Null until LibSetMessageShower is called; ShowMessage then writes to the log instead.
LibMessageShower message_shower = nullptr;

// The list is built on the first call, so it is ready for use however early that call comes.
AList<AnsiString>& TempFiles() {
    QM_TRACE();
    static AList<AnsiString> list;
    return list;
}

// The log call passes the message as an argument of "%s", so a percent sign in a path is not read
// as a format.
void ShowMessage(const AnsiString& message) {
    QM_TRACE();
    if (message_shower)
        message_shower(message);
    else
        emsg("%s", message.c_str());
}

} // namespace

// Null is ruled out before rtl_stat is called. Any failure of rtl_stat counts as not existing.
int lib_exists(const char* path) {
    QM_TRACE();
    rtl_stat_t status;
    return path && rtl_stat(path, &status) == 0 ? 1 : 0;
}

bool LibExists(AnsiString path) {
    QM_TRACE();
    return lib_exists(path.c_str()) != 0;
}

int lib_is_dir(const char* path) {
    QM_TRACE();
    rtl_stat_t status;
    if (!path || rtl_stat(path, &status) != 0) return 0;
    return (status.mode & RTL_S_IFDIR) ? 1 : 0;
}

int lib_dir_exists(const char* path) {
    QM_TRACE();
    return lib_is_dir(path);
}

// Not the negation of lib_is_dir: for a null path or one that cannot be examined both give 0.
int lib_is_file(const char* path) {
    QM_TRACE();
    rtl_stat_t status;
    if (!path || rtl_stat(path, &status) != 0) return 0;
    return (status.mode & RTL_S_IFDIR) ? 0 : 1;
}

bool LibIsFile(AnsiString path) {
    QM_TRACE();
    return lib_is_file(path.c_str()) != 0;
}

bool LibDirExists(AnsiString path) {
    QM_TRACE();
    return lib_dir_exists(LibRemoveTrailingPathSep(path).c_str()) != 0;
}

int lib_mkdir(const char* path) {
    QM_TRACE();
    char copy[1000];
    // Null becomes the empty text. The copy is needed because the steps below write into the path.
    std::snprintf(copy, sizeof(copy), "%s", path ? path : "");
    // Shorter paths name no folder to make, and the loop below starts at index 2, which would lie
    // beyond the end of an empty text.
    if (std::strlen(copy) < 2) return 1;
    // Most callers prepare a folder that is there already (a download into a shared folder,
    // a file beside others): one look at it spares a refused make of every folder above.
    char* last = std::strrchr(copy, '/');
    // Takes whichever separator stands later: in "ab/cd\f" that is the backslash, so the folder
    // looked at is "ab/cd".
    if (char* back = std::strrchr(copy, '\\'); back && (!last || back > last)) last = back;
    if (last && last > copy + 1) {
        // The separator is put back after the look, since the loop below needs the whole path
        // again.
        const char separator = *last;
        *last = 0;
        const bool there = lib_is_dir(copy) != 0;
        *last = separator;
        if (there) return 1;
    }
    // Cuts the path at each separator in turn, so parents are made before their children:
    // "/tmp/a/f" makes "/tmp", then "/tmp/a". No separator follows f, so it is not made.
    for (char* p = copy + 2; *p; p++) {
        if (*p != '/' && *p != '\\') continue;
        *p = 0;
        // The result is ignored because folders that exist already are refused here as well.
        rtl_mkdir(copy);
        *p = '/';
    }
    return 1;
}

int LibMkDirFor(AnsiString path) {
    QM_TRACE();
    return lib_mkdir(path.c_str());
}

int lib_mkdir_real(const char* folder) {
    QM_TRACE();
    char path[1000];
    // The added "/x" plays the file name that lib_mkdir leaves out, so "r1/r2" becomes "r1/r2/x"
    // and both folders are made.
    std::snprintf(path, sizeof(path), "%s/x", folder ? folder : "");
    return lib_mkdir(path);
}

int LibMkDirReal(AnsiString folder) {
    QM_TRACE();
    return lib_mkdir_real(folder.c_str());
}

// Call it directly after the failed call, before anything else can change errno.
AnsiString LibErrReason() {
    QM_TRACE();
    return AnsiString(std::strerror(errno));
}

AnsiString ErrorMessage(int code) {
    QM_TRACE();
    char text[1000];
    // Inserts are ignored because system texts may hold placeholders such as %1 and no arguments
    // are passed for them.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             DWORD(code), 0, text, sizeof(text), nullptr);
    return n ? AnsiString(text, int(n)) : AnsiString();
}

AnsiString LastError() {
    QM_TRACE();
    return ErrorMessage(int(GetLastError()));
}

void LibSetMessageShower(LibMessageShower shower) {
    QM_TRACE();
    message_shower = shower;
}

bool LibRemoveDirWithErrorMessage(AnsiString folder) {
    QM_TRACE();
    if (rtl_rmdir(folder.c_str()) == 0) return true;
    // Fetched before the message is built and shown, as those calls may change errno.
    AnsiString reason = LibErrReason();
    ShowMessage(alang_getf("Failed to remove \"%s\".", folder.c_str()) + reason);
    return false;
}

bool LibRenameWithErrorMessage(AnsiString from, AnsiString to) {
    QM_TRACE();
    if (rtl_rename(from.c_str(), to.c_str()) == 0) return true;
    // Taken first for the same reason as in LibRemoveDirWithErrorMessage.
    AnsiString reason = LibErrReason();
    ShowMessage(alang_getf("Failed to rename \"%s\" to \"%s\".", from.c_str(), to.c_str()) +
                reason);
    return false;
}

void RemoveFile(AnsiString path) {
    QM_TRACE();
    rtl_unlink(path.c_str());
}

void LibAddTempFile(AnsiString path) {
    QM_TRACE();
    TempFiles().AddUnique(path);
}

void LibRemoveTempFiles() {
    QM_TRACE();
    AList<AnsiString>& list = TempFiles();
    for (int i = 0; i < list.Count(); i++) {
        dmsg("delete [%s]", list.Item(i).c_str());
        // A file that is already gone or cannot be deleted does not stop the loop.
        rtl_unlink(list.Item(i).c_str());
    }
    // Without this a second call would delete files created later under the same names.
    list.SetCount(0);
}
