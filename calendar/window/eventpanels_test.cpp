// The calendar window's event panels offscreen: a panel drawn into an image (the frame of
// each state, the owner's strip, grey past occurrences, the text colour on dark events, the
// time text and the name), and the window's panels made from the calendar store (their marks,
// colours and hints, their order by the occurrence's own start, the hover group of one event,
// and one rebuild for a burst of refreshes).
#include "calendar/window/calendarday.h"
#include "calendar/window/eventpanel.h"
#include "calendar/window/windowtest_testing.h"
#include "controls/iform.h"
#include "controls/istringgrid.h"

#include "appearance/background.h"
#include "appearance/colorschemes.h"
#include "appearance/gif_testing.h"
#include "appearance/pictures.h"
#include "calendar/model/entrypoints.h"
#include "calendar/model/repeats.h"
#include "calendar/model/store.h"
#include "calendar/model/store_testing.h"
#include "contacts/contact.h"
#include "foundation/paths.h"
#include "foundation/setaside_testing.h"
#include "foundation/timeconv.h"
#include "platform/rtl/clock.h"
#include "platform/vcl/application.h"
#include "platform/vcl/graphics.h"
#include "prefs/store/preferences.h"
#include "runtime/scheduler.h"
#include "shell/windowregistry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

using calendar_window_testing::SetZone;

class Panels : public calendar_window_testing::CalendarWindowTest {
  protected:
    Panels() : CalendarWindowTest("calpanels") {}
    // An event of the store starting on a day of December 2026 at the hour.
    CalendarEvent& Store(int number, int day, int hour, int minute, int duration, const char* name,
                         const char* owner = "") {
        CalendarEvent event;
        event.id.id = number;
        event.id.user = owner;
        event.x_event_start =
            DateTimeToTm(EncodeDate(2026, 12, day) + (hour * 60 + minute) / 1440.0);
        event.x_duration = duration;
        event.x_name = name;
        CalendarEventCalculate(event);
        CalendarEvents.Add(new CalendarEvent(CalendarEventCopy(event)));
        return *CalendarEvents.Item(CalendarEvents.Count() - 1);
    }
    // The panels of the day column, in its order.
    std::vector<EventPanel*> PanelsOf(TCalendarDay* w, int column) {
        std::vector<EventPanel*> panels;
        for (int i = 0; i < w->DayEvents[column].Count(); i++)
            panels.push_back(w->DayEvents[column].Item(i).panel);
        return panels;
    }
};

// --- a panel drawn into an image ---------------------------------------------------------------

constexpr TColor kBase = 0x00CAD6CE;

struct Drawn {
    std::unique_ptr<TBitmap> image;
    TColor At(int x, int y) { return image->Canvas()->Pixel(x, y); }
    // The pixels of the colour in the rectangle.
    int Count(const TRect& r, TColor colour) {
        int n = 0;
        for (int y = r.Top; y < r.Bottom; y++)
            for (int x = r.Left; x < r.Right; x++)
                if (At(x, y) == colour) n++;
        return n;
    }
    // The pixels of the rectangle whose three channels are all at least (light) or all
    // below (dark) the level: drawn text, its smoothed edges left out.
    int Light(const TRect& r, int level = 200) {
        int n = 0;
        for (int y = r.Top; y < r.Bottom; y++)
            for (int x = r.Left; x < r.Right; x++) {
                const TColor c = At(x, y);
                if (GetRValue(c) >= level && GetGValue(c) >= level && GetBValue(c) >= level) n++;
            }
        return n;
    }
    int Dark(const TRect& r, int level = 40) {
        int n = 0;
        for (int y = r.Top; y < r.Bottom; y++)
            for (int x = r.Left; x < r.Right; x++) {
                const TColor c = At(x, y);
                if (GetRValue(c) < level && GetGValue(c) < level && GetBValue(c) < level) n++;
            }
        return n;
    }
    // The columns of the rectangle that hold a pixel of neither colour: the text's extent.
    std::pair<int, int> TextColumns(const TRect& r, TColor a, TColor b) {
        int left = -1, right = -1;
        for (int x = r.Left; x < r.Right; x++)
            for (int y = r.Top; y < r.Bottom; y++) {
                const TColor c = At(x, y);
                if (c == a || c == b) continue;
                if (left < 0) left = x;
                right = x;
                break;
            }
        return {left, right};
    }
};

// The panel at (10, 10), w by h, drawn on a white image of 200 by 100.
Drawn Draw(EventPanel& panel, int w = 100, int h = 40) {
    Drawn d;
    d.image = std::make_unique<TBitmap>();
    d.image->SetSize(200, 100);
    d.image->Canvas()->Brush()->SetColor(clWhite);
    d.image->Canvas()->FillRect(TRect(0, 0, 200, 100));
    panel.SetBounds(10, 10, w, h);
    panel.PaintOn(d.image->Canvas());
    return d;
}

void Prepare(EventPanel& panel) {
    // Not past (with calendar_gray_past_events on, an occurrence that ended is grey).
    panel.EndTime = 2000000000;
    panel.BaseColor = kBase;
    panel.SetColor(kBase);
    panel.Font()->SetColor(clBlack);
}

TEST_F(Panels, EachStateDrawsItsFrame) {
    struct Case {
        bool selected, over, group_over;
        TColor first, second;
    };
    const PanelFrameColours plain = EventPanelFrameColours(false, false);
    const Case cases[] = {
        {false, false, false, plain.first, plain.second}, {false, true, false, 0x00FF00, 0x008000},
        {false, false, true, 0x00FF00, 0x008000},         {true, false, false, 0xFF0000, 0x800000},
        {true, true, false, 0xFFFF00, 0xFF0000},          {true, false, true, 0xFFFF00, 0xFF0000},
    };
    EXPECT_EQ(plain.first, static_cast<TColor>(ColorToRGB(ColorLookup(clBtnHighlight))));
    EXPECT_EQ(plain.second, static_cast<TColor>(ColorToRGB(ColorLookup(clBtnShadow))));
    for (const Case& c : cases) {
        EventPanel panel(nullptr);
        Prepare(panel);
        panel.SetIsGroupSelected(c.selected);
        panel.IsMouseOver = c.over;
        panel.SetIsGroupOver(c.group_over);
        Drawn d = Draw(panel);
        const std::string what =
            std::to_string(c.selected) + std::to_string(c.over) + std::to_string(c.group_over);
        EXPECT_EQ(d.At(10, 10), c.first) << what << " top left";
        EXPECT_EQ(d.At(60, 10), c.first) << what << " top edge";
        EXPECT_EQ(d.At(10, 30), c.first) << what << " left edge";
        EXPECT_EQ(d.At(109, 30), c.second) << what << " right edge";
        EXPECT_EQ(d.At(60, 49), c.second) << what << " bottom edge";
        EXPECT_EQ(d.At(30, 30), kBase) << what << " fill";
        // Nothing outside the panel's rectangle.
        EXPECT_EQ(d.At(9, 30), clWhite);
        EXPECT_EQ(d.At(110, 30), clWhite);
        EXPECT_EQ(d.At(60, 50), clWhite);
    }
}

TEST_F(Panels, TheOwnersStripIsTwentyPixelsOrHalfANarrowPanel) {
    EventPanel panel(nullptr);
    Prepare(panel);
    panel.StripColor = 0x0000C0;
    Drawn d = Draw(panel);
    EXPECT_EQ(d.At(12, 30), 0x0000C0);
    EXPECT_EQ(d.At(29, 30), 0x0000C0);
    EXPECT_EQ(d.At(30, 30), kBase);
    EXPECT_EQ(d.Count(TRect(11, 11, 109, 49), 0x0000C0), 19 * 38);
    Drawn narrow = Draw(panel, 30, 40);
    EXPECT_EQ(narrow.At(24, 30), 0x0000C0);
    EXPECT_EQ(narrow.At(25, 30), kBase);
}

TEST_F(Panels, AnEndedOccurrenceIsGreyWithGreyPastEventsOn) {
    const int32_t now = DateTimeToTm(Now());
    for (bool gray : {false, true})
        for (int32_t end : {now - 60, now + 60}) {
            P().calendar_gray_past_events = gray;
            EventPanel panel(nullptr);
            Prepare(panel);
            panel.EventColor = 0x30A030;
            panel.EndTime = end;
            Drawn d = Draw(panel);
            const bool past = gray && end < now;
            EXPECT_EQ(panel.IsPast, past);
            EXPECT_EQ(d.At(30, 30), past ? TColor(0xC0C0C0) : TColor(0x30A030))
                << gray << " " << (end < now);
        }
}

TEST_F(Panels, TheTextColourReplacesTheFontsUnlessHoveredOrPast) {
    EventPanel panel(nullptr);
    Prepare(panel);
    panel.SetCaption("Board meeting");
    panel.EventColor = 0x400000;
    panel.HasTextColor = true;
    panel.TextColor = clWhite;
    Drawn d = Draw(panel);
    const TRect inside(12, 12, 108, 48);
    EXPECT_GT(d.Light(inside), 10) << "the name in white";
    EXPECT_EQ(d.Dark(inside), 0);
    panel.IsMouseOver = true;
    Drawn hovered = Draw(panel);
    EXPECT_EQ(hovered.Light(inside), 0);
    EXPECT_GT(hovered.Dark(inside), 10) << "the font's own colour";
}

TEST_F(Panels, OneLineShowsTimeAndNameOrTheNameAloneWithoutATime) {
    EventPanel panel(nullptr);
    Prepare(panel);
    panel.SetCaption("Lunch");
    TBitmap measure;
    measure.SetSize(1, 1);
    measure.Canvas()->Font()->Assign(panel.Font());
    const int line = measure.Canvas()->TextHeight("Lunch");
    struct Case {
        const char* time;
        const char* shown;
    };
    // Wide enough for "10:00 AM : Lunch" in one line only.
    for (const Case& c : {Case{"", "Lunch"}, Case{"10:00 AM", "10:00 AM : Lunch"}}) {
        panel.TimeText = c.time;
        panel.ShortTimeText = c.time;
        Drawn d = Draw(panel, 180, line + 4);
        const auto [left, right] = d.TextColumns(TRect(11, 11, 189, 10 + line + 3), kBase, kBase);
        ASSERT_GE(left, 0) << c.time;
        EXPECT_NEAR(right - left + 1, measure.Canvas()->TextWidth(c.shown), 3) << c.shown;
    }
    // Two lines high: the time on the first line, the name below it.
    panel.TimeText = "10:00 AM - 11:00 AM";
    Drawn d = Draw(panel, 180, 2 * line + 4);
    EXPECT_GT(d.TextColumns(TRect(11, 11, 189, 11 + line), kBase, kBase).first, 0);
    const auto [left, right] =
        d.TextColumns(TRect(11, 11 + line, 189, 11 + 2 * line), kBase, kBase);
    EXPECT_NEAR(right - left + 1, measure.Canvas()->TextWidth("Lunch"), 3);
}

// A picture of one colour.
DPicture* Solid(TColor colour, int size = 16) {
    TBitmap bitmap;
    bitmap.SetSize(size, size);
    bitmap.Canvas()->Brush()->SetColor(colour);
    bitmap.Canvas()->FillRect(TRect(0, 0, size, size));
    auto* picture = new DPicture;
    picture->SetGraphic(&bitmap);
    return picture;
}

// The applied scheme with a background, a button and a button highlight picture of one colour
// each, for the object's lifetime.
class SchemePictures {
  public:
    SchemePictures() : saved_(CurrentBackgroundImageData) {
        CurrentBackgroundImageData.adjusted_images = AList<AdjustedImage>();
        CurrentBackgroundImageData.background_image = background;
        CurrentBackgroundImageData.effective_button_image = button;
        CurrentBackgroundImageData.effective_button_highlight_image = highlight;
    }
    ~SchemePictures() {
        for (int i = 0; i < CurrentBackgroundImageData.adjusted_images.Count(); i++)
            DPicture::Release(CurrentBackgroundImageData.adjusted_images.Item(i).picture);
        CurrentBackgroundImageData = saved_;
        for (DPicture* p : {background, button, highlight})
            DPicture::Release(p);
    }
    DPicture* background = Solid(static_cast<TColor>(RGB(128, 128, 128)));
    DPicture* button = Solid(static_cast<TColor>(RGB(200, 200, 200)));
    DPicture* highlight = Solid(static_cast<TColor>(RGB(250, 250, 0)));

  private:
    BackgroundImageDataType saved_;
};

TEST_F(Panels, AHighlightPictureHidesTheEventColourWhileTheStripKeepsItsOwn) {
    SchemePictures scheme;
    // Pictures are painted on the grid of the form the panel's surface stands on.
    TIForm form(nullptr);
    form.SetBounds(0, 0, 300, 200);
    auto* grid = new IStringGrid(&form);
    grid->SetParent(&form);
    grid->SetBounds(0, 0, 300, 200);
    auto* owned = new EventPanel(&form);
    EventPanel& panel = *owned;
    panel.Surface = grid;
    Prepare(panel);
    panel.EventColor = 0x0000C0;
    panel.StripColor = 0xC00000;
    const TColor tinted_event =
        ColorSchemeAdjustedTowardsImage(0x0000C0)->Bitmap()->Canvas()->Pixel(1, 1);
    const TColor tinted_strip =
        ColorSchemeAdjustedTowardsImage(0xC00000)->Bitmap()->Canvas()->Pixel(1, 1);
    ASSERT_NE(tinted_event, tinted_strip);
    Drawn d = Draw(panel);
    EXPECT_EQ(d.At(60, 30), tinted_event) << "the picture tinted towards the event's colour";
    EXPECT_EQ(d.At(15, 30), tinted_strip) << "the strip tinted towards the owner's";
    panel.IsMouseOver = true;
    Drawn hovered = Draw(panel);
    EXPECT_EQ(hovered.At(60, 30), static_cast<TColor>(RGB(250, 250, 0))) << "the highlight";
    EXPECT_EQ(hovered.At(15, 30), tinted_strip) << "the strip keeps its colour";
}

TEST_F(Panels, TheMarksShowWhoseEventItIsAndWhetherItRepeats) {
    struct Mark {
        const char* file;
        giftest::Rgb colour;
        TColor shown;
    };
    const Mark marks[] = {{"SharedByOthers.gif", 0xFF0000, static_cast<TColor>(RGB(255, 0, 0))},
                          {"SharedByMe.gif", 0x00FF00, static_cast<TColor>(RGB(0, 255, 0))},
                          {"Repeat.gif", 0x0000FF, static_cast<TColor>(RGB(0, 0, 255))}};
    // The program's own marks (built beside the test program) make way for these.
    foundation_test::ProgramFilesSetAside own({marks[0].file, marks[1].file, marks[2].file});
    std::vector<std::string> written;
    for (const Mark& m : marks) {
        giftest::Gif gif;
        gif.global = {m.colour, 0x000000};
        gif.frames.push_back(giftest::Solid(0, 0, 8, 8, 0));
        const std::string path = PathFile(m.file).c_str();
        ASSERT_FALSE(fs::exists(path)) << "the program folder has its own " << m.file;
        std::ofstream(path, std::ios::binary) << giftest::Encode(gif);
        written.push_back(path);
    }
    struct Case {
        bool by_others, by_me, repeating;
        TColor first, second; // at the marks' place and 8 pixels below it
    };
    const TColor none = kBase;
    const Case cases[] = {
        {true, false, true, marks[0].shown, marks[2].shown},
        {false, true, true, marks[1].shown, marks[2].shown},
        {true, true, false, marks[0].shown, none},
        {false, false, true, marks[2].shown, none},
        {false, false, false, none, none},
    };
    for (const Case& c : cases) {
        EventPanel panel(nullptr);
        Prepare(panel);
        panel.SharedByOthers = c.by_others;
        panel.SharedByMe = c.by_me;
        panel.IsRepeating = c.repeating;
        Drawn d = Draw(panel);
        // Inside the one-pixel frame, 2 right and 1 down.
        EXPECT_EQ(d.At(16, 15), c.first) << c.by_others << c.by_me << c.repeating;
        EXPECT_EQ(d.At(16, 23), c.second) << c.by_others << c.by_me << c.repeating;
    }
    // A mark that cannot be read is left out: the next one takes its place.
    std::ofstream(written[0], std::ios::binary) << "GIF89a broken";
    FreePictureCache();
    EventPanel panel(nullptr);
    Prepare(panel);
    panel.SharedByOthers = true;
    panel.IsRepeating = true;
    Drawn d = Draw(panel);
    EXPECT_EQ(d.At(16, 15), marks[2].shown);
    FreePictureCache();
    for (const std::string& path : written)
        std::remove(path.c_str());
    own.PutBack();
}

TEST_F(Panels, ASameValueDrawsNothingAndCallsNoOne) {
    EventPanel panel(nullptr);
    int calls = 0;
    struct Counter : TObject {
        int* n;
        void Over(EventPanel*, bool) { ++*n; }
    } counter;
    counter.n = &calls;
    panel.OnMouseOver = TPanelMouseOver(&counter, &Counter::Over);
    panel.MouseOverDo(false);
    EXPECT_EQ(calls, 0);
    panel.MouseOverDo(true);
    panel.MouseOverDo(true);
    EXPECT_EQ(calls, 1);
    panel.MouseOverDo(false);
    EXPECT_EQ(calls, 2);
}

// --- the window's panels ---------------------------------------------------------------------

TEST_F(Panels, EveryShownOccurrenceGetsAPanelWithItsMarksColoursAndHint) {
    P().upload_email = "me@x.com";
    P().compliment_text_colors = true;
    P().calendar_show_for_list.Add("me");
    P().calendar_show_for_list.Add("bob@x.com");
    Contact bob;
    bob.PairSet("full_name", "Bob Brown");
    bob.SetEmail("bob@x.com");
    bob.PairSet("u_color", "255");
    Contacts.Add(bob);
    CalendarEvent& dark = Store(1, 16, 10, 0, 3600, "Board meeting");
    dark.pairs.Set("x_color", "4194304"); // 0x400000, a dark blue
    dark.pairs.Set("p_share_with", "cy@x.com");
    Store(2, 14, 9, 0, 1800, "Bob's standup", "bob@x.com");
    CalendarEvent& daily = Store(3, 1, 7, 0, 900, "Vitamins");
    daily.x_repeat_type = 1;
    daily.x_repeat_interval = 86400;
    CalendarEventCalculate(daily);

    TCalendarDay* w = Window();
    ASSERT_EQ(w->Mode, kWeekView);
    // Wednesday: the daily one, then the meeting.
    std::vector<EventPanel*> wednesday = PanelsOf(w, 3);
    ASSERT_EQ(wednesday.size(), 2u);
    EventPanel* meeting = wednesday[1];
    ASSERT_NE(meeting, nullptr);
    EXPECT_EQ(meeting->Caption().str(), "Board meeting");
    EXPECT_EQ(meeting->EventColor, TColor(0x400000));
    EXPECT_TRUE(meeting->HasTextColor);
    EXPECT_EQ(meeting->TextColor, TColor(0xFFFFFF));
    EXPECT_TRUE(meeting->SharedByMe);
    EXPECT_FALSE(meeting->SharedByOthers);
    EXPECT_FALSE(meeting->IsRepeating);
    EXPECT_EQ(meeting->StripColor, TColor(0));
    EXPECT_EQ(meeting->BaseColor, kBase);
    EXPECT_EQ(meeting->Surface, w->MainGrid);
    EXPECT_EQ(meeting->Parent(), nullptr) << "a panel has no window";
    EXPECT_EQ(meeting->Hint().str(), "10:00 AM - 11:00 AM: Board meeting\n\nShared with: cy@x.com");
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd", meeting->Day).str(), "2026-12-16");
    EXPECT_EQ(meeting->EndTime, DateTimeToTm(EncodeDate(2026, 12, 16) + 11 / 24.0));
    // Its bounds are the entry's, in the fourth column.
    const DayEntry& entry = w->DayEvents[3].Item(1);
    EXPECT_EQ(meeting->Left(), entry.panel_left);
    EXPECT_EQ(meeting->Top(), entry.panel_top);
    EXPECT_EQ(meeting->Width(), entry.panel_width);
    EXPECT_EQ(meeting->Height(), entry.panel_height);
    EXPECT_EQ(meeting->Left(), (w->MainGrid->DefaultColWidth() + 1) * 3);

    // The contact's event: marked, in the contact's colour, named in the hint.
    std::vector<EventPanel*> monday = PanelsOf(w, 1);
    ASSERT_EQ(monday.size(), 2u);
    EventPanel* standup = monday[1];
    EXPECT_TRUE(standup->SharedByOthers);
    EXPECT_FALSE(standup->SharedByMe);
    EXPECT_EQ(standup->StripColor, TColor(255));
    EXPECT_NE(standup->Hint().Pos("Shared by: "), 0) << standup->Hint().c_str();

    // The daily one on every day of the week, repeating.
    for (int c = 0; c < 7; c++) {
        std::vector<EventPanel*> day = PanelsOf(w, c);
        ASSERT_FALSE(day.empty()) << c;
        EXPECT_EQ(day[0]->Caption().str(), "Vitamins") << c;
        EXPECT_TRUE(day[0]->IsRepeating);
        EXPECT_EQ(day[0]->Hint().str(), "7:00 AM - 7:15 AM: Vitamins");
    }
    // A dark colour without compliment_text_colors keeps the font's colour.
    P().compliment_text_colors = false;
    w->RedoEvents();
    EXPECT_FALSE(PanelsOf(w, 3)[1]->HasTextColor);
}

TEST_F(Panels, OccurrencesAreLaidOutInTheOrderOfTheirOwnStart) {
    // Every day at 9:00, but on Wednesdays at 14:00; and on that Wednesday an event at 11:00.
    // The day list comes in the order of the events' own start (9:00 before 11:00); laid out
    // in that order the 14:00 panel would be taken for one overlapping the 11:00 one.
    CalendarEvent& daily = Store(1, 1, 9, 0, 3600, "Daily");
    daily.x_repeat_type = 1;
    daily.x_repeat_interval = 86400;
    daily.x_alternative_day_mask[3] = 2;
    daily.x_alternative_day_time[3] = 14 * 3600;
    daily.x_alternative_day_duration[3] = 3600;
    CalendarEventCalculate(daily);
    Store(2, 16, 11, 0, 3600, "Eleven");
    TCalendarDay* w = Window();
    ASSERT_EQ(w->DayEvents[3].Count(), 2);
    EXPECT_EQ(w->DayEvents[3].Item(0).x_name.str(), "Eleven");
    EXPECT_EQ(w->DayEvents[3].Item(1).x_name.str(), "Daily");
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(w->DayEvents[3].Item(i).panel_half, 0) << i;
        EXPECT_EQ(w->DayEvents[3].Item(i).panel_width, w->MainGrid->DefaultColWidth()) << i;
    }
    EXPECT_LT(w->DayEvents[3].Item(0).panel_top, w->DayEvents[3].Item(1).panel_top);
}

TEST_F(Panels, AllPanelsOfTheEventUnderTheMouseHighlightTogether) {
    CalendarEvent& daily = Store(1, 1, 9, 0, 3600, "Daily");
    daily.x_repeat_type = 1;
    daily.x_repeat_interval = 86400;
    CalendarEventCalculate(daily);
    Store(2, 16, 12, 0, 3600, "Other");
    TCalendarDay* w = Window();
    auto over_count = [&] {
        int n = 0;
        for (int c = 0; c < 7; c++)
            for (EventPanel* p : PanelsOf(w, c))
                if (p->IsGroupOver() && p->ID.id == 1) n++;
        return n;
    };
    EventPanel* monday = PanelsOf(w, 1)[0];
    EventPanel* tuesday = PanelsOf(w, 2)[0];
    EventPanel* other = PanelsOf(w, 3)[1];
    ASSERT_EQ(other->ID.id, 2);
    monday->MouseOverDo(true);
    EXPECT_EQ(over_count(), 7);
    EXPECT_EQ(w->OverEventID.id, 1);
    // From one panel of the event to another: the mouse enters the second first.
    tuesday->MouseOverDo(true);
    monday->MouseOverDo(false);
    EXPECT_EQ(over_count(), 7);
    EXPECT_EQ(w->OverCount, 1);
    // Onto another event: its panels, and none of the first.
    other->MouseOverDo(true);
    EXPECT_EQ(over_count(), 0);
    EXPECT_TRUE(other->IsGroupOver());
    tuesday->MouseOverDo(false);
    EXPECT_TRUE(other->IsGroupOver()) << "a late leave of the first event changes nothing";
    other->MouseOverDo(false);
    EXPECT_FALSE(other->IsGroupOver());
    EXPECT_EQ(w->OverEventID.id, -1);
    EXPECT_EQ(w->OverCount, 0);
}

TEST_F(Panels, ABurstOfRefreshesRebuildsOnceOnTheNextPassOfTheLoop) {
    TCalendarDay* w = Window();
    // The model's refresh reaches the windows open in the registry.
    CalendarShow();
    Store(1, 16, 10, 0, 3600, "First");
    const int before = w->RebuildCount;
    for (int i = 0; i < 500; i++) {
        Store(100 + i, 17, 8 + i % 9, 0, 1800, "Merged");
        CalendarDaysRefresh();
    }
    EXPECT_EQ(w->RebuildCount, before) << "nothing rebuilt inside the burst";
    EXPECT_EQ(w->DayEvents[3].Count(), 0);
    // The next pass of the call-soon queue (the loop's 1 ms timer or its idle time).
    PendingCallsTimerCall(nullptr);
    EXPECT_EQ(w->RebuildCount, before + 1);
    EXPECT_EQ(w->DayEvents[3].Count(), 1);
    EXPECT_EQ(w->DayEvents[4].Count(), 500);
}

TEST_F(Panels, SwitchingViewsFreesThePanelsOfTheColumnsTheyWereMadeFor) {
    Store(1, 16, 10, 0, 3600, "Meeting");
    TCalendarDay* w = Window();
    ASSERT_EQ(PanelsOf(w, 3).size(), 1u);
    w->SetMode(kMonthView);
    // 16 December in the month grid from 29 November.
    ASSERT_EQ(PanelsOf(w, 17).size(), 1u);
    EXPECT_NE(PanelsOf(w, 17)[0], nullptr);
    EXPECT_EQ(PanelsOf(w, 17)[0]->Caption().str(), "Meeting");
    w->SetMode(kDayView);
    ASSERT_EQ(w->DayCount, 1);
    ASSERT_EQ(PanelsOf(w, 0).size(), 1u);
    for (int c = 1; c < 42; c++)
        for (const EventPanel* p : PanelsOf(w, c))
            EXPECT_EQ(p, nullptr) << "column " << c << " keeps a panel";
}

} // namespace
