// The product hooks and the shell's start-up and shutdown as far as the frame needs them.
#include "shell/guicustom.h"

#include "foundation/fileops.h"
#include "foundation/shellfolders.h"
#include "net/teardown.h"
#include "platform/vcl/application.h"
#include "platform/vcl/textmeasure.h"
#include "runtime/desktop.h"
#include "runtime/frame.h"
#include "runtime/framestate.h"
#include "runtime/iconcache.h"
#include "runtime/instance.h"
#include "runtime/log.h"
#include "runtime/scheduler.h"
#include "runtime/trace.h"
#include "runtime/version.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

TIForm* main_form = nullptr;
TDummyForm* base_form = nullptr;
bool shutdown_done = false;
std::string lock_path;

// Tells the user why this copy cannot run and ends the process with the exit code.
[[noreturn]] void RefuseStart(const char* reason, int exit_code) {
    QM_TRACE();
    emsg("%s", reason);
    std::fprintf(stderr, "%s: %s\n", ProgramName(), reason);
    std::exit(exit_code);
}

} // namespace

const char* InstanceLockPath() {
    if (lock_path.empty()) {
        std::string folder = AppDataFolder().c_str();
        if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
        lock_path = folder + DefaultProgramName() + "/instance.lock";
    }
    return lock_path.c_str();
}

void QuillmateInstallMenuItems() {}
void QuillmateAppearanceInit() {}
void QuillmateUninstallMenuItems() {}
void QuillmateGetExistingInstallPath() {}
void QuillmateStopExistingVersion() {}

bool GuiInstallInit(InstallCallback, InstallCallback, InstallCallback, InstallCallback,
                    InstallCallback) {
    QM_TRACE();
    return false;
}

void QuillmateInit() {
    QM_TRACE();
    if (!GetInstanceMutex()) RefuseStart("another copy of this program is running already", 0);
    LibMkDirFor(InstanceLockPath());
    if (!GetInstanceLock(InstanceLockPath()))
        RefuseStart("another copy of the program uses the same data folder", 1);
    Application->CreateForm(main_form);
    main_form->SetCaption(ProgramName());
    main_form->SetWidth(480);
    main_form->SetHeight(320);
    main_form->SetPosition(poScreenCenter);
    base_form = new TDummyForm(nullptr);
    SetDummyForm(base_form);
    TextWidthSetMeasuringForm(base_form);
    SetWindowIcon(Application->Handle());
}

void QuillmateShutdown() {
    QM_TRACE();
    if (shutdown_done) return;
    shutdown_done = true;
    SetTerminatingNow();
    IconCacheFree();
    tcp_free_all();
    DeleteSoonDo();
    GuiUtilitiesFree();
}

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
}

void GuiCustomCreateInstallForms() {
    QM_TRACE();
    GuiCustomCreateConfirmForm();
}

void GuiCustomCreateUninstallForms() {
    QM_TRACE();
    GuiCustomCreateConfirmForm();
}

void GuiCustomCreateAllForms() {
    QM_TRACE();
    GuiCustomCreateInstallForms();
}
