// The shortcuts of the confirmation window (see confirmshortcuts.h).
#include "lang/confirmshortcuts.h"

#include "foundation/linesplit.h"
#include "foundation/tokenize.h"
#include "runtime/log.h"
#include "runtime/trace.h"
#include "runtime/translate.h"
#include "platform/vcl/stdctrls.h"

namespace {

// Fills a ConfirmParameters record for each kind of message or question and passes it to
// ShowModalConfirm, whose result goes back to the caller unchanged. Record starts each one, so the
// text is already wrapped when captions, focus and Escape are set. Calls from the runtime come in
// through the provider that ConfirmInstall registers. Only ShowOKMessage uses the queue hook, when
// ConfirmRefused() holds.
ConfirmQueueHook queue_hook = nullptr;

// The record every shortcut starts from, with the message wrapped into its lines.
ConfirmParameters Record(AnsiString message) {
    ConfirmCreationCheck();
    ConfirmParameters p;
    ConfirmParametersClear(p);
    // Only Lines is filled; Text stays empty, because a text there would replace the lines wrapped
    // here.
    TokenizeLines(ConfirmWrapMessage(message), p.Lines);
    return p;
}

// The record of the shortcuts titled "Confirm": the OK caption in the middle (1), the other
// on the left (7), the third on the right (4).
ConfirmParameters ConfirmRecord(AnsiString message, AnsiString ok, AnsiString other,
                                AnsiString third) {
    ConfirmParameters p = Record(message);
    p.Title = alang_get("Confirm");
    // The argument order is not the button order: ok goes to the second button and other to the
    // first.
    p.SecondCaption = ok;
    p.FirstCaption = other;
    p.ThirdCaption = third;
    return p;
}

int ShowConfirm3(TIForm* owner, AnsiString message, AnsiString ok, AnsiString other,
                 AnsiString third) {
    // The null value leaves the check box hidden; focus and Escape both fall on the button
    // captioned other.
    return ConfirmWithCheckbox(owner, message, ok, other, third, "", nullptr);
}

int ShowConfirmOKFirstHere(TIForm* owner, AnsiString message, AnsiString first, AnsiString second) {
    QM_TRACE();
    ConfirmParameters p = Record(message);
    p.Title = alang_get("Confirm");
    p.FirstCaptionOverride = first;
    p.SecondCaptionOverride = second;
    p.FocusButton = 0;
    p.EscapeButton = 1;
    // The left button answers 1 and the middle one 2 for this question only; later questions
    // see the window's own results again, also when this one fails.
    struct Restore {
        // Read when restore is constructed, so it must stay ahead of the assignments below.
        int first = Confirm->FirstButton->ModalResult;
        int second = Confirm->SecondButton->ModalResult;
        // Runs after the return value has been computed, so the answer still carries the temporary
        // results.
        ~Restore() {
            // The window may be gone by the time the question ends.
            if (!Confirm) return;
            Confirm->FirstButton->ModalResult = first;
            Confirm->SecondButton->ModalResult = second;
        }
    } restore;
    // Tested before the buttons are changed, since the window may be up with another question
    // whose answers would change too.
    if (ConfirmRefused()) return ShowModalConfirm(owner, p);
    Confirm->FirstButton->ModalResult = mrOk;
    Confirm->SecondButton->ModalResult = mrCancel;
    return ShowModalConfirm(owner, p);
}

void ShowOKMessage1(AnsiString message) {
    ShowOKMessage(nullptr, "", message);
}

} // namespace

AnsiString ConfirmWrapMessageToWidth(AnsiString text, int width) {
    QM_TRACE();
    ConfirmCreationCheck();
    ConfirmUpdateMessageFont();
    TCanvas* canvas = Confirm->Canvas();
    // The split measures with the canvas font, so it must be the font the message is drawn in,
    // brought up to date just before; otherwise the breaks would not fit the shown text.
    canvas->Font()->Assign(ConfirmMessageFont());
    return SplitToLines(text, canvas, width, true, true);
}

AnsiString ConfirmWrapMessage(AnsiString text) {
    return ConfirmWrapMessageToWidth(text, 400);
}

void ShowOKMessage(TIForm* owner, AnsiString title, AnsiString message) {
    QM_TRACE();
    ConfirmParameters p = Record(message);
    p.Title = title;
    p.FirstCaption = alang_get("OK");
    // Asked first because ShowModalConfirm would merely answer 2 and the text would be lost.
    if (ConfirmRefused()) {
        if (queue_hook) {
            // The hook gets a reference to a local record, so it must copy what it keeps after
            // returning.
            queue_hook(p);
            return;
        }
        emsg("message not shown, another window is modal: %s", message.c_str());
        return;
    }
    ShowModalConfirm(owner, p);
}

int AskCloseWithChanges(TIForm* owner, AnsiString keep, AnsiString discard) {
    QM_TRACE();
    ConfirmParameters p = Record(alang_get("You have not saved your changes"));
    p.Title = alang_get("Confirm");
    p.FirstCaption = alang_get("Cancel Close");
    p.FirstImageName = "CancelButton";
    p.SecondCaption = keep;
    p.SecondImageName = "OKButton";
    p.ThirdCaption = discard;
    p.ThirdImageName = "DeleteButton";
    p.FocusButton = 0;
    p.EscapeButton = 0;
    const int result = ShowModalConfirm(owner, p);
    imsg("result=%d", result);
    return result;
}

int AskMessage(TIForm* owner, AnsiString title, AnsiString message, AnsiString first,
               AnsiString second, AnsiString third, int focus) {
    QM_TRACE();
    ConfirmParameters p = Record(message);
    p.Title = title;
    p.FirstCaption = first;
    p.SecondCaption = second;
    p.ThirdCaption = third;
    p.FocusButton = focus;
    // Closing by the close box gives 2, which the caller can tell from the three buttons.
    p.CloseIsCancel = true;
    return ShowModalConfirm(owner, p);
}

int ConfirmWithCheckbox(TIForm* owner, AnsiString message, AnsiString ok, AnsiString other,
                        AnsiString third, AnsiString check_text, bool* value) {
    QM_TRACE();
    ConfirmParameters p = ConfirmRecord(message, ok, other, third);
    p.FocusButton = 0;
    p.EscapeButton = 0;
    p.Check1Text = check_text;
    // A null pointer hides the check box even when check_text is given; otherwise the variable
    // must live until the window closes.
    p.Check1Value = value;
    return ShowModalConfirm(owner, p);
}

int ShowConfirm(TIForm* owner, AnsiString message, AnsiString ok, AnsiString other) {
    return ConfirmWithCheckbox(owner, message, ok, other, "", "", nullptr);
}

int ConfirmWithOptions(TIForm* owner, AnsiString message, AnsiString ok, AnsiString other,
                       AnsiString third, AnsiString ok_image, AnsiString other_image,
                       AnsiString third_image, int focus, int escape) {
    QM_TRACE();
    ConfirmParameters p = ConfirmRecord(message, ok, other, third);
    // The pictures cross over just as the captions do in ConfirmRecord, so each stays with its own
    // button.
    p.SecondImageName = ok_image;
    p.FirstImageName = other_image;
    p.ThirdImageName = third_image;
    p.FocusButton = focus;
    p.EscapeButton = escape;
    return ShowModalConfirm(owner, p);
}

void ConfirmInstall() {
    ConfirmProvider provider;
    provider.show_confirm = &ShowConfirm3;
    provider.show_confirm_ok_first = &ShowConfirmOKFirstHere;
    provider.show_ok_message = &ShowOKMessage1;
    SetConfirmProvider(&provider);
}

void SetConfirmQueueHook(ConfirmQueueHook hook) {
    queue_hook = hook;
}
