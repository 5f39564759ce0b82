// Tests of the splitter: a drag through the widget's real mouse events resizes the neighbour
// on each side, within MinSize and the room the parent leaves; the resize styles decide when
// the size is taken; OnCanResize, OnMoved, painting and the cursor.
#include "platform/vcl/splitter.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

#include <memory>
#include <string>

#include "platform/vcl/application.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/sysutils.h"

namespace {

// A 400 by 300 area without bevels holding the neighbour (100 pixels on the splitter's axis),
// the splitter and a client-aligned rest.
struct Layout {
    // Builds the form, lays the children out and shows it. The neighbour is parented first, then
    // the splitter with the same alignment, then the client-aligned panel that takes what is left.
    // The form is the owner passed to the others, so they are kept as plain pointers.
    explicit Layout(TAlign align) {
        form = std::make_unique<TForm>(nullptr);
        form->SetBounds(10, 10, 500, 400);
        area = new TPanel(form.get());
        area->SetBevelOuter(bvNone);
        area->SetBounds(0, 0, 400, 300);
        area->SetParent(form.get());
        neighbour = new TPanel(form.get());
        neighbour->SetBounds(0, 0, 100, 100);
        neighbour->SetAlign(align);
        neighbour->SetParent(area);
        splitter = new TSplitter(form.get());
        bool horizontal = align == alLeft || align == alRight;
        // Only the thickness matters along the drag axis: 3 pixels wide for left and right, 3 high
        // for top and bottom. With alLeft the splitter ends up on columns 100 to 102.
        splitter->SetBounds(0, 0, horizontal ? 3 : 400, horizontal ? 300 : 3);
        splitter->SetAlign(align);
        splitter->SetParent(area);
        rest = new TPanel(form.get());
        rest->SetAlign(alClient);
        rest->SetParent(area);
        form->Show();
        // Events still queued by Show are handled here, before a test reads bounds or sends the
        // mouse.
        Application->ProcessMessages();
    }
    // The size along the axis the splitter moves on, so one expected number serves all four sides.
    int Size() const {
        TAlign a = neighbour->Align();
        return a == alLeft || a == alRight ? neighbour->Width() : neighbour->Height();
    }
    // A mouse event at a point of the area, sent to the splitter's widget as Qt delivers it
    // during a drag (the widget holds the mouse from the press on).
    void Send(QEvent::Type type, TPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QWidget* w = splitter->Widget();
        // The widget wants its own coordinates, and under rsUpdate the splitter moves during the
        // drag, so its position is read afresh for each event. Area point 121 is 21 while the
        // splitter is at 100; point 151 is 31 once it has moved to 120.
        QPoint p(at.x - splitter->Left(), at.y - splitter->Top());
        QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)), button, held, Qt::NoModifier);
        // sendEvent delivers before it returns, so a test can check sizes and counters right after
        // each step.
        QCoreApplication::sendEvent(w, &e);
    }
    // Presses inside the splitter, moves by (dx, dy) in steps, releases there.
    void Drag(int dx, int dy, int steps = 1) {
        // One pixel inside the corner: with alLeft the press is at (101, 1).
        TPoint start(splitter->Left() + 1, splitter->Top() + 1);
        Send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        // Multiplying before dividing makes the last step land exactly on the full distance: 40 in
        // 3 steps gives 13, 26 and 40.
        for (int i = 1; i <= steps; ++i)
            Send(QEvent::MouseMove, TPoint(start.x + dx * i / steps, start.y + dy * i / steps),
                 Qt::NoButton, Qt::LeftButton);
        // In Qt the held buttons of a release no longer include the released one, whereas those of
        // a press do include it.
        Send(QEvent::MouseButtonRelease, TPoint(start.x + dx, start.y + dy), Qt::LeftButton,
             Qt::NoButton);
    }
    std::unique_ptr<TForm> form;
    TPanel* area = nullptr;
    TPanel* neighbour = nullptr;
    TSplitter* splitter = nullptr;
    TPanel* rest = nullptr;
};

// Handlers for the events under test. Deriving from TObject lets the event types bind an object
// and one of its methods.
struct Events : TObject {
    int moved = 0;
    std::string log;
    void Moved(TObject*) { ++moved; }
    // Integer division drops the last digit, so 137 becomes 130; accept stays as it came in.
    void RoundToTens(TObject*, int& size, bool&) { size = size / 10 * 10; }
    void Refuse(TObject*, int&, bool& accept) { accept = false; }
    void Throw(TObject*) { throw Exception("bad move"); }
    // Each message ends in a semicolon, so the log shows how many exceptions arrived and in what
    // order.
    void Caught(TObject*, Exception* e) { log += std::string(e->Message.c_str()) + ";"; }
};

// Each case runs under all four resize styles and must end at the same size, since the styles
// differ in when the size is taken and not in its final value. The last two cases drag across the
// splitter's axis and must leave 100.
TEST(Splitter, DraggingResizesTheNeighbourOnEachSideWithinItsLimits) {
    struct Case {
        TAlign align;
        int dx, dy;
        int size;
    };
    // Room on the long axis: 400 less the splitter's 3 less MinSize 30 = 367; on the short
    // axis 300 - 3 - 30 = 267.
    const Case cases[] = {
        {alLeft, 40, 0, 140},    {alLeft, -50, 0, 50},    {alLeft, -90, 0, 30},
        {alLeft, 500, 0, 367},   {alRight, -40, 0, 140},  {alRight, 40, 0, 60},
        {alRight, -500, 0, 367}, {alTop, 0, 30, 130},     {alTop, 0, -80, 30},
        {alTop, 0, 400, 267},    {alBottom, 0, -30, 130}, {alBottom, 0, 90, 30},
        {alLeft, 0, 60, 100},    {alTop, 70, 0, 100},
    };
    for (const Case& c : cases) {
        for (TResizeStyle style : {rsUpdate, rsPattern, rsLine, rsNone}) {
            SCOPED_TRACE(testing::Message() << "align " << c.align << " by " << c.dx << "," << c.dy
                                            << " style " << style);
            // A fresh layout for each pass, so every drag starts from 100 and no size carries
            // over.
            Layout l(c.align);
            l.splitter->ResizeStyle = style;
            // Three steps let a drag run past the limit before the release: 500 to the right asks
            // for 266, 433 and 600, and the last two are held at 367.
            l.Drag(c.dx, c.dy, 3);
            EXPECT_EQ(l.Size(), c.size);
            EXPECT_FALSE(l.splitter->Dragging());
            // The splitter stays beside the neighbour, on its far side.
            TRect n = l.neighbour->BoundsRect(), s = l.splitter->BoundsRect();
            // Right and Bottom lie one past the last pixel, so touching controls have equal edges:
            // a neighbour 140 wide has the splitter at Left 140.
            switch (c.align) {
            case alLeft:
                EXPECT_EQ(s.Left, n.Right);
                break;
            case alRight:
                EXPECT_EQ(s.Right, n.Left);
                break;
            case alTop:
                EXPECT_EQ(s.Top, n.Bottom);
                break;
            default:
                EXPECT_EQ(s.Bottom, n.Top);
                break;
            }
        }
    }
}

TEST(Splitter, UpdateResizesAtEachMoveTheOtherStylesOnlyAtTheRelease) {
    for (TResizeStyle style : {rsUpdate, rsPattern, rsLine, rsNone}) {
        SCOPED_TRACE(style);
        Layout l(alLeft);
        Events events;
        l.splitter->OnMoved = TNotifyEvent(&events, &Events::Moved);
        l.splitter->ResizeStyle = style;
        // The press is 1 pixel into the splitter, so the later points 121 and 151 mean 20 and 50
        // pixels of travel.
        l.Send(QEvent::MouseButtonPress, TPoint(101, 5), Qt::LeftButton, Qt::LeftButton);
        EXPECT_TRUE(l.splitter->Dragging());
        l.Send(QEvent::MouseMove, TPoint(121, 5), Qt::NoButton, Qt::LeftButton);
        l.Send(QEvent::MouseMove, TPoint(151, 5), Qt::NoButton, Qt::LeftButton);
        EXPECT_EQ(l.Size(), style == rsUpdate ? 150 : 100);
        // Under rsUpdate each of the two moves changes the size and fires OnMoved.
        EXPECT_EQ(events.moved, style == rsUpdate ? 2 : 0);
        l.Send(QEvent::MouseButtonRelease, TPoint(151, 5), Qt::LeftButton, Qt::NoButton);
        EXPECT_EQ(l.Size(), 150);
        // The release is at the last move's point, so rsUpdate has nothing left to change and
        // stays at 2; the other styles take the size now and fire once.
        EXPECT_EQ(events.moved, style == rsUpdate ? 2 : 1);
        // The rest starts after the neighbour and the splitter: 150 + 3.
        EXPECT_EQ(l.rest->Left(), 153);
        EXPECT_EQ(l.rest->Width(), 400 - 153);
    }
}

TEST(Splitter, ADragThatEndsWhereItBeganMovesNothing) {
    Layout l(alLeft);
    Events events;
    l.splitter->OnMoved = TNotifyEvent(&events, &Events::Moved);
    // No travel, so no size is taken and OnMoved stays silent.
    l.Drag(0, 0);
    // Out to 130 and back to 100 are two real changes. With one move each they count once under
    // any style, so the total is 2.
    l.Drag(30, 0, 1);
    l.Drag(-30, 0, 1);
    EXPECT_EQ(l.Size(), 100);
    EXPECT_EQ(events.moved, 2);
}

TEST(Splitter, MinSizeLimitsTheNeighbourAndTheRest) {
    Layout l(alLeft);
    l.splitter->SetMinSize(80);
    // 100 - 60 would be 40, which MinSize raises to 80.
    l.Drag(-60, 0);
    EXPECT_EQ(l.Size(), 80);
    // From 80 the drag asks for 480; the rest must keep its 80 too, which leaves 317.
    l.Drag(400, 0);
    EXPECT_EQ(l.Size(), 400 - 3 - 80);
    // MinSize has a floor of 1, so 0 is stored as 1.
    l.splitter->SetMinSize(0);
    EXPECT_EQ(l.splitter->MinSize(), 1);
}

TEST(Splitter, OnCanResizeMayChangeOrRefuseTheSize) {
    Layout l(alLeft);
    Events events;
    l.splitter->ResizeStyle = rsUpdate;
    l.splitter->OnCanResize = TCanResizeEvent(&events, &Events::RoundToTens);
    // The drag asks for 137 and the handler turns it into 130, which is the size taken.
    l.Drag(37, 0);
    EXPECT_EQ(l.Size(), 130);
    l.splitter->OnCanResize = TCanResizeEvent(&events, &Events::Refuse);
    // 180 is refused, so the size of the earlier drag stays.
    l.Drag(50, 0);
    EXPECT_EQ(l.Size(), 130);
}

TEST(Splitter, WithoutANeighbourBeforeItNothingDrags) {
    TForm form(nullptr);
    form.SetBounds(10, 10, 300, 200);
    auto* splitter = new TSplitter(&form);
    splitter->SetParent(&form);
    auto* right = new TPanel(&form); // aligned the other way: not a neighbour
    right->SetAlign(alRight);
    right->SetParent(&form);
    form.Show();
    EXPECT_EQ(splitter->FindNeighbour(), nullptr);
    QWidget* w = splitter->Widget();
    // The press is built by hand because Layout would supply a neighbour. With none found, the
    // press must not start a drag.
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(w->mapToGlobal(QPoint(1, 1))),
                     Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &down);
    EXPECT_FALSE(splitter->Dragging());
}

TEST(Splitter, AnExceptionFromOnMovedReachesOnExceptionAndTheDragGoesOn) {
    Layout l(alLeft);
    Events events;
    // The handler belongs to the shared Application and points at a local object, so it is taken
    // off again before the checks and before that object goes.
    Application->OnException = TExceptionEvent(&events, &Events::Caught);
    l.splitter->ResizeStyle = rsUpdate;
    l.splitter->OnMoved = TNotifyEvent(&events, &Events::Throw);
    // Two steps give sizes 110 and 120, and OnMoved throws at each. The second message proves that
    // the first exception did not end the drag, and the final 120 that the size was already taken
    // when the handler threw.
    l.Drag(20, 0, 2);
    Application->OnException = nullptr;
    EXPECT_EQ(events.log, "bad move;bad move;");
    EXPECT_EQ(l.Size(), 120);
    EXPECT_FALSE(l.splitter->Dragging());
}

struct Painter : TObject {
    void Paint(TObject* sender) {
        auto* s = static_cast<TSplitter*>(sender);
        // The point is in the splitter's own coordinates, which is (101, 10) on the form.
        s->Canvas()->SetPixel(1, 10, clRed);
    }
};

TEST(Splitter, PaintFillsWithItsColourBevelsAndThenRunsOnPaint) {
    Layout l(alLeft);
    l.splitter->SetColor(clBlue);
    // Pending repaints run before the form is drawn into a bitmap, which the caller then owns. The
    // area sits at the form's origin without a bevel, so the splitter's columns are 100 to 102 in
    // the image.
    auto grab = [&] {
        Application->ProcessMessages();
        return std::unique_ptr<TBitmap>(l.form->GetFormImage());
    };
    std::unique_ptr<TBitmap> plain = grab();
    EXPECT_EQ(plain->Canvas()->Pixel(100, 10), clBlue);
    EXPECT_EQ(plain->Canvas()->Pixel(101, 10), clBlue);
    EXPECT_EQ(plain->Canvas()->Pixel(102, 10), clBlue);
    l.splitter->SetBeveled(true);
    std::unique_ptr<TBitmap> beveled = grab();
    // The bevel takes the outer two columns and leaves the middle one in the control's colour.
    // Pixel gives a plain RGB value, so the system colours are resolved before comparing.
    EXPECT_EQ(beveled->Canvas()->Pixel(100, 10), ColorToRGB(clBtnHighlight));
    EXPECT_EQ(beveled->Canvas()->Pixel(101, 10), clBlue);
    EXPECT_EQ(beveled->Canvas()->Pixel(102, 10), ColorToRGB(clBtnShadow));
    Painter painter;
    l.splitter->OnPaint = TNotifyEvent(&painter, &Painter::Paint);
    l.splitter->Invalidate();
    std::unique_ptr<TBitmap> painted = grab();
    // Red over blue shows that OnPaint ran after the fill; the pixel below it shows that the
    // handler's drawing was not followed by another fill.
    EXPECT_EQ(painted->Canvas()->Pixel(101, 10), clRed);
    EXPECT_EQ(painted->Canvas()->Pixel(101, 11), clBlue);
}

TEST(Splitter, TheCursorFollowsTheAlignmentUnlessAnotherWasChosen) {
    Layout l(alLeft);
    // What the pointer shows when it comes over the splitter.
    auto shown = [&] {
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(l.splitter->Widget(), &enter);
        return l.splitter->Cursor();
    };
    EXPECT_EQ(shown(), crHSplit);
    l.splitter->SetAlign(alTop);
    EXPECT_EQ(l.splitter->Cursor(), crVSplit); // the new bounds tell it at once
    l.splitter->SetAlign(alRight);
    EXPECT_EQ(shown(), crHSplit);
    l.splitter->SetAlign(alBottom);
    EXPECT_EQ(shown(), crVSplit);
    // A cursor set by code must survive the next change of alignment, where the automatic one
    // would turn back to crHSplit.
    l.splitter->SetCursor(crHandPoint);
    l.splitter->SetAlign(alLeft);
    EXPECT_EQ(shown(), crHandPoint);
}

} // namespace
