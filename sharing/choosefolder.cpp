// The folder sharing dialog (see choosefolder.h).
#include "sharing/choosefolder.h"

#include "appearance/fixform.h"
#include "appearance/listitems.h"
#include "foundation/dirscan.h"
#include "platform/vcl/timers.h"
#include "foundation/format.h"
#include "foundation/paths.h"
#include "foundation/valuelist.h"
#include "lang/langforms.h"
#include "lang/layout.h"
#include "platform/vcl/application.h"
#include "platform/win/input.h"
#include "prefs/store/preferences.h"
#include "runtime/iconcache.h"
#include "runtime/log.h"
#include "runtime/modal.h"
#include "runtime/placement.h"
#include "runtime/scheduler.h"
#include "runtime/trace.h"
#include "runtime/translate.h"
#include "runtime/version.h"
#include "runtime/watchdog.h"
#include "sharing/putfile.h"
#include "shell/messagequeue.h"
#include "shell/windowregistry.h"
#include "sync/syncstate.h"
#include "sync/syncstatuswindow.h"
#include "sync/xfileindex.h"
#include "sync/xfilesettings.h"
#include "sync/xfilestatus.h"

#include <algorithm>
#include <set>
#include <cctype>
#include <string>

namespace {

// The form that owns the panel frees it; the parent only shows it. A height of 0 keeps the
// control's own default, and the height is set before the alignment so that the panel is docked at
// its final size.
IPanel* MakePanel(TComponent* owner, TWinControl* parent, TAlign align, int height) {
    auto* panel = new IPanel(owner);
    panel->SetParent(parent);
    panel->SetBevelOuter(bvNone);
    if (height > 0) panel->SetHeight(height);
    panel->SetAlign(align);
    return panel;
}

IButton* MakeButton(TComponent* owner, TWinControl* parent, int left, const char* picture) {
    auto* button = new IButton(owner);
    button->SetParent(parent);
    button->SetBounds(left, 8, 75, 27);
    button->ImageName = picture;
    return button;
}

// The width comes from the parent's width at this moment, so the parent must have its size before
// the call; the anchors then keep the margin of 8 on both sides. VCL radio buttons exclude each
// other within one parent.
IRadioButton* MakeRadio(TComponent* owner, TWinControl* parent, int top, int height, int lines) {
    auto* radio = new IRadioButton(owner);
    radio->LineCount = lines;
    radio->SetParent(parent);
    radio->SetBounds(8, top, parent->Width() - 16, height);
    radio->SetAnchors(TAnchors() << akLeft << akTop << akRight);
    return radio;
}

ICheckBox* MakeCheck(TComponent* owner, TWinControl* parent, int top) {
    auto* box = new ICheckBox(owner);
    box->SetParent(parent);
    box->SetBounds(10, top, parent->Width() - 20, 17);
    box->SetAnchors(TAnchors() << akLeft << akTop << akRight);
    return box;
}

// The first of equal entries keeps its place, so the order of the calls is the order of the
// offers.
void AddOnce(AList<AnsiString>& list, const AnsiString& text) {
    for (int i = 0; i < list.Count(); ++i)
        if (list.Item(i) == text) return;
    list.Add(text);
}

bool HasJpegName(const AnsiString& path) {
    std::string lower = path.str();
    // The cast to unsigned char is needed: std::tolower is undefined for negative values, which
    // bytes above 127 would give where char is signed.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find(".jpg") != std::string::npos || lower.find(".jpeg") != std::string::npos;
}

} // namespace

// The order matters: the client size comes first because BuildControls derives widths from it, the
// controls must exist before DoLang gives them captions, and FormCreate fills them last.
TChooseFolder::TChooseFolder(TComponent* owner) : TIForm(owner) {
    QM_TRACE();
    Name = "ChooseFolder";
    // The designed border; the creation below makes it sizeable.
    SetBorderStyle(bsSingle);
    SetClientWidth(604);
    SetClientHeight(297);
    SetCaption("Choose Folder");
    // The form gets each key before the focused control does, which lets one handler serve Enter
    // and Escape for the whole dialog.
    KeyPreview = true;
    BuildControls();
    DoLang(true);
    files.Clear();
    FormCreate();
    OnShow = TNotifyEvent(this, &TChooseFolder::FormShow);
    OnClose = TCloseEvent(this, &TChooseFolder::FormClose);
    OnKeyDown = TKeyEvent(this, &TChooseFolder::UploadFolderNameKeyDown);
}

// The controls are owned by the form and go in the base classes' destructors, after this class's
// members. A change told by the folder box at that time would reach a dialog already half gone, so
// its handler is taken off first.
TChooseFolder::~TChooseFolder() {
    QM_TRACE();
    UploadFolderName->OnChange = TNotifyEvent();
}

void TChooseFolder::CreateParams(TCreateParams& params) {
    TIForm::CreateParams(params);
    CreateParamsForTaskBarIcon(params);
}

// The file list is aligned to the client area and so gets what the two bottom-aligned parts leave:
// at the designed size 297 - 38 - 177 = 82. Every control has the form as its owner, so none is
// deleted by hand.
void TChooseFolder::BuildControls() {
    ButtonPanel = MakePanel(this, this, alBottom, 38);
    ShareNowButton = MakeButton(this, ButtonPanel, 4, "OKButton");
    CancelButton = MakeButton(this, ButtonPanel, 88, "CancelButton");
    ShareNowButton->OnClick = TNotifyEvent(this, &TChooseFolder::ShareNowButtonClick);
    CancelButton->OnClick = TNotifyEvent(this, &TChooseFolder::CancelButtonClick);
    // Two radio buttons of the design that take no part in sharing; never shown.
    HiddenRadio1 = MakeRadio(this, ButtonPanel, 8, 17, 1);
    HiddenRadio2 = MakeRadio(this, ButtonPanel, 8, 17, 1);
    HiddenRadio1->SetVisible(false);
    HiddenRadio2->SetVisible(false);

    SharingOptionsBox = new IGroupBox(this);
    SharingOptionsBox->SetParent(this);
    SharingOptionsBox->SetHeight(177);
    SharingOptionsBox->SetAlign(alBottom);
    SharingOptionsPanel = new IPanel(this);
    SharingOptionsPanel->SetParent(SharingOptionsBox);
    SharingOptionsPanel->SetBevelOuter(bvNone);
    // Leaves 2 at the sides and at the bottom and 15 at the top for the group box's frame and
    // caption: a box 177 high gives a panel 160 high.
    SharingOptionsPanel->SetBounds(2, 15, SharingOptionsBox->Width() - 4,
                                   SharingOptionsBox->Height() - 17);
    SharingOptionsPanel->SetAnchors(TAnchors() << akLeft << akTop << akRight << akBottom);
    UploadFolderCaption = new ILabel(this);
    UploadFolderCaption->SetParent(SharingOptionsPanel);
    UploadFolderCaption->SetLeft(8);
    UploadFolderCaption->SetTop(8);
    UploadFolderName = new IComboBox(this);
    UploadFolderName->SetParent(SharingOptionsPanel);
    // Ends at 116 + 484 = 600, the panel's whole width when the form's client width is 604; the
    // right anchor keeps it there when the form is resized.
    UploadFolderName->SetBounds(116, 4, 484, 21);
    UploadFolderName->SetAnchors(TAnchors() << akLeft << akTop << akRight);
    UploadFolderName->SetStyle(csDropDown);
    UploadFolderName->OnChange = TNotifyEvent(this, &TChooseFolder::UploadFolderNameChange);
    Radio1 = MakeRadio(this, SharingOptionsPanel, 28, 17, 1);
    Radio2 = MakeRadio(this, SharingOptionsPanel, 48, 33, 3);
    CopyURL = MakeCheck(this, SharingOptionsPanel, 82);
    AutoSync = MakeCheck(this, SharingOptionsPanel, 106);
    PreventLocalMod = MakeCheck(this, SharingOptionsPanel, 128);

    FileListBox = new IGroupBox(this);
    FileListBox->SetParent(this);
    FileListBox->SetAlign(alClient);
    ShareList = new IListBox(this);
    ShareList->SetParent(FileListBox);
    ShareList->SetAlign(alClient);
    ShareList->SetPathEllipsis(true);

    // The two hidden radio buttons have component names that differ from their members: a search
    // by component name finds HiddenRadio1 as "RadioButton1".
    const std::pair<TComponent*, const char*> names[] = {
        {ButtonPanel, "ButtonPanel"},
        {ShareNowButton, "ShareNowButton"},
        {CancelButton, "CancelButton"},
        {HiddenRadio1, "RadioButton1"},
        {HiddenRadio2, "RadioButton2"},
        {FileListBox, "FileListBox"},
        {ShareList, "ShareList"},
        {SharingOptionsBox, "SharingOptionsBox"},
        {SharingOptionsPanel, "SharingOptionsPanel"},
        {UploadFolderCaption, "UploadFolderCaption"},
        {UploadFolderName, "UploadFolderName"},
        {Radio1, "Radio1"},
        {Radio2, "Radio2"},
        {CopyURL, "CopyURL"},
        {AutoSync, "AutoSync"},
        {PreventLocalMod, "PreventLocalMod"},
    };
    for (const auto& [component, name] : names)
        component->Name = name;
}

// The argument is ignored. Radio2 gets its general caption here; AddFiles later puts one over it
// that names the kind of the items, and a further run of DoLang brings the general one back.
void TChooseFolder::DoLang(bool) {
    QM_TRACE();
    if (!lang_do_change()) return;
    GuiAppearanceFixForm(this);
    const char* program = ProgramName();
    ShareNowButton->SetCaption(alang_get("Share Now"));
    CancelButton->SetCaption(alang_get("Cancel"));
    FileListBox->SetCaption(alang_get("You have chosen to share the following"));
    SharingOptionsBox->SetCaption(alang_get("Sharing Options"));
    UploadFolderCaption->SetCaption(alang_get("Share in this folder"));
    Radio2->SetCaption(alang_get(
        "Share from original location. Any changes you make to the original file(s) will be "
        "automatically shared and any changes you make to the shared copy from other computers "
        "will modify the original file(s)."));
    CopyURL->SetCaption(alang_get("Copy URL (shared web location) to clipboard"));
    Radio1->SetCaption(alang_getf("Share by copying into %s Shared Files", program));
    PreventLocalMod->SetCaption(
        alang_get("Prevent other computers from modifying the version on this computer"));
    AutoSync->SetCaption(alang_getf(
        "Automatically download these file(s) and folder(s) on other computers you use %s on",
        program));
    HiddenRadio1->SetCaption(alang_get("Share in this folder"));
    HiddenRadio2->SetCaption(alang_get(
        "Share in a random web address so that nobody else can guess and find the file(s)"));
    FixItemHeight(ShareList);
    FixItemHeight(UploadFolderName);
    ControlsAlign(ShareNowButton, CancelButton, nullptr);
    ControlControlAlign(UploadFolderCaption, UploadFolderName);
}

void TChooseFolder::FormCreate() {
    QM_TRACE();
    GuiFormCreate(this, true);
    SetWindowIcon(Handle(), "Upload.ico");
    // Without a language change to do, the folder box stays unfilled, no scan starts and neither
    // check state below is set.
    if (!lang_do_change()) return;
    AList<AnsiString> entries;
    if (Preferences && Preferences->upload_folder_names.Count() > 0)
        entries.Add(Preferences->upload_folder_names.Item(0));
    // The newest remembered folder may itself be "(No Folder)", as ChooseFolderOpen stores it for
    // the top; AddOnce then leaves one entry instead of two.
    AddOnce(entries, alang_get("(No Folder)"));
    // Seeds the set that FillFolderList checks, so that a remembered folder "Work" is not offered
    // again when the scan finds it.
    for (int i = 0; i < entries.Count(); ++i)
        offered_.insert(entries.Item(i).str());
    ListToCombo(entries, UploadFolderName);
    // The shared folder's folders follow in slices: a tree of thousands of folders is listed
    // between turns of the loop while the dialog is already open.
    const AnsiString shared = SyncXFileLocalDir();
    if (!shared.IsEmpty()) {
        folder_scan_ = std::make_unique<DirScanner>(shared, true, false);
        folder_timer_ = new TTimer(this);
        folder_timer_->SetInterval(1);
        folder_timer_->OnTimer = TNotifyEvent(this, &TChooseFolder::FolderTimerTick);
        folder_timer_->SetEnabled(true);
    }
    CopyURL->SetChecked(Preferences && Preferences->upload_copy_to_clipboard);
    Radio1->SetChecked(true);
}

// folders_seen_ is the position reached in the scanner's growing result: if one slice leaves 500
// entries there, the next call starts at index 500. Once the scan is done the scanner is gone, and
// further calls return true at once, as they do when there is no shared folder.
bool TChooseFolder::FillFolderList(int entries) {
    if (!folder_scan_) return true;
    const bool done = folder_scan_->Step(entries);
    const AList<DirResult>& found = folder_scan_->Result();
    // One change of the box per slice: each change hands the whole list to the box again.
    UploadFolderName->Items()->BeginUpdate();
    for (; folders_seen_ < found.Count(); ++folders_seen_) {
        const DirResult& entry = found.Item(folders_seen_);
        if (!entry.is_dir) continue;
        // Works on a copy without the trailing separators, so that "Work/" becomes "Work" and
        // matches the form kept in offered_. AnsiString counts from 1, so name[name.Length()] is
        // the last character.
        AnsiString name = entry.name;
        while (name.Length() > 0 && (name[name.Length()] == '/' || name[name.Length()] == '\\'))
            name = name.SubString(1, name.Length() - 1);
        // insert gives true in second only for a name not yet in the set. The comparison is by
        // bytes, so "Work" and "work" are two entries.
        if (offered_.insert(name.str()).second) UploadFolderName->Items()->Add(name);
    }
    UploadFolderName->Items()->EndUpdate();
    if (!done) return false;
    // `found` refers into the scanner, so the scanner may go only after the loop above.
    folder_scan_.reset();
    // The timer is switched off, not deleted, because this may be running inside its own OnTimer;
    // the form frees it.
    if (folder_timer_) folder_timer_->SetEnabled(false);
    return true;
}

// The result can be dropped because FillFolderList stops the timer itself. A tree of 10,000
// entries takes about 20 ticks of 500.
void TChooseFolder::FolderTimerTick(TObject*) {
    FillFolderList(kFolderEntriesPerTick);
}

// Appends to `files`, so a second call adds to the first, but the word in Radio2's caption is
// chosen from this call's items alone: one gives "file", several give "files", and a single folder
// among them gives "folder".
void TChooseFolder::AddFiles(AList<AnsiString> items, UploadFileOptions) {
    QM_TRACE();
    AnsiString kind = items.Count() > 1 ? alang_get("files") : alang_get("file");
    for (int i = 0; i < items.Count(); ++i) {
        files.Add(items.Item(i));
        if (LibIsDir(items.Item(i))) kind = alang_get("folder");
    }
    FillListBox();
    FillSyncCheckboxes();
    Radio2->SetCaption(alang_getf(
        "Share from original location. Any changes you make to the original %s will be "
        "automatically shared and any changes you make to the shared copy from other computers "
        "will modify the original %s.",
        kind.c_str(), kind.c_str()));
    const AnsiString text = UploadFolderName->Text();
    // Only the first item is looked at, and only an unchosen folder is replaced: with "beach.JPG"
    // first, "(No Folder)" gives way to the pictures folder while "Work" stays.
    if (files.Count() > 0 && HasJpegName(files.Item(0)) &&
        (text.IsEmpty() || text == alang_get("(No Folder)"))) {
        UploadFolderName->SetText(FolderNamePictures());
        FillSyncCheckboxes();
    }
}

void TChooseFolder::FillListBox() {
    ShareList->Items()->Clear();
    for (int i = 0; i < files.Count(); ++i)
        ShareList->Items()->Add(files.Item(i));
}

// Both the check boxes and the share take their folder from here, so the settings shown belong to
// the folder that UploadDo will use.
bool TChooseFolder::ChosenFolder(AnsiString& folder) {
    return ShareFolderName(UploadFolderName->Text(), folder);
}

// Sets both boxes afresh from the folder's settings, so ticks the user made are lost when the
// folder text changes. UploadDo relies on this starting point to see what was changed.
void TChooseFolder::FillSyncCheckboxes() {
    QM_TRACE();
    AnsiString folder;
    // A refused text shows the top's settings until it is mended.
    if (!ChosenFolder(folder)) folder = AnsiString();
    // The settings are looked up with a trailing slash, "Work/" for "Work"; the top stays an empty
    // string and must not become "/".
    const AnsiString f = folder.IsEmpty() ? folder : folder + "/";
    PreventLocalMod->SetChecked(XFileGetDisableLocalMod(f, -1));
    AutoSync->SetChecked(XFileGetSync(f));
    const bool advanced = Preferences && Preferences->fs_advanced_mode;
    PreventLocalMod->SetVisible(advanced);
    AutoSync->SetVisible(advanced);
    TControl* lowest = advanced ? static_cast<TControl*>(PreventLocalMod) : CopyURL;
    // With the designed positions the box is 82 + 17 + 15 + 5 = 119 high in the plain mode, where
    // CopyURL is lowest, and 128 + 17 + 15 + 5 = 165 in the advanced mode.
    SharingOptionsBox->SetHeight(lowest->Top() + lowest->Height() + SharingOptionsPanel->Top() + 5);
    if (Height() < 250) SetHeight(250);
    // Grows the form until the list is at least 50 high: a list of 30 gives a gap of 20, which the
    // client-aligned list takes up. The height is measured again each time, and the bound ends the
    // loop should the list not grow with the form.
    for (int i = 0; i < 100; ++i) {
        const int gap = 50 - ShareList->Height();
        if (gap <= 0) break;
        SetHeight(Height() + gap);
    }
}

// UploadDo calls this after the folder was accepted, so a refused text is not remembered.
void TChooseFolder::SavePrefs() {
    if (!Preferences) return;
    ComboToList(UploadFolderName, &Preferences->upload_folder_names);
    Preferences->upload_copy_to_clipboard = CopyURL->Checked();
}

void TChooseFolder::ShareNowButtonClick(TObject*) {
    UploadDo();
}

void TChooseFolder::CancelButtonClick(TObject*) {
    QuillCloseWindow(this);
}

// The share's end may be told before ShareFilesIn returns or in a later turn of the loop;
// closed_by_share_ carries the first case out to the return value.
bool TChooseFolder::UploadDo() {
    QM_TRACE();
    // One share per dialog at a time; its end decides whether the dialog closes.
    if (sharing_) return false;
    AnsiString folder;
    if (!ChosenFolder(folder)) {
        const AnsiString text = UploadFolderName->Text();
        emsg("Share: refused the folder \"%s\"", text.c_str());
        // Queued: a request shared at once gets here from the call-soon queue's timer, where
        // no window may wait for a click.
        QuillmateAddOKMessage(
            AProgramName(),
            alang_get("Nothing was shared: the folder must lie inside the shared folder:") + "\n" +
                text);
        MySetFocus(UploadFolderName);
        return false;
    }
    // Each way out below must call ClearBusy.
    SetBusy();
    SavePrefs();
    PutFileStart(false);
    if (!PutFile) {
        ClearBusy();
        return false;
    }
    PutFile->SetOrCreateFolder(folder);
    const AnsiString target = folder.IsEmpty() ? folder : folder + "/";
    ShareChoices choices;
    choices.copy = Radio1->Checked();
    // Only a setting that differs from the folder's present one is handed on, 1 for on and 2 for
    // off; otherwise the field keeps its default. For example, AutoSync ticked where the folder
    // does not sync gives 1. Hidden boxes are passed over, since the user could not have changed
    // them.
    if (PreventLocalMod->Visible() &&
        PreventLocalMod->Checked() != XFileGetDisableLocalMod(target, -1))
        choices.disable_local_mod = PreventLocalMod->Checked() ? 1 : 2;
    if (AutoSync->Visible() && AutoSync->Checked() != XFileGetSync(target))
        choices.sync = AutoSync->Checked() ? 1 : 2;
    // Set before the share starts: its end may come inside the call, and setting sharing_
    // afterwards would leave the dialog refusing every later share.
    sharing_ = true;
    closed_by_share_ = false;
    ShareNowButton->SetEnabled(false);
    // Read now and captured by value, because the check box may no longer exist when the share
    // ends.
    const bool copy_url = CopyURL->Checked();
    std::weak_ptr<bool> alive = alive_;
    // `this` may dangle when the callback runs, so any use of the dialog's members must stay below
    // the check of `alive`. PutFile is tested again because that window may have gone meanwhile.
    ShareFilesIn(files, folder, choices, [this, alive, copy_url](const ShareOutcome& outcome) {
        if (PutFile && outcome.shared.Count() > 0) {
            // The folder is listed again before the selection so that the new rows are there to
            // select, and the links are copied last because they come from the selection.
            PutFile->UploadList->ScanFolder(false);
            PutFile->SelectFiles(outcome.rows);
            if (copy_url) PutFile->CopySelectedLinksToClipboard();
        }
        ShowNotShared(outcome);
        // The dialog may have been closed while its share ran; the share went on without it.
        if (alive.expired()) return;
        sharing_ = false;
        ShareNowButton->SetEnabled(true);
        if (outcome.cancelled || outcome.shared.Count() == 0) {
            // The names shown stay the items' paths, so that "Share Now" can run again.
            return;
        }
        files = outcome.rows;
        ShowSyncStatus();
        closed_by_share_ = true;
        QuillCloseWindow(this);
    });
    ClearBusy();
    // False also while the share is still running; its callback then closes the dialog later.
    return closed_by_share_;
}

void TChooseFolder::UploadFolderNameKeyDown(TObject*, WORD& key, TShiftState shift) {
    // Combinations with Alt or Ctrl pass on to the focused control. For the keys handled below,
    // key is set to 0 so that the control does not act on them too.
    if (shift & (ssAlt | ssCtrl)) return;
    if (key == VK_ESCAPE) {
        key = 0;
        QuillCloseWindow(this);
        return;
    }
    if (key == VK_RETURN) {
        key = 0;
        // The form sees the key first; the control it is meant for is the focused one.
        if (CancelButton->Focused() || ActiveControl == CancelButton)
            QuillCloseWindow(this);
        else
            UploadDo();
    }
}

void TChooseFolder::UploadFolderNameChange(TObject*) {
    FillSyncCheckboxes();
}

void TChooseFolder::FormShow(TObject*) {
    QM_TRACE();
    SyncStatusChangedDo();
    MySetFocus(UploadFolderName);
    FillSyncCheckboxes();
}

// The dialog is not deleted on the spot because its own methods may still be running: UploadDo
// reads closed_by_share_ after the close. deleting_ keeps a second close from asking for the
// deletion twice.
void TChooseFolder::FormClose(TObject*, TCloseAction&) {
    QM_TRACE();
    if (deleting_) return;
    deleting_ = true;
    DeleteSoon(this);
}

// The requested folder travels through the preferences: it replaces the remembered folders before
// the dialog is made, because FormCreate offers their first entry.
void ChooseFolderOpen(const AList<AnsiString>& items, const UploadFileOptions& options) {
    QM_TRACE();
    if (items.Count() == 0) return;
    PutFileStart(false);
    if (Preferences && !options.target_folder.IsEmpty()) {
        // "-folder=" alone, or a folder of only separators and ".", is the top.
        AnsiString folder;
        // True only for a folder that was accepted and came out empty, such as "./". A refused one
        // such as "../x" is stored as given, so that UploadDo refuses it with its message instead
        // of sharing into the top.
        const bool top = ShareFolderName(options.target_folder, folder) && folder.IsEmpty();
        Preferences->upload_folder_names.Clear();
        Preferences->upload_folder_names.Add(top ? alang_get("(No Folder)")
                                                 : options.target_folder);
    }
    auto* dialog = new TChooseFolder(nullptr);
    dialog->AddFiles(items, options);
    OpenWindow(dialog);
    // The items must already be in the dialog here. The share may close the dialog within this
    // call, so nothing should use `dialog` afterwards.
    if (options.share_at_once) dialog->ShareNowButtonClick(nullptr);
}
