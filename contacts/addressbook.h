// The address book file "default.abk" in the user data folder, also kept on the server
// (the preference store's record xfile_address_book, prefs/store/xfile.h).
//
// Format, plain 8-bit text, every line ending in CR LF: per contact, in list order, a section
// line "[nickname]" (the contact's "email" when the nickname is empty), then one line
// "abk_<key> <value>" per pair whose value is not empty. A CR or LF inside a nickname or a
// value is written as a blank, so that a value never spills into lines of its own.
//
// Reading takes every line whole, ending it at its first CR: blank-led and empty lines are
// skipped; "[" starts a new contact (the nickname runs to the line's last "]", or to the end);
// "abk_<key> <value>" sets a pair (the later of two equal keys wins; a line without a blank
// after the key is skipped); an "email" equal to the nickname empties the nickname; any other
// line is skipped. A contact with neither nickname, "full_name" nor "email" is dropped.
//
// User-interface thread only.
#pragma once

#include "platform/vcl/ansistring.h"

// The path of "default.abk" (the preference store's path of its kept file when the store
// exists, else in the user data folder) and of the file written before it, "default.abk.tmp".
AnsiString ContactsFile();
AnsiString ContactsFile2();

// Replaces Contacts by the file's contents (the left-over temporary file when the address
// book cannot be opened) and gives the change notice; with neither, Contacts stays empty and
// no notice is given. A file that opens but cannot be read is logged and keeps what was read.
void ContactsLoad();

// Writes Contacts to the temporary file and installs it through the preference store, which
// leaves an identical file alone and marks a changed one for upload; then the change notice.
// A file that cannot be written or put in place is logged as an error, the temporary file is
// removed, the installed file and its server state stay as they were and false is given (the
// book in memory keeps its change). True once the file on disk holds Contacts.
bool ContactsSave();

// The change notice: refills the mail list's contacts (a switched-off entry of the shell).
void ContactsLoadedOrChanged();

// The reaction to a server copy of the address book put in place: reloads Contacts; the
// address book page's working copy takes the new book unless it holds unsaved edits.
void AddressBookPrefChangedOnServer();

// Start-up: listens for server copies of the address book and loads it. ContactsStop removes
// the listener and empties the book.
void ContactsStart();
void ContactsStop();
