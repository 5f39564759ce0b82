// The shared files window's settings panel (see putfile.h): what the selected item shows (the
// overview, its comment, its synchronisation options with "Synchronize Now", the picture
// preview, the Favorites folder's two options), the web and local location captions above the
// list, and the save of the user's changes into the index.
//
// Saving, and why it is bound to its item: a change starts a save 2 seconds after the last
// key press or click (a burst is saved once). The change is kept with the item it was made
// on (SaveItem) and with which values changed, so that the save lands on that item and writes
// only those values: selecting another item saves the changed one at once and cancels the
// delayed save, and clicking through items without changing anything writes nothing, to the
// index or to the server.
//
// The top of the shared folder has no record: its two check boxes are the preferences
// top_folder_sync and top_disable_local_mod, and its comment cannot be edited.
#include "sharing/putfile.h"

#include "appearance/fixform.h"
#include "appearance/imageanimator.h"
#include "appearance/popupmenu.h"
#include "foundation/format.h"
#include "lang/layout.h"
#include "prefs/store/helptexts.h"
#include "prefs/store/preferences.h"
#include "runtime/keyboard.h"
#include "runtime/log.h"
#include "runtime/scheduler.h"
#include "runtime/trace.h"
#include "runtime/translate.h"
#include "runtime/version.h"
#include "sync/xfilesettings.h"
#include "sync/xfilestatus.h"
#include "sync/xfilesync.h"

#include <algorithm>
#include <string>

namespace {

constexpr int kSaveSeconds = 2;

// Names compared in this file use '/', so whatever comes from the list or from XFileName goes
// through here before IsFolderName or a comparison with a special folder's name sees it.
std::string Slashed(const AnsiString& text) {
    std::string s = text.str();
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

std::string Backslashed(const std::string& text) {
    std::string s = text;
    std::replace(s.begin(), s.end(), '/', '\\');
    return s;
}

// A folder is told only by its trailing '/': "Docs/" is a folder, "a.txt" is not, and "Docs" or
// "Docs\" would be taken for a file. The empty name is the top and counts as a folder; it must be
// tested first, because back() on an empty string is undefined.
bool IsFolderName(const AnsiString& name) {
    return name.IsEmpty() || name.str().back() == '/';
}

// The item's name as the captions show it: backslashes, no trailing separator.
AnsiString DisplayName(const AnsiString& name) {
    // For example "Docs/sub/" becomes "Docs\sub\" and then "Docs\sub". The top's empty name stays
    // empty, and the caller puts its own title in place of it.
    std::string s = Backslashed(name.str());
    if (!s.empty() && s.back() == '\\') s.pop_back();
    return AnsiString(s);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Selecting an item

void TPutFile::UploadListSelectItem(AnsiString name) {
    QM_TRACE();
    PreviewPanel->SetVisible(false);
    // This has to come before anything below touches CurrentItem or the controls: ValuesSave reads
    // the comment and the boxes from the controls, which at this point still show the item being
    // left. The first selection has no earlier item to save.
    if (HadSelection) ValuesSave(nullptr);
    HadSelection = true;
    const AnsiString url = FullURL(name);
    const int selected = UploadList->GetSelectedFiles().Count();
    // A row is named relative to the folder the list shows, while the index is asked by the full
    // name: row "a.txt" with the list in "Docs" gives "Docs/a.txt".
    const AnsiString n(Slashed(XFileName(name)));
    const bool folder = IsFolderName(n);
    ListCaption = DisplayName(n);
    if (ListCaption.IsEmpty()) ListCaption = alang_get("Quillmate Shared Files");
    // The pointer refers to the text held by ListCaption, so ListCaption must not be changed until
    // the last caption below has been formatted.
    const char* caption = ListCaption.c_str();
    PreviewPanel->SetCaption(alang_getf("Preview for \"%s\"", caption));
    OverviewPanel->SetCaption(alang_getf("Information for \"%s\"", caption));
    TopRightPanel->SetCaption(alang_getf("Links for \"%s\"", caption));
    SyncPanel->SetCaption(folder ? alang_getf("Synchronization settings for folder \"%s\"", caption)
                                 : alang_getf("Synchronization settings for file \"%s\"", caption));
    RefreshQuotaCaption();
    // The local location is a path of this system, which names folders with "/".
    LocalLocation->SetCaption(XFileDiskName(n));
    WebLocation->SetCaption(url);

    const AnsiString overview = OverviewText(n, url);
    CommentPanel->SetVisible(true);
    if (!overview.IsEmpty()) {
        GuiAppearanceRichEditSetLabelText(InfoText, overview);
        InfoText->SetVisible(true);
        OverviewPanel->SetAlign(alClient);
        SyncPanel->SetAlign(alBottom);
    } else {
        GuiAppearanceRichEditSetLabelText(InfoText, AnsiString());
        InfoText->SetVisible(false);
        // With alClient the panel's height followed from the space around it; only after the
        // change to alTop can it keep the height set below. That height is the frame and caption
        // (the panel's height less its inner area) plus the 32 pixels of the comment row: a panel
        // 200 high with 180 inside would become 20 + 32 = 52.
        OverviewPanel->SetAlign(alTop);
        OverviewPanel->SetTop(0);
        // Only the comment row is left: the area inside the frame and below the caption is
        // exactly 32 pixels high.
        OverviewPanel->SetHeight(OverviewPanel->Height() - OverviewPanel->AlignRect().Height() +
                                 32);
        // Docked at the top too, below the overview (the tops give the order).
        SyncPanel->SetAlign(alTop);
        SyncPanel->SetTop(OverviewPanel->Top() + OverviewPanel->Height());
    }
    SetRightPanelVisible(true);
    // While this is above zero the change and click handlers return at once, so filling the
    // controls is not taken for the user's edit. It is a counter and not a flag because
    // FillSettings raises it again inside this section.
    ++FillingSettings;
    // From here on NoteChange ties new edits to this item. The name is kept with '/' and with a
    // folder's trailing separator, as FillSettings and the sync button's methods expect.
    CurrentItem = n;
    FillSettingsForce();
    --FillingSettings;

    const AnsiString disk = XFileDiskName(n);
    if (!folder && IsPictureFile(disk)) {
        PreviewPanel->SetVisible(true);
        PreviewAnimator->ShrinkToFit = Preferences && Preferences->fs_preview_resize;
        PreviewAnimator->SetFile(disk);
        ImageScrollBox->SetVisible(true);
    } else {
        PreviewPanel->SetVisible(false);
        PreviewAnimator->Clear();
    }
    if (!url.IsEmpty()) {
        SetStatusHint(selected >= 2 ? alang_get("Press Ctrl+C to copy the web locations")
                                    : alang_get("Press Ctrl+C to copy the web location"));
    } else {
        SetStatusHint(AnsiString());
        Status->ClickablePanel = -2;
        Status->LinkPanel = -1;
    }
}

// Returns the help text for the top and the four special folders, and an empty string for other
// items, by which the caller chooses between the two layouts. The whole name is compared, so
// "Pictures/" gets its text but "Pictures/sub/" does not.
AnsiString TPutFile::OverviewText(const AnsiString& name, const AnsiString& url) {
    const AnsiString local = XFileDiskName(name);
    if (name.IsEmpty())
        return alang_get("You can use Quillmate File Sharing to either share files with other "
                         "people over the internet, or to automatically synchronize copies of "
                         "particular files on any computer that you use Quillmate on.") +
               "\n \n" + alang_get("To start sharing files, you can either") + "\n" +
               alang_get("1) Click on the 'Share file(s)' button in this window") + "\n" +
               alang_get("2) Drag files into the list on the right") + "\n" +
               alang_get("3) Copy files (using your file manager for example) into the folder") +
               "\n" + local + "\n" + " \n" +
               alang_get("Click on any folder for more information about it.") + "\n \n" +
               alang_get("For synchronization options, choose 'Show Advanced Options' from the "
                         "'View' menu.");
    if (name == FolderNamePicturesSlash())
        return alang_get("Use this folder to share your pictures. Any image (.jpg) files in here "
                         "will automatically have small thumbnail images created on the folder "
                         "web page at") +
               "\n" + url;
    if (name == FolderNameRandomSlash())
        return alang_get("Use this folder to share files in obscure web locations so that only "
                         "users you give the web address to can find them. Files copied into "
                         "here will be automatically moved into a randomly named sub-folder.");
    if (name == FolderNamePrivateSlash())
        return alang_get("Files you place in this folder will not be accessible through web "
                         "browsers. Use it to store files that you want to be able to access "
                         "from any computer that you use Quillmate on.");
    if (name == FolderNameFavoritesSlash())
        return alang_get("Use this folder to synchronize your browser's favourites on different "
                         "computers that you use. You can optionally have your favorites appear "
                         "on a web page accessible to everyone.\n\nTo begin sharing or "
                         "synchronizing your favorites, click on one of the check boxes below.");
    return AnsiString();
}

// The positions are set only when the panel goes from hidden to visible; a call while it is
// already shown leaves the splitter where the user may have dragged it. With the panel at 0, its
// width is also the splitter's left edge.
void TPutFile::SetRightPanelVisible(bool visible) {
    const bool was = RightPanel->Visible();
    RightPanel->SetVisible(visible);
    CaptionSplitter->SetVisible(visible);
    if (visible && !was) {
        RightPanel->SetLeft(0);
        CaptionSplitter->SetLeft(RightPanel->Width());
        ControlControlAlign(CaptionLabel, PictureCaption);
    }
}

// ---------------------------------------------------------------------------------------------
// Filling

void TPutFile::FillSettingsForce() {
    // With the flags down, FillSettings reads the stored values and overwrites what the controls
    // hold, so an edit not yet saved is dropped here. That is why a selection runs ValuesSave
    // before it gets this far.
    SettingsChanged = false;
    CommentChanged = false;
    SyncChanged = false;
    FillSettings();
}

// Shows CurrentItem in the controls. It may run while an edit waits to be saved: with
// SettingsChanged set, the typed comment and the three synchronisation boxes stay as the user left
// them, and only the captions, visibility, sync button and status are refreshed.
void TPutFile::FillSettings() {
    QM_TRACE();
    ++FillingSettings;
    const AnsiString program = AProgramName();
    PictureCaption->SetMaxLength(XFILE_FIELD_MAX);
    if (SettingsChanged)
        CurrentComment = PictureCaption->Text();
    else
        PictureCaption->SetText(CurrentComment = XFileGetComment(CurrentItem));
    // The top has no record to hold a comment.
    PictureCaption->SetEnabled(!CurrentItem.IsEmpty());
    const bool folder = IsFolderName(CurrentItem);
    SyncPanel->SetVisible(Preferences && Preferences->fs_advanced_mode);
    const bool favorites = CurrentItem == FolderNameFavoritesSlash();
    FolderOptionsPanel->SetVisible(favorites);
    if (favorites) {
        FolderOption1->SetCaption(
            alang_get("Synchronize with your favorites folder on this computer"));
        FolderOption1->SetChecked(XFileUseLocalFavorties());
        FolderOption2->SetCaption(alang_get("Folder is accessible to everyone on a web page"));
        // The box is worded the other way round from the stored value: ticked means not private.
        // FolderOption2Click inverts it again when writing.
        FolderOption2->SetChecked(!XFileGetIsPrivate(CurrentItem));
    }
    SyncDownloadPanel->SetVisible(true);
    const AnsiString download =
        folder ? alang_getf("Automatically download contents of this folder on any computer you "
                            "use %s on",
                            program.c_str())
               : alang_getf("Automatically download this file any computer you use %s on",
                            program.c_str());
    const AnsiString modify =
        folder ? alang_get("Prevent other computers from modifying the version of this folder "
                           "on this computer")
               : alang_get("Prevent other computers from modifying the version of this file on "
                           "this computer");
    SyncDownload->SetCaption(download);
    SyncDownload->SetHint(download);
    SyncDisableLocalMod->SetCaption(modify);
    SyncDisableLocalMod->SetHint(modify);
    SyncRadioPanel->SetVisible(!CurrentItem.IsEmpty());
    if (!SettingsChanged) {
        // The two Saved values remember the item's own settings, so that SyncParentClick can put
        // them back when the parent folder box is unticked.
        SyncDownload->SetChecked(SavedSyncDownload = XFileGetSync(CurrentItem));
        SyncDisableLocalMod->SetChecked(SavedSyncDisableLocalMod =
                                            XFileGetDisableLocalMod(CurrentItem, -1));
        // XFileGetSync gives the setting in effect, the Value calls give the stored number: 0
        // follows the parent, 1 is on, 2 is off (as ValuesSave writes them). The box is ticked
        // only when both are 0. An item with 1 and 0 shows it unticked, and the next save of these
        // options writes a 1 or 2 for both. The top has no parent to follow.
        const bool follow = !CurrentItem.IsEmpty() && XFileGetSyncValue(CurrentItem) == 0 &&
                            XFileGetDisableLocalModValue(CurrentItem, -1) == 0;
        SyncParent->SetChecked(follow);
        SyncDownload->SetEnabled(!follow);
        SyncDisableLocalMod->SetEnabled(!follow);
    }
    SyncButton->SetCaption(SyncButtonCaption(CurrentItem));
    SyncButton->SetVisible(SyncButtonShown(CurrentItem));
    ControlFixSize(SyncButton);
    SyncStatusLabel->SetCaption(alang_get("Status") + ": " + SyncXFileGetStatus(CurrentItem));
    --FillingSettings;
}

// A file has nothing below it, so its button depends on two things: it shows when the file is out
// of step and is not downloaded automatically. A folder with a waiting file directly in it follows
// the same rule, so automatic download hides the button. A waiting file in a sub-folder shows it
// even with automatic download on.
bool TPutFile::SyncButtonShown(const AnsiString& item) {
    const bool folder = IsFolderName(item);
    // Something below not in step shows the button whatever the rest says; only otherwise are
    // the items directly in the folder looked at, a pass over the whole index for the top.
    const bool deeper = !folder || SyncXFileIsSynchronized(item, false, true);
    if (!deeper) return true;
    const bool direct = SyncXFileIsSynchronized(item, true, false);
    const bool automatic = XFileGetSync(item);
    return !(direct || automatic);
}

// The ">>" is more than decoration: SyncButtonClick looks for it in the caption to decide between
// acting at once and opening the menu, so a translation of that text has to keep it, and the other
// captions must not contain it.
AnsiString TPutFile::SyncButtonCaption(const AnsiString& item) {
    const bool folder = IsFolderName(item);
    const bool deeper = !folder || SyncXFileIsSynchronized(item, false, true);
    if (!deeper) return alang_get("Synchronize Folder Now >>");
    // An item already marked for synchronisation is offered the way back, but only while the
    // button is shown; once it is in step the plain caption returns.
    if (SyncButtonShown(item) && SyncXFileIsDoSync(item)) return alang_get("Don't Synchronize Now");
    return folder ? alang_get("Synchronize Folder Now") : alang_get("Synchronize File Now");
}

// ---------------------------------------------------------------------------------------------
// Saving

void TPutFile::ValuesSave(TObject*) {
    QM_TRACE();
    CallMeCancel(TNotifyEvent(this, &TPutFile::ValuesSave), this);
    if (!SettingsChanged) return;
    // The name comes from SaveItem but the values come from the controls, so this must run while
    // the controls still show that item.
    const AnsiString item = SaveItem;
    if (CommentChanged && !item.IsEmpty()) {
        CurrentComment = PictureCaption->Text();
        XFileSetComment(item, CurrentComment);
    }
    if (SyncChanged) {
        if (item.IsEmpty()) {
            // The top's two settings are preferences.
            if (Preferences) {
                Preferences->top_folder_sync = SyncDownload->Checked();
                Preferences->top_disable_local_mod = SyncDisableLocalMod->Checked();
                Preferences->Save();
            }
        } else {
            // Both at 0 mean "use the parent's settings". Otherwise each box is written as 1 for
            // ticked and 2 for unticked: download ticked and modification prevention unticked give
            // sync 1 and modify 2. The two are written together even if only one box was clicked.
            int sync = 0, modify = 0;
            if (!SyncParent->Checked()) {
                sync = SyncDownload->Checked() ? 1 : 2;
                modify = SyncDisableLocalMod->Checked() ? 1 : 2;
            }
            XFileSetSync(item, sync);
            XFileSetDisableLocalMod(item, modify);
        }
    }
    SettingsChanged = CommentChanged = SyncChanged = false;
}

// The first change of a burst fixes the item; later ones only add their kind, so a comment and a
// box changed within the delay are saved together. Cancelling and scheduling again restarts the
// countdown: keys at 0, 0.5 and 1 second lead to one save at about 3 seconds.
void TPutFile::NoteChange(bool comment) {
    if (!SettingsChanged) SaveItem = CurrentItem;
    SettingsChanged = true;
    (comment ? CommentChanged : SyncChanged) = true;
    CallMeCancel(TNotifyEvent(this, &TPutFile::ValuesSave), this);
    CallMeIn(TNotifyEvent(this, &TPutFile::ValuesSave), kSaveSeconds, this);
}

void TPutFile::PictureCaptionChange(TObject*) {
    if (FillingSettings > 0) return;
    NoteChange(true);
    if (!CommentPanel->Visible()) return;
    CurrentComment = PictureCaption->Text();
    // The list knows its rows by the last part of the name, without the separator: "Docs/sub/" is
    // cut to "Docs/sub" and then to "sub", while "a.txt" has no '/' left to cut at and stays
    // whole. The column follows each key at once, ahead of the delayed save.
    std::string row = Slashed(CurrentItem);
    if (!row.empty() && row.back() == '/') row.pop_back();
    const size_t cut = row.rfind('/');
    if (cut != std::string::npos) row = row.substr(cut + 1);
    UploadList->SetExtraColumnText(AnsiString(row), 1, CurrentComment);
}

void TPutFile::SyncDownloadClick(TObject*) {
    if (FillingSettings > 0) return;
    NoteChange(false);
}

void TPutFile::SyncParentClick(TObject*) {
    if (FillingSettings > 0) return;
    // Setting the two boxes below would otherwise reach their click handler as if the user had
    // clicked them.
    ++FillingSettings;
    const bool follow = SyncParent->Checked();
    SyncDownload->SetEnabled(!follow);
    SyncDisableLocalMod->SetEnabled(!follow);
    if (follow) {
        // The boxes are about to show the parent's values, so the item's own are kept here first;
        // unticking restores them, including clicks not yet saved.
        SavedSyncDownload = SyncDownload->Checked();
        SavedSyncDisableLocalMod = SyncDisableLocalMod->Checked();
        const AnsiString parent = SyncXFileParentFolder(CurrentItem);
        SyncDownload->SetChecked(XFileGetSync(parent));
        SyncDisableLocalMod->SetChecked(XFileGetDisableLocalMod(parent, -1));
    } else {
        SyncDownload->SetChecked(SavedSyncDownload);
        SyncDisableLocalMod->SetChecked(SavedSyncDisableLocalMod);
    }
    // The counter has to be lowered before the call below, which returns without noting a change
    // while it is above zero. That one call schedules the save for the whole switch.
    --FillingSettings;
    SyncDownloadClick(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Synchronise now, folder options

void TPutFile::SyncButtonDo(bool with_sub_folders, bool synchronize) {
    SyncXFileSetDoSync(CurrentItem, synchronize, with_sub_folders);
    if (!synchronize) SyncCancelAndRetry();
    // Reads the item again so that the button's caption and the status reflect the new mark.
    FillSettingsForce();
}

void TPutFile::SyncButtonClick(TObject*) {
    // Pos counts from 1 and gives 0 when the text is absent, so this branch is the button without
    // a menu. There a click switches the mark: a marked item is unmarked together with its
    // sub-folders, an unmarked one is marked by itself.
    if (SyncButton->Caption().Pos(">>") == 0) {
        if (SyncXFileIsDoSync(CurrentItem))
            SyncButtonDo(true, false);
        else
            SyncButtonDo(false, true);
        return;
    }
    // Reached when something in a sub-folder is out of step, where the user has to say how far
    // down to go. Both choices mark CurrentItem as it is when the menu entry is picked.
    PopupClear();
    PopupAddOption(alang_get("Synchronize just this folder"),
                   TNotifyEvent(this, &TPutFile::SyncButton1));
    PopupAddOption(alang_get("Synchronize this folder and sub-folders"),
                   TNotifyEvent(this, &TPutFile::SyncButton2));
    PopupShow();
}

void TPutFile::SyncButton1(TObject*) {
    SyncButtonDo(false, true);
}

void TPutFile::SyncButton2(TObject*) {
    SyncButtonDo(true, true);
}

void TPutFile::FolderOption2Click(TObject*) {
    // Filling the panel sets this box too, and the setting belongs to the Favorites folder alone.
    // Unlike the comment and the synchronisation options, the change is written at once, without
    // NoteChange and its delay.
    if (FillingSettings > 0 || CurrentItem != FolderNameFavoritesSlash()) return;
    XFileSetIsPrivate(CurrentItem, !FolderOption2->Checked());
    UploadList->SelectionChanged();
}

// ---------------------------------------------------------------------------------------------
// The location captions

void TPutFile::WebLocationClick(TObject*) {
    const AnsiString url = WebLocation->Caption();
    if (!ServerAddressMayBeOpened(url)) {
        if (!url.IsEmpty()) imsg("Web location not opened, it is no web address: %s", url.c_str());
        return;
    }
    MyShellExecute(url, false);
}

void TPutFile::LocalLocationClick(TObject*) {
    const AnsiString path = LocalLocation->Caption();
    if (!path.IsEmpty()) MyShellExecute(path, false);
}

void TPutFile::WebLocationMouseDown(TObject*, TMouseButton button, TShiftState, int, int) {
    // Only the right button opens the menu; opening the location is left to the click handler.
    if (button != mbRight) return;
    PopupClear();
    PopupAddOption(alang_get("Copy Web Location"), TNotifyEvent(this, &TPutFile::CopyWebLocation));
    PopupShow();
}

void TPutFile::LocalLocationMouseDown(TObject*, TMouseButton button, TShiftState, int, int) {
    if (button != mbRight) return;
    PopupClear();
    PopupAddOption(alang_get("Copy Local Location"),
                   TNotifyEvent(this, &TPutFile::CopyLocalLocation));
    PopupAddOption(alang_get("Change Local Location..."),
                   TNotifyEvent(this, &TPutFile::ChangeLocalLocation));
    PopupShow();
}

void TPutFile::CopyWebLocation(TObject*) {
    // Copies what the caption shows when the menu entry is picked, not when the menu was opened.
    SetClipboardText(WebLocation->Caption());
}

void TPutFile::CopyLocalLocation(TObject*) {
    SetClipboardText(LocalLocation->Caption());
}

// ---------------------------------------------------------------------------------------------
// The preview

void TPutFile::PreviewRedo() {
    // The preference is read again on each redraw, so a change made through the menu takes effect
    // on the picture already loaded, without setting the file again.
    PreviewAnimator->ShrinkToFit = Preferences && Preferences->fs_preview_resize;
    PreviewAnimator->DoImage();
}

void TPutFile::PreviewResizeMenuClick(TObject*) {
    if (!Preferences) return;
    Preferences->fs_preview_resize = !Preferences->fs_preview_resize;
    Preferences->Save();
    PreviewRedo();
}

// A picture shrunk to fit depends on the size of the pane, so it is worked out again on each
// resize. In a pane 200 wide and 300 high, a 2000 by 1000 picture becomes 200 by 100 and is placed
// at (300 - 100) / 2 = 100 from the top.
void TPutFile::ImageScrollBoxResize(TObject*) {
    PreviewRedo();
}
