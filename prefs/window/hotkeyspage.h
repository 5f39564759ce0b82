// The hot keys page of the preferences window ("System Wide Hot Keys"): the rows of the
// stored list hot_keys, each a key combination and the action it runs, edited in a list box,
// a hot key box and an action box.
//
// The text form of one hot key is the shortcut number in decimal, "=" and the action text
// ("24665=Shut Down"); only the first "=" separates them, so an action may hold "=" and ":"
// itself. An item without "=" is skipped; a number that does not read counts as 0, which is
// kept as a row ("No hot key selected") but never registered.
//
// The hot key box and the action box always show row Selected(); every change of either, the
// hot key box losing the focus and every change of the selection write them back into that
// row first. Changes reach hot_keys only when the window is applied (ParseHotKeys); the
// registered system hot keys follow the stored list at every save. While the hot key box has
// the focus the system hot keys are switched off, so that pressing a combination that is
// already bound only puts it into the box.
//
// "Run program:" and "Paste text:" rows typed here are stored like any other; the store keeps
// them for this computer only and never takes a new one from the copy of the preferences
// that the server keeps (preferences.h), so the page never shows one that came from there.
//
// User-interface thread only.
#pragma once

#include "platform/vcl/ansistring.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/ownerdraw.h"
#include "runtime/alist.h"

#include <cstdint>

class TPreferences;
class TObject;
class TWinControl;
class TComponent;
class IMemo;
class ICheckBox;
class IButton;
class IListBox;
class IHotKey;
class IComboBox;

// One row of the page.
struct HotKeyField {
    AnsiString action;
    int32_t shortcut = 0; // 0: none
};

class HotKeysPage {
  public:
    // Builds the page's controls on page; owner owns them, store holds the values.
    HotKeysPage(TComponent* owner, TWinControl* page, TPreferences* store);
    // Drops a write-back still queued for the call-soon queue.
    ~HotKeysPage();
    HotKeysPage(const HotKeysPage&) = delete;
    HotKeysPage& operator=(const HotKeysPage&) = delete;

    // Fills the page from hot_keys. With refill (new values arrived from the server), only
    // when the rows still read as they were filled: rows the user edited stay.
    void FillHotKeys(bool refill);
    // The rows into hot_keys.
    void ParseHotKeys();
    // The rows in text form.
    void ParseHotKeysInto(AList<AnsiString>& list) const;
    // A row's list text: the hot key box's text of the shortcut (translated "No hot key
    // selected" for 0), " - ", the translated action.
    AnsiString HotKeyItemText(AnsiString action, int shortcut) const;
    void HotKeyListAdd(AnsiString action, int shortcut);
    // The two boxes into row (nothing for a negative row).
    void ParseSelectedHotKey(int row);
    void HotKeySelectionChanged();
    void HotKeysEnabledCheck();
    // Every key release in the window: while the hot key box has the focus, its key goes into
    // the row now and once more after the box has taken it.
    void HotKeyFieldKeyPressCheck();

    void NewHotKeyButtonClick(TObject* sender);
    void DeleteHotKeyButtonClick(TObject* sender);
    void HotKeyListClick(TObject* sender);
    void HotKeyEditBoxEnter(TObject* sender);
    void HotKeyEditBoxExit(TObject* sender);
    void HotKeyCommandChange(TObject* sender);
    void Chot_keys_enabledClick(TObject* sender);
    // Draws an action item: the untranslated name, and its translation in brackets after it
    // when that differs.
    void HotKeyCommandDrawItem(TWinControl* control, int index, const TRect& rect,
                               TOwnerDrawState state);

    const AList<HotKeyField>& Fields() const { return fields_; }
    int Selected() const { return selected_; }
    IMemo* Intro() const { return intro_; }
    ICheckBox* EnabledBox() const { return enabled_box_; }
    IButton* NewButton() const { return new_button_; }
    IButton* DeleteButton() const { return delete_button_; }
    IListBox* List() const { return list_; }
    IHotKey* EditBox() const { return edit_box_; }
    IComboBox* Command() const { return command_; }

  private:
    void CommandChangedSoon(TObject* sender);

    TPreferences* store_;
    AList<HotKeyField> fields_;
    // The rows in text form as the page was last filled: a refill goes on only while the
    // rows still read so.
    AList<AnsiString> filled_from_;
    int selected_ = -1;
    IMemo* intro_ = nullptr;
    ICheckBox* enabled_box_ = nullptr;
    IButton* new_button_ = nullptr;
    IButton* delete_button_ = nullptr;
    IListBox* list_ = nullptr;
    IHotKey* edit_box_ = nullptr;
    IComboBox* command_ = nullptr;
};
