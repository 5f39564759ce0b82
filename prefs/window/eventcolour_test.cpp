// The event editor's colour box as the program wires it to this window's colour chooser: a
// stored colour selects its item and shows its swatch in the drawn box, and saving stores the
// colour as chosen (a custom black stays black, never "Default Color").
#include "calendar/window/eventeditor.h"

#include "calendar/model/repeats.h"
#include "calendar/model/store.h"
#include "calendar/model/store_testing.h"
#include "contacts/colorchooser.h"
#include "foundation/timeconv.h"
#include "platform/vcl/application.h"
#include "prefs/store/preferences.h"
#include "prefs/window/colorcombo.h"
#include "runtime/scheduler.h"
#include "shell/windowregistry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

// Fixture that joins the event editor to this window's colour combo functions. ColorChooserCalls
// is a global table, so each test works on a changed copy and the previous one has to come back
// afterwards.
class EventColour : public testing::Test {
  protected:
    void SetUp() override {
        Application->Initialize();
        const char* tmp = std::getenv("TMPDIR");
        fixture_ = std::make_unique<CalendarStoreFixture>(fs::path(tmp ? tmp : "/tmp") /
                                                          "eventcolour");
        fixture_->prefs().PrefsCreate();
        fixture_->prefs().upload_email = "me@x.com";
        QuillmateSetKeepRunning(true);
        CalendarEventLoadDisk();
        // Saved before the first hook is replaced, so that TearDown can put the whole table back
        // in one assignment.
        before_ = ColorChooserCalls;
        ColorChooserCalls.fill = &ColorComboFill;
        ColorChooserCalls.set = &ColorComboSet;
        ColorChooserCalls.get = &ColorComboGet;
        ColorChooserCalls.button_click = &ColorComboButtonClick;
        ColorChooserCalls.draw_item = &ColorComboDoDrawItem;
        ColorChooserCalls.preview = &ColorComboPreview;
    }
    void TearDown() override {
        ColorChooserCalls = before_;
        fixture_.reset();
    }
    std::unique_ptr<CalendarStoreFixture> fixture_;
    ColorChooser before_;
};

TEST_F(EventColour, AStoredColourSelectsItsItemShowsItsSwatchAndIsStoredAsChosen) {
    {
        TCalendarEditEvent probe(Application); // fills the shared list of items
    }
    ASSERT_EQ(ColorComboColors.Count(), kColorComboCount);
    // Read after the probe has filled the list and the count has been asserted. The colour comes
    // from the list itself, so the test does not depend on which colour sits at index 3.
    const TColor named = ColorComboColors.Item(3).color;
    struct Case {
        TColor stored;
        int index;
        TColor swatch;
    };
    // A listed colour selects its own item, and a colour outside the list selects the custom item.
    // For kChosenBlack the stored value and the drawn colour differ, hence the separate swatch
    // field.
    const Case cases[] = {
        {named, 3, named},
        {0x123456, kColorComboCustom, 0x123456},
        {kChosenBlack, kColorComboCustom, clBlack}, // a custom black
    };
    // Events of earlier cases stay in the store, so a fresh number per case makes the later lookup
    // find this case's event.
    int id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.stored)));
        CalendarEvent ev;
        ev.id.id = id++;
        ev.x_name = "Colour";
        ev.x_event_start = DateTimeToTm(EncodeDate(2027, 1, 11) + EncodeTime(9, 0, 0, 0));
        ev.x_duration = 3600;
        ev.pairs.SetInt("x_color", static_cast<int>(c.stored));
        CalendarEventCalculate(ev);
        // The store gets a separate heap copy; the local ev goes to the editor and supplies the id
        // for the lookup.
        CalendarEvents.Add(new CalendarEvent(CalendarEventCopy(ev)));
        TCalendarEditEvent e(Application);
        e.SetEvent(ev);
        EXPECT_EQ(e.ColorCombo->ItemIndex(), c.index);
        EXPECT_EQ(e.ColorCombo->Style(), csOwnerDrawFixed);
        // The swatch as the box draws its selected item.
        e.Show();
        // Lets the pending paint messages run, so that the box has drawn its selected item before
        // the picture is taken.
        Application->ProcessMessages();
        std::unique_ptr<TBitmap> grab(e.GetFormImage());
        ASSERT_TRUE(grab);
        // A point 10 pixels from the box's left edge at half its height, inside the swatch. It
        // goes through screen coordinates because the picture is addressed in the form's client
        // coordinates, not the box's.
        const TPoint screen = e.ColorCombo->ClientToScreen(TPoint(10, e.ColorCombo->Height() / 2));
        const TPoint at = e.ScreenToClient(screen);
        EXPECT_EQ(ColorToRGB(grab->Canvas()->Pixel(at.x, at.y)), ColorToRGB(c.swatch))
            << "the swatch of the selected item";
        e.Hide();
        ASSERT_TRUE(e.Save(false));
        CalendarEvent saved;
        ASSERT_TRUE(CalendarEventFind(ev.id, saved));
        // Compared with the stored value, not the swatch: the black case must come back as
        // kChosenBlack although it is drawn as clBlack.
        EXPECT_EQ(saved.pairs.GetInt("x_color"), static_cast<int>(c.stored));
    }
}

} // namespace
