// Value list text and space escaping.
//
// A value list keeps one text value, or a list of them, inside a single line of a
// line-based file: each value is escaped so that it holds no line break, colon or vertical
// bar, and is ended by a colon. The escapes are the only ones written and understood:
//   line feed "\n", carriage return "\r", backslash "\\", colon "\c", vertical bar "\b".
// A backslash followed by anything else (upper-case letters included) is no escape: the
// decoder drops both bytes. A value is a zero-terminated text: a zero byte inside an
// AnsiString ends it.
//
// LibSpaceEncode is an unrelated escape for a text that stands between double quotes in a
// command sent to the server.
#pragma once

#include <cstddef>

#include "platform/vcl/ansistring.h"
#include "runtime/alist.h"

class TCustomComboBox;

// Writes the escaped form of `source` (without the terminating colon) into `dest`, a buffer
// of `budget` bytes, and always ends it with a zero byte. An escape pair is never split; the
// text is cut silently between two source bytes once 3 or fewer bytes of budget remain, so
// at most budget - 2 bytes of text are written.
void tpl_encode(const char* source, char* dest, int budget);

// Decodes the escapes of `text` in place. Gives the decoded length in bytes. A backslash
// that is the value's last byte is dropped; nothing past the terminating zero is read.
int tpl_unencode(char* text);

// Takes the next value from the cursor (`*cursor` points into a writable text), cutting it
// out in place: its terminating colon becomes a zero byte, its escapes are decoded where
// they stand, and `*cursor` moves past the colon. Gives a pointer to the decoded value.
// Without a colon, the rest of the text is the value and the cursor moves to the text's
// end; with `terminated_only` set, null is given instead. At the end of the text, every
// further call with the flag off gives an empty value. A null cursor gives null.
char* next_value_from(char** cursor, bool terminated_only);

// The next value (as next_value_from with the flag off) read as a decimal integer: optional
// leading white space, an optional sign, digits up to the first other byte; 0 when there
// are no digits.
int next_int_value_from(char** cursor);

// The escaped value followed by the terminating colon. A value of any length is encoded
// whole.
AnsiString EncodeValue(AnsiString value);

// The text up to its first colon (all of it when there is none), decoded. A backslash before
// a colon does not hide the colon.
AnsiString DecodeValue(AnsiString text);

// The value list text of the list's non-empty items, in their order. An empty list, or one
// of empty items only, gives the empty text.
AnsiString SaveStringList(AList<AnsiString> list);

// Every terminated value of `text`, decoded, in order, empty ones included; an unterminated
// tail is dropped. The text is consumed (cut up in place). A null text gives no item.
AList<AnsiString> ParseStringList(char* text);

// Fills the list from a combo box (the class library's or a themed one): first the box's
// current edit text (also when empty), then each drop-down entry that differs from it, in
// order (exact comparison; entries equal to one another are all kept).
void ComboToList(TCustomComboBox* combo, AList<AnsiString>* list);

// Appends every item of the list to the combo box's drop-down entries, in order; the first
// item also becomes the box's edit text. Entries already there stay; an empty list changes
// nothing.
void ListToCombo(AList<AnsiString> list, TCustomComboBox* combo);

// The text with double quote, backslash, carriage return and line feed escaped as \" \\ \r
// \n; every other byte unchanged. No quotes are added; the text is never cut.
AnsiString LibSpaceEncode(AnsiString text);
// The same escape of length bytes of value into out (room for twice their length), untraced for
// the calendar file's writer; gives the escaped length.
std::size_t LibSpaceEncodeInto(const char* value, std::size_t length, char* out);
