// The translation table and its lookup.
//
// Every text the user sees is written in English and looked up with the English text as the
// key. The translations of the one chosen language are read from the translation files
// beside the program ("lang_override.dat", every other "lang*.dat", then
// "lang_server_default.dat" and "lang_default.dat") into a hash table of 100 buckets whose
// pairs live in one block pool; an insertion never replaces a phrase, so the first file in
// that order that translates a phrase wins, and within one file the first translation.
//
// Translation file lines: "#" starts a comment; any other line that does not begin with a tab
// (or two blanks) is an English phrase; each following line that begins with a tab holds a
// language name, ':', an optional blank and the translation. Phrases and translations use
// the escapes \\ \r \n \t \". A line "#xxx" or "#wide" turns on the test language "XXX" or
// "Wide" for the phrases after it in that file.
//
// Everything runs on the user-interface thread; the hang watchdog's crash report looks texts
// up without a lock while that thread stands still.
#pragma once

#include "platform/vcl/ansistring.h"
#include "runtime/alist.h"
#include "runtime/translate.h"

// The table's lookup, which lang_get, lang_getf and alang_get (runtime/translate.h) reach
// once the table is in use: lang_init and every insertion install it.
const char* xlang_get(const char* text);

// Reads the language name from the first line of "current_language.txt" in the program
// folder (empty when the file is missing) and loads that language. Called once at start-up,
// before any window exists.
void lang_quillpost_format_init();

// Writes the name and a line feed as the whole of "current_language.txt" and loads that
// language; a failed write is not reported.
void lang_quillpost_format_set(AnsiString name);

// Empties the table and loads the named language from all translation files, in the order
// given above. A file that cannot be opened is skipped. The empty name loads nothing.
void lang_load_quillpost_format(const char* name);

// Reads one translation file for the named language; a file that cannot be opened changes
// nothing.
void lang_load_quillpost_format_do(const char* path, const char* name);

// The current language name: "English" after a load that found no translation for the name
// asked for, the name as asked (in the caller's letter case) otherwise; empty before any
// load and after lang_free.
AnsiString lang_current();

// A copy of the language list: "English" and then every language name met in the files, in
// the order first met.
AList<AnsiString> lang_quillpost_format_languages();

// Inserts a pair: 1 when inserted, 0 when the phrase is present already (nothing changes).
int lang_htable_add(const char* phrase, const char* translation);

// The bucket of a text, 0 to 99; upper and lower case ASCII letters land in the same one.
int lang_hash(const char* text);

// One-time set-up (runs only once): every bucket empty, no current language.
void lang_init();

// Empties the table, frees the pool and the current language name.
void lang_free_current();

// Empties the table at shutdown; a lookup afterwards gives its argument.
void lang_free();

// The translation switch: on from the start; the phrase generator turns it off for the rest
// of its run, and every lookup then gives the English text.
bool lang_translation_switch();
void lang_translation_switch_off();

// Decodes the escapes \\ \r \n \t \" of a translation file line in place and gives it. A
// backslash before any other character is kept with it; a backslash at the end is kept.
char* slash_decode(char* text);

// The escaped form of a text in one static buffer that the next call overwrites; at most
// 1,000 characters.
const char* slash_encode(const char* text);
