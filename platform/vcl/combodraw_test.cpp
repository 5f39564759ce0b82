// Tests of the combo box's owner drawing: the dropped list's items and the face of a drop-down
// list are drawn by OnDrawItem with their rectangles and states, the drop-down runs OnDropDown
// first and shows DropDownCount items, and the other styles draw as Qt does.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QImage>

#include <memory>
#include <vector>

#include "platform/vcl/application.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

namespace {

struct Drawn {
    int index;
    TRect rect;
    TOwnerDrawState state;
};

class ComboWindow : public testing::Test, public TObject {
  protected:
    void SetUp() override {
        form = std::make_unique<TForm>(nullptr);
        form->SetBounds(0, 0, 300, 250);
        box = new TComboBox(form.get());
        box->SetBounds(10, 10, 150, 24);
        box->SetStyle(csOwnerDrawFixed);
        box->ItemHeight = 18;
        for (int i = 0; i < 12; ++i)
            box->Items()->Add(AnsiString("item") + AnsiString(i));
        box->OnDrawItem = TDrawItemEvent(this, &ComboWindow::Draw);
        box->OnDropDown = TNotifyEvent(this, &ComboWindow::Dropping);
        box->SetParent(form.get());
        form->Show();
        Application->ProcessMessages();
    }
    void TearDown() override {
        box->SetDroppedDown(false);
        Application->ProcessMessages();
    }
    QComboBox* Widget() { return static_cast<QComboBox*>(box->Widget()); }

  public:
    // Selected items red, the face blue, the others green.
    void Draw(TWinControl*, int index, const TRect& rect, TOwnerDrawState state) {
        drawn.push_back({index, rect, state});
        TCanvas* c = box->Canvas();
        c->Brush()->SetColor((state & odComboBoxEdit) ? clBlue
                             : (state & odSelected)   ? clRed
                                                      : clGreen);
        c->FillRect(rect);
    }
    void Dropping(TObject*) {
        dropped_count_seen = box->DropDownCount;
        box->DropDownCount = 5;
    }

  protected:
    std::unique_ptr<TForm> form;
    TComboBox* box = nullptr;
    std::vector<Drawn> drawn;
    int dropped_count_seen = -1;
};

TEST_F(ComboWindow, TheFaceOfAnOwnerDrawnListIsDrawnByTheHandler) {
    box->SetItemIndex(3);
    drawn.clear();
    QImage face = Widget()->grab().toImage();
    ASSERT_FALSE(drawn.empty());
    const Drawn& d = drawn.back();
    EXPECT_EQ(3, d.index);
    EXPECT_TRUE(d.state & odComboBoxEdit);
    EXPECT_GT(d.rect.Width(), 50);
    QColor middle =
        face.pixelColor((d.rect.Left + d.rect.Right) / 2, (d.rect.Top + d.rect.Bottom) / 2);
    EXPECT_EQ(QColor(0, 0, 255), middle);
    // A style that Qt draws never calls the handler.
    box->SetStyle(csDropDownList);
    drawn.clear();
    Widget()->grab();
    EXPECT_TRUE(drawn.empty());
}

TEST_F(ComboWindow, TheDroppedListRunsOnDropDownAndDrawsEachItemInItsRow) {
    box->SetItemIndex(2);
    box->DropDownCount = 9;
    drawn.clear();
    box->SetDroppedDown(true);
    Application->ProcessMessages();
    ASSERT_TRUE(box->DroppedDown());
    EXPECT_EQ(9, dropped_count_seen);
    QAbstractItemView* view = Widget()->view();
    QImage shown = view->viewport()->grab().toImage();
    std::vector<Drawn> rows;
    for (const Drawn& d : drawn)
        if (!(d.state & odComboBoxEdit)) rows.push_back(d);
    ASSERT_FALSE(rows.empty());
    bool selected_seen = false;
    for (const Drawn& d : rows) {
        EXPECT_EQ(18, d.rect.Height()) << d.index;
        EXPECT_EQ(d.index == 2, (d.state & odSelected) != 0) << d.index;
        selected_seen |= d.index == 2;
    }
    EXPECT_TRUE(selected_seen);
    // The list shows five rows (what OnDropDown set), the current one red.
    EXPECT_LE(view->viewport()->height(), 5 * 18 + 4);
    EXPECT_GE(view->viewport()->height(), 5 * 18 - 4);
    QRect row2 = view->visualRect(Widget()->model()->index(2, 0));
    EXPECT_EQ(QColor(255, 0, 0), shown.pixelColor(row2.center()));
    QRect row0 = view->visualRect(Widget()->model()->index(0, 0));
    EXPECT_EQ(QColor(0, 128, 0), shown.pixelColor(row0.center()));
    box->SetDroppedDown(false);
    Application->ProcessMessages();
    EXPECT_FALSE(box->DroppedDown());
}

} // namespace
