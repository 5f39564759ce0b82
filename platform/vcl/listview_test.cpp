// Tests of TListView: the column order (kept without a window, refused when wrong, taken
// back from the user's drag), sorting (by OnCompare, stable, at the end of an update), the
// change events and single selection, and with a window: hit tests and cell rectangles, a
// click on a header, in-place editing accepted, changed by OnEdited or cancelled, the editor
// of any row, placed by the program and kept there, and rows drawn by their owner.
#include "platform/vcl/listview.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTreeWidget>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/application.h"
#include "platform/vcl/forms.h"

namespace {

// Handlers shared by the tests. Each call of an event handler appends one line to log, so
// comparing log with a whole vector checks the order and number of events as well as their
// content.
struct Events : TObject {
    std::vector<std::string> log;
    // Whatever is not ctState is logged as "text", a ctImage change included. The caption is read
    // while the event runs, so "text a" after SetCaption("a") also shows that OnChange fires with
    // the new caption already in place.
    void Changed(TObject*, TListItem* item, TItemChange change) {
        log.push_back(std::string(change == ctState ? "state " : "text ") +
                      item->Caption().c_str());
    }
    void Clicked(TObject*, TListColumn* column) {
        log.push_back("click " + std::to_string(column->Index()));
    }
    // Compares the data values as signed integers, undoing the cast made where SetData is called.
    // Equal keys give 0, which is what lets the tests see whether the sort is stable.
    void ByData(TObject*, TListItem* a, TListItem* b, int, int& compare) {
        const auto x = reinterpret_cast<std::intptr_t>(a->Data());
        const auto y = reinterpret_cast<std::intptr_t>(b->Data());
        compare = x < y ? -1 : x > y ? 1 : 0;
    }
    // Empty means that Edited leaves the text as typed.
    AnsiString replace_with;
    // Logs before it replaces s, so the line holds the typed text even when another one becomes
    // the caption. The item still has its old caption here, hence "edited row2 -> renamed".
    void Edited(TObject*, TListItem* item, AnsiString& s) {
        log.push_back(std::string("edited ") + item->Caption().c_str() + " -> " + s.c_str());
        if (!replace_with.IsEmpty()) s = replace_with;
    }
    void Started(TObject*, TListItem* item, bool& allow) {
        log.push_back(std::string("editing ") + item->Caption().c_str());
        allow = true;
    }
};

// Reads the rows by index, so the result shows the order the list keeps, whether or not it has a
// window.
std::vector<std::string> Captions(TListView& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.Items()->Count(); ++i)
        out.push_back(list.Items()->Item(i)->Caption().c_str());
    return out;
}

// The widths grow by 10 from 60, so three columns are 60, 70 and 80 wide.
// CellRectanglesAndHitTestsAgree computes its expected values from these numbers, so a change here
// must be made there too.
void AddColumns(TListView& list, int n) {
    for (int i = 0; i < n; ++i) {
        TListColumn* c = list.Columns()->Add();
        c->SetCaption(AnsiString("C") + AnsiString(i));
        c->SetWidth(60 + 10 * i);
    }
}

TEST(ListView, TheColumnOrderIsKeptWithoutAWindowAndAWrongOneIsRefused) {
    TListView list(nullptr);
    AddColumns(list, 3);
    EXPECT_EQ((std::vector<int>{0, 1, 2}), list.ColumnOrder());
    const int good[] = {0, 2, 1};
    EXPECT_TRUE(list.SetColumnOrder(good, 3));
    EXPECT_EQ((std::vector<int>{0, 2, 1}), list.ColumnOrder());
    // One array for each reason to refuse: a count of 2 for three columns, column 1 given twice
    // while column 2 is absent, and an index 3 where the last column is 2.
    const int too_few[] = {1, 0};
    const int twice[] = {1, 1, 0};
    const int outside[] = {0, 1, 3};
    EXPECT_FALSE(list.SetColumnOrder(too_few, 2));
    EXPECT_FALSE(list.SetColumnOrder(twice, 3));
    EXPECT_FALSE(list.SetColumnOrder(outside, 3));
    // The order accepted before the three refusals is still there, so a refused call changes
    // nothing, not even in part.
    EXPECT_EQ((std::vector<int>{0, 2, 1}), list.ColumnOrder());
}

TEST(ListView, RowsAreSortedByOnCompareAtTheEndOfAnUpdateAndEqualOnesKeepTheirOrder) {
    // Declared before the list and so destroyed after it: the object that OnCompare calls outlives
    // the list.
    Events events;
    TListView list(nullptr);
    AddColumns(list, 1);
    list.OnCompare = TLVCompareEvent(&events, &Events::ByData);
    list.SetSortType(stData);
    list.Items()->BeginUpdate();
    // a1 and a2 share key 1 to test stability, and z has the lowest key but the last caption, so
    // sorting by caption instead of data would give another result.
    const std::vector<std::pair<const char*, int>> rows = {
        {"c", 3}, {"a1", 1}, {"b", 2}, {"a2", 1}, {"z", 0}};
    for (const auto& [name, key] : rows) {
        TListItem* item = list.Items()->Add();
        item->SetCaption(name);
        item->SetData(reinterpret_cast<void*>(static_cast<std::intptr_t>(key)));
    }
    // The update is still open, so the rows stand as they were added although SortType is already
    // stData.
    EXPECT_EQ((std::vector<std::string>{"c", "a1", "b", "a2", "z"}), Captions(list));
    list.Items()->EndUpdate();
    // The keys now run 0, 1, 1, 2, 3, and a1 stays before a2 as it was added first.
    EXPECT_EQ((std::vector<std::string>{"z", "a1", "a2", "b", "c"}), Captions(list));
    // Outside an update a row takes its place as its data is set.
    TListItem* late = list.Items()->Add();
    late->SetCaption("late");
    // Key 2 ties with b, and the new row is expected after it and before c with key 3. The pointer
    // stays usable while the row changes place, since the list holds its rows through unique_ptr.
    late->SetData(reinterpret_cast<void*>(static_cast<std::intptr_t>(2)));
    EXPECT_EQ((std::vector<std::string>{"z", "a1", "a2", "b", "late", "c"}), Captions(list));
}

TEST(ListView, WithoutOnCompareCaptionsSortWithAsciiLettersFolded) {
    TListView list(nullptr);
    AddColumns(list, 1);
    for (const char* name : {"beta", "Alpha", "alpha2", "B"})
        list.Items()->Add()->SetCaption(name);
    // SortType is still stNone, so nothing has sorted the rows until this call. Comparing plain
    // bytes would put B before alpha2, because capitals come first in ASCII; with the letters
    // folded, alpha2 comes before B.
    list.AlphaSort();
    EXPECT_EQ((std::vector<std::string>{"Alpha", "alpha2", "B", "beta"}), Captions(list));
}

TEST(ListView, ChangesFireOnChangeAndSelectingOneRowDeselectsTheOther) {
    Events events;
    TListView list(nullptr);
    AddColumns(list, 2);
    TListItem* a = list.Items()->Add();
    TListItem* b = list.Items()->Add();
    // Set after the rows are added, so the log covers just the changes below.
    list.OnChange = TLVChangeEvent(&events, &Events::Changed);
    a->SetCaption("a");
    b->SetCaption("b");
    // A change of the sub-items counts as a text change of its row, which gives the second "text
    // b" in the log.
    b->SubItems()->Add("b1");
    a->SetSelected(true);
    // With MultiSelect off this first deselects a, which logs the second "state a", and then logs
    // "state b".
    b->SetSelected(true);
    EXPECT_EQ(
        (std::vector<std::string>{"text a", "text b", "text b", "state a", "state a", "state b"}),
        events.log);
    EXPECT_FALSE(a->Selected());
    EXPECT_EQ(b, list.Selected());
    list.SetMultiSelect(true);
    a->SetSelected(true);
    EXPECT_TRUE(a->Selected() && b->Selected());
    // a was selected after b, yet it is the answer: Selected() goes by row order, not by the order
    // of selecting.
    EXPECT_EQ(a, list.Selected());
}

// A list with a window: three columns and ten rows on a shown form.
class ListWindow : public testing::Test {
  protected:
    // The columns and rows are filled in before SetParent, so these tests also cover a window that
    // is made from what the list already holds. ProcessMessages then lets Qt handle its pending
    // events before a test measures or clicks.
    void SetUp() override {
        form.SetBounds(0, 0, 500, 400);
        list = new TListView(&form);
        list->SetBounds(0, 0, 400, 300);
        AddColumns(*list, 3);
        for (int i = 0; i < 10; ++i) {
            TListItem* item = list->Items()->Add();
            item->SetCaption(AnsiString("row") + AnsiString(i));
            item->SubItems()->Add("s1");
            item->SubItems()->Add("s2");
        }
        list->SetParent(&form);
        form.Show();
        Application->ProcessMessages();
    }
    // The cast is unchecked: it relies on the list's widget being a QTreeWidget, and on the window
    // that SetUp makes.
    QTreeWidget* Tree() { return static_cast<QTreeWidget*>(list->Widget()); }
    TForm form{nullptr};
    TListView* list = nullptr;
};

TEST_F(ListWindow, CellRectanglesAndHitTestsAgree) {
    TRect row3, cell;
    ASSERT_TRUE(list->SubItemRect(3, 0, row3));
    ASSERT_TRUE(list->SubItemRect(3, 1, cell));
    // Column 0 gives the whole row, the others their own cell (inside the list's frame).
    EXPECT_LE(0, row3.Left);
    // Allows a frame of up to 3 pixels at the left, whose width depends on the Qt style.
    EXPECT_GE(3, row3.Left);
    // The row is as wide as its columns together, 210, and does not reach across the list's 400.
    EXPECT_EQ(60 + 70 + 80, row3.Right - row3.Left);
    EXPECT_EQ(row3.Left + 60, cell.Left);
    EXPECT_EQ(70, cell.Right - cell.Left);
    EXPECT_EQ(row3.Top, cell.Top);
    // Below the header.
    EXPECT_GE(row3.Top, list->HeaderRect().Bottom);
    // The point lies in column 1, so a hit on any cell tested here must find the row, not just one
    // on its caption.
    EXPECT_EQ(list->Items()->Item(3), list->GetItemAt(cell.Left + 5, (cell.Top + cell.Bottom) / 2));
    EXPECT_EQ(nullptr, list->GetItemAt(5, list->HeaderRect().Top + 2));
    // Both indexes are one past the end: rows run from 0 to 9 and columns from 0 to 2.
    EXPECT_FALSE(list->SubItemRect(10, 0, cell));
    EXPECT_FALSE(list->SubItemRect(0, 3, cell));
}

TEST_F(ListWindow, AClickOnAHeaderFiresOnColumnClickAndADragChangesTheOrder) {
    Events events;
    list->OnColumnClick = TLVColumnClickEvent(&events, &Events::Clicked);
    QHeaderView* header = Tree()->header();
    // Ten pixels into the section, since QHeaderView takes a press close to a section's edge as
    // the start of sizing.
    const QPoint at(header->sectionViewportPosition(1) + 10, header->height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, header->viewport()->mapToGlobal(at),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, header->viewport()->mapToGlobal(at),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(header->viewport(), &press);
    QApplication::sendEvent(header->viewport(), &release);
    EXPECT_EQ(std::vector<std::string>{"click 1"}, events.log);
    // moveSection takes places on screen, not column indexes: the section at place 2 goes to place
    // 1, which turns 0, 1, 2 into 0, 2, 1.
    header->moveSection(2, 1); // what the user's drag does
    EXPECT_EQ((std::vector<int>{0, 2, 1}), list->ColumnOrder());
    // And an order set by code is what the header shows.
    const int order[] = {2, 0, 1};
    ASSERT_TRUE(list->SetColumnOrder(order, 3));
    // logicalIndex maps a place on screen to a column, so place 0 must show column 2 and place 2
    // column 1, as in the array.
    EXPECT_EQ(2, header->logicalIndex(0));
    EXPECT_EQ(1, header->logicalIndex(2));
}

TEST_F(ListWindow, TheUsersSelectionReachesTheRowsAndOnChange) {
    Events events;
    list->OnChange = TLVChangeEvent(&events, &Events::Changed);
    // In Qt, making an item current also selects it, so one call tests both the selection and the
    // focus.
    Tree()->setCurrentItem(Tree()->topLevelItem(4));
    EXPECT_TRUE(list->Items()->Item(4)->Selected());
    EXPECT_EQ(list->Items()->Item(4), list->ItemFocused());
    // Checks just that something was reported; how many events there are, and in what order, is
    // left open.
    EXPECT_FALSE(events.log.empty());
}

// A press on a row of a selection of several keeps them all selected until the release, so
// that they can be dragged together; a release without a drag selects that row alone, and a
// press with Ctrl, or on a row not selected, acts at once as before.
TEST_F(ListWindow, APressOnASelectedRowKeepsTheSelectionUntilTheRelease) {
    list->SetMultiSelect(true);
    QWidget* viewport = Tree()->viewport();
    // visualItemRect answers in viewport coordinates, which is why the mouse events go to the
    // viewport and not to the tree.
    const auto centre = [&](int row) {
        return Tree()->visualItemRect(Tree()->topLevelItem(row)).center();
    };
    // held is the set of buttons still down once the event has happened, as Qt defines it: the
    // left one for a press or a move, none for a release.
    const auto mouse = [&](QEvent::Type type, int row, Qt::MouseButtons held,
                           Qt::KeyboardModifiers keys = Qt::NoModifier) {
        const QPoint at = centre(row);
        QMouseEvent e(type, at, viewport->mapToGlobal(at), Qt::LeftButton, held, keys);
        QApplication::sendEvent(viewport, &e);
    };
    // Asks the list's rows and not the widget, so a selection that Qt changed without telling the
    // list would be noticed.
    const auto selected = [&] {
        std::vector<int> rows;
        for (int i = 0; i < 10; ++i)
            if (list->Items()->Item(i)->Selected()) rows.push_back(i);
        return rows;
    };
    for (int row : {2, 3, 5})
        list->Items()->Item(row)->SetSelected(true);
    mouse(QEvent::MouseButtonPress, 3, Qt::LeftButton);
    EXPECT_EQ(selected(), (std::vector<int>{2, 3, 5})) << "the press changed the selection";
    // Moving from row 3 to row 5 with the button down is what would otherwise sweep out a range
    // and select row 4 too.
    mouse(QEvent::MouseMove, 5, Qt::LeftButton);
    EXPECT_EQ(selected(), (std::vector<int>{2, 3, 5})) << "the move selected a range";
    mouse(QEvent::MouseButtonRelease, 3, Qt::NoButton);
    EXPECT_EQ(selected(), (std::vector<int>{3}));
    // Rows dragged out between the press and the release stay selected.
    list->Items()->Item(6)->SetSelected(true);
    mouse(QEvent::MouseButtonPress, 6, Qt::LeftButton);
    Tree()->setProperty("qm_dragged_out", true); // what the drag of DoDragDropFiles leaves
    mouse(QEvent::MouseButtonRelease, 6, Qt::NoButton);
    EXPECT_EQ(selected(), (std::vector<int>{3, 6}));
    // Ctrl toggles at the press; a row not selected is selected alone at the press.
    mouse(QEvent::MouseButtonPress, 6, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(selected(), (std::vector<int>{3}));
    mouse(QEvent::MouseButtonRelease, 6, Qt::NoButton, Qt::ControlModifier);
    mouse(QEvent::MouseButtonPress, 8, Qt::LeftButton);
    EXPECT_EQ(selected(), (std::vector<int>{8}));
    mouse(QEvent::MouseButtonRelease, 8, Qt::NoButton);
    EXPECT_EQ(selected(), (std::vector<int>{8}));
}

TEST_F(ListWindow, AnEditAcceptedGoesThroughOnEditedWhichMayChangeIt) {
    Events events;
    list->OnEditing = TLVEditingEvent(&events, &Events::Started);
    list->OnEdited = TLVEditedEvent(&events, &Events::Edited);
    TListItem* item = list->Items()->Item(2);
    list->SetItemFocused(item);
    item->EditCaption();
    ASSERT_TRUE(list->IsEditing());
    EXPECT_EQ("row2", list->EditorText());
    list->SetEditorText("renamed");
    list->FinishEditing(true);
    EXPECT_FALSE(list->IsEditing());
    EXPECT_EQ("renamed", item->Caption());
    // OnEdited puts another text in place.
    events.replace_with = "row2";
    list->SetItemFocused(item);
    item->EditCaption();
    ASSERT_TRUE(list->IsEditing());
    list->SetEditorText("refused");
    list->FinishEditing(true);
    EXPECT_EQ("row2", item->Caption());
    // The widget must show the handler's text as well, not the "refused" that was typed into its
    // editor.
    EXPECT_EQ("row2", std::string(Tree()->topLevelItem(2)->text(0).toUtf8().constData()));
    EXPECT_EQ((std::vector<std::string>{"editing row2", "edited row2 -> renamed", "editing renamed",
                                        "edited renamed -> refused"}),
              events.log);
}

TEST_F(ListWindow, AnEditCancelledChangesNothing) {
    Events events;
    list->OnEdited = TLVEditedEvent(&events, &Events::Edited);
    TListItem* item = list->Items()->Item(1);
    list->SetItemFocused(item);
    item->EditCaption();
    ASSERT_TRUE(list->IsEditing());
    list->SetEditorText("typed");
    list->FinishEditing(false);
    EXPECT_FALSE(list->IsEditing());
    EXPECT_EQ("row1", item->Caption());
    // A cancelled edit does not reach OnEdited at all, so no handler gets to see "typed".
    EXPECT_TRUE(events.log.empty());
}

TEST_F(ListWindow, AReadOnlyListDoesNotEdit) {
    list->SetReadOnly(true);
    list->Items()->Item(0)->EditCaption();
    EXPECT_FALSE(list->IsEditing());
}

TEST_F(ListWindow, TheEditorEditsTheRowAskedForAndKeepsWhatWasTypedInIt) {
    // The focus is put on another row than the one to be edited, so an editor that opened on the
    // focused row would show "row2" below.
    list->SetItemFocused(list->Items()->Item(2));
    TListItem* item = list->Items()->Item(5);
    EXPECT_FALSE(list->PlaceEditor(TRect(0, 0, 10, 10)));
    EXPECT_EQ(TRect(0, 0, 0, 0), list->EditorBounds());
    item->EditCaption();
    ASSERT_TRUE(list->IsEditing());
    EXPECT_EQ("row5", list->EditorText());
    list->SetEditorText("typed");
    // The row's texts changed by code leave the editor's text alone.
    item->SubItems()->Put(0, "changed");
    EXPECT_EQ("typed", list->EditorText());
    // A placed editor stays where it was put when the list lays its editor out again.
    TRect cell;
    ASSERT_TRUE(list->SubItemRect(5, 2, cell));
    // Over column 2 and 4 pixels taller than the cell, so these bounds cannot be mistaken for the
    // list's own placing over the caption.
    const TRect placed(cell.Left, cell.Top, cell.Right, cell.Bottom + 4);
    ASSERT_TRUE(list->PlaceEditor(placed));
    EXPECT_EQ(placed, list->EditorBounds());
    // Narrowing column 0 from 60 to 40 moves column 2 left by 20 pixels and makes the list lay out
    // its editor again once messages are processed.
    list->Columns()->Items(0)->SetWidth(40);
    Application->ProcessMessages();
    EXPECT_EQ(placed, list->EditorBounds());
    list->FinishEditing(true);
    // The editor lay over column 2, but its text still goes to the caption of row 5; where it is
    // placed does not change what it edits.
    EXPECT_EQ("typed", item->Caption());
    EXPECT_EQ("row2", list->Items()->Item(2)->Caption());
}

// Records which rows were drawn and in what state, and fills each with a plain colour that the
// test can find again in the form's image.
struct RowPainter : TObject {
    std::vector<std::string> rows;
    void Draw(TListView* sender, TListItem* item, const TRect& rect, TOwnerDrawState state) {
        rows.push_back(std::string(item->Caption().c_str()) +
                       (state & odSelected ? " selected" : ""));
        sender->Canvas()->Brush()->SetColor(static_cast<TColor>(0x20A040));
        sender->Canvas()->FillRect(rect);
    }
};

TEST_F(ListWindow, AnOwnerDrawnListDrawsItsRowsThroughOnDrawItem) {
    RowPainter painter;
    list->OnDrawItem = TLVDrawItemEvent(&painter, &RowPainter::Draw);
    list->Items()->Item(3)->SetSelected(true);
    // Taking the form's image draws the list, so this shows that a set OnDrawItem alone is not
    // enough to be called.
    std::unique_ptr<TBitmap> before(form.GetFormImage());
    EXPECT_TRUE(painter.rows.empty()) << "not while OwnerDraw is off";
    list->SetOwnerDraw(true);
    std::unique_ptr<TBitmap> image(form.GetFormImage());
    TRect row;
    ASSERT_TRUE(list->SubItemRect(3, 0, row));
    // SubItemRect answers in the list's coordinates and the image is the form's, so the list's
    // position is added. The pixel near the right end of the row also shows that the handler's
    // rectangle spans the columns.
    EXPECT_EQ(static_cast<TColor>(0x20A040),
              image->Canvas()->Pixel(list->Left() + row.Right - 2, list->Top() + row.Top + 1));
    EXPECT_NE(painter.rows.end(),
              std::find(painter.rows.begin(), painter.rows.end(), "row3 selected"));
    // An exact match, so row 4 must have been drawn without odSelected.
    EXPECT_NE(painter.rows.end(), std::find(painter.rows.begin(), painter.rows.end(), "row4"));
}

} // namespace
