// Tests of docking: a form given a parent is a child window and a top-level window again when
// the parent is taken away; a drag asks the dock site at client positions and drops only what
// it accepts; a site may keep a docked control.
#include "platform/vcl/docking.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/vcl/application.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/win/wndmgr.h"

namespace {

TEST(DockedForm, AFormWithAParentIsAChildWindowAndTopLevelAgainWithout) {
    qm::ScreenLayout layout = qm::GetScreenLayout();
    layout.frame_left = layout.frame_right = layout.frame_bottom = 4;
    layout.frame_top = 26;
    qm::SetScreenLayout(layout);
    TForm host(nullptr);
    host.SetBounds(20, 20, 400, 300);
    auto* place = new TPanel(&host);
    place->SetBounds(10, 10, 200, 150);
    place->SetParent(&host);
    host.Show();
    TForm guest(nullptr);
    guest.SetBounds(600, 100, 250, 180);
    guest.Show();
    EXPECT_EQ(guest.ClientWidth(), 250 - 8);
    guest.SetParent(place);
    guest.SetBounds(5, 6, 100, 80);
    EXPECT_TRUE(guest.Visible());
    EXPECT_TRUE(GetWindowLong(guest.Handle(), GWL_STYLE) & WS_CHILD);
    EXPECT_TRUE(IsWindowVisible(guest.Handle()));
    // No frame: the client area is the whole form, placed in the parent's client area.
    EXPECT_EQ(guest.ClientWidth(), 100);
    EXPECT_EQ(guest.ClientHeight(), 80);
    EXPECT_EQ(guest.ClientOrigin(),
              TPoint(place->ClientOrigin().x + 5, place->ClientOrigin().y + 6));
    // It hides and shows with its parent.
    place->Hide();
    EXPECT_FALSE(IsWindowVisible(guest.Handle()));
    place->Show();
    EXPECT_TRUE(IsWindowVisible(guest.Handle()));
    guest.SetParent(nullptr);
    EXPECT_FALSE(guest.HandleAllocated());
    guest.SetBounds(600, 100, 250, 180);
    guest.Show();
    EXPECT_FALSE(GetWindowLong(guest.Handle(), GWL_STYLE) & WS_CHILD);
    EXPECT_EQ(guest.ClientWidth(), 250 - 8);
    EXPECT_TRUE(IsWindowVisible(guest.Handle()));
    qm::ResetScreenLayout();
}

class Site : public TPanel, public TDockSite {
  public:
    explicit Site(TComponent* owner) : TPanel(owner) {
        DockSite = true;
        OnDockOver = TDockOverEvent(this, &Site::Over);
        OnDockDrop = TDockDropEvent(this, &Site::Drop);
        OnUnDock = TUnDockEvent(this, &Site::UnDock);
    }
    std::string log;
    bool accept = true;
    bool allow = true;

  private:
    void Over(TObject*, TDragDockObject* source, int x, int y, TDragState state, bool& ok) {
        log += "over " + std::to_string(x) + "," + std::to_string(y) +
               (state == dsDragMove ? " move;" : ";");
        ok = accept;
        source->DockRect = TRect(1, 2, 3, 4);
    }
    void Drop(TObject*, TDragDockObject*, int x, int y) {
        log += "drop " + std::to_string(x) + "," + std::to_string(y) + ";";
    }
    void UnDock(TObject*, TControl*, TWinControl*, bool& ok) {
        log += "undock;";
        ok = allow;
    }
};

TEST(DragDock, TheSiteIsAskedAtClientPositionsAndDropsOnlyWhatItAccepts) {
    TForm host(nullptr);
    host.SetBounds(20, 20, 400, 300);
    auto* site = new Site(&host);
    site->SetBounds(10, 10, 200, 150);
    site->SetParent(&host);
    host.Show();
    TForm guest(nullptr);
    guest.SetBounds(600, 100, 250, 180);
    TDragDockObject drag(&guest);
    TPoint at = site->ClientToScreen(TPoint(30, 40));
    EXPECT_TRUE(DragDockDrop(site, drag, at));
    EXPECT_EQ(site->log, "over 30,40 move;drop 30,40;");
    EXPECT_EQ(drag.DragPos, at);
    EXPECT_EQ(drag.DockRect, TRect(1, 2, 3, 4));
    site->log.clear();
    site->accept = false;
    EXPECT_FALSE(DragDockDrop(site, drag, at));
    EXPECT_EQ(site->log, "over 30,40 move;");
    // Not a site while DockSite is off, nor a control without the site's part.
    site->DockSite = false;
    EXPECT_FALSE(DragDockOver(site, drag, at));
    TPanel plain(nullptr);
    EXPECT_FALSE(DragDockOver(&plain, drag, at));
    EXPECT_TRUE(UndockFrom(&plain, &guest, nullptr));
    site->DockSite = true;
    site->allow = false;
    EXPECT_FALSE(UndockFrom(site, &guest, nullptr));
    site->allow = true;
    EXPECT_TRUE(UndockFrom(site, &guest, nullptr));
}

} // namespace
