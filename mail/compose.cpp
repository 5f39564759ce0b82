// The compose window (see compose.h).
#include "mail/compose.h"

#include <algorithm>
#include <string>

#include "appearance/applyappearance.h"
#include "appearance/fixform.h"
#include "appearance/fonts.h"
#include "appearance/listitems.h"
#include "appearance/menudraw.h"
#include "appearance/popupmenu.h"
#include "baselib/files.h"
#include "baselib/paths.h"
#include "contacts/addressbookpage.h"
#include "contacts/contact.h"
#include "contacts/display.h"
#include "controls/ibutton.h"
#include "controls/iedit.h"
#include "controls/ilistbox.h"
#include "controls/ipanel.h"
#include "controls/istatusbar.h"
#include "foundation/addresses.h"
#include "foundation/contenttype.h"
#include "foundation/fileops.h"
#include "foundation/format.h"
#include "foundation/paths.h"
#include "foundation/predicates.h"
#include "foundation/timebind.h"
#include "foundation/tokenize.h"
#include "lang/confirmshortcuts.h"
#include "lang/controltree.h"
#include "lang/guiconfirm.h"
#include "lang/langforms.h"
#include "lang/layout.h"
#include "mail/cache.h"
#include "mail/flags.h"
#include "mail/folders.h"
#include "mail/formparts.h"
#include "mail/headers.h"
#include "mail/messagelist.h"
#include "mail/notices.h"
#include "mail/parts.h"
#include "mail/preview.h"
#include "net/guismtp.h"
#include "platform/vcl/memocaret.h"
#include "platform/vcl/threads.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/textmeasure.h"
#include "prefs/store/preferences.h"
#include "runtime/assertions.h"
#include "runtime/desktop.h"
#include "runtime/dialogs.h"
#include "runtime/keyboard.h"
#include "runtime/log.h"
#include "runtime/modal.h"
#include "runtime/scheduler.h"
#include "runtime/placement.h"
#include "runtime/statusbar.h"
#include "runtime/trace.h"
#include "runtime/translate.h"
#include "runtime/watchdog.h"
#include "shell/messagequeue.h"
#include "shell/windowregistry.h"

namespace {

// Runs the window in which a mail message is written, from opening it through saving drafts to
// sending. The openers at the end make a window, load a reply, draft or new-message template into
// it and show it. Header values live in Headers while the visible rows are edited copies, so the
// code moves text between the two with HeadersParse and HeadersFill, and the order of those calls
// matters. A send collects the window's contents on the main thread, builds the message text on a
// worker thread, then hands it to the SMTP client, whose completion files the sent copy and queues
// the close. SendsRunning admits one send at a time, and ChangesMade decides whether closing asks
// first.
constexpr int kRowHeight = 25;
constexpr WORD kKeyEscape = 27;
constexpr WORD kKeyEnter = 13;
constexpr WORD kKeyDelete = 46;
constexpr WORD kKeyBackspace = 8;
// A stored draft or Sent copy larger than this is not parsed into the message cache as it is
// stored (it is parsed when it is opened): parsing a message with a 10 MB attachment held the
// window for most of a second.
constexpr int kCachedMessageBytes = 1 << 20;

// The owner given to the constructor is responsible for freeing the control, while the parent
// decides where it is displayed. The two often differ here: the form owns nested controls whose
// parent is a panel or tab.
template <class T> T* Make(TComponent* owner, TWinControl* parent, const char* name) {
    T* control = new T(owner);
    control->Name = name;
    control->SetParent(parent);
    return control;
}

IButton* Button(TComponent* owner, TWinControl* parent, const char* name, const char* caption,
                int left, int top, int width, int height, const char* image = "") {
    IButton* button = MailButton(owner, parent, name, left, top, width, height, image);
    button->SetCaption(caption);
    return button;
}

// Headers that building the message writes anew, and a loaded message's own id: never taken
// from a loaded message.
bool DroppedOnLoad(const AnsiString& name) {
    // AnsiSameText ignores case, so a stored "message-id" is dropped just as "Message-ID" is.
    // In-Reply-To is not in the list: a reloaded draft keeps it, and SmtpCompletion uses it later
    // to mark the answered message.
    for (const char* dropped : {"Content-Type", "MIME-Version", "Content-Transfer-Encoding",
                                "Message-ID", "X-Mailer", "Date"})
        if (AnsiSameText(name, dropped)) return true;
    return false;
}

// An attachment taken from a stored message is measured by the bytes held in memory, since its
// Path is only the part's name. One chosen from disk is measured through its path, and callers
// must expect a negative result when the file cannot be examined.
long long AttachmentSize(const AttachmentData& a) {
    if (a.InMemory) return a.Data.Length();
    return file_size(a.Path.c_str(), __FILE__, __LINE__);
}

AnsiString SizeText(long long size) {
    // A file that can no longer be examined shows no size.
    return size < 0 ? alang_get("unknown size") : lib_bytes_string(size);
}

} // namespace

// --- construction and translation -----------------------------------------------------------

TComposeMessage::TComposeMessage(TComponent* owner) : TIForm(owner) {
    // The order matters: Build creates the controls that DoLang captions and FormCreate fills.
    // Headers is emptied before FormCreate because the header rows built there take their text
    // from it.
    Build();
    Headers.Clear();
    DoLang(true);
    DraftId = 0;
    FormCreate(this);
}

TComposeMessage::~TComposeMessage() {
    // A build still running is waited for; its end finds the window going and does nothing.
    closing_ = true;
    // Resetting the pointer runs the Builder destructor, which waits for the thread. closing_ has
    // to be set before this, because MessageBuilt tests it to decide whether to carry on with the
    // send.
    builder_.reset();
    // Each pass cancels one queued CloseSoon, and the loop runs until none is found. A call left
    // in the queue would later run on a window that no longer exists.
    while (MakeCallSoonCancel(TNotifyEvent(this, &TComposeMessage::CloseSoon), this)) {
    }
    DeleteHeaderPanels();
    delete Smtp;
}

void TComposeMessage::Build() {
    Name = "ComposeMessage";
    SetCaption("ComposeMessage");
    SetClientWidth(536);
    SetClientHeight(356);
    Font()->SetName("MS Sans Serif");
    Font()->SetHeight(-11);
    // The form sees key presses before the focused control does, which is how FormKeyPress can
    // close the window on Escape while the focus is in the memo or a header field.
    KeyPreview = true;

    MainMenu1 = new TMainMenu(this);
    MainMenu1->Name = "MainMenu1";
    File1 = AddNamedMenuItem(this, MainMenu1->Items(), "File1", TNotifyEvent());
    ViewMenu = AddNamedMenuItem(this, MainMenu1->Items(), "ViewMenu", TNotifyEvent());
    Help1 = AddNamedMenuItem(this, MainMenu1->Items(), "Help1", TNotifyEvent());
    SetMenu(MainMenu1);

    Status = Make<IStatusBar>(this, this, "Status");
    Status->SetAlign(alBottom);
    Status->SetHeight(19);
    // Two panels are needed: the first carries the state of the send, the second the detail, such
    // as progress or the reason for a failure.
    for (int i = 0; i < 2; ++i)
        Status->Panels()->Add()->SetWidth(50);
    ButtonPanel = MailPanel(this, this, "ButtonPanel", alBottom, 34);
    SendButton = Button(this, ButtonPanel, "SendButton", "Send", 4, 8, 75, 21, "OKButton");

    HeadersPanel = MailPanel(this, this, "HeadersPanel", alTop, kRowHeight);
    SampleHeaderPanel = MailPanel(this, HeadersPanel, "SampleHeaderPanel", alNone, kRowHeight);
    // This panel stays hidden as a pattern for the real rows, which CreateHeaderPanels makes in
    // code. It is still in use: AlignHeaderPanels copies the anchors of SampleHeaderButton to each
    // row's button.
    SampleHeaderPanel->SetVisible(false);
    SampleHeaderName = Make<IStaticText>(this, SampleHeaderPanel, "SampleHeaderName");
    SampleHeaderName->SetCaption("Header Name");
    SampleHeaderValue = Make<IEdit>(this, SampleHeaderPanel, "SampleHeaderValue");
    SampleHeaderButton = Button(this, SampleHeaderPanel, "SampleHeaderButton", "Button", 400, 0,
                                75, 21);
    SampleHeaderButton->SetAnchors(TAnchors() << akTop << akRight);

    BodyPanel = MailPanel(this, this, "BodyPanel", alClient, 0);
    IPageControl1 = Make<IPageControl>(this, BodyPanel, "IPageControl1");
    IPageControl1->SetAlign(alClient);
    IPageControl1->TabStop = false;
    auto page = [this](const char* name, const char* caption) {
        auto* sheet = Make<ITabSheet>(this, IPageControl1, name);
        sheet->SetPageControl(IPageControl1);
        sheet->SetCaption(caption);
        return sheet;
    };
    MessageTab = page("MessageTab", "Message");
    AttachmentTab = page("AttachmentTab", "Attachments");
    Memo = Make<IMemo>(this, MessageTab, "Memo");
    Memo->SetAlign(alClient);
    Memo->SetScrollBars(ssVertical);
    IPanel1 = MailPanel(this, AttachmentTab, "IPanel1", alTop, 37);
    AttachmentEdit = Make<IEdit>(this, IPanel1, "AttachmentEdit");
    AttachmentEdit->SetBounds(4, 4, 433, 21);
    AttachmentEdit->SetAnchors(TAnchors() << akLeft << akTop << akRight);
    AttachmentBrowse =
        Button(this, IPanel1, "AttachmentBrowse", "Choose File(s) ...", 440, 4, 87, 25);
    AttachmentBrowse->SetAnchors(TAnchors() << akTop << akRight);
    IPanel2 = MailPanel(this, AttachmentTab, "IPanel2", alClient, 0);
    AttachmentsList = Make<IListBox>(this, IPanel2, "AttachmentsList");
    AttachmentsList->SetAlign(alClient);
    AttachmentsList->SetStyle(lbOwnerDrawFixed);
    AttachmentsList->SetItemHeight(13);
    AttachmentsList->SetMultiSelect(true);
    IPageControl1->SetActivePage(AttachmentTab);
    SaveDraftButton = Button(this, BodyPanel, "SaveDraftButton", "Save Draft", 460, 0, 75, 19);
    SaveDraftButton->SetAnchors(TAnchors() << akTop << akRight);
    // The button shares BodyPanel with the page control, which fills that panel completely.
    // Without being raised to the front it could be covered by the page control; raised, it sits
    // at the right end of the tab strip.
    SaveDraftButton->BringToFront();

    // The handlers are attached after the controls have been created and sized, so the property
    // changes above do not run them on a half-built window.
    OnShow = TNotifyEvent(this, &TComposeMessage::FormShow);
    OnKeyPress = TKeyPressEvent(this, &TComposeMessage::FormKeyPress);
    OnCloseQuery = TCloseQueryEvent(this, &TComposeMessage::FormCloseQuery);
    SendButton->OnClick = TNotifyEvent(this, &TComposeMessage::SendButtonClick);
    SaveDraftButton->OnClick = TNotifyEvent(this, &TComposeMessage::SaveDraftButtonClick);
    HeadersPanel->OnResize = TNotifyEvent(this, &TComposeMessage::HeadersPanelResize);
    Memo->OnChange = TNotifyEvent(this, &TComposeMessage::MemoChange);
    AttachmentBrowse->OnClick = TNotifyEvent(this, &TComposeMessage::AttachmentBrowseClick);
    AttachmentEdit->OnKeyPress = TKeyPressEvent(this, &TComposeMessage::AttachmentEditKeyPress);
    AttachmentsList->OnDblClick = TNotifyEvent(this, &TComposeMessage::AttachmentsListDblClick);
    AttachmentsList->OnKeyDown = TKeyEvent(this, &TComposeMessage::AttachmentsListKeyDown);
    AttachmentsList->OnMouseDown = TMouseEvent(this, &TComposeMessage::AttachmentsListMouseDown);
    AttachmentsList->OnDrawItem = TDrawItemEvent(this, &TComposeMessage::AttachmentsListDrawItem);
}

void TComposeMessage::CreateParams(TCreateParams& params) {
    TIForm::CreateParams(params);
    CreateParamsForTaskBarIcon(params);
}

void TComposeMessage::DoLang(bool) {
    // Nothing is translated or resized unless lang_do_change agrees. The header rows and the View
    // menu entries are not handled below; they get their translated text when CreateHeaderPanels
    // and CreateViewMenu build them.
    if (!lang_do_change()) return;
    GuiAppearanceFixForm(this);
    SendButton->SetCaption(alang_get("Send"));
    SampleHeaderName->SetCaption(alang_get("Header Name"));
    SampleHeaderButton->SetCaption(alang_get("Button"));
    FontsFixMemo(Memo);
    AttachmentBrowse->SetCaption(alang_get("Choose File(s) ..."));
    FixItemHeight(AttachmentsList);
    SaveDraftButton->SetCaption(alang_get("Save Draft"));
    status_fix_font(Status);
    menu_fix_font(MainMenu1);
    File1->SetCaption(alang_get("&File"));
    ViewMenu->SetCaption(alang_get("&View"));
    Help1->SetCaption(alang_get("&Help"));
    // The size is fitted last because it depends on the caption and font set above; a longer
    // translation needs a wider button.
    ControlFixSize(SaveDraftButton);
}

void TComposeMessage::FormCreate(TObject*) {
    GuiFormCreate(this, true);
    QuillmateSetCommonIcon(this);
    // The order of these names is the order of the rows on screen, and an item's position is also
    // the tag of its View menu entry. They are the real header names used as keys in Headers, so
    // they stay untranslated; only captions go through alang_get.
    HeaderNames.SetCount(0);
    for (const char* name : {"From", "Reply-To", "To", "CC", "BCC", "Subject"})
        HeaderNames.Add(name);
    VisibleHeaders.SetCount(0);
    if (Preferences) VisibleHeaders = Preferences->compose_saved_headers;
    // The To row is added even when the saved choice lacks it. Its place at the end of
    // VisibleHeaders does not matter, since rows follow HeaderNames: a saved "Subject" plus the
    // added "To" still shows To above Subject.
    if (!VisibleHeaders.Contains("To")) VisibleHeaders.Add("To");
    CreateViewMenu();
    CreateHeaderPanels();
    FocusNextField();
    // Comes last because filling the rows can report changes through HeaderChange, and a new
    // window must start as unchanged with Save Draft disabled.
    SetChangesMade(false);
}

// --- the account and the header rows --------------------------------------------------------

const EmailAccount* TComposeMessage::Account() const {
    // The account is looked up by name on each call instead of being kept as a pointer. The result
    // points into the Preferences list, so it should be used at once and not held across anything
    // that may alter that list. It is null without preferences or when no account has the stored
    // name.
    if (!Preferences) return nullptr;
    for (int i = 0; i < Preferences->accounts.Count(); ++i)
        if (Preferences->accounts.Item(i).name == account_name_) return &Preferences->accounts.Item(i);
    return nullptr;
}

void TComposeMessage::SetAccount(AnsiString account_name) {
    account_name_ = account_name;
    const EmailAccount* account = Account();
    const AnsiString full_name = Preferences ? Preferences->full_name : AnsiString();
    // With an unknown account the From value is still built, from the full name and an empty
    // address. The missing account itself is caught later, when SendMessage asks for it.
    Headers.Set("From", LibEmailEncode(full_name, account ? account->email : AnsiString()));
    HeadersFill();
}

void TComposeMessage::SetTo(AnsiString to) {
    Headers.Set("To", to);
    // HeadersFill rewrites the text of the existing rows from Headers, so text typed there but not
    // yet parsed is replaced. The change flag is cleared afterwards because setting the fields can
    // raise it, and an address supplied by the opener is not an edit by the user.
    HeadersFill();
    SetChangesMade(false);
}

void TComposeMessage::MakeHeaderVisible(AnsiString name, bool& added) {
    // added is only ever set to true, never back to false. A caller can therefore pass the same
    // flag through several calls and rebuild the menu and rows once if any of them added a header.
    if (VisibleHeaders.Contains(name)) return;
    VisibleHeaders.Add(name);
    added = true;
}

void TComposeMessage::CreateHeaderPanels() {
    if (!lang_do_change()) return;
    // What was typed is saved into Headers before the old rows are deleted, and HeadersFill puts
    // it into the new ones below. It follows that code which changes Headers directly must call
    // HeadersFill before coming here, or the old row text would overwrite the new values.
    HeadersParse();
    DeleteHeaderPanels();
    int top = 0;
    int shown = 0;
    for (int i = 0; i < HeaderNames.Count(); ++i) {
        const AnsiString name = HeaderNames.Item(i);
        if (!VisibleHeaders.Contains(name)) continue;
        ++shown;
        MessageHeaderPanel row;
        row.Name = name;
        row.Panel = new IPanel(this);
        row.Panel->SetBevelOuter(bvNone);
        row.Panel->SetBevelInner(bvNone);
        // The row stays hidden until AlignHeaderPanels has placed its label, field and button, so
        // it does not appear with its parts in the wrong positions.
        row.Panel->SetVisible(false);
        row.Panel->SetAlign(alTop);
        // Rows aligned to the top stack by their top position, so each starts one row height below
        // the last: 0, 25, 50 and so on. This keeps them in HeaderNames order.
        row.Panel->SetBounds(0, top, HeadersPanel->ClientWidth(), kRowHeight);
        row.Panel->SetParent(HeadersPanel);
        row.Label = new IStaticText(this);
        row.Label->SetAutoSize(false);
        row.Label->SetCaption(alang_get(name) + ":");
        row.Label->SetHeight(kRowHeight);
        row.Label->SetParent(row.Panel);
        row.Edit = new IEdit(this);
        row.Edit->SetHeight(kRowHeight);
        row.Edit->OnKeyDown = TKeyEvent(this, &TComposeMessage::SampleHeaderValueKeyDown);
        row.Edit->OnChange = TNotifyEvent(this, &TComposeMessage::HeaderChange);
        row.Edit->SetAnchors(row.Edit->Anchors() << akRight);
        row.Edit->SetParent(row.Panel);
        // Only the three recipient headers get a button with the address menu. Other rows leave
        // Button unset, which AlignHeaderPanels tests before reserving space for it.
        if (name == "To" || name == "CC" || name == "BCC") {
            row.Button = new IButton(this);
            row.Button->SetHeight(21);
            row.Button->SetTop(0);
            row.Button->SetCaption(alang_get("Add Recipient") + " >>");
            row.Button->ImageName = "PopupMenuButton";
            row.Button->TabStop = false;
            row.Button->OnMouseDown =
                TMouseEvent(this, &TComposeMessage::SampleHeaderButtonMouseDown);
            row.Button->SetParent(row.Panel);
        }
        // These shortcuts exist only while their row is visible. A hidden To or Subject leaves the
        // pointer null, as set by DeleteHeaderPanels, and users of the pointers test for that.
        if (name == "To") ToEdit = row.Edit;
        if (name == "Subject") SubjectEdit = row.Edit;
        HeaderPanels.Add(row);
        top += kRowHeight;
    }
    // The container is made exactly as tall as its visible rows, for example 75 for three of them,
    // and the message body takes the remaining space.
    HeadersPanel->SetHeight(kRowHeight * shown);
    ApplyAppearance(HeadersPanel);
    AlignHeaderPanels();
    HeadersFill();
    RecursiveComponentInvalidateAndUpdate(HeadersPanel);
}

void TComposeMessage::DeleteHeaderPanels() {
    for (int i = 0; i < HeaderPanels.Count(); ++i) {
        IPanel* panel = HeaderPanels.Item(i).Panel;
        // Deleting the panel also destroys the label, field and button placed on it, so they are
        // not deleted one by one.
        panel->SetParent(nullptr);
        delete panel;
    }
    HeaderPanels.SetCount(0);
    SubjectEdit = nullptr;
    ToEdit = nullptr;
    // Any pointer into the old rows must be cleared along with them. A recipient menu command that
    // arrives after a rebuild then finds RecipientEdit null and does nothing, instead of writing
    // to a deleted field.
    RecipientEdit = nullptr;
}

void TComposeMessage::AlignHeaderPanels() {
    // All labels take the width of the widest caption so that the fields start at the same
    // position. It is measured from the translated captions and thus varies with the language.
    int label_width = 0;
    for (int i = 0; i < HeaderPanels.Count(); ++i)
        label_width = std::max(label_width, TextWidth(HeadersPanel, HeadersPanel->Font(),
                                                      HeaderPanels.Item(i).Label->Caption()));
    for (int i = 0; i < HeaderPanels.Count(); ++i) {
        const MessageHeaderPanel& row = HeaderPanels.Item(i);
        row.Panel->SetVisible(true);
        const int line = GetLineHeight(row.Label->Font());
        row.Label->SetBounds(0, (row.Panel->Height() - line) / 2, label_width, line);
        row.Edit->SetLeft(label_width + 5);
        int right_margin = 5;
        if (row.Button) {
            ControlFixSize(row.Button);
            row.Button->SetLeft(HeadersPanel->Width() - row.Button->Width() - 5);
            row.Button->SetAnchors(SampleHeaderButton->Anchors());
            right_margin = row.Button->Width() + 10;
        }
        // Leaves a gap of 5 on each side. With a panel width of 536 and a label width of 50 the
        // field starts at 55 and is 476 wide; with a button 110 wide, the button starts at 421 and
        // the field is 361 wide, ending at 416. The minimum of 10 keeps the width positive in a
        // very narrow window.
        row.Edit->SetWidth(std::max(10, HeadersPanel->Width() - row.Edit->Left() - right_margin));
    }
}

void TComposeMessage::HeadersFill() {
    for (int i = 0; i < HeaderPanels.Count(); ++i) {
        const MessageHeaderPanel& row = HeaderPanels.Item(i);
        row.Edit->SetText(Headers.Get(row.Name));
    }
}

void TComposeMessage::HeadersParse() {
    for (int i = 0; i < HeaderPanels.Count(); ++i) {
        const MessageHeaderPanel& row = HeaderPanels.Item(i);
        // A value pasted with line breaks would start header lines of its own.
        std::string value = row.Edit->Text().c_str();
        // Each line-break character becomes one space, so a pasted CR LF pair turns into two
        // spaces and the value stays on one header line. The replacement is made in the stored
        // value only; the field keeps its text until the next HeadersFill.
        std::replace(value.begin(), value.end(), '\r', ' ');
        std::replace(value.begin(), value.end(), '\n', ' ');
        Headers.Set(row.Name, AnsiString(value.c_str()));
    }
}

void TComposeMessage::CreateViewMenu() {
    if (!lang_do_change()) return;
    DeleteMenuItems(ViewMenu);
    // The items belong to the menu alone: the old ones are freed by the deferred deletion,
    // which must not find them freed already with a window deleted before it ran.
    for (int i = 0; i < HeaderNames.Count(); ++i) {
        TMenuItem* item = NewTMenuItem(nullptr);
        item->SetCaption(alang_getf("Show %s: header", HeaderNames.Item(i).c_str()));
        // HeaderOptionClick uses this tag as an index into HeaderNames, so the menu must be
        // rebuilt if that list ever changes.
        item->Tag = i;
        item->SetChecked(VisibleHeaders.Contains(HeaderNames.Item(i)));
        item->OnClick = TNotifyEvent(this, &TComposeMessage::HeaderOptionClick);
        ViewMenu->Add(item);
    }
    TMenuItem* save = NewTMenuItem(nullptr);
    save->SetCaption(alang_get("Save above options as defaults"));
    save->OnClick = TNotifyEvent(this, &TComposeMessage::SaveHeadersClick);
    ViewMenu->Add(save);
    DeleteMenuItemsFinish(ViewMenu);
}

void TComposeMessage::HeaderOptionClick(TObject* sender) {
    // The tag is read before anything else because CreateViewMenu below replaces the menu entries,
    // including the one that sent this click.
    const int tag = static_cast<int>(GetMenuTag(sender));
    lib_assert(tag >= 0 && tag < HeaderNames.Count(), __FILE__, __LINE__,
               "the item's tag indexes the header names");
    const AnsiString name = HeaderNames.Item(tag);
    int at = -1;
    for (int i = 0; i < VisibleHeaders.Count() && at < 0; ++i)
        if (VisibleHeaders.Item(i) == name) at = i;
    // Hiding a header removes only its row. CreateHeaderPanels first stores the typed text in
    // Headers, so the value remains part of the message and reappears when the row is shown again.
    if (at >= 0)
        VisibleHeaders.Delete(at);
    else
        VisibleHeaders.Add(name);
    CreateViewMenu();
    CreateHeaderPanels();
}

void TComposeMessage::SaveHeadersClick(TObject*) {
    if (!Preferences) return;
    Preferences->compose_saved_headers = VisibleHeaders;
    Preferences->Save();
}

void TComposeMessage::FocusNextField() {
    // Picks the first empty field in the order To, Subject, then the body. Hidden rows have null
    // pointers and are passed over. Enter in a header field and the recipient menu commands come
    // here too, so the focus moves on to what is still to be filled in.
    if (ToEdit && ToEdit->Text().IsEmpty())
        MySetFocus(ToEdit);
    else if (SubjectEdit && SubjectEdit->Text().IsEmpty())
        MySetFocus(SubjectEdit);
    else
        MySetFocus(Memo);
}

// Changes to the flag go through here so that the Save Draft button agrees with it. The flag also
// controls whether Escape closes the window and whether closing asks a question.
void TComposeMessage::SetChangesMade(bool changed) {
    ChangesMade = changed;
    SaveDraftButton->SetEnabled(changed);
}

// --- events of the form and the rows --------------------------------------------------------

void TComposeMessage::FormShow(TObject*) {
    FocusNextField();
    // The position remembered by PlaceCaret is applied again, since it may have been set by a
    // template or draft before the memo had a window.
    PlaceCaret(MemoCaret);
}

void TComposeMessage::PlaceCaret(int position) {
    MemoCaret = position;
    // (A memo without its window yet gets the place when the window shows.)
    MemoSetSelStart(Memo, position);
}

void TComposeMessage::FormKeyPress(TObject*, char& key) {
    // Escape closes only an unchanged message. Once something has changed it is left to the header
    // fields, where SampleHeaderValueKeyDown uses it to clear the text.
    if (key == char(kKeyEscape) && !ChangesMade) Close();
}

void TComposeMessage::HeadersPanelResize(TObject*) {
    AlignHeaderPanels();
}

void TComposeMessage::MemoChange(TObject*) {
    // Kept apart from ChangesMade: a change to a header sets only the latter. As long as the body
    // is untouched, AddRecipient may still replace it with a freshly filled template.
    BodyEdited = true;
    SetChangesMade(true);
}

void TComposeMessage::HeaderChange(TObject*) {
    SetChangesMade(true);
}

void TComposeMessage::SampleHeaderValueKeyDown(TObject* sender, WORD& key, TShiftState) {
    auto* edit = dynamic_cast<IEdit*>(sender);
    if (!edit) return;
    if (key == kKeyEscape && ChangesMade) {
        // Setting the key to zero marks it as handled, so the field does not process it further.
        key = 0;
        edit->SetText("");
    } else if (key == kKeyEnter) {
        key = 0;
        FocusNextField();
    }
}

void TComposeMessage::SampleHeaderButtonMouseDown(TObject* sender, TMouseButton, TShiftState, int,
                                                  int) {
    // The row is found by comparing button pointers, and the result is kept for the menu commands,
    // which run later and receive only the menu item as sender. It is cleared first so that an
    // unmatched sender cannot act on the row used last time.
    RecipientEdit = nullptr;
    for (int i = 0; i < HeaderPanels.Count(); ++i)
        if (HeaderPanels.Item(i).Button == sender) RecipientEdit = HeaderPanels.Item(i).Edit;
    if (!RecipientEdit) return;
    PopupClear();
    ContactsPopupAddOptions(TNotifyEvent(this, &TComposeMessage::AddRecipient));
    PopupAddOption("-", TNotifyEvent());
    const AList<AnsiString> addresses = LibSplitEmailList(RecipientEdit->Text(), true);
    if (addresses.Count() > 0) {
        TMenuItem* remove = PopupAddOption(alang_get("Remove recipient"), TNotifyEvent());
        // Set when at least one address is not a known contact, so the submenu for adding to the
        // address book appears only when it would have entries. With three recipients of whom one
        // is known, that submenu lists two, and each keeps its position in the full list as its
        // tag.
        bool strangers = false;
        for (int i = 0; i < addresses.Count(); ++i) {
            if (TMenuItem* item = PopupAddSubOption(
                    remove, addresses.Item(i),
                    TNotifyEvent(this, &TComposeMessage::PopupRemoveRecipient)))
                item->Tag = i;
            if (!ContactFindUser(addresses.Item(i))) strangers = true;
        }
        if (strangers) {
            TMenuItem* add = PopupAddOption(alang_get("Add to address book"), TNotifyEvent());
            for (int i = 0; i < addresses.Count(); ++i) {
                if (ContactFindUser(addresses.Item(i))) continue;
                if (TMenuItem* item = PopupAddSubOption(
                        add, addresses.Item(i),
                        TNotifyEvent(this, &TComposeMessage::PopupAddToAddressBook)))
                    item->Tag = i;
            }
        }
    }
    PopupAddOption(alang_get("Edit address book"),
                   TNotifyEvent([](void*, TObject*) { AddressBookPageForImport(); }, nullptr));
    PopupShow();
}

void TComposeMessage::AddRecipient(TObject* sender) {
    if (!RecipientEdit) return;
    const Contact* contact = IntToContact(static_cast<int>(GetMenuTag(sender)));
    if (!contact) return;
    AnsiString text = RecipientEdit->Text();
    // A contact whose address is already in the field is not added twice. The comparison is by
    // address, so a different display name on the existing entry does not matter.
    if (LibEmailIsInList(contact->GetEmail(), LibSplitEmailList(text, true))) return;
    if (!text.IsEmpty()) text += ", ";
    RecipientEdit->SetText(text + contact->EmailEncode());
    FocusNextField();
    // The template is filled using the To text, so a new recipient can change the result. It is
    // applied again only while the body is unedited, as it replaces the whole text.
    if (!BodyEdited) NewMessageTemplateApply();
}

void TComposeMessage::PopupRemoveRecipient(TObject* sender) {
    if (!RecipientEdit) return;
    AList<AnsiString> addresses = LibSplitEmailList(RecipientEdit->Text(), false);
    const int tag = static_cast<int>(GetMenuTag(sender));
    // The text is split again when the command runs, so the tag is checked against the current
    // number of addresses and not the number at the time the menu opened.
    if (tag < 0 || tag >= addresses.Count()) return;
    addresses.Delete(tag);
    // The field is rebuilt from the remaining addresses with ", " between them. Removing tag 1
    // from three entries leaves the first and third, with no stray separator.
    AnsiString text;
    for (int i = 0; i < addresses.Count(); ++i) {
        if (i > 0) text += ", ";
        text += addresses.Item(i);
    }
    RecipientEdit->SetText(text);
    FocusNextField();
}

void TComposeMessage::PopupAddToAddressBook(TObject* sender) {
    if (!RecipientEdit) return;
    const AList<AnsiString> addresses = LibSplitEmailList(RecipientEdit->Text(), false);
    const int tag = static_cast<int>(GetMenuTag(sender));
    if (tag < 0 || tag >= addresses.Count()) return;
    ContactAdd(addresses.Item(tag));
    FocusNextField();
}

// --- templates, replies and loaded drafts ---------------------------------------------------

void TComposeMessage::NewMessageTemplateApply() {
    // Setting the memo text can run MemoChange, which raises both flags. The earlier ChangesMade
    // is therefore restored afterwards, and BodyEdited is cleared last so that template text does
    // not count as something the user wrote.
    const bool changed = ChangesMade;
    const TemplateFill fill =
        TemplateApply(nullptr, ToEdit ? ToEdit->Text() : AnsiString(), NewMessageTemplate());
    Memo->SetText(fill.text);
    PlaceCaret(fill.caret);
    SetChangesMade(changed);
    BodyEdited = false;
}

bool TComposeMessage::ReplyToMessage(int id, bool to_all) {
    ReplyId = id;
    SetChangesMade(false);
    // A negative id means a new message, which gets the template for new messages and cannot fail
    // here. False is returned only when the message to answer cannot be read, and the caller then
    // deletes the window.
    if (id < 0) {
        NewMessageTemplateApply();
        return true;
    }
    const MessageIndex* record = MessageIndexGet(id);
    const ParsedMessage* message = record ? MessageGet(id, false) : nullptr;
    if (!record || !message) {
        // (Reported by the store; no window is shown for it.)
        emsg("the message %d to reply to cannot be read", id);
        return false;
    }
    AnsiString to = MessageGetReplyAddress(*record);
    AnsiString cc;
    AnsiString subject = AddSubjectRe(record->subject ? record->subject : "");
    // The store can show a placeholder for a message without a subject. Such a message gets an
    // empty subject in the reply, not the reply prefix in front of the placeholder.
    if (MessageHeader(message, "Subject").IsEmpty() ||
        AnsiSameText(record->subject ? record->subject : "", "(No subject header)"))
        subject = "";
    const AnsiString message_id = MessageHeader(message, "Message-ID");
    // This links the reply to the message it answers. Because it is stored in Headers it can be
    // saved with a draft, which lets a later window find the answered message again.
    if (!message_id.IsEmpty()) Headers.Set("In-Reply-To", message_id);
    Headers.Set("Subject", subject);
    bool added = false;
    if (!subject.IsEmpty()) MakeHeaderVisible("Subject", added);
    if (to_all) to = MessageGetReplyAllAddresses(*record, cc);
    Headers.Set("To", to);
    if (!cc.IsEmpty()) Headers.Set("CC", cc);
    // Must come before CreateHeaderPanels, which begins by reading the rows back into Headers.
    // Without it the new To and Subject would be overwritten by the old text of the rows.
    HeadersFill();
    if (added) {
        CreateViewMenu();
        CreateHeaderPanels();
    }
    // The message is found again: the rows' rebuild may have run the loop.
    message = MessageGet(id, false);
    const TemplateFill fill = TemplateApply(message, to, ReplyTemplate());
    Memo->SetText(fill.text);
    PlaceCaret(fill.caret);
    SetChangesMade(false);
    return true;
}

bool TComposeMessage::SetMessage(const MessageIndex& record) {
    const int id = record.id;
    ParsedMessage* message = MessageCheckGotPartData(MessageGet(id, true));
    if (!message) {
        emsg("the stored message %d cannot be read", id);
        return false;
    }
    Attachments.SetCount(0);
    AttachmentsList->Items()->Clear();
    for (const MessagePart& part : message->parts) {
        AttachmentData a;
        a.Path = part.name;
        a.ContentType = part.content_type;
        // The bytes are copied with their length, so data containing zero bytes is kept whole. A
        // part whose data is absent or empty is still listed, with empty contents, which keeps the
        // list rows and Attachments in step.
        a.Data = part.has_data && part.length > 0 ? AnsiString(part.data.data(), part.length)
                                                  : AnsiString();
        a.InMemory = true;
        Attachments.Add(a);
        AttachmentsList->Items()->Add(part.name);
    }
    AttachmentsComputeTotal();
    // From here the window stands for this stored message: saving again replaces it, and a
    // successful send removes it from its folder.
    DraftId = id;
    bool added = false;
    for (size_t i = 0; i < message->header_names.size(); ++i) {
        const AnsiString& name = message->header_names[i];
        if (DroppedOnLoad(name)) continue;
        Headers.Set(name, message->header_values[i]);
        // The name passed on is the spelling from this list, not the one in the message, because
        // VisibleHeaders is searched with the names in HeaderNames. A stored "cc" thus shows the
        // row "CC". To needs no entry since FormCreate has already made it visible.
        for (const char* shown : {"CC", "BCC", "Subject"})
            if (AnsiSameText(name, shown)) MakeHeaderVisible(shown, added);
    }
    // The body is copied out before the rows are rebuilt, and the message pointer is not used
    // after that. The rebuild may run the message loop, during which the parsed message could be
    // dropped.
    const AnsiString body = message->body_text;
    HeadersFill();
    if (added) {
        CreateViewMenu();
        CreateHeaderPanels();
    }
    Memo->SetText(body);
    PlaceCaret(0);
    SetChangesMade(false);
    return true;
}

// --- building, drafts and sending -----------------------------------------------------------

bool TComposeMessage::PrepareMessage(bool for_sending, ComposeJob* job) {
    SetBusy();
    HeadersParse();
    MessageText = "";
    Recipients = ComposeRecipients(Headers);
    // A draft may be stored without recipients, but a send needs at least one. The busy state is
    // ended before the message box appears, as it is on the other exits of this method.
    if (for_sending && Recipients.Count() == 0) {
        ClearBusy();
        ShowOKMessage(this, "", alang_get("The message has no valid recipients"));
        return false;
    }
    const AnsiString body = Memo->Text();
    // A path typed into the attachment field but not yet confirmed is attached now. If it matches
    // no file, the save or send stops here, so the message does not leave without an attachment
    // the user named.
    if (!ParseAttachmentEdit()) {
        ClearBusy();
        return false;
    }
    *job = ComposePrepare(Headers, body, Attachments, timelib_time(nullptr));
    ClearBusy();
    return true;
}

bool TComposeMessage::ParseMessage(bool for_sending) {
    ComposeJob job;
    // The two steps are separate because of the threads: PrepareMessage reads the controls and may
    // show messages, while ComposeRun works from the job alone. Here both run in sequence on the
    // calling thread; SendMessage gives the second to a Builder.
    if (!PrepareMessage(for_sending, &job)) return false;
    SetBusy();
    AnsiString text, failed;
    const ComposeBuild built = ComposeRun(job, &text, &failed);
    ClearBusy();
    if (built != ComposeBuild::kBuilt) {
        ShowOKMessage(this, "", alang_getf("Can't read attachment (%s)", failed.c_str()));
        return false;
    }
    MessageText = text;
    return true;
}

void TComposeMessage::DeleteDraft() {
    // DraftId is 0 while no stored draft belongs to the window, so a message that was never saved
    // has nothing to remove.
    if (DraftId > 0) MessageRemoveFromFolder(DraftId, false);
}

void TComposeMessage::SaveDraft() {
    if (!ParseMessage(false)) return;
    SetBusy();
    int id = 0;
    MESSAGE_FOLDER* drafts = GetDraftsFolderForAccount(Account());
    // A missing drafts folder is treated like a failed store: MessageAdd is then not called and
    // stored is false.
    const bool stored =
        drafts && MessageAdd(drafts, MessageText, MessageReadFlags(),
                             MessageText.Length() <= kCachedMessageBytes, false, &id);
    ClearBusy();
    if (!stored) {
        QuillmateAddOKMessage("", alang_get("Failed to save draft message"));
        return;
    }
    // The previous draft is removed only once the new one is stored, so a failed save leaves the
    // older version in the folder. DraftId must change after the removal, since DeleteDraft uses
    // it to find the old one.
    DeleteDraft();
    DraftId = id;
    SetChangesMade(false);
    MessageFoldersFlush();
    MessageListFillList();
}

// The message of a send, built on a thread of its own: reading and encoding a large
// attachment takes seconds that the window keeps for the user.
class TComposeMessage::Builder : public TThread {
  public:
    // The thread is created suspended, so it does not start before SendMessage has set OnTerminate
    // and calls Resume.
    explicit Builder(ComposeJob job) : TThread(true), job_(std::move(job)) {}
    // The wait has to happen in this destructor. By the time the base class destructor runs, the
    // job and the result strings would already be destroyed while Execute could still be using
    // them.
    ~Builder() override {
        Terminate();
        WaitFor();
    }
    ComposeBuild result = ComposeBuild::kBuilt;
    AnsiString text, failed;

  protected:
    void Execute() override { result = ComposeRun(job_, &text, &failed); }

  private:
    ComposeJob job_;
};

void TComposeMessage::SendMessage() {
    // A second click on Send while one is under way does nothing. The counter is raised below once
    // the build is about to start, and each later failure in MessageBuilt lowers it again;
    // otherwise the window could not send any more.
    if (SendsRunning != 0) return;
    if (!Account()) {
        SendFailed(alang_getf("The account %s is no longer set up", account_name_.c_str()));
        return;
    }
    ComposeJob job;
    // The window's controls are read here, on the main thread. The builder receives the finished
    // job and does not touch the controls.
    if (!PrepareMessage(true, &job)) return;
    ++SendsRunning;
    Status->StatusIconOn = true;
    StatusText(Status, alang_get("Sending message"));
    // (The last send's builder has ended: SendsRunning was 0.)
    builder_.reset();
    builder_ = std::make_unique<Builder>(std::move(job));
    builder_->OnTerminate = TNotifyEvent(this, &TComposeMessage::MessageBuilt);
    builder_->Resume();
}

void TComposeMessage::MessageBuilt(TObject*) {
    // (Run from the builder's end, on this thread; nothing here asks or waits.)
    if (closing_ || !builder_) return;
    if (builder_->result != ComposeBuild::kBuilt) {
        // The counter is lowered before SendFailed is called because that method uses it to decide
        // whether the status icon stays on.
        --SendsRunning;
        const AnsiString why = alang_getf("Can't read attachment (%s)", builder_->failed.c_str());
        SendFailed(why);
        QuillmateAddOKMessage("", why);
        return;
    }
    MessageText = builder_->text;
    builder_->text = "";
    // The account is found again: the build took its time.
    const EmailAccount* account = Account();
    if (!account) {
        --SendsRunning;
        SendFailed(alang_getf("The account %s is no longer set up", account_name_.c_str()));
        return;
    }
    if (!Smtp) Smtp = new GuiSmtp(account->smtp_server);
    // The password goes only over TLS: the plain connection is never allowed from here.
    Smtp->SetPlainConnection(false);
    Smtp->SetAuthentication(account->user, account->password);
    Smtp->OnCompletion = ::SmtpCompletion(this, &TComposeMessage::SmtpCompletion);
    Smtp->OnProgress = ::SmtpProgress(this, &TComposeMessage::SmtpProgress);
    AList<AnsiString> recipients = Recipients;
    // If the client accepts the message, the counter stays raised until SmtpCompletion lowers it.
    // A refusal ends the send here, and the empty reason leaves whatever the second status panel
    // already shows.
    if (!Smtp->SendEmail(account->email, recipients, MessageText)) {
        --SendsRunning;
        SendFailed("");
    }
}

void TComposeMessage::SendFailed(const AnsiString& why) {
    Status->StatusIconOn = SendsRunning > 0;
    StatusText(Status, alang_get("Failed to send message"));
    if (!why.IsEmpty()) StatusText2(Status, why, true);
}

void TComposeMessage::SmtpProgress(int, const char* text, double) {
    StatusText2(Status, text ? text : "");
    // Draws the progress text at once instead of waiting for the next paint message.
    Status->Repaint();
}

void TComposeMessage::SmtpCompletion(int, int code, const char* text) {
    if (SendsRunning > 0) --SendsRunning;
    Status->StatusIconOn = false;
    // Zero means the message was sent. After a failure ChangesMade is left as it was and the
    // window stays open, so the user can try again or save a draft.
    if (code != 0) {
        StatusText(Status, alang_get("Failed to send message"));
        StatusText2(Status, text ? text : "", true);
        return;
    }
    // The message is out, so nothing is left to lose. Clearing the flag also lets the close queued
    // below pass FormCloseQuery without a question.
    SetChangesMade(false);
    MESSAGE_FOLDER* sent = GetSentFolderForAccount(Account());
    // When the copy cannot be stored the method ends here: the draft is not deleted and the window
    // is not closed, so the text is still available in both.
    if (!sent || !MessageAdd(sent, MessageText, MessageReadFlags(),
                             MessageText.Length() <= kCachedMessageBytes, true, nullptr)) {
        QuillmateAddOKMessage(
            "", alang_get("Message was sent, but a copy could not be saved in your sent folder"));
        return;
    }
    DeleteDraft();
    // The message replied to: this window's, or the one a loaded draft named in In-Reply-To
    // (never the message's own Message-ID, which is another message's once a draft is loaded).
    if (ReplyId <= 0) {
        // A reloaded draft has no ReplyId of its own, so the answered message is looked up through
        // the header saved with the draft. When the lookup gives no positive id, no message is
        // marked as replied.
        const AnsiString in_reply_to = Headers.Get("In-Reply-To");
        if (!in_reply_to.IsEmpty()) ReplyId = MessageIDToMid(in_reply_to);
    }
    if (ReplyId > 0) MessageSetReplied(ReplyId, true, false);
    MessageFoldersFlush();
    MessageListFillList();
    StatusText(Status, alang_get("Message sent"));
    // Closed from the call-soon queue: the client finishes its conversation after this call.
    MakeCallSoon(TNotifyEvent(this, &TComposeMessage::CloseSoon), this);
}

void TComposeMessage::CloseSoon(TObject*) {
    Close();
}

void TComposeMessage::SendButtonClick(TObject*) {
    SendMessage();
}

void TComposeMessage::SaveDraftButtonClick(TObject*) {
    SaveDraft();
}

void TComposeMessage::FormCloseQuery(TObject*, bool& can_close) {
    // A hidden window or one without changes closes without asking.
    if (!Visible() || !ChangesMade) return;
    const int result =
        AskCloseWithChanges(this, alang_get("Send Now"), alang_get("Discard Message"));
    // Only result 4 lets the window close. Result 1 starts a send but still refuses this close,
    // because the send goes on in the background; SmtpCompletion closes the window when it has
    // succeeded. Any other answer simply keeps the window open.
    if (result == 4) return;
    can_close = false;
    if (result == 1) SendMessage();
}

// --- attachments ----------------------------------------------------------------------------

bool TComposeMessage::AttachmentAddFile(AnsiString path) {
    // The exact path is compared, so the same file cannot be attached twice under one spelling.
    // False means only that it was already there, which callers do not treat as an error.
    for (int i = 0; i < Attachments.Count(); ++i)
        if (Attachments.Item(i).Path == path) return false;
    AttachmentData a;
    a.Path = path;
    // Attachments and the list box rows must stay in step, because drawing, opening and removing
    // all use the row number as the index into Attachments. Only the path is recorded here; the
    // file's contents are not read yet.
    Attachments.Add(a);
    AttachmentsList->Items()->Add(path);
    SetChangesMade(true);
    return true;
}

void TComposeMessage::AttachmentsBrowse() {
    const AList<AnsiString> chosen =
        MyOpenDialog3(this, AttachmentEdit->Text(), false, false, true, "", "");
    for (int i = 0; i < chosen.Count(); ++i)
        AttachmentAddFile(chosen.Item(i));
    if (chosen.Count() > 0) AttachmentsComputeTotal();
}

void TComposeMessage::AttachmentBrowseClick(TObject*) {
    AttachmentsBrowse();
}

bool TComposeMessage::ParseAttachmentEdit() {
    const AnsiString pattern = AttachmentEdit->Text();
    if (pattern.IsEmpty()) return true;
    const AList<AnsiString> matches = WildFind(pattern);
    // Counts the files that matched, including ones already attached. A pattern that finds two
    // files and a folder gives 2, and naming an attached file again just clears the field; the
    // error is for patterns that match no file at all.
    int counted = 0;
    for (int i = 0; i < matches.Count(); ++i) {
        const AnsiString& path = matches.Item(i);
        if (!LibExists(path) || lib_is_dir(path.c_str())) continue;
        ++counted;
        AttachmentAddFile(path);
    }
    if (counted == 0) {
        ShowOKMessage(this, "", alang_getf("No matching file names for %s", pattern.c_str()));
        return false;
    }
    AttachmentEdit->SetText("");
    AttachmentsComputeTotal();
    return true;
}

void TComposeMessage::AttachmentEditKeyPress(TObject*, char& key) {
    if (key != char(kKeyEnter)) return;
    key = 0;
    ParseAttachmentEdit();
}

void TComposeMessage::AttachmentOpen() {
    // This is the current row, not the selection: with several rows selected only the current one
    // is opened.
    const int index = AttachmentsList->ItemIndex();
    if (index < 0 || index >= Attachments.Count()) return;
    const AttachmentData a = Attachments.Item(index);
    // One safe name: a part's name is the sender's text and never reaches outside "temp/".
    const AnsiString name = MessagePartSafeName(LibFileNameOnly(a.Path));
    // An attachment from a message carries its declared content type, while for a file on disk the
    // type is derived from its path.
    const AnsiString type = a.InMemory ? a.ContentType : LibContentType(a.Path);
    // The check stands before the question and before both ways of opening, so it applies to
    // attachments from a message and to files on disk alike.
    if (MessagePartIsProgram(name, type)) {
        ShowOKMessage(this, "",
                      alang_getf("\"%s\" is a program or script (%s) and is not opened.",
                                 name.c_str(), type.c_str()));
        return;
    }
    if (ShowConfirmOKFirst(this, alang_getf("Open %s?", name.c_str()), alang_get("Open"),
                           alang_get("Cancel")) != 1)
        return;
    if (a.InMemory)
        MessageDataView(name.IsEmpty() ? AnsiString("attachment") : name, a.ContentType,
                        a.Data.c_str(), a.Data.Length());
    else
        MyShellExecute(a.Path, false);
}

void TComposeMessage::AttachmentsListDblClick(TObject*) {
    AttachmentOpen();
}

void TComposeMessage::AttachmentRemove() {
    // Every selected row goes; the row after the last one removed becomes current.
    int last_removed = -1;
    // The index moves on only past a row that stays. After a deletion the next row takes the same
    // index, and advancing then would skip it; with rows 1 and 2 selected, row 2 becomes row 1 and
    // is removed on the next pass.
    for (int i = 0; i < AttachmentsList->Items()->Count();) {
        if (!AttachmentsList->Selected(i)) {
            ++i;
            continue;
        }
        if (i < Attachments.Count()) Attachments.Delete(i);
        AttachmentsList->Items()->Delete(i);
        last_removed = i;
    }
    int next = last_removed;
    // If the last rows were removed, the index is moved back to the new last row. From five rows
    // with 1 and 3 selected, the last deletion happens at index 2, where the former row 4 now
    // stands. When the list is empty, or nothing was selected, the result is -1 and no row is
    // current.
    while (next >= AttachmentsList->Items()->Count() && next >= 0)
        --next;
    AttachmentsList->SetItemIndex(next);
    if (next >= 0) AttachmentsList->SetSelected(next, true);
    if (last_removed >= 0) SetChangesMade(true);
    AttachmentsComputeTotal();
}

void TComposeMessage::AttachmentsListKeyDown(TObject*, WORD& key, TShiftState) {
    if (key != kKeyDelete && key != kKeyBackspace) return;
    key = 0;
    AttachmentRemove();
    AttachmentsComputeTotal();
}

void TComposeMessage::AttachmentsListMouseDown(TObject*, TMouseButton button, TShiftState, int x,
                                               int y) {
    if (button != mbRight) return;
    const int index = AttachmentsList->ItemAtPos(TPoint(x, y), true);
    // A click below the last row gives no index and opens no menu.
    if (index < 0 || index >= Attachments.Count()) return;
    // A click on a selected row keeps the selection (Remove takes all of it); on another row
    // that row alone is selected. Either way the clicked row is the current one, which Open
    // takes.
    int count = 1;
    if (AttachmentsList->Selected(index)) {
        count = AttachmentsList->SelCount();
    } else {
        for (int i = 0; i < AttachmentsList->Items()->Count(); ++i)
            AttachmentsList->SetSelected(i, false);
        AttachmentsList->SetSelected(index, true);
    }
    AttachmentsList->SetItemIndex(index);
    const char* tail = path_tail(Attachments.Item(index).Path.c_str());
    const AnsiString name = tail ? tail : "";
    PopupClear();
    PopupAddOption(alang_getf("Open %s", name.c_str()),
                   TNotifyEvent(this, &TComposeMessage::PopupAttachmentOpen));
    // The wording follows what AttachmentRemove will do, which is to take every selected row: one
    // file is named, several are described together.
    PopupAddOption(count < 2 ? alang_getf("Remove %s from attachments", name.c_str())
                             : alang_get("Remove selected files from attachments"),
                   TNotifyEvent(this, &TComposeMessage::PopupAttachmentRemove));
    PopupShow();
}

void TComposeMessage::PopupAttachmentOpen(TObject*) {
    AttachmentOpen();
}

void TComposeMessage::PopupAttachmentRemove(TObject*) {
    AttachmentRemove();
}

void TComposeMessage::AttachmentsListDrawItem(TWinControl* control, int index, const TRect& rect,
                                              TOwnerDrawState state) {
    if (index < 0 || index >= Attachments.Count()) return;
    const AttachmentData& a = Attachments.Item(index);
    ListBoxDrawItemOptions options;
    ListBoxDrawItemOptionsClear(options);
    const AnsiString name = LibFileNameOnly(a.Path);
    options.MainText = name;
    options.SecondText = " " + SizeText(AttachmentSize(a));
    options.SecondColumn = 120;
    // The full path is shown as a third column only when it adds something. An attachment loaded
    // from a message usually has just a name, which would otherwise appear twice.
    if (a.Path != name) {
        options.ThirdText = " " + a.Path;
        options.ThirdColumn = 220;
    }
    MyListBoxDrawItem(control, index, rect, state, options);
}

void TComposeMessage::AttachmentsComputeTotal() {
    long long total = 0;
    // A file whose size cannot be read reports a negative value and counts as zero: sizes of 1000,
    // -1 and 500 give a total of 1500.
    for (int i = 0; i < Attachments.Count(); ++i)
        total += std::max(0LL, AttachmentSize(Attachments.Item(i)));
    const AnsiString word = alang_get("Attachments");
    // With no attachments the tab shows only the plain word. One attachment adds its name and
    // size, and two or more add the count and total size.
    AnsiString caption = word;
    if (Attachments.Count() == 1)
        caption = word + " - " + LibFileNameOnly(Attachments.Item(0).Path) + " - " +
                  lib_bytes_string(total);
    else if (Attachments.Count() > 1)
        caption = word + " - " + IntToStr(Attachments.Count()) + " - " + alang_get("Total Size") +
                  ": " + lib_bytes_string(total);
    AttachmentTab->SetCaption(caption);
    AttachmentsList->Invalidate();
}

// --- the openers ----------------------------------------------------------------------------

AList<TComposeMessage*> ComposeWindows() {
    AList<TComposeMessage*> found;
    if (AList<TIForm*>* windows = QuillmateGetWindows()) {
        for (int i = 0; i < windows->Count(); ++i)
            if (auto* w = dynamic_cast<TComposeMessage*>(windows->Item(i))) found.Add(w);
        // Only the list object is freed; the windows in it are still open and are not owned here.
        // A null list gives an empty result.
        delete windows;
    }
    return found;
}

namespace {

TComposeMessage* MakeWindow(const AnsiString& account) {
    // The window has no owner and is not shown yet. A caller either passes it to OpenWindow or,
    // when loading its contents fails, deletes it.
    auto* window = new TComposeMessage(nullptr);
    CentreToDesktop(window);
    LangFormCreated(window, TDoLangEvent(window, &TComposeMessage::DoLang), "ComposeMessage");
    window->SetAccount(account);
    return window;
}

} // namespace

TComposeMessage* ComposeCreateForTranslation() {
    return MakeWindow("");
}

TComposeMessage* ComposeMessageWindow(AnsiString account, int reply_id, bool to_all,
                                      AnsiString to) {
    QM_TRACE();
    // A second reply to the same message brings the window already open for it to the front. The
    // account, to_all and to of the new request are then ignored, and the text already written
    // stays. New messages, with an id of -1, get a window of their own each time.
    if (reply_id > 0) {
        const AList<TComposeMessage*> open = ComposeWindows();
        for (int i = 0; i < open.Count(); ++i)
            if (open.Item(i)->ReplyId == reply_id) {
                OpenWindow(open.Item(i));
                return open.Item(i);
            }
    }
    TComposeMessage* window = MakeWindow(account);
    if (!window->ReplyToMessage(reply_id, to_all)) {
        delete window;
        return nullptr;
    }
    // Applied after ReplyToMessage, so a given address takes the place of the one worked out
    // there.
    if (!to.IsEmpty()) window->SetTo(to);
    OpenWindow(window);
    return window;
}

TComposeMessage* EditMessageWindow(AnsiString account, const MessageIndex& record) {
    QM_TRACE();
    TComposeMessage* window = MakeWindow(account);
    if (!window->SetMessage(record)) {
        delete window;
        return nullptr;
    }
    OpenWindow(window);
    return window;
}

void ComposeInstall() {
    // Other mail code opens compose windows through these entries and not by calling this code
    // directly, so they must be installed before the first use. The id of -1 marks a new message.
    MailWindowCalls().open_compose = [](AnsiString account, AnsiString to) {
        ComposeMessageWindow(account, -1, false, to);
    };
    MailWindowCalls().compose_reply = [](AnsiString account, int reply_id, bool reply_all) {
        ComposeMessageWindow(account, reply_id, reply_all, "");
    };
    MailWindowCalls().edit_message = [](int id) {
        const MessageIndex* record = MessageIndexGet(id);
        // A message that is no longer in the index is passed over without opening a window. If no
        // account is found below, the name stays empty: the draft can still be opened, but
        // SendMessage refuses to send it.
        if (!record) return;
        // The account of the message's folder, else the first one.
        AnsiString account;
        if (const EmailAccount* own = GetAccountForMessage(id))
            account = own->name;
        else if (Preferences && Preferences->accounts.Count() > 0)
            account = Preferences->accounts.Item(0).name;
        EditMessageWindow(account, *record);
    };
}
