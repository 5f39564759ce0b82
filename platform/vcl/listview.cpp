// TListView over a QTreeWidget without a tree (see listview.h). The list's own columns and
// rows are the truth; the widget is rebuilt from them (ShowRows, ShowColumns) or changed row
// by row, and what the user does in it is taken back through its signals. While the list
// changes its widget (pushing_), the widget's signals are its own doing and are ignored.
//
// An owner-data list shows its rows in a QTreeView over a table model of its own
// (VirtualModel) that asks OnData for the rows Qt paints; its selection and focus are kept
// here by row index and pushed into Qt's selection model, which hands the user's changes back
// as ranges.
#include "platform/vcl/listview.h"

#include <QHeaderView>
#include <QApplication>
#include <QPalette>
#include <QLineEdit>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QAbstractTableModel>
#include <QItemSelectionModel>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QTreeWidget>
#include <QVariant>

#include <algorithm>

#include "platform/vcl/gdi_private.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/qtbridge_private.h"
#include "platform/win/imagelist_private.h"
#include "platform/win/layerwindow_private.h"

namespace {

// Hands the index back so that a caller can check and subscript in one expression. With count 3 it
// lets 0 to 2 through; -1 and 3 throw EListError before the vector is touched, and with count 0
// every index throws.
int ListIndexCheck(int i, int count) {
    if (i < 0 || i >= count)
        throw EListError(AnsiString::Format("List index out of bounds (%d)", i));
    return i;
}

// Byte comparison with ASCII letters folded, the default order of captions.
int CompareFolded(const AnsiString& a, const AnsiString& b) {
    // Only the common length is walked here; a difference in length is settled after the loop,
    // when all these bytes are equal.
    const int n = std::min(a.Length(), b.Length());
    const char* x = a.c_str();
    const char* y = b.c_str();
    for (int i = 0; i < n; ++i) {
        // Bytes are widened as unsigned, so one above 127 sorts after the ASCII letters instead of
        // becoming negative.
        int cx = static_cast<unsigned char>(x[i]);
        int cy = static_cast<unsigned char>(y[i]);
        // 'B' (66) becomes 98, the code of 'b', so the two compare equal. Bytes outside A to Z
        // keep their value.
        if (cx >= 'A' && cx <= 'Z') cx += 32;
        if (cy >= 'A' && cy <= 'Z') cy += 32;
        if (cx != cy) return cx < cy ? -1 : 1;
    }
    // When one text is the beginning of the other, the shorter goes first: "ab" stands before
    // "ABC", while "abc" and "ABC" give 0 and keep their order in the stable sort.
    return a.Length() == b.Length() ? 0 : (a.Length() < b.Length() ? -1 : 1);
}

class ListWidget;

// Tells the list when its in-place editor opens, commits and closes; the edited text does
// not go into the widget's model, the list sets the caption itself after OnEdited. The editor
// is a plain line edit that holds the caption and its place before the list's OnEditing sees
// it, so that OnEditing may give it another text and place (PlaceEditor), which Qt's later
// placing and filling of the editor then keep.
class ListDelegate : public QStyledItemDelegate {
  public:
    ListDelegate(TListView* list, QObject* parent) : QStyledItemDelegate(parent), list_(list) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        // Only the caption in column 0 is edited; returning null for a sub-item's cell makes Qt
        // open no editor there.
        if (index.column() != 0) return nullptr;
        auto* editor = new QLineEdit(parent);
        // The editor is an edit of the usual look, not of the list's colours (roles set here
        // are kept when the list's palette changes).
        QPalette usual = QApplication::palette(editor);
        for (QPalette::ColorGroup group :
             {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            for (QPalette::ColorRole role : {QPalette::Base, QPalette::Text, QPalette::Window})
                usual.setBrush(group, role, QBrush(usual.brush(group, role)));
        editor->setPalette(usual);
        editor->setFrame(
            editor->style()->styleHint(QStyle::SH_ItemView_DrawDelegateFrame, nullptr, editor));
        editor->setText(index.data(Qt::DisplayRole).toString());
        // The base class is called by name, so the editor gets Qt's place here whatever
        // EditorPinned says. OnEditing, run by the next call, then finds it already placed.
        QStyledItemDelegate::updateEditorGeometry(editor, option, index);
        // Runs OnEditing. The list sets editing_ only when the edit was allowed and the item still
        // exists, so asking IsEditing afterwards tells whether this editor may stay.
        list_->EditorCreated(editor, index.row());
        if (!list_->IsEditing()) {
            // Qt has not been given the editor yet, so it is deleted here; the null result then
            // tells the view that no edit begins.
            delete editor;
            return nullptr;
        }
        return editor;
    }
    // The editor keeps what it holds (what the user typed) when the row's texts change.
    void setEditorData(QWidget*, const QModelIndex&) const override {}
    // Qt calls this again on scrolling and resizing. Once PlaceEditor has pinned the editor, the
    // place that the handler chose must outlast those calls.
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override {
        if (!list_->EditorPinned())
            QStyledItemDelegate::updateEditorGeometry(editor, option, index);
    }
    // The text goes to the list and not to the model. This has to come before destroyEditor,
    // because EditorClosed clears editing_ and EditorCommitted does nothing without it.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex&) const override {
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            list_->EditorCommitted(qm::FromQString(line->text()));
    }
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
        // The list drops its pointers to the editor and the edited item first; the base class then
        // disposes of the widget.
        list_->EditorClosed();
        QStyledItemDelegate::destroyEditor(editor, index);
    }
    // Every row is as high as the images at least, also one without an image (the rows have
    // one height, taken from the first row).
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // The image height is a lower bound only: a text row of 17 pixels with images of 32
        // becomes 32, and with images of 16 it stays 17.
        if (TCustomImageList* images = list_->SmallImages())
            size.setHeight(std::max(size.height(), images->Height()));
        return size;
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // A copy, because CustomDrawCell writes the handler's font and text colour into it and
        // these must hold for this cell alone.
        QStyleOptionViewItem chosen(option);
        // Three stages, each of which can end the painting: a custom-draw handler may refuse Qt's
        // drawing, then DrawCell may draw the cell itself, and only then does Qt paint it with the
        // adjusted option.
        if (!list_->CustomDrawCell(index.row(), index.column(), &chosen)) return;
        if (!list_->PaintCell(painter, index.row(), index.column(), chosen.rect))
            QStyledItemDelegate::paint(painter, chosen, index);
    }

  private:
    TListView* list_;
};

// The header: each section may be drawn by the list (TListView::DrawHeaderSection), and the
// section under a held mouse button is the pressed one.
class ListHeader : public QHeaderView {
  public:
    ListHeader(TListView* list, QWidget* parent)
        : QHeaderView(Qt::Horizontal, parent), list_(list) {}

  protected:
    void paintSection(QPainter* painter, const QRect& rect, int logical) const override {
        if (!list_->PaintHeaderSection(painter, rect, logical, logical == pressed_))
            QHeaderView::paintSection(painter, rect, logical);
    }
    void paintEvent(QPaintEvent* event) override {
        QHeaderView::paintEvent(event);
        // Qt paints the area right of the last section after the sections: the right-most
        // section is drawn again over it, so that a list that draws its sections covers it.
        const int last = count() > 0 ? logicalIndex(count() - 1) : -1;
        // There is nothing to draw again without sections (last is -1) or when the right-most one
        // is hidden.
        if (last < 0 || isSectionHidden(last)) return;
        QPainter painter(viewport());
        const QRect rect(sectionViewportPosition(last), 0, sectionSize(last), height());
        list_->PaintHeaderSection(&painter, rect, last, last == pressed_);
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::RightButton) {
            // The press is reported in the list's client coordinates, by way of the screen,
            // because the event's own position is relative to the header. The base class does not
            // see it, so a right press starts no click, move or resize of a section.
            const QPoint at = event->globalPosition().toPoint();
            list_->UserRightClickedColumn(logicalIndexAt(event->pos()),
                                          list_->ScreenToClient(TPoint(at.x(), at.y())));
            return;
        }
        if (event->button() == Qt::LeftButton) pressed_ = logicalIndexAt(event->pos());
        QHeaderView::mousePressEvent(event);
        viewport()->update();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Cleared before the base class handles the release, since that is what emits
        // sectionClicked: if the header is painted while OnColumnClick runs, the section already
        // shows as released.
        pressed_ = -1;
        QHeaderView::mouseReleaseEvent(event);
        viewport()->update();
    }

  private:
    TListView* list_;
    int pressed_ = -1;
};

// A left press without Shift or Ctrl on a row of a selection of several rows keeps the
// selection until the release, as the list of the desktop this was written for does, so that
// the selected rows can be dragged together; a move with the button held selects no range from
// there. The release then selects that row alone, unless the rows were dragged meanwhile
// (DoDragDropFiles marks its source's widget, kDraggedOutProperty).
class HeldSelection {
  public:
    // The selection command for the event, or false to leave it to the view.
    bool Command(QAbstractItemView& view, const QModelIndex& index, const QEvent* event,
                 QItemSelectionModel::SelectionFlags* command) {
        // Qt also asks for a command without an event. In single selection there is never a group
        // of rows to hold, so the view decides for itself.
        if (!event || view.selectionMode() != QAbstractItemView::ExtendedSelection) return false;
        QItemSelectionModel* model = view.selectionModel();
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto* press = static_cast<const QMouseEvent*>(event);
            // Removes the mark of an earlier drag; left in place, it would make the next release
            // look like the end of a drag.
            view.setProperty(kDraggedOutProperty, QVariant());
            // Assigned at every press, so a hold whose release never came ends here. It needs all
            // of these: the left button, neither Shift nor Ctrl, a row that is already selected,
            // and at least one more selected row.
            held_ = press->button() == Qt::LeftButton &&
                    !(press->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) &&
                    index.isValid() && model && model->isSelected(index) &&
                    model->selectedRows().size() > 1;
            if (!held_) return false;
            pressed_ = index;
            *command = QItemSelectionModel::NoUpdate;
            return true;
        }
        case QEvent::MouseMove:
            // Without a hold the view keeps its usual drag selection. During one, NoUpdate stops
            // the move from replacing the held rows with a range.
            if (!held_) return false;
            *command = QItemSelectionModel::NoUpdate;
            return true;
        default:
            return false;
        }
    }

    // Before the view's own release: the row to select alone now, or an invalid index.
    QModelIndex Released(QAbstractItemView& view) {
        // Returns the invalid index when no press is held, and the callers then leave the
        // selection as the view's own release made it.
        if (!held_) return QModelIndex();
        held_ = false;
        const bool dragged = view.property(kDraggedOutProperty).toBool();
        view.setProperty(kDraggedOutProperty, QVariant());
        // After a drag the group stays selected. Otherwise the pressed row is returned, which is
        // invalid by now if that row was removed between press and release.
        return dragged ? QModelIndex() : QModelIndex(pressed_);
    }

  private:
    bool held_ = false;
    // Persistent, because the rows may be rebuilt while the button is down; a plain index could
    // then name a row that is gone.
    QPersistentModelIndex pressed_;
};

// The view of a list with rows of its own. While rows_dirty_ is false, its top-level row i shows
// items_[i]; painting is offered to the list first, and the press on a group of rows goes through
// HeldSelection.
class ListWidget : public QTreeWidget {
  public:
    ListWidget(TListView* list, QWidget* parent) : QTreeWidget(parent), list_(list) {}
    // Makes the view's protected commit and close calls reachable for the list. The commit comes
    // first: closing leads to destroyEditor and EditorClosed, after which there is no edited item
    // left to take the text.
    void Finish(QWidget* editor, bool accept) {
        if (accept) commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }

  protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override {
        // PaintRow is true when OnDrawItem had the row; Qt's drawing would then cover what the
        // handler drew.
        if (!list_->PaintRow(painter, index.row())) QTreeWidget::drawRow(painter, option, index);
    }
    // The rows' background is the list's erase (WM_ERASEBKGND), under the rows Qt draws.
    void paintEvent(QPaintEvent* event) override {
        {
            // This painter lives in a block of its own because the base class opens another on the
            // same viewport, and Qt allows one active painter per device.
            QPainter painter(viewport());
            list_->PaintRowsBackground(&painter);
        }
        QTreeWidget::paintEvent(event);
    }

    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override {
        QItemSelectionModel::SelectionFlags command;
        // Qt declares selectionCommand const, yet deciding about a press changes the hold and the
        // view's drag mark; hence the const_cast here and the mutable held_.
        if (held_.Command(*const_cast<ListWidget*>(this), index, event, &command)) return command;
        return QTreeWidget::selectionCommand(index, event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The hold is taken before the base class handles the release, and the row is selected
        // after it. That selection is made without pushing_, so its signal reaches the list as the
        // user's change and fires the events.
        const QModelIndex alone = held_.Released(*this);
        QTreeWidget::mouseReleaseEvent(event);
        if (alone.isValid() && selectionModel())
            selectionModel()->select(alone, QItemSelectionModel::ClearAndSelect |
                                                QItemSelectionModel::Rows);
    }

  private:
    TListView* list_;
    mutable HeldSelection held_;
};

// Null when there is no widget or when it is the owner-data view, so callers use the result as a
// test of the mode as well.
ListWidget* TreeOf(QWidget* widget) {
    return dynamic_cast<ListWidget*>(widget);
}

// The rows of an owner-data list: as many as the list says, each cell's text and the first
// column's image asked of the list (which asks OnData once per row it paints).
class VirtualModel : public QAbstractTableModel {
  public:
    VirtualModel(TListView* list, QObject* parent) : QAbstractTableModel(parent), list_(list) {}
    int rowCount(const QModelIndex& parent) const override {
        // A valid parent is a row, and rows have no children here; any other answer would make the
        // tree view look for nested rows.
        return parent.isValid() ? 0 : list_->RowCount();
    }
    int columnCount(const QModelIndex& parent) const override {
        // At least one column, so that captions show even before a column is added.
        return parent.isValid() ? 0 : std::max(1, list_->Columns()->Count());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        // Text and image are the only roles answered. For all others Qt falls back on its
        // defaults, and the row is not asked for.
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::DecorationRole))
            return QVariant();
        if (role == Qt::DecorationRole && index.column() != 0) return QVariant();
        // Uses the slot kept for painting, which stays filled while Qt asks for the cells of one
        // row: four columns with text and an image cost one OnData, not five.
        TListItem* item = list_->RowItem(index.row(), true);
        if (!item) return QVariant();
        if (role == Qt::DecorationRole) {
            TCustomImageList* images = list_->SmallImages();
            return images ? QVariant(qm::ImageListIcon(images->Handle(), item->ImageIndex()))
                          : QVariant();
        }
        if (index.column() == 0) return qm::ToQString(item->Caption());
        TStrings* subs = item->SubItems();
        const int sub = index.column() - 1;
        // A row may have fewer sub-items than the list has columns; the cells left over are empty.
        return sub < subs->Count() ? qm::ToQString(subs->Get(sub)) : QString();
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QVariant();
        if (section < 0 || section >= list_->Columns()->Count()) return QString();
        return qm::ToQString(list_->Columns()->Items(section)->Caption());
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        // Cells are never marked editable, in line with the owner-data list having no in-place
        // edit.
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }
    // A reset makes Qt forget its selection and current row, so the list has to call
    // PushVirtualState afterwards to put its own back.
    void Reset() {
        beginResetModel();
        endResetModel();
    }
    void RowsChanged(int first, int last) {
        // The callers clamp the ends, which may leave an empty range: rows 5 to 9 of a list of 3
        // become 5 to 2, and nothing is announced.
        if (first <= last) emit dataChanged(index(first, 0), index(last, columnCount({}) - 1));
    }

  private:
    TListView* list_;
};

// The view of an owner-data list, the counterpart of ListWidget: the same painting and held
// selection, but the rows come from VirtualModel instead of widget items.
class VirtualView : public QTreeView {
  public:
    VirtualView(TListView* list, QWidget* parent)
        : QTreeView(parent), list_(list), model_(new VirtualModel(list, this)) {
        // Set in the constructor because setModel gives the view its selection model, and
        // CreateWidget connects to that object's signals right after construction.
        setModel(model_);
    }
    VirtualModel* Model() const { return model_; }

  protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override {
        if (!list_->PaintRow(painter, index.row())) QTreeView::drawRow(painter, option, index);
    }
    void paintEvent(QPaintEvent* event) override {
        {
            QPainter painter(viewport());
            list_->PaintRowsBackground(&painter);
        }
        QTreeView::paintEvent(event);
    }

    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override {
        QItemSelectionModel::SelectionFlags command;
        if (held_.Command(*const_cast<VirtualView*>(this), index, event, &command)) return command;
        return QTreeView::selectionCommand(index, event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        const QModelIndex alone = held_.Released(*this);
        QTreeView::mouseReleaseEvent(event);
        if (alone.isValid() && selectionModel())
            selectionModel()->select(alone, QItemSelectionModel::ClearAndSelect |
                                                QItemSelectionModel::Rows);
    }

  private:
    TListView* list_;
    VirtualModel* model_;
    mutable HeldSelection held_;
};

// The widget of either mode, as the view both are.
QTreeView* ViewOf(QWidget* widget) {
    return dynamic_cast<QTreeView*>(widget);
}

// Null without a widget and for a list with rows of its own; methods serving both modes ask this
// first and then go on to TreeOf.
VirtualView* VirtualOf(QWidget* widget) {
    return dynamic_cast<VirtualView*>(widget);
}

// An owner-data list raises this where a list with rows of its own would change its rows.
[[noreturn]] void NoOwnRows() {
    throw EListError("The rows of an owner-data list are given by its OnData");
}

} // namespace

// --- columns ------------------------------------------------------------------------------

void TListColumn::SetCaption(const AnsiString& caption) {
    caption_ = caption;
    owner_->ShowColumns();
}

void TListColumn::SetWidth(int width) {
    // A negative width counts as 0. The resize that ShowColumns causes in the header is ignored by
    // UserSizedColumn, so it does not come back as a change by the user.
    width_ = std::max(0, width);
    owner_->ShowColumns();
}

// The number is the column's place in columns_, its logical index, which does not change when the
// user moves it; the shown place is in order_.
int TListColumn::Index() const {
    const auto& all = owner_->Columns()->columns_;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].get() == this) return static_cast<int>(i);
    return -1;
}

TListColumn* TListColumns::Add() {
    columns_.push_back(std::make_unique<TListColumn>(owner_));
    // order_ must remain a permutation of all column numbers. The new column takes the right-most
    // place: {1, 0} becomes {1, 0, 2}, whatever order the user has made.
    owner_->order_.push_back(static_cast<int>(columns_.size()) - 1);
    owner_->ShowColumns();
    // The rows are shown again because their widget items were filled for the old number of
    // columns.
    owner_->ShowRows();
    return columns_.back().get();
}

TListColumn* TListColumns::Items(int i) const {
    return columns_[static_cast<std::size_t>(ListIndexCheck(i, Count()))].get();
}

// Destroys the columns, so pointers from Add or Items are dead afterwards. The rows keep their
// sub-items, which show again once columns are added.
void TListColumns::Clear() {
    columns_.clear();
    owner_->order_.clear();
    owner_->ShowColumns();
    owner_->ShowRows();
}

// --- rows ---------------------------------------------------------------------------------

TListItem::TListItem(TListView* owner) : owner_(owner) {
    sub_items_.OnChange = TNotifyEvent(this, &TListItem::SubItemsChanged);
}

TListItem::~TListItem() = default;

void TListItem::SetCaption(const AnsiString& caption) {
    // An equal caption changes nothing: no OnChange and no sorting.
    if (caption == caption_) return;
    caption_ = caption;
    owner_->RowChanged(this, ctText);
    // The row is updated and OnChange fired before the sort, which may move it: after setting a
    // caption in a sorted list, an index taken earlier can name another row.
    if (owner_->SortType() == stText || owner_->SortType() == stBoth) owner_->AlphaSort();
}

void TListItem::SetData(void* data) {
    if (data == data_) return;
    data_ = data;
    if (owner_->SortType() == stData || owner_->SortType() == stBoth) owner_->AlphaSort();
}

void TListItem::SubItemsChanged(TObject*) {
    owner_->RowChanged(this, ctText);
}

void TListItem::SetImageIndex(int index) {
    if (index == image_index_) return;
    image_index_ = index;
    owner_->RowChanged(this, ctImage);
}

void TListItem::SetSelected(bool on) {
    // An owner-data item is only a reusable view of a row, so the change goes to the list's flags
    // by row number.
    if (virtual_index_ >= 0) {
        owner_->SetRowSelected(virtual_index_, on);
        return;
    }
    if (on == selected_) return;
    // In single selection the other row is deselected first and reports that itself; the inner
    // call passes false, so it goes no deeper.
    if (on && !owner_->MultiSelect())
        for (auto& other : owner_->Items()->items_)
            if (other.get() != this && other->selected_) other->SetSelected(false);
    // The flag is set before the events, so handlers see the new state. RowChanged updates the
    // widget and fires OnChange; OnSelectItem follows.
    selected_ = on;
    owner_->RowChanged(this, ctState);
    if (owner_->OnSelectItem) owner_->OnSelectItem(owner_, this, on);
}

bool TListItem::Focused() const {
    if (virtual_index_ >= 0) return owner_->virtual_focused_ == virtual_index_;
    return owner_->focused_ == this;
}

// Turning the focus off acts only if this row has it, so that clearing one row's focus never takes
// it from another.
void TListItem::SetFocused(bool on) {
    if (virtual_index_ >= 0) {
        if (on)
            owner_->SetFocusedRow(virtual_index_);
        else if (Focused())
            owner_->SetFocusedRow(-1);
        return;
    }
    if (on)
        owner_->SetItemFocused(this);
    else if (Focused())
        owner_->SetItemFocused(nullptr);
}

// For rows of its own the list searches its vector, so the cost grows with the row count; -1 means
// the item is not in the list.
int TListItem::Index() const {
    if (virtual_index_ >= 0) return virtual_index_;
    return owner_->Items()->IndexOf(this);
}

void TListItem::Delete() {
    if (virtual_index_ >= 0) NoOwnRows();
    // Destroys this very object, so neither the caller nor this method may touch it afterwards.
    owner_->Items()->Delete(Index());
}

void TListItem::MakeVisible(bool) {
    if (VirtualView* view = VirtualOf(owner_->Widget())) {
        // The item may have been filled before the count went down, so its row number is checked
        // again.
        if (virtual_index_ >= 0 && virtual_index_ < owner_->RowCount())
            view->scrollTo(view->Model()->index(virtual_index_, 0));
        return;
    }
    if (ListWidget* tree = TreeOf(owner_->Widget())) {
        const int i = Index();
        // While a rebuild is put off, the widget can hold fewer rows than the list, hence the
        // check against the widget's own count.
        if (i >= 0 && i < tree->topLevelItemCount()) tree->scrollToItem(tree->topLevelItem(i));
    }
}

void TListItem::EditCaption() {
    owner_->StartEdit(this);
}

int TListItems::Count() const {
    return owner_->owner_data_ ? owner_->virtual_count_ : static_cast<int>(items_.size());
}

void TListItems::SetCount(int count) {
    // A count can be set only for an owner-data list; with rows of its own the list ignores it,
    // because there the count is the number of items.
    if (!owner_->owner_data_) return;
    owner_->SetVirtualCount(count);
}

TListItem* TListItems::Add() {
    if (owner_->owner_data_) NoOwnRows();
    items_.push_back(std::make_unique<TListItem>(owner_));
    // The items are held by pointer, so this address stays good when the vector grows or is
    // sorted, until the item is deleted.
    TListItem* item = items_.back().get();
    // Rebuilds all the widget's rows, so adding 1000 rows costs 1000 rebuilds unless the loop
    // stands between BeginUpdate and EndUpdate.
    owner_->ShowRows();
    return item;
}

TListItem* TListItems::Item(int i) const {
    // All calls share one slot in owner-data mode: after Item(3) and then Item(5), both pointers
    // are the same object and describe row 5.
    if (owner_->owner_data_) return owner_->RowItem(ListIndexCheck(i, Count()), false);
    return items_[static_cast<std::size_t>(ListIndexCheck(i, Count()))].get();
}

void TListItems::Delete(int i) {
    if (owner_->owner_data_) NoOwnRows();
    ListIndexCheck(i, Count());
    TListItem* item = items_[static_cast<std::size_t>(i)].get();
    // Comes while the item is still in the list, because closing its editor ends in EditEnded,
    // which is called only for an item that IndexOf finds.
    owner_->ItemGoing(item);
    // The item is kept alive to the end of the function, so it is destroyed only after it has left
    // the vector and ShowRows has run.
    std::unique_ptr<TListItem> going = std::move(items_[static_cast<std::size_t>(i)]);
    items_.erase(items_.begin() + i);
    owner_->ShowRows();
}

void TListItems::Clear() {
    if (owner_->owner_data_) {
        owner_->SetVirtualCount(0);
        return;
    }
    for (auto& item : items_)
        owner_->ItemGoing(item.get());
    std::vector<std::unique_ptr<TListItem>> going;
    // The vector is emptied first and the items die on return, so no half-cleared list can be seen
    // while they are destroyed.
    going.swap(items_);
    owner_->ShowRows();
}

// Compares addresses and never looks into the item. That lets the editing code ask whether an item
// is still there after a handler that may have deleted it. In owner-data mode items_ is empty and
// the result is -1.
int TListItems::IndexOf(const TListItem* item) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == item) return static_cast<int>(i);
    return -1;
}

void TListItems::BeginUpdate() {
    // Calls nest: each BeginUpdate needs its own EndUpdate, and rebuilding and sorting wait for
    // the last one.
    ++updating_;
}

void TListItems::EndUpdate() {
    // An EndUpdate without a BeginUpdate does nothing and cannot take the counter below 0. After
    // two BeginUpdates the first EndUpdate leaves 1 and returns here.
    if (updating_ == 0 || --updating_ > 0) return;
    // SortRows ends in ShowRows, so a sorted list is rebuilt once. An unsorted one is rebuilt only
    // when a rebuild was asked for in the meantime.
    if (owner_->SortType() != stNone)
        owner_->SortRows();
    else if (owner_->rows_dirty_)
        owner_->ShowRows();
}

// --- the list -----------------------------------------------------------------------------

TListView::TListView(TComponent* owner) : TWinControl(owner), columns_(this), items_(this) {
    width_ = 250;
    height_ = 150;
    SetColor(clWindow);
}

TListView::~TListView() {
    // The widget's signals reach this object's parts, which go before TWinControl's
    // destructor would take the widget away.
    pushing_ = true;
    DestroyWidgetTree();
    focused_ = nullptr;
    editing_ = nullptr;
}

void TListView::SetSmallImages(TCustomImageList* images) {
    if (ReplaceImageList(this, small_images_, images, images_link_,
                         TNotifyEvent(this, &TListView::ImagesChanged)))
        ImagesChanged(images);
}

// FillRow makes each row's icon from the image list, so a changed list means filling the rows
// again. An owner-data view is only repainted, because its model makes icons when asked.
void TListView::ImagesChanged(TObject*) {
    if (QTreeView* tree = ViewOf(widget_)) {
        tree->setIconSize(small_images_ ? QSize(small_images_->Width(), small_images_->Height())
                                        : QSize());
        rows_dirty_ = true;
        ShowRows();
    }
}

void TListView::Notification(TComponent* component, TOperation operation) {
    TWinControl::Notification(component, operation);
    // The image list is going away: the pointer is dropped first, so the rows are then filled
    // without images instead of reading a dying object.
    if (operation == opRemove && component == small_images_) {
        small_images_ = nullptr;
        ImagesChanged(nullptr);
    }
}

void TListView::SetReadOnly(bool on) {
    read_only_ = on;
    // Applies everything again because read-only lives in two places, the view's edit triggers and
    // the editable flag of each row.
    if (widget_) ApplyToWidget();
}

void TListView::SetMultiSelect(bool on) {
    multi_select_ = on;
    if (QTreeView* tree = ViewOf(widget_))
        tree->setSelectionMode(on ? QAbstractItemView::ExtendedSelection
                                  : QAbstractItemView::SingleSelection);
}

void TListView::SetSortType(TSortType type) {
    sort_type_ = type;
    // Choosing a sort sorts at once; stNone leaves the rows in the order they have.
    if (type != stNone) SortRows();
}

TListItem* TListView::Selected() const {
    if (owner_data_) {
        // Saves going through a long list when nothing is selected.
        if (virtual_selected_count_ == 0) return nullptr;
        for (int row = 0; row < virtual_count_; ++row)
            if (virtual_selected_[static_cast<std::size_t>(row)])
                return const_cast<TListView*>(this)->RowItem(row, false);
        return nullptr;
    }
    // With several rows selected this gives the top one, not the one selected last.
    for (const auto& item : items_.items_)
        if (item->selected_) return item.get();
    return nullptr;
}

TListItem* TListView::ItemFocused() {
    // Fills the shared slot again, so this fires OnData and changes what an earlier Item or
    // Selected result describes.
    if (owner_data_) return virtual_focused_ >= 0 ? RowItem(virtual_focused_, false) : nullptr;
    return focused_;
}

void TListView::SetItemFocused(TListItem* item) {
    if (owner_data_) {
        SetFocusedRow(item ? item->Index() : -1);
        return;
    }
    if (item == focused_) return;
    TListItem* old = focused_;
    focused_ = item;
    if (ListWidget* tree = TreeOf(widget_); tree && !Updating()) {
        // Moving the current item emits currentItemChanged; pushing_ keeps UserFocusChanged from
        // taking that as the user's doing. NoUpdate moves the focus without touching the
        // selection.
        pushing_ = true;
        const int i = item ? item->Index() : -1;
        if (i >= 0 && i < tree->topLevelItemCount())
            tree->setCurrentItem(tree->topLevelItem(i), 0, QItemSelectionModel::NoUpdate);
        else
            tree->setCurrentItem(nullptr, 0, QItemSelectionModel::NoUpdate);
        pushing_ = false;
    }
    if (OnChange) {
        // Both rows are told, the one that lost the focus first. focused_ already names the new
        // one, so Focused() answers correctly in either call.
        if (old) OnChange(this, old, ctState);
        if (item) OnChange(this, item, ctState);
    }
}

void TListView::SetOwnerData(bool on) {
    if (on == owner_data_) return;
    // CreateWidget picks the view class from owner_data_, so the mode cannot change under an
    // existing widget.
    if (widget_) throw EListError("Owner data is chosen before the list has a window");
    // Done before the flag changes: Clear acts by the current mode, and with owner_data_ already
    // on it would set the virtual count and leave the old items in place.
    items_.Clear();
    owner_data_ = on;
    virtual_count_ = 0;
    virtual_selected_.clear();
    virtual_selected_count_ = 0;
    virtual_focused_ = -1;
    virtual_paint_row_ = -1;
}

bool TListView::RowSelected(int row) const {
    if (row < 0 || row >= items_.Count()) return false;
    // virtual_selected_ has exactly virtual_count_ entries, so the range check above is enough for
    // the subscript.
    if (owner_data_) return virtual_selected_[static_cast<std::size_t>(row)] != 0;
    return items_.items_[static_cast<std::size_t>(row)]->selected_;
}

int TListView::FocusedRow() const {
    if (owner_data_) return virtual_focused_;
    return focused_ ? items_.IndexOf(focused_) : -1;
}

TListItem* TListView::RowItem(int row, bool for_widget) {
    if (!owner_data_)
        return row >= 0 && row < items_.Count() ? items_.items_[static_cast<std::size_t>(row)].get()
                                                : nullptr;
    if (row < 0 || row >= virtual_count_) return nullptr;
    // Two slots, so that painting a row while a handler holds an item from Item or Selected does
    // not overwrite that item.
    std::unique_ptr<TListItem>& slot = for_widget ? virtual_paint_item_ : virtual_item_;
    if (!slot) slot = std::make_unique<TListItem>(this);
    TListItem* item = slot.get();
    // The painted row is asked for once and reused until virtual_paint_row_ is set to -1, as is
    // done when the count, the columns or the data may have changed. The slot for code has no such
    // shortcut and is filled on every call.
    if (for_widget && virtual_paint_row_ == row) return item;
    // Filling never counts as a change of the row (RowChanged leaves owner-data rows alone).
    const bool was_filling = virtual_filling_;
    virtual_filling_ = true;
    item->virtual_index_ = row;
    // The fields are blanked directly, without the setters, so no event or sort follows. A handler
    // that sets only the caption then does not leave the previous row's sub-items or image behind.
    item->caption_ = AnsiString();
    item->sub_items_.Clear();
    item->data_ = nullptr;
    item->image_index_ = -1;
    // A copy taken at filling; virtual_selected_ holds the real state.
    item->selected_ = RowSelected(row);
    if (for_widget) {
        // Set before OnData runs, so if the widget asks for the same row meanwhile it gets the
        // item as it stands and does not enter OnData again.
        virtual_paint_row_ = row;
        qm::DispatchFrom(this, [&] {
            if (OnData) OnData(this, item);
        });
    } else if (OnData) {
        // Here program code is waiting for the item, so an exception from its OnData goes on to
        // it, once the filling flag has been put back.
        try {
            OnData(this, item);
        } catch (...) {
            virtual_filling_ = was_filling;
            throw;
        }
    }
    virtual_filling_ = was_filling;
    return item;
}

void TListView::FireSelected(TListItem* item, bool on) {
    // RowItem gives null for a row beyond the count, which happens when an earlier handler has
    // shortened the list.
    if (!item) return;
    if (OnSelectItem) OnSelectItem(this, item, on);
    if (OnChange) OnChange(this, item, ctState);
}

void TListView::SetRowSelected(int row, bool on) {
    // A row outside the list or already in that state is left alone, so repeated calls fire
    // nothing.
    if (row < 0 || row >= virtual_count_ || RowSelected(row) == on) return;
    // The row selected before is deselected by a call to this same method, so its events come
    // before those of the new row. The scan stops as soon as nothing is selected.
    if (on && !multi_select_)
        for (int other = 0; other < virtual_count_ && virtual_selected_count_ > 0; ++other)
            if (other != row && virtual_selected_[static_cast<std::size_t>(other)])
                SetRowSelected(other, false);
    // The list's flag and count change together, then Qt's selection, then the events fire: a
    // handler finds all three in agreement.
    virtual_selected_[static_cast<std::size_t>(row)] = on ? 1 : 0;
    virtual_selected_count_ += on ? 1 : -1;
    if (VirtualView* view = VirtualOf(widget_)) {
        pushing_ = true;
        view->selectionModel()->select(
            view->Model()->index(row, 0),
            (on ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                QItemSelectionModel::Rows);
        pushing_ = false;
    }
    FireSelected(RowItem(row, false), on);
}

void TListView::SetFocusedRow(int row) {
    // Every row outside the list means no focus, so virtual_focused_ is either -1 or a valid row.
    if (row < -1 || row >= virtual_count_) row = -1;
    if (row == virtual_focused_) return;
    virtual_focused_ = row;
    if (VirtualView* view = VirtualOf(widget_)) {
        pushing_ = true;
        view->selectionModel()->setCurrentIndex(
            row >= 0 ? view->Model()->index(row, 0) : QModelIndex(), QItemSelectionModel::NoUpdate);
        pushing_ = false;
    }
    if (row >= 0 && OnChange) OnChange(this, RowItem(row, false), ctState);
}

void TListView::SetVirtualCount(int count) {
    count = std::clamp(count, 0, kMaxOwnerDataRows);
    // The selected rows being cut are counted off before resize drops their flags. With rows 2 and
    // 8 of 10 selected, a count of 5 leaves one selected. No event is fired for them.
    for (int row = count; row < virtual_count_; ++row)
        if (virtual_selected_[static_cast<std::size_t>(row)]) --virtual_selected_count_;
    virtual_selected_.resize(static_cast<std::size_t>(count), 0);
    virtual_count_ = count;
    if (virtual_focused_ >= count) virtual_focused_ = -1;
    // Also wanted when the count stays the same, since setting it tells that the data behind the
    // rows may be different.
    virtual_paint_row_ = -1;
    if (VirtualView* view = VirtualOf(widget_)) {
        pushing_ = true;
        // The reset clears Qt's selection and current row, so the list's own state is pushed again
        // straight after it.
        view->Model()->Reset();
        PushVirtualState();
        pushing_ = false;
    }
}

// Qt's selection and current row from the list's own, one range per run of selected rows.
void TListView::PushVirtualState() {
    VirtualView* view = VirtualOf(widget_);
    if (!view) return;
    // Callers may already have pushing_ on; restoring it, instead of clearing it, keeps their
    // remaining steps protected.
    const bool was_pushing = pushing_;
    pushing_ = true;
    QItemSelection selection;
    VirtualModel* model = view->Model();
    for (int row = 0; row < virtual_count_ && virtual_selected_count_ > 0;) {
        if (!virtual_selected_[static_cast<std::size_t>(row)]) {
            ++row;
            continue;
        }
        // Extends the run as far as it goes: with rows 1, 2, 3 and 7 selected, the ranges are 1 to
        // 3 and 7 to 7. Qt then handles two ranges however many rows they cover.
        int last = row;
        while (last + 1 < virtual_count_ && virtual_selected_[static_cast<std::size_t>(last + 1)])
            ++last;
        selection.select(model->index(row, 0), model->index(last, 0));
        row = last + 1;
    }
    view->selectionModel()->select(selection,
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view->selectionModel()->setCurrentIndex(
        virtual_focused_ >= 0 ? model->index(virtual_focused_, 0) : QModelIndex(),
        QItemSelectionModel::NoUpdate);
    pushing_ = was_pushing;
}

TListItem* TListView::GetNextItem(TListItem* start, TSearchDirection direction,
                                  TItemStates states) {
    const int count = items_.Count();
    // The row number is read before anything is searched: in an owner-data list, start and the
    // result can be the same slot, as in a loop that passes each result back in.
    const int from = start ? start->Index() : -1;
    const int focused = FocusedRow();
    auto matches = [&](int row) {
        // Each state asked for has to hold, so isSelected with isFocused finds only a focused row
        // that is selected, and no states at all match any row.
        if ((states & isSelected) && !RowSelected(row)) return false;
        if ((states & isFocused) && row != focused) return false;
        return true;
    };
    if (direction == sdAbove || direction == sdLeft) {
        // Starts just above the given row, or at the last row without one: from row 5 it looks at
        // 4 down to 0.
        for (int row = (start ? from : count) - 1; row >= 0; --row)
            if (matches(row)) return RowItem(row, false);
        return nullptr;
    }
    // A shortcut for the usual loop over selected rows, which would otherwise go through a long
    // list to find none.
    if (states == isSelected && owner_data_ && virtual_selected_count_ == 0) return nullptr;
    // Starts just below the given row: after row 2 comes 3, and without a start from is -1 and the
    // search begins at row 0.
    for (int row = std::max(-1, from) + 1; row < count; ++row)
        if (matches(row)) return RowItem(row, false);
    return nullptr;
}

int TListView::SelCount() {
    if (owner_data_) return virtual_selected_count_;
    int count = 0;
    for (const auto& item : items_.items_)
        if (item->selected_) ++count;
    return count;
}

void TListView::ClearSelection() {
    if (owner_data_) {
        // Each row goes through SetRowSelected and fires its own events; the loop ends once the
        // last selected row is done, not at the end of the list.
        for (int row = 0; row < virtual_count_ && virtual_selected_count_ > 0; ++row)
            if (virtual_selected_[static_cast<std::size_t>(row)]) SetRowSelected(row, false);
        return;
    }
    for (const auto& item : items_.items_)
        if (item->selected_) item->SetSelected(false);
}

void TListView::UserSelectedRows(const std::vector<std::pair<int, int>>& on,
                                 const std::vector<std::pair<int, int>>& off, int acted_on) {
    // Changes the list pushed itself are in its flags already and have had their events; only the
    // user's are taken over here.
    if (pushing_ || !owner_data_) return;
    // Rows whose state changed, kept while few: a change of many rows is told once.
    constexpr std::size_t kToldOneByOne = 100;
    std::vector<int> changed;
    std::size_t changes = 0;
    auto take = [&](const std::vector<std::pair<int, int>>& ranges, bool state) {
        for (const auto& [first, last] : ranges)
            for (int row = std::max(0, first); row <= last && row < virtual_count_; ++row) {
                unsigned char& cell = virtual_selected_[static_cast<std::size_t>(row)];
                // Counts a row only when its flag really changes, so overlapping ranges or ranges
                // that repeat a known state neither upset the count nor report a row twice.
                if ((cell != 0) == state) continue;
                cell = state ? 1 : 0;
                virtual_selected_count_ += state ? 1 : -1;
                // Every change is counted but only the first 100 rows are noted, so selecting a
                // million rows does not build a list of a million.
                if (++changes <= kToldOneByOne) changed.push_back(row);
            }
    };
    // Off goes before on, so a row that appears in both ends up selected.
    take(off, false);
    take(on, true);
    if (changes == 0) return;
    if (changes > kToldOneByOne) {
        changed.clear();
        // One row stands for the whole change: the current row if there is one, else the first of
        // the ranges. Selecting all of 5000 rows with row 12 current tells of row 12 only. When on
        // is empty, the changes came from off, so off has a first range.
        changed.push_back(acted_on >= 0 && acted_on < virtual_count_ ? acted_on
                          : on.empty()                               ? off.front().first
                                                                     : on.front().first);
    }
    // Events start only after all flags are set, so a handler sees the finished selection. Each
    // takes the row's state at that moment, which an earlier handler may have changed.
    for (int row : changed)
        qm::DispatchFrom(this, [&] { FireSelected(RowItem(row, false), RowSelected(row)); });
}

void TListView::UserFocusedRow(int row) {
    if (pushing_ || !owner_data_) return;
    if (row < 0 || row >= virtual_count_) row = -1;
    if (row == virtual_focused_) return;
    // Only the list's record is set; Qt has already moved its current row, and pushing it back is
    // not needed.
    virtual_focused_ = row;
    if (row >= 0)
        qm::DispatchFrom(this, [&] {
            if (OnChange) OnChange(this, RowItem(row, false), ctState);
        });
}

bool TListView::CustomDrawCell(int row, int column, QStyleOptionViewItem* option) {
    if (!OnCustomDrawItem && !OnCustomDrawSubItem) return true;
    TListItem* item = RowItem(row, true);
    if (!item) return true;
    TCustomDrawState state = 0;
    if (option->state & QStyle::State_Selected) state |= cdsSelected;
    if (row == FocusedRow()) state |= cdsFocused;
    // Starts every cell from the list's font, so what a handler sets for one cell does not carry
    // over to the next.
    canvas_.Font()->Assign(Font());
    bool draw = true;
    qm::DispatchFrom(this, [&] {
        // This method runs once per cell, so in a list of three columns OnCustomDrawItem is called
        // three times for a row. The sub-item handler follows for columns above 0, unless the
        // first one refused the drawing.
        if (OnCustomDrawItem) OnCustomDrawItem(this, item, state, draw);
        if (draw && column > 0 && OnCustomDrawSubItem)
            OnCustomDrawSubItem(this, item, column, state, draw);
    });
    if (!draw) return false;
    // The handler's changes are read back from the canvas font; the metrics must be made anew with
    // it, as Qt lays out the text by them.
    option->font = canvas_.Font()->ToQFont();
    option->fontMetrics = QFontMetrics(option->font);
    // A selected cell keeps the highlight's text colour, whatever colour the handler gave the
    // font.
    if (!(state & cdsSelected))
        option->palette.setColor(QPalette::Text, qm::ToQColor(canvas_.Font()->Color()));
    return true;
}

int TListView::CompareRows(TListItem* a, TListItem* b) {
    if (OnCompare) {
        // A handler that sets nothing leaves 0, meaning equal, and the stable sort then keeps the
        // rows as they were.
        int result = 0;
        OnCompare(this, a, b, 0, result);
        return result;
    }
    return CompareFolded(a->caption_, b->caption_);
}

void TListView::SortRows() {
    if (owner_data_) return;
    if (Updating()) {
        // Nothing is sorted during an update; EndUpdate sorts if a sort type is set, and otherwise
        // shows the rows because of this flag.
        rows_dirty_ = true;
        return;
    }
    // A stable merge: rows that compare equal keep their order, and a comparison that is not
    // a consistent order cannot make the sort run outside the rows.
    std::stable_sort(
        items_.items_.begin(), items_.items_.end(),
        [this](const std::unique_ptr<TListItem>& a, const std::unique_ptr<TListItem>& b) {
            // Only the owning pointers move in the sort, so focused_, editing_ and pointers held
            // by callers still name the same items.
            return CompareRows(a.get(), b.get()) < 0;
        });
    ShowRows();
}

bool TListView::AlphaSort() {
    SortRows();
    return true;
}

bool TListView::SetColumnOrder(const int* order, int count) {
    // The order has to name every column, so its length must equal their number.
    if (!order || count != columns_.Count()) return false;
    std::vector<int> seen(static_cast<std::size_t>(count), 0);
    for (int i = 0; i < count; ++i) {
        // Accepts only a permutation: with three columns, {0, 2, 2} fails at the second 2, whose
        // count is already 1. order_ is not touched until all entries have passed.
        if (order[i] < 0 || order[i] >= count || seen[static_cast<std::size_t>(order[i])]++)
            return false;
    }
    order_.assign(order, order + count);
    ShowColumns();
    return true;
}

void TListView::ShowColumns() {
    QTreeView* view = ViewOf(widget_);
    if (!view) return;
    // Resizing and moving sections emits the signals a user's drag does. Without this,
    // UserMovedColumn would copy the half-finished order over order_ while the loop below still
    // reads it.
    pushing_ = true;
    const int n = columns_.Count();
    if (VirtualView* rows = VirtualOf(widget_)) {
        virtual_paint_row_ = -1;
        rows->Model()->Reset();
        PushVirtualState();
    } else if (ListWidget* tree = TreeOf(widget_)) {
        tree->setColumnCount(std::max(1, n));
        QStringList labels;
        for (int i = 0; i < n; ++i)
            labels << qm::ToQString(columns_.Items(i)->Caption());
        // Without a label of its own the widget would show its default header text, the column's
        // number.
        if (n == 0) labels << QString();
        tree->setHeaderLabels(labels);
    }
    QHeaderView* header = view->header();
    for (int i = 0; i < n; ++i)
        header->resizeSection(i, columns_.Items(i)->Width());
    // Places are settled from the left, and a section only comes from further right, so finished
    // places stay put. For the order {2, 0, 1} over sections 0, 1, 2, column 2 moves from place 2
    // to 0, and the others are then right.
    for (int place = 0; place < static_cast<int>(order_.size()); ++place) {
        const int from = header->visualIndex(order_[static_cast<std::size_t>(place)]);
        if (from != place && from >= 0) header->moveSection(from, place);
    }
    pushing_ = false;
}

namespace {

void FillRow(QTreeWidgetItem* row, TListItem* item, int columns, bool editable,
             TCustomImageList* images) {
    row->setText(0, qm::ToQString(item->Caption()));
    row->setIcon(0, images ? qm::ImageListIcon(images->Handle(), item->ImageIndex()) : QIcon());
    TStrings* subs = item->SubItems();
    // Cells without a sub-item are set to an empty text, because the row may be refilled after its
    // sub-items became fewer.
    for (int c = 1; c < columns; ++c)
        row->setText(c, c - 1 < subs->Count() ? qm::ToQString(subs->Get(c - 1)) : QString());
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Qt opens no editor on an item without this flag, so a read-only list is closed to editItem
    // as well as to clicks.
    if (editable) flags |= Qt::ItemIsEditable;
    row->setFlags(flags);
}

} // namespace

void TListView::ShowRows() {
    // The owner-data view keeps no rows to rebuild: forgetting the filled row and repainting makes
    // it ask OnData again.
    if (VirtualView* view = VirtualOf(widget_)) {
        rows_dirty_ = false;
        virtual_paint_row_ = -1;
        view->viewport()->update();
        return;
    }
    ListWidget* tree = TreeOf(widget_);
    // Rebuilding under an open editor would take its row away while Qt still holds it: the
    // rows are shown again once the editor has closed.
    if (!tree || Updating() || editing_) {
        rows_dirty_ = true;
        return;
    }
    rows_dirty_ = false;
    // Clearing and filling the widget emits selection and focus signals, which would otherwise
    // wipe the state about to be restored from the list.
    pushing_ = true;
    tree->clear();
    QList<QTreeWidgetItem*> rows;
    rows.reserve(items_.Count());
    const int columns = std::max(1, columns_.Count());
    QTreeWidgetItem* current = nullptr;
    for (const auto& item : items_.items_) {
        auto* row = new QTreeWidgetItem;
        FillRow(row, item.get(), columns, !read_only_, small_images_);
        rows << row;
        if (item.get() == focused_) current = row;
    }
    // All rows go in with one call, so the view lays them out once; the tree owns them from here,
    // and clear deletes them at the next rebuild.
    tree->addTopLevelItems(rows);
    // Selection and current row come after the insertion, since an item outside a tree has no
    // selection to change.
    for (int i = 0; i < rows.size(); ++i)
        if (items_.items_[static_cast<std::size_t>(i)]->selected_) rows[i]->setSelected(true);
    if (current) tree->setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
    pushing_ = false;
}

void TListView::RowChanged(TListItem* item, TItemChange change) {
    if (owner_data_) return;
    ListWidget* tree = TreeOf(widget_);
    // While a rebuild is pending, widget row i need not be item i, so writing to it could change
    // another item's row.
    if (tree && !Updating() && !rows_dirty_) {
        const int i = item->Index();
        if (i >= 0 && i < tree->topLevelItemCount()) {
            pushing_ = true;
            QTreeWidgetItem* row = tree->topLevelItem(i);
            if (change == ctState)
                row->setSelected(item->selected_);
            else
                FillRow(row, item, std::max(1, columns_.Count()), !read_only_, small_images_);
            pushing_ = false;
        }
    }
    // Fired whether or not there is a widget, so code that fills a list before it is shown gets
    // its events too.
    if (OnChange) OnChange(this, item, change);
}

void TListView::ItemGoing(TListItem* item) {
    if (item == focused_) focused_ = nullptr;
    if (item == editing_) {
        // Closes the editor without committing, as the item is about to go. This runs
        // EditorClosed, which clears editing_; the assignment below covers the case without an
        // editor.
        if (editor_ && TreeOf(widget_))
            TreeOf(widget_)->Finish(static_cast<QWidget*>(editor_), false);
        editing_ = nullptr;
    }
}

TListItem* TListView::GetItemAt(int x, int y) {
    if (VirtualView* view = VirtualOf(widget_)) {
        // The position is relative to the whole list, header included, while Qt looks rows up in
        // the viewport. Below a header 24 pixels high, y = 10 maps to -14 and finds no row.
        const QPoint at = view->viewport()->mapFrom(view, QPoint(x, y));
        if (!view->viewport()->rect().contains(at)) return nullptr;
        const QModelIndex index = view->indexAt(at);
        return index.isValid() ? RowItem(index.row(), false) : nullptr;
    }
    ListWidget* tree = TreeOf(widget_);
    if (!tree) return nullptr;
    const QPoint at = tree->viewport()->mapFrom(tree, QPoint(x, y));
    if (!tree->viewport()->rect().contains(at)) return nullptr;
    QTreeWidgetItem* row = tree->itemAt(at);
    if (!row) return nullptr;
    const int i = tree->indexOfTopLevelItem(row);
    return i >= 0 && i < items_.Count() ? items_.Item(i) : nullptr;
}

bool TListView::SubItemRect(int row, int column, TRect& rect) {
    if (VirtualView* view = VirtualOf(widget_)) {
        if (row < 0 || row >= virtual_count_ || column < 0 ||
            column >= std::max(1, columns_.Count()))
            return false;
        QRect r = view->visualRect(view->Model()->index(row, column));
        if (!r.isValid()) return false;
        // Column 0 gives the whole row, as the API does.
        if (column == 0)
            r = QRect(-view->header()->offset(), r.top(), view->header()->length(), r.height());
        // Back from the viewport to the list's client area, the reverse of the mapping in
        // GetItemAt.
        const QPoint origin = view->viewport()->mapTo(view, r.topLeft());
        // Right and bottom are built from width and height because TRect ends just past the last
        // pixel, while QRect's right() is the last pixel itself.
        rect = TRect(origin.x(), origin.y(), origin.x() + r.width(), origin.y() + r.height());
        return true;
    }
    ListWidget* tree = TreeOf(widget_);
    // With a rebuild pending there is no dependable place for a row, so the caller gets false and
    // rect stays as it was.
    if (!tree || rows_dirty_ || row < 0 || row >= tree->topLevelItemCount() || column < 0 ||
        column >= std::max(1, columns_.Count()))
        return false;
    QTreeWidgetItem* item = tree->topLevelItem(row);
    QRect r = column == 0 ? tree->visualItemRect(item)
                          : tree->visualRect(tree->model()->index(row, column));
    if (!r.isValid()) return false;
    const QPoint origin = tree->viewport()->mapTo(tree, r.topLeft());
    rect = TRect(origin.x(), origin.y(), origin.x() + r.width(), origin.y() + r.height());
    return true;
}

TRect TListView::HeaderRect() {
    QTreeView* tree = ViewOf(widget_);
    if (!tree) return TRect(0, 0, 0, 0);
    // The header is a direct child of the view, so its geometry is already in the list's client
    // coordinates and needs no mapping.
    const QRect r = tree->header()->geometry();
    return TRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
}

void TListView::InvalidateHeader() {
    if (QTreeView* tree = ViewOf(widget_)) tree->header()->viewport()->update();
}

void TListView::UpdateItems(int first, int last) {
    if (VirtualView* view = VirtualOf(widget_)) {
        // The filled row may be among the changed ones; kept, it would be painted with its old
        // texts.
        virtual_paint_row_ = -1;
        view->Model()->RowsChanged(std::max(0, first), std::min(last, virtual_count_ - 1));
        view->viewport()->update();
        return;
    }
    if (ListWidget* tree = TreeOf(widget_)) tree->viewport()->update();
}

void TListView::StartEdit(TListItem* item) {
    ListWidget* tree = TreeOf(widget_);
    if (!tree || read_only_ || editing_ || rows_dirty_) return;
    const int i = item->Index();
    if (i < 0 || i >= tree->topLevelItemCount()) return;
    // Qt answers by calling the delegate's createEditor, which runs EditorCreated and with it
    // OnEditing; the edit may therefore be refused before this call returns.
    tree->editItem(tree->topLevelItem(i), 0);
}

void TListView::EditorCreated(void* editor, int row) {
    ListWidget* tree = TreeOf(widget_);
    if (!tree || editing_ || rows_dirty_ || row < 0 || row >= items_.Count()) return;
    TListItem* item = items_.Item(row);
    bool allow = true;
    // The editor is there while OnEditing runs, so that the handler may place it and give it
    // a text.
    editor_ = editor;
    editor_pinned_ = false;
    // A handler that did not run to its end counts as a refusal, like allow set to false.
    const bool ran = qm::DispatchFrom(this, [&] {
        if (OnEditing) OnEditing(this, item, allow);
    });
    // The handler may also have deleted the item, so its address is looked up before it is used
    // again. The editor pointer must be dropped here, because createEditor deletes the widget
    // next.
    if (!ran || !allow || items_.IndexOf(item) < 0) {
        editor_ = nullptr;
        editor_pinned_ = false;
        return;
    }
    // From here until EditorClosed, ShowRows puts rebuilds off.
    editing_ = item;
    qm::DispatchFrom(this, [&] { EditStarted(item); });
}

void TListView::EditorCommitted(const AnsiString& text) {
    TListItem* item = editing_;
    if (!item) return;
    // A copy that OnEdited may change: what it leaves in s becomes the caption.
    AnsiString s = text;
    qm::DispatchFrom(this, [&] {
        if (OnEdited) OnEdited(this, item, s);
        // Skipped if the handler deleted the item. SetCaption may sort the list, but with editing_
        // still set the widget's rebuild waits until the editor has closed.
        if (items_.IndexOf(item) >= 0) item->SetCaption(s);
    });
}

void TListView::EditorClosed() {
    TListItem* item = editing_;
    // Cleared before anything else, so that the rebuild below is no longer held back and EditEnded
    // finds the list without an edit.
    editing_ = nullptr;
    editor_ = nullptr;
    editor_pinned_ = false;
    // This runs inside Qt's closing of the editor, where clearing the rows would remove what Qt is
    // still using. The rebuild is queued for the event loop instead, with the tree as its context,
    // so it is dropped if the tree is destroyed first.
    if (rows_dirty_)
        if (ListWidget* tree = TreeOf(widget_))
            QMetaObject::invokeMethod(
                tree, [this] { ShowRows(); }, Qt::QueuedConnection);
    // OnEdited may have deleted the item, and then there is nobody to tell that the edit ended.
    if (item && items_.IndexOf(item) >= 0) qm::DispatchFrom(this, [&] { EditEnded(item); });
}

AnsiString TListView::EditorText() const {
    if (auto* line = qobject_cast<QLineEdit*>(static_cast<QWidget*>(editor_)))
        return qm::FromQString(line->text());
    return AnsiString();
}

void TListView::SetEditorText(const AnsiString& text) {
    if (auto* line = qobject_cast<QLineEdit*>(static_cast<QWidget*>(editor_)))
        line->setText(qm::ToQString(text));
}

void TListView::FinishEditing(bool accept) {
    ListWidget* tree = TreeOf(widget_);
    if (!tree || !editor_) return;
    // With accept the text goes through OnEdited into the caption; without it the typed text is
    // dropped. Either way EditorClosed follows.
    tree->Finish(static_cast<QWidget*>(editor_), accept);
}

bool TListView::PlaceEditor(const TRect& bounds) {
    ListWidget* tree = TreeOf(widget_);
    auto* editor = static_cast<QWidget*>(editor_);
    if (!tree || !editor) return false;
    // bounds is in the list's client coordinates, but the editor is a child of the viewport, which
    // starts below the header.
    const QPoint at = tree->viewport()->mapFrom(tree, QPoint(bounds.Left, bounds.Top));
    editor->setGeometry(at.x(), at.y(), std::max(0, bounds.Right - bounds.Left),
                        std::max(0, bounds.Bottom - bounds.Top));
    // From now on the delegate's updateEditorGeometry leaves the editor where it is; the pin ends
    // with the edit.
    editor_pinned_ = true;
    return true;
}

TRect TListView::EditorBounds() const {
    ListWidget* tree = TreeOf(widget_);
    auto* editor = static_cast<QWidget*>(editor_);
    if (!tree || !editor) return TRect(0, 0, 0, 0);
    const QRect r = editor->geometry();
    // Undoes the mapping of PlaceEditor, so bounds given there come back unchanged here.
    const QPoint at = tree->viewport()->mapTo(tree, r.topLeft());
    return TRect(at.x(), at.y(), at.x() + r.width(), at.y() + r.height());
}

void TListView::SetOwnerDraw(bool on) {
    owner_draw_ = on;
    if (QTreeView* tree = ViewOf(widget_)) tree->viewport()->update();
}

// --- custom drawing ------------------------------------------------------------------------

namespace {

// Runs draw with a canvas over the painter whose coordinates are the list's client area:
// the painter paints a child widget (the rows' viewport, the header) whose origin lies at
// offset in the list.
template <class Draw> void WithClientCanvas(QPainter* painter, QPoint offset, Draw draw) {
    painter->save();
    // With the viewport 24 pixels below the list's top, drawing at client y = 24 lands on the
    // painter's row 0, so handlers can use the same coordinates as SubItemRect and HeaderRect.
    painter->translate(-offset);
    qm::PainterTarget target(painter);
    HDC dc = qm::NewTargetDC(&target);
    {
        TCanvas canvas;
        canvas.SetHandle(dc);
        draw(canvas, dc);
        // The canvas lets go of the DC before FreeDC ends it, and the painter gets back the state
        // saved above.
        canvas.SetHandle(nullptr);
    }
    qm::FreeDC(dc);
    painter->restore();
}

} // namespace

void TListView::PaintRowsBackground(QPainter* painter) {
    QTreeView* tree = ViewOf(widget_);
    if (!tree) return;
    const QPoint offset = tree->viewport()->mapTo(tree, QPoint(0, 0));
    bool erased = false;
    WithClientCanvas(painter, offset, [&](TCanvas&, HDC dc) {
        // Sent through WndProc, so an override or message handler may paint the background itself;
        // a result other than 0 means it did.
        TMessage erase{WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0, 0};
        qm::DispatchFrom(this, [&] { WndProc(erase); });
        erased = erase.Result != 0;
    });
    // Nobody erased, so the list's colour fills the rows' area. The painter is back in viewport
    // coordinates by now, hence the viewport's own rectangle.
    if (!erased) painter->fillRect(tree->viewport()->rect(), qm::ToQColor(Color()));
}

bool TListView::PaintCell(QPainter* painter, int row, int column, const QRect& rect) {
    QTreeView* tree = ViewOf(widget_);
    // With a rebuild pending, the widget's row number may stand for another item; Qt then draws
    // the cell from the texts it holds.
    if (!tree || rows_dirty_ || row < 0 || row >= items_.Count()) return false;
    const QPoint offset = tree->viewport()->mapTo(tree, QPoint(0, 0));
    const TRect cell(rect.left() + offset.x(), rect.top() + offset.y(),
                     rect.left() + offset.x() + rect.width(),
                     rect.top() + offset.y() + rect.height());
    bool drawn = false;
    WithClientCanvas(painter, offset, [&](TCanvas& canvas, HDC) {
        qm::DispatchFrom(this, [&] { drawn = DrawCell(&canvas, row, column, cell); });
    });
    return drawn;
}

bool TListView::PaintRow(QPainter* painter, int row) {
    QTreeView* tree = ViewOf(widget_);
    // Owner drawing needs both the switch and a handler; otherwise false lets Qt draw the row in
    // the standard look.
    if (!owner_draw_ || !OnDrawItem || !tree || rows_dirty_ || row < 0 || row >= items_.Count())
        return false;
    TRect bounds;
    // Column 0 stands for the whole row, so the handler gets one rectangle across all columns,
    // already in client coordinates.
    if (!SubItemRect(row, 0, bounds)) return false;
    TListItem* item = RowItem(row, true);
    TOwnerDrawState state = 0;
    if (RowSelected(row)) state |= odSelected;
    if (row == FocusedRow()) state |= odFocused;
    const QPoint offset = tree->viewport()->mapTo(tree, QPoint(0, 0));
    WithClientCanvas(painter, offset, [&](TCanvas&, HDC dc) {
        // The list's own canvas is pointed at the painter for the length of the call and released
        // after it, since the DC is freed when this lambda returns.
        canvas_.SetHandle(dc);
        canvas_.Font()->Assign(Font());
        canvas_.Brush()->SetStyle(bsSolid);
        // Prepares brush and font as for a standard row, so a handler that only fills and writes
        // text gets the highlight on selected rows.
        canvas_.Brush()->SetColor((state & odSelected) ? clHighlight : Color());
        if (state & odSelected) canvas_.Font()->SetColor(clHighlightText);
        qm::DispatchFrom(this, [&] { OnDrawItem(this, item, bounds, state); });
        canvas_.SetHandle(nullptr);
    });
    return true;
}

bool TListView::PaintHeaderSection(QPainter* painter, const QRect& rect, int column, bool pressed) {
    QTreeView* tree = ViewOf(widget_);
    // A list without columns still has one section in the widget; it has no TListColumn, so Qt
    // draws it.
    if (!tree || column < 0 || column >= columns_.Count()) return false;
    const QPoint offset = tree->header()->viewport()->mapTo(tree, QPoint(0, 0));
    const TRect section(rect.left() + offset.x(), rect.top() + offset.y(),
                        rect.left() + offset.x() + rect.width(),
                        rect.top() + offset.y() + rect.height());
    bool drawn = false;
    WithClientCanvas(painter, offset, [&](TCanvas& canvas, HDC) {
        qm::DispatchFrom(this,
                         [&] { drawn = DrawHeaderSection(&canvas, section, column, pressed); });
    });
    return drawn;
}

// The default for subclasses to override: false means nothing was drawn and Qt paints the section.
// DrawCell works the same way for cells.
bool TListView::DrawHeaderSection(TCanvas*, const TRect&, int, bool) {
    return false;
}

bool TListView::DrawCell(TCanvas*, int, int, const TRect&) {
    return false;
}

void TListView::EditStarted(TListItem*) {}

void TListView::EditEnded(TListItem*) {}

void TListView::ColumnClick(int column) {
    if (OnColumnClick && column >= 0 && column < columns_.Count())
        OnColumnClick(this, columns_.Items(column));
}

void TListView::UserSelectionChanged() {
    ListWidget* tree = TreeOf(widget_);
    if (!tree || pushing_ || rows_dirty_) return;
    // Qt's signal does not say which rows changed, so every row's state is compared with the
    // item's.
    const int n = std::min(items_.Count(), tree->topLevelItemCount());
    for (int i = 0; i < n; ++i) {
        TListItem* item = items_.Item(i);
        const bool on = tree->topLevelItem(i)->isSelected();
        if (on == item->selected_) continue;
        // Set directly and not through SetSelected, which would push the state back to the widget
        // and fire the events a second time.
        item->selected_ = on;
        qm::DispatchFrom(this, [&] {
            if (OnChange) OnChange(this, item, ctState);
            if (OnSelectItem) OnSelectItem(this, item, on);
        });
    }
}

void TListView::UserFocusChanged() {
    ListWidget* tree = TreeOf(widget_);
    if (!tree || pushing_ || rows_dirty_) return;
    // Without a current item the lookup gives -1 and the focus becomes null.
    const int i = tree->indexOfTopLevelItem(tree->currentItem());
    TListItem* item = i >= 0 && i < items_.Count() ? items_.Item(i) : nullptr;
    if (item == focused_) return;
    focused_ = item;
    qm::DispatchFrom(this, [&] {
        // Only the row that gained the focus is told here, whereas SetItemFocused also tells the
        // one that lost it.
        if (OnChange && item) OnChange(this, item, ctState);
    });
}

void TListView::UserMovedColumn() {
    QTreeView* tree = ViewOf(widget_);
    if (!tree || pushing_) return;
    QHeaderView* header = tree->header();
    // One move shifts all the sections in between, so the whole order is read again: dragging
    // column 0 of three to the end gives {1, 2, 0}.
    for (int place = 0; place < static_cast<int>(order_.size()); ++place)
        order_[static_cast<std::size_t>(place)] = header->logicalIndex(place);
}

void TListView::UserSizedColumn(int column, int width) {
    if (pushing_ || column < 0 || column >= columns_.Count()) return;
    // The width is noted without SetWidth, whose ShowColumns would work on the header in the
    // middle of the user's drag.
    columns_.Items(column)->width_ = width;
}

void TListView::UserRightClickedColumn(int column, TPoint point) {
    if (!OnColumnRightClick) return;
    // A press right of the last section has no column (index -1); the handler is still called,
    // with null.
    TListColumn* item = column >= 0 && column < columns_.Count() ? columns_.Items(column) : nullptr;
    qm::DispatchFrom(this, [&] { OnColumnRightClick(this, item, point); });
}

void TListView::UserClickedColumn(int column) {
    qm::DispatchFrom(this, [&] { ColumnClick(column); });
}

QWidget* TListView::CreateWidget(QWidget* parent_widget) {
    if (owner_data_) {
        auto* view = new VirtualView(this, parent_widget);
        // The list's header replaces the default one before any signal is connected; the
        // connections below would otherwise belong to a header that is gone.
        view->setHeader(new ListHeader(this, view));
        // PaintRowsBackground fills the area, so Qt need not fill it beforehand.
        view->viewport()->setAutoFillBackground(false);
        view->setRootIsDecorated(false);
        view->setItemsExpandable(false);
        // Qt then measures the first row alone. With rows of differing height it would have to ask
        // OnData for every row just to lay out the view.
        view->setUniformRowHeights(true);
        view->setSortingEnabled(false);
        view->setAllColumnsShowFocus(true);
        view->setItemDelegate(new ListDelegate(this, view));
        QHeaderView* header = view->header();
        header->setSectionsMovable(true);
        header->setSectionsClickable(true);
        // A stretched last section would change its width with the view, and UserSizedColumn would
        // record that as the column's width.
        header->setStretchLastSection(false);
        // The selection arrives as ranges, passed on as pairs of first and last row, both
        // included. The current row goes with them as the one to name when too many rows changed
        // to tell each.
        QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged,
                         [this, view](const QItemSelection& on, const QItemSelection& off) {
                             std::vector<std::pair<int, int>> rows_on, rows_off;
                             for (const QItemSelectionRange& range : on)
                                 rows_on.emplace_back(range.top(), range.bottom());
                             for (const QItemSelectionRange& range : off)
                                 rows_off.emplace_back(range.top(), range.bottom());
                             UserSelectedRows(rows_on, rows_off, view->currentIndex().row());
                         });
        QObject::connect(view->selectionModel(), &QItemSelectionModel::currentChanged,
                         [this](const QModelIndex& current, const QModelIndex&) {
                             UserFocusedRow(current.isValid() ? current.row() : -1);
                         });
        QObject::connect(header, &QHeaderView::sectionMoved,
                         [this](int, int, int) { UserMovedColumn(); });
        QObject::connect(header, &QHeaderView::sectionResized,
                         [this](int column, int, int width) { UserSizedColumn(column, width); });
        QObject::connect(header, &QHeaderView::sectionClicked,
                         [this](int column) { UserClickedColumn(column); });
        return view;
    }
    auto* tree = new ListWidget(this, parent_widget);
    tree->setHeader(new ListHeader(this, tree));
    tree->viewport()->setAutoFillBackground(false);
    tree->setRootIsDecorated(false);
    tree->setItemsExpandable(false);
    tree->setUniformRowHeights(true);
    // Sorting is the list's business: if the widget reordered its rows, row i would no longer be
    // items_[i].
    tree->setSortingEnabled(false);
    tree->setAllColumnsShowFocus(true);
    tree->setItemDelegate(new ListDelegate(this, tree));
    QHeaderView* header = tree->header();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setStretchLastSection(false);
    // This signal and the ones below also fire when the list itself changes the widget; the
    // methods they call return at once while pushing_ is set.
    QObject::connect(tree, &QTreeWidget::itemSelectionChanged, [this] { UserSelectionChanged(); });
    QObject::connect(tree, &QTreeWidget::currentItemChanged,
                     [this](QTreeWidgetItem*, QTreeWidgetItem*) { UserFocusChanged(); });
    QObject::connect(header, &QHeaderView::sectionMoved,
                     [this](int, int, int) { UserMovedColumn(); });
    QObject::connect(header, &QHeaderView::sectionResized,
                     [this](int column, int, int width) { UserSizedColumn(column, width); });
    QObject::connect(header, &QHeaderView::sectionClicked,
                     [this](int column) { UserClickedColumn(column); });
    return tree;
}

void TListView::ApplyToWidget() {
    TWinControl::ApplyToWidget();
    QTreeView* tree = ViewOf(widget_);
    tree->setSelectionMode(multi_select_ ? QAbstractItemView::ExtendedSelection
                                         : QAbstractItemView::SingleSelection);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The rows of an owner-data list are not edited in place (their texts are OnData's).
    tree->setEditTriggers(read_only_ || owner_data_ ? QAbstractItemView::NoEditTriggers
                                                    : QAbstractItemView::SelectedClicked |
                                                          QAbstractItemView::EditKeyPressed);
    // Columns come before rows, because the rows fill one cell for each column.
    ShowColumns();
    tree->setIconSize(small_images_ ? QSize(small_images_->Width(), small_images_->Height())
                                    : QSize());
    rows_dirty_ = true;
    ShowRows();
}

void TListView::SaveFromWidget() {
    // The editor goes with the widget.
    editing_ = nullptr;
    editor_ = nullptr;
    editor_pinned_ = false;
}
