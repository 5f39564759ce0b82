// CSV reading and writing (see csv.h).
#include "contacts/csv.h"

#include "baselib/linereader.h"
#include "platform/rtl/files.h"
#include "runtime/trace.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

CsvFile::CsvFile(const AnsiString& path)
    : reader_(std::make_unique<LineReader>(path.c_str())), open_(reader_->error() == 0) {}

CsvFile::~CsvFile() = default;

bool CsvFile::IsOpen() const {
    return open_;
}

bool CsvFile::NextLine(std::string& line) {
    return reader_->Next(line);
}

int CsvFile::Error() const {
    return reader_->error();
}

namespace {

// The reading is done by untraced byte scanning (see QM_UNTRACED), one call a line, so that an
// import of many records costs about what its bytes do.

// Whether the `length` bytes at text begin with the formula mark.
QM_UNTRACED bool FormulaMarked(const char* text, size_t length) {
    if (length == 0 || text[0] != '\'') return false;
    size_t at = 0;
    while (at < length && text[at] == '\'')
        ++at;
    return at < length &&
           (text[at] == '=' || text[at] == '+' || text[at] == '-' || text[at] == '@');
}

QM_UNTRACED inline int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

// The record being read: the fields' bytes back to back in text, each field's end in ends.
struct Scan {
    char* text;
    size_t used;
    size_t field_start; // where the field under way begins in text
    size_t* ends;
    size_t count;
    bool quoted;
};

// A byte of the field under way, while it holds fewer than the limit.
QM_UNTRACED inline void Append(Scan* scan, char c) {
    if (scan->used - scan->field_start < static_cast<size_t>(kCsvFieldLimit))
        scan->text[scan->used++] = c;
}

QM_UNTRACED inline void EndField(Scan* scan) {
    scan->ends[scan->count++] = scan->used;
    scan->field_start = scan->used;
}

// Reads one line of the record (record_start: its first line) into the scan, whose buffers
// have room for the line's bytes and one field more than it has bytes. True when the record
// ends on this line; false when a quoted field runs on past it.
QM_UNTRACED bool ScanLine(const char* s, size_t length, bool record_start, Scan* scan) {
    size_t at = 0;
    if (record_start) {
        while (at < length && s[at] == ',') {
            EndField(scan);
            ++at;
        }
        scan->quoted = at < length && s[at] == '"';
        if (scan->quoted) ++at;
    }
    for (;;) {
        // The line's end (the text's end, or a CR outside quotes).
        if (at >= length || s[at] == '\n' || (!scan->quoted && s[at] == '\r')) {
            if (scan->quoted) return false;
            if (scan->used > scan->field_start) EndField(scan);
            return true;
        }
        const char c = s[at];
        if (scan->quoted && c == '"') {
            if (at + 1 < length && s[at + 1] == '"') {
                Append(scan, '"');
                at += 2;
                continue;
            }
            EndField(scan);
            if (at + 1 >= length || s[at + 1] != ',') return true;
            at += 2;
            scan->quoted = at < length && s[at] == '"';
            if (scan->quoted) ++at;
            continue;
        }
        if (!scan->quoted && c == '\\' && at + 2 < length) {
            char decoded = static_cast<char>(HexDigit(s[at + 1]) * 16 + HexDigit(s[at + 2]));
            if (decoded == '\r' || decoded == '\n') decoded = ' ';
            Append(scan, decoded);
            at += 3;
            continue;
        }
        if (!scan->quoted && c == ',') {
            EndField(scan);
            ++at;
            scan->quoted = at < length && s[at] == '"';
            if (scan->quoted) ++at;
            continue;
        }
        Append(scan, c);
        ++at;
    }
}

// Each field's text: up to its first zero byte, and one "'" less when it holds the mark.
QM_UNTRACED void FieldTexts(const char* text, const size_t* ends, size_t count, size_t* starts,
                            size_t* lengths) {
    size_t begin = 0;
    for (size_t i = 0; i < count; ++i) {
        const void* zero = std::memchr(text + begin, '\0', ends[i] - begin);
        size_t length = zero ? static_cast<size_t>(static_cast<const char*>(zero) - (text + begin))
                             : ends[i] - begin;
        const size_t mark = FormulaMarked(text + begin, length) ? 1 : 0;
        starts[i] = begin + mark;
        lengths[i] = length - mark;
        begin = ends[i];
    }
}

// Whether a spreadsheet takes a text that begins with the character for a formula.
bool FormulaStart(char c) {
    return c == '=' || c == '+' || c == '-' || c == '@';
}

} // namespace

bool CsvHoldsFormulaMark(const char* text) {
    return FormulaMarked(text, std::strlen(text));
}

bool ParseCommaRecord(const std::string& first_line, CsvFields& fields, CsvLineSource* more) {
    Scan scan{nullptr, 0, 0, nullptr, 0, false};
    const std::string* line = &first_line;
    std::string further;
    bool ended = false;
    for (bool record_start = true;; record_start = false) {
        // Room for every byte of the line, a line feed after it, and a field per byte.
        const size_t bytes = scan.used + line->size() + 1, ends = scan.count + line->size() + 2;
        if (fields.text_.size() < bytes)
            fields.text_.resize(std::max(bytes, 2 * fields.text_.size()));
        if (fields.ends_.size() < ends)
            fields.ends_.resize(std::max(ends, 2 * fields.ends_.size()));
        scan.text = fields.text_.data();
        scan.ends = fields.ends_.data();
        ended = ScanLine(line->data(), line->size(), record_start, &scan);
        if (ended || !more || !more->NextLine(further)) break;
        // A quoted field runs on over the line break, which is part of it.
        Append(&scan, '\n');
        line = &further;
    }
    if (fields.starts_.size() < scan.count) {
        fields.starts_.resize(scan.count);
        fields.lengths_.resize(scan.count);
    }
    FieldTexts(fields.text_.data(), fields.ends_.data(), scan.count, fields.starts_.data(),
               fields.lengths_.data());
    fields.count_ = scan.count;
    return ended;
}

bool ParseCommaList(const std::string& line, AList<AnsiString>& fields, CsvLineSource* more) {
    CsvFields record;
    const bool ended = ParseCommaRecord(line, record, more);
    fields.SetCount(0);
    for (int i = 0; i < record.Count(); ++i)
        fields.Add(AnsiString(std::string_view(record.Text(i), record.Length(i))));
    return ended;
}

AnsiString ExportEncode(AnsiString text) {
    std::string out;
    const char* s = text.c_str();
    // A text that a spreadsheet would run as a formula (it may come from the server's address
    // book or a colleague's calendar) is marked as text; the import takes the mark off.
    if (FormulaStart(s[0]) || CsvHoldsFormulaMark(s)) out.push_back('\'');
    for (int i = 0; i < text.Length(); i++) {
        if (static_cast<int>(out.size()) >= kCsvFieldLimit) break;
        if (s[i] == '\r') continue;
        if (s[i] == '"') out.push_back('"');
        out.push_back(s[i]);
    }
    return AnsiString(out.c_str());
}

CsvWriter::~CsvWriter() {
    if (file_) std::fclose(file_);
}

bool CsvWriter::Open(const AnsiString& path) {
    file_ = rtl_fopen(path.c_str(), "wb");
    if (!file_) error_ = errno ? errno : EIO;
    return file_ != nullptr;
}

void CsvWriter::RawField(const AnsiString& text) {
    if (!first_field_) line_ += ',';
    first_field_ = false;
    line_ += '"';
    line_ += text.c_str();
    line_ += '"';
}

void CsvWriter::Field(const AnsiString& text) {
    RawField(ExportEncode(text));
}

bool CsvWriter::EndLine() {
    line_ += "\r\n";
    first_field_ = true;
    if (file_ && error_ == 0 && std::fwrite(line_.data(), 1, line_.size(), file_) != line_.size())
        error_ = errno ? errno : EIO;
    line_.clear();
    return error_ == 0;
}

bool CsvWriter::Close() {
    if (!file_) return false;
    // The buffered tail is written by the close: its failure (a full disk) counts too.
    if (std::fclose(file_) != 0 && error_ == 0) error_ = errno ? errno : EIO;
    file_ = nullptr;
    return error_ == 0;
}
