// A helper program for the translation tests: loads the translations beside itself as the
// program does at start-up, then writes into "result.txt" beside itself the current language,
// one "phrase=translation" line per argument and the language list.
#include "foundation/filetext.h"
#include "foundation/paths.h"
#include "lang/lang.h"

int main(int argc, char** argv) {
    lang_quillpost_format_init();
    AnsiString out = lang_current() + "\n";
    for (int i = 1; i < argc; i++)
        out += AnsiString(argv[i]) + "=" + lang_get(argv[i]) + "\n";
    AList<AnsiString> languages = lang_quillpost_format_languages();
    out += "languages=";
    for (int i = 0; i < languages.Count(); i++)
        out += (i ? "," : "") + languages.Item(i);
    out += "\n";
    return SaveFile(PathFile("result.txt"), out) ? 0 : 1;
}
