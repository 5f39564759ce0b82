// The check for a desktop to show windows on.
#include "platform/vcl/display.h"

#include <cstdlib>
#include <cstring>

#include <X11/Xlib.h>

bool DisplayAvailable(std::string* reason) {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform && std::strncmp(platform, "xcb", 3) != 0) return true;
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) {
        if (reason) *reason = "no X display: DISPLAY is not set";
        return false;
    }
    Display* display = XOpenDisplay(name);
    if (!display) {
        if (reason) *reason = std::string("cannot open the X display \"") + name + "\"";
        return false;
    }
    XCloseDisplay(display);
    return true;
}
