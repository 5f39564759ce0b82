// Cutting a text to a room in bytes without splitting a UTF-8 character: a text shown to the
// user is cut at most back to the start of the character that would not fit whole.
#pragma once

#include "platform/vcl/ansistring.h"

// The length of the longest start of text of at most `bytes` bytes that does not end inside
// a UTF-8 character; the whole length when the text fits. 0 for a room below 1.
int WholeCharactersLength(const char* text, int bytes);

// The text cut to at most `bytes` bytes, ending before a character that would not fit whole.
AnsiString CutToWholeCharacters(AnsiString text, int bytes);
