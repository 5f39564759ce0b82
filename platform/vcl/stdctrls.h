// The standard controls: labels, edits, memos, buttons and combo boxes.
//
// Events on changes made by code, as in the class library:
//   - TEdit and TMemo: setting Text (or changing a memo's Lines) fires OnChange, as typing does;
//   - TComboBox: setting ItemIndex or Text fires nothing; the user's choice or typing fires
//     OnChange;
//   - TButton: OnClick fires from the user or Click(); a button with a ModalResult sets its
//     form's ModalResult when clicked (which ends the form's ShowModal).
//   - TCheckBox: any change of State (or Checked) made by code fires OnClick, as the user's
//     click does; setting the state it already has fires nothing.
//   - TRadioButton: setting Checked to true by code unchecks the other radio buttons of the
//     same parent (silently) and then fires OnClick; setting it to false fires nothing, so
//     every radio button of a parent may be unchecked at once. The user's click on an
//     unchecked radio button is the same as setting Checked to true; a click on a checked one
//     fires nothing.
//   - TMemo: every move of its text by Qt (the scroll bars, the wheel, the caret) reaches its
//     WndProc as WM_VSCROLL or WM_HSCROLL with SB_THUMBPOSITION (SB_THUMBTRACK while the thumb
//     is held) and the new position, so a control painting over the text can follow it.
//   - TGroupBox: no events of its own.
#pragma once

#include "platform/vcl/controls.h"
#include "platform/vcl/ownerdraw.h"

class QPlainTextEdit;

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

enum TTextLayout { tlTop, tlCenter, tlBottom };

// A text drawn on its parent, in its font (and the font's colour) over its Color.
//   - The caption breaks at its line ends (CR LF, LF or CR); with WordWrap also between words
//     that would pass the label's right edge (a word wider than the label stands alone).
//   - Alignment places every line; Layout places the block of lines in the label's height.
//   - AutoSize (the default): without WordWrap the label takes the size of its text (the
//     widest line, every line); with WordWrap it keeps its width and takes its lines' height.
//   - Transparent: no background is painted; what lies behind the label (its parent's colour
//     or picture, other controls) shows and only the text is drawn (ctlmsgs.h, "Colours").
//   - A disabled label draws its text in clGrayText.
//   - Ampersands are drawn as they stand (no accelerator underline).
class TLabel : public TGraphicControl {
  public:
    explicit TLabel(TComponent* owner);
    bool AutoSize() const { return auto_size_; }
    void SetAutoSize(bool on);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment a);
    TTextLayout Layout() const { return layout_; }
    void SetLayout(TTextLayout layout);
    bool WordWrap() const { return word_wrap_; }
    void SetWordWrap(bool on);
    bool Transparent = false;
    bool ShowsBehind() const override { return Transparent; }
    // With AutoSize and WordWrap a new width gives the height of the lines at that width.
    void SetBounds(int left, int top, int width, int height) override;

  protected:
    void Paint() override;
    void TextChanged() override;
    void FontChanged() override;

  private:
    void AdjustSize();
    // The DrawText flags of the label's properties.
    unsigned TextFlags() const;
    bool auto_size_ = true;
    TAlignment alignment_ = taLeftJustify;
    TTextLayout layout_ = tlTop;
    bool word_wrap_ = false;
    bool adjusting_ = false;
};

class TCustomEdit : public TWinControl {
  public:
    explicit TCustomEdit(TComponent* owner);
    bool ReadOnly() const { return read_only_; }
    void SetReadOnly(bool on);
    TNotifyEvent OnChange;
    // Runs OnChange.
    virtual void Change();

  protected:
    bool read_only_ = false;
};

// A one-line text box.
class TEdit : public TCustomEdit {
  public:
    explicit TEdit(TComponent* owner);
    int MaxLength() const { return max_length_; }
    void SetMaxLength(int n);
    char PasswordChar() const { return password_char_; }
    void SetPasswordChar(char c);
    void SelectAll();

  protected:
    QWidget* CreateWidget(QWidget* parent_widget) override;
    void ApplyToWidget() override;
    void TextChanged() override;

  private:
    int max_length_ = 0;
    char password_char_ = 0;
};

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// A text box of several lines. Lines holds the text line by line; Text is the lines joined by
// CR LF.
class TMemo : public TCustomEdit {
  public:
    explicit TMemo(TComponent* owner);
    TStrings* Lines() { return &lines_; }
    bool WordWrap() const { return word_wrap_; }
    void SetWordWrap(bool on);
    TScrollStyle ScrollBars() const { return scroll_bars_; }
    void SetScrollBars(TScrollStyle s);

  protected:
    QWidget* CreateWidget(QWidget* parent_widget) override;
    void ApplyToWidget() override;
    AnsiString GetText() const override;
    void TextChanged() override;
    // WM_VSCROLL and WM_HSCROLL (SB_ codes), EM_LINESCROLL and EM_SCROLLCARET scroll the memo;
    // EM_GETFIRSTVISIBLELINE answers the top line (memoscroll.cpp).
    void DefaultHandler(TMessage& message) override;

  private:
    void LinesChanged(TObject* sender);
    void PushToWidget();
    // Qt's own scrolling (bars, wheel, caret) is told to WndProc as WM_VSCROLL / WM_HSCROLL.
    void ConnectScrollBars(QPlainTextEdit* memo);
    TStringList lines_;
    bool word_wrap_ = true;
    TScrollStyle scroll_bars_ = ssNone;
    bool from_widget_ = false;
    bool scrolling_ = false;          // a scroll message is being carried out
    bool scroll_from_widget_ = false; // the scroll message tells of Qt's own move
};

class TButton : public TWinControl {
  public:
    explicit TButton(TComponent* owner);
    int ModalResult = 0;
    bool Default() const { return default_; }
    void SetDefault(bool on);
    bool Cancel = false;
    void Click() override;

  protected:
    // BM_CLICK clicks the button as the user does (OnClick through the dispatch point).
    void DefaultHandler(TMessage& message) override;
    QWidget* CreateWidget(QWidget* parent_widget) override;
    void ApplyToWidget() override;
    void TextChanged() override;

  private:
    bool default_ = false;
};

// The owner-drawn styles are drop-down lists whose items (in the list and in the face) are
// drawn by OnDrawItem (combodraw.cpp); so are the items of csDropDown and csDropDownList when
// CreateParams adds CBS_OWNERDRAWFIXED (a drop-down keeps its own edit in the face).
enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

constexpr LONG CBS_OWNERDRAWFIXED = 0x0010;
constexpr LONG CBS_OWNERDRAWVARIABLE = 0x0020;

class TCustomComboBox : public TWinControl {
  public:
    explicit TCustomComboBox(TComponent* owner);
    TStrings* Items() { return &items_; }
    int ItemIndex() const;
    void SetItemIndex(int index);
    TComboBoxStyle Style() const { return style_; }
    void SetStyle(TComboBoxStyle style);
    int DropDownCount = 8;
    // The height of each item of the list (owner-drawn styles; the others follow the font).
    int ItemHeight = 13;
    TNotifyEvent OnChange;
    // Runs before the list drops down (the user's or DroppedDown); DropDownCount is read
    // after it.
    TNotifyEvent OnDropDown;
    // Draws the items while the combo box is owner-drawn (see TComboBoxStyle).
    TDrawItemEvent OnDrawItem;
    TCanvas* Canvas() { return &canvas_; }
    // Whether the list is dropped down; setting it drops it down or closes it.
    bool DroppedDown() const;
    void SetDroppedDown(bool down);
    // Whether the items are owner-drawn (the style or the window's CBS_OWNERDRAW styles).
    bool OwnerDrawn() const;

    // --- layer only ---------------------------------------------------------------------
    // The widget draws item index (-1: the face without an item) into rect through Canvas.
    void DrawItemFromWidget(int index, const TRect& rect, TOwnerDrawState state);
    void DroppingDown();

  protected:
    // Draws one item as OnDrawItem would: the brush fills the rectangle, the text stands 2
    // pixels right of its left edge. Runs OnDrawItem instead when set.
    virtual void DrawItem(int index, const TRect& rect, TOwnerDrawState state);
    void HandleCreated(const TCreateParams& params) override;
    QWidget* CreateWidget(QWidget* parent_widget) override;
    void ApplyToWidget() override;
    AnsiString GetText() const override;
    void TextChanged() override;
    void SaveFromWidget() override;

  private:
    void ItemsChanged(TObject* sender);
    void UserChanged();
    TStringList items_;
    int item_index_ = -1;
    TComboBoxStyle style_ = csDropDown;
    bool pushing_ = false;
    bool owner_draw_window_ = false;
    TCanvas canvas_;
};

class TComboBox : public TCustomComboBox {
  public:
    explicit TComboBox(TComponent* owner) : TCustomComboBox(owner) {}
};

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };
enum TLeftRight { taLeftOfBox, taRightOfBox };

// A check box. A caption of several lines needs the styles BS_MULTILINE (wrap the caption)
// and BS_TOP (align it to the top) from CreateParams, as in the API; without them the
// caption is one line.
class TCheckBox : public TWinControl {
  public:
    explicit TCheckBox(TComponent* owner);
    // Checked is State() == cbChecked; setting it false gives cbUnchecked.
    bool Checked() const { return state_ == cbChecked; }
    void SetChecked(bool on) { SetState(on ? cbChecked : cbUnchecked); }
    TCheckBoxState State() const { return state_; }
    // Any state, also cbGrayed without AllowGrayed (AllowGrayed only steers the user's clicks).
    void SetState(TCheckBoxState state);
    // Whether the user's clicks pass through the grayed state: unchecked, grayed, checked.
    bool AllowGrayed = false;
    // Which side of the box the caption stands on (the API's Alignment; taRightOfBox,
    // the default, is the caption right of the box).
    TLeftRight Alignment() const { return alignment_; }
    void SetAlignment(TLeftRight a);
    // What the user's click does: the next state (see AllowGrayed), which fires OnClick.
    void Toggle();

  protected:
    QWidget* CreateWidget(QWidget* parent_widget) override;
    void ApplyToWidget() override;
    void TextChanged() override;
    void HandleCreated(const TCreateParams& params) override;

  private:
    void PushToWidget();
    TCheckBoxState state_ = cbUnchecked;
    TLeftRight alignment_ = taRightOfBox;
    bool multi_line_ = false;
};

// A radio button. The radio buttons of one parent form a group (see the top of this file).
class TRadioButton : public TWinControl {
  public:
    explicit TRadioButton(TComponent* owner);
    bool Checked() const { return checked_; }
    void SetChecked(bool on);
    TLeftRight Alignment() const { return alignment_; }
    void SetAlignment(TLeftRight a);

  protected:
    QWidget* CreateWidget(QWidget* parent_widget) override;
    void ApplyToWidget() override;
    void TextChanged() override;
    void HandleCreated(const TCreateParams& params) override;

  private:
    void PushToWidget();
    bool checked_ = false;
    TLeftRight alignment_ = taRightOfBox;
    bool multi_line_ = false;
};

// A frame with a caption in its top edge that holds other controls. Aligned children share
// the area inside the frame, below the caption. Paint draws the frame and the caption on
// Canvas; a subclass may draw its own.
class TGroupBox : public TCustomControl {
  public:
    explicit TGroupBox(TComponent* owner);
    // A raised frame (a light line inside a dark one); false draws one line in clWindowFrame.
    bool Ctl3D = true;
    TRect AlignRect() override;

  protected:
    void Paint() override;
    void TextChanged() override;
    void FontChanged() override;
};
