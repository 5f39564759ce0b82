// The colour requests and the redrawing calls of the controls (see ctlmsgs.h).
#include "platform/vcl/ctlmsgs.h"

#include <vector>

#include <QAbstractItemView>
#include <QComboBox>
#include <QPalette>
#include <QVariant>
#include <QWidget>

#include "platform/vcl/ctlcolor_private.h"
#include "platform/vcl/gdi_private.h"
#include "platform/vcl/listview.h"
#include "platform/vcl/richedit.h"
#include "platform/vcl/statictext.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/treeview.h"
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
    if (dynamic_cast<TRichEdit*>(control)) {
        // A rich edit's text carries its own colours; only its text area follows the rule.
        auto* edit = static_cast<TCustomEdit*>(control);
        return edit->ReadOnly() || !edit->Enabled() ? CN_CTLCOLORSTATIC : CN_CTLCOLOREDIT;
    }
    if (auto* edit = dynamic_cast<TCustomEdit*>(control))
        return edit->ReadOnly() || !edit->Enabled() ? CN_CTLCOLORSTATIC : CN_CTLCOLOREDIT;
    if (dynamic_cast<TCheckBox*>(control) || dynamic_cast<TRadioButton*>(control) ||
        dynamic_cast<TCustomStaticText*>(control))
        return CN_CTLCOLORSTATIC;
    if (dynamic_cast<TCustomComboBox*>(control)) return CN_CTLCOLOREDIT;
    if (dynamic_cast<TListView*>(control) || dynamic_cast<TCustomTreeView*>(control))
        return CN_CTLCOLORLISTBOX;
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
    SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(control->Font()->Color())));
    SetBkColor(dc, static_cast<COLORREF>(ColorToRGB(control->Color())));
    const LRESULT answer = control->Perform(msg, reinterpret_cast<WPARAM>(dc), 0);
    const QColor text = ToQColor(GetTextColor(dc));
    const QColor back = ToQColor(GetBkColor(dc));
    FreeDC(dc);
    const bool hollow = answer == reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));

    const bool rich = dynamic_cast<TRichEdit*>(control) != nullptr;
    // A rich edit's text area is its own (its Color, set by the rich edit) and its characters
    // carry their own colours: only a see-through answer changes it, for as long as it lasts.
    if (rich && !hollow) {
        QVariant saved = widget->property(kSavedPalette);
        if (saved.isValid()) {
            widget->setPalette(saved.value<QPalette>());
            widget->setProperty(kSavedPalette, QVariant());
        }
        return;
    }
    // Every application starts from the widget's own look, kept at the first one, so that the
    // roles the rule does not name keep their usual colours.
    if (!widget->property(kSavedPalette).isValid())
        widget->setProperty(kSavedPalette, QVariant(widget->palette()));
    QPalette p = widget->property(kSavedPalette).value<QPalette>();
    // The background roles that the widget paints: an edit's or a list's text area, a combo
    // box's face and list, the box a check box or radio button stands in.
    const bool area = dynamic_cast<TCustomEdit*>(control) || dynamic_cast<TListView*>(control) ||
                      dynamic_cast<TCustomTreeView*>(control);
    const bool combo = dynamic_cast<TCustomComboBox*>(control) != nullptr;
    // The text, in the active and inactive window (a disabled control's stays greyed). A text
    // area's is its Text role alone, so that a list's column header keeps its own look.
    std::vector<QPalette::ColorRole> text_roles = {QPalette::Text};
    if (!area) text_roles = {QPalette::Text, QPalette::WindowText, QPalette::ButtonText};
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        for (QPalette::ColorRole role : text_roles)
            p.setColor(group, role, text);
    std::vector<QPalette::ColorRole> roles;
    if (area) roles = {QPalette::Base};
    if (combo) roles = {QPalette::Base, QPalette::Button};
    if (!area && !combo) roles = {QPalette::Window, QPalette::Button};
    const QColor fill = hollow ? QColor(Qt::transparent) : back;
    for (QPalette::ColorRole role : roles) {
        p.setBrush(QPalette::Active, role, fill);
        p.setBrush(QPalette::Inactive, role, fill);
        if (hollow || !combo) p.setBrush(QPalette::Disabled, role, fill);
    }
    if (hollow && area) p.setBrush(QPalette::Window, Qt::transparent);
    if (!(p == widget->palette())) widget->setPalette(p);
    // A check box or radio button fills its box with its colour; see-through, nothing.
    if (!area && !combo) widget->setAutoFillBackground(!hollow);
    // The list of a combo box is a window of its own.
    if (auto* box = qobject_cast<QComboBox*>(widget)) {
        QAbstractItemView* view = box->view();
        QPalette list = view->palette();
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            list.setColor(group, QPalette::Text, text);
            list.setColor(group, QPalette::Base,
                          hollow ? p.color(QPalette::Disabled, QPalette::Base) : back);
        }
        if (!(list == view->palette())) view->setPalette(list);
    }
}

} // namespace qm
