// A small drop target that speaks XDND (version 5) on its own X connection, as a file manager's
// window does: it takes a drag that offers "text/uri-list" with the copy action, fetches the
// data at the drop and writes down what it got.
//
//   xdnd_target_testprog <output file> <x> <y> <width> <height>
//
// The window ("XDND target") is made at x, y with the size given. Once it is on the screen,
// "<output file>.ready" holds its window id; at the drag's first position over it,
// "<output file>.over" is made (empty). After a drop, the output file holds three parts,
// each ended by a line end: the action the source asked for at its last position
// ("XdndActionCopy"), the types it offered (blank-separated), and the dropped data as it came
// (to the file's end). The file is written whole under another name and renamed. Exit code 0
// after a drop, 3 when the drag offered no "text/uri-list" (refused), 4 when no drop came
// within 60 seconds, 2 for bad arguments or no X server.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

Display* display;
Window window;

Atom A(const char* name) {
    return XInternAtom(display, name, False);
}

std::string Name(Atom atom) {
    if (atom == None) return "None";
    char* name = XGetAtomName(display, atom);
    std::string text = name ? name : "";
    if (name) XFree(name);
    return text;
}

void Reply(Window source, const char* type, long l1, long l2, long l3, long l4) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.display = display;
    e.xclient.window = source;
    e.xclient.message_type = A(type);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(window);
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(display, source, False, NoEventMask, &e);
    XFlush(display);
}

// The property's bytes (8-bit data) or atoms (32-bit), read whole.
bool ReadProperty(Window owner, Atom property, std::string* bytes, std::vector<Atom>* atoms) {
    long offset = 0;
    for (;;) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, owner, property, offset, 65536, False, AnyPropertyType,
                               &type, &format, &count, &after, &data) != Success)
            return false;
        if (format == 8 && bytes) bytes->append(reinterpret_cast<char*>(data), count);
        if (format == 32 && atoms)
            for (unsigned long i = 0; i < count; ++i)
                atoms->push_back(static_cast<Atom>(reinterpret_cast<unsigned long*>(data)[i]));
        const unsigned long read_bytes = count * static_cast<unsigned long>(format / 8);
        if (data) XFree(data);
        if (after == 0 || count == 0) return true;
        offset += static_cast<long>(read_bytes / 4);
    }
}

bool WriteWhole(const std::string& path, const std::string& text) {
    const std::string part = path + ".part";
    {
        std::ofstream out(part, std::ios::binary);
        out << text;
        if (!out.flush()) return false;
    }
    return std::rename(part.c_str(), path.c_str()) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 6) return 2;
    display = XOpenDisplay(nullptr);
    if (!display) return 2;
    const std::string output = argv[1];
    const int x = std::atoi(argv[2]), y = std::atoi(argv[3]);
    const unsigned width = static_cast<unsigned>(std::atoi(argv[4]));
    const unsigned height = static_cast<unsigned>(std::atoi(argv[5]));

    window = XCreateSimpleWindow(display, DefaultRootWindow(display), x, y, width, height, 0, 0,
                                 WhitePixel(display, DefaultScreen(display)));
    XStoreName(display, window, "XDND target");
    XSizeHints hints{};
    hints.flags = PPosition | USPosition;
    hints.x = x;
    hints.y = y;
    XSetWMNormalHints(display, window, &hints);
    const long version = 5;
    XChangeProperty(display, window, A("XdndAware"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&version), 1);
    XSelectInput(display, window, StructureNotifyMask | PropertyChangeMask);
    XMapRaised(display, window);
    XFlush(display);

    const Atom uri_list = A("text/uri-list");
    Window source = None;
    std::vector<Atom> offered;
    Atom asked = None;
    const std::time_t end = std::time(nullptr) + 60;
    while (std::time(nullptr) <= end) {
        if (!XPending(display)) {
            struct timespec pause = {0, 5 * 1000 * 1000};
            nanosleep(&pause, nullptr);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify) {
            WriteWhole(output + ".ready", std::to_string(window) + "\n");
            continue;
        }
        if (event.type == SelectionNotify) {
            std::string data;
            if (event.xselection.property != None)
                ReadProperty(window, event.xselection.property, &data, nullptr);
            std::string types;
            for (Atom type : offered)
                types += (types.empty() ? "" : " ") + Name(type);
            WriteWhole(output, Name(asked) + "\n" + types + "\n" + data);
            Reply(source, "XdndFinished", 1, static_cast<long>(A("XdndActionCopy")), 0, 0);
            return 0;
        }
        if (event.type != ClientMessage) continue;
        const XClientMessageEvent& message = event.xclient;
        const std::string type = Name(message.message_type);
        if (type == "XdndEnter") {
            source = static_cast<Window>(message.data.l[0]);
            offered.clear();
            if (message.data.l[1] & 1) {
                ReadProperty(source, A("XdndTypeList"), nullptr, &offered);
            } else {
                for (int i = 2; i < 5; ++i)
                    if (message.data.l[i]) offered.push_back(static_cast<Atom>(message.data.l[i]));
            }
        } else if (type == "XdndPosition") {
            if (asked == None) WriteWhole(output + ".over", "");
            source = static_cast<Window>(message.data.l[0]);
            asked = static_cast<Atom>(message.data.l[4]);
            bool takes = false;
            for (Atom t : offered)
                takes = takes || t == uri_list;
            // Bit 2: send a position at every move, not only outside a rectangle.
            Reply(source, "XdndStatus", takes ? 3 : 2, 0, 0,
                  takes ? static_cast<long>(A("XdndActionCopy")) : 0);
        } else if (type == "XdndLeave") {
            source = None;
        } else if (type == "XdndDrop") {
            bool takes = false;
            for (Atom t : offered)
                takes = takes || t == uri_list;
            if (!takes) {
                Reply(source, "XdndFinished", 0, 0, 0, 0);
                return 3;
            }
            XConvertSelection(display, A("XdndSelection"), uri_list, A("QM_DROPPED"), window,
                              static_cast<Time>(message.data.l[2]));
            XFlush(display);
        }
    }
    return 4;
}
