// The confirmation and question window (see guiconfirm.h).
#include "lang/guiconfirm.h"

#include <utility>

#include "controls/ibutton.h"
#include "controls/icheckbox.h"
#include "controls/icombobox.h"
#include "controls/iedit.h"
#include "controls/ipanel.h"
#include "controls/zrichedit.h"
#include "foundation/tokenize.h"
#include "lang/appearancehooks.h"
#include "lang/confirmshortcuts.h"
#include "lang/lang.h"
#include "lang/langforms.h"
#include "lang/layout.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/textmeasure.h"
#include "platform/win/input.h"
#include "runtime/desktop.h"
#include "runtime/framestate.h"
#include "runtime/log.h"
#include "runtime/modal.h"
#include "runtime/trace.h"
#include "runtime/translate.h"

// Asks the user a question in one shared modal window and returns the pressed button's result.
// ShowModalConfirm creates the window when needed, refuses if a modal window is already up, has
// FormatConfirmWindow lay it out from the parameters, then runs it. Parts a question does not use
// shrink to height 0 or are hidden. While the window shows, the check boxes and options write
// through the pointers in Parameters into the caller's variables, so these must live until the
// call returns. This pointer is null whenever no window exists.
TGuiConfirm* Confirm = nullptr;

namespace {

// The height of one message line: the appearance's item height of the font, or, without the
// appearance, the font's line height.
int MessageLineHeight(TFont* font) {
    // A negative height is the sign that the appearance gave none; 0 is taken as a real height.
    const int height = LangFontItemHeight(font);
    return height >= 0 ? height : GetLineHeight(font);
}

// The message as a label in the scheme's window text colour; without the appearance, in
// clWindowText.
void SetMessageText(ZRichEdit* message, const AnsiString& text) {
    if (LangRichEditSetLabelText(message, text)) return;
    message->LinksSetText(text, false, false, true, clWindowText, clWindowText, clWindowText);
}

// The smallest window width, whatever its content.
constexpr int kMinimumWidth = 350;
// The room given to the window's frame and margins beside the longest line.
constexpr int kLineMargin = 35;
// The room after the last button of the row.
constexpr int kRowMargin = 8;
constexpr int kRowEnd = 20;
constexpr int kMinimumButtonWidth = 50;

// The three buttons need no click handlers here: the ModalResult of the clicked one ends the modal
// loop and becomes the return value of ShowModalConfirm.
IButton* MakeButton(TComponent* owner, TWinControl* parent, int left, int width, int result,
                    const char* image) {
    auto* button = new IButton(owner);
    button->SetParent(parent);
    button->SetBounds(left, 2, width, 25);
    button->ModalResult = result;
    button->ImageName = image;
    return button;
}

// The width is taken from the parent as it is now, so the panel has to be placed first. From then
// on the anchors keep the same margins as the window changes width.
IRadioButton* MakeRadio(TComponent* owner, TWinControl* parent, int top) {
    auto* radio = new IRadioButton(owner);
    radio->SetParent(parent);
    radio->SetBounds(2, top, parent->Width() - 4, 17);
    radio->SetAnchors(TAnchors() << akLeft << akTop << akRight);
    return radio;
}

// Top 2 and height 17 end at 19, inside the 22 that a check box panel gets when it is used.
ICheckBox* MakeCheck(TComponent* owner, TWinControl* parent) {
    auto* box = new ICheckBox(owner);
    box->SetParent(parent);
    box->SetBounds(2, 2, parent->Width() - 4, 17);
    box->SetAnchors(TAnchors() << akLeft << akTop << akRight);
    return box;
}

int Right(TControl* c) {
    return c->Left() + c->Width();
}

// Raises width to the text's width on the window's canvas plus 10 when that is larger.
void WidenFor(TGuiConfirm* window, const AnsiString& text, int& width) {
    // This 10 comes on top of kLineMargin, added later: a caption 300 wide makes longest 310,
    // asking for a window of 345, which kMinimumWidth then lifts to 350.
    int w = TextWidth(window, window->Font(), text) + 10;
    if (w > width) width = w;
}

} // namespace

// Builds the whole window in code, parents before children because the helpers read the parent's
// width. DoLang comes near the end since it reaches DoCaptions, which uses the three buttons.
TGuiConfirm::TGuiConfirm(TComponent* owner) : TIForm(owner) {
    QM_TRACE();
    Name = "Confirm";
    SetCaption("Confirm");
    SetBorderStyle(bsSingle);
    SetClientWidth(354);
    SetClientHeight(239);
    SetColor(clBtnFace);
    // The form gets keys before the focused control does, which FormKeyDown needs to catch Escape
    // and Enter wherever the focus is.
    KeyPreview = true;

    ButtonPanel = LayoutPanel(this, this, alBottom, 28);
    // The result belongs to the button's place, not to its caption: first is mrNo, second mrOk,
    // third mrRetry. FormatConfirmWindow changes captions and pictures but leaves these results,
    // so a lone first button showing the OK picture still returns mrNo.
    FirstButton = MakeButton(this, ButtonPanel, 2, 75, mrNo, "CancelButton");
    FirstButton->Name = "FirstButton";
    SecondButton = MakeButton(this, ButtonPanel, 86, 91, mrOk, "OKButton");
    SecondButton->Name = "SecondButton";
    ThirdButton = MakeButton(this, ButtonPanel, 186, 91, mrRetry, "DeleteButton");
    ThirdButton->Name = "ThirdButton";

    MainPanel = LayoutPanel(this, this, alClient, 0);
    // The options and the check boxes stand below the message, in this order, in one
    // bottom-aligned panel as high as they are: stacked from its top, panels that become 0
    // high keep their order (bottom-aligned ones are ordered by their bottom edges, which a
    // change of height moves).
    ChoicePanel = LayoutPanel(this, MainPanel, alBottom, 85 + 22 + 22);
    RadioPanel = LayoutPanel(this, ChoicePanel, alTop, 85);
    Radio1 = MakeRadio(this, RadioPanel, 4);
    Radio2 = MakeRadio(this, RadioPanel, 24);
    Radio3 = MakeRadio(this, RadioPanel, 44);
    Radio4 = MakeRadio(this, RadioPanel, 64);
    Check1Panel = LayoutPanel(this, ChoicePanel, alTop, 22);
    Checkbox1 = MakeCheck(this, Check1Panel);
    Check2Panel = LayoutPanel(this, ChoicePanel, alTop, 22);
    Checkbox2 = MakeCheck(this, Check2Panel);
    Panel1 = LayoutPanel(this, MainPanel, alClient, 0);

    MessageBox2 = new IGroupBox(this);
    MessageBox2->SetParent(Panel1);
    MessageBox2->SetCaption("");
    MessageBox2->SetAlign(alClient);
    TextPanel = LayoutPanel(this, MessageBox2, alBottom, 32);
    edit = new IEdit(this);
    edit->SetParent(TextPanel);
    edit->SetBounds(4, 4, 266, 21);
    edit->SetAnchors(TAnchors() << akLeft << akTop << akRight);
    ComboPanel = LayoutPanel(this, MessageBox2, alBottom, 29);
    combo = new IComboBox(this);
    combo->SetParent(ComboPanel);
    combo->SetBounds(4, 4, 267, 21);
    combo->SetAnchors(TAnchors() << akLeft << akTop << akRight);
    RichEditPanel = LayoutPanel(this, MessageBox2, alClient, 0);
    message = new ZRichEdit(this);
    message->SetTransparent(true);
    message->SetParent(RichEditPanel);
    message->SetAlign(alClient);
    message->SetAlignment(taCenter);
    message->SetBorderStyle(bsNone);
    message->SetReadOnly(true);
    // With no scroll bars, the message depends on FormatConfirmWindow making the window high
    // enough for its lines.
    message->SetScrollBars(ssNone);
    message->SetUndoLimit(0);

    // The controls carry their field names, as the window's design gives them.
    const std::pair<TComponent*, const char*> names[] = {
        {ButtonPanel, "ButtonPanel"},
        {MainPanel, "MainPanel"},
        {ChoicePanel, "ChoicePanel"},
        {RadioPanel, "RadioPanel"},
        {Radio1, "Radio1"},
        {Radio2, "Radio2"},
        {Radio3, "Radio3"},
        {Radio4, "Radio4"},
        {Check1Panel, "Check1Panel"},
        {Checkbox1, "Checkbox1"},
        {Check2Panel, "Check2Panel"},
        {Checkbox2, "Checkbox2"},
        {Panel1, "Panel1"},
        {MessageBox2, "MessageBox2"},
        {TextPanel, "TextPanel"},
        {edit, "edit"},
        {ComboPanel, "ComboPanel"},
        {combo, "combo"},
        {RichEditPanel, "RichEditPanel"},
        {message, "message"},
    };
    for (const auto& [control, name] : names)
        control->Name = name;

    OnShow = TNotifyEvent(this, &TGuiConfirm::FormShow);
    OnActivate = TNotifyEvent(this, &TGuiConfirm::FormActivate);
    OnKeyDown = TKeyEvent(this, &TGuiConfirm::FormKeyDown);
    edit->OnKeyPress = TKeyPressEvent(this, &TGuiConfirm::AnswerKeyPress);
    combo->OnKeyPress = TKeyPressEvent(this, &TGuiConfirm::AnswerKeyPress);
    for (ICheckBox* box : {Checkbox1, Checkbox2})
        box->OnClick = TNotifyEvent(this, &TGuiConfirm::CheckboxClick);
    for (IRadioButton* radio : {Radio1, Radio2, Radio3, Radio4})
        radio->OnClick = TNotifyEvent(this, &TGuiConfirm::RadioClick);

    GuiFormCreate(this, true);
    DoLang(true);
    LangFontFixForm(this);
}

TGuiConfirm::~TGuiConfirm() {
    // Keeps the shared pointer from dangling when the window is destroyed by something other than
    // ConfirmFree; ConfirmCreationCheck then makes a new one.
    if (Confirm == this) Confirm = nullptr;
}

void TGuiConfirm::CreateParams(TCreateParams& params) {
    TIForm::CreateParams(params);
    // A tool window has a small title bar and no taskbar button of its own.
    params.ExStyle |= WS_EX_TOOLWINDOW;
}

void TGuiConfirm::DoCaptions() {
    QM_TRACE();
    ControlsAlign(FirstButton, SecondButton, ThirdButton, nullptr);
}

void TGuiConfirm::DoLang(bool) {
    QM_TRACE();
    // When lang_do_change() says no, the captions are not realigned either. The flag passed in has
    // no influence.
    if (!lang_do_change()) return;
    LangAppearanceFixForm(this);
    DoCaptions();
    // Kept to a hidden window, because one that is showing holds a question the user has yet to
    // answer.
    if (!Visible()) MyDestroyHandle(this);
}

// Runs at each showing, ahead of FormActivate. It settles which button Escape presses and loads
// the caller's current values into the controls.
void TGuiConfirm::FormShow(TObject*) {
    QM_TRACE();
    // Stays null when the chosen button has no caption, and Escape then presses nothing. Any
    // EscapeButton other than 0 and 1 means the third button.
    escape_ = nullptr;
    if (Parameters.EscapeButton == 0)
        escape_ = FirstButton;
    else if (Parameters.EscapeButton == 1) {
        if (!Parameters.SecondCaption.IsEmpty()) escape_ = SecondButton;
    } else if (!Parameters.ThirdCaption.IsEmpty())
        escape_ = ThirdButton;

    // The caller's values, as the check boxes and options show them.
    Checkbox1->SetWidth(Check1Panel->Width() - 5);
    if (Parameters.Check1Value) {
        // The box shows the value, flipped when inverted: true with Check1Inverted set appears
        // unchecked. CheckboxClick applies the same test backwards, so unchecked turns into true
        // again and the round trip loses nothing.
        Checkbox1->SetChecked(*Parameters.Check1Value != Parameters.Check1Inverted);
        if (Parameters.Check2Value)
            Checkbox2->SetChecked(*Parameters.Check2Value != Parameters.Check2Inverted);
    }
    if (Parameters.OptionValue) {
        IRadioButton* radios[] = {Radio1, Radio2, Radio3, Radio4};
        int value = *Parameters.OptionValue;
        // A value outside 0 to 3 checks no option and, without this test, would index past the
        // array.
        if (value >= 0 && value <= 3) radios[value]->SetChecked(true);
    }
    DoCaptions();
    if (!SecondButton->Visible()) MySetFocus(FirstButton);
}

void TGuiConfirm::FormActivate(TObject*) {
    QM_TRACE();
    // The panel heights set by FormatConfirmWindow double as flags: above 0 means that the answer
    // field is in use. An answer field takes the focus ahead of the buttons.
    if (TextPanel->Height() > 0) {
        MySetFocus(edit);
        edit->SelectAll();
    } else if (ComboPanel->Height() > 0) {
        MySetFocus(combo);
    } else {
        IButton* buttons[] = {FirstButton, SecondButton, ThirdButton};
        int focus = Parameters.FocusButton;
        // A FocusButton outside 0 to 2 leaves the focus where it is.
        if (focus >= 0 && focus <= 2) MySetFocus(buttons[focus]);
    }
}

void TGuiConfirm::FormKeyDown(TObject*, WORD& key, TShiftState shift) {
    // Combinations with Alt, Ctrl or Shift pass on untouched, so only the bare keys press buttons.
    if (shift & (ssAlt | ssCtrl | ssShift)) return;
    if (key == VK_ESCAPE) {
        // Zeroing the key swallows it, so the focused control does not act on it as well. Escape
        // is swallowed even if there is no button for it.
        key = 0;
        if (escape_ && escape_->Visible()) escape_->Click();
        return;
    }
    // No button is the default button: Enter presses only the focused button.
    if (key == VK_RETURN) {
        // With the focus in an answer field none of these matches, so Enter goes on to
        // AnswerKeyPress.
        for (IButton* b : {FirstButton, SecondButton, ThirdButton})
            if (b->Focused()) {
                key = 0;
                b->Click();
                return;
            }
    }
}

void TGuiConfirm::AnswerKeyPress(TObject*, char& key) {
    if (key != '\r') return;
    key = 0;
    // Setting the result closes the modal window just as the second button would, so Enter in an
    // answer field accepts the answer.
    ModalResult = mrOk;
}

void TGuiConfirm::CheckboxClick(TObject* sender) {
    // Written at each click and not on closing, so the caller's variable keeps the change
    // whichever button ends the question.
    if (sender == Checkbox1 && Parameters.Check1Value)
        *Parameters.Check1Value = Checkbox1->Checked() != Parameters.Check1Inverted;
    if (sender == Checkbox2 && Parameters.Check2Value)
        *Parameters.Check2Value = Checkbox2->Checked() != Parameters.Check2Inverted;
}

void TGuiConfirm::RadioClick(TObject*) {
    // The null test comes first because the options can exist without a variable behind them. With
    // none of options 2 to 4 checked the value is 0, which also covers no option being checked.
    if (!Parameters.OptionValue) return;
    *Parameters.OptionValue = Radio4->Checked()   ? 3
                              : Radio3->Checked() ? 2
                              : Radio2->Checked() ? 1
                                                  : 0;
}

TFont* ConfirmMessageFont() {
    return Confirm ? Confirm->message->Font() : nullptr;
}

void ConfirmUpdateMessageFont() {
    // Setting the text would wipe the question while it shows, so a visible window is left alone.
    if (!Confirm || Confirm->Visible()) return;
    SetMessageText(Confirm->message, "");
}

void ConfirmCreationCheck() {
    if (Confirm) return;
    QM_TRACE();
    Confirm = new TGuiConfirm(nullptr);
    // Registers DoLang along with the window, so that the window can be called back through it.
    LangFormCreated(Confirm, TDoLangEvent(Confirm, &TGuiConfirm::DoLang), "Confirm");
}

void ConfirmFree() {
    QM_TRACE();
    delete Confirm;
    Confirm = nullptr;
}

bool ConfirmRefused() {
    // The second test covers this window being visible without counting as modal; it is shared, so
    // a second question cannot use it then.
    return ModalWindowShowing() || (Confirm && Confirm->Visible());
}

AnsiString ConfirmTextToImageName(AnsiString caption) {
    // An empty caption gets a picture too, so that a button the question lacks does not fail the
    // test for all three in FormatConfirmWindow.
    if (caption.IsEmpty() || caption == alang_get("Yes") || caption == alang_get("OK"))
        return "OKButton";
    if (caption == alang_get("Cancel") || caption == alang_get("No")) return "CancelButton";
    AnsiString del = alang_get("Delete");
    // Pos counts from 1, so this matches captions that begin with the word, such as "Delete all".
    // An empty translation is not searched for.
    if (!del.IsEmpty() && caption.Pos(del) == 1) return "DeleteButton";
    return "";
}

// Works on its own copy of the parameters, though the value pointers in it still lead to the
// caller's variables. The order matters: panel heights and captions first, then the width from
// buttons and texts, then the height, and the position last, once the size is known. Returns false
// with nothing changed while the window shows.
bool FormatConfirmWindow(TGuiConfirm* window, TControl* owner, ConfirmParameters p) {
    QM_TRACE();
    ConfirmCreationCheck();
    // The window that shows a question keeps it: the caller of that question still waits for
    // the button the user presses, and must see what it asked.
    if (window->Visible()) {
        emsg("confirmation window busy: not laid out again while it shows");
        return false;
    }
    // A Text is wrapped and split into Lines; without one, the Lines the caller filled in are used
    // as they are.
    if (!p.Text.IsEmpty()) TokenizeLines(ConfirmWrapMessage(p.Text), p.Lines);
    if (!p.FirstCaptionOverride.IsEmpty()) p.FirstCaption = p.FirstCaptionOverride;
    if (!p.SecondCaptionOverride.IsEmpty()) p.SecondCaption = p.SecondCaptionOverride;
    window->DoLang(false);
    // Stored after the overrides are applied, since FormShow tests these captions to find the
    // Escape button.
    window->Parameters = p;

    window->Radio1->SetCaption(p.Option1Text);
    window->Radio2->SetCaption(p.Option2Text);
    window->Radio3->SetCaption(p.Option3Text);
    window->Radio4->SetCaption(p.Option4Text);
    window->Checkbox1->SetCaption(p.Check1Text);
    window->Checkbox2->SetCaption(p.Check2Text);

    // A roomy starting height leaves the message some space after the panels take theirs. Its
    // height is measured further down to correct the window's, which would go wrong if it had been
    // squeezed to nothing.
    window->SetHeight(400);
    window->Check2Panel->SetHeight(p.Check2Value ? 22 : 0);
    window->Check1Panel->SetHeight(p.Check1Value ? 22 : 0);
    int options = 0;
    // The height follows the last option in use: the second ends at 24 + 17 = 41, the third at 61,
    // the fourth at 81, and 9 more give 50, 70 and 90. Options 1 and 2 have room whenever there is
    // an OptionValue.
    if (p.OptionValue) options = !p.Option4Text.IsEmpty() ? 90 : !p.Option3Text.IsEmpty() ? 70 : 50;
    window->RadioPanel->SetHeight(options);
    window->ChoicePanel->SetHeight(options + window->Check1Panel->Height() +
                                   window->Check2Panel->Height());
    window->Radio3->SetVisible(options >= 70);
    window->Radio4->SetVisible(options >= 90);

    SetMessageText(window->message, "");
    window->ThirdButton->SetCaption(p.ThirdCaption);
    window->ThirdButton->ImageName = p.ThirdImageName;
    window->SecondButton->ImageName = p.SecondImageName;
    window->FirstButton->ImageName = p.FirstImageName;
    if (p.SecondCaption.IsEmpty() && p.ThirdCaption.IsEmpty())
        window->FirstButton->ImageName = "OKButton";
    // One picture named by the caller for a button with a caption is enough to stop the guessing
    // from captions below.
    bool named = (!p.FirstCaption.IsEmpty() && !p.FirstImageName.IsEmpty()) ||
                 (!p.SecondCaption.IsEmpty() && !p.SecondImageName.IsEmpty()) ||
                 (!p.ThirdCaption.IsEmpty() && !p.ThirdImageName.IsEmpty());
    if (!named) {
        AnsiString first = ConfirmTextToImageName(p.FirstCaption);
        AnsiString second = ConfirmTextToImageName(p.SecondCaption);
        AnsiString third = ConfirmTextToImageName(p.ThirdCaption);
        // The guesses are used together or not at all. "Yes", "No" and an empty third give OK,
        // Cancel and OK pictures; "Yes" with an unknown second caption changes none.
        if (!first.IsEmpty() && !second.IsEmpty() && !third.IsEmpty()) {
            window->FirstButton->ImageName = first;
            window->SecondButton->ImageName = second;
            window->ThirdButton->ImageName = third;
        }
    }
    window->SecondButton->SetCaption(p.SecondCaption);
    window->FirstButton->SetCaption(p.FirstCaption);
    for (IButton* b : {window->FirstButton, window->SecondButton, window->ThirdButton})
        ControlFixSize(b);
    if (window->FirstButton->Width() < kMinimumButtonWidth)
        window->FirstButton->SetWidth(kMinimumButtonWidth);

    // The message: as wide as its longest line, as high as its lines.
    TFont* font = ConfirmMessageFont();
    int longest = 0;
    AnsiString text;
    for (int i = 0; i < p.Lines.Count(); i++) {
        int w = TextWidth(window, font, p.Lines.Item(i));
        if (w > longest) longest = w;
        text += p.Lines.Item(i) + "\r\n";
    }
    SetMessageText(window->message, text);

    IButton* first = window->FirstButton;
    IButton* second = window->SecondButton;
    IButton* third = window->ThirdButton;
    second->SetLeft(Right(first) + kRowMargin);
    third->SetLeft(Right(second) + kRowMargin);
    // Where the button row ends, counting only the buttons in use. With the first at 2 and 75
    // wide, the second starts at 85; if that is 91 wide and the last, the row ends at 176 + 8 =
    // 184, and kRowEnd makes it 204.
    int row_end;
    if (!p.SecondCaption.IsEmpty()) {
        if (second->Width() < kMinimumButtonWidth) second->SetWidth(kMinimumButtonWidth);
        second->SetVisible(true);
        if (!p.ThirdCaption.IsEmpty()) {
            if (third->Width() < kMinimumButtonWidth) third->SetWidth(kMinimumButtonWidth);
            third->SetVisible(true);
            row_end = Right(third) + kRowMargin;
        } else {
            third->SetVisible(false);
            row_end = Right(second) + kRowMargin;
        }
    } else {
        row_end = Right(first) + kRowMargin;
        second->SetVisible(false);
        third->SetVisible(false);
    }
    row_end += kRowEnd;

    if (p.Check1Value) {
        WidenFor(window, p.Check1Text, longest);
        if (p.Check2Value) WidenFor(window, p.Check2Text, longest);
    }
    if (p.OptionValue)
        for (const AnsiString& option :
             {p.Option1Text, p.Option2Text, p.Option3Text, p.Option4Text})
            WidenFor(window, option, longest);

    // The width is the largest of three: the button row, the longest text with its margin, and
    // kMinimumWidth.
    int width = row_end;
    if (longest + kLineMargin > width) width = longest + kLineMargin;
    if (kMinimumWidth > width) width = kMinimumWidth;
    window->SetWidth(width);

    // Three lines of 13 want 3 * 13 + 10 = 49.
    int wanted = MessageLineHeight(font) * p.Lines.Count() + 10;
    window->TextPanel->SetHeight(0);
    window->ComboPanel->SetHeight(0);
    // No answers leave both fields closed, one answer fills the edit, and two or more fill the
    // combo box with the first as its text.
    if (p.Answers.Count() == 1) {
        window->TextPanel->SetHeight(window->edit->Height() + 8);
        window->edit->SetText(p.Answers.Item(0));
        window->edit->SetWidth(window->TextPanel->Width() - 10);
    } else if (p.Answers.Count() >= 2) {
        window->ComboPanel->SetHeight(window->combo->Height() + 8);
        window->combo->Items()->Clear();
        for (int i = 0; i < p.Answers.Count(); i++)
            window->combo->Items()->Add(p.Answers.Item(i));
        window->combo->SetText(p.Answers.Item(0));
        window->combo->SetWidth(window->ComboPanel->Width() - 10);
    }
    // The message takes whatever height the other parts leave, so changing the window by the
    // difference gives it the height wanted: 400 with a message of 300 and 49 wanted becomes 149.
    // The panel heights must be final by now.
    window->SetHeight(window->Height() + wanted - window->message->Height());
    FitToDesktop(window);

    int cx, cy;
    if (owner) {
        cx = owner->Left() + owner->Width() / 2;
        cy = owner->Top() + owner->Height() / 2;
    } else {
        RECT area = GetDesktopDimensions();
        // The area's left and top are added because the desktop area need not begin at 0.
        cx = area.left + (area.right - area.left) / 2;
        cy = area.top + (area.bottom - area.top) / 2;
    }
    // Centres the window on that point: an owner at 100 and 600 wide gives cx 400, so a window 350
    // wide starts at 225.
    window->SetBounds(cx - window->Width() / 2, cy - window->Height() / 2, window->Width(),
                      window->Height());
    FitToDesktop2(window);

    // The scheme's look on the window as now laid out: the buttons' new picture names load
    // their pictures, and the buttons are sized to picture and caption.
    window->SetCaption(p.Title);
    LangAppearanceFixForm(window);
    window->DoCaptions();
    LangApplyAppearance(window);
    return true;
}

int ShowModalConfirm(TCustomForm* owner, ConfirmParameters p) {
    QM_TRACE();
    ConfirmCreationCheck();
    if (ConfirmRefused()) {
        emsg("already showing modal window");
        // No button of this window carries mrCancel. The caller's variables are untouched, because
        // the refusal comes before any layout.
        return mrCancel;
    }
    // The returned flag can be dropped: it is false only for a visible window, which
    // ConfirmRefused has just ruled out.
    FormatConfirmWindow(Confirm, owner, p);
    Confirm->AllowResize = true;
    int result = ShowModalDialog(owner, Confirm);
    // The window may have been destroyed while the modal loop ran; its destructor then cleared the
    // pointer, hence the test.
    if (Confirm) Confirm->AllowResize = true;
    return result;
}
