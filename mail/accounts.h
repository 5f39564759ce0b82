// The mail accounts' POP polling: once a second the program walks the accounts of the
// preferences; an account with a POP client starts a mail check at most every 2 seconds,
// and every message the check fetches is stored in the account's Inbox.
//
// Only the configured test account gets a POP client (AccountConnect, called when the store
// loads the account's folders, which it does only while the mail client is switched on). Its
// address, POP user name, password and port come from the developer's environment, never
// from the build: QUILLMATE_TEST_MAIL_ADDRESS, QUILLMATE_TEST_MAIL_USER,
// QUILLMATE_TEST_MAIL_PASSWORD and QUILLMATE_TEST_MAIL_PORT (108 when unset). The server is
// the local computer's loopback address, plain POP3 (upgraded with "stls" when the server
// offers it). With no address set no account is ever polled.
//
// Choices, and why:
//  - The POP clients live in this module's own table, one per account name; no EmailAccount
//    pointer or record copy holds one, so rebuilding the preferences' accounts never leaves a
//    client behind a stale record, and a check finds its account by name when it stores.
//  - A message is reported as stored to the POP client (which then lets the server delete
//    it) only once it was written to the Inbox's files and these were flushed to the device.
//  - A check that fails (no connection, a refused login or command, a message that could not
//    be stored) makes the next one wait: 4 seconds after the first failure, doubling up to 5
//    minutes; a check that succeeds ends the wait. A check is never started while the
//    account's previous one runs.
//
// User-interface thread only; the POP client reports through socket events on that thread.
#pragma once

#include "platform/vcl/ansistring.h"
#include "prefs/store/accounts.h"

#include <cstdint>

// Polls every account of the preferences in order (once a second, from the shell).
void AccountEvery1();
// Polls one account: nothing before its last poll time plus 2 seconds; otherwise the last
// poll time becomes now and, when the account has a POP client that is neither checking nor
// waiting after a failure, a mail check starts.
void AccountEvery1(EmailAccount& account);
// Stores a message fetched for the named account in its Inbox (unread, unseen, parsed into
// the cache), flushes the folders, regenerates the notifications and refreshes the message
// windows' buttons. True only when the message is on disk; false for an account the store
// does not hold, an account without an Inbox, and a write or flush that failed.
bool NewMessage(const AnsiString& account_name, const AnsiString& text);
// Gives the account a POP client when its address is the configured test address, and polls
// it at once; nothing otherwise (and nothing when it has one already).
void AccountConnect(EmailAccount& account);
// Drops the POP client of the named account (the account left the preferences, or its login
// values changed); a check it runs is given up, its messages not taken stay on the server.
void AccountDisconnect(const AnsiString& account_name);
// Drops every POP client (the store is freed).
void AccountsFreeAll();

// What the polling of one account looks like now (for the status display and tests).
struct AccountPollStatus {
    bool has_client = false;
    bool checking = false;  // a mail check runs
    int failures = 0;       // checks in a row that failed
    int32_t retry_at = 0;   // no check starts before this time (seconds since 1970)
    int checks_started = 0; // in this run
    AnsiString last_error;  // the text of the last failed check
};
// False when no poll of that account name exists.
bool AccountPollStatusGet(const AnsiString& account_name, AccountPollStatus& status);

// The test account configuration as the environment gives it.
struct TestMailAccount {
    AnsiString address;
    AnsiString user;
    AnsiString password;
    int port = 108;
};
TestMailAccount TestMailAccountGet();
