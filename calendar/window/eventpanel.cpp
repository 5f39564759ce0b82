// The calendar window's event panel (see eventpanel.h).
#include "calendar/window/eventpanel.h"

#include "appearance/colorschemes.h"
#include "appearance/pictures.h"
#include "controls/formpaint.h"
#include "controls/iform.h"
#include "controls/istringgrid.h"
#include "foundation/paths.h"
#include "foundation/timebind.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/gdi.h"
#include "prefs/store/preferences.h"
#include "runtime/log.h"

#include <memory>
#include <utility>

namespace {

// Draws a calendar event box in layers, each relying on what the one before left behind. PaintOn
// settles the fill, paints the owner's strip and the body under nested clips, then hands the whole
// rectangle to PaintDo, which cuts frame, mark column and time line off a working copy and gives
// the rest to the name. IsPast and EventColor may change while PaintOn chooses the fill, and
// PaintDo reads IsPast for the text colour, so the background has to come first. The state setters
// draw nothing themselves: they store the change and call MyPaint, which only invalidates.
constexpr TColor kPastColour = 0xC0C0C0;
constexpr int kStripWidth = 20;
constexpr int kMarkColumn = 20;
constexpr UINT kLineFlags =
    DT_CENTER | DT_SINGLELINE | DT_EXPANDTABS | DT_END_ELLIPSIS | DT_NOPREFIX;
constexpr UINT kNameFlags =
    DT_CENTER | DT_WORDBREAK | DT_EXPANDTABS | DT_END_ELLIPSIS | DT_NOPREFIX;

// The clipping region of the context narrowed to the rectangle until the object goes.
class Clip {
  public:
    // Clipping only ever narrows here, so nested objects leave the intersection of their
    // rectangles. RestoreDC also drops every later save, so the objects must go in the reverse
    // order of their making.
    Clip(HDC dc, const TRect& r) : dc_(dc), saved_(SaveDC(dc)) {
        IntersectClipRect(dc, r.Left, r.Top, r.Right, r.Bottom);
    }
    ~Clip() { RestoreDC(dc_, saved_); }
    Clip(const Clip&) = delete;
    Clip& operator=(const Clip&) = delete;

  private:
    HDC dc_;
    int saved_;
};

// Leaves the brush solid, which is why PaintDo clears it again before drawing text.
void Fill(TCanvas* canvas, const TRect& r, TColor colour) {
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(colour);
    canvas->FillRect(r);
}

// One frame of rings of one pixel, shrinking the rectangle by its width on every side.
void Frame(TCanvas* canvas, TRect& r, int width, TColor first, TColor second) {
    // The second colour is painted last and so owns the top right and bottom left corners. The
    // size test stops the rings once a small rectangle is used up.
    for (int i = 0; i < width && r.Width() > 0 && r.Height() > 0; i++) {
        Fill(canvas, TRect(r.Left, r.Top, r.Right, r.Top + 1), first);
        Fill(canvas, TRect(r.Left, r.Top, r.Left + 1, r.Bottom), first);
        Fill(canvas, TRect(r.Left, r.Bottom - 1, r.Right, r.Bottom), second);
        Fill(canvas, TRect(r.Right - 1, r.Top, r.Right, r.Bottom), second);
        r = TRect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
    }
}

void DrawLine(TCanvas* canvas, const AnsiString& text, TRect r, UINT flags) {
    RECT box{r.Left, r.Top, r.Right, r.Bottom};
    DrawText(canvas->Handle(), text.c_str(), -1, &box, flags);
}

} // namespace

// A TColor holds blue in its high byte and red in its low one, so 0xFF0000 is blue and 0xFFFF00 is
// cyan.
PanelFrameColours EventPanelFrameColours(bool selected, bool over) {
    if (selected && over) return {static_cast<TColor>(0xFFFF00), static_cast<TColor>(0xFF0000)};
    if (selected) return {static_cast<TColor>(0xFF0000), static_cast<TColor>(0x800000)};
    if (over) return {static_cast<TColor>(0x00FF00), static_cast<TColor>(0x008000)};
    return {static_cast<TColor>(ColorToRGB(ColorLookup(clBtnHighlight))),
            static_cast<TColor>(ColorToRGB(ColorLookup(clBtnShadow)))};
}

EventPanel::EventPanel(TComponent* owner) : IPanel(owner) {
    ID.id = 0;
}

void EventPanel::SetIsGroupSelected(bool on) {
    if (on == is_group_selected_) return;
    is_group_selected_ = on;
    MyPaint();
}

void EventPanel::SetIsGroupOver(bool on) {
    if (on == is_group_over_) return;
    is_group_over_ = on;
    MyPaint();
}

void EventPanel::MouseOverDo(bool over) {
    if (over == IsMouseOver) return;
    // Stored before the handler runs, so the handler sees the new state and a nested call with the
    // same value returns at once. The panel must survive the handler, since MyPaint follows.
    IsMouseOver = over;
    if (OnMouseOver) OnMouseOver(this, over);
    MyPaint();
}

void EventPanel::MyPaint() {
    auto* surface = dynamic_cast<TWinControl*>(Surface);
    // The cast also yields null for a missing Surface. HandleAllocated is asked first because
    // reading Handle() would create the window.
    if (!surface || !surface->HandleAllocated()) return;
    const TRect r = PanelRect();
    const RECT box{r.Left, r.Top, r.Right, r.Bottom};
    InvalidateRect(surface->Handle(), &box, FALSE);
}

void EventPanel::PaintOn(TCanvas* canvas) {
    if (!canvas) return;
    auto* surface = dynamic_cast<TWinControl*>(Surface);
    const TPoint origin = Surface ? Surface->ClientToScreen(TPoint(0, 0)) : TPoint(0, 0);
    dmsg("MyPaint(%p,%d,%d)(%d,%d)(%d,%d)", static_cast<void*>(canvas), origin.x, origin.y, Left(),
         Top(), Width(), Height());
    const TRect R = PanelRect();
    if (R.Width() <= 0 || R.Height() <= 0) return;
    HDC dc = canvas->Handle();
    Clip whole(dc, R);
    // Right edge of the strip: a panel at 10 that is 100 wide gives 30, one that is 30 wide gives
    // 10 + 15 = 25.
    const int S = R.Width() < 2 * kStripWidth ? R.Left + R.Width() / 2 : R.Left + kStripWidth;

    DPictureRef picture = ColorSchemeButtonImage();
    bool has_picture = HasPicture(picture.Get());
    TColor fill = BaseColor;
    // Has to come before the fill is chosen, so that the grey is tinted or filled like any other
    // event colour. In the very second of EndTime the occurrence is not yet past.
    if (Preferences && Preferences->calendar_gray_past_events && timelib_time(nullptr) > EndTime) {
        IsPast = true;
        EventColor = kPastColour;
    }
    if (EventColor != 0) {
        if (has_picture) {
            DPictureRef tinted = ColorSchemeAdjustedTowardsImage(static_cast<int>(EventColor));
            // A scheme with a button picture but no background picture to tint: the event's
            // colour is filled in solid rather than lost.
            if (HasPicture(tinted.Get()))
                picture = tinted;
            else
                has_picture = false, fill = EventColor;
        } else {
            fill = EventColor;
        }
    }
    auto* form = dynamic_cast<TForm*>(Owner());
    auto* grid = dynamic_cast<IStringGrid*>(Surface);
    const bool align = grid ? grid->AlignToForm : true;
    // No target rectangle is passed, so the clip in force decides which part of the panel the
    // picture reaches.
    auto paint_picture = [&](DPicture* p) {
        PaintFormPicture(form, p, dc, surface, align, 0, 0, Color());
    };

    // Declared outside the block so that its clip still holds while the body is painted.
    std::unique_ptr<Clip> right;
    if (StripColor != 0) {
        {
            // Must end before the clip for the body is made: the two rectangles do not overlap, so
            // both together would leave nothing to paint on.
            Clip strip(dc, TRect(R.Left, R.Top, S, R.Bottom));
            DPictureRef tinted;
            if (HasPicture(ColorSchemeButtonImage().Get()))
                tinted = ColorSchemeAdjustedTowardsImage(static_cast<int>(StripColor));
            if (HasPicture(tinted.Get()))
                paint_picture(tinted.Get());
            else
                Fill(canvas, TRect(R.Left, R.Top, S, R.Bottom), StripColor);
        }
        right = std::make_unique<Clip>(dc, TRect(S, R.Top, R.Right, R.Bottom));
    }
    if (has_picture) {
        DPictureRef shown = picture;
        // The highlight needs has_picture, so a solidly filled panel shows the mouse only through
        // its frame and text colour.
        if (IsMouseOver) {
            DPictureRef highlight = ColorSchemeButtonHighlightImage();
            if (HasPicture(highlight.Get())) shown = highlight;
        }
        paint_picture(shown.Get());
    } else {
        Fill(canvas, StripColor != 0 ? TRect(S, R.Top, R.Right, R.Bottom) : R, fill);
    }
    // Lifted before PaintDo, whose left frame edge and marks lie over the strip. The clip to the
    // whole panel stays.
    right.reset();
    PaintDo(canvas, R);
}

void EventPanel::PaintDo(TCanvas* canvas, const TRect& rect) {
    TRect w = rect;
    const PanelFrameColours colours =
        EventPanelFrameColours(is_group_selected_, IsMouseOver || is_group_over_);
    for (TPanelBevel cut : {BevelInner(), BevelOuter()}) {
        if (cut == bvNone) continue;
        TColor first = colours.first, second = colours.second;
        // A lowered bevel is the raised one with its light and dark edges exchanged.
        if (cut == bvLowered) std::swap(first, second);
        Frame(canvas, w, BevelWidth(), first, second);
    }

    const AnsiString caption = Caption();
    // The font must be set before the measuring below, which depends on it.
    canvas->Font()->Assign(Font());
    if (HasTextColor && !IsMouseOver && !IsPast) canvas->Font()->SetColor(TextColor);
    canvas->Brush()->SetStyle(bsClear);
    SetBkMode(canvas->Handle(), TRANSPARENT);

    const int h = canvas->TextHeight(TimeText);
    const int time_width = canvas->TextWidth(TimeText);
    const int short_width = canvas->TextWidth(ShortTimeText);
    // Without a time (a month name, an event without a time of day) the name stands alone.
    const AnsiString long_line = TimeText.IsEmpty() ? caption : TimeText + " : " + caption;
    const AnsiString short_line =
        ShortTimeText.IsEmpty() ? caption : ShortTimeText + " : " + caption;

    // Taken before the text is indented, so the marks stand in the freed column. With a one-pixel
    // frame and the panel at (10, 10), the mark goes to (13, 12) and the text starts at 31. The
    // indent is the same for one reason or several.
    TPoint mark(w.Left + 2, w.Top + 1);
    if (SharedByMe || SharedByOthers || IsRepeating || StripColor > 0) w.Left += kMarkColumn;

    bool time_line = false;
    const int W = w.Width(), H = w.Height();
    // The time gets its own line only if one more remains for the name: with h at 13, a height of
    // 26 is enough and 25 is not.
    if (H >= 2 * h && time_width <= W) {
        DrawLine(canvas, TimeText, TRect(w.Left, w.Top, w.Right, w.Top + h), kLineFlags);
        w.Top += h;
        time_line = true;
    } else if (H >= 2 * h && short_width <= W && canvas->TextWidth(long_line) > W) {
        DrawLine(canvas, ShortTimeText, TRect(w.Left, w.Top, w.Right, w.Top + h), kLineFlags);
        w.Top += h;
        time_line = true;
    }

    if (!caption.IsEmpty()) {
        AnsiString text = caption;
        // Without a time line, the fullest text that fits the width is taken: full time and name,
        // then start and name, then the name alone.
        if (!time_line) {
            if (canvas->TextWidth(long_line) <= W)
                text = long_line;
            else if (canvas->TextWidth(short_line) <= W)
                text = short_line;
        }
        const int line = canvas->TextHeight(text);
        if (line > 0) {
            // Rounded down to whole lines so that the last one is not cut through: 40 pixels with
            // 13-pixel lines become 39.
            w.Bottom = w.Top + (w.Height() / line) * line;
            DrawLine(canvas, text, w, kNameFlags);
        }
    }

    // The marks: whose event it is, then whether it repeats. A mark that cannot be loaded is
    // left out and takes no room.
    auto draw_mark = [&](const char* file) {
        DPictureRef picture = LoadPictureAndCache(PathFile(file));
        if (!HasPicture(picture.Get()) || !picture.Get()->Graphic()) return;
        canvas->Draw(mark.x, mark.y, picture.Get()->Graphic());
        // Moves on only after a mark was drawn: below an 8-pixel mark at 12 the next one starts at
        // 20.
        mark.y += picture.Get()->Height();
    };
    // An event flagged both ways shows only the mark for others.
    if (SharedByOthers)
        draw_mark("SharedByOthers.gif");
    else if (SharedByMe)
        draw_mark("SharedByMe.gif");
    if (IsRepeating) draw_mark("Repeat.gif");
}
