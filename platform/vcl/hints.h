// The hints (tool tips) that controls show over themselves: one background colour and one
// font for every hint of the program, as the application's hint colour and the screen's hint
// font are in the API.
//
// Where the layer departs from the API, and why: there is no hint window class to replace. The
// hints are Qt's tool tips, which take their colour and font from here, so a hint window
// class whose only task is to draw in the chosen font is not needed.
//
// THintWindow is the hint that a window shows itself, where and when it chooses (the calendar
// grid's hints of a day or an event): measured, placed at a screen rectangle, hidden on
// demand, in the same colour and font as every other hint.
//
// User-interface thread only.
#pragma once

#include <memory>

#include "platform/vcl/ansistring.h"
#include "platform/vcl/graphics.h"

// The hints' background colour (clInfoBk until it is set).
TColor GetHintColor();
// Sets the colour for every hint shown from now on and for the one shown at the moment.
void SetHintColor(TColor color);
// A copy of the hints' font (the class library's default font until it is set).
const TFont& GetHintFont();
// Copies the font (family, height, style and colour) into the hints' font, for the hints
// shown from now on and the one shown at the moment.
void SetHintFont(TFont* font);

class QLabel;

// A hint window of the program's own: a frameless window that never takes the focus, showing
// a text (lines split at "\n", long lines wrapped at blanks) in the hints' colour and font with
// a one-pixel frame and a margin of 2 pixels.
class THintWindow {
  public:
    THintWindow();
    ~THintWindow();
    THintWindow(const THintWindow&) = delete;
    THintWindow& operator=(const THintWindow&) = delete;

    // The rectangle, with its top-left corner at (0, 0), that shows the text whole when its
    // lines are wrapped at max_width pixels (frame and margins included).
    TRect CalcHintRect(int max_width, const AnsiString& text);
    // Shows the text at the screen rectangle (the window is moved and sized to it), on top of
    // the other windows; shown already, it takes the new text and place.
    void ActivateHint(const TRect& rect, const AnsiString& text);
    // Hides the window; nothing when it is hidden.
    void ReleaseHandle();
    bool Visible() const;
    // What it shows (empty once hidden) and where, in screen pixels.
    AnsiString Text() const;
    TRect BoundsRect() const;

  private:
    std::unique_ptr<QLabel> label_;
    AnsiString text_;
};
