// The preferences window: the page tree with its search on the left, the pages on the right,
// and the buttons "Apply && Close", "Apply" and "Cancel" at the bottom. It shows the values of
// one preference store: a control named "C" + key shows the entry of that key (radio buttons
// "C1", "C2", "C3" + key, an up-down "UpDown_" + key).
//
// Showing the window fills every control from the stored values; Apply reads them back
// (integers limited to the entry's minimum and maximum), saves the store and keeps the page
// for the next opening. Closing it with a control that differs from its stored value asks
// "Cancel Close", "Save Changes" or "Discard Changes"; a "Save Changes" whose save did not
// complete keeps the window open, so no change is lost unasked.
//
// User-interface thread only.
#pragma once

#include "controls/iform.h"
#include "platform/vcl/closure.h"
#include "prefs/window/accountpage.h"
#include "prefs/window/guitreetab.h"
#include "prefs/window/hotkeyspage.h"
#include "prefs/window/appearancetab.h"
#include "prefs/window/upgradingpage.h"

#include <memory>

class TPreferences;
class IPageControl;
class ITabSheet;
class ITreeView;
class IPanel;
class IEdit;
class IGroupBox;
class IButton;
class TAddressBookPage;

class TPreferencesWindow : public TIForm {
  public:
    // A window over the store (which outlives it).
    explicit TPreferencesWindow(TPreferences* store);
    ~TPreferencesWindow() override;

    TPreferences* Store() const { return store_; }
    GuiTreeTab* TreeTab() const { return tree_tab_.get(); }
    IPageControl* MainTab() const { return main_tab_; }
    ITreeView* PrefTree() const { return pref_tree_; }
    IPanel* PrefPanel() const { return pref_panel_; }
    IEdit* PrefSearch() const { return pref_search_; }
    IGroupBox* PrefSearchBox() const { return pref_search_box_; }
    AccountPage* Account() const { return account_.get(); }
    HotKeysPage* HotKeys() const { return hot_keys_.get(); }
    TAddressBookPage* AddressBook() const { return address_book_.get(); }
    UpgradingPage* Upgrading() const { return upgrading_.get(); }
    AppearanceTab* Appearance() const { return appearance_.get(); }

    // Values into the controls: all of them, or (refill) only those still showing the entry's
    // old value.
    void FillForm(bool refill);
    // The controls into the values; false when the apply must stop.
    bool ParseForm();
    // The key of the first entry whose control differs from its old value, else empty.
    AnsiString AnyFormValueChanged();
    // What the page calls the entry of a key, as the unsaved-changes question names it: its
    // control's caption, or the caption on that control's row to its left; the key itself when
    // the window shows neither.
    AnsiString ChangedPreferenceName(const AnsiString& key);
    // Reads the controls (stopping when the user cancels the e-mail change question), applies
    // a changed colour scheme (every window translated again), saves, closes when asked, and
    // runs the session's scheduler. False when the values could not be taken or stored (the
    // window then stays as it is).
    bool Apply(bool close);
    // Whether the Apply buttons hand the apply to the account wizard (WizardApply) instead:
    // only while the session is not logged in, the wizard may still try the other port
    // (can_try_switching_to_pop_port) and a wizard is attached.
    bool ApplySwitchCheck(bool close);
    // The account wizard's apply-and-login, given whether the window is to close once the
    // login succeeded; set by the wizard. Unset: the Apply buttons apply at once.
    Closure<void(bool close)> WizardApply;
    // Rebuilds the page tree and the search and turns to the page of the last apply.
    void CreateTreeTab();
    void FocusDefaultPage();
    // Translates the captions and rebuilds the tree.
    void DoLang(bool first) override;
    // Fits the page tree's panel to its widest node text (100 to 200 pixels).
    void FitTreeWidth();
    // Widens the window (within the desktop's work area) until every shown one-line caption
    // of every page ends inside its page; the window's first size, which a stored placement
    // then replaces. Answers by how many pixels it widened the window.
    int FitWidthToPages();

    // Opens the window on the page of that name ("CalendarTab" and so on); false when the
    // window has no such page.
    bool ShowPage(const char* name);

  private:
    void HideUnusedRows();
    void FormShow(TObject* sender);
    void AfterFormShow(TObject* sender);
    void PageShow(TObject* sender);
    void FormClose(TObject* sender, TCloseAction& action);
    void ContactsPageShown();
    void FormCloseQuery(TObject* sender, bool& can_close);
    void ApplyButtonClick(TObject* sender);
    void ApplyAndCloseButtonClick(TObject* sender);
    void CancelButtonClick(TObject* sender);
    void PrefSearchButtonClick(TObject* sender);
    void FormKeyUp(TObject* sender, WORD& key, TShiftState shift);
    ITabSheet* AddPage(const char* name, const char* caption);
    // Takes the captions of the page's controls as their English texts.
    void KeepEnglishOf(TWinControl* page);

    TPreferences* store_;
    std::unique_ptr<GuiTreeTab> tree_tab_;
    std::unique_ptr<AccountPage> account_;
    std::unique_ptr<HotKeysPage> hot_keys_;
    std::unique_ptr<UpgradingPage> upgrading_;
    std::unique_ptr<AppearanceTab> appearance_;
    IPageControl* main_tab_ = nullptr;
    ITreeView* pref_tree_ = nullptr;
    IPanel* pref_panel_ = nullptr;
    IEdit* pref_search_ = nullptr;
    IGroupBox* pref_search_box_ = nullptr;
    bool closing_after_apply_ = false;
    // The "Address Book" tab's page, which holds the working copy of the address book.
    std::unique_ptr<TAddressBookPage> address_book_;
};

// Opens the program's preferences window on its "Features - Calendar" page (the event
// editor's "Entire calendar sharing preferences"); nothing without the window.
void PreferencesShowCalendarPage();

// The start-up table's create_preferences: makes the window over the store (loading the store
// first when it is not loaded yet), then shows or hides its offer to start the tray.
TIForm* PreferencesWindowCreate();
