// Tests of TListBox: owner-drawn items get their rectangles and states and show in a grab of
// the form, standard items show the highlight, scrolling keeps the top index in range and
// moves the items, and the user's presses and keys select (firing OnClick) where code does not.
#include "platform/vcl/listbox.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/application.h"
#include "platform/vcl/forms.h"
#include "platform/win/input.h"
#include "platform/win/messages.h"

namespace {

struct Drawn {
    int index;
    TRect rect;
    TOwnerDrawState state;
};

class ListBoxWindow : public testing::Test, public TObject {
  protected:
    void SetUp() override {
        form = std::make_unique<TForm>(nullptr);
        form->SetBounds(0, 0, 300, 250);
        form->SetColor(clYellow);
        list = new TListBox(form.get());
        list->SetParent(form.get());
        list->SetBounds(10, 10, 120, 100);
        list->SetItemHeight(16);
        for (int i = 0; i < 20; ++i)
            list->Items()->Add(AnsiString("item") + AnsiString(i));
    }
    std::unique_ptr<TBitmap> Grab() {
        form->Show();
        Application->ProcessMessages();
        Application->ProcessMessages();
        return std::unique_ptr<TBitmap>(form->GetFormImage());
    }

  public:
    // Fills a selected item red and the others green, and notes every call.
    void Draw(TWinControl*, int index, const TRect& rect, TOwnerDrawState state) {
        drawn.push_back({index, rect, state});
        list->Canvas()->Brush()->SetColor(state & odSelected ? clRed : clGreen);
        list->Canvas()->FillRect(rect);
    }
    void Clicked(TObject*) { clicks++; }

  protected:
    std::unique_ptr<TForm> form;
    TListBox* list = nullptr;
    std::vector<Drawn> drawn;
    int clicks = 0;
};

TEST_F(ListBoxWindow, OwnerDrawnItemsAreDrawnByTheHandlerInTheirRectangles) {
    list->SetStyle(lbOwnerDrawFixed);
    list->OnDrawItem = TDrawItemEvent(this, &ListBoxWindow::Draw);
    list->SetItemIndex(2);
    auto grab = Grab();
    // The items are higher than the list: the scroll bar takes the right edge.
    EXPECT_EQ(120 - kListBoxScrollBarWidth, list->ClientWidth());
    ASSERT_GE(drawn.size(), 7u);
    std::vector<int> indexes;
    for (const Drawn& d : drawn)
        if (indexes.empty() || d.index > indexes.back()) indexes.push_back(d.index);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6}), indexes); // 6 starts at 96 of 100
    for (const Drawn& d : drawn) {
        EXPECT_EQ(TRect(0, d.index * 16, 103, d.index * 16 + 16), d.rect) << d.index;
        EXPECT_EQ(d.index == 2, (d.state & odSelected) != 0) << d.index;
    }
    // Item 2 (client rows 32..47) shows red, the others green, in the form's grab.
    EXPECT_EQ(clRed, grab->Canvas()->Pixel(10 + 50, 10 + 40));
    EXPECT_EQ(clGreen, grab->Canvas()->Pixel(10 + 50, 10 + 20));
    EXPECT_EQ(clGreen, grab->Canvas()->Pixel(10 + 50, 10 + 99));
    EXPECT_EQ(clYellow, grab->Canvas()->Pixel(10 + 50, 10 + 105)); // below the list

    // A list that its items fit has no scroll bar; the erase fills what they leave.
    drawn.clear();
    while (list->Items()->Count() > 3)
        list->Items()->Delete(3);
    grab = Grab();
    EXPECT_EQ(120, list->ClientWidth());
    EXPECT_EQ(3u, drawn.size());
    EXPECT_EQ(clGreen, grab->Canvas()->Pixel(10 + 115, 10 + 5));
    EXPECT_EQ(ColorToRGB(clWindow), ColorToRGB(grab->Canvas()->Pixel(10 + 50, 10 + 80)));
}

TEST_F(ListBoxWindow, AStandardListShowsItsSelectionInTheHighlightColour) {
    list->SetItemIndex(1);
    auto grab = Grab();
    EXPECT_EQ(ColorToRGB(clHighlight), ColorToRGB(grab->Canvas()->Pixel(10 + 100, 10 + 16 + 8)));
    EXPECT_EQ(ColorToRGB(clWindow), ColorToRGB(grab->Canvas()->Pixel(10 + 100, 10 + 8)));
    // The style is owner-drawn but no handler is set: drawn as standard.
    list->SetStyle(lbOwnerDrawFixed);
    grab = Grab();
    EXPECT_EQ(ColorToRGB(clHighlight), ColorToRGB(grab->Canvas()->Pixel(10 + 100, 10 + 16 + 8)));
}

TEST_F(ListBoxWindow, ScrollingKeepsTheTopIndexInRangeAndMovesTheItems) {
    list->SetStyle(lbOwnerDrawFixed);
    list->OnDrawItem = TDrawItemEvent(this, &ListBoxWindow::Draw);
    Grab();
    EXPECT_EQ(6, list->VisibleItems());
    list->SetTopIndex(5);
    EXPECT_EQ(5, list->TopIndex());
    EXPECT_EQ(TRect(0, 0, 103, 16), list->ItemRect(5));
    EXPECT_EQ(TRect(0, -16, 103, 0), list->ItemRect(4));
    EXPECT_EQ(7, list->ItemAtPos(TPoint(5, 33), true));
    list->SetTopIndex(100);
    EXPECT_EQ(14, list->TopIndex()); // the last six fill the list
    list->SetTopIndex(-3);
    EXPECT_EQ(0, list->TopIndex());
    // One wheel notch down: three items.
    list->Perform(WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<WORD>(-120)) << 16,
                  MAKELPARAM(20, 20));
    EXPECT_EQ(3, list->TopIndex());
    drawn.clear();
    Grab();
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(3, drawn.front().index);
    EXPECT_EQ(TRect(0, 0, 103, 16), drawn.front().rect);
    // Beyond the items there is nothing; without existing, the place after the last.
    list->Items()->Clear();
    EXPECT_EQ(0, list->TopIndex());
    EXPECT_EQ(-1, list->ItemAtPos(TPoint(5, 5), true));
    EXPECT_EQ(0, list->ItemAtPos(TPoint(5, 5), false));
}

TEST_F(ListBoxWindow, TheUsersPressAndKeysSelectAndClickWhereCodeDoesNot) {
    list->OnClick = TNotifyEvent(this, &ListBoxWindow::Clicked);
    Grab();
    list->SetItemIndex(3);
    EXPECT_EQ(0, clicks);
    list->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 16 * 4 + 3));
    list->Perform(WM_LBUTTONUP, 0, MAKELPARAM(20, 16 * 4 + 3));
    EXPECT_EQ(4, list->ItemIndex());
    EXPECT_EQ(1, clicks);
    list->Perform(WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(5, list->ItemIndex());
    EXPECT_EQ(2, clicks);
    list->Perform(WM_KEYDOWN, VK_DOWN, 0); // item 6 is cut at the bottom: scrolled up
    EXPECT_EQ(6, list->ItemIndex());
    EXPECT_EQ(1, list->TopIndex());
    list->Perform(WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(19, list->ItemIndex());
    EXPECT_EQ(14, list->TopIndex());
    list->Perform(WM_KEYDOWN, VK_HOME, 0);
    EXPECT_EQ(0, list->ItemIndex());
    EXPECT_EQ(0, list->TopIndex());
    EXPECT_EQ(5, clicks);
    list->Perform(WM_KEYDOWN, VK_UP, 0); // already first: no change, no click
    EXPECT_EQ(5, clicks);
    // A selection beyond a shortened list goes.
    list->SetItemIndex(15);
    while (list->Items()->Count() > 10)
        list->Items()->Delete(10);
    EXPECT_EQ(-1, list->ItemIndex());
    list->SetItemIndex(30);
    EXPECT_EQ(-1, list->ItemIndex());
}

// The selected lines of a multi-select list, as "0,3,4".
std::string SelectedLines(TListBox* list) {
    std::string out;
    for (int i = 0; i < list->Items()->Count(); ++i)
        if (list->Selected(i)) out += (out.empty() ? "" : ",") + std::to_string(i);
    return out;
}

TEST_F(ListBoxWindow, AMultiSelectListSelectsByPressCtrlAndShiftAndKeepsEachLinesSelection) {
    list->SetMultiSelect(true);
    list->OnClick = TNotifyEvent(this, &ListBoxWindow::Clicked);
    Grab();
    auto press = [&](int line, WPARAM keys) {
        list->Perform(WM_LBUTTONDOWN, MK_LBUTTON | keys, MAKELPARAM(20, 16 * line + 3));
        list->Perform(WM_LBUTTONUP, keys, MAKELPARAM(20, 16 * line + 3));
    };
    press(1, 0);
    EXPECT_EQ("1", SelectedLines(list));
    EXPECT_EQ(1, clicks);
    press(3, MK_CONTROL);
    EXPECT_EQ("1,3", SelectedLines(list));
    EXPECT_EQ(3, list->ItemIndex()) << "the pressed line has the focus";
    press(5, MK_SHIFT); // from the last plain or Ctrl press
    EXPECT_EQ("3,4,5", SelectedLines(list));
    press(4, MK_CONTROL);
    EXPECT_EQ("3,5", SelectedLines(list));
    EXPECT_EQ(2, list->SelCount());
    list->Perform(WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ("5", SelectedLines(list)) << "a key selects the line it reaches alone";

    // Code: ItemIndex moves the focus only; Selected sets lines one by one, firing nothing.
    clicks = 0;
    list->SetItemIndex(8);
    EXPECT_EQ("5", SelectedLines(list));
    list->SetSelected(9, true);
    list->SetSelected(12, true);
    EXPECT_EQ("5,9,12", SelectedLines(list));
    EXPECT_EQ(0, clicks);

    // Lines carry their selection: an insert or delete above moves it, a replaced text drops it.
    list->Items()->Insert(0, "new first");
    EXPECT_EQ("6,10,13", SelectedLines(list));
    EXPECT_EQ(9, list->ItemIndex());
    list->Items()->Delete(10);
    EXPECT_EQ("6,12", SelectedLines(list));
    list->Items()->Put(6, "changed");
    EXPECT_EQ("12", SelectedLines(list));
    EXPECT_EQ(AnsiString("changed"), list->Items()->Get(6));
    list->Items()->Add("last");
    EXPECT_EQ("12", SelectedLines(list));

    // Every selected line is drawn in the highlight colour.
    list->SetTopIndex(10);
    auto grab = Grab();
    EXPECT_EQ(ColorToRGB(clHighlight), ColorToRGB(grab->Canvas()->Pixel(10 + 100, 10 + 32 + 8)));
    EXPECT_EQ(ColorToRGB(clWindow), ColorToRGB(grab->Canvas()->Pixel(10 + 100, 10 + 16 + 8)));

    list->Items()->Clear();
    EXPECT_EQ("", SelectedLines(list));
    EXPECT_EQ(-1, list->ItemIndex());
    EXPECT_EQ(0, list->SelCount());
}

} // namespace
