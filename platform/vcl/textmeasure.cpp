// Text measurement with the 25-text cache (see textmeasure.h).
#include "platform/vcl/textmeasure.h"

#include "platform/vcl/forms.h"
#include "platform/vcl/gdi.h"

namespace {

// Gives the pixel width of a text, measured on a canvas or in a window's device context. Both
// TextWidth overloads end in the canvas path, where a cache hit returns the stored width, and a
// miss measures the text and overwrites the slot written longest ago. Entries carry no font, so
// they hold only while the canvas keeps its font.
constexpr int kCacheSize = 25;

struct CacheEntry {
    AnsiString text;
    int width = 0;
};

CacheEntry g_cache[kCacheSize];
int g_ring = 0;
TCustomForm* g_form = nullptr;
int g_measured = 0;

bool SameFont(TFont* a, TFont* b) {
    return a == b || (a->Name() == b->Name() && a->Size() == b->Size() && a->Style() == b->Style());
}

TCanvas& OwnCanvas() {
    static TCanvas canvas;
    return canvas;
}

} // namespace

int TextWidth(TWinControl* control, TFont* font, const AnsiString& text) {
    if (text.IsEmpty()) return 0;
    TCanvas* canvas = g_form ? g_form->Canvas() : nullptr;
    if (!canvas) {
        TCanvas& own = OwnCanvas();
        // The control counts only here, when no font was given; with neither, the canvas keeps the
        // font of its last use.
        own.Font()->Assign(font ? font : control ? control->Font() : own.Font());
        return own.TextWidth(text);
    }
    if (font && !SameFont(canvas->Font(), font)) {
        canvas->Font()->Assign(font);
        for (CacheEntry& e : g_cache)
            e = CacheEntry();
    } else {
        for (const CacheEntry& e : g_cache)
            if (!e.text.IsEmpty() && e.text == text) return e.width;
    }
    int width = canvas->TextWidth(text);
    g_measured++;
    // The index steps before the write and wraps from 24 to 0: the first text lands in slot 1, the
    // 25th in slot 0, and the 26th replaces the first.
    g_ring = (g_ring + 1) % kCacheSize;
    g_cache[g_ring] = CacheEntry{text, width};
    return width;
}

int TextWidth(TControl* control, TFont* font, const AnsiString& text, bool bold) {
    if (text.IsEmpty()) return 0;
    TFont copy;
    copy.Assign(font);
    TFontStyles style = copy.Style();
    // The change is made on a copy, so the caller's font keeps its style. Asking for bold and
    // plain in turn changes the canvas font, and so empties the cache, each time.
    copy.SetStyle(bold ? (style << fsBold) : (style >> fsBold));
    return TextWidth(dynamic_cast<TWinControl*>(control), &copy, text);
}

int MyTextWidth(TWinControl* control, const AnsiString& text) {
    if (!control) return 0;
    HWND window = nullptr;
    try {
        window = control->Handle();
    } catch (const EInvalidOperation&) {
        return 0; // a control on no window has no device context to measure in
    }
    HDC dc = GetDC(window);
    if (!dc) return 0;
    SIZE size{};
    const BOOL measured = GetTextExtentPoint32(dc, text.c_str(), text.Length(), &size);
    ReleaseDC(window, dc);
    return measured ? size.cx : 0;
}

void TextWidthCacheFree() {
    for (CacheEntry& e : g_cache)
        e = CacheEntry();
}

void TextWidthSetMeasuringForm(TCustomForm* form) {
    g_form = form;
}

int TextWidthMeasureCount() {
    return g_measured;
}
