// Owner-drawn menus (see menudraw.h).
#include "appearance/menudraw.h"

#include <algorithm>
#include <string>

#include "appearance/colorschemes.h"
#include "appearance/fonts.h"
#include "appearance/popupmenu.h"
#include "controls/icommon.h"
#include "controls/iform.h"
#include "foundation/wholechars.h"
#include "platform/vcl/gdi.h"
#include "runtime/scheduler.h"

// Links DeleteMenuItems to DeleteMenuItemsFinish: true while one old item still stands at the
// front of the menu being refilled. There is one flag for all menus, so finish refilling one menu
// before starting on another.
bool LeftoverMenuItem = false;

namespace {

// Width of the mark column left of a drop-down item's text. Drawing adds 1 and then 4 more pixels,
// so the text starts 23 pixels in; of the 28 that MenuMeasureItem adds, 5 are left on the right.
constexpr int kCheckColumn = 18;

// The applied font's family (empty: keep the canvas's) and the height every form gets.
AnsiString MenuFontName() {
    return GetAppliedFontName();
}
int MenuFontHeight() {
    return GetFontSize();
}

// Has to run before any text is measured, since the widths depend on it. MenuAdvancedDrawItem sets
// the same name and height itself, so that the text it draws fits the width measured here.
void ApplyMenuFont(TCanvas* canvas) {
    AnsiString name = MenuFontName();
    if (!name.IsEmpty()) canvas->Font()->SetName(name);
    canvas->Font()->SetHeight(MenuFontHeight());
}

// The text split after count UTF-8 characters.
void SplitAfter(const AnsiString& text, int count, AnsiString& first, AnsiString& rest) {
    // i counts bytes and chars counts characters: after each lead byte the inner loop skips the
    // continuation bytes (binary 10xxxxxx). For "éa" and a count of 1, i ends at 2, so first is
    // "é" and rest is "a". A count beyond the text leaves rest empty. SubString counts from 1,
    // hence the i + 1.
    const char* s = text.c_str();
    int n = text.Length(), i = 0;
    for (int chars = 0; i < n && chars < count; chars++) {
        i++;
        while (i < n && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
            i++;
    }
    first = text.SubString(1, i);
    rest = text.SubString(i + 1, n - i);
}

} // namespace

bool CustomMenuFontsEnabled() {
    return true;
}

// Works through the whole tree below item, children first, and sets or clears the handlers on item
// itself too.
void CustomFontsMenuItemsFix(TMenuItem* item, bool on) {
    if (!item) return;
    for (int i = 0; i < item->Count(); i++)
        CustomFontsMenuItemsFix(item->Items(i), on);
    if (on) {
        item->OnMeasureItem = OnMeasureItem();
        item->OnAdvancedDrawItem = OnAdvancedDrawItem();
    } else {
        item->OnMeasureItem = nullptr;
        item->OnAdvancedDrawItem = nullptr;
    }
}

void CustomFontsMenuItemFix(TMenuItem* item) {
    CustomFontsMenuItemsFix(item, CustomMenuFontsEnabled());
}

void CustomFontsMenusFix(TMenu* menu) {
    if (!menu) return;
    // Starts from a plain menu, so that with custom fonts disabled no handler and no owner drawing
    // would be left behind.
    menu->SetOwnerDraw(false);
    CustomFontsMenuItemsFix(menu->Items(), false);
    if (CustomMenuFontsEnabled()) {
        CustomFontsMenuItemsFix(menu->Items(), true);
        menu->SetOwnerDraw(true);
    }
    // Adding and removing an item makes the menu measure every item again.
    auto* dummy = new TMenuItem(nullptr);
    // The dummy has no owner, so nothing else frees it once it has been removed.
    menu->Items()->Add(dummy);
    menu->Items()->Remove(dummy);
    delete dummy;
    // A form whose window does not exist yet has no bar to redraw, and in the VCL reading Handle
    // would create that window.
    if (auto* form = dynamic_cast<TIForm*>(menu->Owner()))
        if (form->HandleAllocated()) DrawMenuBar(form->Handle());
}

TMenuItem* NewTMenuItem(TComponent* owner) {
    auto* item = new TMenuItem(owner);
    menu_item_fix_font(item);
    return item;
}

// First half of refilling a menu: takes items off the front until one is left, so a filled menu is
// not empty in between. With three items, two go to DeleteSoon and the third stays. The caller
// then adds the new items behind it and calls DeleteMenuItemsFinish.
void DeleteMenuItems(TMenuItem* item) {
    while (item->Count() > 1) {
        TMenuItem* first = item->Items(0);
        item->Remove(first);
        DeleteSoon(first);
    }
    if (item->Count() == 1) {
        // The item that stays behind must not answer to its shortcut any more, which one of the
        // new items may use as well.
        item->Items(0)->SetShortCut(0);
        LeftoverMenuItem = true;
    } else {
        LeftoverMenuItem = false;
    }
}

// Drops the item DeleteMenuItems left, taking it to be Items(0); new items must therefore be
// appended, not inserted before it. The flag is cleared in every case, so a second call removes
// nothing.
void DeleteMenuItemsFinish(TMenuItem* item) {
    if (item->Count() > 0 && LeftoverMenuItem) {
        TMenuItem* old = item->Items(0);
        item->Remove(old);
        DeleteSoon(old);
    }
    LeftoverMenuItem = false;
}

// A single '&' marks the access key and is dropped, while "&&" stands for one real '&': "&Save &&
// E&xit" becomes "Save & Exit". An '&' at the very end is dropped too, because the character after
// it is the terminator.
AnsiString RemoveAnds(AnsiString text) {
    std::string out;
    const char* s = text.c_str();
    for (int i = 0; s[i]; i++) {
        if (s[i] == '&') {
            if (s[i + 1] != '&') continue;
            i++;
        }
        out += s[i];
    }
    // The limit of 999 is in bytes, so a cut there could fall inside a UTF-8 character; the length
    // to keep is therefore taken from WholeCharactersLength.
    if (out.size() > 999) out.resize(static_cast<size_t>(WholeCharactersLength(out.c_str(), 999)));
    return AnsiString(out.c_str());
}

// Counts the item and its ancestors: a bar item and the menu's root make 2, an item of a drop-down
// makes 3. First-level items of a pop-up menu would also make 2, which is why pop-up menus are
// ruled out first. The limit of 10 only ends the walk early.
bool IsTopLevelMenu(TMenuItem* item) {
    if (!item || dynamic_cast<TPopupMenu*>(item->GetParentMenu())) return false;
    int steps = 0;
    for (TMenuItem* p = item; p && steps < 10; p = p->Parent())
        steps++;
    return steps <= 2;
}

// Tells whether a bar item ends its row, the bar being able to wrap. The last item does so without
// a look at the window; for others the form's window must exist, and the form is found through the
// item's Owner.
bool IsRightMostMenuOption(TMenuItem* item) {
    TMenuItem* parent = item ? item->Parent() : nullptr;
    TMenu* menu = item ? item->GetParentMenu() : nullptr;
    if (!parent || !menu) return false;
    auto* form = dynamic_cast<TIForm*>(item->Owner());
    if (!form) return false;
    int index = parent->IndexOf(item);
    if (index < 0) return false;
    if (index == parent->Count() - 1) return true;
    if (!form->HandleAllocated()) return false;
    RECT own{}, next{};
    TMenuItem* following = parent->Items(index + 1);
    if (item->MenuIndex() < 0 || following->MenuIndex() < 0) return false;
    if (!GetMenuItemRect(form->Handle(), parent->Handle(), item->MenuIndex(), &own) ||
        !GetMenuItemRect(form->Handle(), parent->Handle(), following->MenuIndex(), &next))
        return false;
    // Along a row the left edges grow, so a next item that is not further right has wrapped. With
    // lefts 0, 60 and 0, the second item ends its row (60 >= 0) and the first does not. Equal
    // lefts mean a row of one item.
    return own.left >= next.left;
}

bool IsFinalMenuOption(TMenuItem* item) {
    TMenuItem* parent = item ? item->Parent() : nullptr;
    return parent && parent->Count() > 0 && parent->Items(parent->Count() - 1) == item;
}

// For a pop-up menu in several columns: how far the last item must be stretched to reach the
// lowest bottom drawn so far. If an earlier column ended at 200 and the last item ends at 120, the
// result is 80.
int PopupFinalMenuHeightAdd(TMenuItem* item, int bottom) {
    TMenuItem* parent = item ? item->Parent() : nullptr;
    if (!parent || !dynamic_cast<TPopupMenu*>(item->GetParentMenu())) return 0;
    // The parent's Tag keeps the largest bottom seen, so it is not free for other use in pop-up
    // menus. The sum only comes out right if the other items were drawn before the last one.
    parent->Tag = std::max<intptr_t>(parent->Tag, bottom);
    if (!IsFinalMenuOption(item)) return 0;
    intptr_t add = parent->Tag - bottom;
    return add >= 0 ? static_cast<int>(add) : 0;
}

// Without a tiled picture the current brush does the filling, so callers set its colour first.
void FillRectOrImage(TCanvas* canvas, DPicture* picture, const TRect& rect, int x, int y) {
    if (HasPicture(picture) && picture->Tiled)
        FillRectWithPicture(picture, canvas, x, y, rect.Left, rect.Top, rect.Right, rect.Bottom);
    else
        canvas->FillRect(rect);
}

void MenuMeasureItem(void*, TObject* sender, TCanvas* canvas, int& width, int& height) {
    auto* item = dynamic_cast<TMenuItem*>(sender);
    if (!item) return;
    ApplyMenuFont(canvas);
    width = canvas->TextWidth(RemoveAnds(item->Caption()));
    if (item->IsLine()) {
        height = 10;
        return;
    }
    height = PopupMenuItemHeight();
    if (!IsTopLevelMenu(item)) width += 28;
    // With a caption 40 wide and keys 30 wide, a drop-down item asks for 40 + 28 + 30 + 5 = 103.
    // Drawn at that width, the caption covers 23 to 63 and the keys 68 to 98.
    if (item->ShortCut()) width += canvas->TextWidth(ShortCutToText(item->ShortCut())) + 5;
}

void MenuAdvancedDrawItem(void*, TObject* sender, TCanvas* canvas, const TRect& rect,
                          TOwnerDrawState state) {
    auto* item = dynamic_cast<TMenuItem*>(sender);
    if (!item) return;
    const bool selected = state & odSelected, disabled = state & odDisabled,
               checked = state & odChecked, hot = state & odHotLight;
    // r is the working rectangle and is moved and restored below; rect stays as given, and the
    // mark column is worked out from it.
    TRect r = rect;
    // 1. The font and the text.
    AnsiString name = MenuFontName();
    if (!name.IsEmpty()) canvas->Font()->SetName(name);
    canvas->Font()->SetHeight(MenuFontHeight());
    AnsiString text = RemoveAnds(item->Caption());
    int th = canvas->TextHeight(text);
    // 2.-4. Where the item stands.
    const bool top = IsTopLevelMenu(item);
    // Asked for bar items only, because IsRightMostMenuOption is also true for the last item of a
    // drop-down.
    const bool rightmost = top && IsRightMostMenuOption(item);
    // Must be called for every item, even where the result is 0, since the call also records this
    // item's bottom for the last one.
    const int final_add = PopupFinalMenuHeightAdd(item, rect.Bottom);
    int extra = 0;
    if (rightmost) {
        extra = 100;
        // The rest of the client width plus one side of the frame. For a form 400 wide with a
        // client width of 390 and an item ending at 150, that is 240 + 5 = 245.
        if (auto* form = dynamic_cast<TIForm*>(item->Owner()))
            extra = (form->ClientWidth() - r.Right) + (form->Width() - form->ClientWidth()) / 2;
    }
    // 5.-6.
    if (r.Top + th > r.Bottom) r.Bottom = r.Top + th;
    const bool line = item->IsLine();
    if (!line && !top) r.Left += kCheckColumn;
    // 7. Colours.
    const TColor menu_bar = ColorLookup(clMenu), menu_text = ColorLookup(clMenuText);
    canvas->Pen()->SetColor(menu_text);
    // A selected bar item keeps the plain menu colours and picture; its sunken edge at the end
    // shows the selection.
    if (selected && !top) {
        canvas->Brush()->SetColor(ColorLookup(clHighlight));
        canvas->Font()->SetColor(ColorLookup(clHighlightText));
    } else {
        canvas->Brush()->SetColor(menu_bar);
        canvas->Font()->SetColor(menu_text);
    }
    // 8. Pictures.
    DPictureRef normal = ColorSchemeButtonImage();
    DPictureRef picture = selected && !top ? ColorSchemeButtonHighlightImage() : normal;
    // 9. The last item of a shorter column reaches down to the tallest one's bottom.
    if (final_add > 0) {
        int old_top = r.Top, old_bottom = r.Bottom;
        r.Left -= kCheckColumn;
        r.Bottom += final_add;
        TColor brush = canvas->Brush()->Color();
        canvas->Brush()->SetColor(menu_bar);
        // Only the item's own part may look selected. For an item from 100 to 120 with 40 to add,
        // 120 to 160 gets the normal picture or menu colour and 100 to 120 the highlight picture.
        // If both pictures are the same, one fill does, and step 10 paints the item's own part
        // again with its own brush.
        if (picture == normal) {
            FillRectOrImage(canvas, normal.Get(), r);
        } else {
            FillRectOrImage(canvas, normal.Get(), TRect(r.Left, old_bottom, r.Right, r.Bottom));
            canvas->Brush()->SetColor(brush);
            FillRectOrImage(canvas, picture.Get(), TRect(r.Left, old_top, r.Right, old_bottom));
        }
        canvas->Brush()->SetColor(brush);
        // The text, marks and edges below belong to the item's own height, so the stretch is
        // undone.
        r.Bottom = old_bottom;
        r.Left += kCheckColumn;
    }
    // 10. The item's own background.
    r.Right += extra;
    FillRectOrImage(canvas, picture.Get(), r);
    r.Right -= extra;
    // 11.-12.
    if (!line && !top) r.Left += 1;
    TRect t = r;
    const int h = t.Bottom - t.Top;
    // Taken from rect.Left, as r.Left has already moved past this column.
    TRect m(rect.Left, t.Top, rect.Left + kCheckColumn, t.Bottom);
    // 13. Special colours.
    bool special = false, split = false;
    TColor special_color = 0, second = ColorUnimportantWindowText();
    int split_after = 0;
    // The colours say something (a contact's state) but the text must still be read on the
    // item's face, in every scheme.
    const TColor face = HasPicture(picture.Get())
                            ? static_cast<TColor>(ColorSchemeButtonAverageColor())
                            : menu_bar;
    // A selected item keeps the highlight text colour, since its own colours are fitted to the
    // unselected face.
    if (auto* own = dynamic_cast<MMenuItem*>(item); own && own->Colored && !selected) {
        special = true;
        special_color = ColorReadableOn(own->TextColor, face);
        if (own->ColoredLength > 0) {
            second = ColorReadableOn(own->RestColor, face);
            split = true;
            // Counts characters of the text without its '&' marks, not of the raw caption.
            split_after = own->ColoredLength;
        }
    }
    // 14. The check column.
    const int image = item->ImageIndex();
    // The image index picks one of three cases. Below 0 there is no image and a check mark may be
    // drawn; 0 to 19 is an image of the menu's list; from 20 on the column is just filled. From
    // 100 on the index also carries a text colour: 103 asks for colour 3. A checked item with an
    // index of 0 or more shows no check mark.
    if (image < 0) {
        if (checked) {
            RECT edge{m.Left, m.Top, m.Right, m.Bottom};
            DrawEdge(canvas->Handle(), &edge, EDGE_RAISED, BF_RECT);
            TColor brush = canvas->Brush()->Color();
            canvas->Brush()->SetColor(menu_bar);
            FillRectOrImage(canvas, picture.Get(),
                            TRect(m.Left + 2, m.Top + 2, m.Right - 2, m.Bottom - 2));
            canvas->Brush()->SetColor(brush);
            int x0 = m.Left + 2, y0 = (m.Top + m.Bottom) / 2 - 5;
            // Draws the same tick three times, each one pixel lower, to make it three pixels
            // thick. In a column from 0 to 20, y0 is 5 and the first tick runs from y 9 down to 11
            // and up to 6.
            for (int i = 0; i < 3; i++) {
                canvas->MoveTo(x0 + 2, y0 + i + 4);
                canvas->LineTo(x0 + 4, y0 + i + 6);
                canvas->LineTo(x0 + 9, y0 + i + 1);
            }
        } else if (!line && !top) {
            FillRectOrImage(canvas, picture.Get(), TRect(m.Left, m.Top, m.Right + 1, m.Bottom));
        }
    } else if (image < 20) {
        TCustomImageList* images = item->GetImageList();
        if (images && image < images->Count()) {
            if (selected) {
                RECT edge{m.Left, m.Top, m.Right, m.Bottom};
                DrawEdge(canvas->Handle(), &edge, EDGE_RAISED, BF_RECT);
            } else {
                FillRectOrImage(canvas, picture.Get(), m);
            }
            // At most 16 by h - 2 of the image's top-left, centred on the mark column. The
            // list draws it with its own mask, so an image's own colours are never taken for
            // its transparent parts, which a colour key would do when the image is cut.
            const int width = std::min(images->Width(), 16);
            const int height = std::min(images->Height(), h - 2);
            if (width > 0 && height > 0) {
                const int left = m.Left + 1, top = (m.Top + m.Bottom) / 2 - height / 2;
                HDC dc = canvas->Handle();
                // Without saving and restoring the clip region, the text drawn later would be cut
                // to the image's box.
                const int saved = SaveDC(dc);
                IntersectClipRect(dc, left, top, left + width, top + height);
                images->Draw(canvas, left, top, image);
                RestoreDC(dc, saved);
            }
        }
    } else {
        FillRectOrImage(canvas, picture.Get(), TRect(m.Left, m.Top, m.Right + 1, m.Bottom));
        if (image >= 100 && !selected) {
            special = true;
            special_color = ColorReadableOn(ColorGetIndex(image - 100), face);
        }
    }
    // 15. The text.
    if (line) {
        RECT edge{t.Left, t.Top + 5, t.Right, t.Bottom};
        DrawEdge(canvas->Handle(), &edge, EDGE_ETCHED, BF_TOP);
    } else {
        int y = r.Top + (top ? 1 : 0), x = r.Left + 4;
        // Comes after the item's own colours and the index colours, so that being disabled
        // replaces special_color.
        if (disabled) {
            special = true;
            special_color = ColorUnimportantWindowText();
        }
        TColor font_color = canvas->Font()->Color();
        TBrushStyle brush_style = canvas->Brush()->Style();
        // Over a picture the text needs a clear brush, or TextOut would paint a box of brush
        // colour behind the letters.
        if (HasPicture(picture.Get())) canvas->Brush()->SetStyle(bsClear);
        if (special) canvas->Font()->SetColor(special_color);
        AnsiString rest = text;
        if (split) {
            AnsiString first;
            SplitAfter(text, split_after, first, rest);
            canvas->TextOut(x, y, first);
            // The second part starts where the first ends, so this width must be measured in the
            // font just used to draw it.
            x += canvas->TextWidth(first);
            canvas->Font()->SetColor(second);
        }
        canvas->TextOut(x, y, rest);
        if (item->ShortCut()) {
            AnsiString keys = ShortCutToText(item->ShortCut());
            canvas->TextOut(r.Right - 5 - canvas->TextWidth(keys), y, keys);
        }
        canvas->Font()->SetColor(font_color);
        canvas->Brush()->SetStyle(brush_style);
    }
    // 16. Edges of the menu bar's items.
    RECT edge{t.Left, t.Top, t.Right, t.Bottom};
    // Edges come last so that no fill or text covers them. An item both selected and hot ends up
    // with the raised edge, drawn second.
    if (selected && top) DrawEdge(canvas->Handle(), &edge, EDGE_SUNKEN, BF_RECT);
    if (hot) DrawEdge(canvas->Handle(), &edge, EDGE_RAISED, BF_RECT);
}

// The handler is a plain function, so the null here is only its unused first argument.
TMenuMeasureItemEvent OnMeasureItem() {
    return TMenuMeasureItemEvent(&MenuMeasureItem, nullptr);
}

TAdvancedMenuDrawItemEvent OnAdvancedDrawItem() {
    return TAdvancedMenuDrawItemEvent(&MenuAdvancedDrawItem, nullptr);
}

// --- splitters ---------------------------------------------------------------------------

void CustomFontsSplitterFix(TSplitter* splitter) {
    // The handler depends on whether the scheme has a background image at this moment, so this has
    // to run again after the scheme changes.
    if (!splitter) return;
    if (ColorSchemeBackgroundImage())
        splitter->OnPaint = OnSplitterPaint();
    else
        splitter->OnPaint = nullptr;
    splitter->Invalidate();
}

void SplitterPaint(void*, TObject* sender) {
    if (auto* splitter = dynamic_cast<TSplitter*>(sender)) CustomPaintSplitter(splitter);
}

TNotifyEvent OnSplitterPaint() {
    return TNotifyEvent(&SplitterPaint, nullptr);
}

void CustomPaintSplitter(TSplitter* splitter) {
    // The picture comes from the owning form; a splitter owned by anything other than a TIForm
    // gets nothing painted here.
    auto* form = dynamic_cast<TIForm*>(splitter->Owner());
    if (!form) return;
    TilePicture(form->BackPicture.Get(), splitter->Canvas(), 0, 0, 0, 0, splitter->Width(),
                splitter->Height(), splitter, splitter->Color());
}
