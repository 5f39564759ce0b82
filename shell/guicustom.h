// The product hooks: what the shared frame of the runtime calls of this product. The
// program's entry (app/wiring.cpp) installs them in the runtime's hooks (runtime/hooks.h).
#pragma once

#include "platform/vcl/ansistring.h"

// The product's start-up (the shell's QuillmateInit); gives 0.
int GuiCustomInit();
// The product's shutdown (the shell's QuillmateShutdown).
void GuiCustomShutdown();
// Create the product's forms, each centred on the desktop and registered for translation: the
// confirmation form ("Confirm"); the installer's (the confirmation form and the installer
// window "GuiInstall") and the uninstaller's (the confirmation form); and, for the phrase
// generator only, the installer's and then every form of the program (CreateAllQuillmateForms).
// A form that exists already is kept.
void GuiCustomCreateConfirmForm();
void GuiCustomCreateInstallForms();
void GuiCustomCreateUninstallForms();
void GuiCustomCreateAllForms();
// The request to the user that the crash report adds to its message, naming the crash log's
// path and the support address (SupportEmail, runtime/version.h); ends with a line feed.
AnsiString GuiCustomCrashText(AnsiString crash_log_path);
