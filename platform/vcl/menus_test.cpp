// Tests of the class library's menus: the item tree, the pop-up layout in columns (sizes and
// pixels of the menu's image), and choosing items with keys and the mouse while Popup runs
// (Qt events sent to the open menu window, offscreen): each choice runs OnClick once, after the
// menu has closed, and a handler may free the menu.
#include "platform/vcl/menus.h"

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
#include "platform/vcl/forms.h"
#include "platform/vcl/menus_testing.h"
#include "platform/win/wndmgr.h"

namespace {

using menus_testing::AddItem;
using menus_testing::Clicks;

// Owner-drawn items of a fixed size.
struct FixedSize : TObject {
    int width = 100;
    int height = 20;
    // Overwriting both sizes makes the layout independent of caption and font, so the tests below
    // can expect exact pixels.
    void Measure(TObject*, TCanvas*, int& w, int& h) {
        w = width;
        h = height;
    }
};

// Null means that no menu is open, which the tests use as their sign that a menu has closed.
QWidget* OpenMenu() {
    return QApplication::activePopupWidget();
}

void Key(int key, const QString& text = QString()) {
    // The window is looked up again for each key, because the key before may have closed the menu.
    // A failed ASSERT returns from this helper only, so the remaining steps of the test still run.
    QWidget* w = OpenMenu();
    ASSERT_NE(w, nullptr);
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    // sendEvent returns after the event is handled, so the next key already meets the new
    // selection, and the event can live on the stack.
    QCoreApplication::sendEvent(w, &down);
}

void Mouse(QEvent::Type type, QPoint global, Qt::MouseButton button = Qt::NoButton) {
    QWidget* w = OpenMenu();
    ASSERT_NE(w, nullptr);
    // The last button argument is the set held down after the event: the pressed button for a
    // press, and none for a release or a move.
    QMouseEvent e(type, QPointF(w->mapFromGlobal(global)), QPointF(global), button,
                  type == QEvent::MouseButtonPress ? button : Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// The centre of visible item index of the open menu whose list is menu.
QPoint Centre(HMENU menu, int index) {
    RECT r{};
    // EXPECT rather than ASSERT, since ASSERT can only return from a void function. On failure r
    // stays zero or partly filled, and the test goes on with a meaningless point.
    EXPECT_TRUE(GetMenuItemRect(nullptr, menu, static_cast<UINT>(index), &r));
    return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// Runs Popup with the steps done from inside its loop; fails the test when the menu is still
// open after them.
void PopupWith(TPopupMenu& menu, std::function<void()> steps) {
    bool still_open = false;
    // Popup does not return until the menu closes, so the steps must be queued before the call;
    // the zero timer then fires inside its loop. The lambda holds references to this function's
    // locals, so the menu given must be one that opens and runs that loop.
    QTimer::singleShot(0, [&] {
        steps();
        if (OpenMenu()) {
            still_open = true;
            // Without this, steps that leave the menu open would hang the test in Popup instead of
            // failing it.
            EndMenu();
        }
    });
    menu.Popup(100, 100);
    // From here on menu must not be touched: a click handler may have freed it during Popup. Only
    // the local flag and the application's pop-up state are read.
    EXPECT_FALSE(still_open);
    EXPECT_EQ(OpenMenu(), nullptr);
}

// The visible positions are 0 Open, 1 separator, 2 Save and 3 Exit; the tests pass these to
// Centre. The separator records clicks too, so choosing it by mistake would show in the log as
// "-".
struct FourItems {
    TPopupMenu menu{nullptr};
    Clicks clicks;
    TMenuItem* open;
    TMenuItem* line;
    TMenuItem* save;
    TMenuItem* quit;
    FourItems() {
        open = AddItem(menu.Items(), "&Open", &clicks);
        line = AddItem(menu.Items(), "-", &clicks);
        save = AddItem(menu.Items(), "&Save", &clicks);
        quit = AddItem(menu.Items(), "E&xit", &clicks);
    }
};

TEST(Menus, KeysChooseOneItemAndItsClickRunsOnce) {
    struct Case {
        const char* name;
        std::function<void()> keys;
        std::vector<std::string> clicked;
    };
    // From no selection, Down goes to position 0 and a second Down passes the separator at 1 to
    // reach 2, while Up goes to 3. The accelerator chooses without Return. In the last case Return
    // must leave the menu open, or the Escape after it would find no window and fail.
    const std::vector<Case> cases = {
        {"down enter", [] { Key(Qt::Key_Down), Key(Qt::Key_Return); }, {"&Open"}},
        {"separator skipped",
         [] { Key(Qt::Key_Down), Key(Qt::Key_Down), Key(Qt::Key_Return); },
         {"&Save"}},
        {"up wraps to the last", [] { Key(Qt::Key_Up), Key(Qt::Key_Space); }, {"E&xit"}},
        {"accelerator", [] { Key(Qt::Key_X, "x"); }, {"E&xit"}},
        {"escape", [] { Key(Qt::Key_Down), Key(Qt::Key_Escape); }, {}},
        {"enter with nothing selected", [] { Key(Qt::Key_Return), Key(Qt::Key_Escape); }, {}},
    };
    for (const Case& c : cases) {
        // A new menu and log for each case, so that no click or selection carries over to the
        // next.
        FourItems m;
        PopupWith(m.menu, c.keys);
        EXPECT_EQ(m.clicks.log, c.clicked) << c.name;
    }
}

TEST(Menus, DisabledAndHiddenItemsAreNotChosen) {
    FourItems m;
    m.open->SetEnabled(false);
    m.save->SetVisible(false);
    PopupWith(m.menu, [] {
        Key(Qt::Key_Down), Key(Qt::Key_Return); // the disabled item: the menu stays open
        Key(Qt::Key_Down), Key(Qt::Key_Return); // the hidden one is passed over
    });
    // The first Down selects Open although it is disabled, and Return there does nothing. The
    // second Down passes both the separator and the hidden Save, so Exit is chosen.
    EXPECT_EQ(m.clicks.log, std::vector<std::string>{"E&xit"});
}

TEST(Menus, TheMouseChoosesOnReleaseOverAnItem) {
    FourItems m;
    HMENU list = m.menu.Handle();
    PopupWith(m.menu, [&] {
        Mouse(QEvent::MouseMove, Centre(list, 1)); // the separator: nothing
        // This release must not close the menu: the next Mouse call asserts that a window is still
        // open.
        Mouse(QEvent::MouseButtonRelease, Centre(list, 1), Qt::LeftButton);
        Mouse(QEvent::MouseMove, Centre(list, 2));
        // The right button chooses just as the left one does, and the press alone leaves the menu
        // open for the release.
        Mouse(QEvent::MouseButtonPress, Centre(list, 2), Qt::RightButton);
        Mouse(QEvent::MouseButtonRelease, Centre(list, 2), Qt::RightButton);
    });
    EXPECT_EQ(m.clicks.log, std::vector<std::string>{"&Save"});

    FourItems outside;
    // The menu opens at (100, 100), so (5, 5) lies outside it; the press alone closes it with
    // nothing chosen.
    PopupWith(outside.menu, [] { Mouse(QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton); });
    EXPECT_TRUE(outside.clicks.log.empty());
}

TEST(Menus, SubMenusOpenWithRightAndWithTheMouse) {
    FourItems m;
    TMenuItem* sub1 = AddItem(m.save, "Copy", &m.clicks);
    AddItem(m.save, "Move", &m.clicks);
    // With no handler on Save itself, the log can hold only choices made in the sub-menu.
    m.save->OnClick = nullptr;
    HMENU sub = m.save->Handle();
    PopupWith(m.menu, [] {
        Key(Qt::Key_Down), Key(Qt::Key_Down), Key(Qt::Key_Right); // opens, selects "Copy"
        Key(Qt::Key_Down), Key(Qt::Key_Return);
    });
    EXPECT_EQ(m.clicks.log, std::vector<std::string>{"Move"});

    m.clicks.log.clear();
    HMENU list = m.menu.Handle();
    PopupWith(m.menu, [&] {
        // Hovering over Save is enough to open its sub-menu. The next line depends on that, since
        // an item's rectangle can be had only while its list is shown.
        Mouse(QEvent::MouseMove, Centre(list, 2));
        Mouse(QEvent::MouseMove, Centre(sub, 0));
        Key(Qt::Key_Left); // closes the sub-menu only
        EXPECT_NE(OpenMenu(), nullptr);
        RECT r{};
        // The sub-menu's rectangle is gone while a window is still open, which together show that
        // Left closed one level only.
        EXPECT_FALSE(GetMenuItemRect(nullptr, sub, 0, &r));
        Mouse(QEvent::MouseMove, Centre(list, 2));
        // A release with no press before it chooses the item, as when the button is pressed
        // elsewhere and let go here.
        Mouse(QEvent::MouseButtonRelease, Centre(sub, 0), Qt::LeftButton);
    });
    EXPECT_EQ(m.clicks.log, std::vector<std::string>{"Copy"});
    (void)sub1;
}

// A click handler that frees the menu whose item it runs for.
struct Freer : TObject {
    std::unique_ptr<TPopupMenu> menu;
    int clicks = 0;
    // reset destroys the menu while its item's click is still running, so nothing after it may use
    // the sender or the menu. The count lives in the Freer, which outlives both.
    void Click(TObject*) {
        clicks++;
        menu.reset();
    }
};

TEST(Menus, AClickHandlerMayFreeItsMenu) {
    Freer f;
    f.menu = std::make_unique<TPopupMenu>(nullptr);
    auto* item = new TMenuItem(f.menu.get());
    item->SetCaption("Go");
    item->OnClick = TNotifyEvent(&f, &Freer::Click);
    f.menu->Items()->Add(item);
    // A plain pointer, because f.menu becomes null during Popup.
    TPopupMenu* menu = f.menu.get();
    PopupWith(*menu, [] { Key(Qt::Key_Down), Key(Qt::Key_Return); });
    EXPECT_EQ(f.clicks, 1);
    EXPECT_EQ(f.menu, nullptr);
}

TEST(Menus, AnEmptyMenuShowsNothing) {
    TPopupMenu menu(nullptr);
    // Called without PopupWith, as no loop should run: Popup has to return by itself, or the test
    // would hang here.
    menu.Popup(10, 10);
    EXPECT_EQ(OpenMenu(), nullptr);
    // A menu whose only item is hidden counts as empty too.
    AddItem(menu.Items(), "hidden", nullptr)->SetVisible(false);
    menu.Popup(10, 10);
    EXPECT_EQ(OpenMenu(), nullptr);
    EXPECT_FALSE(EndMenu());
}

TEST(Menus, ColumnsAndSizesOfOwnerDrawnItems) {
    // Items measured 100 by 20 inside a 2-pixel frame; a break starts a column 4 pixels on.
    struct Case {
        std::vector<TMenuBreak> breaks;
        int width;
        int height;
    };
    // Width is 100 for each column, 4 for each gap and 4 for the frame; height is 20 for each row
    // of the tallest column plus 4. The fourth case makes columns of 1, 2 and 1 items: 300 + 8 + 4
    // = 312 wide and 40 + 4 = 44 high. Both kinds of break leave the same gap.
    const std::vector<Case> cases = {
        {{mbNone}, 104, 24},
        {{mbNone, mbNone, mbNone}, 104, 64},
        {{mbNone, mbNone, mbBarBreak}, 208, 44},
        {{mbNone, mbBreak, mbNone, mbBarBreak}, 312, 44},
        {{mbBarBreak, mbNone}, 104, 44}, // a break on the first item starts nothing
    };
    for (const Case& c : cases) {
        TPopupMenu menu(nullptr);
        menu.SetOwnerDraw(true);
        FixedSize size;
        for (TMenuBreak b : c.breaks) {
            TMenuItem* item = AddItem(menu.Items(), "x", nullptr);
            item->SetBreak(b);
            item->OnMeasureItem = TMenuMeasureItemEvent(&size, &FixedSize::Measure);
        }
        // The image is drawn without opening the menu, and the caller owns the bitmap.
        std::unique_ptr<TBitmap> image(menu.GetMenuImage());
        EXPECT_EQ(image->Width(), c.width) << c.breaks.size();
        EXPECT_EQ(image->Height(), c.height) << c.breaks.size();
    }
}

// Records the rectangles and states the drawing handler is given.
struct DrawLog : TObject {
    std::vector<TRect> rects;
    std::vector<TOwnerDrawState> states;
    void Draw(TObject*, TCanvas* canvas, const TRect& rect, TOwnerDrawState state) {
        rects.push_back(rect);
        states.push_back(state);
        // The fill colour repeats the selected state, so the pixel checks can tell that each
        // drawing reached the image at its own rectangle.
        canvas->Brush()->SetColor(state & odSelected ? clRed : clBlue);
        canvas->FillRect(rect);
    }
};

TEST(Menus, OwnerDrawingGetsEachItemsRectangleAndState) {
    TPopupMenu menu(nullptr);
    FixedSize size;
    DrawLog log;
    for (int i = 0; i < 3; i++) {
        TMenuItem* item = AddItem(menu.Items(), "x", nullptr);
        item->OnMeasureItem = TMenuMeasureItemEvent(&size, &FixedSize::Measure);
        item->OnAdvancedDrawItem = TAdvancedMenuDrawItemEvent(&log, &DrawLog::Draw);
    }
    menu.Items()->Items(1)->SetChecked(true);
    menu.Items()->Items(2)->SetEnabled(false);
    menu.Items()->Items(2)->SetBreak(mbBarBreak);

    // Without OwnerDraw the handlers are not used.
    std::unique_ptr<TBitmap> plain(menu.GetMenuImage());
    EXPECT_TRUE(log.rects.empty());

    menu.SetOwnerDraw(true);
    // The argument is the index of the item to draw as selected; only state 1 below carries
    // odSelected.
    std::unique_ptr<TBitmap> image(menu.GetMenuImage(1));
    ASSERT_EQ(log.rects.size(), 3u);
    EXPECT_EQ(log.rects[0], TRect(2, 2, 102, 22));
    EXPECT_EQ(log.rects[1], TRect(2, 22, 102, 42));
    // The second column starts after the frame, the first column and the gap: 2 + 100 + 4 = 106.
    EXPECT_EQ(log.rects[2], TRect(106, 2, 206, 22));
    EXPECT_EQ(log.states[0], 0u);
    EXPECT_EQ(log.states[1], odSelected | odChecked);
    EXPECT_EQ(log.states[2], odDisabled | odGrayed);
    EXPECT_EQ(image->Canvas()->Pixel(50, 10), clBlue);
    EXPECT_EQ(image->Canvas()->Pixel(50, 30), clRed);
    EXPECT_EQ(image->Canvas()->Pixel(150, 10), clBlue);
    // Below the short second column: the menu colour; the frame's outer light edge.
    EXPECT_EQ(image->Canvas()->Pixel(150, 30), ColorToRGB(clMenu));
    EXPECT_EQ(image->Canvas()->Pixel(0, 0), ColorToRGB(cl3DLight));
    // The bar between the columns is an etched line (dark, then light).
    EXPECT_EQ(image->Canvas()->Pixel(103, 20), ColorToRGB(clBtnShadow));
    // The gap covers x from 102 to 105, so the bar's two lines, at 103 and 104, stand in its
    // middle.
    EXPECT_EQ(image->Canvas()->Pixel(104, 20), ColorToRGB(clBtnHighlight));
}

TEST(Menus, DefaultDrawingShowsTheCheckMark) {
    TPopupMenu menu(nullptr);
    TMenuItem* item = AddItem(menu.Items(), "Checked item", nullptr);
    std::unique_ptr<TBitmap> off(menu.GetMenuImage());
    item->SetChecked(true);
    std::unique_ptr<TBitmap> on(menu.GetMenuImage());
    ASSERT_EQ(off->Width(), on->Width());
    int changed = 0, changed_outside_column = 0;
    for (int y = 0; y < on->Height(); y++)
        for (int x = 0; x < on->Width(); x++)
            if (on->Canvas()->Pixel(x, y) != off->Canvas()->Pixel(x, y)) {
                changed++;
                // The tick's column is 18 pixels wide after the 2-pixel frame, so a change at x =
                // 20 or beyond would mean that checking an item disturbs its text.
                if (x >= 2 + 18) changed_outside_column++;
            }
    EXPECT_GT(changed, 10);
    EXPECT_EQ(changed_outside_column, 0);
}

TEST(Menus, DefaultDrawingShowsTheItemsImageInPlaceOfTheTick) {
    TImageList images(nullptr);
    TBitmap red;
    red.SetSize(16, 16);
    red.Canvas()->Brush()->SetColor(clRed);
    red.Canvas()->FillRect(TRect(0, 0, 16, 16));
    ASSERT_EQ(images.AddMasked(&red, clNone), 0);
    TPopupMenu menu(nullptr);
    TMenuItem* item = AddItem(menu.Items(), "Image item", nullptr);
    item->SetChecked(true);
    item->SetImageIndex(0);
    // Without a list the checked item shows its tick; with one, the image.
    std::unique_ptr<TBitmap> ticked(menu.GetMenuImage());
    menu.SetImages(&images);
    EXPECT_EQ(item->GetImageList(), &images);
    std::unique_ptr<TBitmap> shown(menu.GetMenuImage());
    const int mid = shown->Height() / 2;
    // The 16-pixel image starts one pixel into the column and covers x from 3 to 18. Both ends are
    // checked, then the first pixel past it at 19.
    EXPECT_EQ(shown->Canvas()->Pixel(2 + 1, mid), clRed);
    EXPECT_EQ(shown->Canvas()->Pixel(2 + 16, mid), clRed);
    EXPECT_NE(shown->Canvas()->Pixel(2 + 17, mid), clRed);
    EXPECT_NE(ticked->Canvas()->Pixel(2 + 8, mid), clRed);
    // A change of the list shows at the next drawing: the image gone, the tick back.
    images.Clear();
    std::unique_ptr<TBitmap> cleared(menu.GetMenuImage());
    EXPECT_NE(cleared->Canvas()->Pixel(2 + 8, mid), clRed);
    menu.SetImages(nullptr);
    EXPECT_EQ(item->GetImageList(), nullptr);
}

TEST(Menus, TreeRulesAndRadioGroups) {
    TPopupMenu menu(nullptr);
    TMenuItem* a = AddItem(menu.Items(), "a", nullptr);
    TMenuItem* b = AddItem(menu.Items(), "b", nullptr);
    TMenuItem* c = AddItem(menu.Items(), "c", nullptr);
    EXPECT_EQ(a->GetParentMenu(), &menu);
    // Adding the root under its own child would make a loop in the tree. The next line fails
    // because a already has a parent, and the one after because the last index is 2.
    EXPECT_THROW(a->Add(menu.Items()), EMenuError);
    EXPECT_THROW(menu.Items()->Add(a), EMenuError);
    EXPECT_THROW(menu.Items()->Items(3), EMenuError);
    for (TMenuItem* i : {a, b, c})
        i->SetRadioItem(true);
    // c leaves the shared group 0 before anything is checked. Checking b then clears a, which is
    // in the same group, but leaves c checked.
    c->SetGroupIndex(1);
    c->SetChecked(true);
    a->SetChecked(true);
    b->SetChecked(true);
    EXPECT_FALSE(a->Checked());
    EXPECT_TRUE(b->Checked());
    EXPECT_TRUE(c->Checked());
    b->SetVisible(false);
    // MenuIndex counts visible items only: c is third in the tree, but second once b is hidden.
    EXPECT_EQ(c->MenuIndex(), 1);
    // Deleting an item takes it out of its parent's list, so c moves from index 2 to 1.
    delete b;
    EXPECT_EQ(menu.Items()->Count(), 2);
    EXPECT_EQ(menu.Items()->IndexOf(c), 1);
}

// A click handler that throws; the exception and its sender are recorded.
struct Thrower : TObject {
    std::vector<std::string> caught;
    TObject* sender = nullptr;
    void Click(TObject*) { throw Exception("from the handler"); }
    void Caught(TObject* s, Exception* e) {
        caught.push_back(e->Message.c_str());
        sender = s;
    }
};

TEST(Menus, AnExceptionFromAClickReachesOnExceptionAndPopupReturns) {
    Thrower t;
    // Application outlives this test while t does not, so the handler is taken off again once
    // Popup has returned.
    Application->OnException = TExceptionEvent(&t, &Thrower::Caught);
    TPopupMenu menu(nullptr);
    TMenuItem* item = AddItem(menu.Items(), "Boom", nullptr);
    item->OnClick = TNotifyEvent(&t, &Thrower::Click);
    PopupWith(menu, [] { Key(Qt::Key_Down), Key(Qt::Key_Return); });
    Application->OnException = nullptr;
    EXPECT_EQ(t.caught, std::vector<std::string>{"from the handler"});
    // The sender reported is the item that was clicked, not the menu.
    EXPECT_EQ(t.sender, item);
}

TEST(Menus, AnOpenMenuShowsItemsAddedMeanwhileAndASecondPopupReturnsAtOnce) {
    FourItems m;
    TPopupMenu other(nullptr);
    Clicks other_clicks;
    AddItem(other.Items(), "Other", &other_clicks);
    HMENU list = m.menu.Handle();
    PopupWith(m.menu, [&] {
        RECT r{};
        // Positions 0 to 3 exist so far; 4 appears as soon as the item is added, without closing
        // and reopening the menu.
        EXPECT_FALSE(GetMenuItemRect(nullptr, list, 4, &r));
        AddItem(m.menu.Items(), "Added", &m.clicks);
        EXPECT_TRUE(GetMenuItemRect(nullptr, list, 4, &r));
        other.Popup(0, 0); // returns at once: one menu at a time
        // With nothing selected, Up goes to the last item, which is now the added one. It also
        // shows that the keys still reach the first menu after the second Popup.
        Key(Qt::Key_Up), Key(Qt::Key_Return);
    });
    EXPECT_EQ(m.clicks.log, std::vector<std::string>{"Added"});
    EXPECT_TRUE(other_clicks.log.empty());
}

} // namespace
