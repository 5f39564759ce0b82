// String predicates shared by the user-interface units: prefix and suffix tests with and
// without regard to case, cutting the end of a text, a substring from a position, the picture
// extension test, list membership, counting a character, the hexadecimal digits of the
// file-name encoding, and WildFind, the listing of the paths that match a wildcard pattern.
// Positions count from 1, as in AnsiString. No function changes its arguments or keeps state.
#pragma once

#include "platform/vcl/ansistring.h"
#include "runtime/alist.h"

// True when prefix is empty or the first bytes of text equal it byte for byte.
bool LibStartsWith(AnsiString text, AnsiString prefix);
// False when text is shorter than suffix; otherwise true when its last bytes equal suffix
// byte for byte (an empty suffix gives true).
bool LibEndsWith(AnsiString text, AnsiString suffix);
// LibStartsWith and LibEndsWith of both texts lower-cased with AnsiLowerCase (the locale's
// letters, beyond a to z).
bool LibStartsWithNC(AnsiString text, AnsiString prefix);
bool LibEndsWithNC(AnsiString text, AnsiString suffix);
// text without its last n bytes; empty when n is at least its length (n below 0 counts as 0).
AnsiString LibRemoveTailChars(AnsiString text, int n);
// text without its last byte when that byte is c; otherwise text unchanged.
AnsiString LibRemoveLastCharIf(AnsiString text, char c);
// The bytes from position p (from 1; below 1 counts as 1) to the end; empty past the end.
AnsiString LibSubStringFrom(AnsiString text, int p);
// True when the name, lower-cased with AnsiLowerCase, ends with ".gif", ".jpeg", ".jpg" or
// ".bmp".
bool LibIsPicture(AnsiString name);
// True when an element of list equals text byte for byte.
bool LibListContains(AList<AnsiString> list, AnsiString text);
// True when the texts are equal apart from the case of the letters a to z.
bool LibEqNc(AnsiString a, AnsiString b);
// The number of bytes equal to c before the text's first zero byte.
int LibCountChars(AnsiString text, char c);

// The value of a hexadecimal digit ('0'-'9', 'A'-'F', 'a'-'f'); 0 for any other byte.
int lib_hex_digit(char c);
// 16 * lib_hex_digit(high) + lib_hex_digit(low).
int lib_hex_digits(char high, char low);
// The digit of 0 to 15 ('0'-'9', then upper-case 'A'-'F'); '0' for any other value.
char lib_hex_char(int value);
// The high and the low digit of a byte value 0 to 255.
char lib_hex_char1(int value);
char lib_hex_char2(int value);

// The paths that match pattern, in the order of the folder search (wild_scan, runtime/
// wildlist.h): the pattern's folder part followed by each entry's name, files and folders
// alike, "." and ".." left out, at most 9,999. Empty when nothing matches or the folder is
// missing. Patterns and paths longer than 499 characters are never cut: such a pattern is not
// listed and such a path is left out (logged). *complete (when given) tells whether the list
// holds every matching entry; a caller that must handle all of a folder checks it.
AList<AnsiString> WildFind(AnsiString pattern, bool* complete = nullptr);
