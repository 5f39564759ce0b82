// The shell's start-up and shutdown, as far as the frame reaches them through the product
// hooks (guicustom.h).
//
// Until the shell's own windows exist, its start-up makes the hidden base form (on which text
// is measured), takes the instance mutex and the instance lock and shows the program's main
// window; closing that window ends the message loop. A second copy of the same program file,
// or one using the same user data folder, says so and ends.
#pragma once

// The shell's start-up and shutdown (see above). Start-up hands the window registry's
// QuillmateLangChanged (windowregistry.h) to the translation layer as its changed hook, and
// opens the main window through the registry. Shutdown first closes every registered window
// and gives up when one refuses; once it has run, a second shutdown returns at once.
void QuillmateInit();
void QuillmateShutdown();
