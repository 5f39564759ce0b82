// A small drag source that speaks XDND (version 5) on its own X connection, as a file manager
// does: it offers files as "text/uri-list" (or, with the kind "text", a plain text only) to a
// target window at a point, drops them there and hands over the data when the target asks.
//
//   xdnd_source_testprog <target window id> <x> <y> files|text <path or text>...
//
// x and y are in the target window's coordinates. Exit code 0 when the target took the drop
// and said it has finished, 3 when it refused the drag, 4 when it did not answer in time, 2 for
// bad arguments or no X server.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

Display* display;
Window source;
Window target;

Atom A(const char* name) {
    return XInternAtom(display, name, False);
}

// The file: address of a path, every byte but the unreserved ones written as %XX.
std::string FileUri(const std::string& path) {
    std::string uri = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::strchr("/-._~", c)) {
            uri += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            uri += escaped;
        }
    }
    return uri;
}

void Send(const char* type, long l1, long l2, long l3, long l4) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.display = display;
    e.xclient.window = target;
    e.xclient.message_type = A(type);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(source);
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(display, target, False, NoEventMask, &e);
    XFlush(display);
}

// Waits for the next event addressed to the source, up to seconds; false on a time-out.
bool NextEvent(XEvent& event, int seconds) {
    const std::time_t end = std::time(nullptr) + seconds;
    while (std::time(nullptr) <= end) {
        if (XPending(display)) {
            XNextEvent(display, &event);
            return true;
        }
        struct timespec pause = {0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 6) return 2;
    display = XOpenDisplay(nullptr);
    if (!display) return 2;
    target = static_cast<Window>(std::strtoul(argv[1], nullptr, 10));
    const int x = std::atoi(argv[2]), y = std::atoi(argv[3]);
    const bool files = std::strcmp(argv[4], "files") == 0;
    std::string data;
    for (int i = 5; i < argc; ++i)
        data += files ? FileUri(argv[i]) + "\r\n" : std::string(argv[i]);
    const Atom type = files ? A("text/uri-list") : A("text/plain");

    source = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, A("XdndSelection"), source, CurrentTime);
    int root_x = 0, root_y = 0;
    Window child;
    XTranslateCoordinates(display, target, DefaultRootWindow(display), x, y, &root_x, &root_y,
                          &child);

    Send("XdndEnter", 5L << 24, static_cast<long>(type), 0, 0);
    Send("XdndPosition", 0, (static_cast<long>(root_x) << 16) | root_y, CurrentTime,
         static_cast<long>(A("XdndActionCopy")));

    bool dropped = false;
    XEvent event;
    while (NextEvent(event, 10)) {
        if (event.type == ClientMessage && event.xclient.message_type == A("XdndStatus")) {
            if (dropped) continue;
            if (!(event.xclient.data.l[1] & 1)) {
                Send("XdndLeave", 0, 0, 0, 0);
                return 3;
            }
            Send("XdndDrop", 0, CurrentTime, 0, 0);
            dropped = true;
        } else if (event.type == SelectionRequest) {
            XSelectionRequestEvent& request = event.xselectionrequest;
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.display = display;
            reply.xselection.requestor = request.requestor;
            reply.xselection.selection = request.selection;
            reply.xselection.target = request.target;
            reply.xselection.time = request.time;
            reply.xselection.property = None;
            if (request.target == type) {
                Atom property = request.property != None ? request.property : request.target;
                XChangeProperty(display, request.requestor, property, type, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(data.data()),
                                static_cast<int>(data.size()));
                reply.xselection.property = property;
            } else if (request.target == A("TARGETS")) {
                Atom property = request.property != None ? request.property : request.target;
                Atom targets[] = {type, A("TARGETS")};
                XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<unsigned char*>(targets), 2);
                reply.xselection.property = property;
            }
            XSendEvent(display, request.requestor, False, NoEventMask, &reply);
            XFlush(display);
        } else if (event.type == ClientMessage && event.xclient.message_type == A("XdndFinished")) {
            return 0;
        }
    }
    return 4;
}
