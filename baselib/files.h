// File and folder functions over the run-time layer: sizes and times, existence and folder
// tests, whole-file copies, comparisons and reads, removing and renaming with retries, and
// creating folders along a path. Paths may use '/' or '\'. Error texts for the caller are
// cut to the sizes stated; the system's reason is strerror's text.
#pragma once

#include "platform/rtl/files.h"

#include <cstdio>
#include <ctime>

// Information. file and line name the caller for diagnostics and are not used.
// rtl_stat of the path: 0, or -1.
int file_stat(const char* path, rtl_stat_t* out, const char* file, int line);
// rtl_fstat of a descriptor: 0, or -1.
int file_fstat(int fd, rtl_stat_t* out);
// Size in bytes; -1 (file_size, file_size_fp) or 0 (file_size_zero) when it cannot be had.
long long file_size(const char* path, const char* file, int line);
long long file_size_zero(const char* path);
long long file_size_fp(FILE* f);
// 1 when the path exists (file or folder).
int file_exists(const char* path);
// 1 for a folder, 0 for anything else, -1 when the path cannot be examined.
int file_is_dir(const char* path);
// 1 for a folder (path_is_dir, path_is_dir_attr) or a regular file (path_is_file); 0
// otherwise or on failure.
int path_is_dir(const char* path);
int path_is_file(const char* path);
int path_is_dir_attr(const char* path);
// Modification time in seconds since 1970; 0 on failure.
time_t file_mtime(const char* path);
time_t file_mtime_fp(FILE* f);
// Sets access and modification time to t; 0, or -1.
int file_set_mtime(const char* path, time_t t);
// Counts the lines (a line longer than 999 bytes counts once per 999 bytes) into *count;
// 1, or 0 when the file cannot be opened or count is null.
int file_count_lines(const char* path, int* count);
// 1 when the first line (999 bytes) holds a ':' before its first white-space byte.
int file_starts_with_header(const char* path);
// Free space of the path's volume in kilobytes; 5,000,000 (disk_free_kb) or -1
// (disk_free_kb_or_fail) when it cannot be told. Drives do not exist here: a drive prefix
// is dropped and the path itself (or the nearest existing folder above it) is asked.
long long disk_free_kb(const char* path);
long long disk_free_kb_or_fail(const char* path);
// Examines the path; 0 whatever the result.
int stat_probe(const char* path);

// Whole files.
// Copies in binary mode; 1, or 0 with "copy <src> <dst> failed <reason>" (the source cannot
// be opened) or "copy <src> <dst> failed fout <reason>" (the target cannot be created or a
// write falls short) in error (400 bytes) when error is not null.
int file_copy_binary(const char* source, const char* target, char* error);
// Appends about the last n bytes of source to target (from the next line start, at most
// 2n bytes); target is removed first unless keep is set. 1, or 0 with "Cound not open (%s)
// %s\n" through the print hook when either file cannot be opened.
int file_copy_tail(const char* source, const char* target, int n, int keep);
// The whole file in a new zero-filled heap buffer of its size plus 1 (so it is terminated)
// in *buffer, its size in *length; 1, or 0 (nothing allocated) when an argument is null,
// the file cannot be examined, opened or read, or memory runs out.
int file_read_all(const char* path, char** buffer, long long* length);
// 1 when both files hold the same bytes; 0 otherwise or when either cannot be opened.
int file_equal(const char* a, const char* b);
// 1 when both files hold the same lines compared without their line ends (empty lines left
// in one after the other has ended do not count); 0 otherwise or when either cannot be
// opened.
int file_equal_text(const char* a, const char* b);
// Reads one line (at most size - 2 bytes) and cuts it at its first CR or LF; 1, or 0 at the
// end of the file, for a null file or when nothing was read.
int file_read_line(FILE* f, char* buffer, int size);
// Puts new_file in the place of target in one step (a missing target is fine); 1, or 0 with
// "Failed to remove (<target>): <reason>" (a folder is in the way) or "Failed to rename
// (<new>)->(<target>): <reason>" in error (size bytes) when error is not null.
int file_replace(const char* target, const char* new_file, char* error, int size);
// Removes the file, retrying every 100 ms for up to 4 seconds while it exists; 0 on success
// (also when it does not exist), 1 on failure.
int file_remove_retry(const char* path);
// Renames (never over an existing target), retrying every 100 ms for up to 5 seconds; 0 on
// success, 1 when the source does not exist, -1 when the last try failed.
int file_rename_retry(const char* from, const char* to);
// Creates or truncates the file; 1, or 0.
int file_create_empty(const char* path);
// Creates or truncates the file and writes "x" into it; then file_exists.
int file_touch_x(const char* path);
// Opens the file (rtl_fopen mode); when that fails because a folder of the path is missing,
// creates the missing folders and tries once more. dir_mode is not used.
FILE* file_open_mkdir(const char* path, const char* mode, int dir_mode);
// Opens the file with the mode letters 'r', 'w' or 'a', then until an unknown letter any of
// '+', 'b' or 't' (the first of the two counts), 'c' and 'n'. Streams are never inherited by
// started processes. Null when the first letter is not known or the open fails.
FILE* file_open_noinherit(const char* path, const char* mode);
// fclose's result; 0 for null.
int file_close(FILE* f);
// rtl_chmod with the low nine bits of mode.
int file_chmod(const char* path, unsigned mode);
// The ten-byte permission text of a listing ("drwxr-x---"): 'l' for a link (winning), 'd' for
// a folder, else '-'; then rwx for owner, group and others, with 's' for 04000 and 02000 in
// the owner's and group's third place and 't' for 01000 in the others'. Returns out (11).
char* mode_text(unsigned mode, int is_dir, int is_link, char* out);

// Folders.
// Creates one folder; an existing folder is success (0). -1 otherwise, reported as "Failed
// to create dir '<path>', <reason>\n" through the print hook.
int dir_create(const char* path);
// Creates every folder along the path, the last component included; 1 when the last
// creation did not fail, 0 for a path shorter than 2 bytes and, creating nothing, for one
// longer than 999 bytes (reported through the print hook). mode is not used.
int dir_create_path(const char* path, int mode);
// The same without the last component (the path names a file).
int dir_create_parents(const char* path, int mode);
// The current folder (at most 100 bytes; empty when it is longer). Returns buffer.
char* dir_current(char* buffer);
// rtl_chdir.
int dir_change(const char* path);
