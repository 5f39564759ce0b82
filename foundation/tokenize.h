// The program's tokenizers, each with its own exact behaviour that its callers rely on:
//   Tokenize        separator-set splitting; separators collapse, no empty token ever;
//   Tokenize2       one separator character, empty tokens kept (TokenizeLines: lines);
//   TokenizeWithSpaces  word pieces that keep the blanks behind them (joined, they give the
//                   text back), optionally keeping links whole;
//   PairName/PairValue  the halves of "name:value";
//   lib_word_split_with_phrases, PhraseTokenize, SearchSplit  the search box's words and
//                   quoted phrases.
// The pixel-width line splitting that stands on TokenizeWithSpaces is in linesplit.h.
//
// Positions are 1-based, as in AnsiString; 0 means nothing was found. Nothing here fails or
// keeps state; limits cut silently.
#pragma once

#include "platform/vcl/ansistring.h"
#include "platform/vcl/dynarray.h"
#include "runtime/alist.h"

// The smallest 1-based position in the text of any byte of `separators`, 0 when none.
int FirstPos(AnsiString text, AnsiString separators);

// Empties `tokens`, then fills it with the runs of the text that hold no byte of
// `separators`, in text order. Separators at both ends and in runs give no empty token; a
// text of separators only, or the empty text, gives none.
void Tokenize(AnsiString text, AnsiString separators, AList<AnsiString>& tokens);

// Empties `tokens`, then fills it with the fields of the text ended by `separator` (or by
// the text's end), empty ones included; one trailing `strip` byte of a non-empty field is
// dropped. A separator that ends the text gives no empty field after it.
void Tokenize2(AnsiString text, char separator, char strip, AList<AnsiString>& tokens);

// Every line of the text, empty lines included, each without its line feed and without one
// carriage return before it (Tokenize2 with line feed and carriage return).
void TokenizeLines(AnsiString text, AList<AnsiString>& lines);

// The 1-based position of the character's first occurrence, 0 when absent.
int AnsiStringCharPos(AnsiString text, char c);

// The 1-based position where the next word starts after the first run of bytes of
// `breaks`; 0 when the text holds no break byte or the run reaches the end.
int NextBreakPos(AnsiString text, AnsiString breaks);

// The length of the link that starts exactly at the text, 0 when none does. The link grammar
// belongs to the control library (LinkLengthAt in controls/linktext.h), which the program's
// entry installs here; until then no link is found and keep_links changes nothing.
using LinkLengthFinder = int (*)(const char* text);
void SetLinkLengthFinder(LinkLengthFinder finder);

// Empties `pieces`, then fills it with the word pieces of the text: each a word and the run
// of `breaks` bytes behind it; break bytes at the start form a piece of their own. Joined in
// order the pieces equal the text. With `keep_links`, a piece that would end inside a link
// (as the installed link finder measures it) ends right behind the link instead, so a link
// holding blanks is never split, and the blanks behind it begin the next piece.
void TokenizeWithSpaces(AnsiString text, AnsiString breaks, AList<AnsiString>& pieces,
                        bool keep_links);

// The text before the first ":", all of it when there is none; nothing is trimmed.
AnsiString PairName(AnsiString text);

// The text after the first ":", empty when there is none; nothing is trimmed.
AnsiString PairValue(AnsiString text);

// Copies the text into `buffer` (cut to size - 2 bytes, terminated) and cuts the copy into
// words in place: blanks, tabs, carriage returns and line feeds end a word; a double quote
// ends a word too and opens a phrase, in which blanks belong to the phrase, up to the next
// double quote (or the end of the text). Empty words and phrases give no item; quotes are
// not part of items. Fills `words` from its start with pointers into `buffer`, stopping
// when `capacity` items are stored; gives the number stored. size must be at least 2.
int lib_word_split_with_phrases(char* buffer, int size, const char* text, char** words,
                                int capacity);

// Empties `words`, then fills it with the words and phrases of the text, as
// lib_word_split_with_phrases finds them in the first 997 bytes, at most 99 of them.
void PhraseTokenize(AnsiString text, DynamicArray<AnsiString>& words);

// The search box's words: with `one_phrase`, the whole text unchanged as one item;
// otherwise PhraseTokenize of it, logged at the debug level with the number of items.
DynamicArray<AnsiString> SearchSplit(AnsiString text, bool one_phrase);
