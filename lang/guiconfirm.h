// The one confirmation and question window of the program.
//
// Every question and most messages are shown in one window, TGuiConfirm, made on first use and
// held in Confirm. A caller describes the question in a ConfirmParameters record (title,
// message, up to three buttons, up to two check boxes and four options bound to the caller's
// variables, an optional answer field, the focus and escape buttons); ShowModalConfirm lays the
// window out for it (FormatConfirmWindow) and shows it modally. The answer is the modal result
// of the button that closed it: 7 for the left button, 1 for the middle, 4 for the right, 1 for
// Enter in the answer field, 2 for the close box or a request that cannot be shown.
//
// There is one window, so one question at a time: a request made while it (or any other modal
// window) is up is refused with 2 before anything is laid out, and the window keeps showing
// the question it shows. The queued message boxes of the shell lay the same window out with
// FormatConfirmWindow, which likewise leaves a showing window alone; a message that cannot be
// shown now is handed to them through the hook set with SetConfirmQueueHook (see
// confirmshortcuts.h).
//
// Differences from the window's first design, and why:
//   - The image column at the right of the message has no picture source anywhere in the
//     program, so the window has none: ShowImage is kept in the record and changes nothing.
//
// User-interface thread only.
#pragma once

#include "controls/ibutton.h"
#include "controls/icheckbox.h"
#include "controls/icombobox.h"
#include "controls/iedit.h"
#include "controls/iform.h"
#include "controls/ipanel.h"
#include "lang/confirmparams.h"
#include "platform/vcl/ansistring.h"
#include "runtime/alist.h"

class TButton;
class TFont;
class ZRichEdit;

class TGuiConfirm : public TIForm {
  public:
    explicit TGuiConfirm(TComponent* owner);
    ~TGuiConfirm() override;

    // Sizes the visible buttons to their captions, side by side from the left button's edge.
    void DoCaptions();
    // Nothing while the phrase generator runs; else the window's appearance fix-up
    // (LangAppearanceFixForm, lang/appearancehooks.h) and the buttons laid out again; a
    // hidden window then loses its window, so that the next showing makes it afresh.
    void DoLang(bool) override;

    // The record of the current layout.
    ConfirmParameters Parameters;
    // Size changes are allowed while set (the queued message boxes clear it while they show).
    bool AllowResize = true;

    IPanel* ButtonPanel;
    IButton* FirstButton;
    IButton* SecondButton;
    IButton* ThirdButton;
    IPanel* MainPanel;
    IPanel* Panel1;
    IGroupBox* MessageBox2;
    IPanel* RichEditPanel;
    // The message: centred, without a frame, read-only, without undo and transparent; every
    // line and paragraph of the record shows (the window is as high as its lines need).
    ZRichEdit* message;
    IPanel* TextPanel;
    IEdit* edit;
    IPanel* ComboPanel;
    IComboBox* combo;
    // Holds RadioPanel, Check1Panel and Check2Panel, top to bottom.
    IPanel* ChoicePanel;
    IPanel* RadioPanel;
    IRadioButton* Radio1;
    IRadioButton* Radio2;
    IRadioButton* Radio3;
    IRadioButton* Radio4;
    IPanel* Check1Panel;
    ICheckBox* Checkbox1;
    IPanel* Check2Panel;
    ICheckBox* Checkbox2;

    // The button that Escape presses while the window shows (null: Escape does nothing).
    TButton* EscapeTarget() const { return escape_; }

  protected:
    // A tool window: no taskbar button of its own.
    void CreateParams(TCreateParams& params) override;

  private:
    void FormShow(TObject* sender);
    void FormActivate(TObject* sender);
    void FormKeyDown(TObject* sender, WORD& key, TShiftState shift);
    void AnswerKeyPress(TObject* sender, char& key);
    void CheckboxClick(TObject* sender);
    void RadioClick(TObject* sender);
    TButton* escape_ = nullptr;
};

// The font the message is drawn and measured in: the message control's own, which the
// appearance sets whenever the message's text is set (LangRichEditSetLabelText,
// appearancehooks.h); null before the window exists.
TFont* ConfirmMessageFont();
// Has the appearance set the message control's font now, as setting the message's text
// does, so that a message measured before the window is laid out for it (wrapped to its
// lines) is measured in the font it will be drawn in; nothing while the window shows a
// question, whose message stays.
void ConfirmUpdateMessageFont();

// The one window; null until the first ConfirmCreationCheck and after ConfirmFree.
extern TGuiConfirm* Confirm;

// Makes the window when there is none (registered for translation as "Confirm").
void ConfirmCreationCheck();
// Frees the window at shutdown and clears Confirm.
void ConfirmFree();

// Whether a request now would be refused: the window or another modal window is showing.
bool ConfirmRefused();

// Lays the window out for the record and centres it on the owner (null: the work area)
// without showing it. Gives false, and changes nothing, while the window shows a question.
bool FormatConfirmWindow(TGuiConfirm* window, TControl* owner, ConfirmParameters p);

// Lays the window out for the record, shows it modally over the owner and gives the answer;
// 2 at once, with nothing laid out, when ConfirmRefused (the refusal is logged).
int ShowModalConfirm(TCustomForm* owner, ConfirmParameters p);

// The picture name of a standard caption, each compared exactly with the translated word:
// empty, "Yes" or "OK" give "OKButton"; "Cancel" or "No" give "CancelButton"; a caption that
// begins with the translated "Delete" gives "DeleteButton"; any other the empty text.
AnsiString ConfirmTextToImageName(AnsiString caption);
