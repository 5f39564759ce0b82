// Whole-file reads and writes: a file loaded into one text, saved from one, a marker file,
// a setting kept as a file's first line, and line-by-line reading. Each reports success or
// failure to its caller and shows nothing. SaveFile and FirstLineFromFileWrite replace a file
// whole or not at all (platform/rtl/atomicfile.h): the content goes into a temporary file
// beside it that is renamed over it when complete, so an interrupted or failed save (a full
// device, a kill) leaves the old file as it was; the file keeps its permissions. A write
// whose file cannot be opened because a folder is missing creates the folders (SaveFile,
// fopen_mkdir_dir) and opens once more. Text mode ("r", "w") writes a line feed as CR LF and
// reads CR LF as a line feed.
#pragma once

#include "platform/vcl/ansistring.h"

#include <cstdio>

// Reads the whole file (zero bytes included) into `text`: 1, or 0 with `text` unchanged.
int LoadFile(AnsiString path, AnsiString& text);

// Makes the file hold exactly the given bytes: 1 when it does, 0 otherwise (the old file is
// then left as it was; errno tells why).
int SaveFile(AnsiString path, const char* data, int length);

// Makes the file hold exactly the text's bytes, as above; logs the length at the debug level.
// An empty text leaves an empty file and gives 1. The folders are made from the whole path.
int SaveFile(AnsiString path, AnsiString text);

// The next line of an open stream into `buffer` of `size` bytes, without its line break: at
// most size - 2 characters, so a longer line arrives in pieces; text after a carriage return
// inside a line is dropped. False at the end of the file. Files whose lines must never be cut
// (the store files) are read with LineReader (baselib/linereader.h) instead.
bool NextLineFromFile(FILE* file, char* buffer, int size);

// The file's first line (at most 998 characters), or the empty text.
AnsiString FirstLineFromFile(AnsiString path);

// Replaces the file's content by the line and a line break (CR LF on disk): 1, or 0 when the
// file could not be written whole (the old file is then left as it was). No folder is created.
int FirstLineFromFileWrite(AnsiString path, AnsiString line);

// Opens the path with the mode; when that fails, creates the folders of the path and opens
// once more. The stream, or null.
FILE* fopen_mkdir_dir(const char* path, const char* mode);

// Writes the marker file (the single character "x"): 1, or 0 when it cannot be opened.
int file_create(const char* path);
