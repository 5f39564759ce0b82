// Sizing and aligning controls to their (translated) captions.
//
// Every window ends its translation by sizing its controls to their captions and aligning them
// again, since translated texts have other widths. The widths come from the cached TextWidth
// (platform/vcl/textmeasure.h) in each control's own font. Controls laid out side by side
// stand kLayoutGap pixels apart. Lists of controls are a sequence of control pointers ended by
// a null pointer.
//
// The themed controls of the control library derive from the class library's controls, so the
// width table is keyed on those: a TButton is sized by its caption, and a themed button
// (IButton) also by the pictures it draws beside it and its CompactWidth; a TCheckBox,
// TRadioButton, TLabel or TComboBox by its caption or items; any other control keeps its Width.
#pragma once

#include "platform/vcl/controls.h"
#include "platform/vcl/ownerdraw.h"

class TButton;
class TCheckBox;
class TRadioButton;
class TLabel;
class TCustomComboBox;
class IPanel;
class TStaticText;
class TDateTimePicker;

constexpr int kLayoutGap = 5;

// The width a control needs for its caption (the table above).
int ControlCaptionWidth(TControl* control);
int ButtonWidth(TButton* button);
int ButtonWidthDo(TButton* button, const AnsiString& caption);
// The button rule itself: the pictures' widths (0 for none), the compact flag, the caption and
// the font it is measured in, through the measuring control.
int ButtonWidthFor(TWinControl* measuring, TFont* font, AnsiString caption, int picture_width,
                   int right_picture_width, bool compact);
int CheckBoxWidth(TCheckBox* box);
int RadioButtonWidth(TRadioButton* button);
int LabelWidth(TLabel* label);
int StaticTextWidth(TStaticText* text);
int ComboBoxWidth(TCustomComboBox* box);
int DateTimePickerWidth(TDateTimePicker* picker);

// The height in pixels of one line of text in the font.
int GetLineHeight(TFont* font);

// Sizes a control to its caption; one anchored left and right stretches with its parent and
// is left alone; one anchored right only keeps its right edge.
void ControlFixSize(TControl* control);
void ControlsAlign(TControl* first, ...);
void PanelControlsAlign(TControl* panel, TControl* first, ...);
void PanelFixWidth(TWinControl* panel, bool same_width);
int ControlsMaxRight(TControl* first, ...);
void ControlsMakeSameWidth(int left, TControl* first, ...);
void LabelControlAlign(TControl* label, TControl* control);
void ControlControlAlign(TControl* first, TControl* second);
void EditButtonAlign(TControl* edit, TControl* button);
void VAlignControls(TControl* reference, TControl* control);
void VAlignControlList(TControl* reference, ...);
void VAlignControlList(int top, TControl* reference, ...);

// Places up to three edits on the line of a caption with one "%s" slot per edit, measuring
// from x through the control in the font; gives the caption with blanks as wide as each edit
// in its slots and each "%%" as one '%'. An edit whose slot is missing stays where it was
// (and so do the later ones).
AnsiString ControlSubEditAlign(TWinControl* control, int x, TFont* font, TControl* edit1,
                               TControl* edit2, TControl* edit3, AnsiString caption);
AnsiString ControlSubEditAlign(TWinControl* control, int x, TFont* font, TControl* edit1,
                               TControl* edit2, AnsiString caption);
void CheckboxSubEditAlign(TCheckBox* box, TControl* edit, AnsiString caption);
void CheckboxSubEditAlign(TCheckBox* box, TControl* edit1, TControl* edit2, TControl* edit3,
                          AnsiString caption);
void LabelSubEditAlign(TWinControl* window, TLabel* label, TControl* edit, AnsiString caption);

// Numbers the tab order of each windowed control's children by position: top to bottom, then
// left to right; a child at Top or Left 9999 or beyond gets no number.
void FixTabOrder(TControl* window);
// Sets the combo box's DropDownCount from the room below its screen position (10 to 100).
void ComboFixDropDownCount(TCustomComboBox* box);
// The Tag of a menu item (a click's sender); -1 for no object or one that is not a menu item.
intptr_t GetMenuTag(TObject* object);
// Whether an owner-drawn item of this state is drawn as selected: not without odSelected;
// always while the control has the focus; otherwise unless the control is a themed list box
// (IListBox) that hides its selection.
bool DrawSelected(TOwnerDrawState state, TWinControl* control);

// For windows built in code: a themed panel without bevel or caption on parent, aligned as given
// and height pixels high (its width follows the alignment).
IPanel* LayoutPanel(TComponent* owner, TWinControl* parent, TAlign align, int height);
