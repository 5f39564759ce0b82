// The link grammar of the rich edits: where a web, mail, ftp or file-path link starts in a
// text, how far it runs, which link a character belongs to, and the form the shell is given.
//
// These are pure functions on zero-terminated 8-bit texts, shared by the rich edit with links
// (colouring, the hand cursor, clicks) and by the foundation's tokenizer, which keeps links
// whole when it cuts a text into word pieces. Nothing here fails or keeps state.
//
// Character classes:
//   link separators: blank, tab, carriage return, line feed, '<', '>', '(' and ')'; the
//     end of the text counts as a separator too;
//   trailing punctuation: '.', '?', ',' and '!';
//   letters: the ASCII letters A to Z and a to z only.
#pragma once

#include "platform/vcl/ansistring.h"

// The kinds of link LinkKind tells apart.
enum LinkKindValue {
    kLinkNone = 0, // no link starts here
    kLinkWeb = 1,  // "mailto:", "http:", "https:", or "www." and a letter
    kLinkPath = 2, // two backslashes, or a letter, a colon and a backslash
    kLinkFtp = 3,  // "ftp://", or "ftp." and a letter
};

// The kind of link that starts at p (prefixes compared without regard to case): one of
// LinkKindValue. The empty text gives kLinkNone. p must not be null.
int LinkKind(const char* p);

// Whether a file path goes on at p, the text just behind a blank inside the path: false
// when a link starts at p; otherwise true when a slash or backslash occurs in one of the
// next five words separated by single blanks before a separator other than a blank (or the
// end of the text) is met, and before a word at which a link starts.
bool PathContinues(const char* p);

// The link that starts exactly at p, or the empty text when none does. The link runs up to
// the first separator; a blank ends a web or mail link always, and a file path or ftp link
// only when a link starts right behind it or the path does not continue there. A candidate
// of three characters or fewer gives the empty text; otherwise one trailing punctuation
// character is dropped. p must not be null.
AnsiString GetLinkText(const char* p);

// The length of GetLinkText(p), found without building the text when no link starts at p:
// the link finder the program's entry installs in the foundation's tokenizer.
int LinkLengthAt(const char* p);

// The link that the character at the 0-based index of the text belongs to, or the empty
// text. An index of 0 or less, or at or beyond the end, gives no link, and neither does
// the first character of a link that follows a separator. A character inside a file path
// or ftp link with blanks finds the link by walking back over the blanks.
AnsiString LinkAtIndex(const AnsiString& text, int index);

// The link as the shell gets it: "http://" put before a link whose first four characters
// are "www." (in any case), "ftp://" before one that begins with "ftp."; any other link is
// unchanged.
AnsiString NormaliseLink(const AnsiString& link);
