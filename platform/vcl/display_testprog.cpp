// A program's start as the display tests see it: the display check, then the toolkit's own
// connection (a plain one here). Exits 0 when both worked, 1 when the connection after the
// check failed, 3 when the check failed (its reason on standard error).
#include "platform/vcl/display.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <X11/Xlib.h>

int main() {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    std::string reason;
    if (!DisplayAvailable(&reason)) {
        std::fprintf(stderr, "%s\n", reason.c_str());
        return 3;
    }
    Display* toolkit = XOpenDisplay(nullptr);
    qm::ReleaseDisplayCheck();
    return toolkit ? 0 : 1;
}
