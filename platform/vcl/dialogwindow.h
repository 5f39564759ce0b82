// A stand-in for a shown file chooser, for dialog scripts (dialogs.h).
//
// A real chooser hands DialogRequest::shown the layer window of its inner area, whose parent
// is the chooser's top-level window. A script that answers a chooser instead of a person makes
// a StandInDialog of the size a chooser would have and calls shown with its Inner() window, so
// that what the program does to a shown chooser (an open dialog's hook moves it, brings it to
// the front) acts on windows that a test can read back. The stand-in is never shown.
//
// User-interface thread only.
#pragma once

#include <memory>

#include "platform/win/windowtypes.h"

namespace qm {

class StandInDialog {
  public:
    // A hidden top-level window of width by height at (0, 0) and the window inside it.
    StandInDialog(int width, int height);
    ~StandInDialog();
    StandInDialog(const StandInDialog&) = delete;
    StandInDialog& operator=(const StandInDialog&) = delete;

    // The chooser's top-level window (GetWindowRect gives where the program put it).
    HWND Top() const;
    // The inner window, whose parent is Top(): the one DialogRequest::shown is given.
    HWND Inner() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace qm
