// The reminder pop-up on a real X server, opened by the notification queue from the real
// calendar store on a held clock: what a person sees of it. The message's drawn lines are as
// wide as their texts measure in its font, with the empty line before the name; the OK
// button draws "Next (2 more)" while two others wait and Dismiss All is drawn beside it; with
// nothing waiting the button draws the short "OK" and no Dismiss All is drawn. With
// QM_SCREENSHOT_DIR set, the grab is kept there as "reminder-popup.png" (docs/screenshots/
// holds it).
#include "notify/notifycalendarevent.h"

#include "appearance/fixform.h"
#include "calendar/model/repeats.h"
#include "calendar/model/store.h"
#include "calendar/model/store_testing.h"
#include "controls/textfit_testing.h"
#include "notify/notifyqueue.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/environ.h"
#include "platform/vcl/application.h"
#include "platform/vcl/application_testing.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/textmeasure.h"
#include "runtime/scheduler.h"
#include "shell/windowregistry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int32_t T = 1773133200; // 2026-03-10 09:00:00 UTC

bool Dark(TColor c) {
    const int v = static_cast<int>(c);
    return (v & 0xFF) < 110 && ((v >> 8) & 0xFF) < 110 && ((v >> 16) & 0xFF) < 110;
}

// The rectangle of a control in the form's grab (client coordinates of the form).
TRect InForm(TForm* form, TControl* control) {
    const TPoint origin = form->ClientOrigin();
    const TPoint at = control->ClientOrigin();
    return TRect{at.x - origin.x, at.y - origin.y, at.x - origin.x + control->Width(),
                 at.y - origin.y + control->Height()};
}

// One run of rows holding dark pixels: its top, bottom and its leftmost and rightmost dark
// column.
struct Band {
    int top, bottom, left, right;
    int Width() const { return right - left + 1; }
};

std::vector<Band> TextBands(TBitmap* grab, const TRect& r) {
    std::vector<Band> bands;
    bool in = false;
    for (int y = r.Top; y < r.Bottom; ++y) {
        int left = -1, right = -1;
        for (int x = r.Left; x < r.Right; ++x)
            if (Dark(grab->Canvas()->Pixel(x, y))) {
                if (left < 0) left = x;
                right = x;
            }
        if (left < 0) {
            in = false;
            continue;
        }
        if (!in) bands.push_back(Band{y, y, left, right});
        Band& b = bands.back();
        b.bottom = y;
        b.left = std::min(b.left, left);
        b.right = std::max(b.right, right);
        in = true;
    }
    return bands;
}

// The dark columns' extent inside a control's rectangle (0 when nothing dark is drawn).
int DarkWidth(TBitmap* grab, const TRect& r) {
    int width = 0;
    for (const Band& b : TextBands(grab, r))
        width = std::max(width, b.Width());
    return width;
}

// Lets the window paint and the queued calls (deferred deletions, the registry's close
// check) run.
void Settle() {
    qm::vcl::test::RunLoopFor(300);
}

// A stored event with a reminder `prior` seconds before it, or when it starts (prior 0).
CalendarEvent* Add(int number, int32_t start, int duration, int prior, const char* name) {
    CalendarEvent event;
    event.id.id = number;
    event.x_event_start = start;
    event.x_duration = duration;
    event.x_name = name;
    if (prior)
        event.pairs.SetInt("x_notify_prior", prior);
    else
        event.pairs.Set("x_notify_when_occurs", "1");
    CalendarEventCalculate(event);
    CalendarEvents.Add(new CalendarEvent(CalendarEventCopy(event)));
    return CalendarEvents.Item(CalendarEvents.Count() - 1);
}

TNotifyCalendarEvent* OpenPopup() {
    std::unique_ptr<AList<TIForm*>> windows(QuillmateGetWindows());
    for (int i = 0; i < windows->Count(); ++i)
        if (auto* popup = dynamic_cast<TNotifyCalendarEvent*>(windows->Item(i))) return popup;
    return nullptr;
}

TEST(ReminderPopupX, DrawsItsLinesAndTheNextButtonWithTheWaitingCount) {
    setenv("TZ", "UTC", 1);
    Application->Initialize();
    auto* first = new TIForm(nullptr); // the run's first window, which lends its font
    GuiAppearanceFixForm(first);
    QuillmateSetKeepRunning(true);
    const fs::path root = fs::temp_directory_path() / "reminder_popup_xtest";
    CalendarStoreFixture fixture(root);
    NotifyQueueReset();
    NotifyQueueStart();
    // Three reminders before their events, all due now; the first event starts in 3 minutes.
    Add(1, T + 180, 3600, 180, "Project review with the design team");
    Add(2, T + 240, 0, 300, "Call the printer");
    Add(3, T + 300, 0, 600, "Water the plants");
    rtl_clock_set(int64_t(T) * 1000000);
    CalendarGenerateNotifies();
    ASSERT_EQ(NotifyNumEvents(), 3);
    NotifyDisplayNext();
    TNotifyCalendarEvent* popup = OpenPopup();
    ASSERT_NE(popup, nullptr);
    Settle();
    // Every text whole and readable (the shared text-fit and contrast check), the event's
    // name and times set.
    EXPECT_EQ("", text_fit_testing::TextFitFaults(popup));
    std::unique_ptr<TBitmap> grab(popup->GetFormImage());
    ASSERT_TRUE(grab);
    if (const char* dir = rtl_getenv("QM_SCREENSHOT_DIR"))
        grab->SaveToFile((std::string(dir) + "/reminder-popup.png").c_str());

    // The message: four drawn lines, the empty one before the name wider apart than the rest,
    // each as wide as its text.
    const std::vector<std::string> lines = {
        "Date: Tuesday, March 10, 2026 (Today)", "Time: 9:03 AM - 10:03 AM (in 3 minutes)",
        "Duration: 1 hour", "Project review with the design team"};
    ASSERT_EQ(popup->Message->ShownText.str(),
              lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n\n" + lines[3]);
    const std::vector<Band> bands = TextBands(grab.get(), InForm(popup, popup->Message));
    ASSERT_EQ(bands.size(), lines.size());
    const int pitch = bands[1].top - bands[0].top;
    EXPECT_GT(pitch, 8);
    EXPECT_NEAR(bands[2].top - bands[1].top, pitch, 2);
    EXPECT_NEAR(bands[3].top - bands[2].top, 2 * pitch, 2);
    for (size_t i = 0; i < lines.size(); ++i) {
        const int measured = TextWidth(popup->Message, popup->Message->Font(), lines[i].c_str());
        EXPECT_NEAR(bands[i].Width(), measured, 4) << lines[i];
    }

    // The buttons: "Next (2 more)" and Dismiss All drawn.
    EXPECT_EQ(popup->OKButton->Caption().str(), "Next (2 more)");
    const int next_width = DarkWidth(grab.get(), InForm(popup, popup->OKButton));
    EXPECT_GT(DarkWidth(grab.get(), InForm(popup, popup->DismissAllButton)), 20);

    // Dismiss All: the others are marked done, this one closes, nothing is left to show.
    popup->DismissAllButton->Click();
    DeleteSoonDo();
    EXPECT_EQ(OpenPopup(), nullptr);
    EXPECT_EQ(NotifyNumEvents(), 0);
    // A reminder alone: "OK", and no Dismiss All where it stood.
    // The clock stays where it stands (input the layer saw is dated on it; a clock moved on
    // and given back would leave those dates ahead of the real one).
    Add(4, T - 10, 0, 0, "Alone");
    CalendarGenerateNotifies();
    NotifyDisplayNext();
    popup = OpenPopup();
    ASSERT_NE(popup, nullptr);
    Settle();
    grab.reset(popup->GetFormImage());
    EXPECT_EQ(popup->OKButton->Caption().str(), "OK");
    const int ok_width = DarkWidth(grab.get(), InForm(popup, popup->OKButton));
    EXPECT_GT(ok_width, 5);
    EXPECT_GT(next_width, 2 * ok_width);
    const TRect edit = InForm(popup, popup->EditButton);
    const TRect beyond{edit.Right + 1, edit.Top, InForm(popup, popup->IPanel2).Right, edit.Bottom};
    EXPECT_EQ(DarkWidth(grab.get(), beyond), 0);
    popup->Close();
    DeleteSoonDo();
    Settle();
    EXPECT_FALSE(Application->Terminated());
    NotifyQueueReset();
    QuillmateSetKeepRunning(false);
    rtl_clock_real();
}

} // namespace
