// The layer windows that stand for a chooser widget: its top-level window and an inner window
// whose parent it is (dialogwindow.h). Inside the class library only.
#pragma once

#include "platform/win/layerwindow_private.h"

class QWidget;

namespace qm::vcl_detail {

class ChooserWindows {
  public:
    // Windows over widget, a top-level widget that outlives them.
    explicit ChooserWindows(QWidget* widget);
    ~ChooserWindows();
    ChooserWindows(const ChooserWindows&) = delete;
    ChooserWindows& operator=(const ChooserWindows&) = delete;

    HWND Top() const;
    HWND Inner() const;

  private:
    struct Windows;
    std::unique_ptr<Windows> windows_;
};

} // namespace qm::vcl_detail
