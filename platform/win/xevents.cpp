// Qt's X connection and the native event filter on it (see xevents_private.h).
#include "platform/win/xevents_private.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <vector>

#include "platform/win/layerwindow_private.h"

#include <X11/Xlib.h>
#include <xcb/xcb.h>

namespace qm::x11 {

namespace {

// A function-local static exists from its first use, whichever code asks first. The filter's loop
// walks this vector directly, so a handler must not add another while it runs: push_back may move
// the elements.
std::vector<EventHandler>& Handlers() {
    static std::vector<EventHandler> handlers;
    return handlers;
}

class Filter : public QAbstractNativeEventFilter {
  public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        // Handlers read the pointer as an xcb event, so messages of another type must not reach
        // them.
        if (type != "xcb_generic_event_t") return false;
        for (EventHandler handler : Handlers())
            if (handler(message)) return true;
        return false;
    }
};

// A missing QGuiApplication or a platform other than xcb ends in null here, which the accessors
// below pass on.
QNativeInterface::QX11Application* X11() {
    QmEnsureGuiApplication();
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    return app->nativeInterface<QNativeInterface::QX11Application>();
}

} // namespace

xcb_connection_t* Connection() {
    QNativeInterface::QX11Application* x11 = X11();
    return x11 ? x11->connection() : nullptr;
}

_XDisplay* XDisplay() {
    QNativeInterface::QX11Application* x11 = X11();
    return x11 ? reinterpret_cast<_XDisplay*>(x11->display()) : nullptr;
}

std::uint32_t Root() {
    ::Display* display = reinterpret_cast<::Display*>(XDisplay());
    // DefaultRootWindow reads through the display pointer, so the null test has to come first.
    return display ? static_cast<std::uint32_t>(DefaultRootWindow(display)) : 0u;
}

// The filter is installed once, after the application object exists, and stays. Adding a known
// handler again changes nothing: it keeps its first place in the order.
void AddEventHandler(EventHandler handler) {
    static Filter* filter = nullptr;
    if (!filter) {
        QmEnsureGuiApplication();
        filter = new Filter;
        QCoreApplication::instance()->installNativeEventFilter(filter);
    }
    for (EventHandler known : Handlers())
        if (known == handler) return;
    Handlers().push_back(handler);
}

} // namespace qm::x11
