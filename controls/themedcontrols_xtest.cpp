// The themed controls on a real X server: the pointer moved by the server (XWarpPointer through
// Qt) brings the tracking notices (a leave notice at once for a pointer elsewhere, a hover
// notice after the pointer rests, a leave notice when it goes), the button's hover picture and
// the static text's mouse-over reports; and one form holding every themed control over a
// tiled picture, saved as "themed-controls.png" in the build folder's "screenshots" folder.
#include <gtest/gtest.h>

#include "controls/testpicture_testing.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "controls/ibutton.h"
#include "controls/icheckbox.h"
#include "controls/icommon.h"
#include "controls/iedit.h"
#include "controls/iheader.h"
#include "controls/ipanel.h"
#include "controls/istatusbar.h"
#include "platform/vcl/application.h"
#include "platform/vcl/timers.h"
#include "platform/win/wndmgr.h"

namespace {

// Checks the themed controls under a real pointer by reading their counters, flags and painted
// pixels. The fixture shows a form and parks the pointer outside it; a test then moves the pointer
// with PointerTo and runs the application's loop through Settle or SettleUntil, since notices and
// paints arrive only while the loop runs. Tiles are made from small colour functions, so a test
// can tell which picture a grabbed pixel came from, or work out its exact colour. The last test
// stands apart from the fixture: it fills one form with controls, saves its grab as a file and
// compares some pixels with the tile function.
void Settle(int ms = 300) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    TTimer wake(nullptr);
    wake.SetInterval(10);
    Application->LoopUntil([&] { return std::chrono::steady_clock::now() >= end; });
}

// Runs the loop until the condition holds (at most 5 seconds); gives whether it did.
template <class Fn> bool SettleUntil(Fn&& done) {
    // The deadline is fixed before the loop starts, so a condition that never holds costs five
    // seconds and then fails the caller's expectation instead of hanging the run.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The timer has no handler; it is there to keep the loop turning every 10 ms, so that the
    // condition and the clock are looked at even when no other event comes.
    TTimer wake(nullptr);
    wake.SetInterval(10);
    Application->LoopUntil([&] { return done() || std::chrono::steady_clock::now() >= end; });
    // Asked once more after the loop, so a condition that came true right at the deadline still
    // counts. The condition therefore runs many times and must not change what it tests.
    return done();
}

// For x and y from 0 to 39 red runs from 150 to 228, so it never reaches the 250 that marks the
// hover picture. Point (10, 8) gives red 170, green 188 and blue 230 - 18 * 2 = 194. Coordinates
// have to be reduced to the tile first: from x = 53 on, red would pass 255.
TColor PictureAt(int x, int y) {
    return static_cast<TColor>(RGB(150 + x * 2, 180 + y, 230 - ((x + y) % 40) * 2));
}

// The colour function is called once for each pixel with coordinates from 0 to size - 1, so a test
// can call the same function later to learn what colour a tile point must have.
void MakePicture(DPicture& picture, int size, TColor (*at)(int, int)) {
    TBitmap tile;
    tile.SetSize(size, size);
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++)
            tile.Canvas()->SetPixel(x, y, at(x, y));
    picture.SetGraphic(&tile);
}

// Red is 250 at every point while green varies from 200 to 239, so one look at the red part tells
// this picture from PictureAt, wherever the tile happens to start.
TColor HoverAt(int x, int y) {
    return static_cast<TColor>(RGB(250, 200 + (x + y) % 40, 120));
}

// Counts the tracking notices that reach a control.
class TNoticed : public TCustomControl {
  public:
    explicit TNoticed(TComponent* owner) : TCustomControl(owner) {}
    int hovers = 0;
    int leaves = 0;
    // Counts first and then hands the message on, so the control still does its own work for both
    // notices.
    void WndProc(TMessage& message) override {
        if (message.Msg == WM_MOUSEHOVER) hovers++;
        if (message.Msg == WM_MOUSELEAVE) leaves++;
        TCustomControl::WndProc(message);
    }
};

class Tracking : public testing::Test {
  protected:
    // The loop runs after Show so that the window is really up before the pointer is moved, and
    // again afterwards so that the move is handled before a test begins.
    void SetUp() override {
        form = std::make_unique<TIForm>(nullptr);
        form->SetCaption("Tracking");
        form->SetBounds(100, 100, 400, 300);
        form->Show();
        Settle();
        // The first tracking test depends on this start: a leave request is answered at once only
        // when the pointer is not over the control.
        SetCursorPos(20, 20); // outside the form
        Settle(100);
    }
    // The screen position of a point of a control.
    static void PointerTo(TControl* control, int x, int y) {
        // SetCursorPos takes screen coordinates, hence the conversion. The point may lie outside
        // the control; the tests use that to leave it, as with x = 300 on a control 150 wide.
        TPoint p = control->ClientToScreen(TPoint(x, y));
        SetCursorPos(p.x, p.y);
    }
    // Owner of the controls that the tests create with new, which is why no test deletes them.
    std::unique_ptr<TIForm> form;
};

TEST_F(Tracking, LeaveAtOnceHoverAfterRestingAndLeaveWhenThePointerGoes) {
    auto* c = new TNoticed(form.get());
    c->SetParent(form.get());
    c->SetBounds(50, 50, 150, 100);
    Settle(100);
    // Asks for a leave notice only; the hover time of 0 plays no part here.
    TRACKMOUSEEVENT request{sizeof(TRACKMOUSEEVENT), TME_LEAVE, c->Handle(), 0};
    ASSERT_TRUE(TrackMouseEvent(&request));
    EXPECT_TRUE(SettleUntil([&] { return c->leaves == 1; })); // the pointer is elsewhere

    PointerTo(c, 30, 30);
    Settle(100);
    // The pointer already rests on the control when this request is made, so the hover notice is
    // due after 150 ms, while the leave notice waits until the pointer goes.
    request = TRACKMOUSEEVENT{sizeof(TRACKMOUSEEVENT), TME_HOVER | TME_LEAVE, c->Handle(), 150};
    ASSERT_TRUE(TrackMouseEvent(&request));
    // TME_QUERY makes no request: it fills the structure with the one pending for the window, so
    // the flags and time read back must equal those just asked for.
    TRACKMOUSEEVENT query{sizeof(TRACKMOUSEEVENT), TME_QUERY, c->Handle(), 0};
    ASSERT_TRUE(TrackMouseEvent(&query));
    EXPECT_EQ(query.dwFlags, TME_HOVER | TME_LEAVE);
    EXPECT_EQ(query.dwHoverTime, 150u);
    EXPECT_TRUE(SettleUntil([&] { return c->hovers == 1; }));
    // Still the one leave from the first request: resting on the control must not add another.
    EXPECT_EQ(c->leaves, 1);
    // Twice the hover time, long enough for a wrongly repeated hover notice to show up in the
    // count.
    Settle(300);
    EXPECT_EQ(c->hovers, 1); // one notice per request
    // The hover part of the request is used up by now, but its leave part is still pending and is
    // what brings this second notice.
    PointerTo(c, 300, 30);   // off the control, still on the form
    EXPECT_TRUE(SettleUntil([&] { return c->leaves == 2; }));

    // A cancelled request brings nothing.
    PointerTo(c, 30, 30);
    Settle(100);
    // Both kinds are asked for and cancelled before the loop runs again. The wait of 300 ms is
    // three times the hover time, and the counts must stay at 1 and 2.
    request = TRACKMOUSEEVENT{sizeof(TRACKMOUSEEVENT), TME_HOVER | TME_LEAVE, c->Handle(), 100};
    TrackMouseEvent(&request);
    request.dwFlags = TME_CANCEL | TME_HOVER | TME_LEAVE;
    TrackMouseEvent(&request);
    PointerTo(c, 300, 30);
    Settle(300);
    EXPECT_EQ(c->hovers, 1);
    EXPECT_EQ(c->leaves, 2);
}

TEST_F(Tracking, TheButtonShowsItsHoverPictureWhileThePointerIsOverIt) {
    TestPicture back;
    TestPicture hover;
    MakePicture(back, 40, PictureAt);
    MakePicture(hover, 40, HoverAt);
    form->BackPicture = back;
    auto* button = new IButton(form.get());
    button->SetParent(form.get());
    button->SetBounds(60, 60, 120, 32);
    button->SetCaption("Send");
    button->BackPicture = back;
    button->HoverBackPicture = hover;
    button->HoverTime = 100;
    Settle();
    auto face = [&] {
        std::unique_ptr<TBitmap> image(form->GetFormImage());
        // Samples the button's own point (10, 8) in the form's image, near the top left corner.
        // The same pixel is used before, during and after the hover so that the three colours can
        // be compared.
        return image->Canvas()->Pixel(60 + 10, 60 + 8);
    };
    // Has to be grabbed before the pointer moves; it is the reference for both later comparisons.
    const TColor normal = face();
    PointerTo(button, 20, 10);
    EXPECT_TRUE(SettleUntil([&] { return button->MouseOver; }));
    Settle(300); // hover notices keep the request armed meanwhile
    EXPECT_TRUE(button->MouseOver);
    EXPECT_TRUE(button->Tracking);
    const TColor hot = face();
    EXPECT_NE(hot, normal);
    EXPECT_EQ(GetRValue(static_cast<std::uint32_t>(hot)), 250); // from the hover picture
    // 300 is past the button's width of 120, but 60 + 300 = 360 still falls within the form's
    // width of 400.
    PointerTo(button, 300, 10);
    EXPECT_TRUE(SettleUntil([&] { return !button->MouseOver; }));
    EXPECT_FALSE(button->Tracking);
    // The exact starting colour must come back, not merely some colour without the hover red.
    EXPECT_EQ(face(), normal);
}

TEST_F(Tracking, ACaptionBarShowsItsHoverBackgroundWhileThePointerIsOverIt) {
    TestPicture back;
    TestPicture hover;
    MakePicture(back, 40, PictureAt);
    MakePicture(hover, 40, HoverAt);
    struct Reports {
        int in = 0;
        int out = 0;
        // The conditional picks one of the two counters and the increment applies to it, so each
        // report adds to exactly one of them.
        void Over(TObject*, bool over) { (over ? in : out)++; }
    } reports;
    auto* bar = new IHeader(form.get());
    bar->SetParent(form.get());
    bar->SetBounds(20, 20, 200, 22);
    bar->SetBevelOuter(bvNone);
    bar->BackPicture = back;
    bar->HoverBackPicture = hover;
    bar->OnMouseOver = TMouseOverEvent(&reports, &Reports::Over);
    Settle();
    auto shown = [&] {
        std::unique_ptr<TBitmap> image(form->GetFormImage());
        // The bar's own point (150, 10), far to the right in a bar 200 wide.
        return image->Canvas()->Pixel(20 + 150, 20 + 10);
    };
    EXPECT_NE(GetRValue(static_cast<std::uint32_t>(shown())), 250);
    PointerTo(bar, 100, 10);
    EXPECT_TRUE(SettleUntil([&] { return bar->MouseOver; }));
    EXPECT_EQ(GetRValue(static_cast<std::uint32_t>(shown())), 250);
    PointerTo(bar, 100, 200);
    EXPECT_TRUE(SettleUntil([&] { return !bar->MouseOver; }));
    EXPECT_NE(GetRValue(static_cast<std::uint32_t>(shown())), 250);
    // Checked at the very end, so a repeated report during the waits would make a count higher
    // than 1.
    EXPECT_EQ(reports.in, 1);
    EXPECT_EQ(reports.out, 1);
}

TEST_F(Tracking, AStaticTextReportsEnteringAndLeavingOnce) {
    struct Reports {
        int in = 0;
        int out = 0;
        void Over(TObject*, bool over) { (over ? in : out)++; }
    } reports;
    auto* text = new IStaticText(form.get());
    text->SetParent(form.get());
    text->SetBounds(40, 200, 200, 20);
    // Keeps the control at 200 by 20 whatever its caption measures, so that the points used below
    // stay inside or outside as meant.
    text->SetAutoSize(false);
    text->SetCaption("Open the web page");
    text->UrlStyle = true;
    text->OnMouseOver = TMouseOverEvent(&reports, &Reports::Over);
    Settle();
    PointerTo(text, 10, 5);
    EXPECT_TRUE(SettleUntil([&] { return reports.in == 1; }));
    // A second move within the text: it must bring no further entering report, which the count of
    // 1 at the end confirms.
    PointerTo(text, 50, 8);
    Settle(100);
    EXPECT_TRUE(text->Font()->Style().Contains(fsUnderline));
    // 60 is 40 below the control's bottom edge, so this move leaves it.
    PointerTo(text, 10, 60);
    EXPECT_TRUE(SettleUntil([&] { return reports.out == 1; }));
    EXPECT_EQ(reports.in, 1);
    EXPECT_FALSE(text->Font()->Style().Contains(fsUnderline));
}

TEST(ThemedControlsX, OneFormHoldingEveryThemedControl) {
    TestPicture picture;
    MakePicture(picture, 40, PictureAt);
    TIForm form(nullptr);
    form.SetCaption("Themed controls");
    form.SetBounds(40, 40, 640, 470);
    form.BackPicture = picture;

    auto* header = new IHeader(&form);
    header->SetParent(&form);
    header->SetBounds(10, 10, 300, 22);
    header->SetCaption("Folders");
    header->ShowMenuImage = true;
    header->BackPicture = picture;

    auto* sections = new IHeaderControl(&form);
    sections->SetParent(&form);
    sections->SetBounds(320, 10, 300, 20);
    sections->BackPicture = picture;
    // The widths add up to 110 + 110 + 80 = 300, the full width of the header control.
    for (auto [caption, width] : {std::pair{"Subject of the message", 110}, std::pair{"From", 110},
                                  std::pair{"Date", 80}}) {
        THeaderSection* section = sections->Sections()->Add();
        section->SetText(caption);
        section->SetWidth(width);
    }
    sections->SetArrow(0, 1);

    auto* panel = new IPanel(&form);
    panel->SetParent(&form);
    panel->SetBounds(10, 40, 300, 200);
    panel->BackPicture = picture;
    panel->SetCaption("");

    auto* label = new ILabel(&form);
    label->SetParent(panel);
    label->SetLeft(10);
    label->SetTop(10);
    label->Transparent = true;
    label->SetCaption("Name:");
    auto* edit = new IEdit(&form);
    edit->SetParent(panel);
    edit->SetBounds(80, 6, 200, 22);
    edit->BackPicture = picture;
    edit->SetText("Over the picture");
    auto* memo = new IMemo(&form);
    memo->SetParent(panel);
    memo->SetBounds(10, 36, 270, 60);
    memo->BackPicture = picture;
    memo->SetText("A memo over the picture\r\nwith a second line");
    auto* check = new ICheckBox(&form);
    check->SetParent(panel);
    check->SetBounds(10, 104, 200, 20);
    check->BackPicture = picture;
    check->SetCaption("Remember this choice");
    check->SetChecked(true);
    auto* radio = new IRadioButton(&form);
    radio->SetParent(panel);
    radio->SetBounds(10, 128, 200, 20);
    radio->BackPicture = picture;
    radio->SetCaption("Every day");
    auto* link = new IStaticText(&form);
    link->SetParent(panel);
    link->SetBounds(10, 154, 200, 18);
    link->BackPicture = picture;
    link->UrlStyle = true;
    link->SetCaption("www.example.org");
    auto* ok = new IButton(&form);
    ok->SetParent(panel);
    ok->SetBounds(200, 160, 90, 28);
    ok->BackPicture = picture;
    ok->SetCaption("OK");
    auto* selected = new IButton(&form);
    selected->SetParent(panel);
    selected->SetBounds(110, 160, 80, 28);
    selected->BackPicture = picture;
    selected->SetCaption("Day");
    selected->SetButtonSelected(true);

    auto* group = new IGroupBox(&form);
    group->SetParent(&form);
    group->SetBounds(320, 40, 300, 200);
    group->BackPicture = picture;
    group->SetCaption("Options");
    auto* pages = new IPageControl(&form);
    pages->SetParent(group);
    pages->SetBounds(10, 24, 280, 160);
    pages->BackPicture = picture;
    pages->SetTabWidth(85);
    for (auto [caption, tag] :
         {std::pair{"Inbox", -1}, std::pair{"Sent", 0}, std::pair{"Drafts 3", 8}}) {
        auto* sheet = new ITabSheet(&form);
        sheet->SetPageControl(pages);
        sheet->SetCaption(caption);
        sheet->Tag = tag;
        sheet->BackPicture = picture;
    }
    auto* disabled = new IButton(&form);
    // Pages are numbered in the order the sheets were added, so this is the "Inbox" sheet.
    disabled->SetParent(pages->Pages(0));
    disabled->SetBounds(10, 10, 100, 28);
    disabled->BackPicture = picture;
    disabled->SetCaption("Disabled");
    disabled->SetDisabledColor1(clWhite);
    disabled->SetDisabledColor2(clGray);
    disabled->SetEnabled(false);

    auto* box = new IScrollBox(&form);
    box->SetParent(&form);
    box->SetBounds(10, 250, 610, 150);
    box->BackPicture = picture;

    auto* bar = new IStatusBar(&form);
    bar->SetParent(&form);
    bar->SetBounds(0, 410, 632, 22);
    bar->BackPicture = picture;
    bar->Panels()->Add()->SetWidth(200);
    bar->Panels()->Add()->SetWidth(200);
    bar->Panels()->Add();
    // Panels count from 0: LinkPanel 2 below is the third panel, with the address, and
    // StatusIconPanel 1 is the one that says "Sending".
    bar->Panels()->Items(0)->SetText("Ready");
    bar->Panels()->Items(1)->SetText("Sending");
    bar->Panels()->Items(2)->SetText("www.example.org");
    bar->LinkPanel = 2;
    bar->StatusIconPanel = 1;
    bar->StatusIconOn = true;
    bar->Marked = true;

    form.Show();
    // Comes after Show because a control can take the focus only once its window is visible.
    ok->SetFocus();
    Settle(600);
    std::unique_ptr<TBitmap> image(form.GetFormImage());
    ASSERT_GT(image->Width(), 600);
    // Without the variable the folder is made under the current directory; create_directories
    // accepts one that already exists.
    const char* bin = std::getenv("QM_TEST_BIN_DIR");
    std::filesystem::path dir = std::filesystem::path(bin ? bin : ".") / "screenshots";
    std::filesystem::create_directories(dir);
    AnsiString path = (dir / "themed-controls.png").string().c_str();
    image->SaveToFile(path);
    TBitmap back;
    // Loading the file again shows that it was really written and can be decoded at the same
    // width.
    back.LoadFromFile(path);
    EXPECT_EQ(back.Width(), image->Width());
    // The scroll box and the form show one continuous picture.
    RECT window{};
    // The tile starts at the corner of the window while the image starts at the client area, so
    // the frame's thickness is added to each point. With dx = 4 and dy = 24, point (300, 350)
    // becomes (304 % 40, 374 % 40) = (24, 14).
    ASSERT_TRUE(GetWindowRect(form.Handle(), &window));
    TPoint origin = form.ClientOrigin();
    const int dx = origin.x - window.left;
    const int dy = origin.y - window.top;
    // The first two points lie on the form and the last two in the scroll box. Columns 9 and 10
    // are neighbours on either side of the box's left edge, so a tile that started afresh inside
    // the box would show there.
    for (auto [x, y] :
         {std::pair{5, 245}, std::pair{9, 300}, std::pair{10, 300}, std::pair{300, 350}})
        EXPECT_EQ(image->Canvas()->Pixel(x, y), PictureAt((x + dx) % 40, (y + dy) % 40))
            << x << "," << y;
}

} // namespace
