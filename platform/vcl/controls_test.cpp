// Tests of controls: windows made on demand and re-creatable, the class library's events on
// changes made by code, alignment and anchors, status bar panels, painting on a canvas at any
// time, and the text-width cache.
#include "platform/vcl/controls.h"

#include <gtest/gtest.h>

#include "platform/vcl/application.h"
#include "platform/vcl/clipbrd.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/qtbridge_private.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/textmeasure.h"
#include "platform/win/messages.h"
#include "platform/win/wndmgr.h"

namespace {

// Each test declares its Counter before the control it watches, so it is destroyed after it and an
// event fired during teardown still finds a live object.
struct Counter : TObject {
    int changes = 0;
    void Changed(TObject*) { ++changes; }
};

// Reaches the protected handle operations, as the program's accessor class does.
struct HandleAccess : TWinControl {
    // The member pointer is named through HandleAccess, which is what lets a derived class reach
    // the protected function. Its type belongs to the base class, so it can be applied to a
    // TWinControl that is no HandleAccess, where a plain c->DestroyHandle() would not compile.
    static void Destroy(TWinControl* c) { (c->*(&HandleAccess::DestroyHandle))(); }
};

TEST(Controls, SettingAnEditsTextFiresOnChange) {
    Counter counter;
    // The edit has no parent and so no window: text and OnChange must work on the control's own
    // state alone.
    TEdit edit(nullptr);
    edit.OnChange = TNotifyEvent(&counter, &Counter::Changed);
    edit.SetText("hello");
    EXPECT_EQ(counter.changes, 1);
    EXPECT_EQ(edit.Text(), "hello");
    edit.SetText("hello"); // the same text is no change
    EXPECT_EQ(counter.changes, 1);
}

TEST(Controls, SettingAMemosTextOrLinesFiresOnChange) {
    Counter counter;
    TForm form(nullptr);
    TMemo* memo = new TMemo(&form);
    memo->SetParent(&form);
    form.Show();
    memo->OnChange = TNotifyEvent(&counter, &Counter::Changed);
    memo->SetText("one\r\ntwo");
    // One SetText may notify more than once here, so only a lower bound is checked, and the later
    // Add is compared with the count taken just before it.
    EXPECT_GE(counter.changes, 1);
    EXPECT_EQ(memo->Lines()->Count(), 2);
    EXPECT_EQ(memo->Lines()->Get(1), "two");
    int before = counter.changes;
    memo->Lines()->Add("three");
    EXPECT_GT(counter.changes, before);
    // Lines are joined with CR LF between them and none after the last, so adding a line to a
    // two-line memo puts one separator in front of "three".
    EXPECT_EQ(memo->Text(), "one\r\ntwo\r\nthree");
}

TEST(Controls, SettingAComboBoxsItemIndexFiresNothing) {
    Counter counter;
    TForm form(nullptr);
    TComboBox* combo = new TComboBox(&form);
    combo->SetParent(&form);
    form.Show();
    combo->OnChange = TNotifyEvent(&counter, &Counter::Changed);
    combo->Items()->Add("a");
    combo->Items()->Add("b");
    combo->SetItemIndex(1);
    EXPECT_EQ(combo->ItemIndex(), 1);
    EXPECT_EQ(combo->Text(), "b");
    // Two items give the valid indexes 0 and 1. An index past the end neither raises nor keeps the
    // old choice: it clears the selection to -1.
    combo->SetItemIndex(5);
    EXPECT_EQ(combo->ItemIndex(), -1);
    EXPECT_EQ(counter.changes, 0);
}

TEST(Controls, AControlWithoutAParentHasNoWindow) {
    TButton button(nullptr);
    button.SetCaption("OK");
    EXPECT_FALSE(button.HandleAllocated());
    EXPECT_EQ(button.Widget(), nullptr);
    // A button's window needs a parent window to be made in, so asking for the handle raises
    // instead of returning null.
    EXPECT_THROW(button.Handle(), EInvalidOperation);

    TForm form(nullptr);
    button.SetParent(&form);
    EXPECT_FALSE(button.HandleAllocated()); // the form has no window yet either
    HWND handle = button.Handle();          // asking makes the form's and the button's
    EXPECT_NE(handle, nullptr);
    EXPECT_TRUE(form.HandleAllocated());
    EXPECT_EQ(GetParent(handle), form.Handle());
    // Taking the parent away drops the window at once. It also detaches the button, a local
    // without an owner, before the form, which is declared later and therefore destroyed first.
    button.SetParent(nullptr);
    EXPECT_FALSE(button.HandleAllocated());
}

TEST(Controls, HandlesCanBeDestroyedAndRecreatedKeepingTheProperties) {
    TForm form(nullptr);
    TEdit* edit = new TEdit(&form);
    edit->SetParent(&form);
    edit->SetBounds(10, 20, 100, 21);
    edit->SetText("kept");
    form.Show();
    // Only the windows go, the form's and with it the edit's; both control objects live on. The
    // text is read back while there is no window, so the edit has to hold it itself.
    HandleAccess::Destroy(&form);
    EXPECT_FALSE(form.HandleAllocated());
    EXPECT_FALSE(edit->HandleAllocated());
    EXPECT_EQ(edit->Text(), "kept");
    form.Show();
    EXPECT_TRUE(edit->HandleAllocated());
    RECT r;
    ASSERT_TRUE(GetWindowRect(edit->Handle(), &r));
    // GetWindowRect answers in screen coordinates, so the test compares the width, which does not
    // depend on where the form stands.
    EXPECT_EQ(r.right - r.left, 100);
    EXPECT_EQ(edit->Text(), "kept");
}

TEST(Controls, SetFocusOnAHiddenControlRaises) {
    TForm form(nullptr);
    TEdit* edit = new TEdit(&form);
    edit->SetParent(&form);
    EXPECT_THROW(edit->SetFocus(), EInvalidOperation); // the form is not shown
    form.Show();
    edit->SetEnabled(false);
    // Being shown is not enough: a disabled control refuses the focus with the same exception, and
    // enabling it again is all it takes to lift that.
    EXPECT_THROW(edit->SetFocus(), EInvalidOperation);
    edit->SetEnabled(true);
    EXPECT_NO_THROW(edit->SetFocus());
}

TEST(Controls, AlignmentStacksBottomPanelAndClientMemo) {
    // The crash dialog's layout: a 30-pixel panel at the bottom, a memo filling the rest.
    TForm form(nullptr);
    // The form is never shown, so alignment has to work on bounds alone. Its whole 400 by 350
    // counts as room for children: the panel's top is 350 - 30 = 320, and the memo gets the 320
    // pixels above it.
    form.SetBounds(0, 0, 400, 350);
    TPanel* panel = new TPanel(&form);
    panel->SetParent(&form);
    panel->SetHeight(30);
    panel->SetAlign(alBottom);
    TMemo* memo = new TMemo(&form);
    memo->SetParent(&form);
    memo->SetAlign(alClient);
    EXPECT_EQ(panel->BoundsRect(), TRect(0, 320, 400, 350));
    EXPECT_EQ(memo->BoundsRect(), TRect(0, 0, 400, 320));
    form.SetHeight(450); // follows the size of the form
    // 450 - 30 = 420 is both the new top of the panel and the height left for the memo.
    EXPECT_EQ(panel->Top(), 420);
    EXPECT_EQ(memo->Height(), 420);
}

TEST(Controls, AnchorsKeepDistancesWhenTheParentResizes) {
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 200);
    TButton* right = new TButton(&form);
    right->SetParent(&form);
    right->SetBounds(200, 10, 75, 25);
    right->SetAnchors(TAnchors() << akTop << akRight);
    TEdit* wide = new TEdit(&form);
    wide->SetParent(&form);
    wide->SetBounds(10, 50, 280, 21);
    wide->SetAnchors(TAnchors() << akLeft << akTop << akRight);
    // The form grows by 100. The button, tied to the right but not to the left, moves from 200 to
    // 300 and keeps its width and its gap of 25. The edit, tied to both sides, stays at 10 and
    // stretches from 280 to 380, keeping 10 free on each side.
    form.SetWidth(400);
    EXPECT_EQ(right->Left(), 300);
    EXPECT_EQ(right->Width(), 75);
    EXPECT_EQ(wide->Left(), 10);
    EXPECT_EQ(wide->Width(), 380);
}

TEST(Controls, StatusBarPanels) {
    TForm form(nullptr);
    TStatusBar* bar = new TStatusBar(&form);
    bar->SetParent(&form);
    EXPECT_EQ(bar->Align(), alBottom);
    bar->Panels()->Add()->SetText("first");
    TStatusPanel* second = bar->Panels()->Add();
    second->SetWidth(80);
    EXPECT_EQ(bar->Panels()->Count(), 2);
    EXPECT_EQ(bar->Panels()->Items(0)->Text(), "first");
    EXPECT_EQ(second->Index(), 1);
    // Panel indexes start at 0, so with two panels 2 is the first invalid one; it raises instead
    // of returning null.
    EXPECT_THROW(bar->Panels()->Items(2), EListError);
}

TEST(Controls, CanvasDrawingOutsidePaintIsShownAndRepaintReplacesIt) {
    struct Painter : TObject {
        int paints = 0;
        TPaintBox* box = nullptr;
        void Paint(TObject*) {
            ++paints;
            // The handler sets the brush on each call because the canvas keeps the colour last
            // given to it; the test leaves it red before the second repaint.
            box->Canvas()->Brush()->SetColor(clWhite);
            box->Canvas()->FillRect(box->ClientRect());
        }
    } p;
    TForm form(nullptr);
    TPaintBox* box = new TPaintBox(&form);
    box->SetParent(&form);
    box->SetBounds(0, 0, 40, 40);
    p.box = box;
    box->OnPaint = TNotifyEvent(&p, &Painter::Paint);
    form.Show();
    // Repaint has to paint before it returns: the test runs no message loop before it reads the
    // pixel. Show may already have painted, hence the lower bound on the count.
    box->Repaint();
    EXPECT_GE(p.paints, 1);
    EXPECT_EQ(box->Canvas()->Pixel(5, 5), clWhite);
    box->Canvas()->Brush()->SetColor(clRed); // drawing out of turn
    box->Canvas()->FillRect(Rect(0, 0, 10, 10));
    EXPECT_EQ(box->Canvas()->Pixel(5, 5), clRed);
    box->Repaint();
    EXPECT_EQ(box->Canvas()->Pixel(5, 5), clWhite);
}

TEST(TextMeasure, CacheAnswersRepeatsAndAnotherFontEmptiesIt) {
    TForm measuring(nullptr);
    TextWidthSetMeasuringForm(&measuring);
    TFont font;
    font.SetSize(10);
    int w = TextWidth(nullptr, &font, "Hello world");
    EXPECT_GT(w, 0);
    EXPECT_EQ(TextWidth(nullptr, &font, ""), 0);
    EXPECT_EQ(TextWidth(nullptr, &font, "Hello world"), w);
    // The cast gives the null argument a definite pointer type for choosing the overload. The last
    // argument asks for the bold width without the caller setting the style on its own font.
    int bold = TextWidth(static_cast<TControl*>(nullptr), &font, "Hello world", true);
    EXPECT_GT(bold, w);
    EXPECT_EQ(font.Style().Contains(fsBold), false); // the caller's font is not changed
    TFont copy;
    copy.Assign(&font);
    copy.SetColor(clRed); // colour does not make another font
    EXPECT_EQ(TextWidth(nullptr, &copy, "Hello world"), w);
    // The second call meets a cache that is already empty and must do nothing. The width measured
    // afresh afterwards has to equal the cached one.
    TextWidthCacheFree();
    TextWidthCacheFree();
    EXPECT_EQ(TextWidth(nullptr, &font, "Hello world"), w);
    // Unregisters the local form before it is destroyed, so no later measurement reaches for it.
    TextWidthSetMeasuringForm(nullptr);
    EXPECT_EQ(TextWidth(nullptr, &font, "Hello world"), w); // without the form, same answer
}

TEST(Dialogs, ScriptAnswersMessageBoxes) {
    std::vector<qm::DialogRequest> asked;
    // The script stands in for the user: each request is recorded and answered with No, so no box
    // waits for input.
    qm::SetDialogScript([&](const qm::DialogRequest& r) {
        asked.push_back(r);
        qm::DialogAnswer a;
        a.button = IDNO;
        return a;
    });
    EXPECT_EQ(MessageBox(nullptr, "Delete it?", "Confirm", MB_YESNO | MB_ICONQUESTION), IDNO);
    // The same IDNO answer comes back from MessageDlg as the modal result mrNo, and mtConfirmation
    // supplies the title "Confirm" checked below.
    EXPECT_EQ(MessageDlg("Sure?", mtConfirmation, mbYes | mbNo, 0), mrNo);
    // An ASSERT, because the lines below index both entries.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].text, "Delete it?");
    EXPECT_EQ(asked[0].flags, MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(asked[1].title, "Confirm");
    // The script holds a reference to the local list, so it is removed before the list goes out of
    // scope.
    qm::SetDialogScript(nullptr);
}

} // namespace

namespace {

TEST(Clipboard, TextGoesOnAndComesBackWhole) {
    Clipboard->SetTextBuf("http://example.org/f\xC3\xA9");
    EXPECT_TRUE(Clipboard->HasFormat(CF_TEXT));
    EXPECT_EQ(Clipboard->AsText(), "http://example.org/f\xC3\xA9");
    // The text is 20 one-byte characters and a two-byte letter, 22 bytes in all. A buffer of 22
    // leaves 21 beside the terminator, room for only half the letter, so the copy stops at 20.
    char small[22];
    EXPECT_EQ(Clipboard->GetTextBuf(small, sizeof small), 20); // the two-byte letter is kept out
    EXPECT_STREQ(small, "http://example.org/f");
    Clipboard->Clear();
    EXPECT_FALSE(Clipboard->HasFormat(CF_TEXT));
}

TEST(Application, MinimizeAndRestoreFireTheirEventsOnce) {
    struct Events : TObject {
        int minimized = 0, restored = 0;
        void Min(TObject*) { ++minimized; }
        void Res(TObject*) { ++restored; }
    } e;
    Application->OnMinimize = TNotifyEvent(&e, &Events::Min);
    Application->OnRestore = TNotifyEvent(&e, &Events::Res);
    Application->Minimize();
    // The application is already minimized, so this call must not fire OnMinimize again.
    Application->Minimize();
    EXPECT_TRUE(Application->Minimized());
    Application->Restore();
    EXPECT_FALSE(Application->Minimized());
    EXPECT_EQ(e.minimized, 1);
    EXPECT_EQ(e.restored, 1);
}

} // namespace

namespace {

// A program form: its own constructor, CreateParams and WndProc.
class TTaskbarForm : public TForm {
  public:
    explicit TTaskbarForm(TComponent* owner) : TForm(owner) { SetCaption("Own button"); }
    int seen = 0;

  protected:
    void CreateParams(TCreateParams& params) override {
        // The base fills in the parameters first; the extra style is then added to its choice with
        // |= and the parent replaced.
        TForm::CreateParams(params);
        params.ExStyle |= WS_EX_APPWINDOW;
        params.WndParent = GetDesktopWindow();
    }
    void WndProc(TMessage& message) override {
        if (message.Msg == WM_USER + 5) {
            ++seen;
            // The result set here is what SendMessage returns to its caller. Returning early keeps
            // the message from the base class, while all other messages must be passed on or the
            // form loses its standard behaviour.
            message.Result = 77;
            return;
        }
        TForm::WndProc(message);
    }
};

TEST(Forms, DerivedFormsOverrideCreateParamsAndWndProc) {
    TTaskbarForm* form = nullptr;
    Application->CreateForm(form);
    // Asking for the handle creates the window, and that is when the overridden CreateParams takes
    // effect.
    EXPECT_TRUE(GetWindowLong(form->Handle(), GWL_EXSTYLE) & WS_EX_APPWINDOW);
    EXPECT_EQ(SendMessage(form->Handle(), WM_USER + 5, 0, 0), 77);
    PostMessage(form->Handle(), WM_USER + 5, 0, 0);
    // The sent message is handled before SendMessage returns; the posted one waits in the queue
    // until this call. Together they make the count of 2.
    Application->ProcessMessages();
    EXPECT_EQ(form->seen, 2);
    // Messages it does not handle get the form's own handling: WM_CLOSE hides a form that is
    // not the main form.
    Application->SetMainForm(nullptr);
    form->Show();
    SendMessage(form->Handle(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(form->Visible());
    // Closing only hid the form, so the object is still there for the test to delete.
    delete form;
}

} // namespace

// A control's widget leads back to the control even when Qt's own parts of the widget (a
// memo's viewport and layout, a combo box's line edit) are children before the bridge, and
// destroying the window then frees only what the control made.
TEST(Controls, EachWidgetFindsItsOwnControlBesideQtsOwnChildren) {
    TForm form(nullptr);
    TMemo* memo = new TMemo(&form);
    memo->SetParent(&form);
    TComboBox* combo = new TComboBox(&form);
    combo->SetParent(&form);
    form.Show();
    ASSERT_NE(memo->Widget(), nullptr);
    ASSERT_NE(combo->Widget(), nullptr);
    EXPECT_EQ(qm::ControlOfWidget(memo->Widget()), memo);
    // Memo and combo box share one parent, so a lookup that climbed too far would answer the form
    // for either of them.
    EXPECT_EQ(qm::ControlOfWidget(combo->Widget()), combo);
    EXPECT_EQ(qm::ControlOfWidget(form.Widget()), &form);
}
