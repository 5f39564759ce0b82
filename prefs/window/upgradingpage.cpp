/*
 * Builds the controls of the Upgrading page once, then works out the two upgrade buttons afresh
 * whenever the page is shown. The constructor creates everything and hooks this object's methods
 * to the page and buttons, so the object must live as long as those events can fire. Showing the
 * page compares the store's latest versions with the running one and sets captions, visibility and
 * positions. A click passes through Offer to the shared upgrade window.
 */
#include "prefs/window/upgradingpage.h"

#include "controls/ibutton.h"
#include "controls/icheckbox.h"
#include "controls/icombobox.h"
#include "controls/iedit.h"
#include "foundation/format.h"
#include "lang/layout.h"
#include "platform/vcl/comctrls.h"
#include "prefs/store/preferences.h"
#include "runtime/translate.h"
#include "shell/upgradeoffer.h"
#include "shell/upgradewindow.h"

namespace {

// The name is what FindComponent looks controls up by, so it must stay as the settings and
// UpgradingTabShow expect it. A null caption leaves the caption unset, for controls that get their
// text later.
template <class T>
T* Make(TComponent* owner, TWinControl* parent, const char* name, const char* caption, int left,
        int top, int width, int height) {
    T* control = new T(owner);
    control->Name = name;
    control->SetParent(parent);
    if (caption) control->SetCaption(caption);
    control->SetBounds(left, top, width, height);
    return control;
}

} // namespace

UpgradingPage::UpgradingPage(TComponent* owner, ITabSheet* page, TPreferences* store)
    : owner_(owner), store_(store) {
    Make<ICheckBox>(owner, page, "Cnotify_new_versions", "Notify when new versions are available",
                    10, 12, 280, 20);
    Make<ICheckBox>(owner, page, "Cnotify_new_beta_versions",
                    "Notify when new beta versions are available", 10, 38, 280, 20);
    Make<ILabel>(owner, page, "BetaLabel",
                 "(Beta versions are newer but more likely to contain bugs than a standard "
                 "release version)",
                 28, 60, 420, 17);
    Make<ICheckBox>(owner, page, "Cupgrade_auto_download",
                    "Automatically download new versions from server", 10, 84, 320, 20);
    Make<ILabel>(owner, page, "AfterDownloadLabel", "After downloading", 10, 116, 110, 17);
    after_ = Make<IComboBox>(owner, page, "Cupgrade_after_download", nullptr, 130, 112, 180, 21);
    after_->SetStyle(csDropDownList);
    // Both buttons start hidden and without a caption, because the versions are read only when the
    // page is shown.
    release_ = Make<IButton>(owner, page, "UpgradeButton1", nullptr, 300, 8, 200, 25);
    release_->SetVisible(false);
    release_->OnClick = TNotifyEvent(this, &UpgradingPage::UpgradeButton1Click);
    beta_ = Make<IButton>(owner, page, "UpgradeButton2", nullptr, 300, 34, 200, 25);
    beta_->SetVisible(false);
    beta_->OnClick = TNotifyEvent(this, &UpgradingPage::UpgradeButton2Click);
    page->OnShow = TNotifyEvent(this, &UpgradingPage::UpgradingTabShow);
    DoLang();
}

void UpgradingPage::DoLang() {
    // The index is read before the list is emptied and put back after refilling. It is also the
    // stored setting (1 is "Upgrade immediately"), so the order of the items must not change.
    const int selected = after_->ItemIndex();
    after_->Items()->Clear();
    after_->Items()->Add(alang_get("Notify me"));
    after_->Items()->Add(alang_get("Upgrade immediately"));
    after_->SetItemIndex(selected);
}

void UpgradingPage::UpgradingTabShow(TObject*) {
    // Hiding both first means a version that is no longer worth offering leaves no button from an
    // earlier showing.
    release_->SetVisible(false);
    beta_->SetVisible(false);
    if (VersionCheckAskUpgrade(store_->upgrade_latest_beta, "")) {
        beta_->SetCaption(
            alang_getf("Upgrade to beta version %s", store_->upgrade_latest_beta.c_str()));
        beta_->SetVisible(true);
    }
    if (VersionCheckAskUpgrade(store_->upgrade_latest_release, "")) {
        release_->SetCaption(
            alang_getf("Upgrade to release version %s", store_->upgrade_latest_release.c_str()));
        release_->SetVisible(true);
    }
    auto* release_box = dynamic_cast<TControl*>(owner_->FindComponent("Cnotify_new_versions"));
    auto* beta_box = dynamic_cast<TControl*>(owner_->FindComponent("Cnotify_new_beta_versions"));
    // Placed after the captions are set. If a check box is not found, its button stays where the
    // constructor put it.
    if (release_box) ControlsAlign(release_box, release_, nullptr);
    if (beta_box) ControlsAlign(beta_box, beta_, nullptr);
}

void UpgradingPage::Offer(bool beta) {
    // Only the release or beta choice is passed on, not the version in the button's caption.
    // Upgrade can still be null afterwards, and then the click does nothing.
    QuillmateUpgradeAsk(beta);
    if (!Upgrade) return;
    // Set before Clicked, so that the click already runs as one the user asked for.
    Upgrade->from_preferences = true;
    Upgrade->Clicked();
}

void UpgradingPage::UpgradeButton1Click(TObject*) {
    Offer(false);
}

void UpgradingPage::UpgradeButton2Click(TObject*) {
    Offer(true);
}
