// The rich edit with links (see zrichedit.h).
#include "controls/zrichedit.h"

#include "controls/icommon.h"
#include "controls/linkopen.h"
#include "controls/linktext.h"
#include "controls/richtext.h"
#include "platform/vcl/application.h"
#include "platform/vcl/ctlmsgs.h"
#include "platform/vcl/forms.h"
#include "platform/win/input.h"
#include "platform/win/messages.h"

// Puts text into a rich edit window, colours the quotes and links in it, and turns clicks on links
// into actions. The Links... calls prepare the text, keep it in ShownText, place it in the window
// and format the runs found in it. LinkAtPoint later takes a character index from the window and
// looks it up in ShownText, so the two must hold the same text. Mouse presses come back through
// WndProc as filter notices, which need ENM_MOUSEEVENTS in the event mask. While DrawingAllowed is
// off, a control with a back picture answers erase and paint without drawing.
TPoint ZRichEdit::LinkMouseDownPoint = TPoint(-1, -1);
// Set by XRichMouseMove and read by RichMouseDown: a press counts only if the application was
// active at the last move, so a click that merely brings it to the front opens nothing. Like the
// press point, it is shared by all controls of this class.
bool ZRichEdit::AppActiveAtLastMove = false;

namespace {

// The mask limits the format to colour and underline, so applying it leaves the face, size and
// weight of the text alone. ColorToRGB is needed because a system colour constant is not a colour
// value the window can use.
CHARFORMATA ColourFormat(const CHARFORMATA& base, TColor colour, bool underline) {
    CHARFORMATA f = base;
    f.cbSize = sizeof f;
    f.dwMask = CFM_COLOR | CFM_UNDERLINE;
    f.dwEffects = underline ? CFE_UNDERLINE : 0;
    f.crTextColor = static_cast<COLORREF>(ColorToRGB(colour));
    return f;
}

} // namespace

// The three formats of one Links... call, made from the window's default format.
struct ZRichEdit::Formats {
    CHARFORMATA normal;
    CHARFORMATA quote;
    CHARFORMATA link;
};

ZRichEdit::ZRichEdit(TComponent* owner) : TRichEdit20(owner) {}

ZRichEdit::~ZRichEdit() = default;

void ZRichEdit::CreateParams(TCreateParams& params) {
    // A new window has nothing painted on it yet, so the next erase must draw the picture.
    BackgroundDirty = false;
    PaintedOnce = false;
    TRichEdit20::CreateParams(params);
    // Remembers how this window was made. The colour messages go by this and not by transparent_,
    // so they match the style the window really has.
    window_transparent_ = transparent_ && IsRichEdit20;
    if (window_transparent_) params.ExStyle |= WS_EX_TRANSPARENT;
}

// The event mask belongs to the window and is lost with it, so each new window gets the mouse bit
// again.
void ZRichEdit::HandleCreated(const TCreateParams& params) {
    TRichEdit20::HandleCreated(params);
    AddEventMask(ENM_MOUSEEVENTS);
}

// Reads the mask and writes it back with the new bits, so bits set earlier stay. Without a window
// nothing is done; HandleCreated adds the mouse bit later.
void ZRichEdit::AddEventMask(DWORD bits) {
    if (!HandleAllocated()) return;
    const DWORD mask = static_cast<DWORD>(Perform(EM_GETEVENTMASK, 0, 0));
    Perform(EM_SETEVENTMASK, 0, static_cast<LPARAM>(mask | bits));
}

void ZRichEdit::InstallHandlers() {
    // There is one OnKeyDown, and SetCallbacks assigns it too: whichever of the two ran last
    // decides how keys are handled.
    if (label_mode_) OnKeyDown = TKeyEvent(this, &ZRichEdit::XRichKeyDown);
    if (label_mode_ || detect_links_)
        OnMouseMove = TMouseMoveEvent(this, &ZRichEdit::XRichMouseMove);
}

// With replace, only the characters from from to old_end are exchanged, and the text before them
// keeps its formats; equal positions insert without removing anything. Otherwise the whole text is
// set and both positions are ignored.
void ZRichEdit::Place(int from, int old_end, const AnsiString& text, bool replace) {
    if (replace) {
        Perform(EM_SETSEL, static_cast<WPARAM>(from), static_cast<LPARAM>(old_end));
        Perform(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(text.c_str()));
    } else {
        Perform(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
        Perform(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
}

// Formats in layers: normal over the whole part, then quotes, then links, so a link inside a quote
// ends up in the link colour. Runs are counted from the start of the part, hence the added from:
// with from = 100 a run 5 to 20 becomes 105 to 120. The selection is left on the last run
// formatted, so callers must set it again.
void ZRichEdit::FormatNewPart(int from, const AnsiString& part) {
    CHARFORMATA base{};
    base.cbSize = sizeof base;
    Perform(EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&base));
    const Formats formats{ColourFormat(base, normal_colour_, false),
                          ColourFormat(base, quote_colour_, false),
                          ColourFormat(base, link_colour_, true)};
    auto apply = [this](int start, int end, const CHARFORMATA& format) {
        CHARRANGE range{start, end};
        Perform(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
        Perform(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    };
    // From 0 on, the part is the whole text, so one call for everything does. Otherwise the older
    // text has to keep its colours.
    if (from == 0)
        Perform(EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&formats.normal));
    else
        apply(from, from + part.Length(), formats.normal);
    if (colour_quotes_)
        for (const TextRun& run : FindQuoteRuns(part))
            apply(from + run.start, from + run.end, formats.quote);
    if (detect_links_)
        for (const TextRun& run : FindLinkRuns(part))
            apply(from + run.start, from + run.end, formats.link);
}

void ZRichEdit::LinksSetText(const AnsiString& text, bool detect_links, bool colour_quotes,
                             bool label_mode, TColor normal_colour, TColor quote_colour,
                             TColor link_colour) {
    const AnsiString prepared = PrepareLinksText(text);
    detect_links_ = detect_links;
    colour_quotes_ = colour_quotes;
    label_mode_ = label_mode;
    normal_colour_ = normal_colour;
    quote_colour_ = quote_colour;
    link_colour_ = link_colour;
    InstallHandlers();
    ShownText = prepared;
    // Plain text needs no formatting pass, so the drawing hold and the caret move are skipped as
    // well.
    if (!detect_links && !colour_quotes) {
        Place(0, 0, prepared, false);
        return;
    }
    // Holds drawing so that the text is not seen in its default colours before the runs are
    // coloured.
    AllowDrawing(false);
    Place(0, 0, prepared, false);
    FormatNewPart(0, prepared);
    // Formatting moved the selection about; this puts the caret back at the start and scrolls
    // there.
    Perform(EM_SETSEL, 0, 0);
    Perform(EM_SCROLLCARET, 0, 0);
    AllowDrawing(true);
    Repaint();
    // SetBottomLess replaces the mask by the resize bit alone; this brings the mouse notices back
    // for the links.
    AddEventMask(ENM_MOUSEEVENTS);
}

void ZRichEdit::LinksSetTextFrom(int from, const AnsiString& text, bool detect_links,
                                 bool colour_quotes, bool label_mode, TColor normal_colour,
                                 TColor quote_colour, TColor link_colour) {
    // If the caller already holds drawing, it stays held and the caller ends it, for example with
    // AllowDrawingAndRepaintFrom.
    const bool was_drawing = DrawingAllowed;
    // Must come before Place and FormatNewPart, which both move the selection.
    SaveSelection();
    const AnsiString prepared = PrepareLinksText(text);
    detect_links_ = detect_links;
    colour_quotes_ = colour_quotes;
    label_mode_ = label_mode;
    normal_colour_ = normal_colour;
    quote_colour_ = quote_colour;
    link_colour_ = link_colour;
    InstallHandlers();
    // Taken before ShownText changes, because Place needs the end of the text still in the window.
    const int old_end = ShownText.Length();
    if (from < 0) from = 0;
    if (from > old_end) from = old_end;
    // SubString counts from 1 and takes a length, so from = 3 on "abcdef" keeps "abc".
    ShownText = ShownText.SubString(1, from) + prepared;
    if (was_drawing) AllowDrawing(false);
    Place(from, old_end, prepared, true);
    // Runs are searched for in the new part alone; a link that from cuts in two is not seen whole
    // here.
    if (detect_links || colour_quotes) FormatNewPart(from, prepared);
    // Needs the new ShownText, since an empty selection is moved to its end.
    RestoreSelection();
    if (was_drawing) {
        AllowDrawing(true);
        Repaint();
    }
}

void ZRichEdit::LinksAppendText(const AnsiString& text, bool detect_links, bool colour_quotes,
                                bool label_mode, TColor normal_colour, TColor quote_colour,
                                TColor link_colour) {
    LinksSetTextFrom(ShownText.Length(), text, detect_links, colour_quotes, label_mode,
                     normal_colour, quote_colour, link_colour);
}

// The point is in client coordinates. An empty answer means no link there, or no window yet.
AnsiString ZRichEdit::LinkAtPoint(int x, int y) {
    if (!HandleAllocated()) return AnsiString();
    POINTL point{x, y};
    const int index =
        static_cast<int>(Perform(EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&point)));
    return LinkAtIndex(ShownText, index);
}

void ZRichEdit::MyGetPosFromChar(TPoint& point, int index) {
    point = TPoint(0, 0);
    if (!HandleAllocated()) return;
    const auto answer = static_cast<DWORD>(Perform(EM_POSFROMCHAR, static_cast<WPARAM>(index), 0));
    // The answer packs x in the low 16 bits and y in the high ones: 0x00200010 gives x = 16 and y
    // = 32.
    point = TPoint(static_cast<int>(answer & 0xFFFF), static_cast<int>(answer >> 16));
}

// Keeps the flag that WndProc tests in step with the window's redraw state. Switching on paints
// nothing by itself, so callers repaint afterwards.
void ZRichEdit::AllowDrawing(bool on) {
    DrawingAllowed = on;
    Perform(WM_SETREDRAW, on ? 1 : 0, 0);
}

void ZRichEdit::AllowDrawingAndRepaintFrom(int index) {
    SaveSelection();
    // Keeps the lowest start asked for since the last paint, which resets it to -1: with 40
    // pending, a call with 60 goes on with 40.
    if (RepaintFrom >= 0 && RepaintFrom < index) index = RepaintFrom;
    RepaintFrom = index;
    // Line index -1 means the line holding the caret, so the caret is first put at the index.
    Perform(EM_SETSEL, static_cast<WPARAM>(index), static_cast<LPARAM>(index));
    TPoint from;
    MyGetPosFromChar(from, static_cast<int>(Perform(EM_LINEINDEX, static_cast<WPARAM>(-1), 0)));
    DrawingAllowed = true;
    RestoreSelection();
    // Comes after RestoreSelection, so the caret's trip is not drawn; that is why AllowDrawing,
    // which does both steps at once, is not used.
    Perform(WM_SETREDRAW, 1, 0);
    // Qt repaints a text box whole; the line's position only matters to a partial repaint.
    Invalidate();
}

// There is one saved pair, so a second save before the restore overwrites the first: pairs must
// not be nested.
void ZRichEdit::SaveSelection() {
    DWORD start = 0, end = 0;
    Perform(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    saved_start_ = static_cast<int>(start);
    saved_end_ = static_cast<int>(end);
}

void ZRichEdit::RestoreSelection() {
    // An empty selection is not put back where it was but goes to the end: 5 to 5 in a text of 200
    // becomes 200 to 200, while 5 to 9 comes back unchanged.
    if (saved_start_ == saved_end_) saved_start_ = saved_end_ = ShownText.Length();
    Perform(EM_SETSEL, static_cast<WPARAM>(saved_start_), static_cast<LPARAM>(saved_end_));
}

// Also takes bold off, because the longer form always has bold in its mask.
void ZRichEdit::FormatText(int start, int end, TColor colour, bool underline) {
    FormatText(start, end, colour, underline, false);
}

void ZRichEdit::FormatText(int start, int end, TColor colour, bool underline, bool bold) {
    SaveSelection();
    CHARRANGE range{start, end};
    Perform(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
    CHARFORMATA format{};
    format.cbSize = sizeof format;
    // Starts from the window's default format, not from that of the range; the mask then lets only
    // colour, underline and bold through.
    Perform(EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
    format.dwMask = CFM_COLOR | CFM_UNDERLINE | CFM_BOLD;
    format.dwEffects = (underline ? CFE_UNDERLINE : 0) | (bold ? CFE_BOLD : 0);
    format.crTextColor = static_cast<COLORREF>(ColorToRGB(colour));
    Perform(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    RestoreSelection();
}

void ZRichEdit::SetBottomLess() {
    bottomless_ = true;
    // Replaces the whole mask, so mouse notices stop until AddEventMask is called again. It has to
    // precede the request, whose answer arrives as a notice that WndProc stores in RequestedRect.
    Perform(EM_SETEVENTMASK, 0, static_cast<LPARAM>(ENM_REQUESTRESIZE));
    Perform(EM_REQUESTRESIZE, 0, 0);
}

void ZRichEdit::ReSetText() {
    resetting_ = true;
    // Nothing is redrawn unless the owner is a form and is visible; with another kind of owner the
    // cast gives null.
    auto* form = dynamic_cast<TCustomForm*>(Owner());
    if (Visible() && form && form->Visible()) {
        Perform(WM_SETREDRAW, 0, 0);
        Perform(WM_SETREDRAW, 1, 0);
        Repaint();
    }
    resetting_ = false;
}

void ZRichEdit::MyDestroyHandle() {
    DestroyHandle();
}

void ZRichEdit::MyCreateHandle() {
    EnsureWindow();
}

void ZRichEdit::SetCallbacks(const ZRichCallbacks& callbacks) {
    callbacks_ = callbacks;
    if (callbacks_.find) OnKeyDown = TKeyEvent(this, &ZRichEdit::XOnKeyDown);
}

void ZRichEdit::XRichKeyDown(TObject*, WORD& key, TShiftState) {
    // A key set to 0 counts as handled, so in label mode the window does not act on it.
    key = 0;
}

void ZRichEdit::XOnKeyDown(TObject*, WORD& key, TShiftState shift) {
    // Letter keys arrive as their capital's code whether or not Shift is held, so Ctrl+Shift+F
    // matches too. VK_F1 + 2 below is F3.
    if (key == 'F' && (shift & ssCtrl)) {
        if (callbacks_.find) callbacks_.find(this);
    } else if (key == VK_F1 + 2) {
        if (callbacks_.find_next) callbacks_.find_next(this);
    }
}

void ZRichEdit::XRichMouseMove(TObject*, TShiftState, int x, int y) {
    AppActiveAtLastMove = Application && Application->Active();
    // Each move scrolls a page up, which pulls a label's text back towards its start.
    if (label_mode_) Perform(EM_SCROLL, SB_PAGEUP, 0);
    if (detect_links_) SetCursor(LinkAtPoint(x, y).IsEmpty() ? crDefault : crHandPoint);
}

void ZRichEdit::RichMouseDown(int x, int y, bool right) {
    if (!AppActiveAtLastMove) {
        // x = -1 marks that no press is pending; RichMouseUp then ignores the release.
        LinkMouseDownPoint.x = -1;
        return;
    }
    LinkMouseDownPoint = TPoint(x, y);
    if (right) RichPopup(x, y);
}

void ZRichEdit::SetPopup(TPopupMenu* menu, const ZRichPopupItems& items, bool* fixed_width,
                         bool* background, bool* text_background) {
    popup_ = menu;
    popup_items_ = items;
    // The three flags are kept as addresses and read at each opening, so they must live as long as
    // the menu can be opened. A null one hides its items.
    fixed_width_flag_ = fixed_width;
    background_flag_ = background;
    text_background_flag_ = text_background;
}

void ZRichEdit::RichPopup(int x, int y) {
    if (!popup_) return;
    // Kept in a member because the copy and open handlers run later, when the pointer is over the
    // menu.
    PopupLink = LinkAtPoint(x, y);
    const bool has_link = !PopupLink.IsEmpty();
    // Only web links get the two open items; other links can still be copied.
    const bool web_link = has_link && LinkKind(PopupLink.c_str()) == kLinkWeb;
    const bool selection = SelLength() > 0;
    const bool writable = !ReadOnly();
    const ZRichPopupItems& i = popup_items_;
    // Skips items the menu does not have. Handlers are bound at each opening, so a menu shared by
    // several controls acts on the one it was opened for.
    auto bind = [this](TMenuItem* item, void (ZRichEdit::*handler)(TObject*), bool visible,
                       bool enabled) {
        if (!item) return;
        item->OnClick = TNotifyEvent(this, handler);
        item->SetVisible(visible);
        item->SetEnabled(enabled);
    };
    bind(i.undo, &ZRichEdit::XRichUndo, true, Perform(EM_CANUNDO, 0, 0) != 0);
    bind(i.cut, &ZRichEdit::XRichCut, true, writable && selection);
    bind(i.copy, &ZRichEdit::XRichCopy, true, selection);
    bind(i.paste, &ZRichEdit::XRichPaste, true, writable);
    bind(i.del, &ZRichEdit::XRichDelete, true, writable && selection);
    bind(i.select_all, &ZRichEdit::XRichSelectAll, true, true);
    bind(i.copy_link, &ZRichEdit::XRichLinkCopy, has_link, true);
    bind(i.open_link_here, &ZRichEdit::XRichLinkExistingWindow, web_link, true);
    bind(i.open_link_new_window, &ZRichEdit::XRichLinkNewWindow, web_link, true);
    bind(i.find, &ZRichEdit::XRichFind, static_cast<bool>(callbacks_.find), true);
    bind(i.font, &ZRichEdit::XRichFont, fixed_width_flag_ != nullptr, true);
    bind(i.fixed_width, &ZRichEdit::XRichFixedWidth, fixed_width_flag_ != nullptr, true);
    bind(i.background, &ZRichEdit::XRichBackground, background_flag_ != nullptr, true);
    bind(i.text_background, &ZRichEdit::XRichTextBackground, text_background_flag_ != nullptr,
         true);
    if (i.fixed_width && fixed_width_flag_) i.fixed_width->SetChecked(*fixed_width_flag_);
    if (i.background && background_flag_) i.background->SetChecked(*background_flag_);
    if (i.text_background && text_background_flag_)
        i.text_background->SetChecked(*text_background_flag_);
    // Popup takes screen coordinates: with the origin at (300, 200), a click at (12, 8) opens the
    // menu at (312, 208).
    const TPoint origin = ClientOrigin();
    popup_->PopupComponent = this;
    popup_->Popup(origin.x + x, origin.y + y);
}

void ZRichEdit::XRichUndo(TObject*) {
    Perform(EM_UNDO, 0, 0);
}

void ZRichEdit::XRichCut(TObject*) {
    CutToClipboard();
}

void ZRichEdit::XRichCopy(TObject*) {
    CopyToClipboard();
}

void ZRichEdit::XRichPaste(TObject*) {
    PasteFromClipboard();
}

void ZRichEdit::XRichDelete(TObject*) {
    ClearSelection();
}

void ZRichEdit::XRichSelectAll(TObject*) {
    SelectAll();
    SetFocus();
}

void ZRichEdit::XRichLinkCopy(TObject*) {
    // Passes the link as it stands in the text, whereas a clicked link goes through NormaliseLink
    // first.
    if (callbacks_.copy_link) callbacks_.copy_link(this, PopupLink);
}

void ZRichEdit::XRichLinkExistingWindow(TObject*) {
    if (callbacks_.open_link_here) callbacks_.open_link_here(this, PopupLink);
}

void ZRichEdit::XRichLinkNewWindow(TObject*) {
    if (callbacks_.open_link_new_window) callbacks_.open_link_new_window(this, PopupLink);
}

void ZRichEdit::XRichFind(TObject*) {
    if (callbacks_.find) callbacks_.find(this);
}

void ZRichEdit::XRichFont(TObject*) {
    if (callbacks_.font) callbacks_.font(this);
}

void ZRichEdit::XRichFixedWidth(TObject*) {
    if (callbacks_.fixed_width) callbacks_.fixed_width(this);
}

void ZRichEdit::XRichBackground(TObject*) {
    if (callbacks_.background) callbacks_.background(this);
}

void ZRichEdit::XRichTextBackground(TObject*) {
    if (callbacks_.text_background) callbacks_.text_background(this);
}

void ZRichEdit::RichMouseUp(int x, int y) {
    if (LinkMouseDownPoint.x == -1) return;
    // Cleared at once, so one press can lead to one click at most.
    LinkMouseDownPoint = TPoint(-1, -1);
    DWORD start = 0, end = 0;
    Perform(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    if (start != end) return; // a drag that selected text
    // The link under the release counts; the position of the press is not compared with it.
    const AnsiString link = LinkAtPoint(x, y);
    if (!link.IsEmpty()) RichLinkClicked(NormaliseLink(link));
}

// A callback takes the place of the default opening entirely.
void ZRichEdit::RichLinkClicked(const AnsiString& link) {
    if (callbacks_.link_clicked)
        callbacks_.link_clicked(this, link);
    else
        OpenClickedLink(link);
}

void ZRichEdit::WndProc(TMessage& message) {
    // Only matters with a back picture; without one, holding drawing rests on WM_SETREDRAW alone.
    const bool held = BackPicture && (!PaintingAllowed || !DrawingAllowed);
    switch (message.Msg) {
    case WM_ERASEBKGND:
        if (!IsRichEdit20) break;
        if (held) {
            message.Result = 1;
            return;
        }
        if (!transparent_) break;
        // The picture is drawn once per paint: an erase clears the dirty flag, further erases
        // before the next paint draw nothing, and WM_PAINT sets the flag again. Until the first
        // paint every erase draws.
        if (BackPicture && (BackgroundDirty || !PaintedOnce)) {
            BackgroundDirty = false;
            EraseWithPicture(this, BackPicture.Get(), AlignToForm, message, 0, 0, Color());
        }
        // Reported as erased even when nothing was drawn; otherwise the background could be filled
        // over the picture.
        message.Result = 1;
        return;
    case WM_PAINT:
        if (!IsRichEdit20) break;
        RepaintFrom = -1;
        if (held) {
            // Validated without drawing.
            message.Result = 1;
            return;
        }
        TRichEdit20::WndProc(message);
        PaintedOnce = true;
        BackgroundDirty = true;
        return;
    case CN_CTLCOLOREDIT:
    case CN_CTLCOLORSTATIC:
        // Runs first, because it sets a result of its own that the clear brush must replace.
        TRichEdit20::WndProc(message);
        if (window_transparent_ && IsRichEdit20) {
            // The text is drawn over what the erase painted: a clear brush.
            SetBkMode(reinterpret_cast<HDC>(message.WParam), TRANSPARENT);
            message.Result = reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
        }
        return;
    case WM_MYINVALIDATE: // the reset-pending notice; nothing sets the flag it clears
        return;
    default:
        break;
    }
    TRichEdit20::WndProc(message);
    if (message.Msg != CN_NOTIFY || !message.LParam) return;
    // Both notice structures begin with this header, so its code can be read before the cast to
    // the right one.
    const auto* header = reinterpret_cast<const NMHDR*>(message.LParam);
    if (header->code == EN_REQUESTRESIZE) {
        const RECT& r = reinterpret_cast<const REQRESIZE*>(header)->rc;
        RequestedRect = TRect(r.left, r.top, r.right, r.bottom);
    } else if (header->code == EN_MSGFILTER) {
        const auto* filter = reinterpret_cast<const MSGFILTER*>(header);
        // The mouse position is packed into one value: 0x00140032 gives x = 50 and y = 20.
        const int x = LOWORD(static_cast<ULONG_PTR>(filter->lParam));
        const int y = HIWORD(static_cast<ULONG_PTR>(filter->lParam));
        // Either button's press is passed on, but only the left one's release, so a right click
        // can open the menu and never follows a link.
        if (filter->msg == WM_LBUTTONDOWN || filter->msg == WM_RBUTTONDOWN)
            RichMouseDown(x, y, filter->msg == WM_RBUTTONDOWN);
        else if (filter->msg == WM_LBUTTONUP)
            RichMouseUp(x, y);
    }
}
