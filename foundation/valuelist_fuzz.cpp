// Fuzz target for the value list reader: any bytes, read as a list, as single values and
// through the cursor, must stay within the text; and any value (up to its first zero byte)
// must come back unchanged from EncodeValue followed by DecodeValue and through a saved list.
#include "foundation/valuelist.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);

    std::string list_text = text;
    AList<AnsiString> items = ParseStringList(list_text.data());
    std::string cursor_text = text;
    char* cursor = cursor_text.data();
    for (int i = 0; i < 4; i++) next_int_value_from(&cursor);
    DecodeValue(AnsiString(text.data(), int(text.size())));

    std::string value(text.c_str()); // a value ends at its first zero byte
    AnsiString back = DecodeValue(EncodeValue(AnsiString(value.c_str())));
    if (value != back.c_str()) std::abort();

    AList<AnsiString> one;
    one.Add(AnsiString(value.c_str()));
    one.Add(AnsiString(value.c_str()));
    std::string saved = SaveStringList(one).c_str();
    AList<AnsiString> again = ParseStringList(saved.data());
    if (!value.empty() && (again.Count() != 2 || value != again.Item(1).c_str())) std::abort();
    if (value.empty() && again.Count() != 0) std::abort();
    return 0;
}
