// Other programs' windows, read on Qt's own X connection (see otherwindows_private.h).
#include "platform/win/otherwindows_private.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "platform/win/layerwindow_private.h"

#include <xcb/xcb.h>

namespace {

// Takes the error of a failed request (a window that is gone meanwhile) so that it does not
// reach Qt's event queue as an X error; frees it at the end of the statement.
class Quiet {
  public:
    // xcb allocates the error with malloc, so free() is the right release; when the request
    // succeeds the pointer stays null and free() does nothing.
    ~Quiet() { std::free(error_); }
    // Lets a temporary Quiet() stand directly as the error argument of a reply call. The temporary
    // lives to the end of the full expression, so xcb has written through the pointer before the
    // destructor runs.
    operator xcb_generic_error_t**() { return &error_; }

  private:
    xcb_generic_error_t* error_ = nullptr;
};

// The connection belongs to Qt and must not be closed here. It is null when there is no
// application object or its platform is not X11, so callers test it before they send a request.
xcb_connection_t* Connection() {
    QmEnsureGuiApplication();
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Takes the first screen the server reports, and gives 0 if it reports none.
xcb_window_t Root(xcb_connection_t* c) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    return it.rem ? it.data->root : 0;
}

// The first successful lookup of a name costs a round trip; later ones come from the map. A failed
// lookup gives 0 and is not stored, so the next call asks again.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    static std::map<std::string, xcb_atom_t> known;
    auto found = known.find(name);
    if (found != known.end()) return found->second;
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), Quiet());
    xcb_atom_t atom = reply ? reply->atom : 0;
    std::free(reply);
    if (atom) known[name] = atom;
    return atom;
}

// The window ids of a WINDOW-typed property; empty when it is not set.
std::vector<xcb_window_t> WindowList(xcb_connection_t* c, xcb_window_t window, const char* name) {
    std::vector<xcb_window_t> ids;
    // The length counts 32-bit units, so at most 4096 ids are read and a longer list is cut there.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, Atom(c, name), XCB_ATOM_WINDOW, 0, 4096), Quiet());
    // There is no reply when the window is gone, and the format is 0 when the property is not set;
    // both leave the list empty.
    if (reply && reply->format == 32) {
        auto* data = static_cast<xcb_window_t*>(xcb_get_property_value(reply));
        // The value length is in bytes and an id takes four: 12 bytes give 3 ids.
        int n = xcb_get_property_value_length(reply) / 4;
        ids.assign(data, data + n);
    }
    std::free(reply);
    return ids;
}

// Whether a window manager runs: the root names a check window that names itself.
bool HaveWindowManager(xcb_connection_t* c, xcb_window_t root) {
    // The second lookup guards against a property left on the root by a manager that has ended:
    // its check window is gone, so that lookup comes back empty and the answer is false.
    std::vector<xcb_window_t> check = WindowList(c, root, "_NET_SUPPORTING_WM_CHECK");
    if (check.size() != 1 || !check[0]) return false;
    std::vector<xcb_window_t> self = WindowList(c, check[0], "_NET_SUPPORTING_WM_CHECK");
    return self.size() == 1 && self[0] == check[0];
}

// The child of the root that holds window (window itself when it is one); 0 when none.
xcb_window_t TopLevelOf(xcb_connection_t* c, xcb_window_t root, xcb_window_t window) {
    // Climbs one parent per round trip. For a focused field F inside a top-level window T, the
    // first step moves from F to T, and the second finds the root as T's parent and returns T. The
    // depth limit bounds the number of round trips.
    for (int depth = 0; window && window != root && depth < 64; ++depth) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), Quiet());
        if (!tree) return 0;
        xcb_window_t parent = tree->parent;
        std::free(tree);
        if (parent == root) return window;
        window = parent;
    }
    return 0;
}

// Our own Qt window with that X id, or null.
QWindow* OwnWindow(xcb_window_t id) {
    // handle() is tested first because winId() would create a native window for a QWindow that has
    // none yet.
    for (QWindow* w : QGuiApplication::allWindows())
        if (w->handle() && static_cast<xcb_window_t>(w->winId()) == id) return w;
    return nullptr;
}

// The handle of another program's window.
class OtherWindow : public LayerWindow {
  public:
    explicit OtherWindow(xcb_window_t id) : id_(id) { in_zorder = false; }
    LRESULT WindowProc(UINT, WPARAM, LPARAM) override { return 0; }
    QWidget* Widget() override { return nullptr; }
    // Another program's window is not ours to move or show.
    void Place(int, int, int, int) override {}
    void ShowCommand(int) override {}
    // The geometry supplies only the size, since its position is relative to the parent, which may
    // be a manager's frame. Translating the window's own (0,0) to the root gives the screen
    // position. A 200x100 window at (250,150) becomes {250, 150, 450, 250}; a window that is gone
    // gives an empty rectangle.
    RECT ScreenRect() override {
        xcb_connection_t* c = Connection();
        if (!c) return RECT{0, 0, 0, 0};
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, id_), Quiet());
        xcb_translate_coordinates_reply_t* t = xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, id_, Root(c), 0, 0), Quiet());
        RECT r{0, 0, 0, 0};
        if (g && t) r = RECT{t->dst_x, t->dst_y, t->dst_x + g->width, t->dst_y + g->height};
        std::free(g);
        std::free(t);
        return r;
    }
    xcb_window_t id() const { return id_; }

  private:
    xcb_window_t id_;
};

// Owns the handles, keyed by X id. No entry is erased in this file, because callers keep the raw
// pointers and a handle must still be recognised after its X window is gone.
std::map<xcb_window_t, std::unique_ptr<OtherWindow>>& OtherWindows() {
    static std::map<xcb_window_t, std::unique_ptr<OtherWindow>> windows;
    return windows;
}

// Compares pointers without reading through the given handle. The map is keyed by X id, not by
// handle, hence the walk over its entries.
OtherWindow* AsOther(HWND window) {
    if (!LayerWindow::IsLive(window)) return nullptr;
    for (auto& [id, other] : OtherWindows())
        if (other.get() == window) return other.get();
    return nullptr;
}

// The handle for a top-level X window: our layer window (null for a Qt window of ours
// without one) or the handle of another program's window.
HWND HandleFor(xcb_window_t id) {
    if (!id) return nullptr;
    // Our own windows are sorted out first, so that none of them is given a handle as another
    // program's window.
    if (OwnWindow(id)) {
        QWidget* widget = QWidget::find(static_cast<WId>(id));
        return widget ? LayerWindow::FromWidget(widget) : nullptr;
    }
    auto& all = OtherWindows();
    auto found = all.find(id);
    if (found != all.end()) return found->second.get();
    // Reached once per X id; later calls find the entry above, so two handles for the same window
    // compare equal.
    auto* other = new OtherWindow(id);
    all.emplace(id, std::unique_ptr<OtherWindow>(other));
    return other;
}

// A window with its rectangle in root coordinates; right and bottom lie just outside it.
struct Placed {
    xcb_window_t id;
    RECT rect;
};

// The viewable top-level windows, bottom of the stacking order first.
std::vector<Placed> Stacking(xcb_connection_t* c, xcb_window_t root) {
    std::vector<xcb_window_t> ids;
    const bool managed = HaveWindowManager(c, root);
    if (managed) {
        ids = WindowList(c, root, "_NET_CLIENT_LIST_STACKING");
    } else {
        // The server lists the children of the root bottom first, the same order as the manager's
        // property, so both sources can be used alike.
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), Quiet());
        if (tree) {
            xcb_window_t* children = xcb_query_tree_children(tree);
            ids.assign(children, children + xcb_query_tree_children_length(tree));
        }
        std::free(tree);
    }
    // Every question first, then every answer: one round trip for the whole list.
    std::vector<xcb_get_window_attributes_cookie_t> attributes;
    std::vector<xcb_get_geometry_cookie_t> geometries;
    std::vector<xcb_translate_coordinates_cookie_t> origins;
    for (xcb_window_t id : ids) {
        attributes.push_back(xcb_get_window_attributes(c, id));
        geometries.push_back(xcb_get_geometry(c, id));
        origins.push_back(xcb_translate_coordinates(c, id, root, 0, 0));
    }
    std::vector<Placed> placed;
    // The cookies share the index of their id. All three replies are collected even when one is
    // null, since an unclaimed reply would stay queued in the connection.
    for (size_t i = 0; i < ids.size(); ++i) {
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(c, attributes[i], Quiet());
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, geometries[i], Quiet());
        xcb_translate_coordinates_reply_t* t =
            xcb_translate_coordinates_reply(c, origins[i], Quiet());
        // Drops windows destroyed since the list was read, unmapped ones, and input-only ones,
        // which show nothing and would otherwise hide the window beneath them.
        if (a && g && t && a->map_state == XCB_MAP_STATE_VIEWABLE &&
            a->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT)
            placed.push_back(
                {ids[i], RECT{t->dst_x, t->dst_y, t->dst_x + g->width, t->dst_y + g->height}});
        std::free(a);
        std::free(g);
        std::free(t);
    }
    return placed;
}

} // namespace

namespace qm::x11 {

bool OnX() {
    // The application must exist before platformName() can tell which platform is in use.
    QmEnsureGuiApplication();
    return QGuiApplication::platformName() == QLatin1String("xcb") && Connection();
}

HWND ActiveWindow() {
    xcb_connection_t* c = Connection();
    if (!c) return nullptr;
    xcb_window_t root = Root(c);
    xcb_window_t active = 0;
    // An unset property and one that holds 0 both end as id 0, for which HandleFor gives null: no
    // window is active.
    if (HaveWindowManager(c, root)) {
        std::vector<xcb_window_t> ids = WindowList(c, root, "_NET_ACTIVE_WINDOW");
        active = ids.empty() ? 0 : ids[0];
    } else {
        // The focus may sit on a nested window, so it is traced up to its top-level window.
        xcb_get_input_focus_reply_t* focus =
            xcb_get_input_focus_reply(c, xcb_get_input_focus(c), Quiet());
        xcb_window_t window = focus ? focus->focus : 0;
        std::free(focus);
        // No focus, or the focus follows the pointer: no window is active.
        if (window != XCB_NONE && window != XCB_INPUT_FOCUS_POINTER_ROOT)
            active = TopLevelOf(c, root, window);
    }
    return HandleFor(active);
}

HWND WindowAtPoint(POINT point) {
    xcb_connection_t* c = Connection();
    if (!c) return nullptr;
    std::vector<Placed> order = Stacking(c, Root(c));
    // The list is bottom first, so walking it backwards meets the topmost window first, and the
    // first hit decides.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const RECT& r = it->rect;
        // Left and top belong to the window, right and bottom do not: a window from 250 to 450
        // holds x = 449 but not x = 450.
        if (point.x < r.left || point.x >= r.right || point.y < r.top || point.y >= r.bottom)
            continue;
        if (OwnWindow(it->id)) {
            QWidget* top = QWidget::find(static_cast<WId>(it->id));
            if (!top) return nullptr;
            // childAt() expects coordinates of the top widget and gives null where no child lies,
            // in which case the top widget itself is the answer.
            QWidget* child = top->childAt(top->mapFromGlobal(QPoint(point.x, point.y)));
            return LayerWindow::FromWidget(child ? child : top);
        }
        return HandleFor(it->id);
    }
    return nullptr;
}

bool IsOtherWindow(HWND window) {
    return AsOther(window) != nullptr;
}

unsigned long OtherWindowId(HWND window) {
    OtherWindow* other = AsOther(window);
    return other ? other->id() : 0;
}

// The handle outlives the X window, so the server is asked each time; a failed attributes request
// means the window is gone.
bool OtherWindowExists(HWND window) {
    OtherWindow* other = AsOther(window);
    xcb_connection_t* c = other ? Connection() : nullptr;
    if (!c) return false;
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, other->id()), Quiet());
    bool exists = a != nullptr;
    std::free(a);
    return exists;
}

bool OtherWindowViewable(HWND window) {
    OtherWindow* other = AsOther(window);
    xcb_connection_t* c = other ? Connection() : nullptr;
    if (!c) return false;
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, other->id()), Quiet());
    // Viewable is stricter than mapped: every ancestor must be mapped as well.
    bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(a);
    return viewable;
}

// True means that the request was sent, not that the window is active already; a caller that needs
// the result has to wait for ActiveWindow to show it. A window that is not viewable is turned down
// first, since the server refuses to give it the input focus.
bool ActivateOtherWindow(HWND window) {
    OtherWindow* other = AsOther(window);
    xcb_connection_t* c = other ? Connection() : nullptr;
    if (!c || !OtherWindowViewable(window)) return false;
    xcb_window_t root = Root(c);
    if (HaveWindowManager(c, root)) {
        xcb_client_message_event_t event;
        std::memset(&event, 0, sizeof event);
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        // Names the window to activate, while the event itself is sent to the root, where the
        // manager listens.
        event.window = other->id();
        event.type = Atom(c, "_NET_ACTIVE_WINDOW");
        event.data.data32[0] = 2; // asked for by a pager: the manager follows it
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(c, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&event));
    } else {
        // Without a manager nobody would act on such a message, so the window is raised and given
        // the focus directly.
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(c, other->id(), XCB_CONFIG_WINDOW_STACK_MODE, &above);
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, other->id(), XCB_CURRENT_TIME);
    }
    // No reply is awaited here, so without the flush the requests could stay in the output buffer.
    xcb_flush(c);
    return true;
}

} // namespace qm::x11
