// The shared files window's frame (see putfile.h): the module's entry points, the window's
// controls and their translation, showing and closing, the menus, the quota caption and the
// sync status strip. The list is in sharelist.cpp.
#include "sharing/putfile.h"

#include "appearance/colorschemes.h"
#include "appearance/fixform.h"
#include "appearance/fonts.h"
#include "appearance/imageanimator.h"
#include "appearance/menudraw.h"
#include "foundation/format.h"
#include "foundation/timebind.h"
#include "lang/confirmshortcuts.h"
#include "lang/langforms.h"
#include "lang/layout.h"
#include "platform/vcl/application.h"
#include "platform/win/shell.h"
#include "prefs/store/helptexts.h"
#include "prefs/store/preferences.h"
#include "runtime/desktop.h"
#include "runtime/dialogs.h"
#include "runtime/iconcache.h"
#include "runtime/modal.h"
#include "runtime/placement.h"
#include "runtime/scheduler.h"
#include "runtime/trace.h"
#include "runtime/translate.h"
#include "runtime/version.h"
#include "runtime/watchdog.h"
#include "sharing/choosefolder.h"
#include "shell/actions.h"
#include "shell/startmodules.h"
#include "shell/startup.h"
#include "shell/windowregistry.h"
#include "shell/uploadfiles.h"
#include "sync/session.h"
#include "sync/syncstate.h"
#include "sync/syncstatuswindow.h"
#include "sync/xfilehooks.h"
#include "sync/xfilestatus.h"

#include <cmath>

// The window lives behind one global pointer, PutFile, which stays null until PutFileStart or
// PutFileCreateAllForms makes the form. PutFileModuleStart makes no window: it hangs plain
// functions into the hook tables of the sync, help and startup code, and those that need the
// window test the pointer first. The constructor builds controls and menus, translates them, binds
// the list's events and then points the list at the shared folder, an order the later steps depend
// on. Layout travels through Preferences: it is read at construction and showing and written back
// at closing. The destructor undoes the registrations and clears the pointer.
TPutFile* PutFile = nullptr;

namespace {

// Stands in wherever no usable saved width exists: without preferences, or with a saved value of
// zero or less. BuildControls also starts the panel at this width.
constexpr int kDefaultPanelWidth = 258;

// The component owner frees the panel, so callers just keep the pointer. The size is a width for
// side docking and a height otherwise.
IPanel* MakePanel(TComponent* owner, TWinControl* parent, TAlign align, int size) {
    auto* panel = new IPanel(owner);
    panel->SetParent(parent);
    panel->SetBevelOuter(bvNone);
    // Controls docked at the top stand in the order of their tops: a new one goes below those
    // made before it, as the panels are listed here.
    if (align == alTop) panel->SetTop(parent->ClientHeight());
    // A side-docked panel takes the size even when it is 0. For the others 0 means "leave the
    // height alone", which is what the alClient callers pass, since the docking sets both
    // dimensions.
    if (align == alLeft || align == alRight)
        panel->SetWidth(size);
    else if (size > 0)
        panel->SetHeight(size);
    // Set last, because docking places the panel by the top and size given above.
    panel->SetAlign(align);
    return panel;
}

// Follows the same size and docking-order rules as MakePanel, so panels and groups can be stacked
// in one parent.
IGroupBox* MakeGroup(TComponent* owner, TWinControl* parent, TAlign align, int size) {
    auto* group = new IGroupBox(owner);
    group->SetParent(parent);
    if (align == alTop) group->SetTop(parent->ClientHeight());
    if (align == alLeft || align == alRight)
        group->SetWidth(size);
    else if (size > 0)
        group->SetHeight(size);
    group->SetAlign(align);
    return group;
}

// A null picture leaves ImageName as the button made it, as for the Synchronize button, which has
// text alone.
IButton* MakeButton(TComponent* owner, TWinControl* parent, int left, int top, int width,
                    int height, const char* picture) {
    auto* button = new IButton(owner);
    button->SetParent(parent);
    button->SetBounds(left, top, width, height);
    if (picture) button->ImageName = picture;
    return button;
}

// Takes no width: captions arrive in DoLang, which lines the location links up beside their labels
// once the texts are known.
ILabel* MakeLabel(TComponent* owner, TWinControl* parent, int left, int top) {
    auto* label = new ILabel(owner);
    label->SetParent(parent);
    label->SetLeft(left);
    label->SetTop(top);
    return label;
}

// A check box laid out for the lines of its caption (wrapped when more than one).
ICheckBox* MakeCheck(TComponent* owner, TWinControl* parent, int left, int top, int width,
                     int height, int lines = 1) {
    auto* box = new ICheckBox(owner);
    box->LineCount = lines;
    box->SetParent(parent);
    box->SetBounds(left, top, width, height);
    return box;
}

// The account settings that must all be filled in for the window to be of use.
bool AccountSet() {
    // Without preferences the account counts as not set. Below, one empty value is enough to fail,
    // but the contents are not judged: a mistyped server name still counts as filled in.
    if (!Preferences) return false;
    for (const AnsiString* value :
         {&Preferences->upload_pop_server, &Preferences->upload_email,
          &Preferences->upload_smtp_server, &Preferences->upload_smtp_auth_user,
          &Preferences->upload_smtp_auth_pass})
        if (value->IsEmpty()) return false;
    return true;
}

// The sync's calls into the window.
bool WindowExists() {
    // True for a hidden window too, since PutFileStart(false) makes the form without opening it.
    return PutFile != nullptr;
}

// A status that arrives while there is no window is dropped here.
void SetXFileStatusHook(AnsiString name, AnsiString status) {
    if (PutFile) PutFile->SetXFileStatus(name, status);
}

// After a listing or a download the index holds other items: the list is read again (on
// the next pass of the loop, once however many come) besides the panel's refill.
void FillSettingsHook() {
    // The sync can finish a listing with no window made, and the two calls below go through the
    // pointer.
    if (!PutFile) return;
    PutFile->FillSettings();
    PutFile->UploadList->ScanSoon();
}

// With no window nothing is stored. DoLang ends by building the caption from the session's current
// figures, so a window made later does not depend on this call.
void RefreshQuotaCaptionHook() {
    if (PutFile) PutFile->RefreshQuotaCaption();
}

// The first parameter is the data pointer the TNotifyEvent is bound with, null here because no
// object stands behind the action.
void ViewUploads(void*, TObject*) {
    PutFileStart(true);
}

// Works without the shared files window: the dialog has no owner form, and the chosen list goes to
// UploadFiles as it was returned, an empty one included.
void UploadNew(void*, TObject*) {
    const AList<AnsiString> files =
        MyOpenDialog3(nullptr, AnsiString(), false, false, true, AnsiString(), AnsiString());
    UploadFileOptions options;
    // Cleared before the target is set, so the other options have defined values and the folder
    // chosen below is not wiped again. With no folder names known, the target stays as the
    // clearing left it.
    UploadFileOptionsClear(options);
    if (Preferences && Preferences->upload_folder_names.Count() > 0)
        options.target_folder = Preferences->upload_folder_names.Item(0);
    UploadFiles(files, options);
}

// The program's local time, through the time library when it is bound, in the list's form.
rtl_tm* ProgramLocalTime(time_t time, rtl_tm* out) {
    static_assert(sizeof(rtl_tm) == sizeof(hl_tm), "the two time records have one layout");
    // The narrowed value is compared with the original to see whether it fitted. 2147483647
    // survives the cast; 2147483648 becomes -2147483648, differs, and is converted by
    // rtl_localtime instead.
    const int32_t seconds = static_cast<int32_t>(time);
    // The time library takes 32-bit times; later ones are the run time's to convert.
    if (static_cast<time_t>(seconds) != time) return rtl_localtime(time, out);
    hl_tm fields{};
    // On failure the caller gets null and its record is left unwritten, because the conversion
    // goes to a local record first.
    if (!timelib_localtime_copy(&seconds, &fields)) return nullptr;
    // Copied field by field, by name, so the order of the fields in the two records does not
    // matter here.
    out->tm_sec = fields.tm_sec;
    out->tm_min = fields.tm_min;
    out->tm_hour = fields.tm_hour;
    out->tm_mday = fields.tm_mday;
    out->tm_mon = fields.tm_mon;
    out->tm_year = fields.tm_year;
    out->tm_wday = fields.tm_wday;
    out->tm_yday = fields.tm_yday;
    out->tm_isdst = fields.tm_isdst;
    return out;
}

// Fits the argument-free startup hook onto the action's handler, so both ways of sharing a file
// behave alike.
void ShareFilesFromStart() {
    UploadNew(nullptr, nullptr);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Entry points

void PutFileStart(bool show) {
    QM_TRACE();
    // Paired with ClearBusy at the end. A return added between the two would leave the program
    // marked busy.
    SetBusy();
    // The form is made once and then reused. After its destructor has reset the pointer, the next
    // call makes a new one.
    if (!PutFile) {
        PutFile = new TPutFile(Application);
        CentreToDesktop(PutFile);
        LangFormCreated(PutFile, TDoLangEvent(PutFile, &TPutFile::DoLang), "PutFile");
        // The variable's address is handed over, not the window, so a null written by the
        // destructor can be seen through it. The cast needs both pointer types to hold the same
        // address, so TIForm must stay the first base.
        SetModuleWindow(kPutFileWindow, reinterpret_cast<TIForm**>(&PutFile));
    }
    // Opened after placing, translating and registering, so the window first appears finished.
    // Without show it stays made but hidden.
    if (show) OpenWindow(PutFile);
    ClearBusy();
}

// Unlike PutFileStart this does not look for an existing window: one already in PutFile would lose
// its pointer. It must run while PutFile is null.
void PutFileCreateAllForms() {
    PutFile = new TPutFile(Application);
    CentreToDesktop(PutFile);
    LangFormCreated(PutFile, TDoLangEvent(PutFile, &TPutFile::DoLang), "PutFile");
    SetModuleWindow(kPutFileWindow, reinterpret_cast<TIForm**>(&PutFile));
    // The folder sharing dialog, made for its texts only (never shown: the run ends).
    auto* dialog = new TChooseFolder(Application);
    CentreToDesktop(dialog);
    LangFormCreated(dialog, TDoLangEvent(dialog, &TChooseFolder::DoLang), "ChooseFolder");
}

void PutFileCreateActions() {
    // The action names are given in English here, not passed through alang_get as the window's
    // captions are.
    QuillmateAddAction("View existing shared files", TNotifyEvent(&ViewUploads, nullptr),
                       kActionModuleFileSharing);
    QuillmateAddAction("Share file(s)", TNotifyEvent(&UploadNew, nullptr),
                       kActionModuleFileSharing);
}

// Needs no window to exist: the constructor runs SetFolderCheck itself, so one made later starts
// with the folder then in force.
void PutFilePrefsChanged() {
    if (PutFile) PutFile->SetFolderCheck();
}

AnsiString PutFileShortName() {
    // Looked up at each call rather than kept, so the text follows the language in use at that
    // moment.
    return alang_get("File Sharing");
}

AnsiString PutFileProgramName() {
    return AProgramName() + " " + PutFileShortName();
}

// Must run before the sync, help or startup code uses these hooks. It stores function addresses
// and creates no form, so it can run early and leave the window to be made on demand.
void PutFileModuleStart() {
    SharedFilesWindowHooks& window = SharedFilesWindow();
    window.window_exists = &WindowExists;
    window.set_xfile_status = &SetXFileStatusHook;
    window.fill_settings = &FillSettingsHook;
    ShareFilesStart();
    SyncWindows().refresh_quota_caption = &RefreshQuotaCaptionHook;
    HelpHooks().put_file_program_name = &PutFileProgramName;
    StartupModules& modules = StartupModuleHooks();
    modules.putfile_start = &PutFileStart;
    modules.putfile_create_actions = &PutFileCreateActions;
    modules.putfile_create_all_forms = &PutFileCreateAllForms;
    modules.putfile_share_files = &ShareFilesFromStart;
}

// ---------------------------------------------------------------------------------------------
// Construction and destruction

TPutFile::TPutFile(TComponent* owner) : TIForm(owner) {
    QM_TRACE();
    Name = "PutFile";
    // The designed border; the form's creation below makes it sizeable.
    SetBorderStyle(bsSingle);
    SetClientWidth(631);
    SetClientHeight(385);
    // Controls come first and menus second, because all that follows uses them: the list is
    // configured through UploadList, and DoLang gives captions to controls and menu items alike
    // without testing for null.
    BuildControls();
    BuildMenus();

    // The list never reads the disk: every listing, rename and opening goes through here.
    UploadList->offset_mode = true;
    // Plain functions, not methods: a scan shows the busy state from its start to its end, in the
    // same pairing as in PutFileStart.
    UploadList->OnScanStart = &SetBusy;
    UploadList->OnScanEnd = &ClearBusy;
    PreviewAnimator = std::make_unique<ImageAnimator>(Image, true);
    UploadList->SetShowColumnSortingArrows(true);
    // Columns count from 0 in the order BuildControls adds them: 1 is Size, which gets its own
    // default direction, and 0 is Name, the column sorted at the start.
    UploadList->SetDefaultSortUp(1, false);
    UploadList->SetSortColumn(0);

    DoLang(true);
    SetCaption(PutFileProgramName());
    if (Preferences) UploadList->SetColumnSettings(Preferences->putfile_headers);
    // A saved 300 gives a panel 300 wide; 0, a negative value or missing preferences give 258.
    const int width = Preferences ? Preferences->putfile_preview_width : 0;
    RightPanel->SetWidth(width > 0 ? width : kDefaultPanelWidth);

    // The list drives these buttons itself, which is why BuildControls gives Back, Forward and Up
    // no click handlers.
    UploadList->SetButtons(BackButton, ForwardButton, UpButton, Address);
    // The last three of the six columns, Status, Comment and Shared Time. Their texts and their
    // comparison come from the two extra-column handlers bound below.
    UploadList->extra_columns = 3;
    UploadList->localtime_function = &ProgramLocalTime;
    // The list's events are bound before SetFolderCheck runs below, since setting the folder can
    // start a listing that needs them.
    UploadList->OnSelectItem = TExplorerSelectEvent(this, &TPutFile::UploadListSelectItem);
    UploadList->OnGetFileList = TExplorerFileListEvent(this, &TPutFile::UploadListGetFileList);
    UploadList->OnScanFile = TExplorerScanFileEvent(this, &TPutFile::UploadListScanFile);
    UploadList->OnGetExtraColumnText =
        TExplorerExtraTextEvent(this, &TPutFile::UploadListGetExtraColumnText);
    UploadList->OnCompareExtraColumnText =
        TExplorerExtraCompareEvent(this, &TPutFile::UploadListCompareExtraColumnText);
    UploadList->OnExecute = TExplorerExecuteEvent(this, &TPutFile::UploadListExecute);
    UploadList->OnRenameEntry = TExplorerRenameEvent(this, &TPutFile::UploadListRenamed);

    // Starting from empty makes SetFolderCheck act on whatever shared folder is set. If there is
    // none, the two names are equal, it returns early, and the list gets no top folder.
    ShownSharedFolder = AnsiString();
    SetFolderCheck();

    // Registers the strip under this form, and SyncStatusRemove in the destructor takes it out by
    // the same key. The five controls must exist by now and live until that removal.
    SyncStatusAdd(this, StatusPaintBox, StatusPanel2, StatusStaticText, StatusButton);

    // What the form's creation adds: a sizeable border, the window's icon, the column
    // settings applied once more.
    GuiFormCreate(this, true);
    SetWindowIcon(Handle(), "Upload.ico");
    if (Preferences) UploadList->SetColumnSettings(Preferences->putfile_headers);
    // Dropped files, asked about at every move of the drag (sharedrop.cpp).
    DragAcceptFiles(Handle(), TRUE);
    DragAskOnMove(Handle(), TRUE);

    // Bound last, so nothing done during construction can run FormShow or FormClose on a half-made
    // window.
    OnShow = TNotifyEvent(this, &TPutFile::FormShow);
    OnClose = TCloseEvent(this, &TPutFile::FormClose);
}

TPutFile::~TPutFile() {
    QM_TRACE();
    // The window may be deleted whenever it is closed: nothing it queued may run on it later,
    // and no late list event may reach it while it goes.
    // A change not yet saved is saved now rather than lost with the window.
    ValuesSave(nullptr);
    // Taken out while the strip's controls still exist. The form frees them later, in the base
    // class destructor, and a status change in between would otherwise reach dead controls.
    SyncStatusRemove(this);
    // The list is owned by the form and outlives this body, while the members its handlers use do
    // not. Emptying the events keeps it from calling back into a partly destroyed window.
    UploadList->OnSelectItem = TExplorerSelectEvent();
    UploadList->OnGetExtraColumnText = TExplorerExtraTextEvent();
    UploadList->OnGetFileList = TExplorerFileListEvent();
    // FormShow queues one call per showing, so several may be waiting. The loop cancels until the
    // function reports that none was left.
    while (MakeCallSoonCancel(TNotifyEvent(this, &TPutFile::AfterFirstShow), this)) {
    }
    // Released here, while Image, which it was given to work on, still exists.
    PreviewAnimator.reset();
    // Cleared only if it still names this window, so deleting one form cannot drop the pointer to
    // another.
    if (PutFile == this) PutFile = nullptr;
}

void TPutFile::CreateParams(TCreateParams& params) {
    // The base class fills the parameters first; the taskbar settings are then applied on top of
    // them.
    TIForm::CreateParams(params);
    CreateParamsForTaskBarIcon(params);
}

// The order of creation is part of the layout: the top and bottom panels are docked before the
// middle one takes what is left. Inside the middle, the settings panel comes before the splitter
// and the list.
void TPutFile::BuildControls() {
    // The top: the two buttons, and the item's locations.
    ButtonPanel = MakePanel(this, this, alTop, 65);
    // The width is the button's 109 plus a margin of 4 on both sides: 4 + 109 + 4 = 117. DoLang
    // fits it again once the captions are translated.
    TopButtonPanel = MakePanel(this, ButtonPanel, alLeft, 117);
    ShareNewButton = MakeButton(this, TopButtonPanel, 4, 6, 109, 25, "FileSharingButton");
    PreferencesButton = MakeButton(this, TopButtonPanel, 4, 35, 109, 25, "PreferencesButton");
    PreferencesButton->OnClick = TNotifyEvent(this, &TPutFile::PreferencesButtonClick);
    ShareNewButton->OnClick = TNotifyEvent(this, &TPutFile::ShareNewButtonClick);
    TopRightPanel = MakeGroup(this, ButtonPanel, alClient, 0);
    WebLocationLabel = MakeLabel(this, TopRightPanel, 8, 18);
    WebLocation = MakeLabel(this, TopRightPanel, 100, 18);
    LocalLocationLabel = MakeLabel(this, TopRightPanel, 8, 38);
    LocalLocation = MakeLabel(this, TopRightPanel, 100, 38);
    // These two labels act as links. The cursor is set once here, while the colour and underline
    // are set in DoLang, where the colour scheme is looked up.
    for (ILabel* link : {WebLocation, LocalLocation})
        link->SetCursor(crHandPoint);
    WebLocation->OnClick = TNotifyEvent(this, &TPutFile::WebLocationClick);
    LocalLocation->OnClick = TNotifyEvent(this, &TPutFile::LocalLocationClick);
    WebLocation->OnMouseDown = TMouseEvent(this, &TPutFile::WebLocationMouseDown);
    LocalLocation->OnMouseDown = TMouseEvent(this, &TPutFile::LocalLocationMouseDown);

    // The status strip at the bottom.
    BottomPanel = MakePanel(this, this, alBottom, 23);
    // The whole record is kept in strip_ because DoLang needs it to fit the strip again; the
    // members below are copies of its pointers, not further controls.
    strip_ = SyncStatusStripBuild(this, BottomPanel);
    StatusPanel2 = strip_.strip;
    BottomSpacerPanel = strip_.spacer;
    StatusPanel = strip_.frame;
    StatusPaintBox = strip_.dot;
    StatusStaticText = strip_.text;
    StatusButton = strip_.button;
    StatusPanel->OnResize = TNotifyEvent(this, &TPutFile::StatusPanelResize);
    // The text takes the mouse over its own area, so it gets the same handler below; otherwise a
    // right click on the words would not count.
    StatusPanel->OnMouseUp = TMouseEvent(this, &TPutFile::StatusPanelMouseUp);
    StatusStaticText->OnMouseUp = TMouseEvent(this, &TPutFile::StatusPanelMouseUp);
    Status = new IStatusBar(this);
    Status->SetParent(BottomPanel);
    Status->SetAlign(alClient);
    for (int i = 0; i < 2; ++i) {
        TStatusPanel* panel = Status->Panels()->Add();
        panel->SetWidth(50);
        panel->SetAlignment(taRightJustify);
    }

    // The middle: the settings panel, the splitter and the list.
    IPanel3 = MakePanel(this, this, alClient, 0);
    IPanel3->OnResize = TNotifyEvent(this, &TPutFile::IPanel3Resize);
    RightPanel = MakePanel(this, IPanel3, alLeft, kDefaultPanelWidth);
    BuildSettingsPanel();
    RightPanel->SetVisible(false);
    CaptionSplitter = new TSplitter(this);
    CaptionSplitter->SetParent(IPanel3);
    CaptionSplitter->SetWidth(3);
    // Controls docked left are ordered by their left edge. Placed at the panel's width, 258, the
    // splitter docks to the right of the panel it resizes.
    CaptionSplitter->SetLeft(RightPanel->Width());
    CaptionSplitter->SetAlign(alLeft);
    CaptionSplitter->SetVisible(false);
    GroupBox1 = MakeGroup(this, IPanel3, alClient, 0);
    ListButtonPanel = MakePanel(this, GroupBox1, alTop, 29);
    // The buttons stand 4 apart: 4 + 70 + 4 = 78, 78 + 70 + 4 = 152, 152 + 60 + 4 = 216 and 216 +
    // 90 + 4 = 310, where the address field begins. DoLang lines them up again for the translated
    // captions.
    BackButton = MakeButton(this, ListButtonPanel, 4, 3, 70, 23, "BackButton");
    ForwardButton = MakeButton(this, ListButtonPanel, 78, 3, 70, 23, "ForwardButton");
    UpButton = MakeButton(this, ListButtonPanel, 152, 3, 60, 23, "UpButton");
    NewFolderButton = MakeButton(this, ListButtonPanel, 216, 3, 90, 23, "NewFolderButton");
    NewFolderButton->OnClick = TNotifyEvent(this, &TPutFile::NewFolderButtonClick);
    Address = new IEdit(this);
    Address->SetParent(ListButtonPanel);
    Address->SetBounds(310, 4, 200, 21);
    Address->SetReadOnly(true);
    Address->SetVisible(false);
    UploadList = new IExplorer(this);
    UploadList->SetParent(GroupBox1);
    UploadList->SetAlign(alClient);
    UploadList->ViewStyle = vsReport;
    UploadList->SetMultiSelect(true);
    UploadList->RowSelect = true;
    UploadList->HideSelection = false;
    UploadList->SetSortType(stData);
    // The order matters in other places: DoLang captions the columns by index from a list of its
    // own, the sort settings name columns 0 and 1, and extra_columns counts the last three. A
    // change here has to be made there too.
    const std::pair<const char*, int> columns[] = {{"Name", 130},          {"Size", 70},
                                                   {"Modified Time", 140}, {"Status", 100},
                                                   {"Comment", 150},       {"Shared Time", 140}};
    for (const auto& [caption, width] : columns) {
        TListColumn* column = UploadList->Columns()->Add();
        column->SetCaption(caption);
        column->SetWidth(width);
    }
    UploadList->OnKeyDown = TKeyEvent(this, &TPutFile::UploadListKeyDown);
    UploadList->OnMouseDown = TMouseEvent(this, &TPutFile::UploadListMouseDown);
    UploadList->OnMouseUp = TMouseEvent(this, &TPutFile::UploadListMouseUp);
    UploadList->OnMouseMove = TMouseMoveEvent(this, &TPutFile::UploadListMouseMove);

    // Component names must be unique within their owner, and that is the form for all of these.
    // The settings panel's controls are named in BuildSettingsPanel, so an entry belongs in one
    // table, not both.
    const std::pair<TComponent*, const char*> names[] = {
        {ButtonPanel, "ButtonPanel"},
        {TopButtonPanel, "TopButtonPanel"},
        {ShareNewButton, "ShareNewButton"},
        {PreferencesButton, "PreferencesButton"},
        {TopRightPanel, "TopRightPanel"},
        {WebLocationLabel, "WebLocationLabel"},
        {WebLocation, "WebLocation"},
        {LocalLocationLabel, "LocalLocationLabel"},
        {LocalLocation, "LocalLocation"},
        {IPanel3, "IPanel3"},
        {RightPanel, "RightPanel"},
        {CaptionSplitter, "CaptionSplitter"},
        {GroupBox1, "GroupBox1"},
        {ListButtonPanel, "ListButtonPanel"},
        {BackButton, "BackButton"},
        {ForwardButton, "ForwardButton"},
        {UpButton, "UpButton"},
        {NewFolderButton, "NewFolderButton"},
        {Address, "Address"},
        {UploadList, "UploadList"},
        {BottomPanel, "BottomPanel"},
        {Status, "Status"},
    };
    for (const auto& [component, name] : names)
        component->Name = name;
}

// Needs RightPanel to exist already. The folder options and the preview dock at the bottom and
// start hidden, the sync group docks at the top, and the overview takes the height that remains.
void TPutFile::BuildSettingsPanel() {
    FolderOptionsPanel = MakeGroup(this, RightPanel, alBottom, 70);
    // Two boxes of 26, one directly under the other: 16 + 26 = 42, where the second starts, and 42
    // + 26 = 68, inside the group's 70.
    FolderOption1 = MakeCheck(this, FolderOptionsPanel, 8, 16, 240, 26, 2);
    FolderOption2 = MakeCheck(this, FolderOptionsPanel, 8, 42, 240, 26, 2);
    FolderOptionsPanel->SetVisible(false);
    PreviewPanel = MakeGroup(this, RightPanel, alBottom, 150);
    ImageScrollBox = new IScrollBox(this);
    ImageScrollBox->SetParent(PreviewPanel);
    ImageScrollBox->SetAlign(alClient);
    Image = new TImage(this);
    Image->SetParent(ImageScrollBox);
    Image->SetCenter(true);
    Image->SetStretch(true);
    PreviewPanel->SetVisible(false);
    // Its three stacked panels take 24 + 93 + 50 = 167 of the 180, which leaves the rest to the
    // group's frame and SyncBottomPanel.
    SyncPanel = MakeGroup(this, RightPanel, alTop, 180);
    SyncRadioPanel = MakePanel(this, SyncPanel, alTop, 24);
    SyncParent = MakeCheck(this, SyncRadioPanel, 8, 2, 240, 20);
    SyncDownloadPanel = MakePanel(this, SyncPanel, alTop, 93);
    SyncDownload = MakeCheck(this, SyncDownloadPanel, 8, 2, 240, 44, 3);
    SyncDisableLocalMod = MakeCheck(this, SyncDownloadPanel, 8, 48, 240, 44, 3);
    SyncButtonPanel = MakePanel(this, SyncPanel, alTop, 50);
    SyncStatusLabel = MakeLabel(this, SyncButtonPanel, 8, 4);
    SyncButton = MakeButton(this, SyncButtonPanel, 8, 22, 150, 23, nullptr);
    SyncBottomPanel = MakePanel(this, SyncPanel, alClient, 0);
    OverviewPanel = MakeGroup(this, RightPanel, alClient, 0);
    CommentPanel = MakePanel(this, OverviewPanel, alBottom, 32);
    CaptionLabel = MakeLabel(this, CommentPanel, 8, 9);
    PictureCaption = new IEdit(this);
    PictureCaption->SetParent(CommentPanel);
    PictureCaption->SetBounds(70, 5, 170, 21);
    PictureCaption->SetMaxLength(300);
    PictureCaption->OnChange = TNotifyEvent(this, &TPutFile::PictureCaptionChange);
    // Both download boxes share one handler, so it has to read the two states together. Setting a
    // check box from code runs its click handler as well, so code that fills in these boxes must
    // allow for that.
    SyncDownload->OnClick = TNotifyEvent(this, &TPutFile::SyncDownloadClick);
    SyncDisableLocalMod->OnClick = TNotifyEvent(this, &TPutFile::SyncDownloadClick);
    SyncParent->OnClick = TNotifyEvent(this, &TPutFile::SyncParentClick);
    SyncButton->OnClick = TNotifyEvent(this, &TPutFile::SyncButtonClick);
    FolderOption2->OnClick = TNotifyEvent(this, &TPutFile::FolderOption2Click);
    FolderOption1->OnClick = TNotifyEvent(this, &TPutFile::FolderOption1Click);
    ImageScrollBox->OnResize = TNotifyEvent(this, &TPutFile::ImageScrollBoxResize);
    InfoText = new ZRichEdit(this);
    InfoText->SetParent(OverviewPanel);
    InfoText->SetAlign(alClient);
    InfoText->SetReadOnly(true);
    InfoText->SetScrollBars(ssVertical);
    const std::pair<TComponent*, const char*> names[] = {
        {FolderOptionsPanel, "FolderOptionsPanel"},
        {FolderOption1, "FolderOption1"},
        {FolderOption2, "FolderOption2"},
        {PreviewPanel, "PreviewPanel"},
        {ImageScrollBox, "ImageScrollBox"},
        {Image, "Image"},
        {SyncPanel, "SyncPanel"},
        {SyncRadioPanel, "SyncRadioPanel"},
        {SyncParent, "SyncParent"},
        {SyncDownloadPanel, "SyncDownloadPanel"},
        {SyncDownload, "SyncDownload"},
        {SyncDisableLocalMod, "SyncDisableLocalMod"},
        {SyncButtonPanel, "SyncButtonPanel"},
        {SyncStatusLabel, "SyncStatusLabel"},
        {SyncButton, "SyncButton"},
        {SyncBottomPanel, "SyncBottomPanel"},
        {OverviewPanel, "OverviewPanel"},
        {CommentPanel, "CommentPanel"},
        {CaptionLabel, "CaptionLabel"},
        {PictureCaption, "PictureCaption"},
        {InfoText, "InfoText"},
    };
    for (const auto& [component, name] : names)
        component->Name = name;
}

void TPutFile::BuildMenus() {
    MainMenu1 = new TMainMenu(this);
    MainMenu1->Name = "MainMenu1";
    // The form owns all the items; the parent just decides where they appear. They have no
    // captions until DoLang runs. An empty event is passed for headings that do nothing but open.
    auto add = [this](TMenuItem* parent, const char* name, TNotifyEvent click) {
        return AddNamedMenuItem(this, parent, name, click);
    };
    FileMenu = add(MainMenu1->Items(), "File1", TNotifyEvent());
    ShareFilesMenu =
        add(FileMenu, "ShareFilesMenu", TNotifyEvent(this, &TPutFile::ShareFilesMenuClick));
    ShareFilesMenu->SetShortCut(ShortCut('N', ssCtrl));
    ShareFolderMenu = add(FileMenu, "ShareFolderMenu", TNotifyEvent(this, &TPutFile::ShareFolder));
    NewFolderMenu =
        add(FileMenu, "NewFolderMenu", TNotifyEvent(this, &TPutFile::NewFolderButtonClick));
    NewFolderMenu->SetShortCut(ShortCut('N', ssCtrl | ssShift));
    ExitMenu = add(FileMenu, "Exit1", TNotifyEvent(this, &TPutFile::ExitMenuClick));
    // The heading has a handler of its own so that the ticks below it are brought up to date as
    // the menu opens.
    ViewMenu = add(MainMenu1->Items(), "View1", TNotifyEvent(this, &TPutFile::ViewMenuClick));
    PreferencesMenu =
        add(ViewMenu, "Preferences1", TNotifyEvent(this, &TPutFile::PreferencesButtonClick));
    PreferencesMenu->SetShortCut(ShortCut('P', ssCtrl));
    AdvancedMenu = add(ViewMenu, "AdvancedMenu", TNotifyEvent(this, &TPutFile::AdvancedMenuClick));
    // A caption of "-" makes the item a separator line, so DoLang must leave it alone.
    add(ViewMenu, "N1", TNotifyEvent())->SetCaption("-");
    PreviewResizeMenu = add(ViewMenu, "fs_preview_resizeMenu",
                            TNotifyEvent(this, &TPutFile::PreviewResizeMenuClick));
    HelpMenu = add(MainMenu1->Items(), "Help1", TNotifyEvent());
    ContentsMenu = add(HelpMenu, "Contents1", TNotifyEvent(this, &TPutFile::ContentsMenuClick));
    AboutMenu = add(HelpMenu, "About1", TNotifyEvent(this, &TPutFile::AboutMenuClick));
    SetMenu(MainMenu1);
}

// ---------------------------------------------------------------------------------------------
// Translation

void TPutFile::DoLang(bool) {
    QM_TRACE();
    // Nothing is touched unless a language change is due, so code that needs one of these captions
    // cannot count on a call here to have set it.
    if (!lang_do_change()) return;
    GuiAppearanceFixForm(this);
    const AnsiString program = AProgramName();

    StatusStaticText->SetCaption(alang_get("Status:"));
    StatusButton->SetCaption(alang_get("Retry"));
    status_fix_font(Status);
    SyncStatusStripFit(BottomPanel, strip_, Font());
    // The strip's texts are the session's, not the design's (nothing before it is registered).
    if (SyncStatusStripCount() > 0) SyncStatusDisplay();
    WebLocationLabel->SetCaption(alang_get("Web Location:"));
    LocalLocationLabel->SetCaption(alang_get("Local Location:"));
    ShareNewButton->SetCaption(alang_get("Share file(s) >>"));
    PreferencesButton->SetCaption(alang_get("Preferences"));
    OverviewPanel->SetCaption(alang_get("Overview"));
    InfoText->SetColor(ColorLookup(clWindow));
    FontsFixRichEdit(InfoText);
    CaptionLabel->SetCaption(alang_get("Comment:"));
    SyncPanel->SetCaption(alang_get("Synchronization"));
    SyncParent->SetHint(alang_getf(
        "Automatically download contents of this folder on any computer you use %s on",
        program.c_str()));
    SyncParent->SetCaption(alang_get("Use parent folder settings"));
    SyncStatusLabel->SetCaption(alang_get("Status"));
    SyncButton->SetCaption(alang_get("Synchronize Now"));
    // The sentence serves as both caption and hint, so it can be read whole even where the three
    // lines of the box do not hold it.
    const AnsiString download = alang_getf(
        "Automatically download contents of this folder on any computer you use %s on",
        program.c_str());
    SyncDownload->SetHint(download);
    SyncDownload->SetCaption(download);
    const AnsiString modify =
        alang_get("Prevent other computers from modifying the version of this folder on this "
                  "computer");
    SyncDisableLocalMod->SetHint(modify);
    SyncDisableLocalMod->SetCaption(modify);
    PreviewPanel->SetCaption(alang_get("Preview"));
    FolderOptionsPanel->SetCaption(alang_get("Folder Options"));
    FolderOption1->SetCaption(alang_get("Option 1"));
    FolderOption2->SetCaption(alang_get("Option 2"));
    const char* const columns[] = {"Name",   "Size",    "Modified Time",
                                   "Status", "Comment", "Shared Time"};
    // Bounded by the list's own count as well as by the six texts, so a list with fewer columns is
    // not read past its end.
    for (int i = 0; i < 6 && i < UploadList->Columns()->Count(); i++)
        UploadList->Columns()->Items(i)->SetCaption(alang_get(columns[i]));
    BackButton->SetCaption(alang_get("Back"));
    ForwardButton->SetCaption(alang_get("Forward"));
    UpButton->SetCaption(alang_get("Up"));
    NewFolderButton->SetCaption(alang_get("New folder"));

    menu_fix_font(MainMenu1);
    FileMenu->SetCaption(alang_get("&File"));
    ShareFilesMenu->SetCaption(alang_get("Share file(s)"));
    ShareFolderMenu->SetCaption(alang_get("Share folder"));
    NewFolderMenu->SetCaption(alang_get("New folder"));
    ExitMenu->SetCaption(alang_get("Exit"));
    ViewMenu->SetCaption(alang_get("&View"));
    PreferencesMenu->SetCaption(alang_get("Preferences"));
    AdvancedMenu->SetCaption(alang_get("Show advanced options"));
    PreviewResizeMenu->SetCaption(alang_get("Shrink preview images to preview pane size"));
    HelpMenu->SetCaption(alang_get("&Help"));
    ContentsMenu->SetCaption(alang_get("Contents"));
    AboutMenu->SetCaption(alang_get("About"));
    // Asking for Handle() would create the window if it had none, and the constructor calls DoLang
    // before GuiFormCreate. Hence the test first.
    if (HandleAllocated()) DrawMenuBar(Handle());

    // The sizes and positions are worked out after the captions are set, because the width of a
    // text changes with the language.
    PanelFixWidth(TopButtonPanel, true);
    ControlsAlign(BackButton, ForwardButton, UpButton, NewFolderButton, Address, nullptr);
    ControlControlAlign(CaptionLabel, PictureCaption);
    ControlFixSize(SyncButton);
    // The links are drawn on the window's ground: in the scheme's link colour where it reads
    // there (a dark scheme may keep the default dark blue).
    const TColor link = ColorHyperlinksOn(ColorWindowBackground());
    for (ILabel* location : {WebLocation, LocalLocation}) {
        // The parent's font is taken first and the colour and underline are put on it afterwards.
        // In the other order, taking the parent's font would wipe them out.
        location->ParentFont = true;
        location->Font()->SetColor(link);
        location->Font()->SetStyle(location->Font()->Style() << fsUnderline);
    }
    ControlsAlign(WebLocationLabel, WebLocation, nullptr);
    ControlsAlign(LocalLocationLabel, LocalLocation, nullptr);
    // Reaches to 3 short of the panel's right edge: with a panel of 631 and the field at 310 the
    // width is 318. Long captions can push the field past the edge, and the width is then held at
    // 0 rather than going negative.
    Address->SetWidth(std::max(0, ButtonPanel->Width() - 3 - Address->Left()));
    RefreshQuotaCaption();
}

// ---------------------------------------------------------------------------------------------
// Quota caption, help, showing and closing

void TPutFile::RefreshQuotaCaption() {
    const int64_t used = SyncQuotaCur();
    const int64_t maximum = SyncQuotaMax();
    AnsiString used_text = lib_bytes_string(used);
    AnsiString max_text = lib_bytes_string(maximum);
    // A maximum of 0 stands for no limit, and testing for it also keeps the division below from
    // dividing by zero.
    if (maximum != 0) {
        // Adding 0.5 before the floor rounds to the nearest whole: 2 of 3 gives 66.67, then 67.17,
        // shown as 67. Working in double keeps used * 100 from overflowing, and the result is not
        // capped, so 300 of 200 shows 150.
        const long long percent = static_cast<long long>(
            std::floor(static_cast<double>(used) * 100.0 / static_cast<double>(maximum) + 0.5));
        used_text = used_text + " ( " + AnsiString(std::to_string(percent)) + "%)";
    } else {
        max_text = alang_get("Unlimited");
    }
    // Stays empty while both figures are 0, so the caption shows no quota until the session has
    // something to report.
    AnsiString quota;
    if (used != 0 || maximum != 0)
        quota = alang_getf("Quota: Used=%s Maximum=%s", used_text.c_str(), max_text.c_str());
    // The default fills in only when no caption has been set; a caption already there is kept.
    if (ListCaption.IsEmpty()) ListCaption = alang_get("Quillmate Shared Files");
    GroupBox1->SetCaption(ListCaption + "     " + quota);
}

// Serves both the About menu and the first-use notice; the flag adds the sentence that announces
// the preferences window AfterFirstShow opens next.
void TPutFile::ShowHelpAbout(bool missing_account) {
    AnsiString text = HelpAboutMessage() + "\n \n" + PutFileHelpMessage();
    if (missing_account)
        text = text + "\n \n" +
               alang_getf("In order to use %s you must specify your email settings in the "
                          "following window.",
                          ProgramName());
    ShowOKMessage(this, AProgramName(), text);
}

void TPutFile::FormShow(TObject*) {
    QM_TRACE();
    SyncStatusChangedDo();
    // Applied at every showing, so a reopened window takes the column layout FormClose saved.
    if (Preferences) UploadList->SetColumnSettings(Preferences->putfile_headers);
    // Queued rather than called, so that the message box it may open does not hold up the showing
    // of the window itself.
    MakeCallSoon(TNotifyEvent(this, &TPutFile::AfterFirstShow), this);
}

// Despite its name this runs after every showing, since FormShow queues it each time. While an
// account value is missing, the notice and the preferences therefore come back whenever the window
// is shown.
void TPutFile::AfterFirstShow(TObject*) {
    QM_TRACE();
    SyncStatusChangedDo();
    if (!AccountSet()) {
        // The message comes first because its text speaks of "the following window", the
        // preferences opened on the next line.
        ShowHelpAbout(true);
        if (TIForm* prefs = QuillmatePreferencesForm()) OpenWindow(prefs);
    }
}

void TPutFile::FormClose(TObject*, TCloseAction&) {
    QM_TRACE();
    if (!Preferences) return;
    // The width is stored only while the panel is showing, so closing with it hidden keeps the
    // last width saved.
    if (RightPanel->Visible()) Preferences->putfile_preview_width = RightPanel->Width();
    Preferences->putfile_headers = UploadList->GetColumnSettings();
    Preferences->Save();
}

void TPutFile::SetFolderCheck() {
    const AnsiString shared = SyncXFileLocalDir();
    // An unchanged folder ends here, so a preferences change that does not concern it leaves the
    // user in the subfolder being viewed.
    if (shared == ShownSharedFolder) return;
    // The empty name is treated apart below because adding a separator to it would give "/", the
    // root of the disk.
    ShownSharedFolder = shared;
    // The offset names follow the top folder directly, so it ends in its separator.
    UploadList->SetTopFolder(shared.IsEmpty() ? shared : shared + "/");
    // An empty name shows the top folder itself. The subfolder open before belonged to the old
    // place and may not exist in the new one.
    UploadList->SetFolder(AnsiString());
}

// ---------------------------------------------------------------------------------------------
// Buttons, menus and the status strip

void TPutFile::PreferencesButtonClick(TObject*) {
    if (TIForm* prefs = QuillmatePreferencesForm()) OpenWindow(prefs);
}

void TPutFile::ShareFilesMenuClick(TObject* sender) {
    ShareFiles(sender);
}

void TPutFile::ExitMenuClick(TObject*) {
    Close();
}

void TPutFile::ViewMenuClick(TObject*) {
    // Missing preferences read as everything off, so the menu still opens correctly without them.
    // The resize item is offered in advanced mode alone.
    const bool advanced = Preferences && Preferences->fs_advanced_mode;
    AdvancedMenu->SetChecked(advanced);
    PreviewResizeMenu->SetChecked(Preferences && Preferences->fs_preview_resize);
    PreviewResizeMenu->SetVisible(advanced);
}

void TPutFile::AdvancedMenuClick(TObject*) {
    if (!Preferences) return;
    Preferences->fs_advanced_mode = !Preferences->fs_advanced_mode;
    Preferences->Save();
    // The selection has not changed, so the settings panel is refilled by force to follow the new
    // mode.
    FillSettingsForce();
}

void TPutFile::ContentsMenuClick(TObject*) {
    if (Preferences) HelpContents(*Preferences);
}

void TPutFile::AboutMenuClick(TObject*) {
    ShowHelpAbout(false);
}

void TPutFile::StatusPanelMouseUp(TObject*, TMouseButton button, TShiftState, int, int) {
    // Every right-button release is passed on; telling a double click from a single one is not
    // done here.
    if (button == mbRight) SyncStatusDoubleRightClick();
}

// The strip's frame follows the status text at every change of the session's state; while
// the window is hidden (it follows the items from the first listing on) the frame is painted
// when the window is shown, not at each change.
void TPutFile::StatusPanelResize(TObject*) {
    if (Visible())
        StatusPanel->Repaint();
    else
        StatusPanel->Invalidate();
}

void TPutFile::IPanel3Resize(TObject*) {
    // The handler is bound in BuildControls, before the form is sure to have a window, so a resize
    // during construction must not ask for the handle.
    if (HandleAllocated()) DrawMenuBar(Handle());
}
