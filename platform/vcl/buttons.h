// The bitmap button: a push button whose face its own class may draw (owner drawing).
//
// As the button paints, the layer sends it WM_ERASEBKGND and then CN_DRAWITEM (ctlmsgs.h)
// with a DRAWITEMSTRUCT: the whole button as rcItem, a context on the button's face as hDC,
// and the state bits ODS_SELECTED (held down), ODS_FOCUS (has the focus) and ODS_DISABLED.
// A WndProc that handles CN_DRAWITEM has drawn the button; one that passes it to the default
// handling gets the standard button. Everything else is TButton's (stdctrls.h): the click,
// ModalResult, Default and Cancel.
#pragma once

#include "platform/vcl/stdctrls.h"

class TBitBtn : public TButton {
  public:
    explicit TBitBtn(TComponent* owner);

    // --- layer only ---------------------------------------------------------------------
    bool WidgetEvent(QEvent* event) override;
};
