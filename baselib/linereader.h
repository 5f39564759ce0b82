// Reads a text file line by line, each line whole however long it is: the store files
// (preferences, calendar, address book, shared-file index) and the replayed argument list
// are read through it, so that no line is ever cut into pieces.
//
// A line ends at a line feed (LF) or at a carriage return and line feed (CR LF); neither is
// part of the line. A carriage return that no line feed follows is a byte of the line, and so
// is a zero byte. A last line without a line end is a line; a file that ends with a line end
// has no empty line after it, and an empty file has no line at all.
//
// A file that cannot be opened or read is an error, never an empty result: the reader stops
// and error() gives the system's reason (an errno value).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

class LineReader {
  public:
    // Opens the file; error() is not 0 when it could not be opened. With own_file only a
    // regular file of the user's own is opened, never through a link or from a FIFO
    // (rtl_fopen_own of platform/rtl/files.h).
    explicit LineReader(const char* path, bool own_file = false);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The next line, without its line end, into `line`: true; false at the end of the file
    // and when the file could not be opened or read (error() tells which).
    bool Next(std::string& line);

    // 0 while the reader has met no failure (also at a clean end of the file); otherwise the
    // errno value of the failed open or read.
    int error() const { return error_; }

  private:
    bool Fill();

    FILE* file_ = nullptr;
    int error_ = 0;
    bool at_end_ = false;
    std::vector<char> buffer_;
    size_t start_ = 0, filled_ = 0;
};

// Every line of the file into *lines (which is replaced): 0, or the errno value of the
// failed open or read, with *lines left empty.
int file_read_lines(const char* path, std::vector<std::string>* lines);
