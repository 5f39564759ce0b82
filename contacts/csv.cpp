// CSV reading and writing (see csv.h).
#include "contacts/csv.h"

#include "baselib/linereader.h"
#include "platform/rtl/files.h"

#include <cerrno>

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

bool CsvHoldsFormulaMark(const char* text) {
    if (text[0] != '\'') return false;
    const char* rest = text;
    while (*rest == '\'')
        ++rest;
    return *rest == '=' || *rest == '+' || *rest == '-' || *rest == '@';
}

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

// The field being read: bytes up to the limit.
struct FieldBuffer {
    std::string text;
    void Append(char c) {
        if (static_cast<int>(text.size()) < kCsvFieldLimit) text.push_back(c);
    }
    // The field as a text, ended at its first zero byte and without the mark that the export
    // puts before a text a spreadsheet would run; the buffer starts again empty.
    AnsiString Take() {
        const size_t zero = text.find('\0');
        if (zero != std::string::npos) text.resize(zero);
        AnsiString out(text.c_str() + (CsvHoldsFormulaMark(text.c_str()) ? 1 : 0));
        text.clear();
        return out;
    }
};

// Whether a spreadsheet takes a text that begins with the character for a formula.
bool FormulaStart(char c) {
    return c == '=' || c == '+' || c == '-' || c == '@';
}

} // namespace

bool ParseCommaList(const std::string& first_line, AList<AnsiString>& fields, CsvLineSource* more) {
    fields.SetCount(0);
    std::string line = first_line;
    size_t at = 0;
    FieldBuffer field;
    auto ch = [&](size_t i) -> char { return i < line.size() ? line[i] : '\0'; };
    auto at_end = [&](size_t i) { return i >= line.size(); };

    while (!at_end(at) && line[at] == ',') {
        fields.Add(AnsiString());
        at++;
    }
    bool quoted = false;
    if (ch(at) == '"') {
        quoted = true;
        at++;
    }
    for (;;) {
        // The line's end (the text's end, or a CR outside quotes).
        if (at_end(at) || ch(at) == '\n' || (!quoted && ch(at) == '\r')) {
            if (!quoted) {
                if (!field.text.empty()) fields.Add(field.Take());
                return true;
            }
            // A quoted field runs on over the line break, which is part of it.
            if (!more || !more->NextLine(line)) return false;
            field.Append('\n');
            at = 0;
            continue;
        }
        const char c = line[at];
        if (quoted && c == '"') {
            if (ch(at + 1) == '"') {
                field.Append('"');
                at += 2;
                continue;
            }
            fields.Add(field.Take());
            const char after = ch(at + 1);
            if (at_end(at + 1) || after == '\r' || after != ',') return true;
            at += 2;
            quoted = ch(at) == '"';
            if (quoted) at++;
            continue;
        }
        if (!quoted && c == '\\' && !at_end(at + 1) && !at_end(at + 2)) {
            char decoded = static_cast<char>(HexDigit(line[at + 1]) * 16 + HexDigit(line[at + 2]));
            if (decoded == '\r' || decoded == '\n') decoded = ' ';
            field.Append(decoded);
            at += 3;
            continue;
        }
        if (!quoted && c == ',') {
            fields.Add(field.Take());
            at++;
            quoted = ch(at) == '"';
            if (quoted) at++;
            continue;
        }
        field.Append(c);
        at++;
    }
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
