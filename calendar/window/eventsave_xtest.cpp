// The event editor's warning about a reminder whose time has passed, on a real X server with
// the appearance wired as the program wires it: saving a new single event whose reminder is
// already due asks, over the editor, whether to set it anyway, with a "Show this message in
// future" check box. The question is read from grabs of the screen once it has painted and
// two grabs one after the other agree: every line of its message drawn whole on a band of its
// own (none broken again nor cut off by the check box's row below), the check box's caption
// beside it, and every text of the window whole (the shared text-fit check). The grabs are kept
// as "event-warning-<case>.png".
#include "calendar/window/calendarx_testing.h"
#include "calendar/window/eventeditor.h"
#include "calendar/window/windowtest_testing.h"

#include "controls/drawntext_testing.h"
#include "controls/textfit_testing.h"
#include "controls/zrichedit.h"
#include "lang/confirm_testing.h"
#include "lang/guiconfirm.h"
#include "platform/vcl/application.h"
#include "platform/vcl/screengrab.h"
#include "platform/win/wndmgr.h"
#include "prefs/store/preferences.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using calendar_x_testing::Applied;
using calendar_x_testing::ShotFolder;
using qm::lang::test::ModalSteps;
using qm::vcl::test::LoopUntil;

class EventWarningOnX : public calendar_window_testing::EventEditorTest {
  protected:
    EventWarningOnX() : EventEditorTest("eventwarning-x") {}
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (xvfb-run)";
        EventEditorTest::SetUp();
    }
};

// The window as the screen shows it.
std::unique_ptr<TBitmap> GrabWindow(TCustomForm* form) {
    RECT r{};
    if (!GetWindowRect(form->Handle(), &r)) return nullptr;
    return GrabScreenRect(TRect(r.left, r.top, r.right, r.bottom));
}

bool SamePixels(TBitmap& a, TBitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int y = 0; y < a.Height(); y++)
        if (std::memcmp(a.ScanLine(y), b.ScanLine(y), 4 * static_cast<size_t>(a.Width())) != 0)
            return false;
    return true;
}

// The control's place in a grab of the window.
TRect InWindow(TCustomForm* form, TControl* control) {
    RECT r{};
    GetWindowRect(form->Handle(), &r);
    const TPoint at = control->ClientToScreen(TPoint(0, 0));
    return TRect(at.x - r.left, at.y - r.top, at.x - r.left + control->Width(),
                 at.y - r.top + control->Height());
}

int Far(TColor a, TColor b) {
    const auto x = static_cast<unsigned>(ColorToRGB(a)), y = static_cast<unsigned>(ColorToRGB(b));
    return std::max({std::abs(int(GetRValue(x)) - int(GetRValue(y))),
                     std::abs(int(GetGValue(x)) - int(GetGValue(y))),
                     std::abs(int(GetBValue(x)) - int(GetBValue(y)))});
}

// A run of rows of the message that hold text, and how far the text reaches across it.
struct Band {
    int top, bottom, left, right;
};

// The bands of text in the part of the grab: rows with pixels far from the part's commonest
// colour.
std::vector<Band> Bands(TBitmap& grab, const TRect& part) {
    const TColor back = CommonestColour(grab, part);
    std::vector<Band> bands;
    bool in = false;
    for (int y = part.Top; y < part.Bottom; y++) {
        int left = part.Right, right = -1;
        for (int x = part.Left; x < part.Right; x++)
            if (Far(grab.Canvas()->Pixel(x, y), back) > 60) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        if (right < 0) {
            in = false;
            continue;
        }
        if (!in) bands.push_back(Band{y, y, left, right});
        Band& band = bands.back();
        band.bottom = y;
        band.left = std::min(band.left, left);
        band.right = std::max(band.right, right);
        in = true;
    }
    return bands;
}

// The width the text's glyphs take, drawn in the font.
int InkWidth(const AnsiString& text, TFont* font) {
    TBitmap ref;
    drawn_text_testing::DrawAlone(ref, text, font);
    const int w = ref.Width(), h = ref.Height();
    int left = w, right = -1;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            if ((static_cast<unsigned>(ref.Canvas()->Pixel(x, y)) & 0xFF) < 160) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    return right < left ? 0 : right - left + 1;
}

// Whether the text is drawn whole at some place of the part: the text drawn in the font
// agrees with the grab there but for one pixel in eight at most (a glyph pixel unlike the ink,
// or a clear one like it). A centred line falls between pixels, so it is located this way
// rather than read pixel for pixel.
bool Located(TBitmap& grab, const TRect& part, const AnsiString& text, TFont* font) {
    TBitmap ref;
    drawn_text_testing::DrawAlone(ref, text, font);
    const int w = ref.Width(), h = ref.Height();
    std::vector<TPoint> solid, clear;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const unsigned red = static_cast<unsigned>(ref.Canvas()->Pixel(x, y)) & 0xFF;
            if (red < 60) solid.push_back(TPoint(x, y));
            if (red > 245) clear.push_back(TPoint(x, y));
        }
    if (solid.empty()) return false;
    const TPoint middle = solid[solid.size() / 2];
    const size_t budget = (solid.size() + clear.size()) / 8;
    for (int oy = std::max(0, part.Top - 2); oy + h <= std::min(grab.Height(), part.Bottom + 2);
         oy++)
        for (int ox = std::max(0, part.Left - 2); ox + w <= std::min(grab.Width(), part.Right + 2);
             ox++) {
            const TColor ink = grab.Canvas()->Pixel(ox + middle.x, oy + middle.y);
            size_t misses = 0;
            for (size_t i = 0; i < solid.size() && misses <= budget; i++)
                misses += Far(grab.Canvas()->Pixel(ox + solid[i].x, oy + solid[i].y), ink) > 60;
            for (size_t i = 0; i < clear.size() && misses <= budget; i++)
                misses += Far(grab.Canvas()->Pixel(ox + clear[i].x, oy + clear[i].y), ink) < 80;
            if (misses <= budget) return true;
        }
    return false;
}

AnsiString Trimmed(const AnsiString& line) {
    std::string s = line.c_str();
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s.c_str();
}

// What a person would miss of the question in the grab: "" when every line of the message
// stands whole on a band of its own, in order, inside the message, as wide as the line drawn
// in the message's font, and the check box's caption is seen.
std::string Unread(TBitmap& grab) {
    std::string faults;
    const TRect message = InWindow(Confirm, Confirm->message);
    std::vector<AnsiString> lines;
    for (int i = 0; i < Confirm->Parameters.Lines.Count(); i++)
        if (!Trimmed(Confirm->Parameters.Lines.Item(i)).IsEmpty())
            lines.push_back(Trimmed(Confirm->Parameters.Lines.Item(i)));
    const std::vector<Band> bands = Bands(grab, message);
    if (bands.size() != lines.size())
        faults += std::to_string(bands.size()) + " bands of text in the message for " +
                  std::to_string(lines.size()) + " lines\n";
    for (size_t i = 0; i < std::min(bands.size(), lines.size()); i++) {
        const Band& band = bands[i];
        const std::string what = "line " + std::to_string(i + 1) + " \"" + lines[i].c_str() + "\"";
        if (band.top <= message.Top || band.bottom >= message.Bottom - 1)
            faults += what + ": cut at the message's edge\n";
        const int drawn = band.right - band.left + 1,
                  whole = InkWidth(lines[i], Confirm->message->Font());
        if (std::abs(drawn - whole) > 3)
            faults += what + ": drawn " + std::to_string(drawn) + " pixels wide, whole it is " +
                      std::to_string(whole) + "\n";
        // The line's glyphs with the room above and below them that the text's drawing has.
        if (!Located(grab, TRect(message.Left, band.top - 8, message.Right, band.bottom + 9),
                     lines[i], Confirm->message->Font()))
            faults += what + ": not seen whole on its band\n";
    }
    TRect check = InWindow(Confirm, Confirm->Checkbox1);
    check = TRect(check.Left - 2, check.Top - 2, check.Right + 2, check.Bottom + 2);
    if (!ShowsText(&grab, check, Confirm->Checkbox1->Caption(), Confirm->Checkbox1->Font()))
        faults += "the check box's caption is not seen\n";
    return faults;
}

// A new single event today (now is 10:00) whose reminder has passed, saved from its editor:
// the question is asked over the editor and read from the screen; Cancel keeps the editor.
TEST_F(EventWarningOnX, TheQuestionShowsEveryLineOfItsMessageWholeAboveItsCheckBox) {
    Applied applied(false);
    struct Case {
        const char* name;
        double start_hours; // today, from midnight
        bool when_occurs;
        int prior_minutes; // 0: none
        const char* begins;
    };
    const Case cases[] = {
        {"occurred", 9, true, 0,
         "You have chosen to be notified when this event occurs, but it has already occurred."},
        {"prior", 10.1, false, 15,
         "You have chosen to be notified about this event 15 minutes before it occurs."},
    };
    P().calendar_warn_if_occured = true;
    P().calendar_default_notify_sticky = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The window made afresh for the question, as at the program's first.
        ConfirmFree();
        auto* editor = new TCalendarEditEvent(Application);
        editor->NewEvent(EncodeDate(2026, 12, 16) + c.start_hours / 24, 3600, 0, "");
        editor->EventData->SetText("Call");
        editor->NotifyWhenOccurs->SetChecked(c.when_occurs);
        if (c.prior_minutes > 0) {
            editor->NotifyPrior->SetChecked(true);
            editor->NotifyPriorNum->SetText(AnsiString(c.prior_minutes));
            editor->NotifyPriorUnits->SetItemIndex(0);
        }
        editor->Show();
        LoopUntil([&] { return editor->Visible(); }, 5000);

        // Ready once the question has painted (its check box's caption shows) and stays as it
        // is from one grab to the next.
        std::unique_ptr<TBitmap> last, settled;
        std::string text, faults = "the question never settled on the screen\n", fit;
        auto painted_and_still = [&] {
            if (!Confirm || !Confirm->Visible()) return false;
            std::unique_ptr<TBitmap> grab = GrabWindow(Confirm);
            if (!grab || grab->Width() == 0) return false;
            const TRect check = InWindow(Confirm, Confirm->Checkbox1);
            const bool painted = ShowsText(
                grab.get(), TRect(check.Left - 2, check.Top - 2, check.Right + 2, check.Bottom + 2),
                Confirm->Checkbox1->Caption(), Confirm->Checkbox1->Font());
            if (painted && last && SamePixels(*grab, *last)) {
                settled = std::move(grab);
                return true;
            }
            last = std::move(grab);
            return false;
        };
        auto read_and_cancel = [&] {
            // The wrapped lines keep the spaces they were broken at.
            for (int i = 0; i < Confirm->Parameters.Lines.Count(); i++)
                text += Confirm->Parameters.Lines.Item(i).c_str();
            faults = Unread(*settled);
            fit = text_fit_testing::TextFitFaults(Confirm);
            const std::string shot = std::string("event-warning-") + c.name + ".png";
            settled->SaveToFile((ShotFolder() / shot).string().c_str());
            Confirm->FirstButton->Click();
        };
        ModalSteps steps({read_and_cancel}, painted_and_still);
        std::filesystem::create_directories(ShotFolder());
        EXPECT_FALSE(editor->Save(false)) << "Cancel keeps the event unsaved";
        EXPECT_TRUE(steps.Done());
        EXPECT_EQ(text.rfind(c.begins, 0), 0u) << text;
        EXPECT_EQ("", faults);
        EXPECT_EQ("", fit);
        editor->Changed = false;
        editor->Close();
        RunCallSoon();
    }
    // The window keeps the appearance's fonts: the tests after this one make their own.
    ConfirmFree();
}

} // namespace
