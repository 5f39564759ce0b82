// The phrase generator (see langbuild.h).
#include "lang/langbuild.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "baselib/alloc.h"
#include "baselib/bounded.h"
#include "baselib/files.h"
#include "baselib/qpair.h"
#include "controls/ibutton.h"
#include "controls/ilistbox.h"
#include "lang/guiconfirm.h"
#include "lang/lang.h"
#include "lang/langforms.h"
#include "platform/rtl/files.h"
#include "platform/vcl/checklst.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/listview.h"
#include "platform/vcl/scrollbox.h"
#include "platform/vcl/stdctrls.h"
#include "runtime/log.h"
#include "runtime/trace.h"
#include "runtime/version.h"
#include "runtime/wildlist.h"

namespace {

// The extensions of the program's source and header files.
const char* const kSourceExtension = ".cpp";
const char* const kHeaderExtension = ".h";

// The lookup functions, in the order in which one found at the same place wins, with
// whether their first argument is a printf format.
struct LookupFunction {
    const char* text;
    bool format;
};
const LookupFunction kLookups[] = {
    {"lang_get(", false},    {"alang_get(", false}, {"LangAnsiStringf(", true},
    {"alang_getf(", true},   {"lang_getf(", true},  {"lang_stringf(", true},
    {"lang_record(", false},
};

// Phrases that the lookups are given but that are no texts to translate.
const char* const kExcluded[] = {"time_am", "time_pm", "time_sep", "time_24"};

// Files whose names hold one of these are scanned after all others: the generated routines,
// so that the phrases of the hand-written sources come first in the phrase file.
const char* const kSecondPass[] = {"Lang"};

AList<LangListEntry> entries;
AList<LangListEntry> buttons;
void (*create_all_forms)() = nullptr;

bool Letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Whether the text holds a letter outside its printf conversions: a phrase such as "%s" or
// "%d:%02d" is no text to translate.
bool HasLetter(const AnsiString& text) {
    for (const char* p = text.c_str(); *p; p++) {
        if (*p == '%') {
            if (p[1] == '%') {
                p++;
                continue;
            }
            p++;
            while (*p && std::strchr("-+ #0123456789.*hlLqjzt", *p))
                p++;
            if (!*p) break;
            continue; // the conversion letter
        }
        if (Letter(*p)) return true;
    }
    return false;
}

void StripLineEnd(char* line) {
    size_t n = std::strlen(line);
    while (n > 0 && (line[n - 1] == '\r' || line[n - 1] == '\n'))
        line[--n] = 0;
}

AnsiString Escaped(const AnsiString& text) {
    return AnsiString(slash_encode(text.c_str()));
}

// Whether the two files hold the same bytes: the same size and the same lines.
bool SameFiles(const AnsiString& a, const AnsiString& b) {
    long long size_a = file_size(a.c_str(), __FILE__, __LINE__);
    long long size_b = file_size(b.c_str(), __FILE__, __LINE__);
    if (size_a != size_b) return false;
    FILE* fa = rtl_fopen(a.c_str(), "r");
    FILE* fb = rtl_fopen(b.c_str(), "r");
    bool same = fa && fb;
    char la[999], lb[999];
    while (same) {
        char* ra = std::fgets(la, sizeof la, fa);
        char* rb = std::fgets(lb, sizeof lb, fb);
        if (!ra || !rb) {
            same = !ra && !rb;
            break;
        }
        same = std::strcmp(la, lb) == 0;
    }
    if (fa) std::fclose(fa);
    if (fb) std::fclose(fb);
    return same;
}

void FontCheck(TControl* control) {
    if (control->ParentFont) return;
    if (control->Font()->Color() == clBlue) {
        LangAdd3(control->Name + "->ParentFont=true");
        LangAdd3(control->Name + "->Font->Color=clBlue");
        LangAdd3(control->Name + "->Font->Style=" + control->Name + "->Font->Style << fsUnderline");
    } else {
        LangWarning(control);
    }
}

template <class C> bool Is(TComponent* c) {
    return dynamic_cast<C*>(c) != nullptr;
}

} // namespace

LangPhrases::~LangPhrases() {
    if (seen) qpair_free(&seen, __FILE__, __LINE__);
}

void LangSetCreateAllForms(void (*create_all)()) {
    create_all_forms = create_all;
}

void lang_set_adding() {
    lang_translation_switch_off();
    entries.Clear();
}

const AList<LangListEntry>& LangEntries() {
    return entries;
}
const AList<LangListEntry>& LangButtons() {
    return buttons;
}
void LangBuildReset() {
    entries.Clear();
    buttons.Clear();
}

void lang_do_create() {
    QM_TRACE();
    lang_translation_switch_off();
    lang_set_adding();
    ConfirmCreationCheck();
    if (create_all_forms) create_all_forms();
    for (int i = 0; i < LangFormCount(); i++) {
        LangForm f = LangFormAt(i);
        if (f.form) FormLangDo(f.form, f.name);
    }
    lang_done_button_adding();
    lang_parse_sources();
}

void FormLangDo(TCustomForm* form, AnsiString name) {
    QM_TRACE();
    entries.Clear();
    const AnsiString& n = form->Name;
    if (form->Width() > 640 && n != "Alerter" && n != "MessageFrom")
        LangAdd3("Width of(" + n + ") is " + AnsiString(form->Width()) + ". Max should be 640");
    if (form->Height() > 440 && n != "Alerter" && n != "MessageFrom" && n != "CreateGroup" &&
        n != "Preferences" && n != "UserSearch")
        LangAdd3("Height of(" + n + ") is " + AnsiString(form->Height()) + ". Max should be 440");
    LangDo(form);

    AnsiString target = AnsiString("Lang") + name + kSourceExtension;
    AnsiString fresh = "T" + target;
    if (!lang_done_adding(fresh)) return;
    // Only a changed routine replaces its file, so that an unchanged one keeps its time and
    // the build does not compile the window again.
    if (!SameFiles(fresh, target)) {
        if (rtl_rename_replace(fresh.c_str(), target.c_str()) != 0)
            lang_build_error(("cannot replace " + target).c_str());
    }
    rtl_unlink(fresh.c_str());
}

void LangDo(TComponent* component) {
    for (int i = 0; i < component->ComponentCount(); i++)
        LangDo(component->Components(i));

    auto* control = dynamic_cast<TControl*>(component);
    if (control) LangAdd(component, "Hint", control->Hint());
    if (Is<TButton>(component) || Is<TGroupBox>(component) || Is<TLabel>(component) ||
        Is<TCheckBox>(component) || Is<TTabSheet>(component) || Is<TRadioButton>(component)) {
        LangAdd(component, "Caption", control->Caption());
        FontCheck(control);
    }
    if (Is<TEdit>(component) || Is<TPanel>(component)) FontCheck(control);
    if (Is<TButton>(component) && component->Owner()) {
        // A themed button names the picture it falls back to, as the file's head says.
        AnsiString name = component->Owner()->Name + "_" + component->Name;
        auto* themed = dynamic_cast<IButton*>(component);
        if (themed && !themed->ImageName.IsEmpty()) name += " / " + themed->ImageName;
        LangButtonAdd(name);
    }
    if (Is<TPanel>(component) && !control->Caption().IsEmpty())
        LangAdd3("/*Fix Caption of [" + component->Name + "]*/");
    if (auto* list = dynamic_cast<TListView*>(component))
        for (int i = 0; i < list->Columns()->Count(); i++)
            LangAdd2(list->Name + "->Columns->Items[" + AnsiString(i) + "]", "Caption",
                     list->Columns()->Items(i)->Caption());
    if (Is<TStatusBar>(component)) LangAdd3("status_fix_font(" + component->Name + ")");
    if (Is<TMemo>(component)) LangAdd3("FontsFixMemo(" + component->Name + ")");
    if (auto* list = dynamic_cast<IListBox*>(component))
        if (list->Style() == lbStandard || list->Style() == lbOwnerDrawFixed)
            LangAdd3("FixItemHeight(" + component->Name + ")");
    if (auto* combo = dynamic_cast<TCustomComboBox*>(component))
        if (combo->Style() == csDropDown || combo->Style() == csDropDownList)
            LangAdd3("FixItemHeight(" + LangComponentName(combo) + ")");
    if (auto* checks = dynamic_cast<TCheckListBox*>(component))
        if (checks->Style() == lbOwnerDrawFixed) LangAdd3("FixItemHeight(" + component->Name + ")");
}

AnsiString LangComponentName(TComponent* component) {
    AnsiString name = component->Name;
    for (TComponent* o = component->Owner(); o; o = o->Owner())
        if (Is<TFrame>(o)) name = o->Name + "->" + name;
    return name;
}

void LangAdd(TComponent* component, AnsiString property, AnsiString text) {
    LangAdd2(LangComponentName(component), property, text);
}

void LangAdd2(AnsiString object, AnsiString property, AnsiString text) {
    if (text.IsEmpty() || text == "-") return;
    entries.Add(LangListEntry{object, property, text});
}

void LangAdd3(AnsiString line) {
    entries.Add(LangListEntry{line, "", ""});
}

void LangButtonAdd(AnsiString name) {
    buttons.Add(LangListEntry{name, "", ""});
}

void LangWarning(TControl* control) {
    LangAdd3("/*Fix ParentFont of [" + control->Name + "]*/");
}

int lang_done_adding(AnsiString path) {
    QM_TRACE();
    FILE* file = rtl_fopen(path.c_str(), "w");
    if (!file) return 0;
    std::fputs("qkk;GuiAppearanceFixForm(this);\n", file);
    const std::string program = DefaultProgramName();
    for (int i = 0; i < entries.Count(); i++) {
        const LangListEntry& e = entries.Item(i);
        std::string line = "qkk;";
        if (e.property.IsEmpty()) {
            line += e.object.c_str();
            line += ";";
        } else {
            std::string text = e.text.c_str();
            size_t at = text.find(program);
            line += std::string(e.object.c_str()) + "->" + e.property.c_str();
            if (!program.empty() && at != std::string::npos) {
                // The program's name may change (program.name): it is filled in at run time.
                line += "=alang_getf(\"";
                line += Escaped(text.substr(0, at).c_str()).c_str();
                line += "%s";
                line += Escaped(text.substr(at + program.size()).c_str()).c_str();
                line += "\",ProgramName());";
            } else {
                line += "=alang_get(\"";
                line += Escaped(e.text).c_str();
                line += "\");";
            }
        }
        line += "\n";
        std::fputs(line.c_str(), file);
    }
    std::fclose(file);
    return 1;
}

int lang_done_button_adding() {
    QM_TRACE();
    FILE* file = rtl_fopen("buttons.txt", "w");
    if (!file) return 0;
    std::fprintf(file,
                 "This file lists the names of all buttons used in %s so that you can customize.\n",
                 ProgramName());
    const char* const lines[] = {
        "their images. For example, if the name is 'Preferences_NextButton' then you",
        "can create image files called:",
        "Preferences_NextButton.gif (normal image displayed on button)",
        "Preferences_NextButton_highlight.gif (when the mouse is over the button)",
        "Preferences_NextButton_disabled.gif (when the button is disabled)",
        "If the image for the listed button does not exist, then a secondary name listed",
        "after a '/' may be used instead.",
        "If you don't want images and icons replaced with new versions on upgrade, rename",
        "this file to KeepIcons.txt.",
        "",
    };
    for (const char* l : lines)
        std::fprintf(file, "%s\n", l);
    for (int i = 0; i < buttons.Count(); i++)
        std::fprintf(file, "%s\n", buttons.Item(i).object.c_str());
    std::fclose(file);
    return 1;
}

void lang_parse_sources() {
    QM_TRACE();
    LangPhrases phrases;
    lang_build_files_do(AnsiString("*") + kSourceExtension, phrases);
    lang_build_files_do(AnsiString("*") + kHeaderExtension, phrases);
    lang_write_phrases(phrases);
}

bool lang_do_first_pass(AnsiString path) {
    for (const char* part : kSecondPass)
        if (std::strstr(path.c_str(), part)) return false;
    return true;
}

void lang_build_files_do(AnsiString pattern, LangPhrases& phrases) {
    QM_TRACE();
    char* paths[499];
    unsigned total = 0;
    int n = wild_scan(pattern.c_str(), paths, 499, &total);
    // The translation table's own unit holds no phrases of the program, only examples.
    const std::string own = std::string("lang.") + kSourceExtension[1];
    auto own_unit_nocase = [&](const char* path) {
        std::string lower = path;
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return lower.find(own) != std::string::npos;
    };
    for (int i = 0; i < n; i++)
        if (!own_unit_nocase(paths[i]) && lang_do_first_pass(paths[i]))
            lang_build_file_do(paths[i], phrases);
    for (int i = 0; i < n; i++)
        if (!lang_do_first_pass(paths[i]) && !std::strstr(paths[i], own.c_str()))
            lang_build_file_do(paths[i], phrases);
    for (int i = 0; i < n; i++)
        lib_free(paths[i]);
}

int pos_of_word(const char* text, const char* function, int* phrase_start) {
    const size_t length = std::strlen(function);
    const char* from = text;
    for (;;) {
        const char* hit = std::strstr(from, function);
        if (!hit) return -1;
        // "lang_get(" inside "alang_get(" is part of the longer name.
        if (hit > text && Letter(hit[-1])) {
            from = hit + 1;
            continue;
        }
        int level = 0;
        const char* p = hit + length;
        for (; *p; p++) {
            if (*p == '(') {
                level++;
            } else if (*p == ')') {
                if (level == 0) break;
                level--;
            } else if (*p == '"' && level == 0) {
                *phrase_start = static_cast<int>(p + 1 - text);
                return static_cast<int>(hit - text);
            }
        }
        // The call ended (or the line did) before any literal of its own.
        if (!*p) return -1;
        from = p;
    }
}

int first_pos_in(const char* text, bool& in_comment, int* phrase_start, int* function) {
    int offset = 0;
    for (;;) {
        const char* rest = text + offset;
        if (in_comment) {
            const char* end = std::strstr(rest, "*/");
            if (!end) return -1;
            in_comment = false;
            offset = static_cast<int>(end + 2 - text);
            continue;
        }
        int best = -1, best_start = 0, best_function = 0;
        for (int i = 0; i < static_cast<int>(std::size(kLookups)); i++) {
            int start = 0;
            int at = pos_of_word(rest, kLookups[i].text, &start);
            if (at >= 0 && (best < 0 || at < best)) {
                best = at;
                best_start = start;
                best_function = i;
            }
        }
        const char* line_comment = std::strstr(rest, "//");
        const char* block = std::strstr(rest, "/*");
        if (line_comment && (!block || line_comment < block) &&
            (best < 0 || line_comment - rest < best))
            return -1;
        if (block && (best < 0 || block - rest < best)) {
            in_comment = true;
            offset = static_cast<int>(block + 2 - text);
            continue;
        }
        if (best < 0) return -1;
        *phrase_start = offset + best_start;
        *function = best_function;
        return offset + best;
    }
}

void lang_build_file_do(AnsiString path, LangPhrases& phrases) {
    QM_TRACE();
    FILE* file = rtl_fopen(path.c_str(), "r");
    if (!file) return;
    int line_number = 0;
    bool in_comment = false;
    char physical[999];
    char logical[999];
    for (;;) {
        logical[0] = 0;
        if (!std::fgets(physical, sizeof physical, file)) break;
        line_number++;
        safe_strcat(logical, physical, sizeof logical);
        StripLineEnd(logical);
        bool ended = false;
        size_t n = std::strlen(logical);
        while (n > 0 && logical[n - 1] == '\\') {
            logical[n - 1] = 0;
            if (!std::fgets(physical, sizeof physical, file)) {
                ended = true;
                break;
            }
            line_number++;
            safe_strcat(logical, physical, sizeof logical);
            StripLineEnd(logical);
            n = std::strlen(logical);
        }
        if (ended) break;

        int offset = 0;
        for (;;) {
            int start = 0, function = 0;
            if (first_pos_in(logical + offset, in_comment, &start, &function) < 0) break;
            const char* p = logical + offset + start;
            std::string phrase;
            while (*p && *p != '"') {
                // A backslash escapes the character after it, so "\\" does not escape a quote.
                if (*p == '\\' && p[1]) phrase += *p++;
                phrase += *p++;
            }
            lang_phrase_add(path, line_number, phrase.c_str(), kLookups[function].format, phrases);
            if (!*p) {
                lang_build_error("No matching phrase terminator");
                break;
            }
            offset = static_cast<int>(p + 1 - logical);
        }
    }
    std::fclose(file);
}

void lang_phrase_add(AnsiString path, int line, AnsiString phrase, bool format,
                     LangPhrases& phrases) {
    if (phrase.IsEmpty()) return;
    for (const char* excluded : kExcluded)
        if (phrase == excluded) return;
    bool has_percent = std::strchr(phrase.c_str(), '%') != nullptr;
    if (has_percent != format) lang_build_error("Wrong format type phrase");
    if (phrases.seen && qpair_get_null(phrases.seen, phrase.c_str())) return;
    qpair_set(&phrases.seen, phrase.c_str(), "true", __FILE__, __LINE__);
    if (!HasLetter(phrase)) return;
    phrases.list.push_back(LangPhrase{path, line, phrase});
}

void lang_write_phrases(const LangPhrases& phrases) {
    QM_TRACE();
    FILE* file = rtl_fopen("lang_default.dat", "w");
    if (!file) return;
    const char* const header[] = {
        "# Format of this file is:",
        "# Phrase 1",
        "#\tLanguage 1: Translation of Phrase 1 to Language 1",
        "#\tLanguage 2: Translation to Phrase 1 to Language 2",
        "#",
        "# Phrase 2",
        "#\tLanguage 1: Translation of Phrase 2 to Language 1",
        "#\tLanguage 2: Translation to Phrase 2 to Language 2",
        "#",
        "# .",
        "# .",
        "# .",
        "# e.g.",
        "# Yes",
        "# \tGerman: Ja",
        "# \tFrench: Oui",
        "#",
        "# No",
        "# \tGerman: Nein",
        "# \tFrench: Non",
        "#",
        "# Make sure each line containing a translation starts with a tab character.",
        "#",
        "# Do not edit this file if it is called lang_default.dat as it will be",
        "# replaced on upgrades.",
        "#",
        "# If you are an end user, copy this file into a file called lang_override.dat",
        "# and put your translations in there. That file will never get replaced during",
        "# upgrades.",
        "#",
        "# If you are a server administrator wanting to set up default translations",
        "# for your users, create a copy of this file in the Quillpost",
        "# quillmate/custom directory called lang_server_default.dat and put your",
        "# translations there.",
        "# e.g. c:\\quillpost\\quillmate\\custom\\lang_server_default.dat",
        "# Finally, to set the default language for new users, create a file",
        "# called current_language.txt containing a single line naming",
        "# the default language.",
        "#",
        "# Any translations listed in a language file can be selected in the",
        "# preferences window, in the system tab.",
        "#",
    };
    for (const char* line : header)
        std::fprintf(file, "%s\n", line);
    std::fprintf(file, "# Please share your translations with us - email %s\n", SupportEmail());
    std::fprintf(file, "#\n");
    std::fprintf(file, "# %d phrases follow:\n\n", static_cast<int>(phrases.list.size()));
    for (const LangPhrase& p : phrases.list)
        std::fprintf(file, "%s\n\n", p.phrase.c_str());
    std::fclose(file);
}

void lang_build_error(const char* message) {
    emsg("lang_build_error(%s)", message);
}
