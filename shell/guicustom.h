// The product hooks through which the shared frame reaches the application shell, and the
// shell's start-up, shutdown and installer entry as far as the frame calls them.
//
// Until the shell's own windows exist, its start-up makes the hidden base form (on which text
// is measured), takes the instance mutex and the instance lock and shows the program's main
// window; closing that window ends the message loop. A second copy of the same program file,
// or one using the same user data folder, says so and ends.
#pragma once

// The frame's hooks. GuiCustomInit gives 0.
int GuiCustomInit();
void GuiCustomShutdown();
void GuiCustomCreateConfirmForm();
void GuiCustomCreateInstallForms();
void GuiCustomCreateUninstallForms();
void GuiCustomCreateAllForms();

// The shell's start-up and shutdown (see above). A second shutdown returns at once.
void QuillmateInit();
void QuillmateShutdown();

// The installer's callbacks that the entry hands to GuiInstallInit.
void QuillmateInstallMenuItems();
void QuillmateAppearanceInit();
void QuillmateUninstallMenuItems();
void QuillmateGetExistingInstallPath();
void QuillmateStopExistingVersion();
using InstallCallback = void (*)();
// The installer check: true when this run installed, uninstalled or deleted a folder and must
// end. No installer switch is handled yet, so it gives false.
bool GuiInstallInit(InstallCallback install_menu_items, InstallCallback appearance_init,
                    InstallCallback uninstall_menu_items, InstallCallback existing_install_path,
                    InstallCallback stop_existing_version);
// The user data folder's lock file ("instance.lock").
const char* InstanceLockPath();
