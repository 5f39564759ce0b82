// The message list window: the main window of the mail client, with the folder tree and the
// contact list on the left, the search bar and the virtual list of messages at the top right,
// and the preview of the selected message below. There is at most one; the messaging module
// creates it on first use (QuillmateFindMessageListWindow) and the window registry shows it,
// keeps its placement ("message_list_window"), and deletes it once every window has closed.
//
// The folder tree (FillFolderView) is built when the window is made, from the folder list of
// that moment: "All Messages" (node data -1) with "Unread" (-3) and "Reminders" (-2) under it,
// then every folder (data: its folder number) under its parent folder by name, depth by
// depth; a folder whose parent folder is missing goes under "All Messages"; a folder of a
// known kind shows the kind's name ("Inbox", "Sent", "Trash", "Outbox", "Drafts").
//
// The list is an owner-data list view: its rows are the shown list (listsort.h), sorted by the
// list view's sort column and direction (Date starts newest first when chosen, the others
// ascending), and asked for row by row (ListData: date, From/To, subject, the message's
// picture). A fill (FillList, coalesced on the call-soon queue) collects the messages of the
// folders the selected node stands for that match the search (listsearch.h: the search box's
// words and the selected contact); the selection is kept across every fill and resort.
//
// A long fill gives the loop a turn at most every fill_turn_interval milliseconds (checked at
// every 1,000th message, every 10th in a slow search, which reads bodies), showing what it
// has collected so far with its progress. A new request that arrives in a turn stops the fill
// and queues one new fill; after every turn the fill goes on only while the window still
// exists and the store is the one it started on (else it touches nothing more, or drops what
// it collected), and it finds each folder again by its number.
//
// User-interface thread only.
#pragma once

#include <memory>
#include <vector>

#include "controls/iform.h"
#include "controls/itreeview.h"
#include "platform/vcl/dragdrop.h"
#include "platform/vcl/ownerdraw.h"
#include "mail/listsearch.h"
#include "mail/store.h"
#include "platform/vcl/ansistring.h"
#include "runtime/placement.h"

class IButton;
class IEdit;
class IHeader;
class IListBox;
class IListView;
class IPanel;
class IStaticText;
class IStatusBar;
class ITreeView;
class TImageList;
class TListColumn;
class TListItem;
class TListView;
class TMainMenu;
class TMenuItem;
class TSplitter;
class TTreeNode;
class TWinControl;
class ZRichEdit;
struct TCreateParams;
struct EmailAccount;
class TPreferences;

class TMessageWindow;

class TMessageList : public TIForm {
  public:
    explicit TMessageList(TComponent* owner);
    ~TMessageList() override;

    void DoLang(bool first) override;
    void FormCreate(TObject* sender);
    void FormClose(TObject* sender, TCloseAction& action);
    void FormDestroy(TObject* sender);

    // The pictures of ImageList1 (file names beside the program); an index is -1 when its
    // picture did not load.
    void InitImages();
    void FillFolderView();
    // The tree built again after folders were added or put away, its selected node kept when
    // it is still there (else "All Messages"); the fill is the caller's.
    void FolderViewFollow();
    void FillContacts();

    // Queues one fill (a burst of requests makes one); while a fill runs, stops it and has it
    // queue the new one.
    void FillList();
    void FillListDo(TObject* sender = nullptr);
    // A search request: fast (From, To and subject only) or slow (the bodies too); while a
    // fill runs it is stopped, and started again as asked when restart is true.
    void FindDo(bool fast, bool restart);
    void SearchButtonClick(TObject* sender);
    void SearchButton2Click(TObject* sender);
    // The "All Messages" node selected without a fill; no contact selected.
    void SetAllFolder();
    void ClearSelectedContacts();
    void SortList();
    void FillListSortChanged();
    void SaveSelectionStatus();
    // The message id of the first selected row, -1 when none.
    int GetSelectedMessage();
    const MessageIndex* GetSelectedMessageIndex();
    // The account of the selected folder node, else (use_message) of the selected message.
    const EmailAccount* GetSelectedAccount(bool use_message);
    void AllButtonCheck();
    // The preview's message buttons set for the selected message (MessageButtonsSet).
    void ReDoButtons();
    void DisplaySearchResultsSummary();

    // The list view's events.
    void ListData(TObject* sender, TListItem* item);
    void ListSelectItem(TObject* sender, TListItem* item, bool selected);
    void ListSelectionChanged(TObject* sender = nullptr);

    // The preview of the selected message (preview.h), and its marking as read once it has
    // stayed selected for a second.
    void FillHeadersAndBody();
    void SetSelectedMessageAsReadNow(TObject* sender = nullptr);
    // Repaints the selected rows (refill: the preview too).
    void RepaintSelectedMessageListItems(bool refill);
    void ContactsListDrawItem(TWinControl* control, int index, const TRect& rect,
                              TOwnerDrawState state);
    // Repaints the contact rows whose presence texts moved within the last five seconds.
    void ContactListRedrawCheck();
    // A right click on a column header: the list header menu (sorting lock, default columns).
    void ListColumnRightClick(TObject* sender, TListColumn* column, TPoint point);
    void FolderListChange(TObject* sender, TTreeNode* node);
    void NewMessageButtonClick(TObject* sender);
    void AllButtonClick(TObject* sender);

    // --- the commands (listcommands.cpp) ---
    // The active message: while this window is the active window its first selected row's,
    // else that of the active message window (none once its message is gone), else -1. The
    // active messages: every selected row's while this window is active, else the one.
    bool IsActiveWindow() const;
    AList<int> GetActiveMessages();
    int GetActiveMessage();
    MessageIndex* GetActiveMessageIndex();
    // Closes the active message window (nothing while this window is active); show_next:
    // then the next waiting notification.
    void CloseActiveMessageWindow(bool show_next);
    // Repaints rows first to last; refill: the preview too when the first selected row is
    // first. RepaintMessageID repaints the row of the message alone (none when not shown).
    void ListUpdateItems(int first, int last, bool refill);
    void RepaintMessageID(int id, bool refill);
    // The message buttons (also a message window's, which hands its clicks here).
    void ReplyButtonClick(TObject* sender);
    void ReplySenderClick(TObject* sender);
    void ReplyAllClick(TObject* sender);
    void DeleteButtonClick(TObject* sender);
    void ForwardButtonClick(TObject* sender);
    void RedirectButtonClick(TObject* sender);
    void EditButtonClick(TObject* sender);
    void HistoryButtonClick(TObject* sender);
    void RemindButtonClick(TObject* sender);
    void MoreOptionsButtonClick(TObject* sender);
    // The "More Options >>" pop-up for the record: the commands whose buttons are hidden,
    // then "Button options" (those of a message window when clicked lies on one).
    void MoreOptionsPopup(TObject* clicked, const MessageIndex* record);
    // The right button on a message button panel (or one of its buttons): the button options.
    void MessageButtonPanelMouseDown(TObject* sender, TMouseButton button, TShiftState shift,
                                     int x, int y);
    // A reminder item chosen: the active message's reminder set, moved or cancelled.
    void ReminderDo(TObject* item);
    void PreferencesButtonClick(TObject* sender);
    void ContactWithTextClick(TObject* sender);
    void Contents1Click(TObject* sender);
    void About1Click(TObject* sender);
    void FormCloseQuery(TObject* sender, bool& can_close);
    // The list's keys: R inverts the read state of the selected messages, Delete and D move
    // the active ones to Trash, Enter opens the selected one, F9 shows its source.
    void ListDblClick(TObject* sender);
    void ListKeyDown(TObject* sender, WORD& key, TShiftState shift);
    void ListKeyPress(TObject* sender, char& key);
    void TrashActiveMessages();
    void InvertReadStatusOfCurrentlySelectedMessages();
    // A draft in a compose window, any other message in a message window.
    void OpenCurrentMessageInSeparateWindow();
    // The stored text of the active message, opened as a text file from the private temporary
    // folder.
    void ViewSourceOfActiveMessage();
    // The history with the other party of the message: every folder, no contact, the search
    // box's history text.
    void ViewHistoryWithSenderOfMessage(int id);
    void ViewHistoryWithSenderOfSelectedMessage();
    // The search box: Enter searches, Escape empties it and fills again, other keys search
    // 0.1 s after the last one while searching while typing is on; its right button offers
    // that option.
    void SearchForKeyPress(TObject* sender, char& key);
    void KeyPressAutoSearch(TObject* sender);
    void SearchForMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void ContactsListClick(TObject* sender);
    // Unread rows bold, one's own messages in the scheme's unimportant text colour.
    void ListCustomDrawItem(TListView* sender, TListItem* item, TCustomDrawState state,
                            bool& default_draw);
    void ListCustomDrawSubItem(TListView* sender, TListItem* item, int sub_item,
                               TCustomDrawState state, bool& default_draw);

    // Members (see above).
    int layoutChanging = 0;
    int contactsSelecting = 0;
    int savedSelectedMessage = -1;
    int folderSelecting = 0;
    bool showingAll = true;
    bool filling = false;
    bool refill_requested = false;
    bool cancel_requested = false;
    bool slow_search = false;
    bool semi_busy = false; // this fill set the semi-busy cursor
    // The search of the last fill and its counts.
    MessageSearch search;
    MessageSearchProgress progress;
    int last_progress = 0;   // lib_timer_start of the last turn
    int fill_generation = 0; // the store's generation the shown list was taken from

    // Called at each turn of a fill's loop, after the pending window messages were handled:
    // tests stand in there for what a person does while a long fill runs.
    static void (*fill_turn_hook)();
    // The least milliseconds between two turns of a fill (300).
    static int fill_turn_interval;

    // Picture indices of the roles of ImageList1.
    int image_unread = -1, image_read = -1, image_sent = -1, image_replied = -1,
        image_reminder = -1, image_inbox_folder = -1, image_normal_folder = -1,
        image_unread_folder = -1, image_sent_folder = -1, image_outbox_folder = -1,
        image_drafts_folder = -1, image_reminder_folder = -1, image_trash_folder = -1;

    IStatusBar* IStatusBar1 = nullptr;
    IPanel* MainPanel = nullptr;
    IPanel* TopPanel = nullptr;
    IButton* NewMessageButton = nullptr;
    IButton* PreferencesButton = nullptr;
    IPanel* LeftPanel = nullptr;
    IPanel* FoldersPanel = nullptr;
    IPanel* IPanel3 = nullptr;
    IHeader* FoldersHeader = nullptr;
    IHeader* FoldersCloseHeader = nullptr;
    ITreeView* FolderList = nullptr;
    TSplitter* FolderContactSplitter = nullptr;
    IPanel* ContactsPanel = nullptr;
    IPanel* IPanel4 = nullptr;
    IHeader* ContactsHeader = nullptr;
    IHeader* ContactsCloseHeader = nullptr;
    IListBox* ContactsList = nullptr;
    TSplitter* VerticalSplitter = nullptr;
    IPanel* MessagesPanel = nullptr;
    IPanel* MessageTopPanel = nullptr;
    IPanel* IPanel2 = nullptr;
    IButton* AllButton = nullptr;
    IEdit* SearchFor = nullptr;
    IButton* SearchButton = nullptr;
    IButton* SearchButton2 = nullptr;
    IStaticText* MessagesInfo = nullptr;
    IListView* List = nullptr;
    TSplitter* MessageListMessageSplitter = nullptr;
    IPanel* PreviewPanel = nullptr;
    IPanel* MessageButtonPanel = nullptr;
    IPanel* HeaderPanel = nullptr;
    IHeader* ExpandHeaders = nullptr; // never shown
    IPanel* ShortHeaders = nullptr;   // never shown
    IListBox* Headers = nullptr;
    IPanel* BodyPanel = nullptr;
    ZRichEdit* Body = nullptr;
    IButton* ReplyButton = nullptr;
    IButton* EditButton = nullptr;
    IButton* RemindButton = nullptr;
    IButton* DeleteButton = nullptr;
    IButton* ForwardButton = nullptr;
    IButton* RedirectButton = nullptr;
    IButton* HistoryButton = nullptr;
    IButton* MoreOptionsButton = nullptr;
    TMainMenu* MainMenu1 = nullptr;
    TMenuItem* File1 = nullptr;
    TMenuItem* View1 = nullptr;
    TMenuItem* ShowFolderListMenu = nullptr;
    TMenuItem* ShowContactListMenu = nullptr;
    TMenuItem* Help1 = nullptr;
    TMenuItem* Contents1 = nullptr;
    TMenuItem* About1 = nullptr;
    TImageList* ImageList1 = nullptr;

    // The contact addresses beside the rows of ContactsList.
    AList<AnsiString> contact_addresses;

  protected:
    void CreateParams(TCreateParams& params) override;

  public:
    // The layout (the side lists shown, the panes' sizes) from the preferences' run-time
    // values: a folders height or left width of 50 or less, a top height of 100 or less, is
    // 200. SaveLayout takes the sizes back (save: and saves the preferences).
    void InitLayout();
    void SaveLayout(bool save);
    void SavePreferencesNow(TObject* sender = nullptr);
    // Saves once, 10 seconds after the last call.
    void SavePreferencesSoon();
    void ShowFolderListMenuClick(TObject* sender);
    void ShowContactListMenuClick(TObject* sender);
    void FoldersCloseHeaderDoClose(IHeader* sender, bool value);
    void ContactsCloseHeaderDoClose(IHeader* sender, bool value);
    void FoldersHeaderDoMenu(IHeader* sender, bool value);
    void ContactsHeaderDoMenu(IHeader* sender, bool value);
    void SplitterMoved(TObject* sender);

    // The folder tree's count columns: unread (bold) and total beside each node, worked out
    // once per change of the store (RepaintFolderList, which repaints the columns alone), each
    // column as wide as the widest count of the current number of digits.
    void GetFolderListColumnWidths(int& unread_width, int& total_width);
    void FolderListGetExtraColumns(TTreeNode* node, int max_count, int max_text_length,
                                   int& count, ExtraColumnData* columns);
    void FolderListAdvancedCustomDrawItem(TCustomTreeView* sender, TTreeNode* node,
                                          TCustomDrawState state, TCustomDrawStage stage,
                                          bool& paint_images, bool& default_draw);
    void RepaintFolderList();
    // The selected rows' messages, top down.
    AList<int> GetSelectedMessages();
    // Dragging the selected rows onto the folder tree moves their messages to the folder of
    // the node they are dropped on: a folder that is neither an account's top folder nor an
    // Outbox (never "All Messages", "Unread" or "Reminders"). The drag starts when a button
    // other than the right one goes down on the list with a message selected and the mouse
    // then moves 3 pixels; the list itself takes no drop.
    void ListMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void ListStartDrag(TObject* sender, TObject*& drag_object);
    void ListDragOver(TObject* sender, TObject* source, int x, int y, TDragState state,
                      bool& accept);
    void FolderListDragOver(TObject* sender, TObject* source, int x, int y, TDragState state,
                            bool& accept);
    void FolderListDragDrop(TObject* sender, TObject* source, int x, int y);
    // The folder a drop at the tree's client point would move to, null when it refuses.
    MESSAGE_FOLDER* DropFolderAt(int x, int y);

    // Any button down selects the node under the mouse.
    void FolderListMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x,
                             int y);

  private:
    // What a command acts on: the list's selection, or the message of a message window.
    struct Target {
        int id = -1;
        TMessageWindow* window = nullptr;
        bool list = false;
    };
    Target ActiveTarget();
    // The active target, or for a pop-up item the one of the moment the pop-up opened.
    Target TargetOf(TObject* sender);
    void PopupFor(const Target& target);
    AList<int> MessagesOf(const Target& target);
    void CloseWindowOf(const Target& target, bool show_next);
    void TrashMessages(const AList<int>& ids);
    void Reply(TObject* sender, bool all);
    Target menu_target_;
    struct FolderCounts {
        bool valid = false;
        int generation = -1;
        int folders = -1;
        int all_count = 0, all_unread = 0;
        // By folder number, for the accounts' top folders.
        std::vector<int> account_count, account_unread;
        int unread_width = 0, total_width = 0;
    };
    const FolderCounts& Counts();
    FolderCounts counts_;
    enum class FillStep { kGoOn, kStop, kGone };
    void Build();
    void ToggleSideList(bool TPreferences::*shown, bool value, bool toggle);
    void FillPrepare();
    bool SearchMatchFolder(const MESSAGE_FOLDER& folder, int number, int node_data,
                           const AnsiString& account_name) const;
    FillStep AddFolderToList(int number, bool reminders_only, bool unread_only);
    // One turn of the loop (twice: before and after showing the partial list).
    FillStep FillTurn();
    int SelectedNodeData() const;
    // False once the window is destroyed; a fill keeps a share across its turns.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The one message list window (null until it is first needed).
extern TMessageList* MessageList;
// The message window made for the translation files only (MessagingCreateAllForms).
extern TMessageWindow* MessageWindow;

// The account of the list window's selected folder (or, use_windows, of its selected
// message) while it is the active window; else, use_windows, of the active message window's
// message; else null. GetCurrentAccount falls back on the first account of the store (or of
// the preferences before the store is loaded).
const EmailAccount* GetCurrentAccountDo(bool use_windows);
const EmailAccount* GetCurrentAccount(bool use_windows);

// The message list window: the first registered one, else MessageList, made (centred,
// registered for translation under "c", not shown) when there is none.
TMessageList* QuillmateFindMessageListWindow();
void MessageListCreate();
// Makes the mail windows once (centred, registered for translation under their class names):
// only the run that generates the translation files calls it.
void MessagingCreateAllForms();
// Shows the message list window (OpenWindow).
void MessageListShow();
// The placement entry of a mail window, null for any other form.
WinInfo* MessagingWindowPrefsDo(TCustomForm* form);
// The list window follows the store (fills itself again, repaints its folder tree).
void MessageListFillList();
void MessageListRepaintFolders();
// The preview's presence and relative times redrawn where they moved (the facade's
// ContactsRedrawCheck while the client is on); MessageListEvery1 is the shell's one-second
// hook, which asks the facade.
void ContactsRedrawCheckDo();
void MessageListEvery1();
// Fills the table of the mail windows' calls and hands the window's global to the registry.
void MessageListInstall();

// Sets the controls of a message button panel for the message of the record (none: every
// control disabled): each enabled, the optional ones shown as the preferences say, Delete and
// Remind only for a stored message, Reply captioned "Reply >>" when it can answer all, Edit
// only in a Sent or Drafts folder, the previous and next buttons enabled when the full list
// has such a neighbour (their picture the "Alt" one when an unread neighbour exists), the
// same-user buttons and History named after the other party (History reads "All Messages" in
// the list window while the list shows that history); then the shown controls laid out left
// to right, 5 pixels apart, each sized to its caption, the hidden ones kept in their order.
// The right button on the panel or a button offers the button options. Nothing for a null
// panel.
void MessageButtonsSet(const MessageIndex* record, TWinControl* panel, bool enabled);

// Loads the picture from the program folder into the list when its size is the list's: the
// index of the added picture in *index (else -1). A picture of another size is refused with
// a report "Width/Height of %s should be %d,%d, but is %d,%d".
bool ImageListAdd(TImageList* list, AnsiString file_name, int* index);
