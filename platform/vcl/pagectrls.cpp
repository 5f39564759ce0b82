// Tab controls, page controls and tab sheets (see comctrls.h).
//
// The page control's widget holds a Qt tab bar along its top and the sheets' widgets below it,
// side by side as children: the control places the sheets itself (so that every sheet has the
// display area's bounds, shown or not) and shows only the active one. The tab bar keeps one
// tab per page, hidden tabs included, so that tab and page indexes are the same; a change of
// the bar's current tab that the control did not make is the user's.
#include "platform/vcl/comctrls.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabBar>
#include <QWidget>

#include <algorithm>

#include "platform/vcl/qtbridge_private.h"

namespace {

class LayerTabBar : public QTabBar {
  public:
    LayerTabBar(TCustomTabControl* control, QWidget* parent) : QTabBar(parent), control_(control) {
        setUsesScrollButtons(true);
        setExpanding(false);
    }
    int fixed_width = 0;

  protected:
    QSize tabSizeHint(int index) const override {
        QSize s = QTabBar::tabSizeHint(index);
        s.setHeight(control_->StripHeight());
        if (fixed_width > 0) s.setWidth(fixed_width);
        return s;
    }
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }

    void paintEvent(QPaintEvent* e) override {
        if (!control_->DrawsTabs()) {
            QTabBar::paintEvent(e);
            return;
        }
        // The frames of the tabs first, then the program draws each face on the canvas over
        // the same image.
        QImage* image = control_->TabImage(width(), height());
        if (!image) return;
        image->fill(palette().color(QPalette::Window));
        {
            QPainter p(image);
            for (int i = 0; i < count(); ++i) {
                if (!isTabVisible(i)) continue;
                QStyleOptionTab opt;
                initStyleOption(&opt, i);
                opt.text.clear();
                style()->drawControl(QStyle::CE_TabBarTabShape, &opt, &p, this);
            }
        }
        int visible = 0;
        for (int i = 0; i < count(); ++i) {
            if (!isTabVisible(i)) continue;
            QRect r = tabRect(i);
            control_->DrawTab(visible++, TRect(r.left(), r.top(), r.right() + 1, r.bottom() + 1),
                              i == currentIndex());
        }
        QPainter(this).drawImage(0, 0, *image);
    }

  private:
    TCustomTabControl* control_;
};

// The widget of a tab control: the frame around the display area; the bar and the pages are
// its children.
class TabControlWidget : public QWidget {
  public:
    TabControlWidget(TCustomTabControl* control, QWidget* parent)
        : QWidget(parent), control_(control) {}
    LayerTabBar* bar = nullptr;

  protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter p(this);
        TRect d = control_->DisplayRect();
        QStyleOptionTabWidgetFrame opt;
        opt.initFrom(this);
        opt.rect = QRect(d.Left - 2, d.Top - 2, d.Width() + 4, d.Height() + 4);
        p.drawPrimitive(QStyle::PE_FrameTabWidget, opt);
    }

  private:
    TCustomTabControl* control_;
};

} // namespace

// --- TCustomTabControl ---------------------------------------------------------------------

struct TCustomTabControl::TabCanvas : TCanvasTarget {
    TabCanvas() { canvas.SetTarget(this); }
    QImage* CanvasImage() override { return image.isNull() ? nullptr : &image; }
    QImage image;
    TCanvas canvas;
};

TCustomTabControl::TCustomTabControl(TComponent* owner) : TWinControl(owner) {
    width_ = 289;
    height_ = 193;
}

TCustomTabControl::~TCustomTabControl() = default;

QTabBar* TCustomTabControl::Bar() const {
    auto* w = dynamic_cast<TabControlWidget*>(widget_);
    return w ? w->bar : nullptr;
}

QWidget* TCustomTabControl::CreateWidget(QWidget* parent_widget) {
    auto* w = new TabControlWidget(this, parent_widget);
    w->bar = new LayerTabBar(this, w);
    QObject::connect(w->bar, &QTabBar::currentChanged, [this](int index) {
        if (pushing_) return;
        qm::DispatchFrom(this, [&] { UserChoseTab(index); });
        // Refused, failed or done: the bar shows the control's page.
        PushTabs();
    });
    return w;
}

void TCustomTabControl::ApplyToWidget() {
    TWinControl::ApplyToWidget();
    auto* bar = static_cast<LayerTabBar*>(Bar());
    bar->setDrawBase(style_ == tsTabs);
    bar->fixed_width = tab_width_;
    PushTabs();
    PlaceBar();
}

void TCustomTabControl::PlaceBar() {
    if (QTabBar* bar = Bar()) {
        bar->setGeometry(0, 0, width_, StripHeight());
        bar->update();
    }
}

int TCustomTabControl::StripHeight() {
    if (tab_height_ > 0) return tab_height_;
    TCanvas measure;
    measure.Font()->Assign(Font());
    return measure.TextHeight("Wg") + 7;
}

TRect TCustomTabControl::DisplayRect() {
    int top = StripHeight() + 4;
    return TRect(4, top, std::max(4, width_ - 4), std::max(top, height_ - 4));
}

TRect TCustomTabControl::TabRect(int index) {
    QTabBar* bar = Bar();
    if (!bar || index < 0) return TRect();
    int visible = 0;
    for (int i = 0; i < bar->count(); ++i) {
        if (!bar->isTabVisible(i)) continue;
        if (visible++ == index) {
            QRect r = bar->tabRect(i);
            QPoint o = bar->pos();
            return TRect(r.left() + o.x(), r.top() + o.y(), r.right() + 1 + o.x(),
                         r.bottom() + 1 + o.y());
        }
    }
    return TRect();
}

void TCustomTabControl::SetTabHeight(int h) {
    tab_height_ = std::max(0, h);
    if (QTabBar* bar = Bar()) {
        // The bar lays its tabs out anew on a change of style.
        QEvent change(QEvent::StyleChange);
        QCoreApplication::sendEvent(bar, &change);
    }
    Realign();
}

void TCustomTabControl::SetTabWidth(int w) {
    tab_width_ = std::max(0, w);
    if (widget_) ApplyToWidget();
}

void TCustomTabControl::SetStyle(TTabStyle style) {
    style_ = style;
    if (widget_) ApplyToWidget();
}

void TCustomTabControl::SetOwnerDraw(bool on) {
    owner_draw_ = on;
    if (QTabBar* bar = Bar()) bar->update();
}

TCanvas* TCustomTabControl::Canvas() {
    if (!tab_canvas_) tab_canvas_ = std::make_unique<TabCanvas>();
    return &tab_canvas_->canvas;
}

QImage* TCustomTabControl::TabImage(int w, int h) {
    Canvas();
    QImage& image = tab_canvas_->image;
    if (w <= 0 || h <= 0) return nullptr;
    if (image.width() != w || image.height() != h) image = QImage(w, h, QImage::Format_RGB32);
    return &image;
}

void TCustomTabControl::DrawTab(int visible_index, const TRect& rect, bool active) {
    TCanvas* c = Canvas();
    c->Font()->Assign(Font());
    c->Brush()->SetColor(Color());
    c->Brush()->SetStyle(bsSolid);
    qm::DispatchFrom(this, [&] {
        if (OnDrawTab) OnDrawTab(this, visible_index, rect, active);
    });
}

void TCustomTabControl::FontChanged() {
    TWinControl::FontChanged();
    Realign();
}

bool TCustomTabControl::CanChange() {
    bool allow = true;
    if (OnChanging) OnChanging(this, allow);
    return allow;
}

void TCustomTabControl::Change() {
    if (OnChange) OnChange(this);
}

// --- TTabSheet ------------------------------------------------------------------------------

TTabSheet::TTabSheet(TComponent* owner) : TWinControl(owner) {
    // Only the active page shows; the page control makes a page visible when it activates it.
    visible_ = false;
}

TTabSheet::~TTabSheet() {
    if (page_control_) page_control_->RemovePage(this);
    page_control_ = nullptr;
}

void TTabSheet::SetPageControl(TPageControl* page_control) {
    SetParent(page_control);
}

void TTabSheet::SetParent(TWinControl* parent) {
    TPageControl* old = page_control_;
    auto* next = dynamic_cast<TPageControl*>(parent);
    if (old && old != next) {
        old->RemovePage(this);
        page_control_ = nullptr;
    }
    TWinControl::SetParent(parent);
    if (next && next != old) {
        page_control_ = next;
        next->InsertPage(this);
    }
}

int TTabSheet::PageIndex() const {
    if (!page_control_) return -1;
    auto& pages = page_control_->pages_;
    return static_cast<int>(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

void TTabSheet::SetPageIndex(int index) {
    if (page_control_) page_control_->MovePage(this, index);
}

int TTabSheet::TabIndex() const {
    if (!page_control_ || !tab_visible_) return -1;
    int n = 0;
    for (TTabSheet* p : page_control_->pages_) {
        if (p == this) return n;
        if (p->tab_visible_) ++n;
    }
    return -1;
}

void TTabSheet::SetTabVisible(bool on) {
    if (on == tab_visible_) return;
    int old_tab = TabIndex();
    tab_visible_ = on;
    if (!page_control_) return;
    TPageControl* pc = page_control_;
    pc->PushTabs();
    if (!on && pc->active_ == this) {
        // The tab now at the hidden one's place, or the last one.
        std::vector<TTabSheet*> tabs;
        for (TTabSheet* p : pc->pages_)
            if (p->tab_visible_) tabs.push_back(p);
        TTabSheet* next = nullptr;
        if (!tabs.empty())
            next = tabs[static_cast<size_t>(std::min<int>(old_tab, int(tabs.size()) - 1))];
        pc->ChangeActivePage(next);
    } else if (on && !pc->active_) {
        pc->ChangeActivePage(this);
    }
}

void TTabSheet::TextChanged() {
    TWinControl::TextChanged();
    if (page_control_) page_control_->PushTabs();
}

bool TTabSheet::WidgetEvent(QEvent* event) {
    // The sheet comes on screen or goes off it: shown as the active page of a showing form, or
    // its form shown or hidden. The window system's own notices (a window restored from an
    // icon) are no change of the page.
    // Qt also sends a hide notice to a widget that was not on screen (hidden while its window
    // was): only a change counts.
    if (widget_ && !event->spontaneous()) {
        if (event->type() == QEvent::Show && !showing_) {
            showing_ = true;
            qm::DispatchFrom(this, [this] { DoShow(); });
        }
        if (event->type() == QEvent::Hide && showing_) {
            showing_ = false;
            qm::DispatchFrom(this, [this] { DoHide(); });
        }
    }
    return TWinControl::WidgetEvent(event);
}

void TTabSheet::DestroyWidgetTree() {
    TWinControl::DestroyWidgetTree();
    showing_ = false;
}

void TTabSheet::DoShow() {
    if (OnShow) OnShow(this);
}

void TTabSheet::DoHide() {
    if (OnHide) OnHide(this);
}

// --- TPageControl ---------------------------------------------------------------------------

TPageControl::TPageControl(TComponent* owner) : TCustomTabControl(owner) {}

TPageControl::~TPageControl() {
    // The pages outlive their page control here only as controls without one.
    for (TTabSheet* p : pages_)
        p->page_control_ = nullptr;
    pages_.clear();
    active_ = nullptr;
}

TTabSheet* TPageControl::Pages(int i) const {
    if (i < 0 || i >= PageCount())
        throw EListError("List index out of bounds (" + AnsiString(i) + ")");
    return pages_[static_cast<size_t>(i)];
}

int TPageControl::ActivePageIndex() const {
    return active_ ? active_->PageIndex() : -1;
}

void TPageControl::SetActivePageIndex(int index) {
    SetActivePage(index < 0 ? nullptr : Pages(index));
}

void TPageControl::SetActivePage(TTabSheet* page) {
    if (page && page->page_control_ != this) return;
    ChangeActivePage(page);
}

void TPageControl::ChangeActivePage(TTabSheet* page) {
    if (page == active_) return;
    TTabSheet* old = active_;
    // The new page is the active one when its OnShow runs, and shows before the old one
    // hides, so that the area never stands empty.
    active_ = page;
    if (page) {
        page->BringToFront();
        page->SetVisible(true);
    }
    if (old) old->SetVisible(false);
    PushTabs();
}

void TPageControl::UserChangePage(TTabSheet* page) {
    if (page == active_) return;
    if (!CanChange()) return;
    ChangeActivePage(page);
    Change();
}

void TPageControl::UserChoseTab(int index) {
    if (index < 0 || index >= PageCount()) return;
    UserChangePage(pages_[static_cast<size_t>(index)]);
}

void TPageControl::PushTabs() {
    QTabBar* bar = Bar();
    if (!bar) return;
    pushing_ = true;
    while (bar->count() > PageCount())
        bar->removeTab(bar->count() - 1);
    while (bar->count() < PageCount())
        bar->addTab(QString());
    for (int i = 0; i < PageCount(); ++i) {
        TTabSheet* p = pages_[static_cast<size_t>(i)];
        bar->setTabText(i, qm::ToQString(p->Caption()));
        bar->setTabVisible(i, p->tab_visible_);
    }
    if (active_ && active_->tab_visible_) bar->setCurrentIndex(active_->PageIndex());
    pushing_ = false;
    bar->update();
}

void TPageControl::InsertPage(TTabSheet* page) {
    pages_.push_back(page);
    PushTabs();
    Realign();
    if (!active_ && page->tab_visible_) ChangeActivePage(page);
}

void TPageControl::RemovePage(TTabSheet* page) {
    auto it = std::find(pages_.begin(), pages_.end(), page);
    if (it == pages_.end()) return;
    int old_tab = page->TabIndex();
    pages_.erase(it);
    if (active_ == page) {
        // The leaving page is not hidden (it may be going away); the page of the tab at its
        // place, or the last tab, becomes active.
        active_ = nullptr;
        std::vector<TTabSheet*> tabs;
        for (TTabSheet* p : pages_)
            if (p->tab_visible_) tabs.push_back(p);
        if (!tabs.empty()) {
            int at = std::min<int>(std::max(0, old_tab), int(tabs.size()) - 1);
            ChangeActivePage(tabs[static_cast<size_t>(at)]);
        }
    }
    PushTabs();
}

void TPageControl::MovePage(TTabSheet* page, int index) {
    auto it = std::find(pages_.begin(), pages_.end(), page);
    if (it == pages_.end()) return;
    pages_.erase(it);
    index = std::clamp(index, 0, PageCount());
    pages_.insert(pages_.begin() + index, page);
    PushTabs();
}

void TPageControl::PageTabChanged(TTabSheet*) {
    PushTabs();
}

void TPageControl::Realign() {
    TCustomTabControl::Realign();
    PlaceBar();
    TRect d = DisplayRect();
    for (TTabSheet* p : pages_)
        p->SetBounds(d.Left, d.Top, d.Width(), d.Height());
}
