// Hands the appearance layer's per-form fix-up, fonts and applying of schemes to the windows
// of the translation layer below it (lang/appearancehooks.h), chiefly the confirmation
// window.
#pragma once

// Fills in every entry of LangAppearance(); the program's entry calls it before any window is
// made (app/wiring.cpp), tests that show a lower layer's window themed call it themselves.
void AppearanceInstallLangHooks();
