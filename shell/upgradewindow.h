// The upgrade window: the offer of a new version, prepared without being shown when the
// server reports one, shown when the user asks (tray click, preferences, tray menu); its
// download through the sync's session (upgradesession.h), the saving of the installer and its
// signature in the "Upgrade" folder beside the program, the check of the signature, and the
// hand-over to the installer, after which the program ends.
//
// Choices, and why:
//  - The installer is accepted only with a valid detached signature over the version it is
//    offered as (UpgradeSignedPrefix) and its exact bytes, and only for a version newer than
//    the running one, under the public key built into the program (the build setting
//    QM_UPGRADE_PUBLIC_KEY; without one, upgrades are off and the window says so):
//    the signature is fetched and saved beside the installer ("NAME.sig") and checked before
//    the installer is started; a file that does not verify is deleted with its signature.
//  - The installer is started with "-install" before "-path" and the program folder, so that
//    it installs (a "-path" alone is passed over by the installer check), from a private
//    folder under the running program's file name, so that it replaces the program whatever
//    the downloaded file was called.
//  - The writes that the shutdown would make (the preferences, and whatever the writer of
//    SetPendingSavesWriter saves) are made before the program ends, since the hand-over ends
//    it without the shutdown sequence.
//  - The downloaded installers and signatures join the program folder's record, so that
//    the next install removes them (unless "dont_delete.txt" keeps them) and an uninstall
//    removes what is left.
// User-interface thread only.
#pragma once

#include "controls/ibutton.h"
#include "controls/icheckbox.h"
#include "controls/icombobox.h"
#include "controls/iedit.h"
#include "controls/iform.h"
#include "controls/ipanel.h"
#include "controls/zrichedit.h"

#include <map>
#include <string>

class TUpgrade : public TIForm {
  public:
    explicit TUpgrade(TComponent* owner);

    IPanel* MainPanel;
    IPanel* MessagePanel;
    ZRichEdit* Message;
    IPanel* ProgressPanel;
    ILabel* ProgressLabel;
    IPanel* ButtonPanel;
    IButton* UpgradeButton;
    IButton* RemindButton;
    IButton* NoButton;
    IButton* OptionsButton;
    IPanel* OptionsPanel;
    ICheckBox* notify_release;
    ICheckBox* notify_beta;
    ILabel* ILabel1;
    ICheckBox* auto_download;
    ILabel* AfterLabel;
    IComboBox* AfterDownloadCombo;

    std::map<std::string, std::string> download_names; // version -> download name, this run
    AnsiString status_text;
    bool is_beta = false;
    bool notifying = false;
    bool downloading = false;
    bool downloaded = false;
    AnsiString download_name;
    AnsiString version;
    int button_status = 0; // 0 "Download and Upgrade", 1 "Upgrade", 2 "Cancel"
    bool from_preferences = false;
    bool upgrade_when_downloaded = false;
    // The installer is on disk and its signature is fetched next.
    bool fetching_signature = false;

    // The offer of the latest beta (beta) or release version; nothing while downloading.
    void UpgradeBegin(bool beta);
    void SetButtonStatus(int status);
    void SetMessage(AnsiString text);
    void SetProgressMessage(AnsiString text);
    void SetCaption();
    void SetNotifying(bool on);
    void SavePrefs();
    void DontUpgrade();
    // Shows the window with its question.
    void Clicked();
    // Postpones every offer by the seconds (the remind menu's choice).
    void RemindDo(int seconds);
    // The scheme's look on the whole window (GuiAppearanceFixForm), the texts, and the rows
    // laid out again; nothing while the phrase generator runs.
    void DoLang(bool first) override;

    // The download (the sync's session reaches these).
    void GetRefSuccess(AnsiString for_version, AnsiString name);
    void GetRefFailed(AnsiString reply);
    void StartDownload();
    void CancelDownload();
    void SetProgress(AnsiString text, double percent);
    void DownloadComplete(const char* data, int length);
    void DownloadFailed(AnsiString text);
    void AfterDownload();
    // The saved installer: "Upgrade/" beside the program and the download name's file part.
    AnsiString FName();
    // Its signature: FName() and ".sig".
    AnsiString SignatureName();
    // The name of the file the next fetch asks for: the installer, or its signature.
    AnsiString FetchName();
    // Refuses an offer that is not newer than the running version, checks the signature for
    // the offered version (UpgradeSignedPrefix), closes the other windows and hands over
    // (SpawnUpdate). The version is not marked declined: only the user declines one.
    void StartUpgrade();
    // Copies the installer under the running program's file name into a new private folder
    // (qm::win::MakePrivateFolder), checks the copy's signature, starts it with "-install -path"
    // and the program folder, and ends the program with exit code 0; returns, with the reason
    // in the window, only when that could not be done.
    void SpawnUpdate();
    // Without a publisher key built in, says that upgrades are off in this build: true then.
    bool UpgradesOff();

    void UpgradeButtonClick(TObject* sender);
    void NoButtonClick(TObject* sender);
    void OptionsButtonClick(TObject* sender);
    void RemindButtonClick(TObject* sender);

  private:
    void FormActivate(TObject* sender);
    void FormShow(TObject* sender);
    void SizeToMainPanel();
    // The fixed texts of the controls (the window's design texts).
    void SetTexts();
};

// What a signature of an upgrade covers before the installer's bytes: "Quillmate upgrade ",
// the version and a line end. A signature made for one version never passes for another.
AnsiString UpgradeSignedPrefix(AnsiString version);

// The one upgrade window, or null before the first offer.
extern TUpgrade* Upgrade;
// Creates it on the first call.
TUpgrade* UpgradeWindowCreate();

// The remind menu's durations in seconds, in menu order, and their count.
extern const int kRemindSeconds[];
extern const int kRemindCount;

// The public key that downloaded installers must be signed with (PEM); the build's key
// unless replaced. Replacing it is for programs that check their own test installers.
std::string UpgradePublicKey();
void SetUpgradePublicKey(const std::string& pem);

// Writes what the shutdown would save; run before the hand-over ends the program.
void SetPendingSavesWriter(void (*writer)());
