// The shared pop-up menu (see popupmenu.h).
#include "appearance/popupmenu.h"

#include <algorithm>

#include "appearance/fonts.h"
#include "appearance/menudraw.h"
#include "appearance/preferences.h"
#include "controls/ilistview.h"
#include "lang/layout.h"
#include "platform/vcl/application.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "runtime/desktop.h"
#include "runtime/translate.h"

// Builds and shows the one pop-up menu that the whole program shares. A caller starts with
// PopupClear, adds items with the PopupAdd functions and then calls one of the PopupShow
// functions; PopupListView runs that whole course for a list view. An item carries the address of
// the flag or view it acts on in its Tag, which the click handlers read back. The item height is
// measured once and kept in PopupItemHeight, and it decides where long menus break into columns.
TPopupMenu* SharedPopupMenu = nullptr;
int PopupItemHeight = 0;

namespace {

// The check items' handler: the switched preference is saved at once.
void ChangePref(void*, TObject* sender) {
    // A result of -1 means that nothing was switched, so there is nothing to save.
    if (ChangePrefDo(sender) >= 0) SavePreferencesStore();
}

void ChangePrefNoCallback(void*, TObject* sender) {
    ChangePrefDo(sender);
}

// The Tag is the view's address, set in PopupListView, so the view must still exist when the item
// is clicked.
void RestoreDefaultColumnArrangement(void*, TObject* sender) {
    intptr_t tag = GetMenuTag(sender);
    if (tag > 0) reinterpret_cast<IListView*>(tag)->RestoreDefaultColumnSettings();
}

} // namespace

void HideMenuItems(TMenuItem* item) {
    if (!item) return;
    for (int i = item->Count() - 1; i >= 0; i--) {
        TMenuItem* sub = item->Items(i);
        sub->SetVisible(false);
        HideMenuItems(sub);
    }
}

// The menu is replaced, not emptied, so item pointers from before this call must not be used
// again. Owner drawing is decided anew each time, so a changed font setting takes effect with the
// next menu.
void PopupClear() {
    if (SharedPopupMenu) {
        HideMenuItems(SharedPopupMenu->Items());
        delete SharedPopupMenu;
        SharedPopupMenu = nullptr;
    }
    SharedPopupMenu = new TPopupMenu(nullptr);
    SharedPopupMenu->SetOwnerDraw(CustomMenuFontsEnabled());
}

void PopupFree() {
    PopupClear();
    // PopupClear has just made a fresh menu, which has to go as well. With the pointer null,
    // adding gives null and showing does nothing until the next PopupClear.
    delete SharedPopupMenu;
    SharedPopupMenu = nullptr;
}

TPopupMenu* GetPopupMenu() {
    return SharedPopupMenu;
}

// Expects the item to be in parent already, since Count includes it. With 10 per column, items 11
// and 21 start new columns. The n > 1 test keeps the first item from getting a break, as 0 % per
// is also 0.
void CheckMenuBreak(TMenu*, TMenuItem* parent, TMenuItem* item) {
    int n = parent->Count();
    int per = GetPopupMenuItemsPerColumn(false);
    if (n > 1 && (n - 1) % per == 0) item->SetBreak(mbBarBreak);
}

TMenuItem* GeneralPopupAddOption(TMenu* menu, TMenuItem* parent, AnsiString caption,
                                 TNotifyEvent handler) {
    if (!menu) menu = SharedPopupMenu;
    if (!menu) return nullptr;
    if (!parent) parent = menu->Items();
    // Separators in a row collapse into one: the existing item is returned and the new handler is
    // ignored.
    if (caption == "-" && parent->Count() > 0) {
        TMenuItem* last = parent->Items(parent->Count() - 1);
        if (last->Caption() == "-") return last;
    }
    auto* item = new MMenuItem(menu);
    menu_item_fix_font(item);
    item->SetCaption(caption);
    item->OnClick = handler;
    parent->Add(item);
    CheckMenuBreak(menu, parent, item);
    return item;
}

TMenuItem* PopupAddOption(AnsiString caption, TNotifyEvent handler) {
    return GeneralPopupAddOption(
        SharedPopupMenu, SharedPopupMenu ? SharedPopupMenu->Items() : nullptr, caption, handler);
}

TMenuItem* PopupAddSubOption(TMenuItem* parent, AnsiString caption, TNotifyEvent handler) {
    return GeneralPopupAddOption(SharedPopupMenu, parent, caption, handler);
}

TMenuItem* PopupAddPrefCheckOption(AnsiString caption, bool* value, TNotifyEvent handler) {
    if (!handler) handler = TNotifyEvent(&ChangePref, nullptr);
    TMenuItem* item = PopupAddOption(caption, handler);
    if (!item) return nullptr;
    item->SetChecked(value && *value);
    // The address itself is kept, so the bool must outlive the menu. A null value leaves Tag 0,
    // which ChangePrefDo answers with -1.
    item->Tag = reinterpret_cast<intptr_t>(value);
    return item;
}

// Switches only the bool behind the item; the check mark was set from it when the menu was built.
int ChangePrefDo(TObject* sender) {
    auto* item = dynamic_cast<TMenuItem*>(sender);
    if (!item || item->Tag == 0) return -1;
    bool* value = reinterpret_cast<bool*>(item->Tag);
    *value = !*value;
    return *value ? 1 : 0;
}

void PopupListView(IListView* view) {
    PopupClear();
    if (view->show_sorting_arrows) {
        // The flag belongs to the view, not to the preferences, so this handler switches it
        // without saving the store.
        TMenuItem* lock = PopupAddOption(alang_get("Lock column sorting"),
                                         TNotifyEvent(&ChangePrefNoCallback, nullptr));
        lock->Tag = reinterpret_cast<intptr_t>(&view->lock_column_sorting);
        lock->SetChecked(view->lock_column_sorting);
    }
    TMenuItem* restore = PopupAddOption(alang_get("Restore default column arrangement"),
                                        TNotifyEvent(&RestoreDefaultColumnArrangement, nullptr));
    restore->Tag = reinterpret_cast<intptr_t>(view);
    PopupShow();
}

void PopupShow() {
    TPoint p = MyMouseCursorPos();
    PopupShow3(p.x, p.y);
}

void PopupShow3(int x, int y) {
    if (SharedPopupMenu) SharedPopupMenu->Popup(x, y);
}

// x and y are relative to the component: at screen position (300, 200), the point (5, 10) opens
// the menu at (305, 210). Unlike PopupShow3, this form does not open an empty menu.
void PopupShow(TControl* component, int x, int y) {
    if (!SharedPopupMenu || SharedPopupMenu->Items()->Count() == 0) return;
    SharedPopupMenu->PopupComponent = component;
    int ox = 0, oy = 0;
    GetRealLocation(component, ox, oy);
    SharedPopupMenu->Popup(ox + x, oy + y);
}

int PopupMenuItemHeight() {
    if (PopupItemHeight > 0) return PopupItemHeight;
    // The work font at the applied size (none before any form's font was fixed).
    TFont* work = GetPrefFont(0);
    int h =
        CustomMenuFontsEnabled() && work ? FontItemHeight(work) + 2 : DefaultPopupMenuItemHeight();
    // The minimum of 10 keeps the stored height above 0, which stands for "not measured yet", and
    // keeps it usable as a divisor.
    PopupItemHeight = std::max(h, 10);
    return PopupItemHeight;
}

// Must be called after the menu font changes, or columns go on being broken by the old height.
void PopupMenuItemHeightReCalculate() {
    PopupItemHeight = 0;
}

// Takes the height of the first entry in the main form's menu bar as the measure, and 10 when
// there is no such menu or its window does not exist yet.
int DefaultPopupMenuItemHeight() {
    TCustomForm* form = Application ? Application->MainForm() : nullptr;
    TMainMenu* menu = form ? form->Menu() : nullptr;
    if (!menu || !form->HandleAllocated()) return 10;
    RECT r{};
    if (!GetMenuItemRect(form->Handle(), menu->Handle(), 0, &r)) return 10;
    return std::max(10, static_cast<int>(r.bottom - r.top + 1));
}

int GetPopupMenuItemsPerColumn(bool default_height) {
    int h = default_height ? DefaultPopupMenuItemHeight() : PopupMenuItemHeight();
    // A screen 1080 high with items of 20 gives 1078 / 20 = 53. Both heights are at least 10, so
    // the division is defined, and the lower limit of 10 means CheckMenuBreak never takes a
    // remainder by 0.
    return std::max((Screen->Height() - 2) / h, 10);
}
