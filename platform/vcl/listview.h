// TListView: the class library's list view in report style: columns (caption, width, the
// order in which they are shown), rows (a caption, sub-item texts, a pointer-sized data
// value, selection and focus), sorting through OnCompare, hit tests and cell rectangles,
// column clicks and in-place editing of a row's caption.
//
// The list keeps its columns and rows itself; its Qt widget (a tree widget without a tree)
// shows them and hands back what the user does: selecting and focusing rows, dragging and
// sizing columns, clicking column headers, editing a caption, double clicks. So a list
// without a parent works in every respect but those that need a window (hit tests, cell
// rectangles, editing), which answer "none" there.
//
// Events on changes made by code, as in the class library: OnChange fires for every change
// of a row's text, image or state (selection, focus), from code or from the user, also while
// rows are being filled inside BeginUpdate; OnColumnClick and OnDblClick fire only from the
// user; OnEditing and OnEdited from the in-place editor.
//
// Sorting: with SortType other than stNone, the rows are kept sorted by OnCompare (by the
// captions, byte for byte with ASCII letters folded, without it): a row added outside
// BeginUpdate takes its place at once, rows added inside it are sorted at EndUpdate. AlphaSort
// sorts now. The sort is stable: rows that compare equal keep their order.
//
// Where the layer departs from the API, and why:
//   - The window messages of the API's list view and header (LVM_*, HDM_*, the custom
//     draw notices) do not exist; their results are member functions here (ColumnOrder,
//     SetColumnOrder, SubItemRect, GetItemAt) and the notices are virtual hooks that a
//     derived class overrides (ColumnClick, EditStarted, EditEnded).
//   - The in-place editor is reached through EditorText, SetEditorText and FinishEditing,
//     which do what the user's typing, Enter and Escape do, since the editor's window is Qt's.
//   - Custom drawing: where the API sends its custom-draw notices, the list calls the
//     virtual hooks DrawHeaderSection (each header section) and DrawCell (each cell of a row),
//     with a canvas in the list's client coordinates (those of SubItemRect and HeaderRect);
//     a hook that gives true has drawn the part and the default drawing is skipped. The rows'
//     background is the list's WM_ERASEBKGND (through WndProc, with a context over the rows
//     in client coordinates); when no handler answers it, the rows are filled with Color.
//     Qt draws the rows' texts without a background of their own (only selected rows).
//   - Owner drawing (OwnerDraw with OnDrawItem) draws whole rows on Canvas, as the API's
//     owner-drawn report view; the list then draws nothing of those rows itself.
//   - The in-place editor of the API is an edit window that a program may move over
//     another cell by replacing its window procedure with one that refuses the list's later
//     moves. Here PlaceEditor does both: it moves the editor and keeps it there.
//   - The rows' images (SmallImages, ImageIndex) are taken when a row is shown or changed,
//     and all rows again when the image list reports a change; the shell's shared list,
//     which grows without reports, only ever adds images, so the shown ones stay right.
//
// Owner data (SetOwnerData): the list holds no rows of its own, only a row count
// (Items()->SetCount) and the rows' selection and focus, kept by row index. A row's texts,
// data value and image are asked for through OnData whenever they are needed: when a row is
// shown (only the rows on screen are asked for) and when code reads Items()->Item(i),
// Selected(), ItemFocused(), GetNextItem or GetItemAt. Those give one temporary item that
// OnData fills and the next such call fills again, as in the API; its SetSelected and
// SetFocused change the row's state, its other setters only fill it. UpdateItems asks again
// for rows that are shown. Selecting rows, from code or by the user, fires OnSelectItem and
// OnChange (ctState): from code once per row that changed; for one change by the user that
// covers many rows (a shift-click over thousands), once, with the row the user acted on.
// Rows cannot be added, deleted or sorted (Add and Delete raise EListError; sorting is the
// owner's, who orders what OnData gives). A list holds at most kMaxOwnerDataRows rows.
//
// Custom drawing of rows (OnCustomDrawItem, OnCustomDrawSubItem, in both modes): before a
// cell is drawn the handlers may change Canvas()->Font (its style and colour), which the list
// then draws the cell's text in (the colour only on rows that are not selected, which keep
// the highlight colours); a handler that clears DefaultDraw leaves the cell undrawn.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "platform/vcl/classes.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/ownerdraw.h"

class TListView;
class TCustomImageList;
class TChangeLink;
class QPainter;
class QRect;
class QStyleOptionViewItem;

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };
enum TSortType { stNone, stData, stText, stBoth };
enum TItemChange { ctText, ctImage, ctState };
// Which way GetNextItem looks from its start row (sdLeft and sdRight as sdAbove and sdBelow:
// a report view has one column of rows).
enum TSearchDirection { sdLeft, sdRight, sdAbove, sdBelow, sdAll };
// The row states GetNextItem looks for: a set of these bits (none: any row).
using TItemStates = unsigned;
constexpr TItemStates isNone = 0x0;
constexpr TItemStates isFocused = 0x1;
constexpr TItemStates isSelected = 0x2;

class TListColumn : public TPersistent {
  public:
    explicit TListColumn(TListView* owner) : owner_(owner) {}
    AnsiString Caption() const { return caption_; }
    void SetCaption(const AnsiString& caption);
    int Width() const { return width_; }
    // A negative width is taken as 0.
    void SetWidth(int width);
    // The column's index in Columns (not its place on screen).
    int Index() const;

  private:
    friend class TListView;
    class QPainter;
    class QRect;
    TListView* owner_;
    AnsiString caption_;
    int width_ = 50;
};

class TListColumns : public TPersistent {
  public:
    explicit TListColumns(TListView* owner) : owner_(owner) {}
    // Appends a column; it is shown last.
    TListColumn* Add();
    int Count() const { return static_cast<int>(columns_.size()); }
    // Raises EListError for an index out of range.
    TListColumn* Items(int i) const;
    TListColumn* operator[](int i) const { return Items(i); }
    void Clear();

  private:
    friend class TListView;
    class QPainter;
    class QRect;
    friend class TListColumn;
    TListView* owner_;
    std::vector<std::unique_ptr<TListColumn>> columns_;
};

class TListItem : public TPersistent {
  public:
    explicit TListItem(TListView* owner);
    ~TListItem() override;
    TListView* Owner() const { return owner_; }
    AnsiString Caption() const { return caption_; }
    void SetCaption(const AnsiString& caption);
    // The texts of columns 1, 2 ... (sub-item i is column i + 1).
    TStrings* SubItems() { return &sub_items_; }
    void* Data() const { return data_; }
    // With SortType stData or stBoth the rows are sorted again (outside an update).
    void SetData(void* data);
    int ImageIndex() const { return image_index_; }
    void SetImageIndex(int index);
    bool Selected() const { return selected_; }
    void SetSelected(bool on);
    bool Focused() const;
    void SetFocused(bool on);
    // The row's place in Items (its row number in an owner-data list).
    int Index() const;
    void Delete();
    // Scrolls the row into view.
    void MakeVisible(bool partial_ok);
    // Starts in-place editing of the caption (as a click on a focused row does).
    void EditCaption();

  private:
    friend class TListView;
    class QPainter;
    class QRect;
    void SubItemsChanged(TObject* sender);
    TListView* owner_;
    AnsiString caption_;
    TStringList sub_items_;
    void* data_ = nullptr;
    int image_index_ = -1;
    bool selected_ = false;
    int virtual_index_ = -1; // the row this temporary item of an owner-data list stands for
};

class TListItems : public TPersistent {
  public:
    explicit TListItems(TListView* owner) : owner_(owner) {}
    TListItem* Add();
    int Count() const;
    // Owner data only: the number of rows, 0 to kMaxOwnerDataRows (a count outside is taken
    // as the nearest). Rows below the new count keep their selection and focus.
    void SetCount(int count);
    // Raises EListError for an index out of range.
    TListItem* Item(int i) const;
    TListItem* operator[](int i) const { return Item(i); }
    void Delete(int i);
    void Clear();
    int IndexOf(const TListItem* item) const;
    // Changes inside an update are shown (and the rows sorted) at the matching EndUpdate.
    void BeginUpdate();
    void EndUpdate();

  private:
    friend class TListView;
    class QPainter;
    class QRect;
    friend class TListItem;
    TListView* owner_;
    std::vector<std::unique_ptr<TListItem>> items_;
    int updating_ = 0;
};

using TLVCompareEvent =
    Closure<void(TObject* Sender, TListItem* Item1, TListItem* Item2, int Data, int& Compare)>;
using TLVChangeEvent = Closure<void(TObject* Sender, TListItem* Item, TItemChange Change)>;
using TLVColumnClickEvent = Closure<void(TObject* Sender, TListColumn* Column)>;
// A header right-clicked: its column and the mouse in the list's client coordinates.
using TLVColumnRClickEvent = Closure<void(TObject* Sender, TListColumn* Column, TPoint Point)>;
using TLVEditingEvent = Closure<void(TObject* Sender, TListItem* Item, bool& AllowEdit)>;
// S is the edited text; the caption becomes S as the handler leaves it.
using TLVEditedEvent = Closure<void(TObject* Sender, TListItem* Item, AnsiString& S)>;
// Draws a row whole on Sender's Canvas: Rect is the row's bounds in client coordinates,
// State holds odSelected and odFocused as they apply.
using TLVDrawItemEvent =
    Closure<void(TListView* Sender, TListItem* Item, const TRect& Rect, TOwnerDrawState State)>;
// Owner data: fills Item (its Index() is the row asked for) with the row's caption, sub-item
// texts, data value and image.
using TLVOwnerDataEvent = Closure<void(TObject* Sender, TListItem* Item)>;
using TLVSelectItemEvent = Closure<void(TObject* Sender, TListItem* Item, bool Selected)>;
// Before a row (or its sub-item SubItem, 1 for column 1) is drawn; State holds cdsSelected
// and cdsFocused as they apply.
using TLVCustomDrawItemEvent =
    Closure<void(TListView* Sender, TListItem* Item, TCustomDrawState State, bool& DefaultDraw)>;
using TLVCustomDrawSubItemEvent = Closure<void(TListView* Sender, TListItem* Item, int SubItem,
                                               TCustomDrawState State, bool& DefaultDraw)>;

class TListView : public TWinControl {
  public:
    static constexpr int kMaxOwnerDataRows = 16 * 1024 * 1024;

    explicit TListView(TComponent* owner);
    ~TListView() override;

    // Owner data (see the top of this file). Switching drops every row (and the window's
    // rows, which are made again in the mode's own way).
    bool OwnerData() const { return owner_data_; }
    void SetOwnerData(bool on);

    TListColumns* Columns() { return &columns_; }
    TListItems* Items() { return &items_; }

    TViewStyle ViewStyle = vsReport;
    bool ReadOnly() const { return read_only_; }
    void SetReadOnly(bool on);
    bool MultiSelect() const { return multi_select_; }
    void SetMultiSelect(bool on);
    bool RowSelect = true;
    bool HideSelection = false;
    TSortType SortType() const { return sort_type_; }
    void SetSortType(TSortType type);
    // The images shown in the first column, image ImageIndex of each row (none for an index
    // the list does not hold); not owned, and forgotten when it is destroyed. Null shows none.
    TCustomImageList* SmallImages() const { return small_images_; }
    void SetSmallImages(TCustomImageList* images);

    // The first selected row, null when none.
    TListItem* Selected() const;
    // The focused row, null when none.
    TListItem* ItemFocused();
    void SetItemFocused(TListItem* item);
    // The first row after start (before it for sdAbove; from the first row when start is
    // null) that has every state of states; null when none.
    TListItem* GetNextItem(TListItem* start, TSearchDirection direction, TItemStates states);
    // The number of selected rows.
    int SelCount();
    // Deselects every row.
    void ClearSelection();

    // Sorts the rows now by OnCompare (by caption without it). True.
    bool AlphaSort();

    // The column shown at each place, left to right. Always known (also without a window).
    std::vector<int> ColumnOrder() const { return order_; }
    // Sets the order; refused (false, nothing changed) when count differs from the number of
    // columns or the entries are not each column exactly once.
    bool SetColumnOrder(const int* order, int count);

    // The row under a point of the control (client coordinates), null when none or while
    // the list has no window.
    TListItem* GetItemAt(int x, int y);
    // The bounds of a cell in client coordinates; for column 0 the whole row, as in the
    // API. False while the list has no window, or for a row or column that does not
    // exist.
    bool SubItemRect(int row, int column, TRect& rect);
    // The bounds of the header, empty while the list has no window.
    TRect HeaderRect();
    // Repaints the header, or some rows.
    void InvalidateHeader();
    void UpdateItems(int first, int last);

    // In-place editing: whether a caption is being edited, the editor's text, and ending the
    // edit as Enter (accept) or Escape does.
    bool IsEditing() const { return editing_ != nullptr; }
    AnsiString EditorText() const;
    void SetEditorText(const AnsiString& text);
    void FinishEditing(bool accept);
    // Moves the in-place editor to bounds (client coordinates) and keeps it there until the
    // edit ends: the list's own placing of its editor over the caption (after scrolling or
    // sizing a column) leaves it where it is. False when no editor is open.
    bool PlaceEditor(const TRect& bounds);
    // The editor's bounds in client coordinates; empty while no editor is open.
    TRect EditorBounds() const;

    // Owner drawing: while OwnerDraw is on and OnDrawItem is set, OnDrawItem draws each row
    // on Canvas, which holds the list's font and a brush of Color (clHighlight, with the font
    // in clHighlightText, for a selected row); DrawCell is not asked for those rows.
    bool OwnerDraw() const { return owner_draw_; }
    void SetOwnerDraw(bool on);
    // The canvas of OnDrawItem, in client coordinates; outside a drawing it draws nowhere.
    TCanvas* Canvas() { return &canvas_; }

    TLVCompareEvent OnCompare;
    TLVChangeEvent OnChange;
    TLVColumnClickEvent OnColumnClick;
    TLVColumnRClickEvent OnColumnRightClick;
    TLVEditingEvent OnEditing;
    TLVEditedEvent OnEdited;
    TLVDrawItemEvent OnDrawItem;
    TLVOwnerDataEvent OnData;
    TLVSelectItemEvent OnSelectItem;
    TLVCustomDrawItemEvent OnCustomDrawItem;
    TLVCustomDrawSubItemEvent OnCustomDrawSubItem;

    // --- layer only ---------------------------------------------------------------------
    void ShowRows();
    void ShowColumns();
    void RowChanged(TListItem* item, TItemChange change);
    void ItemGoing(TListItem* item);
    void StartEdit(TListItem* item);
    void UserSelectionChanged();
    void UserFocusChanged();
    void UserMovedColumn();
    void UserSizedColumn(int column, int width);
    void UserClickedColumn(int column);
    // The right button went down on the header of the column (-1: right of every column).
    void UserRightClickedColumn(int column, TPoint point);
    void EditorCreated(void* editor, int row);
    bool EditorPinned() const { return editor_pinned_; }
    void EditorCommitted(const AnsiString& text);
    void EditorClosed();
    void PaintRowsBackground(QPainter* painter);
    bool PaintCell(QPainter* painter, int row, int column, const QRect& rect);
    bool PaintRow(QPainter* painter, int row);
    bool PaintHeaderSection(QPainter* painter, const QRect& rect, int column, bool pressed);
    // False when the cell is not to be drawn; otherwise option holds the font and colour the
    // custom-draw handlers chose.
    bool CustomDrawCell(int row, int column, QStyleOptionViewItem* option);
    // The number of rows and the item of a row (owner data: filled by OnData, through the
    // dispatch point when the widget asks).
    int RowCount() const { return items_.Count(); }
    TListItem* RowItem(int row, bool for_widget);
    void UserSelectedRows(const std::vector<std::pair<int, int>>& on,
                          const std::vector<std::pair<int, int>>& off, int acted_on);
    void UserFocusedRow(int row);

  protected:
    // A header was clicked (fires OnColumnClick).
    virtual void ColumnClick(int column);
    // In-place editing of item's caption started, or ended (with or without a change).
    virtual void EditStarted(TListItem* item);
    virtual void EditEnded(TListItem* item);
    // Draws the header section of column (rect in client coordinates; pressed while the user
    // holds the mouse on it); true when drawn. The default draws nothing and gives false.
    virtual bool DrawHeaderSection(TCanvas* canvas, const TRect& rect, int column, bool pressed);
    // Draws a row's cell (rect in client coordinates); true when drawn. The default draws
    // nothing and gives false.
    virtual bool DrawCell(TCanvas* canvas, int row, int column, const TRect& rect);
    QWidget* CreateWidget(QWidget* parent_widget) override;
    void ApplyToWidget() override;
    void SaveFromWidget() override;
    void Notification(TComponent* component, TOperation operation) override;

  private:
    void ImagesChanged(TObject* sender);
    friend class TListItems;
    friend class TListItem;
    friend class TListColumns;
    void SortRows();
    bool Updating() const { return items_.updating_ > 0; }
    int CompareRows(TListItem* a, TListItem* b);
    bool RowSelected(int row) const;
    int FocusedRow() const;
    void SetRowSelected(int row, bool on);
    void SetFocusedRow(int row);
    void SetVirtualCount(int count);
    void PushVirtualState();
    void FireSelected(TListItem* item, bool on);
    TListColumns columns_;
    TListItems items_;
    std::vector<int> order_;
    TListItem* focused_ = nullptr;
    TListItem* editing_ = nullptr;
    void* editor_ = nullptr; // the Qt editor while editing
    bool editor_pinned_ = false;
    bool owner_draw_ = false;
    TCanvas canvas_;
    bool read_only_ = false;
    bool multi_select_ = false;
    TSortType sort_type_ = stNone;
    bool pushing_ = false; // the list is updating its widget: widget signals are its own
    bool rows_dirty_ = false;
    TCustomImageList* small_images_ = nullptr;
    std::unique_ptr<TChangeLink> images_link_;
    bool owner_data_ = false;
    int virtual_count_ = 0;
    std::vector<unsigned char> virtual_selected_; // one byte per row
    int virtual_selected_count_ = 0;
    int virtual_focused_ = -1;
    // The temporary items OnData fills: one for code, one for the widget's painting, so that
    // a repaint never refills an item that code holds. The painted one remembers its row.
    std::unique_ptr<TListItem> virtual_item_;
    std::unique_ptr<TListItem> virtual_paint_item_;
    int virtual_paint_row_ = -1;
    bool virtual_filling_ = false;
};
