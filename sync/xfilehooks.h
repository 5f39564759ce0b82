// What the shared-file index needs of the modules above it and of the session, in two narrow
// tables (the preferences it reads come from the store, Preferences, directly):
//
//   - SharedFilesWindowHooks: the calls that go up to the shared files window (sharing/),
//     which the program's wiring fills in when the window is linked in.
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

struct XFileSessionHooks {
    // Whether the session's command in flight transfers the server name (an upload when
    // upload is set, else a download) (unset: no transfer is in flight).
    bool (*is_transferring)(AnsiString server_name, bool upload) = nullptr;
    // Cancels a running upload or download of the name, or with prefix of any item whose name
    // begins with it (unset: no transfer runs, so there is nothing to cancel).
    void (*cancel_if_doing_file)(AnsiString name, bool prefix) = nullptr;
    // The status text of an upload (upload set) or download of the server name that waits for
    // a later try after a refusal, or the empty text (unset: nothing is held).
    AnsiString (*wait_text)(AnsiString server_name, bool upload) = nullptr;
};

// The table in force.
XFileSessionHooks& XFileSession();
