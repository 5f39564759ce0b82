#include "prefs/window/prefswindow.h"

#include "contacts/addressbookpage.h"
#include "controls/ibutton.h"
#include "controls/icheckbox.h"
#include "controls/iedit.h"
#include "controls/ipanel.h"
#include "controls/itreeview.h"
#include "appearance/appearancepage.h"
#include "appearance/fixform.h"
#include "calendar/model/entrypoints.h"
#include "lang/lang.h"
#include "lang/langforms.h"
#include "lang/layout.h"
#include "foundation/tokenize.h"
#include "lang/confirmparams.h"
#include "lang/confirmshortcuts.h"
#include "lang/guiconfirm.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/splitter.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/textmeasure.h"
#include "prefs/store/preferences.h"
#include "prefs/store/prefsfill.h"
#include "prefs/window/prefsbuild.h"
#include "prefs/window/prefspages.h"
#include "prefs/window/appearancetab.h"
#include "prefs/window/pagehandlers.h"
#include "prefs/window/prefsplacement.h"
#include "notify/traystate.h"
#include "prefs/window/emailchange.h"
#include "runtime/scheduler.h"
#include "sync/session.h"
#include "runtime/translate.h"
#include "shell/startup.h"
#include "shell/windowregistry.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

// The program's window, which the tray tells when its icon was started.
TPreferencesWindow* program_window = nullptr;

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
    PrefsSetEnglish(this, "Preferences");
    SetBounds(0, 0, 623, 455);
    KeyPreview = true;

    auto* left = PrefsMake<IPanel>(this, this, "IPanel1");
    left->SetBevelOuter(bvNone);
    left->SetWidth(137);
    left->SetAlign(alLeft);
    pref_search_box_ = PrefsMake<IGroupBox>(this, left, "PrefSearchBox");
    PrefsSetEnglish(pref_search_box_, "Find Preference");
    pref_search_box_->SetHeight(44);
    pref_search_box_->SetAlign(alBottom);
    pref_search_ = PrefsMake<IEdit>(this, pref_search_box_, "PrefSearch");
    pref_search_->SetBounds(6, 16, 92, 21);
    auto* search_button = PrefsMake<IButton>(this, pref_search_box_, "PrefSearchButton");
    search_button->SetCaption(">>");
    search_button->SetBounds(100, 15, 30, 23);
    search_button->OnClick = TNotifyEvent(this, &TPreferencesWindow::PrefSearchButtonClick);
    pref_tree_ = PrefsMake<ITreeView>(this, left, "PrefTree");
    pref_tree_->ReadOnly = true;
    pref_tree_->SetIndent(19);
    pref_tree_->SetAlign(alClient);
    auto* splitter = PrefsMake<TSplitter>(this, this, "Splitter1");
    splitter->SetAlign(alLeft);
    splitter->SetLeft(137);

    auto* bottom = PrefsMake<IPanel>(this, this, "BottomPanel");
    bottom->SetBevelOuter(bvNone);
    bottom->SetHeight(41);
    bottom->SetAlign(alBottom);
    auto* apply_close = PrefsMake<IButton>(this, bottom, "ApplyAndCloseButton");
    PrefsSetEnglish(apply_close, "Apply && Close");
    apply_close->SetBounds(8, 8, 120, 25);
    apply_close->OnClick = TNotifyEvent(this, &TPreferencesWindow::ApplyAndCloseButtonClick);
    auto* apply = PrefsMake<IButton>(this, bottom, "ApplyButton");
    PrefsSetEnglish(apply, "Apply");
    apply->SetBounds(136, 8, 100, 25);
    apply->OnClick = TNotifyEvent(this, &TPreferencesWindow::ApplyButtonClick);
    auto* cancel = PrefsMake<IButton>(this, bottom, "CancelButton");
    PrefsSetEnglish(cancel, "Cancel");
    cancel->SetBounds(244, 8, 100, 25);
    cancel->OnClick = TNotifyEvent(this, &TPreferencesWindow::CancelButtonClick);

    auto* right = PrefsMake<IPanel>(this, this, "Panel2");
    right->SetBevelOuter(bvNone);
    right->SetAlign(alClient);
    main_tab_ = PrefsMake<IPageControl>(this, right, "MainTab");
    main_tab_->SetTabHeight(20);
    main_tab_->SetAlign(alClient);
    pref_panel_ = PrefsMake<IPanel>(this, right, "PrefPanel");

    ITabSheet* account = AddPage("AccountTab", "Account");
    account_ = std::make_unique<AccountPage>(this, account, store_);
    WizardApply = Closure<void(bool)>(account_.get(), &AccountPage::ApplyThroughWizard);

    AddPage("FeaturesTab", "Features");
    AddPage("CalendarTab", "Features - Calendar");
    AddPage("CalendarEventsTab", "Features - Calendar Events");
    AddPage("FileSharingTab", "Features - File Sharing");
    AddPage("SystemTab", "System");
    ITabSheet* appearance = AddPage("AppearanceTab", "Appearance");
    appearance_ = std::make_unique<AppearanceTab>(this, appearance, store_);
    for (const char* name : {"ColorBox", "FontBox", "FontPanel2"})
        KeepEnglishOf(static_cast<TWinControl*>(FindComponent(name)));
    address_book_ =
        std::make_unique<TAddressBookPage>(this, AddPage("AddressBookTab", "Address Book"));
    address_book_->OnSetContactsPage =
        Closure<void()>(this, &TPreferencesWindow::ContactsPageShown);
    AddPage("AttentionTab", "Getting Attention");
    ITabSheet* upgrading = AddPage("UpgradingTab", "Upgrading");
    upgrading_ = std::make_unique<UpgradingPage>(this, upgrading, store_);
    KeepEnglishOf(upgrading);
    ITabSheet* hot_keys = AddPage("HotKeysTab", "System Wide Hot Keys");
    hot_keys_ = std::make_unique<HotKeysPage>(this, hot_keys, store_);
    KeepEnglishOf(hot_keys);
    AddPage("OnlineStatusTab", "Online Status");
    AddPage("ServerOptionsTab", "Server Options");

    PrefsPagesBuild(*this);
    PageHandlersInstall(*this);
    // The Features and System pages fit their introductions (and the Features page its tray
    // offer) whenever they are shown; a change of tab does the same.
    main_tab_->OnChange = TNotifyEvent(this, &TPreferencesWindow::PageShow);
    for (const char* name : {"FeaturesTab", "SystemTab"})
        static_cast<TTabSheet*>(FindComponent(name))->OnShow =
            TNotifyEvent(this, &TPreferencesWindow::PageShow);
    static_cast<TControl*>(FindComponent("FeaturesTab"))->OnResize =
        TNotifyEvent(this, &TPreferencesWindow::PageShow);

    OnShow = TNotifyEvent(this, &TPreferencesWindow::FormShow);
    OnClose = TCloseEvent(this, &TPreferencesWindow::FormClose);
    OnCloseQuery = TCloseQueryEvent(this, &TPreferencesWindow::FormCloseQuery);
    OnKeyUp = TKeyEvent(this, &TPreferencesWindow::FormKeyUp);
    FontsChangeStuff(*store_);
    CreateTreeTab();
    // Translated and laid out once at once, so that the first size can fit the captions.
    HideUnusedRows();
    DoLang(true);
    FitWidthToPages();
}

void TPreferencesWindow::HideUnusedRows() {
    // The fixed-width font row and the text-area picture option are never shown.
    for (const char* name : {"FontPanel2", "ApplyTextImage"})
        if (auto* control = dynamic_cast<TControl*>(FindComponent(name))) control->Hide();
}

namespace {

// Room after the widest caption, as the pages keep at their left.
constexpr int kRightMargin = 8;

// The width the control's own caption needs from its left edge; 0 for a control that draws
// no one-line caption of its own (a word-wrapped label breaks its lines at its own width and
// so fits by itself). A button is drawn at its own width.
int CaptionNeed(TControl* control) {
    if (dynamic_cast<TButton*>(control)) return control->Width();
    if (auto* label = dynamic_cast<TLabel*>(control))
        return label->WordWrap() || label->Caption().IsEmpty() ? 0 : LabelWidth(label);
    if (dynamic_cast<TCheckBox*>(control) || dynamic_cast<TRadioButton*>(control))
        return ControlCaptionWidth(control);
    return 0;
}

// The greatest right edge, in the parent's client coordinates, that the shown captions under
// it need (0 for none). A container placed by hand (a group box) that is too narrow for the
// captions inside it is widened first, so that they are not cut at its edge; a container
// aligned to its parent's side takes its width from the parent.
int CaptionsRight(TWinControl* parent) {
    int widest = 0;
    for (int i = 0; i < parent->ControlCount(); i++) {
        TControl* control = parent->Controls(i);
        if (!control->Visible()) continue;
        if (int need = CaptionNeed(control)) widest = std::max(widest, control->Left() + need);
        auto* inner = dynamic_cast<TWinControl*>(control);
        if (!inner) continue;
        int inner_right = CaptionsRight(inner);
        if (inner_right == 0) continue;
        // The container's left border, before its client area.
        int border = (inner->Width() - inner->ClientWidth()) / 2;
        if (inner->Align() == alNone) {
            if (inner_right + kRightMargin > inner->ClientWidth())
                inner->SetWidth(inner->Width() + inner_right + kRightMargin - inner->ClientWidth());
            widest = std::max(widest, inner->Left() + inner->Width());
        } else {
            widest = std::max(widest, inner->Left() + border + inner_right);
        }
    }
    return widest;
}

} // namespace

int TPreferencesWindow::FitWidthToPages() {
    int needed = 0, page_width = 0;
    for (int i = 0; i < main_tab_->PageCount(); i++) {
        TTabSheet* page = main_tab_->Pages(i);
        if (!page->TabVisible()) continue;
        needed = std::max(needed, CaptionsRight(page) + kRightMargin);
        page_width = page->ClientWidth();
    }
    if (needed <= page_width) return 0;
    // Never wider than the desktop's work area.
    int width = std::min(Width() + needed - page_width, Screen->WorkAreaRect().Width());
    if (width <= Width()) return 0;
    int grown = width - Width();
    SetWidth(width);
    return grown;
}

TPreferencesWindow::~TPreferencesWindow() {
    if (program_window == this) {
        SetTrayButtonCheck(nullptr);
        program_window = nullptr;
    }
    while (MakeCallSoonCancel(TNotifyEvent(this, &TPreferencesWindow::AfterFormShow), this)) {
    }
    tree_tab_.reset();
    address_book_.reset();
    for (int i = 0; i < ComponentCount(); i++)
        PrefsForgetEnglish(Components(i));
    PrefsForgetEnglish(this);
}

void TPreferencesWindow::KeepEnglishOf(TWinControl* page) {
    for (int i = 0; i < page->ControlCount(); i++) {
        TControl* control = page->Controls(i);
        if (!control->Caption().IsEmpty() && PrefsEnglishText(control).IsEmpty())
            PrefsSetEnglish(control, control->Caption().c_str());
    }
}

ITabSheet* TPreferencesWindow::AddPage(const char* name, const char* caption) {
    auto* page = new ITabSheet(this);
    page->Name = name;
    page->SetPageControl(main_tab_);
    PrefsSetEnglish(page, caption);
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
    FitTreeWidth();
}

void TPreferencesWindow::FitTreeWidth() {
    // The widest node text decides, within 100 to 200 pixels. A node's text starts one
    // indent step per level in (its row's left edge once the tree is laid out; before the
    // tree's window is made, where that edge will be: the steps inside the tree's one-pixel
    // frame) and ends a few pixels after its measured width.
    constexpr int kTreeFrame = 1;
    int widest = 0;
    for (TTreeNode* n = pref_tree_->Items()->GetFirstNode(); n; n = n->GetNext()) {
        TRect row = n->DisplayRect(true);
        int left =
            row.Right > row.Left ? row.Left : (n->Level() + 1) * pref_tree_->Indent() + kTreeFrame;
        int right = left + TextWidth(pref_tree_, pref_tree_->Font(), n->Text()) + 8;
        widest = std::max(widest, right);
    }
    widest = std::clamp(widest, 100, 200);
    auto* left = static_cast<TControl*>(FindComponent("IPanel1"));
    auto* splitter = static_cast<TControl*>(FindComponent("Splitter1"));
    int width = left->Width();
    left->SetWidth(width + widest - pref_tree_->ClientWidth() + (width - splitter->Left()));
}

void TPreferencesWindow::FocusDefaultPage() {
    int count = main_tab_->PageCount();
    if (store_->pref_page_count == count && store_->pref_page_index >= 0 &&
        store_->pref_page_index < count)
        main_tab_->SetActivePageIndex(store_->pref_page_index);
    else
        main_tab_->SetActivePageIndex(0);
}

void TPreferencesWindow::DoLang(bool) {
    // The phrase generator's collecting run sees the designed English captions.
    if (!lang_do_change()) return;
    GuiAppearanceFixForm(this);
    PrefsTranslate(this);
    for (int i = 0; i < ComponentCount(); i++)
        PrefsTranslate(Components(i));
    upgrading_->DoLang();
    if (address_book_) address_book_->DoLang();
    appearance_->DoLang();
    CreateTreeTab();
    PrefsPagesDoLang(*this);
    auto* apply_close = FindComponent("ApplyAndCloseButton");
    ControlsAlign(static_cast<TControl*>(apply_close), FindComponent("ApplyButton"),
                  FindComponent("CancelButton"), nullptr);
    auto* search_button = static_cast<TControl*>(FindComponent("PrefSearchButton"));
    EditButtonAlign(pref_search_, search_button);
    search_button->SetLeft(pref_search_box_->Width() - search_button->Width() - 5);
}

void TPreferencesWindow::FillForm(bool refill) {
    account_->BeginFill();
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
                // A stored index outside the items shows as the nearest item; a combo box
                // without items stays without a selection.
                int count = combo->Items()->Count();
                if (count > 0) combo->SetItemIndex(std::clamp(*e.int_value, 0, count - 1));
            } else if (auto* edit = dynamic_cast<TCustomEdit*>(c)) {
                if (e.kind == PrefKind::integer) {
                    if (refill && edit->Text() != AnsiString(std::to_string(e.old_int).c_str()))
                        continue;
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
    account_->EndFill();
    hot_keys_->FillHotKeys(refill);
    PrefsPagesFill(*this, refill);
    PageHandlersFill(*this);
    appearance_->Fill(refill);
    store_->SetOldValues();
}

bool TPreferencesWindow::ParseForm() {
    // A language picked here is in force at once, also when the apply stops below.
    bool language_changed = false;
    AnsiString language = PrefsPagesChosenLanguage(*this);
    if (!language.IsEmpty()) {
        lang_quillpost_format_set(language);
        lang_changed();
        language_changed = true;
    }
    EmailChangeAnswer email_answer = EmailChangeAnswer::not_asked;
    if (auto* email = dynamic_cast<TCustomEdit*>(FindComponent("Cupload_email"))) {
        email_answer = EmailChangeAsk(this, store_->upload_email, email->Text());
        if (email_answer == EmailChangeAnswer::cancel) return false;
    }
    store_->pref_page_count = main_tab_->PageCount();
    store_->pref_page_index = main_tab_->ActivePageIndex();
    // Whether the account changes is decided before any value is taken.
    bool account_changed = false;
    for (AnsiString* field :
         {&store_->upload_pop_server, &store_->upload_smtp_server, &store_->upload_smtp_auth_user,
          &store_->upload_email, &store_->upload_smtp_auth_pass}) {
        for (int i = 0; i < store_->text_entries.Count(); i++) {
            PrefEntry& e = store_->text_entries.Item(i);
            if (e.text_value != field) continue;
            auto* edit = dynamic_cast<TCustomEdit*>(FindComponent("C" + e.key));
            if (edit && edit->Text() != *field) account_changed = true;
        }
    }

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
    appearance_->Parse();
    if (!store_->calendar_share_with_all_local_users_available)
        store_->calendar_share_with_all_local_users = false;
    PrefsLocalCaptionsDo(*this);
    if (account_changed) {
        store_->AccountsInit();
        store_->upload_base_url = "";
        store_->user_dom = "";
        SyncReGetUserDom();
    }
    // The calendar follows the accounts as just rebuilt.
    EmailChangeCalendarDo(email_answer);
    if (language_changed) FillForm(false);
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
                              ? edit->Text() != AnsiString(std::to_string(e.old_int).c_str())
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
    account_->ApplyTaken();
    if (!address_book_->Save(store_->contact_list_headers)) return false;
    // A changed colour scheme is drawn by every window, so all are translated again.
    if (ColorSchemeApply()) lang_changed();
    // A save that could not write its files leaves the values marked as changed.
    if (store_->OldValuesChanged() && !store_->SaveDo()) return false;
    if (close) Close();
    // Open calendar windows take the view settings over.
    CalendarPrefsManuallyChanged();
    // The session picks up changed account values and anything now to be saved.
    SyncDoNextPendingOperation();
    return true;
}

bool TPreferencesWindow::ApplySwitchCheck(bool close) {
    if (SyncIsConnectedAndAuthenticated()) return false;
    if (!store_->can_try_switching_to_pop_port) return false;
    if (!WizardApply) return false;
    WizardApply(close);
    return true;
}

void TPreferencesWindow::FormShow(TObject*) {
    HideUnusedRows();
    PrefsTrayButtonCheck(*this);
    DoLang(false);
    FillForm(false);
    account_->AccountPageCheck();
    address_book_->Fill(store_->contact_list_headers);
    // Without a stored placement the window also fits the fonts and captions it is shown
    // with (the program may change its fonts after the window was made), staying centred.
    if (store_->preferences_window.width <= 0)
        if (int grown = FitWidthToPages())
            SetLeft(std::max(Screen->WorkAreaRect().Left, Left() - grown / 2));
    MakeCallSoon(TNotifyEvent(this, &TPreferencesWindow::AfterFormShow), this);
}

void TPreferencesWindow::AfterFormShow(TObject*) {
    if (!Visible()) return;
    if (auto* email = dynamic_cast<TWinControl*>(FindComponent("Cupload_email")))
        if (email->CanFocus()) email->SetFocus();
    PrefsFeaturePanelSizeCheck(*this);
    account_->AccountPageCheck();
}

void TPreferencesWindow::PageShow(TObject*) {
    PrefsTrayButtonCheck(*this);
    PrefsFeaturePanelSizeCheck(*this);
}

void TPreferencesWindow::FormClose(TObject*, TCloseAction&) {
    address_book_->Closing(store_->contact_list_headers);
}

void TPreferencesWindow::ContactsPageShown() {
    if (tree_tab_) tree_tab_->TreeTabChange();
}

bool TPreferencesWindow::ShowPage(const char* name) {
    auto* page = dynamic_cast<TTabSheet*>(FindComponent(name));
    if (!page) return false;
    OpenWindow(this);
    main_tab_->SetActivePage(page);
    if (tree_tab_) tree_tab_->TreeTabChange();
    return true;
}

void PreferencesShowCalendarPage() {
    if (auto* window = dynamic_cast<TPreferencesWindow*>(QuillmatePreferencesForm()))
        window->ShowPage("CalendarTab");
}

namespace {

// A caption as a person reads it: without its accelerator mark and a closing colon.
AnsiString PlainCaption(AnsiString caption) {
    std::string text;
    for (const char* p = caption.c_str(); *p; ++p)
        if (*p != '&' || p[1] == '&') text += *p == '&' ? *++p : *p;
    while (!text.empty() && (text.back() == ':' || text.back() == ' '))
        text.pop_back();
    return text.c_str();
}

} // namespace

AnsiString TPreferencesWindow::ChangedPreferenceName(const AnsiString& key) {
    // The control of the preference: a check box's or a radio button's caption names it; an
    // edit or a list is named by the label or check box on its row to its left.
    TControl* control = dynamic_cast<TControl*>(FindComponent("C" + key));
    if (!control) control = dynamic_cast<TControl*>(FindComponent("C1" + key));
    if (!control) return key;
    AnsiString name;
    // An edit's caption is its text: only a box's or button's caption names it.
    if (dynamic_cast<TCheckBox*>(control) || dynamic_cast<TRadioButton*>(control))
        name = PlainCaption(control->Caption());
    if (!name.IsEmpty()) return name;
    TWinControl* row = control->Parent();
    TControl* nearest = nullptr;
    for (int i = 0; row && i < row->ControlCount(); i++) {
        TControl* c = row->Controls(i);
        if (c == control || !(dynamic_cast<TLabel*>(c) || dynamic_cast<TCheckBox*>(c))) continue;
        const int middle = c->Top() + c->Height() / 2;
        if (middle < control->Top() || middle > control->Top() + control->Height()) continue;
        if (c->Left() >= control->Left()) continue;
        if (!nearest || c->Left() > nearest->Left()) nearest = c;
    }
    if (nearest) name = PlainCaption(nearest->Caption());
    return name.IsEmpty() ? key : name;
}

void TPreferencesWindow::FormCloseQuery(TObject*, bool& can_close) {
    if (!Visible()) return;
    AnsiString key = AnyFormValueChanged();
    const bool address_book = address_book_->ContactsChanged();
    if (key.IsEmpty() && !address_book) return;
    AnsiString message = alang_get("You have not saved your changes");
    if (!key.IsEmpty())
        message = message + alang_get(" (to preferences)") + "(" + ChangedPreferenceName(key) + ")";
    if (address_book) message = message + alang_get(" (to address book)");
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
    TokenizeLines(ConfirmWrapMessage(message), p.Lines);
    int answer = ShowModalConfirm(this, p);
    if (answer == 1)
        can_close = Apply(false);
    else if (answer != 4)
        can_close = false;
}

void TPreferencesWindow::ApplyButtonClick(TObject*) {
    if (!ApplySwitchCheck(false)) Apply(false);
}
void TPreferencesWindow::ApplyAndCloseButtonClick(TObject*) {
    if (!ApplySwitchCheck(true)) Apply(true);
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

namespace {

void ProgramWindowTrayButtonCheck() {
    if (program_window) PrefsTrayButtonCheck(*program_window);
}

} // namespace

TIForm* PreferencesWindowCreate() {
    if (!Preferences) PreferencesStoreCreate();
    AddPreferencesWindowPlacementFinder();
    program_window = new TPreferencesWindow(Preferences);
    SetTrayButtonCheck(&ProgramWindowTrayButtonCheck);
    // The tray may have started before the window was made.
    ProgramWindowTrayButtonCheck();
    return program_window;
}
