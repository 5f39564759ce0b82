// The clipboard over QClipboard (see clipbrd.h).
#include "platform/vcl/clipbrd.h"

#include <QApplication>
#include <QClipboard>

#include <cstring>

#include "platform/vcl/qtbridge_private.h"

// Passes the clipboard's text to and from Qt's clipboard, keeping no copy here. The buffer calls
// go through AsText and SetAsText, which convert between AnsiString and QString.
TClipboard* Clipboard = new TClipboard;

namespace {
QClipboard* Board() {
    qm::EnsureGuiApplication();
    return QGuiApplication::clipboard();
}
} // namespace

void TClipboard::SetTextBuf(const char* text) {
    SetAsText(text ? text : "");
}

int TClipboard::GetTextBuf(char* buffer, int size) const {
    if (!buffer || size <= 0) return 0;
    AnsiString text = AsText();
    // One byte is kept for the zero. With size 3 and "aé" (3 bytes), n starts at 2, inside the é,
    // and steps back to 1, so only "a" is copied.
    int n = std::min(text.Length(), size - 1);
    // Never end inside a UTF-8 sequence.
    while (n > 0 && n < text.Length() &&
           (static_cast<unsigned char>(text.c_str()[n]) & 0xC0) == 0x80)
        --n;
    std::memcpy(buffer, text.c_str(), static_cast<size_t>(n));
    buffer[n] = 0;
    return n;
}

AnsiString TClipboard::AsText() const {
    return qm::FromQString(Board()->text());
}

void TClipboard::SetAsText(const AnsiString& text) {
    Board()->setText(qm::ToQString(text));
}

bool TClipboard::HasFormat(unsigned format) const {
    return (format == CF_TEXT || format == CF_UNICODETEXT) && !Board()->text().isEmpty();
}

void TClipboard::Clear() {
    Board()->clear();
}
