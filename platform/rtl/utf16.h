// Text that arrives as UTF-16 (a file or a clipboard text written by a Windows program, with
// or without its byte order mark) becomes the program's UTF-8 here, at the layer's edge.
#pragma once

#include <string>
#include <string_view>

// Whether the bytes begin with the little-endian byte order mark (0xFF 0xFE).
bool rtl_has_utf16le_mark(std::string_view bytes);

// The UTF-8 form of little-endian UTF-16 bytes (a leading byte order mark is dropped). Pairs
// of surrogates become one character; a lone surrogate, and a last odd byte, become U+FFFD,
// so that nothing is lost silently and the result is always valid UTF-8. A zero code unit
// stays a zero byte.
std::string rtl_utf16le_to_utf8(std::string_view bytes);
