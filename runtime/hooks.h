// The runtime's calls into the layers above it.
//
// The frame starts and ends the whole program, the crash report names the product's support
// address and opens its log and mail link with the desktop, and the modal-window code must not
// open a loop inside a network callback; the code for all of that lives above the runtime (the
// control library, the translation layer, the network layer, the application shell). The
// runtime declares here the few calls it makes, and the program's entry (app/wiring.h) fills
// them in before WinMain runs. An unset hook is skipped: the frame then starts no product,
// shows no product text, opens nothing and sees no network callback, which is what the
// runtime's own tests rely on.
#pragma once

#include "platform/vcl/ansistring.h"

struct RuntimeHooks {
    // The product's start-up (GuiCustomInit); gives 0.
    int (*custom_init)() = nullptr;
    // The product's shutdown (GuiCustomShutdown).
    void (*custom_shutdown)() = nullptr;
    // The installer check (GuiInstallInit with the shell's installer callbacks): true when
    // this run installed, uninstalled or deleted a folder and must end.
    bool (*install_init)() = nullptr;
    // The product's paragraph of the crash dialog, which names the crash log's path
    // (GuiCustomCrashText); ends with a line feed.
    AnsiString (*crash_text)(AnsiString crash_log_path) = nullptr;
    // Loads the language chosen for this program (lang_quillpost_format_init); the frame
    // calls it once, before any window exists.
    void (*language_init)() = nullptr;
    // The phrase generator of the switch "-dolang" (lang_do_create): writes the windows'
    // translation routines and the phrase file into the current folder; the run then ends.
    void (*phrase_generator)() = nullptr;
    // The network layer's final teardown (tcp_free_all); may run more than once.
    void (*network_teardown)() = nullptr;
    // Non-zero while a network callback runs on the user-interface thread
    // (tcp_doing_callback).
    int (*network_callback_running)() = nullptr;
    // Opens a link or a file with the desktop (the control library's dolink): the crash
    // dialog's send and view buttons. True when it was handed over.
    bool (*open_link)(const char* target) = nullptr;
};

// The hooks in force; the entry assigns the fields, tests may set and clear single ones.
// User-interface thread only.
RuntimeHooks& UpperLayerHooks();
