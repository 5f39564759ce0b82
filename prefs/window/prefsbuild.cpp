// The English texts of the preferences window's controls (prefsbuild.h).
#include "prefs/window/prefsbuild.h"

#include "foundation/format.h"
#include "runtime/translate.h"
#include "runtime/version.h"

#include <string>
#include <unordered_map>

namespace {

struct English {
    std::string text;
    bool program_format = false;
};

// The texts are keyed by the control's address and do not notice its destruction.
// PrefsForgetEnglish must run before the address can be reused, or a new component there would
// inherit the old text.
std::unordered_map<const TComponent*, English>& EnglishTexts() {
    static std::unordered_map<const TComponent*, English> texts;
    return texts;
}

} // namespace

void PrefsSetEnglish(TControl* control, const char* text) {
    // Registering a control again replaces its earlier text and its kind.
    EnglishTexts()[control] = English{text, false};
    control->SetCaption(text);
}

void PrefsSetEnglishProgramFormat(TControl* control, const char* format) {
    EnglishTexts()[control] = English{format, true};
    // A format cannot be shown as it stands, so it goes through the translation at once, which
    // fills in the program's name; a plain caption is shown in English until PrefsTranslate runs.
    PrefsTranslate(control);
}

void PrefsTranslate(TComponent* component) {
    auto it = EnglishTexts().find(component);
    if (it == EnglishTexts().end()) return;
    auto* control = dynamic_cast<TControl*>(component);
    if (!control) return;
    const English& e = it->second;
    if (e.program_format)
        control->SetCaption(alang_getf(e.text.c_str(), ProgramName()));
    else
        control->SetCaption(lang_get(e.text.c_str()));
}

AnsiString PrefsEnglishText(const TComponent* component) {
    auto it = EnglishTexts().find(component);
    return it == EnglishTexts().end() ? AnsiString() : AnsiString(it->second.text.c_str());
}

void PrefsForgetEnglish(const TComponent* component) {
    EnglishTexts().erase(component);
}
