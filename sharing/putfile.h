// The shared files window (TPutFile): the user's view onto the shared folder as the
// shared-file index holds it (sync/xfileindex.h), not as the disk does. Its list is an
// explorer in offset mode, so items that exist only on the server are listed like the others,
// with their state in the Status column; the list's caption carries the account's quota; the
// sync status strip sits at the bottom; a settings panel for the selected item is docked at
// the left of the list (hidden until the first selection).
//
// The window keeps no data of its own: every record it shows or changes belongs to the index
// and is reached through the index's functions; it never talks to the server. The sync calls
// it back through SharedFilesWindow() (a status change, a refill of the settings panel) and
// SyncWindows().refresh_quota_caption (a quota reply); PutFileModuleStart fills both in.
//
// There is one window per process (PutFile), made on first use by PutFileStart. Closing hides
// it and stores its panel width and column settings; the window registry deletes it once
// every window has closed (clearing PutFile), and PutFileStart makes it again, so the window
// is built to be deleted whenever it is closed: every call it queued is cancelled in its
// destructor, and its status strip leaves the sync status display.
//
// Names (see the top of sharelist.cpp): an index name uses "/" and ends a folder with "/"; the
// list's offset folder and row names use "\" and no trailing separator; a disk path comes from
// XFileDiskName.
//
// Choices, and why:
//   - A web address is percent-encoded component by component ("/" kept): names with blanks
//     (the program's own "New Folder 1"), "#", "%", "?" or bytes above 127 would otherwise
//     name another page, or none, in the browser and on the clipboard.
//   - An item lies in the pictures folder when its name is that folder's name or begins with
//     it and "/": a top folder "Pictures 2004" is another folder.
//   - Only "http://" and "https://" addresses are handed to the desktop's opener: the base
//     address may come from the server, and the opener would start anything it knows.
//   - Opening an item that is only on the server says so in the status bar; handing its
//     missing path to the desktop's opener would fail with no word to the user.
//   - "Copy web location" with no address leaves the clipboard as it was, and says so.
//   - A status push redraws only the row it names and refills the settings panel only for the
//     current item; a listing walks the index once.
//
// User-interface thread only.
#pragma once

#include "controls/ibutton.h"
#include "controls/icheckbox.h"
#include "controls/iedit.h"
#include "controls/iexplorer.h"
#include "controls/iform.h"
#include "controls/ipanel.h"
#include "controls/istatusbar.h"
#include "controls/zrichedit.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/splitter.h"
#include "runtime/alist.h"
#include "shell/uploadfiles.h"
#include "sync/syncstatuswindow.h"

#include <functional>
#include <memory>
#include <vector>

class ImageAnimator;

class TPutFile : public TIForm {
  public:
    explicit TPutFile(TComponent* owner);
    ~TPutFile() override;

    void DoLang(bool) override;

    // --- controls (published) -------------------------------------------------------------
    IPanel* ButtonPanel;
    IPanel* TopButtonPanel;
    IButton* ShareNewButton;
    IButton* PreferencesButton;
    IGroupBox* TopRightPanel;
    ILabel* WebLocationLabel;
    ILabel* WebLocation;
    ILabel* LocalLocationLabel;
    ILabel* LocalLocation;
    IPanel* IPanel3;
    IPanel* RightPanel;
    IGroupBox* OverviewPanel;
    ZRichEdit* InfoText;
    IPanel* CommentPanel;
    ILabel* CaptionLabel;
    IEdit* PictureCaption;
    IGroupBox* SyncPanel;
    IPanel* SyncRadioPanel;
    ICheckBox* SyncParent;
    IPanel* SyncDownloadPanel;
    ICheckBox* SyncDownload;
    ICheckBox* SyncDisableLocalMod;
    IPanel* SyncButtonPanel;
    IPanel* SyncBottomPanel;
    ILabel* SyncStatusLabel;
    IButton* SyncButton;
    IGroupBox* PreviewPanel;
    IScrollBox* ImageScrollBox;
    TImage* Image;
    IGroupBox* FolderOptionsPanel;
    ICheckBox* FolderOption1;
    ICheckBox* FolderOption2;
    TSplitter* CaptionSplitter;
    IGroupBox* GroupBox1;
    IPanel* ListButtonPanel;
    IButton* BackButton;
    IButton* ForwardButton;
    IButton* UpButton;
    IButton* NewFolderButton;
    IEdit* Address;
    IExplorer* UploadList;
    IPanel* BottomPanel;
    IPanel* StatusPanel2;
    IPanel* BottomSpacerPanel;
    IPanel* StatusPanel;
    TPaintBox* StatusPaintBox;
    IStaticText* StatusStaticText;
    IButton* StatusButton;
    IStatusBar* Status;
    TMainMenu* MainMenu1;
    TMenuItem* FileMenu;
    TMenuItem* ShareFilesMenu;
    TMenuItem* ShareFolderMenu;
    TMenuItem* NewFolderMenu;
    TMenuItem* ExitMenu;
    TMenuItem* ViewMenu;
    TMenuItem* PreferencesMenu;
    TMenuItem* AdvancedMenu;
    TMenuItem* PreviewResizeMenu;
    TMenuItem* HelpMenu;
    TMenuItem* ContentsMenu;
    TMenuItem* AboutMenu;

    // --- state ------------------------------------------------------------------------------
    // Where the left button went down on the list; (-1, -1) when no press is pending.
    TPoint DragStartPoint{-1, -1};
    // An item has already been shown in the settings panel.
    bool HadSelection = false;
    // The two check boxes' states remembered while "Use parent folder settings" is ticked.
    bool SavedSyncDownload = false;
    bool SavedSyncDisableLocalMod = false;
    // The local shared folder for which the list was last set up.
    AnsiString ShownSharedFolder;
    // The settings panel holds changes not yet saved.
    bool SettingsChanged = false;
    // The list's current folder accepts new sub-folders (not the random folder).
    bool NewFolderAllowed = true;
    // The base of the list's caption: the selected item's display name or the folder's title.
    AnsiString ListCaption;
    std::unique_ptr<ImageAnimator> PreviewAnimator;
    // The index name of the item shown in the settings panel ("" for the top or none).
    AnsiString CurrentItem;
    AnsiString CurrentComment;
    // Above 0 while code fills the settings panel; its change handlers then do nothing.
    int FillingSettings = 0;
    // The rows of the last listing, in its order: the row's name as the list asks for its
    // columns ("/" after a folder's), its record's name and position. The list asks for a
    // row's columns right after the listing, row by row, so the columns read the record at
    // once instead of looking its name up three times.
    struct ListedRow {
        AnsiString row;
        AnsiString record_name;
        int position;
    };
    std::vector<ListedRow> ListedRows;
    size_t ListedCursor = 0;

    // --- frame (putfile.cpp) ----------------------------------------------------------------
    // The list's caption: ListCaption (else the translated "Quillmate Shared Files"), five
    // blanks and the quota text (empty for no quota known).
    void RefreshQuotaCaption();
    // The about text and the feature's introduction over the window; with missing_account the
    // request to set the account, which the preferences window then asks for.
    void ShowHelpAbout(bool missing_account);
    void AfterFirstShow(TObject* sender = nullptr);
    // When the local shared folder moved, the list starts again at its top.
    void SetFolderCheck();

    // The item a change not yet saved was made on, and which of its values changed.
    AnsiString SaveItem;
    bool CommentChanged = false;
    bool SyncChanged = false;

    // --- the settings panel (settingspanel.cpp) -------------------------------------------
    // Fills the panel for CurrentItem, keeping changes not yet saved.
    void FillSettings();
    // Drops the changes not yet saved and fills the panel.
    void FillSettingsForce();
    void SetRightPanelVisible(bool visible);
    // The overview text of an item (the top and the four special folders have one).
    AnsiString OverviewText(const AnsiString& name, const AnsiString& url);
    // "Synchronize Now": whether the button is shown for the item, and its caption.
    bool SyncButtonShown(const AnsiString& item);
    AnsiString SyncButtonCaption(const AnsiString& item);
    // Stores the changed values into the item they were made on; the delayed save's target.
    void ValuesSave(TObject* sender);
    void PictureCaptionChange(TObject*);
    void SyncDownloadClick(TObject*);
    void SyncParentClick(TObject*);
    void SyncButtonDo(bool with_sub_folders, bool synchronize);
    void SyncButtonClick(TObject*);
    void SyncButton1(TObject*);
    void SyncButton2(TObject*);
    void FolderOption2Click(TObject*);
    // A click opens the caption: the web location only when it is an "http://" or
    // "https://" address.
    void WebLocationClick(TObject*);
    void LocalLocationClick(TObject*);
    void WebLocationMouseDown(TObject*, TMouseButton button, TShiftState, int, int);
    void LocalLocationMouseDown(TObject*, TMouseButton button, TShiftState, int, int);
    void CopyWebLocation(TObject*);
    void CopyLocalLocation(TObject*);
    void PreviewRedo();
    void PreviewResizeMenuClick(TObject*);
    void ImageScrollBoxResize(TObject*);

    // --- the list (sharelist.cpp) -------------------------------------------------------------
    AList<FileEntry> UploadListGetFileList(AnsiString folder, bool& read_disk_too);
    AnsiString UploadListGetExtraColumnText(AnsiString name, int extra_column);
    // The position of the record of a row of the last listing, when it is the row asked
    // for last or the one after it and the record is still there; -1 otherwise.
    int ListedPosition(const AnsiString& row);
    void UploadListCompareExtraColumnText(AnsiString name1, AnsiString name2, AnsiString text1,
                                          AnsiString text2, int extra_column, int& result);
    void UploadListExecute(AnsiString name);
    bool UploadListRenamed(AnsiString old_name, AnsiString new_name, bool is_folder);
    bool UploadListScanFile(AnsiString name);
    void UploadListSelectItem(AnsiString name);
    // Shows the status text in the row that stands for the index name (a row of this folder,
    // or of an expanded sub-folder); refills the settings panel when the change concerns the
    // item shown there. A row that is not shown is not touched.
    void SetXFileStatus(AnsiString name, AnsiString text);
    // The index name of a row, with backslashes (GetOffSetName).
    AnsiString XFileName(AnsiString name);
    // The disk path of a row.
    AnsiString FullName(AnsiString name);
    // The web address of a row (percent-encoded), or empty when it has none.
    AnsiString FullURL(AnsiString name);
    // Whether the name lies in the pictures folder (folder_too: the folder itself counts).
    bool IsPictures(AnsiString name, bool folder_too);
    static bool IsPictureFile(AnsiString name);
    // The disk path of the folder under a screen point (empty off the list).
    AnsiString GetOverFolder(int x, int y);
    // Selects exactly the named rows and gives the list the focus.
    void SelectFiles(AList<AnsiString> names);
    // The web addresses of the selected rows (the current folder's without a selection) on
    // the clipboard: one alone without a line end, two or more each ended by "\r\n". With no
    // address at all the clipboard is left as it was and the status bar says so.
    void CopySelectedLinksToClipboard();
    void CopyDo(TObject* sender);
    // The text shown in the status bar's second panel (the hints of the selected item).
    void SetStatusHint(AnsiString text);

    // --- deleting (delete.cpp) ----------------------------------------------------------------
    // Stops sharing the selected rows: asks once (as the two preferences say), asks about each
    // linked item whether to stop sharing only or delete its files too, moves the local copies
    // to the trash in one operation, and marks deleted the records of the items that went (or
    // were only on the server). Items the trash refused stay shared and are shown.
    void DeleteKeyPress(TObject* sender);

    // --- handlers ------------------------------------------------------------------------------
    void FormShow(TObject*);
    void FormClose(TObject*, TCloseAction& action);
    void UploadListKeyDown(TObject* sender, WORD& key, TShiftState shift);
    void UploadListMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x,
                             int y);
    void UploadListMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int x,
                           int y);
    // With the left button held and the pointer moved from the press point (at least one pixel
    // across and one down), drags the selected rows' files out of the window to the desktop's
    // drag and drop, copying; rows only on the server are not dragged.
    void UploadListMouseMove(TObject* sender, TShiftState shift, int x, int y);
    void UploadListOpen(TObject* sender);
    void UploadListDblClick(TObject* sender);
    void UploadListRename(TObject* sender);
    void PreferencesButtonClick(TObject*);
    void ShareFilesMenuClick(TObject*);

    // --- sharing (sharefiles.cpp) ---------------------------------------------------------
    // The open-file dialog's files, or the folder browser's folder, go to the folder sharing
    // dialog with the list's current folder offered first.
    void ShareFiles(TObject*);
    void ShareFolder(TObject*);
    // The pop-up of "Share file(s) >>": "Share File(s)" and "Share Folder".
    void ShareNewButtonClick(TObject*);
    // Creates the index folder ("a/b", "" for the top) in the shared folder with its missing
    // parents, and opens it in the list.
    void SetOrCreateFolder(AnsiString folder);
    // A new folder in the list's folder, named "New Folder" (translated), else with " 1",
    // " 2" ... added, recorded and given to the user to rename in place.
    void NewFolderDo();
    void NewFolderButtonClick(TObject*);
    // The share request of the window's own roads: the list's current folder first.
    UploadFileOptions CurrentFolderRequest();

    // --- local locations (locallocation.cpp) ------------------------------------------------
    // The pop-up entry: the folder watching stops, the current item is moved where the user
    // picks, and the rescan arms the watching again.
    void ChangeLocalLocation(TObject*);
    // Asks for the current item's new place and moves it there.
    void ChangeLocalLocationDo(TObject*);
    // Moves the item's local copy (old_path) to new_path: a file into that folder under its own
    // name, a folder's contents to that folder itself (merged or replaced as the user chooses
    // when a folder is there already); records the new location (not in favourites mode) only
    // when the move succeeded. False when it refused or failed, after telling the user (not for
    // a cancelled question); the item is then where it was.
    bool ChangeLocalLocationDo(AnsiString name, AnsiString old_path, bool is_folder,
                               AnsiString new_path, bool favorites);
    // The Favorites folder's "Synchronize with your favorites folder" option.
    void FolderOption1Click(TObject*);

    // --- drops (sharedrop.cpp) ------------------------------------------------------------
    // Whether the screen point lies on the enabled Up button, its edges included.
    bool OnEnabledUpButton(int x, int y);
    // The offset folder that a drop at the screen point goes into: the folder row under it,
    // the list's folder on the list elsewhere, the parent on the enabled Up button (navigate
    // then says the list opens it); on_list false and navigate false off both.
    AnsiString DropTargetOffset(int x, int y, bool& on_list, bool& navigate);
    // The effect for a drag of the paths at the screen point: DROPEFFECT_COPY where they may
    // be placed, DROPEFFECT_NONE off the list and the Up button and where an item would land
    // on or inside itself or in a folder that already holds it.
    LRESULT DropFileTarget1DragOver(const AList<AnsiString>& files, int x, int y);
    // Places dropped items (screen point): on the list or the Up button each is moved (from
    // inside the shared folder) or copied into the folder there, the list shows and selects
    // what arrived and, as the preference says, copies their addresses; elsewhere the folder
    // sharing dialog opens with them. What did not arrive is named with its reason.
    void WMDropFilesNow(AList<AnsiString> files, int x, int y);
    void WndProc(TMessage& message) override;
    void ExitMenuClick(TObject*);
    void ViewMenuClick(TObject*);
    void AdvancedMenuClick(TObject*);
    void ContentsMenuClick(TObject*);
    void AboutMenuClick(TObject*);
    void StatusPanelMouseUp(TObject*, TMouseButton button, TShiftState, int, int);
    void StatusPanelResize(TObject*);
    void IPanel3Resize(TObject*);

  protected:
    void CreateParams(TCreateParams& params) override;

  private:
    SyncStatusStripControls strip_;
    void BuildControls();
    void BuildSettingsPanel();
    void BuildMenus();
    // The right-button pop-up menu of the list.
    void ShowListPopup();
    // The offset folder with "/" for "\" ("" at the top).
    AnsiString CurrentFolderSlash();
    // A user's change: remembered with its item, saved 2 seconds after the last one.
    void NoteChange(bool comment);
};

// The one window; null until PutFileStart or PutFileCreateAllForms makes it, and again after
// the window registry deleted it.
extern TPutFile* PutFile;

// Makes sure the window exists and shows it when show is true (callers that pass false rely
// only on PutFile being set afterwards).
void PutFileStart(bool show);
// Makes the window whatever exists already, for the translation generator.
void PutFileCreateAllForms();
// Registers the module's two named actions ("View existing shared files", "Share file(s)").
void PutFileCreateActions();
// After the preferences window saved changes: the list follows a moved shared folder.
void PutFilePrefsChanged();
// The translated "File Sharing", and the program name, a blank and it (the window's caption).
AnsiString PutFileShortName();
AnsiString PutFileProgramName();
// Fills in the sync's calls into the window and the module's start-up entries; called once
// at start-up by the program's wiring.
void PutFileModuleStart();

// --- sharing chosen files (sharefiles.cpp) ------------------------------------------------------

// How a share places its items: copied into the shared folder, or recorded where they lie
// (their full path as the outside location); and the explicit sync settings every item gets
// (0 none: the items follow their folder; 1 yes, 2 no).
struct ShareChoices {
    bool copy = true;
    int sync = 0;
    int disable_local_mod = 0;
};

// What became of a share: the index names recorded (a folder's ends in "/"), the list's row
// names of the same items in the folder the list then shows (the random folder's new folder,
// a "\" and the item's name, in the random case), and each item not shared as its path, ": "
// and the reason; cancelled when the user cancelled a replace question.
struct ShareOutcome {
    AList<AnsiString> shared;
    AList<AnsiString> rows;
    AList<AnsiString> not_shared;
    bool cancelled = false;
};

// The index folder ("a/b", "" for the top) for a folder text: split on "/" and "\", without
// empty and "." parts; the translated "(No Folder)" is the top. False for a text holding ".."
// or an absolute one.
bool ShareFolderName(AnsiString text, AnsiString& folder);
// Places each item (file or folder) in the index folder (created with its parents; the random
// folder's name gives a new random folder below it): copied (merged into an existing folder;
// an existing file is replaced only after the user's Yes) or, without copy, shared from where
// it lies; records each arrived item with the explicit settings and rescans, then calls done
// with the outcome. The copies run as a share in slices (sharejob.h), so done may run later,
// from the share's timer; without copying, or when the copies end within the first slice, it
// runs before ShareFilesIn returns. An item that cannot be read or copied is held and named;
// the rest still go. A Cancel stops the share there: the later items are named as cancelled.
using ShareDone = std::function<void(const ShareOutcome& outcome)>;
void ShareFilesIn(const AList<AnsiString>& files, AnsiString folder, const ShareChoices& choices,
                  ShareDone done);
// The items not shared in one queued message (and the log); nothing when all were.
void ShowNotShared(const ShareOutcome& outcome);
// Sets the shell's upload handler: requests are queued and each opens its folder sharing
// dialog from the call-soon queue (a second copy's request arrives in a message callback,
// where no question may be asked).
void ShareFilesStart();
// Opens the queued requests' dialogs in order (the call-soon queue's entry).
void ShareFilesRunQueued(void*, TObject*);
