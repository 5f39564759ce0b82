// The class library's menus (see menus.h): the item tree, the layout and drawing of a pop-up
// menu, and the pop-up windows with their mouse and keyboard handling.
#include "platform/vcl/menus.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QKeyEvent>
#include <QStyleHints>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

#include "platform/vcl/application.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/gdi.h"
#include "platform/vcl/qtbridge_private.h"
#include "platform/win/input.h"

// The handle of an item's list of subitems: it only names the item.
struct LayerMenu {
    TMenuItem* item;
};

namespace {

constexpr int kFrame = 2;     // the raised frame around a pop-up menu
constexpr int kColumnGap = 4; // between two columns

class MenuWindow;

// One Popup call, or one drop-down of a menu bar: its chain of open windows (the menu first,
// then each open sub-menu) and the item chosen.
struct PopupSession {
    TMenu* menu = nullptr;
    std::vector<MenuWindow*> chain;
    TMenuItem* chosen = nullptr;
    bool closing = false;
    bool menu_gone = false;
    // A drop-down of a bar: the bar, its item, and how the drop-down ended: with the bar's
    // item switch_to to open next (switch_keyboard: by a key), or back on the bar (Escape).
    MenuBar* bar = nullptr;
    int bar_index = -1;
    int switch_to = -1;
    bool switch_keyboard = false;
    bool back_to_bar = false;
    // A pop-up opened at the pointer: the press seen last before it opened, and whether the
    // menu has had a press of its own since.
    bool at_pointer = false;
    struct Press {
        Qt::MouseButton button = Qt::NoButton;
        quint64 time = 0;
        QPoint global;
    } opening_press;
    bool pressed = false;
    void Finish(TMenuItem* item);
    void CloseFrom(size_t level);
    // Ends the drop-down to open the neighbouring bar item's (step -1 or +1).
    void SwitchBar(int step);
    // The mouse is over (or pressed on) the point outside every open menu window.
    void BarMouse(QPoint global, bool press);
};
PopupSession* g_session = nullptr;

// The last mouse press any window of the program was given (the press that led to a menu is
// over before the menu opens).
PopupSession::Press g_last_press;

class PressWatch : public QObject {
  public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress ||
            event->type() == QEvent::MouseButtonDblClick) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            g_last_press = {mouse->button(), mouse->timestamp(), mouse->globalPosition().toPoint()};
        }
        return false;
    }
};

void InstallPressWatch() {
    static PressWatch* watch = nullptr;
    if (watch || !QCoreApplication::instance()) return;
    watch = new PressWatch;
    QCoreApplication::instance()->installEventFilter(watch);
}
// From the application object's start, so that the press before the first menu is seen.
Q_COREAPP_STARTUP_FUNCTION(InstallPressWatch)

// Whether the press is the second of a double click whose first press came before the menu
// opened at the pointer: the same button, within the double-click time of it and within the
// double-click distance of it and of the menu's opening point.
bool EndsDoubleClickOfOpening(const PopupSession& session, const QMouseEvent& event,
                              QPoint opened_at) {
    const PopupSession::Press& first = session.opening_press;
    if (!session.at_pointer || session.pressed || first.button == Qt::NoButton ||
        first.button != event.button() || event.timestamp() < first.time)
        return false;
    const QStyleHints* hints = QGuiApplication::styleHints();
    if (event.timestamp() - first.time > static_cast<quint64>(hints->mouseDoubleClickInterval()))
        return false;
    const int distance = hints->mouseDoubleClickDistance();
    const QPoint at = event.globalPosition().toPoint();
    auto near = [&](QPoint p) {
        return std::abs(p.x() - at.x()) <= distance && std::abs(p.y() - at.y()) <= distance;
    };
    return near(first.global) && near(opened_at);
}

// The accelerator letter of a caption (lower case), 0 when it has none.
int AcceleratorOf(const AnsiString& caption) {
    const char* s = caption.c_str();
    for (int i = 0; s[i]; i++) {
        if (s[i] != '&') continue;
        if (s[i + 1] == '&') {
            i++;
            continue;
        }
        unsigned char c = static_cast<unsigned char>(s[i + 1]);
        return c < 128 ? std::tolower(c) : c;
    }
    return 0;
}

// The caption as shown: "&&" becomes "&", any other '&' is dropped.
AnsiString ShownCaption(const AnsiString& caption) {
    std::string out;
    const char* s = caption.c_str();
    for (int i = 0; s[i]; i++) {
        if (s[i] == '&') {
            if (s[i + 1] == '&') out += '&', i++;
            continue;
        }
        out += s[i];
    }
    return AnsiString(out.c_str());
}

// Puts the canvas in the state every item is measured and drawn in.
void PrepareCanvas(TMenu* menu, TCanvas* canvas, bool selected) {
    canvas->Font()->Assign(menu->Font());
    canvas->Font()->SetColor(selected ? clHighlightText : clMenuText);
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(selected ? clHighlight : clMenu);
    canvas->Pen()->SetStyle(psSolid);
    canvas->Pen()->SetWidth(1);
    canvas->Pen()->SetColor(clMenuText);
}

struct ItemBox {
    TMenuItem* item;
    TRect rect;
};

struct MenuLayout {
    std::vector<ItemBox> boxes;
    // The x of each etched line between columns.
    std::vector<int> bars;
    int width = 0;
    int height = 0;
};

void DefaultMeasure(TMenuItem* item, TCanvas* canvas, int& width, int& height) {
    if (item->IsLine()) {
        width = 20;
        height = 8;
        return;
    }
    height = canvas->TextHeight("Wg") + 6;
    width = 20 + canvas->TextWidth(ShownCaption(item->Caption())) + 18;
    if (item->ShortCut()) width += 20 + canvas->TextWidth(ShortCutToText(item->ShortCut()));
}

// A bar item: the caption and the text height plus 6.
void DefaultBarMeasure(TMenuItem* item, TCanvas* canvas, int& width, int& height) {
    height = canvas->TextHeight("Wg") + 6;
    width = canvas->TextWidth(ShownCaption(item->Caption()));
}

// The width added to an owner-drawn pop-up item with subitems: the arrow and a gap before it.
constexpr int kSubMenuArrowRoom = 12;

void Measure(TMenu* menu, TMenuItem* item, TCanvas* canvas, int& width, int& height,
             bool bar = false) {
    PrepareCanvas(menu, canvas, false);
    if (bar)
        DefaultBarMeasure(item, canvas, width, height);
    else
        DefaultMeasure(item, canvas, width, height);
    if (menu->OwnerDraw() && item->OnMeasureItem) {
        int w = width, h = height;
        if (qm::DispatchFrom(item, [&] { item->OnMeasureItem(item, canvas, w, h); })) {
            width = std::max(0, w);
            height = std::max(0, h);
        }
        // Room for the sub-menu arrow that the layer draws after the handler.
        if (!bar && item->Count() > 0 && !item->IsLine()) width += kSubMenuArrowRoom;
    }
}

MenuLayout LayOut(TMenu* menu, TMenuItem* parent) {
    MenuLayout layout;
    TBitmap scratch;
    scratch.SetSize(1, 1);
    TCanvas* canvas = scratch.Canvas();
    struct Column {
        std::vector<size_t> boxes;
        int width = 0;
        int height = 0;
        bool bar = false;
    };
    std::vector<Column> columns;
    for (int i = 0; i < parent->Count(); i++) {
        TMenuItem* item = parent->Items(i);
        if (!item->Visible()) continue;
        if (columns.empty() || item->Break() != mbNone) {
            columns.emplace_back();
            columns.back().bar = columns.size() > 1 && item->Break() == mbBarBreak;
        }
        int w = 0, h = 0;
        Measure(menu, item, canvas, w, h);
        Column& c = columns.back();
        layout.boxes.push_back({item, TRect(0, c.height, w, c.height + h)});
        c.boxes.push_back(layout.boxes.size() - 1);
        c.width = std::max(c.width, w);
        c.height += h;
    }
    int x = kFrame, tallest = 0;
    for (size_t i = 0; i < columns.size(); i++) {
        Column& c = columns[i];
        if (i > 0) {
            if (c.bar) layout.bars.push_back(x + kColumnGap / 2 - 1);
            x += kColumnGap;
        }
        for (size_t b : c.boxes) {
            TRect& r = layout.boxes[b].rect;
            r = TRect(x, kFrame + r.Top, x + c.width, kFrame + r.Bottom);
        }
        x += c.width;
        tallest = std::max(tallest, c.height);
    }
    layout.width = x + kFrame;
    layout.height = tallest + 2 * kFrame;
    return layout;
}

// The arrow of an item with subitems: a triangle 4 pixels wide, 10 pixels before the right
// edge, centred vertically.
void DrawSubMenuArrow(TCanvas* canvas, const TRect& rect, TColor colour) {
    const int mid = (rect.Top + rect.Bottom) / 2;
    canvas->Pen()->SetStyle(psSolid);
    canvas->Pen()->SetWidth(1);
    canvas->Pen()->SetColor(colour);
    const int x = rect.Right - 10;
    for (int i = 0; i < 4; i++) {
        canvas->MoveTo(x + i, mid - 3 + i);
        canvas->LineTo(x + i, mid + 4 - i);
    }
}

void DefaultDraw(TMenuItem* item, TCanvas* canvas, const TRect& rect, TOwnerDrawState state) {
    canvas->FillRect(rect);
    HDC dc = canvas->Handle();
    if (item->IsLine()) {
        RECT line{rect.Left + 2, (rect.Top + rect.Bottom) / 2 - 1, rect.Right - 2,
                  (rect.Top + rect.Bottom) / 2 + 1};
        DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
        return;
    }
    if (state & odDisabled) canvas->Font()->SetColor(clGrayText);
    TColor ink = canvas->Font()->Color();
    int mid = (rect.Top + rect.Bottom) / 2;
    TCustomImageList* images = item->GetImageList();
    if (images && item->ImageIndex() >= 0 && item->ImageIndex() < images->Count()) {
        images->Draw(canvas, rect.Left + 1, mid - images->Height() / 2, item->ImageIndex(),
                     !(state & odDisabled));
    } else if (state & odChecked) {
        canvas->Pen()->SetColor(ink);
        if (item->RadioItem()) {
            canvas->Brush()->SetColor(ink);
            canvas->Ellipse(rect.Left + 6, mid - 3, rect.Left + 12, mid + 3);
        } else {
            int x0 = rect.Left + 4, y0 = mid - 4;
            for (int i = 0; i < 3; i++) {
                canvas->MoveTo(x0, y0 + i + 3);
                canvas->LineTo(x0 + 2, y0 + i + 5);
                canvas->LineTo(x0 + 8, y0 + i - 1);
            }
        }
    }
    canvas->Brush()->SetStyle(bsClear);
    int th = canvas->TextHeight("Wg");
    int y = mid - th / 2;
    canvas->TextOut(rect.Left + 20, y, ShownCaption(item->Caption()));
    if (item->ShortCut()) {
        AnsiString text = ShortCutToText(item->ShortCut());
        canvas->TextOut(rect.Right - 18 - canvas->TextWidth(text), y, text);
    }
    if (item->Count() > 0) DrawSubMenuArrow(canvas, rect, ink);
}

void DefaultBarDraw(TMenuItem* item, TCanvas* canvas, const TRect& rect, TOwnerDrawState state) {
    canvas->FillRect(rect);
    if (state & odDisabled) canvas->Font()->SetColor(clGrayText);
    canvas->Brush()->SetStyle(bsClear);
    AnsiString text = ShownCaption(item->Caption());
    int y = (rect.Top + rect.Bottom) / 2 - canvas->TextHeight("Wg") / 2;
    canvas->TextOut(rect.Left + 4, y, text);
}

TOwnerDrawState StateOf(TMenuItem* item, bool selected) {
    TOwnerDrawState state = 0;
    if (selected) state |= odSelected;
    if (!item->Enabled()) state |= odDisabled | odGrayed;
    if (item->Checked()) state |= odChecked;
    return state;
}

void DrawItem(TMenu* menu, TMenuItem* item, TCanvas* canvas, const TRect& rect,
              TOwnerDrawState state, bool bar = false) {
    PrepareCanvas(menu, canvas, state & odSelected);
    canvas->ClearClip();
    const bool owner_drawn = menu->OwnerDraw() && (item->OnAdvancedDrawItem || item->OnDrawItem);
    if (menu->OwnerDraw() && item->OnAdvancedDrawItem) {
        qm::DispatchFrom(item, [&] { item->OnAdvancedDrawItem(item, canvas, rect, state); });
    } else if (menu->OwnerDraw() && item->OnDrawItem) {
        qm::DispatchFrom(item, [&] { item->OnDrawItem(item, canvas, rect, state & odSelected); });
    } else if (bar) {
        DefaultBarDraw(item, canvas, rect, state);
    } else {
        DefaultDraw(item, canvas, rect, state);
    }
    // The handler draws no arrow for a sub-menu: the layer adds it, as the system does.
    if (owner_drawn && !bar && item->Count() > 0 && !item->IsLine()) {
        canvas->ClearClip();
        DrawSubMenuArrow(canvas, rect, canvas->Font()->Color());
    }
}

void Render(TMenu* menu, const MenuLayout& layout, int selected, TBitmap* out) {
    out->SetSize(std::max(1, layout.width), std::max(1, layout.height));
    TCanvas* canvas = out->Canvas();
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(clMenu);
    canvas->FillRect(TRect(0, 0, layout.width, layout.height));
    RECT frame{0, 0, layout.width, layout.height};
    DrawEdge(canvas->Handle(), &frame, EDGE_RAISED, BF_RECT);
    for (int x : layout.bars) {
        RECT bar{x, kFrame, x + 2, layout.height - kFrame};
        DrawEdge(canvas->Handle(), &bar, EDGE_ETCHED, BF_LEFT);
    }
    for (size_t i = 0; i < layout.boxes.size(); i++) {
        const ItemBox& box = layout.boxes[i];
        DrawItem(menu, box.item, canvas, box.rect,
                 StateOf(box.item, static_cast<int>(i) == selected));
    }
}

bool Choosable(TMenuItem* item) {
    return !item->IsLine() && item->Visible();
}

// One open menu window: the subitems of parent_item shown as a pop-up.
class MenuWindow : public QWidget {
  public:
    MenuWindow(PopupSession* session, TMenu* menu, TMenuItem* parent_item, size_t level)
        : QWidget(nullptr, Qt::Popup), session_(session), menu_(menu), parent_(parent_item),
          level_(level) {
        setAttribute(Qt::WA_DeleteOnClose, false);
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        Rebuild();
    }

    TMenuItem* ParentItem() const { return parent_; }
    const MenuLayout& Layout() const { return layout_; }
    bool Empty() const { return layout_.boxes.empty(); }
    // Whether the window has painted since it was shown (before that the screen still shows
    // what lies under it, though its items already have their places).
    bool Painted() const { return painted_ && isVisible(); }

    // Measures and draws the items again.
    void Rebuild() {
        layout_ = LayOut(menu_, parent_);
        if (selected_ >= static_cast<int>(layout_.boxes.size())) selected_ = -1;
        Redraw();
        if (isVisible()) resize(layout_.width, layout_.height);
    }
    void Redraw() {
        Render(menu_, layout_, selected_, &image_);
        update();
    }

    // Shows the window with its top-left corner at the screen point, kept on the screen; a
    // sub-menu that does not fit on the right goes to the left of left_alt. A menu that does
    // not fit on the right of (or below) its point (left_alt < 0) ends at the point instead,
    // so that a point under the pointer stays on the menu's corner, outside every item.
    void Open(int x, int y, int left_alt) {
        const int x0 = x, y0 = y;
        int sw = Screen->Width(), sh = Screen->Height();
        if (x + layout_.width > sw) {
            if (left_alt >= 0)
                x = left_alt - layout_.width;
            else
                x = x - layout_.width >= 0 ? x - layout_.width : sw - layout_.width;
        }
        if (y + layout_.height > sh) {
            if (left_alt < 0 && y - layout_.height >= 0)
                y = y - layout_.height;
            else
                y = sh - layout_.height;
        }
        x = std::max(0, x);
        y = std::max(0, y);
        opened_at_ = QPoint(x0, y0);
        setGeometry(x, y, layout_.width, layout_.height);
        show();
        activateWindow();
        setFocus();
    }

    void Select(int index) {
        if (index == selected_) return;
        selected_ = index;
        Redraw();
    }
    int Selected() const { return selected_; }

    int HitTest(QPoint global) const {
        QPoint p = mapFromGlobal(global);
        for (size_t i = 0; i < layout_.boxes.size(); i++) {
            const TRect& r = layout_.boxes[i].rect;
            if (p.x() >= r.Left && p.x() < r.Right && p.y() >= r.Top && p.y() < r.Bottom)
                return static_cast<int>(i);
        }
        return -1;
    }
    bool Contains(QPoint global) const { return isVisible() && geometry().contains(global); }

    TMenuItem* ItemAt(int index) const {
        return index >= 0 && index < static_cast<int>(layout_.boxes.size())
                   ? layout_.boxes[static_cast<size_t>(index)].item
                   : nullptr;
    }

    // Opens the sub-menu of the selected item (closing deeper ones); true when it opened.
    bool OpenSubMenu(bool select_first) {
        TMenuItem* item = ItemAt(selected_);
        session_->CloseFrom(level_ + 1);
        if (!item || !item->Enabled() || item->Count() == 0) return false;
        auto* sub = new MenuWindow(session_, menu_, item, level_ + 1);
        if (sub->Empty()) {
            delete sub;
            return false;
        }
        session_->chain.push_back(sub);
        const TRect& r = layout_.boxes[static_cast<size_t>(selected_)].rect;
        QPoint at = mapToGlobal(QPoint(r.Right + kFrame, r.Top - kFrame));
        QPoint left = mapToGlobal(QPoint(r.Left - kFrame, 0));
        sub->Open(at.x(), at.y(), left.x());
        if (select_first) sub->MoveSelection(+1);
        return true;
    }

    // Chooses the selected item, or opens its sub-menu.
    void Activate() {
        TMenuItem* item = ItemAt(selected_);
        if (!item || !Choosable(item)) return;
        if (item->Count() > 0) {
            OpenSubMenu(true);
            return;
        }
        if (item->Enabled()) session_->Finish(item);
    }

    void MoveSelection(int step) {
        int n = static_cast<int>(layout_.boxes.size());
        if (n == 0) return;
        int i = selected_;
        for (int tries = 0; tries < n; tries++) {
            i = i < 0 ? (step > 0 ? 0 : n - 1) : (i + step + n) % n;
            if (Choosable(layout_.boxes[static_cast<size_t>(i)].item)) {
                Select(i);
                return;
            }
        }
    }

    // The item in the next (+1) or previous (-1) column nearest the selected one's row.
    bool MoveColumn(int step) {
        if (selected_ < 0) return false;
        const TRect& from = layout_.boxes[static_cast<size_t>(selected_)].rect;
        int best = -1, best_dx = 0, best_dy = 0;
        for (size_t i = 0; i < layout_.boxes.size(); i++) {
            const TRect& r = layout_.boxes[i].rect;
            int dx = (r.Left - from.Left) * step;
            if (dx <= 0 || !Choosable(layout_.boxes[i].item)) continue;
            int dy = std::abs(r.Top - from.Top);
            if (best < 0 || dx < best_dx || (dx == best_dx && dy < best_dy))
                best = static_cast<int>(i), best_dx = dx, best_dy = dy;
        }
        if (best < 0) return false;
        Select(best);
        return true;
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (const QImage* image = image_.ImageForDrawing()) p.drawImage(0, 0, *image);
        painted_ = true;
    }

    // The window of the chain under the point, or null.
    MenuWindow* WindowAt(QPoint global) const {
        for (auto it = session_->chain.rbegin(); it != session_->chain.rend(); ++it)
            if ((*it)->Contains(global)) return *it;
        return nullptr;
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        if (hiding_) return;
        QPoint g = event->globalPosition().toPoint();
        MenuWindow* w = WindowAt(g);
        if (w)
            w->HoverAt(g);
        else if (session_->bar)
            session_->BarMouse(g, false);
    }
    void HoverAt(QPoint global) {
        int i = HitTest(global);
        if (i < 0) return;
        bool sub_open = session_->chain.size() > level_ + 1;
        if (i == selected_ && sub_open) return;
        TMenuItem* item = ItemAt(i);
        Select(Choosable(item) ? i : -1);
        if (selected_ >= 0 && item->Count() > 0)
            OpenSubMenu(false);
        else
            session_->CloseFrom(level_ + 1);
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (hiding_) return;
        QPoint g = event->globalPosition().toPoint();
        if (EndsDoubleClickOfOpening(*session_, *event, opened_at_)) {
            // The double click belongs to what the menu was opened on: the menu ends without
            // a choice and the window under the pointer is given the double click.
            session_->Finish(nullptr);
            HandDoubleClickOn(*event);
            return;
        }
        session_->pressed = true;
        MenuWindow* w = WindowAt(g);
        if (!w) {
            if (session_->bar)
                session_->BarMouse(g, true);
            else
                session_->Finish(nullptr);
            return;
        }
        w->HoverAt(g);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (hiding_) return;
        QPoint g = event->globalPosition().toPoint();
        MenuWindow* w = WindowAt(g);
        if (!w) return;
        int i = w->HitTest(g);
        TMenuItem* item = w->ItemAt(i);
        if (!item || !Choosable(item) || !item->Enabled() || item->Count() > 0) return;
        w->Select(i);
        session_->Finish(item);
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (hiding_) return;
        switch (event->key()) {
        case Qt::Key_Up:
            MoveSelection(-1);
            break;
        case Qt::Key_Down:
            MoveSelection(+1);
            break;
        case Qt::Key_Right:
            if (!OpenSubMenu(true) && !MoveColumn(+1) && session_->bar) session_->SwitchBar(+1);
            break;
        case Qt::Key_Left:
            if (MoveColumn(-1)) break;
            if (level_ > 0)
                session_->CloseFrom(level_);
            else if (session_->bar)
                session_->SwitchBar(-1);
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            Activate();
            break;
        case Qt::Key_Escape:
            if (level_ == 0) {
                session_->back_to_bar = session_->bar != nullptr;
                session_->Finish(nullptr);
            } else
                session_->CloseFrom(level_);
            break;
        default:
            AcceleratorKey(event->text());
            break;
        }
    }
    void AcceleratorKey(const QString& text) {
        if (text.size() != 1) return;
        int key = text.at(0).toLower().unicode();
        std::vector<int> matches;
        for (size_t i = 0; i < layout_.boxes.size(); i++) {
            TMenuItem* item = layout_.boxes[i].item;
            if (Choosable(item) && AcceleratorOf(item->Caption()) == key)
                matches.push_back(static_cast<int>(i));
        }
        if (matches.empty()) return;
        if (matches.size() == 1) {
            Select(matches[0]);
            Activate();
            return;
        }
        auto next = std::upper_bound(matches.begin(), matches.end(), selected_);
        Select(next == matches.end() ? matches[0] : *next);
    }
    void hideEvent(QHideEvent*) override {
        // Qt closes pop-ups itself when the program loses the screen; that ends the menu.
        if (!session_->closing && !hiding_) session_->Finish(nullptr);
    }

    // Posts the press as a double click to the program's widget under the pointer once the
    // menu's windows are gone (a window of another program gets nothing).
    static void HandDoubleClickOn(const QMouseEvent& press) {
        const QPoint g = press.globalPosition().toPoint();
        QWidget* under = QApplication::widgetAt(g);
        if (!under || dynamic_cast<MenuWindow*>(under->window())) return;
        const QPointF local = under->mapFromGlobal(press.globalPosition());
        auto* twice = new QMouseEvent(QEvent::MouseButtonDblClick, local, press.globalPosition(),
                                      press.button(), press.buttons(), press.modifiers());
        twice->setTimestamp(press.timestamp());
        QCoreApplication::postEvent(under, twice);
    }

  public:
    // Hides the window on the session's behalf.
    void Close() {
        hiding_ = true;
        hide();
    }
    bool Closed() const { return hiding_; }

  private:
    PopupSession* session_;
    TMenu* menu_;
    TMenuItem* parent_;
    size_t level_;
    MenuLayout layout_;
    TBitmap image_;
    int selected_ = -1;
    bool hiding_ = false;
    bool painted_ = false;
    QPoint opened_at_;
};

void PopupSession::CloseFrom(size_t level) {
    while (chain.size() > level) {
        MenuWindow* w = chain.back();
        chain.pop_back();
        w->Close();
        w->deleteLater();
    }
    if (!chain.empty()) {
        chain.back()->activateWindow();
        chain.back()->setFocus();
    }
}

void PopupSession::Finish(TMenuItem* item) {
    if (closing) return;
    closing = true;
    chosen = item;
    CloseFrom(0);
}

} // namespace

// --- items ----------------------------------------------------------------------------------

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) {}

TMenuItem::~TMenuItem() {
    if (g_session) {
        if (g_session->chosen == this) g_session->chosen = nullptr;
        for (size_t i = 0; i < g_session->chain.size(); i++) {
            if (g_session->chain[i]->ParentItem() == this) {
                if (i == 0)
                    g_session->Finish(nullptr);
                else
                    g_session->CloseFrom(i);
                break;
            }
        }
    }
    while (!items_.empty())
        delete items_.back();
    if (parent_) parent_->Remove(this);
}

void TMenuItem::Changed(bool rebuild) {
    MenuChanged(rebuild);
}

void TMenuItem::MenuChanged(bool rebuild) {
    if (TMenu* menu = GetParentMenu()) menu->ItemChanged(this, rebuild);
}

void TMenuItem::SetCaption(const AnsiString& caption) {
    if (caption == caption_) return;
    caption_ = caption;
    Changed(true);
}

void TMenuItem::SetChecked(bool checked) {
    if (checked == checked_) return;
    checked_ = checked;
    if (checked && radio_item_ && parent_) {
        for (TMenuItem* other : parent_->items_)
            if (other != this && other->radio_item_ && other->group_index_ == group_index_ &&
                other->checked_) {
                other->checked_ = false;
                other->Changed(false);
            }
    }
    Changed(false);
}

void TMenuItem::SetRadioItem(bool on) {
    if (on == radio_item_) return;
    radio_item_ = on;
    Changed(false);
}

void TMenuItem::SetGroupIndex(int index) {
    group_index_ = index;
}

void TMenuItem::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    Changed(false);
}

void TMenuItem::SetVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    Changed(true);
}

void TMenuItem::SetImageIndex(int index) {
    if (index == image_index_) return;
    image_index_ = index;
    Changed(false);
}

void TMenuItem::SetShortCut(TShortCut shortcut) {
    if (shortcut == shortcut_) return;
    shortcut_ = shortcut;
    Changed(true);
}

void TMenuItem::SetBreak(TMenuBreak b) {
    if (b == break_) return;
    break_ = b;
    Changed(true);
}

TMenuItem* TMenuItem::Items(int i) const {
    if (i < 0 || i >= Count()) throw EMenuError("Menu index out of range");
    return items_[static_cast<size_t>(i)];
}

void TMenuItem::Add(TMenuItem* item) {
    Insert(Count(), item);
}

void TMenuItem::Insert(int index, TMenuItem* item) {
    if (!item) return;
    for (const TMenuItem* p = this; p; p = p->parent_)
        if (p == item) throw EMenuError("Menu inserted twice");
    if (item->parent_ == this) throw EMenuError("Menu inserted twice");
    if (index < 0 || index > Count()) throw EMenuError("Menu index out of range");
    if (item->parent_) item->parent_->Remove(item);
    items_.insert(items_.begin() + index, item);
    item->parent_ = this;
    Changed(true);
}

void TMenuItem::Remove(TMenuItem* item) {
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end()) return;
    items_.erase(it);
    item->parent_ = nullptr;
    Changed(true);
}

void TMenuItem::Delete(int index) {
    delete Items(index);
}

void TMenuItem::Clear() {
    while (!items_.empty())
        delete items_.back();
}

int TMenuItem::IndexOf(const TMenuItem* item) const {
    auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

TMenu* TMenuItem::GetParentMenu() const {
    const TMenuItem* root = this;
    while (root->parent_)
        root = root->parent_;
    return root->menu_;
}

int TMenuItem::MenuIndex() const {
    if (!parent_ || !visible_) return -1;
    int n = 0;
    for (TMenuItem* item : parent_->items_) {
        if (item == this) return n;
        if (item->visible_) n++;
    }
    return -1;
}

TCustomImageList* TMenuItem::GetImageList() const {
    TMenu* menu = GetParentMenu();
    return menu ? menu->Images() : nullptr;
}

void TMenuItem::Click() {
    if (OnClick) OnClick(this);
}

HMENU TMenuItem::Handle() {
    if (!handle_) handle_.reset(new LayerMenu{this});
    return handle_.get();
}

// --- menus ----------------------------------------------------------------------------------

TMenu::TMenu(TComponent* owner) : TComponent(owner), items_(new TMenuItem(nullptr)) {
    items_->menu_ = this;
}

TMenu::~TMenu() {
    SetImages(nullptr);
    delete items_;
}

void TMenu::SetImages(TCustomImageList* images) {
    if (ReplaceImageList(this, images_, images, images_link_,
                         TNotifyEvent(this, &TMenu::ImagesChanged)))
        ImagesChanged(images);
}

void TMenu::ImagesChanged(TObject*) {
    ItemChanged(items_, true);
}

void TMenu::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == images_) {
        images_ = nullptr;
        ImagesChanged(nullptr);
    }
}

void TMenu::SetOwnerDraw(bool on) {
    if (on == owner_draw_) return;
    owner_draw_ = on;
    ItemChanged(items_, true);
}

void TMenu::ItemChanged(TMenuItem*, bool) {}

TPopupMenu::TPopupMenu(TComponent* owner) : TMenu(owner) {}

TPopupMenu::~TPopupMenu() {
    if (g_session && g_session->menu == this) {
        g_session->menu_gone = true;
        g_session->Finish(nullptr);
    }
}

void TPopupMenu::ItemChanged(TMenuItem*, bool) {
    if (!g_session || g_session->menu != this || g_session->closing) return;
    for (MenuWindow* w : g_session->chain)
        w->Rebuild();
}

void TPopupMenu::Popup(int x, int y) {
    if (g_session) return;
    qm::EnsureGuiApplication();
    if (OnPopup && !qm::DispatchFrom(this, [&] { OnPopup(this); })) return;
    PopupSession session;
    session.menu = this;
    auto* root = new MenuWindow(&session, this, Items(), 0);
    if (root->Empty()) {
        delete root;
        return;
    }
    g_session = &session;
    session.chain.push_back(root);
    session.opening_press = g_last_press;
    const QPoint pointer = QCursor::pos();
    session.at_pointer = std::abs(pointer.x() - x) <= 1 && std::abs(pointer.y() - y) <= 1;
    root->Open(x, y, -1);
    // The application's own loop, so that its idle handling and termination go on as well.
    Application->LoopUntil([&] { return session.closing; });
    if (!session.closing) session.Finish(nullptr); // the application is ending
    g_session = nullptr;
    for (MenuWindow* w : session.chain)
        delete w;
    // The handler may free this menu and the item: neither is touched after the call.
    TMenuItem* chosen = session.chosen;
    if (chosen) qm::DispatchFrom(chosen, [&] { chosen->Click(); });
}

TBitmap* TPopupMenu::GetMenuImage(int selected) {
    MenuLayout layout = LayOut(this, Items());
    auto* image = new TBitmap;
    Render(this, layout, selected, image);
    return image;
}

// --- the menu bar ---------------------------------------------------------------------------

namespace {

constexpr int kBarItemSpacing = 8; // added to each bar item's measured width

// The boxes of a bar's visible items in rows for a client width.
MenuLayout LayOutBar(TMenu* menu, int width) {
    MenuLayout layout;
    TBitmap scratch;
    scratch.SetSize(1, 1);
    TCanvas* canvas = scratch.Canvas();
    std::vector<size_t> row;
    int x = 0, y = 0, row_height = 0;
    auto end_row = [&] {
        for (size_t b : row) {
            layout.boxes[b].rect.Top = y;
            layout.boxes[b].rect.Bottom = y + row_height;
        }
        y += row_height;
        row.clear();
        x = row_height = 0;
    };
    TMenuItem* root = menu->Items();
    for (int i = 0; i < root->Count(); i++) {
        TMenuItem* item = root->Items(i);
        if (!item->Visible()) continue;
        int w = 0, h = 0;
        Measure(menu, item, canvas, w, h, true);
        w += kBarItemSpacing;
        if (!row.empty() && (item->Break() != mbNone || x + w > width)) end_row();
        layout.boxes.push_back({item, TRect(x, 0, x + w, h)});
        row.push_back(layout.boxes.size() - 1);
        x += w;
        row_height = std::max(row_height, h);
    }
    end_row();
    layout.width = std::max(0, width);
    layout.height = y;
    return layout;
}

class BarWidget;

} // namespace

// The bar of a TMainMenu while a form shows it.
struct MenuBar {
    explicit MenuBar(TMainMenu* m) : menu(m) {}
    ~MenuBar();
    TMainMenu* menu;
    TCustomForm* form = nullptr;
    QPointer<QWidget> widget;
    MenuLayout layout;
    bool dirty = true;
    int laid_width = -1;
    bool measuring = false;
    int selected = -1; // drawn selected: its drop-down is open, or chosen with the keyboard
    int hot = -1;      // under the mouse
    int pressed = -1;  // an item without subitems pressed with the mouse
    bool keyboard = false;
    bool alt_alone = false;
    PopupSession* session = nullptr;
    // Deferred calls test it: the bar may be gone when they run.
    std::shared_ptr<int> alive = std::make_shared<int>(0);

    void Ensure() {
        if (measuring) return;
        int width = form ? form->ClientWidth() : 0;
        if (!dirty && width == laid_width) return;
        measuring = true;
        MenuLayout fresh;
        try {
            fresh = LayOutBar(menu, width);
        } catch (...) {
            measuring = false;
            throw;
        }
        measuring = false;
        layout = std::move(fresh);
        dirty = false;
        laid_width = width;
        if (selected >= static_cast<int>(layout.boxes.size())) selected = -1;
        if (hot >= static_cast<int>(layout.boxes.size())) hot = -1;
    }
    int Height() {
        if (!form) return 0;
        Ensure();
        return layout.height;
    }
    // The bar's top-left corner on the screen.
    QPoint Origin() {
        if (widget && widget->isVisible()) return widget->mapToGlobal(QPoint(0, 0));
        TPoint o = form->ClientOrigin();
        return QPoint(o.x, o.y - Height());
    }
    int Count() const { return static_cast<int>(layout.boxes.size()); }
    TMenuItem* ItemAt(int i) const {
        return i >= 0 && i < Count() ? layout.boxes[static_cast<size_t>(i)].item : nullptr;
    }
    int HitTest(QPoint global) {
        if (!form) return -1;
        Ensure();
        QPoint p = global - Origin();
        for (size_t i = 0; i < layout.boxes.size(); i++) {
            const TRect& r = layout.boxes[i].rect;
            if (p.x() >= r.Left && p.x() < r.Right && p.y() >= r.Top && p.y() < r.Bottom)
                return static_cast<int>(i);
        }
        return -1;
    }
    // Whether item i opens a drop-down: it is enabled and has subitems, hidden or not, since
    // its OnClick runs before the drop-down opens and may show them.
    bool Openable(int i) const {
        TMenuItem* item = ItemAt(i);
        return item && item->Enabled() && item->Count() > 0;
    }
    // The index of item among the bar's items, laid out anew after a change; -1 when it is no
    // longer there.
    int IndexOf(TMenuItem* item) {
        Ensure();
        for (int i = 0; i < Count(); i++)
            if (ItemAt(i) == item) return i;
        return -1;
    }
    // The next item from i in the direction step that can be selected (wrapping), or -1.
    int Neighbour(int i, int step, bool openable_only) const {
        int n = Count();
        for (int tries = 1; tries <= n; tries++) {
            int k = ((i + step * tries) % n + n) % n;
            if (!openable_only || Openable(k)) return k;
        }
        return -1;
    }
    // The item whose accelerator letter key is, or -1.
    int AcceleratorIndex(int key) const {
        for (int i = 0; i < Count(); i++)
            if (AcceleratorOf(ItemAt(i)->Caption()) == key && ItemAt(i)->Enabled()) return i;
        return -1;
    }
    TOwnerDrawState State(int i) const {
        TOwnerDrawState state = StateOf(ItemAt(i), i == selected);
        if (i == hot && i != selected) state |= odHotLight;
        return state;
    }
    void Render(TBitmap* out) {
        Ensure();
        out->SetSize(std::max(1, layout.width), std::max(1, layout.height));
        TCanvas* canvas = out->Canvas();
        canvas->Brush()->SetStyle(bsSolid);
        canvas->Brush()->SetColor(clMenu);
        canvas->FillRect(TRect(0, 0, layout.width, layout.height));
        for (size_t i = 0; i < layout.boxes.size(); i++)
            DrawItem(menu, layout.boxes[i].item, canvas, layout.boxes[i].rect,
                     State(static_cast<int>(i)), true);
    }
    void Redraw() {
        if (widget) widget->update();
    }
    void Place() {
        if (!form) return;
        int h = Height();
        if (!widget) return;
        QWidget* parent = widget->parentWidget();
        widget->setGeometry(0, 0, parent ? parent->width() : layout.width, h);
        widget->setVisible(h > 0);
        widget->raise();
        widget->update();
    }
    void MakeWidget();
    void EnterKeyboard(int index);
    void LeaveKeyboard();
    // Opens item i's drop-down, or chooses it when it has no subitems, once the present event
    // has been handled.
    void ActivateSoon(int i, bool by_keyboard);
    void Run(int index, bool by_keyboard);
    void Choose(int index);
    bool KeyInBar(QKeyEvent* event);
};

namespace {

class BarWidget : public QWidget {
  public:
    BarWidget(MenuBar* bar, QWidget* parent) : QWidget(parent), bar_(bar) {
        setMouseTracking(true);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    MenuBar* bar_;

  protected:
    void paintEvent(QPaintEvent*) override {
        if (!bar_ || !bar_->form) return;
        bar_->Render(&image_);
        QPainter p(this);
        if (const QImage* image = image_.ImageForDrawing()) p.drawImage(0, 0, *image);
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!bar_ || bar_->session) return;
        int i = bar_->HitTest(event->globalPosition().toPoint());
        if (i == bar_->hot) return;
        bar_->hot = i;
        bar_->Redraw();
    }
    void leaveEvent(QEvent*) override {
        if (!bar_ || bar_->hot < 0) return;
        bar_->hot = -1;
        bar_->Redraw();
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (!bar_ || bar_->session) return;
        int i = bar_->HitTest(event->globalPosition().toPoint());
        if (bar_->keyboard) bar_->LeaveKeyboard();
        if (event->button() != Qt::LeftButton || i < 0 || !bar_->ItemAt(i)->Enabled()) return;
        if (bar_->Openable(i)) {
            bar_->selected = i;
            bar_->Redraw();
            bar_->ActivateSoon(i, false);
            return;
        }
        bar_->pressed = bar_->selected = i;
        bar_->Redraw();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (!bar_ || bar_->pressed < 0) return;
        int i = bar_->HitTest(event->globalPosition().toPoint());
        int pressed = bar_->pressed;
        bar_->pressed = bar_->selected = -1;
        bar_->Redraw();
        if (i == pressed) bar_->ActivateSoon(i, false);
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (!bar_ || !bar_->KeyInBar(event)) QWidget::keyPressEvent(event);
    }
    // The bar's keyboard mode holds the keyboard and the mouse: it ends when its window
    // stops being the active one (another window was brought up) or goes out of sight, so
    // that the other window gets its keys and clicks at once.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::WindowDeactivate && bar_) bar_->LeaveKeyboard();
        return QWidget::event(event);
    }
    void hideEvent(QHideEvent* event) override {
        if (bar_) bar_->LeaveKeyboard();
        QWidget::hideEvent(event);
    }

  private:
    TBitmap image_;
};

} // namespace

MenuBar::~MenuBar() {
    LeaveKeyboard();
    if (auto* w = static_cast<BarWidget*>(widget.data())) {
        w->bar_ = nullptr;
        w->hide();
        w->deleteLater();
    }
}

void MenuBar::MakeWidget() {
    if (widget || !form || !form->Widget()) return;
    auto* w = new BarWidget(this, form->Widget());
    widget = w;
    Place();
}

void MenuBar::EnterKeyboard(int index) {
    if (g_session || !widget || !widget->isVisible() || Count() == 0) return;
    if (index < 0 || index >= Count()) index = 0;
    keyboard = true;
    selected = index;
    widget->grabKeyboard();
    widget->grabMouse();
    Redraw();
}

void MenuBar::LeaveKeyboard() {
    if (!keyboard) return;
    keyboard = false;
    selected = -1;
    if (widget) {
        widget->releaseKeyboard();
        widget->releaseMouse();
    }
    Redraw();
}

void MenuBar::ActivateSoon(int i, bool by_keyboard) {
    TMenuItem* item = ItemAt(i);
    if (!item) return;
    std::weak_ptr<int> token = alive;
    QTimer::singleShot(0, qApp, [this, token, i, item, by_keyboard] {
        // The bar and the item must still be there, the item still in its place.
        if (token.expired() || !form || ItemAt(i) != item) return;
        if (Openable(i))
            Run(i, by_keyboard);
        else if (item->Enabled() && item->Count() == 0)
            Choose(i);
    });
}

void MenuBar::Choose(int index) {
    TMenuItem* item = ItemAt(index);
    if (!item) return;
    // The handler may free the menu and the form: nothing is touched after it.
    qm::DispatchFrom(item, [&] { item->Click(); });
}

// A bar item with subitems, even when all of them are hidden, opens a drop-down, as in the
// class library: its own OnClick runs each time the drop-down is about to open, before its
// items are measured, so that it may rebuild them or make them visible; the drop-down shows
// the items visible then, and none opens when there are none. The handler may also free the
// form: nothing of the bar is touched then.
void MenuBar::Run(int index, bool by_keyboard) {
    if (g_session || !form) return;
    LeaveKeyboard();
    TMenuItem* chosen = nullptr;
    bool back = false;
    int at = index;
    while (true) {
        TMenuItem* item = ItemAt(at);
        if (!item || !Openable(at)) break;
        // The item's OnClick runs each time its drop-down is about to open, before its items
        // are measured, so that it may rebuild or show them. It may also free the form.
        selected = at;
        Redraw();
        std::weak_ptr<int> token = alive;
        qm::DispatchFrom(item, [&] { item->Click(); });
        if (token.expired() || !form) return;
        at = IndexOf(item);
        if (at < 0 || !Openable(at)) break;
        PopupSession s;
        s.menu = menu;
        s.bar = this;
        s.bar_index = at;
        auto* root = new MenuWindow(&s, menu, item, 0);
        if (root->Empty()) {
            delete root;
            break;
        }
        // A press outside ends the menu and goes no further (not to the bar under it, which
        // would open the menu again).
        root->setAttribute(Qt::WA_NoMouseReplay);
        g_session = &s;
        session = &s;
        selected = at;
        hot = -1;
        Redraw();
        s.chain.push_back(root);
        QPoint o = Origin();
        const TRect& r = layout.boxes[static_cast<size_t>(at)].rect;
        root->Open(o.x() + r.Left, o.y() + r.Bottom, -1);
        if (by_keyboard) root->MoveSelection(+1);
        Application->LoopUntil([&] { return s.closing; });
        if (!s.closing) s.Finish(nullptr); // the application is ending
        g_session = nullptr;
        for (MenuWindow* w : s.chain)
            delete w;
        // The menu, or the form with its bar, went away meanwhile: touch nothing.
        if (s.menu_gone) return;
        session = nullptr;
        if (s.switch_to >= 0 && !Application->Terminated()) {
            at = s.switch_to;
            by_keyboard = s.switch_keyboard;
            continue;
        }
        chosen = s.chosen;
        back = s.back_to_bar && !Application->Terminated();
        break;
    }
    selected = -1;
    Redraw();
    if (back) EnterKeyboard(at);
    // The handler may free the menu and the item: neither is touched after the call.
    if (chosen) qm::DispatchFrom(chosen, [&] { chosen->Click(); });
}

bool MenuBar::KeyInBar(QKeyEvent* event) {
    if (!keyboard) return false;
    int n = Count();
    if (n == 0) {
        LeaveKeyboard();
        return true;
    }
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
        int next = Neighbour(selected, event->key() == Qt::Key_Left ? -1 : +1, false);
        if (next >= 0) selected = next;
        Redraw();
        return true;
    }
    case Qt::Key_Down:
    case Qt::Key_Up:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: {
        int i = selected;
        bool open = Openable(i);
        bool leaf = !open && ItemAt(i) && ItemAt(i)->Enabled() && ItemAt(i)->Count() == 0;
        bool chooses = event->key() != Qt::Key_Down && event->key() != Qt::Key_Up;
        if (open || (leaf && chooses)) {
            LeaveKeyboard();
            ActivateSoon(i, true);
        }
        return true;
    }
    case Qt::Key_Escape:
    case Qt::Key_F10:
    case Qt::Key_Alt:
        LeaveKeyboard();
        return true;
    default: {
        QString text = event->text();
        if (text.size() != 1) return true;
        int i = AcceleratorIndex(text.at(0).toLower().unicode());
        if (i >= 0) {
            LeaveKeyboard();
            ActivateSoon(i, true);
        }
        return true;
    }
    }
}

namespace {

void PopupSession::SwitchBar(int step) {
    if (!bar || closing) return;
    int next = bar->Neighbour(bar_index, step, true);
    if (next < 0 || next == bar_index) return;
    switch_to = next;
    switch_keyboard = true;
    Finish(nullptr);
}

void PopupSession::BarMouse(QPoint global, bool press) {
    if (closing) return;
    int i = bar->HitTest(global);
    if (i >= 0 && i != bar_index && bar->Openable(i)) {
        switch_to = i;
        switch_keyboard = false;
        Finish(nullptr);
        return;
    }
    // A press on the open item closes its drop-down; any other press outside ends the menu.
    if (press) Finish(nullptr);
}

// The item of the tree under root whose shortcut sc is, leaving disabled items and what
// lies under them out; null when none.
TMenuItem* FindShortCut(TMenuItem* root, TShortCut sc) {
    for (int i = 0; i < root->Count(); i++) {
        TMenuItem* item = root->Items(i);
        if (!item->Enabled()) continue;
        if (item->ShortCut() == sc) return item;
        if (TMenuItem* found = FindShortCut(item, sc)) return found;
    }
    return nullptr;
}

} // namespace

TMainMenu::TMainMenu(TComponent* owner) : TMenu(owner), bar_(std::make_unique<MenuBar>(this)) {}

TMainMenu::~TMainMenu() {
    if (g_session && g_session->menu == this) {
        g_session->menu_gone = true;
        g_session->Finish(nullptr);
    }
    if (bar_->form) bar_->form->SetMenu(nullptr);
    bar_.reset();
}

TCustomForm* TMainMenu::Form() const {
    return bar_ ? bar_->form : nullptr;
}

TBitmap* TMainMenu::GetBarImage(bool from_screen) {
    auto* image = new TBitmap;
    QWidget* w = bar_->widget;
    if (from_screen && w && w->isVisible() &&
        QGuiApplication::platformName() == QLatin1String("xcb")) {
        QImage shot =
            w->screen()->grabWindow(w->window()->winId(), 0, 0, w->width(), w->height()).toImage();
        if (!shot.isNull()) {
            image->SetImage(shot);
            return image;
        }
    }
    if (bar_->form) {
        bar_->Render(image);
    } else {
        image->SetSize(1, 1);
    }
    return image;
}

void TMainMenu::ItemChanged(TMenuItem*, bool) {
    if (!bar_) return; // the menu is being destroyed
    if (bar_->measuring) return;
    bar_->dirty = true;
    if (bar_->form) bar_->form->MenuBarChanged();
    if (g_session && g_session->menu == this && !g_session->closing)
        for (MenuWindow* w : g_session->chain)
            w->Rebuild();
}

int TMainMenu::BarHeight() {
    return bar_ ? bar_->Height() : 0;
}

void TMainMenu::Attach(TCustomForm* form) {
    if (bar_->form != form) {
        bar_->form = form;
        bar_->dirty = true;
    }
    bar_->MakeWidget();
}

void TMainMenu::Detach() {
    if (g_session && g_session == bar_->session) {
        g_session->menu_gone = true;
        g_session->Finish(nullptr);
    }
    // A fresh bar: no widget, no state.
    bar_ = std::make_unique<MenuBar>(this);
}

void TMainMenu::PlaceBar() {
    bar_->Place();
}

void TMainMenu::Remeasure() {
    bar_->dirty = true;
    if (bar_->form) bar_->form->MenuBarChanged();
}

bool TMainMenu::FormKey(TMessage& message) {
    MenuBar& bar = *bar_;
    if (!bar.form || g_session) return false;
    const bool down = message.Msg == WM_KEYDOWN || message.Msg == WM_SYSKEYDOWN;
    const bool up = message.Msg == WM_KEYUP || message.Msg == WM_SYSKEYUP;
    const WORD key = static_cast<WORD>(message.WParam);
    if ((!down && !up) || key == 0) return false;
    const TShiftState shift = KeyboardShiftState();
    if (up) {
        if (key != VK_MENU || !bar.alt_alone) return false;
        bar.alt_alone = false;
        bar.Ensure();
        if (bar.Count() == 0) return false;
        bar.EnterKeyboard(0);
        return true;
    }
    if (key == VK_MENU) {
        bar.alt_alone = true;
        return false;
    }
    bar.alt_alone = false;
    if (key == VK_SHIFT || key == VK_CONTROL) return false;
    if (TMenuItem* item = FindShortCut(Items(), ShortCut(key, shift))) {
        item->Click();
        return true;
    }
    const TShiftState mods = shift & (ssShift | ssCtrl | ssAlt);
    if (key == VK_F1 + 9 && mods == 0) {
        bar.Ensure();
        if (bar.Count() == 0) return false;
        bar.EnterKeyboard(0);
        return true;
    }
    if ((mods & ssAlt) && !(mods & ssCtrl) && std::isalnum(key)) {
        bar.Ensure();
        int i = bar.AcceleratorIndex(std::tolower(key));
        if (i < 0) return false;
        bar.ActivateSoon(i, true);
        return true;
    }
    return false;
}

BOOL EndMenu() {
    if (!g_session || g_session->closing) return FALSE;
    g_session->Finish(nullptr);
    return TRUE;
}

BOOL GetMenuItemRect(HWND window, HMENU menu, UINT index, LPRECT rect) {
    if (!menu || !rect) return FALSE;
    for (MenuWindow* w : g_session ? g_session->chain : std::vector<MenuWindow*>()) {
        if (w->ParentItem() != menu->item) continue;
        const auto& boxes = w->Layout().boxes;
        if (index >= boxes.size()) return FALSE;
        const TRect& r = boxes[index].rect;
        QPoint at = w->mapToGlobal(QPoint(r.Left, r.Top));
        *rect = RECT{at.x(), at.y(), at.x() + r.Width(), at.y() + r.Height()};
        return TRUE;
    }
    // A menu bar's item.
    auto* main = dynamic_cast<TMainMenu*>(menu->item->GetParentMenu());
    if (!main || main->Items() != menu->item) return FALSE;
    TCustomForm* form = main->Form();
    if (!form || !form->HandleAllocated()) return FALSE;
    if (window && window != form->Handle()) return FALSE;
    MenuBar* bar = main->Bar();
    if (bar->measuring) return FALSE;
    bar->Ensure();
    if (index >= bar->layout.boxes.size()) return FALSE;
    const TRect& r = bar->layout.boxes[index].rect;
    QPoint o = bar->Origin();
    *rect = RECT{o.x() + r.Left, o.y() + r.Top, o.x() + r.Right, o.y() + r.Bottom};
    return TRUE;
}

bool IsMenuPaintedOnScreen(HMENU menu) {
    if (!menu) return false;
    for (MenuWindow* w : g_session ? g_session->chain : std::vector<MenuWindow*>())
        if (w->ParentItem() == menu->item) return w->Painted();
    return false;
}

BOOL DrawMenuBar(HWND window) {
    for (int i = 0; i < Screen->FormCount(); i++) {
        TCustomForm* form = Screen->Forms(i);
        if (!form->HandleAllocated() || form->Handle() != window) continue;
        if (!form->Menu()) return FALSE;
        form->Menu()->Remeasure();
        return TRUE;
    }
    return FALSE;
}

TMenuItem* AddNamedMenuItem(TComponent* owner, TMenuItem* parent, const char* name,
                            TNotifyEvent click) {
    auto* item = new TMenuItem(owner);
    item->Name = name;
    item->OnClick = click;
    parent->Add(item);
    return item;
}
