// Comma-separated values as mail programs export them ("Comma separated values (Windows)")
// and as the program's own export writes them.
//
// Reading (ParseCommaList): a record is a line of fields separated by commas. A field that
// begins with a double quote ends at the next double quote that is not doubled; inside it a
// doubled double quote is one double quote, commas and carriage returns are ordinary
// characters, and a line end continues the field on the next line (the break is kept as one
// line feed). After a closing quote anything but a comma ends the record (the rest of the line is
// ignored). In an unquoted field a backslash and two further characters stand for the byte of
// those two hexadecimal digits (a character that is not a digit counts as 0); a decoded
// carriage return or line feed is read as a blank, so that no value (an address above all)
// gains a line break from an escape. Empty fields between commas and at the start of a record
// count; a comma at the end of a record gives no empty last field. A field keeps at most
// 99,995 bytes (the rest of it is dropped) and its text ends at its first zero byte.
//
// Lines are read whole however long they are; a carriage return before a line feed is not
// part of the line.
//
// Writing (ExportEncode, CsvWriter): every field in double quotes, a double quote doubled,
// carriage returns left out (a line feed stays inside the quotes), fields joined by commas,
// lines ending in CR LF. Every write and the close are checked.
//
// Texts that a spreadsheet runs as formulas (those beginning with "=", "+", "-" or "@") are
// written with a leading "'", which makes them plain text there; so is a text that already
// begins with "'"s followed by one of those, so that reading takes exactly one "'" off any
// field whose "'"s are followed by one of the four, and the program's own export and import
// give back every text as it was.
#pragma once

#include "platform/vcl/ansistring.h"
#include "runtime/alist.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class LineReader;

// The most bytes a field holds, read or written.
constexpr int kCsvFieldLimit = 99995;

// Where ParseCommaList reads the further lines of a quoted field that runs past its line.
class CsvLineSource {
  public:
    virtual ~CsvLineSource() = default;
    // The next line without its line end: true; false at the end of the input or on an error.
    virtual bool NextLine(std::string& line) = 0;
};

// Whether the text begins with the formula mark of the export: one or more "'" followed by
// "=", "+", "-" or "@".
bool CsvHoldsFormulaMark(const char* text);

// A CSV file read line by line.
class CsvFile : public CsvLineSource {
  public:
    explicit CsvFile(const AnsiString& path);
    ~CsvFile() override;
    // False when the file could not be opened.
    bool IsOpen() const;
    bool NextLine(std::string& line) override;
    // 0, or the errno value of a failed open or read.
    int Error() const;

  private:
    std::unique_ptr<LineReader> reader_;
    bool open_ = false;
};

// The fields of one record as ParseCommaRecord reads them: their bytes back to back in one
// buffer that keeps its room from one record to the next, so that a file is read without a
// text made for each field.
class CsvFields {
  public:
    int Count() const { return static_cast<int>(count_); }
    // Field i's bytes (its text: up to its first zero byte, without the formula mark); valid
    // until the next record is read into this object.
    const char* Text(int i) const { return text_.data() + starts_[static_cast<size_t>(i)]; }
    size_t Length(int i) const { return lengths_[static_cast<size_t>(i)]; }
    // The same for a reader of all fields at once: field i begins at Buffer() + Starts()[i].
    const char* Buffer() const { return text_.data(); }
    const size_t* Starts() const { return starts_.data(); }
    const size_t* Lengths() const { return lengths_.data(); }

  private:
    friend bool ParseCommaRecord(const std::string& line, CsvFields& fields, CsvLineSource* more);
    std::vector<char> text_;
    std::vector<size_t> ends_;
    std::vector<size_t> starts_, lengths_;
    size_t count_ = 0;
};

// Splits the record that begins with `line` into fields (emptied first), reading further
// lines from `more` (may be null: no further lines) only while a quoted field continues.
// False only when the input ends inside a quoted field (the fields finished before it are
// kept).
bool ParseCommaRecord(const std::string& line, CsvFields& fields, CsvLineSource* more);
// The same into a list of texts.
bool ParseCommaList(const std::string& line, AList<AnsiString>& fields, CsvLineSource* more);

// The field's text for writing: the formula mark put before it when it needs one (above),
// carriage returns left out, double quotes doubled, and the output stopped once it holds
// kCsvFieldLimit bytes.
AnsiString ExportEncode(AnsiString text);

// Writes CSV lines to a new or emptied file, checking every write and the close.
class CsvWriter {
  public:
    CsvWriter() = default;
    ~CsvWriter();
    CsvWriter(const CsvWriter&) = delete;
    CsvWriter& operator=(const CsvWriter&) = delete;

    // Creates or empties the file: false when it cannot be opened (Error() tells why).
    bool Open(const AnsiString& path);
    // Adds one field to the line being built: encoded, or (names of the header) as it is.
    void Field(const AnsiString& text);
    void RawField(const AnsiString& text);
    // Writes the line built so far with its CR LF; false when the write failed (later writes
    // are then skipped and Close reports the failure too).
    bool EndLine();
    // Closes the file: true only when every write and the close succeeded.
    bool Close();
    // The errno value of the first failure, 0 when none.
    int Error() const { return error_; }

  private:
    FILE* file_ = nullptr;
    std::string line_;
    bool first_field_ = true;
    int error_ = 0;
};
