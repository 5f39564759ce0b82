// The class library's menus: TMenuItem (an item and the list of its subitems), TMenu, the
// pop-up menu TPopupMenu and the window menu bar TMainMenu, with owner drawing.
//
// Menus are drawn by this layer, not by Qt's menus: a pop-up menu is a Qt pop-up window whose
// every pixel this file paints, so that the class library's column breaks (Break) and full
// owner drawing (OnMeasureItem, OnDrawItem, OnAdvancedDrawItem) work as in the API.
//
// Layout of a pop-up menu: a 2-pixel raised frame; inside it the visible items from top to
// bottom in columns. An item whose Break is not mbNone starts a new column (mbBarBreak with an
// etched vertical line in a 4-pixel gap; mbBreak with the same gap and no line). Each column is
// as wide as its widest item; the menu is as high as its highest column. Items are measured
// each time the menu opens (and again after a change while it is open): by OnMeasureItem when
// the menu's OwnerDraw is on and the item has one (it gets a canvas in the menu's font and the
// default size, and may change both), else by the default measure below.
//
// Drawing an item: the canvas has the menu's font, the font colour clMenuText (clHighlightText
// when selected), a solid brush of clMenu (clHighlight when selected) and a pen of clMenuText.
// With OwnerDraw on, OnAdvancedDrawItem draws the item when set, else OnDrawItem; otherwise
// (and always with OwnerDraw off) the default drawing: the brush fills the rectangle; an 18
// pixel check column with a tick for a checked item (a dot for a checked RadioItem); the
// caption without its accelerator mark from 20 pixels in; the shortcut text right-aligned 18
// pixels before the right edge; an arrow for an item with subitems; a separator ("-") is an
// etched line across its middle; disabled items draw in clGrayText. After an owner-drawn
// pop-up item that has subitems, the layer draws the sub-menu arrow itself, as the system
// does: 4 pixels wide, 10 pixels before the right edge, centred vertically, in the canvas's
// font colour as the handler left it (its text colour); such an item is measured 12 pixels
// wider than OnMeasureItem says, so that its text never runs under the arrow.
// The default measure: a separator is 8 pixels high; any other item the text height plus 6,
// and 20 + caption width + 18 wide, plus 20 + the shortcut text width with a shortcut.
//
// Choosing: moving the mouse over an item selects it (and opens its subitems as a sub-menu
// beside it); releasing a button over an enabled item without subitems chooses it; a press
// outside every open menu closes them all. Keys: Up and Down move the selection (skipping
// separators and wrapping around), Right opens the selected item's sub-menu or moves to the
// same row of the next column, Left closes a sub-menu or moves to the previous column, Enter
// and Space choose the selected item (or open its sub-menu), Escape closes the innermost menu,
// and a letter chooses the item whose accelerator ('&' before the letter) it is when only one
// item of the menu has it (else it selects the next one that has it).
//
// A chosen item's OnClick runs once, after every menu window has closed and just before Popup
// returns. The handler may free the menu (and the item): Popup touches neither after the call.
// All calls into program code (measuring, drawing, OnPopup, OnClick) pass through the dispatch
// point (platform/win/dispatch.h).
//
// The menu bar (TMainMenu, a form's Menu): the menu's visible items side by side in a strip
// at the top of the form's window, above the client area, drawn by this file too. Each item is
// measured as in a pop-up (OnMeasureItem with OwnerDraw on; else the caption's width and the
// text height plus 6) and its box is 8 pixels wider than measured, the space between two
// items, which the item's drawing fills. Items go from left to right in rows as high as their
// tallest item; an item that would not fit in the client width, or whose Break is not mbNone,
// starts a new row below. The bar is as high as its rows; a menu without visible items takes
// no room. An item is drawn with the state odSelected while its drop-down is open or while it
// is chosen with the keyboard, odHotLight while the mouse is over it, odDisabled and odGrayed
// when disabled; the default drawing fills the box (clHighlight when selected) and writes the
// caption 4 pixels in, in clGrayText when disabled.
//
// The bar's items open their subitems as a drop-down below them, a pop-up menu as above:
// a click on the item opens it and a second click closes it; while one is open, moving the
// mouse onto another item of the bar opens that one's, and Left and Right (when there is no
// sub-menu or column to go to) move to the neighbouring item's drop-down; Escape goes back to
// the bar with the item selected. Alt pressed and released alone, or F10, selects the bar's
// first item: Left and Right move along the bar, Down, Up, Enter and Space open the selected
// item's drop-down (or choose an item without subitems), an item's letter opens it, and
// Escape, Alt, F10 or a click elsewhere leave the bar, as does the form's window losing the
// activation or being hidden. Alt with an item's letter opens that
// item's drop-down at once. An opened drop-down has its first item selected when opened with
// the keyboard. A bar item with subitems runs its own OnClick each time its drop-down is about
// to open, before its items are measured, and opens with the items visible then (hidden
// subitems that the handler shows open too; none opens when none is visible). A bar item
// without subitems is chosen by a click. The chosen item's OnClick runs once, after the
// drop-down has closed, as for Popup. A press outside the bar and its
// menus closes them and goes no further.
//
// Shortcuts: a key with the modifiers held that is the ShortCut of an item of a form's
// TMainMenu (at any depth) runs that item's Click before the key goes anywhere else (also
// before a KeyPreview form's OnKeyDown) and goes no further; items that are disabled, or under
// a disabled item, are left out. Hidden items keep their shortcuts, as in the API.
//
// Where the layer departs from the API, and why:
// Item images: a menu's Images list holds the pictures; an item whose ImageIndex names an
// image of it shows that image in the check column (the default drawing draws it there, 1
// pixel in and centred vertically, in place of the tick; owner drawing reads GetImageList).
// A change of the list, or the list's destruction, shows an open menu again.
//
// Where the layer departs from the API, and why:
//   - Shortcuts of pop-up menus are shown only, as in the API.
#pragma once

#include <memory>
#include <vector>

#include "platform/vcl/classes.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/ownerdraw.h"
#include "platform/vcl/shortcut.h"
#include "platform/win/windowtypes.h"

class TMenu;
class TMenuItem;
class TCustomForm;
struct MenuBar;

enum TMenuBreak { mbNone, mbBreak, mbBarBreak };

// Width and Height arrive with the default size of the item and may be changed.
using TMenuMeasureItemEvent =
    Closure<void(TObject* Sender, TCanvas* ACanvas, int& Width, int& Height)>;
using TMenuDrawItemEvent =
    Closure<void(TObject* Sender, TCanvas* ACanvas, const TRect& ARect, bool Selected)>;
using TAdvancedMenuDrawItemEvent =
    Closure<void(TObject* Sender, TCanvas* ACanvas, const TRect& ARect, TOwnerDrawState State)>;

// One menu item: a caption (or "-" for a separator) and its own list of subitems, which it
// frees with itself. The item is a component of its owner as well; destroying an item takes
// it out of its parent's list.
class TMenuItem : public TComponent {
  public:
    explicit TMenuItem(TComponent* owner);
    ~TMenuItem() override;

    AnsiString Caption() const { return caption_; }
    void SetCaption(const AnsiString& caption);
    bool Checked() const { return checked_; }
    void SetChecked(bool checked);
    // A radio item shows a dot instead of a tick when checked. Checking a radio item unchecks
    // the other radio items of its parent with the same GroupIndex.
    bool RadioItem() const { return radio_item_; }
    void SetRadioItem(bool on);
    int GroupIndex() const { return group_index_; }
    void SetGroupIndex(int index);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // A hidden item takes no place in its menu and cannot be chosen.
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    int ImageIndex() const { return image_index_; }
    void SetImageIndex(int index);
    TShortCut ShortCut() const { return shortcut_; }
    void SetShortCut(TShortCut shortcut);
    TMenuBreak Break() const { return break_; }
    void SetBreak(TMenuBreak b);
    // Whether the item is a separator (its caption is "-").
    bool IsLine() const { return caption_ == "-"; }

    // The subitems.
    int Count() const { return static_cast<int>(items_.size()); }
    // Subitem i; raises EMenuError ("Menu index out of range") for a bad index.
    TMenuItem* Items(int i) const;
    TMenuItem* operator[](int i) const { return Items(i); }
    // Appends item (taking it from its former parent). Raises EMenuError ("Menu inserted
    // twice") when it is already a subitem here, or when it is this item or one of its parents.
    void Add(TMenuItem* item);
    void Insert(int index, TMenuItem* item);
    // Takes item out of the list without freeing it; nothing when it is not there.
    void Remove(TMenuItem* item);
    // Frees subitem i.
    void Delete(int index);
    // Frees every subitem.
    void Clear();
    int IndexOf(const TMenuItem* item) const;
    TMenuItem* Parent() const { return parent_; }
    // The menu whose tree the item is in; null when it is in none.
    TMenu* GetParentMenu() const;
    // The item's position among its parent's visible items (what GetMenuItemRect counts);
    // -1 when it has no parent or is hidden.
    int MenuIndex() const;
    // The image list that ImageIndex counts in: the Images of the menu whose tree the item is
    // in; null when there is none.
    TCustomImageList* GetImageList() const;

    // Runs OnClick (what choosing the item does).
    virtual void Click();

    TNotifyEvent OnClick;
    TMenuMeasureItemEvent OnMeasureItem;
    TMenuDrawItemEvent OnDrawItem;
    TAdvancedMenuDrawItemEvent OnAdvancedDrawItem;

    // The handle of the item's list of subitems (a sub-menu), for GetMenuItemRect.
    HMENU Handle();

  protected:
    // Told after every change of the item (rebuild false) or of its list of subitems (true):
    // the default has an open menu that shows the item measured and drawn again. An override
    // that does nothing leaves an open menu as it is until it next opens.
    virtual void MenuChanged(bool rebuild);

  private:
    friend class TMenu;
    void Changed(bool rebuild);
    AnsiString caption_;
    bool checked_ = false;
    bool radio_item_ = false;
    int group_index_ = 0;
    bool enabled_ = true;
    bool visible_ = true;
    int image_index_ = -1;
    TShortCut shortcut_ = 0;
    TMenuBreak break_ = mbNone;
    TMenuItem* parent_ = nullptr;
    TMenu* menu_ = nullptr; // set on the root item of a menu
    std::vector<TMenuItem*> items_;
    std::unique_ptr<struct LayerMenu> handle_;
};

// A new item owned by owner, with its name and click handler, added at the end of parent's
// items: how a form builds its menus from code, item by item.
TMenuItem* AddNamedMenuItem(TComponent* owner, TMenuItem* parent, const char* name,
                            TNotifyEvent click);

class EMenuError : public Exception {
  public:
    using Exception::Exception;
};

// A menu: the root item whose subitems are the menu's items, and whether they are owner-drawn.
class TMenu : public TComponent {
  public:
    explicit TMenu(TComponent* owner);
    ~TMenu() override;
    // The root item (never null; its caption is empty).
    TMenuItem* Items() const { return items_; }
    // Whether the items' measuring and drawing handlers are used (false at construction).
    bool OwnerDraw() const { return owner_draw_; }
    void SetOwnerDraw(bool on);
    // The handle of the menu's list of items (the root item's), for GetMenuItemRect.
    HMENU Handle() { return items_->Handle(); }
    // The font the items are measured and drawn in (the class library's default font).
    TFont* Font() { return &font_; }
    // The images that the items' ImageIndex counts in; null at construction. The menu does
    // not own the list; it forgets it when the list is destroyed.
    TCustomImageList* Images() const { return images_; }
    void SetImages(TCustomImageList* images);

    // --- layer only ---------------------------------------------------------------------
    // An item of the tree changed (TMenuItem::MenuChanged's default).
    virtual void ItemChanged(TMenuItem* item, bool rebuild);

  protected:
    void Notification(TComponent* component, TOperation operation) override;

  private:
    void ImagesChanged(TObject* sender);
    TMenuItem* items_;
    bool owner_draw_ = false;
    TFont font_;
    TCustomImageList* images_ = nullptr;
    std::unique_ptr<TChangeLink> images_link_;
};

// A menu shown at a point of the screen.
class TPopupMenu : public TMenu {
  public:
    explicit TPopupMenu(TComponent* owner);
    ~TPopupMenu() override;

    // Runs OnPopup, then shows the menu with its top-left corner at the screen point (a menu
    // that does not fit on the right of the point or below it ends at the point instead, so
    // that the point stays on one of its corners; moved onto the screen when neither side
    // fits) and returns when it has closed, after
    // the chosen item's OnClick (see the top of this file). Timers and posted messages keep
    // working meanwhile (the application's own loop runs; Application->Terminate closes the
    // menu without a choice). A menu without visible items shows nothing and returns at once.
    // A second Popup while a menu is open returns at once.
    // A menu opened at the pointer takes no choice from the second press of a double click
    // whose first press came before it opened (the same button, within the double-click time
    // and distance of that press and of the point): the menu closes without a choice and the
    // program's window under the pointer is given the double click, as though the menu had
    // not opened in between.
    void Popup(int x, int y);
    // The component the menu was last shown for; the caller sets it.
    TComponent* PopupComponent = nullptr;
    TNotifyEvent OnPopup;

    // An image of the menu as Popup would show it with no item selected (the caller owns
    // it); item i of the menu's visible items is shown selected when selected >= 0.
    TBitmap* GetMenuImage(int selected = -1);

    // --- layer only ---------------------------------------------------------------------
    void ItemChanged(TMenuItem* item, bool rebuild) override;
};

// A form's menu bar (see the top of this file). Put it on a form with TCustomForm::SetMenu.
class TMainMenu : public TMenu {
  public:
    explicit TMainMenu(TComponent* owner);
    ~TMainMenu() override;
    // The form whose bar the menu is; null when none.
    TCustomForm* Form() const;
    // An image of the bar as the form shows it (the caller owns it; an empty 1x1 image without
    // a form or without visible items). from_screen: read back from the X server where the
    // form's window is on one (else drawn as above).
    TBitmap* GetBarImage(bool from_screen = false);

    // --- layer only ---------------------------------------------------------------------
    void ItemChanged(TMenuItem* item, bool rebuild) override;
    // The bar's height for the form's present client width (0 without a form).
    int BarHeight();
    // The form shows the menu as its bar (Attach, also when its window was made again) or no
    // longer does (Detach).
    void Attach(TCustomForm* form);
    void Detach();
    // Lays the bar out (when needed), places its window and draws it again.
    void PlaceBar();
    // The bar's keys of a key message (TCustomForm::MenuKey).
    bool FormKey(TMessage& message);
    // Measures the bar's items again at the next use (DrawMenuBar).
    void Remeasure();
    MenuBar* Bar() { return bar_.get(); }

  private:
    std::unique_ptr<struct MenuBar> bar_;
};

// Closes every open pop-up menu, as when the user presses Escape in each: no item is chosen.
// FALSE when no menu was open.
BOOL EndMenu();

// The screen rectangle of item index (counted among the visible items) of the menu whose
// handle is menu, while that menu is shown: a sub-menu's handle is its item's, a TMainMenu's
// the bar of window (a null window: the menu's form). The rectangle of a bar item can be read
// whenever the form's window exists. FALSE (rect unchanged) when the menu is not shown, has no
// such item, or (for a bar) while the bar's items are being measured.
BOOL GetMenuItemRect(HWND window, HMENU menu, UINT index, LPRECT rect);

// Draws the menu bar of the window again (its items measured anew, the client area placed
// again when the bar's height changes); FALSE when the window has no menu bar.
BOOL DrawMenuBar(HWND window);
