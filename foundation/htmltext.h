// HTML reduced to readable plain text, for the mail client's message part reader.
#pragma once

#include "platform/vcl/ansistring.h"

// The plain text of an HTML text (up to its first zero byte), in one pass:
// - tags vanish; exactly "<br>" gives CR LF and "<p>" two of them, "<style>" and "</style>"
//   start and end a style block (names without regard to case, no attributes); a "<" with
//   no ">" after it ends the text;
// - a reference is "&", a name of 1 to 10 letters and digits, and ";": "nbsp", "quot",
//   "gt", "lt" and "amp" (without regard to case) give their characters, other names stay
//   as written; "&#", up to 10 letters and digits, and ";" gives the byte of the decimal
//   number its leading digits read, and "?" for a number of 0 (no digits, the hexadecimal
//   form) or above 255. Any other "&" is an ordinary character;
// - carriage returns are dropped; a line feed or blank gives one blank after something
//   other than a blank or line feed, so runs shrink and blanks at a line's start vanish;
// - inside a style block ordinary characters and blanks are dropped; tags and references
//   are still handled.
// The result holds no zero byte.
AnsiString LibHtmlToText(AnsiString html);
