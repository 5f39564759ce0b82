// Status bar texts, the registry of animated status bars and the status ball (see
// statusbar.h).
#include "runtime/statusbar.h"

#include "platform/rtl/hotpath.h"
#include "runtime/alist.h"
#include "runtime/log.h"
#include "runtime/trace.h"

#include "platform/vcl/comctrls.h"
#include "platform/vcl/textmeasure.h"

#include <algorithm>

namespace {

// Bare pointers that the list does not own. An entry stays until the bar calls its OnBarDestroyed,
// so a bar's destructor has to make that call or the tick would reach a dead object.
AList<StatusIconBar*> registry;

void StatusUnRegister(void*, StatusIconBar* bar) {
    QM_TRACE();
    registry.Remove(bar);
}

} // namespace

void StatusText(TStatusBar* bar, const AnsiString& text, bool mark) {
    QM_TRACE();
    imsg("Status Text %d %s{%s}", mark ? 1 : 0, bar ? "" : "(NULL) ", text.c_str());
    if (!bar) return;
    bar->Tag = -1;
    bar->Panels()->Items(0)->SetText(mark ? "*" + text : text);
    StatusUpdate(bar);
}

void StatusText2(TStatusBar* bar, const AnsiString& text, bool mark, bool reset_tag) {
    QM_TRACE();
    if (!bar) return;
    imsg("Status Text2 %d %s{%s}", mark ? 1 : 0, "", text.c_str());
    if (reset_tag) bar->Tag = -1;
    AnsiString shown = text;
    // A cross-cast: StatusIconBar is no base of TStatusBar, so this succeeds only for an object
    // that derives from both. The flag is assigned on each call, so an unmarked text clears an
    // earlier mark.
    if (auto* ibar = dynamic_cast<StatusIconBar*>(bar))
        ibar->Marked = mark;
    else if (mark)
        shown = "*" + text;
    bar->Panels()->Items(1)->SetText(shown);
    // Comes after SetText because the widths and the hint are computed from the texts the panels
    // hold by then.
    StatusUpdate(bar);
}

void StatusUpdate2(TStatusBar* bar, bool resize) {
    QM_TRACE();
    // Both text functions end up here, so the first text set on an icon bar is what registers it.
    if (auto* ibar = dynamic_cast<StatusIconBar*>(bar)) StatusRegister(ibar);
    AnsiString hint;
    TStatusPanels* panels = bar->Panels();
    for (int i = 0; i < panels->Count(); ++i) {
        TStatusPanel* panel = panels->Items(i);
        const AnsiString text = panel->Text();
        if (resize) {
            const int w1 = bar->Canvas()->TextWidth(text);
            const int w2 = MyTextWidth(bar, text);
            const int w3 = TextWidth(bar, bar->Font(), text);
            dmsg("w1=%d w2=%d w3=%d", w1, w2, w3);
            // The wider of two measurements counts: 30 and 28 give a width of 40. w2 is only
            // logged.
            panel->SetWidth(text.IsEmpty() ? 0 : std::max(w1, w3) + 10);
        }
        if (text.IsEmpty()) continue;
        if (!hint.IsEmpty()) hint += " - ";
        // AnsiString counts from 1, and the check for an empty text above makes text[1] valid.
        // "*Offline" has 8 characters, so SubString(2, 7) gives "Offline".
        hint += text[1] == '*' ? text.SubString(2, text.Length() - 1) : text;
    }
    bar->SetHint(hint);
    bar->SetShowHint(!hint.IsEmpty());
}

void StatusUpdate(TStatusBar* bar) {
    QM_TRACE();
    StatusUpdate2(bar, true);
}

void StatusRegister(StatusIconBar* bar) {
    QM_TRACE();
    // A second entry would advance the ball twice per tick. Returning here also keeps a
    // StatusIconPanel that was changed after registration.
    if (registry.Contains(bar)) return;
    bar->StatusIconPanel = 1;
    registry.Add(bar);
    bar->OnBarDestroyed = StatusIconBar::DestroyedEvent(&StatusUnRegister, nullptr);
}

bool StatusRegistered(const StatusIconBar* bar) {
    QM_TRACE();
    return registry.Contains(const_cast<StatusIconBar*>(bar));
}

namespace {

void StepBall(StatusIconBar* bar) {
    QM_TRACE();
    auto* plain = dynamic_cast<TStatusBar*>(bar);
    dmsg("Redrawing a status bar %d,%d", plain && plain->SimplePanel() ? 1 : 0,
         bar->StatusIconPanel);
    // The phase moves before the redraw, so the bar draws the new one; 9 wraps to 0.
    bar->StatusIconPhase = (bar->StatusIconPhase + 1) % 10;
    bar->RedrawIconIfVisible();
}

} // namespace

// Runs on every tick, mostly with no ball shown: the look at each bar makes no trace entry;
// each step of a shown ball does.
QM_IDLE_PATH QM_UNTRACED void StatusEveryPoint1() {
    for (int i = 0; i < registry.Count(); ++i) {
        StatusIconBar* bar = registry.Get(i);
        if (bar->StatusIconOn) StepBall(bar);
    }
}

QM_IDLE_PATH QM_UNTRACED bool StatusBallsMoving() {
    for (int i = 0; i < registry.Count(); ++i)
        if (registry.Get(i)->StatusIconOn) return true;
    return false;
}

void StatusDrawIconDo2(TCanvas* canvas, int x, int y, TColor colour) {
    QM_TRACE();
    const TColor old_pen = canvas->Pen()->Color();
    const TColor old_brush = canvas->Brush()->Color();
    canvas->Pen()->SetColor(0x808080);
    canvas->Brush()->SetColor(colour);
    canvas->Ellipse(x, y, x + 10, y + 10);
    canvas->Pen()->SetColor(0x404040);
    // Drawn after the ellipse so that it covers the rim. The arc runs counterclockwise from the
    // bottom towards the right side.
    canvas->Arc(x, y, x + 10, y + 10, x + 4, y + 10, x + 10, y + 4);
    canvas->Pen()->SetColor(old_pen);
    canvas->Brush()->SetColor(old_brush);
}

void StatusDrawIconDo(TCanvas* canvas, int phase, TColor first, TColor second, int x, int y) {
    QM_TRACE();
    if (phase < 0 || x < 0) return;
    // Folds the cycle so the colour runs back the way it came: phase 7 becomes 3, the same as
    // phase 3, and f is 2.
    const int folded = phase > 5 ? 10 - phase : phase;
    const int f = 5 - folded;
    // Multiplies before the integer division, since f / 5 alone would be 0 for f below 5. From 128
    // to 255 with f = 2: 128 + 254 / 5 = 178.
    const auto mix = [f](int a, int b) { return a + (b - a) * f / 5; };
    const int r = mix(GetRValue(first), GetRValue(second));
    const int g = mix(GetGValue(first), GetGValue(second));
    const int b = mix(GetBValue(first), GetBValue(second));
    dmsg("rgb=%d,%d,%d old=%d,%d,%d\n", r, g, b, GetRValue(first), GetGValue(first),
         GetBValue(first));
    StatusDrawIconDo2(canvas, x, y, r + g * 256 + b * 65536);
}

void CanvasDrawImage(TCanvas* canvas, int x, int y, TPicture* picture) {
    QM_TRACE();
    canvas->Draw(x, y, picture->Graphic());
    canvas->Draw(x, y, picture->Graphic());
}
