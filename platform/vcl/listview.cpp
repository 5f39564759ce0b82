// TListView over a QTreeWidget without a tree (see listview.h). The list's own columns and
// rows are the truth; the widget is rebuilt from them (ShowRows, ShowColumns) or changed row
// by row, and what the user does in it is taken back through its signals. While the list
// changes its widget (pushing_), the widget's signals are its own doing and are ignored.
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
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include <algorithm>

#include "platform/vcl/gdi_private.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/qtbridge_private.h"
#include "platform/win/imagelist_private.h"

namespace {

int ListIndexCheck(int i, int count) {
    if (i < 0 || i >= count)
        throw EListError(AnsiString::Format("List index out of bounds (%d)", i));
    return i;
}

// Byte comparison with ASCII letters folded, the default order of captions.
int CompareFolded(const AnsiString& a, const AnsiString& b) {
    const int n = std::min(a.Length(), b.Length());
    const char* x = a.c_str();
    const char* y = b.c_str();
    for (int i = 0; i < n; ++i) {
        int cx = static_cast<unsigned char>(x[i]);
        int cy = static_cast<unsigned char>(y[i]);
        if (cx >= 'A' && cx <= 'Z') cx += 32;
        if (cy >= 'A' && cy <= 'Z') cy += 32;
        if (cx != cy) return cx < cy ? -1 : 1;
    }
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
        QStyledItemDelegate::updateEditorGeometry(editor, option, index);
        list_->EditorCreated(editor, index.row());
        if (!list_->IsEditing()) {
            delete editor;
            return nullptr;
        }
        return editor;
    }
    // The editor keeps what it holds (what the user typed) when the row's texts change.
    void setEditorData(QWidget*, const QModelIndex&) const override {}
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override {
        if (!list_->EditorPinned())
            QStyledItemDelegate::updateEditorGeometry(editor, option, index);
    }
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex&) const override {
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            list_->EditorCommitted(qm::FromQString(line->text()));
    }
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
        list_->EditorClosed();
        QStyledItemDelegate::destroyEditor(editor, index);
    }
    // Every row is as high as the images at least, also one without an image (the rows have
    // one height, taken from the first row).
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (TCustomImageList* images = list_->SmallImages())
            size.setHeight(std::max(size.height(), images->Height()));
        return size;
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        if (!list_->PaintCell(painter, index.row(), index.column(), option.rect))
            QStyledItemDelegate::paint(painter, option, index);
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
        if (last < 0 || isSectionHidden(last)) return;
        QPainter painter(viewport());
        const QRect rect(sectionViewportPosition(last), 0, sectionSize(last), height());
        list_->PaintHeaderSection(&painter, rect, last, last == pressed_);
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) pressed_ = logicalIndexAt(event->pos());
        QHeaderView::mousePressEvent(event);
        viewport()->update();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        pressed_ = -1;
        QHeaderView::mouseReleaseEvent(event);
        viewport()->update();
    }

  private:
    TListView* list_;
    int pressed_ = -1;
};

class ListWidget : public QTreeWidget {
  public:
    ListWidget(TListView* list, QWidget* parent) : QTreeWidget(parent), list_(list) {}
    void Finish(QWidget* editor, bool accept) {
        if (accept) commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }

  protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override {
        if (!list_->PaintRow(painter, index.row())) QTreeWidget::drawRow(painter, option, index);
    }
    // The rows' background is the list's erase (WM_ERASEBKGND), under the rows Qt draws.
    void paintEvent(QPaintEvent* event) override {
        {
            QPainter painter(viewport());
            list_->PaintRowsBackground(&painter);
        }
        QTreeWidget::paintEvent(event);
    }

  private:
    TListView* list_;
};

ListWidget* TreeOf(QWidget* widget) {
    return dynamic_cast<ListWidget*>(widget);
}

} // namespace

// --- columns ------------------------------------------------------------------------------

void TListColumn::SetCaption(const AnsiString& caption) {
    caption_ = caption;
    owner_->ShowColumns();
}

void TListColumn::SetWidth(int width) {
    width_ = std::max(0, width);
    owner_->ShowColumns();
}

int TListColumn::Index() const {
    const auto& all = owner_->Columns()->columns_;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].get() == this) return static_cast<int>(i);
    return -1;
}

TListColumn* TListColumns::Add() {
    columns_.push_back(std::make_unique<TListColumn>(owner_));
    owner_->order_.push_back(static_cast<int>(columns_.size()) - 1);
    owner_->ShowColumns();
    owner_->ShowRows();
    return columns_.back().get();
}

TListColumn* TListColumns::Items(int i) const {
    return columns_[static_cast<std::size_t>(ListIndexCheck(i, Count()))].get();
}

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
    if (caption == caption_) return;
    caption_ = caption;
    owner_->RowChanged(this, ctText);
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
    if (on == selected_) return;
    if (on && !owner_->MultiSelect())
        for (auto& other : owner_->Items()->items_)
            if (other.get() != this && other->selected_) other->SetSelected(false);
    selected_ = on;
    owner_->RowChanged(this, ctState);
}

bool TListItem::Focused() const {
    return owner_->ItemFocused() == this;
}

void TListItem::SetFocused(bool on) {
    if (on)
        owner_->SetItemFocused(this);
    else if (Focused())
        owner_->SetItemFocused(nullptr);
}

int TListItem::Index() const {
    return owner_->Items()->IndexOf(this);
}

void TListItem::Delete() {
    owner_->Items()->Delete(Index());
}

void TListItem::MakeVisible(bool) {
    if (ListWidget* tree = TreeOf(owner_->Widget())) {
        const int i = Index();
        if (i >= 0 && i < tree->topLevelItemCount()) tree->scrollToItem(tree->topLevelItem(i));
    }
}

void TListItem::EditCaption() {
    owner_->StartEdit(this);
}

TListItem* TListItems::Add() {
    items_.push_back(std::make_unique<TListItem>(owner_));
    TListItem* item = items_.back().get();
    owner_->ShowRows();
    return item;
}

TListItem* TListItems::Item(int i) const {
    return items_[static_cast<std::size_t>(ListIndexCheck(i, Count()))].get();
}

void TListItems::Delete(int i) {
    ListIndexCheck(i, Count());
    TListItem* item = items_[static_cast<std::size_t>(i)].get();
    owner_->ItemGoing(item);
    std::unique_ptr<TListItem> going = std::move(items_[static_cast<std::size_t>(i)]);
    items_.erase(items_.begin() + i);
    owner_->ShowRows();
}

void TListItems::Clear() {
    for (auto& item : items_)
        owner_->ItemGoing(item.get());
    std::vector<std::unique_ptr<TListItem>> going;
    going.swap(items_);
    owner_->ShowRows();
}

int TListItems::IndexOf(const TListItem* item) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == item) return static_cast<int>(i);
    return -1;
}

void TListItems::BeginUpdate() {
    ++updating_;
}

void TListItems::EndUpdate() {
    if (updating_ == 0 || --updating_ > 0) return;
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

void TListView::ImagesChanged(TObject*) {
    if (ListWidget* tree = TreeOf(widget_)) {
        tree->setIconSize(small_images_ ? QSize(small_images_->Width(), small_images_->Height())
                                        : QSize());
        rows_dirty_ = true;
        ShowRows();
    }
}

void TListView::Notification(TComponent* component, TOperation operation) {
    TWinControl::Notification(component, operation);
    if (operation == opRemove && component == small_images_) {
        small_images_ = nullptr;
        ImagesChanged(nullptr);
    }
}

void TListView::SetReadOnly(bool on) {
    read_only_ = on;
    if (widget_) ApplyToWidget();
}

void TListView::SetMultiSelect(bool on) {
    multi_select_ = on;
    if (ListWidget* tree = TreeOf(widget_))
        tree->setSelectionMode(on ? QAbstractItemView::ExtendedSelection
                                  : QAbstractItemView::SingleSelection);
}

void TListView::SetSortType(TSortType type) {
    sort_type_ = type;
    if (type != stNone) SortRows();
}

TListItem* TListView::Selected() const {
    for (const auto& item : items_.items_)
        if (item->selected_) return item.get();
    return nullptr;
}

void TListView::SetItemFocused(TListItem* item) {
    if (item == focused_) return;
    TListItem* old = focused_;
    focused_ = item;
    if (ListWidget* tree = TreeOf(widget_); tree && !Updating()) {
        pushing_ = true;
        const int i = item ? item->Index() : -1;
        if (i >= 0 && i < tree->topLevelItemCount())
            tree->setCurrentItem(tree->topLevelItem(i), 0, QItemSelectionModel::NoUpdate);
        else
            tree->setCurrentItem(nullptr, 0, QItemSelectionModel::NoUpdate);
        pushing_ = false;
    }
    if (OnChange) {
        if (old) OnChange(this, old, ctState);
        if (item) OnChange(this, item, ctState);
    }
}

int TListView::CompareRows(TListItem* a, TListItem* b) {
    if (OnCompare) {
        int result = 0;
        OnCompare(this, a, b, 0, result);
        return result;
    }
    return CompareFolded(a->caption_, b->caption_);
}

void TListView::SortRows() {
    if (Updating()) {
        rows_dirty_ = true;
        return;
    }
    // A stable merge: rows that compare equal keep their order, and a comparison that is not
    // a consistent order cannot make the sort run outside the rows.
    std::stable_sort(
        items_.items_.begin(), items_.items_.end(),
        [this](const std::unique_ptr<TListItem>& a, const std::unique_ptr<TListItem>& b) {
            return CompareRows(a.get(), b.get()) < 0;
        });
    ShowRows();
}

bool TListView::AlphaSort() {
    SortRows();
    return true;
}

bool TListView::SetColumnOrder(const int* order, int count) {
    if (!order || count != columns_.Count()) return false;
    std::vector<int> seen(static_cast<std::size_t>(count), 0);
    for (int i = 0; i < count; ++i) {
        if (order[i] < 0 || order[i] >= count || seen[static_cast<std::size_t>(order[i])]++)
            return false;
    }
    order_.assign(order, order + count);
    ShowColumns();
    return true;
}

void TListView::ShowColumns() {
    ListWidget* tree = TreeOf(widget_);
    if (!tree) return;
    pushing_ = true;
    const int n = columns_.Count();
    tree->setColumnCount(std::max(1, n));
    QStringList labels;
    for (int i = 0; i < n; ++i)
        labels << qm::ToQString(columns_.Items(i)->Caption());
    if (n == 0) labels << QString();
    tree->setHeaderLabels(labels);
    QHeaderView* header = tree->header();
    for (int i = 0; i < n; ++i)
        header->resizeSection(i, columns_.Items(i)->Width());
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
    for (int c = 1; c < columns; ++c)
        row->setText(c, c - 1 < subs->Count() ? qm::ToQString(subs->Get(c - 1)) : QString());
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (editable) flags |= Qt::ItemIsEditable;
    row->setFlags(flags);
}

} // namespace

void TListView::ShowRows() {
    ListWidget* tree = TreeOf(widget_);
    // Rebuilding under an open editor would take its row away while Qt still holds it: the
    // rows are shown again once the editor has closed.
    if (!tree || Updating() || editing_) {
        rows_dirty_ = true;
        return;
    }
    rows_dirty_ = false;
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
    tree->addTopLevelItems(rows);
    for (int i = 0; i < rows.size(); ++i)
        if (items_.items_[static_cast<std::size_t>(i)]->selected_) rows[i]->setSelected(true);
    if (current) tree->setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
    pushing_ = false;
}

void TListView::RowChanged(TListItem* item, TItemChange change) {
    ListWidget* tree = TreeOf(widget_);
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
    if (OnChange) OnChange(this, item, change);
}

void TListView::ItemGoing(TListItem* item) {
    if (item == focused_) focused_ = nullptr;
    if (item == editing_) {
        if (editor_ && TreeOf(widget_))
            TreeOf(widget_)->Finish(static_cast<QWidget*>(editor_), false);
        editing_ = nullptr;
    }
}

TListItem* TListView::GetItemAt(int x, int y) {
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
    ListWidget* tree = TreeOf(widget_);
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
    ListWidget* tree = TreeOf(widget_);
    if (!tree) return TRect(0, 0, 0, 0);
    const QRect r = tree->header()->geometry();
    return TRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
}

void TListView::InvalidateHeader() {
    if (ListWidget* tree = TreeOf(widget_)) tree->header()->viewport()->update();
}

void TListView::UpdateItems(int, int) {
    if (ListWidget* tree = TreeOf(widget_)) tree->viewport()->update();
}

void TListView::StartEdit(TListItem* item) {
    ListWidget* tree = TreeOf(widget_);
    if (!tree || read_only_ || editing_ || rows_dirty_) return;
    const int i = item->Index();
    if (i < 0 || i >= tree->topLevelItemCount()) return;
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
    const bool ran = qm::DispatchFrom(this, [&] {
        if (OnEditing) OnEditing(this, item, allow);
    });
    if (!ran || !allow || items_.IndexOf(item) < 0) {
        editor_ = nullptr;
        editor_pinned_ = false;
        return;
    }
    editing_ = item;
    qm::DispatchFrom(this, [&] { EditStarted(item); });
}

void TListView::EditorCommitted(const AnsiString& text) {
    TListItem* item = editing_;
    if (!item) return;
    AnsiString s = text;
    qm::DispatchFrom(this, [&] {
        if (OnEdited) OnEdited(this, item, s);
        if (items_.IndexOf(item) >= 0) item->SetCaption(s);
    });
}

void TListView::EditorClosed() {
    TListItem* item = editing_;
    editing_ = nullptr;
    editor_ = nullptr;
    editor_pinned_ = false;
    if (rows_dirty_)
        if (ListWidget* tree = TreeOf(widget_))
            QMetaObject::invokeMethod(
                tree, [this] { ShowRows(); }, Qt::QueuedConnection);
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
    tree->Finish(static_cast<QWidget*>(editor_), accept);
}

bool TListView::PlaceEditor(const TRect& bounds) {
    ListWidget* tree = TreeOf(widget_);
    auto* editor = static_cast<QWidget*>(editor_);
    if (!tree || !editor) return false;
    const QPoint at = tree->viewport()->mapFrom(tree, QPoint(bounds.Left, bounds.Top));
    editor->setGeometry(at.x(), at.y(), std::max(0, bounds.Right - bounds.Left),
                        std::max(0, bounds.Bottom - bounds.Top));
    editor_pinned_ = true;
    return true;
}

TRect TListView::EditorBounds() const {
    ListWidget* tree = TreeOf(widget_);
    auto* editor = static_cast<QWidget*>(editor_);
    if (!tree || !editor) return TRect(0, 0, 0, 0);
    const QRect r = editor->geometry();
    const QPoint at = tree->viewport()->mapTo(tree, r.topLeft());
    return TRect(at.x(), at.y(), at.x() + r.width(), at.y() + r.height());
}

void TListView::SetOwnerDraw(bool on) {
    owner_draw_ = on;
    if (ListWidget* tree = TreeOf(widget_)) tree->viewport()->update();
}

// --- custom drawing ------------------------------------------------------------------------

namespace {

// Runs draw with a canvas over the painter whose coordinates are the list's client area:
// the painter paints a child widget (the rows' viewport, the header) whose origin lies at
// offset in the list.
template <class Draw> void WithClientCanvas(QPainter* painter, QPoint offset, Draw draw) {
    painter->save();
    painter->translate(-offset);
    qm::PainterTarget target(painter);
    HDC dc = qm::NewTargetDC(&target);
    {
        TCanvas canvas;
        canvas.SetHandle(dc);
        draw(canvas, dc);
        canvas.SetHandle(nullptr);
    }
    qm::FreeDC(dc);
    painter->restore();
}

} // namespace

void TListView::PaintRowsBackground(QPainter* painter) {
    ListWidget* tree = TreeOf(widget_);
    if (!tree) return;
    const QPoint offset = tree->viewport()->mapTo(tree, QPoint(0, 0));
    bool erased = false;
    WithClientCanvas(painter, offset, [&](TCanvas&, HDC dc) {
        TMessage erase{WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0, 0};
        qm::DispatchFrom(this, [&] { WndProc(erase); });
        erased = erase.Result != 0;
    });
    if (!erased) painter->fillRect(tree->viewport()->rect(), qm::ToQColor(Color()));
}

bool TListView::PaintCell(QPainter* painter, int row, int column, const QRect& rect) {
    ListWidget* tree = TreeOf(widget_);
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
    ListWidget* tree = TreeOf(widget_);
    if (!owner_draw_ || !OnDrawItem || !tree || rows_dirty_ || row < 0 || row >= items_.Count())
        return false;
    TRect bounds;
    if (!SubItemRect(row, 0, bounds)) return false;
    TListItem* item = items_.Item(row);
    TOwnerDrawState state = 0;
    if (item->selected_) state |= odSelected;
    if (item == focused_) state |= odFocused;
    const QPoint offset = tree->viewport()->mapTo(tree, QPoint(0, 0));
    WithClientCanvas(painter, offset, [&](TCanvas&, HDC dc) {
        canvas_.SetHandle(dc);
        canvas_.Font()->Assign(Font());
        canvas_.Brush()->SetStyle(bsSolid);
        canvas_.Brush()->SetColor((state & odSelected) ? clHighlight : Color());
        if (state & odSelected) canvas_.Font()->SetColor(clHighlightText);
        qm::DispatchFrom(this, [&] { OnDrawItem(this, item, bounds, state); });
        canvas_.SetHandle(nullptr);
    });
    return true;
}

bool TListView::PaintHeaderSection(QPainter* painter, const QRect& rect, int column, bool pressed) {
    ListWidget* tree = TreeOf(widget_);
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
    const int n = std::min(items_.Count(), tree->topLevelItemCount());
    for (int i = 0; i < n; ++i) {
        TListItem* item = items_.Item(i);
        const bool on = tree->topLevelItem(i)->isSelected();
        if (on == item->selected_) continue;
        item->selected_ = on;
        qm::DispatchFrom(this, [&] {
            if (OnChange) OnChange(this, item, ctState);
        });
    }
}

void TListView::UserFocusChanged() {
    ListWidget* tree = TreeOf(widget_);
    if (!tree || pushing_ || rows_dirty_) return;
    const int i = tree->indexOfTopLevelItem(tree->currentItem());
    TListItem* item = i >= 0 && i < items_.Count() ? items_.Item(i) : nullptr;
    if (item == focused_) return;
    focused_ = item;
    qm::DispatchFrom(this, [&] {
        if (OnChange && item) OnChange(this, item, ctState);
    });
}

void TListView::UserMovedColumn() {
    ListWidget* tree = TreeOf(widget_);
    if (!tree || pushing_) return;
    QHeaderView* header = tree->header();
    for (int place = 0; place < static_cast<int>(order_.size()); ++place)
        order_[static_cast<std::size_t>(place)] = header->logicalIndex(place);
}

void TListView::UserSizedColumn(int column, int width) {
    if (pushing_ || column < 0 || column >= columns_.Count()) return;
    columns_.Items(column)->width_ = width;
}

void TListView::UserClickedColumn(int column) {
    qm::DispatchFrom(this, [&] { ColumnClick(column); });
}

QWidget* TListView::CreateWidget(QWidget* parent_widget) {
    auto* tree = new ListWidget(this, parent_widget);
    tree->setHeader(new ListHeader(this, tree));
    tree->viewport()->setAutoFillBackground(false);
    tree->setRootIsDecorated(false);
    tree->setItemsExpandable(false);
    tree->setUniformRowHeights(true);
    tree->setSortingEnabled(false);
    tree->setAllColumnsShowFocus(true);
    tree->setItemDelegate(new ListDelegate(this, tree));
    QHeaderView* header = tree->header();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setStretchLastSection(false);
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
    ListWidget* tree = TreeOf(widget_);
    tree->setSelectionMode(multi_select_ ? QAbstractItemView::ExtendedSelection
                                         : QAbstractItemView::SingleSelection);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree->setEditTriggers(read_only_ ? QAbstractItemView::NoEditTriggers
                                     : QAbstractItemView::SelectedClicked |
                                           QAbstractItemView::EditKeyPressed);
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
