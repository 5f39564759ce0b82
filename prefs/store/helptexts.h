// The texts and addresses that tell the user about the program and point to the server: the
// about text that the windows' About items show, the help pages on the server's web server
// that their Help items open, and the introductions of the features. They read only the
// preference store and the program folder, so that every window above the store (the
// preferences, calendar and shared files windows) calls them directly.
//
// Addresses come from the account preferences: the user's pages lie on the web server of the
// POP server's host at default_quillmate_web_port unless upload_base_url names another base
// (TPreferences::GetBaseURL), and the program's own area on it is named after the program
// (AliasText). upload_base_url is a global preference and so can come from the server: an
// address is opened only when it is an "http://" or "https://" address (the link opener would
// also start mail and ftp programs, and the desktop's opener anything else it knows).
//
// The about text reads two files of the program folder, each its first line, once per run:
// "copyright.text" (else, when that file does not exist, "copyright.txt") and
// "bug_reports.txt". A missing file or an empty first line gives the built-in copyright text
// and no bug-report line; a first line that is a single blank empties the copyright text or
// suppresses the bug-report line.
//
// User-interface thread only.
#pragma once

#include "platform/vcl/ansistring.h"

class TPreferences;

// The program name in lower case with every blank as "_": the program's area on the server.
AnsiString AliasText();
// The same for a given name (at most 999 characters of it).
AnsiString AliasTextOf(const char* program_name);
// The address of page (a path beginning with "/") in the program's area on the server: the
// part of the base address before its first "/users/", "/", the alias and the page; empty
// when the base address has no "/users/".
AnsiString ServerWebPage(const TPreferences& store, AnsiString page);
// Whether an address may be opened in the user's browser: "http://" or "https://" (letters in
// any case) followed by something.
bool ServerAddressMayBeOpened(const AnsiString& address);
// Opens the program's help pages (ServerWebPage(store, "/")) in the user's browser. Without
// an address that may be opened, shows the message that the help site is not known (a refused
// address is logged). Gives whether the address was handed to the browser.
bool HelpContents(const TPreferences& store);

// What the about text is made of besides the preferences.
struct AboutFacts {
    AnsiString copyright;   // the copyright line; empty: none
    AnsiString bug_reports; // the bug-report line of the file; empty: none, " ": suppressed
    int build_time = 0;     // the build's time, seconds since 1970
};
// Reads the two files of a folder (ending with "/"), every call.
AboutFacts ReadAboutFacts(AnsiString folder);
// The run's copyright and bug-report texts: the program folder's files read on the first call.
AnsiString BrenloText();
AnsiString BugReportsText();
// The about text: the name, version and build date; the copyright line; the download address
// (the program's area on the server, or the maker's download page); the TLS library's
// version; and, when the file gives one or the build is less than 60 days old (by the
// program's clock), the bug-report line.
AnsiString HelpAboutMessageFrom(const TPreferences& store, const AboutFacts& facts);
// HelpAboutMessageFrom with the program's store and the run's texts and build time.
AnsiString HelpAboutMessage();

// The introductions of the features.
AnsiString PutFileHelpMessage();
AnsiString CalendarHelpMessage();
AnsiString MessagingHelpMessage();

// The display names of the features, which their modules (above the store) own; app/wiring.cpp
// fills them in. Unset, each is what its window calls itself: the program name, a blank and
// the translated "File Sharing" or "Calendar".
struct HelpTextHooks {
    AnsiString (*put_file_program_name)() = nullptr;
    AnsiString (*calendar_program_name)() = nullptr;
};
HelpTextHooks& HelpHooks();
// The shared files window's name through its hook (the tray names the feature with it).
AnsiString HelpPutFileProgramName();

// The built-in texts the about text falls back to.
extern const char* const kBuiltInCopyright;
extern const char* const kBuiltInDownloadAddress;
