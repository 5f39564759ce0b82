// The product hooks: what the shared frame of the runtime calls of this product. The
// program's entry (app/wiring.cpp) installs them in the runtime's hooks (runtime/hooks.h).
#pragma once

#include "platform/vcl/ansistring.h"

// The product's start-up (the shell's QuillmateInit); gives 0.
int GuiCustomInit();
// The product's shutdown (the shell's QuillmateShutdown).
void GuiCustomShutdown();
// Create the product's forms: the confirmation form, the installer's and the uninstaller's
// (each with the confirmation form), and every form of the program for the phrase generator.
void GuiCustomCreateConfirmForm();
void GuiCustomCreateInstallForms();
void GuiCustomCreateUninstallForms();
void GuiCustomCreateAllForms();
// The request to the user that the crash report adds to its message, naming the crash log's
// path and the support address (SupportEmail, runtime/version.h); ends with a line feed.
AnsiString GuiCustomCrashText(AnsiString crash_log_path);
