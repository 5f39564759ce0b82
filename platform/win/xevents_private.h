// Qt's own connection to the X server, for the layer's calls that speak to the server
// themselves (key grabs, input synthesis, key state), and the filter through which they see
// the events that Qt reads from it. For use inside the layer only.
//
// Everything here goes over the one connection that Qt reads: a key grabbed on a second
// connection would deliver its presses to a client that nobody reads, and requests on two
// connections are not ordered against each other.
//
// Without an X server (the offscreen platform, or a Qt platform other than xcb) there is no
// connection: the accessors give null and handlers are never called.
#pragma once

#include <cstdint>

struct xcb_connection_t;
struct _XDisplay;

namespace qm::x11 {

// Qt's connection (creating the application object first), or null off X11.
xcb_connection_t* Connection();
// The same connection as an Xlib display (Qt opens it through Xlib), or null.
_XDisplay* XDisplay();
// The root window of Qt's default screen; 0 off X11.
std::uint32_t Root();

// Sees each event that Qt reads from the connection (an xcb_generic_event_t), on the
// user-interface thread, before Qt handles it. Gives true when it consumed the event, so that
// Qt does not see it. Handlers are asked in the order they were added.
using EventHandler = bool (*)(const void* xcb_event);
void AddEventHandler(EventHandler handler);

} // namespace qm::x11
