// The standard controls: labels, edits, memos, buttons and combo boxes.
//
// Events on changes made by code, as in the class library:
//   - TEdit and TMemo: setting Text (or changing a memo's Lines) fires OnChange, as typing does;
//   - TComboBox: setting ItemIndex or Text fires nothing; the user's choice or typing fires
//     OnChange;
//   - TButton: OnClick fires from the user or Click(); a button with a ModalResult sets its
//     form's ModalResult when clicked (which ends the form's ShowModal).
#pragma once

#include "platform/vcl/controls.h"

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// A text drawn on its parent. With AutoSize (the default) it takes the size of its text.
class TLabel : public TGraphicControl {
  public:
    explicit TLabel(TComponent* owner);
    bool AutoSize() const { return auto_size_; }
    void SetAutoSize(bool on);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment a);
    bool WordWrap() const { return word_wrap_; }
    void SetWordWrap(bool on);
    bool Transparent = false;

  protected:
    void Paint() override;
    void TextChanged() override;
    void FontChanged() override;

  private:
    void AdjustSize();
    bool auto_size_ = true;
    TAlignment alignment_ = taLeftJustify;
    bool word_wrap_ = false;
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

  private:
    void LinesChanged(TObject* sender);
    void PushToWidget();
    TStringList lines_;
    bool word_wrap_ = true;
    TScrollStyle scroll_bars_ = ssNone;
    bool from_widget_ = false;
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

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList };

class TCustomComboBox : public TWinControl {
  public:
    explicit TCustomComboBox(TComponent* owner);
    TStrings* Items() { return &items_; }
    int ItemIndex() const;
    void SetItemIndex(int index);
    TComboBoxStyle Style() const { return style_; }
    void SetStyle(TComboBoxStyle style);
    int DropDownCount = 8;
    int ItemHeight = 13;
    TNotifyEvent OnChange;

  protected:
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
};

class TComboBox : public TCustomComboBox {
  public:
    explicit TComboBox(TComponent* owner) : TCustomComboBox(owner) {}
};
