// The calendar window's View menu and find on a real X server (run under xvfb-run), as a
// person uses them: the View menu opened with a real click shows its items (read from the
// screen, the current view's and the switches' checks among them, "Entire schedule for" with
// its sub-menu mark); a contact chosen in its "Entire schedule for" with real clicks shows that
// contact's calendar alone, named in the caption ("calendar-schedule-for.png"); the find text typed
// with xdotool and Enter steps through the three matching events, the window showing the week of
// each and drawing its panel in the selected frame, then back to the first ("calendar-find.png").
#include "calendar/window/calendarday.h"
#include "calendar/window/calendarx_testing.h"

#include "calendar/model/repeats.h"
#include "calendar/model/store.h"
#include "contacts/contact.h"
#include "foundation/timeconv.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/menus_testing.h"
#include "prefs/store/preferences.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace calendar_x_testing;

void Store(int number, int day, int hour, const char* name, const char* owner = "") {
    CalendarEvent event;
    event.id.id = number;
    event.id.user = owner;
    event.x_event_start = DateTimeToTm(EncodeDate(2026, 12, day) + hour / 24.0);
    event.x_duration = 3600;
    event.x_name = name;
    CalendarEventCalculate(event);
    CalendarEvents.Add(new CalendarEvent(CalendarEventCopy(event)));
}

TEST_F(CalendarOnX, TheViewMenuOpensAtARealClickWithItsItemsAndChecks) {
    Applied scheme(false);
    Preferences->calendar_gray_past_events = true;
    Preferences->calendar_show_shared_events = true;
    TCalendarDay* w = Shown();
    ASSERT_NE(w, nullptr);
    // "*" a checked item, ">" one with a sub-menu, "-" a separator.
    const std::vector<std::string> items = {"List",
                                            "Today",
                                            "-",
                                            "Day",
                                            "*Week",
                                            "Month",
                                            "Year",
                                            "-",
                                            "*Show events shared by contacts",
                                            ">Entire schedule for",
                                            "-",
                                            "*Draw past events in gray",
                                            "-",
                                            "Preferences"};
    RECT bar{};
    ASSERT_TRUE(GetMenuItemRect(w->Handle(), w->MainMenu1->Handle(), 1, &bar));
    RealClick(TPoint((bar.left + bar.right) / 2, (bar.top + bar.bottom) / 2));
    size_t texts = 0;
    for (const std::string& item : items)
        if (item != "-") texts++;
    bool read = false;
    const std::vector<ShownItem> shown = ReadDropDown(w->ViewMenu, texts, read);
    ASSERT_TRUE(read) << "the View menu did not open";
    ASSERT_EQ(shown.size(), items.size());
    TBitmap measure;
    measure.SetSize(1, 1);
    measure.Canvas()->Font()->Assign(w->MainMenu1->Font());
    if (!GetAppliedFontName().IsEmpty()) measure.Canvas()->Font()->SetName(GetAppliedFontName());
    measure.Canvas()->Font()->SetHeight(GetFontSize());
    // Where an unchecked item's text begins: a check mark is drawn left of it.
    int text_left = -1;
    for (size_t i = 0; i < shown.size(); i++)
        if (items[i] == "List") text_left = shown[i].left;
    for (size_t i = 0; i < shown.size(); i++) {
        const std::string& item = items[i];
        EXPECT_EQ(shown[i].text, item != "-") << item;
        if (item == "-") continue;
        const bool checked = item[0] == '*', sub = item[0] == '>';
        const std::string caption = checked || sub ? item.substr(1) : item;
        const int width = measure.Canvas()->TextWidth(caption.c_str());
        if (checked) {
            EXPECT_LT(shown[i].left, text_left - 4) << item << ": no check mark before it";
        } else if (sub) {
            EXPECT_GT(shown[i].width, width + 4) << item << ": no sub-menu mark after it";
        } else {
            EXPECT_NEAR(shown[i].width, width, 4) << item << " read from the screen";
        }
    }
}

TEST_F(CalendarOnX, FindTypedWithXdotoolStepsThroughTheMatchesAndTheGridFollows) {
    Applied scheme(false);
    Store(1, 20, 9, "Team Meeting");
    Store(2, 17, 9, "Dentist");
    Store(3, 24, 12, "Lunch\nmeet Bob at noon");
    Store(4, 29, 15, "MEETUP");
    TCalendarDay* w = Shown();
    ASSERT_NE(w, nullptr);
    const TPoint field =
        w->FindText2->ClientToScreen(TPoint(w->FindText2->Width() / 2, w->FindText2->Height() / 2));
    RealClick(field);
    ASSERT_TRUE(LoopUntil([&] { return w->FindText2->Focused(); }, 5000));
    Xdotool({"type", "meet"});
    ASSERT_TRUE(
        LoopUntil([&] { return std::string(w->FindText2->Text().c_str()) == "meet"; }, 5000));
    const struct {
        const char* label;
        int event;
        const char* week;
    } steps[] = {{"Match 1 of 3", 1, "2026-12-20"},
                 {"Match 2 of 3", 3, "2026-12-20"},
                 {"Match 3 of 3", 4, "2026-12-27"},
                 {"Match 1 of 3", 1, "2026-12-20"}};
    const TColor selected = static_cast<TColor>(0xFF0000); // the selected frame's top edge
    for (const auto& step : steps) {
        Xdotool({"key", "Return"});
        ASSERT_TRUE(LoopUntil(
            [&] { return std::string(w->FindLabel->Caption().c_str()) == step.label; }, 5000))
            << step.label << ", the label reads " << w->FindLabel->Caption().c_str();
        EXPECT_EQ(w->SelectedEventID.id, step.event);
        EXPECT_EQ(std::string(FormatDateTime("yyyy-mm-dd", w->FirstDate).c_str()), step.week);
        // The found event's panel is drawn in the selected frame.
        EventPanel* panel = nullptr;
        for (int c = 0; c < w->DayCount; c++)
            for (int i = 0; i < w->DayEvents[c].Count(); i++)
                if (w->DayEvents[c].Item(i).id.id == step.event)
                    panel = w->DayEvents[c].Item(i).panel;
        ASSERT_NE(panel, nullptr) << step.label;
        const TRect r = panel->PanelRect();
        std::unique_ptr<TBitmap> grab = GrabWhen(w->MainGrid, [&](TBitmap& g) {
            return g.Canvas()->Pixel(r.Left + r.Width() / 2, r.Top) == selected;
        });
        ASSERT_TRUE(grab);
        EXPECT_EQ(grab->Canvas()->Pixel(r.Left + r.Width() / 2, r.Top), selected)
            << step.label << ": the panel is not drawn selected";
        if (step.event == 3) grab->SaveToFile((ShotFolder() / "calendar-find.png").c_str());
    }
}

TEST_F(CalendarOnX, AContactChosenUnderEntireScheduleForWithRealClicksShowsTheirCalendar) {
    Applied scheme(false);
    Contact bob;
    bob.SetFullName("Bob Brown");
    bob.SetEmail("bob@example.org");
    Contacts.Add(bob);
    Store(1, 16, 9, "Dentist");
    Store(7, 17, 11, "Bob's review", "bob@example.org");
    TCalendarDay* w = Shown();
    ASSERT_NE(w, nullptr);
    auto shown_names = [&] {
        std::vector<std::string> names;
        for (int c = 0; c < w->DayCount; c++)
            for (int i = 0; i < w->DayEvents[c].Count(); i++)
                names.push_back(w->DayEvents[c].Item(i).x_name.c_str());
        return names;
    };
    ASSERT_EQ(shown_names(), (std::vector<std::string>{"Dentist"}));
    // The View menu and then its sub-menu run a loop of their own: a ticker inside it moves
    // the pointer onto "Entire schedule for" once the menu has painted, and clicks Bob once
    // the sub-menu has.
    TMenuItem* section = nullptr;
    bool hovered = false, clicked = false;
    Every poll([&] {
        RECT r{};
        if (!hovered) {
            if (!GetMenuItemRect(nullptr, w->ViewMenu->Handle(), 0, &r) ||
                !IsMenuPaintedOnScreen(w->ViewMenu->Handle()))
                return;
            for (int i = 0; i < w->ViewMenu->Count(); i++)
                if (std::string(w->ViewMenu->Items(i)->Caption().c_str()) == "Entire schedule for")
                    section = w->ViewMenu->Items(i);
            if (!section || !GetMenuItemRect(nullptr, w->ViewMenu->Handle(), 9, &r)) return;
            Xdotool({"mousemove", std::to_string((r.left + r.right) / 2),
                     std::to_string((r.top + r.bottom) / 2)},
                    false);
            hovered = true;
            return;
        }
        if (clicked || !GetMenuItemRect(nullptr, section->Handle(), 1, &r) ||
            !IsMenuPaintedOnScreen(section->Handle()))
            return;
        // Along the row first, so that the pointer leaves the View menu inside the sub-menu.
        Xdotool({"mousemove", std::to_string(r.left + 5), std::to_string((r.top + r.bottom) / 2),
                 "click", "1"},
                false);
        clicked = true;
    });
    int ticks = 0;
    Every limit([&] {
        if (++ticks == 2000) EndMenu();
    });
    RECT bar{};
    ASSERT_TRUE(GetMenuItemRect(w->Handle(), w->MainMenu1->Handle(), 1, &bar));
    RealClick(TPoint((bar.left + bar.right) / 2, (bar.top + bar.bottom) / 2));
    ASSERT_TRUE(LoopUntil(
        [&] { return clicked && shown_names().size() == 1 && shown_names()[0] == "Bob's review"; },
        30000))
        << "hovered " << hovered << ", clicked " << clicked;
    EXPECT_EQ(std::string(w->Caption().c_str()), "Calendar for Bob Brown <bob@example.org>");
    ASSERT_EQ(Preferences->calendar_show_for_list.Count(), 1);
    EXPECT_EQ(std::string(Preferences->calendar_show_for_list.Item(0).c_str()), "bob@example.org");
    // Bob's panel is drawn on the screen: its name in the grid's grab.
    EventPanel* panel = nullptr;
    for (int c = 0; c < w->DayCount; c++)
        for (int i = 0; i < w->DayEvents[c].Count(); i++)
            panel = w->DayEvents[c].Item(i).panel;
    ASSERT_NE(panel, nullptr);
    const TRect r = panel->PanelRect();
    std::unique_ptr<TBitmap> grab = GrabWhen(w->MainGrid, [&](TBitmap& g) {
        return PixelsNot(g, TRect(r.Left + 22, r.Top + 2, r.Right - 2, r.Bottom - 2),
                         g.Canvas()->Pixel(r.Right - 3, r.Bottom - 3)) > 20;
    });
    ASSERT_TRUE(grab);
    EXPECT_GT(PixelsNot(*grab, TRect(r.Left + 22, r.Top + 2, r.Right - 2, r.Bottom - 2),
                        grab->Canvas()->Pixel(r.Right - 3, r.Bottom - 3)),
              20)
        << "nothing written in Bob's panel";
    fs::create_directories(ShotFolder());
    grab->SaveToFile((ShotFolder() / "calendar-schedule-for.png").c_str());
}

} // namespace
