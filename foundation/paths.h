// The program folder and the path text helpers.
//
// Every file of the program's own lies beside its executable and is named through PathFile.
// The program folder is worked out from the program's own path at every call and ends in
// '/' (the separator this system produces). Both '\' and '/' count as separators in every
// function here; positions in AnsiString texts count from 1. Apart from the program folder
// and GetFolderList, these are pure text operations.
#pragma once

#include "platform/vcl/ansistring.h"
#include "runtime/alist.h"

// Fills `folder` with the program folder (ending in '/', or empty when the program's path
// has no separator) and `name` with the program's file name. Both buffers must hold a whole
// path.
void GetPathAndExe(char* folder, char* name);

// The split of GetPathAndExe for a given program path: the text before the last separator
// (the first character is never examined) followed by '/', and the text after it.
void SplitProgramPath(const char* program, char* folder, char* name);

// The program folder ending in '/', or the empty text.
AnsiString GetPath();

// The program's file name without its folder.
AnsiString GetExe();

// GetPath() followed directly by the name: the path of a file beside the program.
AnsiString PathFile(AnsiString name);

// The text before the last separator, without it; empty when there is none.
AnsiString lib_dir(AnsiString path);

// A pointer into `path` just behind its last separator; `path` itself when it has none; the
// empty tail when it ends in a separator.
char* lib_file_name(char* path);

// The position (from 1) of the last character that is c1 or c2, or -1 when there is none.
int LastPos(AnsiString text, char c1, char c2);

// Splits at the last separator: the folder before it and the name after it; without one, an
// empty folder and the whole path.
void PathSplit(AnsiString path, AnsiString& folder, AnsiString& name);

// The text after the last separator that is followed by at least one character ("a/b/"
// gives "b/"); the whole path when there is no such separator.
AnsiString LibFileNameOnly(AnsiString path);

// The folder part: the text before the last separator that is followed by at least one
// character ("a/b/" gives "a"), the first 260 bytes of the path considered; a drive prefix
// keeps a separator ("C:\file" gives "C:\"); empty when there is no such separator, or when
// it is the first character.
AnsiString LibPathNameOnly(AnsiString path);

// The first folder of a relative name in '/' form, the '/' included ("Pictures\2004\a.jpg"
// gives "Pictures/"); the whole text when it has no separator.
AnsiString LibFirstFolderName(AnsiString path);

// Turns every '\' of the text into '/' in place and gives the text.
char* to_forward_slash(char* text);

// Copies with every '\' made '/', or every '/' made '\'.
AnsiString ToForwardSlash(AnsiString text);
AnsiString ToBackSlash(AnsiString text);

// Drops one trailing separator of a text longer than 1 character, unless it is a drive root
// such as "C:\" (3 characters with ':' before the separator).
AnsiString LibRemoveTrailingPathSep(AnsiString path);

// Appends "/" to a non-empty text that does not end in a separator.
AnsiString LibAddTrailingPathSep(AnsiString path);

// LibAddTrailingPathSep(folder) followed by the name; the name alone for an empty folder.
AnsiString LibPathNameCombine(AnsiString folder, AnsiString name);

// The text from the last '.' to the end, the '.' included; empty when there is none. The
// search does not stop at separators ("a.b/c" gives ".b/c"), and a leading '.' counts.
AnsiString LibGetExtension(AnsiString name);

// With a '.' found as for LibGetExtension: base before it, extension after it (without the
// '.'), true. Without one: the whole name, an empty extension, false.
bool LibSplitNameExtension(AnsiString name, AnsiString& base, AnsiString& extension);

// The names of the folder's sub-folders, relative to it, in the listing's order; with
// `recursive`, each folder is followed by everything below it ("A", "A\A1", "B"). A folder
// that cannot be listed gives an empty list.
AList<AnsiString> GetFolderList(AnsiString folder, bool recursive);

// 0 when `text` begins with `prefix`, byte for byte (or ignoring case), else non-zero; an
// empty prefix gives 1.
int strncmp_strlen(const char* text, const char* prefix);
int strnicmp_strlen(const char* text, const char* prefix);
