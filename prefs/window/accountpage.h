// The account page of the preferences window, which doubles as the set-up wizard: the user's
// e-mail address, password and full name, and under "Advanced Settings" the incoming (POP)
// server, its connection type, the login name and the outgoing (SMTP) server; above them a
// message, below them the Next button.
//
// Following the address: at every change of the e-mail edit, while the user has typed into
// none of the server, user-name and full-name edits, the user name becomes the whole address
// and both servers the part after its first "@" (empty without one). After such a hand edit,
// a field still follows the address as long as it holds what was last derived from it. The
// password never stops the following.
//
// The wizard's states, chosen by AccountPageCheck from the stored account values and the
// server session (sync/session.h):
//
//   state      when                                         message         Next panel
//   Welcome    account values incomplete                    welcome         shown, Next when
//                                                                           the five edits
//                                                                           are filled
//   Checking   a command runs while an attempt of Next is   "Checking ..."  shown, Next off
//              under way; or complete, not logged in and a
//              command runs; or a port retry was just started
//   Problem    complete, session idle and not logged in,    problem text +  shown
//              no retry left                                the failure
//   Connected  complete and logged in, no attempt running   "You are        hidden
//                                                           currently ..."
//
// Next (Enter in an edit, or an apply that goes through the wizard) applies the window, which
// stores and saves the account values, runs the session's scheduler (which makes the session
// from them and logs in) and shows Checking. The session's notice moves the page on. A
// failure to reach the server is retried once per Next on the standard POP port: 110 for a
// regular connection or one made secure on the same port (STARTTLS; the session also switches
// a regular connection to TLS when the server offers it, which keeps the port), 995 for a
// dedicated secure connection; only when the POP server text names no port and the session
// did not already use that port. A login through the retry port makes it permanent: the POP
// server preference becomes host ":" port, saved. A refused login opens the window on this
// page with the focus on Next.
//
// User-interface thread only.
#pragma once

#include "platform/vcl/ansistring.h"
#include "platform/vcl/closure.h"

#include <cstdint>

class TPreferences;
class TPreferencesWindow;
class TObject;
class TWinControl;
class IEdit;
class IComboBox;
class IButton;
class IPanel;
class ZRichEdit;

class AccountPage {
  public:
    // Builds the page's controls on page (the window owns them) and follows the session's
    // notice while it lives.
    AccountPage(TPreferencesWindow* window, TWinControl* page, TPreferences* store);
    ~AccountPage();
    AccountPage(const AccountPage&) = delete;
    AccountPage& operator=(const AccountPage&) = delete;

    // Around the window's filling of its controls: the edits' changes are only recorded, and
    // afterwards the page counts as edited when a server or the user name is filled in.
    void BeginFill();
    void EndFill();

    // The five account preferences of the store are all filled in.
    bool RequiredPrefsSet() const;
    void SetAccountPage();
    void SetFeaturesPage();
    void AccountPageCheck();
    void RequiredPrefChanged();
    bool AccountPrefsFocusNextEmpty();
    void SetNextButtonPressed(bool pressed);
    // Starts a login attempt; after_login_apply: 0 the Features page follows a success, 1 the
    // window is applied, 2 applied and closed.
    void NextButtonClickDo(int after_login_apply);
    // The window's Apply buttons while the wizard may still try the other port and the
    // session is not logged in: the apply goes through a login attempt, after which the
    // window is applied (and closed, with close).
    void ApplyThroughWizard(bool close);
    // The window's apply has read the controls: after a refused login with no attempt under
    // way, the apply counts as a new attempt (without the waiting cursor).
    void ApplyTaken();
    // The session's reports: its state changed (or a command failed), and a refused login.
    void SyncUpdate();
    void AuthFailed();

    // Event handlers.
    void Cupload_emailChange(TObject* sender);
    void Cupload_smtp_serverChange(TObject* sender);
    void Cupload_smtp_auth_userChange(TObject* sender);
    void Cupload_smtp_auth_passChange(TObject* sender);
    void Cupload_emailKeyPress(TObject* sender, char& key);
    void Cfull_nameKeyPress(TObject* sender, char& key);
    void NextButtonClick(TObject* sender);
    void AccountTabShow(TObject* sender);

    IEdit* Email() const { return email_; }
    IEdit* Password() const { return password_; }
    IEdit* FullName() const { return full_name_; }
    IEdit* PopServer() const { return pop_server_; }
    IComboBox* ConnectionType() const { return connection_type_; }
    IEdit* User() const { return user_; }
    IEdit* SmtpServer() const { return smtp_server_; }
    IButton* NextButton() const { return next_button_; }
    IPanel* ButtonPanel() const { return button_panel_; }
    ZRichEdit* Intro() const { return intro_; }
    // The message last put into Intro.
    const AnsiString& IntroShown() const { return account_intro_shown_; }
    // How often Intro's text was set.
    int IntroSetCount() const { return intro_set_count_; }
    bool NextPressed() const { return next_pressed_; }
    bool NextButtonPressed() const { return next_button_pressed_; }
    bool AuthFailedSeen() const { return auth_failed_; }
    bool AccountEdited() const { return account_edited_; }

  private:
    static void Heard(void* self, int kind);
    void SetDerived(IEdit* edit, const AnsiString& text);

    TPreferencesWindow* window_;
    TPreferences* store_;
    ZRichEdit* intro_ = nullptr;
    IPanel* intro_panel_ = nullptr;
    IPanel* panel1_ = nullptr;
    IPanel* button_panel_ = nullptr;
    IEdit* email_ = nullptr;
    IEdit* password_ = nullptr;
    IEdit* full_name_ = nullptr;
    IEdit* pop_server_ = nullptr;
    IComboBox* connection_type_ = nullptr;
    IEdit* user_ = nullptr;
    IEdit* smtp_server_ = nullptr;
    IButton* next_button_ = nullptr;

    AnsiString account_email_seen_;
    AnsiString account_domain_seen_;
    bool setting_account_texts_ = false;
    bool account_edited_ = false;
    bool next_pressed_ = false;
    bool next_button_pressed_ = false;
    bool enable_next_button_ = true;
    AnsiString account_intro_shown_;
    int intro_set_count_ = 0;
    int32_t after_login_apply_ = 0;
    bool auth_failed_ = false;
    bool try_other_port_ = false;
};

// For the program's wiring, on the window over the program's own preferences (nothing when
// there is none): the session's refused login; whether the five account preferences are all
// filled in (false without preferences); turning the window to the account page.
void PreferencesAuthFailed();
bool PreferencesRequiredPrefsSet();
void PreferencesSetAccountPage();
