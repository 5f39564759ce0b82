// The program folder and the path text helpers of paths.h.
#include "foundation/paths.h"
#include "platform/rtl/asciitext.h"

#include "runtime/trace.h"

#include "platform/rtl/rtl.h"
#include "platform/rtl/findfile.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Per-character helpers are not traced (see QM_UNTRACED).
QM_UNTRACED inline bool IsSep(char c) {
    return c == '\\' || c == '/';
}

// The position (0-based) of the last separator that is followed by at least one character,
// or -1.
QM_UNTRACED int LastInnerSep(const char* text, int length) {
    // Starting at length - 2 leaves a closing separator out: "a/b/" gives 1, not 3. Texts of
    // length 0 or 1 skip the loop and give -1.
    for (int i = length - 2; i >= 0; i--)
        if (IsSep(text[i])) return i;
    return -1;
}

// The position (0-based) of the '.' that starts the extension, or -1: the scan steps back
// from the last character while it is not '.', down to the first one.
int ExtensionDot(const AnsiString& name) {
    QM_TRACE();
    int length = name.Length();
    if (length == 0) return -1;
    const char* text = name.c_str();
    int i = length - 1;
    // Stops at index 0 without testing it, so the return line decides: ".txt" gives 0, "file"
    // gives -1.
    while (i > 0 && text[i] != '.')
        i--;
    return text[i] == '.' ? i : -1;
}

// Appends names relative to `folder`, each parent before what lies below it: "a", then "a\b". When
// the search can't start, `out` stays as it was.
void ListFolders(const std::string& folder, bool recursive, AList<AnsiString>& out) {
    QM_TRACE();
    std::string pattern = folder + "\\*";
    rtl_finddata_t entry;
    std::intptr_t handle = rtl_findfirst(pattern.c_str(), &entry);
    if (handle == -1) return;
    do {
        // Following "." or ".." would make the recursion list the same folder or climb to its
        // parent.
        if (std::strcmp(entry.name, ".") == 0 || std::strcmp(entry.name, "..") == 0) continue;
        if (!(entry.attrib & RTL_A_SUBDIR)) continue;
        out.Add(AnsiString(entry.name));
        if (recursive) {
            std::string name = entry.name;
            AList<AnsiString> below;
            ListFolders(folder + "\\" + name, true, below);
            for (int i = 0; i < below.Count(); i++)
                out.Add(AnsiString((name + "\\").c_str()) + below.Item(i));
        }
    } while (rtl_findnext(handle, &entry) == 0);
    rtl_findclose(handle);
}

} // namespace

// The folder keeps a closing '/', whatever separator stood there: "C:\app\q.exe" gives "C:\app/"
// and "q.exe". No sizes are passed, so each buffer must hold strlen(program) + 1 bytes; without a
// separator the whole text goes to `name`.
void SplitProgramPath(const char* program, char* folder, char* name) {
    QM_TRACE();
    int length = int(std::strlen(program));
    int sep = -1;
    for (int i = length - 1; i >= 1; i--) {
        if (IsSep(program[i])) {
            sep = i;
            break;
        }
    }
    if (sep < 0) {
        folder[0] = 0;
        std::strcpy(name, program);
        return;
    }
    std::memcpy(folder, program, size_t(sep));
    folder[sep] = '/';
    folder[sep + 1] = 0;
    std::strcpy(name, program + sep + 1);
}

void GetPathAndExe(char* folder, char* name) {
    QM_TRACE();
    SplitProgramPath(rtl_program_path(), folder, name);
}

namespace {

// The program folder (want_folder) or the program's file name, as GetPathAndExe gives them.
AnsiString ProgramPart(bool want_folder) {
    QM_TRACE();
    std::string program = rtl_program_path();
    std::string folder(program.size() + 2, '\0');
    std::string name(program.size() + 2, '\0');
    SplitProgramPath(program.c_str(), folder.data(), name.data());
    // Passing c_str() ends the result at the first zero byte; the strings themselves keep their
    // padded size.
    return AnsiString(want_folder ? folder.c_str() : name.c_str());
}

} // namespace

AnsiString GetPath() {
    QM_TRACE();
    return ProgramPart(true);
}

AnsiString GetExe() {
    QM_TRACE();
    return ProgramPart(false);
}

AnsiString PathFile(AnsiString name) {
    QM_TRACE();
    // Needs no separator in between, because a folder that isn't empty already ends in '/'.
    return GetPath() + name;
}

AnsiString lib_dir(AnsiString path) {
    QM_TRACE();
    // A closing separator counts here, unlike in LibPathNameOnly: "a/b/" gives "a/b", where that
    // one gives "a".
    int at = LastPos(path, '\\', '/');
    return at < 1 ? AnsiString() : path.SubString(1, at - 1);
}

// The result points into `path`, so it lives only as long as that buffer. After a closing
// separator it is the empty text at the end.
char* lib_file_name(char* path) {
    QM_TRACE();
    char* tail = path;
    for (char* p = path; *p; p++)
        if (IsSep(*p)) tail = p + 1;
    return tail;
}

// Positions are 1-based, as SubString takes them, and a miss is -1; callers test for less than 1.
int LastPos(AnsiString text, char c1, char c2) {
    QM_TRACE();
    const char* data = text.c_str();
    for (int i = text.Length(); i >= 1; i--)
        if (data[i - 1] == c1 || data[i - 1] == c2) return i;
    return -1;
}

// `path` is a copy, so the caller may pass the same string as an output. For "a/b" the position is
// 2, giving "a" and "b".
void PathSplit(AnsiString path, AnsiString& folder, AnsiString& name) {
    QM_TRACE();
    int at = LastPos(path, '\\', '/');
    if (at < 1) {
        folder = AnsiString();
        name = path;
        return;
    }
    folder = path.SubString(1, at - 1);
    name = path.SubString(at + 1, path.Length() - at);
}

AnsiString LibFileNameOnly(AnsiString path) {
    QM_TRACE();
    int at = LastInnerSep(path.c_str(), path.Length());
    // The position is 0-based: + 1 makes it 1-based and + 1 more steps past the separator. "a/bc"
    // gives 1, then SubString(3, 2), "bc"; a closing separator stays in the name.
    return at < 0 ? path : path.SubString(at + 2, path.Length() - at - 1);
}

AnsiString LibPathNameOnly(AnsiString path) {
    QM_TRACE();
    char copy[261];
    // Only the first 260 characters are kept, and the separator is searched for in that cut copy.
    std::snprintf(copy, sizeof(copy), "%s", path.c_str());
    int at = LastInnerSep(copy, int(std::strlen(copy)));
    if (at < 0) return AnsiString();
    copy[at] = 0;
    // A drive root keeps its backslash: "C:\x" gives "C:\", since "C:" alone means the drive's
    // current folder.
    if ((at == 1 || at == 2) && copy[at - 1] == ':') {
        copy[at] = '\\';
        copy[at + 1] = 0;
    }
    return AnsiString(copy);
}

AnsiString LibFirstFolderName(AnsiString path) {
    QM_TRACE();
    AnsiString forward = ToForwardSlash(path);
    int at = forward.Pos("/");
    // The separator is included: "a\b\c" gives "a/". Without one the whole text comes back.
    return at < 1 ? forward : forward.SubString(1, at);
}

// Changes the caller's buffer in place and returns the same pointer; ToForwardSlash leaves its
// argument alone.
char* to_forward_slash(char* text) {
    QM_TRACE();
    for (char* p = text; *p; p++)
        if (*p == '\\') *p = '/';
    return text;
}

namespace {
AnsiString Exchange(AnsiString text, char from, char to) {
    QM_TRACE();
    std::string copy(text.c_str(), size_t(text.Length()));
    for (char& c : copy)
        if (c == from) c = to;
    return AnsiString(copy.data(), int(copy.size()));
}
} // namespace

AnsiString ToForwardSlash(AnsiString text) {
    QM_TRACE();
    return Exchange(text, '\\', '/');
}

AnsiString ToBackSlash(AnsiString text) {
    QM_TRACE();
    return Exchange(text, '/', '\\');
}

AnsiString LibRemoveTrailingPathSep(AnsiString path) {
    QM_TRACE();
    int length = path.Length();
    const char* text = path.c_str();
    // Removes one separator at most, and keeps a lone "/" and a drive root such as "C:\".
    if (length > 1 && IsSep(text[length - 1]) && (length > 3 || text[length - 2] != ':'))
        return path.SubString(1, length - 1);
    return path;
}

AnsiString LibAddTrailingPathSep(AnsiString path) {
    QM_TRACE();
    int length = path.Length();
    // An empty path stays empty; adding "/" would turn it into the root.
    if (length == 0 || IsSep(path.c_str()[length - 1])) return path;
    return path + "/";
}

AnsiString LibPathNameCombine(AnsiString folder, AnsiString name) {
    QM_TRACE();
    if (folder.Length() == 0) return name;
    return LibAddTrailingPathSep(folder) + name;
}

AnsiString LibGetExtension(AnsiString name) {
    QM_TRACE();
    int dot = ExtensionDot(name);
    // The dot is kept: "a.txt" has it at 1, so SubString(2, 4) gives ".txt".
    return dot < 0 ? AnsiString() : name.SubString(dot + 1, name.Length() - dot);
}

// Unlike LibGetExtension, leaves the dot out of both parts: "a.txt" gives "a" and "txt". "a."
// still returns true, with an empty extension.
bool LibSplitNameExtension(AnsiString name, AnsiString& base, AnsiString& extension) {
    QM_TRACE();
    int dot = ExtensionDot(name);
    if (dot < 0) {
        base = name;
        extension = AnsiString();
        return false;
    }
    AnsiString whole = name;
    base = whole.SubString(1, dot);
    extension = whole.SubString(dot + 2, whole.Length() - dot - 1);
    return true;
}

AList<AnsiString> GetFolderList(AnsiString folder, bool recursive) {
    QM_TRACE();
    AList<AnsiString> list;
    ListFolders(folder.c_str(), recursive, list);
    return list;
}

int strncmp_strlen(const char* text, const char* prefix) {
    QM_TRACE();
    size_t n = std::strlen(prefix);
    // An empty prefix counts as no match; strncmp over 0 characters would return 0, a match.
    if (n == 0) return 1;
    return std::strncmp(text, prefix, n);
}

int strnicmp_strlen(const char* text, const char* prefix) {
    QM_TRACE();
    size_t n = std::strlen(prefix);
    if (n == 0) return 1;
    // A text shorter than the prefix ends the loop at its zero byte, which differs from the
    // prefix's character there, so nothing past it is read.
    for (size_t i = 0; i < n; i++) {
        int a = static_cast<unsigned char>(ascii_lower(text[i]));
        int b = static_cast<unsigned char>(ascii_lower(prefix[i]));
        if (a != b) return a - b;
    }
    return 0;
}
