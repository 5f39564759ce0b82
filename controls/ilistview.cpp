// The list view with saved column settings (see ilistview.h).
#include "controls/ilistview.h"

#include <cstdint>
#include <vector>

#include "controls/icommon.h"
#include "platform/win/windowtypes.h"
#include "platform/win/wndmgr.h"

namespace {

// The settings text is read from at most this many characters.
constexpr int kSettingsLimit = 9999;

// A decimal integer as the settings text holds it: leading blanks, one sign, digits up to
// the first other character; a piece that does not start with a number reads as 0.
int ReadNumber(const std::string& piece) {
    // The number ends at the first character that does not fit: "  -12px" gives -12, and "+-5"
    // gives 0, because only one sign is taken and the second is no digit.
    std::size_t i = 0;
    while (i < piece.size() && (piece[i] == ' ' || piece[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < piece.size() && (piece[i] == '-' || piece[i] == '+')) negative = piece[i++] == '-';
    long long value = 0;
    for (; i < piece.size() && piece[i] >= '0' && piece[i] <= '9'; ++i) {
        value = value * 10 + (piece[i] - '0');
        // Clamping after every digit also keeps the next multiplication by ten inside 64 bits, and
        // the negated limit still fits an int.
        if (value > 0x7FFFFFFF) value = 0x7FFFFFFF; // a longer number cannot wrap around
    }
    return static_cast<int>(negative ? -value : value);
}

// Negative, zero or positive, as a sort wants it. When the common part is equal the shorter text
// comes first: "Ab" against "abc" gives 2 - 3 = -1.
int CompareFolded(const AnsiString& a, const AnsiString& b) {
    const int n = a.Length() < b.Length() ? a.Length() : b.Length();
    for (int i = 0; i < n; ++i) {
        // Read as unsigned, bytes from 0x80 up sort after ASCII; where char is signed they would
        // come out negative and sort before it.
        int x = static_cast<unsigned char>(a.c_str()[i]);
        int y = static_cast<unsigned char>(b.c_str()[i]);
        if (x >= 'A' && x <= 'Z') x += 32;
        if (y >= 'A' && y <= 'Z') y += 32;
        if (x != y) return x - y;
    }
    return a.Length() - b.Length();
}

// Guards the fixed-size tables. sort_column comes unchecked from the settings text or a caller, so
// an index has to pass here first.
bool InTable(int column) {
    return column >= 0 && column < IListView::kColumns;
}

} // namespace

// default_sort_up has no initialiser in the class, so it must be filled here before ColumnClick
// can read it.
IListView::IListView(TComponent* owner) : TListView(owner) {
    for (bool& up : default_sort_up)
        up = true;
}

AnsiString IListView::GetColumnSettings() {
    AnsiString text = "1,";
    text += AnsiString(show_sorting_arrows ? 1 : 0) + ",";
    text += AnsiString(sort_column) + ",";
    text += AnsiString(sort_up ? 1 : 0) + ",";
    text += AnsiString(lock_column_sorting ? 1 : 0) + ",";
    // The two numbers of a pair count differently: the width belongs to the column with index i,
    // the order entry to the place i on the screen.
    const std::vector<int> order = ColumnOrder();
    int n = Columns()->Count();
    if (n > kColumns) n = kColumns;
    for (int i = 0; i < n && i < static_cast<int>(order.size()); ++i) {
        text += AnsiString(Columns()->Items(i)->Width()) + ",";
        text += AnsiString(order[static_cast<std::size_t>(i)]) + ",";
    }
    return text;
}

void IListView::GetColumnSettings(AnsiString& text) {
    const AnsiString current = GetColumnSettings();
    // Both early returns leave the caller's text as it was. The comparison is by characters, so a
    // loaded text that lacks the final comma counts as changed even when the arrangement is the
    // same.
    if (current == loaded_settings) return;
    if (loaded_settings.IsEmpty() && current == default_settings) return;
    text = current;
}

void IListView::SetColumnSettings(AnsiString text) {
    // Remembered even when SetColumnSettingsDo then refuses the text, and exactly as it came in,
    // not as GetColumnSettings would write it.
    loaded_settings = text;
    SetColumnSettingsDo(text);
}

void IListView::SetColumnSettingsDo(AnsiString text) {
    // This has to come before anything is changed, and happens once: GetColumnSettings returns at
    // least the version, so an empty default can only mean that nothing was captured yet.
    if (default_settings.IsEmpty()) default_settings = GetColumnSettings();
    std::string work(text.c_str(), static_cast<std::size_t>(text.Length()));
    if (work.size() > kSettingsLimit) work.resize(kSettingsLimit);
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // Empty pieces are dropped, so in "1,,0" the 0 becomes the second number. The last piece needs
    // no comma after it; start then passes the end and stops the loop.
    while (start <= work.size()) {
        std::size_t comma = work.find(',', start);
        if (comma == std::string::npos) comma = work.size();
        if (comma > start) pieces.push_back(work.substr(start, comma - start));
        start = comma + 1;
    }
    // Up to here only the captured default may have changed, so a refused text leaves widths,
    // order and sort state alone.
    if (pieces.size() < 5 || ReadNumber(pieces[0]) != 1) return;
    const bool shown = ReadNumber(pieces[1]) != 0;
    const int column = ReadNumber(pieces[2]);
    const bool up = ReadNumber(pieces[3]) != 0;
    const bool locked = ReadNumber(pieces[4]) != 0;
    // The order holds at most 100 entries, whatever the text holds; a text written for more
    // columns than the list has sets the widths of those it has and leaves the order, which
    // the list refuses for a count other than its own.
    std::vector<int> order;
    // With "1,1,2,0,0,120,0,80,2,60,1," the pairs start at pieces 5, 7 and 9, giving widths 120,
    // 80, 60 and order 0, 2, 1. A last width without its order number is skipped.
    for (std::size_t i = 5; i + 1 < pieces.size() && order.size() < kColumns; i += 2) {
        const int pair = static_cast<int>(order.size());
        // Pairs past the existing columns still add to the order, so that its count shows the
        // mismatch. The mask keeps widths within 0 to 65535.
        if (pair < Columns()->Count())
            Columns()->Items(pair)->SetWidth(ReadNumber(pieces[i]) & 0xFFFF);
        order.push_back(ReadNumber(pieces[i + 1]));
    }
    if (!order.empty()) SetColumnOrder(order.data(), static_cast<int>(order.size()));
    show_sorting_arrows = shown;
    sort_column = column;
    sort_up = up;
    lock_column_sorting = locked;
    // SortArrows is derived from the fields just set, so it is rebuilt after them.
    CalculateArrows();
}

void IListView::RestoreDefaultColumnSettings() {
    if (default_settings.IsEmpty()) return;
    // Does not go through SetColumnSettings, so loaded_settings keeps the text applied before.
    // GetColumnSettings(text) then sees a difference from that text and writes the default
    // arrangement out. The rows keep their order until the next SortNow.
    SetColumnSettingsDo(default_settings);
    Invalidate();
}

void IListView::SetSortColumn(int column) {
    // The same column is ignored only while sorting is already shown; otherwise the call switches
    // sorting on. No comparison is installed here, unlike in SetShowColumnSortingArrows.
    if (show_sorting_arrows && column == sort_column) return;
    show_sorting_arrows = true;
    sort_column = column;
    CalculateArrows();
    RedrawColumnHeaders();
    SortNow();
}

void IListView::SetSortColumnUp(bool up) {
    if (show_sorting_arrows && sort_up == up) return;
    show_sorting_arrows = true;
    sort_up = up;
    CalculateArrows();
    RedrawColumnHeaders();
    SortNow();
}

void IListView::SetShowColumnSortingArrows(bool on) {
    if (on == show_sorting_arrows) return;
    show_sorting_arrows = on;
    CalculateArrows();
    RedrawColumnHeaders();
    // A comparison set by the owner is kept. Switching off leaves the installed one in place, and
    // SortNow runs in both cases.
    if (on && !OnCompare) OnCompare = TLVCompareEvent(this, &IListView::DefaultCompareFunction);
    SortNow();
}

void IListView::SetDefaultSortUp(int column, bool up) {
    // Takes effect when a click moves the sorting to this column; the present direction does not
    // change.
    if (InTable(column)) default_sort_up[column] = up;
}

void IListView::SortNow() {
    // Fires before the check below, so the owner hears of a new sort state even when no rows are
    // sorted yet.
    if (OnSortChanged) OnSortChanged();
    // A list placed on a window sorts its rows even before its own window is made: they are
    // shown in that order once it is.
    if (!HandleAllocated() && !Parent()) return;
    AlphaSort();
}

// Leaves at most one arrow, 1 for ascending and 2 for descending, and so wipes whatever SetArrow
// stored. A sort column outside the table leaves none.
void IListView::CalculateArrows() {
    for (int& arrow : SortArrows)
        arrow = 0;
    if (show_sorting_arrows && InTable(sort_column)) SortArrows[sort_column] = sort_up ? 1 : 2;
}

void IListView::SetArrow(int column, int state) {
    // Stored without a redraw, and lasts until the next CalculateArrows.
    if (InTable(column)) SortArrows[column] = state;
}

void IListView::RedrawColumnHeaders() {
    // A list whose window is not made yet draws its headers with the arrows when it is made:
    // making the window (and with it the whole form's) only to redraw them would cost the
    // start-up a form nobody sees yet.
    if (!HandleAllocated()) return;
    InvalidateHeader();
}

void IListView::SetCheckboxColumn(int column, bool on) {
    if (InTable(column)) checkbox_columns[column] = on;
}

int IListView::SelectedDataIndex() {
    TListItem* item = Selected();
    if (!item) return -1;
    // The data pointer holds a plain number and must not be followed. A row with null data
    // therefore reads as index 0.
    return static_cast<int>(reinterpret_cast<std::intptr_t>(item->Data()));
}

// With five rows and index 1, the row holding 4 is given 1 and the row that held 1 is deleted.
// This relies on each array element having one row, because the row count stands for the array's
// old size.
void IListView::RemovedDataIndex(int index) {
    TListItems* items = Items();
    items->BeginUpdate();
    const int n = items->Count();
    int found = -1;
    int last = -1;
    for (int i = 0; i < n; ++i) {
        const auto data = static_cast<int>(reinterpret_cast<std::intptr_t>(items->Item(i)->Data()));
        if (data == index) found = i;
        if (data == n - 1) last = i;
    }
    if (found >= 0) {
        // The renumbering comes before the deletion, which would shift the positions found above.
        // When the removed index is itself the last one there is nothing to renumber.
        if (index != n - 1 && last >= 0)
            items->Item(last)->SetData(reinterpret_cast<void*>(static_cast<std::intptr_t>(index)));
        items->Delete(found);
    }
    items->EndUpdate();
}

int IListView::GetRightMostIndex() {
    const std::vector<int> order = ColumnOrder();
    int n = Columns()->Count();
    if (n > kColumns) n = kColumns;
    // With the order 0, 2, 1 this is column 1. Without a complete order the highest index is
    // taken, which is -1 for a list with no columns.
    if (n > 0 && static_cast<int>(order.size()) >= n) return order[static_cast<std::size_t>(n - 1)];
    return n - 1;
}

bool IListView::GetSubItemRect(int row, int column, TRect& rect) {
    if (!SubItemRect(row, column, rect)) return false;
    if (column == 0 && Columns()->Count() > 0)
        rect.Right = rect.Left + Columns()->Items(0)->Width();
    return true;
}

void IListView::SetMultiColumnEditing(bool on) {
    multi_column_editing = on;
    if (!on) return;
    OnEditing = TLVEditingEvent(this, &IListView::MultiEditing);
    OnEdited = TLVEditedEvent(this, &IListView::MultiEdited);
    OnMouseDown = TMouseEvent(this, &IListView::MultiMouseDown);
    OnDrawItem = TLVDrawItemEvent(this, &IListView::MultiDrawItem);
    SetOwnerDraw(true);
}

bool IListView::GetColumnRect(TListItem* row, int column, TRect& rect) {
    const int n = Columns()->Count();
    if (!row || column < 0 || column >= n) return false;
    const std::vector<int> order = ColumnOrder();
    // An order that does not name every column could lack the wanted one, and the sum below would
    // then be wrong.
    if (static_cast<int>(order.size()) != n) return false;
    TRect bounds;
    if (!SubItemRect(row->Index(), 0, bounds)) return false;
    // The columns shown before this one, whatever their indexes: after a drag the cell lies
    // where its column is shown.
    int left = bounds.Left;
    // With widths 120, 80 and 60 shown in the order 0, 2, 1, column 1 starts 120 + 60 = 180 pixels
    // from the row's left edge and ends at 260.
    for (int place = 0; place < n && order[static_cast<std::size_t>(place)] != column; ++place)
        left += Columns()->Items(order[static_cast<std::size_t>(place)])->Width();
    rect = TRect(left, bounds.Top, left + Columns()->Items(column)->Width(), bounds.Bottom);
    return true;
}

int IListView::GetColumnAt(TListItem* row, int x, int y) {
    for (int column = 0; column < Columns()->Count(); ++column) {
        TRect cell;
        // The right and bottom edges are excluded, so a point on the border of two cells belongs
        // to one of them. A null row fails in GetColumnRect and ends as -1.
        if (GetColumnRect(row, column, cell) && x >= cell.Left && x < cell.Right && y >= cell.Top &&
            y < cell.Bottom)
            return column;
    }
    return -1;
}

namespace {

// Sub-items count from 0 for column 1, hence the shift by one. A row with too few texts gives an
// empty one.
AnsiString CellText(TListItem* item, int column) {
    if (column == 0) return item->Caption();
    TStrings* subs = item->SubItems();
    return column >= 1 && column - 1 < subs->Count() ? subs->Get(column - 1) : AnsiString();
}

} // namespace

void IListView::MultiEditing(TObject*, TListItem* item, bool&) {
    // For the caption, or with no column chosen, the editor stays where the list put it. The edit
    // is not refused in either case.
    if (edit_column <= 0) return;
    TRect cell;
    if (!GetColumnRect(item, edit_column, cell)) return;
    PlaceEditor(TRect(cell.Left + 2, cell.Top, cell.Right + 2, cell.Bottom + 4));
    SetEditorText(CellText(item, edit_column));
}

void IListView::MultiEdited(TObject*, TListItem* item, AnsiString& text) {
    if (edit_column <= 0) return;
    TStrings* subs = item->SubItems();
    // A row with fewer texts than the column gets empty ones up to it, so that the text lands
    // in its own column; the row reports one change.
    subs->BeginUpdate();
    // For column 3 in a row with one text, two empty ones are added, and the new text then
    // replaces the one at index 2.
    while (subs->Count() < edit_column)
        subs->Add("");
    subs->Put(edit_column - 1, text);
    subs->EndUpdate();
    // The list takes text as the new caption, so handing back the present one keeps it unchanged.
    text = item->Caption();
    // MultiMouseDown ignores a press on the column already chosen; clearing it lets the same
    // column be edited again.
    edit_column = -1;
}

void IListView::MultiMouseDown(TObject*, TMouseButton, TShiftState, int x, int y) {
    TListItem* item = GetItemAt(x, y);
    if (!item) {
        edit_column = -1;
        return;
    }
    const int column = GetColumnAt(item, x, y);
    if (column == edit_column) return;
    // Must be set before EditCaption, because MultiEditing reads it to place and fill the editor.
    edit_column = column;
    item->EditCaption();
    Invalidate();
}

void IListView::MultiDrawItem(TListView*, TListItem* item, const TRect& rect, TOwnerDrawState) {
    TCanvas* canvas = Canvas();
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(Color());
    canvas->FillRect(rect);
    // While an edit runs the column stays the edited one, so that the text goes where it was
    // typed.
    POINT mouse;
    if (!editing_label && (KeyboardShiftState() & ssLeft) && GetCursorPos(&mouse)) {
        const TPoint at = ScreenToClient(TPoint(mouse.x, mouse.y));
        // Only the row under the mouse may change the column, since this handler runs once for
        // each row. Right of the last column the result is -1 and nothing is highlighted.
        if (at.y >= rect.Top && at.y < rect.Bottom) edit_column = GetColumnAt(item, at.x, at.y);
    }
    for (int column = 0; column < Columns()->Count(); ++column) {
        TRect cell;
        if (!GetColumnRect(item, column, cell)) continue;
        const bool chosen = column == edit_column && item->Selected() && !editing_label;
        canvas->Brush()->SetColor(chosen ? clHighlight : Color());
        // Assigned afresh for every cell; otherwise the highlight text colour of a chosen cell
        // would carry over to the cells after it.
        canvas->Font()->Assign(Font());
        if (chosen) canvas->Font()->SetColor(clHighlightText);
        const AnsiString text = CellText(item, column);
        const int top = cell.Top + (cell.Bottom - cell.Top - canvas->TextHeight(text)) / 2;
        canvas->TextRect(cell, cell.Left + 2, top, text);
    }
}

void IListView::DefaultCompareFunction(TObject*, TListItem* a, TListItem* b, int, int& compare) {
    compare = 0;
    if (sort_column < 0) return;
    auto text = [this](TListItem* item) {
        if (sort_column == 0) return item->Caption();
        TStrings* subs = item->SubItems();
        return sort_column - 1 < subs->Count() ? subs->Get(sort_column - 1) : AnsiString();
    };
    // Digits are compared as characters, not as numbers: "10" sorts before "9".
    const int order = CompareFolded(text(a), text(b));
    compare = sort_up ? order : -order;
}

void IListView::ColumnClick(int column) {
    if (!lock_column_sorting && show_sorting_arrows) {
        if (column == sort_column) {
            SetSortColumnUp(!sort_up);
        } else {
            // Set directly rather than through SetSortColumnUp, which would sort the rows by the
            // old column first. SetSortColumn then sorts once, with both values in place.
            sort_up = InTable(column) ? default_sort_up[column] : false;
            SetSortColumn(column);
        }
    }
    TListView::ColumnClick(column);
}

void IListView::EditStarted(TListItem* item) {
    // Until EditEnded clears it, MultiDrawItem neither moves edit_column nor highlights a cell.
    editing_label = true;
    TListView::EditStarted(item);
}

void IListView::EditEnded(TListItem* item) {
    editing_label = false;
    TListView::EditEnded(item);
}

void IListView::WndProc(TMessage& message) {
    // Once the picture is painted the message ends here, as the inherited erasing would cover it.
    // Without a picture the list erases itself.
    if (message.Msg == WM_ERASEBKGND && WMEraseBkgnd2(message)) return;
    if (message.Msg == WM_LBUTTONDOWN) WMLButtonDown(message);
    TListView::WndProc(message);
    // The right-most section's fill covers the empty header area, whose width changes with the
    // list's.
    if (message.Msg == WM_SIZE) InvalidateHeader();
}

bool IListView::WMEraseBkgnd2(TMessage& message) {
    return EraseWithPicture(this, BackPicture.Get(), AlignToForm, message, 0, 0, Color());
}

namespace {

// The text without its last character (a whole UTF-8 sequence).
void DropLastCharacter(AnsiString& text) {
    int n = text.Length();
    if (n == 0) return;
    --n;
    // Steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte: "né" is 6E C3 A9, so
    // the cut falls at 1 and "n" remains.
    while (n > 0 && (static_cast<unsigned char>(text.c_str()[n]) & 0xC0) == 0x80)
        --n;
    text.SetLength(n);
}

// Whether the text is one character (of one or more bytes).
bool OneCharacter(const AnsiString& text) {
    // An empty text also counts, which ends the loop in FitHeaderCaption.
    AnsiString rest = text;
    DropLastCharacter(rest);
    return rest.IsEmpty();
}

// LineTo leaves out the end pixel, so callers go one further where it matters. The pen stays at
// x2, y2, and the arrow drawing continues from there.
void Line(TCanvas* canvas, TColor color, int x1, int y1, int x2, int y2) {
    canvas->Pen()->SetColor(color);
    canvas->MoveTo(x1, y1);
    canvas->LineTo(x2, y2);
}

} // namespace

AnsiString IListView::FitHeaderCaption(TCanvas* canvas, AnsiString caption, int available) {
    bool shortened = false;
    while (canvas->TextWidth(caption) > available && !OneCharacter(caption)) {
        // Room for the dots is taken once, and only when something is cut. With 60 pixels
        // available and dots 9 wide, the caption is cut to at most 51 and fits again with them.
        if (!shortened) available -= canvas->TextWidth("...");
        shortened = true;
        DropLastCharacter(caption);
    }
    if (shortened) caption += "...";
    return caption;
}

bool IListView::DrawHeaderSection(TCanvas* canvas, const TRect& rect, int column, bool pressed) {
    AnsiString caption =
        column >= 0 && column < Columns()->Count() ? Columns()->Items(column)->Caption() : "";
    TRect fill = rect;
    if (column == GetRightMostIndex()) fill.Right += 9999;
    if (HasPicture(header_picture.Get())) {
        TilePicture(header_picture.Get(), canvas, 0, 0, fill.Left, fill.Top, fill.Right,
                    fill.Bottom, this, Color());
    } else {
        canvas->Brush()->SetStyle(bsSolid);
        canvas->Brush()->SetColor(BColor);
        canvas->FillRect(fill);
    }
    canvas->Font()->Assign(Font());
    if (!headers_redrawn) {
        // Raised before the request, so the first section ever drawn asks for one more redraw and
        // later ones ask for none.
        headers_redrawn = true;
        InvalidateHeader();
    }
    // The frame, one pixel wide, on the section less its right-most pixel column.
    const int left = rect.Left, top = rect.Top, right = rect.Right - 2, bottom = rect.Bottom - 1;
    // dark colours the left and top edges, light the right and bottom ones. Unpressed, the
    // highlight lies at the top left and the section looks raised; pressing swaps the two.
    const TColor dark = pressed ? clBlack : clBtnHighlight;
    const TColor light = pressed ? clBtnHighlight : clBlack;
    const TColor pen = canvas->Pen()->Color();
    Line(canvas, dark, left, bottom, left, top);
    Line(canvas, dark, left, top, right + 1, top);
    Line(canvas, light, right, top, right, bottom);
    Line(canvas, light, right, bottom, left - 1, bottom);
    TRect text_rect(left + 1, top + 1, right, bottom);

    const bool arrow = InTable(column) && SortArrows[column] != 0;
    // A section 100 wide with an arrow leaves 100 - 12 - 9 = 79 pixels for the caption. The text
    // rectangle loses the same 9, so the text does not run under the arrow.
    int available = rect.Right - rect.Left - 12;
    if (arrow) {
        available -= 9;
        text_rect.Right -= 9;
    }
    caption = FitHeaderCaption(canvas, caption, available);
    // A solid brush would paint a plain box behind the text, over the picture.
    if (HasPicture(header_picture.Get())) canvas->Brush()->SetStyle(bsClear);
    canvas->Font()->SetColor(header_text_color);
    const int text_top =
        text_rect.Top + (text_rect.Bottom - text_rect.Top - canvas->TextHeight(caption)) / 2;
    canvas->TextRect(text_rect, text_rect.Left, text_top, caption);

    if (arrow) {
        const int x = rect.Right - 9;
        const int y = (rect.Top + rect.Bottom) / 2;
        // The arrow reaches 4 pixels to each side of x, so a section less than 14 pixels wide
        // shows none.
        if (x - 4 >= text_rect.Left) {
            // State 1 points up; any other non-zero value, such as one given to SetArrow, points
            // down.
            if (SortArrows[column] == 1) {
                Line(canvas, ArrowLightColor, x - 4, y + 4, x + 4, y + 4);
                canvas->LineTo(x, y - 4);
                Line(canvas, ArrowDarkColor, x, y - 4, x - 4, y + 4);
            } else {
                Line(canvas, ArrowDarkColor, x + 4, y - 4, x - 4, y - 4);
                canvas->LineTo(x, y + 4);
                Line(canvas, ArrowLightColor, x, y + 4, x + 4, y - 4);
            }
        }
    }
    canvas->Pen()->SetColor(pen);
    return true;
}

bool IListView::DrawCell(TCanvas* canvas, int row, int column, const TRect& rect) {
    // False hands the cell back to the list's own drawing.
    if (!InTable(column) || !checkbox_columns[column]) return false;
    bool checked = false;
    bool enabled = true;
    if (OnGetCheckState) OnGetCheckState(row, column, checked, enabled);
    // The cell and an enabled box stand on the list's own ground with the tick in its text
    // colour, as the other cells' texts do in whatever scheme coloured the list.
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(Color());
    canvas->FillRect(rect);
    const int x = rect.Left + 2;
    // In a row from 20 to 36 the box runs from 23 up to 34. WMLButtonDown computes the same place
    // for its hit test, so the two must change together.
    const int y = rect.Top + (rect.Bottom - rect.Top) / 2 - 5;
    canvas->Brush()->SetColor(enabled ? Color() : static_cast<TColor>(0xC0C0C0));
    canvas->Pen()->SetColor(static_cast<TColor>(0x808080));
    canvas->Rectangle(x, y, x + 11, y + 11);
    if (checked) {
        canvas->Pen()->SetColor(enabled ? Font()->Color() : static_cast<TColor>(0x808080));
        // The same stroke drawn three times, each a pixel lower, makes the tick three pixels
        // thick.
        for (int k = 0; k < 3; ++k) {
            canvas->MoveTo(x + 2, y + k + 4);
            canvas->LineTo(x + 4, y + k + 6);
            canvas->LineTo(x + 9, y + k + 1);
        }
    }
    return true;
}

void IListView::WMLButtonDown(TMessage& message) {
    const int x = GET_X_LPARAM(message.LParam);
    const int y = GET_Y_LPARAM(message.LParam);
    TListItem* item = GetItemAt(x, y);
    if (!item) return;
    const int row = item->Index();
    int matched = -1;
    for (int column = 0; column < Columns()->Count(); ++column) {
        TRect cell;
        if (!GetSubItemRect(row, column, cell)) continue;
        const int middle = (cell.Top + cell.Bottom) / 2;
        if (x > cell.Left && x < cell.Right && x >= cell.Left + 2 && x <= cell.Left + 13 &&
            y >= middle - 5 && y < middle + 6)
            matched = column;
    }
    if (InTable(matched) && checkbox_columns[matched] && OnCheckboxClick) {
        // The arguments are column then row, the reverse of OnGetCheckState, and both are ints, so
        // a mix-up compiles. The state is the owner's to change in the handler; the repaint after
        // it makes DrawCell ask for it again.
        OnCheckboxClick(matched, row);
        Invalidate();
    }
}
