// The other X client of the x11 tests (see otherclient_testing.h). It holds no tests.
#include "platform/win/otherclient_testing.h"

#include <cstdlib>
#include <cstring>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <xcb/xcb.h>

namespace qm::win::test {

// Acts as a separate desktop client through two connections of its own, one by Xlib and one by
// xcb. Key grabs go through xcb, which can report the error of a single request; key mapping,
// faked keys, pointer state and the window search go through Xlib. Code links the two by turning a
// key symbol into the key code that both use. Requests on different connections have no common
// order, so the methods that change server state finish with a round trip before they return.
struct OtherClient::Impl {
    Display* display = XOpenDisplay(nullptr);
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;

    xcb_keycode_t Code(unsigned long keysym) { return XKeysymToKeycode(display, keysym); }
    // A round trip: the server has handled every request sent before it.
    void Sync() {
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
};

OtherClient::OtherClient() : impl_(std::make_unique<Impl>()) {}

OtherClient::~OtherClient() {
    xcb_disconnect(impl_->connection);
    XCloseDisplay(impl_->display);
}

// Waits for the server's verdict on this one request, so the grab is in force when true comes
// back. A combination that another client has grabbed comes back as an error.
bool OtherClient::Grab(unsigned long keysym, std::uint16_t mask) {
    xcb_generic_error_t* error = xcb_request_check(
        impl_->connection,
        xcb_grab_key_checked(impl_->connection, 0, impl_->root, mask, impl_->Code(keysym),
                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    std::free(error);
    return error == nullptr;
}

void OtherClient::Ungrab(unsigned long keysym, std::uint16_t mask) {
    xcb_ungrab_key(impl_->connection, impl_->Code(keysym), impl_->root, mask);
    // Without this the request could still sit in the buffer, and another client's grab of the
    // same key would be refused.
    impl_->Sync();
}

void OtherClient::Tap(unsigned long keysym) {
    XTestFakeKeyEvent(impl_->display, impl_->Code(keysym), True, CurrentTime);
    XTestFakeKeyEvent(impl_->display, impl_->Code(keysym), False, CurrentTime);
    XSync(impl_->display, False);
}

unsigned OtherClient::KeyCodeOf(unsigned long keysym) {
    return impl_->Code(keysym);
}

std::vector<unsigned long> OtherClient::KeyLevels(unsigned code) {
    int per_code = 0;
    KeySym* syms = XGetKeyboardMapping(impl_->display, static_cast<KeyCode>(code), 1, &per_code);
    std::vector<unsigned long> levels;
    if (!syms) return levels;
    for (int i = 0; i < per_code; ++i)
        levels.push_back(syms[i]);
    XFree(syms);
    // Every key code is given per_code entries, padded with NoSymbol. With per_code 4, the entries
    // a, A, NoSymbol, NoSymbol become two levels; a NoSymbol between two symbols stays, so each
    // level keeps its index.
    while (!levels.empty() && levels.back() == NoSymbol)
        levels.pop_back();
    return levels;
}

void OtherClient::SetKeyLevels(unsigned code, const std::vector<unsigned long>& levels) {
    std::vector<KeySym> syms(levels.begin(), levels.end());
    // An empty list, as KeyLevels gives for a key without symbols, is sent as one NoSymbol entry,
    // so such a key can be put back too.
    if (syms.empty()) syms.push_back(NoSymbol);
    XChangeKeyboardMapping(impl_->display, static_cast<int>(code), static_cast<int>(syms.size()),
                           syms.data(), 1);
    XSync(impl_->display, False);
}

unsigned OtherClient::ModifierState() {
    Window root_return, child;
    int x, y, wx, wy;
    unsigned state = 0;
    XQueryPointer(impl_->display, DefaultRootWindow(impl_->display), &root_return, &child, &x, &y,
                  &wx, &wy, &state);
    return state;
}

unsigned long OtherClient::FindWindow(const std::string& title) {
    Window root_return, parent;
    Window* children = nullptr;
    unsigned count = 0;
    unsigned long found = 0;
    if (!XQueryTree(impl_->display, DefaultRootWindow(impl_->display), &root_return, &parent,
                    &children, &count))
        return 0;
    // Only direct children of the root are searched, and the first exact match ends the loop.
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        // Windows without a WM_NAME give no string and are passed over.
        if (XFetchName(impl_->display, children[i], &name) && name) {
            if (title == name) found = children[i];
            XFree(name);
        }
    }
    if (children) XFree(children);
    return found;
}

} // namespace qm::win::test
