// TTreeView over a QTreeWidget (see treeview.h). The tree's own nodes are the truth; the
// widget's items are made from them (ShowNodes) or changed one by one, each item knowing its
// node, and what the user does in the widget is taken back through its events and signals.
// While the tree changes its widget (pushing_), the widget's signals are its own doing and are
// ignored. Expanding and collapsing by the user goes through the nodes (so that the events may
// refuse it): the widget's own expanding on clicks and keys is switched off.
#include "platform/vcl/treeview.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QTreeWidget>

#include <algorithm>

#include "platform/vcl/gdi_private.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/qtbridge_private.h"
#include "platform/win/imagelist_private.h"

namespace {

// The item data role that links an item to its node: MakeItem stores the node's address under it
// and NodeIn reads it back. Roles from Qt::UserRole up are left to applications, so it cannot
// clash with the text and icon roles.
constexpr int kNodeRole = Qt::UserRole + 7;

// Gives null for a null item, so results of itemAt and currentItem can be passed in unchecked. An
// item with no value under the role gives null too, as an empty QVariant converts to a null
// pointer.
TTreeNode* NodeIn(QTreeWidgetItem* item) {
    if (!item) return nullptr;
    return static_cast<TTreeNode*>(item->data(0, kNodeRole).value<void*>());
}

// The widget half of the tree: it turns paint and input events into calls on tree_, which it does
// not own, and leaves to QTreeWidget whatever the tree does not take.
class TreeWidget : public QTreeWidget {
  public:
    TreeWidget(TCustomTreeView* tree, QWidget* parent) : QTreeWidget(parent), tree_(tree) {}
    // Where a client point of the tree lies on the viewport.
    QPoint Offset() const { return viewport()->mapTo(this, QPoint(0, 0)); }

  protected:
    void paintEvent(QPaintEvent* event) override {
        {
            // The painter lives in its own block because it must end before
            // QTreeWidget::paintEvent opens another on the same viewport; Qt allows one active
            // painter per paint device.
            QPainter painter(viewport());
            if (!tree_->PaintBackground(&painter)) return;
            tree_->PaintControl(&painter);
        }
        QTreeWidget::paintEvent(event);
    }
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override {
        TTreeNode* node = NodeIn(itemFromIndex(index));
        if (node && tree_->CustomDrawsLines()) {
            // The line handed to the tree starts at x 0 and takes the viewport's full width, so a
            // handler can draw over the indent and past the end of the text.
            const QRect line(0, option.rect.top(), viewport()->width(), option.rect.height());
            const bool selected = selectionModel()->isSelected(index);
            const bool focused = hasFocus() && currentIndex() == index;
            if (tree_->PaintLine(painter, node, line, selected, focused)) return;
        }
        QTreeWidget::drawRow(painter, option, index);
    }
    // A press on a node's expand box (its level's indent) opens or closes it; a double click
    // on a line does too.
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            const QPoint at = event->position().toPoint();
            QTreeWidgetItem* item = itemAt(at);
            TTreeNode* node = NodeIn(item);
            if (node && node->HasChildren()) {
                // Adding the scroll position turns the viewport x into one on the unscrolled line,
                // where the box of a node takes the indent step of its own level. With an indent
                // of 19, a node of level 2 is toggled by x from 38 to 56. Returning without the
                // base call leaves the selection as it was.
                const int x = at.x() + horizontalScrollBar()->value();
                const int left = node->Level() * tree_->Indent();
                if (x >= left && x < left + tree_->Indent()) {
                    tree_->UserToggled(node);
                    return;
                }
            }
        }
        QTreeWidget::mousePressEvent(event);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        QTreeWidget::mouseDoubleClickEvent(event);
        if (event->button() != Qt::LeftButton) return;
        // The node is looked up only after the base class has handled the event, so no node
        // pointer is held across whatever that handling sets off.
        TTreeNode* node = NodeIn(itemAt(event->position().toPoint()));
        if (node && node->HasChildren()) tree_->UserToggled(node);
    }
    void keyPressEvent(QKeyEvent* event) override {
        TTreeNode* node = NodeIn(currentItem());
        if (node && node->HasChildren()) {
            const int key = event->key();
            const bool open = key == Qt::Key_Right || key == Qt::Key_Plus;
            const bool close = key == Qt::Key_Left || key == Qt::Key_Minus;
            // A key counts as a toggle only if it would change the state. Left on a node that is
            // already closed, or has no children, falls through to the next test and moves the
            // selection to the parent.
            if ((open && !node->Expanded()) || (close && node->Expanded())) {
                tree_->UserToggled(node);
                return;
            }
        }
        if (node && node->Parent() && event->key() == Qt::Key_Left) {
            qm::DispatchFrom(tree_, [&] { tree_->SetSelected(node->Parent()); });
            return;
        }
        QTreeWidget::keyPressEvent(event);
    }

  private:
    TCustomTreeView* tree_;
};

// Gives null when there is no widget, so one test of the result tells the callers whether the tree
// has a window.
TreeWidget* TreeOf(QWidget* widget) {
    return dynamic_cast<TreeWidget*>(widget);
}

// Runs draw with the tree's canvas over the painter in the tree's client coordinates (the
// painter paints the viewport, whose origin lies at offset in the tree).
template <class Draw>
void WithClientCanvas(TCanvas& canvas, QPainter* painter, QPoint offset, Draw draw) {
    painter->save();
    // Moves the origin so that client coordinates land on the viewport: with an offset of (2, 2),
    // the client point (2, 2) is drawn at the viewport's (0, 0). The restore at the end undoes it.
    painter->translate(-offset);
    qm::PainterTarget target(painter);
    HDC dc = qm::NewTargetDC(&target);
    canvas.SetHandle(dc);
    draw(dc);
    // The canvas lets go of the context before it is freed, so it never keeps a handle to a dead
    // one between two drawings.
    canvas.SetHandle(nullptr);
    qm::FreeDC(dc);
    painter->restore();
}

// Moves a viewport rectangle into client coordinates. Right and bottom are built from width and
// height because QRect::right() is one less than the exclusive edge wanted here: x 0, width 100
// and offset 2 give Left 2 and Right 102.
TRect FromQRect(const QRect& r, QPoint offset) {
    return TRect(r.left() + offset.x(), r.top() + offset.y(), r.left() + offset.x() + r.width(),
                 r.top() + offset.y() + r.height());
}

// Accepts 0 to count - 1. A count of 0 therefore refuses every index, which TTreeNodes::Item uses
// to raise the error after a failed search.
void CheckIndex(int i, int count) {
    if (i < 0 || i >= count)
        throw EListError(AnsiString::Format("List index out of bounds (%d)", i));
}

} // namespace

// --- nodes --------------------------------------------------------------------------------

TTreeNode::TTreeNode(TTreeNodes* owner) : owner_(owner) {}

// The children go with the node through their unique_ptrs. The Qt item is not touched here, so
// NodeGoing has to run before a single node is destroyed.
TTreeNode::~TTreeNode() = default;

void TTreeNode::SetText(const AnsiString& text) {
    if (text == text_) return;
    text_ = text;
    owner_->owner_->NodeChanged(this);
}

// The index is stored unchecked; SetItemIcon decides at display time whether the list has such an
// image.
void TTreeNode::SetImageIndex(int index) {
    image_index_ = index;
    owner_->owner_->NodeChanged(this);
}

int TTreeNode::Level() const {
    int level = 0;
    for (TTreeNode* p = parent_; p; p = p->parent_)
        ++level;
    return level;
}

// Searches the sibling list by address, so the result is right after any insertion or deletion, at
// the cost of a walk on each call. The node must already be in the list: Insert places it before
// NodeAdded asks for its index.
int TTreeNode::Index() const {
    const auto& siblings = owner_->SiblingsOf(parent_);
    for (std::size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == this) return static_cast<int>(i);
    return -1;
}

TTreeNode* TTreeNode::Item(int i) const {
    CheckIndex(i, Count());
    return children_[static_cast<std::size_t>(i)].get();
}

TTreeNode* TTreeNode::GetFirstChild() const {
    return children_.empty() ? nullptr : children_.front().get();
}

TTreeNode* TTreeNode::GetNextSibling() const {
    const auto& siblings = owner_->SiblingsOf(parent_);
    const int i = Index();
    return i >= 0 && i + 1 < static_cast<int>(siblings.size())
               ? siblings[static_cast<std::size_t>(i + 1)].get()
               : nullptr;
}

TTreeNode* TTreeNode::GetPrevSibling() const {
    const auto& siblings = owner_->SiblingsOf(parent_);
    const int i = Index();
    return i > 0 ? siblings[static_cast<std::size_t>(i - 1)].get() : nullptr;
}

// Walks the tree depth first: the first child, else the next sibling, else the next sibling of the
// nearest ancestor that has one. For roots A (with children B and C) and D the order is A, B, C,
// D. Collapsed nodes are entered too, and Count, Item and ShowNodes rely on that.
TTreeNode* TTreeNode::GetNext() const {
    if (!children_.empty()) return children_.front().get();
    for (const TTreeNode* n = this; n; n = n->parent_)
        if (TTreeNode* next = n->GetNextSibling()) return next;
    return nullptr;
}

// The order is fixed: ask the handler, set the flag, change the widget, move the selection, then
// report. OnExpanded and OnCollapsed thus see the finished state.
void TTreeNode::SetExpanded(bool on) {
    if (on == expanded_) return;
    if (children_.empty()) {
        // No event fires for a node without children. The flag still matters: NodeAdded opens the
        // item when the first child arrives.
        expanded_ = on;
        return;
    }
    TCustomTreeView* tree = owner_->owner_;
    // Starts as true, so a tree without a handler permits the change.
    bool allow = true;
    if (on && tree->OnExpanding) tree->OnExpanding(tree, this, allow);
    if (!on && tree->OnCollapsing) tree->OnCollapsing(tree, this, allow);
    if (!allow) return;
    expanded_ = on;
    tree->NodeExpansion(this, on);
    if (!on) {
        // A selected node inside a closed one gives the selection to it.
        for (TTreeNode* p = tree->Selected() ? tree->Selected()->parent_ : nullptr; p;
             p = p->parent_)
            if (p == this) {
                // This fires OnChange, and it does so before OnCollapsed.
                tree->SetSelected(this);
                break;
            }
    }
    if (on && tree->OnExpanded) tree->OnExpanded(tree, this);
    if (!on && tree->OnCollapsed) tree->OnCollapsed(tree, this);
}

// Opens the node before its children. A refusal by OnExpanding does not stop the recursion: the
// children are still visited. The loop counts by index and reads the size anew on each pass, so
// children that a handler appends are visited as well.
void TTreeNode::Expand(bool recurse) {
    SetExpanded(true);
    if (recurse)
        for (std::size_t i = 0; i < children_.size(); ++i)
            children_[i]->Expand(true);
}

// Closes the deepest nodes first. A selection inside climbs one closing ancestor at a time, so
// OnChange may fire several times: with A over B over a selected leaf, all open, it goes to B and
// then to A.
void TTreeNode::Collapse(bool recurse) {
    if (recurse)
        for (std::size_t i = 0; i < children_.size(); ++i)
            children_[i]->Collapse(true);
    SetExpanded(false);
}

bool TTreeNode::Selected() const {
    return owner_->owner_->Selected() == this;
}

// Turning off a node that is not selected does nothing, so the selection of another node is kept.
void TTreeNode::SetSelected(bool on) {
    TCustomTreeView* tree = owner_->owner_;
    if (on)
        tree->SetSelected(this);
    else if (Selected())
        tree->SetSelected(nullptr);
}

// The node's own flag plays no part, and a root node always passes. A node scrolled out of view
// still counts as visible.
bool TTreeNode::IsVisible() const {
    for (TTreeNode* p = parent_; p; p = p->parent_)
        if (!p->expanded_) return false;
    return true;
}

TRect TTreeNode::DisplayRect(bool text_only) const {
    TreeWidget* widget = TreeOf(owner_->owner_->widget_);
    auto* item = static_cast<QTreeWidgetItem*>(item_);
    // A node can lack an item even while the tree has a window, for example when it was added
    // between BeginUpdate and EndUpdate.
    if (!widget || !item || !IsVisible()) return TRect();
    QRect r = widget->visualItemRect(item);
    if (r.isEmpty()) return TRect();
    if (!text_only) r = QRect(0, r.top(), widget->viewport()->width(), r.height());
    return FromQRect(r, widget->Offset());
}

// Opens the ancestors from the nearest one up to the root, each through SetExpanded, so
// OnExpanding may still refuse one of them. Scrolling comes last, when the line has its final
// place.
void TTreeNode::MakeVisible() {
    for (TTreeNode* p = parent_; p; p = p->parent_)
        p->SetExpanded(true);
    TreeWidget* widget = TreeOf(owner_->owner_->widget_);
    if (widget && item_) widget->scrollToItem(static_cast<QTreeWidgetItem*>(item_));
}

// The node is destroyed inside this call; neither it nor its children may be used afterwards.
void TTreeNode::Delete() {
    owner_->Delete(this);
}

// --- the node list --------------------------------------------------------------------------

TTreeNodes::~TTreeNodes() = default;

// A null parent stands for the root level, so the callers treat roots and children alike. The
// result is the live list, not a copy.
std::vector<std::unique_ptr<TTreeNode>>& TTreeNodes::SiblingsOf(TTreeNode* parent) {
    return parent ? parent->children_ : roots_;
}

// All the adding methods end here. The node is filled in and placed in its list before NodeAdded
// is told, since that reads its parent, text and index. The returned pointer stays valid until the
// node is deleted, because a growing list moves the unique_ptrs and not the nodes.
TTreeNode* TTreeNodes::Insert(TTreeNode* parent, int place, const AnsiString& text, void* data) {
    auto& siblings = SiblingsOf(parent);
    auto node = std::make_unique<TTreeNode>(this);
    node->parent_ = parent;
    node->text_ = text;
    node->data_ = data;
    TTreeNode* raw = node.get();
    // An out-of-range place is moved to the nearest end: in a list of 3, place 9 becomes 3 and
    // appends, and -1 becomes 0.
    place = std::clamp(place, 0, static_cast<int>(siblings.size()));
    siblings.insert(siblings.begin() + place, std::move(node));
    owner_->NodeAdded(raw);
    return raw;
}

TTreeNode* TTreeNodes::Add(TTreeNode* sibling, const AnsiString& text) {
    return AddObject(sibling, text, nullptr);
}

// The sibling only names the level: the new node goes to the end of that list, not directly behind
// the sibling.
TTreeNode* TTreeNodes::AddObject(TTreeNode* sibling, const AnsiString& text, void* data) {
    TTreeNode* parent = sibling ? sibling->parent_ : nullptr;
    return Insert(parent, static_cast<int>(SiblingsOf(parent).size()), text, data);
}

TTreeNode* TTreeNodes::AddFirst(TTreeNode* sibling, const AnsiString& text) {
    return Insert(sibling ? sibling->parent_ : nullptr, 0, text, nullptr);
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* parent, const AnsiString& text) {
    return AddChildObject(parent, text, nullptr);
}

TTreeNode* TTreeNodes::AddChildObject(TTreeNode* parent, const AnsiString& text, void* data) {
    return Insert(parent, static_cast<int>(SiblingsOf(parent).size()), text, data);
}

TTreeNode* TTreeNodes::AddChildFirst(TTreeNode* parent, const AnsiString& text) {
    return Insert(parent, 0, text, nullptr);
}

int TTreeNodes::Count() const {
    int n = 0;
    for (TTreeNode* node = GetFirstNode(); node; node = node->GetNext())
        ++n;
    return n;
}

// Counts along the GetNext order, so a call costs a walk up to the i-th node. A negative index
// skips the walk, and one past the end runs out of it; both reach CheckIndex, which raises with a
// count of 0.
TTreeNode* TTreeNodes::Item(int i) const {
    int n = 0;
    if (i >= 0)
        for (TTreeNode* node = GetFirstNode(); node; node = node->GetNext())
            if (n++ == i) return node;
    CheckIndex(i, 0);
    return nullptr;
}

TTreeNode* TTreeNodes::GetFirstNode() const {
    return roots_.empty() ? nullptr : roots_.front().get();
}

// A null node and a node of another tree's list are ignored.
void TTreeNodes::Delete(TTreeNode* node) {
    if (!node || node->owner_ != this) return;
    // Has to come before the erase, while the node, its children and its parent links can still be
    // read.
    owner_->NodeGoing(node);
    auto& siblings = SiblingsOf(node->parent_);
    for (auto it = siblings.begin(); it != siblings.end(); ++it)
        if (it->get() == node) {
            siblings.erase(it);
            break;
        }
}

// Deletes one root at a time, so that NodeGoing clears the selection and the items for each.
// Taking the last root first means no other entry has to move.
void TTreeNodes::Clear() {
    while (!roots_.empty())
        Delete(roots_.back().get());
}

// Updates nest through the counter. Only additions and rebuilds wait for the end; a text change, a
// deletion or an expansion reaches an item that already exists at once.
void TTreeNodes::BeginUpdate() {
    ++updating_;
}

void TTreeNodes::EndUpdate() {
    // The counter drops before ShowNodes is called, which would otherwise still see an update
    // running and return. After two BeginUpdate calls the first EndUpdate shows nothing and the
    // second rebuilds; a surplus EndUpdate is ignored.
    if (updating_ > 0 && --updating_ == 0) owner_->ShowNodes();
}

// --- the tree -------------------------------------------------------------------------------

TCustomTreeView::TCustomTreeView(TComponent* owner) : TWinControl(owner), items_(this) {
    width_ = 121;
    height_ = 97;
    SetColor(clWindow);
}

TCustomTreeView::~TCustomTreeView() {
    // The widget's signals reach this object's parts, which go before TWinControl's
    // destructor would take the widget away.
    pushing_ = true;
    DestroyWidgetTree();
    // The items went with the widget, so the nodes' pointers to them are cleared.
    ForgetItems(nullptr);
    selected_ = nullptr;
}

// Selecting the node that is already selected fires no OnChange.
void TCustomTreeView::SetSelected(TTreeNode* node) {
    if (node == selected_) {
        return;
    }
    selected_ = node;
    if (TreeWidget* widget = TreeOf(widget_)) {
        pushing_ = true;
        // A node added during an update has no item yet, so the widget gets no current item for
        // now; ShowNodes makes it current once its item exists.
        widget->setCurrentItem(node ? static_cast<QTreeWidgetItem*>(node->item_) : nullptr);
        // Qt keeps the current item and the selection apart, so both are cleared when no node is
        // selected.
        if (!node) widget->clearSelection();
        pushing_ = false;
    }
    // Fires after pushing_ is off again, so what the handler sets off in the widget is not
    // mistaken for this change. The node is null when the selection was cleared.
    if (OnChange) OnChange(this, node);
}

void TCustomTreeView::SetIndent(int indent) {
    // A negative indent becomes 0. The value also places the expand boxes that mousePressEvent
    // tests.
    indent_ = std::max(0, indent);
    if (TreeWidget* widget = TreeOf(widget_)) widget->setIndentation(indent_);
}

TTreeNode* TCustomTreeView::GetNodeAt(int x, int y) {
    TreeWidget* widget = TreeOf(widget_);
    if (!widget) return nullptr;
    const QPoint at = QPoint(x, y) - widget->Offset();
    if (!widget->viewport()->rect().contains(at)) return nullptr;
    // Only y picks the line; probing at x 1 makes a hit anywhere along the line count, not just on
    // the text. Points outside the viewport, such as those on a scroll bar, were turned away
    // above.
    return NodeIn(widget->itemAt(QPoint(1, at.y())));
}

TTreeNode* TCustomTreeView::TopItem() {
    TreeWidget* widget = TreeOf(widget_);
    if (!widget) return items_.GetFirstNode();
    return NodeIn(widget->itemAt(QPoint(1, 1)));
}

void TCustomTreeView::FullExpand() {
    for (auto& root : items_.roots_)
        root->Expand(true);
}

void TCustomTreeView::FullCollapse() {
    for (auto& root : items_.roots_)
        root->Collapse(true);
}

// Takes a void pointer so that the header needs no Qt item type.
TTreeNode* TCustomTreeView::NodeOfItem(void* item) const {
    return NodeIn(static_cast<QTreeWidgetItem*>(item));
}

namespace {

// The node's image of the list on its item. With a list, a node without one of its images
// keeps the room of one blank, so that every line is as high as the images and every text
// of a level starts at one place; without a list there is no room.
void SetItemIcon(QTreeWidgetItem* item, TCustomImageList* images, int index) {
    if (!images) {
        item->setIcon(0, QIcon());
    } else if (index >= 0 && index < images->Count()) {
        item->setIcon(0, qm::ImageListIcon(images->Handle(), index));
    } else {
        QPixmap blank(images->Width(), images->Height());
        blank.fill(Qt::transparent);
        item->setIcon(0, QIcon(blank));
    }
}

} // namespace

// Builds the items of the node and everything below it and points each node at its item. The
// caller must put the result into the widget or under a parent item, which then owns it. Expansion
// is left out because Qt applies it only to items already in a tree widget.
void* TCustomTreeView::MakeItem(TTreeNode* node) {
    auto* item = new QTreeWidgetItem;
    item->setText(0, qm::ToQString(node->text_));
    SetItemIcon(item, images_, node->image_index_);
    item->setData(0, kNodeRole, QVariant::fromValue(static_cast<void*>(node)));
    node->item_ = item;
    for (auto& child : node->children_)
        item->addChild(static_cast<QTreeWidgetItem*>(MakeItem(child.get())));
    return item;
}

// Clears the nodes' pointers without deleting any item; null means every node of the tree.
void TCustomTreeView::ForgetItems(TTreeNode* node) {
    if (!node) {
        for (auto& root : items_.roots_)
            ForgetItems(root.get());
        return;
    }
    node->item_ = nullptr;
    for (auto& child : node->children_)
        ForgetItems(child.get());
}

// Rebuilds all items from the nodes. pushing_ stays on throughout, or the loss of the current item
// in clear() would be taken for the user's doing and overwrite selected_.
void TCustomTreeView::ShowNodes() {
    TreeWidget* widget = TreeOf(widget_);
    if (!widget || Updating()) return;
    pushing_ = true;
    widget->clear();
    // clear() has deleted the items, so no node may keep pointing at one.
    ForgetItems(nullptr);
    QList<QTreeWidgetItem*> roots;
    for (auto& root : items_.roots_)
        roots.append(static_cast<QTreeWidgetItem*>(MakeItem(root.get())));
    widget->addTopLevelItems(roots);
    // Runs only after the items are in the widget, where setExpanded takes effect. Nodes inside
    // closed ones get their state too, ready for when the outer one opens.
    for (TTreeNode* node = items_.GetFirstNode(); node; node = node->GetNext())
        if (node->expanded_ && node->HasChildren())
            static_cast<QTreeWidgetItem*>(node->item_)->setExpanded(true);
    if (selected_ && selected_->item_)
        widget->setCurrentItem(static_cast<QTreeWidgetItem*>(selected_->item_));
    pushing_ = false;
}

void TCustomTreeView::NodeAdded(TTreeNode* node) {
    TreeWidget* widget = TreeOf(widget_);
    if (!widget || Updating()) return;
    auto* parent_item =
        node->parent_ ? static_cast<QTreeWidgetItem*>(node->parent_->item_) : nullptr;
    // Without a parent item there is nowhere to insert, so the whole tree is rebuilt, the new node
    // included.
    if (node->parent_ && !parent_item) {
        ShowNodes();
        return;
    }
    pushing_ = true;
    auto* item = static_cast<QTreeWidgetItem*>(MakeItem(node));
    if (parent_item) {
        // Index() fits as the item position because the items stand in the same order as the nodes
        // in their list.
        parent_item->insertChild(node->Index(), item);
        // The parent may have been opened while it had no children.
        if (node->parent_->expanded_) parent_item->setExpanded(true);
    } else {
        widget->insertTopLevelItem(node->Index(), item);
    }
    pushing_ = false;
}

// Without an item there is nothing to do: MakeItem reads the current text and image index when it
// makes one.
void TCustomTreeView::NodeChanged(TTreeNode* node) {
    if (auto* item = static_cast<QTreeWidgetItem*>(node->item_)) {
        pushing_ = true;
        item->setText(0, qm::ToQString(node->text_));
        SetItemIcon(item, images_, node->image_index_);
        pushing_ = false;
    }
}

void TCustomTreeView::SetImages(TCustomImageList* images) {
    // ImagesChanged serves twice: as the callback passed along for later changes of the list, and
    // called directly for the switch itself.
    if (ReplaceImageList(this, images_, images, images_link_,
                         TNotifyEvent(this, &TCustomTreeView::ImagesChanged)))
        ImagesChanged(images);
}

void TCustomTreeView::ImagesChanged(TObject*) {
    if (TreeWidget* widget = TreeOf(widget_)) {
        widget->setIconSize(images_ ? QSize(images_->Width(), images_->Height()) : QSize());
        // Each item holds an icon made from the list as it was then, so a change of the list needs
        // new items.
        ShowNodes();
    }
}

void TCustomTreeView::Notification(TComponent* component, TOperation operation) {
    TWinControl::Notification(component, operation);
    if (operation == opRemove && component == images_) {
        // Cleared before the refresh, so that the rebuilt items no longer ask the departing list
        // for images.
        images_ = nullptr;
        ImagesChanged(nullptr);
    }
}

void TCustomTreeView::NodeGoing(TTreeNode* node) {
    // Walking up from the selected node catches the deletion of any of its ancestors as well as
    // its own. The selection is dropped without OnChange.
    for (TTreeNode* s = selected_; s; s = s->parent_)
        if (s == node) {
            selected_ = nullptr;
            break;
        }
    // Fetched first, because ForgetItems clears the pointer. The whole branch is forgotten since
    // deleting a QTreeWidgetItem deletes its child items too.
    auto* item = static_cast<QTreeWidgetItem*>(node->item_);
    ForgetItems(node);
    if (item) {
        pushing_ = true;
        delete item;
        // The widget moves its current item on; the tree has no selection now.
        if (!selected_)
            if (TreeWidget* widget = TreeOf(widget_)) widget->setCurrentItem(nullptr);
        pushing_ = false;
    }
}

// Only mirrors a decision already made in SetExpanded; it asks no handler. Switching off
// setItemsExpandable bars the user, not this call.
void TCustomTreeView::NodeExpansion(TTreeNode* node, bool on) {
    if (auto* item = static_cast<QTreeWidgetItem*>(node->item_)) {
        pushing_ = true;
        item->setExpanded(on);
        pushing_ = false;
    }
}

void TCustomTreeView::UserSelectionChanged() {
    TreeWidget* widget = TreeOf(widget_);
    // The signal also comes when the tree itself moves the current item; pushing_ filters those
    // out.
    if (!widget || pushing_) return;
    TTreeNode* node = NodeIn(widget->currentItem());
    if (node == selected_) return;
    qm::DispatchFrom(this, [&] {
        // Set directly rather than through SetSelected, as the widget already shows the new
        // current item.
        selected_ = node;
        if (OnChange) OnChange(this, node);
    });
}

// Changes the node and not the item, so the events get their say; the widget follows through
// NodeExpansion if the change is allowed.
void TCustomTreeView::UserToggled(TTreeNode* node) {
    qm::DispatchFrom(this, [&] { node->SetExpanded(!node->Expanded()); });
}

bool TCustomTreeView::PaintBackground(QPainter* painter) {
    TreeWidget* widget = TreeOf(widget_);
    if (!widget) return false;
    bool erased = false;
    bool paint = false;
    WithClientCanvas(canvas_, painter, widget->Offset(), [&](HDC dc) {
        TMessage erase{WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0, 0};
        qm::DispatchFrom(this, [&] { WndProc(erase); });
        // A nonzero result means a handler has painted the background, and the fill with Color is
        // left out.
        erased = erase.Result != 0;
    });
    // Painted after the client canvas is gone, so the rectangle is in plain viewport coordinates.
    if (!erased) painter->fillRect(widget->viewport()->rect(), qm::ToQColor(Color()));
    TMessage message{WM_PAINT, 0, 0, 0};
    // The result decides in paintEvent whether the nodes are painted at all.
    paint = PerformFromWidget(message);
    return paint;
}

void TCustomTreeView::PaintControl(QPainter* painter) {
    TreeWidget* widget = TreeOf(widget_);
    if (!widget || (!OnCustomDraw && !OnAdvancedCustomDraw)) return;
    const TRect rect = FromQRect(widget->viewport()->rect(), widget->Offset());
    WithClientCanvas(canvas_, painter, widget->Offset(), [&](HDC) {
        // Set anew for each painting, so a handler starts from the tree's own font and colour and
        // not from what an earlier one left on the canvas.
        canvas_.Font()->Assign(Font());
        canvas_.Brush()->SetColor(Color());
        qm::DispatchFrom(this, [&] {
            bool default_draw = true;
            if (OnCustomDraw) OnCustomDraw(this, rect, default_draw);
            if (OnAdvancedCustomDraw) OnAdvancedCustomDraw(this, rect, cdPrePaint, default_draw);
        });
    });
}

// Returns true when the handler has drawn the line, which makes drawRow skip the default drawing.
// With both item events set only the advanced one is called, unlike in PaintControl, where both
// run.
bool TCustomTreeView::PaintLine(QPainter* painter, TTreeNode* node, const QRect& line,
                                bool selected, bool focused) {
    TreeWidget* widget = TreeOf(widget_);
    if (!widget) return false;
    const TRect rect = FromQRect(line, widget->Offset());
    TCustomDrawState state = 0;
    if (selected) state |= cdsSelected;
    if (focused) state |= cdsFocused;
    bool default_draw = true;
    WithClientCanvas(canvas_, painter, widget->Offset(), [&](HDC dc) {
        // Nothing of a line is drawn outside it.
        IntersectClipRect(dc, rect.Left, rect.Top, rect.Right, rect.Bottom);
        canvas_.Font()->Assign(Font());
        canvas_.Brush()->SetColor(Color());
        qm::DispatchFrom(this, [&] {
            bool paint_images = true;
            if (OnAdvancedCustomDrawItem)
                OnAdvancedCustomDrawItem(this, node, state, cdPrePaint, paint_images, default_draw);
            else if (OnCustomDrawItem)
                OnCustomDrawItem(this, node, state, default_draw);
        });
    });
    return !default_draw;
}

QWidget* TCustomTreeView::CreateWidget(QWidget* parent_widget) {
    auto* widget = new TreeWidget(this, parent_widget);
    // PaintBackground fills the viewport itself, so Qt's own filling is switched off.
    widget->viewport()->setAutoFillBackground(false);
    widget->setHeaderHidden(true);
    widget->setColumnCount(1);
    // Lets Qt take one row's height for all. The blank icons of SetItemIcon keep this true when
    // only some nodes have an image.
    widget->setUniformRowHeights(true);
    widget->setItemsExpandable(false);
    widget->setExpandsOnDoubleClick(false);
    widget->setSelectionMode(QAbstractItemView::SingleSelection);
    widget->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    widget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The lambda holds this, so the tree must outlive the widget or have pushing_ on while it
    // goes; the destructor sees to both.
    QObject::connect(widget, &QTreeWidget::currentItemChanged,
                     [this](QTreeWidgetItem*, QTreeWidgetItem*) { UserSelectionChanged(); });
    return widget;
}

// Hands over what was set while there was no widget. The icon size is set before ShowNodes so that
// the new items are laid out with it.
void TCustomTreeView::ApplyToWidget() {
    TWinControl::ApplyToWidget();
    TreeWidget* widget = TreeOf(widget_);
    widget->setIndentation(indent_);
    widget->setIconSize(images_ ? QSize(images_->Width(), images_->Height()) : QSize());
    ShowNodes();
}

// Nothing is read back, since the nodes already hold every text, flag and selection; only the
// pointers to the items, which go with the widget, are dropped.
void TCustomTreeView::SaveFromWidget() {
    ForgetItems(nullptr);
}
