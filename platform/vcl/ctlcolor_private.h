// Inside the class library only: the colour request of a control whose widget Qt paints
// (ctlmsgs.h), made just before the widget paints.
#pragma once

class TControl;
class QWidget;

namespace qm {

// Sends the control its colour request (if it makes one) and gives the widget the answer's
// text and background colours, or no background for a hollow-brush answer (ctlmsgs.h,
// "Colours").
void ApplyCtlColor(TControl* control, QWidget* widget);

// Whether the widget's next paint is to come without WM_ERASEBKGND (RedrawWindow without
// RDW_ERASE asked for it); clears the wish.
bool TakeSkipErase(QWidget* widget);

} // namespace qm
