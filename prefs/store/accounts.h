// The mail account records: derived from the account preferences, never stored in a file of
// their own. The store (preferences.h) holds exactly one, account 1, whose name is the user's
// e-mail address; that name also names the account's folder inside the user data folder,
// where the calendar files and the shared-file index of the user live.
#pragma once

#include "platform/vcl/ansistring.h"

#include <cstdint>

class GuiPop;

struct EmailAccount {
    AnsiString name; // account 1: the e-mail address
    AnsiString email;
    AnsiString smtp_server;
    AnsiString pop_server; // a host, optionally ":" and a port
    AnsiString user;
    AnsiString password;
    // The account's own POP client, owned by the record that stays in the list (copies
    // share it); null until the mail client connects the account.
    GuiPop* pop = nullptr;
    int32_t last_check = 0; // seconds since 1970 of the last mail check
};

// The name of the account's folder inside the user data folder: the account name with "%"
// written "%25", "/" "%2F", "\" "%5C", and every "." of a run of two or more dots "%2E", so
// that no name (an address typed with "../" or a folder separator in it) reaches outside the
// data folder or into another account's folder. Ordinary addresses stay as they are.
AnsiString AccountFolderName(const AnsiString& name);

// The full path of file in the account's folder. The first call of the run creates the
// missing folders of that path; later calls create nothing.
AnsiString FileUserAccount(const EmailAccount& account, AnsiString file);
// The same for account 1 of Preferences (which must be loaded).
AnsiString FileUserAccount(AnsiString file);

// Whether the address is the user's own: the e-mail address of account 1 of Preferences,
// compared ignoring letter case. False while no account is loaded.
bool AccountIsMe(const AnsiString& address);
