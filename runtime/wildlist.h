// The listing of one folder's entries that match a wildcard pattern, as paths ready to open,
// with the sum of their sizes: the directory listing by pattern of the frame, the installer
// and the translation phrase generator.
#pragma once

// Lists the entries that match pattern (a folder part, a separator and a name with '*' or
// '?'), with the run-time library's folder search and its matching rules: one folder, no
// recursion, files and folders alike, "." and ".." left out. For each entry, in the order of
// the search, stores a newly allocated copy (malloc; the caller frees each with free) of the
// folder part (the pattern up to and including its last '/' or '\', or nothing) followed by the
// entry's name into list, which holds at least maximum pointers; stops when maximum paths are
// stored. *total receives the sum of the stored entries' sizes (folders count 0). Writes the
// debug line "Scan wild=(<pattern>) add=(<folder part>)". Gives the number of paths stored; a
// pattern that matches nothing or names a missing folder gives 0 and a total of 0.
//
// Patterns and paths hold at most 499 characters, and neither is ever cut: a longer pattern is
// not listed, and an entry whose path would be longer is left out; both are logged as errors.
// *complete (when given) tells whether the list holds every matching entry: false after such
// a refusal, when more than maximum entries matched, or when memory ran out.
int wild_scan(const char* pattern, char** list, int maximum, unsigned int* total,
              bool* complete = nullptr);
