// Fuzz target of the HTML converter: any input converts without fault into a text that holds
// no zero byte and is at most twice as long as the input, plus one byte.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/htmltext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const AnsiString html(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const AnsiString text = LibHtmlToText(html);
    const size_t read = std::strlen(html.c_str());
    if (static_cast<size_t>(text.Length()) > 2 * read + 1) __builtin_trap();
    if (std::memchr(text.c_str(), '\0', static_cast<size_t>(text.Length()))) __builtin_trap();
    return 0;
}
