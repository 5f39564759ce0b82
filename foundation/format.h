// Text formatting and small string helpers shared by every module.
//
// Short-lived texts are formatted into a ring of five 5,000-byte scratch buffers kept for the
// whole run: each taker advances the ring by one buffer, so a scratch text stays intact until
// four further buffers have been taken and the fifth overwrites it. Takers: stringf and
// int_to_str (one buffer each), lib_comma (two), AnsiStringf (one, copied at once) and the
// file filter texts of the common dialogs. The file copy uses the ring's first buffer
// directly (tmp_bf_first), so a scratch text lying there does not survive a copy. The ring
// has no lock: a scratch text is used or copied before four more buffers are taken.
//
// Over-long results are cut silently: 4,999 characters in a scratch buffer, 9,999 for
// alang_getf, size - 1 for lprintf; the kept part is always terminated.
#pragma once

#include <cstdint>

#include "platform/vcl/ansistring.h"
#include "runtime/alist.h"

class TControl;
class TFont;
class TWinControl;

#ifndef QM_PRINTF
#define QM_PRINTF(f, a) __attribute__((format(printf, f, a)))
#endif

// The size of one scratch buffer of the ring.
constexpr int kTmpBufferSize = 5000;

// Advances the ring by one and hands out that buffer (kTmpBufferSize bytes).
char* get_tmp_bf();

// The ring's first buffer, without advancing the ring: the file copy's transfer buffer.
char* tmp_bf_first();

// Formats into the next scratch buffer and gives a pointer to it.
char* stringf(const char* format, ...) QM_PRINTF(1, 2);

// The formatted text as an AnsiString (built in a scratch buffer, at most 4,999 characters).
AnsiString AnsiStringf(const char* format, ...) QM_PRINTF(1, 2);

// The decimal text of n ("%d") in a scratch buffer.
char* int_to_str(int n);

// The decimal text of n with a comma between groups of three digits (1234567 gives
// "1,234,567"), in a scratch buffer; takes two buffers. A negative number keeps its sign in
// front of the grouped digits.
char* lib_comma(int n);

// A caption for a count of bytes: below 10,000 the count and "byte" (exactly 1) or "bytes";
// else the count / 1,024 and "KB" when that is below 10,000; else the count / 1,024 / 1,024
// and "MB" (64-bit counts: sizes of 2 GiB and more are shown whole). Numbers with thousands
// separators, units translated.
AnsiString lib_bytes_string(int64_t bytes);

// The format text unchanged, with no translation lookup.
AnsiString alang_get_format(const char* format);

// The translated format (the English format is the key) filled in with the arguments, at
// most 9,999 characters. A translation whose conversions differ from the key's is not used,
// so the arguments always fit the format that is filled in.
AnsiString alang_getf(const char* format, ...) QM_PRINTF(1, 2);

// Bounded formatting into the caller's buffer of `size` bytes. Gives the number of bytes
// stored, size - 1 when the text was cut (or would fill the whole buffer), or -1 without
// writing anything for a null buffer or format or a size of 0 or less.
int lprintf(char* buffer, int size, const char* format, ...) QM_PRINTF(3, 4);

// A run of blanks as wide as the target control plus 5 pixels, measured (TextWidth) on the
// measuring control in the font: 1 blank at least, 101 at most. Translated sentences that
// hold an edit control use it as the control's placeholder.
AnsiString MakeSpacesFor(TWinControl* measuring, TFont* font, TControl* target);

// The text without its first "&" (a doubled "&&" becomes "&"); unchanged when there is none.
AnsiString RemoveAmpersand(AnsiString text);

// The text with every run of two or more percent signs reduced to one.
AnsiString RemoveDoublePercents(AnsiString text);

// The text with each occurrence of `search` replaced, left to right, without overlaps; the
// inserted replacement is never searched again. An empty search text never occurs.
AnsiString LibReplace(AnsiString text, AnsiString search, AnsiString replacement);

// The text before its first carriage return, then before its first line feed.
AnsiString GetFirstLine(AnsiString text);

// Compares *(const char**)a with *(const char**)b byte by byte as unsigned values: -1, 0 or
// 1 (a prefix sorts first). The comparison a sort routine takes.
int StrPCmp(const void* a, const void* b);

// A new list with the same items in ascending byte order.
AList<AnsiString> SortDynamicArrayOfAnsiString(AList<AnsiString> list);

// True when both lists have the same count and exactly equal items at every index.
bool DynamicArrayAnsiStringCompare(AList<AnsiString> a, AList<AnsiString> b);

// True when the texts are equal apart from the case of the letters A to Z.
bool EqualNC(AnsiString a, AnsiString b);
