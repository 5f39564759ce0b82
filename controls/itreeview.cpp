// The tree view that draws its own node lines (see itreeview.h).
#include "controls/itreeview.h"

#include "platform/vcl/imglist.h"

#include <algorithm>
#include <vector>

#include "controls/icommon.h"
#include "controls/itreedraw.h"
#include "platform/vcl/scrollpos.h"

namespace {

constexpr TColor kStalkGrey = static_cast<TColor>(0x808080);

// A straight grey line, both end points included.
void FillSegment(TCanvas* canvas, const StalkSegment& s) {
    // The ends may come in either order. FillRect leaves out the right and bottom edges, hence the
    // + 1: (5, 8) to (11, 8) fills 5 to 11 in the single row 8. The colour is that of the brush,
    // which the caller sets first.
    const int left = std::min(s.x1, s.x2);
    const int right = std::max(s.x1, s.x2);
    const int top = std::min(s.y1, s.y2);
    const int bottom = std::max(s.y1, s.y2);
    canvas->FillRect(TRect(left, top, right + 1, bottom + 1));
}

} // namespace

ITreeView::ITreeView(TComponent* owner) : TTreeView(owner) {}

ITreeView::~ITreeView() = default;

void ITreeView::SetBColor(TColor color) {
    highlight_color_ = color;
    CheckMyOwnerDraw();
}

void ITreeView::SetFColor(TColor color) {
    highlight_text_color_ = color;
    CheckMyOwnerDraw();
}

void ITreeView::SetBImage(DPicture* picture) {
    back_picture_.Reset(picture);
    CheckMyOwnerDraw();
}

// This picture alone does not bring in the tree's own handlers: CheckMyOwnerDraw looks only at the
// two colours and the background picture, so here it may do no more than repaint.
void ITreeView::SetHImage(DPicture* picture) {
    highlight_picture_.Reset(picture);
    CheckMyOwnerDraw();
}

// Runs after each change of colour or picture and can be repeated without harm. Handlers are
// recognised by comparing them with closures built here from the same object and method, and the
// item and whole-control events are decided separately.
void ITreeView::CheckMyOwnerDraw() {
    const TTVAdvancedCustomDrawItemEvent own_item(this, &ITreeView::MyDrawItem);
    const TTVAdvancedCustomDrawEvent own_draw(this, &ITreeView::MyDraw);
    const bool wanted = highlight_color_ != clHighlight ||
                        highlight_text_color_ != clHighlightText || back_picture_.Get() != nullptr;
    if (wanted) {
        // Both the plain and the advanced event must be free, so an owner's handler in either one
        // keeps the tree's own out.
        if (!OnCustomDrawItem && !OnAdvancedCustomDrawItem) OnAdvancedCustomDrawItem = own_item;
        if (!OnCustomDraw && !OnAdvancedCustomDraw) OnAdvancedCustomDraw = own_draw;
    } else {
        if (OnAdvancedCustomDrawItem == own_item) OnAdvancedCustomDrawItem = nullptr;
        if (OnAdvancedCustomDraw == own_draw) OnAdvancedCustomDraw = nullptr;
    }
    Invalidate();
}

// With HideSelection off the drawing state is ignored and the node is compared with the selected
// one. With it on only the state counts. MyDrawItem passes grayed_too as false for the colours and
// true for the picture, so a grayed line can have the highlight picture under ordinary text
// colours.
bool ITreeView::CountsAsSelected(TTreeNode* node, TCustomDrawState state, bool grayed_too) const {
    if (!HideSelection) return node && node == Selected();
    return (state & cdsSelected) || (grayed_too && (state & cdsGrayed));
}

void ITreeView::GetOffsets(TTreeNode* node, int& x, int& y) {
    x = 0;
    y = 0;
    // Without a window there is nothing to scroll, and asking for Handle() would create one.
    if (!HandleAllocated()) return;
    x = -GetScrollPos(Handle(), SB_HORZ);
    if (!node) node = GetNodeAt(1, 1);
    if (!node) return;
    const TRect line = node->DisplayRect(false);
    y = -GetScrollPos(Handle(), SB_VERT) * (line.Bottom - line.Top);
}

int ITreeView::GetXScrollOffset(TTreeNode* node) {
    int x = 0;
    int y = 0;
    GetOffsets(node, x, y);
    return x;
}

void ITreeView::DrawBackground(TWinControl* control, const TRect& rect, TCustomDrawState state) {
    TCanvas* canvas = Canvas();
    bool selected = (state & cdsSelected) != 0;
    // A null control skips the focus test, and the state alone decides.
    if (selected && HideSelection && control && !control->Focused()) selected = false;
    // A selected state without a highlight picture does not fall back to the background picture;
    // the rectangle is then filled with the brush the caller has set.
    DPicture* picture = selected ? highlight_picture_.Get() : back_picture_.Get();
    if (HasPicture(picture)) {
        int x = 0;
        int y = 0;
        GetOffsets(nullptr, x, y);
        TilePicture(picture, canvas, x, y, rect.Left, rect.Top, rect.Right, rect.Bottom, this,
                    Color());
        canvas->Brush()->SetStyle(bsClear);
    } else {
        canvas->FillRect(rect);
    }
}

void ITreeView::DrawTreeViewStalk(TTreeNode* node, int step) {
    if (!node) return;
    TreeNodeLine line;
    line.line = node->DisplayRect(false);
    line.level = node->Level();
    line.indent = Indent();
    line.scroll_x = GetXScrollOffset(node);
    line.first = node == Items()->GetFirstNode();
    line.has_children = node->HasChildren();
    line.expanded = node->Expanded();
    line.has_next_sibling = node->GetNextSibling() != nullptr;
    // TreeViewStalk expects the nearest ancestor first, which walking up the parents gives. For a
    // root with a next sibling, whose last child has the node as its child, the list is false,
    // true.
    for (TTreeNode* p = node->Parent(); p; p = p->Parent())
        line.ancestors_have_next_sibling.push_back(p->GetNextSibling() != nullptr);
    const TreeStalk stalk = TreeViewStalk(line, step);

    TCanvas* canvas = Canvas();
    // The caller's brush and pen settings are kept here and put back at the end, so the drawing
    // that follows is not affected.
    const TColor brush_colour = canvas->Brush()->Color();
    const TBrushStyle brush_style = canvas->Brush()->Style();
    const TColor pen_colour = canvas->Pen()->Color();
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(kStalkGrey);
    for (const StalkSegment& s : stalk.lines)
        FillSegment(canvas, s);
    // The box is painted after the lines and covers what lies under it. With its centre at (5, 8)
    // the grey square spans x 1 to 10 and y 4 to 13, the white one inside leaves a frame one pixel
    // wide, and the minus spans x 3 to 7.
    if (stalk.box) {
        const int bx = stalk.box_x;
        const int by = stalk.box_y;
        canvas->FillRect(TRect(bx - 4, by - 4, bx + 6, by + 6)); // the grey frame
        canvas->Brush()->SetColor(clWhite);
        canvas->FillRect(TRect(bx - 3, by - 3, bx + 5, by + 5));
        canvas->Brush()->SetColor(clBlack);
        canvas->FillRect(TRect(bx - 2, by, bx + 3, by + 1));
        if (stalk.plus) canvas->FillRect(TRect(bx, by - 2, bx + 1, by + 3));
    }
    // The colour goes back before the style: in the VCL, setting a colour turns a clear brush
    // solid, so the other order would lose bsClear.
    canvas->Brush()->SetColor(brush_colour);
    canvas->Brush()->SetStyle(brush_style);
    canvas->Pen()->SetColor(pen_colour);
}

void ITreeView::DrawLineText(const TRect& rect, const AnsiString& text) {
    // Cut columns and narrow lines can leave an empty rectangle. DT_NOPREFIX below keeps an
    // ampersand in the text as a character instead of underlining the next one.
    if (rect.Right <= rect.Left) return;
    RECT r{rect.Left, rect.Top, rect.Right, rect.Bottom};
    DrawText(Canvas()->Handle(), text.c_str(), -1, &r,
             DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_WORD_ELLIPSIS);
}

// The step numbers are not the running order: the text start is worked out before the background
// because the plain fill begins there. The lines, the image and the texts then go on top of the
// background.
void ITreeView::MyDrawItem(TCustomTreeView*, TTreeNode* node, TCustomDrawState state,
                           TCustomDrawStage stage, bool&, bool& default_draw) {
    default_draw = false;
    if (stage != cdPrePaint || !node) return;
    TCanvas* canvas = Canvas();
    const TRect line = node->DisplayRect(false);
    if (line.Right <= line.Left) return;

    // 1. The colours.
    const bool selected = CountsAsSelected(node, state, false);
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(selected ? highlight_color_ : Color());
    canvas->Font()->SetColor(selected ? highlight_text_color_ : Font()->Color());

    // 4 (first, since the fill starts there). Where the text starts.
    const int scroll_x = GetXScrollOffset(node);
    // This is where a leaf's horizontal line ends. At level 1 with indent 19, no scrolling and a
    // left edge of 0 it is 30, and the text is drawn from 33. With an image 16 pixels wide the
    // image stands at 33 to 48, text_start becomes 51 and the text begins at 54.
    int text_start = line.Left + node->Level() * Indent() + kStalkStep + scroll_x;
    // 5. The node's image, when it names one of the tree's list: the text starts after it.
    TCustomImageList* images = Images();
    const int image = node->ImageIndex();
    // A negative index or one past the list's end means no image, and the text stays where it was.
    const bool has_image = images && image >= 0 && image < images->Count();
    const int image_left = text_start + 3;
    if (has_image) text_start += images->Width() + 5;

    // 2. The background.
    const bool background_selected = CountsAsSelected(node, state, true);
    DPicture* picture = background_selected && HasPicture(highlight_picture_.Get())
                            ? highlight_picture_.Get()
                            : back_picture_.Get();
    // Testing the background picture first ensures that picture is not null when Tiled is read. A
    // selected line whose chosen picture is not tiled gets the highlight colour instead. The
    // picture covers the whole line, while the plain fill starts at text_start and leaves what
    // MyDraw painted to the left.
    if (HasPicture(back_picture_.Get()) && (!background_selected || picture->Tiled)) {
        int x = 0;
        int y = 0;
        GetOffsets(node, x, y);
        TilePicture(picture, canvas, x, y, line.Left, line.Top, line.Right, line.Bottom, this,
                    Color());
        canvas->Brush()->SetStyle(bsClear);
    } else {
        canvas->FillRect(TRect(text_start, line.Top, line.Right, line.Bottom));
    }

    // 3. The lines and the box.
    DrawTreeViewStalk(node, kStalkStep);
    // DrawTreeViewStalk has put the earlier brush back, which may be solid. Clear brush and
    // transparent mode keep the texts from painting a box over the background.
    canvas->Brush()->SetStyle(bsClear);
    SetBkMode(canvas->Handle(), TRANSPARENT);
    if (has_image)
        images->Draw(canvas, image_left, (line.Top + line.Bottom) / 2 - images->Height() / 2,
                     image);

    // 6. No bold.
    TFontStyles plain = canvas->Font()->Style();
    plain >> fsBold;
    canvas->Font()->SetStyle(plain);

    // 7. The extra columns.
    int text_end = line.Right;
    // This is the same 50 pixel limit as in ExtraColumnRects, so the owner is not asked for
    // columns that could not be shown, and the node's text may run to the right edge.
    if (OnGetExtraColumns && line.Left + 50 < line.Right) {
        std::vector<ExtraColumnData> columns(kMaxExtraColumns);
        int count = 0;
        OnGetExtraColumns(node, kMaxExtraColumns, kMaxColumnText, count, columns.data());
        // The owner's count is held to the buffer's size before it is used as an index: 60 becomes
        // 50, and -1 becomes 0.
        count = std::max(0, std::min(count, kMaxExtraColumns));
        std::vector<int> widths;
        for (int i = 0; i < count; i++) {
            // Ends the text inside its array even if the owner filled all 200 characters.
            columns[static_cast<std::size_t>(i)].column_text[kMaxColumnText - 1] = '\0';
            widths.push_back(columns[static_cast<std::size_t>(i)].column_width);
        }
        const std::vector<TRect> rects = ExtraColumnRects(line, widths, text_end);
        for (std::size_t i = 0; i < rects.size(); i++) {
            const ExtraColumnData& column = columns[i];
            // An empty column still keeps its width, because the rectangles were laid out from all
            // the widths.
            if (!column.column_text[0]) continue;
            if (column.column_bold) {
                TFontStyles bold = canvas->Font()->Style();
                bold << fsBold;
                canvas->Font()->SetStyle(bold);
            }
            DrawLineText(TRect(rects[i].Left + 3, rects[i].Top, rects[i].Right, rects[i].Bottom),
                         column.column_text);
            // Without this a bold column would make the next columns and the node's own text bold
            // too.
            canvas->Font()->SetStyle(plain);
        }
    }

    // 8. The node's text.
    DrawLineText(TRect(text_start + 3, line.Top, text_end, line.Bottom), node->Text());
}

// Runs before the node lines and paints the ground that MyDrawItem leaves uncovered left of the
// text. default_draw stays true so that the control goes on to draw its nodes.
void ITreeView::MyDraw(TCustomTreeView*, const TRect& rect, TCustomDrawStage stage,
                       bool& default_draw) {
    default_draw = true;
    if (stage != cdPrePaint) return;
    TCanvas* canvas = Canvas();
    canvas->Font()->Assign(Font());
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(Color());
    if (HasPicture(back_picture_.Get())) {
        int x = 0;
        int y = 0;
        GetOffsets(nullptr, x, y);
        TilePicture(back_picture_.Get(), canvas, x, y, rect.Left, rect.Top, rect.Right, rect.Bottom,
                    this, Color());
        canvas->Brush()->SetStyle(bsClear);
    } else {
        canvas->FillRect(rect);
    }
}

// The four handlers belong together: drawing switched off by the first two comes back only through
// the last two. None of them touches the allow flag.
void ITreeView::ExpandedStuff() {
    OnExpanding = TTVExpandingEvent(this, &ITreeView::MyExpanding);
    OnCollapsing = TTVCollapsingEvent(this, &ITreeView::MyCollapsing);
    OnExpanded = TTVExpandedEvent(this, &ITreeView::MyExpanded);
    OnCollapsed = TTVExpandedEvent(this, &ITreeView::MyCollapsed);
}

void ITreeView::MyExpanding(TObject*, TTreeNode*, bool&) {
    Perform(WM_SETREDRAW, FALSE, 0);
}

void ITreeView::MyCollapsing(TObject*, TTreeNode*, bool&) {
    Perform(WM_SETREDRAW, FALSE, 0);
}

void ITreeView::MyExpanded(TObject*, TTreeNode*) {
    Perform(WM_SETREDRAW, TRUE, 0);
}

void ITreeView::MyCollapsed(TObject*, TTreeNode*) {
    Perform(WM_SETREDRAW, TRUE, 0);
}

void ITreeView::CreateParams(TCreateParams& params) {
    TTreeView::CreateParams(params);
    // This runs whenever the window is created. A picture set while the window exists has no
    // effect here until the window is made again.
    if (back_picture_.Get()) ExpandedStuff();
}

void ITreeView::WndProc(TMessage& message) {
    switch (message.Msg) {
    case WM_PAINT:
        // An empty tree shows only its erased background.
        if (!Items()->GetFirstNode()) {
            message.Result = 0;
            return;
        }
        break;
    case WM_ERASEBKGND: {
        int x = 0;
        int y = 0;
        if (back_picture_.Get()) GetOffsets(nullptr, x, y);
        // If EraseWithPicture returns true the message is finished; otherwise the base class
        // erases the background.
        if (EraseWithPicture(this, back_picture_.Get(), AlignToForm, message, x, y, Color()))
            return;
        break;
    }
    default:
        break;
    }
    TTreeView::WndProc(message);
}
