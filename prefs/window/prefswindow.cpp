#include "prefs/window/prefswindow.h"

#include "controls/ibutton.h"
#include "controls/icheckbox.h"
#include "controls/iedit.h"
#include "controls/ipanel.h"
#include "controls/itreeview.h"
#include "lang/confirmparams.h"
#include "lang/guiconfirm.h"
#include "platform/vcl/splitter.h"
#include "prefs/store/preferences.h"
#include "prefs/store/prefsfill.h"
#include "prefs/window/prefsplacement.h"
#include "runtime/translate.h"

#include <cstdlib>
#include <string>
#include <unordered_map>

namespace {

// The English text of every translated control, so that each translation starts from it.
std::unordered_map<const TComponent*, std::string>& EnglishTexts() {
    static std::unordered_map<const TComponent*, std::string> texts;
    return texts;
}

template <class T> T* Make(TComponent* owner, TWinControl* parent, const char* name) {
    T* control = new T(owner);
    control->Name = name;
    control->SetParent(parent);
    return control;
}

void SetEnglish(TControl* control, const char* text) {
    EnglishTexts()[control] = text;
    control->SetCaption(text);
}

// The decimal number at the start of the text (after blanks), 0 without one.
int32_t NumberOf(const AnsiString& text) {
    const char* s = text.c_str();
    char* end = nullptr;
    long long v = std::strtoll(s, &end, 10);
    if (end == s) return 0;
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

int32_t Limited(const PrefEntry& entry, int32_t v) {
    if (v < entry.min) v = entry.min;
    if (entry.max > 0 && v > entry.max) v = entry.max;
    return v;
}

} // namespace

TPreferencesWindow::TPreferencesWindow(TPreferences* store) : TIForm(nullptr), store_(store) {
    Name = "Preferences";
    SetEnglish(this, "Preferences");
    SetBounds(0, 0, 623, 455);
    KeyPreview = true;

    auto* left = Make<IPanel>(this, this, "IPanel1");
    left->SetBevelOuter(bvNone);
    left->SetWidth(137);
    left->SetAlign(alLeft);
    pref_search_box_ = Make<IGroupBox>(this, left, "PrefSearchBox");
    SetEnglish(pref_search_box_, "Find Preference");
    pref_search_box_->SetHeight(44);
    pref_search_box_->SetAlign(alBottom);
    pref_search_ = Make<IEdit>(this, pref_search_box_, "PrefSearch");
    pref_search_->SetBounds(6, 16, 92, 21);
    auto* search_button = Make<IButton>(this, pref_search_box_, "PrefSearchButton");
    search_button->SetCaption(">>");
    search_button->SetBounds(100, 15, 30, 23);
    search_button->OnClick = TNotifyEvent(this, &TPreferencesWindow::PrefSearchButtonClick);
    pref_tree_ = Make<ITreeView>(this, left, "PrefTree");
    pref_tree_->ReadOnly = true;
    pref_tree_->SetIndent(19);
    pref_tree_->SetAlign(alClient);
    auto* splitter = Make<TSplitter>(this, this, "Splitter1");
    splitter->SetAlign(alLeft);
    splitter->SetLeft(137);

    auto* bottom = Make<IPanel>(this, this, "BottomPanel");
    bottom->SetBevelOuter(bvNone);
    bottom->SetHeight(41);
    bottom->SetAlign(alBottom);
    auto* apply_close = Make<IButton>(this, bottom, "ApplyAndCloseButton");
    SetEnglish(apply_close, "Apply && Close");
    apply_close->SetBounds(8, 8, 120, 25);
    apply_close->OnClick = TNotifyEvent(this, &TPreferencesWindow::ApplyAndCloseButtonClick);
    auto* apply = Make<IButton>(this, bottom, "ApplyButton");
    SetEnglish(apply, "Apply");
    apply->SetBounds(136, 8, 100, 25);
    apply->OnClick = TNotifyEvent(this, &TPreferencesWindow::ApplyButtonClick);
    auto* cancel = Make<IButton>(this, bottom, "CancelButton");
    SetEnglish(cancel, "Cancel");
    cancel->SetBounds(244, 8, 100, 25);
    cancel->OnClick = TNotifyEvent(this, &TPreferencesWindow::CancelButtonClick);

    auto* right = Make<IPanel>(this, this, "Panel2");
    right->SetBevelOuter(bvNone);
    right->SetAlign(alClient);
    main_tab_ = Make<IPageControl>(this, right, "MainTab");
    main_tab_->SetTabHeight(20);
    main_tab_->SetAlign(alClient);
    pref_panel_ = Make<IPanel>(this, right, "PrefPanel");

    ITabSheet* account = AddPage("AccountTab", "Account");
    auto* email_label = Make<ILabel>(this, account, "EmailLabel");
    SetEnglish(email_label, "E-mail address:");
    email_label->SetBounds(10, 40, 120, 17);
    Make<IEdit>(this, account, "Cupload_email")->SetBounds(140, 36, 220, 21);

    ITabSheet* features = AddPage("FeaturesTab", "Features");
    auto* show_cal = Make<ICheckBox>(this, features, "Cshow_calendar_options");
    SetEnglish(show_cal, "Show calendar options");
    show_cal->SetBounds(10, 40, 250, 20);
    auto* show_fs = Make<ICheckBox>(this, features, "Cshow_file_sharing_options");
    SetEnglish(show_fs, "Show file sharing options");
    show_fs->SetBounds(10, 66, 250, 20);

    ITabSheet* calendar = AddPage("CalendarTab", "Features - Calendar");
    auto* parts_label = Make<ILabel>(this, calendar, "HourPartsLabel");
    SetEnglish(parts_label, "Parts of an hour:");
    parts_label->SetBounds(10, 40, 150, 17);
    auto* parts = Make<IEdit>(this, calendar, "Ccalendar_hour_parts");
    parts->SetBounds(170, 36, 50, 21);
    auto* parts_ud = Make<TUpDown>(this, calendar, "UpDown_calendar_hour_parts");
    parts_ud->SetAssociate(parts);
    auto* prior_label = Make<ILabel>(this, calendar, "PriorLabel");
    SetEnglish(prior_label, "Minutes before an event to remind:");
    prior_label->SetBounds(10, 70, 220, 17);
    Make<IEdit>(this, calendar, "Ccalendar_default_notify_prior_value")->SetBounds(240, 66, 50, 21);

    AddPage("CalendarEventsTab", "Features - Calendar Events");
    AddPage("FileSharingTab", "Features - File Sharing");
    ITabSheet* system = AddPage("SystemTab", "System");
    auto* scanner = Make<IGroupBox>(this, system, "VirusScannerBox");
    SetEnglish(scanner, "Virus scanner on the server");
    scanner->SetBounds(10, 40, 300, 100);
    const char* radio_texts[3] = {"Not known", "Not present", "Present"};
    for (int i = 0; i < 3; i++) {
        std::string name = "C" + std::to_string(i + 1) + "pop_virus_scanner_present";
        auto* radio = Make<IRadioButton>(this, scanner, name.c_str());
        SetEnglish(radio, radio_texts[i]);
        radio->SetBounds(10, 20 + 24 * i, 200, 20);
    }
    AddPage("AppearanceTab", "Appearance");
    AddPage("AddressBookTab", "Address Book");
    ITabSheet* attention = AddPage("AttentionTab", "Getting Attention");
    auto* sound = Make<ICheckBox>(this, attention, "Cplay_sound");
    SetEnglish(sound, "Play Sound");
    sound->SetBounds(10, 40, 250, 20);
    AddPage("UpgradingTab", "Upgrading");
    ITabSheet* hot_keys = AddPage("HotKeysTab", "System Wide Hot Keys");
    hot_keys_ = std::make_unique<HotKeysPage>(this, hot_keys, store_);
    KeepEnglishOf(hot_keys);
    AddPage("OnlineStatusTab", "Online Status");
    AddPage("ServerOptionsTab", "Server Options");

    OnShow = TNotifyEvent(this, &TPreferencesWindow::FormShow);
    OnCloseQuery = TCloseQueryEvent(this, &TPreferencesWindow::FormCloseQuery);
    OnKeyUp = TKeyEvent(this, &TPreferencesWindow::FormKeyUp);
    CreateTreeTab();
}

TPreferencesWindow::~TPreferencesWindow() {
    tree_tab_.reset();
    for (int i = 0; i < ComponentCount(); i++)
        EnglishTexts().erase(Components(i));
    EnglishTexts().erase(this);
}

void TPreferencesWindow::KeepEnglishOf(TWinControl* page) {
    for (int i = 0; i < page->ControlCount(); i++) {
        TControl* control = page->Controls(i);
        if (!control->Caption().IsEmpty() && !EnglishTexts().count(control))
            EnglishTexts()[control] = control->Caption().c_str();
    }
}

ITabSheet* TPreferencesWindow::AddPage(const char* name, const char* caption) {
    auto* page = new ITabSheet(this);
    page->Name = name;
    page->SetPageControl(main_tab_);
    SetEnglish(page, caption);
    return page;
}

void TPreferencesWindow::CreateTreeTab() {
    // Messaging is switched off: its two pages stay out of the tree.
    for (const char* name : {"OnlineStatusTab", "ServerOptionsTab"})
        static_cast<TTabSheet*>(FindComponent(name))->SetTabVisible(false);
    tree_tab_.reset();
    tree_tab_ = std::make_unique<GuiTreeTab>(pref_tree_, pref_panel_, main_tab_);
    tree_tab_->SetSearchFields(pref_search_, pref_search_box_);
    tree_tab_->SetSearchMessages(lang_getf("Result %d of %d"), alang_get("No matching results"));
    FocusDefaultPage();
    tree_tab_->TreeTabChange();
}

void TPreferencesWindow::FocusDefaultPage() {
    int count = main_tab_->PageCount();
    if (store_->pref_page_count == count && store_->pref_page_index >= 0 &&
        store_->pref_page_index < count)
        main_tab_->SetActivePageIndex(store_->pref_page_index);
    else
        main_tab_->SetActivePageIndex(0);
}

void TPreferencesWindow::Translate(TComponent* component) {
    auto it = EnglishTexts().find(component);
    if (it == EnglishTexts().end()) return;
    if (auto* control = dynamic_cast<TControl*>(component))
        control->SetCaption(lang_get(it->second.c_str()));
}

void TPreferencesWindow::DoLang(bool) {
    Translate(this);
    for (int i = 0; i < ComponentCount(); i++)
        Translate(Components(i));
    CreateTreeTab();
}

void TPreferencesWindow::FillForm(bool refill) {
    auto walk = [&](AList<PrefEntry>& list) {
        for (int i = 0; i < list.Count(); i++) {
            PrefEntry& e = list.Item(i);
            if (e.kind == PrefKind::radio) {
                auto* b1 = dynamic_cast<TRadioButton*>(FindComponent("C1" + e.key));
                auto* b2 = dynamic_cast<TRadioButton*>(FindComponent("C2" + e.key));
                auto* b3 = dynamic_cast<TRadioButton*>(FindComponent("C3" + e.key));
                if (!b1) continue;
                int shown = b3 && b3->Checked() ? 2 : b2 && b2->Checked() ? 1 : 0;
                if (refill && shown != e.old_int) continue;
                TRadioButton* pick = *e.int_value == 2 ? b3 : *e.int_value == 1 ? b2 : b1;
                if (pick) pick->SetChecked(true);
                continue;
            }
            TComponent* c = FindComponent("C" + e.key);
            if (!c) continue;
            if (auto* box = dynamic_cast<TCheckBox*>(c)) {
                if (refill && box->Checked() != e.old_bool) continue;
                box->SetChecked(*e.bool_value);
            } else if (auto* combo = dynamic_cast<TCustomComboBox*>(c)) {
                if (refill && combo->ItemIndex() != e.old_int) continue;
                combo->SetItemIndex(*e.int_value);
            } else if (auto* edit = dynamic_cast<TCustomEdit*>(c)) {
                if (e.kind == PrefKind::integer) {
                    if (refill && NumberOf(edit->Text()) != e.old_int) continue;
                    edit->SetText(AnsiString(std::to_string(*e.int_value).c_str()));
                    if (auto* ud = dynamic_cast<TUpDown*>(FindComponent("UpDown_" + e.key))) {
                        ud->SetMin(e.min);
                        if (e.max > 0) ud->SetMax(e.max);
                        ud->SetPosition(*e.int_value);
                    }
                } else if (e.text_value) {
                    if (refill && edit->Text() != e.old_text) continue;
                    edit->SetText(*e.text_value);
                }
            }
        }
    };
    walk(store_->check_entries);
    walk(store_->radio_entries);
    walk(store_->int_entries);
    walk(store_->combo_entries);
    walk(store_->text_entries);
    walk(store_->memo_entries);
    hot_keys_->FillHotKeys(refill);
}

bool TPreferencesWindow::ParseForm() {
    auto walk = [&](AList<PrefEntry>& list) {
        for (int i = 0; i < list.Count(); i++) {
            PrefEntry& e = list.Item(i);
            if (e.kind == PrefKind::radio) {
                auto* b1 = dynamic_cast<TRadioButton*>(FindComponent("C1" + e.key));
                if (!b1) continue;
                auto* b2 = dynamic_cast<TRadioButton*>(FindComponent("C2" + e.key));
                auto* b3 = dynamic_cast<TRadioButton*>(FindComponent("C3" + e.key));
                *e.int_value = b3 && b3->Checked() ? 2 : b2 && b2->Checked() ? 1 : 0;
                continue;
            }
            TComponent* c = FindComponent("C" + e.key);
            if (!c) continue;
            if (auto* box = dynamic_cast<TCheckBox*>(c)) {
                *e.bool_value = box->Checked();
            } else if (auto* combo = dynamic_cast<TCustomComboBox*>(c)) {
                *e.int_value = combo->ItemIndex();
            } else if (auto* edit = dynamic_cast<TCustomEdit*>(c)) {
                if (e.kind == PrefKind::integer)
                    *e.int_value = Limited(e, NumberOf(edit->Text()));
                else if (e.text_value)
                    *e.text_value = edit->Text();
            }
        }
    };
    walk(store_->check_entries);
    walk(store_->radio_entries);
    walk(store_->int_entries);
    walk(store_->combo_entries);
    walk(store_->text_entries);
    walk(store_->memo_entries);
    hot_keys_->ParseHotKeys();
    store_->pref_page_count = main_tab_->PageCount();
    store_->pref_page_index = main_tab_->ActivePageIndex();
    return true;
}

AnsiString TPreferencesWindow::AnyFormValueChanged() {
    AnsiString found;
    auto walk = [&](AList<PrefEntry>& list) {
        for (int i = 0; i < list.Count() && found.IsEmpty(); i++) {
            PrefEntry& e = list.Item(i);
            if (e.kind == PrefKind::radio) {
                auto* b1 = dynamic_cast<TRadioButton*>(FindComponent("C1" + e.key));
                if (!b1) continue;
                auto* b2 = dynamic_cast<TRadioButton*>(FindComponent("C2" + e.key));
                auto* b3 = dynamic_cast<TRadioButton*>(FindComponent("C3" + e.key));
                int shown = b3 && b3->Checked() ? 2 : b2 && b2->Checked() ? 1 : 0;
                if (shown != e.old_int) found = e.key;
                continue;
            }
            TComponent* c = FindComponent("C" + e.key);
            if (!c) continue;
            bool differs = false;
            if (auto* box = dynamic_cast<TCheckBox*>(c))
                differs = box->Checked() != e.old_bool;
            else if (auto* combo = dynamic_cast<TCustomComboBox*>(c))
                differs = combo->ItemIndex() != e.old_int;
            else if (auto* edit = dynamic_cast<TCustomEdit*>(c))
                differs = e.kind == PrefKind::integer
                              ? Limited(e, NumberOf(edit->Text())) != e.old_int
                              : edit->Text() != e.old_text;
            if (differs) found = e.key;
        }
    };
    walk(store_->check_entries);
    walk(store_->radio_entries);
    walk(store_->int_entries);
    walk(store_->combo_entries);
    walk(store_->text_entries);
    walk(store_->memo_entries);
    return found;
}

bool TPreferencesWindow::Apply(bool close) {
    if (!ParseForm()) return false;
    // A save that could not write its files leaves the values marked as changed.
    if (store_->OldValuesChanged() && !store_->SaveDo()) return false;
    if (close) Close();
    return true;
}

void TPreferencesWindow::FormShow(TObject*) {
    DoLang(false);
    FillForm(false);
}

void TPreferencesWindow::FormCloseQuery(TObject*, bool& can_close) {
    if (!Visible()) return;
    AnsiString key = AnyFormValueChanged();
    if (key.IsEmpty()) return;
    AnsiString message = alang_get("You have not saved your changes");
    message = message + alang_get(" (to preferences)") + "(" + key + ")";
    ConfirmParameters p;
    ConfirmParametersClear(p);
    p.Title = alang_get("Confirm");
    // The first button answers 7, the second 1, the third 4.
    p.FirstCaption = alang_get("Cancel Close");
    p.FirstImageName = "CancelButton";
    p.SecondCaption = alang_get("Save Changes");
    p.SecondImageName = "OKButton";
    p.ThirdCaption = alang_get("Discard Changes");
    p.ThirdImageName = "DeleteButton";
    p.FocusButton = 0;
    p.Lines.Add(message);
    int answer = ShowModalConfirm(this, p);
    if (answer == 1)
        can_close = Apply(false);
    else if (answer != 4)
        can_close = false;
}

void TPreferencesWindow::ApplyButtonClick(TObject*) {
    Apply(false);
}
void TPreferencesWindow::ApplyAndCloseButtonClick(TObject*) {
    Apply(true);
}
void TPreferencesWindow::CancelButtonClick(TObject*) {
    Close();
}
void TPreferencesWindow::FormKeyUp(TObject*, WORD&, TShiftState) {
    hot_keys_->HotKeyFieldKeyPressCheck();
}
void TPreferencesWindow::PrefSearchButtonClick(TObject*) {
    if (tree_tab_) tree_tab_->DoSearch();
}

TIForm* PreferencesWindowCreate() {
    PreferencesStoreCreate();
    AddPreferencesWindowPlacementFinder();
    return new TPreferencesWindow(Preferences);
}
