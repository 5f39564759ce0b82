// The shell's start-up and shutdown, as far as the frame reaches them through the product
// hooks (guicustom.h).
//
// Until the shell's own windows exist, its start-up makes the hidden base form (on which text
// is measured), takes the instance mutex and the instance lock and shows the program's main
// window; closing that window ends the message loop. A second copy of the same program file,
// or one using the same user data folder, says so and ends.
#pragma once

// The changed hook that start-up hands to LangSetOnChanged (lang/langforms.h) just before it
// marks the windows created: DoLang(false) on every window of the shell, in the order they
// were made (so far the main window).
void QuillmateLangChanged();

// The shell's start-up and shutdown (see above). A second shutdown returns at once.
void QuillmateInit();
void QuillmateShutdown();
