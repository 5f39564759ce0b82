// The Upgrading page of the preferences window: the check boxes and the choice that the
// upgrade settings are bound to (Cnotify_new_versions, Cnotify_new_beta_versions,
// Cupgrade_auto_download, Cupgrade_after_download), and two buttons that offer the latest
// release (UpgradeButton1) and beta (UpgradeButton2) version the server reported. Each
// button shows, every time the page is shown, only while its version is worth offering: not
// empty, not the running version, and newer than it; it stands 5 pixels after its check box.
// A click hands the offer to the upgrade window as one the user asked for and runs its main
// button. User-interface thread only.
#pragma once

class TPreferences;
class TComponent;
class TObject;
class ITabSheet;
class IButton;
class IComboBox;

class UpgradingPage {
  public:
    // Builds the page's controls on page; owner owns them, store holds the versions.
    UpgradingPage(TComponent* owner, ITabSheet* page, TPreferences* store);
    UpgradingPage(const UpgradingPage&) = delete;
    UpgradingPage& operator=(const UpgradingPage&) = delete;

    // The page's OnShow: the two buttons shown or hidden and placed.
    void UpgradingTabShow(TObject* sender);
    // Offer the release (1) or the beta (2) version.
    void UpgradeButton1Click(TObject* sender);
    void UpgradeButton2Click(TObject* sender);
    // The choice's items in the current language, the selection kept.
    void DoLang();

    IButton* ReleaseButton() const { return release_; }
    IButton* BetaButton() const { return beta_; }

  private:
    void Offer(bool beta);
    TComponent* owner_;
    TPreferences* store_;
    IButton* release_ = nullptr;
    IButton* beta_ = nullptr;
    IComboBox* after_ = nullptr;
};
