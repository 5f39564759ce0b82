// The layer windows of a shown chooser and the stand-in for scripts (dialogwindow.h).
#include "platform/vcl/dialogwindow.h"

#include <QWidget>

#include "platform/vcl/dialogwindow_private.h"
#include "platform/vcl/qtbridge_private.h"

namespace qm::vcl_detail {

namespace {

// The chooser's top-level window: the window-manager calls act on the widget (the defaults).
class ChooserTop : public LayerWindow {
  public:
    explicit ChooserTop(QWidget* widget) : widget_(widget) {}
    LRESULT WindowProc(UINT, WPARAM, LPARAM) override { return 0; }
    QWidget* Widget() override { return widget_; }

  private:
    QWidget* widget_;
};

// The inner window: the same widget's area, a child of the top-level window. It takes no part
// in the z-order; placing or showing it goes through its parent.
class ChooserInner : public LayerWindow {
  public:
    ChooserInner(QWidget* widget, LayerWindow* top) : widget_(widget), top_(top) {
        in_zorder = false;
        style = WS_CHILD | WS_VISIBLE;
    }
    LRESULT WindowProc(UINT, WPARAM, LPARAM) override { return 0; }
    QWidget* Widget() override { return widget_; }
    LayerWindow* ParentWindow() override { return top_; }
    void Place(int, int, int, int) override {}
    void ShowCommand(int) override {}
    RECT ScreenRect() override { return top_->ScreenRect(); }

  private:
    QWidget* widget_;
    LayerWindow* top_;
};

} // namespace

struct ChooserWindows::Windows {
    explicit Windows(QWidget* widget) : top(widget), inner(widget, &top) {}
    ChooserTop top;
    ChooserInner inner;
};

ChooserWindows::ChooserWindows(QWidget* widget) : windows_(std::make_unique<Windows>(widget)) {}
ChooserWindows::~ChooserWindows() = default;

HWND ChooserWindows::Top() const {
    return &windows_->top;
}
HWND ChooserWindows::Inner() const {
    return &windows_->inner;
}

} // namespace qm::vcl_detail

namespace qm {

struct StandInDialog::Impl {
    QWidget widget;
    vcl_detail::ChooserWindows windows{&widget};
};

StandInDialog::StandInDialog(int width, int height) {
    EnsureGuiApplication();
    impl_ = std::make_unique<Impl>();
    impl_->widget.setGeometry(0, 0, width, height);
}

StandInDialog::~StandInDialog() = default;

HWND StandInDialog::Top() const {
    return impl_->windows.Top();
}
HWND StandInDialog::Inner() const {
    return impl_->windows.Inner();
}

} // namespace qm
