// The control tree walks: up-down buttons against their associates, repainting at once and
// depth first (counted in the paints each control gets), and the drop-down count of a combo
// box by its place on the screen.
#include "lang/controltree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lang/layout.h"
#include "platform/vcl/application.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "platform/win/wndmgr.h"

namespace {

// Runs the tree walks on live forms, and the drop-down count against a made-up screen layout.
// Noting controls log each paint by name in this list, which the repaint test clears before each
// step, so the order of entries is the order of the walk. The other two tests compare positions
// and counts after a call. The screen layout is shared state outside the test, so it is reset at
// the end.
std::vector<std::string> g_painted;

// A control that notes each paint it gets.
class TNotingControl : public TCustomControl {
  public:
    TNotingControl(TComponent* owner, TWinControl* parent, const char* name, int top)
        : TCustomControl(owner), name_(name) {
        SetParent(parent);
        SetBounds(5, top, 60, 40);
    }
    void WndProc(TMessage& message) override {
        if (message.Msg == WM_PAINT) g_painted.push_back(name_);
        TCustomControl::WndProc(message);
    }

  private:
    std::string name_;
};

TEST(ControlTree, RepaintsEveryVisibleWindowedControlAtOnceDepthFirst) {
    TForm form(nullptr);
    form.SetBounds(10, 10, 300, 300);
    auto* a = new TNotingControl(&form, &form, "a", 0);
    a->SetBounds(0, 0, 120, 120);
    new TNotingControl(&form, a, "a1", 5);
    new TNotingControl(&form, a, "a2", 50);
    auto* b = new TNotingControl(&form, &form, "b", 130);
    new TNotingControl(&form, b, "b1", 5);
    // The walk stops at the hidden b, so b1 gets no paint although it was not hidden itself.
    b->SetVisible(false);
    new TNotingControl(&form, &form, "c", 200);
    auto* label = new TLabel(&form); // not windowed: passed over
    label->SetParent(&form);
    form.Show();
    Application->ProcessMessages();

    g_painted.clear();
    RecursiveComponentInvalidateAndUpdate(&form);
    // The form is repainted first, but it is no noting control and leaves no entry.
    EXPECT_EQ(g_painted, (std::vector<std::string>{"a", "a1", "a2", "c"}));
    g_painted.clear();
    // Without the recursive form the children a1 and a2 are not walked, so a is noted alone.
    ComponentInvalidateAndUpdate(a);
    EXPECT_EQ(g_painted, (std::vector<std::string>{"a"}));
    g_painted.clear();
    ComponentInvalidateAndUpdate(b);
    ComponentInvalidateAndUpdate(label);
    ComponentInvalidateAndUpdate(nullptr);
    EXPECT_TRUE(g_painted.empty());
}

TEST(ControlTree, UpDownsStandAgainstTheirAssociatesAgain) {
    TForm form(nullptr);
    form.SetBounds(10, 10, 400, 300);
    auto* panel = new TPanel(&form);
    panel->SetParent(&form);
    panel->SetBounds(0, 100, 300, 150);
    struct Pair {
        TWinControl* parent;
        TEdit* edit;
        TUpDown* up_down;
    } pairs[2];
    // One pair stands directly on the form and one inside the panel, so the second is put right
    // only if the walk goes down into children.
    int n = 0;
    for (TWinControl* parent :
         {static_cast<TWinControl*>(&form), static_cast<TWinControl*>(panel)}) {
        auto* edit = new TEdit(&form);
        edit->SetParent(parent);
        edit->SetBounds(20, 30, 100, 21);
        auto* up_down = new TUpDown(&form);
        // A button and its edit share a parent, which makes their Left and Top comparable: both
        // count from that parent's corner.
        up_down->SetParent(parent);
        up_down->SetAssociate(edit);
        pairs[n++] = Pair{parent, edit, up_down};
    }
    auto* alone = new TUpDown(&form);
    alone->SetParent(panel);
    alone->SetBounds(200, 5, 17, 30);
    // A new layout moves and widens the edits (a translation does).
    pairs[0].edit->SetBounds(40, 12, 150, 25);
    pairs[1].edit->SetBounds(7, 60, 80, 19);
    RealignAssociates(&form);
    // The first button should land at left 40 + 150 = 190, top 12, height 25; the second at 7 + 80
    // = 87, top 60, height 19.
    for (const Pair& p : pairs) {
        EXPECT_EQ(p.up_down->Top(), p.edit->Top());
        EXPECT_EQ(p.up_down->Height(), p.edit->Height());
        EXPECT_EQ(p.up_down->Left(), p.edit->Left() + p.edit->Width());
    }
    EXPECT_EQ(alone->Left(), 200); // no associate: left where it was
    EXPECT_EQ(alone->Top(), 5);
    RealignAssociates(nullptr);
}

TEST(ControlTree, DropDownCountByTheBoxsPlaceOnTheScreen) {
    qm::ScreenLayout layout = qm::GetScreenLayout();
    layout.width = 1280;
    layout.height = 4000;
    // Fixed frame sizes make the expected counts independent of the real desktop: frame_top is the
    // 20 in the origin below, and the box's own top is the 30.
    layout.frame_left = 0;
    layout.frame_top = 20;
    qm::SetScreenLayout(layout);
    // Each expected count is the origin y less 2, divided by the item height with the remainder
    // dropped, then held between 10 and 100. For a form top of 1000 the origin is 1050, and 1048 /
    // 13 = 80.6 gives 80.
    struct Case {
        int form_top;
        int item_height;
        int expected; // origin y = form top + 20 + 30
    } cases[] = {
        {0, 13, 10},     // (50 - 2) / 13 = 3: at least 10
        {1000, 13, 80},  // 1048 / 13
        {2000, 13, 100}, // 2048 / 13 = 157: at most 100
        {600, 4, 64},    // an item height under 10 counts as 10: 648 / 10
        {600, 20, 32},   // 648 / 20
        {112, 13, 12},   // (162 - 2) / 13
    };
    for (const Case& c : cases) {
        TForm form(nullptr);
        form.SetBounds(0, c.form_top, 300, 200);
        auto* box = new TComboBox(&form);
        box->SetParent(&form);
        box->SetBounds(10, 30, 120, 21);
        box->ItemHeight = c.item_height;
        ComboFixDropDownCount(box);
        EXPECT_EQ(box->DropDownCount, c.expected) << c.form_top << " " << c.item_height;
    }
    // A failed EXPECT does not leave the test, so the reset is reached even when a case is wrong.
    qm::ResetScreenLayout();
}

} // namespace
