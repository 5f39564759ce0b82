// Another program on the X server, for the tests of other programs' windows: a plain Xlib
// client with one top-level window.
//
//   otherwindow_testprog X Y WIDTH HEIGHT [OUTPUT]
//
// Maps a window at the given place, takes the input focus, and writes "window 0x<id>" to its
// standard output (or, when OUTPUT is given, appends it to that file) once the window is
// viewable. Then it writes "down <key>" and "up <key>"
// (the key symbol's name) for every key event its window receives, and follows the commands
// read from its standard input, one a line:
//   focus              takes the input focus again
//   raise              raises its window to the top of the stacking order
//   destroy 0x<id>     destroys that window (any client's) as an outside program may
//   wm 0x<id> ...      acts as a window manager: publishes _NET_SUPPORTING_WM_CHECK,
//                      _NET_ACTIVE_WINDOW (the first id) and _NET_CLIENT_LIST_STACKING
//                      (the other ids, bottom first) on the root window
//   nowm               removes those properties again
// It ends when its standard input closes; with OUTPUT it reads no commands and ends when the
// file is removed.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <poll.h>
#include <unistd.h>

namespace {

Display* display = nullptr;
const char* output = nullptr;
Window window = 0;
Window check = 0;

void Say(const std::string& line) {
    if (output) {
        if (FILE* file = std::fopen(output, "a")) {
            std::fprintf(file, "%s\n", line.c_str());
            std::fclose(file);
        }
        return;
    }
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void Focus() {
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    Say("focused");
}

void PublishWm(const std::vector<Window>& ids) {
    Window root = DefaultRootWindow(display);
    Atom supporting = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    Atom stacking = XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False);
    if (!check) check = XCreateSimpleWindow(display, root, -10, -10, 1, 1, 0, 0, 0);
    XChangeProperty(display, check, supporting, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&check), 1);
    XChangeProperty(display, root, supporting, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&check), 1);
    Window first = ids.empty() ? 0 : ids.front();
    XChangeProperty(display, root, active, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&first), 1);
    std::vector<unsigned long> list(ids.empty() ? ids.end() : ids.begin() + 1, ids.end());
    XChangeProperty(display, root, stacking, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(list.data()), static_cast<int>(list.size()));
    XSync(display, False);
    Say("wm");
}

void RemoveWm() {
    Window root = DefaultRootWindow(display);
    for (const char* name :
         {"_NET_SUPPORTING_WM_CHECK", "_NET_ACTIVE_WINDOW", "_NET_CLIENT_LIST_STACKING"})
        XDeleteProperty(display, root, XInternAtom(display, name, False));
    XSync(display, False);
    Say("nowm");
}

int IgnoreErrors(Display*, XErrorEvent*) {
    return 0;
}

void Command(const std::string& line) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "focus") {
        Focus();
    } else if (word == "raise") {
        XRaiseWindow(display, window);
        XSync(display, False);
        Say("raised");
    } else if (word == "destroy") {
        std::string id;
        in >> id;
        XDestroyWindow(display, static_cast<Window>(std::strtoul(id.c_str(), nullptr, 0)));
        XSync(display, False);
        Say("destroyed");
    } else if (word == "wm") {
        std::vector<Window> ids;
        std::string id;
        while (in >> id)
            ids.push_back(static_cast<Window>(std::strtoul(id.c_str(), nullptr, 0)));
        PublishWm(ids);
    } else if (word == "nowm") {
        RemoveWm();
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: %s X Y WIDTH HEIGHT [OUTPUT]\n", argv[0]);
        return 2;
    }
    if (argc == 6) output = argv[5];
    display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "otherwindow_testprog: no X display\n");
        return 2;
    }
    XSetErrorHandler(IgnoreErrors);
    int x = std::atoi(argv[1]), y = std::atoi(argv[2]);
    unsigned width = static_cast<unsigned>(std::atoi(argv[3]));
    unsigned height = static_cast<unsigned>(std::atoi(argv[4]));
    Window root = DefaultRootWindow(display);
    window = XCreateSimpleWindow(display, root, x, y, width, height, 0, 0, 0xFFFFFF);
    XSizeHints hints;
    std::memset(&hints, 0, sizeof hints);
    hints.flags = USPosition | USSize;
    hints.x = x;
    hints.y = y;
    hints.width = static_cast<int>(width);
    hints.height = static_cast<int>(height);
    XSetWMNormalHints(display, window, &hints);
    XStoreName(display, window, "other program");
    XSelectInput(display, window, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    XMapRaised(display, window);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify) break;
    }
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    char id[32];
    std::snprintf(id, sizeof id, "window 0x%lx", static_cast<unsigned long>(window));
    Say(id);

    std::string pending;
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == KeyPress || event.type == KeyRelease) {
                KeySym sym = XLookupKeysym(&event.xkey, 0);
                const char* name = XKeysymToString(sym);
                Say(std::string(event.type == KeyPress ? "down " : "up ") + (name ? name : "?"));
            }
        }
        pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {0, POLLIN, 0}};
        if (output) {
            if (access(output, F_OK) != 0) break;
            poll(fds, 1, 100);
            if (fds[0].revents & POLLIN) XEventsQueued(display, QueuedAfterReading);
            continue;
        }
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            char buffer[512];
            ssize_t n = read(0, buffer, sizeof buffer);
            if (n <= 0) break;
            pending.append(buffer, static_cast<size_t>(n));
            size_t end;
            while ((end = pending.find('\n')) != std::string::npos) {
                Command(pending.substr(0, end));
                pending.erase(0, end + 1);
            }
        }
        if (fds[0].revents & POLLIN) XEventsQueued(display, QueuedAfterReading);
    }
    XCloseDisplay(display);
    return 0;
}
