// The product hooks (see guicustom.h).
#include "shell/guicustom.h"

#include "foundation/format.h"
#include "lang/guiconfirm.h"
#include "runtime/desktop.h"
#include "runtime/trace.h"
#include "runtime/translate.h"
#include "runtime/version.h"
#include "shell/guiinstall.h"
#include "shell/startup.h"

#include <string>

int GuiCustomInit() {
    QM_TRACE();
    QuillmateInit();
    return 0;
}

void GuiCustomShutdown() {
    QM_TRACE();
    QuillmateShutdown();
}

void GuiCustomCreateConfirmForm() {
    QM_TRACE();
    // Made once and registered for translation as "Confirm"; a later call keeps the window.
    ConfirmCreationCheck();
    // Has to follow the creation check, which makes sure that Confirm points to a window.
    CentreToDesktop(Confirm);
}

void GuiCustomCreateInstallForms() {
    QM_TRACE();
    GuiCustomCreateConfirmForm();
    // Gives the one installer window, made on the first call, so a repeated call just centres it
    // again.
    CentreToDesktop(GuiInstallCreate());
}

void GuiCustomCreateUninstallForms() {
    QM_TRACE();
    GuiCustomCreateConfirmForm();
}

void GuiCustomCreateAllForms() {
    QM_TRACE();
    // Brings the confirmation form along, so the uninstaller's forms, which are that form alone,
    // need no call of their own.
    GuiCustomCreateInstallForms();
    CreateAllQuillmateForms();
}

AnsiString GuiCustomCrashText(AnsiString crash_log_path) {
    QM_TRACE();
    // The whole English text, address included, is the translation key.
    const std::string format =
        std::string("Please email the file %s to ") + SupportEmail() +
        " so that we can fix this problem. If you have time, please include a description of "
        "what you were trying to do, or clicked on to cause this error, and whether or not "
        "this problem occurs every time you try and do the same thing. If you don't have "
        "time, then please just send us the log file.";
    // The path fills the only %s, as the address is already part of the format. Another support
    // address therefore makes another key, and translations stored under the old one are no longer
    // found.
    AnsiString text = alang_getf(format.c_str(), crash_log_path.c_str());
    text += "\n\n";
    // A key of its own, so this sentence can be translated when the request above isn't, and the
    // other way round.
    text += alang_get("If the log file contains sufficient information for us to track down "
                      "the cause, we will fix the problem and probably have a fixed version "
                      "available within a few days");
    text += "\n";
    return text;
}
