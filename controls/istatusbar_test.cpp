// Tests of the control library's status bar with the runtime's registry: marking,
// registration, the phase and the ball drawn in the icon panel.
#include "controls/istatusbar.h"

#include <gtest/gtest.h>

#include "platform/vcl/comctrls.h"
#include "runtime/statusbar.h"

namespace {

TEST(StatusRegistry, AnIStatusBarIsMarkedRegisteredOnceAndLeavesWhenDestroyed) {
    auto* bar = new IStatusBar(nullptr);
    bar->Panels()->Add();
    bar->Panels()->Add();
    StatusText2(bar, "Offline", true);
    EXPECT_EQ(bar->Panels()->Items(1)->Text(), "Offline");
    EXPECT_TRUE(bar->Marked);
    EXPECT_TRUE(StatusRegistered(bar));
    EXPECT_EQ(bar->StatusIconPanel, 1);
    bar->StatusIconPanel = 0;
    StatusText(bar, "again");
    EXPECT_EQ(bar->StatusIconPanel, 0); // not registered a second time
    delete bar;
    EXPECT_FALSE(StatusRegistered(bar));
    StatusEveryPoint1(); // must not reach the destroyed bar
}

TEST(StatusRegistry, ThePhaseRunsThroughTenStepsWhileTheIconIsShown) {
    IStatusBar bar(nullptr);
    bar.Panels()->Add();
    bar.Panels()->Add();
    StatusText(&bar, "Ready");
    StatusEveryPoint1();
    EXPECT_EQ(bar.StatusIconPhase, 0);
    bar.StatusIconOn = true;
    for (int i = 1; i <= 10; ++i) {
        StatusEveryPoint1();
        EXPECT_EQ(bar.StatusIconPhase, i % 10);
    }
}

TEST(StatusBall, TheBarDrawsItsBallInTheIconPanelGreenThenBlue) {
    IStatusBar bar(nullptr);
    bar.SetBounds(0, 0, 200, 20);
    bar.Panels()->Add()->SetWidth(50);
    bar.Panels()->Add()->SetWidth(100);
    bar.StatusIconPanel = 1;
    bar.StatusIconOn = true;
    bar.Canvas()->Brush()->SetColor(clWhite);
    bar.Canvas()->FillRect(Rect(0, 0, 200, 20));
    bar.RedrawIconIfVisible(); // phase 0 at (54, 5)
    EXPECT_EQ(bar.Canvas()->Pixel(59, 10), clLime);
    bar.StatusIconPhase = 5;
    bar.RedrawIconIfVisible();
    EXPECT_EQ(bar.Canvas()->Pixel(59, 10), clBlue);
    bar.StatusIconPhase = 0;
    bar.SetSimplePanel(true);
    bar.RedrawIconIfVisible();
    EXPECT_EQ(bar.Canvas()->Pixel(59, 10), clBlue); // a simple bar draws no ball
}

} // namespace
