// Walks over a window's control tree after its texts or its look changed: up-down buttons
// placed against their associates again, controls repainted at once.
//
// Rich edits are to be left out of the repainting (their own painting redraws them); the class
// library has no rich edit yet, so every visible windowed control is repainted for now.
//
// User-interface thread only.
#pragma once

class TWinControl;
class TControl;

// Every up-down button of the tree (the window itself included) that has an associate takes
// the associate's Top and Height and stands against its right edge (Left = the associate's
// Left plus Width); children are visited depth first.
void RealignAssociates(TWinControl* window);

// For a visible windowed control: makes its window when it has none, invalidates its whole
// client area (0, 0, Width, Height) with the background erased, and repaints it at once.
// Anything else (none, a control without a window, an invisible one) is left alone.
void ComponentInvalidateAndUpdate(TControl* control);
// The same for the control, then, when it is a visible windowed control, for each of its
// children, depth first.
void RecursiveComponentInvalidateAndUpdate(TControl* control);
