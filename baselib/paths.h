// Path texts: tails, extensions, joins, separators. Paths may use '/' or '\' alike; the
// functions that build a path for the disk produce '/' (this system's separator), while the
// explicit conversions (path_to_backslashes, path_copy_backslashes) do what they say for
// texts that must keep the backslash form. Outputs hold at most 999 bytes unless stated.
#pragma once

// The part after the last '/', and then after the last '\' (a pointer into path); null for
// null.
const char* path_tail(const char* path);
// The part from the last '.' that is not the path's first byte (dot included), or "".
const char* path_ext(const char* path);
// first, one '/', second, with every '\' made '/', bounded by n bytes with the terminator; a
// separator at the end of first and at the start of second are not doubled. Returns out.
char* path_join(const char* first, const char* second, char* out, int n);
// "folder/name" (each part cut at 500 bytes), without the '/' when the result would begin
// with "//"; the name alone when folder is empty. out holds 1,002 bytes. 1.
int path_join_slash(char* out, const char* folder, const char* name);
// path itself when it begins with '/', '\' or a drive letter and ':' (out is made empty);
// any other path joined to the current folder in out (n bytes). Returns path or out.
const char* path_absolute(const char* path, char* out, int n);
// path with a '/' added when it ends in neither '/' nor '\'. Returns out.
char* path_with_sep(const char* path, char* out);
// Removes one '/' or '\' at the end, in place. Returns path.
char* path_strip_sep(char* path);
// The folder before the last separator and the name behind it; without a separator the
// folder is empty.
void path_split(const char* path, char* folder, char* name);
// The same with "/" added to the folder.
void path_split_dir_slash(const char* path, char* folder, char* name);
// 1 when the second byte is ':' or the path starts with '/' or '\'.
int path_is_absolute(const char* path);
// 1 when a component (at the start or behind a separator) is ".." followed by a separator
// or the end.
int path_has_dotdot(const char* path);
// 1 when the texts agree up to the end of the shorter, '/' and '\' counting as equal.
int path_prefix_equal(const char* a, const char* b);
// Every '\' made '/', or every '/' made '\', in place. Return path.
char* path_to_slashes(char* path);
char* path_to_backslashes(char* path);
// The same into out (as long as path); path_copy_slashes_n stops at 999 bytes.
char* path_copy_slashes(const char* path, char* out);
char* path_copy_backslashes(const char* path, char* out);
char* path_copy_slashes_n(const char* path, char* out);
// In place: every '\' made '/', and a separator directly behind a separator removed, except
// at the second position (so a leading "//" survives). The byte that moves into the place of
// a removed one is not looked at again, so a run of three leaves two. size is not used.
char* path_normalise(char* path, int size);
// The last occurrence of c in text, or null.
const char* last_char(const char* text, char c);
