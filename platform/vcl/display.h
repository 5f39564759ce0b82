// Whether the program can show windows: a desktop to draw on, checked before the application
// object starts, so that a run without one ends with a clear message instead of the toolkit's
// abort.
#pragma once

#include <string>

// True when windows can be shown: QT_QPA_PLATFORM names a platform other than "xcb" (such as
// "offscreen", which draws into memory), or the X display named by DISPLAY can be opened.
// Otherwise false, with reason telling what is missing.
bool DisplayAvailable(std::string* reason);
