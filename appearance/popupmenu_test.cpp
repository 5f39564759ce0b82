// The shared pop-up menu: building it (separators never doubled, sub-items, columns that fit
// the screen's height), the item height, check items bound to bools (switched and saved
// through the preference store's saver into a real file), showing it for a component, and the
// list view header menu. Menus that show are closed from a timer inside their loop.
#include "appearance/popupmenu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "appearance/fonts.h"
#include "appearance/menudraw.h"
#include "appearance/preferences.h"
#include "controls/iform.h"
#include "controls/ilistview.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/timers.h"
#include "platform/win/wndmgr.h"

namespace {

std::string Temp(const std::string& name) {
    return std::string(std::getenv("TMPDIR")) + "/" + name;
}

// The work area covers the whole screen, so the height given here is the only figure that varies
// between the column cases.
void SetScreenHeight(int height) {
    qm::ScreenLayout layout;
    layout.width = 1024;
    layout.height = height;
    layout.work_area = RECT{0, 0, 1024, height};
    qm::SetScreenLayout(layout);
}

// The menu, the item height, the screen layout and the saver are all process-wide, so each test
// starts from a known state and puts back what it changed. Tests can add items at once, because
// SetUp has already made an empty menu.
struct SharedMenu : ::testing::Test {
    void SetUp() override {
        SetScreenHeight(768);
        // Sets PopupItemHeight to 0, so a height that an earlier test assigned or worked out is
        // not used here.
        PopupMenuItemHeightReCalculate();
        PopupClear();
    }
    void TearDown() override {
        PopupFree();
        PopupMenuItemHeightReCalculate();
        qm::ResetScreenLayout();
        SetPreferencesStoreSaver(nullptr);
    }
};

// Closes the open menu from inside its loop; counts how often it found one open.
struct MenuCloser : TObject {
    TTimer timer{nullptr};
    int closed = 0;
    MenuCloser() {
        // The timer has to run before the menu is shown, since the show call returns only once the
        // menu has closed. It keeps ticking afterwards, so one closer can end several menus in
        // turn.
        timer.SetInterval(30);
        timer.OnTimer = TNotifyEvent(this, &MenuCloser::Tick);
        timer.SetEnabled(true);
    }
    void Tick(TObject*) {
        // EndMenu succeeds only while a menu is open, so ticks before, between and after menus
        // leave the count alone.
        if (EndMenu()) closed++;
    }
};

struct Clicks : TObject {
    int count = 0;
    void Click(TObject*) { count++; }
};

TEST_F(SharedMenu, ASeparatorIsNeverAddedTwiceInARow) {
    // A separator is added even to an empty menu; only one directly after another is dropped.
    TMenuItem* first_line = PopupAddOption("-", nullptr);
    TMenuItem* open = PopupAddOption("Open", nullptr);
    TMenuItem* line = PopupAddOption("-", nullptr);
    // The second "-" gives back the existing item, which is why the root holds three items and not
    // four.
    EXPECT_EQ(PopupAddOption("-", nullptr), line);
    TMenuItem* root = GetPopupMenu()->Items();
    ASSERT_EQ(root->Count(), 3);
    EXPECT_EQ(root->Items(0), first_line);
    EXPECT_EQ(root->Items(1), open);
    // Under another parent the rule looks at that parent's own last item.
    TMenuItem* sub_line = PopupAddSubOption(open, "-", nullptr);
    EXPECT_NE(sub_line, line);
    EXPECT_EQ(sub_line->Parent(), open);
    EXPECT_EQ(PopupAddSubOption(nullptr, "Close", nullptr)->Parent(), root);
}

TEST_F(SharedMenu, ItemsAreOwnerDrawnMMenuItemsWithTheirHandlers) {
    Clicks clicks;
    TMenuItem* item = PopupAddOption("Go", TNotifyEvent(&clicks, &Clicks::Click));
    EXPECT_NE(dynamic_cast<MMenuItem*>(item), nullptr);
    EXPECT_TRUE(GetPopupMenu()->OwnerDraw());
    EXPECT_TRUE(item->OnMeasureItem == OnMeasureItem());
    EXPECT_TRUE(item->OnAdvancedDrawItem == OnAdvancedDrawItem());
    // Click runs the handler directly, without the menu being shown.
    item->Click();
    EXPECT_EQ(clicks.count, 1);
    EXPECT_EQ(item->Owner(), GetPopupMenu());
}

TEST_F(SharedMenu, ColumnsHoldAsManyItemsAsTheScreenHeightAllows) {
    // With two pixels taken off the height: 766 / 18 gives 42, 598 / 100 gives 5 and is raised to
    // the minimum of 10, 1022 / 20 gives 51, and 200 / 20 gives exactly 10.
    struct Case {
        int screen;
        int item_height;
        int per_column;
    } cases[] = {{768, 18, 42}, {600, 100, 10}, {1024, 20, 51}, {202, 20, 10}};
    for (const Case& c : cases) {
        SetScreenHeight(c.screen);
        PopupClear();
        // A height other than 0 is taken as already worked out, so the case does not depend on a
        // font.
        PopupItemHeight = c.item_height;
        EXPECT_EQ(GetPopupMenuItemsPerColumn(false), c.per_column) << c.screen;
        // One item more than two full columns: with 42 per column there are 85 items, and breaks
        // fall at indexes 42 and 84, the last item opening a third column. Item 0 has no break,
        // although 0 is a multiple too.
        for (int i = 0; i < 2 * c.per_column + 1; i++)
            PopupAddOption("x", nullptr);
        TMenuItem* root = GetPopupMenu()->Items();
        for (int i = 0; i < root->Count(); i++)
            EXPECT_EQ(root->Items(i)->Break(), i > 0 && i % c.per_column == 0 ? mbBarBreak : mbNone)
                << c.screen << " item " << i;
    }
}

TEST_F(SharedMenu, TheItemHeightIsWorkedOutOnceAndIsAtLeastTen) {
    // Without a work font and without a main form's menu bar: the minimum.
    EXPECT_EQ(DefaultPopupMenuItemHeight(), 10);
    EXPECT_EQ(PopupMenuItemHeight(), 10);
    // No font could give 17 here, so getting it back shows that the kept value is returned and not
    // worked out again.
    PopupItemHeight = 17;
    EXPECT_EQ(PopupMenuItemHeight(), 17);
    PopupMenuItemHeightReCalculate();
    EXPECT_EQ(PopupItemHeight, 0);
    EXPECT_EQ(PopupMenuItemHeight(), 10);
}

// The preference store's stand-in: writes the bool it watches into a real file.
bool watched = false;
// A saver is a plain function pointer and cannot carry state, so the bool it writes lives at
// namespace scope.
bool Saver() {
    std::ofstream out(Temp("prefs-saved.txt"), std::ios::binary | std::ios::trunc);
    out << "sync_extra_info=" << (watched ? 1 : 0) << "\r\n";
    // The flush comes before the answer, so a file that could not be opened or written gives
    // false.
    return static_cast<bool>(out.flush());
}

std::string Saved() {
    std::ifstream in(Temp("prefs-saved.txt"), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(SharedMenu, ACheckItemSwitchesItsBoolAndSavesThePreferences) {
    // A file left by an earlier run could otherwise satisfy the checks without any save.
    std::remove(Temp("prefs-saved.txt").c_str());
    SetPreferencesStoreSaver(&Saver);
    watched = true;
    TMenuItem* item = PopupAddPrefCheckOption("Show extra status information", &watched);
    EXPECT_TRUE(item->Checked());
    EXPECT_EQ(item->Tag, reinterpret_cast<intptr_t>(&watched));
    // The saved 0 also proves the order: the bool is inverted first and the saver called second.
    // The other way round, the file would still say 1.
    item->Click();
    EXPECT_FALSE(watched);
    EXPECT_EQ(Saved(), "sync_extra_info=0\r\n");
    item->Click();
    EXPECT_TRUE(watched);
    EXPECT_EQ(Saved(), "sync_extra_info=1\r\n");
    // Without a store nothing is written, and the switch still happens.
    SetPreferencesStoreSaver(nullptr);
    EXPECT_FALSE(SavePreferencesStore());
    item->Click();
    EXPECT_FALSE(watched);
    // The file keeps the text of the second click's save, while the bool in memory has moved on to
    // false.
    EXPECT_EQ(Saved(), "sync_extra_info=1\r\n");

    // A caller's own handler replaces the switch.
    Clicks clicks;
    bool other = false;
    TMenuItem* own = PopupAddPrefCheckOption("Own", &other, TNotifyEvent(&clicks, &Clicks::Click));
    own->Click();
    EXPECT_EQ(clicks.count, 1);
    EXPECT_FALSE(other);
}

TEST_F(SharedMenu, ChangePrefDoAnswersTheNewValueOrMinusOne) {
    bool value = true;
    TMenuItem* item = PopupAddOption("x", nullptr);
    EXPECT_EQ(ChangePrefDo(nullptr), -1);
    TObject not_an_item;
    EXPECT_EQ(ChangePrefDo(&not_an_item), -1);
    // A new plain item has a Tag of 0, which counts as no bool to switch.
    EXPECT_EQ(ChangePrefDo(item), -1);
    item->Tag = reinterpret_cast<intptr_t>(&value);
    EXPECT_EQ(ChangePrefDo(item), 0);
    EXPECT_FALSE(value);
    EXPECT_EQ(ChangePrefDo(item), 1);
    EXPECT_TRUE(value);
}

TEST_F(SharedMenu, ShowingForAComponentNeedsItems) {
    TForm form(nullptr);
    form.SetBounds(50, 60, 300, 200);
    form.Show();
    MenuCloser closer;
    // With no items the call returns at once and never enters the menu loop, so neither the
    // component nor the closer's count changes.
    PopupShow(&form, 10, 10);
    EXPECT_EQ(GetPopupMenu()->PopupComponent, nullptr);
    EXPECT_EQ(closer.closed, 0);
    PopupAddOption("One", nullptr);
    PopupShow(&form, 10, 10);
    EXPECT_EQ(GetPopupMenu()->PopupComponent, &form);
    EXPECT_EQ(closer.closed, 1);
    // This point is in screen coordinates, unlike the component's 10, 10 above. The closer's count
    // runs on from the first menu, hence 2.
    PopupShow3(5, 5);
    EXPECT_EQ(closer.closed, 2);
}

TEST_F(SharedMenu, TheListViewHeaderMenu) {
    TForm form(nullptr);
    auto* view = new IListView(&form);
    view->SetParent(&form);
    MenuCloser closer;
    for (bool arrows : {false, true}) {
        view->show_sorting_arrows = arrows;
        view->lock_column_sorting = true;
        // Builds the shared menu afresh in each pass and returns when the closer has ended it. Its
        // items stay valid until the next PopupClear, so they can be examined and clicked
        // afterwards.
        PopupListView(view);
        TMenuItem* root = GetPopupMenu()->Items();
        ASSERT_EQ(root->Count(), arrows ? 2 : 1);
        TMenuItem* restore = root->Items(root->Count() - 1);
        EXPECT_STREQ(restore->Caption().c_str(), "Restore default column arrangement");
        // Here the Tag carries the list view's address, not that of a bool, so ChangePrefDo must
        // not be used on this item.
        EXPECT_EQ(restore->Tag, reinterpret_cast<intptr_t>(view));
        if (arrows) {
            TMenuItem* lock = root->Items(0);
            EXPECT_STREQ(lock->Caption().c_str(), "Lock column sorting");
            EXPECT_TRUE(lock->Checked());
            lock->Click();
            EXPECT_FALSE(view->lock_column_sorting);
        }
    }
    EXPECT_EQ(closer.closed, 2);
}

TEST_F(SharedMenu, HidingMakesEveryItemInvisible) {
    TMenuItem* a = PopupAddOption("a", nullptr);
    // Nested under the first item, so the test fails if only the root's direct items are hidden.
    TMenuItem* b = PopupAddSubOption(a, "b", nullptr);
    TMenuItem* c = PopupAddOption("c", nullptr);
    HideMenuItems(GetPopupMenu()->Items());
    for (TMenuItem* i : {a, b, c})
        EXPECT_FALSE(i->Visible());
}

TEST_F(SharedMenu, TheChosenFontGivesTheItemsTheirFamilyAndHeight) {
    FontsForget();
    TIForm first(nullptr);
    first.Font()->SetName("DejaVu Sans");
    FontFixForm(&first);
    SetCurrentFontName("DejaVu Serif");
    SetCurrentFontSize(14);
    ASSERT_TRUE(FontChangeCheck());
    ASSERT_NE(GetWorkFont(), nullptr);
    // The work font at the applied size, whatever size the work font object was left at.
    TFont at_size;
    at_size.Assign(GetWorkFont());
    at_size.SetSize(14);
    const int expected = std::max(FontItemHeight(&at_size) + 2, 10);
    // Makes sure the font decides the height: if the minimum of 10 applied, the comparison below
    // would pass even with the font ignored.
    EXPECT_GT(expected, 10);
    // Leaves the work font object at a wrong size on purpose; the item height must still come from
    // the applied size of 14.
    GetWorkFont()->SetSize(6);
    EXPECT_EQ(PopupMenuItemHeight(), expected);
    // Only a canvas to measure on is needed, so one pixel is enough.
    TBitmap scratch;
    scratch.SetSize(1, 1);
    int w = 0, h = 0;
    MenuMeasureItem(nullptr, PopupAddOption("Open", nullptr), scratch.Canvas(), w, h);
    EXPECT_EQ(h, expected);
    EXPECT_EQ(scratch.Canvas()->Font()->Name(), "DejaVu Serif");
    // GetFontSize is compared with the font's Height, not its Size: it is not the 14 points set
    // above.
    EXPECT_EQ(scratch.Canvas()->Font()->Height(), GetFontSize());
    FontsForget();
}

} // namespace
