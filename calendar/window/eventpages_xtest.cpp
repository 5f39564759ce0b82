// The event editor's "Frequency - Advanced", "Email" and "Sharing" pages on a real X server, in
// a dark scheme and in a scheme with a background picture, as a person reads them: every text
// of the page whole and readable (the shared text-fit and contrast check), and each one read
// back from a grab of the window, whole in its control's font, in the colour the scheme gives
// that control and apart from what lies behind it. The grabs are kept as
// "event-editor-<page>-<scheme>.png".
#include "calendar/window/calendarx_testing.h"
#include "calendar/window/eventeditor.h"
#include "calendar/window/windowtest_testing.h"

#include "appearance/colorschemes.h"
#include "calendar/model/repeats.h"
#include "controls/ibutton.h"
#include "controls/ilistview.h"
#include "calendar/model/store.h"
#include "controls/drawntext_testing.h"
#include "controls/textfit_testing.h"
#include "foundation/timeconv.h"
#include "platform/vcl/application.h"
#include "prefs/store/preferences.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using calendar_x_testing::Applied;
using calendar_x_testing::ShotFolder;
using qm::vcl::test::RunLoopFor;

struct Scheme {
    const char* name;
    bool dark, picture;
};

void PrintTo(const Scheme& s, std::ostream* out) {
    *out << s.name;
}

const Scheme kSchemes[] = {{"dark", true, false}, {"picture", false, true}};

class EventPagesOnX : public calendar_window_testing::EventEditorTest,
                      public testing::WithParamInterface<Scheme> {
  protected:
    EventPagesOnX() : EventEditorTest("eventpages-x") {}
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (xvfb-run)";
        EventEditorTest::SetUp();
    }
};

// A weekly event with an exception of each kind, an e-mail reminder and two users it is
// shared with (one of them may edit it), stored in the model.
CalendarEvent SharedWeekly() {
    CalendarEvent ev;
    ev.id.id = 1;
    ev.x_name = "Planning";
    ev.x_event_start = DateTimeToTm(EncodeDate(2026, 12, 16) + EncodeTime(10, 0, 0, 0));
    ev.x_duration = 3600;
    ev.x_repeat_type = 1;
    ev.x_repeat_interval = 604800;
    ev.x_repeat_exceptions.Add(DateTimeToTm(EncodeDate(2026, 12, 23)));
    ev.x_repeat_exceptions_time.Add(0);
    ev.x_repeat_exceptions_duration.Add(0);
    ev.x_repeat_exceptions.Add(DateTimeToTm(EncodeDate(2026, 12, 30)));
    ev.x_repeat_exceptions_time.Add(14 * 3600 + 1);
    ev.x_repeat_exceptions_duration.Add(5400);
    ev.pairs.Set(AnsiString("p_email_to"), AnsiString("planner@example.org"));
    ev.pairs.Set(AnsiString("p_email_offset"), AnsiString("900"));
    ev.pairs.Set(AnsiString("p_share_with"), AnsiString("Ann Lee <ann@example.org>"));
    ev.pairs.Set(AnsiString("p_share_write_with"),
                 AnsiString("\"Smith, John\" <john@example.org>"));
    CalendarEventCalculate(ev);
    CalendarEvents.Add(new CalendarEvent(CalendarEventCopy(ev)));
    return ev;
}

TRect InForm(TCustomForm* form, TControl* control) {
    const TPoint at = control->ClientOrigin();
    const TPoint origin = form->ClientOrigin();
    return TRect(at.x - origin.x, at.y - origin.y, at.x - origin.x + control->Width(),
                 at.y - origin.y + control->Height());
}

// The commonest colour of a part of a grab.
TColor Commonest(TBitmap& grab, const TRect& part) {
    std::vector<std::pair<TColor, int>> counts;
    for (int y = std::max(0, part.Top); y < std::min(grab.Height(), part.Bottom); y++)
        for (int x = std::max(0, part.Left); x < std::min(grab.Width(), part.Right); x++) {
            const TColor c = grab.Canvas()->Pixel(x, y);
            auto known = std::find_if(counts.begin(), counts.end(),
                                      [&](const auto& entry) { return entry.first == c; });
            if (known == counts.end())
                counts.push_back({c, 1});
            else
                known->second++;
        }
    TColor best = clNone;
    int most = 0;
    for (const auto& [colour, n] : counts)
        if (n > most) best = colour, most = n;
    return best;
}

bool Near(TColor a, TColor b, int tolerance) {
    const TColor x = ColorToRGB(a), y = ColorToRGB(b);
    return std::abs(int(GetRValue(x)) - int(GetRValue(y))) <= tolerance &&
           std::abs(int(GetGValue(x)) - int(GetGValue(y))) <= tolerance &&
           std::abs(int(GetBValue(x)) - int(GetBValue(y))) <= tolerance;
}

// What a person would miss of the text the control draws, read from the grab of the window:
// "" when it is seen whole in the control's font, enough of its glyphs are in the control's
// font colour (the scheme's window text or text area text) and the colour behind them stands
// 3:1 apart from it.
std::string ReadBack(TCustomForm* form, TBitmap& grab, TControl* control, const AnsiString& text) {
    const std::string what = std::string(control->Name.c_str()) + " \"" + text.c_str() + "\"";
    const TColor ink = ColorToRGB(control->Font()->Color());
    if (ink != ColorToRGB(ColorWindowText()) && ink != ColorToRGB(ColorTextAreaText()))
        return what + ": its font is in neither of the scheme's text colours\n";
    TRect room = InForm(form, control);
    room = TRect(room.Left - 2, room.Top - 2, room.Right + 2, room.Bottom + 2);
    TPoint at;
    // An editable combo box shows its text in its edit field one size above its font.
    TFont font;
    font.Assign(control->Font());
    if (auto* combo = dynamic_cast<TComboBox*>(control); combo && combo->Style() == csDropDown)
        font.SetSize(font.Size() + 1);
    if (!ShowsText(&grab, room, text, &font, &at)) return what + ": not seen whole\n";
    // The text drawn whole on a bitmap of its own: the pixels of its glyphs' cores.
    TBitmap ref;
    ref.Canvas()->Font()->Assign(&font);
    const int w = ref.Canvas()->TextWidth(text), h = ref.Canvas()->TextHeight(text);
    ref.SetSize(w + 4, h + 4);
    ref.Canvas()->Font()->Assign(&font);
    ref.Canvas()->Font()->SetColor(clBlack);
    ref.Canvas()->Brush()->SetColor(clWhite);
    ref.Canvas()->FillRect(TRect(0, 0, w + 4, h + 4));
    ref.Canvas()->TextOut(2, 2, text);
    int cores = 0;
    for (int y = 0; y < h + 4; y++)
        for (int x = 0; x < w + 4; x++)
            cores += (static_cast<int>(ref.Canvas()->Pixel(x, y)) & 0xFF) < 60;
    const TRect drawn(at.x, at.y, at.x + w, at.y + h);
    int inked = 0;
    for (int y = drawn.Top; y < drawn.Bottom; y++)
        for (int x = drawn.Left; x < drawn.Right; x++)
            inked += Near(grab.Canvas()->Pixel(x, y), ink, 60);
    // Smoothing blends the glyphs' edges into what lies behind; their cores are in the ink.
    if (inked * 2 < cores)
        return what + ": drawn in other colours than its font's (" + std::to_string(inked) +
               " pixels in it of " + std::to_string(cores) + ")\n";
    const TColor behind = Commonest(grab, drawn);
    const double ratio = text_fit_testing::ContrastRatio(ink, behind);
    if (ratio < 3.0)
        return what + ": " + std::to_string(ratio) + ":1 against what lies behind it\n";
    return "";
}

// What a person would miss of the "Can Edit Event" column of the share list, read from the
// grab: "" when each row's cell stands on the list's ground (the commonest colour of the list)
// and a ticked box shows its tick in the list's text colour, apart from that ground.
std::string CheckCellsFault(TCustomForm* form, TBitmap& grab, IListView* list) {
    const TRect place = InForm(form, list);
    const TColor ground = Commonest(grab, place);
    const TColor ink = ColorToRGB(list->Font()->Color());
    std::string faults;
    for (int row = 0; row < list->Items()->Count(); ++row) {
        bool checked = false, enabled = true;
        list->OnGetCheckState(row, 2, checked, enabled);
        TRect cell;
        if (!list->GetSubItemRect(row, 2, cell)) return "no cell in row " + std::to_string(row);
        const TRect shown(place.Left + cell.Left, place.Top + cell.Top, place.Left + cell.Right,
                          place.Top + cell.Bottom);
        const std::string what = "the \"Can Edit Event\" cell of row " + std::to_string(row);
        if (!Near(Commonest(grab, shown), ground, 8))
            faults += what + " stands on another ground than the list's\n";
        if (!checked || !enabled) continue;
        // The tick: inside the 11 by 11 box at the cell's left, in the middle of the row.
        const int x = shown.Left + 2, y = shown.Top + (shown.Bottom - shown.Top) / 2 - 5;
        int inked = 0;
        for (int j = y + 1; j < y + 10; j++)
            for (int i = x + 1; i < x + 10; i++)
                inked += Near(grab.Canvas()->Pixel(i, j), ink, 40);
        if (inked < 6 || text_fit_testing::ContrastRatio(ink, ground) < 3.0)
            faults += what + ": its tick is not drawn in the list's text colour (" +
                      std::to_string(inked) + " pixels)\n";
    }
    return faults;
}

TEST_P(EventPagesOnX, TheAdvancedEmailAndSharingPagesReadWholeInTheSchemesColours) {
    const Scheme& scheme = GetParam();
    Applied applied(scheme.dark, scheme.picture);
    const CalendarEvent ev = SharedWeekly();
    auto* e = new TCalendarEditEvent(Application);
    e->SetEvent(CalendarEventCopy(ev));
    e->SetBounds(40, 40, e->Width(), e->Height());
    e->Show();
    RunLoopFor(100);
    ASSERT_EQ(e->ExceptionList->Items()->Count(), 2);
    ASSERT_EQ(e->ShareUsers.Count(), 2);
    ASSERT_TRUE(e->EmailToCheckbox->Checked());

    struct Page {
        const char* name;
        TTabSheet* sheet;
        std::vector<std::pair<TControl*, AnsiString>> texts;
    };
    // A button that draws its picture beside its caption leaves the caption's arrows off.
    auto caption = [](TControl* c) {
        auto* button = dynamic_cast<IButton*>(c);
        const bool pictured = button && HasPicture(button->ImagePicture.Get());
        return std::make_pair(c, pictured ? IButton::CaptionTrim(c->Caption()) : c->Caption());
    };
    std::vector<Page> pages = {
        {"advanced",
         e->FrequencyTab2,
         {caption(e->RepeatStopCheck), caption(e->ExceptionGroupBox),
          caption(e->AddExceptionButton), caption(e->DeleteExceptionButton),
          caption(e->ExceptionRadio1), caption(e->ExceptionRadio2),
          {e->ExceptionList, e->ExceptionList->Items()->Strings(0)},
          {e->ExceptionList, e->ExceptionList->Items()->Strings(1)}}},
        {"email",
         e->EmailTab,
         {caption(e->EmailToCheckbox), caption(e->EmailPriorLabel), caption(e->SMSToCheckbox),
          caption(e->SMSInfo), {e->EmailToCombo, e->EmailToCombo->Text()},
          {e->EmailPriorCombo, e->EmailPriorCombo->Text()}}},
        {"sharing",
         e->SharingTab,
         {caption(e->ILabel1), caption(e->IGroupBox1), caption(e->IGroupBox2),
          caption(e->ILabel3), caption(e->ShareAddButton), caption(e->ShareRadio1),
          {e->SingleSharingIntro, "This event will appear embedded"},
          caption(e->ShareRadio2), caption(e->ShareRadio3),
          caption(e->SharingPreferencesButton), {e->ShareList, "Ann Lee"},
          {e->ShareList, "ann@example.org"}, {e->ShareList, "Smith, John"},
          {e->ShareList, "john@example.org"}}},
    };
    for (const Page& page : pages) {
        SCOPED_TRACE(std::string(page.name) + " page, " + scheme.name + " scheme");
        e->OptionsPageControl->SetActivePage(page.sheet);
        RunLoopFor(100);
        EXPECT_EQ("", text_fit_testing::TextFitFaults(e));
        std::unique_ptr<TBitmap> grab(e->GetFormImage());
        ASSERT_TRUE(grab);
        grab->SaveToFile((ShotFolder() / (std::string("event-editor-") + page.name + "-" +
                                          scheme.name + ".png"))
                             .string()
                             .c_str());
        // The page's tab caption, drawn by the page control in its font.
        std::string missed = ReadBack(e, *grab, e->OptionsPageControl, page.sheet->Caption());
        // A disabled control draws its text grey on purpose.
        for (const auto& [control, text] : page.texts)
            if (control->Enabled()) missed += ReadBack(e, *grab, control, text);
        if (page.sheet == e->SharingTab) missed += CheckCellsFault(e, *grab, e->ShareList);
        EXPECT_EQ("", missed);
    }
    e->Changed = false;
    e->Close();
    RunLoopFor(50);
}

INSTANTIATE_TEST_SUITE_P(Schemes, EventPagesOnX, testing::ValuesIn(kSchemes),
                         [](const testing::TestParamInfo<Scheme>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
