// Modal windows, focus and window handles.
//
// The program shows at most one modal window of its own at a time and keeps it in front of
// the user: when the program is activated or its tray icon clicked while one is up, that
// window comes forward instead of anything else. ShowModalDialog keeps the modal-window record
// (framestate.h) and the owner's top-most state; MyShowModal under it refuses a modal loop
// while a crash report runs (unless the report has granted its one permission) and treats one
// asked for inside a network callback as a program fault. Also here: a focus setter that never
// raises, the border fix every form makes at creation, destroying and re-creating window
// handles, and the clean early exit. User-interface thread only.
#pragma once

#include "platform/vcl/forms.h"

// Shows dialog modally above an optional owner and gives its modal result. Gives 2 (cancel)
// at once, with the error line "already showing modal window", while another dialog is up.
// The owner is restored and brought forward first; a top-most owner leaves the band while the
// dialog is up and returns to it afterwards; the dialog never starts top-most.
int ShowModalDialog(TCustomForm* owner, TCustomForm* dialog);
// The form's ShowModal, guarded: during a crash report only with the report's one modal
// permission (otherwise 2 and nothing shown); inside a network callback the crash note
// "Show Modal during tcp callback" is set and the program's fault raised (lib_crash), and the
// form is not shown.
int MyShowModal(TCustomForm* form);
// Brings the recorded modal window to the front; when something still covers it, it stays in
// the top-most band. Nothing when no modal window is recorded or it is hidden.
void FocusModalWindow();
// FocusModalWindow when a modal window is up, giving true; false otherwise.
bool FocusModalWindowIfAny();
// Whether the window is visible and five points of it (near the four corners and the centre)
// show the window itself or one of its child windows.
bool IsWindowFullyVisible(HWND window);
// Gives the control the focus; false instead of the class library's exception when it cannot
// take it (disabled or hidden).
bool MySetFocus(TWinControl* control);
// With sizeable: logs the error "Border Style for <name> is wrong" unless the form's border is
// single, then makes the border sizeable. Without: nothing.
void GuiFormCreate(TCustomForm* form, bool sizeable);
// Whether window handles must be re-created by hand: true off the NT family.
bool DoHandleStuff();
// Destroy and create a control's window when DoHandleStuff is true; otherwise nothing.
void MyDestroyHandle(TWinControl* control);
void MyCreateHandle(TWinControl* control);
// Creates the control's window on every system.
void MyForceCreateHandle(TWinControl* control);
// The clean early exit: no main form is shown, WM_CLOSE is posted to the application window
// and the message loop runs until it ends.
void DummyRun();

// Reaches the class library's protected handle operations on any windowed control.
class ProtectedAccess : public TWinControl {
  public:
    static void DestroyHandle(TWinControl* control);
    // Creates the window when the control has none; the site's allocations are not leaks.
    static void CreateHandle(TWinControl* control);

  private:
    ProtectedAccess() = delete;
};
