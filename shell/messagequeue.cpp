// Queued message boxes (see messagequeue.h).
#include "shell/messagequeue.h"

#include "foundation/tokenize.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/timers.h"
#include "runtime/framestate.h"
#include "runtime/trace.h"
#include "runtime/translate.h"
#include "shell/prefshooks.h"

namespace {

AList<MessageParameters> waiting;
bool showing = false;
TTimer* timer = nullptr;
QueuedMessageShow show_hook = nullptr;
QueuedMessageWrap wrap_hook = nullptr;

AnsiString MessageText(const ConfirmParameters& confirm) {
    if (!confirm.Text.IsEmpty()) return confirm.Text;
    AnsiString text;
    for (int i = 0; i < confirm.Lines.Count(); ++i) {
        if (i) text += "\n";
        text += confirm.Lines.Item(i);
    }
    return text;
}

// The message box of the dialog provider, for as long as nothing better is set: one, two or
// three buttons after the captions that are set, answered with the window's results.
int ShowInMessageBox(const ConfirmParameters& confirm) {
    QM_TRACE();
    qm::DialogRequest request;
    request.kind = qm::DialogRequest::MessageBox;
    request.title = confirm.Title;
    request.text = MessageText(confirm);
    const bool two = !confirm.SecondCaption.IsEmpty();
    const bool three = two && !confirm.ThirdCaption.IsEmpty();
    request.flags = three ? MB_YESNOCANCEL : two ? MB_YESNO : MB_OK;
    const int button = qm::RunDialog(request).button;
    if (button == IDOK || button == IDYES) return 1;
    if (button == IDNO) return 7;
    if (button == IDCANCEL && three) return 4;
    return 2;
}

// Ends a showing however it ends, an exception from the window or a callback included, so
// that the messages after it are still shown.
struct Showing {
    Showing() { showing = true; }
    ~Showing() {
        showing = false;
        ShowWaitingMessagesSoon(); // nothing once the program is terminating
    }
};

void ShowOne(const MessageParameters& message) {
    QM_TRACE();
    Showing guard;
    const int result = (show_hook ? show_hook : &ShowInMessageBox)(message.confirm);
    // The run may have ended inside the window's modal loop: the preferences and whatever the
    // callbacks reach are being freed.
    if (IsTerminatingNow()) return;
    SavePreferences();
    const TNotifyEvent& callback = result == 1   ? message.on_first_button
                                   : result == 4 ? message.on_third_button
                                                 : message.on_second_button;
    if (callback) callback(nullptr);
}

// One tick of the queue's timer: the next waiting message, unless one is on screen or
// another modal window is up.
void ShowWaitingMessagesNow(void*, TObject*) {
    QM_TRACE();
    if (timer) timer->SetEnabled(false);
    if (IsTerminatingNow()) return;
    if (showing) return;
    if (ModalWindowShowing()) {
        ShowWaitingMessagesSoon();
        return;
    }
    while (waiting.Count() > 0) {
        MessageParameters next = waiting.Item(0);
        waiting.Delete(0);
        if (next.confirm.StillWanted && !*next.confirm.StillWanted) continue;
        ShowOne(next);
        return;
    }
}

bool LinesEqual(const AList<AnsiString>& a, const AList<AnsiString>& b) {
    if (a.Count() != b.Count()) return false;
    for (int i = 0; i < a.Count(); ++i)
        if (a.Item(i) != b.Item(i)) return false;
    return true;
}

ConfirmParameters OKMessage(AnsiString title, AnsiString text, bool wrap) {
    ConfirmParameters confirm;
    ConfirmParametersClear(confirm);
    confirm.Title = title;
    confirm.FirstCaption = alang_get("OK");
    if (wrap && wrap_hook) text = wrap_hook(text);
    Tokenize(text, "\r\n", confirm.Lines);
    return confirm;
}

} // namespace

void QuillmateAddOKMessage(AnsiString title, AnsiString text) {
    QM_TRACE();
    QuillmateAddMessage(OKMessage(title, text, true));
}

void QuillmateAddOKMessageWithCheckbox(AnsiString title, AnsiString text, AnsiString box_text,
                                       bool* box_value, bool* show_condition, bool wrap) {
    QM_TRACE();
    ConfirmParameters confirm = OKMessage(title, text, wrap);
    confirm.Check1Text = box_text;
    confirm.Check1Value = box_value;
    confirm.StillWanted = show_condition;
    QuillmateAddMessage(confirm);
}

void QuillmateAddMessage(const ConfirmParameters& confirm) {
    QM_TRACE();
    MessageParameters message;
    MessageParametersClear(message);
    message.confirm = confirm;
    QuillmateAddMessage(message);
}

void QuillmateAddMessage(const MessageParameters& message) {
    QM_TRACE();
    for (int i = 0; i < waiting.Count(); ++i)
        if (QuillmateMessageEqual(waiting.Item(i), message)) return;
    waiting.Add(message);
    ShowWaitingMessagesSoon();
}

bool QuillmateMessageEqual(const MessageParameters& a, const MessageParameters& b) {
    return a.confirm.Title == b.confirm.Title && LinesEqual(a.confirm.Lines, b.confirm.Lines) &&
           a.confirm.FirstCaption == b.confirm.FirstCaption &&
           a.confirm.SecondCaption == b.confirm.SecondCaption;
}

void MessageParametersClear(MessageParameters& message) {
    ConfirmParametersClear(message.confirm);
    message.on_first_button = nullptr;
    message.on_second_button = nullptr;
    message.on_third_button = nullptr;
}

void ShowWaitingMessagesSoon() {
    QM_TRACE();
    if (IsTerminatingNow()) return;
    if (!timer) {
        timer = new TTimer(nullptr);
        timer->SetEnabled(false);
        timer->SetInterval(1);
        timer->OnTimer = TNotifyEvent(&ShowWaitingMessagesNow, nullptr);
    }
    timer->SetEnabled(false);
    timer->SetEnabled(true);
}

int WaitingMessageCount() {
    return waiting.Count();
}

void ShowWaitingMessagesForTesting() {
    for (int n = waiting.Count(); n > 0 && waiting.Count() > 0 && !showing; --n)
        ShowWaitingMessagesNow(nullptr, nullptr);
}

void WaitingMessagesFree() {
    QM_TRACE();
    delete timer;
    timer = nullptr;
    waiting.Clear();
}

void SetQueuedMessageShow(QueuedMessageShow show) {
    show_hook = show;
}
void SetQueuedMessageWrap(QueuedMessageWrap wrap) {
    wrap_hook = wrap;
}
