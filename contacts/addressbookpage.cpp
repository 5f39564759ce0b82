// The address book page (see addressbookpage.h).
#include "contacts/addressbookpage.h"

#include "appearance/applyappearance.h"
#include "contacts/addressbook.h"
#include "controls/ibutton.h"
#include "controls/icheckbox.h"
#include "controls/icombobox.h"
#include "controls/iedit.h"
#include "controls/iform.h"
#include "controls/ilistview.h"
#include "controls/ipanel.h"
#include "lang/layout.h"
#include "platform/rtl/asciitext.h"
#include "platform/vcl/sysutils.h"
#include "platform/vcl/textmeasure.h"
#include "prefs/store/preferences.h"
#include "runtime/assertions.h"
#include "runtime/log.h"
#include "runtime/modal.h"
#include "runtime/translate.h"
#include "shell/startmodules.h"
#include "shell/startup.h"
#include "shell/windowregistry.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>
#include <utility>

namespace {

// Set as the last step of the constructor and cleared by the destructor of the page it points to.
// The free functions below test it, so calls made while no page exists do nothing or return null.
TAddressBookPage* the_page = nullptr;

// The owner goes to the constructor and the parent is set afterwards. The two differ throughout
// this page: the form owns the controls, while a panel or the tab shows them.
template <class T> T* Make(TComponent* owner, TWinControl* parent, const char* name) {
    T* control = new T(owner);
    control->Name = name;
    control->SetParent(parent);
    return control;
}

// Gives the contact's index in ContactCopy, which ContactListData stored in the item's data
// pointer, and not the item's row. Sorting and filtering make the two differ. A null item gives
// -1, which callers turn away through ValidIndex.
int RowIndex(TListItem* item) {
    return item ? static_cast<int>(reinterpret_cast<intptr_t>(item->Data())) : -1;
}

// Reads a leading decimal number and ignores what follows it: "12abc" gives 12. Text with no
// number at its start, such as an empty value, gives 0.
int NumberOf(const AnsiString& text) {
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    return end == text.c_str() ? 0 : static_cast<int>(v);
}

} // namespace

void ContactFieldClear(ContactField& field) {
    field = ContactField();
}

TAddressBookPage* AddressBookPage() {
    return the_page;
}

// Returns null while there is no page. The contacts tab is brought forward only when the window
// had to be opened; a window already visible keeps the tab the user is on.
TAddressBookPage* AddressBookPageForImport() {
    TAddressBookPage* page = the_page;
    if (!page) return nullptr;
    if (!page->form->Visible()) {
        OpenWindow(page->form);
        page->SetContactsPage();
    }
    return page;
}

void AddressBookCopyUpdateCalValues(const Contact& contact) {
    if (the_page) the_page->ContactCopyUpdateCalValues(contact);
}

void ShowAddressBookFor(const AnsiString& address) {
    if (the_page) the_page->ShowAddressBookFor(address);
}

// Makes the controls that live as long as the page. The per-contact fields under the nickname are
// not made here: CreateContactFields makes them when Fill or DoLang runs.
TAddressBookPage::TAddressBookPage(TIForm* owner_form, TWinControl* tab)
    : form(owner_form), AddressBookTab(tab) {
    ContactPanel = Make<IPanel>(form, tab, "ContactPanel");
    ContactPanel->SetBevelOuter(bvNone);
    // The height fits the nickname row and five field rows 25 apart. By AddContactField's rule the
    // fifth starts at 25 * 4 + 4 + 25 = 129, and its 15 high check box ends at 144.
    ContactPanel->SetHeight(145);
    ContactPanel->SetAlign(alBottom);
    NicknameLabel = Make<ILabel>(form, ContactPanel, "NicknameLabel");
    NicknameLabel->SetBounds(8, 8, 60, 17);
    NicknameEdit = Make<IEdit>(form, ContactPanel, "NicknameEdit");
    NicknameEdit->SetBounds(90, 4, 300, 21);
    NicknameEdit->SetAnchors(TAnchors() << akLeft << akTop << akRight);
    NicknameEdit->OnChange = TNotifyEvent(this, &TAddressBookPage::NicknameEditChange);

    TopPanel = Make<IPanel>(form, tab, "ContactTopPanel");
    TopPanel->SetBevelOuter(bvNone);
    TopPanel->SetHeight(33);
    TopPanel->SetAlign(alTop);
    NewContactButton = Make<IButton>(form, TopPanel, "NewContactButton");
    NewContactButton->ImageName = "AddButton";
    NewContactButton->SetBounds(4, 4, 75, 25);
    NewContactButton->OnClick = TNotifyEvent(this, &TAddressBookPage::NewContactButtonClick);
    DeleteContactButton = Make<IButton>(form, TopPanel, "DeleteContactButton");
    DeleteContactButton->ImageName = "RemoveButton";
    DeleteContactButton->SetBounds(84, 4, 85, 25);
    DeleteContactButton->OnClick = TNotifyEvent(this, &TAddressBookPage::DeleteContactButtonClick);
    ImportExportButton = Make<IButton>(form, TopPanel, "ImportExportButton");
    ImportExportButton->SetBounds(174, 4, 110, 25);
    ImportExportButton->OnClick = TNotifyEvent(this, &TAddressBookPage::ImportExportButtonClick);
    FindContactLabel = Make<ILabel>(form, TopPanel, "FindContactLabel");
    FindContactLabel->SetBounds(292, 8, 30, 17);
    FindContact = Make<IEdit>(form, TopPanel, "FindContact");
    FindContact->SetBounds(326, 5, 120, 21);
    FindContact->OnKeyPress = TKeyPressEvent(this, &TAddressBookPage::FindContactKeyPress);

    ContactListView = new IListView(form);
    ContactListView->Name = "ContactListView";
    // Owner data is chosen before the list has a window, which its parent may give it.
    ContactListView->SetOwnerData(true);
    ContactListView->SetParent(tab);
    ContactListView->SetAlign(alClient);
    ContactListView->ViewStyle = vsReport;
    ContactListView->SetReadOnly(true);
    ContactListView->RowSelect = true;
    ContactListView->HideSelection = false;
    const struct {
        const char* caption;
        int width;
    } columns[] = {{"Nickname", 80},
                   {"Email", 110},
                   {"Full Name", 100},
                   {"View Calendar", 80},
                   {"Edit Calendar", 80}};
    // The column order is fixed here and repeated as bare numbers 0 to 4 in SetTexts,
    // SortContactRows, ContactListData, GetContactCheckState and ContactCheckboxClick. Moving a
    // column means changing them together.
    for (const auto& c : columns) {
        TListColumn* column = ContactListView->Columns()->Add();
        column->SetCaption(c.caption);
        column->SetWidth(c.width);
    }
    ContactListView->SetShowColumnSortingArrows(true);
    ContactListView->SetSortColumn(0);
    // Columns 3 and 4 show check boxes instead of text. Their state is asked for through
    // OnGetCheckState and changed through OnCheckboxClick.
    ContactListView->SetCheckboxColumn(3, true);
    ContactListView->SetCheckboxColumn(4, true);
    // These two columns sort descending by default, which puts the contacts that have the right at
    // the top.
    ContactListView->SetDefaultSortUp(3, false);
    ContactListView->SetDefaultSortUp(4, false);
    ContactListView->OnGetCheckState =
        TCheckStateEvent(this, &TAddressBookPage::GetContactCheckState);
    ContactListView->OnCheckboxClick =
        TCheckboxClickEvent(this, &TAddressBookPage::ContactCheckboxClick);
    ContactListView->OnChange = TLVChangeEvent(this, &TAddressBookPage::ContactListViewChange);
    ContactListView->OnData = TLVOwnerDataEvent(this, &TAddressBookPage::ContactListData);
    ContactListView->OnSortChanged =
        TSortChangedEvent(this, &TAddressBookPage::ContactListSortChanged);

    // Needs the labels, buttons and columns above to exist. The page is published only after this,
    // so the free functions never reach a half-built one.
    SetTexts();
    the_page = this;
}

// Also run by DoLang, so it may only touch controls made in the constructor. The contact fields
// take their captions when they are created.
void TAddressBookPage::SetTexts() {
    NicknameLabel->SetCaption(alang_get("Nickname:"));
    NewContactButton->SetCaption(alang_get("Add"));
    DeleteContactButton->SetCaption(alang_get("Remove"));
    ImportExportButton->SetCaption(alang_get("Import/Export ..."));
    FindContactLabel->SetCaption(alang_get("Find:"));
    const char* columns[] = {"Nickname", "Email", "Full Name", "View Calendar", "Edit Calendar"};
    for (int i = 0; i < 5; i++) {
        TListColumn* column = ContactListView->Columns()->Items(i);
        column->SetCaption(alang_get(columns[i]));
        // A column starts wide enough for its caption in any language, with room for the sort
        // arrow every column may show; a width the user chose later is the user's.
        const int needed =
            TextWidth(ContactListView, ContactListView->Font(), column->Caption()) + 12 + 9 + 2;
        // Widths only grow here. A caption 90 pixels wide needs 113, so a column of 80 becomes 113
        // while one of 120 stays.
        if (column->Width() < needed) column->SetWidth(needed);
    }
}

// Field captions are set only at creation, so a new language means new fields. They start out
// blank, which is why the details are filled in again afterwards. Edits already made are not lost,
// as each change was written to ContactCopy when it happened.
void TAddressBookPage::DoLang() {
    SetTexts();
    CreateContactFields();
    FillContactDetails();
}

TAddressBookPage::~TAddressBookPage() {
    // A page that has since been replaced by another must not clear the newer page's pointer.
    if (the_page == this) the_page = nullptr;
}

// With keep_copy the working copy and its rows stay, and only the details are shown again. Without
// it ContactCopy is overwritten from Contacts, which drops edits not yet saved. The fields are
// made first because both paths end by filling them.
void TAddressBookPage::Fill(const AnsiString& column_settings, bool keep_copy) {
    ContactListView->SetColumnSettings(column_settings);
    CreateContactFields();
    if (keep_copy) {
        FillContactDetails();
        return;
    }
    ContactCopy = Contacts;
    CopyEdited();
    ContactListFill();
}

// Column settings are handed back even when no contact changed. With nothing changed it returns
// true without calling ContactsSave; otherwise Contacts takes over the edited copy first and the
// result of ContactsSave is returned.
bool TAddressBookPage::Save(AnsiString& column_settings) {
    ContactListView->GetColumnSettings(column_settings);
    if (!ContactsChanged()) return true;
    Contacts = ContactCopy;
    return ContactsSave();
}

// Hands back only the column settings. ContactCopy is left as it is, so Fill can pick it up again
// with keep_copy.
void TAddressBookPage::Closing(AnsiString& column_settings) {
    ContactListView->GetColumnSettings(column_settings);
}

// Compares position by position, so the same contacts in another order count as a change. The
// counts are compared first, which keeps Item(i) in range for both lists.
bool TAddressBookPage::ContactsChanged() const {
    if (Contacts.Count() != ContactCopy.Count()) return true;
    for (int i = 0; i < Contacts.Count(); i++)
        if (Contacts.Item(i) != ContactCopy.Item(i)) return true;
    return false;
}

// The tab is held as a plain window control, so a parent that is not a tab sheet is passed over
// and only the callback runs.
void TAddressBookPage::SetContactsPage() {
    if (auto* sheet = dynamic_cast<TTabSheet*>(AddressBookTab))
        if (sheet->PageControl()) sheet->PageControl()->SetActivePage(sheet);
    if (OnSetContactsPage) OnSetContactsPage();
}

// An index into ContactCopy, not a row. Callers check it before use, as there may be no selection.
int TAddressBookPage::SelectedIndex() const {
    return ContactListView->SelectedDataIndex();
}

// Rebuilds rows_, the list of ContactCopy indexes in display order, from the find text. A contact
// is kept when the text occurs in its email, nickname or full name; an empty find text keeps all
// of them.
void TAddressBookPage::ContactListFill() {
    // While this counter is above zero the handlers for list and field changes do nothing, so
    // changes made by the code are not taken for the user's edits.
    contact_filling++;
    const AnsiString find = FindContact->Text();
    rows_.clear();
    int remembered = -1;
    const AnsiString new_contact = alang_get("New Contact");
    for (int i = 0; i < ContactCopy.Count(); i++) {
        const Contact& c = ContactCopy.Item(i);
        if (!find.IsEmpty() && !lib_stristr(c.GetEmail().c_str(), find.c_str()) &&
            !lib_stristr(c.nickname.c_str(), find.c_str()) &&
            !lib_stristr(c.GetFullName().c_str(), find.c_str()))
            continue;
        rows_.push_back(i);
        // Later matches overwrite earlier ones, so with several contacts still bearing the default
        // name the last in ContactCopy is selected. NewContactDo appends, which makes that the
        // newest.
        if (c.nickname == new_contact) remembered = i;
    }
    SortContactRows();
    ShowContactRows();
    contact_filling--;
    // Selecting happens after the counter is back down, so the list's change notice is handled
    // normally. The contact was put into rows_ above and sorting only reorders, so RowOfContact
    // finds it.
    if (remembered >= 0) {
        TListItems* items = ContactListView->Items();
        const int row = RowOfContact(remembered);
        items->Item(row)->SetSelected(true);
        items->Item(row)->SetFocused(true);
        items->Item(row)->MakeVisible(false);
    }
    // Still needed when no new contact was selected: the list has been rebuilt, and the details
    // must match whatever is selected now.
    FillContactDetails();
}

// Refreshes the selected row after ParseContactDetails has changed its contact. The row is not
// moved, even if its sort value changed; it takes its place at the next sort, so it does not jump
// while the user types.
void TAddressBookPage::ContactListUpdate() {
    if (contact_filling > 0) return;
    TListItem* row = ContactListView->Selected();
    const int index = RowIndex(row);
    if (!row || !ValidIndex(index)) return;
    // The list asks for the row's texts again when it shows it; the details are shown again
    // from the copy, as the list's notice of a changed row has always made them.
    const int position = row->Index();
    ContactListView->UpdateItems(position, position);
    ContactListViewChange(ContactListView, row, ctText);
}

// Reorders rows_ only. The list shows the new order once the caller runs ShowContactRows, and the
// caller also looks after the selection.
void TAddressBookPage::SortContactRows() {
    const int column = ContactListView->sort_column;
    // Without a sort column every row compares equal: the order stays.
    if (column < 0 || column > 4) return;
    const bool up = ContactListView->sort_up;
    // Each contact's compared value taken once, not once per comparison: its text (as the
    // text functions read it, the nickname whole and the pairs up to their first zero byte)
    // or its right.
    const int count = ContactCopy.Count();
    // Both tables are indexed by contact, not by row, and only the one the column needs is given a
    // size. The views point into ContactCopy's own texts, so ContactCopy must not change until the
    // sort is done.
    std::vector<std::string_view> texts(column <= 2 ? static_cast<size_t>(count) : 0);
    std::vector<int> rights(column > 2 ? static_cast<size_t>(count) : 0);
    for (int index : rows_) {
        if (!ValidIndex(index)) continue;
        const Contact& c = ContactCopy.Item(index);
        const size_t at = static_cast<size_t>(index);
        if (column == 0) texts[at] = c.nickname.str();
        if (column == 1) texts[at] = c.pairs.GetC("email");
        if (column == 2) texts[at] = c.pairs.GetC("full_name");
        if (column == 3) rights[at] = c.GetCanViewMyCalendar();
        if (column == 4) rights[at] = c.GetCanEditMyCalendar();
    }
    // Ascending puts the lower value first; a row whose contact is gone compares equal to
    // every other. Stable: rows of equal values keep the order they are shown in.
    const auto before = [&](int a, int b) {
        if (!ValidIndex(a) || !ValidIndex(b)) return false;
        // Descending swaps the operands instead of negating the result, so equal values stay equal
        // and the order stays strict, as the sort requires. With up false, a having the right (1)
        // and b not (0), the test is 0 < 1, and a goes first.
        const size_t first = static_cast<size_t>(up ? a : b);
        const size_t second = static_cast<size_t>(up ? b : a);
        if (column > 2) return rights[first] < rights[second];
        return ascii_casecmp(texts[first], texts[second]) < 0;
    };
    std::stable_sort(rows_.begin(), rows_.end(), before);
}

// The count goes through zero so that the list starts afresh with the new rows. Callers that want
// a selection set it again afterwards. UpdateItems takes the last row inclusively, so an empty
// list, which would give -1, is left out.
void TAddressBookPage::ShowContactRows() {
    TListItems* items = ContactListView->Items();
    items->SetCount(0);
    items->SetCount(static_cast<int>(rows_.size()));
    if (!rows_.empty()) ContactListView->UpdateItems(0, static_cast<int>(rows_.size()) - 1);
}

// Returns -1 when the contact has no row, for example because the find text filters it out.
int TAddressBookPage::RowOfContact(int index) const {
    for (size_t row = 0; row < rows_.size(); row++)
        if (rows_[row] == index) return static_cast<int>(row);
    return -1;
}

// The list keeps no texts of its own and asks here for a row. The row leads through rows_ to the
// contact; a row or contact out of range leaves the item unfilled.
void TAddressBookPage::ContactListData(TObject*, TListItem* item) {
    const int row = item->Index();
    if (row < 0 || row >= static_cast<int>(rows_.size())) return;
    const int index = rows_[static_cast<size_t>(row)];
    if (!ValidIndex(index)) return;
    const Contact& c = ContactCopy.Item(index);
    item->SetCaption(c.nickname);
    item->SubItems()->Add(c.GetEmail());
    item->SubItems()->Add(c.GetFullName());
    // Blank texts hold the places of the two check box columns.
    item->SubItems()->Add("");
    item->SubItems()->Add("");
    // This stored index is what RowIndex reads back, and the selection, focus and delete code
    // depend on it.
    item->SetData(reinterpret_cast<void*>(static_cast<intptr_t>(index)));
}

void TAddressBookPage::ContactListSortChanged() {
    TListItems* items = ContactListView->Items();
    // Selection and focus are remembered as contacts, not rows, because the sort is about to move
    // the rows. If contact 5 goes from row 0 to row 3, row 3 is selected afterwards.
    const int selected = SelectedIndex();
    const int focused = RowIndex(ContactListView->ItemFocused());
    // Starts from the order now shown, so sorting by nickname and then by View Calendar leaves
    // contacts with the same right in nickname order.
    SortContactRows();
    // The selected and the focused contact keep their state in their new rows, without the
    // change notices of a user's selection.
    contact_filling++;
    ShowContactRows();
    if (const int row = selected >= 0 ? RowOfContact(selected) : -1; row >= 0)
        items->Item(row)->SetSelected(true);
    if (const int row = focused >= 0 ? RowOfContact(focused) : -1; row >= 0)
        items->Item(row)->SetFocused(true);
    contact_filling--;
}

// Shows the selected contact in the bottom panel, the reverse of ParseContactDetails. Without a
// valid selection a blank contact is shown and the controls are disabled.
void TAddressBookPage::FillContactDetails() {
    contact_filling++;
    // Showing a contact ends the link from nickname to email, so editing an existing nickname
    // leaves its email alone. A nickname edit comes back here through ParseContactDetails and
    // ContactListUpdate; setting the flag then would make a new contact's email follow the first
    // keystroke only.
    if (!nickname_changing) contact_fields_touched = true;
    const int index = SelectedIndex();
    const bool enabled = ValidIndex(index);
    Contact shown;
    if (enabled) shown = ContactCopy.Item(index);
    ContactPanel->SetEnabled(enabled);
    DeleteContactButton->SetEnabled(enabled);
    NicknameEdit->SetEnabled(enabled);
    NicknameLabel->SetEnabled(enabled);
    NicknameEdit->SetText(shown.nickname);
    for (int i = 0; i < ContactFields.Count(); i++) {
        ContactField& f = ContactFields.Item(i);
        const AnsiString value = shown.PairGet(f.key);
        if (f.kind == 0) {
            f.edit->SetText(value);
        } else if (f.kind == 1) {
            // Only the exact text "1" ticks the box, matching what ParseContactDetails writes: "1"
            // when ticked, empty when not.
            f.check_box->SetChecked(value == "1");
        } else if (f.kind == 2) {
            // The number is remembered because, without a colour chooser, the combo cannot give it
            // back; ParseContactDetails then writes this value so the colour survives other edits.
            f.shown_color = static_cast<TColor>(NumberOf(value));
            if (ColorChooserCalls.set)
                ColorChooserCalls.set(f.color_combo, f.shown_color, custom_color);
            else
                f.color_combo->SetItemIndex(0);
        }
        // Which of these controls exist depends on the field's kind, so the null ones are skipped.
        for (TControl* c : {static_cast<TControl*>(f.label), static_cast<TControl*>(f.check_box),
                            static_cast<TControl*>(f.edit), static_cast<TControl*>(f.color_combo),
                            static_cast<TControl*>(f.color_button)})
            if (c) c->SetEnabled(enabled);
    }
    // A contact that still has the default name is taken to be waiting for a real one, so the
    // cursor goes to its nickname.
    if (enabled && NicknameEdit->Text() == alang_get("New Contact")) MySetFocus(NicknameEdit);
    contact_filling--;
    // Counts all contacts, not the rows shown. Otherwise a search leaving one or two rows would
    // hide the very box needed to undo it.
    const bool find_shown = ContactCopy.Count() > 2;
    FindContactLabel->SetVisible(find_shown);
    FindContact->SetVisible(find_shown);
    // Comes after the fields are filled, so the preview shows this contact's colour.
    ColorComboPreviewDo(false);
}

// Writes the nickname and each field to the selected contact, whichever one changed. During a fill
// it does nothing, as the fields are then partly from the old contact and partly from the new.
void TAddressBookPage::ParseContactDetails() {
    if (contact_filling > 0) return;
    const int index = SelectedIndex();
    if (!ValidIndex(index)) return;
    // Starts from the contact as it stands, so values that have no field here, such as the rights
    // on the other person's calendar, are carried over.
    Contact c = ContactCopy.Item(index);
    c.nickname = NicknameEdit->Text();
    for (int i = 0; i < ContactFields.Count(); i++) {
        ContactField& f = ContactFields.Item(i);
        if (f.kind == 0) {
            c.PairSet(f.key, f.edit->Text());
        } else if (f.kind == 1) {
            c.PairSet(f.key, f.check_box->Checked() ? "1" : "");
        } else if (f.kind == 2) {
            TColor color = ColorChooserCalls.get
                               ? ColorChooserCalls.get(f.color_combo, custom_color)
                               : f.shown_color;
            c.PairSet(f.key, IntToStr(static_cast<int>(color)));
        }
    }
    ContactCopy.Item(index) = c;
    CopyEdited();
    ContactListUpdate();
}

void TAddressBookPage::DeleteContactFields() {
    for (int i = 0; i < ContactFields.Count(); i++) {
        ContactField& f = ContactFields.Item(i);
        for (TControl* c : {static_cast<TControl*>(f.label), static_cast<TControl*>(f.check_box),
                            static_cast<TControl*>(f.edit), static_cast<TControl*>(f.color_combo),
                            static_cast<TControl*>(f.color_button)})
            if (c) {
                // Taken off the panel before deletion, so the panel no longer lists a control that
                // is being destroyed.
                c->SetParent(nullptr);
                delete c;
            }
    }
    // Drops the pointers to the deleted controls. It also resets the count from which
    // AddContactField works out row positions and control names.
    ContactFields.SetCount(0);
}

// Replaces the whole set of fields. The new ones are blank, so callers fill in the details
// afterwards. The order of the calls is the order on screen, and each key names the contact value
// the field shows.
void TAddressBookPage::CreateContactFields() {
    DeleteContactFields();
    ContactPanel->Realign();
    AddContactField(alang_get("Email"), "email", 0);
    AddContactField(alang_get("Full Name"), "full_name", 0);
    AddContactField(alang_get("Color"), "u_color", 2);
    AddContactField(alang_get("Is allowed to view your calendar"), "can_view_my_calendar", 1);
    AddContactField(alang_get("Is allowed to edit your calendar"), "can_edit_my_calendar", 1);
    ContactPanel->Realign();
    ApplyAppearance(ContactPanel);
    // Runs last, because it needs all the labels to find the widest one.
    ContactFieldsSizeFix();
}

// Kind 0 makes a label and an edit, kind 1 a check box with its own caption, and kind 2 a label, a
// colour combo and a button.
void TAddressBookPage::AddContactField(const AnsiString& caption, const AnsiString& key, int kind) {
    ContactField f;
    f.key = key;
    f.caption = caption;
    f.kind = kind;
    // The row comes from the number of fields already added. With the nickname edit at 4, the
    // first field is at 29 and the second at 54.
    const int top = 25 * ContactFields.Count() + NicknameEdit->Top() + 25;
    // Keeps each label as far below the top of its edit as in the nickname row: 8 - 4 = 4 pixels
    // at the sizes set in the constructor.
    const int label_drop = NicknameLabel->Top() - NicknameEdit->Top();
    const std::string base = "ContactField" + std::to_string(ContactFields.Count());
    if (kind == 0 || kind == 2) {
        f.label = Make<ILabel>(form, ContactPanel, (base + "Label").c_str());
        f.label->SetBounds(NicknameLabel->Left(), top + label_drop, NicknameLabel->Width(),
                           NicknameLabel->Height());
        f.label->SetCaption(caption);
        f.label->SetAnchors(NicknameLabel->Anchors());
    }
    if (kind == 0) {
        f.edit = Make<IEdit>(form, ContactPanel, (base + "Edit").c_str());
        f.edit->SetBounds(NicknameEdit->Left(), top, NicknameEdit->Width(), NicknameEdit->Height());
        f.edit->SetAnchors(NicknameEdit->Anchors());
        f.edit->OnChange = TNotifyEvent(this, &TAddressBookPage::ContactFieldOnChange);
    } else if (kind == 1) {
        f.check_box = Make<ICheckBox>(form, ContactPanel, (base + "Check").c_str());
        f.check_box->SetBounds(NicknameLabel->Left(), top,
                               ContactPanel->Width() - NicknameLabel->Left() - 5, 15);
        f.check_box->SetAnchors(NicknameEdit->Anchors());
        f.check_box->SetCaption(caption);
        f.check_box->OnClick = TNotifyEvent(this, &TAddressBookPage::ContactFieldOnChange);
    } else {
        f.color_combo = Make<IComboBox>(form, ContactPanel, (base + "Combo").c_str());
        f.color_combo->SetBounds(NicknameEdit->Left(), top, NicknameEdit->Width(),
                                 NicknameEdit->Height());
        f.color_combo->SetAnchors(NicknameEdit->Anchors());
        f.color_combo->OnChange = TNotifyEvent(this, &TAddressBookPage::ContactFieldOnChange);
        // Owner drawing is chosen only if the chooser can draw the items. Otherwise the combo is a
        // plain drop-down list.
        if (ColorChooserCalls.draw_item) {
            f.color_combo->SetStyle(csOwnerDrawFixed);
            f.color_combo->OnDrawItem = TDrawItemEvent(this, &TAddressBookPage::ColorComboDrawItem);
        } else {
            f.color_combo->SetStyle(csDropDownList);
        }
        if (ColorChooserCalls.fill)
            ColorChooserCalls.fill(f.color_combo, custom_color);
        else
            f.color_combo->Items()->Add(alang_get("Default Color"));
        f.color_combo->SetItemIndex(0);
        f.color_button = Make<IButton>(form, ContactPanel, (base + "Button").c_str());
        f.color_button->SetCaption(alang_get("Choose Color..."));
        // For now the button lies over the right end of the combo; ContactFieldsSizeFix then
        // shortens the combo to make room.
        f.color_button->SetBounds(NicknameEdit->Left() + NicknameEdit->Width() - 100, top, 100,
                                  NicknameEdit->Height());
        // Held to the right edge without the left, so the button moves when the panel is resized
        // while the combo stretches.
        f.color_button->SetAnchors(TAnchors() << akTop << akRight);
        f.color_button->OnClick = TNotifyEvent(this, &TAddressBookPage::ColorComboButtonClickDo);
    }
    // Added last, because the position and the names above use the count before this field.
    ContactFields.Add(f);
}

// Lines up the inputs just right of the widest label and keeps their right ends in place. If the
// widest label ends at 108, the edge is 113, and a nickname edit from 90 to 390 becomes 113 to
// 390, 277 wide.
void TAddressBookPage::ContactFieldsSizeFix() {
    ControlFixSize(NicknameLabel);
    int edge = NicknameLabel->Left() + NicknameLabel->Width();
    for (int i = 0; i < ContactFields.Count(); i++)
        if (ILabel* label = ContactFields.Item(i).label) {
            ControlFixSize(label);
            edge = std::max(edge, label->Left() + label->Width());
        }
    edge += 5;
    auto move_left = [edge](TControl* c) {
        const int right = c->Left() + c->Width();
        c->SetBounds(edge, c->Top(), right - edge, c->Height());
    };
    move_left(NicknameEdit);
    // The nickname edit has been moved by now but its right end has not, so this is still the
    // common right edge.
    const int right = NicknameEdit->Left() + NicknameEdit->Width();
    for (int i = 0; i < ContactFields.Count(); i++) {
        ContactField& f = ContactFields.Item(i);
        if (f.edit) move_left(f.edit);
        if (f.color_combo && f.color_button) {
            ControlFixSize(f.color_button);
            const int width = f.color_button->Width();
            f.color_button->SetBounds(right - width, f.color_button->Top(), width,
                                      f.color_button->Height());
            // The combo takes what is left, with a gap of 5. With the edge at 113, the right end
            // at 390 and a button 90 wide, the button starts at 300 and the combo is 182 wide.
            f.color_combo->SetBounds(edge, f.color_combo->Top(), f.color_button->Left() - 5 - edge,
                                     f.color_combo->Height());
        }
    }
}

void TAddressBookPage::NewContactDo() {
    // Cleared first: a leftover find text could filter the new contact out, and ContactListFill
    // would then not select it.
    FindContact->SetText("");
    Contact c;
    c.nickname = alang_get("New Contact");
    ContactCopy.Add(c);
    CopyEdited();
    ContactListFill();
}

// For a contact just added, the email is written along with the nickname: typing "ann" gives
// "ann", an at sign and the user's domain. This stops once another field is edited or a contact is
// shown anew, and does not happen without a domain.
void TAddressBookPage::NicknameEditChange(TObject*) {
    // While this is set, ContactFieldOnChange ignores the change made to the email below.
    // Otherwise that change would count as the user's own and break the link. The single
    // ParseContactDetails call stores both texts.
    nickname_changing = true;
    const AnsiString domain = Preferences ? Preferences->GetJustDomain() : AnsiString();
    if (!contact_fields_touched && !domain.IsEmpty() && contact_filling == 0)
        for (int i = 0; i < ContactFields.Count(); i++)
            if (ContactFields.Item(i).key == "email" && ContactFields.Item(i).edit)
                ContactFields.Item(i).edit->SetText(NicknameEdit->Text() + "@" + domain);
    ParseContactDetails();
    nickname_changing = false;
}

void TAddressBookPage::ContactFieldOnChange(TObject*) {
    if (nickname_changing || contact_filling > 0) return;
    // From here on the user's own values stand, and further typing in the nickname no longer
    // rewrites the email.
    contact_fields_touched = true;
    ParseContactDetails();
}

void TAddressBookPage::NewContactButtonClick(TObject*) {
    NewContactDo();
    // Must follow NewContactDo, whose refill of the details sets the flag to true.
    contact_fields_touched = false;
}

// Removes the contact by moving the last one into its place, so no other index in rows_ has to
// change. With five contacts and index 1 deleted, contact 4 is copied to 1, the row that showed 4
// now shows 1, and the count becomes 4.
void TAddressBookPage::DeleteContactButtonClick(TObject*) {
    if (contact_filling > 0) return;
    TListItem* row = ContactListView->Selected();
    const int index = RowIndex(row);
    if (!row || !ValidIndex(index)) return;
    const int position = row->Index();
    const int last = ContactCopy.Count() - 1;
    if (index != last) {
        ContactCopy.Item(index) = ContactCopy.Item(last);
        for (int& shown : rows_)
            if (shown == last) shown = index;
    }
    ContactCopy.SetCount(last);
    CopyEdited();
    // Erased by position, not by contact: after the move above, the deleted row and the moved
    // contact's row can hold the same index.
    rows_.erase(rows_.begin() + position);
    // Rows edited since the last sort take their places now.
    SortContactRows();
    contact_filling++;
    ShowContactRows();
    contact_filling--;
    const int count = static_cast<int>(rows_.size());
    if (count > 0) {
        TListItems* items = ContactListView->Items();
        // Selects the row that moved up into the gap, or the new last row if the bottom one was
        // deleted: position 4 with 4 rows left gives row 3.
        items->Item(std::min(position, count - 1))->SetSelected(true);
        items->Item(std::min(position, count - 1))->SetFocused(true);
    }
    // Also covers the list having become empty, when the panel must be blanked and disabled.
    FillContactDetails();
}

void TAddressBookPage::ImportExportButtonClick(TObject*) {
    // The hook is optional, and a click does nothing without it. The count comes from the working
    // copy, so unsaved contacts are included: 10 contacts pass 2, 11 pass 3.
    if (StartupModuleHooks().import_or_export)
        StartupModuleHooks().import_or_export(ContactCopy.Count() > 10 ? 3 : 2, false);
}

// The arguments are ignored and the selection is read from the list itself, which lets
// ContactListUpdate call this directly.
void TAddressBookPage::ContactListViewChange(TObject*, TListItem*, TItemChange) {
    if (contact_filling > 0) return;
    FillContactDetails();
}

// The search runs on Enter, not on each keystroke. Setting the key to zero marks it as handled, so
// the edit does not process it further.
void TAddressBookPage::FindContactKeyPress(TObject*, char& key) {
    if (key != '\r') return;
    key = 0;
    ContactListFill();
}

void TAddressBookPage::GetContactCheckState(int row, int column, bool& checked, bool& enabled) {
    // Both results are set before the range checks, so a row without a contact shows an enabled,
    // unticked box.
    enabled = true;
    checked = false;
    // Asked while the row is painted: the row's contact is read here, not through the list's
    // item, which code may be holding.
    if (row < 0 || row >= static_cast<int>(rows_.size())) return;
    const int index = rows_[static_cast<size_t>(row)];
    if (!ValidIndex(index)) return;
    if (column == 3) checked = ContactCopy.Item(index).GetCanViewMyCalendar();
    if (column == 4) checked = ContactCopy.Item(index).GetCanEditMyCalendar();
}

// Toggles the right of the contact in the clicked row, which need not be the selected one. The
// arguments come as column then row, the reverse of GetContactCheckState.
void TAddressBookPage::ContactCheckboxClick(int column, int row) {
    if (row >= 0 && row < static_cast<int>(rows_.size())) {
        const int index = rows_[static_cast<size_t>(row)];
        if (ValidIndex(index)) {
            Contact& c = ContactCopy.Item(index);
            if (column == 3) c.SetCanViewMyCalendar(!c.GetCanViewMyCalendar());
            if (column == 4) c.SetCanEditMyCalendar(!c.GetCanEditMyCalendar());
            ContactListView->UpdateItems(row, row);
        }
    }
    // If the clicked contact is the selected one, the check boxes in the panel must follow the
    // list.
    FillContactDetails();
}

// Updates each contact with exactly this email, as several may share it. No row is redrawn,
// because the list shows only the rights on the user's own calendar, not these two.
void TAddressBookPage::ContactCopyUpdateCalValues(const Contact& contact) {
    for (int i = 0; i < ContactCopy.Count(); i++) {
        Contact& c = ContactCopy.Item(i);
        if (c.GetEmail() != contact.GetEmail()) continue;
        c.SetCanEditTheirCalendar(contact.GetCanEditTheirCalendar());
        c.SetCanViewTheirCalendar(contact.GetCanViewTheirCalendar());
    }
}

void TAddressBookPage::TextSet::Clear() {
    // Swapping with an empty vector gives the memory back, which clear() need not do.
    std::vector<char>().swap(bytes_);
    std::vector<Slot>().swap(slots_);
    count_ = 0;
}

// Returns the slot holding the text, or the free slot where it belongs. The table must not be
// empty, its size must be a power of two for the mask to work, and a free slot must remain or the
// search would not end. With 16 slots, hash 31 starts at slot 15 and goes on to slot 0.
size_t TAddressBookPage::TextSet::SlotOf(std::string_view text, uint64_t hash) const {
    const size_t mask = slots_.size() - 1;
    for (size_t i = static_cast<size_t>(hash) & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.place == 0) return i;
        // Hash and length are compared first, so the bytes are read only for a likely match. The
        // stored place is the offset plus one, which leaves 0 to mean a free slot.
        if (slot.hash == hash && slot.length == text.size() &&
            std::memcmp(bytes_.data() + slot.place - 1, text.data(), text.size()) == 0)
            return i;
    }
}

uint64_t TAddressBookPage::TextSet::Hash(std::string_view text) {
    return std::hash<std::string_view>()(text);
}

// Only a hint to the processor; no result depends on it. An empty table has no slot to address,
// hence the check.
void TAddressBookPage::TextSet::Prefetch(uint64_t hash) const {
    if (!slots_.empty())
        __builtin_prefetch(&slots_[static_cast<size_t>(hash) & (slots_.size() - 1)]);
}

TAddressBookPage::TextSet::Place TAddressBookPage::TextSet::Find(std::string_view text,
                                                                 uint64_t hash) const {
    Place place;
    place.hash = hash;
    // With no table yet the place carries just the hash, which is enough: the first Put grows the
    // table and looks the slot up again.
    if (slots_.empty()) return place;
    place.slot = SlotOf(text, place.hash);
    place.held = slots_[place.slot].place != 0;
    return place;
}

// The place must come from a Find for this same text that did not find it, with nothing put into
// the set since. Otherwise the slot could be taken by now.
void TAddressBookPage::TextSet::Put(Place place, std::string_view text) {
    // Keeps the table at most half full. With 16 slots the eighth text still fits (2 * 8 = 16),
    // while the ninth (18) doubles the table to 32. Growing moves the slots, so the place is
    // looked up again.
    if (2 * (count_ + 1) > slots_.size()) {
        Grow();
        place.slot = SlotOf(text, place.hash);
    }
    // The offset is taken before the bytes are appended, so the first text is stored with place 1.
    slots_[place.slot] = Slot{place.hash, bytes_.size() + 1, text.size()};
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    ++count_;
}

void TAddressBookPage::TextSet::Insert(std::string_view text) {
    const Place place = Find(text);
    if (!place.held) Put(place, text);
}

void TAddressBookPage::TextSet::Grow() {
    // Starting at 16 and doubling keeps the size a power of two.
    std::vector<Slot> old(std::max<size_t>(16, 2 * slots_.size()));
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.place == 0) continue;
        // The stored hashes are reused and no texts are compared, as the entries are known to
        // differ. The text bytes do not move, so the places stay right.
        size_t i = static_cast<size_t>(slot.hash) & mask;
        while (slots_[i].place != 0)
            i = (i + 1) & mask;
        slots_[i] = slot;
    }
}

// Collects the texts of the contacts already in ContactCopy. Empty ones are left out, so two
// contacts that both lack an email do not count as duplicates.
void TAddressBookPage::BuildImportIndex() {
    import_nicknames_.Clear();
    import_emails_.Clear();
    import_names_.Clear();
    for (int i = 0; i < ContactCopy.Count(); i++) {
        const Contact& c = ContactCopy.Item(i);
        // Each text up to its first zero byte, as a text of the program reads.
        if (!c.nickname.IsEmpty()) import_nicknames_.Insert(c.nickname.c_str());
        if (!c.GetEmail().IsEmpty()) import_emails_.Insert(c.GetEmail().c_str());
        if (!c.GetFullName().IsEmpty()) import_names_.Insert(c.GetFullName().c_str());
    }
    import_index_valid_ = true;
}

// Adds the contact and returns true unless its nickname, email or full name is already held; one
// match is enough, and empty texts are not compared. A refused contact is not moved from, so the
// caller still has it intact.
bool TAddressBookPage::ContactImported(Contact&& contact) {
    if (!import_index_valid_) BuildImportIndex();
    const std::string_view nickname(contact.nickname.c_str(), contact.nickname.Length());
    const std::string_view email(contact.pairs.GetC("email"));
    const std::string_view name(contact.pairs.GetC("full_name"));
    // Each text is looked for once: a new contact's texts go where the lookups found room.
    const uint64_t nickname_hash = TextSet::Hash(nickname);
    const uint64_t email_hash = TextSet::Hash(email);
    const uint64_t name_hash = TextSet::Hash(name);
    // All three slots are requested before the first lookup, so the waits for memory can overlap.
    import_nicknames_.Prefetch(nickname_hash);
    import_emails_.Prefetch(email_hash);
    import_names_.Prefetch(name_hash);
    TextSet::Place nickname_at, email_at, name_at;
    if (!nickname.empty() && (nickname_at = import_nicknames_.Find(nickname, nickname_hash)).held)
        return false;
    if (!email.empty() && (email_at = import_emails_.Find(email, email_hash)).held) return false;
    if (!name.empty() && (name_at = import_names_.Find(name, name_hash)).held) return false;
    // Nothing is stored until all three lookups have passed, so a refused contact leaves no text
    // behind to block a later one. Each set has its own table, so putting into one does not spoil
    // the places found in the others.
    if (!nickname.empty()) import_nicknames_.Put(nickname_at, nickname);
    if (!email.empty()) import_emails_.Put(email_at, email);
    if (!name.empty()) import_names_.Put(name_at, name);
    // The index holds copies of the texts: the contact can be moved now.
    ContactCopy.Add(std::move(contact));
    return true;
}

// Imported contacts get no rows one by one; the list is rebuilt here once, after the whole import.
void TAddressBookPage::ContactImportComplete() {
    ContactListFill();
}

// Unsaved edits win over freshly loaded contacts: the working copy then stays as it is.
void TAddressBookPage::ServerCopyLoaded(bool had_unsaved_edits) {
    if (had_unsaved_edits) return;
    ContactCopy = Contacts;
    CopyEdited();
    ContactListFill();
}

// Searches the rows now shown, so a contact hidden by the find text is not selected. The email
// must match exactly. The loop does not stop at a match, so with several the last one is selected
// last.
void TAddressBookPage::ShowAddressBookFor(const AnsiString& address) {
    OpenWindow(form);
    SetContactsPage();
    TListItems* items = ContactListView->Items();
    for (size_t i = 0; i < rows_.size(); i++) {
        const int index = rows_[i];
        if (!ValidIndex(index) || ContactCopy.Item(index).GetEmail() != address) continue;
        const int row = static_cast<int>(i);
        items->Item(row)->SetSelected(true);
        items->Item(row)->SetFocused(true);
        items->Item(row)->MakeVisible(false);
    }
}

void TAddressBookPage::ColorComboButtonClickDo(TObject* sender) {
    for (int i = 0; i < ContactFields.Count(); i++) {
        ContactField& f = ContactFields.Item(i);
        if (f.color_button != sender) continue;
        if (!ColorChooserCalls.button_click) {
            dmsg("No colour chooser in this build: the contact's colour stays as it is");
            return;
        }
        // The chooser works on the combo; the preview is then brought up to date and the choice
        // stored by the explicit call to ParseContactDetails.
        ColorChooserCalls.button_click(form, f.color_combo, custom_color);
        ColorComboPreviewDo(false);
        ParseContactDetails();
        return;
    }
}

void TAddressBookPage::ColorComboDrawItem(TWinControl* control, int index, const TRect& rect,
                                          TOwnerDrawState state) {
    if (ColorChooserCalls.draw_item)
        ColorChooserCalls.draw_item(control, index, rect, custom_color, state);
}

// Only a field with both a combo and a button has a preview. Callers run this after the combo has
// its new colour.
void TAddressBookPage::ColorComboPreviewDo(bool make_cached) {
    if (!ColorChooserCalls.preview) return;
    for (int i = 0; i < ContactFields.Count(); i++) {
        ContactField& f = ContactFields.Item(i);
        if (f.color_combo && f.color_button)
            ColorChooserCalls.preview(f.color_combo, f.color_button, custom_color,
                                             f.preview_holder, make_cached);
    }
}
