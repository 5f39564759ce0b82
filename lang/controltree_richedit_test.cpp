// The control tree walks with rich edits: repainting at once passes a rich edit over (it paints
// its own background) but not its neighbours; drawing switched off and on by mode; a control
// sized to a rich edit's text.
#include "lang/controltree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "controls/zrichedit.h"
#include "lang/layout.h"
#include "platform/vcl/application.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"

namespace {

// Checks the repaint walk, the drawing switch and the height fit on a live form that holds a panel
// with a rich edit and an edit. Each of the three controls is wrapped so that it logs its paint
// and redraw messages by name into this one list. The fixture drains outstanding paints and
// empties the list last, and the tests clear it between steps, so a check sees only what the calls
// just before it caused.
std::vector<std::string> g_seen;

// Notes the paints and the drawing switches a control gets.
template <class Base> class Noting : public Base {
  public:
    Noting(TWinControl* parent, const char* name, int top) : Base(parent), name_(name) {
        this->SetParent(parent);
        this->SetBounds(5, top, 150, 40);
    }
    void WndProc(TMessage& message) override {
        // Noted before the base class handles the message, so a parent's entry stands ahead of
        // those its children add while the base paints.
        if (message.Msg == WM_PAINT) g_seen.push_back(name_);
        if (message.Msg == WM_SETREDRAW)
            g_seen.push_back(name_ + (message.WParam ? " on" : " off"));
        Base::WndProc(message);
    }

  private:
    std::string name_;
};

struct RichForm {
    RichForm() {
        form.SetBounds(10, 10, 400, 400);
        // The parent handed over is also the owner, so the controls go when the form does and the
        // fixture deletes nothing.
        panel = new Noting<TPanel>(&form, "panel", 0);
        panel->SetHeight(200);
        rich = new Noting<ZRichEdit>(panel, "rich", 5);
        edit = new Noting<TEdit>(panel, "edit", 60);
        form.Show();
        // Whatever paints are still due come now.
        for (int i = 0; i < 3; ++i)
            Application->ProcessMessages();
        form.Repaint();
        Application->ProcessMessages();
        g_seen.clear();
    }
    TForm form{nullptr};
    TPanel* panel;
    ZRichEdit* rich;
    TEdit* edit;
};

int Count(const std::string& name) {
    return static_cast<int>(std::count(g_seen.begin(), g_seen.end(), name));
}

// A child's window is painted with its parent's; only the edit is repainted on its own too.
TEST(ControlTreeRichEdit, RepaintingAtOncePassesRichEditsOver) {
    RichForm f;
    ComponentInvalidateAndUpdate(f.rich);
    EXPECT_TRUE(g_seen.empty());
    ComponentInvalidateAndUpdate(f.edit);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"edit"}));
    g_seen.clear();
    RecursiveComponentInvalidateAndUpdate(f.panel);
    ASSERT_FALSE(g_seen.empty());
    EXPECT_EQ(g_seen[0], "panel");
    // Painting the panel paints both child windows along with it. The walk then skips the rich
    // edit and repaints the edit, so one panel paint means one entry for the rich edit and two for
    // the edit.
    EXPECT_EQ(Count("rich"), Count("panel")) << "with its parent only";
    EXPECT_EQ(Count("edit"), Count("panel") + 1) << "with its parent and on its own";
}

TEST(ControlTreeRichEdit, PaintEnabledSwitchesDrawingByModeAndModeTwoRepaints) {
    RichForm f;
    PaintEnabled(f.panel, 0);
    // The switch goes to the panel's window alone; its children get no message of their own.
    EXPECT_EQ(g_seen, (std::vector<std::string>{"panel off"}));
    g_seen.clear();
    PaintEnabled(f.panel, 1);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"panel on"}));
    g_seen.clear();
    PaintEnabled(f.panel, 2);
    ASSERT_GE(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0], "panel on");
    EXPECT_EQ(g_seen[1], "panel") << "repainted at once";
    g_seen.clear();
    PaintEnabled(f.rich, 0);
    // Mode 7 stands for any mode other than 0 and 2: drawing comes on with no repaint. Rich edits
    // are left out of the repainting only, not of the switch.
    PaintEnabled(f.rich, 7);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"rich off", "rich on"}));
    g_seen.clear();
    f.edit->SetVisible(false);
    PaintEnabled(f.edit, 0);
    PaintEnabled(nullptr, 0);
    EXPECT_TRUE(g_seen.empty());
}

TEST(ControlTreeRichEdit, AControlTakesTheHeightOfTheRichEditsTextWithinItsLimits) {
    RichForm f;
    // Fills the rich edit and returns the same end position that ResizeControlToMemo reads, so the
    // expected heights follow the font in use instead of fixed pixel numbers.
    auto text = [&](int lines) {
        AnsiString all;
        for (int i = 0; i < lines; ++i)
            all += i ? "\nline" : "line";
        f.rich->LinksSetText(all, false, false, false, clBlack, clBlack, clBlue);
        TPoint end;
        f.rich->MyGetPosFromChar(end, 29999);
        return end.y;
    };
    const int line = GetLineHeight(f.rich->Font());
    const int one = text(1);
    ResizeControlToMemo(f.panel, f.rich, 5);
    EXPECT_EQ(f.panel->Height(), line + one + 10);
    ResizeControlToMemo(f.panel, f.rich, 300);
    EXPECT_EQ(f.panel->Height(), 300) << "raised to the minimum";

    const int five = text(5);
    EXPECT_GT(five, one);
    ResizeControlToMemo(f.panel, f.rich, 5);
    EXPECT_EQ(f.panel->Height(), line + five + 10);

    f.rich->SetHeight(400);
    // Two hundred lines put the end of the text low enough for the sum to pass 1000, so the upper
    // limit decides here and not the minimum of 5.
    text(200);
    ResizeControlToMemo(f.panel, f.rich, 5);
    EXPECT_EQ(f.panel->Height(), 1000) << "limited";

    // A plain edit and a null both fail the cast to ZRichEdit, so this marker height has to
    // survive both calls.
    f.panel->SetHeight(77);
    ResizeControlToMemo(f.panel, f.edit, 5);
    ResizeControlToMemo(f.panel, nullptr, 5);
    EXPECT_EQ(f.panel->Height(), 77) << "not a rich edit with links";
}

} // namespace
