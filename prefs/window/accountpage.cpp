/*
 * Builds the account page of the preferences window and keeps it in step with the mail session.
 * While the account is unedited, typing an address also fills in the user name and both servers.
 * The Next button applies the values, starts the pending sync operation and begins a wait; status
 * and account notices then lead through SyncUpdate to AccountPageCheck, which chooses the message,
 * the button's state and a possible second port. A successful login ends the wait and opens the
 * features page or applies the window again, depending on what began it. The free functions at the
 * end reach the page over the program's own store through program_page, which is null while there
 * is none.
 */
#include "prefs/window/accountpage.h"

#include "appearance/colorschemes.h"
#include "appearance/fixform.h"
#include "controls/ibutton.h"
#include "controls/icheckbox.h"
#include "controls/icombobox.h"
#include "controls/iedit.h"
#include "controls/ipanel.h"
#include "controls/zrichedit.h"
#include "foundation/format.h"
#include "prefs/store/preferences.h"
#include "prefs/window/prefsbuild.h"
#include "prefs/window/prefspages.h"
#include "prefs/window/prefswindow.h"
#include "runtime/modal.h"
#include "runtime/translate.h"
#include "runtime/version.h"
#include "runtime/watchdog.h"
#include "shell/startup.h"
#include "shell/windowregistry.h"
#include "sync/session.h"
#include "sync/syncstate.h"

#include <string>

namespace {

// The page of the window over the program's own preferences, for the session's hook.
AccountPage* program_page = nullptr;

// The caller passes the top of the edit in the same row, and the text is set 3 lower to sit level
// with it: for 4 the label covers 7 to 24 beside an edit that covers 4 to 25.
ILabel* Label(TComponent* owner, TWinControl* parent, const char* name, const char* text, int left,
              int top) {
    auto* label = PrefsMake<ILabel>(owner, parent, name);
    PrefsSetEnglish(label, text);
    label->SetBounds(left, top + 3, 180, 17);
    return label;
}

// The part of the address after its first "@"; empty without one.
AnsiString DomainOf(const AnsiString& address) {
    const std::string& s = address.str();
    const size_t at = s.find('@');
    return at == std::string::npos ? AnsiString() : AnsiString(s.substr(at + 1));
}

} // namespace

// Makes the controls first and connects their events afterwards, so that setting them up runs none
// of the handlers. An input's name is the store's field with a C before it. The notice and
// program_page come last, when the page can already answer them.
AccountPage::AccountPage(TPreferencesWindow* window, TWinControl* page, TPreferences* store)
    : window_(window), store_(store) {
    intro_panel_ = PrefsMake<IPanel>(window, page, "IntroPanel");
    intro_panel_->SetBevelOuter(bvNone);
    intro_panel_->SetHeight(78);
    intro_panel_->SetAlign(alTop);
    intro_ = PrefsMake<ZRichEdit>(window, intro_panel_, "Intro");
    intro_->SetReadOnly(true);
    intro_->SetAlign(alClient);

    panel1_ = PrefsMake<IPanel>(window, page, "Panel1");
    panel1_->SetBevelOuter(bvNone);
    panel1_->SetBounds(0, 100, 200, 232);
    panel1_->SetAlign(alTop);
    Label(window, panel1_, "EmailLabel", "Your email address", 8, 4);
    email_ = PrefsMake<IEdit>(window, panel1_, "Cupload_email");
    email_->SetBounds(200, 4, 230, 21);
    Label(window, panel1_, "PasswordLabel", "Your email password", 8, 30);
    password_ = PrefsMake<IEdit>(window, panel1_, "Cupload_smtp_auth_pass");
    password_->SetPasswordChar('*');
    password_->SetBounds(200, 30, 230, 21);
    Label(window, panel1_, "FullNameLabel", "Your full name", 8, 56);
    full_name_ = PrefsMake<IEdit>(window, panel1_, "Cfull_name");
    full_name_->SetBounds(200, 56, 230, 21);

    auto* advanced = PrefsMake<IGroupBox>(window, panel1_, "AdvancedBox");
    PrefsSetEnglish(advanced, "Advanced Settings");
    advanced->SetBounds(4, 86, 440, 140);
    Label(window, advanced, "PopServerLabel", "Incoming email (POP) server", 8, 18);
    pop_server_ = PrefsMake<IEdit>(window, advanced, "Cupload_pop_server");
    pop_server_->SetBounds(196, 18, 230, 21);
    Label(window, advanced, "PopTypeLabel", "POP Connection Type", 8, 46);
    connection_type_ = PrefsMake<IComboBox>(window, advanced, "Cpop_connection_type");
    connection_type_->SetStyle(csDropDownList);
    connection_type_->SetBounds(196, 46, 230, 21);
    for (const char* item :
         {"Regular", "Secure to regular port (STARTTLS)", "Secure to dedicated port (TLS)"})
        connection_type_->Items()->Add(item);
    Label(window, advanced, "UserLabel", "Email user name", 8, 74);
    user_ = PrefsMake<IEdit>(window, advanced, "Cupload_smtp_auth_user");
    user_->SetBounds(196, 74, 230, 21);
    Label(window, advanced, "SmtpServerLabel", "Out going email (SMTP) server", 8, 102);
    smtp_server_ = PrefsMake<IEdit>(window, advanced, "Cupload_smtp_server");
    smtp_server_->SetBounds(196, 102, 230, 21);

    button_panel_ = PrefsMake<IPanel>(window, page, "AccountButtonPanel");
    button_panel_->SetBevelOuter(bvNone);
    // Below Panel1: top-aligned panels keep the order of their tops.
    button_panel_->SetBounds(0, 400, 200, 36);
    button_panel_->SetAlign(alTop);
    next_button_ = PrefsMake<IButton>(window, button_panel_, "NextButton");
    PrefsSetEnglish(next_button_, "Next");
    next_button_->ImageName = "NextButton";
    next_button_->ImageAlignRight = true;
    next_button_->SetBounds(340, 4, 100, 25);

    email_->OnChange = TNotifyEvent(this, &AccountPage::Cupload_emailChange);
    pop_server_->OnChange = TNotifyEvent(this, &AccountPage::Cupload_smtp_serverChange);
    smtp_server_->OnChange = TNotifyEvent(this, &AccountPage::Cupload_smtp_serverChange);
    user_->OnChange = TNotifyEvent(this, &AccountPage::Cupload_smtp_auth_userChange);
    // Shares the user name's handler, so typing a full name also marks the account as edited and
    // ends the filling in from the address.
    full_name_->OnChange = TNotifyEvent(this, &AccountPage::Cupload_smtp_auth_userChange);
    password_->OnChange = TNotifyEvent(this, &AccountPage::Cupload_smtp_auth_passChange);
    for (IEdit* edit : {email_, password_, pop_server_, user_, smtp_server_})
        edit->OnKeyPress = TKeyPressEvent(this, &AccountPage::Cupload_emailKeyPress);
    full_name_->OnKeyPress = TKeyPressEvent(this, &AccountPage::Cfull_nameKeyPress);
    next_button_->OnClick = TNotifyEvent(this, &AccountPage::NextButtonClick);
    // A page that is no tab sheet gets no OnShow; its state then follows from the notices and the
    // Next button.
    if (auto* sheet = dynamic_cast<TTabSheet*>(page))
        sheet->OnShow = TNotifyEvent(this, &AccountPage::AccountTabShow);

    SyncStateNotice().Add(Closure<void(int)>(&AccountPage::Heard, this));
    // A page over some other store must not become the target of the session's hooks.
    if (store_ == Preferences) program_page = this;
}

AccountPage::~AccountPage() {
    // Must match the closure added in the constructor; otherwise the next notice would call into a
    // destroyed page.
    SyncStateNotice().Remove(Closure<void(int)>(&AccountPage::Heard, this));
    // Another page may exist over a different store, and its end must leave the link alone.
    if (program_page == this) program_page = nullptr;
    // A wait that the window's end settles.
    SetNextButtonPressed(false);
}

void AccountPage::Heard(void* self, int kind) {
    if (kind == kSyncNoticeStatus || kind == kSyncNoticeAccount)
        static_cast<AccountPage*>(self)->SyncUpdate();
}

// Between this and EndFill the texts come from the store. The change handlers then do not take
// them for the user's edits; the address handler just remembers what it saw.
void AccountPage::BeginFill() {
    setting_account_texts_ = true;
}

void AccountPage::EndFill() {
    setting_account_texts_ = false;
    // A stored user name or server counts as the user's choice, so a later change of the address
    // does not overwrite all three fields. For a new account all are empty and the fields follow
    // the address.
    account_edited_ = !store_->upload_smtp_auth_user.IsEmpty() ||
                      !store_->upload_smtp_server.IsEmpty() || !store_->upload_pop_server.IsEmpty();
}

// Looks at the stored values, whereas RequiredPrefChanged looks at the texts in the controls. The
// two differ while edits are not yet applied.
bool AccountPage::RequiredPrefsSet() const {
    return !store_->upload_pop_server.IsEmpty() && !store_->upload_email.IsEmpty() &&
           !store_->upload_smtp_server.IsEmpty() && !store_->upload_smtp_auth_user.IsEmpty() &&
           !store_->upload_smtp_auth_pass.IsEmpty();
}

void AccountPage::SetAccountPage() {
    // Without the tree there is no page to switch to yet, and the call does nothing.
    if (!window_->TreeTab()) return;
    window_->MainTab()->SetActivePage(
        static_cast<TTabSheet*>(window_->FindComponent("AccountTab")));
    window_->TreeTab()->TreeTabChange();
    panel1_->Realign();
}

void AccountPage::SetFeaturesPage() {
    if (!window_->TreeTab()) return;
    window_->MainTab()->SetActivePage(
        static_cast<TTabSheet*>(window_->FindComponent("FeaturesTab")));
    window_->TreeTab()->TreeTabChange();
}

void AccountPage::AccountTabShow(TObject*) {
    AccountPageCheck();
    AccountPrefsFocusNextEmpty();
    panel1_->Realign();
    PrefsFeaturePanelSizeCheck(*window_);
}

// The flag keeps the edit's own change handler from marking the account as edited. It ends up
// clear whatever it was before, so this must not be called between BeginFill and EndFill.
void AccountPage::SetDerived(IEdit* edit, const AnsiString& text) {
    setting_account_texts_ = true;
    edit->SetText(text);
    setting_account_texts_ = false;
}

void AccountPage::Cupload_emailChange(TObject*) {
    const AnsiString address = email_->Text();
    const AnsiString domain = DomainOf(address);
    if (setting_account_texts_) {
        account_email_seen_ = address;
        account_domain_seen_ = domain;
        return;
    }
    if (pop_server_->Text() == account_domain_seen_) SetDerived(pop_server_, domain);
    if (smtp_server_->Text() == account_domain_seen_) SetDerived(smtp_server_, domain);
    if (user_->Text() == account_email_seen_) SetDerived(user_, address);
    // Must come after the comparisons above, which need the previous address and domain.
    account_email_seen_ = address;
    account_domain_seen_ = domain;
    if (!account_edited_) {
        SetDerived(user_, address);
        SetDerived(pop_server_, domain);
        SetDerived(smtp_server_, domain);
        RequiredPrefChanged();
    }
}

void AccountPage::Cupload_smtp_serverChange(TObject*) {
    if (setting_account_texts_) return;
    account_edited_ = true;
    RequiredPrefChanged();
}

void AccountPage::Cupload_smtp_auth_userChange(TObject*) {
    if (setting_account_texts_) return;
    account_edited_ = true;
    RequiredPrefChanged();
}

// The password is not derived from the address, so a change of it does not mark the account as
// edited.
void AccountPage::Cupload_smtp_auth_passChange(TObject*) {
    RequiredPrefChanged();
}

void AccountPage::RequiredPrefChanged() {
    const bool filled = !email_->Text().IsEmpty() && !smtp_server_->Text().IsEmpty() &&
                        !pop_server_->Text().IsEmpty() && !user_->Text().IsEmpty() &&
                        !password_->Text().IsEmpty();
    // Filled fields are not enough: AccountPageCheck clears enable_next_button_ while a login is
    // being checked. The full name is not required.
    next_button_->SetEnabled(filled && enable_next_button_);
}

// Gives true when it moved the focus. The full name comes last and is included although Next does
// not need it, so Enter in another field leads there before it acts as Next.
bool AccountPage::AccountPrefsFocusNextEmpty() {
    for (IEdit* edit : {email_, smtp_server_, pop_server_, user_, password_, full_name_})
        if (edit->Text().IsEmpty()) {
            MySetFocus(edit);
            return true;
        }
    return false;
}

void AccountPage::Cupload_emailKeyPress(TObject*, char& key) {
    if (key != '\r') return;
    if (AccountPrefsFocusNextEmpty()) return;
    NextButtonClick(nullptr);
}

// Skips the search for empty fields; with an empty full name that search would put the focus back
// here, and Enter would never get any further.
void AccountPage::Cfull_nameKeyPress(TObject*, char& key) {
    if (key == '\r') NextButtonClick(nullptr);
}

void AccountPage::NextButtonClick(TObject*) {
    NextButtonClickDo(0);
}

void AccountPage::ApplyThroughWizard(bool close) {
    // The number says what follows the login: 0 opens the features page, 1 applies the window and
    // keeps it open, 2 applies and closes it.
    NextButtonClickDo(close ? 2 : 1);
}

// For values applied without the Next button after a refused login. next_pressed_ makes
// AccountPageCheck show that the account is being checked, while next_button_pressed_ stays clear,
// so SyncUpdate changes neither the page nor the window afterwards.
void AccountPage::ApplyTaken() {
    if (!auth_failed_ || next_pressed_) return;
    next_pressed_ = true;
    SetNextButtonPressed(false);
}

void AccountPage::SetNextButtonPressed(bool pressed) {
    // Acting on a change alone keeps SetSemiBusy and ClearSemiBusy in pairs, however often a state
    // is reported.
    if (pressed == next_button_pressed_) return;
    next_button_pressed_ = pressed;
    if (pressed)
        SetSemiBusy();
    else
        ClearSemiBusy();
}

void AccountPage::NextButtonClickDo(int after_login_apply) {
    // All state is set before Apply and the sync call, so that a notice sent from inside them
    // already finds the wait. Each click allows one attempt on another port.
    after_login_apply_ = after_login_apply;
    try_other_port_ = true;
    next_pressed_ = true;
    SetNextButtonPressed(true);
    window_->Apply(false);
    SyncDoNextPendingOperation();
    AccountPageCheck();
}

void AccountPage::AccountPageCheck() {
    if (!window_->Visible()) return;
    // While the session changes ports the page keeps its present message; the notice after the
    // change brings it up to date.
    if (SyncSwitchingToAltPortNow()) return;
    const char* program = ProgramName();
    AnsiString message = alang_getf(
        "Welcome to %s. Many features of %s use your email account to store information. "
        "Please enter your email account information below and press the 'Next' button to "
        "continue.",
        program, program);
    const AnsiString checking =
        alang_get("Checking your email address and password are correct...");
    const bool missing = !RequiredPrefsSet();
    bool show_panel = missing;
    bool chose = false;
    enable_next_button_ = true;

    const int port = SyncGetTryAltPort();
    if (SyncIsConnectedAndAuthenticated() && port > 0) {
        // A login through the retry port makes it the server's port.
        SyncTryAltPort(0);
        // "pop.x.test" with retry port 995 is stored as "pop.x.test:995". The retry port was reset
        // just before, so the next check reads 0 and does not append it a second time.
        store_->upload_pop_server = store_->upload_pop_server + ":" + std::to_string(port).c_str();
        store_->Save();
        // Showing the new server is not an edit by the user, so the handlers are muted.
        setting_account_texts_ = true;
        pop_server_->SetText(store_->upload_pop_server);
        setting_account_texts_ = false;
    }

    if (!missing) {
        // Next was pressed and the session is working: the check is shown even if an earlier login
        // still stands.
        if (SyncIsSychronizing() && next_pressed_) {
            message = checking;
            show_panel = true;
            enable_next_button_ = false;
            chose = true;
        } else if (!SyncIsConnectedAndAuthenticated()) {
            chose = true;
            if (SyncIsSychronizing()) {
                message = checking;
                show_panel = true;
                enable_next_button_ = false;
            } else {
                const AnsiString failure = SyncFailMessage();
                bool retry = false;
                if (SyncFailedConnect() && try_other_port_) {
                    // Cleared before the attempt, so that a failure on the second port ends in the
                    // error message instead of another round.
                    try_other_port_ = false;
                    // 110 is the usual POP3 port and 995 the one for POP3 over TLS. If the session
                    // allows neither, the failure is shown at once.
                    if (SyncCouldSwitchToPort110()) {
                        SyncTryAltPort(110);
                        retry = true;
                    } else if (SyncCouldSwitchToPort995()) {
                        SyncTryAltPort(995);
                        retry = true;
                    }
                }
                show_panel = true;
                if (retry) {
                    message = checking;
                    enable_next_button_ = false;
                } else {
                    SyncTryAltPort(0);
                    // A refused version is no fault of the account: its text stands alone.
                    message = SyncFailedVersion()
                                  ? failure
                                  : alang_get("There is a problem with your email address, "
                                              "password, email server, or internet connection. "
                                              "Make sure you entered these correctly. ") +
                                        failure;
                    // The failure is final, so the busy state ends here and the user can correct
                    // the fields and press Next again.
                    SetNextButtonPressed(false);
                }
            }
        }
    }
    RequiredPrefChanged();
    // With a complete account and a standing login there is nothing to confirm, and the Next
    // button's panel disappears.
    button_panel_->SetVisible(show_panel);
    if (!missing && !chose)
        message = alang_get("You are currently connected to the email account listed below");
    intro_panel_->SetVisible(true);
    intro_->SetVisible(true);
    // Notices come repeatedly with the same state; the text is set again only when it differs from
    // what is shown.
    if (message != account_intro_shown_) {
        account_intro_shown_ = message;
        intro_set_count_++;
        // A text area: the scheme's colour behind the text (see the pages' introductions).
        intro_->SetColor(ColorLookup(clWindow));
        GuiAppearanceRichEditSetLabelText(intro_, message);
    }
    // The message's panel fits its text.
    PrefsFeaturePanelSizeCheck(*window_);
    RequiredPrefChanged();
    panel1_->Realign();
}

void AccountPage::SyncUpdate() {
    if (SyncIsConnectedAndAuthenticated()) auth_failed_ = false;
    AccountPageCheck();
    // Outside a wait begun by Next, a notice refreshes the page and does nothing more: it must not
    // switch pages under the user.
    if (!next_button_pressed_) return;
    if (RequiredPrefsSet() && !SyncIsSychronizing() && next_pressed_ &&
        !SyncIsConnectedAndAuthenticated()) {
        SetAccountPage(); // the attempt failed
    }
    if (SyncIsConnectedAndAuthenticated()) {
        store_->can_try_switching_to_pop_port = false;
        // Left set, it would make AccountPageCheck show the account as being checked during every
        // later sync.
        next_pressed_ = false;
        SetNextButtonPressed(false);
        if (after_login_apply_ <= 0) {
            SetFeaturesPage();
        } else {
            window_->Apply(after_login_apply_ == 2);
            after_login_apply_ = 0;
        }
    }
}

// The window may still be hidden, in which case the check returns at once and AccountTabShow
// repeats it when the sheet appears. The focus is set last, because that handler may put it in an
// empty field.
void AccountPage::AuthFailed() {
    auth_failed_ = true;
    AccountPageCheck();
    OpenWindow(window_);
    SetAccountPage();
    MySetFocus(next_button_);
}

void PreferencesAuthFailed() {
    // A refusal that comes before start-up made the window makes it now.
    if (!program_page) QuillmatePreferencesForm();
    // Asked again because program_page is set by the page's constructor, while the window is being
    // made.
    if (program_page) program_page->AuthFailed();
}

// Without a window the session answers from its own check; with one, the page looks at the
// program's store.
bool PreferencesRequiredPrefsSet() {
    return program_page ? program_page->RequiredPrefsSet() : SyncRequiredPrefsSet();
}

// Does nothing without a page, unlike PreferencesAuthFailed, which has the window made.
void PreferencesSetAccountPage() {
    if (program_page) program_page->SetAccountPage();
}
