// TTreeView: the class library's tree view: nodes with a text, a pointer-sized data value and
// an image index, in levels under one another; expanding and collapsing with events that may
// refuse the change; one selected node; custom drawing of the whole control and of each node
// line through the class library's drawing events.
//
// The tree keeps its nodes itself; its Qt widget (a tree widget) shows them and hands back
// what the user does: selecting a node, expanding and collapsing it (a click on its expand
// box, a double click on its line, the keys Right, Left, + and -). A tree without a window
// works in every respect but those that need one (hit tests, line rectangles), which answer
// "none" there.
//
// Events, as in the class library: OnChange fires when the selected node changes (by code or by
// the user); OnExpanding and OnCollapsing come before a node opens or closes, by code or by the
// user, and may refuse it; OnExpanded and OnCollapsed after it.
//
// Custom drawing: when OnCustomDraw or OnAdvancedCustomDraw is set, it is called before the
// nodes are painted with the client rectangle (stage cdPrePaint); when OnCustomDrawItem or
// OnAdvancedCustomDrawItem is set, each visible node line is handed to it (stage cdPrePaint,
// the state of the line) with Canvas() over the line; a handler that sets DefaultDraw to false
// has drawn the line itself and the tree draws nothing of it. The background under the nodes
// is the tree's WM_ERASEBKGND (through WndProc, with a context in client coordinates); when no
// handler answers it, it is filled with Color. WM_PAINT then reaches WndProc: when it does not
// reach the default handling, the nodes are not painted.
//
// Where the layer departs from the API, and why:
//   - The tree view's window messages (TVM_*) and notices (TVN_*, NM_CUSTOMDRAW) do not
//     exist; their results are member functions here and the notices are the events above.
//   - A node line is always the whole width of the client area (the API's item
//     rectangle).
//
// Images: with an image list (SetImages), a node whose ImageIndex names one of its images
// shows that image before its text in the default drawing, and every other node keeps a
// blank of the images' size there (lines are as high as the images); custom drawing reads
// Images() and draws it itself. The list's changes and its destruction reach the tree.
//   - The vertical scroll position counts lines (as the API's), the horizontal one
//     pixels: GetScrollPos (scrollpos.h) gives both.
#pragma once

#include <memory>
#include <vector>

#include "platform/vcl/classes.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/ownerdraw.h"

class TChangeLink;
class TCustomImageList;

class TTreeNodes;
class TCustomTreeView;
class QPainter;
class QRect;

class TTreeNode : public TPersistent {
  public:
    explicit TTreeNode(TTreeNodes* owner);
    ~TTreeNode() override;

    AnsiString Text() const { return text_; }
    void SetText(const AnsiString& text);
    void* Data() const { return data_; }
    void SetData(void* data) { data_ = data; }
    // -1: no image.
    int ImageIndex() const { return image_index_; }
    void SetImageIndex(int index);
    int SelectedIndex = -1;

    TTreeNodes* Owner() const { return owner_; }
    TTreeNode* Parent() const { return parent_; }
    // 0 for a root node.
    int Level() const;
    // The node's place among its siblings.
    int Index() const;
    int Count() const { return static_cast<int>(children_.size()); }
    // Raises EListError for an index out of range.
    TTreeNode* Item(int i) const;
    bool HasChildren() const { return !children_.empty(); }
    TTreeNode* GetFirstChild() const;
    TTreeNode* getFirstChild() const { return GetFirstChild(); }
    TTreeNode* GetNextSibling() const;
    TTreeNode* getNextSibling() const { return GetNextSibling(); }
    TTreeNode* GetPrevSibling() const;
    TTreeNode* getPrevSibling() const { return GetPrevSibling(); }
    // The next node in the order of the whole tree (children first), null after the last.
    TTreeNode* GetNext() const;

    bool Expanded() const { return expanded_; }
    // Expands or collapses the node (the events may refuse it); a node without children only
    // keeps the flag.
    void SetExpanded(bool on);
    void Expand(bool recurse);
    void Collapse(bool recurse);
    bool Selected() const;
    void SetSelected(bool on);
    bool Focused() const { return Selected(); }
    // Whether every ancestor is expanded (the node's line can be shown).
    bool IsVisible() const;
    // The node's line (text_only false: the whole client width) in client coordinates; an empty
    // rectangle while the tree has no window or the line is not shown.
    TRect DisplayRect(bool text_only) const;
    void MakeVisible();
    // Removes the node and its children from the tree.
    void Delete();

  private:
    friend class TTreeNodes;
    friend class TCustomTreeView;
    TTreeNodes* owner_;
    TTreeNode* parent_ = nullptr;
    std::vector<std::unique_ptr<TTreeNode>> children_;
    AnsiString text_;
    void* data_ = nullptr;
    int image_index_ = -1;
    bool expanded_ = false;
    void* item_ = nullptr; // the Qt item while the tree has a window
};

class TTreeNodes : public TPersistent {
  public:
    explicit TTreeNodes(TCustomTreeView* owner) : owner_(owner) {}
    ~TTreeNodes() override;
    TCustomTreeView* Owner() const { return owner_; }
    // A node after the last sibling of sibling (a root node when sibling is null).
    TTreeNode* Add(TTreeNode* sibling, const AnsiString& text);
    // A node before the first sibling of sibling.
    TTreeNode* AddFirst(TTreeNode* sibling, const AnsiString& text);
    // A last child of parent (a root node when parent is null).
    TTreeNode* AddChild(TTreeNode* parent, const AnsiString& text);
    TTreeNode* AddChildFirst(TTreeNode* parent, const AnsiString& text);
    TTreeNode* AddObject(TTreeNode* sibling, const AnsiString& text, void* data);
    TTreeNode* AddChildObject(TTreeNode* parent, const AnsiString& text, void* data);
    // Every node, in the order of the whole tree.
    int Count() const;
    // The i-th node in the order of the whole tree; raises EListError out of range.
    TTreeNode* Item(int i) const;
    TTreeNode* operator[](int i) const { return Item(i); }
    TTreeNode* GetFirstNode() const;
    void Delete(TTreeNode* node);
    void Clear();
    // Changes inside an update are shown at the matching EndUpdate.
    void BeginUpdate();
    void EndUpdate();

  private:
    friend class TTreeNode;
    friend class TCustomTreeView;
    TTreeNode* Insert(TTreeNode* parent, int place, const AnsiString& text, void* data);
    std::vector<std::unique_ptr<TTreeNode>>& SiblingsOf(TTreeNode* parent);
    TCustomTreeView* owner_;
    std::vector<std::unique_ptr<TTreeNode>> roots_;
    int updating_ = 0;
};

enum TCustomDrawStage { cdPrePaint, cdPostPaint, cdPreErase, cdPostErase };

using TTVChangedEvent = Closure<void(TObject* Sender, TTreeNode* Node)>;
using TTVExpandingEvent = Closure<void(TObject* Sender, TTreeNode* Node, bool& AllowExpansion)>;
using TTVCollapsingEvent = Closure<void(TObject* Sender, TTreeNode* Node, bool& AllowCollapse)>;
using TTVExpandedEvent = Closure<void(TObject* Sender, TTreeNode* Node)>;
using TTVCustomDrawEvent =
    Closure<void(TCustomTreeView* Sender, const TRect& ARect, bool& DefaultDraw)>;
using TTVAdvancedCustomDrawEvent = Closure<void(TCustomTreeView* Sender, const TRect& ARect,
                                                TCustomDrawStage Stage, bool& DefaultDraw)>;
using TTVCustomDrawItemEvent = Closure<void(TCustomTreeView* Sender, TTreeNode* Node,
                                            TCustomDrawState State, bool& DefaultDraw)>;
using TTVAdvancedCustomDrawItemEvent =
    Closure<void(TCustomTreeView* Sender, TTreeNode* Node, TCustomDrawState State,
                 TCustomDrawStage Stage, bool& PaintImages, bool& DefaultDraw)>;

class TCustomTreeView : public TWinControl {
  public:
    explicit TCustomTreeView(TComponent* owner);
    ~TCustomTreeView() override;

    TTreeNodes* Items() { return &items_; }
    TTreeNode* Selected() const { return selected_; }
    void SetSelected(TTreeNode* node);
    // The pixels each level moves right; 19 at construction.
    int Indent() const { return indent_; }
    void SetIndent(int indent);
    bool HideSelection = true;
    bool ReadOnly = true;
    // The nodes' images (see the top of this file); null: none. Not owned.
    TCustomImageList* Images() const { return images_; }
    void SetImages(TCustomImageList* images);
    // The canvas of custom drawing: valid inside the drawing events.
    TCanvas* Canvas() { return &canvas_; }

    // The node whose line holds a client point, null when none or without a window.
    TTreeNode* GetNodeAt(int x, int y);
    // The first shown line's node, null when none.
    TTreeNode* TopItem();
    void FullExpand();
    void FullCollapse();

    TTVChangedEvent OnChange;
    TTVExpandingEvent OnExpanding;
    TTVExpandedEvent OnExpanded;
    TTVCollapsingEvent OnCollapsing;
    TTVExpandedEvent OnCollapsed;
    TTVCustomDrawEvent OnCustomDraw;
    TTVAdvancedCustomDrawEvent OnAdvancedCustomDraw;
    TTVCustomDrawItemEvent OnCustomDrawItem;
    TTVAdvancedCustomDrawItemEvent OnAdvancedCustomDrawItem;

    // --- layer only ---------------------------------------------------------------------
    void ShowNodes();
    void NodeAdded(TTreeNode* node);
    void NodeChanged(TTreeNode* node);
    void NodeGoing(TTreeNode* node);
    void NodeExpansion(TTreeNode* node, bool on);
    void UserSelectionChanged();
    void UserToggled(TTreeNode* node);
    TTreeNode* NodeOfItem(void* item) const;
    // The viewport's painting: false when WM_PAINT kept the nodes from being painted.
    bool PaintBackground(QPainter* painter);
    void PaintControl(QPainter* painter);
    bool PaintLine(QPainter* painter, TTreeNode* node, const QRect& line, bool selected,
                   bool focused);
    bool CustomDrawsLines() const { return OnCustomDrawItem || OnAdvancedCustomDrawItem; }

  protected:
    QWidget* CreateWidget(QWidget* parent_widget) override;
    void ApplyToWidget() override;
    void SaveFromWidget() override;
    void Notification(TComponent* component, TOperation operation) override;

  private:
    void ImagesChanged(TObject* sender);
    friend class TTreeNodes;
    friend class TTreeNode;
    bool Updating() const { return items_.updating_ > 0; }
    void* MakeItem(TTreeNode* node);
    void ForgetItems(TTreeNode* node);
    TTreeNodes items_;
    TTreeNode* selected_ = nullptr;
    int indent_ = 19;
    TCustomImageList* images_ = nullptr;
    std::unique_ptr<TChangeLink> images_link_;
    TCanvas canvas_;
    bool pushing_ = false; // the tree is changing its widget: widget signals are its own
};

class TTreeView : public TCustomTreeView {
  public:
    explicit TTreeView(TComponent* owner) : TCustomTreeView(owner) {}
};
