// The message window (see messagewindow.h).
#include "mail/messagewindow.h"

#include "appearance/colorschemes.h"
#include "appearance/fixform.h"
#include "appearance/fonts.h"
#include "appearance/listitems.h"
#include "controls/ibutton.h"
#include "controls/iedit.h"
#include "controls/ilistbox.h"
#include "controls/ipanel.h"
#include "controls/zrichedit.h"
#include "lang/langforms.h"
#include "mail/cache.h"
#include "mail/flags.h"
#include "mail/formparts.h"
#include "mail/messagelist.h"
#include "mail/nextmessage.h"
#include "mail/notices.h"
#include "mail/preview.h"
#include "runtime/assertions.h"
#include "runtime/desktop.h"
#include "runtime/log.h"
#include "runtime/modal.h"
#include "runtime/placement.h"
#include "runtime/scheduler.h"
#include "runtime/trace.h"
#include "runtime/translate.h"
#include "shell/windowregistry.h"

namespace {

// The list window's handlers that the command buttons hand their clicks to, by button name.
using ListHandler = void (TMessageList::*)(TObject*);
// Pairs a button's component name with the list window method that carries out its command.
struct CommandButton {
    const char* name;
    ListHandler handler;
};
// Each name must match the one Build gives the button, because CommandButtonClick finds the
// handler by comparing the two. A button whose name has no entry here would do nothing when
// clicked.
const CommandButton kCommandButtons[] = {
    {"ReplyButton", &TMessageList::ReplyButtonClick},
    {"EditButton", &TMessageList::EditButtonClick},
    {"RemindButton", &TMessageList::RemindButtonClick},
    {"DeleteButton", &TMessageList::DeleteButtonClick},
    {"ForwardButton", &TMessageList::ForwardButtonClick},
    {"RedirectButton", &TMessageList::RedirectButtonClick},
    {"HistoryButton", &TMessageList::HistoryButtonClick},
    {"MoreOptionsButton", &TMessageList::MoreOptionsButtonClick},
};

// A message that is still where the window found it.
bool MessageThere(int id) {
    // An id of zero or below counts as no message and is never looked up. A record that exists but
    // is marked deleted also counts as gone, so callers need only this one test.
    const MessageIndex* record = id > 0 ? MessageIndexGet(id) : nullptr;
    return record && !record->deleted;
}

} // namespace

// The order matters: DoLang and MySetFocus use controls that Build creates. The window holds no
// message until SetMessage is called.
TMessageWindow::TMessageWindow(TComponent* owner) : TIForm(owner) {
    Build();
    MessageListCreate();
    DoLang(true);
    FormCreate(this);
    MySetFocus(ReplyButton);
}

TMessageWindow::~TMessageWindow() = default;

// Creates each parent before its children and leaves most captions to DoLang. Headers and Body
// come from the shared preview code, so they must exist before the handlers are installed on
// Headers at the end.
void TMessageWindow::Build() {
    Name = "MessageWindow";
    SetCaption("MessageWindow");
    SetClientWidth(624);
    SetClientHeight(410);
    // Lets the form see keys before the focused control does, so that Escape closes the window
    // even while the focus is in the message body.
    KeyPreview = true;
    Font()->SetName("MS Sans Serif");
    Font()->SetHeight(-11);

    ButtonPanel = MailPanel(this, this, "ButtonPanel", alBottom, 26);
    MessageButtonPanel = MailPanel(this, ButtonPanel, "MessageButtonPanel", alTop, 25);
    PreviewPanel = MailPanel(this, this, "PreviewPanel", alClient, 0);
    HeaderPanel = MailPanel(this, PreviewPanel, "HeaderPanel", alTop, 45);
    BodyPanel = MailPanel(this, PreviewPanel, "BodyPanel", alClient, 0);
    MessagePreviewMakeControls(this, HeaderPanel, BodyPanel, &Headers, &Body);

    // Gives the name, left edge, width, image and receiving member of each button. Adding a
    // command button also takes an entry in kCommandButtons and a caption in DoLang.
    const struct {
        const char* name;
        int left, width;
        const char* image;
        IButton** button;
    } buttons[] = {
        {"CloseButton", 4, 41, "", &CloseButton},
        {"PreviousButton", 52, 21, "PreviousButtonShort", &PreviousButton},
        {"NextButton", 80, 25, "NextButtonShort", &NextButton},
        {"PreviousButtonSameUser", 108, 21, "PreviousButtonShort", &PreviousButtonSameUser},
        {"NextButtonSameUser", 132, 25, "NextButtonShort", &NextButtonSameUser},
        {"ReplyButton", 156, 29, "MessageReplied", &ReplyButton},
        {"EditButton", 196, 25, "EditMessage", &EditButton},
        {"RemindButton", 236, 53, "RemindButton", &RemindButton},
        {"DeleteButton", 296, 41, "DeleteButton", &DeleteButton},
        {"ForwardButton", 344, 53, "MessageForwarded", &ForwardButton},
        {"RedirectButton", 404, 53, "MessageRedirected", &RedirectButton},
        {"HistoryButton", 464, 75, "MessageHistory", &HistoryButton},
        {"MoreOptionsButton", 548, 89, "NextButton", &MoreOptionsButton},
    };
    // Every button starts out with the shared command handler. The assignments below replace it
    // for Close and the four navigation buttons, which act on this window, and the eight that keep
    // it are those listed in kCommandButtons.
    for (const auto& b : buttons) {
        *b.button = MailButton(this, MessageButtonPanel, b.name, b.left, 0, b.width, 23, b.image);
        (*b.button)->OnClick = TNotifyEvent(this, &TMessageWindow::CommandButtonClick);
    }
    NextButtonSameUser->ImageAlignRight = true;
    RemindButton->ImageRightName = "NextButton";
    MoreOptionsButton->ImageAlignRight = true;
    CloseButton->OnClick = TNotifyEvent(this, &TMessageWindow::CloseButtonClick);
    PreviousButton->OnClick = TNotifyEvent(this, &TMessageWindow::PreviousButtonClick);
    NextButton->OnClick = TNotifyEvent(this, &TMessageWindow::NextButtonClick);
    PreviousButtonSameUser->OnClick =
        TNotifyEvent(this, &TMessageWindow::PreviousButtonSameUserClick);
    NextButtonSameUser->OnClick = TNotifyEvent(this, &TMessageWindow::NextButtonSameUserClick);
    // After every button in the left-edge order, so that it is laid out behind those shown.
    GoneLabel = new IStaticText(this);
    GoneLabel->Name = "GoneLabel";
    GoneLabel->SetParent(MessageButtonPanel);
    // 700 lies beyond the largest left edge in the table, 548, which puts the label last in the
    // order.
    GoneLabel->SetBounds(700, 5, 10, 15);
    GoneLabel->SetVisible(false);

    OnActivate = TNotifyEvent(this, &TMessageWindow::FormActivate);
    OnClose = TCloseEvent(this, &TMessageWindow::FormClose);
    OnKeyPress = TKeyPressEvent(this, &TMessageWindow::FormKeyPress);
    OnKeyDown = TKeyEvent(this, &TMessageWindow::FormKeyDown);
    MessagePreviewInstallHandlers(Headers);
}

void TMessageWindow::CreateParams(TCreateParams& params) {
    TIForm::CreateParams(params);
    CreateParamsForTaskBarIcon(params);
}

// The argument is ignored; whether anything is done depends on lang_do_change(). It can run again
// on an open window, so it only sets properties and creates nothing.
void TMessageWindow::DoLang(bool) {
    if (!lang_do_change()) return;
    GuiAppearanceFixForm(this);
    Body->SetColor(ColorLookup(clWindow));
    FontsFixRichEdit(Body);
    FixItemHeight(Headers);
    ReplyButton->SetCaption(alang_get("Reply"));
    RemindButton->SetCaption(alang_get("Remind >>"));
    DeleteButton->SetCaption(alang_get("Delete"));
    ForwardButton->SetCaption(alang_get("Forward"));
    RedirectButton->SetCaption(alang_get("Redirect"));
    HistoryButton->SetCaption(alang_get("History"));
    CloseButton->SetCaption(alang_get("Close"));
    PreviousButton->SetCaption(alang_get("<"));
    NextButton->SetCaption(alang_get(">"));
    NextButtonSameUser->SetCaption(alang_get(">"));
    PreviousButtonSameUser->SetCaption(alang_get("<"));
    MoreOptionsButton->SetCaption(alang_get("More Options >>"));
    EditButton->SetCaption(alang_get("Edit"));
    GoneLabel->SetCaption(alang_get("This message was deleted or moved to another folder"));
    // With a message loaded, the button states are worked out again after the form and captions
    // have changed.
    if (id_ > 0) ReDoButtons();
}

void TMessageWindow::FormCreate(TObject*) {
    GuiFormCreate(this, true);
    QuillmateSetCommonIcon(this);
}

// The message may have been deleted or moved while another window was in front, so its state is
// checked again here.
void TMessageWindow::FormActivate(TObject*) {
    ReDoButtons();
}

// Uses DeleteSoon rather than delete because the form is still running its own close handler at
// this point.
void TMessageWindow::FormClose(TObject*, TCloseAction&) {
    if (lang_do_change()) DeleteSoon(this);
}

void TMessageWindow::FormKeyPress(TObject*, char& key) {
    // 27 is the Escape character. Zeroing the key stops the focused control from handling it as
    // well.
    if (key == 27) {
        key = 0;
        Close();
    }
}

void TMessageWindow::FormKeyDown(TObject*, WORD& key, TShiftState) {
    dmsg("message window key %d", static_cast<int>(key));
}

// Loads a message into this window, whether it is new or already showing another one. The id is
// stored first because ReDoButtons works from it. The result tells whether the headers and body
// could be filled, and OpenMessageWindow discards the window when it is false.
bool TMessageWindow::SetMessage(int id) {
    QM_TRACE();
    id_ = id;
    // The list row is repainted only if MessageSetRead returns true and a list window exists.
    if (MessageSetRead(id, true, true) && MessageList) MessageList->RepaintMessageID(id, false);
    MessagePreviewControls controls;
    controls.id = id;
    controls.body = Body;
    controls.button_panel = MessageButtonPanel;
    controls.header_panel = HeaderPanel;
    controls.headers = Headers;
    const bool shown = MessageListFillHeadersAndBody(controls);
    // Without a record the caption stays as it was; a null or empty subject gets the placeholder
    // text.
    if (const MessageIndex* record = MessageIndexGet(id))
        SetCaption(record->subject && *record->subject ? AnsiString(record->subject)
                                                       : alang_get("(no subject)"));
    ReDoButtons();
    return shown;
}

// Brings the button strip into line with the message's present state. It looks the record up
// afresh each time, so it can be called at any moment, even after the message has gone.
void TMessageWindow::ReDoButtons() {
    const bool there = MessageThere(id_);
    MessageButtonsSet(there ? MessageIndexGet(id_) : nullptr, MessageButtonPanel, there);
    // Closing is the one thing left to do with a message that is gone.
    CloseButton->SetEnabled(true);
    // The id test keeps the notice hidden in a window that has no message yet. For example, id 42
    // with a deleted record shows it, while id 0 does not, though both count as not there.
    GoneLabel->SetVisible(!there && id_ > 0);
    GoneLabel->SetEnabled(true);
}

// Gives -1 once the message is gone, so callers do not act on a stale id.
int TMessageWindow::ActiveMessage() const {
    return MessageThere(id_) ? id_ : -1;
}

// Moves within the same window instead of opening another. Nothing happens if the current message
// is gone, as there is no position to move from, or if the search returns a negative id.
void TMessageWindow::GoToNextMessage(bool same_sender, bool backwards) {
    if (!MessageThere(id_)) return;
    const int next = MessageListNextMessage(id_, same_sender, backwards, false);
    imsg("move from %d to %d", id_, next);
    if (next < 0) return;
    SetMessage(next);
}

void TMessageWindow::CloseButtonClick(TObject*) {
    Close();
}

void TMessageWindow::PreviousButtonClick(TObject*) {
    GoToNextMessage(false, false);
}

void TMessageWindow::NextButtonClick(TObject*) {
    GoToNextMessage(false, true);
}

void TMessageWindow::PreviousButtonSameUserClick(TObject*) {
    GoToNextMessage(true, false);
}

void TMessageWindow::NextButtonSameUserClick(TObject*) {
    GoToNextMessage(true, true);
}

// Passes the click on to the list window's method for that button. The original sender goes with
// it, so the list's handler receives the button in this window.
void TMessageWindow::CommandButtonClick(TObject* sender) {
    auto* control = dynamic_cast<TComponent*>(sender);
    if (!control) return;
    TMessageList* list = QuillmateFindMessageListWindow();
    for (const CommandButton& b : kCommandButtons)
        if (control->Name == b.name) (list->*b.handler)(sender);
}

// --- the module's functions -----------------------------------------------------------------

AList<TMessageWindow*> MessageWindows() {
    AList<TMessageWindow*> found;
    // The returned list belongs to this function and is deleted below; the windows in it are not,
    // since their pointers are handed back to the caller.
    if (AList<TIForm*>* windows = QuillmateGetWindows()) {
        for (int i = 0; i < windows->Count(); ++i)
            if (auto* window = dynamic_cast<TMessageWindow*>(windows->Item(i))) found.Add(window);
        delete windows;
    }
    return found;
}

// Keeps to one window per message: if one already has this id it is brought up again, otherwise a
// new one is built and filled.
bool OpenMessageWindow(int id) {
    QM_TRACE();
    int started = lib_timer_start();
    const AList<TMessageWindow*> windows = MessageWindows();
    for (int i = 0; i < windows.Count(); ++i) {
        if (windows.Item(i)->MessageId() != id) continue;
        OpenWindow(windows.Item(i));
        return true;
    }
    started = lib_timer_end("Prepare1 OpenMessageWindow", started);
    // No owner is given, so nothing else frees the form: it goes either through FormClose or by
    // the delete below.
    auto* window = new TMessageWindow(nullptr);
    CentreToDesktop(window);
    LangFormCreated(window, TDoLangEvent(window, &TMessageWindow::DoLang), "MessageWindow");
    started = lib_timer_end("Prepare OpenMessageWindow", started);
    // The message is loaded before OpenWindow, so a window that could not be filled is deleted
    // without being opened.
    if (!window->SetMessage(id)) {
        delete window;
        return false;
    }
    OpenWindow(window);
    lib_timer_end("OpenMessageWindow", started);
    return true;
}

// Refreshes every open message window, not just the one whose message changed, so callers need not
// know which windows are affected.
void MessagingReDoMessageWindowButtonsDo() {
    const AList<TMessageWindow*> windows = MessageWindows();
    for (int i = 0; i < windows.Count(); ++i)
        windows.Item(i)->ReDoButtons();
}

bool MessageWindowShows(int id) {
    const AList<TMessageWindow*> windows = MessageWindows();
    for (int i = 0; i < windows.Count(); ++i)
        if (windows.Item(i)->MessageId() == id) return true;
    return false;
}

// Registers this module's functions as callbacks, through which other mail code can reach message
// windows without including this class.
void MessageWindowInstall() {
    MailWindowCalls().open_message_window = OpenMessageWindow;
    MailWindowCalls().redo_message_windows = MessagingReDoMessageWindowButtonsDo;
    SetVirtualMessageInUse(MessageWindowShows);
}
