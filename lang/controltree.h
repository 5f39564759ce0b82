// Walks over a window's control tree after its texts or its look changed: up-down buttons
// placed against their associates again, controls repainted at once.
//
// Rich edits are left out of the repainting: they paint their own background and redraw
// themselves (zrichedit.h).
//
// User-interface thread only.
#pragma once

class TWinControl;
class TControl;

// Every up-down button of the tree (the window itself included) that has an associate takes
// the associate's Top and Height and stands against its right edge (Left = the associate's
// Left plus Width); children are visited depth first.
void RealignAssociates(TWinControl* window);

// For a visible windowed control that is not a rich edit (TRichEdit or a class derived from
// it): makes its window when it has none, invalidates its whole client area (0, 0, Width,
// Height) with the background erased, and repaints it at once. Anything else (none, a control
// without a window, an invisible one, a rich edit) is left alone.
void ComponentInvalidateAndUpdate(TControl* control);
// The same for the control, then, when it is a visible windowed control, for each of its
// children, depth first (a rich edit's children too).
void RecursiveComponentInvalidateAndUpdate(TControl* control);

// Switches a visible windowed control's drawing off (mode 0) or on (any other mode); mode 2
// then repaints the control and its children (RecursiveComponentInvalidateAndUpdate).
// Nothing for an invisible control or one that is not windowed.
void PaintEnabled(TControl* control, int mode);

// Gives the control the height of a rich edit with links' text: the line height of the rich
// edit's font plus the vertical position of character 29999 (the text's end, for any text
// the program shows there) plus 10, at least min_height and at most 1000. Nothing when
// rich_edit is not a ZRichEdit.
void ResizeControlToMemo(TControl* control, TControl* rich_edit, int min_height);
