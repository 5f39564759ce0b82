// The installer: the installer switches of the command line and the callbacks the installer
// is given.
#pragma once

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

// GuiInstallInit with the five callbacks above, in their order: the frame's installer hook.
bool QuillmateInstallCheck();
