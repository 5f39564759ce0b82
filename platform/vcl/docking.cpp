// Docking (see docking.h).
#include "platform/vcl/docking.h"

namespace {

// Puts a drag or an undocking to a dock site's handlers and returns the answer. SiteOf gives null
// unless the control derives from TDockSite and has DockSite on. A drop repeats the over question
// first, so OnDockDrop only follows acceptance at that point.
TDockSite* SiteOf(TWinControl* site) {
    auto* s = dynamic_cast<TDockSite*>(site);
    return s && s->DockSite ? s : nullptr;
}

TRect ScreenRectOf(TControl* c) {
    if (!c->Parent()) return c->BoundsRect();
    TPoint o = c->Parent()->ClientOrigin();
    TRect r = c->BoundsRect();
    // A control at (10, 10) sized 200 by 150 under a client origin of (30, 50) gives (40, 60, 240,
    // 210).
    return TRect(r.Left + o.x, r.Top + o.y, r.Right + o.x, r.Bottom + o.y);
}

} // namespace

bool DragDockOver(TWinControl* site, TDragDockObject& drag, const TPoint& pos) {
    TDockSite* s = SiteOf(site);
    if (!s || !drag.Control || drag.Control == site) return false;
    drag.DragPos = pos;
    drag.DockRect = ScreenRectOf(drag.Control);
    bool accept = true;
    TPoint at = site->ScreenToClient(pos);
    if (s->OnDockOver) s->OnDockOver(site, &drag, at.x, at.y, dsDragMove, accept);
    return accept;
}

bool DragDockDrop(TWinControl* site, TDragDockObject& drag, const TPoint& pos) {
    if (!DragDockOver(site, drag, pos)) return false;
    TDockSite* s = SiteOf(site);
    TPoint at = site->ScreenToClient(pos);
    if (s->OnDockDrop) s->OnDockDrop(site, &drag, at.x, at.y);
    return true;
}

bool UndockFrom(TWinControl* site, TControl* client, TWinControl* new_target) {
    TDockSite* s = SiteOf(site);
    bool allow = true;
    if (s && s->OnUnDock) s->OnUnDock(site, client, new_target, allow);
    return allow;
}
