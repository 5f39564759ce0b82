// Tests of a form's menu bar (TMainMenu), offscreen: the client area below the bar, the bar
// items' rectangles in rows, drop-downs opened and chosen with the mouse and the keyboard (Qt
// events sent where Qt would deliver them), the items' shortcuts as keys of the form, owner
// drawing of the bar, DrawMenuBar.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/application.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus_testing.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/stdctrls.h"
#include "platform/win/input.h"
#include "platform/win/wndmgr.h"

namespace {

using menus_testing::AddItem;
using menus_testing::Clicks;

// Owner-drawn bar items of a set size each, drawn in one colour per state.
struct FixedBar : TObject {
    std::vector<int> widths;
    int height = 20;
    std::vector<std::pair<std::string, TOwnerDrawState>> drawn;
    void Measure(TObject* sender, TCanvas*, int& w, int& h) {
        auto* item = static_cast<TMenuItem*>(sender);
        int i = item->Parent()->IndexOf(item);
        w = i < static_cast<int>(widths.size()) ? widths[static_cast<size_t>(i)] : 40;
        h = height;
    }
    void Draw(TObject* sender, TCanvas* canvas, const TRect& r, TOwnerDrawState state) {
        drawn.emplace_back(static_cast<TMenuItem*>(sender)->Caption().c_str(), state);
        canvas->Brush()->SetColor((state & odSelected)   ? clRed
                                  : (state & odHotLight) ? clLime
                                                         : clBlue);
        canvas->FillRect(r);
    }
    void Install(TMainMenu& menu) {
        menu.SetOwnerDraw(true);
        for (int i = 0; i < menu.Items()->Count(); i++) {
            menu.Items()->Items(i)->OnMeasureItem = TMenuMeasureItemEvent(this, &FixedBar::Measure);
            menu.Items()->Items(i)->OnAdvancedDrawItem =
                TAdvancedMenuDrawItemEvent(this, &FixedBar::Draw);
        }
        DrawMenuBar(menu.Form()->Handle());
    }
};

// A form with "&File" (Open, Save with Ctrl+S), "&Edit" (Copy, Paste) and "&Help" (a bar item
// without subitems) and a panel at 10, 10.
struct BarForm {
    Clicks clicks;
    TForm form{nullptr};
    TMainMenu* menu = new TMainMenu(&form);
    TPanel* panel = new TPanel(&form);
    TMenuItem *file, *open, *save, *edit, *copy, *paste, *help;
    BarForm() {
        form.SetBounds(100, 80, 400, 300);
        panel->SetParent(&form);
        panel->SetBounds(10, 10, 100, 50);
        file = AddItem(menu->Items(), "&File");
        open = AddItem(file, "&Open", &clicks);
        save = AddItem(file, "&Save", &clicks);
        save->SetShortCut(ShortCut('S', ssCtrl));
        edit = AddItem(menu->Items(), "&Edit");
        copy = AddItem(edit, "&Copy", &clicks);
        paste = AddItem(edit, "&Paste", &clicks);
        help = AddItem(menu->Items(), "&Help", &clicks);
    }
    RECT ItemRect(int i) {
        RECT r{};
        EXPECT_TRUE(GetMenuItemRect(form.Handle(), menu->Handle(), static_cast<UINT>(i), &r));
        return r;
    }
    QPoint ItemCentre(int i) {
        RECT r = ItemRect(i);
        return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
};

QWidget* OpenMenu() {
    return QApplication::activePopupWidget();
}

// Where Qt delivers a key: the keyboard grabber, else the open menu, else the focus widget.
QWidget* KeyTarget(QWidget* fallback) {
    if (QWidget* w = QWidget::keyboardGrabber()) return w;
    if (QWidget* w = OpenMenu()) return w;
    if (QWidget* w = QApplication::focusWidget()) return w;
    return fallback;
}

void SendKey(QWidget* fallback, QEvent::Type type, int key, Qt::KeyboardModifiers mods,
             const QString& text = QString()) {
    QKeyEvent e(type, key, mods, text);
    QCoreApplication::sendEvent(KeyTarget(fallback), &e);
}

void Tap(QWidget* fallback, int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
         const QString& text = QString()) {
    SendKey(fallback, QEvent::KeyPress, key, mods, text);
    SendKey(fallback, QEvent::KeyRelease, key, mods, text);
}

// A mouse event at a screen point: to the open menu when one is open (it has the mouse), else
// to the widget of the form under the point.
void SendMouse(TForm& form, QEvent::Type type, QPoint global, Qt::MouseButton button) {
    QWidget* w = OpenMenu();
    if (!w) w = QWidget::mouseGrabber();
    if (!w) {
        QWidget* top = form.Widget();
        QWidget* child = top->childAt(top->mapFromGlobal(global));
        w = child ? child : top;
    }
    QMouseEvent e(type, QPointF(w->mapFromGlobal(global)), QPointF(global), button,
                  type == QEvent::MouseButtonPress ? button : Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

void ClickAt(TForm& form, QPoint global) {
    SendMouse(form, QEvent::MouseMove, global, Qt::NoButton);
    SendMouse(form, QEvent::MouseButtonPress, global, Qt::LeftButton);
    SendMouse(form, QEvent::MouseButtonRelease, global, Qt::LeftButton);
}

// Runs the loop until done or until ten seconds have passed (a loaded machine may keep the
// process waiting for a while).
void LoopUntil(std::function<bool()> done) {
    bool timed_out = false;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [&] { timed_out = true; });
    limit.start(10000);
    Application->LoopUntil([&] { return timed_out || done(); });
}

// Runs steps one after the other, each from the loop once the previous one's effects (a
// drop-down opening) have happened; fails when a menu is still open at the end.
// A key or click opens a drop-down through a posted call, so the next step waits for the
// calls a step posted (and those they post in turn) before its short timer starts: a timer
// started at once could fire first when the process was kept waiting for longer than its
// interval, and a step meant for the open drop-down would find none, leaving the drop-down's
// loop open for good.
void Steps(std::vector<std::function<void()>> steps) {
    size_t next = 0;
    bool done = false;
    std::function<void()> run;
    std::function<void(int)> after_posted = [&](int hops) {
        if (hops == 0)
            QTimer::singleShot(5, run);
        else
            QTimer::singleShot(0, [&after_posted, hops] { after_posted(hops - 1); });
    };
    run = [&] {
        if (next == steps.size()) {
            done = true;
            return;
        }
        steps[next++]();
        after_posted(4);
    };
    QTimer::singleShot(0, run);
    LoopUntil([&] { return done && !OpenMenu(); });
    EXPECT_TRUE(done);
    EXPECT_EQ(OpenMenu(), nullptr);
    if (OpenMenu()) EndMenu();
}

TEST(MenuBar, TheClientAreaStartsBelowTheBar) {
    qm::ScreenLayout layout = qm::GetScreenLayout();
    layout.frame_left = layout.frame_right = layout.frame_bottom = 4;
    layout.frame_top = 24;
    qm::SetScreenLayout(layout);
    struct Resizes : TObject {
        int count = 0;
        void On(TObject*) { count++; }
    } resizes;
    {
        TForm form(nullptr);
        form.SetBounds(100, 80, 400, 300);
        auto* panel = new TPanel(&form);
        panel->SetParent(&form);
        panel->SetBounds(10, 10, 100, 50);
        form.Show();
        form.OnResize = TNotifyEvent(&resizes, &Resizes::On);
        ASSERT_EQ(form.ClientHeight(), 300 - 28);
        ASSERT_EQ(form.ClientOrigin().y, 80 + 24);

        TMainMenu menu(&form);
        AddItem(menu.Items(), "&File");
        form.SetMenu(&menu);
        EXPECT_EQ(menu.Form(), &form);
        TBitmap scratch;
        scratch.SetSize(1, 1);
        const int bar = scratch.Canvas()->TextHeight("Wg") + 6; // the default item height
        EXPECT_EQ(form.Width(), 400);
        EXPECT_EQ(form.Height(), 300);
        EXPECT_EQ(form.ClientWidth(), 392);
        EXPECT_EQ(form.ClientHeight(), 300 - 28 - bar);
        EXPECT_EQ(form.ClientOrigin().x, 104);
        EXPECT_EQ(form.ClientOrigin().y, 104 + bar);
        EXPECT_EQ(resizes.count, 1);
        // The panel keeps its client position; on the screen it moved down with the client.
        EXPECT_EQ(panel->Top(), 10);
        EXPECT_EQ(panel->ClientOrigin().y, 104 + bar + 10);
        EXPECT_EQ(panel->Widget()->geometry(), QRect(10, 10 + bar, 100, 50));
        RECT client{};
        ASSERT_TRUE(GetClientRect(form.Handle(), &client));
        EXPECT_EQ(client.bottom, form.ClientHeight());
        std::unique_ptr<TBitmap> image(form.GetFormImage());
        EXPECT_EQ(image->Height(), form.ClientHeight());
        // The first bar item lies just above the client area.
        RECT item{};
        ASSERT_TRUE(GetMenuItemRect(form.Handle(), menu.Handle(), 0, &item));
        EXPECT_EQ(item.top, 104);
        EXPECT_EQ(item.bottom, 104 + bar);
        EXPECT_EQ(item.left, 104);

        // Aligned children share the smaller client area.
        auto* bottom = new TPanel(&form);
        bottom->SetParent(&form);
        bottom->SetHeight(30);
        bottom->SetAlign(alBottom);
        EXPECT_EQ(bottom->Top(), form.ClientHeight() - 30);

        // A menu without visible items takes no room; taking the menu away gives it all back.
        menu.Items()->Items(0)->SetVisible(false);
        EXPECT_EQ(form.ClientHeight(), 300 - 28);
        menu.Items()->Items(0)->SetVisible(true);
        EXPECT_EQ(form.ClientHeight(), 300 - 28 - bar);
        form.SetMenu(nullptr);
        EXPECT_EQ(menu.Form(), nullptr);
        EXPECT_EQ(form.ClientHeight(), 300 - 28);
        EXPECT_EQ(panel->Widget()->geometry(), QRect(10, 10, 100, 50));
        EXPECT_EQ(bottom->Top(), 300 - 28 - 30);
        EXPECT_FALSE(GetMenuItemRect(form.Handle(), menu.Handle(), 0, &item));
    }
    qm::ResetScreenLayout();
}

TEST(MenuBar, ItemsGoInRowsThatFitTheClientWidth) {
    struct Case {
        const char* name;
        std::vector<int> widths;        // measured
        std::vector<TMenuBreak> breaks; // per item
        std::vector<TRect> rects;       // bar coordinates: 8 added to each width
        int height;
    };
    const std::vector<Case> cases = {
        {"one row",
         {52, 72, 32},
         {mbNone, mbNone, mbNone},
         {TRect(0, 0, 60, 20), TRect(60, 0, 140, 20), TRect(140, 0, 180, 20)},
         20},
        {"the third wraps",
         {112, 112, 112},
         {mbNone, mbNone, mbNone},
         {TRect(0, 0, 120, 20), TRect(120, 0, 240, 20), TRect(0, 20, 120, 40)},
         40},
        {"a break starts a row",
         {52, 52, 52},
         {mbNone, mbBreak, mbNone},
         {TRect(0, 0, 60, 20), TRect(0, 20, 60, 40), TRect(60, 20, 120, 40)},
         40},
        {"wider than the bar alone",
         {400, 52},
         {mbNone, mbNone},
         {TRect(0, 0, 408, 20), TRect(0, 20, 60, 40)},
         40},
    };
    for (const Case& c : cases) {
        TForm form(nullptr);
        form.SetBounds(0, 0, 300, 200);
        TMainMenu menu(&form);
        for (size_t i = 0; i < c.widths.size(); i++)
            AddItem(menu.Items(), ("Item" + std::to_string(i)).c_str())->SetBreak(c.breaks[i]);
        form.SetMenu(&menu);
        FixedBar bar;
        bar.widths = c.widths;
        bar.Install(menu);
        ASSERT_EQ(menu.BarHeight(), c.height) << c.name;
        EXPECT_EQ(form.ClientHeight(), 200 - c.height) << c.name;
        TPoint o = form.ClientOrigin();
        for (size_t i = 0; i < c.rects.size(); i++) {
            RECT r{};
            ASSERT_TRUE(GetMenuItemRect(form.Handle(), menu.Handle(), static_cast<UINT>(i), &r));
            EXPECT_EQ(r.left - o.x, c.rects[i].Left) << c.name << " " << i;
            EXPECT_EQ(r.top - (o.y - c.height), c.rects[i].Top) << c.name << " " << i;
            EXPECT_EQ(r.right - o.x, c.rects[i].Right) << c.name << " " << i;
            EXPECT_EQ(r.bottom - (o.y - c.height), c.rects[i].Bottom) << c.name << " " << i;
        }
        RECT none{};
        EXPECT_FALSE(GetMenuItemRect(form.Handle(), menu.Handle(),
                                     static_cast<UINT>(c.rects.size()), &none));
        // Another window's handle does not read this bar.
        TForm other(nullptr);
        EXPECT_FALSE(GetMenuItemRect(other.Handle(), menu.Handle(), 0, &none));
    }
}

TEST(MenuBar, AWiderFormTakesTheItemsBackIntoOneRow) {
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 200);
    TMainMenu menu(&form);
    for (int i = 0; i < 3; i++)
        AddItem(menu.Items(), "Item");
    form.SetMenu(&menu);
    form.Show();
    FixedBar bar;
    bar.widths = {112, 112, 112};
    bar.Install(menu);
    EXPECT_EQ(menu.BarHeight(), 40);
    form.SetWidth(500);
    EXPECT_EQ(menu.BarHeight(), 20);
    qm::ScreenLayout s = qm::GetScreenLayout();
    EXPECT_EQ(form.ClientHeight(), 200 - s.frame_top - s.frame_bottom - 20);
}

TEST(MenuBar, DrawMenuBarMeasuresTheItemsAgain) {
    TForm plain(nullptr);
    EXPECT_FALSE(DrawMenuBar(plain.Handle()));
    EXPECT_FALSE(DrawMenuBar(nullptr));
    BarForm f;
    f.form.SetMenu(f.menu);
    FixedBar bar;
    bar.Install(*f.menu);
    EXPECT_EQ(f.menu->BarHeight(), 20);
    bar.height = 30;
    EXPECT_EQ(f.menu->BarHeight(), 20); // measured when asked to
    EXPECT_TRUE(DrawMenuBar(f.form.Handle()));
    EXPECT_EQ(f.menu->BarHeight(), 30);
    EXPECT_EQ(f.form.ClientHeight(),
              300 - qm::GetScreenLayout().frame_top - qm::GetScreenLayout().frame_bottom - 30);
}

TEST(MenuBar, TheMouseOpensADropDownAndAClickChoosesOnce) {
    BarForm f;
    f.form.SetMenu(f.menu);
    f.form.Show();
    QPoint file = f.ItemCentre(0), edit = f.ItemCentre(1);
    std::vector<std::string> seen_open;
    Steps({
        [&] { ClickAt(f.form, file); },
        [&] {
            ASSERT_NE(OpenMenu(), nullptr);
            // The drop-down lies below its bar item.
            RECT bar_item = f.ItemRect(0), first{};
            ASSERT_TRUE(GetMenuItemRect(nullptr, f.file->Handle(), 0, &first));
            EXPECT_GE(first.top, bar_item.bottom);
            EXPECT_LE(first.top, bar_item.bottom + 4);
            EXPECT_TRUE(f.clicks.log.empty());
            // Onto the next bar item: its drop-down takes the place of the first.
            SendMouse(f.form, QEvent::MouseMove, edit, Qt::NoButton);
        },
        [&] {
            RECT first{};
            EXPECT_FALSE(GetMenuItemRect(nullptr, f.file->Handle(), 0, &first));
            ASSERT_TRUE(GetMenuItemRect(nullptr, f.edit->Handle(), 1, &first));
            QPoint paste((first.left + first.right) / 2, (first.top + first.bottom) / 2);
            ClickAt(f.form, paste);
        },
    });
    EXPECT_EQ(f.clicks.log, std::vector<std::string>{"&Paste"});

    // A second click on the open item closes its drop-down; nothing is chosen.
    f.clicks.log.clear();
    Steps({
        [&] { ClickAt(f.form, file); },
        [&] {
            ASSERT_NE(OpenMenu(), nullptr);
            ClickAt(f.form, file);
        },
    });
    EXPECT_TRUE(f.clicks.log.empty());

    // A bar item without subitems is chosen by its click.
    Steps({[&] { ClickAt(f.form, f.ItemCentre(2)); }});
    LoopUntil([&] { return !f.clicks.log.empty(); });
    EXPECT_EQ(f.clicks.log, std::vector<std::string>{"&Help"});

    // A disabled bar item opens nothing.
    f.clicks.log.clear();
    f.edit->SetEnabled(false);
    bool opened = false;
    Steps({[&] { ClickAt(f.form, edit); }, [&] { opened = OpenMenu() != nullptr; }});
    EXPECT_FALSE(opened);
}

TEST(MenuBar, KeysOpenTheDropDownsAndChooseOnce) {
    struct Case {
        const char* name;
        std::function<void(QWidget*)> keys;
        std::vector<std::string> clicked;
    };
    const std::vector<Case> cases = {
        {"alt alone, down, enter",
         [](QWidget* w) {
             SendKey(w, QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
             SendKey(w, QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
             Tap(w, Qt::Key_Down);
         },
         {"&Open"}},
        {"f10, right, enter opens the second",
         [](QWidget* w) {
             Tap(w, Qt::Key_F10);
             Tap(w, Qt::Key_Right);
             Tap(w, Qt::Key_Return);
         },
         {"&Copy"}},
        {"alt with a letter",
         [](QWidget* w) {
             SendKey(w, QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
             SendKey(w, QEvent::KeyPress, Qt::Key_E, Qt::AltModifier, "e");
             SendKey(w, QEvent::KeyRelease, Qt::Key_E, Qt::AltModifier, "e");
             SendKey(w, QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
         },
         {"&Copy"}},
        {"the bar's letter",
         [](QWidget* w) { Tap(w, Qt::Key_F10), Tap(w, Qt::Key_F, {}, "f"); },
         {"&Open"}},
        {"enter on a bar item without subitems",
         [](QWidget* w) { Tap(w, Qt::Key_F10), Tap(w, Qt::Key_Left), Tap(w, Qt::Key_Return); },
         {"&Help"}},
        {"escape leaves the bar",
         [](QWidget* w) { Tap(w, Qt::Key_F10), Tap(w, Qt::Key_Escape); },
         {}},
    };
    for (const Case& c : cases) {
        BarForm f;
        f.form.SetMenu(f.menu);
        f.form.Show();
        QWidget* w = f.form.Widget();
        Steps({[&] { c.keys(w); },
               [&] {
                   // In the drop-down now (with its first item selected): Enter chooses.
                   if (OpenMenu()) Tap(w, Qt::Key_Return);
               }});
        LoopUntil([&] { return f.clicks.log.size() >= c.clicked.size(); });
        EXPECT_EQ(f.clicks.log, c.clicked) << c.name;
        EXPECT_EQ(QWidget::keyboardGrabber(), nullptr) << c.name;
    }
}

TEST(MenuBar, HidingTheFormEndsTheBarsHoldOnTheKeyboardAndMouse) {
    BarForm f;
    f.form.SetMenu(f.menu);
    f.form.Show();
    QWidget* w = f.form.Widget();
    Tap(w, Qt::Key_F10);
    ASSERT_NE(QWidget::keyboardGrabber(), nullptr);
    ASSERT_NE(QWidget::mouseGrabber(), nullptr);
    f.form.Hide();
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    // Shown again, the bar is out of its keyboard mode: Return chooses nothing.
    f.form.Show();
    Tap(w, Qt::Key_Return);
    Steps({[] {}});
    EXPECT_TRUE(f.clicks.log.empty());
}

TEST(MenuBar, LeftAndRightMoveBetweenDropDownsAndEscapeGoesBackToTheBar) {
    BarForm f;
    f.form.SetMenu(f.menu);
    f.form.Show();
    QWidget* w = f.form.Widget();
    RECT r{};
    Steps({
        [&] { Tap(w, Qt::Key_F10), Tap(w, Qt::Key_Down); },
        [&] {
            EXPECT_TRUE(GetMenuItemRect(nullptr, f.file->Handle(), 0, &r));
            Tap(w, Qt::Key_Right); // Open has no sub-menu: on to Edit's drop-down
        },
        [&] {
            EXPECT_FALSE(GetMenuItemRect(nullptr, f.file->Handle(), 0, &r));
            EXPECT_TRUE(GetMenuItemRect(nullptr, f.edit->Handle(), 0, &r));
            Tap(w, Qt::Key_Right); // Help opens nothing: round to File
        },
        [&] {
            EXPECT_TRUE(GetMenuItemRect(nullptr, f.file->Handle(), 0, &r));
            Tap(w, Qt::Key_Left); // back round to Edit
        },
        [&] {
            EXPECT_TRUE(GetMenuItemRect(nullptr, f.edit->Handle(), 0, &r));
            Tap(w, Qt::Key_Escape); // back on the bar, Edit selected
        },
        [&] {
            EXPECT_EQ(OpenMenu(), nullptr);
            EXPECT_NE(QWidget::keyboardGrabber(), nullptr);
            Tap(w, Qt::Key_Down); // opens Edit's again, Copy selected
        },
        [&] { Tap(w, Qt::Key_Down), Tap(w, Qt::Key_Return); },
    });
    LoopUntil([&] { return !f.clicks.log.empty(); });
    EXPECT_EQ(f.clicks.log, std::vector<std::string>{"&Paste"});
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
}

TEST(MenuBar, AShortcutRunsItsItemOnceBeforeAnythingElseSeesTheKey) {
    struct Keys : TObject {
        std::vector<WORD> seen;
        void Down(TObject*, WORD& key, TShiftState) { seen.push_back(key); }
    } keys;
    BarForm f;
    f.form.SetMenu(f.menu);
    f.form.KeyPreview = true;
    f.form.OnKeyDown = TKeyEvent(&keys, &Keys::Down);
    auto* edit = new TEdit(&f.form);
    edit->SetParent(&f.form);
    edit->SetBounds(10, 80, 100, 24);
    f.form.Show();
    edit->SetFocus();
    QWidget* w = edit->Widget();
    f.paste->SetShortCut(ShortCut(VK_F1 + 4, 0)); // F5
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers mods;
        std::vector<std::string> clicked;
        std::vector<WORD> seen; // by the form's OnKeyDown
    };
    const std::vector<Case> cases = {
        {"ctrl+s", Qt::Key_S, Qt::ControlModifier, {"&Save"}, {VK_CONTROL}},
        {"f5 in a sub-menu", Qt::Key_F5, Qt::NoModifier, {"&Paste"}, {}},
        {"s alone is no shortcut", Qt::Key_S, Qt::NoModifier, {}, {'S'}},
        {"shift+ctrl+s neither",
         Qt::Key_S,
         Qt::ControlModifier | Qt::ShiftModifier,
         {},
         {VK_CONTROL, 'S'}},
    };
    for (const Case& c : cases) {
        f.clicks.log.clear();
        keys.seen.clear();
        if (c.mods & Qt::ControlModifier) {
            QKeyEvent ctrl(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
            QCoreApplication::sendEvent(w, &ctrl);
        }
        QKeyEvent down(QEvent::KeyPress, c.key, c.mods);
        QCoreApplication::sendEvent(w, &down);
        EXPECT_EQ(f.clicks.log, c.clicked) << c.name;
        EXPECT_EQ(keys.seen, c.seen) << c.name;
    }
    // A disabled item's shortcut, or one under a disabled item, does nothing.
    f.clicks.log.clear();
    f.save->SetEnabled(false);
    f.edit->SetEnabled(false);
    for (int key : {Qt::Key_S, Qt::Key_F5}) {
        QKeyEvent down(QEvent::KeyPress, key,
                       key == Qt::Key_S ? Qt::ControlModifier : Qt::NoModifier);
        QCoreApplication::sendEvent(w, &down);
    }
    EXPECT_TRUE(f.clicks.log.empty());
    // Without the menu on the form its shortcuts are no keys of the form.
    f.save->SetEnabled(true);
    f.form.SetMenu(nullptr);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier);
    QCoreApplication::sendEvent(w, &down);
    EXPECT_TRUE(f.clicks.log.empty());
}

TEST(MenuBar, OwnerDrawingGetsEachItemsBoxAndState) {
    BarForm f;
    f.form.SetBounds(100, 80, 300, 200);
    f.form.SetMenu(f.menu);
    f.form.Show();
    FixedBar bar;
    bar.widths = {52, 72, 32};
    bar.Install(*f.menu);
    std::unique_ptr<TBitmap> image(f.menu->GetBarImage());
    ASSERT_EQ(image->Width(), f.form.ClientWidth());
    ASSERT_EQ(image->Height(), 20);
    // Each item's box in its colour, the rest of the bar in clMenu.
    struct Pixel {
        int x;
        TColor colour;
    };
    for (Pixel p : {Pixel{0, clBlue}, Pixel{59, clBlue}, Pixel{60, clBlue}, Pixel{179, clBlue},
                    Pixel{180, clMenu}, Pixel{image->Width() - 1, clMenu}})
        EXPECT_EQ(ColorToRGB(image->Canvas()->Pixel(p.x, 10)), ColorToRGB(p.colour)) << p.x;
    // Disabled and checked items say so.
    bar.drawn.clear();
    f.help->SetEnabled(false);
    f.edit->SetChecked(true);
    image.reset(f.menu->GetBarImage());
    ASSERT_EQ(bar.drawn.size(), 3u);
    EXPECT_EQ(bar.drawn[0].second, 0u);
    EXPECT_EQ(bar.drawn[1].second, static_cast<TOwnerDrawState>(odChecked));
    EXPECT_EQ(bar.drawn[2].second, static_cast<TOwnerDrawState>(odDisabled | odGrayed));
    f.help->SetEnabled(true);
    f.edit->SetChecked(false);

    // The mouse over an item: hot light; its drop-down open: selected.
    SendMouse(f.form, QEvent::MouseMove, f.ItemCentre(1), Qt::NoButton);
    image.reset(f.menu->GetBarImage());
    EXPECT_EQ(ColorToRGB(image->Canvas()->Pixel(100, 10)), ColorToRGB(clLime));
    EXPECT_EQ(ColorToRGB(image->Canvas()->Pixel(30, 10)), ColorToRGB(clBlue));
    TColor while_open = clNone;
    Steps({[&] { ClickAt(f.form, f.ItemCentre(1)); },
           [&] {
               std::unique_ptr<TBitmap> open(f.menu->GetBarImage());
               while_open = open->Canvas()->Pixel(100, 10);
               EndMenu();
           }});
    EXPECT_EQ(ColorToRGB(while_open), ColorToRGB(clRed));
}

TEST(MenuBar, TheDefaultDrawingWritesTheCaptions) {
    BarForm f;
    f.form.SetMenu(f.menu);
    f.form.Show();
    std::unique_ptr<TBitmap> image(f.menu->GetBarImage());
    RECT r = f.ItemRect(0);
    TPoint o = f.form.ClientOrigin();
    int bar = f.menu->BarHeight();
    int ink = 0;
    for (int y = 0; y < bar; y++)
        for (int x = r.left - o.x; x < r.right - o.x; x++)
            if (ColorToRGB(image->Canvas()->Pixel(x, y)) != ColorToRGB(clMenu)) ink++;
    EXPECT_GT(ink, 10); // "File" is written
    // Beyond the last item the bar is plain.
    RECT last = f.ItemRect(2);
    for (int x = last.right - o.x; x < image->Width(); x += 7)
        EXPECT_EQ(ColorToRGB(image->Canvas()->Pixel(x, bar / 2)), ColorToRGB(clMenu)) << x;
}

TEST(MenuBar, HandlersMayFreeTheFormOrTheMenu) {
    struct Freer : TObject {
        TForm* form = nullptr;
        TMainMenu* menu = nullptr;
        void FreeForm(TObject*) { delete form; }
        void FreeMenu(TObject*) { delete menu; }
    } freer;
    // From a drop-down's item: the menu.
    {
        auto* f = new BarForm;
        f->form.SetMenu(f->menu);
        f->form.Show();
        freer.menu = f->menu;
        f->copy->OnClick = TNotifyEvent(&freer, &Freer::FreeMenu);
        QWidget* w = f->form.Widget();
        Steps({[&] { Tap(w, Qt::Key_F10), Tap(w, Qt::Key_Right), Tap(w, Qt::Key_Down); },
               [&] { Tap(w, Qt::Key_Return); }});
        LoopUntil([&] { return f->form.Menu() == nullptr; });
        EXPECT_EQ(f->form.Menu(), nullptr);
        EXPECT_EQ(f->form.ClientHeight(),
                  300 - qm::GetScreenLayout().frame_top - qm::GetScreenLayout().frame_bottom);
        delete f;
    }
    // From a bar item's click and from a drop-down's item chosen with keys: the whole form.
    for (bool by_click : {false, true}) {
        auto* form = new TForm(nullptr);
        form->SetBounds(50, 50, 300, 200);
        auto* menu = new TMainMenu(form);
        TMenuItem* quit = AddItem(menu->Items(), "&Quit");
        if (!by_click) quit = AddItem(quit, "&Now");
        freer.form = form;
        quit->OnClick = TNotifyEvent(&freer, &Freer::FreeForm);
        form->SetMenu(menu);
        form->Show();
        bool gone = false;
        struct Watch : TComponent {
            using TComponent::TComponent;
            bool* gone = nullptr;
            ~Watch() override { *gone = true; }
        };
        (new Watch(form))->gone = &gone;
        if (by_click) {
            RECT r{};
            ASSERT_TRUE(GetMenuItemRect(form->Handle(), menu->Handle(), 0, &r));
            ClickAt(*form, QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        } else {
            QWidget* w = form->Widget();
            Steps({[&] { Tap(w, Qt::Key_F10), Tap(w, Qt::Key_Down); },
                   [&] { Tap(w, Qt::Key_Return); }});
        }
        LoopUntil([&] { return gone; });
        EXPECT_TRUE(gone) << by_click;
    }
}

TEST(MenuBar, AMenuIsTheBarOfOneFormAtATime) {
    TForm a(nullptr), b(nullptr);
    a.SetBounds(0, 0, 300, 200);
    b.SetBounds(0, 0, 300, 200);
    const int full = a.ClientHeight();
    TMainMenu menu(nullptr);
    AddItem(menu.Items(), "&File");
    a.SetMenu(&menu);
    EXPECT_LT(a.ClientHeight(), full);
    b.SetMenu(&menu);
    EXPECT_EQ(a.Menu(), nullptr);
    EXPECT_EQ(a.ClientHeight(), full);
    EXPECT_EQ(b.Menu(), &menu);
    EXPECT_EQ(menu.Form(), &b);
    EXPECT_LT(b.ClientHeight(), full);
}

} // namespace
