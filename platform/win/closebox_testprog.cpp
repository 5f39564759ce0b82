// The close box of a window manager, for tests on an X server that runs none: asks a top-level
// window to close the way a window manager does when its close box is clicked, with a
// WM_DELETE_WINDOW message of the WM_PROTOCOLS kind on its own X connection.
//
//   closebox_testprog <window id>
//
// Exit code 0 when the request was sent, 3 when the window does not take part in
// WM_DELETE_WINDOW (a window manager would then kill its client; nothing is done here), 2 for
// bad arguments or no X server.
#include <cstdlib>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    char* end = nullptr;
    const unsigned long id = std::strtoul(argv[1], &end, 0);
    if (!end || *end || id == 0) return 2;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 2;
    const Window window = static_cast<Window>(id);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
    Atom* offered = nullptr;
    int count = 0;
    bool takes_part = false;
    if (XGetWMProtocols(display, window, &offered, &count)) {
        for (int i = 0; i < count; ++i)
            takes_part = takes_part || offered[i] == delete_window;
        XFree(offered);
    }
    if (!takes_part) {
        XCloseDisplay(display);
        return 3;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(delete_window);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
