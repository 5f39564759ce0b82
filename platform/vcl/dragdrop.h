// Dragging inside the program: a control's items (the selected rows of a list view) dragged
// onto another control of the program (a tree view's node), as the class library's drag and
// drop of controls does. Drops of files from other programs are WM_DROPFILES (shell.h).
//
// A drag begins at BeginDrag on its source, normally from the source's mouse-down handler:
// immediate, it starts at once; otherwise it starts once the mouse, still held, has moved
// `threshold` pixels (5 when -1) from where it was when BeginDrag was called; a release before
// that ends it unstarted and the release goes on as usual. When it starts, the source's
// OnStartDrag is asked for a drag object (it may leave it null). While it moves, the control
// under the mouse is asked through its OnDragOver whether it takes the drop (dsDragEnter when
// the mouse comes onto it, dsDragMove while it moves on it, dsDragLeave when it goes off); a
// control without OnDragOver refuses. The cursor shows the answer, and a picture of the dragged
// rows (of a list view source) follows the mouse. Releasing the button over a control that
// accepted calls its OnDragDrop; anywhere else nothing is dropped. Escape, or CancelDrag,
// ends it without a drop.
//
// Where the layer departs from the API, and why: the events live beside the control in a
// table of this file (DragEvents), not as members of TControl, and BeginDrag takes the source
// as its first argument; the drag object is any TObject (the API's TDragObject has no users
// here beyond "a plain drag object"). Coordinates given to OnDragOver and OnDragDrop are the
// target's client coordinates, as in the API. While a started drag runs, the source sees no
// mouse moves or the release (they belong to the drag).
//
// User-interface thread only.
#pragma once

#include "platform/vcl/closure.h"
#include "platform/vcl/docking.h" // TDragState, shared with the docking of forms
#include "platform/vcl/graphics.h"
#include "platform/vcl/tobject.h"

class TControl;

using TStartDragEvent = Closure<void(TObject* Sender, TObject*& DragObject)>;
using TDragOverEvent = Closure<void(TObject* Sender, TObject* Source, int X, int Y,
                                    TDragState State, bool& Accept)>;
using TDragDropEvent = Closure<void(TObject* Sender, TObject* Source, int X, int Y)>;
using TEndDragEvent = Closure<void(TObject* Sender, TObject* Target, int X, int Y)>;

struct TDragEvents {
    TStartDragEvent OnStartDrag;
    TDragOverEvent OnDragOver;
    TDragDropEvent OnDragDrop;
    TEndDragEvent OnEndDrag; // the source, after a drop (target) or without one (null)
};
// The drag events of the control (empty at first); they go with the control.
TDragEvents& DragEvents(TControl* control);

void BeginDrag(TControl* source, bool immediate, int threshold = -1);
// A drag has been begun (started or waiting for its threshold).
bool Dragging();
// Ends the drag without a drop.
void CancelDrag();
// The drag object that OnStartDrag gave, null when none (or no drag).
TObject* DragObject();

namespace qm {
// For the control layer: a mouse move, button release or Escape key of a control while a drag
// is begun (message WM_MOUSEMOVE, WM_xBUTTONUP or WM_KEYDOWN with VK_ESCAPE, the mouse at the
// screen point); true when the drag took it.
bool DragMouseEvent(TControl* control, unsigned message, TPoint screen);
// A control goes: its events are dropped, and a drag from or over it ends.
void DragControlGone(TControl* control);
// The control under the screen point (the deepest of the program's shown controls), or null.
TControl* ControlAtScreen(TPoint screen);
} // namespace qm
