// Up-down buttons against their associates, and repainting a control tree at once (see
// controltree.h).
#include "lang/controltree.h"

#include <algorithm>

#include "controls/zrichedit.h"
#include "lang/layout.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/gdi.h"
#include "platform/vcl/richedit.h"
#include "platform/win/messages.h"
#include "platform/win/wndmgr.h"
#include "runtime/trace.h"

// Walks a control tree recursively to place up-down buttons and to repaint, and fits a control's
// height to a rich edit's text. Both walks handle the control they are given before its children,
// and a dynamic_cast picks out the kinds they act on, so a null falls through. The repaint walk
// tests visibility at each level, so a hidden control cuts off everything below it.
void RealignAssociates(TWinControl* window) {
    QM_TRACE();
    if (!window) return;
    if (auto* up_down = dynamic_cast<TUpDown*>(window)) {
        if (TWinControl* associate = up_down->Associate()) {
            up_down->SetTop(associate->Top());
            up_down->SetHeight(associate->Height());
            up_down->SetLeft(associate->Left() + associate->Width());
        }
    }
    for (int i = 0; i < window->ControlCount(); i++)
        if (auto* child = dynamic_cast<TWinControl*>(window->Controls(i))) RealignAssociates(child);
}

void ComponentInvalidateAndUpdate(TControl* control) {
    QM_TRACE();
    auto* win = dynamic_cast<TWinControl*>(control);
    if (!win || !win->Visible() || dynamic_cast<TRichEdit*>(win)) return;
    HWND window = win->Handle();
    if (!window) return;
    RECT all{0, 0, win->Width(), win->Height()};
    InvalidateRect(window, &all, TRUE);
    // Update paints now instead of leaving it to the message queue, so the controls are painted in
    // the order of the walk.
    win->Update();
}

void RecursiveComponentInvalidateAndUpdate(TControl* control) {
    QM_TRACE();
    ComponentInvalidateAndUpdate(control);
    auto* win = dynamic_cast<TWinControl*>(control);
    if (!win || !win->Visible()) return;
    for (int i = 0; i < win->ControlCount(); i++)
        RecursiveComponentInvalidateAndUpdate(win->Controls(i));
}

void PaintEnabled(TControl* control, int mode) {
    QM_TRACE();
    auto* win = dynamic_cast<TWinControl*>(control);
    if (!win || !win->Visible()) return;
    // Drawing has to be back on before mode 2 repaints, since a window with redraw off shows no
    // painting.
    SendMessage(win->Handle(), WM_SETREDRAW, mode == 0 ? 0 : 1, 0);
    if (mode == 2) RecursiveComponentInvalidateAndUpdate(win);
}

void ResizeControlToMemo(TControl* control, TControl* rich_edit, int min_height) {
    QM_TRACE();
    auto* rich = dynamic_cast<ZRichEdit*>(rich_edit);
    if (!rich || !control) return;
    TPoint end;
    // The position is read only for its vertical part; end.x plays no part in the height.
    rich->MyGetPosFromChar(end, 29999);
    // The cap is applied last, so it wins over min_height: a line height of 13 and an end.y of 40
    // give 63, a min_height of 300 makes that 300, and one of 1200 ends at 1000.
    const int height = GetLineHeight(rich->Font()) + end.y + 10;
    control->SetHeight(std::min(std::max(height, min_height), 1000));
}
