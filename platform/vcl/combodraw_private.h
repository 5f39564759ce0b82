// Inside the class library only: the combo box's widget, which drops its list down through the
// control (OnDropDown, DropDownCount) and draws owner-drawn items through its OnDrawItem.
#pragma once

class QComboBox;
class QWidget;
class TCustomComboBox;

namespace qm {

QComboBox* NewComboWidget(TCustomComboBox* box, QWidget* parent);

} // namespace qm
