// Cutting texts at character boundaries (see wholechars.h).
#include "foundation/wholechars.h"

#include "runtime/trace.h"

#include <cstring>

int WholeCharactersLength(const char* text, int bytes) {
    QM_TRACE();
    if (!text || bytes < 1) return 0;
    const size_t length = std::strlen(text);
    if (length <= size_t(bytes)) return int(length);
    // The byte behind the room starts a character unless it continues one (10xxxxxx): then
    // the character began at most three bytes earlier, at its lead byte, and the cut goes
    // before that lead byte. A text that is no UTF-8 there is cut at the room.
    auto byte = [text](int at) { return static_cast<unsigned char>(text[at]); };
    int start = bytes;
    while (start > 0 && bytes - start < 3 && (byte(start) & 0xC0) == 0x80)
        --start;
    if (start == bytes) return bytes;
    const unsigned char lead = byte(start);
    const int need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return need > bytes - start ? start : bytes;
}

AnsiString CutToWholeCharacters(AnsiString text, int bytes) {
    QM_TRACE();
    const int length = WholeCharactersLength(text.c_str(), bytes);
    return length == text.Length() ? text : text.SubString(1, length);
}
