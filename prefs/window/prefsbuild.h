// Building the preferences window's controls in code, and the English texts they are
// translated from.
//
// Every caption of the window is written in English and registered here with its control;
// the window's translation (TPreferencesWindow::DoLang) sets each registered caption to its
// translation in the current language, so that a window shown again after a language change
// starts from the English text, never from an earlier translation. A caption registered as a
// program format holds one "%s" that is filled with the program's display name after the
// format's lookup. Controls whose caption embeds an edit ("Split each hour into %s parts")
// are laid out by their page's translation step and are not registered.
//
// The files that build pages (prefspages.cpp, and the pages of other files) use these helpers
// so that every page's captions take part in the same translation.
//
// User-interface thread only.
#pragma once

#include "platform/vcl/ansistring.h"
#include "platform/vcl/controls.h"

// A control of class T owned by `owner`, named `name`, on `parent`.
template <class T> T* PrefsMake(TComponent* owner, TWinControl* parent, const char* name) {
    T* control = new T(owner);
    control->Name = name;
    control->SetParent(parent);
    return control;
}

// Registers the English caption and shows it.
void PrefsSetEnglish(TControl* control, const char* text);
// Registers an English format with one "%s" for the program's display name and shows it
// filled in.
void PrefsSetEnglishProgramFormat(TControl* control, const char* format);
// Sets the control's caption from its registered English text in the current language;
// nothing for a component without one.
void PrefsTranslate(TComponent* component);
// The registered English text of the component (empty without one).
AnsiString PrefsEnglishText(const TComponent* component);
// Forgets the component's English text (its window is going away).
void PrefsForgetEnglish(const TComponent* component);
