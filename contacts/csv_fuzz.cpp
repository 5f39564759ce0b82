// Fuzz target of the CSV reader: any input splits into records without fault, the first line
// starting a record and the rest read on while a quoted field continues; and every field read
// is written by the export and read back as it was (the program's own round trip).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "contacts/csv.h"

namespace {

class Lines : public CsvLineSource {
  public:
    explicit Lines(std::vector<std::string> lines) : lines_(std::move(lines)) {}
    bool NextLine(std::string& line) override {
        if (next_ >= lines_.size()) return false;
        line = lines_[next_++];
        return true;
    }
    bool More() const { return next_ < lines_.size(); }

  private:
    std::vector<std::string> lines_;
    size_t next_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at; (at = input.find('\n', start)) != std::string::npos; start = at + 1)
        lines.push_back(input.substr(start, at - start));
    lines.push_back(input.substr(start));
    Lines source(std::vector<std::string>(lines.begin() + 1, lines.end()));
    AList<AnsiString> fields;
    std::string first = lines[0];
    for (;;) {
        ParseCommaList(first, fields, &source);
        for (int i = 0; i < fields.Count(); ++i) {
            // A field the export writes whole reads back as it was (carriage returns are
            // left out by the export, so a field holding one is left out here).
            const AnsiString& field = fields.Item(i);
            if (field.Length() >= kCsvFieldLimit - 1 || field.Pos("\r") > 0) continue;
            const std::string encoded = std::string("\"") + ExportEncode(field).c_str() + "\"";
            std::vector<std::string> parts;
            size_t from = 0;
            for (size_t at; (at = encoded.find('\n', from)) != std::string::npos; from = at + 1)
                parts.push_back(encoded.substr(from, at - from));
            parts.push_back(encoded.substr(from));
            Lines rest(std::vector<std::string>(parts.begin() + 1, parts.end()));
            AList<AnsiString> back;
            if (!ParseCommaList(parts[0], back, &rest)) __builtin_trap();
            if (back.Count() != 1 || back.Item(0) != field) __builtin_trap();
        }
        if (!source.NextLine(first)) break;
    }
    return 0;
}
