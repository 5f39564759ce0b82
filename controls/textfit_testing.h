// For every window's test: whether each text that the window's visible controls draw is seen
// whole and readable, as a person reads it. Call it on the window at its first size, after a
// translation and after the run-time texts are set (a domain, the user's address, a long
// server message):
//
//     EXPECT_EQ("", text_fit_testing::TextFitFaults(window));
//
// It walks every visible control of the window (a hidden control, or one under a hidden
// parent, shows nothing), takes the texts each draws (DrawnTexts below: captions, the lines of
// a label or message, list column headers, combo items) and measures each in the control's own
// font on the X server's fonts, against the room the control gives it, cut down by the client
// area of the control and of every parent up to the window (a text that runs past its
// parent's edge is cut as surely as one too wide for its button). It reports:
//   - "cut": a line wider or higher than its room, or a wrapped text whose lines need more
//     height than the room has (or a word more width);
//   - "contrast": text and what lies behind it less than 3:1 apart (the ratio of the two
//     colours' relative luminances); disabled controls are drawn grey on purpose and are not
//     held to it.
// The answer is "" when everything fits, else one line per fault naming the control, the
// text and the figures, so that a failing test says what a person would miss.
//
// The rooms follow how each control draws: a label's lines in its client area (wrapped with
// WordWrap); a button's caption inside its frame and margins (IButton: beside its images); a
// check box's or radio button's caption beside its indicator (wrapped when it is laid out for
// several lines); a combo box's items left of its arrow; a group box's caption 8 pixels into
// its top edge; a list's column captions in their header sections (IListView: less the frame,
// the margins and the sort arrow); a static text's caption inside its border; a rich edit's
// text inside its document margin (wrapped at its width when it wraps words: the message of
// a question, a page's introduction); a themed grid's
// cells (IStringGrid) each in its cell, bold where the cell's style says so, in the style's
// colour on the grid's background (a cell whose style lets it run over its neighbours has
// the grid's width). A window with a control of its own that draws text adds it
// with AddDrawnTexts, so the walk covers it too.
#pragma once

#include "controls/ibutton.h"
#include "controls/icheckbox.h"
#include "controls/ilistview.h"
#include "controls/istringgrid.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/gdi.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/listview.h"
#include "platform/vcl/richedit.h"
#include "platform/vcl/statictext.h"
#include "platform/vcl/stdctrls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace text_fit_testing {

// One text as a control draws it: the text, the font, the room the control gives it (in the
// control's client coordinates), whether it is wrapped between words at the room's width, and
// the colours of its glyphs and of what lies behind them.
struct DrawnText {
    std::string what; // "caption", "line 2", "item 3", "column 1"
    AnsiString text;
    TFont* font = nullptr;
    TRect room;
    bool wrap = false;
    bool bold = false; // drawn in the bold form of the font
    int drawn_width = -1; // when not -1: the width the control's own drawing was seen to take
    TColor ink = clWindowText;
    TColor paper = clBtnFace;
};

// The texts of a kind of control the walk below does not know; gives false for a control it
// does not describe.
using Describer = std::function<bool(TControl* control, std::vector<DrawnText>& texts)>;
inline std::vector<Describer>& ExtraDescribers() {
    static std::vector<Describer> describers;
    return describers;
}
inline void AddDrawnTexts(Describer describer) {
    ExtraDescribers().push_back(std::move(describer));
}

// The relative luminance of a colour (0 black .. 1 white).
inline double RelativeLuminance(TColor color) {
    const TColor rgb = ColorToRGB(color);
    auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(rgb & 0xFF) + 0.7152 * channel((rgb >> 8) & 0xFF) +
           0.0722 * channel((rgb >> 16) & 0xFF);
}

// The contrast ratio of two colours: 1 (the same) to 21 (black on white).
inline double ContrastRatio(TColor a, TColor b) {
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

namespace detail {

// The room of an indicator (check box or radio button) and the gap to its caption, as the
// layout sizes them (lang/layout.cpp).
constexpr int kIndicator = 19;
// The room of a combo box's drop-down arrow and frame.
constexpr int kComboArrow = 20;
// A standard button's frame and margin on each side.
constexpr int kButtonInset = 4;
// The margin a rich edit keeps around its text.
constexpr int kRichEditMargin = 4;

// The colour behind a control's texts: its own, or, while it shows what lies behind it, the
// nearest parent's that paints its own.
inline TColor BackgroundSeen(TControl* control) {
    while (control->ShowsBehind() && control->Parent())
        control = control->Parent();
    return control->Color();
}

inline int LineHeight(TFont* font) {
    TBitmap measure;
    measure.Canvas()->Font()->Assign(font);
    return measure.Canvas()->TextHeight("Ag");
}

inline std::vector<AnsiString> Lines(const AnsiString& text) {
    std::vector<AnsiString> lines;
    const char* p = text.c_str();
    std::string line;
    for (int i = 0; i < text.Length(); ++i) {
        if (p[i] == '\r' || p[i] == '\n') {
            lines.push_back(line.c_str());
            line.clear();
            if (p[i] == '\r' && i + 1 < text.Length() && p[i + 1] == '\n') ++i;
        } else {
            line += p[i];
        }
    }
    lines.push_back(line.c_str());
    return lines;
}

// How wide an owner-drawn combo box's handler draws an item in the face: the item drawn by the
// handler itself into a wide picture of the face's height, and the right edge of what differs
// from the colour at the picture's right end, row by row.
inline int OwnerDrawnWidth(TCustomComboBox* combo, int index, int height) {
    constexpr int kWide = 800;
    if (height <= 0) return 0;
    TBitmap picture;
    picture.SetSize(kWide, height);
    TCanvas* canvas = combo->Canvas();
    TCanvasTarget* was = canvas->Target();
    canvas->SetTarget(picture.Canvas()->Target());
    combo->DrawItemFromWidget(index, TRect(0, 0, kWide, height), odComboBoxEdit);
    canvas->SetTarget(was);
    TCanvas* seen = picture.Canvas();
    int right = 0;
    for (int y = 0; y < height; ++y) {
        const TColor behind = seen->Pixel(kWide - 1, y);
        for (int x = kWide - 2; x >= right; --x)
            if (seen->Pixel(x, y) != behind) {
                right = x + 1;
                break;
            }
    }
    return right;
}

inline DrawnText Text(TControl* control, std::string what, const AnsiString& text,
                      const TRect& room, bool wrap = false) {
    DrawnText drawn;
    drawn.what = std::move(what);
    drawn.text = text;
    drawn.font = control->Font();
    drawn.room = room;
    drawn.wrap = wrap;
    drawn.ink = control->Font()->Color();
    drawn.paper = BackgroundSeen(control);
    return drawn;
}

inline void Describe(TControl* control, std::vector<DrawnText>& texts) {
    for (const Describer& describer : ExtraDescribers())
        if (describer(control, texts)) return;
    const int w = control->ClientWidth(), h = control->ClientHeight();
    if (auto* label = dynamic_cast<TLabel*>(control)) {
        const AnsiString caption = label->Caption();
        if (caption.IsEmpty()) return;
        if (label->WordWrap()) {
            texts.push_back(Text(label, "caption", caption, TRect(0, 0, w, h), true));
            return;
        }
        const std::vector<AnsiString> lines = Lines(caption);
        const int line = LineHeight(label->Font());
        const int block = line * static_cast<int>(lines.size());
        const int top = label->Layout() == tlCenter   ? (h - block) / 2
                        : label->Layout() == tlBottom ? h - block
                                                      : 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].IsEmpty()) continue;
            const int y = top + static_cast<int>(i) * line;
            texts.push_back(
                Text(label, "line " + std::to_string(i + 1), lines[i], TRect(0, y, w, y + line)));
        }
        return;
    }
    if (auto* button = dynamic_cast<IButton*>(control)) {
        TRect room(1, 1, w - 2, h - 2);
        const int m = button->CompactWidth ? 1 : 4;
        bool images = false;
        if (DPicture* image = button->ImagePicture.Get(); HasPicture(image)) {
            if (button->ImageAlignRight)
                room.Right -= image->Width() + 4;
            else
                room.Left += image->Width() + m;
            images = true;
        }
        if (DPicture* image = button->ImageRightPicture.Get(); HasPicture(image)) {
            room.Right -= image->Width() + m;
            images = true;
        }
        AnsiString caption = button->Caption();
        if (images) caption = IButton::CaptionTrim(caption);
        if (caption.IsEmpty() ||
            (images && (caption == ">>" || caption == "<<" || caption == ">" || caption == "<")))
            return;
        DrawnText text = Text(button, "caption", caption, room);
        text.paper = button->BackgroundColor;
        texts.push_back(text);
        return;
    }
    if (auto* button = dynamic_cast<TButton*>(control)) {
        if (button->Caption().IsEmpty()) return;
        DrawnText text =
            Text(button, "caption", button->Caption(), TRect(kButtonInset, 0, w - kButtonInset, h));
        text.paper = clBtnFace;
        texts.push_back(text);
        return;
    }
    auto indicator = [&](bool left_of_box, bool wrap) {
        if (control->Caption().IsEmpty()) return;
        const TRect room =
            left_of_box ? TRect(0, 0, w - kIndicator, h) : TRect(kIndicator, 0, w, h);
        texts.push_back(Text(control, "caption", control->Caption(), room, wrap));
    };
    if (auto* box = dynamic_cast<TCheckBox*>(control)) {
        auto* themed = dynamic_cast<ICheckBox*>(box);
        indicator(box->Alignment() == taLeftOfBox, themed && themed->LineCount > 1);
        return;
    }
    if (auto* radio = dynamic_cast<TRadioButton*>(control)) {
        auto* themed = dynamic_cast<IRadioButton*>(radio);
        indicator(radio->Alignment() == taLeftOfBox, themed && themed->LineCount > 1);
        return;
    }
    if (auto* combo = dynamic_cast<TCustomComboBox*>(control)) {
        for (int i = 0; i < combo->Items()->Count(); ++i) {
            const AnsiString item = combo->Items()->Strings(i);
            if (item.IsEmpty()) continue;
            DrawnText text =
                Text(combo, "item " + std::to_string(i + 1), item, TRect(2, 0, w - kComboArrow, h));
            text.paper = combo->Color();
            // What the owner draws (a swatch before the name, a bold part) is measured as drawn.
            if (combo->OwnerDrawn() && combo->OnDrawItem) text.drawn_width = OwnerDrawnWidth(combo, i, h);
            texts.push_back(text);
        }
        return;
    }
    if (auto* rich = dynamic_cast<TRichEdit*>(control)) {
        // A last line end leaves an empty paragraph, which shows nothing.
        std::string text = rich->Text().c_str();
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        const AnsiString all = text.c_str();
        if (all.IsEmpty()) return;
        const int inset = kRichEditMargin + (rich->BorderStyle() == bsNone ? 0 : 2);
        const TRect room(inset, inset, w - inset, h - inset);
        if (rich->WordWrap()) {
            texts.push_back(Text(rich, "text", all, room, true));
            return;
        }
        const std::vector<AnsiString> lines = Lines(all);
        const int line = LineHeight(rich->Font());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].IsEmpty()) continue;
            const int y = room.Top + static_cast<int>(i) * line;
            texts.push_back(Text(rich, "line " + std::to_string(i + 1), lines[i],
                                 TRect(room.Left, y, room.Right, y + line)));
        }
        return;
    }
    if (auto* text = dynamic_cast<TCustomStaticText*>(control)) {
        if (text->Caption().IsEmpty()) return;
        const int inset = text->BorderStyle() == sbsNone ? 1 : 2;
        texts.push_back(
            Text(text, "caption", text->Caption(), TRect(inset, inset, w - inset, h - inset)));
        return;
    }
    if (auto* grid = dynamic_cast<IStringGrid*>(control)) {
        for (int row = 0; row < grid->RowCount(); ++row)
            for (int col = 0; col < grid->ColCount(); ++col) {
                const AnsiString cell = grid->Cells(col, row);
                if (cell.IsEmpty()) continue;
                const GridCellStyle* style = grid->CellStyles ? grid->CellStyle(col, row) : nullptr;
                TRect room = grid->CellRect(col, row);
                if (style && style->Overflow) room = TRect(0, room.Top, w, room.Bottom);
                DrawnText text = Text(grid, "cell " + std::to_string(col) + "," + std::to_string(row),
                                      cell, room);
                text.bold = style && style->Bold;
                text.ink = style ? style->Colour : grid->FontColor;
                text.paper = grid->BackgroundColor;
                texts.push_back(text);
            }
        return;
    }
    if (auto* group = dynamic_cast<TGroupBox*>(control)) {
        if (group->Caption().IsEmpty()) return;
        texts.push_back(Text(group, "caption", group->Caption(),
                             TRect(8, 0, w - 8, LineHeight(group->Font()))));
        return;
    }
    if (auto* list = dynamic_cast<TListView*>(control)) {
        if (list->ViewStyle != vsReport) return;
        auto* themed = dynamic_cast<IListView*>(list);
        for (int i = 0; i < list->Columns()->Count(); ++i) {
            TListColumn* column = list->Columns()->Items(i);
            if (column->Caption().IsEmpty() || column->Width() <= 0) continue;
            int room = column->Width() - 12;
            if (themed && i < IListView::kColumns && themed->SortArrows[i] != 0) room -= 9;
            // Header sections scroll with the list: only their own width counts.
            DrawnText text = Text(list, "column " + std::to_string(i + 1), column->Caption(),
                                  TRect(0, 0, room, LineHeight(list->Font()) + 4));
            text.paper = themed ? themed->BColor : clBtnFace;
            if (themed) text.ink = themed->header_text_color;
            texts.push_back(text);
        }
    }
}

inline bool Shown(TControl* control, TWinControl* window) {
    // The window itself is looked at whether or not it is on the screen yet. A control inside
    // a parent closed to no width or height (a strip put away so) shows nothing either.
    for (TControl* c = control; c && c != window; c = c->Parent()) {
        if (!c->Visible()) return false;
        if (c != control && (c->Width() <= 0 || c->Height() <= 0)) return false;
    }
    return true;
}

// The room in the window's client coordinates, cut down to the control's and every parent's
// client area.
inline TRect VisibleRoom(TControl* control, TWinControl* window, const TRect& room) {
    const TPoint top = window->ClientOrigin();
    const TPoint origin = control->ClientOrigin();
    const int dx = origin.x - top.x, dy = origin.y - top.y;
    TRect seen(room.Left + dx, room.Top + dy, room.Right + dx, room.Bottom + dy);
    for (TControl* c = control; c; c = c->Parent()) {
        const TPoint o = c->ClientOrigin();
        seen.Left = std::max(seen.Left, o.x - top.x);
        seen.Top = std::max(seen.Top, o.y - top.y);
        seen.Right = std::min(seen.Right, o.x - top.x + c->ClientWidth());
        seen.Bottom = std::min(seen.Bottom, o.y - top.y + c->ClientHeight());
        if (c == window) break;
    }
    seen.Right = std::max(seen.Right, seen.Left);
    seen.Bottom = std::max(seen.Bottom, seen.Top);
    return seen;
}

inline void Check(TControl* control, TWinControl* window, std::string& faults) {
    std::vector<DrawnText> texts;
    Describe(control, texts);
    for (const DrawnText& text : texts) {
        const TRect room = VisibleRoom(control, window, text.room);
        const int room_width = room.Right - room.Left, room_height = room.Bottom - room.Top;
        TBitmap measure;
        TCanvas* canvas = measure.Canvas();
        canvas->Font()->Assign(text.font ? text.font : control->Font());
        if (text.bold) {
            TFontStyles style = canvas->Font()->Style();
            style << fsBold;
            canvas->Font()->SetStyle(style);
        }
        int width = 0, height = 0;
        if (text.wrap) {
            RECT need{0, 0, room_width, 0};
            DrawText(canvas->Handle(), text.text.c_str(), -1, &need, DT_WORDBREAK | DT_CALCRECT);
            width = need.right - need.left;
            height = need.bottom - need.top;
        } else {
            width = canvas->TextWidth(text.text);
            height = canvas->TextHeight(text.text);
        }
        if (text.drawn_width >= 0) width = text.drawn_width;
        const std::string name = control->Name.IsEmpty() ? "(unnamed)" : control->Name.c_str();
        const std::string where = name + " " + text.what + " \"" + text.text.c_str() + "\"";
        char figures[160];
        if (width > room_width || height > room_height) {
            std::snprintf(figures, sizeof figures,
                          ": cut (it needs %dx%d pixels, the control shows %dx%d)\n", width, height,
                          room_width, room_height);
            faults += where + figures;
        }
        if (!control->Enabled()) continue;
        const double ratio = ContrastRatio(text.ink, text.paper);
        if (ratio < 3.0) {
            std::snprintf(figures, sizeof figures,
                          ": contrast %.2f:1 (text 0x%06X on 0x%06X, as TColor; at least 3:1)\n",
                          ratio, static_cast<unsigned>(ColorToRGB(text.ink)),
                          static_cast<unsigned>(ColorToRGB(text.paper)));
            faults += where + figures;
        }
    }
}

inline void Walk(TWinControl* parent, TWinControl* window, std::string& faults) {
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* control = parent->Controls(i);
        if (!Shown(control, window)) continue;
        Check(control, window, faults);
        if (auto* inner = dynamic_cast<TWinControl*>(control)) Walk(inner, window, faults);
    }
}

} // namespace detail

// "" when every text of the window's visible controls is seen whole and readable; else one
// line per fault (see the top of this file).
inline std::string TextFitFaults(TWinControl* window) {
    if (!window) return "no window\n";
    std::string faults;
    detail::Walk(window, window, faults);
    return faults;
}

} // namespace text_fit_testing
