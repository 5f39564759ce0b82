// Whole-file reads and writes: a file loaded into one text, saved from one, a marker file,
// a setting kept as a file's first line, and line-by-line reading. Each reports success or
// failure to its caller and shows nothing. A save replaces the content in place (no
// temporary file); callers that need a safe replacement do it themselves. A write whose file
// cannot be opened because a folder is missing creates the folders (SaveFile,
// fopen_mkdir_dir) and opens once more. Text mode ("r", "w") writes a line feed as CR LF and
// reads CR LF as a line feed.
#pragma once

#include "platform/vcl/ansistring.h"

#include <cstdio>

// Reads the whole file (zero bytes included) into `text`: 1, or 0 with `text` unchanged.
int LoadFile(AnsiString path, AnsiString& text);

// Writes exactly the given bytes (creating or emptying the file): 1 when every byte was
// written, 0 otherwise.
int SaveFile(AnsiString path, const char* data, int length);

// Writes exactly the text's bytes; logs the length at the debug level. An empty text leaves
// an empty file and gives 1.
int SaveFile(AnsiString path, AnsiString text);

// The next line of an open stream into `buffer` of `size` bytes, without its line break: at
// most size - 2 characters, so a longer line arrives in pieces; text after a carriage return
// inside a line is dropped. False at the end of the file.
bool NextLineFromFile(FILE* file, char* buffer, int size);

// The file's first line (at most 998 characters), or the empty text.
AnsiString FirstLineFromFile(AnsiString path);

// Replaces the file's content by the line and a line break: 1, or 0 when the file cannot be
// opened. No folder is created.
int FirstLineFromFileWrite(AnsiString path, AnsiString line);

// Opens the path with the mode; when that fails, creates the folders of the path and opens
// once more. The stream, or null.
FILE* fopen_mkdir_dir(const char* path, const char* mode);

// Writes the marker file (the single character "x"): 1, or 0 when it cannot be opened.
int file_create(const char* path);
