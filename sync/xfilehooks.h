// What the shared-file index needs of the modules around it, in three narrow tables:
//
//   - SharedFilesWindowHooks: the calls that go up to the shared files window (sharing/),
//     which the program's wiring fills in when the window is linked in.
//   - SyncIndexSettings: the preferences the index reads, with their defaults; the
//     preference store fills it at every load and change.
//   - XFileSessionHooks: what the index asks of the server session's transfers (the session
//     and transfer code of this folder fills it in when it starts).
//
// Each unset entry does what a build without the other side does, written beside it.
// User-interface thread only.
#pragma once

#include "platform/vcl/ansistring.h"

struct SharedFilesWindowHooks {
    // Whether the shared files window exists (unset: it does not; no status is pushed).
    bool (*window_exists)() = nullptr;
    // Shows the status text of an item in the window's file list and refills its settings
    // panel when the item or its folder is the current item (unset: nothing is shown).
    void (*set_xfile_status)(AnsiString name, AnsiString status) = nullptr;
    // Refills the window's settings panel for its current item (unset: nothing happens).
    void (*fill_settings)() = nullptr;
};

// The table in force; the wiring fills it, tests set and clear single fields.
SharedFilesWindowHooks& SharedFilesWindow();

struct SyncIndexSettings {
    // Whether the top shared folder is downloaded automatically to this computer (a global
    // preference kept on the server; off until the store says otherwise).
    bool top_folder_sync = false;
    // Whether changes made on other computers are kept away from this computer's copies of
    // the top folder (a local preference; off until the store says otherwise).
    bool top_disable_local_mod = false;
    // The account folder that holds "f_index.txt": the user data folder's folder of the first
    // mail account (empty until the store sets it: the index is then neither read nor
    // written).
    AnsiString account_folder;
};

// The settings in force.
SyncIndexSettings& SyncIndexPrefs();

struct XFileSessionHooks {
    // Whether the session's command in flight transfers the server name (an upload when
    // upload is set, else a download) (unset: no transfer is in flight).
    bool (*is_transferring)(AnsiString server_name, bool upload) = nullptr;
    // Cancels a running upload or download of the name, or with prefix of any item whose name
    // begins with it (unset: no transfer runs, so there is nothing to cancel).
    void (*cancel_if_doing_file)(AnsiString name, bool prefix) = nullptr;
};

// The table in force.
XFileSessionHooks& XFileSession();
