// ITreeView: the tree view that draws its own node lines: connecting lines and expand boxes
// (itreedraw.h's shapes), selected nodes in their own highlight colours, a background picture
// and a picture behind selected nodes, and text columns at the right end of each line whose
// texts the owner gives through OnGetExtraColumns.
//
// The tree draws its lines itself only while it has something of its own to show: a highlight
// colour other than the system's, or a background picture. Then its item drawing becomes
// MyDrawItem and its whole-control drawing MyDraw, unless the owner set handlers of its own
// (which are never replaced); owners that draw their own lines may call MyDrawItem from their
// handler with the same arguments. With the system colours and no picture the handlers the
// tree set are taken away again.
//
// Pictures are held by counted references (dpicture.h). They stay fixed to the content while it
// scrolls (GetOffsets); the erased background is the form's picture grid (AlignToForm, as the
// themed controls have it).
//
// A node whose ImageIndex names an image of the tree's list (Images) shows it 3 pixels after
// the lines, centred on its line; the text follows 5 pixels after the image.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "controls/dpicture.h"
#include "platform/vcl/treeview.h"

// One extra column of a node line, as OnGetExtraColumns fills it.
struct ExtraColumnData {
    bool column_bold = false;
    std::int32_t column_width = 0;
    char column_text[200] = {};
};

// Fills at most max_count columns (each text at most max_text_length - 1 characters) and sets
// count to their number.
using TGetExtraColumnsEvent = Closure<void(TTreeNode* node, int max_count, int max_text_length,
                                           int& count, ExtraColumnData* columns)>;

class ITreeView : public TTreeView {
  public:
    static constexpr int kMaxExtraColumns = 50;
    static constexpr int kMaxColumnText = 200;
    // The step of the connecting lines.
    static constexpr int kStalkStep = 11;

    explicit ITreeView(TComponent* owner);
    ~ITreeView() override;

    // HighlightColor: the background of selected nodes (clHighlight at construction).
    TColor GetBColor() const { return highlight_color_; }
    void SetBColor(TColor color);
    // HighlightTextColor: the text of selected nodes (clHighlightText at construction).
    TColor GetFColor() const { return highlight_text_color_; }
    void SetFColor(TColor color);
    // BackPicture: behind the nodes.
    DPicture* GetBImage() const { return back_picture_.Get(); }
    void SetBImage(DPicture* picture);
    // HighlightBackPicture: behind selected nodes.
    DPicture* GetHImage() const { return highlight_picture_.Get(); }
    void SetHImage(DPicture* picture);

    // True: a node counts as selected only when the drawing state says so; false: the selected
    // node always does. The tree's own, false at construction.
    bool HideSelection = false;
    bool AlignToForm = true;
    TGetExtraColumnsEvent OnGetExtraColumns;

    // Puts the tree's own drawing handlers in or takes them out (see the top of this file).
    void CheckMyOwnerDraw();
    // Draws one node line at the pre-paint stage; at every stage default_draw becomes false.
    void MyDrawItem(TCustomTreeView* sender, TTreeNode* node, TCustomDrawState state,
                    TCustomDrawStage stage, bool& paint_images, bool& default_draw);
    // Covers the rectangle with the background picture (or fills it) before the nodes are
    // painted; default_draw becomes true.
    void MyDraw(TCustomTreeView* sender, const TRect& rect, TCustomDrawStage stage,
                bool& default_draw);
    // Covers a rectangle with the highlight picture for a selected state (not while
    // HideSelection is on and the control has not the focus), else with the background
    // picture; without the chosen picture the rectangle is filled with the brush.
    void DrawBackground(TWinControl* control, const TRect& rect, TCustomDrawState state);
    // The picture offsets that keep pictures fixed to the content: x is minus the horizontal
    // scroll position, y minus the vertical one times the height of node's line (without a
    // node, the line at the client point (1, 1); without any, 0).
    void GetOffsets(TTreeNode* node, int& x, int& y);
    int GetXScrollOffset(TTreeNode* node);
    // Redrawing goes off while a node opens or closes and comes back after it; handlers set
    // before are replaced.
    void ExpandedStuff();
    // The lines and the expand box of a node's line, with the step between levels' stalks.
    void DrawTreeViewStalk(TTreeNode* node, int step);

    void WndProc(TMessage& message) override;

  protected:
    // With a background picture at window creation, ExpandedStuff.
    void CreateParams(TCreateParams& params) override;

  private:
    void MyExpanding(TObject* sender, TTreeNode* node, bool& allow);
    void MyCollapsing(TObject* sender, TTreeNode* node, bool& allow);
    void MyExpanded(TObject* sender, TTreeNode* node);
    void MyCollapsed(TObject* sender, TTreeNode* node);
    bool CountsAsSelected(TTreeNode* node, TCustomDrawState state, bool grayed_too) const;
    void DrawLineText(const TRect& rect, const AnsiString& text);
    TColor highlight_color_ = clHighlight;
    TColor highlight_text_color_ = clHighlightText;
    DPictureRef back_picture_;
    DPictureRef highlight_picture_;
};
