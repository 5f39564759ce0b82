// The notification area (see tray.h): the icon table, Qt's tray icons, and the watch on the X
// server for a new tray owner.
#include "platform/vcl/tray.h"

#include <QCoreApplication>
#include <QIcon>
#include <QImage>
#include <QMetaObject>
#include <QPixmap>
#include <QString>
#include <QSystemTrayIcon>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/vcl/graphics.h"
#include "platform/win/layerwindow_private.h"
#include "platform/win/messages.h"
#include "platform/win/xevents_private.h"

#include <xcb/xcb.h>

namespace {

// One icon: the state that callers can read, and Qt's icon, which is null while there is no tray.
// Destroying the entry also takes the icon out of the tray.
struct Entry {
    qm::TrayIconState state;
    std::unique_ptr<QSystemTrayIcon> shown;
};

// Entries lie in a vector, so a pointer or reference to one holds only until the next add, erase
// or clear.
std::vector<Entry>& Table() {
    static std::vector<Entry> table;
    return table;
}

Entry* Find(HWND window, UINT id) {
    for (Entry& e : Table())
        if (e.state.window == window && e.state.id == id) return &e;
    return nullptr;
}

// The tip field's text: up to its zero byte, without a character that the field's end cut.
std::string TipOf(const CHAR (&field)[64]) {
    // strnlen stops at the field's end, since a tip that fills all 64 bytes has no zero byte.
    size_t n = strnlen(field, sizeof field);
    size_t start = n;
    // Steps back over UTF-8 continuation bytes (10xxxxxx), so that start - 1 is the lead byte of
    // the last character.
    while (start > 0 && (static_cast<unsigned char>(field[start - 1]) & 0xC0) == 0x80)
        --start;
    if (start > 0) {
        auto lead = static_cast<unsigned char>(field[start - 1]);
        size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        // The lead byte tells how long the character should be; with fewer bytes present it is
        // dropped whole. For 62 letters and E2 82, n is 64 and the lead stands at 62: 2 bytes of
        // 3, so n becomes 62. With 61 letters and E2 82 AC all 3 are there and n stays 64.
        if (need > 1 && n - (start - 1) < need) n = start - 1;
    }
    return std::string(field, n);
}

QIcon IconOf(HICON icon) {
    if (qm::IsLayerIcon(icon)) return QIcon(QPixmap::fromImage(*icon->image));
    // A handle without a layer image still gets something visible, a grey 16 by 16 square.
    QImage square(16, 16, QImage::Format_RGB32);
    square.fill(QColor(128, 128, 128));
    return QIcon(QPixmap::fromImage(square));
}

void Show(Entry& e) {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        static bool said = false;
        if (!said) std::fprintf(stderr, "quillmate: no system tray; tray icons are kept unshown\n");
        said = true;
        // A tray that was there earlier may have gone, so an existing Qt icon is dropped too; the
        // next NIM_MODIFY tries again.
        e.shown.reset();
        e.state.shown = false;
        return;
    }
    if (!e.shown) {
        e.shown = std::make_unique<QSystemTrayIcon>();
        // The lambda keeps the key by value and not the entry, which moves when the table grows or
        // shrinks; TrayActivated looks the icon up again.
        HWND window = e.state.window;
        UINT id = e.state.id;
        QObject::connect(e.shown.get(), &QSystemTrayIcon::activated,
                         [window, id](QSystemTrayIcon::ActivationReason reason) {
                             // Reasons not named below, such as Trigger for a plain left click,
                             // count as a click.
                             qm::TrayAction action = qm::TrayAction::kClick;
                             if (reason == QSystemTrayIcon::DoubleClick)
                                 action = qm::TrayAction::kDoubleClick;
                             else if (reason == QSystemTrayIcon::Context)
                                 action = qm::TrayAction::kContext;
                             else if (reason == QSystemTrayIcon::MiddleClick)
                                 action = qm::TrayAction::kMiddleClick;
                             qm::TrayActivated(window, id, action);
                         });
    }
    // Icon and tip are both set on each call, from the stored state, so it does not matter which
    // of them changed or whether the Qt icon is new.
    e.shown->setIcon(IconOf(e.state.icon));
    e.shown->setToolTip(
        QString::fromUtf8(e.state.tip.data(), static_cast<qsizetype>(e.state.tip.size())));
    e.shown->show();
    e.state.shown = true;
}

// --- a new tray owner ---------------------------------------------------------------------

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    // The 0 (only_if_exists) makes the server create the atom when no client has used the name
    // yet. The reply is allocated with malloc and is the caller's to free.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

bool IsTraySelection(xcb_connection_t* c, xcb_atom_t selection) {
    xcb_get_atom_name_reply_t* reply =
        xcb_get_atom_name_reply(c, xcb_get_atom_name(c, selection), nullptr);
    if (!reply) return false;
    // The name in the reply has no closing zero byte, so its length must be given.
    std::string name(xcb_get_atom_name_name(reply),
                     static_cast<size_t>(xcb_get_atom_name_name_length(reply)));
    std::free(reply);
    // Only the start is compared, so the selection of each screen number matches.
    return name.rfind("_NET_SYSTEM_TRAY_S", 0) == 0;
}

// The tray that held our icons is gone: they are forgotten, and every top-level window hears
// that the task bar was made anew. Runs from the loop, outside the event that told of it, so
// that Qt's own tray handling of that event still finds its icons.
void TrayRecreated() {
    // Cleared before the messages go out; otherwise a window that answers with NIM_ADD would be
    // refused, because its icon would still be in the table.
    Table().clear();
    UINT created = RegisterWindowMessageA("TaskbarCreated");
    if (!created) return;
    for (LayerWindow* window : LayerWindow::ZOrder())
        PostMessageA(window, created, 0, 0);
}

// Set by WatchForTrayOwners before the handler is registered, so HandleTrayEvent does not see it
// unset.
xcb_atom_t g_manager = XCB_ATOM_NONE;

bool HandleTrayEvent(const void* event) {
    auto* e = static_cast<const xcb_generic_event_t*>(event);
    // The top bit marks events sent by another client, as this announcement is; without the mask
    // 0xA1 would not equal 33, the client message code.
    if ((e->response_type & 0x7F) != XCB_CLIENT_MESSAGE) return false;
    auto* m = static_cast<const xcb_client_message_event_t*>(event);
    // The format must be 32 before data32 may be read; the second word of a MANAGER message is the
    // selection's atom.
    if (m->type != g_manager || m->format != 32) return false;
    xcb_connection_t* c = qm::x11::Connection();
    if (!c || !IsTraySelection(c, m->data.data32[1])) return false;
    QMetaObject::invokeMethod(QCoreApplication::instance(), &TrayRecreated, Qt::QueuedConnection);
    return false; // Qt's tray handling needs the notice as well
}

// A new tray owner announces itself to the root window's structure listeners; this client
// listens there from the first tray call on.
void WatchForTrayOwners() {
    static bool watching = false;
    if (watching) return;
    // Set before the connection is tested, so without an X connection the watch is tried once and
    // not again.
    watching = true;
    xcb_connection_t* c = qm::x11::Connection();
    if (!c) return;
    g_manager = Atom(c, "MANAGER");
    xcb_window_t root = qm::x11::Root();
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, root), nullptr);
    // Setting an event mask replaces this client's whole mask on the window. The present one is
    // read first and extended, or Qt would stop getting the root window's events it asked for.
    uint32_t mask = attributes ? attributes->your_event_mask : 0;
    std::free(attributes);
    mask |= XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    qm::x11::AddEventHandler(&HandleTrayEvent);
}

} // namespace

BOOL Shell_NotifyIconA(DWORD message, PNOTIFYICONDATAA data) {
    if (!data || (data->cbSize != 88 && data->cbSize != sizeof(NOTIFYICONDATAA))) return FALSE;
    QmEnsureGuiApplication();
    WatchForTrayOwners();
    Entry* found = Find(data->hWnd, data->uID);
    switch (message) {
    case NIM_ADD: {
        if (found || !data->hWnd || !LayerWindow::IsLive(data->hWnd)) return FALSE;
        // The callback message starts as 0, and TrayActivated posts nothing for such an icon until
        // NIF_MESSAGE has given it one.
        Table().push_back(
            Entry{qm::TrayIconState{data->hWnd, data->uID, 0, nullptr, {}, false}, nullptr});
        // Taken after push_back, which may have moved the table. The fall-through then fills in
        // the named fields and shows the icon just as NIM_MODIFY does.
        found = &Table().back();
        [[fallthrough]];
    }
    case NIM_MODIFY:
        if (!found) return FALSE;
        if (data->uFlags & NIF_MESSAGE) found->state.callback_message = data->uCallbackMessage;
        if (data->uFlags & NIF_ICON) found->state.icon = data->hIcon;
        if (data->uFlags & NIF_TIP) found->state.tip = TipOf(data->szTip);
        Show(*found);
        return TRUE;
    case NIM_DELETE:
        if (!found) return FALSE;
        // The pointer's distance from the first entry is its index, which erase needs as an
        // iterator.
        Table().erase(Table().begin() + (found - Table().data()));
        return TRUE;
    default:
        return FALSE;
    }
}

std::vector<qm::TrayIconState> qm::TrayIcons() {
    // Copies, so that a caller's list stays as it was when icons change later.
    std::vector<TrayIconState> out;
    for (const Entry& e : Table())
        out.push_back(e.state);
    return out;
}

void qm::TrayActivated(HWND window, UINT id, TrayAction action) {
    Entry* e = Find(window, id);
    // The icon or its window may be gone by the time Qt reports the click; such clicks are
    // dropped.
    if (!e || !e->state.callback_message || !LayerWindow::IsLive(window)) return;
    // The left click's pair is the default; a double click replaces only the first message and
    // keeps WM_LBUTTONUP.
    UINT first = WM_LBUTTONDOWN, second = WM_LBUTTONUP;
    switch (action) {
    case TrayAction::kClick:
        break;
    case TrayAction::kDoubleClick:
        first = WM_LBUTTONDBLCLK;
        break;
    case TrayAction::kContext:
        first = WM_RBUTTONDOWN;
        second = WM_RBUTTONUP;
        break;
    case TrayAction::kMiddleClick:
        first = WM_MBUTTONDOWN;
        second = WM_MBUTTONUP;
        break;
    }
    PostMessageA(window, e->state.callback_message, id, static_cast<LPARAM>(first));
    PostMessageA(window, e->state.callback_message, id, static_cast<LPARAM>(second));
}
