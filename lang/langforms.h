// The registry of translated windows and the translation of every open window again.
//
// Every window translates itself in its DoLang (controls/iform.h): its constructor calls
// DoLang(true), and lang_changed has DoLang(false) called on every open window when the
// language, the fonts or the colour scheme change. The shell hands its own walk over its
// windows to LangSetOnChanged; runs without that hook (installer, uninstaller) walk the
// registry kept here, in order of registration.
//
// A registered window that is destroyed loses its form in the registry (the registry watches
// it), so that a later walk passes over it instead of calling into a freed window.
//
// User-interface thread only; nothing is locked.
#pragma once

#include "platform/vcl/ansistring.h"
#include "platform/vcl/closure.h"

class TCustomForm;

using TDoLangEvent = Closure<void(bool)>;

struct LangForm {
    TCustomForm* form = nullptr;
    TDoLangEvent DoLang;
    AnsiString name;
};

// Appends a window to the registry (right after the window is created).
void LangFormCreated(TCustomForm* form, TDoLangEvent do_lang, const AnsiString& name);
// The registry's entries in order of registration (a destroyed window's entry has no form).
int LangFormCount();
LangForm LangFormAt(int index);

// Stores the created value (0: the windows do not exist yet), then calls lang_changed.
void lang_set_created(int value);
// Stores the changed hook (null: none), which lang_changed calls instead of walking the
// registry.
void LangSetOnChanged(void (*hook)());
// Translates the windows again: nothing while the created value is 0; else the hook when set;
// else DoLang(false) on every registry entry that has a form and a DoLang, in order.
void lang_changed();
// Whether a DoLang is to change anything: the translation switch (false only in the phrase
// generator's run).
bool lang_do_change();

// Test support: forgets the registry, the created value and the hook.
void LangFormsReset();
