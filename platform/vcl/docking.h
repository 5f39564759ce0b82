// Docking: a control that takes other controls (whole forms) dragged onto it, as the class
// library's dock sites do, in the small form that a page control acting as a dock site needs.
//
// A dock site is a windowed control that also derives from TDockSite and sets its events. A
// drag is described by a TDragDockObject: the control being dragged, the screen point the
// mouse has reached, and the outline (DockRect, screen coordinates) that the site asks to be
// shown for a drop there. DragDockOver asks the site (OnDockOver with dsDragMove) whether it
// takes the control at a point; DragDockDrop asks the same and, when the site accepts, drops
// the control there (OnDockDrop), where the site makes it its own (a page control docks a form
// as a page). UndockFrom asks the site whether a docked control may leave (OnUnDock) before
// the site lets it go.
//
// A docked form is a form given a parent (SetParent), which makes it a child window of that
// parent, as in the class library: no frame, title bar or taskbar button, Left and Top in the
// parent's client area, shown and hidden with it, and no activation of its own. Taking the
// parent away again (SetParent(nullptr)) makes it a top-level window anew at its next Show.
//
// Positions given to the events (X, Y) are in the site's client coordinates.
//
// Where the layer departs from the API, and why: a drag is begun and moved by code (the caller gives
// the points), not by the user dragging a form's title bar: under X the window manager moves
// top-level windows and tells the program nothing of where the pointer is meanwhile. Only
// forms are docked (no other control asks for it), and no drag outline is drawn: the outline
// is computed and handed to the caller.
#pragma once

#include "platform/vcl/controls.h"

enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };

class TDragDockObject : public TObject {
  public:
    explicit TDragDockObject(TControl* control) : Control(control) {}
    // The control being dragged.
    TControl* Control;
    // The mouse, in screen coordinates.
    TPoint DragPos;
    // The outline of the place the control would take, in screen coordinates; a site's
    // OnDockOver sets it (it starts as the control's own screen rectangle).
    TRect DockRect;
};

using TDockOverEvent = Closure<void(TObject* Sender, TDragDockObject* Source, int X, int Y,
                                    TDragState State, bool& Accept)>;
using TDockDropEvent = Closure<void(TObject* Sender, TDragDockObject* Source, int X, int Y)>;
// Client is about to leave the site (NewTarget: where it goes, null when it floats); a handler
// that sets Allow to false keeps it.
using TUnDockEvent =
    Closure<void(TObject* Sender, TControl* Client, TWinControl* NewTarget, bool& Allow)>;

// What a control adds to become a dock site. An unset OnDockOver accepts every control.
class TDockSite {
  public:
    virtual ~TDockSite() = default;
    bool DockSite = false;
    TDockOverEvent OnDockOver;
    TDockDropEvent OnDockDrop;
    TUnDockEvent OnUnDock;
};

// Whether `site` (a TDockSite with DockSite set) would take `drag` with the mouse at the screen
// point `pos`; drag's DragPos and DockRect are set as the site leaves them. False for a control
// that is no dock site.
bool DragDockOver(TWinControl* site, TDragDockObject& drag, const TPoint& pos);
// Moves the drag to `pos` and, when the site accepts it there, drops it (OnDockDrop). Gives
// whether it was dropped.
bool DragDockDrop(TWinControl* site, TDragDockObject& drag, const TPoint& pos);
// Whether `client` may leave `site` for `new_target` (OnUnDock's answer; true when the site
// has no such event or is no dock site).
bool UndockFrom(TWinControl* site, TControl* client, TWinControl* new_target);
