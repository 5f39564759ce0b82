// The mail account records, their folders and the base address of the user's pages (see
// accounts.h and preferences.h).
#include "prefs/store/accounts.h"

#include "foundation/fileops.h"
#include "net/guipop.h"
#include "prefs/store/preferences.h"
#include "shell/userdata.h"

namespace {
// One flag for all accounts: the first path built in the run sets it, whichever account that path
// is for.
bool account_folders_made = false;
} // namespace

AnsiString AccountFolderName(const AnsiString& name) {
    const std::string& in = name.str();
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
        const char c = in[i];
        // Both neighbours are read from the input, so the first and last dot of a run count too:
        // "a..b/c" gives "a%2E%2Eb%2Fc", while "a.b" stays. Escaping "%" itself keeps "a%2Fb"
        // (written "a%252Fb") apart from "a/b".
        const bool dot_run =
            c == '.' && ((i + 1 < in.size() && in[i + 1] == '.') || (i > 0 && in[i - 1] == '.'));
        if (c == '%')
            out += "%25";
        else if (c == '/')
            out += "%2F";
        else if (c == '\\')
            out += "%5C";
        else if (dot_run)
            out += "%2E";
        else
            out += c;
    }
    return AnsiString(out);
}

AnsiString FileUserAccount(const EmailAccount& account, AnsiString file) {
    const AnsiString relative = AccountFolderName(account.name) + "/" + file;
    // The user folder is joined without a separator, so it must end with one.
    const AnsiString path = Preferences && !Preferences->Folders().user.IsEmpty()
                                ? Preferences->Folders().user + relative
                                : FileUser(relative);
    if (!account_folders_made) {
        lib_mkdir(path.c_str());
        account_folders_made = true;
    }
    return path;
}

AnsiString FileUserAccount(AnsiString file) {
    return FileUserAccount(Preferences->accounts.Item(0), file);
}

// The clients are deleted here and not by the record, because copies of a record share the
// pointer. A copy taken earlier must not use its pop after this call.
void TPreferences::AccountsFree() {
    for (int i = 0; i < accounts.Count(); ++i)
        delete accounts.Item(i).pop;
    accounts.SetCount(0);
}

// The new record starts with a null pop and last_check 0, so the account has to be connected again
// afterwards.
void TPreferences::AccountsInit() {
    AccountsFree();
    EmailAccount account;
    account.name = upload_email;
    account.email = upload_email;
    account.smtp_server = upload_smtp_server;
    account.pop_server = upload_pop_server;
    account.user = upload_smtp_auth_user;
    account.password = upload_smtp_auth_pass;
    accounts.Add(account);
}

AnsiString TPreferences::GetBaseURL() const {
    if (!upload_base_url.IsEmpty()) return upload_base_url;
    std::string host = upload_pop_server.str();
    const size_t colon = host.find(':');
    // Drops the port: "mail.example.org:995" leaves "mail.example.org". A colon in first place is
    // not cut.
    if (colon != std::string::npos && colon > 0) host.resize(colon);
    return AnsiString("http://" + host + ":" + std::to_string(default_quillmate_web_port) +
                      "/users/" + upload_email.str() + "/");
}

bool AccountIsMe(const AnsiString& address) {
    // AccountsFree leaves the list empty, so the count is tested before Item(0).
    if (!Preferences || Preferences->accounts.Count() == 0) return false;
    return Preferences->accounts.Item(0).email.LowerCase() == address.LowerCase();
}
