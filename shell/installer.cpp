// The installer (see installer.h).
#include "shell/installer.h"

#include "runtime/trace.h"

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

bool QuillmateInstallCheck() {
    QM_TRACE();
    return GuiInstallInit(QuillmateInstallMenuItems, QuillmateAppearanceInit,
                          QuillmateUninstallMenuItems, QuillmateGetExistingInstallPath,
                          QuillmateStopExistingVersion);
}
