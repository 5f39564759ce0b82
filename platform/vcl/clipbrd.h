// The clipboard (the global Clipboard), text only: the program puts texts there and reads
// them back. Texts are UTF-8 here, as everywhere in the program.
#pragma once

#include "platform/vcl/classes.h"

// Clipboard formats, with the API's numbers.
constexpr unsigned CF_TEXT = 1;
constexpr unsigned CF_UNICODETEXT = 13;

class TClipboard : public TPersistent {
  public:
    // Puts the zero-terminated text on the clipboard (a null text empties it).
    void SetTextBuf(const char* text);
    // Copies the clipboard's text, cut to size - 1 bytes (never inside a UTF-8 sequence) and
    // zero-terminated, into buffer; gives the number of bytes copied.
    int GetTextBuf(char* buffer, int size) const;
    AnsiString AsText() const;
    void SetAsText(const AnsiString& text);
    // Whether the clipboard holds text (CF_TEXT and CF_UNICODETEXT); false for other formats.
    bool HasFormat(unsigned format) const;
    void Clear();
    // Kept for the program's open/close pairs; the clipboard needs no opening here.
    void Open() {}
    void Close() {}
};
extern TClipboard* Clipboard;
