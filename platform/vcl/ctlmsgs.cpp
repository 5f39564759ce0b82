// The colour requests and the redrawing calls of the controls (see ctlmsgs.h).
#include "platform/vcl/ctlmsgs.h"

#include <QPalette>
#include <QVariant>
#include <QWidget>

#include "platform/vcl/ctlcolor_private.h"
#include "platform/vcl/gdi_private.h"
#include "platform/vcl/statictext.h"
#include "platform/vcl/stdctrls.h"
#include "platform/win/layerwindow_private.h"
#include "platform/win/messages.h"

namespace {

// The widget's own palette, kept while a hollow answer has replaced it.
constexpr const char* kSavedPalette = "qm_ctlcolor_palette";
// Set on a widget whose next paint comes without an erase.
constexpr const char* kSkipErase = "qm_skip_erase";

QColor ToQColor(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

} // namespace

UINT CtlColorMessage(TControl* control) {
    if (auto* edit = dynamic_cast<TCustomEdit*>(control))
        return edit->ReadOnly() || !edit->Enabled() ? CN_CTLCOLORSTATIC : CN_CTLCOLOREDIT;
    if (dynamic_cast<TCheckBox*>(control) || dynamic_cast<TRadioButton*>(control) ||
        dynamic_cast<TCustomStaticText*>(control))
        return CN_CTLCOLORSTATIC;
    return 0;
}

BOOL RedrawWindow(HWND window, const RECT*, HRGN, UINT flags) {
    if (!LayerWindow::IsLive(window) || !window->Widget()) return FALSE;
    // Without RDW_ERASE the window paints over what it shows, as the API does; a window
    // that asks again from its erase thus gets one paint, not an endless round.
    if (!(flags & RDW_ERASE)) window->Widget()->setProperty(kSkipErase, true);
    if (flags & RDW_UPDATENOW)
        window->Widget()->repaint();
    else if (flags & (RDW_INVALIDATE | RDW_ERASE | RDW_FRAME))
        window->Widget()->update();
    return TRUE;
}

namespace qm {

bool TakeSkipErase(QWidget* widget) {
    if (!widget->property(kSkipErase).toBool()) return false;
    widget->setProperty(kSkipErase, QVariant());
    return true;
}

void ApplyCtlColor(TControl* control, QWidget* widget) {
    UINT msg = CtlColorMessage(control);
    if (!msg || !widget) return;
    HDC dc = NewTargetDC(nullptr);
    const COLORREF text = static_cast<COLORREF>(ColorToRGB(control->Font()->Color()));
    SetTextColor(dc, text);
    const LRESULT answer = control->Perform(msg, reinterpret_cast<WPARAM>(dc), 0);
    const COLORREF chosen = GetTextColor(dc);
    FreeDC(dc);
    const bool hollow = answer == reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
    QVariant saved = widget->property(kSavedPalette);
    if (hollow) {
        if (!saved.isValid()) widget->setProperty(kSavedPalette, QVariant(widget->palette()));
        QPalette p = widget->property(kSavedPalette).value<QPalette>();
        // An edit's text area is its base; a check box or radio button paints no background
        // of its own, and its mark keeps the colours it is drawn in.
        if (dynamic_cast<TCustomEdit*>(control))
            for (QPalette::ColorRole role : {QPalette::Base, QPalette::Window})
                p.setBrush(role, Qt::transparent);
        for (QPalette::ColorRole role :
             {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
            p.setColor(QPalette::Active, role, ToQColor(chosen));
        for (QPalette::ColorRole role :
             {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
            p.setColor(QPalette::Inactive, role, ToQColor(chosen));
        if (!(p == widget->palette())) widget->setPalette(p);
        widget->setAutoFillBackground(false);
    } else {
        if (saved.isValid()) {
            widget->setPalette(saved.value<QPalette>());
            widget->setProperty(kSavedPalette, QVariant());
        }
        // Any other answer paints an edit's text area in its Color and its text in the
        // chosen colour (a disabled edit's text stays greyed).
        if (dynamic_cast<TEdit*>(control) || dynamic_cast<TMemo*>(control)) {
            QPalette p = widget->palette();
            p.setColor(QPalette::Base,
                       ToQColor(static_cast<COLORREF>(ColorToRGB(control->Color()))));
            for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
                p.setColor(group, QPalette::Text, ToQColor(chosen));
            if (!(p == widget->palette())) widget->setPalette(p);
        }
    }
}

} // namespace qm
