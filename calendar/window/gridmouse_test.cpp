// The calendar window's grid under the mouse, offscreen: the panels' hit test and after-paint
// rule, the new events made from selections, double clicks, hour labels and the New button
// (the arguments handed to the editor), the grid's pop-up menu per view and its double-click
// choice, hints, the event pop-up menu's entries per case with its delete rights, its actions
// on an event that left the store meanwhile, deleting one date and the list's selection,
// stepping to the next occurrence; and the year view: its map of days, the cell formats, years
// that start or end on a week boundary, the lookups, the layout and one-letter weekday names,
// and a month-name click.
#include "calendar/window/calendarday.h"
#include "calendar/window/windowtest_testing.h"

#include "appearance/popupmenu.h"
#include "calendar/model/dayindex.h"
#include "calendar/model/daylists.h"
#include "calendar/model/repeats.h"
#include "calendar/model/store.h"
#include "calendar/model/store_testing.h"
#include "contacts/display.h"
#include "foundation/calendardate.h"
#include "foundation/timeconv.h"
#include "lang/layout.h"
#include "platform/vcl/application_testing.h"
#include "platform/vcl/timers.h"
#include "platform/win/wndmgr.h"
#include "runtime/desktop.h"
#include "shell/messagequeue.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using calendar_window_testing::Text;

// Seconds are cut off, not rounded: a start of 08:25:42 reads "08:25".
std::string Ymd(TDateTime value) {
    return FormatDateTime("yyyy-mm-dd hh:nn", value).c_str();
}

// What the window handed to the editor for a new event.
struct NewEvent {
    std::string start;
    // In seconds.
    int duration;
    // The number of selected day columns. The hour labels pass -1 instead when the view shows more
    // than one day, and 0 when it shows a single day.
    int days;
};
// The recorder set in W() captures nothing and reaches the vector through this function. The
// vector outlives a test, so SetUp empties it, and a test that makes several events empties it
// between steps.
std::vector<NewEvent>& NewEvents() {
    static std::vector<NewEvent> made;
    return made;
}
// One text per editor opened: the event's name, the date and, for a change to that day alone, "
// adjust".
std::vector<std::string>& Opened() {
    static std::vector<std::string> opened;
    return opened;
}
// The texts of the messages shown to the user, filled by the hook that SetUp installs.
std::vector<std::string>& Shown() {
    static std::vector<std::string> shown;
    return shown;
}

// Closes the shared pop-up menu once it shows, leaving its items to read.
struct MenuCloser : TObject {
    TTimer timer{nullptr};
    MenuCloser() {
        timer.SetInterval(20);
        timer.OnTimer = TNotifyEvent(this, &MenuCloser::Tick);
        timer.SetEnabled(true);
    }
    // Runs inside the menu's own message loop, since the call that shows the menu does not return
    // until it closes. The timer goes on ticking until the closer is destroyed, so a tick that
    // comes before the menu is up costs nothing.
    void Tick(TObject*) { EndMenu(); }
};

// The shown items of a menu level: captions ("-" a separator), "(off)" after a disabled one,
// "[1]" after one tagged 1 (with tags; the double-click choices carry their values instead),
// "*" after a checked one.
std::vector<std::string> Items(TMenuItem* level, bool tags = true) {
    std::vector<std::string> out;
    for (int i = 0; i < level->Count(); i++) {
        TMenuItem* item = level->Items(i);
        // Hidden items are left out, so a position in the result is the item's position in the
        // menu only while nothing is hidden. The test of the event that left the store relies on
        // the two being equal.
        if (!item->Visible()) continue;
        std::string text = item->Caption().c_str();
        // The marks are appended in a fixed order, first "(off)", then "[1]", then "*", and the
        // expected texts must follow it.
        if (!item->Enabled()) text += " (off)";
        if (tags && item->Tag == 1 && text != "-") text += " [1]";
        if (item->Checked()) text += " *";
        out.push_back(text);
    }
    return out;
}

// Runs the real window against a test store, with the editor and the message display replaced by
// recorders. A test stores its events first, then takes the window from W(), calls the mouse
// handlers directly and reads what was recorded. Handlers that ask for the pointer see the real
// cursor, so PointAt has to move it before they are called.
class GridMouse : public calendar_window_testing::CalendarWindowTest {
  protected:
    GridMouse() : CalendarWindowTest("calgridmouse") {}
    void SetUp() override {
        CalendarWindowTest::SetUp();
        NewEvents().clear();
        Opened().clear();
        Shown().clear();
        // The menu captions and hints contain dates written with this global format; fixing it
        // lets the tests compare them as plain text such as "12/16/2026".
        ShortDateFormat = "m/d/yyyy";
        // Messages are recorded and answered at once, so no dialog holds up the test. Text and
        // lines are joined by single spaces, without a leading one when the text is empty.
        SetQueuedMessageShow([](const ConfirmParameters& c) {
            std::string text = c.Text.c_str();
            for (int i = 0; i < c.Lines.Count(); i++)
                text += (text.empty() ? "" : " ") + std::string(c.Lines.Item(i).c_str());
            Shown().push_back(text);
            return 1;
        });
    }
    void TearDown() override {
        // The hook and the date format are global and would leak into later tests, so both are put
        // back before the base class takes down the rest.
        SetQueuedMessageShow(nullptr);
        ShortDateFormat = short_date_;
        CalendarWindowTest::TearDown();
    }
    // The window with the editor's calls recorded instead of opening editors.
    TCalendarDay* W() {
        TCalendarDay* w = Window();
        w->SetBounds(0, 0, 800, 600);
        CalendarWindowCalls.editor_new = [](TDateTime start, int duration, int days,
                                            const AnsiString&) {
            NewEvents().push_back({Ymd(start), duration, days});
        };
        // Answering false means that no open editor was brought forward, so the request goes on to
        // editor_open, where it is recorded.
        CalendarWindowCalls.editor_bring_forward = [](const EventID&, TDateTime) { return false; };
        CalendarWindowCalls.editor_open = [](const CalendarEvent& e, TDateTime date, bool adjust) {
            Opened().push_back(std::string(e.x_name.c_str()) + " " + Ymd(date) +
                               (adjust ? " adjust" : ""));
        };
        return w;
    }
    // Stores an event that starts at the full hour on a day of December 2026, with the duration in
    // seconds. The result refers to the stored object itself, so changing it (as Daily does)
    // changes the store, and it dangles once that object is deleted.
    CalendarEvent& Store(int number, int day, int hour, int duration, const char* name,
                         const char* owner = "") {
        CalendarEvent event;
        event.id.id = number;
        event.id.user = owner;
        event.x_event_start = DateTimeToTm(EncodeDate(2026, 12, day) + hour / 24.0);
        event.x_duration = duration;
        event.x_name = name;
        // Works out the derived fields from the start and duration, so it has to follow them and
        // come before the copy is stored.
        CalendarEventCalculate(event);
        CalendarEvents.Add(new CalendarEvent(CalendarEventCopy(event)));
        return *CalendarEvents.Item(CalendarEvents.Count() - 1);
    }
    // Makes a stored event repeat every 86400 seconds. With days_to_last the last occurrence
    // starts that many days after the first: 2 on an event of 14 December ends it on 16 December.
    // With 0 the last repeat is left as it was. The derived fields are worked out again, since the
    // repeat changes them.
    static void Daily(CalendarEvent& e, int days_to_last = 0) {
        e.x_repeat_type = 1;
        e.x_repeat_interval = 86400;
        if (days_to_last > 0) e.x_event_last_repeat_at = e.x_event_start + days_to_last * 86400;
        CalendarEventCalculate(e);
    }
    // The column counts from the first day shown: in the week that starts on Sunday, 13 December
    // 2026, column 3 is the 16th. Null when the day has no event of that name.
    static EventPanel* PanelOf(TCalendarDay* w, int column, const char* name) {
        for (int i = 0; i < w->DayEvents[column].Count(); i++)
            if (w->DayEvents[column].Item(i).x_name == name)
                return w->DayEvents[column].Item(i).panel;
        return nullptr;
    }
    // The pointer on a point of MainGrid.
    static void PointAt(TCalendarDay* w, int x, int y) {
        // The cursor is set in screen coordinates, while the cells and panels are measured within
        // the grid.
        const TPoint p = w->MainGrid->ClientToScreen(TPoint(x, y));
        SetCursorPos(p.x, p.y);
    }
    // The hit test leaves out the edges, so the middle counts as inside only for a rectangle at
    // least 2 pixels wide and high: 10 to 12 gives 11, but 10 to 11 gives 10, which is the edge.
    static TPoint Centre(const TRect& r) {
        return TPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    }
    static TPoint CellCentre(TCalendarDay* w, int col, int row) {
        return Centre(w->MainGrid->CellRect(col, row));
    }
    // Runs open, which blocks while the menu shows, and returns the menu's items after the closer
    // has ended it. No entry is chosen that way; a test picks one afterwards by clicking an item
    // of SharedPopupMenu. The call must really build a menu, or the items of the one before are
    // returned.
    std::vector<std::string> Popup(std::function<void()> open) {
        {
            // The inner block ends the timer before the items are read, so it cannot close a menu
            // opened later.
            MenuCloser closer;
            open();
        }
        return SharedPopupMenu ? Items(SharedPopupMenu->Items()) : std::vector<std::string>();
    }
    // Initialised when the fixture is constructed, before SetUp replaces the format, so it holds
    // the value to restore.
    AnsiString short_date_ = ShortDateFormat;
};

// --- the hit test and the after-paint rule ------------------------------------------------------

TEST(PanelGeometry, TheHitTestIsStrictAndThePaintMeetsEdgesIncluded) {
    const TRect panel(10, 20, 50, 40);
    struct Hit {
        int x, y;
        bool on;
    };
    // One pixel decides: (11,21) is just inside the corner and hits, while (10,30) lies on the
    // left edge and misses.
    const Hit hits[] = {{30, 30, true},  {11, 21, true},  {49, 39, true},
                        {10, 30, false}, {50, 30, false}, {30, 20, false},
                        {30, 40, false}, {9, 30, false},  {60, 60, false}};
    for (const Hit& h : hits)
        EXPECT_EQ(PanelContains(panel, h.x, h.y), h.on) << h.x << "," << h.y;
    struct Paint {
        TRect painted;
        bool drawn;
    };
    // Here a shared edge is enough: an area starting at x = 50 meets the panel's right edge and
    // draws it, one starting at 51 does not. Leaving the edge out would let a repaint wipe a
    // border without drawing it again.
    const Paint paints[] = {
        {TRect(0, 0, 100, 100), true},  {TRect(50, 20, 60, 40), true}, // its right edge
        {TRect(0, 0, 10, 20), true},    {TRect(40, 40, 45, 45), true}, // corners touched
        {TRect(51, 20, 60, 40), false}, {TRect(0, 0, 9, 19), false},
        {TRect(10, 41, 50, 60), false}, {TRect(30, 25, 31, 26), true}, // inside
    };
    for (const Paint& p : paints)
        EXPECT_EQ(PanelMeets(panel, p.painted), p.drawn)
            << p.painted.Left << "," << p.painted.Top << "," << p.painted.Right << ","
            << p.painted.Bottom;
}

TEST_F(GridMouse, APointOnAPanelFindsItAndItsEdgeDoesNot) {
    Store(1, 16, 10, 3600, "Board meeting");
    TCalendarDay* w = W();
    // Column 3 is Wednesday the 16th, the day the event was stored on.
    EventPanel* panel = PanelOf(w, 3, "Board meeting");
    ASSERT_NE(panel, nullptr);
    const TRect r = panel->PanelRect();
    EXPECT_EQ(w->EventPanelFindAt(r.Left + 1, r.Top + 1), panel);
    EXPECT_EQ(w->EventPanelFindAt(r.Left, r.Top + 5), nullptr);
    EXPECT_EQ(w->EventPanelFindAt(r.Right, r.Top + 5), nullptr);
    // The mouse over it: the grid leaves the press to the window; away again, it is released.
    PointAt(w, Centre(r).x, Centre(r).y);
    EXPECT_TRUE(w->MainGridMouseOver(w->MainGrid, true));
    EXPECT_TRUE(panel->IsMouseOver);
    EXPECT_TRUE(panel->IsGroupOver());
    PointAt(w, CellCentre(w, 0, 0).x, CellCentre(w, 0, 0).y);
    // The pointer is now in column 0. The panel in column 3 is released because the handler also
    // visits the column it was over at the call before, not only the one under the pointer.
    EXPECT_FALSE(w->MainGridMouseOver(w->MainGrid, true));
    EXPECT_FALSE(panel->IsMouseOver);
    PointAt(w, Centre(r).x, Centre(r).y);
    EXPECT_TRUE(w->MainGridMouseOver(w->MainGrid, true));
    // The pointer still rests on the panel, yet it is released: with over false the column is -1,
    // so no panel can count as inside.
    EXPECT_FALSE(w->MainGridMouseOver(w->MainGrid, false)) << "the mouse left the grid";
    EXPECT_FALSE(panel->IsMouseOver);
}

// --- new events ---------------------------------------------------------------------------------

TEST_F(GridMouse, SelectionsReleasesAndDoubleClicksMakeTheseNewEvents) {
    struct Case {
        const char* what;
        // parts is the number of grid rows to an hour.
        int mode, parts;
        // Left, top, right, bottom, as column, row, column, row, with both ends included. For
        // "labels" it is set on the hour grid instead of the main one.
        TGridRect selection;
        const char* action; // "release", "double", "new", "labels"
        std::vector<NewEvent> made;
    };
    // Any point will do, because no event is stored and so no panel can be hit; what is made comes
    // from the selection.
    const TPoint blank(1, 1);
    // Hours start at 8:00. Day view, rows 3 to 6 at two an hour: 3 x 1800 seconds after 8:00 is
    // 09:30, and four rows make 7200 seconds. At seven parts, row 3 starts 10800 / 7 = 1542
    // seconds after 8:00, so 08:25, and lasts 3600 / 7 = 514. In the month view, column 2 of row 1
    // is nine days after 29 November, so 8 December. An hour label counts whole hours whatever the
    // parts: row 2 is 10:00.
    const Case cases[] = {
        {"day view rows 3 to 6",
         kDayView,
         2,
         {0, 3, 0, 6},
         "release",
         {{"2026-12-16 09:30", 7200, 1}}},
        {"week view, three columns",
         kWeekView,
         2,
         {1, 0, 3, 1},
         "release",
         {{"2026-12-14 08:00", 3600, 3}}},
        {"one cell: nothing", kWeekView, 2, {2, 4, 2, 4}, "release", {}},
        {"one cell twice", kWeekView, 2, {2, 4, 2, 4}, "double", {{"2026-12-15 10:00", 1800, 1}}},
        {"seven parts an hour, row 3",
         kWeekView,
         7,
         {0, 3, 0, 3},
         "double",
         {{"2026-12-13 08:25", 514, 1}}},
        {"the month view at 8:00",
         kMonthView,
         2,
         {2, 1, 2, 1},
         "new",
         {{"2026-12-08 08:00", 3600, 1}}},
        {"New without a selection",
         kWeekView,
         2,
         {-1, -1, -1, -1},
         "new",
         {{"2026-12-13 08:00", 1800, 1}}},
        {"the third hour label, week",
         kWeekView,
         2,
         {0, 2, 0, 2},
         "labels",
         {{"2026-12-13 10:00", 3600, -1}}},
        {"the third hour label, day",
         kDayView,
         2,
         {0, 2, 0, 2},
         "labels",
         {{"2026-12-16 10:00", 3600, 0}}},
        {"two hour labels dragged",
         kDayView,
         2,
         {0, 1, 0, 2},
         "labels",
         {{"2026-12-16 09:00", 7200, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before the window is taken and its mode applied, so that the rows are laid out with
        // this case's parts.
        P().calendar_hour_parts = c.parts;
        TCalendarDay* w = W();
        w->SetMode(c.mode);
        w->SetModeDo();
        // The cases share one record, so what an earlier case or the change of view left there
        // must not be counted.
        NewEvents().clear();
        const std::string action = c.action;
        if (action == "labels") {
            w->LeftGrid->SetSelection(c.selection);
            w->LeftGridMouseUp(nullptr, mbLeft, TShiftState(), 1, 1);
        } else {
            w->MainGrid->SetSelection(c.selection);
            if (c.selection.Left < 0) {
                // No selection at all: the New button falls back to the first cell.
                w->MainGrid->SetSelection(TGridRect{-1, -1, -1, -1});
            }
            // A release makes an event only from a selection of more than one cell, which is why
            // the one-cell case expects nothing here and an event on the double click.
            if (action == "release") w->MainGridMouseUp(nullptr, mbLeft, TShiftState(), 1, 1);
            if (action == "double") {
                PointAt(w, blank.x, blank.y);
                w->MainGridDblClick(nullptr);
            }
            if (action == "new") w->NewButtonClick(nullptr);
        }
        // Stops the test on a wrong count, since the loop below indexes both lists.
        ASSERT_EQ(NewEvents().size(), c.made.size());
        for (size_t i = 0; i < c.made.size(); i++) {
            EXPECT_EQ(NewEvents()[i].start, c.made[i].start);
            EXPECT_EQ(NewEvents()[i].duration, c.made[i].duration);
            EXPECT_EQ(NewEvents()[i].days, c.made[i].days);
        }
    }
}

// --- the grid's pop-up menu -------------------------------------------------------------------

TEST_F(GridMouse, TheGridMenuOffersPerViewAndItsDoubleClickChoiceIsKept) {
    TCalendarDay* w = W();
    // In the week view a cell is a time and not a whole day, so neither "Go to day" nor the
    // double-click choices are offered.
    EXPECT_EQ(Popup([&] { w->GridPopup(2, 3); }), (std::vector<std::string>{"Add event..."}));
    w->SetMode(kMonthView);
    P().calendar_month_left_click_add_event = 1;
    EXPECT_EQ(Popup([&] { w->GridPopup(3, 2); }),
              (std::vector<std::string>{"Add event...", "Go to day", "On double left click"}));
    EXPECT_EQ(w->MainGrid->Selection(), (TGridRect{3, 2, 3, 2})) << "the clicked cell";
    TMenuItem* choice = SharedPopupMenu->Items()->Items(2);
    EXPECT_EQ(Items(choice, false),
              (std::vector<std::string>{"Show menu", "Add event *", "Go to day"}));
    // The item's tag, 2, is what gets written to the preference.
    choice->Items(2)->Click();
    EXPECT_EQ(P().calendar_month_left_click_add_event, 2);
    // "Go to day" on the cell: its day in the day view.
    Popup([&] { w->GridPopup(3, 2); });
    // The action reads the grid's selection, which opening the menu has set to the cell: column 3
    // of row 2 is 17 days after 29 November, so 16 December.
    SharedPopupMenu->Items()->Items(1)->Click();
    EXPECT_EQ(w->Mode, kDayView);
    EXPECT_EQ(Ymd(w->FirstDate), "2026-12-16 00:00");
    // The year view: a blank cell gives only "Add event...", a day all three.
    w->SetMode(kYearView);
    // Column 0 of the year grid belongs to no month block, so the cell has no date.
    EXPECT_EQ(Popup([&] { w->GridPopup(0, 0); }), (std::vector<std::string>{"Add event..."}));
    int col = -1, row = -1;
    ASSERT_TRUE(w->YearDateToGridLocation(EncodeDate(2026, 3, 4), col, row));
    EXPECT_EQ(Popup([&] { w->GridPopup(col, row); }),
              (std::vector<std::string>{"Add event...", "Go to day", "On double left click"}));
    NewEvents().clear();
    // "Add event..." takes the day from the selected cell and proposes a third of a day after
    // midnight, 8:00.
    SharedPopupMenu->Items()->Items(0)->Click();
    ASSERT_EQ(NewEvents().size(), 1u);
    EXPECT_EQ(NewEvents()[0].start, "2026-03-04 08:00");
}

TEST_F(GridMouse, ADoubleClickOnAnEmptyMonthCellDoesWhatThePreferenceSays) {
    TCalendarDay* w = W();
    w->SetMode(kMonthView);
    // Column 4 of row 1 is 11 days after 29 November: 10 December.
    const TPoint cell = CellCentre(w, 4, 1);
    // 0: the menu.
    P().calendar_month_left_click_add_event = 0;
    // The handler is called without a real press, so the selection a press would make is set by
    // hand. The pointer only serves to look for a panel and to place the menu; the new event and
    // the jump to the day read the selection.
    w->MainGrid->SetSelection(TGridRect{4, 1, 4, 1});
    PointAt(w, cell.x, cell.y);
    EXPECT_EQ(Popup([&] { w->MainGridDblClick(nullptr); }),
              (std::vector<std::string>{"Add event...", "Go to day", "On double left click"}));
    // 1: a new event at 8:00 that day.
    P().calendar_month_left_click_add_event = 1;
    w->MainGridDblClick(nullptr);
    ASSERT_EQ(NewEvents().size(), 1u);
    EXPECT_EQ(NewEvents()[0].start, "2026-12-10 08:00");
    // 2: that day in the day view.
    P().calendar_month_left_click_add_event = 2;
    w->MainGridDblClick(nullptr);
    EXPECT_EQ(w->Mode, kDayView);
    EXPECT_EQ(Ymd(w->FirstDate), "2026-12-10 00:00");
}

// --- hints -------------------------------------------------------------------------------------

TEST_F(GridMouse, HintsShowAPanelsTextAndAYearDaysEventsNextToThePointer) {
    Store(1, 16, 10, 3600, "Board meeting");
    Store(2, 16, 14, 1800, "Dentist");
    TCalendarDay* w = W();
    EventPanel* panel = PanelOf(w, 3, "Board meeting");
    ASSERT_NE(panel, nullptr);
    PointAt(w, Centre(panel->PanelRect()).x, Centre(panel->PanelRect()).y);
    // The handler takes the position from the cursor and not from its arguments, hence the PointAt
    // before each call.
    w->MainGridOnHint(w->MainGrid, true);
    EXPECT_EQ(Text(w->HintWindow()->Text()), Text(panel->Hint()));
    EXPECT_NE(Text(panel->Hint()).find("Board meeting"), std::string::npos);
    const TPoint cursor = MyMouseCursorPos();
    // The hint stands 10 pixels to the right of the pointer and level with it.
    EXPECT_EQ(w->HintWindow()->BoundsRect().Left, cursor.x + 10);
    EXPECT_EQ(w->HintWindow()->BoundsRect().Top, cursor.y);
    EXPECT_LE(w->HintWindow()->BoundsRect().Width(), 300);
    w->MainGridOnHint(w->MainGrid, false);
    EXPECT_FALSE(w->HintWindow()->Visible());
    // Off the panels: no hint.
    PointAt(w, 1, 1);
    w->MainGridOnHint(w->MainGrid, true);
    EXPECT_FALSE(w->HintWindow()->Visible());
    // The year view: the date, a blank line, a line per event; a day without events none.
    w->SetMode(kYearView);
    int col = -1, row = -1;
    ASSERT_TRUE(w->YearDateToGridLocation(EncodeDate(2026, 12, 16), col, row));
    PointAt(w, CellCentre(w, col, row).x, CellCentre(w, col, row).y);
    w->MainGridOnHint(w->MainGrid, true);
    // The list is taken from the model, so only the heading and the blank line are fixed here; the
    // form of an event's line is not.
    EXPECT_EQ(Text(w->HintWindow()->Text()),
              "12/16/2026\n\n" + Text(CalendarGetDayList(EncodeDate(2026, 12, 16))));
    EXPECT_NE(Text(w->HintWindow()->Text()).find("Dentist"), std::string::npos);
    ASSERT_TRUE(w->YearDateToGridLocation(EncodeDate(2026, 12, 17), col, row));
    PointAt(w, CellCentre(w, col, row).x, CellCentre(w, col, row).y);
    w->MainGridOnHint(w->MainGrid, true);
    // An empty list also has to take away the hint left from the 16th.
    EXPECT_FALSE(w->HintWindow()->Visible());
}

// --- the event pop-up menu --------------------------------------------------------------------

TEST_F(GridMouse, TheEventMenuHasTheseEntriesPerCase) {
    CalendarStoreFixture::record().contacts["bob@x.com"] = 3; // shown and editable
    CalendarStoreFixture::record().contacts["eve@x.com"] = 1; // shown only
    P().calendar_show_for_list.Add("me");
    CalendarEvent& lunch = Store(1, 16, 12, 3600, "Lunch");
    CalendarEvent& vitamins = Store(2, 10, 8, 600, "Vitamins");
    Daily(vitamins);
    // The case on the 16th, its last day, must find no next occurrence.
    CalendarEvent& last = Store(3, 14, 9, 600, "Course");
    Daily(last, 2); // 14, 15 and 16 December
    CalendarEvent& bob = Store(4, 16, 15, 3600, "Review", "bob@x.com");
    CalendarEvent& eve = Store(5, 16, 16, 3600, "Party", "eve@x.com");
    TCalendarDay* w = W();
    const TDateTime day = EncodeDate(2026, 12, 16);
    struct Case {
        const char* what;
        // Points into the store, so the stored events must stay in place until the loop is done.
        const CalendarEvent* event;
        TDateTime date;
        bool from_panel, several, any_repeating;
        std::vector<std::string> items;
        bool status_says_why;
    };
    // The next occurrence is looked for after the last second of the date and the previous one
    // strictly before it, so an event's first or last day lacks one of the two entries. Menus
    // opened from the list leave out selecting, stepping and adjusting. With several events
    // selected, entries tagged 1 are added; the tag makes the deletion take the list's selection
    // instead of the event the menu was opened on.
    const Case cases[] = {
        {"own single event",
         &lunch,
         day,
         true,
         false,
         false,
         {"Edit event Lunch ...", "Select event Lunch", "-", "Delete event Lunch"},
         false},
        {"own daily event",
         &vitamins,
         day,
         true,
         false,
         false,
         {"Edit event Vitamins ...", "Select event Vitamins", "Find next occurance (on 12/17/2026)",
          "Find previous occurance (on 12/15/2026)", "-", "Adjust event time for 12/16/2026 only",
          "-", "Delete event Vitamins on this date (12/16/2026)",
          "Delete event Vitamins on this and all future dates",
          "Delete event Vitamins on all dates"},
         false},
        {"its first day: no previous",
         &vitamins,
         EncodeDate(2026, 12, 10),
         true,
         false,
         false,
         {"Edit event Vitamins ...", "Select event Vitamins", "Find next occurance (on 12/11/2026)",
          "-", "Adjust event time for 12/10/2026 only", "-",
          "Delete event Vitamins on this date (12/10/2026)",
          "Delete event Vitamins on this and all future dates",
          "Delete event Vitamins on all dates"},
         false},
        {"its last day: no next",
         &last,
         day,
         true,
         false,
         false,
         {"Edit event Course ...", "Select event Course", "Find previous occurance (on 12/15/2026)",
          "-", "Adjust event time for 12/16/2026 only", "-",
          "Delete event Course on this date (12/16/2026)",
          "Delete event Course on this and all future dates", "Delete event Course on all dates"},
         false},
        {"a contact's, editable",
         &bob,
         day,
         true,
         false,
         false,
         {"Edit event Review ...", "Select event Review", "-", "Delete event Review", "-",
          "Change color of events shared by " + Text(UserDisplayTextWithEmail("bob@x.com"))},
         false},
        {"a contact's, not editable",
         &eve,
         day,
         true,
         false,
         false,
         {"Edit event Party ...", "Select event Party", "-", "Delete event Party (off)", "-",
          "Change color of events shared by " + Text(UserDisplayTextWithEmail("eve@x.com"))},
         true},
        {"from the list, repeating among them",
         &vitamins,
         day,
         false,
         true,
         true,
         {"Edit event Vitamins ...", "-", "Delete event Vitamins on this date (12/16/2026)",
          "Delete event Vitamins on this and all future dates",
          "Delete event Vitamins on all dates", "-",
          "Delete all selected events on this date (12/16/2026) [1]",
          "Delete all selected events on this and all future dates [1]",
          "Delete all selected events on all dates [1]"},
         false},
        {"from the list, none repeating",
         &lunch,
         day,
         false,
         true,
         false,
         {"Edit event Lunch ...", "-", "Delete event Lunch", "-", "Delete selected events [1]"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string status_while_open;
        struct Reader : TObject {
            TTimer timer{nullptr};
            std::function<void()> read;
            void Tick(TObject*) { read(); }
        } reader;
        // Has to be read while the menu is open: the window puts the former status text back as
        // soon as the menu closes, before Popup returns.
        reader.read = [&] { status_while_open = w->Status->SimpleText().c_str(); };
        // Shorter than the closer's 20, so the status is read before the menu is ended.
        reader.timer.SetInterval(5);
        reader.timer.OnTimer = TNotifyEvent(&reader, &Reader::Tick);
        reader.timer.SetEnabled(true);
        EXPECT_EQ(Popup([&] {
                      w->EventPopup(*c.event, c.date, c.from_panel, c.several, c.any_repeating);
                  }),
                  c.items);
        // The identity has to outlast the menu, because the entries act after it has closed and
        // find their event by it.
        EXPECT_EQ(w->PopupEventID, c.event->id);
        EXPECT_EQ(status_while_open.find("You are not allowed to edit the calendar of eve@x.com") !=
                      std::string::npos,
                  c.status_says_why)
            << status_while_open;
        // The status was empty before the menu, and that is the text put back.
        EXPECT_EQ(Text(w->Status->SimpleText()), "") << "the reason goes with the menu";
    }
}

TEST_F(GridMouse, ARightPressOnAPanelSelectsItsEventAndItsEntriesActOnIt) {
    // Without the questions, the delete entry clicked at the end acts straight away.
    P().calendar_confirm_delete = false;
    P().calendar_confirm_delete_repeating = false;
    P().calendar_confirm_delete_multiple = false;
    CalendarEvent& vitamins = Store(2, 10, 8, 600, "Vitamins");
    Daily(vitamins);
    Store(1, 16, 12, 3600, "Lunch");
    TCalendarDay* w = W();
    EventPanel* panel = PanelOf(w, 3, "Vitamins");
    ASSERT_NE(panel, nullptr);
    const TPoint at = Centre(panel->PanelRect());
    PointAt(w, at.x, at.y);
    const std::vector<std::string> items =
        Popup([&] { w->MainGridMouseDown(nullptr, mbRight, TShiftState(), at.x, at.y); });
    // The positions used below depend on this count: 0 edits, 2 and 3 step to the next and
    // previous occurrence, 5 adjusts, 7 deletes on this date, and 4 and 6 are separators.
    ASSERT_EQ(items.size(), 10u);
    EXPECT_EQ(w->SelectedEventID, vitamins.id);
    // Column 0 is 13 December: selecting goes by the event's identity, so its other days are
    // marked along with the one pressed.
    EXPECT_TRUE(PanelOf(w, 0, "Vitamins")->IsGroupSelected()) << "every panel of the event";
    EXPECT_FALSE(PanelOf(w, 3, "Lunch")->IsGroupSelected());
    // Edit and adjust open the editor on the panel's day.
    SharedPopupMenu->Items()->Items(0)->Click();
    Popup([&] { w->MainGridMouseDown(nullptr, mbRight, TShiftState(), at.x, at.y); });
    SharedPopupMenu->Items()->Items(5)->Click();
    EXPECT_EQ(Opened(), (std::vector<std::string>{"Vitamins 2026-12-16 00:00",
                                                  "Vitamins 2026-12-16 00:00 adjust"}));
    // "Find next occurance": the pointer on the centre of the next day's panel.
    Popup([&] { w->MainGridMouseDown(nullptr, mbRight, TShiftState(), at.x, at.y); });
    // Stepping on from the 16th leads to the 17th, column 4 of the same week, so the panel is
    // looked up there.
    SharedPopupMenu->Items()->Items(2)->Click();
    const TRect next = PanelOf(w, 4, "Vitamins")->PanelRect();
    const TPoint origin = w->MainGrid->ClientToScreen(TPoint(0, 0));
    EXPECT_EQ(MyMouseCursorPos().x, origin.x + next.Left + next.Width() / 2);
    EXPECT_EQ(MyMouseCursorPos().y, origin.y + next.Top + next.Height() / 2);
    // Deleted on this date only: an exception date, the other days kept.
    Popup([&] { w->MainGridMouseDown(nullptr, mbRight, TShiftState(), at.x, at.y); });
    SharedPopupMenu->Items()->Items(7)->Click();
    CalendarEvent stored;
    ASSERT_TRUE(CalendarEventFind(vitamins.id, stored));
    ASSERT_EQ(stored.x_repeat_exceptions.Count(), 1);
    // The exception is kept as midnight of the date, not as the 8:00 at which the occurrence
    // starts.
    EXPECT_EQ(stored.x_repeat_exceptions.Item(0), DateTimeToTm(EncodeDate(2026, 12, 16)));
}

TEST_F(GridMouse, AnEventThatLeftTheStoreWhileItsMenuWasOpenIsToldNotActedOn) {
    P().calendar_confirm_delete = false;
    CalendarEvent& lunch = Store(1, 16, 12, 3600, "Lunch");
    // Made to repeat so that the menu also has the stepping, adjusting and three delete entries,
    // each of which must cope with the missing event.
    Daily(lunch);
    TCalendarDay* w = W();
    // The reference lunch dangles once the store's object is deleted below, so the menu is given a
    // copy.
    const CalendarEvent copy = CalendarEventCopy(lunch);
    Popup([&] { w->EventPopup(copy, EncodeDate(2026, 12, 16), true, false, false); });
    TMenuItem* menu = SharedPopupMenu->Items();
    const std::vector<std::string> captions = Items(menu);
    // The store loses the event (a merge from the server, say) before an entry is chosen.
    delete CalendarEvents.Item(0);
    // The list still holds the deleted pointer until the count is set to 0, so nothing may look
    // into the store between the two lines.
    CalendarEvents.SetCount(0);
    // The store was changed directly, so the index of days built from it has to be dropped by
    // hand; otherwise it could still lead to the deleted event.
    CalendarDayIndexForget();
    const TPoint before = MyMouseCursorPos();
    // Every entry is clicked in turn, although a real menu would run only one.
    for (int i = 0; i < menu->Count(); i++) {
        if (captions[static_cast<size_t>(i)] == "-") continue;
        menu->Items(i)->Click();
    }
    RunCallSoon();
    // Messages are queued and not shown during the click, so the message loop runs until at least
    // one has come and none is waiting.
    qm::vcl::test::LoopUntil([] { return !Shown().empty() && WaitingMessageCount() == 0; }, 5000);
    // The stepping entries must give up before they move the cursor.
    EXPECT_EQ(MyMouseCursorPos().x, before.x) << "the pointer stays";
    EXPECT_TRUE(Opened().empty());
    ASSERT_FALSE(Shown().empty());
    for (const std::string& text : Shown())
        EXPECT_EQ(text, "Can't find event id 1");
}

TEST_F(GridMouse, TheListsEntriesDeleteEverySelectedEventOnTheDate) {
    P().calendar_confirm_delete = false;
    P().calendar_confirm_delete_multiple = false;
    CalendarEvent& a = Store(1, 10, 8, 600, "Vitamins");
    Daily(a);
    CalendarEvent& b = Store(2, 11, 9, 600, "Walk");
    Daily(b);
    Store(3, 16, 12, 600, "Lunch");
    const EventID first = a.id, second = b.id;
    TCalendarDay* w = W();
    // Filled directly, in place of selecting rows in the event list; this is the list that an
    // entry tagged 1 works on.
    w->ListSelectedEventIDs.Clear();
    w->ListSelectedEventIDs.Add(a.id);
    w->ListSelectedEventIDs.Add(b.id);
    // The third event stored. The menu is opened on it although it is not among the selected ones,
    // which shows whose events get deleted.
    const CalendarEvent lunch = *CalendarEvents.Item(2);
    // Opened on the lunch, the tagged entry deletes the two selected events on the date.
    Popup([&] { w->EventPopup(lunch, EncodeDate(2026, 12, 16), false, true, true); });
    TMenuItem* menu = SharedPopupMenu->Items();
    // The last three items are the tagged ones: this date, this and future dates, all dates. No
    // colour entry follows them, because the lunch has no other owner.
    TMenuItem* this_date = menu->Items(menu->Count() - 3);
    // The lunch's own delete entry carries no tag, so this makes sure that the right item is
    // clicked.
    ASSERT_EQ(this_date->Tag, 1);
    this_date->Click();
    for (const EventID& id : {first, second}) {
        CalendarEvent stored;
        ASSERT_TRUE(CalendarEventFind(id, stored)) << id.id;
        ASSERT_EQ(stored.x_repeat_exceptions.Count(), 1) << id.id;
        // Both get the same exception, midnight of the 16th, although one starts at 8:00 and the
        // other at 9:00.
        EXPECT_EQ(stored.x_repeat_exceptions.Item(0), DateTimeToTm(EncodeDate(2026, 12, 16)));
    }
    EXPECT_EQ(CalendarEvents.Count(), 3) << "the lunch stays";
}

// --- the year view -------------------------------------------------------------------------------

TEST(YearMap, TheYear2004FromSundayAndYearsOnWeekBoundaries) {
    const std::vector<YearGridCell> cells = YearGridOf(2004, 0);
    // The cells are stored row by row, kYearGridSize to a row.
    auto at = [&](int col, int row) {
        return cells[static_cast<size_t>(row * kYearGridSize + col)];
    };
    // January's first week row: 28 to 31 December 2003, then 1 to 3 January.
    for (int c = 0; c < 4; c++) {
        // In a block, row 0 is the title, row 1 the weekday names and row 2 the first week; column
        // 1 is the first weekday. So 28 December, a Sunday, is at column 1 and the 31st at column
        // 4.
        EXPECT_EQ(at(1 + c, 2).day, static_cast<int>(double(EncodeDate(2003, 12, 28 + c))));
        EXPECT_TRUE(at(1 + c, 2).other_year);
    }
    EXPECT_EQ(at(5, 2).day, static_cast<int>(double(EncodeDate(2004, 1, 1))));
    EXPECT_FALSE(at(5, 2).other_year);
    // December (block column 3, block row 2): 31 December is a Friday, then 1 January 2005.
    int col = -1, row = -1;
    for (int i = 0; i < static_cast<int>(cells.size()); i++)
        if (cells[static_cast<size_t>(i)].day == static_cast<int>(double(EncodeDate(2004, 12, 31))))
            col = i % kYearGridSize, row = i / kYearGridSize;
    // Blocks are 9 columns apart, so the fourth begins at 27; its weekdays start one further on,
    // and Friday is 5 after Sunday: column 33.
    EXPECT_EQ(col, 27 + 1 + 5);
    EXPECT_EQ(at(col + 1, row).day, static_cast<int>(double(EncodeDate(2005, 1, 1))));
    EXPECT_TRUE(at(col + 1, row).other_year);
    // The third row of blocks begins at row 18 and its sixth week is row 18 + 7 = 25; columns 28
    // to 34 are the seven weekdays. The dates of the next year only fill up the last week and do
    // not run on into the rows below.
    for (int r = row + 1; r <= 18 + 7; r++)
        for (int c = 28; c <= 34; c++)
            EXPECT_EQ(at(c, r).day, 0) << "after the row of 31 December";
    // Every date of the year exactly once.
    std::map<int, int> seen;
    // Days of the neighbouring years are left out; they are there only to fill up weeks.
    for (const YearGridCell& cell : cells)
        if (cell.day != 0 && !cell.other_year) seen[cell.day]++;
    // 2004 is a leap year.
    EXPECT_EQ(seen.size(), 366u);
    for (auto [day, n] : seen)
        EXPECT_EQ(n, 1) << day;
    // 2017 starts on a Sunday: no day of 2016 in January; 2016 ends on a Saturday: none of
    // 2017 in December.
    for (const YearGridCell& cell : YearGridOf(2017, 0))
        EXPECT_FALSE(cell.day != 0 && cell.day < static_cast<int>(double(EncodeDate(2017, 1, 1))));
    for (const YearGridCell& cell : YearGridOf(2016, 0))
        EXPECT_FALSE(cell.other_year &&
                     cell.day > static_cast<int>(double(EncodeDate(2016, 12, 31))));
    // With Monday first, 2004's January starts with 29 December 2003.
    EXPECT_EQ(YearGridOf(2004, 1)[static_cast<size_t>(2 * kYearGridSize + 1)].day,
              static_cast<int>(double(EncodeDate(2003, 12, 29))));
}

TEST(YearMap, TheLayoutOfTheMonthBlocks) {
    const YearLayout wide = YearLayoutFor(600, 400, 13);
    EXPECT_EQ(wide.day_width, 21);
    // Seven days of 21 pixels. Four such blocks take 588 of the 600 pixels, and the 12 left over
    // are three gaps of 4.
    EXPECT_EQ(wide.block_width, 147);
    EXPECT_EQ(wide.gap, 4);
    EXPECT_EQ(wide.last_gap, 4);
    EXPECT_EQ(wide.title_height, 16);
    EXPECT_EQ(wide.names_height, 14);
    EXPECT_EQ(wide.week_height, 16);
    // The title (16), the weekday names (14) and six weeks of 16: 126.
    EXPECT_EQ(wide.block_height, 126);
    EXPECT_EQ(wide.row_gap, 7);
    // Narrow: the smallest columns and rows, the blocks past the client area, no rests.
    const YearLayout narrow = YearLayoutFor(100, 100, 13);
    EXPECT_EQ(narrow.day_width, 11);
    EXPECT_EQ(narrow.week_height, 11);
    EXPECT_EQ(narrow.gap, 0);
    EXPECT_EQ(narrow.last_gap, 0);
    EXPECT_EQ(narrow.row_gap, 0);
}

TEST_F(GridMouse, TheYearViewMarksItsDaysAndAnswersItsLookups) {
    P().calendar_weekday_start = 0;
    Store(1, 16, 12, 3600, "Lunch");
    // Puts today on a date that the view of 2004 shows only as filling at the end of December, so
    // that two cell formats compete for one cell. It is set before the window is made.
    rtl_clock_set_local(2005, 1, 1, 10, 0, 0, 0);
    TCalendarDay* w = W();
    w->SetMode(kYearView);
    w->SwitchToYear(EncodeDate(2004, 6, 15));
    EXPECT_EQ(w->Mode, kYearView);
    // Column 0, then four blocks 9 apart, the last ending with its seventh weekday at column 34.
    EXPECT_EQ(w->YearGridCols, 35);
    EXPECT_EQ(w->MainGrid->ColCount(), 35);
    EXPECT_EQ(Ymd(w->FirstDate), "2004-01-01 00:00");
    EXPECT_EQ(Text(w->MonthNamePanels[2]->Caption()), "March 2004");
    EXPECT_EQ(Text(w->YearCombo->Text()), "2004");
    EXPECT_EQ(w->YearCombo->Items()->Count(), 9);
    // 28 December 2003 in entry 7, 1 January 2004 plain, the weekday names in entry 2.
    EXPECT_EQ(Text(w->MainGrid->Cells(1, 2)), "28");
    // The addresses are compared: a cell points at an entry of CellFormats and has no copy, so
    // this tells which entry it uses and not merely that it looks alike.
    EXPECT_EQ(w->MainGrid->CellStyle(1, 2), &w->CellFormats[7]);
    EXPECT_EQ(Text(w->MainGrid->Cells(5, 2)), "1");
    EXPECT_EQ(w->MainGrid->CellStyle(5, 2), &w->CellFormats[6]);
    EXPECT_EQ(w->MainGrid->CellStyle(1, 1), &w->CellFormats[2]);
    EXPECT_EQ(w->MainGrid->CellStyle(4, 0), &w->CellFormats[0]);
    EXPECT_EQ(w->MainGrid->CellStyle(0, 30), &w->CellFormats[1]);
    // Today (1 January 2005), shown in December's block, keeps entry 5 over entry 7.
    int col = -1, row = -1;
    // Found although it belongs to 2005: the lookup also covers the days that fill up the first
    // and last weeks.
    ASSERT_TRUE(w->YearDateToGridLocation(EncodeDate(2005, 1, 1), col, row));
    EXPECT_EQ(w->MainGrid->CellStyle(col, row), &w->CellFormats[5]);
    // The framed date is the one the view was built around.
    ASSERT_TRUE(w->YearDateToGridLocation(EncodeDate(2004, 6, 15), col, row));
    EXPECT_EQ(w->MainGrid->Selection(), (TGridRect{col, row, col, row}));
    EXPECT_TRUE(w->MainGrid->ShowSelection);
    EXPECT_EQ(Ymd(w->YearGetSelectedDate(col, row)), "2004-06-15 00:00");
    // Lookups that find nothing.
    EXPECT_FALSE(w->YearDateToGridLocation(EncodeDate(2006, 1, 1), col, row));
    // A failed lookup resets both to -1; they still held the cell of 15 June.
    EXPECT_EQ(col, -1);
    EXPECT_EQ(row, -1);
    // Cells without a date hold day 0, so a search for date 0 must be refused or it would match
    // one of them.
    EXPECT_FALSE(w->YearDateToGridLocation(0, col, row));
    EXPECT_EQ(double(w->YearGetSelectedDate(1, 1)), 0.0) << "a weekday name";
    EXPECT_EQ(double(w->YearGetSelectedDate(4, 0)), 0.0) << "a title";
    // Column 8 comes right after the first block's weekdays, columns 1 to 7.
    EXPECT_EQ(double(w->YearGetSelectedDate(8, 4)), 0.0) << "spacing";
    EXPECT_EQ(double(w->YearGetSelectedDate(35, 0)), 0.0) << "outside";
    // A day with events in entry 4.
    w->SwitchToYear(EncodeDate(2026, 12, 1));
    ASSERT_TRUE(w->YearDateToGridLocation(EncodeDate(2026, 12, 16), col, row));
    EXPECT_EQ(w->MainGrid->CellStyle(col, row), &w->CellFormats[4]);
    ASSERT_TRUE(w->YearDateToGridLocation(EncodeDate(2026, 12, 17), col, row));
    EXPECT_EQ(w->MainGrid->CellStyle(col, row), &w->CellFormats[6]);
}

TEST_F(GridMouse, TheYearViewSizesItsBlocksAndAMonthNameOpensThatMonth) {
    P().calendar_weekday_start = 1;
    TCalendarDay* w = W();
    w->SetBounds(0, 0, 1200, 700);
    w->SetMode(kYearView);
    // Worked out from the actual client area and font, so the checks hold whatever the frame and
    // the text height are on the machine.
    const YearLayout l = YearLayoutFor(w->MainGrid->ClientWidth(), w->MainGrid->ClientHeight(),
                                       GetLineHeight(w->Font()));
    EXPECT_EQ(w->MainGrid->ColWidths(0), 0);
    EXPECT_EQ(w->MainGrid->ColWidths(1), l.day_width);
    EXPECT_EQ(w->MainGrid->ColWidths(8), l.gap);
    EXPECT_EQ(w->MainGrid->RowHeights(0), l.title_height);
    EXPECT_EQ(w->MainGrid->RowHeights(2), l.week_height);
    // Panel 5 is June: with four months to a row it is in the second column and the second row of
    // blocks, hence the factor 1 in both directions.
    EXPECT_EQ(w->MonthNamePanels[5]->Left(), (l.block_width + l.gap) * 1);
    EXPECT_EQ(w->MonthNamePanels[5]->Top(), (l.block_height + l.row_gap) * 1);
    EXPECT_EQ(w->MonthNamePanels[5]->Width(), l.block_width);
    // Monday first in every block.
    EXPECT_EQ(Text(w->MainGrid->Cells(1, 1)), Text(GuiTimeShortDayName(1)));
    // Column 28 of row 19 is the first weekday name of the last block, December.
    EXPECT_EQ(Text(w->MainGrid->Cells(9 * 3 + 1, 9 * 2 + 1)), Text(GuiTimeShortDayName(1)));
    // Narrow: one-letter names.
    w->SetBounds(0, 0, 300, 400);
    w->SizeAdjust();
    EXPECT_EQ(Text(w->MainGrid->Cells(1, 1)), Text(GuiTimeShortDayName(1)).substr(0, 1));
    // The smallest day width; the blocks run past the window's edge before they get narrower.
    EXPECT_EQ(w->MainGrid->ColWidths(1), 11);
    // A left release on March's name: the month view of March of the shown year.
    w->SetBounds(0, 0, 1200, 700);
    w->SizeAdjust();
    // A date in another month, so that the 1 March found below can only come from the click.
    w->SelectedDate = EncodeDate(2026, 10, 20);
    // Taken after the resizing, because the panels have moved with it.
    const TPoint march = Centre(w->MonthNamePanels[2]->PanelRect());
    w->MainGridMouseUp(nullptr, mbLeft, TShiftState(), march.x, march.y);
    EXPECT_EQ(w->Mode, kMonthView);
    EXPECT_EQ(Ymd(w->SelectedDate), "2026-03-01 00:00");
    // A right click on a month-name panel opens no event menu.
    w->SetMode(kYearView);
    // In the year view the search for event panels ends at once with null, so a right press there
    // finds no event whose menu it could open.
    EXPECT_EQ(w->EventPanelFindAt(march.x, march.y), nullptr);
    // Leaving the year view gives the week view its grid back: headings, lines, drag, no frame.
    w->SetMode(kWeekView);
    // The year view changes the grid's columns, heading height, lines and frame, so each must be
    // set back when it is left; the checks below go through them.
    EXPECT_EQ(w->MainGrid->ColCount(), 7);
    EXPECT_EQ(w->TopGrid->Height(), 26);
    EXPECT_EQ(w->MainGrid->GridLineWidth(), 1);
    EXPECT_FALSE(w->MainGrid->ShowSelection);
    EXPECT_NE(w->MainGrid->Options() & goRangeSelect, 0u);
    EXPECT_TRUE(w->LeftPanel->Visible());
    EXPECT_EQ(w->MainGrid->ColWidths(0), w->MainGrid->DefaultColWidth());
}

} // namespace
