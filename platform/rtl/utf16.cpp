// UTF-16 to UTF-8 (see utf16.h).
#include "platform/rtl/utf16.h"

#include <cstdint>

namespace {

// Decodes UTF-16 code units one after another and appends each character to one output string as
// UTF-8. Whatever cannot be decoded becomes this character, so malformed input never stops the
// conversion.
constexpr char32_t kReplacement = 0xFFFD;

// The caller must keep surrogates out, as they would be encoded here as invalid three-byte forms.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

bool rtl_has_utf16le_mark(std::string_view bytes) {
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
           static_cast<unsigned char>(bytes[1]) == 0xFE;
}

std::string rtl_utf16le_to_utf8(std::string_view bytes) {
    size_t i = rtl_has_utf16le_mark(bytes) ? 2 : 0;
    std::string out;
    out.reserve(bytes.size());
    auto unit = [&bytes](size_t at) {
        // Without the unsigned casts a byte such as 0xE4 would be sign-extended and spoil the high
        // half.
        return static_cast<char16_t>(static_cast<unsigned char>(bytes[at]) |
                                     (static_cast<unsigned char>(bytes[at + 1]) << 8));
    };
    while (i + 1 < bytes.size()) {
        const char16_t u = unit(i);
        i += 2;
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 < bytes.size()) {
                const char16_t low = unit(i);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    i += 2;
                    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                    AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) +
                                        (low - 0xDC00));
                    continue;
                }
            }
            // Only the high surrogate has been consumed, so the unit after it is decoded on its
            // own in the next round.
            AppendUtf8(out, kReplacement);
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, u);
        }
    }
    if (i < bytes.size()) AppendUtf8(out, kReplacement);
    return out;
}
