/*
 * Builds the hot keys page and carries its rows between the stored list and the controls.
 * FillHotKeys turns each stored item that has an "=" into an entry of fields_ and a line of the
 * list box at the same index, and ParseHotKeys turns the entries back into text. In between,
 * HotKeySelectionChanged writes the boxes into row selected_ before it loads the row the list box
 * now points at. For that reason selected_ has to be -1 whenever the boxes no longer belong to a
 * row.
 */
#include "prefs/window/hotkeyspage.h"

#include "controls/ibutton.h"
#include "controls/icheckbox.h"
#include "controls/icombobox.h"
#include "controls/iedit.h"
#include "controls/ihotkey.h"
#include "controls/ilistbox.h"
#include "foundation/format.h"
#include "prefs/store/preferences.h"
#include "runtime/keyboard.h"
#include "runtime/modal.h"
#include "runtime/scheduler.h"
#include "runtime/translate.h"
#include "runtime/version.h"
#include "shell/actions.h"
#include "shell/messaging.h"
#include "shell/systemhotkeys.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>

namespace {

template <class T> T* Make(TComponent* owner, TWinControl* parent, const char* name) {
    T* control = new T(owner);
    control->Name = name;
    control->SetParent(parent);
    return control;
}

// The decimal number before the first "=" of an item; 0 when it does not read as one.
int32_t ShortcutOf(const std::string& item) {
    const char* s = item.c_str();
    char* end = nullptr;
    // Parsing stops at the "=", so "24665=Shut Down" gives 24665. With no digits, as in "=View
    // calendar", end stays at s and the result is 0. A number that is too large is clamped, not
    // wrapped: 9999999999 becomes 2147483647.
    const long long v = std::strtoll(s, &end, 10);
    if (end == s) return 0;
    return static_cast<int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

} // namespace

// The handlers hold this page's address while owner keeps the controls, so the page must still
// exist whenever one of them fires an event. No rows exist until FillHotKeys runs.
HotKeysPage::HotKeysPage(TComponent* owner, TWinControl* page, TPreferences* store)
    : store_(store) {
    intro_ = Make<IMemo>(owner, page, "HotKeyIntro");
    intro_->SetReadOnly(true);
    intro_->SetScrollBars(ssVertical);
    intro_->SetBounds(8, 30, 440, 120);
    enabled_box_ = Make<ICheckBox>(owner, page, "Chot_keys_enabled");
    enabled_box_->SetCaption("Enable system wide hot keys");
    enabled_box_->SetBounds(8, 156, 250, 20);
    enabled_box_->OnClick = TNotifyEvent(this, &HotKeysPage::Chot_keys_enabledClick);
    new_button_ = Make<IButton>(owner, page, "NewHotKeyButton");
    new_button_->SetCaption("New Hot Key");
    new_button_->SetBounds(8, 180, 110, 25);
    new_button_->OnClick = TNotifyEvent(this, &HotKeysPage::NewHotKeyButtonClick);
    delete_button_ = Make<IButton>(owner, page, "DeleteHotKeyButton");
    delete_button_->SetCaption("Delete Hot Key");
    delete_button_->SetBounds(124, 180, 110, 25);
    delete_button_->OnClick = TNotifyEvent(this, &HotKeysPage::DeleteHotKeyButtonClick);
    list_ = Make<IListBox>(owner, page, "HotKeyList");
    list_->SetBounds(8, 210, 440, 90);
    list_->OnClick = TNotifyEvent(this, &HotKeysPage::HotKeyListClick);
    auto* key_label = Make<ILabel>(owner, page, "HotKeyLabel");
    key_label->SetCaption("Hot Key:");
    key_label->SetBounds(8, 310, 60, 17);
    edit_box_ = Make<IHotKey>(owner, page, "HotKeyEditBox");
    edit_box_->SetBounds(70, 306, 150, 21);
    edit_box_->OnEnter = TNotifyEvent(this, &HotKeysPage::HotKeyEditBoxEnter);
    edit_box_->OnExit = TNotifyEvent(this, &HotKeysPage::HotKeyEditBoxExit);
    edit_box_->OnChange = TNotifyEvent(this, &HotKeysPage::HotKeyCommandChange);
    auto* action_label = Make<ILabel>(owner, page, "HotKeyCommandLabel");
    action_label->SetCaption("Action:");
    action_label->SetBounds(228, 310, 50, 17);
    command_ = Make<IComboBox>(owner, page, "HotKeyCommand");
    command_->SetBounds(280, 306, 168, 21);
    command_->OnChange = TNotifyEvent(this, &HotKeysPage::HotKeyCommandChange);
    command_->OnDrawItem = TDrawItemEvent(this, &HotKeysPage::HotKeyCommandDrawItem);
}

HotKeysPage::~HotKeysPage() {
    // Several key releases can each have queued a call, so the loop cancels until none is found.
    // One left behind would run on a destroyed page.
    while (MakeCallSoonCancel(TNotifyEvent(this, &HotKeysPage::CommandChangedSoon), nullptr)) {
    }
}

void HotKeysPage::FillHotKeys(bool refill) {
    AnsiString intro = alang_getf(
        "System wide hot keys let you specify key combinations that you can press in any "
        "application to perform actions in %s. To assign a key combination to an action, click "
        "the 'new hot key' button, hold down the desired hot key, then select an action to "
        "perform from the drop down list.",
        ProgramName());
    intro += "\n \n";
    intro += alang_get("Actions that end with the ':' character are special actions that "
                       "require you to type additional text after the action name. These are "
                       "described below.");
    intro += "\n \n";
    if (MessagingAllowed()) {
        intro += alang_get("'New message to': This action opens a new message to the address "
                           "typed after it. For example 'New message to:ann@example.com'.");
        intro += "\n \n";
    }
    intro += alang_get(
        "'Paste text': This action lets you paste arbitrary text into the currently focussed "
        "window (that can be any application you are currently using). For example 'Paste "
        "text:test message<enter>' would type the text 'test message' followed by the <enter> "
        "character into the currently focussed application.");
    intro += " " + alang_get("Special keys available include: ") + LibPasteTextKeys();
    intro += ". " + alang_get("Special keys can be combined. For example <ctrl-c> evaluates to "
                              "holding down the control key and pressing 'c'.");
    intro += "\n \n";
    intro += alang_get("'Run program': This action lets you run an arbitrary program. For "
                       "example 'Run program:c:\\windows\\notepad.exe'.");
    // The memo's lines end at line feeds.
    intro_->Lines()->SetText(intro);

    // The store takes the server's values as its old values when they arrive, so the rows
    // are compared with what they were filled from.
    if (refill) {
        // Comparing the text forms catches a changed key, action, order or number of rows alike.
        // Returning here leaves rows, boxes and selection alone; only the introduction has been
        // set again.
        AList<AnsiString> shown;
        ParseHotKeysInto(shown);
        if (shown.Count() != filled_from_.Count()) return;
        for (int i = 0; i < shown.Count(); i++)
            if (shown.Item(i) != filled_from_.Item(i)) return;
    }

    command_->SetText("");
    edit_box_->SetHotKey(0);
    QuillmateAddActionsToCombo(command_);
    command_->OnDrawItem = TDrawItemEvent(this, &HotKeysPage::HotKeyCommandDrawItem);
    edit_box_->Translate = &alang_get;

    fields_.SetCount(0);
    list_->Items()->Clear();
    for (int i = 0; i < store_->hot_keys.Count(); i++) {
        const std::string item = store_->hot_keys.Item(i).str();
        const size_t eq = item.find('=');
        if (eq == std::string::npos) continue;
        HotKeyListAdd(AnsiString(item.substr(eq + 1)), ShortcutOf(item));
    }
    // Taken from the new rows, not from the stored list, because reading normalises items: "=View
    // calendar" comes back as "0=View calendar" and an item without "=" is gone. Compared with the
    // raw list, such rows would look edited although nobody touched them.
    ParseHotKeysInto(filled_from_);
    // The boxes were just cleared. With an old row number still here, the call below would write
    // their empty contents over a freshly filled row.
    selected_ = -1;
    if (store_->hot_keys.Count() > 0 && list_->Items()->Count() > 0) list_->SetItemIndex(0);
    HotKeySelectionChanged();
    HotKeysEnabledCheck();
}

void HotKeysPage::ParseHotKeys() {
    ParseHotKeysInto(store_->hot_keys);
    // The rows so stored are what a later refill compares with.
    filled_from_ = store_->hot_keys;
}

void HotKeysPage::ParseHotKeysInto(AList<AnsiString>& list) const {
    list.SetCount(0);
    for (int i = 0; i < fields_.Count(); i++) {
        const HotKeyField& f = fields_.Item(i);
        list.Add(AnsiString(std::to_string(f.shortcut).c_str()) + "=" + f.action);
    }
}

// Translation happens only in this display text. The row itself keeps the action untranslated, so
// what is stored does not depend on the language.
AnsiString HotKeysPage::HotKeyItemText(AnsiString action, int shortcut) const {
    AnsiString text = shortcut == 0 ? alang_get("No hot key selected")
                                    : edit_box_->HotKeyToText(static_cast<TShortCut>(shortcut));
    return text + " - " + alang_get(action);
}

// Adds to both lists at once, since a row number indexes fields_ and the list box alike.
void HotKeysPage::HotKeyListAdd(AnsiString action, int shortcut) {
    HotKeyField f;
    f.action = action;
    f.shortcut = shortcut;
    fields_.Add(f);
    list_->Items()->Add(HotKeyItemText(action, shortcut));
}

void HotKeysPage::ParseSelectedHotKey(int row) {
    if (row < 0) return;
    HotKeyField& f = fields_.Item(row); // throws past the end
    // The step through uint16_t keeps the stored number between 0 and 65535 even if TShortCut is a
    // signed type: 0x8041 is kept as 32833, not as a negative number.
    f.shortcut = static_cast<int32_t>(static_cast<uint16_t>(edit_box_->HotKey()));
    f.action = command_->Text();
    list_->Items()->Put(row, HotKeyItemText(f.action, f.shortcut));
}

// When this runs, the list box already points at the new row while selected_ still names the row
// the boxes show. With selected_ at 2 and a click on row 1, the boxes go into row 2 and are then
// loaded from row 1.
void HotKeysPage::HotKeySelectionChanged() {
    ParseSelectedHotKey(selected_);
    const int index = list_->ItemIndex();
    // selected_ is not reset here. Filling and deleting, which can leave the list empty, set it to
    // -1 beforehand.
    if (index < 0) {
        edit_box_->SetEnabled(false);
        command_->SetEnabled(false);
        return;
    }
    const bool on = enabled_box_->Checked();
    edit_box_->SetEnabled(on);
    command_->SetEnabled(on);
    const HotKeyField& f = fields_.Item(index);
    edit_box_->SetHotKey(static_cast<TShortCut>(f.shortcut));
    command_->SetText(f.action);
    selected_ = index;
}

void HotKeysPage::HotKeysEnabledCheck() {
    const bool on = enabled_box_->Checked();
    new_button_->SetEnabled(on);
    delete_button_->SetEnabled(on);
    list_->SetEnabled(on);
    // The boxes need a selected row as well as the tick, because without a row their contents have
    // nowhere to go.
    const bool row = on && list_->ItemIndex() >= 0;
    edit_box_->SetEnabled(row);
    command_->SetEnabled(row);
}

void HotKeysPage::HotKeyFieldKeyPressCheck() {
    if (!edit_box_->Focused()) return;
    HotKeyCommandChange(nullptr);
    MakeCallSoon(TNotifyEvent(this, &HotKeysPage::CommandChangedSoon), nullptr);
}

void HotKeysPage::CommandChangedSoon(TObject* sender) {
    HotKeyCommandChange(sender);
}

void HotKeysPage::NewHotKeyButtonClick(TObject*) {
    // The row is added and selected first, so that the call below saves the boxes into the
    // previously selected row before showing the new one. The call after the focus change finds
    // the same row selected and only writes it back and reloads it.
    HotKeyListAdd("View calendar", 0);
    list_->SetItemIndex(list_->Items()->Count() - 1);
    HotKeySelectionChanged();
    MySetFocus(edit_box_);
    HotKeySelectionChanged();
}

void HotKeysPage::DeleteHotKeyButtonClick(TObject*) {
    // Cleared before the row goes, or the boxes of the deleted row would be written over the one
    // that moves into its place.
    selected_ = -1;
    int index = list_->ItemIndex();
    if (index < 0) return;
    fields_.Delete(index);
    list_->Items()->Delete(index);
    const int count = list_->Items()->Count();
    // Of three rows, deleting row 1 leaves index 1 on the former row 2, and deleting row 2 steps
    // back to 1. Deleting the only row gives -1, which disables the boxes.
    if (index >= count) index = count - 1;
    list_->SetItemIndex(index);
    HotKeySelectionChanged();
}

void HotKeysPage::HotKeyListClick(TObject*) {
    HotKeySelectionChanged();
}

void HotKeysPage::HotKeyEditBoxEnter(TObject*) {
    QuillmateEnableAllHotKeys(false);
}

void HotKeysPage::HotKeyEditBoxExit(TObject*) {
    // Goes by the stored setting, not by the check box, so a tick that has not been applied yet
    // does not switch the system hot keys.
    QuillmateEnableAllHotKeys(store_->hot_keys_enabled);
    ParseSelectedHotKey(list_->ItemIndex());
}

void HotKeysPage::HotKeyCommandChange(TObject*) {
    ParseSelectedHotKey(list_->ItemIndex());
}

void HotKeysPage::Chot_keys_enabledClick(TObject*) {
    HotKeysEnabledCheck();
}

void HotKeysPage::HotKeyCommandDrawItem(TWinControl*, int index, const TRect& rect,
                                        TOwnerDrawState state) {
    TCanvas* c = command_->Canvas();
    c->Font()->Assign(command_->Font());
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(command_->Color());
    if (state & odSelected) {
        c->Font()->SetColor(command_->HighlightTextColor);
        c->Brush()->SetColor(command_->HighlightColor);
    }
    // Set after the selection colours, so a disabled item keeps the disabled text colour even when
    // it is highlighted.
    if (state & odDisabled) c->Font()->SetColor(command_->DisabledTextColor);
    command_->DrawBackground(c, rect, state);
    // Checked only after the background is painted, so a call without a valid item still leaves a
    // clean area.
    if (index < 0 || index >= command_->Items()->Count()) return;
    AnsiString text = command_->Items()->Get(index);
    const AnsiString translated = alang_get(text);
    if (translated != text) text = text + " (" + translated + ")";
    c->TextOut(rect.Left + 2, rect.Top, text);
}
