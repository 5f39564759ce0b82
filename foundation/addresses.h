// E-mail address texts of mail headers and address fields: splitting a list into addresses
// and display names, writing one address in canonical form, pulling out the address, the
// display name or the first name of an entry, and keeping lists without duplicate addresses.
//
// An address text is a bare address, a name and the address in angle brackets, or a name in
// double quotes (a backslash inside makes the next byte literal) and the address in angle
// brackets. A list separates address texts by commas; commas inside double quotes do not
// separate. An entry is valid when its address holds "@"; no other check is made. Addresses
// compare by exact bytes. Display names are taken as they stand (encoded words are not
// decoded). Every function that parses a text reads at most its first 999 bytes; a list
// yields at most 999 entries and is cut at no more than 1000 commas.
#pragma once

#include "platform/vcl/ansistring.h"
#include "runtime/alist.h"

// The most bytes of a text that the parsing functions read.
constexpr int kEmailTextLimit = 999;

// Splits the list text in place (zero bytes at separators and the ends of names and
// addresses; quoted names unescaped where they stand) and fills `addresses` and `names`
// with pointers into it, up to `max` entries; gives their number. An entry without a display
// name gets an empty name. Addresses and names are trimmed of white space at both ends.
// Pieces that yield no address with "@" are left out. Nothing past the text's terminator is
// read, also with an unclosed double quote.
int lib_split_email_list(char* text, char** addresses, char** names, int max);

// The first valid entry of the text: copies its address and name into the buffers (each of
// `size` bytes, at most size - 1 of text) and gives 1, logging the split at the debug level.
// Without one, copies the whole text into `address`, empties `name` and gives 0.
int lib_split_one_email(const char* text, char* address, char* name, int size);

// Each entry of the list in canonical form: LibEmailEncodeSingle when `single` is set,
// LibEmailEncode otherwise.
AList<AnsiString> LibSplitEmailList(AnsiString list, bool single);

// The bare addresses of the list's entries.
AList<AnsiString> LibExtractEmailAddressList(AnsiString list);

// For each element that holds a valid entry, its display name, or its address when the name
// is empty; other elements are left out.
AList<AnsiString> LibExtractEmailNames(AList<AnsiString> list);

// lib_split_one_email with buffers of 1000 bytes: true with the first entry's address and
// name; false with the whole text (cut at 999 bytes) as the address and an empty name.
bool LibSplitOneEmail(AnsiString text, AnsiString& address, AnsiString& name);

// The address of the first entry, or the empty text when there is none.
AnsiString LibExtractEmail(AnsiString text);

// The display name of the first entry, or the empty text when there is none.
AnsiString LibExtractEmailName(AnsiString text);

// The first name of a display name: the whole name when it holds no blank; for "Last,
// First" (a comma before the first blank) the word after the comma, or the text before the
// comma when nothing follows it; otherwise the text before the first blank.
AnsiString LibExtractFirstNameDo(AnsiString name);

// LibExtractFirstNameDo, or the empty text when that is empty, a single character, or ends
// with "." (an initial or a title).
AnsiString LibExtractFirstName(AnsiString name);

// The first name of the first entry's display name (logged at the debug level), or the
// empty text when the text holds no entry.
AnsiString LibExtractEmailFirstName(AnsiString text);

// The canonical address text: the address alone when the name is empty or equals the
// address; "name <address>"; or, when the name holds a double quote, comma, semicolon, "<",
// ">" or backslash, the name in double quotes with a backslash before each double quote and
// backslash (the escaped name stops growing at 990 bytes). At most 998 bytes.
AnsiString LibEmailEncode(AnsiString name, AnsiString address);

// As LibEmailEncode, but the name is quoted only when it holds "<" or ">".
AnsiString LibEmailEncodeSingle(AnsiString name, AnsiString address);

// The elements joined with ", "; the empty text for an empty list.
AnsiString LibListToString(AList<AnsiString> list);

// LibListToString of a list of address texts.
AnsiString LibEmailListToString(AList<AnsiString> list);

// The list text in canonical form (LibSplitEmailList under the list rule, or under the
// single-address rule when it has exactly one entry and `single` is set), joined with ", ";
// the text unchanged when it holds no valid entry.
AnsiString ReformatEmailAddressList(AnsiString list, bool single);

// Adds the whole address text, in front or at the end, unless an element already has the
// same address (LibExtractEmail of both).
void LibAddEmailToList(AList<AnsiString>& list, AnsiString address, bool in_front);

// Removes every element whose address (LibExtractEmail) equals the given text's; the others
// keep their order. A text without an entry removes the elements without one.
void LibRemoveEmailFromList(AList<AnsiString>& list, AnsiString address);

// Whether some element's address equals the bare address given, which is compared unchanged.
bool LibEmailIsInList(AnsiString address, AList<AnsiString> list);
