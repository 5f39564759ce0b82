// The program's status bar: the status icon and its fields (see istatusbar.h).
#include "controls/istatusbar.h"

#include "runtime/statusbar.h"

IStatusBar::IStatusBar(TComponent* owner) : TStatusBar(owner) {}

IStatusBar::~IStatusBar() {
    if (OnBarDestroyed) OnBarDestroyed(this);
}

void IStatusBar::RedrawIconIfVisible() {
    if (!StatusIconOn || SimplePanel()) return;
    TStatusPanels* panels = Panels();
    if (StatusIconPanel < 0 || StatusIconPanel >= panels->Count()) return;
    int x = 0;
    for (int i = 0; i < StatusIconPanel; ++i)
        x += panels->Items(i)->Width();
    Canvas()->Brush()->SetColor(Color());
    DrawStatusIcon(this, panels->Items(StatusIconPanel), x + 4, Height() / 2 - 5, StatusIconPhase);
}

void DrawStatusIcon(IStatusBar* bar, TStatusPanel*, int x, int y, int phase) {
    if (phase < 0 || x == 0) return;
    const int p = phase > 5 ? 10 - phase : phase;
    StatusDrawIconDo2(bar->Canvas(), x, y,
                      static_cast<TColor>(RGB(0, 255 * (5 - p) / 5, 255 * p / 5)));
}
