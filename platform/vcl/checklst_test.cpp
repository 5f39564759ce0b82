// Tests of TCheckListBox: the states belong to their items through inserts, deletes, clears
// and sorts while the items' objects stay the caller's; presses on the box toggle and fire
// OnClickCheck where presses on the text only select; Space toggles the selected item;
// disabled items never toggle; AllowGrayed adds the greyed step; and the box, its tick and the
// text right of it show in a grab of the form.
#include "platform/vcl/checklst.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/application.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/sysutils.h"
#include "platform/win/input.h"
#include "platform/win/messages.h"

namespace {

constexpr int kRow = 16;

class CheckListWindow : public testing::Test, public TObject {
  protected:
    void SetUp() override {
        form = std::make_unique<TForm>(nullptr);
        form->SetBounds(0, 0, 300, 250);
        form->SetColor(clYellow);
        list = new TCheckListBox(form.get());
        list->SetParent(form.get());
        list->SetBounds(10, 10, 150, 130);
        list->SetItemHeight(kRow);
        list->SetColor(clWhite);
        list->Font()->SetColor(clNavy);
        for (const char* text : {"alpha", "bravo", "charlie", "delta", "echo"})
            list->Items()->Add(text);
        list->OnClickCheck = TNotifyEvent(this, &CheckListWindow::ClickedCheck);
        list->OnClick = TNotifyEvent(this, &CheckListWindow::Clicked);
    }
    std::unique_ptr<TBitmap> Grab() {
        form->Show();
        Application->ProcessMessages();
        Application->ProcessMessages();
        return std::unique_ptr<TBitmap>(form->GetFormImage());
    }
    void Press(int x, int y) {
        list->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        list->Perform(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    }
    void PressBox(int i) {
        TRect box = list->CheckRect(i);
        Press((box.Left + box.Right) / 2, (box.Top + box.Bottom) / 2);
    }
    std::vector<TCheckBoxState> States() {
        std::vector<TCheckBoxState> states;
        for (int i = 0; i < list->Items()->Count(); ++i)
            states.push_back(list->State(i));
        return states;
    }
    // Pixels of a colour inside item i's box, its frame left out, in a grab of the form.
    int InkInBox(TBitmap* grab, int i, TColor color) {
        TRect box = list->CheckRect(i);
        int n = 0;
        for (int y = box.Top + 1; y < box.Bottom - 1; ++y)
            for (int x = box.Left + 1; x < box.Right - 1; ++x)
                if (ColorToRGB(grab->Canvas()->Pixel(10 + x, 10 + y)) == ColorToRGB(color)) ++n;
        return n;
    }

  public:
    void ClickedCheck(TObject*) { checks.push_back(list->ItemIndex()); }
    void Clicked(TObject*) { clicks++; }
    void Draw(TWinControl*, int index, const TRect& rect, TOwnerDrawState state) {
        drawn.push_back({index, rect, state});
        list->Canvas()->Brush()->SetColor(clGreen);
        list->Canvas()->FillRect(rect);
    }

  protected:
    struct Drawn {
        int index;
        TRect rect;
        TOwnerDrawState state;
    };
    std::unique_ptr<TForm> form;
    TCheckListBox* list = nullptr;
    std::vector<int> checks; // the selected item at each OnClickCheck
    std::vector<Drawn> drawn;
    int clicks = 0;
};

using S = std::vector<TCheckBoxState>;

TEST_F(CheckListWindow, StatesFollowTheirItemsThroughInsertsDeletesClearsAndSorts) {
    TObject mine;
    list->Items()->PutObject(3, &mine);
    list->SetChecked(1, true);
    list->SetState(3, cbGrayed);
    list->SetItemEnabled(4, false);
    list->Items()->Insert(2, "bingo");
    EXPECT_EQ((S{cbUnchecked, cbChecked, cbUnchecked, cbUnchecked, cbGrayed, cbUnchecked}),
              States());
    EXPECT_FALSE(list->ItemEnabled(5));
    EXPECT_TRUE(list->ItemEnabled(2));
    EXPECT_EQ(&mine, list->Items()->Objects(4));
    EXPECT_EQ(nullptr, list->Items()->Objects(1)); // a checked item without an object of its own
    list->Items()->Delete(1);
    EXPECT_EQ((S{cbUnchecked, cbUnchecked, cbUnchecked, cbGrayed, cbUnchecked}), States());
    EXPECT_EQ(&mine, list->Items()->Objects(3));
    EXPECT_FALSE(list->ItemEnabled(4));
    list->Items()->Insert(0, "zulu");
    list->SetChecked(0, true);
    // alpha bingo charlie delta(greyed, mine) echo(disabled) zulu(checked) after the sort.
    static_cast<TStringList*>(list->Items())->Sort();
    EXPECT_EQ("zulu", list->Items()->Get(5));
    EXPECT_EQ((S{cbUnchecked, cbUnchecked, cbUnchecked, cbGrayed, cbUnchecked, cbChecked}),
              States());
    EXPECT_EQ(&mine, list->Items()->Objects(3));
    EXPECT_FALSE(list->ItemEnabled(4));
    // A cleared list starts again with unchecked, enabled items.
    list->Items()->Clear();
    list->Items()->Add("again");
    list->Items()->AddObject("more", &mine);
    EXPECT_EQ((S{cbUnchecked, cbUnchecked}), States());
    EXPECT_TRUE(list->ItemEnabled(0) && list->ItemEnabled(1));
    EXPECT_EQ(&mine, list->Items()->Objects(1));
    // Code fires nothing.
    EXPECT_TRUE(checks.empty());
    EXPECT_EQ(0, clicks);
}

TEST_F(CheckListWindow, AnIndexOutOfRangeIsAnError) {
    for (int i : {-1, 5}) {
        EXPECT_THROW(list->State(i), EStringListError) << i;
        EXPECT_THROW(list->SetChecked(i, true), EStringListError) << i;
        EXPECT_THROW(list->SetItemEnabled(i, false), EStringListError) << i;
    }
    EXPECT_EQ(TRect(), list->CheckRect(5));
}

TEST_F(CheckListWindow, APressOnTheBoxTogglesAndAPressOnTheTextOnlySelects) {
    Grab();
    PressBox(2);
    EXPECT_EQ(2, list->ItemIndex());
    EXPECT_TRUE(list->Checked(2));
    EXPECT_EQ(std::vector<int>{2}, checks);
    EXPECT_EQ(1, clicks);
    PressBox(2);
    EXPECT_FALSE(list->Checked(2));
    EXPECT_EQ((std::vector<int>{2, 2}), checks);
    // Right of the box: selection only.
    Press(list->CheckAreaWidth() + 3, kRow * 3 + 5);
    EXPECT_EQ(3, list->ItemIndex());
    EXPECT_EQ(cbUnchecked, list->State(3));
    EXPECT_EQ(2u, checks.size());
    EXPECT_EQ(3, clicks);
    // Below the last item: nothing.
    Press(5, kRow * 5 + 5);
    EXPECT_EQ(S(5, cbUnchecked), States());
    EXPECT_EQ(2u, checks.size());
}

TEST_F(CheckListWindow, SpaceTogglesTheSelectedItemAndDisabledItemsNeverToggle) {
    Grab();
    list->Perform(WM_KEYDOWN, VK_SPACE, 0); // nothing selected
    EXPECT_TRUE(checks.empty());
    list->SetItemIndex(1);
    list->Perform(WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_TRUE(list->Checked(1));
    EXPECT_EQ(std::vector<int>{1}, checks);
    list->SetItemEnabled(1, false);
    list->Perform(WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_TRUE(list->Checked(1));
    // A press on a disabled item's box selects it and leaves the box alone.
    list->SetItemEnabled(3, false);
    PressBox(3);
    EXPECT_EQ(3, list->ItemIndex());
    EXPECT_EQ(cbUnchecked, list->State(3));
    EXPECT_EQ(1u, checks.size());
    // Code may still set a disabled item's state.
    list->SetChecked(3, true);
    EXPECT_TRUE(list->Checked(3));
    EXPECT_EQ(1u, checks.size());
}

TEST_F(CheckListWindow, TogglesStepThroughGreyedOnlyWithAllowGrayed) {
    Grab();
    struct Case {
        bool allow_grayed;
        S after_each_press;
    } cases[] = {
        {false, {cbChecked, cbUnchecked, cbChecked}},
        {true, {cbChecked, cbGrayed, cbUnchecked, cbChecked}},
    };
    for (const Case& c : cases) {
        list->AllowGrayed = c.allow_grayed;
        list->SetState(0, cbUnchecked);
        S seen;
        for (size_t n = 0; n < c.after_each_press.size(); ++n) {
            PressBox(0);
            seen.push_back(list->State(0));
        }
        EXPECT_EQ(c.after_each_press, seen) << c.allow_grayed;
    }
    // A greyed item set from code goes to unchecked even without AllowGrayed.
    list->AllowGrayed = false;
    list->SetState(0, cbGrayed);
    PressBox(0);
    EXPECT_EQ(cbUnchecked, list->State(0));
}

TEST_F(CheckListWindow, TheBoxShowsATickOnlyWhenCheckedAndTheTextStandsRightOfIt) {
    list->SetChecked(1, true);
    list->SetState(2, cbGrayed);
    list->SetItemEnabled(3, false);
    list->SetChecked(3, true);
    auto grab = Grab();
    EXPECT_EQ(14, list->CheckRect(0).Right - list->CheckRect(0).Left);
    EXPECT_EQ(0, InkInBox(grab.get(), 0, clNavy));
    EXPECT_GT(InkInBox(grab.get(), 0, clWhite), 100);
    EXPECT_GT(InkInBox(grab.get(), 1, clNavy), 10);
    // Greyed: a grey tick on the button face.
    EXPECT_EQ(0, InkInBox(grab.get(), 2, clNavy));
    EXPECT_GT(InkInBox(grab.get(), 2, clGrayText), 10);
    EXPECT_GT(InkInBox(grab.get(), 2, clBtnFace), 50);
    // Disabled and checked: the tick in grey.
    EXPECT_EQ(0, InkInBox(grab.get(), 3, clNavy));
    EXPECT_GT(InkInBox(grab.get(), 3, clGrayText), 10);
    // The frame is in the font colour; the box area is the list's colour around it.
    TRect box = list->CheckRect(0);
    EXPECT_EQ(ColorToRGB(clNavy), ColorToRGB(grab->Canvas()->Pixel(10 + box.Left, 10 + 8)));
    EXPECT_EQ(ColorToRGB(clWhite), ColorToRGB(grab->Canvas()->Pixel(10 + box.Left - 1, 10 + 8)));

    // The selection's highlight starts right of the box, which keeps the list's colour.
    list->SetItemIndex(4);
    grab = Grab();
    int y = 10 + kRow * 4 + 8;
    EXPECT_EQ(ColorToRGB(clHighlight),
              ColorToRGB(grab->Canvas()->Pixel(10 + list->CheckAreaWidth() + 1, y)));
    EXPECT_EQ(ColorToRGB(clHighlight), ColorToRGB(grab->Canvas()->Pixel(10 + 140, y)));
    EXPECT_GT(InkInBox(grab.get(), 4, clWhite), 100);
}

TEST_F(CheckListWindow, OwnerDrawingGetsTheRowRightOfTheBoxAndDisabledItemsSaySo) {
    list->SetStyle(lbOwnerDrawFixed);
    list->OnDrawItem = TDrawItemEvent(this, &CheckListWindow::Draw);
    list->SetItemEnabled(2, false);
    list->SetChecked(0, true);
    auto grab = Grab();
    ASSERT_GE(drawn.size(), 5u);
    const int left = list->CheckAreaWidth();
    for (const Drawn& d : drawn) {
        EXPECT_EQ(TRect(left, d.index * kRow, 150, d.index * kRow + kRow), d.rect) << d.index;
        EXPECT_EQ(d.index == 2, (d.state & odDisabled) != 0) << d.index;
    }
    EXPECT_EQ(clGreen, grab->Canvas()->Pixel(10 + left + 5, 10 + 5));
    EXPECT_GT(InkInBox(grab.get(), 0, clNavy), 10);
    EXPECT_EQ(0, InkInBox(grab.get(), 1, clGreen));
}

} // namespace
