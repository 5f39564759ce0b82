// The translation table: the hash table of phrase/translation pairs in one block pool, the
// reader of the translation files, the current language and the language list.
#include "lang/lang.h"
#include "platform/rtl/asciitext.h"

#include "runtime/trace.h"

#include "baselib/bounded.h"
#include "baselib/pool.h"
#include "baselib/text.h"
#include "foundation/fileops.h"
#include "foundation/filetext.h"
#include "foundation/paths.h"
#include "foundation/predicates.h"
#include "foundation/wholechars.h"
#include "platform/rtl/files.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Gives English text its wording in one chosen language through a chained hash table whose pairs
// and strings all lie in one pool. A load empties the table and hands the translation files one by
// one to the line reader, which decodes the escapes and inserts the pairs of the requested
// language. A lookup hashes its text, walks one chain and gives back its own argument when nothing
// matches. Which file wins depends on reading order alone. The state is file-wide and has no lock,
// and freeing the pool ends the life of the pairs and of translations already handed out.
struct LangPair {
    const char* phrase;
    const char* translation;
    LangPair* next;
};

// lang_hash reduces by a literal 100, so the two numbers must change together.
constexpr int kBuckets = 100;

LangPair* lang_htable[kBuckets];
pool* lang_pool = nullptr;
int lang_loaded = 0;
bool lang_translating = true;
char* lang_current_name = nullptr;
bool lang_init_done = false;

// The list is separate from the table: lang_free_current leaves it alone, and only a new load
// resets it.
AList<AnsiString>& LanguageList() {
    QM_TRACE();
    static AList<AnsiString> list;
    return list;
}

// The old name is freed before the new one is copied, so the argument must not point into
// lang_current_name.
void SetCurrentName(const char* name) {
    QM_TRACE();
    delete[] lang_current_name;
    lang_current_name = new char[std::strlen(name) + 1];
    std::strcpy(lang_current_name, name);
}

// The test translation of the language "XXX": every letter becomes 'x' or 'X', except a
// character right after '%', so conversions survive.
void MakeXxx(const char* line, char* out) {
    QM_TRACE();
    char previous = 0;
    for (; *line; line++) {
        char c = *line;
        if (previous != '%') {
            if (c >= 'a' && c <= 'z')
                c = 'x';
            else if (c >= 'A' && c <= 'Z')
                c = 'X';
        }
        previous = *line;
        *out++ = c;
    }
    *out = 0;
}

// The full paths of the files in the program folder that match "lang*.dat", in the order of
// the folder listing.
AList<AnsiString> TranslationFiles() {
    QM_TRACE();
    AList<AnsiString> files;
    AList<AnsiString> found = WildFind(PathFile("lang*.dat"));
    for (int i = 0; i < found.Count(); i++)
        if (!lib_is_dir(found.Item(i).c_str())) files.Add(found.Item(i));
    return files;
}

} // namespace

int lang_hash(const char* text) {
    QM_TRACE();
    int h = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) {
        int l = *p;
        if (l >= 'A' && l <= 'Z')
            l += 32;
        else if (l == 0xFF)
            l = -1;
        // Reducing at each step keeps h within -99 to 99, so the product fits an int. "OK" is
        // hashed as "ok": 'o' (111) gives 255424 % 100 = 24, then 'k' (107) gives (24 * 107 *
        // 12437 + 107 + 255313) % 100 = 36.
        h = (h * l * 12437 + l + 255313) % 100;
    }
    // Only a 0xFF byte, counted as -1, can turn h negative; the sign is dropped because the result
    // indexes lang_htable.
    return (h < 0 ? -h : h) % 100;
}

void lang_init() {
    QM_TRACE();
    // A second run would drop the chains and the name without freeing them.
    if (lang_init_done) return;
    lang_init_done = true;
    SetTranslateLookup(&xlang_get);
    for (LangPair*& head : lang_htable)
        head = nullptr;
    lang_loaded = 0;
    lang_current_name = nullptr;
}

void lang_free_current() {
    QM_TRACE();
    for (LangPair*& head : lang_htable)
        head = nullptr;
    pool_free(lang_pool, __FILE__, __LINE__);
    lang_pool = nullptr;
    delete[] lang_current_name;
    lang_current_name = nullptr;
    lang_loaded = 0;
}

void lang_free() {
    QM_TRACE();
    lang_free_current();
}

int lang_htable_add(const char* phrase, const char* translation) {
    QM_TRACE();
    int bucket = lang_hash(phrase);
    SetTranslateLookup(&xlang_get);
    if (!lang_pool) lang_pool = pool_new(100000, __FILE__, __LINE__);
    // The comparison is exact although the hash ignores case, so "Yes" and "yes" share a chain as
    // two separate phrases.
    for (LangPair* pair = lang_htable[bucket]; pair; pair = pair->next)
        if (std::strcmp(pair->phrase, phrase) == 0) return 0;
    LangPair* pair = static_cast<LangPair*>(
        pool_alloc_aligned(lang_pool, int(sizeof(LangPair)), int(alignof(LangPair))));
    // Both strings are copied into the pool, so the reader can reuse its line buffers for the next
    // pair.
    pair->phrase = pool_strdup(lang_pool, phrase);
    pair->translation = pool_strdup(lang_pool, translation);
    pair->next = lang_htable[bucket];
    lang_htable[bucket] = pair;
    lang_loaded = 1;
    return 1;
}

// A translation found here points into the pool and is valid until the next load or
// lang_free_current; a caller that keeps it longer must copy it.
const char* xlang_get(const char* text) {
    QM_TRACE();
    if (!lang_loaded || !lang_translating || !text) return text;
    for (LangPair* pair = lang_htable[lang_hash(text)]; pair; pair = pair->next)
        if (std::strcmp(pair->phrase, text) == 0) return pair->translation;
    return text;
}

bool lang_translation_switch() {
    QM_TRACE();
    return lang_translating;
}

void lang_translation_switch_off() {
    QM_TRACE();
    lang_translating = false;
}

AnsiString lang_current() {
    QM_TRACE();
    return AnsiString(lang_current_name ? lang_current_name : "");
}

AList<AnsiString> lang_quillpost_format_languages() {
    QM_TRACE();
    return LanguageList();
}

// Decoding in place works because an escape takes two bytes and writes one, so the output never
// overtakes the input. A decoded pair is skipped whole: two backslashes and an 'n' give a
// backslash and an 'n', not a line feed.
char* slash_decode(char* text) {
    QM_TRACE();
    char* out = text;
    for (const char* in = text; *in;) {
        if (*in == '\\' && in[1]) {
            char decoded = 0;
            switch (in[1]) {
            case '\\':
                decoded = '\\';
                break;
            case 'r':
                decoded = '\r';
                break;
            case 'n':
                decoded = '\n';
                break;
            case 't':
                decoded = '\t';
                break;
            case '"':
                decoded = '"';
                break;
            }
            if (decoded) {
                *out++ = decoded;
                in += 2;
                continue;
            }
        }
        *out++ = *in++;
    }
    *out = 0;
    return text;
}

const char* slash_encode(const char* text) {
    QM_TRACE();
    static char result[1001];
    int n = 0;
    // Each round may write two characters, so the last can start at n = 998 and end at 1000, which
    // leaves the final byte of the buffer for the terminator. An escape pair is therefore never
    // split.
    for (const char* in = text; *in && n < 999; in++) {
        char letter = 0;
        switch (*in) {
        case '\\':
            letter = '\\';
            break;
        case '\r':
            letter = 'r';
            break;
        case '\n':
            letter = 'n';
            break;
        case '\t':
            letter = 't';
            break;
        case '"':
            letter = '"';
            break;
        }
        if (letter) {
            result[n++] = '\\';
            result[n++] = letter;
        } else {
            result[n++] = *in;
        }
    }
    result[n] = 0;
    return result;
}

// Adds to the table without emptying it, which lets lang_load_quillpost_format layer several
// files.
void lang_load_quillpost_format_do(const char* path, const char* name) {
    QM_TRACE();
    FILE* file = rtl_fopen(path, "r");
    if (!file) return;
    AList<AnsiString>& languages = LanguageList();
    char phrase[1000] = "";
    bool xxx = false;
    bool wide = false;
    char line[1000];
    while (std::fgets(line, 999, file)) {
        chop_line(line);
        // An empty line does not end a phrase: translations after it still belong to the phrase
        // above.
        if (!line[0]) continue;
        // The test language is listed even when another one is asked for, so that it can be
        // chosen. The line then falls through to the '#' test below and is skipped.
        if (std::strcmp(line, "#xxx") == 0) {
            languages.AddUnique(AnsiString("XXX"));
            if (ascii_equal_nocase(name, "xxx")) xxx = true;
        }
        if (std::strcmp(line, "#wide") == 0) {
            languages.AddUnique(AnsiString("Wide"));
            if (ascii_equal_nocase(name, "wide")) wide = true;
        }
        if (line[0] == '#') continue;
        if (line[0] == '\t' || (line[0] == ' ' && line[1] == ' ')) {
            // The first colon ends the language name, so the translation itself may hold colons.
            char* colon = std::strchr(line + 1, ':');
            if (!colon) continue;
            *colon = 0;
            const char* language = line + 1;
            char* translation = colon + 1;
            if (*translation == ' ' || *translation == '\t') translation++;
            // This comes before the language is listed, so a language with nothing but empty
            // translations does not appear.
            if (!*translation) continue;
            languages.AddUnique(AnsiString(language));
            // The empty name must match nothing, not even a line with no language name before its
            // colon.
            if (name[0] && ascii_equal_nocase(name, language)) {
                SetCurrentName(name);
                lang_htable_add(phrase, slash_decode(translation));
            }
            continue;
        }
        ncpy(phrase, line, 999);
        slash_decode(phrase);
        // The made-up pair goes in as soon as the phrase is read, ahead of any translation lines
        // below it.
        if (xxx) {
            char test[1000];
            MakeXxx(line, test);
            SetCurrentName("XXX");
            lang_htable_add(phrase, test);
        }
        if (wide) {
            // "Wide %s" with the line as read, cut to 998 bytes before a character that would
            // not fit whole.
            char test[1000] = "Wide ";
            ncpy(test + 5, line, WholeCharactersLength(line, 993));
            SetCurrentName("Wide");
            lang_htable_add(phrase, test);
        }
    }
    std::fclose(file);
}

void lang_load_quillpost_format(const char* name) {
    QM_TRACE();
    lang_init();
    lang_free_current();
    // This name stands until a file yields a pair for the requested language.
    SetCurrentName("English");
    AList<AnsiString>& languages = LanguageList();
    languages.SetCount(0);
    languages.Add(AnsiString("English"));
    lang_load_quillpost_format_do(PathFile("lang_override.dat").c_str(), name);
    // The pattern also matches "lang_override.dat", so that file is read again here; its phrases
    // are present by then and nothing changes.
    AList<AnsiString> files = TranslationFiles();
    for (int i = 0; i < files.Count(); i++) {
        const char* path = files.Item(i).c_str();
        // These two are held back for the end, so that every other file takes precedence over
        // them.
        if (std::strstr(path, "lang_default.dat") || std::strstr(path, "lang_server_default.dat"))
            continue;
        lang_load_quillpost_format_do(path, name);
    }
    lang_load_quillpost_format_do(PathFile("lang_server_default.dat").c_str(), name);
    lang_load_quillpost_format_do(PathFile("lang_default.dat").c_str(), name);
}

void lang_quillpost_format_init() {
    QM_TRACE();
    AnsiString name = FirstLineFromFile(PathFile("current_language.txt"));
    lang_load_quillpost_format(name.c_str());
}

void lang_quillpost_format_set(AnsiString name) {
    QM_TRACE();
    // The result of the write is not looked at: the language changes for this run even if the
    // choice could not be stored.
    FirstLineFromFileWrite(PathFile("current_language.txt"), name);
    lang_load_quillpost_format(name.c_str());
}
