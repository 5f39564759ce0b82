// The Features, calendar, file sharing, System and Getting Attention pages of the
// preferences window (prefspages.h).
#include "prefs/window/prefspages.h"

#include "appearance/colorschemes.h"
#include "appearance/fixform.h"
#include "calendar/model/entrypoints.h"
#include "contacts/addressbookpage.h"
#include "controls/ibutton.h"
#include "controls/icheckbox.h"
#include "controls/icombobox.h"
#include "controls/iedit.h"
#include "controls/ipanel.h"
#include "controls/zrichedit.h"
#include "foundation/calendardate.h"
#include "foundation/format.h"
#include "lang/controltree.h"
#include "lang/lang.h"
#include "lang/layout.h"
#include "notify/traystate.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/textmeasure.h"
#include "prefs/store/preferences.h"
#include "prefs/store/helptexts.h"
#include "prefs/window/prefsbuild.h"
#include "prefs/window/prefswindow.h"
#include "runtime/translate.h"
#include "runtime/version.h"
#include "sharing/putfile.h"

#include <algorithm>
#include <string>

namespace {

template <class T> T* Find(TPreferencesWindow& w, const char* name) {
    return dynamic_cast<T*>(w.FindComponent(name));
}

// The builders use the result unchecked, so the window's tab sheets must exist under these names
// before PrefsPagesBuild runs.
TWinControl* Page(TPreferencesWindow& w, const char* name) {
    return Find<TWinControl>(w, name);
}

// The room a check box's indicator and its gap take before the caption.
constexpr int kCheckBoxCaptionIndent = 20;

// The component is named "C" plus the preference's key, so play_sound becomes Cplay_sound. Other
// code finds the box by that name, and a changed key would make those lookups fail silently. The
// width of 440 is only a start; PrefsPagesDoLang fits it to the translated caption.
ICheckBox* Check(TPreferencesWindow& w, TWinControl* parent, const char* key, const char* text,
                 int left, int top, bool program_format = false) {
    std::string name = std::string("C") + key;
    auto* box = PrefsMake<ICheckBox>(&w, parent, name.c_str());
    box->SetBounds(left, top, 440, 20);
    if (program_format)
        PrefsSetEnglishProgramFormat(box, text);
    else
        PrefsSetEnglish(box, text);
    return box;
}

// A null text leaves the label unregistered and without a caption, for a label whose caption
// PrefsPagesDoLang composes around an edit.
ILabel* Label(TPreferencesWindow& w, TWinControl* parent, const char* name, const char* text,
              int left, int top) {
    auto* label = PrefsMake<ILabel>(&w, parent, name);
    label->SetBounds(left, top, 120, 17);
    if (text) PrefsSetEnglish(label, text);
    return label;
}

IButton* Button(TPreferencesWindow& w, TWinControl* parent, const char* name, const char* text,
                const char* picture, int left, int top) {
    auto* button = PrefsMake<IButton>(&w, parent, name);
    button->SetBounds(left, top, 130, 25);
    button->ImageName = picture;
    PrefsSetEnglish(button, text);
    return button;
}

// An edit for an integer with its up-down beside it.
IEdit* NumberEdit(TPreferencesWindow& w, TWinControl* parent, const char* key, int left, int top,
                  bool up_down) {
    // The key calendar_hour_parts gives the edit Ccalendar_hour_parts and the up-down
    // UpDown_calendar_hour_parts. PrefsPagesDoLang looks up both names, so the two prefixes have
    // to stay as they are.
    std::string name = std::string("C") + key;
    auto* edit = PrefsMake<IEdit>(&w, parent, name.c_str());
    edit->SetBounds(left, top, 40, 21);
    if (up_down) {
        std::string ud_name = std::string("UpDown_") + key;
        auto* ud = PrefsMake<TUpDown>(&w, parent, ud_name.c_str());
        ud->SetAssociate(edit);
    }
    return edit;
}

// A panel aligned to the top of the page, holding a read-only rich edit used as a label.
ZRichEdit* IntroPanel(TPreferencesWindow& w, TWinControl* parent, const char* panel_name,
                      const char* edit_name, int height) {
    IPanel* panel = LayoutPanel(&w, parent, alTop, height);
    panel->Name = panel_name;
    auto* edit = PrefsMake<ZRichEdit>(&w, panel, edit_name);
    // The width comes from the page, less 4 on either side: a page 300 wide gives 292. A page that
    // has no real width yet, 8 or less, gives 400 instead of zero or a negative number. Client
    // alignment then fits the edit to its panel.
    edit->SetBounds(4, 4, parent->Width() > 8 ? parent->Width() - 8 : 400, height - 8);
    edit->SetAlign(alClient);
    edit->SetReadOnly(true);
    edit->SetBorderStyle(bsNone);
    edit->SetScrollBars(ssNone);
    edit->SetTransparent(true);
    return edit;
}

IPanel* RowPanel(TPreferencesWindow& w, TWinControl* parent, const char* name, int height) {
    IPanel* panel = LayoutPanel(&w, parent, alTop, height);
    panel->Name = name;
    return panel;
}

// Start tray: puts the icon into the tray, which hides the offer at once.
void StartTrayClick(void* context, TObject*) {
    QuillmateTrayStart();
    // The check asks for the tray's state, so it has to come after the start; if the icon did not
    // appear, the offer stays visible.
    PrefsTrayButtonCheck(*static_cast<TPreferencesWindow*>(context));
}

// Start Calendar: initialises the calendar when needed and shows its window.
void StartCalendarClick(void*, TObject*) {
    CalendarStart(true);
}

void StartFileSharingClick(void*, TObject*) {
    PutFileStart(true);
}

// Edit Contacts: the Address Book page, where the contacts' calendar rights are set.
void EditContactsClick(void* context, TObject*) {
    auto* w = static_cast<TPreferencesWindow*>(context);
    // Without an address book page the click does nothing.
    if (w->AddressBook()) w->AddressBook()->SetContactsPage();
}

void BuildFeatures(TPreferencesWindow& w) {
    TWinControl* page = Page(w, "FeaturesTab");
    IntroPanel(w, page, "FeaturesPanel", "FeaturesIntro", 77);
    IPanel* tray = RowPanel(w, page, "StartTrayPanel", 33);
    // Made directly rather than through Button, which registers its text as a plain caption and
    // would leave the "%s" unfilled.
    auto* tray_button = PrefsMake<IButton>(&w, tray, "StartTrayButton");
    tray_button->SetBounds(8, 4, 220, 25);
    PrefsSetEnglishProgramFormat(tray_button, "Start %s in system tray");
    tray_button->OnClick = TNotifyEvent(&StartTrayClick, &w);
    IPanel* calendar = RowPanel(w, page, "IPanel4", 33);
    Check(w, calendar, "show_calendar_options", "Show calendar options", 8, 6);
    // The handler ignores its context, so none is passed; the same holds for the file sharing
    // button below.
    Button(w, calendar, "StartCalendarButton", "Start Calendar", "CalendarButton", 220, 4)
        ->OnClick = TNotifyEvent(&StartCalendarClick, nullptr);
    IntroPanel(w, page, "CalendarPanel", "CalendarIntro", 40);
    IPanel* sharing = RowPanel(w, page, "IPanel5", 33);
    Check(w, sharing, "show_file_sharing_options", "Show file sharing options", 8, 6);
    Button(w, sharing, "StartFileSharingButton", "Start File Sharing", "FileSharingButton", 220, 4)
        ->OnClick = TNotifyEvent(&StartFileSharingClick, nullptr);
    IntroPanel(w, page, "FileSharingPanel", "FileSharingIntro", 40);
    // Top-aligned panels stack in the order of their tops: give each its place in turn.
    int top = 0;
    // With the heights asked for above, the tops become 0, 77, 110, 143, 183 and 216. Each name
    // must belong to a panel made above, as the lookup's result is used unchecked, and a new panel
    // needs its place in this list.
    for (const char* name : {"FeaturesPanel", "StartTrayPanel", "IPanel4", "CalendarPanel",
                             "IPanel5", "FileSharingPanel"}) {
        auto* panel = Find<TControl>(w, name);
        panel->SetTop(top);
        top += panel->Height();
    }
}

void BuildCalendar(TPreferencesWindow& w) {
    TWinControl* page = Page(w, "CalendarTab");
    Label(w, page, "daystartlabel", "Day start hour", 10, 14);
    NumberEdit(w, page, "calendar_day_start_hour", 140, 10, true);
    Label(w, page, "dayendlabel", "Day end hour", 10, 42);
    NumberEdit(w, page, "calendar_day_end_hour", 140, 38, true);
    // It gets no text here because its caption holds the hour parts' edit; PrefsPagesDoLang sets
    // the caption and puts the edit into it.
    Label(w, page, "SplitLabel", nullptr, 10, 70)->SetAutoSize(true);
    NumberEdit(w, page, "calendar_hour_parts", 140, 66, true);
    Label(w, page, "WeekStartsLabel", "Week starts on", 10, 98);
    auto* week = PrefsMake<IComboBox>(&w, page, "Ccalendar_weekday_start");
    // A list without free typing, so the value is always one of the entries and can be carried by
    // its index when the names are translated again.
    week->SetStyle(csDropDownList);
    week->SetBounds(140, 94, 140, 21);
    ComboAddWeekOptions(week);
    // PageHandlersInstall hooks this box by its name, and EnabledFieldsCheck then enables the
    // label, the button and the local users' box below from its state.
    Check(w, page, "store_calendar_on_server",
          "Store calendar on email server to allow you to access it from any location", 10, 126);
    Label(w, page, "CalendarShareContactsLabel",
          "Contacts with permission can view and/or edit your entire calendar", 10, 156)
        ->SetAutoSize(true);
    Button(w, page, "EditContactsButton", "Edit Contacts", "", 360, 150)->OnClick =
        TNotifyEvent(&EditContactsClick, &w);
    // This caption is only the registered starting text; PrefsLocalCaptionsDo replaces it with one
    // that names the mail domain.
    Check(w, page, "calendar_share_with_all_local_users",
          "Also allow all local users to view your entire calendar", 10, 182);
    Check(w, page, "calendar_warn_if_occured",
          "Warn when choosing to be notified about events that have already occured", 10, 206);
    Check(w, page, "compliment_text_colors", "Draw event text in white on dark event backgrounds",
          10, 230);
    Check(w, page, "calendar_email_default",
          "Create new events with the email option on by default", 10, 254);
}

void BuildCalendarEvents(TPreferencesWindow& w) {
    TWinControl* page = Page(w, "CalendarEventsTab");
    Check(w, page, "calendar_notify_while_not_running",
          "Notify on startup about events that occured while %s was not running", 10, 12, true);
    Check(w, page, "calendar_confirm_delete", "Confirm deleting events", 10, 36);
    Check(w, page, "calendar_confirm_delete_repeating", "Confirm deleting repeating events", 10,
          60);
    Check(w, page, "calendar_confirm_delete_multiple", "Confirm deleting mutliple events", 10, 84);
    auto* group = PrefsMake<IGroupBox>(&w, page, "IGroupBox1");
    group->SetBounds(10, 112, 450, 100);
    PrefsSetEnglish(group, "Default values for new events");
    // Positions from here on are relative to the group box, not to the page.
    Check(w, group, "calendar_default_notify", "Notify when events occur", 10, 20);
    // Made without an English text because the minutes' edit sits inside its caption.
    // PrefsTranslate leaves an unregistered control alone, so the caption is set by
    // CheckboxSubEditAlign in PrefsPagesDoLang.
    auto* prior = PrefsMake<ICheckBox>(&w, group, "Ccalendar_default_notify_prior");
    prior->SetBounds(10, 44, 430, 20);
    // The edit is lowered from 21 to 19 so that it fits on the check box's 20 pixel line, and it
    // has no up-down that would need room within the caption.
    NumberEdit(w, group, "calendar_default_notify_prior_value", 80, 43, false)->SetHeight(19);
    Check(w, group, "calendar_default_notify_sticky",
          "When saving an event, save curent notify options as new default values", 10, 68);
}

void BuildFileSharing(TPreferencesWindow& w) {
    TWinControl* page = Page(w, "FileSharingTab");
    // The flag must be true for the rows whose text holds "%s"; with false the placeholder would
    // appear in the caption as written.
    struct Row {
        const char* key;
        const char* text;
        bool program_format;
    } rows[] = {
        {"putfile_confirm_delete", "Confirm deleting single files", false},
        {"putfile_confirm_delete_multi", "Confirm deleting muliple files", false},
        {"fs_advanced_mode", "Show advanced file sharing options in main window", false},
        {"file_sharing_copy_after_drag_drop",
         "Copy link locations to clipboard after dropping files into file sharing", false},
        {"fs_warn_when_shared_files_deleted",
         "Warn when shared files are deleted while you were using %s from another computer", true},
        {"sync_status_close_when_done",
         "Automatically close synchronization window when synchronized", false},
        {"add_shell_menus", "Show 'Send to %s'  menu in the file manager", true},
    };
    // The boxes are 24 apart in table order, so the seven rows run from 12 to 156, and moving a
    // row in the table moves it on the page.
    int top = 12;
    for (const Row& r : rows) {
        Check(w, page, r.key, r.text, 10, top, r.program_format);
        top += 24;
    }
}

void BuildSystem(TPreferencesWindow& w) {
    TWinControl* page = Page(w, "SystemTab");
    // The height of 84 and the check boxes' tops of 38 and 60 match what PrefsPagesFill computes
    // while the language row is shown; change them together.
    IPanel* top_panel = RowPanel(w, page, "LanguagePanel", 84);
    Label(w, top_panel, "LanguageLabel", "Language:", 10, 14)->SetAutoSize(true);
    // Stays empty until PrefsPagesFill lists the languages.
    auto* languages = PrefsMake<IComboBox>(&w, top_panel, "LanguageCombo");
    languages->SetStyle(csDropDownList);
    languages->SetBounds(100, 10, 160, 21);
    Check(w, top_panel, "quillmate_startup", "Start %s in system tray when computer starts", 10, 38,
          true);
    Check(w, top_panel, "check_connected_to_internet",
          "Only attempt network connections when already connected to the internet", 10, 60);
    IntroPanel(w, page, "VirusScannerPanel", "VirusScannerInfo", 60);
    // Radio buttons with the same parent exclude each other, so these three have a panel of their
    // own.
    IPanel* radios = RowPanel(w, page, "VirusScannerRadioPanel", 80);
    const char* texts[3] = {
        "Automatically detect if there is a virus scanner present on incoming email "
        "(recommended)",
        "There is a virus scanner present on incoming email",
        "There is not a virus scanner present on incoming email"};
    for (int i = 0; i < 3; i++) {
        // The number in the name counts from one: C1pop_virus_scanner_present to
        // C3pop_virus_scanner_present, at the tops 4, 28 and 52.
        std::string name = "C" + std::to_string(i + 1) + "pop_virus_scanner_present";
        auto* radio = PrefsMake<IRadioButton>(&w, radios, name.c_str());
        PrefsSetEnglish(radio, texts[i]);
        radio->SetBounds(10, 4 + 24 * i, 460, 20);
    }
    int top = 0;
    // Top-aligned panels stack by their tops, here 0, 84 and 144.
    for (const char* name : {"LanguagePanel", "VirusScannerPanel", "VirusScannerRadioPanel"}) {
        auto* panel = Find<TControl>(w, name);
        panel->SetTop(top);
        top += panel->Height();
    }
}

void BuildAttention(TPreferencesWindow& w) {
    TWinControl* page = Page(w, "AttentionTab");
    Check(w, page, "play_sound", "Play Sound", 10, 12);
    Label(w, page, "SoundLabel", "Sound File Name", 10, 42)->SetAutoSize(true);
    auto* file = PrefsMake<IEdit>(&w, page, "Csound_filename");
    file->SetBounds(120, 38, 240, 21);
    // No click is attached here; PageHandlersInstall finds the button by name and does it, so it
    // has to run after this.
    Button(w, page, "SoundBrowse", "Choose File...", "", 366, 36);
    Check(w, page, "sound_internal_speaker",
          "Beep internal computer speaker instead of playing above sound", 10, 68);
}

} // namespace

// Meant to run once for a window, after its tab sheets exist: a second call would make another set
// of controls with the same names. The window owns the controls made here, and the fill, the
// translation and the click handlers find them again by name.
void PrefsPagesBuild(TPreferencesWindow& w) {
    BuildFeatures(w);
    BuildCalendar(w);
    BuildCalendarEvents(w);
    BuildFileSharing(w);
    BuildSystem(w);
    BuildAttention(w);
}

// Lays the pages out for the current language. Sizes are measured from the captions as they stand,
// so the registered captions must already be translated when this runs. Controls that are not
// found are passed over. The order inside matters: captions first, then positions and widths, and
// last the up-downs, which follow edits that moved.
void PrefsPagesDoLang(TPreferencesWindow& w) {
    // The weekday names in the current language, the chosen day kept.
    if (auto* week = Find<TCustomComboBox>(w, "Ccalendar_weekday_start")) {
        // Emptying the list loses the selection. The days keep their order in every language, so
        // the index still means the same day after the names are added again.
        int index = week->ItemIndex();
        week->Items()->Clear();
        ComboAddWeekOptions(week);
        week->SetItemIndex(index);
    }
    // The edit sits in the caption's "%s"; the hour parts' up-down is counted with its edit
    // while the caption is measured.
    auto* parts = Find<TControl>(w, "Ccalendar_hour_parts");
    auto* parts_ud = Find<TControl>(w, "UpDown_calendar_hour_parts");
    auto* split = Find<TLabel>(w, "SplitLabel");
    if (parts && parts_ud && split) {
        // For the measuring, the edit is widened by its up-down so that the caption leaves room
        // for both: 40 with a 16 wide up-down counts as 56. Afterwards the same amount is taken
        // off, so that repeated translations do not make the edit grow.
        parts->SetWidth(parts->Width() + parts_ud->Width());
        LabelSubEditAlign(Find<TWinControl>(w, "CalendarTab"), split, parts,
                          lang_getf("Split each hour into %s parts"));
        parts->SetWidth(parts->Width() - parts_ud->Width());
    }
    // The "%s" marks the place of the minutes' edit, not a value to fill in, so the text is
    // fetched without an argument.
    auto* prior = Find<TCheckBox>(w, "Ccalendar_default_notify_prior");
    auto* prior_value = Find<TControl>(w, "Ccalendar_default_notify_prior_value");
    if (prior && prior_value)
        CheckboxSubEditAlign(prior, prior_value,
                             lang_getf("Notify %s minutes prior to events occuring"));

    auto align = [&](const char* a, const char* b) {
        auto* first = Find<TControl>(w, a);
        auto* second = Find<TControl>(w, b);
        if (first && second) ControlsAlign(first, second, nullptr);
    };
    align("Cshow_calendar_options", "StartCalendarButton");
    align("Cshow_file_sharing_options", "StartFileSharingButton");
    align("CalendarShareContactsLabel", "EditContactsButton");
    // This measures whatever text the introductions hold now; that text is written by
    // PrefsPagesFill, not here.
    PrefsFeaturePanelSizeCheck(w);
    // Each label with its edit after it; the up-downs follow their edits at the end.
    struct Row {
        const char* label;
        const char* edit;
    } rows[] = {{"daystartlabel", "Ccalendar_day_start_hour"},
                {"dayendlabel", "Ccalendar_day_end_hour"},
                {"WeekStartsLabel", "Ccalendar_weekday_start"}};
    for (const Row& r : rows) {
        auto* label = Find<TControl>(w, r.label);
        auto* edit = Find<TControl>(w, r.edit);
        if (label && edit) ControlsAlign(label, edit, nullptr);
    }
    auto* browse = Find<TControl>(w, "SoundBrowse");
    auto* file = Find<TControl>(w, "Csound_filename");
    auto* sound_label = Find<TControl>(w, "SoundLabel");
    if (browse && file && sound_label) {
        // The button's size depends on its translated caption, so it is settled before anything is
        // aligned to it. Aligning the label can move the edit away from the button, which is why
        // the edit and the button are aligned a second time.
        ControlFixSize(browse);
        EditButtonAlign(file, browse);
        ControlsAlign(sound_label, file, nullptr);
        EditButtonAlign(file, browse);
    }
    if (auto* label = Find<TControl>(w, "LanguageLabel"))
        if (auto* combo = Find<TControl>(w, "LanguageCombo")) LabelControlAlign(label, combo);
    // The check boxes and radio buttons of these pages as wide as their translated captions.
    auto fit = [](auto&& self, TWinControl* parent) -> void {
        // The lambda receives itself as an argument because it cannot name itself, and its return
        // type is written out because the recursive call needs it. Panels and group boxes are
        // descended into, which is how the boxes inside IGroupBox1 are reached; check boxes and
        // radio buttons are sized and not searched further.
        for (int i = 0; i < parent->ControlCount(); i++) {
            TControl* c = parent->Controls(i);
            if (dynamic_cast<TCheckBox*>(c) || dynamic_cast<TRadioButton*>(c))
                ControlFixSize(c);
            else if (auto* child = dynamic_cast<TWinControl*>(c))
                self(self, child);
        }
    };
    for (const char* name : {"FeaturesTab", "CalendarTab", "CalendarEventsTab", "FileSharingTab",
                             "SystemTab", "AttentionTab"})
        if (TWinControl* page = Page(w, name)) fit(fit, page);
    RealignAssociates(&w);
}

// Fills what these pages show beyond the plain preference values. A refill leaves the language
// list alone, so a language picked but not yet applied survives it; the introductions, colours and
// local captions are set again every time.
void PrefsPagesFill(TPreferencesWindow& w, bool refill) {
    TPreferences* store = w.Store();
    if (!refill) {
        auto* label = Find<TControl>(w, "LanguageLabel");
        auto* combo = Find<TCustomComboBox>(w, "LanguageCombo");
        AList<AnsiString> names = lang_quillpost_format_languages();
        if (label && combo) {
            // A single language leaves nothing to choose, so the row is hidden.
            // PrefsPagesChosenLanguage takes a hidden list as no choice.
            bool shown = names.Count() > 1;
            label->SetVisible(shown);
            combo->SetVisible(shown);
            if (shown) {
                combo->Items()->Clear();
                // The names are compared without regard to case; when the current language is not
                // in the list, the first entry is selected.
                int pick = 0;
                AnsiString current = lang_current();
                for (int i = 0; i < names.Count(); i++) {
                    combo->Items()->Add(names.Item(i));
                    if (names.Item(i).AnsiCompareIC(current) == 0) pick = i;
                }
                combo->SetItemIndex(pick);
                LabelControlAlign(label, combo);
            }
            // The two check boxes below move up into the room of a hidden language row.
            int top = shown ? 38 : 10;
            // With the language row shown the boxes sit at 38 and 60 and the panel is 84 high;
            // without it they sit at 10 and 32 and the panel is 56 high. The last step adds 22
            // below the second box, and 2 more are left as a margin.
            for (const char* name : {"Cquillmate_startup", "Ccheck_connected_to_internet"}) {
                if (auto* box = Find<TControl>(w, name)) box->SetTop(top);
                top += 22;
            }
            if (auto* panel = Find<TControl>(w, "LanguagePanel")) panel->SetHeight(top + 2);
        }
    }
    // The introductions are text areas: the scheme's text area colour behind their text, not
    // the system's white, on which a light window text (a dark scheme's) is lost.
    for (const char* name :
         {"VirusScannerInfo", "FeaturesIntro", "CalendarIntro", "FileSharingIntro"})
        if (auto* intro = Find<ZRichEdit>(w, name)) intro->SetColor(ColorLookup(clWindow));
    if (auto* info = Find<ZRichEdit>(w, "VirusScannerInfo"))
        GuiAppearanceRichEditSetLabelText(
            info, alang_getf("%s stores information on your email server. However, virus "
                             "scanning programs can interfere with the communication causing it "
                             "not to work. %s will try to automatically detect virus scanners "
                             "and work around the problem using less efficient communication "
                             "methods",
                             ProgramName(), ProgramName()));
    // The name is passed once for each "%s", three times here and twice above. A translation has
    // to keep the same number of placeholders, and an edited text needs its arguments changed with
    // it.
    if (auto* intro = Find<ZRichEdit>(w, "FeaturesIntro"))
        GuiAppearanceRichEditSetLabelText(
            intro,
            alang_getf("%s supports multiple features. On this page you can choose which "
                       "features you use. Features you choose not to use are hidden from the %s "
                       "interface to make it simpler. You can either start an individual "
                       "feature by clicking on the button below or by left clicking on the %s "
                       "tray icon next to the clock. For advanced usage, right click on the tray "
                       "icon.",
                       ProgramName(), ProgramName(), ProgramName()));
    if (auto* intro = Find<ZRichEdit>(w, "CalendarIntro"))
        GuiAppearanceRichEditSetLabelText(intro, CalendarHelpMessage());
    if (auto* intro = Find<ZRichEdit>(w, "FileSharingIntro"))
        GuiAppearanceRichEditSetLabelText(intro, PutFileHelpMessage());
    // Visibility tells whether the option is available at all, while EnabledFieldsCheck only greys
    // it, so the two do not interfere.
    if (auto* share = Find<TControl>(w, "Ccalendar_share_with_all_local_users"))
        share->SetVisible(store->calendar_share_with_all_local_users_available);
    // PrefsTranslate would put the registered "local" wording back into the caption, so the
    // caption with the domain has to be set after the translation.
    PrefsLocalCaptionsDo(w);
}

void PrefsLocalCaptionsDo(TPreferencesWindow& w) {
    auto* share = Find<TControl>(w, "Ccalendar_share_with_all_local_users");
    if (!share) return;
    AnsiString domain = w.Store()->GetJustDomain();
    // Without a domain the translated word "local" takes its place, which gives the sentence the
    // box was registered with.
    if (domain.IsEmpty()) domain = alang_get("local");
    share->SetCaption(
        alang_getf("Also allow all %s users to view your entire calendar", domain.c_str()));
    // The domain makes the caption as long as it is: the box grows to hold it, up to its
    // page's right edge (it never shrinks below the width it was laid out with).
    if (TWinControl* page = share->Parent()) {
        // Text 500 wide needs 524. In a page 600 wide with the box at 10 there is room for 586, so
        // the box becomes 524 wide; in a page 500 wide the room is 486 and the box stops there. If
        // the room is less than the present width, that width stays.
        const int needed =
            TextWidth(page, share->Font(), share->Caption()) + kCheckBoxCaptionIndent + 4;
        const int room = page->ClientWidth() - share->Left() - 4;
        share->SetWidth(std::max(share->Width(), std::min(needed, room)));
    }
}

// Returns the language to change to, or an empty string when nothing is to change: the list is
// missing or hidden, has no valid selection, or still shows the current language.
AnsiString PrefsPagesChosenLanguage(TPreferencesWindow& w) {
    auto* combo = Find<TCustomComboBox>(w, "LanguageCombo");
    if (!combo || !combo->Visible()) return AnsiString();
    int index = combo->ItemIndex();
    // The index is -1 while nothing is selected, and that must not reach the list of strings.
    if (index < 0 || index >= combo->Items()->Count()) return AnsiString();
    AnsiString chosen = combo->Items()->Strings(index);
    if (chosen.AnsiCompareIC(lang_current()) == 0) return AnsiString();
    return chosen;
}

// Hides the whole row, not just the button, so that no gap is left among the stacked panels. It
// works in both directions: a later call shows the row again once the tray icon is gone.
void PrefsTrayButtonCheck(TPreferencesWindow& w) {
    if (auto* panel = Find<TControl>(w, "StartTrayPanel"))
        panel->SetVisible(!QuillmateTrayVisible());
}

void PrefsFeaturePanelSizeCheck(TPreferencesWindow& w) {
    // Each row pairs a panel with the text inside it and the least height the panel may get.
    // PrefsPagesBuild makes the first four pairs but not IntroPanel and Intro; a pair that is not
    // found in the window is skipped.
    struct Intro {
        const char* panel;
        const char* edit;
        int min_height;
    } intros[] = {{"FeaturesPanel", "FeaturesIntro", 40},
                  {"CalendarPanel", "CalendarIntro", 40},
                  {"FileSharingPanel", "FileSharingIntro", 40},
                  {"VirusScannerPanel", "VirusScannerInfo", 40},
                  {"IntroPanel", "Intro", 80}};
    for (const Intro& i : intros) {
        auto* panel = Find<TControl>(w, i.panel);
        auto* edit = Find<TControl>(w, i.edit);
        // The panel is fitted to its text, so a longer translation gets more height and the
        // heights given at building are only a start.
        if (panel && edit) ResizeControlToMemo(panel, edit, i.min_height);
    }
}
