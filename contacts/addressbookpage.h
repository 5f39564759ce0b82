// The address book page of the preferences window: a sortable list of the contacts with a
// find box, and below it the nickname and five detail rows built at run time (address, full
// name, colour, and the two rights on the user's calendar). The preferences window (above
// this folder) makes the page on its "Address Book" tab and calls Fill when it is shown,
// Save when its values are applied, ContactsChanged in its close check and Closing when it
// closes.
//
// The page never edits Contacts: Fill takes a working copy, ContactCopy, and every edit (add,
// remove, nickname, detail rows, the calendar check boxes, imported contacts) changes only the
// copy. Save replaces Contacts by a copy that differs and writes the address book; closing
// without saving drops the copy at the next Fill. A server copy of the address book replaces
// the working copy only while it holds no unsaved edit (AddressBookPrefChangedOnServer).
//
// Rows of the list carry the contact's index in ContactCopy as their data; the find box
// filters on Enter only (address, nickname or full name containing the text, ignoring case).
// The list holds no rows of its own (owner data): the page keeps the contact of each row and
// gives a row's texts when the list shows or reads it, so a fill costs no item per contact.
// The rows are sorted by the list's sort column and direction, stably from the order they
// are shown in (a fill lists the contacts in the copy's order first): after a fill, a change
// of the sort and a removal; a row whose contact is edited keeps its place until then. A
// sort keeps the selected and the focused contact.
// After "Add", typing a nickname fills the address row with the nickname, "@" and the user's
// domain until a detail row is edited by hand or another contact is shown.
//
// The colour row's combo box and "Choose Color..." button are the preferences window's colour
// chooser, reached through ColorChooserCalls (contacts/colorchooser.h); while it is
// unset the combo box holds only "Default Color" and the row keeps the contact's colour as it
// was.
//
// User-interface thread only.
#pragma once

#include "contacts/colorchooser.h"
#include "contacts/contact.h"
#include "controls/dpicture.h"
#include "platform/vcl/closure.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/listview.h"
#include "platform/vcl/ownerdraw.h"
#include "runtime/alist.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

class TComponent;
class TControl;
class TWinControl;
class TCustomComboBox;
class TIForm;
class TObject;
class IListView;
class IButton;
class IEdit;
class ILabel;
class IPanel;
class ICheckBox;
class IComboBox;
class TListItem;


// One detail row: the pair key it edits, its caption, its kind (0 text, 1 check box, 2
// colour) and its controls (null where the kind has none).
struct ContactField {
    AnsiString key;
    AnsiString caption;
    int kind = 0;
    ILabel* label = nullptr;
    ICheckBox* check_box = nullptr;
    IEdit* edit = nullptr;
    IComboBox* color_combo = nullptr;
    IButton* color_button = nullptr;
    // The colour the row shows while the chooser is unset.
    TColor shown_color = 0;
    // The tinted picture the colour button shows.
    DPictureRef preview_holder;
};
void ContactFieldClear(ContactField& field);

class TAddressBookPage {
  public:
    // Builds the page's controls on `tab`; they are owned by `form`, the preferences window.
    TAddressBookPage(TIForm* form, TWinControl* tab);
    ~TAddressBookPage();
    TAddressBookPage(const TAddressBookPage&) = delete;
    TAddressBookPage& operator=(const TAddressBookPage&) = delete;

    // Showing the window: applies the column settings text, rebuilds the rows, takes
    // ContactCopy from Contacts (keep_copy: a refill after a server change keeps it) and fills
    // the list.
    void Fill(const AnsiString& column_settings, bool keep_copy = false);
    // Applying the window: the column settings text into `column_settings`; a changed copy
    // replaces Contacts and is saved. False when that save failed (the window then keeps its
    // edits).
    bool Save(AnsiString& column_settings);
    // Closing the window: the column settings text into `column_settings`.
    void Closing(AnsiString& column_settings);
    // Whether ContactCopy differs from Contacts (count, order, nicknames and pairs).
    bool ContactsChanged() const;

    // Makes the page's tab the active page (OnSetContactsPage then updates the window's page
    // tree).
    void SetContactsPage();
    // Rebuilds the list rows from ContactCopy (filtered by the find text), then shows the
    // selected contact.
    void ContactListFill();
    void ContactListUpdate();
    void FillContactDetails();
    void ParseContactDetails();
    void CreateContactFields();
    void DeleteContactFields();
    void ContactFieldsSizeFix();
    void NewContactDo();
    // Copies the contact's rights on their calendar into every copy contact of the same
    // address (exact comparison).
    void ContactCopyUpdateCalValues(const Contact& contact);
    // Appends an imported contact unless the copy holds its non-empty nickname, address or full
    // name (exact comparisons, through a hash built once per import): false for a duplicate.
    // Opens the preferences window on this page first when it is not showing.
    // The contact is moved into the copy.
    bool ContactImported(Contact&& contact);
    // After an import: ContactListFill.
    void ContactImportComplete();
    // The reaction to a server copy of the address book (Contacts already reloaded): a copy
    // without unsaved edits takes the new book and the list is refilled.
    void ServerCopyLoaded(bool had_unsaved_edits);
    // Opens on this page and selects each row whose address equals the address exactly (the
    // last such row stays selected).
    void ShowAddressBookFor(const AnsiString& address);

    // A language change: the page's captions, the list's column captions and the detail rows
    // again in the current language, the selected contact shown in them.
    void DoLang();

    // The list's check box columns and their clicks.
    void GetContactCheckState(int row, int column, bool& checked, bool& enabled);
    void ContactCheckboxClick(int column, int row);

    // Event handlers (public so that tests drive them as a user would).
    void ContactListViewChange(TObject* sender, TListItem* item, TItemChange change);
    // The list asks for a row's texts and data.
    void ContactListData(TObject* sender, TListItem* item);
    // The list's sort column or direction changed: the rows are sorted again.
    void ContactListSortChanged();
    void FindContactKeyPress(TObject* sender, char& key);
    void NicknameEditChange(TObject* sender);
    void ContactFieldOnChange(TObject* sender);
    void NewContactButtonClick(TObject* sender);
    void DeleteContactButtonClick(TObject* sender);
    void ImportExportButtonClick(TObject* sender);
    void ColorComboButtonClickDo(TObject* sender);
    void ColorComboDrawItem(TWinControl* control, int index, const TRect& rect,
                            TOwnerDrawState state);
    void ColorComboPreviewDo(bool make_cached);

    AList<Contact> ContactCopy;
    AList<ContactField> ContactFields;
    int contact_filling = 0;
    bool contact_fields_touched = false;
    bool nickname_changing = false;
    TColor custom_color = 0;

    TIForm* form;
    TWinControl* AddressBookTab;
    IListView* ContactListView = nullptr;
    IPanel* TopPanel = nullptr;
    IButton* NewContactButton = nullptr;
    IButton* DeleteContactButton = nullptr;
    IButton* ImportExportButton = nullptr;
    ILabel* FindContactLabel = nullptr;
    IEdit* FindContact = nullptr;
    IPanel* ContactPanel = nullptr;
    ILabel* NicknameLabel = nullptr;
    IEdit* NicknameEdit = nullptr;

    // Set by the preferences window: the page became the active one.
    Closure<void()> OnSetContactsPage;

  private:
    void SetTexts();
    void AddContactField(const AnsiString& caption, const AnsiString& key, int kind);
    int SelectedIndex() const;
    bool ValidIndex(int index) const { return index >= 0 && index < ContactCopy.Count(); }
    void CopyEdited() { import_index_valid_ = false; }
    void BuildImportIndex();
    // Sorts rows_ stably by the list's sort column and direction.
    void SortContactRows();
    // The list's rows made again for rows_, without a selected or focused row and without
    // change events.
    void ShowContactRows();
    // The row showing the contact at that index of the copy, -1 when none does.
    int RowOfContact(int index) const;

    // The index in ContactCopy of the contact each row shows, top to bottom.
    std::vector<int> rows_;

    // What the copy holds, for the duplicate check of imports; rebuilt after other edits.
    bool import_index_valid_ = false;
    // A set of texts for the duplicate check: the texts' bytes side by side in one buffer and
    // their places in a table of open addressing, so that a text takes no allocation of its
    // own and emptying the set gives back two blocks, however many texts it held.
    class TextSet {
      public:
        // Where the set holds a text or would put it: what Find gives and Put takes, so that
        // a text looked up and then added is hashed and looked for once. Valid until the set
        // next changes.
        struct Place {
            uint64_t hash = 0;
            size_t slot = 0;
            bool held = false;
        };
        // Empties the set and gives its storage back.
        void Clear();
        static uint64_t Hash(std::string_view text);
        // Starts reading the slot where a lookup of the hash begins: a page's texts are far
        // apart in memory, so three lookups begun together wait for memory about once.
        void Prefetch(uint64_t hash) const;
        Place Find(std::string_view text) const { return Find(text, Hash(text)); }
        Place Find(std::string_view text, uint64_t hash) const;
        // Adds a copy of a text that Find, since the last change, did not find.
        void Put(Place place, std::string_view text);
        // Adds a copy of the text; nothing when the set holds it already.
        void Insert(std::string_view text);

      private:
        struct Slot {
            uint64_t hash = 0;
            size_t place = 0; // where the text begins in bytes_, plus one; 0 for a free slot
            size_t length = 0;
        };
        // The slot that holds the text, or the free slot where it would go.
        size_t SlotOf(std::string_view text, uint64_t hash) const;
        // Twice the slots, every text entered again.
        void Grow();

        std::vector<char> bytes_;
        std::vector<Slot> slots_; // a power of two in size, at most half full
        size_t count_ = 0;
    };
    TextSet import_nicknames_, import_emails_, import_names_;
};

// The page of the preferences window, null before that window made it.
TAddressBookPage* AddressBookPage();
// The page for an import: the preferences window is opened on it first when it is not
// showing; null when no page exists.
TAddressBookPage* AddressBookPageForImport();
// For the modules that change Contacts while the window may hold its copy: the page's
// ContactCopyUpdateCalValues, and its ShowAddressBookFor; nothing without a page.
void AddressBookCopyUpdateCalValues(const Contact& contact);
void ShowAddressBookFor(const AnsiString& address);
