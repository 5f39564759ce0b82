// The message list window (see messagelist.h): its controls, the folder tree, the list's rows
// and their sorting, the fill of the shown list, and the window's module functions.
#include "mail/messagelist.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "appearance/pictures.h"
#include "appearance/popupmenu.h"
#include "appearance/applyappearance.h"
#include "contacts/contact.h"
#include "contacts/display.h"
#include "controls/ibutton.h"
#include "controls/iedit.h"
#include "controls/iheader.h"
#include "controls/ilistbox.h"
#include "controls/ilistview.h"
#include "controls/ipanel.h"
#include "controls/istatusbar.h"
#include "controls/itreeview.h"
#include "controls/zrichedit.h"
#include "foundation/addresses.h"
#include "foundation/calendardate.h"
#include "foundation/paths.h"
#include "foundation/timeconv.h"
#include "lang/langforms.h"
#include "lang/layout.h"
#include "foundation/format.h"
#include "mail/cache.h"
#include "mail/compose.h"
#include "mail/flags.h"
#include "mail/formparts.h"
#include "mail/folders.h"
#include "mail/listsearch.h"
#include "mail/listsort.h"
#include "mail/messaging.h"
#include "mail/notices.h"
#include "lang/controltree.h"
#include "mail/remindmenu.h"
#include "mail/nextmessage.h"
#include "mail/messagewindow.h"
#include "mail/unseen.h"
#include "mail/preview.h"
#include "appearance/listitems.h"
#include "foundation/timebind.h"
#include "platform/vcl/gdi.h"
#include "shell/messaging.h"
#include "platform/vcl/application.h"
#include "platform/vcl/dragdrop.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/splitter.h"
#include "prefs/store/preferences.h"
#include "runtime/assertions.h"
#include "runtime/desktop.h"
#include "runtime/log.h"
#include "runtime/modal.h"
#include "runtime/placement.h"
#include "runtime/scheduler.h"
#include "runtime/trace.h"
#include "runtime/translate.h"
#include "runtime/watchdog.h"
#include "shell/userdata.h"
#include "shell/windowregistry.h"

// Ties a folder tree, a search box and a contact list to one table of shown messages. A request to
// fill is queued; FillListDo then walks the chosen folders record by record, lets the message loop
// run now and then, and sorts and previews the result. Such a turn can close the window, reload
// the store or ask for another fill, so the walk checks for all three afterwards. Rows are
// virtual: the list control asks ListData for them by position, and a selected row leads back to
// its message through the id kept as row data. The free functions at the end make the window on
// demand and give other mail code its entry points.
TMessageList* MessageList = nullptr;
TMessageWindow* MessageWindow = nullptr;

namespace {

// Node data is either one of these negative values or a folder number from 0 up, so the sign alone
// tells a built-in node from a real folder. SearchMatchFolder, DropFolderAt and GetSelectedAccount
// test just that sign, so a new built-in node must be negative too.
constexpr int kNodeAllMessages = -1;
constexpr int kNodeReminders = -2;
constexpr int kNodeUnread = -3;
// Caps both the part of a folder name used for the tree and the depth FillFolderView goes down to.
// A name cut to 999 characters holds at most 999 slashes, so its depth lies between 0 and 999 and
// one of the passes reaches it.
constexpr int kFolderNameLimit = 999;

// A null node reads as All Messages, so a tree without a selection behaves like the unfiltered
// view. The number is stored in the node's pointer field itself and is cast back, not
// dereferenced.
intptr_t NodeData(const TTreeNode* node) {
    return node ? reinterpret_cast<intptr_t>(node->Data()) : kNodeAllMessages;
}

} // namespace

// --- construction -------------------------------------------------------------------------

TMessageList::TMessageList(TComponent* owner) : TIForm(owner) {
    // The order matters: Build makes the controls that the later steps use, InitImages sets the
    // picture indices before FillFolderView gives them to nodes, and DoLang ends in
    // AllButtonCheck, which reads showingAll. FormCreate comes last, as it fills the contacts and
    // queues the first message fill.
    Build();
    InitImages();
    layoutChanging = 0;
    contactsSelecting = 0;
    showingAll = true;
    savedSelectedMessage = -1;
    folderSelecting = 0;
    List->SetShowColumnSortingArrows(true);
    List->SetSortColumn(0);
    List->SetDefaultSortUp(0, false);
    if (Preferences) List->SetColumnSettings(Preferences->message_list_headers);
    DoLang(true);
    InitLayout();
    FillFolderView();
    FormCreate(this);
}

// The flag is cleared first because the window can be deleted from inside a loop turn of its own
// fill. That fill holds a shared copy of the flag, which outlives the window, and so learns that
// it must return. Pending calls aimed at this object are then withdrawn, or they would land on
// freed memory.
TMessageList::~TMessageList() {
    *alive_ = false;
    CallMeCancel(TNotifyEvent(this, &TMessageList::SavePreferencesNow), this);
    CallMeCancel(TNotifyEvent(this, &TMessageList::SetSelectedMessageAsReadNow), this);
    // Each selection event queues a call of its own (see ListSelectItem), so a single cancel is
    // not enough: the loop goes on until the cancel reports that none was left.
    while (MakeCallSoonCancel(TNotifyEvent(this, &TMessageList::ListSelectionChanged), this)) {
    }
    // A fill that finds its window gone returns at once without leaving the busy state, so that
    // state has to be ended here.
    if (semi_busy) ClearSemiBusy();
    FormDestroy(this);
    MakeCallSoonCancel(TNotifyEvent(this, &TMessageList::FillListDo), this);
    if (MessageList == this) MessageList = nullptr;
}

// Parents are made before the children placed on them. The names matter beyond display:
// MessageButtonsSet and ButtonOption pick buttons out by Name, so a button renamed here no longer
// gets its option, caption or enabling rule there. Many bounds are starting values that DoLang,
// InitLayout and MessageButtonsSet change later.
void TMessageList::Build() {
    Name = "MessageList";
    SetCaption("MessageList");
    SetClientWidth(564);
    SetClientHeight(379);
    Font()->SetName("MS Sans Serif");
    Font()->SetHeight(-11);

    MainMenu1 = new TMainMenu(this);
    MainMenu1->Name = "MainMenu1";
    auto add = [this](TMenuItem* parent, const char* name, TNotifyEvent click) {
        return AddNamedMenuItem(this, parent, name, click);
    };
    File1 = add(MainMenu1->Items(), "File1", TNotifyEvent());
    View1 = add(MainMenu1->Items(), "View1", TNotifyEvent());
    ShowFolderListMenu =
        add(View1, "ShowFolderListMenu", TNotifyEvent(this, &TMessageList::ShowFolderListMenuClick));
    ShowContactListMenu = add(View1, "ShowContactListMenu",
                              TNotifyEvent(this, &TMessageList::ShowContactListMenuClick));
    Help1 = add(MainMenu1->Items(), "Help1", TNotifyEvent());
    Contents1 = add(Help1, "Contents1", TNotifyEvent());
    About1 = add(Help1, "About1", TNotifyEvent());
    SetMenu(MainMenu1);

    ImageList1 = new TImageList(this);
    ImageList1->Name = "ImageList1";
    ImageList1->SetWidth(16);
    ImageList1->SetHeight(13);

    IStatusBar1 = new IStatusBar(this);
    IStatusBar1->Name = "IStatusBar1";
    IStatusBar1->SetParent(this);
    IStatusBar1->SetAlign(alBottom);
    IStatusBar1->SetHeight(19);

    MainPanel = MailPanel(this, this, "MainPanel", alClient, 0);
    TopPanel = MailPanel(this, MainPanel, "TopPanel", alTop, 41);
    NewMessageButton = MailButton(this, TopPanel, "NewMessageButton", 4, 4, 97, 25, "NewMessageButton");
    PreferencesButton =
        MailButton(this, TopPanel, "PreferencesButton", 112, 4, 97, 25, "PreferencesButton");

    LeftPanel = MailPanel(this, MainPanel, "LeftPanel", alLeft, 149);
    FoldersPanel = MailPanel(this, LeftPanel, "FoldersPanel", alTop, 125);
    IPanel3 = MailPanel(this, FoldersPanel, "IPanel3", alTop, 19);
    FoldersCloseHeader = MailHeader(this, IPanel3, "FoldersCloseHeader", alRight);
    FoldersCloseHeader->SetWidth(18);
    FoldersCloseHeader->ShowCloseImage = true;
    FoldersCloseHeader->CloseImageName = "CloseButton.gif";
    FoldersHeader = MailHeader(this, IPanel3, "FoldersHeader", alClient);
    FoldersHeader->SetCaption("Folders");
    FoldersHeader->ShowMenuImage = true;
    FolderList = new ITreeView(this);
    FolderList->Name = "FolderList";
    FolderList->SetParent(FoldersPanel);
    FolderList->SetAlign(alClient);
    FolderList->SetIndent(19);
    FolderList->ReadOnly = true;
    FolderList->HideSelection = false;
    FolderContactSplitter = MailSplitter(this, LeftPanel, "FolderContactSplitter", alTop);
    ContactsPanel = MailPanel(this, LeftPanel, "ContactsPanel", alClient, 0);
    IPanel4 = MailPanel(this, ContactsPanel, "IPanel4", alTop, 19);
    ContactsCloseHeader = MailHeader(this, IPanel4, "ContactsCloseHeader", alRight);
    ContactsCloseHeader->SetWidth(18);
    ContactsCloseHeader->ShowCloseImage = true;
    ContactsCloseHeader->CloseImageName = "CloseButton.gif";
    ContactsHeader = MailHeader(this, IPanel4, "ContactsHeader", alClient);
    ContactsHeader->SetCaption("Contacts");
    ContactsHeader->ShowMenuImage = true;
    ContactsList = new IListBox(this);
    ContactsList->Name = "ContactsList";
    ContactsList->SetParent(ContactsPanel);
    ContactsList->SetAlign(alClient);
    ContactsList->SetItemHeight(13);
    ContactsList->SetStyle(lbOwnerDrawFixed);
    ContactsList->OnDrawItem = TDrawItemEvent(this, &TMessageList::ContactsListDrawItem);

    VerticalSplitter = MailSplitter(this, MainPanel, "VerticalSplitter", alLeft);
    MessagesPanel = MailPanel(this, MainPanel, "MessagesPanel", alClient, 0);
    MessageTopPanel = MailPanel(this, MessagesPanel, "MessageTopPanel", alTop, 165);
    IPanel2 = MailPanel(this, MessageTopPanel, "IPanel2", alTop, 48);
    AllButton = MailButton(this, IPanel2, "AllButton", 4, 4, 53, 21, "");
    SearchFor = new IEdit(this);
    SearchFor->Name = "SearchFor";
    SearchFor->SetParent(IPanel2);
    SearchFor->SetBounds(72, 4, 213, 21);
    SearchButton = MailButton(this, IPanel2, "SearchButton", 292, 4, 75, 21, "FindButton");
    SearchButton2 = MailButton(this, IPanel2, "SearchButton2", 456, 4, 75, 21, "FindButton");
    MessagesInfo = new IStaticText(this);
    MessagesInfo->Name = "MessagesInfo";
    MessagesInfo->SetParent(IPanel2);
    MessagesInfo->SetAutoSize(false);
    MessagesInfo->SetBounds(4, 28, 401, 17);
    MessagesInfo->SetAnchors(TAnchors() << akLeft << akTop << akRight);

    List = new IListView(this);
    List->Name = "List";
    // With owner data the control stores no rows. SortList tells it only how many there are, and
    // ListData supplies the text, picture and id of a row when the control asks for it.
    List->SetOwnerData(true);
    List->SetMultiSelect(true);
    List->RowSelect = true;
    List->HideSelection = false;
    List->SetReadOnly(true);
    List->SetParent(MessageTopPanel);
    List->SetAlign(alClient);
    const struct {
        const char* caption;
        int width;
    } columns[] = {{"Date", 150}, {"From/To", 150}, {"Subject / Message", 200}};
    // The column positions are relied on elsewhere: 0, 1 and 2 are the column numbers DoSort gets
    // from sort_column, the order in which ListData fills the caption and subitems, and the
    // indices DoLang uses for the captions. Moving a column means changing all of these together.
    for (const auto& c : columns) {
        TListColumn* column = List->Columns()->Add();
        column->SetCaption(c.caption);
        column->SetWidth(c.width);
    }
    List->OnData = TLVOwnerDataEvent(this, &TMessageList::ListData);
    List->OnSelectItem = TLVSelectItemEvent(this, &TMessageList::ListSelectItem);
    List->OnColumnRightClick = TLVColumnRClickEvent(this, &TMessageList::ListColumnRightClick);

    MessageListMessageSplitter = MailSplitter(this, MessagesPanel, "MessageListMessageSplitter", alTop);
    PreviewPanel = MailPanel(this, MessagesPanel, "PreviewPanel", alClient, 0);
    MessageButtonPanel = MailPanel(this, PreviewPanel, "MessageButtonPanel", alTop, 25);
    ReplyButton = MailButton(this, MessageButtonPanel, "ReplyButton", 4, 0, 33, 23, "MessageReplied");
    EditButton = MailButton(this, MessageButtonPanel, "EditButton", 44, 0, 33, 23, "EditMessage");
    RemindButton = MailButton(this, MessageButtonPanel, "RemindButton", 84, 0, 53, 23, "RemindButton");
    RemindButton->ImageRightName = "NextButton";
    DeleteButton = MailButton(this, MessageButtonPanel, "DeleteButton", 144, 0, 41, 23, "DeleteButton");
    ForwardButton =
        MailButton(this, MessageButtonPanel, "ForwardButton", 192, 0, 53, 23, "MessageForwarded");
    RedirectButton =
        MailButton(this, MessageButtonPanel, "RedirectButton", 252, 0, 53, 23, "MessageRedirected");
    HistoryButton =
        MailButton(this, MessageButtonPanel, "HistoryButton", 312, 0, 37, 23, "MessageHistory");
    MoreOptionsButton =
        MailButton(this, MessageButtonPanel, "MoreOptionsButton", 356, 0, 89, 23, "NextButton");
    HeaderPanel = MailPanel(this, PreviewPanel, "HeaderPanel", alTop, 45);
    ExpandHeaders = MailHeader(this, HeaderPanel, "ExpandHeaders", alRight);
    ExpandHeaders->SetVisible(false);
    ShortHeaders = MailPanel(this, HeaderPanel, "ShortHeaders", alClient, 0);
    ShortHeaders->SetVisible(false);
    BodyPanel = MailPanel(this, PreviewPanel, "BodyPanel", alClient, 0);
    MessagePreviewMakeControls(this, HeaderPanel, BodyPanel, &Headers, &Body);

    NewMessageButton->OnClick = TNotifyEvent(this, &TMessageList::NewMessageButtonClick);
    PreferencesButton->OnClick = TNotifyEvent(this, &TMessageList::PreferencesButtonClick);
    const struct {
        IButton* button;
        void (TMessageList::*click)(TObject*);
    } commands[] = {
        {ReplyButton, &TMessageList::ReplyButtonClick},
        {EditButton, &TMessageList::EditButtonClick},
        {RemindButton, &TMessageList::RemindButtonClick},
        {DeleteButton, &TMessageList::DeleteButtonClick},
        {ForwardButton, &TMessageList::ForwardButtonClick},
        {RedirectButton, &TMessageList::RedirectButtonClick},
        {HistoryButton, &TMessageList::HistoryButtonClick},
        {MoreOptionsButton, &TMessageList::MoreOptionsButtonClick},
    };
    for (const auto& c : commands)
        c.button->OnClick = TNotifyEvent(this, c.click);
    Contents1->OnClick = TNotifyEvent(this, &TMessageList::Contents1Click);
    About1->OnClick = TNotifyEvent(this, &TMessageList::About1Click);
    List->OnKeyDown = TKeyEvent(this, &TMessageList::ListKeyDown);
    List->OnKeyPress = TKeyPressEvent(this, &TMessageList::ListKeyPress);
    List->OnDblClick = TNotifyEvent(this, &TMessageList::ListDblClick);
    List->OnCustomDrawItem = TLVCustomDrawItemEvent(this, &TMessageList::ListCustomDrawItem);
    List->OnCustomDrawSubItem =
        TLVCustomDrawSubItemEvent(this, &TMessageList::ListCustomDrawSubItem);
    SearchFor->OnKeyPress = TKeyPressEvent(this, &TMessageList::SearchForKeyPress);
    SearchFor->OnMouseDown = TMouseEvent(this, &TMessageList::SearchForMouseDown);
    ContactsList->OnClick = TNotifyEvent(this, &TMessageList::ContactsListClick);
    OnCloseQuery = TCloseQueryEvent(this, &TMessageList::FormCloseQuery);
    SearchButton->OnClick = TNotifyEvent(this, &TMessageList::SearchButtonClick);
    SearchButton2->OnClick = TNotifyEvent(this, &TMessageList::SearchButton2Click);
    AllButton->OnClick = TNotifyEvent(this, &TMessageList::AllButtonClick);
    FolderList->OnChange = TTVChangedEvent(this, &TMessageList::FolderListChange);
    FolderList->OnGetExtraColumns =
        TGetExtraColumnsEvent(this, &TMessageList::FolderListGetExtraColumns);
    FolderList->OnAdvancedCustomDrawItem =
        TTVAdvancedCustomDrawItemEvent(this, &TMessageList::FolderListAdvancedCustomDrawItem);
    FolderList->OnMouseDown = TMouseEvent(this, &TMessageList::FolderListMouseDown);
    List->OnMouseDown = TMouseEvent(this, &TMessageList::ListMouseDown);
    DragEvents(List).OnStartDrag = TStartDragEvent(this, &TMessageList::ListStartDrag);
    DragEvents(List).OnDragOver = TDragOverEvent(this, &TMessageList::ListDragOver);
    DragEvents(FolderList).OnDragOver = TDragOverEvent(this, &TMessageList::FolderListDragOver);
    DragEvents(FolderList).OnDragDrop = TDragDropEvent(this, &TMessageList::FolderListDragDrop);
    OnClose = TCloseEvent(this, &TMessageList::FormClose);
    FoldersCloseHeader->OnDoClose = THeaderEvent(this, &TMessageList::FoldersCloseHeaderDoClose);
    ContactsCloseHeader->OnDoClose = THeaderEvent(this, &TMessageList::ContactsCloseHeaderDoClose);
    FoldersHeader->OnDoMenu = THeaderEvent(this, &TMessageList::FoldersHeaderDoMenu);
    ContactsHeader->OnDoMenu = THeaderEvent(this, &TMessageList::ContactsHeaderDoMenu);
    for (TSplitter* splitter : {VerticalSplitter, FolderContactSplitter, MessageListMessageSplitter})
        splitter->OnMoved = TNotifyEvent(this, &TMessageList::SplitterMoved);
}

void TMessageList::CreateParams(TCreateParams& params) {
    TIForm::CreateParams(params);
    CreateParamsForTaskBarIcon(params);
}

// Adds a picture only when it is exactly as large as the list's images, 16 by 13 in this window;
// another size is reported and refused. The index stays -1 unless the picture was added. The
// loaded picture is released whether or not it fitted, since the list is given a bitmap drawn from
// it.
bool ImageListAdd(TImageList* list, AnsiString file_name, int* index) {
    const AnsiString path = PathFile(file_name);
    *index = -1;
    DPicture* picture = LoadPicture(path);
    if (!picture) return false;
    TGraphic* graphic = picture->Graphic();
    const int width = graphic ? graphic->Width() : 0;
    const int height = graphic ? graphic->Height() : 0;
    bool added = false;
    if (width == list->Width() && height == list->Height()) {
        auto bitmap = std::make_unique<TBitmap>();
        bitmap->SetWidth(width);
        bitmap->SetHeight(height);
        bitmap->Canvas()->Draw(0, 0, graphic);
        // An opaque picture gets the mask 0xFFFFFE, one step off pure white 0xFFFFFF, so that its
        // white pixels stay visible instead of being cut out as background.
        const TColor mask =
            graphic->Transparent() ? bitmap->TransparentColor() : static_cast<TColor>(0xFFFFFE);
        *index = list->AddMasked(bitmap.get(), mask);
        added = *index >= 0;
    } else {
        user_emsg("Width/Height of %s should be %d,%d, but is %d,%d", path.c_str(), list->Width(),
                  list->Height(), width, height);
    }
    DPicture::Release(picture);
    return added;
}

void TMessageList::InitImages() {
    List->SetSmallImages(ImageList1);
    FolderList->SetImages(ImageList1);
    const struct {
        const char* file;
        int* index;
    } pictures[] = {
        {"MessageUnRead.gif", &image_unread},       {"MessageRead.gif", &image_read},
        {"MessageSent.gif", &image_sent},           {"MessageReplied.gif", &image_replied},
        {"MessageReminder.gif", &image_reminder},   {"InboxFolder.gif", &image_inbox_folder},
        {"NormalFolder.gif", &image_normal_folder}, {"UnReadFolder.gif", &image_unread_folder},
        {"SentFolder.gif", &image_sent_folder},     {"SentFolder.gif", &image_outbox_folder},
        {"SentFolder.gif", &image_drafts_folder},   {"ReminderFolder.gif", &image_reminder_folder},
        {"TrashFolder.gif", &image_trash_folder},
    };
    // A picture that fails leaves -1 in its index and the rest still load. SentFolder.gif stands
    // in the table three times, so Sent, Outbox and Drafts get an entry each and one of them can
    // be given another picture without touching the code that uses the indices.
    for (const auto& p : pictures)
        ImageListAdd(ImageList1, p.file, p.index);
}

void TMessageList::DoLang(bool) {
    // The rows are as high as their font needs, descenders and all.
    FixItemHeight(Headers);
    FixItemHeight(ContactsList);
    NewMessageButton->SetCaption(alang_get("New Message"));
    PreferencesButton->SetCaption(alang_get("Preferences"));
    ReplyButton->SetCaption(alang_get("Reply"));
    RemindButton->SetCaption(alang_get("Remind >>"));
    DeleteButton->SetCaption(alang_get("Delete"));
    ForwardButton->SetCaption(alang_get("Forward"));
    RedirectButton->SetCaption(alang_get("Redirect"));
    HistoryButton->SetCaption(alang_get("History"));
    MoreOptionsButton->SetCaption(alang_get("More Options >>"));
    EditButton->SetCaption(alang_get("Edit"));
    List->Columns()->Items(0)->SetCaption(alang_get("Date"));
    List->Columns()->Items(1)->SetCaption(alang_get("From/To"));
    List->Columns()->Items(2)->SetCaption(alang_get("Subject / Message"));
    File1->SetCaption(alang_get("&File"));
    View1->SetCaption(alang_get("&View"));
    Help1->SetCaption(alang_get("&Help"));
    ShowFolderListMenu->SetCaption(alang_get("Show Folder List"));
    ShowContactListMenu->SetCaption(alang_get("Show Contact List"));
    Contents1->SetCaption(alang_get("Contents"));
    About1->SetCaption(alang_get("About"));
    // New captions mean new widths, so the message buttons and the search row are laid out again
    // once the texts are set.
    ReDoButtons();
    AllButtonCheck();
}

// --- the layout ---------------------------------------------------------------------------

void TMessageList::InitLayout() {
    // Turns the stored sizes and the two visibility settings into panel positions, at the start
    // and again after each toggle. Without preferences the sizes given in Build stand.
    if (!Preferences) return;
    TPreferences& p = *Preferences;
    // Sizes too small to work with are replaced in the preferences themselves, so the next save
    // writes the replacement: a folders height of 50 becomes 200, while 51 is kept.
    if (p.message_list_folders_height <= 50) p.message_list_folders_height = 200;
    if (p.message_list_left_width <= 50) p.message_list_left_width = 200;
    if (p.message_list_top_height <= 100) p.message_list_top_height = 200;
    const bool folders = p.message_list_show_folders;
    const bool contacts = p.message_list_show_contacts;
    FoldersPanel->SetVisible(folders);
    VerticalSplitter->SetVisible(folders || contacts);
    LeftPanel->SetWidth(p.message_list_left_width);
    LeftPanel->SetVisible(folders || contacts);
    // The splitters sit beside (or below) the panel they size.
    VerticalSplitter->SetLeft(LeftPanel->Left() + LeftPanel->Width());
    FoldersPanel->SetTop(0);
    MessageTopPanel->SetHeight(p.message_list_top_height);
    MessageListMessageSplitter->SetTop(MessageTopPanel->Top() + MessageTopPanel->Height());
    // With both lists shown, the folders have a fixed height above the contacts; alone, they fill
    // the left panel. Contacts shown alone need no case here, because their panel is aligned to
    // take whatever space is left.
    if (folders) {
        if (contacts) {
            FoldersPanel->SetAlign(alTop);
            FoldersPanel->SetHeight(p.message_list_folders_height);
        } else {
            FoldersPanel->SetAlign(alClient);
        }
    }
    ContactsPanel->SetVisible(contacts);
    FolderContactSplitter->SetVisible(folders && contacts);
    if (folders && contacts) FolderContactSplitter->SetTop(FoldersPanel->Top() + FoldersPanel->Height());
    // Setting the check marks must not count as a click by the user. While the counter is above 0
    // both menu handlers return at once, so applying the layout cannot toggle a list again.
    ++layoutChanging;
    ShowContactListMenu->SetChecked(contacts);
    ShowFolderListMenu->SetChecked(folders);
    --layoutChanging;
}

// Takes over only sizes that mean something at the moment. A hidden left panel keeps its stored
// width, and the folders height is read only with both lists visible: alone, that panel fills the
// column, and its height would overwrite the split the user chose. The preferences are saved here
// only when save is true.
void TMessageList::SaveLayout(bool save) {
    if (!Preferences) return;
    TPreferences& p = *Preferences;
    if (LeftPanel->Visible()) p.message_list_left_width = LeftPanel->Width();
    if (FoldersPanel->Visible() && ContactsPanel->Visible())
        p.message_list_folders_height = FoldersPanel->Height();
    p.message_list_top_height = MessageTopPanel->Height();
    if (save) p.Save();
}

void TMessageList::SavePreferencesNow(TObject*) {
    SaveLayout(false);
    if (Preferences) Preferences->Save();
}

// Each call restarts the wait, so a run of splitter moves ends in one save after the last of them.
// Cancelling before queueing also keeps at most one such call pending, which is why the destructor
// needs only one cancel for it.
void TMessageList::SavePreferencesSoon() {
    CallMeCancel(TNotifyEvent(this, &TMessageList::SavePreferencesNow), this);
    CallMeIn(TNotifyEvent(this, &TMessageList::SavePreferencesNow), 10, this);
}

// The sizes are stored first because InitLayout, at the end, sets the panels from the preferences.
// Without that, a splitter moved a moment ago, whose delayed save has not run yet, would jump
// back. With toggle true the setting is flipped and value is ignored; the close headers pass false
// for both, which hides their list.
void TMessageList::ToggleSideList(bool TPreferences::*shown, bool value, bool toggle) {
    if (!Preferences) return;
    SaveLayout(false);
    Preferences->*shown = toggle ? !(Preferences->*shown) : value;
    Preferences->Save();
    InitLayout();
}

void TMessageList::ShowFolderListMenuClick(TObject*) {
    if (layoutChanging) return;
    ToggleSideList(&TPreferences::message_list_show_folders, false, true);
}

void TMessageList::ShowContactListMenuClick(TObject*) {
    if (layoutChanging) return;
    ToggleSideList(&TPreferences::message_list_show_contacts, false, true);
}

void TMessageList::FoldersCloseHeaderDoClose(IHeader*, bool) {
    ToggleSideList(&TPreferences::message_list_show_folders, false, false);
}

void TMessageList::ContactsCloseHeaderDoClose(IHeader*, bool) {
    ToggleSideList(&TPreferences::message_list_show_contacts, false, false);
}

void TMessageList::SplitterMoved(TObject*) {
    SavePreferencesSoon();
}

void TMessageList::FoldersHeaderDoMenu(IHeader*, bool) {
    PopupClear();
    PopupAddOption(alang_get("New Folder"), TNotifyEvent());
    PopupShow(FoldersHeader, 0, FoldersHeader->Height());
}

void TMessageList::ContactsHeaderDoMenu(IHeader*, bool) {
    PopupClear();
    PopupAddOption(alang_get("New Contact"), TNotifyEvent());
    PopupAddOption(alang_get("Edit Contacts"), TNotifyEvent());
    PopupShow(ContactsHeader, 0, ContactsHeader->Height());
}

// The constructor calls this directly. The contacts are filled on the spot, but the messages are
// only queued: FillList returns at once and the rows appear when the queued call runs.
void TMessageList::FormCreate(TObject*) {
    GuiFormCreate(this, true);
    QuillmateSetCommonIcon(this);
    if (Preferences) List->SetColumnSettings(Preferences->message_list_headers);
    FillContacts();
    FillList();
}

void TMessageList::FormClose(TObject*, TCloseAction&) {
    if (!Preferences) return;
    List->GetColumnSettings(Preferences->message_list_headers);
    SaveLayout(false);
    Preferences->Save();
}

void TMessageList::FormDestroy(TObject*) {
    MessageListSortFree();
}

// --- the folder tree ------------------------------------------------------------------------

void TMessageList::FillFolderView() {
    // Rebuilds the tree from nothing, so the old nodes and the selection are lost;
    // FolderViewFollow is the way to rebuild and keep the selection. The counter stays raised
    // until the end, because selection changes made by clearing and filling the tree would
    // otherwise each ask for a message fill.
    QM_TRACE();
    ++folderSelecting;
    TTreeNodes* nodes = FolderList->Items();
    nodes->BeginUpdate();
    nodes->Clear();
    TTreeNode* all = nodes->AddObject(nullptr, alang_get("All Messages"),
                                      reinterpret_cast<void*>(intptr_t(kNodeAllMessages)));
    TTreeNode* unread = nodes->AddChildObject(all, alang_get("Unread"),
                                              reinterpret_cast<void*>(intptr_t(kNodeUnread)));
    unread->SetImageIndex(image_unread_folder);
    TTreeNode* reminders = nodes->AddChildObject(all, alang_get("Reminders"),
                                                 reinterpret_cast<void*>(intptr_t(kNodeReminders)));
    reminders->SetImageIndex(image_reminder_folder);

    AList<MESSAGE_FOLDER>& folders = MessageFolders();
    const int count = folders.Count();
    // The last node of each data value: a parent is found as the last node of its number.
    auto last_node_of = [&](intptr_t data) -> TTreeNode* {
        TTreeNode* found = nullptr;
        std::function<void(TTreeNode*)> walk = [&](TTreeNode* node) {
            if (NodeData(node) == data) found = node;
            for (int i = 0; i < node->Count(); ++i)
                walk(node->Item(i));
        };
        for (int i = 0; i < nodes->Count(); ++i)
            if (!nodes->Item(i)->Parent()) walk(nodes->Item(i));
        return found;
    };
    int placed = 0;
    // One pass per nesting depth, so that a parent has its node before its children look for it.
    // "work" is placed at depth 0, "work/lists" at 1 and "work/lists/old" at 2, whatever their
    // order in the store. The loop ends as soon as each folder is accounted for.
    for (int depth = 0; placed < count && depth <= kFolderNameLimit; ++depth) {
        for (int n = 0; n < count; ++n) {
            const MESSAGE_FOLDER& folder = folders.Item(n);
            if (folder.gone) {
                // A gone folder gets no node but still has to be counted, and just once, hence
                // only at depth 0. Uncounted, it would keep placed below count, and the loop would
                // run on through all the depths.
                if (depth == 0) ++placed;
                continue;
            }
            // A folder without a name is treated as having an empty one: it has no slash and so
            // becomes a top-level node in the first pass.
            const AnsiString name =
                AnsiString(folder.name ? folder.name : "").SubString(1, kFolderNameLimit);
            int slashes = 0;
            int last_slash = 0;
            for (int i = 1; i <= name.Length(); ++i)
                if (name[i] == '/') {
                    ++slashes;
                    last_slash = i;
                }
            if (slashes != depth) continue;
            ++placed;
            AnsiString text = name;
            TTreeNode* parent = nullptr;
            if (last_slash > 0) {
                // For "work/lists/old" the last slash is character 11, so the parent is the first
                // 10 characters, "work/lists", and the node's own text is the 3 characters after
                // the slash, "old". Strings here count from 1.
                const AnsiString parent_name = name.SubString(1, last_slash - 1);
                text = name.SubString(last_slash + 1, name.Length() - last_slash);
                // When no living folder has the parent's name this stays -1, which is also the
                // data of the All Messages node. last_node_of then finds that node, and the folder
                // is placed beneath it, showing only the last part of its name.
                int parent_number = -1;
                for (int p = 0; p < count; ++p)
                    if (!folders.Item(p).gone && folders.Item(p).name &&
                        parent_name == folders.Item(p).name)
                        parent_number = p;
                parent = last_node_of(parent_number);
            }
            int image = image_normal_folder;
            // A folder with a special role shows the translated name of that role instead of its
            // own. The tests follow one another without else, so if several flags were set the
            // last one would decide both text and picture.
            if (folder.is_inbox) text = alang_get("Inbox"), image = image_inbox_folder;
            if (folder.is_sent) text = alang_get("Sent"), image = image_sent_folder;
            if (folder.is_trash) text = alang_get("Trash"), image = image_trash_folder;
            if (folder.is_outbox) text = alang_get("Outbox"), image = image_outbox_folder;
            if (folder.is_drafts) text = alang_get("Drafts"), image = image_drafts_folder;
            TTreeNode* node =
                parent ? nodes->AddChildObject(parent, text, reinterpret_cast<void*>(intptr_t(n)))
                       : nodes->AddObject(nullptr, text, reinterpret_cast<void*>(intptr_t(n)));
            node->SetImageIndex(image);
        }
    }
    nodes->EndUpdate();
    FolderList->FullExpand();
    --folderSelecting;
}

void TMessageList::FolderViewFollow() {
    QM_TRACE();
    // The selected number must be read before the rebuild, which destroys the nodes; afterwards a
    // node with the same number is looked for. If there is none any more, All Messages is
    // selected. Either way the counter is raised while selecting, so following a change of folders
    // does not itself refill the message list.
    const intptr_t selected = SelectedNodeData();
    FillFolderView();
    TTreeNode* keep = nullptr;
    TTreeNodes* nodes = FolderList->Items();
    for (int i = 0; i < nodes->Count() && !keep; ++i)
        if (NodeData(nodes->Item(i)) == selected) keep = nodes->Item(i);
    ++folderSelecting;
    if (keep) FolderList->SetSelected(keep);
    else SetAllFolder();
    --folderSelecting;
    counts_.valid = false;
}

// --- the folder counts ----------------------------------------------------------------------

// A folder of the account named `account`: its top folder, or one whose name begins with the
// account's name and "/" (so that an account whose name begins with this one's is not counted
// in).
static bool FolderOfAccount(const char* name, const AnsiString& account) {
    if (!name || account.IsEmpty()) return false;
    const size_t n = static_cast<size_t>(account.Length());
    // The comparison succeeds only if the name has at least n characters, so name[n] can be read:
    // it is the next character or the terminating zero. For the account "work" n is 4: "work" ends
    // there, "work/lists" has a slash there, and "workshop" has an 's' and is refused.
    return std::strncmp(name, account.c_str(), n) == 0 && (name[n] == 0 || name[n] == '/');
}

// The sums are kept until the store's generation or the number of folders changes. Neither of
// these tells that a folder's own counts have changed, so code that knows of such a change must
// clear valid, as RepaintFolderList does. The reference returned is to the member, which the next
// recount overwrites.
const TMessageList::FolderCounts& TMessageList::Counts() {
    AList<MESSAGE_FOLDER>& folders = MessageFolders();
    if (counts_.valid && counts_.generation == MessageStoreGeneration() &&
        counts_.folders == folders.Count())
        return counts_;
    counts_ = FolderCounts();
    counts_.valid = true;
    counts_.generation = MessageStoreGeneration();
    counts_.folders = folders.Count();
    counts_.account_count.assign(folders.Count(), 0);
    counts_.account_unread.assign(folders.Count(), 0);
    for (int n = 0; n < folders.Count(); ++n) {
        const MESSAGE_FOLDER& folder = folders.Item(n);
        if (folder.is_trash) continue;
        counts_.all_count += folder.count;
        counts_.all_unread += folder.unread_count;
    }
    // An account's row shows the sum over its own folder and those below it, without trash. The
    // results are indexed by the account's folder number, so the entries of ordinary folders stay
    // 0. Each account goes through all folders, which is one reason to keep the result.
    for (int a = 0; a < folders.Count(); ++a) {
        const MESSAGE_FOLDER& top = folders.Item(a);
        if (!top.is_account || !top.name) continue;
        for (int n = 0; n < folders.Count(); ++n) {
            const MESSAGE_FOLDER& folder = folders.Item(n);
            if (folder.is_trash || !FolderOfAccount(folder.name, top.name)) continue;
            counts_.account_count[a] += folder.count;
            counts_.account_unread[a] += folder.unread_count;
        }
    }
    // The widest count of as many digits as the sum, at least 999: the columns keep their
    // width while the counts grow within those digits.
    int widest = 10;
    // For a sum of 12,345 the loop multiplies four times, from 10 up to 100,000, and the number
    // measured is 99,999. A sum of 42 gives 99, which is raised to 999.
    for (int sum = counts_.all_count; sum >= 10; sum /= 10)
        widest *= 10;
    widest = std::max(widest - 1, 999);
    const AnsiString text = lib_comma(widest);
    TBitmap measure;
    measure.SetSize(8, 8);
    TCanvas* canvas = measure.Canvas();
    canvas->Font()->Assign(FolderList->Font());
    counts_.total_width = canvas->TextWidth(text) + 10;
    // The unread column is drawn bold, so its width is measured in bold as well; measured in the
    // normal style, the same digits could turn out too wide for their column.
    TFontStyles bold = canvas->Font()->Style();
    bold << fsBold;
    canvas->Font()->SetStyle(bold);
    counts_.unread_width = canvas->TextWidth(text) + 10;
    return counts_;
}

void TMessageList::GetFolderListColumnWidths(int& unread_width, int& total_width) {
    const FolderCounts& counts = Counts();
    unread_width = counts.unread_width;
    total_width = counts.total_width;
}

// Fills two columns, unread first and total second, and reports through count how many are valid:
// 0 when the caller has no room for both. Reminders has only a total and Unread only an unread
// number. An account row shows the sums from Counts, any other folder its own numbers.
void TMessageList::FolderListGetExtraColumns(TTreeNode* node, int max_count, int max_text_length,
                                             int& count, ExtraColumnData* columns) {
    count = 0;
    if (max_count < 2 || max_text_length < 2) return;
    const FolderCounts& counts = Counts();
    const int d = static_cast<int>(NodeData(node));
    int unread = 0, total = 0;
    if (d == kNodeAllMessages) {
        unread = counts.all_unread;
        total = counts.all_count;
    } else if (d == kNodeReminders) {
        total = MessageNumReminders();
    } else if (d == kNodeUnread) {
        unread = counts.all_unread;
    } else if (const MESSAGE_FOLDER* folder = MessageFolderGetByFolderNum(d)) {
        if (folder->is_account && d < static_cast<int>(counts.account_count.size())) {
            unread = counts.account_unread[d];
            total = counts.account_count[d];
        } else {
            unread = folder->unread_count;
            total = folder->count;
        }
    }
    auto fill = [&](ExtraColumnData& column, int value, bool bold, int width) {
        column.column_bold = bold;
        column.column_width = width;
        // Zero is shown as an empty cell. The length given to snprintf is the smaller of the
        // caller's limit and the array's size, so a text that is too long is cut and still ends in
        // a zero.
        const AnsiString text = value ? AnsiString(lib_comma(value)) : AnsiString();
        std::snprintf(column.column_text, static_cast<size_t>(std::min<int>(max_text_length, sizeof column.column_text)), "%s", text.c_str());
    };
    fill(columns[0], unread, true, counts.unread_width);
    fill(columns[1], total, false, counts.total_width);
    count = 2;
}

void TMessageList::FolderListAdvancedCustomDrawItem(TCustomTreeView* sender, TTreeNode* node,
                                                    TCustomDrawState state,
                                                    TCustomDrawStage stage, bool& paint_images,
                                                    bool& default_draw) {
    FolderList->MyDrawItem(sender, node, state, stage, paint_images, default_draw);
}

// The cached sums are dropped first, because their check would not notice changed counts. Then
// only the strip at the right edge that holds the two columns is repainted, so a changed count
// leaves the folder names alone. With widths of 40 and 50 in a 200 wide tree, the strip runs from
// 110 to 200.
void TMessageList::RepaintFolderList() {
    counts_.valid = false;
    int unread_width = 0, total_width = 0;
    GetFolderListColumnWidths(unread_width, total_width);
    const int right = FolderList->ClientWidth();
    const RECT rect{right - unread_width - total_width, 0, right, FolderList->ClientHeight()};
    InvalidateRect(FolderList->Handle(), &rect, TRUE);
}

// The button is not looked at, so a press with the right one moves the selection, and with it the
// shown messages, just as the left one does.
void TMessageList::FolderListMouseDown(TObject*, TMouseButton, TShiftState, int x, int y) {
    if (TTreeNode* node = FolderList->GetNodeAt(x, y)) FolderList->SetSelected(node);
}

// --- drag and drop --------------------------------------------------------------------------

AList<int> TMessageList::GetSelectedMessages() {
    // The rows must come in rising order; the first that does not rise ends the walk. Rows 2 and 5
    // followed by 2 again give two ids. An empty selection gives an empty list. The ids come from
    // the row data that ListData sets.
    AList<int> ids;
    int last = -1;
    for (TListItem* item = List->Selected(); item;
         item = List->GetNextItem(item, sdBelow, isSelected)) {
        if (item->Index() <= last) break; // the walk came round
        last = item->Index();
        ids.Add(static_cast<int>(reinterpret_cast<intptr_t>(item->Data())));
    }
    return ids;
}

void TMessageList::ListMouseDown(TObject*, TMouseButton button, TShiftState, int, int) {
    const MessageIndex* record = GetSelectedMessageIndex();
    if (!record) return;
    if (button != mbRight) {
        // Passing false makes the drag wait until the mouse has moved by the threshold of 3, so a
        // plain click stays a click and still selects.
        BeginDrag(List, false, 3);
        return;
    }
    PopupFor(ActiveTarget());
    PopupClear();
    PopupAddReminderOptions(*record, false, TNotifyEvent(this, &TMessageList::ReminderDo));
    PopupShow();
}

void TMessageList::ListStartDrag(TObject*, TObject*& drag_object) {
    drag_object = nullptr;
}

void TMessageList::ListDragOver(TObject*, TObject*, int, int, TDragState, bool& accept) {
    accept = false;
}

// Returns the folder under the point if messages may be dropped there, otherwise null. Built-in
// nodes are ruled out by their negative data, accounts and the outbox by their flags. Both the
// drag-over answer and the drop go through here, so a place shown as accepting also takes the
// drop.
MESSAGE_FOLDER* TMessageList::DropFolderAt(int x, int y) {
    TTreeNode* node = FolderList->GetNodeAt(x, y);
    if (!node) return nullptr;
    const int d = static_cast<int>(NodeData(node));
    MESSAGE_FOLDER* folder = d >= 0 ? MessageFolderGetByFolderNum(d) : nullptr;
    if (!folder || folder->is_account || folder->is_outbox) return nullptr;
    return folder;
}

void TMessageList::FolderListDragOver(TObject*, TObject* source, int x, int y, TDragState,
                                      bool& accept) {
    accept = source == List && DropFolderAt(x, y) != nullptr;
}

void TMessageList::FolderListDragDrop(TObject*, TObject* source, int x, int y) {
    if (source != List) return;
    MESSAGE_FOLDER* folder = DropFolderAt(x, y);
    if (!folder) return;
    // The number is kept rather than the pointer, and the folder is looked up again for each
    // message, since each move changes the store and a pointer held across it could be stale. The
    // ids, too, are collected before the first move. One flush and one fill at the end then serve
    // the whole batch.
    const int number = folder->number;
    const AList<int> ids = GetSelectedMessages();
    // A drop always moves; a message the store cannot move stays where it is.
    for (int i = 0; i < ids.Count(); ++i)
        if (MESSAGE_FOLDER* target = MessageFolderGetByFolderNum(number))
            MessageMoveToFolder(ids.Item(i), target, false, false);
    MessageFoldersFlush();
    FillList();
}

void TMessageList::FolderListChange(TObject*, TTreeNode*) {
    if (folderSelecting) return;
    FillList();
}

int TMessageList::SelectedNodeData() const {
    const TTreeNode* node = FolderList->Selected();
    return node ? static_cast<int>(NodeData(node)) : kNodeAllMessages;
}

// --- contacts -------------------------------------------------------------------------------

void TMessageList::FillContacts() {
    // The address table and the list's items are parallel: row i of both belongs to the same
    // contact. FillPrepare and ContactsListDrawItem use the row as an index into the addresses, so
    // the two must be rebuilt together and in the same order.
    ContactsList->Items()->BeginUpdate();
    ContactsList->Items()->Clear();
    contact_addresses.SetCount(0);
    for (int i = 0; i < Contacts.Count(); ++i) {
        const Contact& contact = Contacts.Item(i);
        contact_addresses.Add(contact.GetEmail());
        ContactsList->Items()->Add(contact.DisplayTextNoEmail());
    }
    ContactsList->Items()->EndUpdate();
}

// --- filling --------------------------------------------------------------------------------

void (*TMessageList::fill_turn_hook)() = nullptr;
// The time a fill may search before it lets the message loop run, in the units of lib_timer_start.
// A larger value spends less of the fill on sorting and repainting partial results, but leaves the
// window without an answer for longer.
int TMessageList::fill_turn_interval = 300;

// Only asks for a fill: the rows are unchanged when this returns. Cancelling before queueing keeps
// one call pending however often this is called, so several changes within one event cost a single
// fill.
void TMessageList::FillList() {
    // A request while a fill runs (reached from one of its turns of the loop) stops it; the
    // fill then queues the one new fill itself.
    if (filling) {
        cancel_requested = true;
        refill_requested = true;
        return;
    }
    MakeCallSoonCancel(TNotifyEvent(this, &TMessageList::FillListDo), this);
    MakeCallSoon(TNotifyEvent(this, &TMessageList::FillListDo), this);
}

// While a fill runs, SearchButton2 reads Cancel, and its handler passes restart as false, so the
// press only stops that fill. With restart true the wanted kind of search is stored as well: the
// stopped fill sees that a refill is due, keeps slow_search and queues the new one.
void TMessageList::FindDo(bool fast, bool restart) {
    if (filling) {
        cancel_requested = true;
        if (restart) {
            refill_requested = true;
            slow_search = !fast;
        }
        return;
    }
    slow_search = !fast;
    FillList();
}

void TMessageList::SearchButtonClick(TObject*) {
    FindDo(true, false);
}

void TMessageList::SearchButton2Click(TObject*) {
    FindDo(false, false);
}

// Chooses the folders of a fill by three rules. A built-in node takes in each folder except trash;
// an account takes in its own folders, again without trash; any other folder stands for itself
// alone, which is how the messages in a trash folder can be listed.
bool TMessageList::SearchMatchFolder(const MESSAGE_FOLDER& folder, int number, int node_data,
                                     const AnsiString& account_name) const {
    if (node_data < 0) return !folder.is_trash;
    if (!account_name.IsEmpty()) {
        if (folder.is_trash || !folder.name) return false;
        dmsg("want=[%s] is=[%s]", account_name.c_str(), folder.name);
        // The account's own folders: its name, or its name followed by "/", so that an
        // account whose name begins with this one's keeps its messages to itself.
        const AnsiString name = folder.name;
        // Strings count from 1, so the character after the account's name is at Length() + 1, and
        // the length test before it keeps that index inside the name. For "work" this is character
        // 5: a slash in "work/lists", an 's' in "workshop".
        return name == account_name || (name.Length() > account_name.Length() &&
                                        name.SubString(1, account_name.Length()) == account_name &&
                                        name[account_name.Length() + 1] == '/');
    }
    return number == node_data;
}

// Fixes the search terms for the whole fill. Text typed or a contact chosen while it runs does not
// change which records match; that takes effect with the next fill. No selected contact means row
// -1, and the contact list passed on stays empty.
void TMessageList::FillPrepare() {
    AList<AnsiString> contacts;
    const int row = ContactsList->ItemIndex();
    if (row >= 0 && row < contact_addresses.Count()) contacts.Add(contact_addresses.Item(row));
    search = MessageSearchPrepare(SearchFor->Text(), contacts);
}

// Lets the message loop run twice. The first pass handles what is waiting, after which the rows
// found so far are sorted and shown; the second gives those changes a chance to be painted. Any
// handler may have run in either pass, so the reasons to stop are tested after both.
TMessageList::FillStep TMessageList::FillTurn() {
    // The copy has to be a local one: once the window is deleted its member alive_ is gone too,
    // while the flag this copy shares can still be read.
    const std::shared_ptr<bool> alive = alive_;
    if (!semi_busy) {
        SetSemiBusy();
        semi_busy = true;
    }
    dmsg("pre handlemessage()");
    for (int pass = 0; pass < 2; ++pass) {
        Application->ProcessMessages();
        if (fill_turn_hook) fill_turn_hook();
        // The window may have been closed and deleted meanwhile: then nothing of it is
        // touched again.
        if (!*alive) return FillStep::kGone;
        // The store was freed (or loaded anew): what was collected points into texts that are
        // gone.
        if (MessageStoreGeneration() != fill_generation) {
            // Emptying the list keeps the sort that follows a stop from comparing texts that no
            // longer exist. A new fill is asked for only when a store is loaded again; otherwise
            // the list simply stays empty.
            MessageShownListGet().count = 0;
            if (MessagesLoaded()) refill_requested = true;
            return FillStep::kStop;
        }
        if (cancel_requested) return FillStep::kStop;
        if (pass == 0) {
            SortList();
            DisplaySearchResultsSummary();
        }
    }
    dmsg("post handlemessage()");
    // The clock is started again after the turn, so time spent on events and on sorting does not
    // count towards the next stretch of searching.
    last_progress = lib_timer_start();
    return FillStep::kGoOn;
}

TMessageList::FillStep TMessageList::AddFolderToList(int number, bool reminders_only,
                                                     bool unread_only) {
    MessageShownList& shown = MessageShownListGet();
    // The number of records between two looks at the clock. A slow match may have to read the
    // message itself, so it looks after every 10; the quick tests can go on for 1000. At record
    // 1000, 2000 and so on the time is checked, and a turn is taken only if the interval has
    // passed.
    const int every = slow_search ? 10 : 1000;
    // A full list ends the loop, and the function still returns kGoOn. The folders after it then
    // end just as quickly, and the fill finishes normally with the rows it has.
    for (int position = 0; shown.count < kMessageListMax; ++position) {
        // Found again at every record: a turn of the loop may have added messages or folders,
        // which moves the records.
        const MESSAGE_FOLDER* folder = MessageFolderGetByFolderNum(number);
        if (!folder || position >= folder->messages.Count()) break;
        // Deleted records are passed over before anything is counted, so they appear in neither
        // the examined nor the searched number.
        if (folder->messages.Item(position).deleted) continue;
        if (cancel_requested) return FillStep::kStop;
        ++progress.examined;
        if (progress.examined % every == 0 && lib_timer_start() - last_progress > fill_turn_interval) {
            const FillStep step = FillTurn();
            if (step != FillStep::kGoOn) return step;
            folder = MessageFolderGetByFolderNum(number);
            if (!folder || position >= folder->messages.Count()) break;
        }
        const MessageIndex& record = folder->messages.Item(position);
        ++progress.searched;
        if (reminders_only && record.reminder == 0) continue;
        if (unread_only && record.read) continue;
        // The tests run from cheap to dear: first two fields of the record, then the users, then
        // the words, which in a slow search can mean reading the message. Another order would give
        // the same rows but read more messages.
        if (!MessageSearchUsersMatch(search, record)) continue;
        if (!MessageSearchWordsMatch(search, record, slow_search)) continue;
        // (A slow match reads the message cache, never the loop: the record still stands.)
        MessageShownListAdd(MessageFolderIndexToID(*folder, position), record.date,
                            record.to_from, record.subject);
    }
    return FillStep::kGoOn;
}

// Runs one whole fill. While filling is set, further requests only leave flags behind, so two
// fills never write to the shown list at once. A fill that was cancelled still sorts and shows
// what it found; one whose store has changed shows nothing. When the window is deleted it stops
// without touching the object again.
void TMessageList::FillListDo(TObject*) {
    QM_TRACE();
    imsg("FillList()");
    if (filling) {
        imsg("alreay filling list");
        cancel_requested = true;
        refill_requested = true;
        return;
    }
    refill_requested = false;
    cancel_requested = false;
    filling = true;
    // The shown list points into texts of this store generation. FillTurn and ListData compare it
    // with the current one before those texts are used again.
    fill_generation = MessageStoreGeneration();
    const int started = lib_timer_start();
    MessageFullListMarkOld();
    // This has to come before the shown count is set to 0: ListData gives no id for a row beyond
    // the count, and the selected message would be forgotten. SortList uses the saved id to select
    // the same message in the new rows.
    SaveSelectionStatus();
    FillPrepare();
    const int d = SelectedNodeData();
    // Decides what AllButton means until the next fill. With no contact, no words and the All
    // Messages node, nothing narrows the list and the button goes to the top row; otherwise it
    // clears the filters.
    showingAll = search.users.Count() == 0 && search.words.empty() && d == kNodeAllMessages;
    List->OnSortChanged = TSortChangedEvent(this, &TMessageList::FillListSortChanged);
    semi_busy = false;
    MessageShownListGet().count = 0;
    progress = MessageSearchProgress();
    progress.filling = true;
    const bool reminders_only = d == kNodeReminders;
    const bool unread_only = d == kNodeUnread;
    AnsiString account_name;
    if (const MESSAGE_FOLDER* folder = d >= 0 ? MessageFolderGetByFolderNum(d) : nullptr)
        if (folder->is_account && folder->name) account_name = folder->name;
    dmsg("match_account_name=[%s]", account_name.c_str());
    last_progress = lib_timer_start();
    // Without words there is nothing to look for inside the messages, so an entire-message search
    // falls back to the quick kind and its rarer looks at the clock.
    if (search.words.empty()) slow_search = false;
    // The folders are chosen before the walk starts, because a loop turn can change both the
    // tree's selection and the set of folders. Numbers are kept, not pointers, so that each folder
    // is looked up afresh. Their counts add up to the total that the progress text is given.
    std::vector<int> numbers;
    AList<MESSAGE_FOLDER>& folders = MessageFolders();
    for (int n = 0; n < folders.Count(); ++n)
        if (SearchMatchFolder(folders.Item(n), n, d, account_name)) {
            numbers.push_back(n);
            progress.total += folders.Item(n).count;
        }
    const std::shared_ptr<bool> alive = alive_;
    for (const int n : numbers) {
        const FillStep step = AddFolderToList(n, reminders_only, unread_only);
        // The window is deleted, so not even filling may be reset here; the destructor has already
        // ended the busy state.
        if (step == FillStep::kGone) return;
        if (step == FillStep::kStop) break;
    }
    // One last turn before the result is shown, so that a close, a cancel or a change of store
    // still waiting in the queue is noticed. The walk may have ended without any turn at all, so
    // the checks of FillTurn for the window and the store are repeated after it.
    Application->ProcessMessages();
    if (fill_turn_hook) fill_turn_hook();
    if (!*alive) return;
    if (MessageStoreGeneration() != fill_generation) {
        MessageShownListGet().count = 0;
        if (MessagesLoaded()) refill_requested = true;
    }
    // This must be cleared before the steps below. AllButtonCheck, reached through SortList, reads
    // it to turn Cancel back into the find buttons, the summary reports it, and the FillList call
    // at the end would otherwise only set the refill flag instead of queueing.
    filling = false;
    progress.filling = false;
    progress.cancelled = cancel_requested;
    progress.shown = MessageShownListGet().count;
    SortList();
    DisplaySearchResultsSummary();
    FillHeadersAndBody();
    if (semi_busy) {
        ClearSemiBusy();
        semi_busy = false;
    }
    imsg("Done FillList()");
    lib_timer_end("FillList", started);
    // A refill keeps slow_search, so an entire-message search interrupted by a change of store
    // starts again as the same kind. Otherwise it goes back to false, and a later fill, from a
    // folder click for example, is a quick one again.
    if (refill_requested)
        FillList();
    else
        slow_search = false;
}
// Sorts the order table and then finds the selection again by message id, because a row number
// stands for another message after each sort. It serves finished fills, the partial results shown
// during a fill, and a change of the sorted column. If the saved message is not in the list, no
// row stays selected.
void TMessageList::SortList() {
    const int column = List->sort_column;
    const bool ascending = List->sort_up;
    DoSort(column, ascending);
    const MessageShownList& shown = MessageShownListGet();
    // The control has to know the new number of rows before one of them is selected or repainted.
    List->Items()->SetCount(shown.count);
    // A row leads to its entry through the order table. With ids 7, 9, 4 and order 2, 0, 1 the
    // rows show 4, 7, 9, so a saved id of 9 is found at row 2, although it is entry 1.
    int found = -1;
    if (savedSelectedMessage >= 0)
        for (int r = 0; r < shown.count; ++r)
            if (shown.id[shown.order[r]] == savedSelectedMessage) found = r;
    List->ClearSelection();
    dmsg("old_selected_mid=%d new_selected_index=%d", savedSelectedMessage, found);
    List->UpdateItems(0, shown.count - 1);
    if (found >= 0) {
        TListItem* item = List->Items()->Item(found);
        item->SetSelected(true);
        item->SetFocused(true);
        item->MakeVisible(true);
    }
    AllButtonCheck();
}

// The entries stay the same and only their order changes, so no fill is needed. The selection must
// be saved first, while the rows still match the old order.
void TMessageList::FillListSortChanged() {
    SaveSelectionStatus();
    SortList();
    List->Repaint();
}

void TMessageList::SaveSelectionStatus() {
    savedSelectedMessage = GetSelectedMessage();
}

// Gives the id of the list's current selected item, or -1 without one. Callers test for 0 or
// above, so a row whose data was never set is turned into -1 as well instead of passing as message
// 0.
int TMessageList::GetSelectedMessage() {
    TListItem* item = List->Selected();
    dmsg("i=%p, c=%d", static_cast<void*>(item), List->SelCount());
    int id = item ? static_cast<int>(reinterpret_cast<intptr_t>(item->Data())) : -1;
    // A row the shown list no longer holds was given no message (ids are above 0).
    if (id <= 0) id = -1;
    dmsg("GetSelectedMessage=%d", id);
    return id;
}

const MessageIndex* TMessageList::GetSelectedMessageIndex() {
    const int id = GetSelectedMessage();
    return id >= 0 ? MessageIndexGet(id) : nullptr;
}

// A selected folder decides alone: if it belongs to no account the result is null, even with a
// message selected. Only for a built-in node, or no node, is the selected message asked, and only
// when use_message is set.
const EmailAccount* TMessageList::GetSelectedAccount(bool use_message) {
    const TTreeNode* node = FolderList->Selected();
    const int d = node ? static_cast<int>(NodeData(node)) : -1;
    if (d >= 0) {
        const MESSAGE_FOLDER* folder = MessageFolderGetByFolderNum(d);
        const AList<EmailAccount>& accounts = MessageStoreAccounts();
        if (folder && folder->account >= 0 && folder->account < accounts.Count())
            return &accounts.Item(folder->account);
        return nullptr;
    }
    return use_message ? GetAccountForMessage(GetSelectedMessage()) : nullptr;
}

// If the list window is active its answer is final, even when null; the message windows are looked
// at only when it is not. use_windows has two effects: it lets the list window go by its selected
// message, and it allows the search for an active message window.
const EmailAccount* GetCurrentAccountDo(bool use_windows) {
    if (MessageList && MessageList->IsActiveWindow())
        return MessageList->GetSelectedAccount(use_windows);
    if (!use_windows || !Screen) return nullptr;
    const AList<TMessageWindow*> windows = MessageWindows();
    for (int i = 0; i < windows.Count(); ++i)
        if (windows.Item(i) == Screen->ActiveForm())
            return GetAccountForMessage(windows.Item(i)->ActiveMessage());
    return nullptr;
}

// Falls back from the active window to the store's first account, and then to the first one in the
// preferences. The fallbacks return a pointer into the account list itself, so the caller must not
// free it or keep it across changes to that list.
const EmailAccount* GetCurrentAccount(bool use_windows) {
    if (const EmailAccount* account = GetCurrentAccountDo(use_windows)) return account;
    if (MessageStoreAccounts().Count() > 0) return &MessageStoreAccounts().Item(0);
    if (Preferences && Preferences->accounts.Count() > 0) return &Preferences->accounts.Item(0);
    return nullptr;
}

void TMessageList::ListData(TObject*, TListItem* item) {
    const MessageShownList& shown = MessageShownListGet();
    const int r = item->Index();
    // Entries of a store that was freed since point at texts that are gone.
    if (r < 0 || r >= shown.count || fill_generation != MessageStoreGeneration()) return;
    const int e = shown.order[r];
    const TDateTime when = TmToDateTime(shown.date[e]);
    item->SetCaption(ShortDateFormatWithWeekDay(when) + " " + TimeNoSeconds(when));
    item->SubItems()->Add(shown.to_from[e] ? shown.to_from[e] : "");
    item->SubItems()->Add(shown.subject[e] ? shown.subject[e] : "");
    // This id is how a selected row finds its way back to its message: GetSelectedMessage and
    // GetSelectedMessages read it from the row.
    item->SetData(reinterpret_cast<void*>(intptr_t(shown.id[e])));
    // Several states can hold at once but there is one picture, so the first that applies wins:
    // reminder, sent, answered, unread. An unread message with a reminder shows the reminder
    // picture. A message whose record is not found keeps the read picture.
    int image = image_read;
    if (const MessageIndex* record = MessageIndexGet(shown.id[e])) {
        if (record->reminder > 0)
            image = image_reminder;
        else if (record->in_sent)
            image = image_sent;
        else if (record->answered)
            image = image_replied;
        else if (!record->read)
            image = image_unread;
    }
    item->SetImageIndex(image);
}

void TMessageList::ListSelectItem(TObject*, TListItem*, bool) {
    // One preview fill per event, after the event: a burst of selections queues as many.
    MakeCallSoon(TNotifyEvent(this, &TMessageList::ListSelectionChanged), this);
}

void TMessageList::ListSelectionChanged(TObject*) {
    FillHeadersAndBody();
    AllButtonCheck();
}

// --- the preview ----------------------------------------------------------------------------

void TMessageList::FillHeadersAndBody() {
    MessagePreviewControls controls;
    controls.id = GetSelectedMessage();
    // Marking as read is put off, and each new selection starts the wait again. Stepping quickly
    // through the list therefore marks only a message on which the selection rests.
    CallMeCancel(TNotifyEvent(this, &TMessageList::SetSelectedMessageAsReadNow), this);
    CallMeIn(TNotifyEvent(this, &TMessageList::SetSelectedMessageAsReadNow), 1, this);
    controls.body = Body;
    controls.button_panel = MessageButtonPanel;
    controls.header_panel = HeaderPanel;
    controls.expand = ExpandHeaders;
    controls.headers = Headers;
    controls.short_headers = ShortHeaders;
    MessageListFillHeadersAndBody(controls);
}

// Acts on the message selected when the call runs, not on the one selected when it was queued. The
// repaint passes false, since a refill of the preview would go through FillHeadersAndBody and
// queue this very call again.
void TMessageList::SetSelectedMessageAsReadNow(TObject*) {
    const int id = GetSelectedMessage();
    if (id >= 0 && MessageSetRead(id, true, true)) RepaintSelectedMessageListItems(false);
}

// Repaints a single range from the first to the last selected row, including unselected rows
// between them: with rows 3 and 7 selected, rows 3 to 7 are updated. With nothing selected it
// returns before the preview is refilled, whatever refill says.
void TMessageList::RepaintSelectedMessageListItems(bool refill) {
    int first = -1, last = -1;
    for (TListItem* item = List->Selected(); item;) {
        const int row = item->Index();
        if (row <= last) break; // the walk came round
        if (first < 0) first = row;
        last = row;
        item = List->GetNextItem(item, sdBelow, isSelected);
    }
    if (first < 0) return;
    List->UpdateItems(first, last);
    if (refill) FillHeadersAndBody();
}

void TMessageList::ContactsListDrawItem(TWinControl*, int index, const TRect& rect,
                                        TOwnerDrawState state) {
    const AnsiString address =
        index >= 0 && index < contact_addresses.Count() ? contact_addresses.Item(index) : "";
    AnsiString first, second;
    TColor name_color, first_color, second_color;
    GetUserDisplayFields(address, static_cast<int32_t>(timelib_time(nullptr)), first, second, name_color,
                         first_color, second_color, false);
    const AnsiString text =
        index >= 0 && index < ContactsList->Items()->Count() ? ContactsList->Items()->Get(index) : "";
    MyListBoxDrawItem(ContactsList, index, rect, state, "", text, first, second, name_color,
                      first_color, second_color, nullptr, nullptr);
}

// A contact's display depends on the time as well as on the contact. Comparing what is shown now
// with what was shown a little earlier finds the rows that have changed, and only those are
// repainted, which spares the rest of the list.
void TMessageList::ContactListRedrawCheck() {
    const int32_t now = static_cast<int32_t>(timelib_time(nullptr));
    for (int i = 0; i < contact_addresses.Count() && i < ContactsList->Items()->Count(); ++i) {
        struct Fields {
            AnsiString first, second;
            TColor a = clNone, b = clNone, c = clNone;
        } at[3];
        // Two earlier times are compared so that a change is still caught when a check came late.
        // If the display changed 3 before now, the fields at now - 1 already equal the present
        // ones, but those at now - 5 differ, and the row is repainted.
        const int32_t times[3] = {now, now - 1, now - 5};
        for (int k = 0; k < 3; ++k)
            GetUserDisplayFields(contact_addresses.Item(i), times[k], at[k].first, at[k].second,
                                 at[k].a, at[k].b, at[k].c, false);
        bool moved = false;
        for (int k = 1; k < 3; ++k)
            moved = moved || at[0].first != at[k].first || at[0].second != at[k].second ||
                    at[0].a != at[k].a || at[0].b != at[k].b || at[0].c != at[k].c;
        if (!moved) continue;
        ContactsList->DoubleBuffered = true;
        const TRect r = ContactsList->ItemRect(i);
        const RECT rect{r.Left, r.Top, r.Right, r.Bottom};
        InvalidateRect(ContactsList->Handle(), &rect, TRUE);
    }
}

void TMessageList::ListColumnRightClick(TObject*, TListColumn*, TPoint) {
    PopupListView(List);
}

// Sets AllButton for its two uses and lays out the search row to its right. As Top it is disabled
// when the list is empty or the first row is already selected; as Show All it can always be
// pressed. It runs after each sort and selection change and reads the state afresh.
void TMessageList::AllButtonCheck() {
    if (showingAll) {
        AllButton->SetCaption(alang_get("Top"));
        TListItem* selected = List->Selected();
        AllButton->SetEnabled(MessageShownListGet().count > 0 &&
                              !(selected && selected->Index() == 0));
    } else {
        AllButton->SetCaption(alang_get("Show All"));
        AllButton->SetEnabled(true);
    }
    // As wide as the wider caption, so that it keeps its size between the two.
    AllButton->SetWidth(std::max(ButtonWidthDo(AllButton, alang_get("Top")),
                                 ButtonWidthDo(AllButton, alang_get("Show All"))));
    SearchFor->SetLeft(AllButton->Left() + AllButton->Width() + kLayoutGap);
    // During a fill the quick find button is hidden and the other one becomes Cancel.
    // SearchButton2 is moved to the left edge of SearchButton before the two are aligned, so
    // Cancel does not stand behind a gap.
    SearchButton->SetVisible(!filling);
    SearchButton->SetCaption(alang_get("Find (in from or subject)"));
    SearchButton2->SetCaption(filling ? alang_get("Cancel")
                                      : alang_get("Find (in entire message)"));
    SearchButton->SetLeft(SearchFor->Left() + SearchFor->Width() + kLayoutGap);
    SearchButton2->SetLeft(SearchButton->Left());
    ControlsAlign(SearchButton, SearchButton2, nullptr);
}

void TMessageList::ReDoButtons() {
    const MessageIndex* record = GetSelectedMessageIndex();
    MessageButtonsSet(record, MessageButtonPanel, record != nullptr);
}

void TMessageList::DisplaySearchResultsSummary() {
    progress.shown = MessageShownListGet().count;
    progress.filling = filling;
    progress.cancelled = cancel_requested;
    MessagesInfo->SetCaption(MessageSearchSummary(search, SearchFor->Text(), progress));
}

void TMessageList::NewMessageButtonClick(TObject*) {
    ComposeNewMessageWindow(this);
}

void TMessageList::AllButtonClick(TObject*) {
    if (showingAll) {
        List->ClearSelection();
        if (MessageShownListGet().count > 0) {
            TListItem* first = List->Items()->Item(0);
            first->SetSelected(true);
            first->SetFocused(true);
            first->MakeVisible(true);
        }
        AllButtonCheck();
    } else {
        // All three filters are cleared before the one fill is asked for. SetAllFolder raises
        // folderSelecting, so its change of selection does not ask for another. The fill then
        // finds nothing that narrows the list, sets showingAll, and the button turns into Top.
        SetAllFolder();
        ClearSelectedContacts();
        SearchFor->SetText("");
        FillList();
    }
}

void TMessageList::SetAllFolder() {
    ++folderSelecting;
    if (FolderList->Items()->Count() > 0) FolderList->SetSelected(FolderList->Items()->Item(0));
    --folderSelecting;
}

void TMessageList::ClearSelectedContacts() {
    ++contactsSelecting;
    ContactsList->SetItemIndex(-1);
    --contactsSelecting;
}

// --- the message buttons ----------------------------------------------------------------

namespace {

// The other party's name as the same-user buttons show it.
AnsiString MessageShortName(const MessageIndex* record) {
    if (!record) return "";
    const AnsiString text = record->in_sent ? FirstUserIn(record->to ? record->to : "")
                                            : AnsiString(record->from ? record->from : "");
    // Tries the shortest useful name first: the first name, then the bare address, then the text
    // as it stands. For a sent message the other party is the first recipient; for a received one
    // it is the sender.
    AnsiString name = LibExtractEmailFirstName(text);
    if (name.IsEmpty()) name = LibExtractEmail(text);
    if (name.IsEmpty()) name = text;
    return ShortName(name);
}

// Returns the address of the setting inside Preferences, or null when there are no preferences or
// the button has no setting. The caller then leaves the button's visibility alone. A previous and
// next pair share one setting, so they are shown and hidden together.
bool* ButtonOption(const AnsiString& name) {
    if (!Preferences) return nullptr;
    TPreferences& p = *Preferences;
    const struct {
        const char* name;
        bool* option;
    } options[] = {
        {"HistoryButton", &p.message_show_history_button},
        {"CloseButton", &p.message_show_close_button},
        {"DeleteButton", &p.message_show_delete_button},
        {"ForwardButton", &p.message_show_forward_button},
        {"RedirectButton", &p.message_show_redirect_button},
        {"RemindButton", &p.message_show_remind_button},
        {"PreviousButton", &p.message_show_prev_and_next_buttons},
        {"NextButton", &p.message_show_prev_and_next_buttons},
        {"PreviousButtonSameUser", &p.message_show_prev_and_next_buttons_same_user},
        {"NextButtonSameUser", &p.message_show_prev_and_next_buttons_same_user},
    };
    for (const auto& o : options)
        if (name == o.name) return o.option;
    return nullptr;
}

// The right button on any message button panel, whichever window it lies on, reaches the list
// window (made when there is none).
class PanelMouse : public TObject {
  public:
    void Down(TObject* sender, TMouseButton button, TShiftState shift, int x, int y) {
        QuillmateFindMessageListWindow()->MessageButtonPanelMouseDown(sender, button, shift, x, y);
    }
};
// An event needs an object to be bound to. This one holds no state and lives as long as the
// program, so a panel's handler stays valid even when the list window it leads to has been closed
// and made again.
PanelMouse panel_mouse;

// The previous and next buttons: enabled when the full list has that neighbour, their
// picture the "Alt" one when it has an unread one.
void StepButtonSet(IButton* button, int id, bool same_user, bool backwards, bool enabled) {
    // The unread neighbour is looked for only if there is a neighbour at all, which saves a second
    // search at the ends of the list. The enabled argument affects only the button's state, not
    // its picture.
    const bool found = id >= 0 && MessageListNextMessage(id, same_user, backwards, false) >= 0;
    const bool unread = found && MessageListNextMessage(id, same_user, backwards, true) >= 0;
    button->SetEnabled(enabled && found);
    const char* picture = backwards ? (unread ? "NextButtonShortAlt" : "NextButtonShort")
                                    : (unread ? "PreviousButtonShortAlt" : "PreviousButtonShort");
    // The picture is set only when it differs, so stepping through messages does not redraw a
    // button that looks the same as before.
    if (button->ImageName != picture) {
        button->ImageName = picture;
        ApplyTransparencyAndBackgroundImage(button);
        ComponentInvalidateAndUpdate(button);
    }
}

} // namespace

// Sets up the buttons on the given panel for one message, then places them from left to right.
// Buttons are recognised by name and missing ones are no problem, so panels with different sets
// can use it. A null record gives the id -1: there is no folder, and no neighbour is looked for.
void MessageButtonsSet(const MessageIndex* record, TWinControl* panel, bool enabled) {
    if (!panel) return;
    const int id = record ? record->id : -1;
    const int started = lib_timer_start();
    std::vector<TControl*> controls;
    for (int i = 0; i < panel->ControlCount(); ++i)
        controls.push_back(panel->Controls(i));
    // By left edge; equal edges keep their order, so hidden controls keep theirs.
    std::stable_sort(controls.begin(), controls.end(),
                     [](TControl* a, TControl* b) { return a->Left() < b->Left(); });
    const AnsiString short_name = MessageShortName(record);
    const MESSAGE_FOLDER* folder = id >= 0 ? MessageFolderGet(id) : nullptr;
    int left = kLayoutGap;
    int hidden_left = kLayoutGap;
    panel->OnMouseDown = TMouseEvent(&panel_mouse, &PanelMouse::Down);
    for (TControl* control : controls) {
        const AnsiString& name = control->Name;
        control->SetEnabled(enabled);
        control->OnMouseDown = TMouseEvent(&panel_mouse, &PanelMouse::Down);
        // Only buttons with a setting are shown or hidden here. EditButton has none and goes by
        // the folder instead: it is visible for messages in Sent or Drafts.
        if (bool* option = ButtonOption(name)) control->SetVisible(*option);
        if (name == "DeleteButton" || name == "RemindButton")
            control->SetEnabled(enabled && record && !record->is_virtual);
        auto* button = dynamic_cast<IButton*>(control);
        if (name == "ReplyButton" && button) {
            AnsiString caption = alang_get("Reply");
            if (MessageCanReplyAll(record)) {
                caption += " >>";
                button->ImageRightName = "NextButton";
            } else {
                button->ImageRightName = "";
            }
            button->SetCaption(caption);
            ApplyTransparencyAndBackgroundImage(button);
        }
        if (name == "EditButton")
            control->SetVisible(folder && (folder->is_sent || folder->is_drafts));
        if (button && (name == "PreviousButton" || name == "NextButton" ||
                       name == "PreviousButtonSameUser" || name == "NextButtonSameUser"))
            StepButtonSet(button, id, name.Pos("SameUser") > 0, name.Pos("Next") == 1, enabled);
        if (button && name == "PreviousButtonSameUser") button->SetCaption("< " + short_name);
        if (button && name == "NextButtonSameUser") button->SetCaption(short_name + " >");
        if (button && name == "HistoryButton") {
            // When the search box already holds the text that the history search for this message
            // would put there, the button offers the way back to All Messages. That applies only
            // to the list window's own button, since the search box belongs to that window.
            const bool undoes = MessageList && button == MessageList->HistoryButton &&
                                MessageList->SearchFor->Text() == SearchBoxHistoryText(record);
            button->SetCaption(undoes ? alang_get("All Messages")
                                      : alang_getf("Message history with %s", short_name.c_str()));
        }
        // ControlFixSize comes before the width is read, because the caption may just have
        // changed. A hidden control is put 1 to the right of the last visible one's left edge:
        // after a button at 44, two hidden ones get 45 and 46. The next call sorts by left edge,
        // so they keep their place in the row and reappear there when shown.
        if (control->Visible()) {
            control->SetLeft(left);
            ControlFixSize(control);
            left = control->Left() + control->Width() + kLayoutGap;
            hidden_left = control->Left() + 1;
        } else {
            control->SetLeft(hidden_left);
            ++hidden_left;
        }
    }
    lib_timer_end("MessageButtonsSet", started);
}

// --- the module's functions -----------------------------------------------------------------

TMessageList* QuillmateFindMessageListWindow() {
    // The returned list belongs to the caller and is deleted here; the windows in it are not. An
    // open list window is preferred to the global pointer, and a new one is made only when neither
    // is found, so the result is not null.
    if (AList<TIForm*>* windows = QuillmateGetWindows()) {
        TMessageList* found = nullptr;
        for (int i = 0; i < windows->Count() && !found; ++i)
            found = dynamic_cast<TMessageList*>(windows->Item(i));
        delete windows;
        if (found) return found;
    }
    if (!MessageList) {
        MessageList = new TMessageList(nullptr);
        CentreToDesktop(MessageList);
        LangFormCreated(MessageList, TDoLangEvent(MessageList, &TMessageList::DoLang),
                        "MessageList");
    }
    return MessageList;
}

void MessagingCreateAllForms() {
    // The run that writes the translation files: every form made once, for its texts.
    if (MessageList) return;
    MessageList = new TMessageList(nullptr);
    CentreToDesktop(MessageList);
    LangFormCreated(MessageList, TDoLangEvent(MessageList, &TMessageList::DoLang), "MessageList");
    MessageWindow = new TMessageWindow(nullptr);
    CentreToDesktop(MessageWindow);
    LangFormCreated(MessageWindow, TDoLangEvent(MessageWindow, &TMessageWindow::DoLang),
                    "MessageWindow");
    ComposeCreateForTranslation();
}

void MessageListCreate() {
    QuillmateFindMessageListWindow();
}

void MessageListShow() {
    OpenWindow(QuillmateFindMessageListWindow());
}

// Returns the place in the preferences where the window's position is kept, chosen by the form's
// actual type. Null means that there are no preferences or that the form is neither of these two
// windows.
WinInfo* MessagingWindowPrefsDo(TCustomForm* form) {
    if (!Preferences) return nullptr;
    if (dynamic_cast<TMessageList*>(form)) return &Preferences->message_list_window;
    if (dynamic_cast<TMessageWindow*>(form)) return &Preferences->message_window;
    return nullptr;
}

void MessageListFillList() {
    if (MessageList) MessageList->FillList();
}

void ContactsRedrawCheckDo() {
    if (MessageList) {
        MessageHeadersRedrawCheck(MessageList->Headers, static_cast<int>(MessageList->Headers->Tag));
        MessageList->ContactListRedrawCheck();
    }
}

void MessageListEvery1() {
    ContactsRedrawCheck();
}

void MessageListRepaintFolders() {
    if (MessageList) MessageList->RepaintFolderList();
}

// Gives other mail code its calls to this window. Showing makes the window when there is none;
// filling, repainting the folder counts and following a change of folders do nothing without one.
// MessageList is read when a call arrives, not here, so installing before any window exists works.
void MessageListInstall() {
    SetModuleWindow(kMessageListWindow, reinterpret_cast<TIForm**>(&MessageList));
    MailWindowCalls().show_message_list = MessageListShow;
    MailWindowCalls().fill_message_list = MessageListFillList;
    MailWindowCalls().repaint_folder_list = MessageListRepaintFolders;
    MessageWindowInstall();
    MailWindowCalls().folders_changed = [] {
        if (MessageList) MessageList->FolderViewFollow();
    };
}
