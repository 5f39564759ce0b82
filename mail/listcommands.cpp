// What the user does to messages from the message list window and, through its handlers, from
// the message windows: the active message, reading and unread toggling, Trash, opening,
// replying, editing, the history view, the list's keys and mouse, the search box's handlers,
// the help menu, the rows' drawing, the reminder menu and the button options (see
// messagelist.h and remindmenu.h).
#include "mail/messagelist.h"

#include "appearance/colorschemes.h"
#include "appearance/popupmenu.h"
#include "controls/ibutton.h"
#include "controls/iedit.h"
#include "controls/ilistbox.h"
#include "controls/ilistview.h"
#include "lang/confirmshortcuts.h"
#include "mail/cache.h"
#include "mail/flags.h"
#include "mail/folders.h"
#include "mail/listsort.h"
#include "mail/messagewindow.h"
#include "mail/notices.h"
#include "mail/preview.h"
#include "mail/remindmenu.h"
#include "notify/notifyqueue.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "platform/win/input.h"
#include "prefs/store/helptexts.h"
#include "prefs/store/preferences.h"
#include "runtime/log.h"
#include "runtime/scheduler.h"
#include "runtime/trace.h"
#include "runtime/translate.h"
#include "runtime/version.h"
#include "shell/startup.h"
#include "shell/windowregistry.h"

namespace {

// The virtual-key codes of the function keys follow one another, so F9 lies 8 above F1.
constexpr WORD kKeyF9 = VK_F1 + 8;

// The first registered message window that is the active window, or null.
TMessageWindow* ActiveMessageWindow() {
    // Only windows in the registered list count. When some other form is active, such as a dialog,
    // the answer is null, just as when no form is active.
    TCustomForm* active = Screen ? Screen->ActiveForm() : nullptr;
    if (!active) return nullptr;
    const AList<TMessageWindow*> windows = MessageWindows();
    for (int i = 0; i < windows.Count(); ++i)
        if (windows.Item(i) == active) return windows.Item(i);
    return nullptr;
}

// Whether the control lies on a message window rather than the list window: its owner's name.
bool OnMessageWindow(TObject* control) {
    // A null sender, an object that is no component and a component without an owner all count as
    // belonging to the list window.
    auto* component = dynamic_cast<TComponent*>(control);
    return component && component->Owner() && component->Owner()->Name != "MessageList";
}

} // namespace

// --- the active message -------------------------------------------------------------------

TMessageList::Target TMessageList::ActiveTarget() {
    // The list window is asked first, and its target carries the selected message; otherwise the
    // active message window gives the one it shows. If neither is active, the Target stays as
    // constructed. Handlers test for a negative id before they act on a message.
    Target target;
    if (IsActiveWindow()) {
        target.list = true;
        target.id = GetSelectedMessage();
    } else if (TMessageWindow* window = ActiveMessageWindow()) {
        target.window = window;
        target.id = window->ActiveMessage();
    }
    return target;
}

// The kind of sender decides where the target comes from. Only a menu item uses the target
// remembered by PopupFor; a button, and the null that handlers pass when they call one another
// directly, means whatever is active now.
TMessageList::Target TMessageList::TargetOf(TObject* sender) {
    if (!dynamic_cast<TMenuItem*>(sender)) return ActiveTarget();
    // A pop-up's item acts on what was active when the pop-up opened, whichever window has
    // the activation while it is open; a message window that closed meanwhile is not looked
    // at again, and one whose message went answers none.
    Target target = menu_target_;
    if (target.window) {
        const AList<TMessageWindow*> windows = MessageWindows();
        bool open = false;
        // The remembered pointer is only compared here, not followed, because its window may be
        // gone. It is used for ActiveMessage after it has been found among the open windows.
        for (int i = 0; i < windows.Count(); ++i)
            open = open || windows.Item(i) == target.window;
        if (!open) return Target();
        target.id = target.window->ActiveMessage();
    }
    return target;
}

// Has to run before the pop-up is shown: the click arrives later in a separate handler call, and
// TargetOf then reads the target from here.
void TMessageList::PopupFor(const Target& target) {
    menu_target_ = target;
}

// A list target stands for the whole selection as it is now, possibly several messages, while a
// message window stands for one message at most. The result is empty when there is nothing to act
// on.
AList<int> TMessageList::MessagesOf(const Target& target) {
    if (target.list) return GetSelectedMessages();
    AList<int> ids;
    if (target.id >= 0) ids.Add(target.id);
    return ids;
}

void TMessageList::CloseWindowOf(const Target& target, bool show_next) {
    if (!target.window) return;
    QuillCloseWindow(target.window);
    if (show_next) NotifyDisplayNext();
}

bool TMessageList::IsActiveWindow() const {
    return Screen && Screen->ActiveForm() == this;
}

AList<int> TMessageList::GetActiveMessages() {
    return MessagesOf(ActiveTarget());
}

int TMessageList::GetActiveMessage() {
    return ActiveTarget().id;
}

// Null when no message is active, so callers must check the result before they use it.
MessageIndex* TMessageList::GetActiveMessageIndex() {
    const int id = GetActiveMessage();
    return id >= 0 ? MessageIndexGet(id) : nullptr;
}

void TMessageList::CloseActiveMessageWindow(bool show_next) {
    CloseWindowOf(ActiveTarget(), show_next);
}

// --- rows ---------------------------------------------------------------------------------

void TMessageList::ListUpdateItems(int first, int last, bool refill) {
    if (first < 0) return;
    List->UpdateItems(first, last);
    TListItem* selected = List->Selected();
    // The preview is filled again only if the selected row is the first of the updated range. An
    // update of some other row leaves what the user is reading alone.
    if (refill && selected && selected->Index() == first) FillHeadersAndBody();
}

void TMessageList::RepaintMessageID(int id, bool refill) {
    const MessageShownList& shown = MessageShownListGet();
    // Rows filled from an earlier generation of the store may no longer match its messages, so
    // nothing is repainted until the list has been filled again.
    if (fill_generation != MessageStoreGeneration()) return;
    for (int r = 0; r < shown.count; ++r) {
        // order translates a row into a place in id: if order[0] is 5, the top row shows the
        // message id[5]. The search stops at the first row found.
        if (shown.id[shown.order[r]] != id) continue;
        ListUpdateItems(r, r, refill);
        return;
    }
}

void TMessageList::ListCustomDrawItem(TListView* sender, TListItem* item, TCustomDrawState,
                                      bool& default_draw) {
    default_draw = true;
    // The item's data pointer holds the message id itself as a number and points to nothing. Null
    // data gives 0, which is drawn like a row without a record.
    const int id = item ? static_cast<int>(reinterpret_cast<intptr_t>(item->Data())) : -1;
    const MessageIndex* record = id > 0 ? MessageIndexGet(id) : nullptr;
    TFont* font = sender->Canvas()->Font();
    // The canvas font carries over from one row to the next, so bold is taken off as explicitly as
    // it is put on. Otherwise the read messages below an unread one would turn bold too.
    TFontStyles style = font->Style();
    if (record && !record->read)
        style << fsBold;
    else
        style >> fsBold;
    font->SetStyle(style);
    font->SetColor(record && record->in_sent ? ColorUnimportantTextAreaText()
                                             : ColorTextAreaText());
}

void TMessageList::ListCustomDrawSubItem(TListView* sender, TListItem* item, int,
                                         TCustomDrawState state, bool& default_draw) {
    // The row was filled through ListData for this paint already (the class library asks for
    // every row it paints); its sub-items take the row's font.
    ListCustomDrawItem(sender, item, state, default_draw);
}

// --- commands -----------------------------------------------------------------------------

void TMessageList::ReplyButtonClick(TObject* sender) {
    const Target target = TargetOf(sender);
    const MessageIndex* record = target.id >= 0 ? MessageIndexGet(target.id) : nullptr;
    // Beyond the record, the message itself must be obtainable, or no reply is offered.
    if (!record || !MessageGet(target.id, false)) return;
    // For one of the user's own messages there is no choice to make: the reply goes straight to
    // all. The null sender makes Reply work out the active target again.
    if (record->in_sent) {
        ReplyAllClick(nullptr);
        return;
    }
    // The choice is worth a menu only if there are others to reply to. The target is remembered
    // first, because the chosen item comes back through TargetOf as a menu item.
    if (MessageCanReplyAll(record)) {
        PopupFor(target);
        PopupClear();
        PopupAddOption("Reply to sender", TNotifyEvent(this, &TMessageList::ReplySenderClick));
        PopupAddOption("Reply to sender and all recipients",
                       TNotifyEvent(this, &TMessageList::ReplyAllClick));
        PopupShow();
        return;
    }
    ReplySenderClick(nullptr);
}

void TMessageList::Reply(TObject* sender, bool all) {
    // The message and its account are taken before the window that shows it closes.
    const Target target = TargetOf(sender);
    const int id = target.id;
    if (id < 0) return;
    // From the list, the account currently chosen there is used; from a message window, the
    // account the message belongs to, with the current account as the fallback. Only the name is
    // carried on, as a string of its own, and it is empty if there is no account at all.
    const EmailAccount* account =
        target.list ? GetCurrentAccount(true) : GetAccountForMessage(id);
    if (!account) account = GetCurrentAccount(true);
    const AnsiString account_name = account ? account->name : AnsiString();
    CloseWindowOf(target, false);
    // The compose window is reached through a function that may not have been set. The request
    // then ends with a log entry.
    if (!MailWindowCalls().compose_reply) {
        imsg("No compose window is built: no reply to %d is composed", id);
        return;
    }
    MailWindowCalls().compose_reply(account_name, id, all);
}

void TMessageList::ReplySenderClick(TObject* sender) {
    Reply(sender, false);
}

void TMessageList::ReplyAllClick(TObject* sender) {
    Reply(sender, true);
}

void TMessageList::DeleteButtonClick(TObject* sender) {
    const Target target = TargetOf(sender);
    // The ids are collected and the messages moved before the window closes, since the window is
    // what tells which message is meant. For a list target the whole selection goes and no window
    // is closed.
    TrashMessages(MessagesOf(target));
    CloseWindowOf(target, true);
}

void TMessageList::ForwardButtonClick(TObject* sender) {
    CloseWindowOf(TargetOf(sender), true);
}

void TMessageList::RedirectButtonClick(TObject* sender) {
    CloseWindowOf(TargetOf(sender), true);
}

void TMessageList::EditButtonClick(TObject* sender) {
    const Target target = TargetOf(sender);
    if (target.id < 0) return;
    // The id was copied into target, so it outlives the window that is closed here.
    CloseWindowOf(target, false);
    if (MailWindowCalls().edit_message) MailWindowCalls().edit_message(target.id);
}

void TMessageList::HistoryButtonClick(TObject* sender) {
    const Target target = TargetOf(sender);
    if (target.list) {
        // A second click turns the history view off.
        const AnsiString text = SearchBoxHistoryText(GetSelectedMessageIndex());
        // No flag records that the history view is on. It is recognised by the search box holding
        // exactly the text that the view would enter for the selected message, so a search edited
        // by hand starts the view again instead of ending it.
        if (SearchFor->Text() == text) {
            SearchFor->SetText("");
            FillList();
            return;
        }
    }
    ViewHistoryWithSenderOfMessage(target.id);
    // The result appears in the list window, which has to be brought up when the command came from
    // a message window.
    if (!target.list) OpenWindow(this);
}

// Folder, contacts and search text are all set before the one FillList, so the list is filled once
// with the complete filter. Without a record nothing is touched and the current view stays.
void TMessageList::ViewHistoryWithSenderOfMessage(int id) {
    const MessageIndex* record = id >= 0 ? MessageIndexGet(id) : nullptr;
    if (!record) return;
    SetAllFolder();
    ClearSelectedContacts();
    SearchFor->SetText(SearchBoxHistoryText(record));
    FillList();
}

// Takes the active message, so when a message window is active it is that window's message and not
// the one selected in the list.
void TMessageList::ViewHistoryWithSenderOfSelectedMessage() {
    ViewHistoryWithSenderOfMessage(GetActiveMessage());
}

void TMessageList::ContactWithTextClick(TObject*) {
    ViewHistoryWithSenderOfSelectedMessage();
}

void TMessageList::PreferencesButtonClick(TObject*) {
    if (TIForm* form = QuillmatePreferencesForm()) OpenWindow(form);
}

void TMessageList::TrashActiveMessages() {
    TrashMessages(GetActiveMessages());
}

void TMessageList::TrashMessages(const AList<int>& ids) {
    QM_TRACE();
    for (int i = 0; i < ids.Count(); ++i)
        MessageMoveToTrash(ids.Item(i), false);
    // One flush after the loop serves all the moves. The list is told of a change only if there
    // was at least one id.
    MessageFoldersFlush();
    if (ids.Count() > 0) MessagesChanged();
}

void TMessageList::InvertReadStatusOfCurrentlySelectedMessages() {
    const AList<int> ids = GetSelectedMessages();
    if (ids.Count() == 0) return;
    // Every selected message ends in the state opposite to the first one's.
    const bool read = !MessageGetRead(ids.Item(0));
    for (int i = 0; i < ids.Count(); ++i) {
        if (i > 0 && ids.Item(i) == ids.Item(i - 1)) break;
        MessageSetRead(ids.Item(i), read, false);
    }
    MessageFoldersFlush();
    RepaintSelectedMessageListItems(false);
    RepaintFolderList();
}

void TMessageList::OpenCurrentMessageInSeparateWindow() {
    const int id = GetSelectedMessage();
    if (id < 0) return;
    const MESSAGE_FOLDER* folder = MessageFolderGet(id);
    // A draft is opened for editing and does not get a message window, even when no editing
    // function is set; then nothing opens.
    if (folder && folder->is_drafts) {
        if (MailWindowCalls().edit_message) MailWindowCalls().edit_message(id);
        return;
    }
    OpenMessageWindow(id);
}

void TMessageList::ViewSourceOfActiveMessage() {
    const int id = GetActiveMessage();
    AnsiString text;
    // The source is fetched into text first, and a message whose source cannot be had ends the
    // command without a file.
    if (id < 0 || !MessageGetSource(id, &text)) return;
    // Into the private temporary folder of the user data folder under a free name, opened
    // from there; a file that cannot be written is reported.
    MessageDataView(alang_get("Message_Source") + ".txt", "text/plain", text.c_str(),
                    text.Length());
}

void TMessageList::ListDblClick(TObject*) {
    OpenCurrentMessageInSeparateWindow();
}

void TMessageList::ListKeyDown(TObject*, WORD& key, TShiftState) {
    // Letters arrive as virtual-key codes, which equal the capitals, so 'R' matches the key with
    // or without Shift; the shift state is not looked at. Setting key to 0 marks it as handled, so
    // that the list does not process it further. F9 is passed on unchanged.
    switch (key) {
    case 'R':
        InvertReadStatusOfCurrentlySelectedMessages();
        key = 0;
        break;
    case VK_DELETE:
    case 'D':
        TrashActiveMessages();
        key = 0;
        break;
    case VK_RETURN:
        OpenCurrentMessageInSeparateWindow();
        key = 0;
        break;
    case kKeyF9:
        ViewSourceOfActiveMessage();
        break;
    default:
        break;
    }
}

void TMessageList::ListKeyPress(TObject*, char&) {}

void TMessageList::Contents1Click(TObject*) {
    if (Preferences) HelpContents(*Preferences);
}

void TMessageList::About1Click(TObject*) {
    ShowOKMessage(this, ProgramName(), HelpAboutMessage() + "\n \n" + MessagingHelpMessage());
}

void TMessageList::FormCloseQuery(TObject*, bool& can_close) {
    // Closing is not refused during a fill. The fill is asked to stop through cancel_requested.
    if (filling) cancel_requested = true;
    can_close = true;
}

// --- the search box -----------------------------------------------------------------------

void TMessageList::SearchForKeyPress(TObject*, char& key) {
    // Without preferences, searching while typing counts as off.
    const bool while_typing = Preferences && Preferences->message_search_while_typing;
    if (key == '\r') {
        key = 0;
        FindDo(!while_typing, true);
        return;
    }
    // 27 is Escape: it empties the box and fills the list again without a search text. As with
    // Enter, the character is set to 0 so that the edit box does not receive it.
    if (key == 27) {
        key = 0;
        SearchFor->SetText("");
        FillList();
        return;
    }
    if (!while_typing) return;
    // Each key drops the waiting call and starts the tenth of a second anew, so fast typing leads
    // to one search after the last key. The delay also matters for the text: a key press is
    // reported before the character is in the box, and an immediate search would miss it.
    CallMeCancel(TNotifyEvent(this, &TMessageList::KeyPressAutoSearch), this);
    CallMeInTenths(TNotifyEvent(this, &TMessageList::KeyPressAutoSearch), 1, this);
}

void TMessageList::KeyPressAutoSearch(TObject*) {
    // The delayed call can arrive while a fill is still under way. It then goes through FindDo and
    // does not start a second FillList inside the first.
    if (filling)
        FindDo(true, true);
    else
        FillList();
}

void TMessageList::SearchForMouseDown(TObject*, TMouseButton button, TShiftState, int, int) {
    if (button != mbRight || !Preferences) return;
    PopupClear();
    // The menu entry is given the address of the setting itself, which is why the handler leaves
    // early when there are no preferences.
    PopupAddPrefCheckOption(alang_get("Display search results while typing"),
                            &Preferences->message_search_while_typing);
    PopupShow();
}

void TMessageList::ContactsListClick(TObject*) {
    if (!contactsSelecting) FillList();
}

// --- the reminder menu and the button options ------------------------------------------------

void TMessageList::ReminderDo(TObject* item) {
    const Target target = TargetOf(item);
    const int id = target.id;
    MessageIndex* record = id >= 0 ? MessageIndexGet(id) : nullptr;
    if (!record) return;
    const int32_t when = ReminderTagParse(item);
    // A result of 1 means that no time is to be set: the reminder stays as it was and the window
    // stays open.
    if (when == 1) return;
    // A reminder already waiting to be shown goes with the time it was for.
    NotifyCancel(1, id);
    record->reminder = when;
    // Receives the record, so the new time must already be in it. The row is repainted after that,
    // with the preview refilled if the message is the selected one, and the window closes last.
    MessageReminderChanged(*record);
    RepaintMessageID(id, true);
    CloseWindowOf(target, true);
}

void TMessageList::RemindButtonClick(TObject* sender) {
    const Target target = TargetOf(sender);
    const MessageIndex* record = target.id >= 0 ? MessageIndexGet(target.id) : nullptr;
    if (!record) return;
    // ReminderDo finds the message through this remembered target, even if the activation has
    // moved by the time an item is chosen.
    PopupFor(target);
    PopupClear();
    PopupAddReminderOptions(*record, false, TNotifyEvent(this, &TMessageList::ReminderDo));
    PopupShow();
}

void TMessageList::MoreOptionsButtonClick(TObject* sender) {
    const Target target = TargetOf(sender);
    PopupFor(target);
    MoreOptionsPopup(sender, target.id >= 0 ? MessageIndexGet(target.id) : nullptr);
}

void TMessageList::MoreOptionsPopup(TObject* clicked, const MessageIndex* record) {
    if (!record || !Preferences) return;
    const TPreferences& p = *Preferences;
    PopupClear();
    // The menu makes up for hidden buttons: a command is listed only if its button is switched
    // off. With only the Forward button hidden, for instance, it holds Forward and the button
    // options. Virtual messages get neither reminder nor Delete entries.
    if (!p.message_show_remind_button && !record->is_virtual)
        PopupAddReminderOptions(*record, true, TNotifyEvent(this, &TMessageList::ReminderDo));
    if (!p.message_show_delete_button && !record->is_virtual)
        PopupAddOption(alang_get("Delete"), TNotifyEvent(this, &TMessageList::DeleteButtonClick));
    if (!p.message_show_forward_button)
        PopupAddOption(alang_get("Forward"),
                       TNotifyEvent(this, &TMessageList::ForwardButtonClick));
    if (!p.message_show_redirect_button)
        PopupAddOption(alang_get("Redirect"),
                       TNotifyEvent(this, &TMessageList::RedirectButtonClick));
    if (!p.message_show_history_button)
        PopupAddOption(alang_get("Message history"),
                       TNotifyEvent(this, &TMessageList::HistoryButtonClick));
    // This entry has an empty handler and serves as the parent of the button options. It is added
    // without a condition, so the menu has content even if all buttons are shown.
    TMenuItem* options = PopupAddOption(alang_get("Button options"), TNotifyEvent());
    AddPopupButtonOptions(OnMessageWindow(clicked), options);
    PopupShow();
}

void TMessageList::MessageButtonPanelMouseDown(TObject* sender, TMouseButton button, TShiftState,
                                               int, int) {
    if (button != mbRight) return;
    PopupClear();
    // With null in place of a parent item, the same options that MoreOptionsPopup puts in a
    // submenu are added without one. The owner of the clicked panel tells whether those of the
    // message window or of the list are meant.
    AddPopupButtonOptions(OnMessageWindow(sender), nullptr);
    PopupShow();
}
