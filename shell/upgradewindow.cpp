// The upgrade window (see upgradewindow.h).
#include "shell/upgradewindow.h"

#include "appearance/applyappearance.h"
#include "appearance/fixform.h"
#include "appearance/fonts.h"
#include "appearance/listitems.h"
#include "foundation/fileops.h"
#include "foundation/filetext.h"
#include "foundation/format.h"
#include "foundation/paths.h"
#include "lang/langforms.h"
#include "lang/layout.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/files.h"
#include "platform/win/files.h"
#include "platform/win/handover.h"
#include "platform/win/process.h"
#include "platform/win/trust.h"
#include "runtime/iconcache.h"
#include "runtime/log.h"
#include "runtime/modal.h"
#include "runtime/trace.h"
#include "runtime/translate.h"
#include "runtime/version.h"
#include "shell/installcore.h"
#include "shell/installmanifest.h"
#include "shell/prefshooks.h"
#include "shell/upgradeoffer.h"
#include "shell/upgradesession.h"
#include "shell/windowregistry.h"

#include <algorithm>
#include <ctime>
#include <string>
#include <utility>

#ifndef QM_UPGRADE_PUBLIC_KEY
// The key's base64 body without the PEM header and footer, which PublicKey adds. A build may
// define it beforehand.
#define QM_UPGRADE_PUBLIC_KEY ""
#endif

// Null until UpgradeWindowCreate makes the window; PopUpgradeDo and the reply callbacks test it
// before each use.
TUpgrade* Upgrade = nullptr;

// Reminder delays in ascending order, from one minute to 1209600 seconds (14 days).
// RemindButtonClick takes the first entry as the shortest, so the order must be kept.
const int kRemindSeconds[] = {60,    300,   600,   900,   1200,  1800,   3600,   7200,   10800,
                              14400, 18000, 21600, 43200, 86400, 172800, 259200, 604800, 1209600};
const int kRemindCount = sizeof kRemindSeconds / sizeof kRemindSeconds[0];

namespace {

// Client height without the options. With the options panel at its created height of 113,
// SizeToMainPanel makes the window 253 high.
constexpr int kMainPanelHeight = 140;

std::string& PublicKey() {
    static std::string key = [] {
        const std::string body = QM_UPGRADE_PUBLIC_KEY;
        // Without a body the key stays empty instead of becoming a header and footer around
        // nothing, because UpgradesOff recognises a missing key by the empty string.
        if (body.empty()) return std::string();
        return "-----BEGIN PUBLIC KEY-----\n" + body + "\n-----END PUBLIC KEY-----\n";
    }();
    return key;
}

// Run by SpawnUpdate before the process ends; null means there is nothing to write.
void (*pending_saves_writer)() = nullptr;

// The file-name part of a download name (after its last '/' or '\'); empty when that part
// cannot name a file of the "Upgrade" folder (empty, or beginning with '.').
AnsiString DownloadFilePart(const AnsiString& name) {
    const int last = LastPos(name, '/', '\\');
    AnsiString part = last > 0 ? name.SubString(last + 1, name.Length()) : name;
    // The name comes from the server: "v2/setup.exe" gives "setup.exe", while "v2/" and "v2/.."
    // give an empty string, which GetRefSuccess treats as a failed reply.
    if (part.IsEmpty() || part[1] == '.') return "";
    return part;
}

IButton* MakeButton(TComponent* owner, TWinControl* parent, int left, int width,
                    const char* image) {
    auto* button = new IButton(owner);
    button->SetParent(parent);
    button->SetBounds(left, 4, width, 25);
    button->ImageName = image;
    return button;
}

ICheckBox* MakeCheck(TComponent* owner, TWinControl* parent, int top) {
    auto* box = new ICheckBox(owner);
    box->SetParent(parent);
    box->SetBounds(8, top, 440, 17);
    // Anchored on both sides so that the box follows the panel when SetButtonStatus widens the
    // window.
    box->SetAnchors(TAnchors() << akLeft << akTop << akRight);
    return box;
}

ILabel* MakeLabel(TComponent* owner, TWinControl* parent, int left, int top) {
    auto* label = new ILabel(owner);
    label->SetParent(parent);
    label->SetLeft(left);
    label->SetTop(top);
    return label;
}

} // namespace

std::string UpgradePublicKey() {
    return PublicKey();
}

// Takes the complete PEM text, header and footer included, unlike the macro. An empty string makes
// UpgradesOff refuse downloads and installs.
void SetUpgradePublicKey(const std::string& pem) {
    PublicKey() = pem;
}

void SetPendingSavesWriter(void (*writer)()) {
    pending_saves_writer = writer;
}

// Builds the controls in code, with the options hidden. The order at the end matters: names first,
// then the design texts, then the appearance and size, and DoLang last, since it aligns and
// measures controls that must already exist.
TUpgrade::TUpgrade(TComponent* owner) : TIForm(owner) {
    SetBorderStyle(bsSingle);
    SetClientWidth(455);
    SetClientHeight(235);
    OptionsPanel = LayoutPanel(this, this, alBottom, 113);
    OptionsPanel->Hide();
    MainPanel = LayoutPanel(this, this, alClient, kMainPanelHeight);
    ButtonPanel = LayoutPanel(this, MainPanel, alBottom, 35);
    ProgressPanel = LayoutPanel(this, MainPanel, alBottom, 22);
    MessagePanel = LayoutPanel(this, MainPanel, alClient, 80);
    Message = new ZRichEdit(this);
    Message->SetParent(MessagePanel);
    Message->SetAlign(alClient);
    Message->SetReadOnly(true);
    Message->SetScrollBars(ssNone);
    Message->SetTransparent(true);
    ProgressLabel = MakeLabel(this, ProgressPanel, 6, 2);
    UpgradeButton = MakeButton(this, ButtonPanel, 4, 75, "OKButton");
    RemindButton = MakeButton(this, ButtonPanel, 84, 75, "RemindButton");
    NoButton = MakeButton(this, ButtonPanel, 164, 105, "CancelButton");
    OptionsButton = MakeButton(this, ButtonPanel, 276, 145, "NextButton");
    OptionsButton->ImageAlignRight = true;
    notify_release = MakeCheck(this, OptionsPanel, 2);
    notify_beta = MakeCheck(this, OptionsPanel, 22);
    ILabel1 = MakeLabel(this, OptionsPanel, 8, 42);
    auto_download = MakeCheck(this, OptionsPanel, 64);
    AfterLabel = MakeLabel(this, OptionsPanel, 8, 86);
    AfterDownloadCombo = new IComboBox(this);
    AfterDownloadCombo->SetParent(OptionsPanel);
    AfterDownloadCombo->SetStyle(csDropDownList);
    AfterDownloadCombo->SetBounds(102, 82, 200, 21);

    // The window and its controls carry their field names, as the window's design gives them
    // (the phrase generator names the controls of its routine and the button pictures so).
    Name = "Upgrade";
    const std::pair<TComponent*, const char*> names[] = {
        {MainPanel, "MainPanel"},
        {MessagePanel, "MessagePanel"},
        {Message, "Message"},
        {ProgressPanel, "ProgressPanel"},
        {ProgressLabel, "ProgressLabel"},
        {ButtonPanel, "ButtonPanel"},
        {UpgradeButton, "UpgradeButton"},
        {RemindButton, "RemindButton"},
        {NoButton, "NoButton"},
        {OptionsButton, "OptionsButton"},
        {OptionsPanel, "OptionsPanel"},
        {notify_release, "notify_release"},
        {notify_beta, "notify_beta"},
        {ILabel1, "ILabel1"},
        {auto_download, "auto_download"},
        {AfterLabel, "AfterLabel"},
        {AfterDownloadCombo, "AfterDownloadCombo"},
    };
    for (const auto& [control, name] : names)
        control->Name = name;

    UpgradeButton->OnClick = TNotifyEvent(this, &TUpgrade::UpgradeButtonClick);
    RemindButton->OnClick = TNotifyEvent(this, &TUpgrade::RemindButtonClick);
    NoButton->OnClick = TNotifyEvent(this, &TUpgrade::NoButtonClick);
    OptionsButton->OnClick = TNotifyEvent(this, &TUpgrade::OptionsButtonClick);
    OnActivate = TNotifyEvent(this, &TUpgrade::FormActivate);
    OnShow = TNotifyEvent(this, &TUpgrade::FormShow);

    // The design texts, which the window keeps when translation is off (DoLang then changes
    // nothing).
    SetTexts();
    GuiFormCreate(this, true);
    SetWindowIcon(Handle(), "Main.ico");
    SizeToMainPanel();
    DoLang(true);
}

// Sets the resting captions. Those of UpgradeButton, OptionsButton and ProgressLabel depend on the
// state, so DoLang follows this with SetButtonStatus and SetMessage, which put the current ones
// back.
void TUpgrade::SetTexts() {
    AfterLabel->SetCaption(alang_get("After downloading"));
    ILabel1->SetCaption(alang_get("(Beta versions are newer but more likely to contain bugs than "
                                  "a standard release version)"));
    notify_release->SetCaption(alang_get("Notify about new release versions in future"));
    notify_beta->SetCaption(alang_get("Notify about new beta versions in future"));
    auto_download->SetCaption(alang_get("Automatically download new versions"));
    UpgradeButton->SetCaption(alang_get("Upgrade"));
    RemindButton->SetCaption(alang_get("Remind >>"));
    NoButton->SetCaption(alang_get("Don't Upgrade"));
    OptionsButton->SetCaption(alang_get("Show Upgrade Options"));
    ProgressLabel->SetCaption(alang_get("Download Status:"));
}

void TUpgrade::SizeToMainPanel() {
    const int options = OptionsPanel->Visible() ? OptionsPanel->Height() : 0;
    SetClientHeight(kMainPanelHeight + options);
}

void TUpgrade::DoLang(bool) {
    QM_TRACE();
    if (!lang_do_change()) return;
    GuiAppearanceFixForm(this);
    SetTexts();
    FixItemHeight(AfterDownloadCombo);
    FontsFixRichEdit(Message);
    SetCaption();
    ControlsAlign(UpgradeButton, RemindButton, NoButton, nullptr);
    // The items are rebuilt in the current language, which loses the selection, so it is set again
    // from the preferences once the items exist.
    AfterDownloadCombo->Items()->Clear();
    AfterDownloadCombo->Items()->Add(alang_get("Notify me"));
    AfterDownloadCombo->Items()->Add(alang_get("Upgrade immediately"));
    // A stored value outside the two items is brought into range: 5 selects 1 and -1 selects 0.
    AfterDownloadCombo->SetItemIndex(std::clamp(UpgradePreferences().upgrade_after_download, 0, 1));
    ControlFixSize(AfterDownloadCombo);
    ControlsAlign(AfterLabel, AfterDownloadCombo, nullptr);
    // SetTexts has just overwritten the state's captions; button_status and status_text hold what
    // is needed to restore them.
    SetButtonStatus(button_status);
    SetMessage(status_text);
}

// Loads an offer into the window without showing it. If the name is not known yet, version with an
// empty download_name is the request that PopUpgradeDo picks up at the scheduler's next pass.
void TUpgrade::UpgradeBegin(bool beta) {
    QM_TRACE();
    // A running download keeps its version and name; replacing them here would save the arriving
    // bytes under another offer's file name.
    if (downloading) return;
    is_beta = beta;
    downloaded = false;
    downloading = false;
    from_preferences = false;
    fetching_signature = false;
    const UpgradeSettings& s = UpgradePreferences();
    notify_release->SetChecked(s.notify_new_versions);
    notify_beta->SetChecked(s.notify_new_beta_versions);
    auto_download->SetChecked(s.upgrade_auto_download);
    version = beta ? s.upgrade_latest_beta : s.upgrade_latest_release;
    // A name learned earlier in this run is reused, which spares the server request. GetRefSuccess
    // then also notices files that are already on disk.
    auto known = download_names.find(version.str());
    download_name = known == download_names.end() ? "" : known->second.c_str();
    if (!download_name.IsEmpty())
        GetRefSuccess(version, download_name);
    else
        SetButtonStatus(0);
}

// Shows the prepared offer and ends the notification. The scheduler is run at the end so that a
// name still missing is asked for now.
void TUpgrade::Clicked() {
    QM_TRACE();
    notifying = false;
    const UpgradeSettings& s = UpgradePreferences();
    const AnsiString kind = alang_get(is_beta ? "beta" : "release");
    const AnsiString shown = is_beta ? s.upgrade_latest_beta : s.upgrade_latest_release;
    const AnsiString question = alang_getf(
        "There is a new %s version (%s) of %s available. You are currently using version %s. "
        "Would you like to upgrade to the new version?",
        kind.c_str(), shown.c_str(), ProgramName(), ProgramVersion());
    GuiAppearanceRichEditSetLabelText(Message, "\n \n" + question + " \n");
    DoLang(false);
    OpenWindow(this);
    UpgradeRunScheduler();
}

// One button with three meanings, matching the captions of SetButtonStatus: cancel a running
// download, install a finished one, or download and then install.
void TUpgrade::UpgradeButtonClick(TObject*) {
    QM_TRACE();
    from_preferences = false;
    SavePrefs();
    if (downloading) {
        // Cleared so that a download finished later does not install itself on the strength of the
        // cancelled click.
        upgrade_when_downloaded = false;
        CancelDownload();
    } else if (downloaded) {
        StartUpgrade();
    } else {
        // Set before the download starts, because AfterDownload reads it to decide whether to go
        // straight on to StartUpgrade.
        upgrade_when_downloaded = true;
        StartDownload();
    }
}

// The refusal must be stored before the new check, or the same version would be offered again. The
// check can then bring up the other kind, for example the release after a declined beta.
void TUpgrade::NoButtonClick(TObject*) {
    QM_TRACE();
    DontUpgrade();
    QuillCloseWindow(this);
    QuillmateUpgradeAskCheck();
}

// Beta and release refusals are kept apart. After declining 1.5, versions 1.5 and 1.4 of that kind
// are no longer offered, but 1.6 is.
void TUpgrade::DontUpgrade() {
    QM_TRACE();
    UpgradeSettings& s = UpgradePreferences();
    (is_beta ? s.upgrade_notified_about_beta : s.upgrade_notified_about) = version;
    SavePreferences();
}

void TUpgrade::RemindButtonClick(TObject*) {
    QM_TRACE();
    // The durations menu needs the class library's pop-up menus; until they exist the
    // shortest reminder is taken.
    RemindDo(kRemindSeconds[0]);
}

void TUpgrade::RemindDo(int seconds) {
    QM_TRACE();
    // Widened to 64 bits before adding. At time 1000 with 60 seconds, UpgradeOfferAt offers
    // neither kind until 1060.
    UpgradePreferences().upgrade_dont_notify_before = static_cast<long long>(rtl_time()) + seconds;
    SavePreferences();
    QuillCloseWindow(this);
}

void TUpgrade::SavePrefs() {
    QM_TRACE();
    UpgradeSettings& s = UpgradePreferences();
    s.notify_new_versions = notify_release->Checked();
    s.notify_new_beta_versions = notify_beta->Checked();
    s.upgrade_auto_download = auto_download->Checked();
    // A list without a selection gives -1, which is stored as 0, notify the user.
    s.upgrade_after_download = std::max(0, AfterDownloadCombo->ItemIndex());
    SavePreferences();
}

void TUpgrade::OptionsButtonClick(TObject*) {
    QM_TRACE();
    OptionsPanel->SetVisible(!OptionsPanel->Visible());
    SizeToMainPanel();
    // The status is unchanged, but SetButtonStatus also picks the arrow and the caption of
    // OptionsButton from the panel's visibility.
    SetButtonStatus(button_status);
}

// The status is 0 when a download can start, 1 when the files are ready and 2 while downloading.
// It is kept in button_status so that DoLang can apply it again.
void TUpgrade::SetButtonStatus(int status) {
    QM_TRACE();
    button_status = status;
    // While a download runs, the offer can be neither postponed nor declined; the main button then
    // cancels.
    RemindButton->SetVisible(status != 2);
    NoButton->SetVisible(status != 2);
    static const char* const kCaptions[] = {"Download and Upgrade", "Upgrade", "Cancel"};
    UpgradeButton->SetCaption(alang_get(kCaptions[std::clamp(status, 0, 2)]));
    OptionsButton->ImageName = OptionsPanel->Visible() ? "PreviousButton" : "NextButton";
    OptionsButton->SetCaption(alang_get(OptionsPanel->Visible() ? "Hide Options" : "Show Options"));
    // Loads the picture of the new image name.
    ApplyAppearance(OptionsButton);
    ControlsAlign(UpgradeButton, RemindButton, NoButton, OptionsButton, nullptr);
    ButtonPanel->Repaint();
    // Measured after the buttons are aligned, since translated captions move them. A button at 320
    // that is 145 wide needs 470, so a client width of 455 grows; it is not shrunk again.
    const int needed = OptionsButton->Left() + OptionsButton->Width() + 5;
    if (needed > ClientWidth()) SetClientWidth(needed);
}

void TUpgrade::SetMessage(AnsiString text) {
    // The bare text is kept without its heading, so DoLang can show it again under a heading in
    // the new language.
    status_text = text;
    const AnsiString shown = alang_get("Download Status:") + " " + text;
    if (ProgressLabel->Caption() != shown) ProgressLabel->SetCaption(shown);
}

void TUpgrade::SetProgressMessage(AnsiString text) {
    QM_TRACE();
    // With a name known and no download running, the line holds a result such as "Ready to
    // download", which the session's messages must not overwrite. While the name is still being
    // asked for, they are let through.
    if (!downloading && !download_name.IsEmpty()) return;
    const AnsiString head = text.Length() > 999 ? text.SubString(1, 999) : text;
    const int blank = head.Pos(" ");
    // A leading bracketed part goes into the window title: "[45%] Downloading" has its blank at 6,
    // so the title becomes "[45%] Upgrade". The 999-character cut affects the title alone;
    // SetMessage gets the whole text.
    if (SyncIsUpgrading() && head.Length() && head[1] == '[' && blank > 0)
        TIForm::SetCaption(head.SubString(1, blank - 1) + " " + alang_get("Upgrade"));
    SetMessage(text);
}

void TUpgrade::SetCaption() {
    // Removes the progress part that SetProgressMessage put in the title. The class is named
    // because this method hides the base class's SetCaption.
    TIForm::SetCaption(alang_get("Upgrade"));
}

void TUpgrade::SetNotifying(bool on) {
    QM_TRACE();
    // Turning it on has no effect while the window is active, as the user is already looking at
    // it; FormActivate and Clicked turn it off.
    if (!on)
        notifying = false;
    else if (!Active())
        notifying = true;
}

void TUpgrade::FormActivate(TObject*) {
    notifying = false;
}

void TUpgrade::FormShow(TObject*) {
    QM_TRACE();
    MySetFocus(UpgradeButton);
}

// Takes a name from the server or from download_names and picks the next step: go on with files
// already on disk, download by itself, or notify the user and wait.
void TUpgrade::GetRefSuccess(AnsiString for_version, AnsiString name) {
    QM_TRACE();
    // Checked before anything is stored, so an unusable name reaches neither download_name nor the
    // remembered names.
    if (DownloadFilePart(name).IsEmpty()) {
        GetRefFailed(name);
        return;
    }
    download_name = name;
    download_names[for_version.str()] = name.str();
    SetMessage(alang_get("Ready to download"));
    const UpgradeSettings& s = UpgradePreferences();
    // Both files must be there: an installer whose signature did not arrive is not taken as
    // complete. Only their presence is tested here; the signature is checked in StartUpgrade.
    if (lib_is_file(FName().c_str()) && lib_is_file(SignatureName().c_str()))
        AfterDownload();
    else if (!s.upgrade_auto_download || from_preferences)
        SetNotifying(true);
    else
        StartDownload();
}

void TUpgrade::GetRefFailed(AnsiString reply) {
    QM_TRACE();
    SetMessage(alang_getf("Ready to prepare for download (%s)", reply.c_str()));
    SetNotifying(true);
}

// Not a plain test: without a key it also ends the attempt through DownloadFailed and shows the
// reason, so callers just return.
bool TUpgrade::UpgradesOff() {
    if (!UpgradePublicKey().empty()) return false;
    DownloadFailed(alang_get("Upgrades are off in this build: it has no publisher key to check "
                             "them with"));
    return true;
}

// Sets the state and leaves the fetch to the scheduler. If the name is still unknown, PopUpgradeDo
// asks for it first and fetches the file in a later pass.
void TUpgrade::StartDownload() {
    QM_TRACE();
    if (UpgradesOff()) return;
    // Must be set before the scheduler runs, because PopUpgradeDo fetches nothing while it is
    // false.
    downloading = true;
    fetching_signature = false;
    SetButtonStatus(2);
    SetMessage(alang_get("Connecting to server..."));
    UpgradeRunScheduler();
}

void TUpgrade::CancelDownload() {
    QM_TRACE();
    UpgradeCancelCommand();
    // Comes after the cancel so that "Canceled" is the message that stays.
    DownloadFailed(alang_get("Canceled"));
}

void TUpgrade::SetProgress(AnsiString, double) {}

// Runs twice for one download, first with the installer and then with its signature;
// fetching_signature tells which. The data must be written before returning, as it is valid during
// the call only.
void TUpgrade::DownloadComplete(const char* data, int length) {
    QM_TRACE();
    SetCaption();
    const AnsiString path = fetching_signature ? SignatureName() : FName();
    if (!fetching_signature) {
        // Stores choices made during the download, so that AfterDownload follows the current
        // setting for what to do next.
        SavePrefs();
        SetMessage(alang_get("Download complete. Saving upgrade file..."));
        // Draws the message now, since the save below keeps the window from repainting until it is
        // done.
        ProgressLabel->Repaint();
    }
    if (!SaveFile(path, data, length)) {
        DownloadFailed(alang_getf("Failed to save to [%s]", path.c_str()));
        return;
    }
    const AnsiString folder = GetPath();
    InstallRecordAdd(folder, {("Upgrade/" + LibFileNameOnly(path)).str()});
    if (!fetching_signature) {
        // The signature comes next, at the scheduler's next pass.
        fetching_signature = true;
        // downloading stays true here, so PopUpgradeDo fetches again, and FetchName now gives the
        // name with ".sig".
        return;
    }
    fetching_signature = false;
    GuiInstallUpgradeCreateReadme();
    AfterDownload();
}

// The common way out for refusals, cancelling and errors. It leaves downloaded alone, so a caller
// that deletes the files must clear that itself.
void TUpgrade::DownloadFailed(AnsiString text) {
    QM_TRACE();
    SetCaption();
    downloading = false;
    fetching_signature = false;
    SetButtonStatus(0);
    SetMessage(text);
}

// Reached after a download and also from GetRefSuccess when both files were already on disk, so
// the "upgrade at once" setting can act without any download in this run.
void TUpgrade::AfterDownload() {
    QM_TRACE();
    downloading = false;
    downloaded = true;
    SetMessage(alang_get("Download complete. Ready to upgrade"));
    SetButtonStatus(1);
    // The user's own click on the button goes ahead in any case; the setting counts only when the
    // download was not started from the preferences.
    if (upgrade_when_downloaded ||
        (!from_preferences && UpgradePreferences().upgrade_after_download == 1))
        StartUpgrade();
    else
        SetNotifying(true);
}

AnsiString TUpgrade::FName() {
    // Only the last part of the name is used locally: "v2/setup.exe" is saved as
    // "Upgrade/setup.exe", while FetchName asks the server for the full name.
    return PathFile("Upgrade/" + DownloadFilePart(download_name));
}

AnsiString TUpgrade::SignatureName() {
    return FName() + ".sig";
}

AnsiString TUpgrade::FetchName() {
    return fetching_signature ? download_name + ".sig" : download_name;
}

// Version 1.5 gives the line "Quillmate upgrade 1.5" with its line end. Both signature checks pass
// this text, so the signing side has to use exactly the same bytes.
AnsiString UpgradeSignedPrefix(AnsiString version) {
    return "Quillmate upgrade " + version + "\n";
}

void TUpgrade::StartUpgrade() {
    QM_TRACE();
    if (UpgradesOff()) return;
    // The offer must be a newer version than the one that runs, and the signature must vouch
    // for that version: a server cannot pass an older signed build off as the new one.
    const bool newer = VersionCheck(version.c_str(), ProgramVersion()) &&
                       !VersionCheck(ProgramVersion(), version.c_str());
    std::string why;
    if (!newer) {
        why = "version " + version.str() + " is not newer than " + ProgramVersion();
    } else if (!VerifyFileSignature(FName().c_str(), SignatureName().c_str(), UpgradePublicKey(),
                                    &why, UpgradeSignedPrefix(version).str())) {
        why += " (for version " + version.str() + ")";
    } else {
        // From here on a non-empty why means refused, so text the check may have left there on
        // success is dropped.
        why.clear();
    }
    if (!why.empty()) {
        emsg("upgrade [%s] refused: %s", FName().c_str(), why.c_str());
        RemoveFile(FName());
        RemoveFile(SignatureName());
        // The files are gone, so the next click on the button must download again instead of
        // coming back here.
        downloaded = false;
        DownloadFailed(newer ? alang_get("The downloaded upgrade is not signed by the publisher "
                                         "for this version. It was deleted")
                             : alang_getf("The offered version %s is not newer than this one "
                                          "(%s). It was deleted",
                                          version.c_str(), ProgramVersion()));
        return;
    }
    // Asked only after the checks, so a refused upgrade closes nothing. If a window stays open,
    // the files and downloaded are kept and the button can be clicked again.
    if (!QuillmateCloseAllWindowsExcept(this)) {
        SetNotifying(true);
        return;
    }
    SpawnUpdate();
}

void TUpgrade::SpawnUpdate() {
    QM_TRACE();
    // Settings and pending saves are written first, because a successful start ends in ExitProcess
    // and does not return to the caller.
    SavePreferences();
    if (pending_saves_writer) pending_saves_writer();
    // The installer runs from a new folder of the user's own, under the installed program's
    // file name: it installs itself under that name (whatever the download was called), so the
    // menu and start-up entries start the new version. The copy there is checked again, since
    // the "Upgrade" folder is not the user's alone.
    std::string reason;
    const std::string private_folder = qm::win::MakePrivateFolder("upgrade", &reason);
    // The two parts are joined as they are; no separator is added here.
    const AnsiString installer = AnsiString(private_folder.c_str()) + GetExe();
    // The order matters: without a folder nothing is copied, and the check reads the finished
    // copy, the very file that is started below, with the same version text as in StartUpgrade.
    if (private_folder.empty() || !CopyFileA(FName().c_str(), installer.c_str(), FALSE) ||
        !VerifyFileSignature(installer.c_str(), SignatureName().c_str(), UpgradePublicKey(),
                             &reason, UpgradeSignedPrefix(version).str())) {
        // A failed CopyFileA leaves no reason text, so the Windows error code is shown instead.
        if (reason.empty()) reason = "error " + std::to_string(GetLastError());
        emsg("the upgrade cannot be handed over: %s", reason.c_str());
        DownloadFailed(alang_getf("The upgrade could not be prepared (%s)", reason.c_str()));
        return;
    }
    // A downloaded file is saved without the right to run; the signature has been checked.
    rtl_chmod(installer.c_str(), 0755);
    AnsiString command = "\"" + installer + "\" -install -path \"" + PathFile("");
    STARTUPINFOA startup;
    GetStartupInfoA(&startup);
    PROCESS_INFORMATION info{};
    // With no separate program name, Windows takes the program from the quoted start of the
    // command line, so a path with blanks stays whole. The installer inherits no handles and gets
    // no console of this process.
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                        private_folder.c_str(), &startup, &info)) {
        emsg("could not start the upgrade [%s] (%u)", command.c_str(), (unsigned)GetLastError());
        DownloadFailed(alang_get("The upgrade could not be started"));
        return;
    }
    // The program must end for the installer to replace its files, as Windows does not let a
    // running executable be overwritten.
    ExitProcess(0);
}

// Creates the window at the first call and returns the same one while Upgrade is set. The registry
// receives the address of Upgrade, not a copy of the pointer.
TUpgrade* UpgradeWindowCreate() {
    QM_TRACE();
    if (!Upgrade) {
        Upgrade = new TUpgrade(nullptr);
        SetModuleWindow(kUpgradeWindow, reinterpret_cast<TIForm**>(&Upgrade));
    }
    return Upgrade;
}
