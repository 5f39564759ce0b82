// The bitmap button's owner drawing (see buttons.h).
#include "platform/vcl/buttons.h"

#include <QEvent>
#include <QPainter>
#include <QPushButton>

#include "platform/vcl/ctlmsgs.h"
#include "platform/vcl/gdi_private.h"

// Turns the button's Qt paint event into an erase message and then an owner-draw message to the
// control, and falls back on TButton's painting when the draw message is left to default handling.
TBitBtn::TBitBtn(TComponent* owner) : TButton(owner) {}

bool TBitBtn::WidgetEvent(QEvent* event) {
    auto* button = qobject_cast<QPushButton*>(widget_);
    if (event->type() != QEvent::Paint || !button) return TButton::WidgetEvent(event);
    bool standard = true;
    {
        // The painter must end with this block: Qt allows one active painter per widget, and
        // TButton may paint the same button below.
        QPainter painter(button);
        qm::PainterTarget target(&painter);
        HDC dc = qm::NewTargetDC(&target);
        {
            qm::WindowPaintScope scope(Handle(), dc);
            TMessage erase{WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0, 0};
            PerformFromWidget(erase);
            UINT state = 0;
            if (button->isDown()) state |= ODS_SELECTED;
            if (button->hasFocus()) state |= ODS_FOCUS;
            if (!Enabled()) state |= ODS_DISABLED;
            DRAWITEMSTRUCT item{
                ODT_BUTTON, 0,        0,  ODA_DRAWENTIRE,
                state,      Handle(), dc, RECT{0, 0, button->width(), button->height()},
                0};
            TMessage draw{CN_DRAWITEM, 0, reinterpret_cast<LPARAM>(&item), 0};
            standard = PerformFromWidget(draw);
        }
        // Freed after the paint scope that uses it has ended, but while the target and painter
        // behind it still exist.
        qm::FreeDC(dc);
    }
    if (!standard) return true;
    return TButton::WidgetEvent(event);
}
