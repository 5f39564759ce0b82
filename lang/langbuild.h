// The phrase generator: the development run of the switch "-dolang".
//
// Started with "-dolang", the program does not start normally: the frame calls lang_do_create,
// which turns translation off, has every window made, and writes into the current folder (the
// folder of the program's sources when the tool is used):
//   - for each registered window, the translation routine that its DoLang includes: the file
//     "Lang" + the window's registered name + ".cpp", one line per design text, written only
//     when it changed, so that an unchanged routine keeps its file and its time stamp;
//   - "buttons.txt", the list of button picture names;
//   - "lang_default.dat", every phrase that the sources of the current folder pass to the
//     lookup functions, in order of first sight, for the translators.
//
// Every line of a generated routine begins with "qkk;", which the file that includes the
// routine defines (the program's own files make it record the file and line for the trace).
//
// Differences from the generator's first design, and why:
//   - The window classes met are the class library's (which the themed controls derive
//     from): buttons, group boxes, labels, check boxes, radio buttons and tab sheets give their
//     captions; edits and panels the font check; list views their columns; status bars and
//     memos the font fix-up lines; drop-down combo boxes the item height line. The class
//     library has no menus, rich edits, header controls, list boxes or colour names yet, so
//     their lines are not written.
//
// User-interface thread only; the run's lists live until the program ends.
#pragma once

#include <vector>

#include "platform/vcl/ansistring.h"
#include "runtime/alist.h"

class TComponent;
class TControl;
class TCustomForm;
struct qpair;

// One collected entry: the expression that names a control from its window, the property
// ("Caption", "Hint" or "Text") and the design text; a raw line has its statement or comment
// in object and no property.
struct LangListEntry {
    AnsiString object;
    AnsiString property;
    AnsiString text;
};

// One phrase found in the sources, as it stands there (escapes included).
struct LangPhrase {
    AnsiString path;
    int line = 0;
    AnsiString phrase;
};

// What the scan of the sources collects: the phrases met (each marked "true" in the pair
// table) and the phrases to write, in order of first sight.
struct LangPhrases {
    qpair* seen = nullptr;
    std::vector<LangPhrase> list;
    LangPhrases() = default;
    LangPhrases(const LangPhrases&) = delete;
    LangPhrases& operator=(const LangPhrases&) = delete;
    ~LangPhrases();
};

// The whole run: translation off, every window made (through the hook below) and collected,
// "buttons.txt" and the phrase file written.
void lang_do_create();
// The shell's creation of every window of the program, each registered with LangFormCreated
// (langforms.h) under its class name without the "T"; null: only the confirmation window.
void LangSetCreateAllForms(void (*create_all)());

// Turns translation off and empties the window entry list.
void lang_set_adding();
// Collects one window and writes its routine "Lang<name>.cpp" when it changed.
void FormLangDo(TCustomForm* form, AnsiString name);
// Collects a component and, first, everything that it owns.
void LangDo(TComponent* component);
// An entry for the component's property (dropped for an empty text or "-").
void LangAdd(TComponent* component, AnsiString property, AnsiString text);
void LangAdd2(AnsiString object, AnsiString property, AnsiString text);
// A raw line.
void LangAdd3(AnsiString line);
void LangButtonAdd(AnsiString name);
// The raw line "/*Fix ParentFont of [<name>]*/".
void LangWarning(TControl* control);
// The component's name, each enclosing frame's name and "->" in front (outermost first).
AnsiString LangComponentName(TComponent* component);
// The window entry list and the button list as collected so far.
const AList<LangListEntry>& LangEntries();
const AList<LangListEntry>& LangButtons();
// Test support: empties both lists.
void LangBuildReset();

// Writes the window's routine into path: 1 when written, 0 when the file cannot be created.
int lang_done_adding(AnsiString path);
// Writes "buttons.txt": 1, or 0 when it cannot be created.
int lang_done_button_adding();

// Scans every "*.cpp" and then every "*.h" of the current folder and writes "lang_default.dat".
void lang_parse_sources();
// Scans the files of the current folder that match the pattern (at most 499): the others
// first, then those whose names hold a part of the second-pass list ("Lang", so that the
// generated routines follow the hand-written sources); the translation table's own unit
// ("lang.c..." in any letter case) never.
void lang_build_files_do(AnsiString pattern, LangPhrases& phrases);
// False for a path of the second pass.
bool lang_do_first_pass(AnsiString path);
// Scans one file; a file that cannot be opened is skipped.
void lang_build_file_do(AnsiString path, LangPhrases& phrases);
// The place (0-based) in text of the first call of a lookup function whose first argument
// begins with a double quote, or -1; *phrase_start is the place after that quote, *function
// the function's place in the table. in_comment is the block comment flag of the file, which
// carries over to the next line.
int first_pos_in(const char* text, bool& in_comment, int* phrase_start, int* function);
// The first call of one function whose first argument begins with a double quote: the place
// of the call, *phrase_start after the quote; -1 when there is none.
int pos_of_word(const char* text, const char* function, int* phrase_start);
// Records a phrase found at the path's line (rules in the source).
void lang_phrase_add(AnsiString path, int line, AnsiString phrase, bool format,
                     LangPhrases& phrases);
// Writes "lang_default.dat" with its header and the phrases.
void lang_write_phrases(const LangPhrases& phrases);
// Logs "lang_build_error(<message>)" as an error.
void lang_build_error(const char* message);
