// Owner-drawn menus: every menu of the program, the menu bars of the windows and the shared
// pop-up menu (popupmenu.h) alike, is measured and drawn here in the chosen font and in the
// applied colour scheme's menu colours and button pictures. The splitters of the windows are
// painted over the background picture here too.
//
// A window with a menu bar calls menu_fix_font from its translation routine; every item the
// pop-up menu functions create passes through menu_item_fix_font. The handlers stay on the
// items for their life.
//
// Item conventions read while drawing: ImageIndex 0 to 19 draws that image of the menu's image
// list in the check column (the class library here has no image lists, so nothing is drawn);
// 20 to 99 draws no image; 100 and above draws the text of an item that is not selected in the
// colour of scheme slot ImageIndex - 100. The default -1 draws a check mark when checked.
//
// Everything runs on the user-interface thread.
#pragma once

#include "controls/dpicture.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/splitter.h"

// The menu item of the pop-up menus: a caller may draw its text in colours of its own.
class MMenuItem : public TMenuItem {
  public:
    explicit MMenuItem(TComponent* owner) : TMenuItem(owner) {}
    // When true and the item is not selected, its text is drawn in TextColor.
    bool Colored = false;
    TColor TextColor = 0;
    // The colour of the text after its first ColoredLength characters.
    TColor RestColor = 0;
    // Above 0: only that many leading characters use TextColor, the rest RestColor.
    int ColoredLength = -1;

  protected:
    // A change of the item's properties does not ask its menu to rebuild.
    void MenuChanged(bool) override {}
};

// Set by DeleteMenuItems and read by DeleteMenuItemsFinish: one old subitem was left in place
// and must still be removed.
extern bool LeftoverMenuItem;

// Always true: menus are always owner-drawn.
bool CustomMenuFontsEnabled();

// Makes a whole menu (a form's menu bar) owner-drawn: the handlers are taken off every item,
// put on again, owner drawing switched on, and every item measured anew; a form's menu bar is
// drawn again.
void CustomFontsMenusFix(TMenu* menu);
inline void menu_fix_font(TMenu* menu) {
    CustomFontsMenusFix(menu);
}
// For each subitem (in index order) the same call, then on the item itself: with on, its
// OnMeasureItem and OnAdvancedDrawItem become this unit's handlers; without, both are cleared.
void CustomFontsMenuItemsFix(TMenuItem* item, bool on);
void CustomFontsMenuItemFix(TMenuItem* item);
inline void menu_item_fix_font(TMenuItem* item) {
    CustomFontsMenuItemFix(item);
}
// A new class-library item with that owner, passed through menu_item_fix_font.
TMenuItem* NewTMenuItem(TComponent* owner);

// Replacing the subitems of an item in two steps, so that it never becomes empty while it is
// rebuilt: DeleteMenuItems hands every subitem but the last to the deferred deletion
// (runtime/scheduler.h: freed after the current message) and clears the shortcut of the one
// left (LeftoverMenuItem true; false when none was left); the caller adds the new subitems;
// DeleteMenuItemsFinish then hands the old one, now the first, to the deferred deletion.
void DeleteMenuItems(TMenuItem* item);
void DeleteMenuItemsFinish(TMenuItem* item);

// The measuring and drawing handlers of every item (as closures for the items' events).
void MenuMeasureItem(void* context, TObject* sender, TCanvas* canvas, int& width, int& height);
void MenuAdvancedDrawItem(void* context, TObject* sender, TCanvas* canvas, const TRect& rect,
                          TOwnerDrawState state);
TMenuMeasureItemEvent OnMeasureItem();
TAdvancedMenuDrawItemEvent OnAdvancedDrawItem();

// The text without accelerator marks: "&&" becomes "&", any other "&" is dropped; at most 999
// bytes (never part of a UTF-8 character).
AnsiString RemoveAnds(AnsiString text);
// False for an item of a pop-up menu; otherwise whether the item sits directly in the bar
// (at most 2 steps up through its parents, counted up to 10).
bool IsTopLevelMenu(TMenuItem* item);
// Whether the item is the last one of its row of a form's menu bar: it has a parent, its
// owner is a base form, and it is its parent's last subitem or the next item wrapped to a new
// row (its rectangle's left edge is not right of this one's). False when a rectangle cannot be
// read.
bool IsRightMostMenuOption(TMenuItem* item);
// The item has a parent and is its parent's last subitem.
bool IsFinalMenuOption(TMenuItem* item);
// For the last item of a pop-up column list: how far its background must reach below its
// bottom to meet the bottom of the tallest column drawn before it (the parent's Tag keeps the
// largest bottom drawn); 0 for every other item and outside pop-up menus.
int PopupFinalMenuHeightAdd(TMenuItem* item, int bottom);
// Fills the rectangle with the picture when it exists and is tiled (tile origin x, y), else
// with the canvas's brush: a picture that is not tiled is never drawn in a menu.
void FillRectOrImage(TCanvas* canvas, DPicture* picture, const TRect& rect, int x = 0, int y = 0);

// Splitters over the background picture. CustomFontsSplitterFix gives the splitter
// OnSplitterPaint() as its OnPaint when the applied scheme has a background picture and
// clears its OnPaint otherwise (the appearance layer calls it for every splitter of a window it
// applies pictures to). SplitterPaint, the handler, paints a splitter sender with
// CustomPaintSplitter, which tiles its owner form's background picture over the whole
// splitter, on the grid of the rest of the form; nothing when the owner is no base form.
void CustomFontsSplitterFix(TSplitter* splitter);
void SplitterPaint(void* context, TObject* sender);
TNotifyEvent OnSplitterPaint();
void CustomPaintSplitter(TSplitter* splitter);
