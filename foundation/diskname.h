// Disk name encoding: a name the user chooses (such as a mail folder's) made safe as part of
// a file name by escaping every byte but the kept ones as '%' and two upper-case hexadecimal
// digits, and file names found on disk turned back into names. The message store names a
// folder's ".index" and ".data" files after the encoded name.
//
// Kept bytes: 'A'-'Z', 'a'-'z', '0'-'9', blank, '-', '.', '@', '_', '/' and '\' (so a name
// with a separator maps to a path with sub-folders). '%' itself is escaped, so the encoding
// can be undone. Both directions stop adding input once the output holds 996 bytes; names of
// up to 332 bytes always come back whole.
#pragma once

#include "platform/vcl/ansistring.h"

// True for a kept byte.
bool DiskValidChar(char c);

// The name (up to its first zero byte) with every other byte escaped; at most 998 bytes.
AnsiString DiskEncodeName(AnsiString name);

// The text with every '%' that has two more characters behind it read as one byte (the
// digits in either case; a character that is no hexadecimal digit counts as 0); any other
// character, and a '%' with fewer than two characters after it, is copied. The result ends
// at its first zero byte, so an escape giving 0 ends the name.
AnsiString DiskDecodeName(AnsiString name);
