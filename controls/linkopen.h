// Opening links and files with the desktop: dolink, which the crash dialog and the windows use
// for their own targets, and the rule for links that a user clicks in a shown text.
//
// A shown text comes from outside (a mail, a server notice), so a link found in it is not
// trusted as a target: a click opens only web, mail and ftp addresses. A file path in a text
// ("C:\x.exe", "\\server\share\x") is coloured and can be copied but is never handed to the
// desktop, whose opener would start a program or script that the path names. Whatever is
// opened reaches xdg-open as one argument of an argument vector, never through a shell.
//
// User-interface thread only.
#pragma once

#include "platform/vcl/ansistring.h"

// Opens a link or a file with the desktop's default action (the shell's default verb, no
// parameters). A local path (either separator) must exist; an address is handed over as
// given. Gives true when it was handed over (the shell's answer is 32 or more), false
// otherwise; nothing waits for the opener. A null or empty target gives false.
bool dolink(const char* target);

// Whether a link clicked in a shown text may be opened: it must begin (letters compared
// without regard to case) with "http:", "https:", "mailto:" or "ftp://", the forms that
// NormaliseLink gives for every web, mail and ftp link. Anything else, among them file paths
// and a link that begins with '-' (which an opener could read as an option), is refused.
bool LinkMayBeOpened(const AnsiString& link);

// What a click on a link of a shown text does when no owner takes it: dolink when
// LinkMayBeOpened allows the link, else nothing. Gives whether the link was handed over.
bool OpenClickedLink(const AnsiString& link);
