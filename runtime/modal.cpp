// Modal windows, focus and window handles (see modal.h).
#include "runtime/modal.h"

#include "foundation/osversion.h"
#include "runtime/assertions.h"
#include "runtime/crashstate.h"
#include "runtime/desktop.h"
#include "runtime/framestate.h"
#include "runtime/hooks.h"
#include "runtime/log.h"
#include "runtime/memtrack.h"
#include "runtime/trace.h"

#include "platform/vcl/application.h"
#include "platform/win/messages.h"
#include "platform/win/wndmgr.h"

namespace {

// Makes the class library's protected handle operations nameable from outside.
struct HandleOperations : TWinControl {
    using TWinControl::CreateHandle;
    using TWinControl::DestroyHandle;
};

// SWP_NOSIZE and SWP_NOMOVE make Windows ignore the four zeros, so only the stacking order
// changes; SWP_SHOWWINDOW would also reveal a hidden window.
void ToTopMostBand(HWND window, HWND band) {
    QM_TRACE();
    SetWindowPos(window, band, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW);
}

} // namespace

int ShowModalDialog(TCustomForm* owner, TCustomForm* dialog) {
    QM_TRACE();
    if (ModalWindowShowing()) {
        emsg("already showing modal window");
        return mrCancel;
    }
    if (owner) {
        RestoreWindow(owner);
        BringWindowToTop(owner->Handle());
    }
    // Recorded before the loop starts, so that a nested call made from inside the dialog is
    // stopped by the check above.
    SetModalWindow(true, dialog->Handle());
    // Read before MakeNotTopMost changes the owner; without an owner it is false.
    const bool owner_top_most =
        owner && (GetWindowLong(owner->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    if (owner_top_most) MakeNotTopMost(owner);
    dmsg("pre show modal");
    MakeNotTopMost(dialog);
    int result = mrCancel;
    try {
        result = MyShowModal(dialog);
    } catch (...) {
        // A fault raised in MyShowModal passes through here. If the record stayed set, every later
        // ShowModalDialog would be refused.
        SetModalWindow(false, nullptr);
        throw;
    }
    dmsg("post show modal");
    if (owner_top_most) MakeTopMost(owner, true);
    SetModalWindow(false, nullptr);
    return result;
}

int MyShowModal(TCustomForm* form) {
    QM_TRACE();
    // The crash test comes first, so a permitted report dialog opens even inside a network
    // callback.
    if (crash_in_progress()) {
        if (!crash_modal_permission()) return mrCancel;
    } else if (UpperLayerHooks().network_callback_running &&
               UpperLayerHooks().network_callback_running()) {
        // lib_crash leaves by raising, so the note has to be set before it.
        crash_note_set("Show Modal during tcp callback");
        lib_crash();
    }
    return form->ShowModal();
}

void FocusModalWindow() {
    QM_TRACE();
    dmsg("FocusModalWindow()");
    HWND window = ModalWindowHandle();
    if (!ModalWindowShowing() || !window) return;
    // Must come before the calls below, which would make a hidden window appear.
    if (!IsWindowVisible(window)) {
        dmsg("Modal window is not visible - ignoring");
        return;
    }
    // Going into the top-most band and straight out again leaves the window above the ordinary
    // ones without keeping it top-most.
    ToTopMostBand(window, HWND_TOPMOST);
    ToTopMostBand(window, HWND_NOTOPMOST);
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    // A top-most window can still lie above this one, which then goes back into the band until a
    // later call takes it out and tests again.
    if (!IsWindowFullyVisible(window)) {
        dmsg("Modal window obscured - making it top-most");
        ToTopMostBand(window, HWND_TOPMOST);
    }
}

bool FocusModalWindowIfAny() {
    QM_TRACE();
    if (!ModalWindowShowing()) return false;
    FocusModalWindow();
    return true;
}

bool IsWindowFullyVisible(HWND window) {
    QM_TRACE();
    if (!IsWindowVisible(window)) return false;
    RECT r;
    if (!GetWindowRect(window, &r)) return false;
    // The right and bottom edges lie just outside the window, hence the minus one. A 300 by 200
    // window at (50, 50) is tested at (51, 51), (200, 150), (51, 249), (349, 51) and (349, 249).
    const int l = r.left, t = r.top, rt = r.right, b = r.bottom;
    return IsWindowAtPos(window, l + 1, t + 1) &&
           IsWindowAtPos(window, (l + rt) / 2, (t + b) / 2) &&
           IsWindowAtPos(window, l + 1, b - 1) && IsWindowAtPos(window, rt - 1, t + 1) &&
           IsWindowAtPos(window, rt - 1, b - 1);
}

bool MySetFocus(TWinControl* control) {
    QM_TRACE();
    try {
        control->SetFocus();
    } catch (const Exception&) {
        return false;
    }
    return true;
}

void GuiFormCreate(TCustomForm* form, bool sizeable) {
    QM_TRACE();
    if (!sizeable) return;
    if (form->BorderStyle() != bsSingle) emsg("Border Style for %s is wrong", form->Name.c_str());
    form->SetBorderStyle(bsSizeable);
}

bool DoHandleStuff() {
    QM_TRACE();
    return !Is_NT();
}

void MyDestroyHandle(TWinControl* control) {
    QM_TRACE();
    if (DoHandleStuff()) ProtectedAccess::DestroyHandle(control);
}

void MyCreateHandle(TWinControl* control) {
    QM_TRACE();
    if (DoHandleStuff()) ProtectedAccess::CreateHandle(control);
}

void MyForceCreateHandle(TWinControl* control) {
    QM_TRACE();
    ProtectedAccess::CreateHandle(control);
}

void DummyRun() {
    QM_TRACE();
    // Both steps must precede Run, which returns only when the loop ends: it would otherwise show
    // the main form, and the posted close waits in the queue for it.
    Application->ShowMainForm = false;
    PostMessage(Application->Handle(), WM_CLOSE, 0, 0);
    Application->Run();
}

// The member pointer keeps the type of TWinControl, where the function is declared, so it applies
// to any control without a cast.
void ProtectedAccess::DestroyHandle(TWinControl* control) {
    QM_TRACE();
    (control->*(&HandleOperations::DestroyHandle))();
}

void ProtectedAccess::CreateHandle(TWinControl* control) {
    QM_TRACE();
    (control->*(&HandleOperations::CreateHandle))();
    mem_leak_ignore(__FILE__, __LINE__);
}
