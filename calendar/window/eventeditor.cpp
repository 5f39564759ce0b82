// The event editor window (see eventeditor.h).
#include "calendar/window/eventeditor.h"

#include "appearance/applyappearance.h"
#include "appearance/fixform.h"
#include "appearance/fonts.h"
#include "appearance/listitems.h"
#include "calendar/model/delete.h"
#include "calendar/model/entrypoints.h"
#include "calendar/model/repeats.h"
#include "calendar/model/store.h"
#include "contacts/colorchooser.h"
#include "contacts/contact.h"
#include "contacts/display.h"
#include "foundation/calendardate.h"
#include "foundation/format.h"
#include "foundation/timebind.h"
#include "foundation/timecaption.h"
#include "foundation/timeconv.h"
#include "foundation/valuelist.h"
#include "lang/controltree.h"
#include "lang/langforms.h"
#include "lang/layout.h"
#include "platform/vcl/application.h"
#include "prefs/store/preferences.h"
#include "runtime/iconcache.h"
#include "runtime/log.h"
#include "runtime/modal.h"
#include "runtime/placement.h"
#include "runtime/scheduler.h"
#include "runtime/trace.h"
#include "runtime/translate.h"
#include "shell/windowregistry.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

// Builds and drives the window in which a calendar event is made or changed. The controls are
// created in code, filled from a copy of the event, and summed up in a frequency line that follows
// the user's edits. NewEvent and SetEvent both end in SetEventDo, which raises LoadingCount and
// the Busy flags so that filling the controls is not taken for editing. Afterwards the change
// handlers set Changed and refresh the summary. The weekday rows are built when first needed, so
// code using them checks for them first. EventEditorStart hands the calendar model the functions
// that open and find editors.
template <class T> T* Make(TComponent* owner, TWinControl* parent, const char* name) {
    T* control = new T(owner);
    control->Name = name;
    control->SetParent(parent);
    return control;
}

// The size is a width for panels aligned left or right and a height for the others. A size of 0
// leaves the height as it is, for panels whose extent comes from their alignment or is set by the
// caller afterwards.
IPanel* Panel(TComponent* owner, TWinControl* parent, const char* name, TAlign align, int size) {
    auto* panel = Make<IPanel>(owner, parent, name);
    panel->SetBevelOuter(bvNone);
    panel->SetCaption("");
    if (align == alLeft || align == alRight)
        panel->SetWidth(size);
    else if (size > 0)
        panel->SetHeight(size);
    panel->SetAlign(align);
    return panel;
}

// Makes a control and gives it a starting position. The numbers fit the English captions; DoLang
// later moves and widens many of these controls to fit the translated text and the fonts in use.
template <class T>
T* Placed(TComponent* owner, TWinControl* parent, const char* name, int left, int top, int width,
          int height) {
    T* control = Make<T>(owner, parent, name);
    control->SetBounds(left, top, width, height);
    return control;
}

// Makes a button of 75 x 25, which DoLang may widen for its caption. The picture is given by name;
// a null picture leaves ImageName untouched, as for the colour button.
IButton* Button(TComponent* owner, TWinControl* parent, const char* name, const char* caption,
                const char* picture, int left, int top) {
    auto* button = Placed<IButton>(owner, parent, name, left, top, 75, 25);
    button->SetCaption(caption);
    if (picture) button->ImageName = picture;
    button->SetColor(clBtnFace);
    return button;
}

// The default style lets the user only pick a line. The email and SMS combos pass csDropDown
// instead, so that text can also be typed into them.
IComboBox* Combo(TComponent* owner, TWinControl* parent, const char* name, int left, int top,
                 int width, TComboBoxStyle style = csDropDownList) {
    auto* combo = Placed<IComboBox>(owner, parent, name, left, top, width, 21);
    combo->SetStyle(style);
    return combo;
}

// Ties the arrows to an edit with a range from 1 to max, and without Wrap a step beyond either end
// stays there. The edit can still be typed into, so its text may be empty, no number or out of
// this range; CountIn deals with the first two.
TUpDown* UpDown(TComponent* owner, TWinControl* parent, const char* name, TWinControl* edit,
                int max) {
    auto* updown = Make<TUpDown>(owner, parent, name);
    updown->SetMin(1);
    updown->SetMax(max);
    updown->SetPosition(1);
    updown->Wrap = false;
    updown->SetAssociate(edit);
    return updown;
}

// The whole number a count edit holds, 1 when its text is not one.
int CountIn(TCustomEdit* edit) {
    const std::string s = edit->Text().Trim().str();
    if (s.empty()) return 1;
    char* end = nullptr;
    const long n = std::strtol(s.c_str(), &end, 10);
    // strtol stops at the first character it cannot use, so "12" ends on the terminator and gives
    // 12, while "3x" stops at the x and gives 1. The range test comes before the cast because long
    // can be wider than int. Zero and negative numbers come back as they are; the daily and weekly
    // summaries treat them like 1.
    if (*end != '\0' || n < INT_MIN || n > INT_MAX) return 1;
    return static_cast<int>(n);
}

// Gives 0 for Sunday to 6 for Saturday, the numbering shared by WeekCombo, the weekday rows and
// the event's alternative day arrays.
int Weekday(TDateTime date) {
    return DayOfWeek(date) - 1; // the class library counts Sunday as 1
}

// Guards MainEventTimeChange for every editor of the process.
bool main_time_changing = false;

// The editors opened through the model's entries; an entry leaves the list when its window
// is deleted.
AList<TCalendarEditEvent*> open_editors;

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction and destruction

TCalendarEditEvent::TCalendarEditEvent(TComponent* owner) : TIForm(owner) {
    QM_TRACE();
    Name = "CalendarEditEvent";
    SetCaption("New Event");
    SetBorderStyle(bsSingle);
    SetClientWidth(631);
    SetClientHeight(383);
    SetColor(clBtnFace);
    // Has to come before the lines below, which attach callbacks to these controls, fill the
    // combos and choose a page.
    BuildControls();

    // Attached once all controls exist, because the handler of the main time reaches across to the
    // exception time, the weekday rows and the summary labels.
    MainEventTime->ChangeCallback = TNotifyEvent(this, &TCalendarEditEvent::MainEventTimeChange);
    ExceptionTime->ChangeCallback = TNotifyEvent(this, &TCalendarEditEvent::ExceptionTimeChange);
    OptionsPageControl->SetActivePage(EventPage);
    AddComboOptions();
    RepeatTypeCombo->SetItemIndex(0);
    // Called directly so that the panels and the advanced tab match "Once only" from the start,
    // with no rule panel showing.
    RepeatTypeComboChanged();

    OnClose = TCloseEvent(this, &TCalendarEditEvent::FormClose);
    OnCloseQuery = TCloseQueryEvent(this, &TCalendarEditEvent::FormCloseQuery);
    // What the form's creation runs after the constructor's body.
    FormCreate();
    // From here EventEditorFind can see the editor. The destructor takes it out again, so the list
    // does not keep a pointer to a deleted window.
    open_editors.Add(this);
}

// Frees the weekday time rows and then removes the editor from the open list. The list is walked
// from its end, so deleting an entry does not shift the ones still to be looked at.
TCalendarEditEvent::~TCalendarEditEvent() {
    QM_TRACE();
    FormDestroy();
    for (int i = open_editors.Count() - 1; i >= 0; i--)
        if (open_editors.Item(i) == this) open_editors.Delete(i);
}

// The base class fills in the window parameters first, and the task bar setting is then made on
// top of them.
void TCalendarEditEvent::CreateParams(TCreateParams& params) {
    TIForm::CreateParams(params);
    CreateParamsForTaskBarIcon(params);
}

// The second half of construction, run when the controls already exist: it prepares the form's
// appearance, sets the icon and the translated title, and has DoLang caption and lay out the
// controls.
void TCalendarEditEvent::FormCreate() {
    GuiFormCreate(this, true);
    SetWindowIcon(Handle(), "Calendar.ico");
    SetCaption(alang_get("New Event"));
    DoLang(true);
    // Applied again after DoLang has gone over the list's columns. Without preferences the widths
    // given in BuildSharingPage stay.
    if (Preferences) ShareList->SetColumnSettings(Preferences->calendar_share_user_headers);
}

// The window is still inside its own close event here, so it is marked Closed at once and deleted
// later. Until then EventEditorFind passes over it, so the same event can be opened in a new
// editor. When lang_do_change gives false, the editor is neither marked nor deleted.
void TCalendarEditEvent::FormClose(TObject*, TCloseAction&) {
    if (!lang_do_change()) return;
    Closed = true;
    DeleteSoon(this);
}

// Deletes the seven time rows by hand; a component that is deleted leaves its owner's list, so the
// form does not free it a second time. DayPanelsCreated stays true, which is why other methods
// test the DayTimes pointers as well as the flag.
void TCalendarEditEvent::FormDestroy() {
    if (DayPanelsCreated) {
        for (TEventTime*& frame : DayTimes) {
            delete frame;
            frame = nullptr;
        }
    }
}

// The form owns the controls made here and frees them with itself; the parent only decides where
// each one shows. The status bar and the button panel take the bottom edge, and the page control
// fills the rest.
void TCalendarEditEvent::BuildControls() {
    Status = Make<IStatusBar>(this, this, "Status");
    Status->SetHeight(19);
    Status->SetAlign(alBottom);
    Status->SetSimplePanel(true);
    Panel1 = Panel(this, this, "Panel1", alBottom, 30);
    OKButton = Button(this, Panel1, "OKButton", "Save", "OKButton", 4, 3);
    CancelButton = Button(this, Panel1, "CancelButton", "Cancel", "CancelButton", 84, 3);
    DeleteButton = Button(this, Panel1, "DeleteButton", "Delete", "DeleteButton", 164, 3);
    // Stays hidden for a new event, which has nothing to delete yet; SetEvent shows it for an
    // existing one.
    DeleteButton->SetVisible(false);
    OKButton->OnClick = TNotifyEvent(this, &TCalendarEditEvent::OKButtonClick);
    CancelButton->OnClick = TNotifyEvent(this, &TCalendarEditEvent::CancelButtonClick);
    DeleteButton->OnClick = TNotifyEvent(this, &TCalendarEditEvent::DeleteButtonClick);

    OptionsPageControl = Make<IPageControl>(this, this, "OptionsPageControl");
    OptionsPageControl->SetAlign(alClient);
    // The tabs stand in the order of the calls below. The five sheets are made first and filled
    // afterwards.
    auto page = [this](const char* name, const char* caption) {
        auto* sheet = Make<ITabSheet>(this, OptionsPageControl, name);
        sheet->SetPageControl(OptionsPageControl);
        sheet->SetCaption(caption);
        return sheet;
    };
    EventPage = page("EventPage", "Event");
    FrequencyTab = page("FrequencyTab", "Frequency");
    FrequencyTab2 = page("FrequencyTab2", "Frequency - Advanced");
    EmailTab = page("EmailTab", "Email");
    SharingTab = page("SharingTab", "Sharing");
    BuildEventPage();
    BuildFrequencyPage();
    BuildAdvancedPage();
    BuildEmailPage();
    BuildSharingPage();
}

// Lays out the first page as four panels stacked from the top: type and owner, start and summary,
// description, and reminders with the colour.
void TCalendarEditEvent::BuildEventPage() {
    EventTopPanel = Panel(this, EventPage, "EventTopPanel", alTop, 31);
    eventtypelabel = Placed<ILabel>(this, EventTopPanel, "eventtypelabel", 8, 9, 60, 13);
    eventtypelabel->SetCaption("Event Type:");
    EventType = Combo(this, EventTopPanel, "EventType", 72, 5, 120);
    EventType->OnChange = TNotifyEvent(this, &TCalendarEditEvent::EventTypeChange);
    OwnerPanel = Panel(this, EventTopPanel, "OwnerPanel", alRight, 300);
    OwnerEdit = Placed<IEdit>(this, OwnerPanel, "OwnerEdit", 90, 5, 204, 21);
    // For display only: SetEventDo writes the owner here, or hides the whole panel when the event
    // belongs to this user.
    OwnerEdit->SetEnabled(false);
    OwnerLabel = Placed<ILabel>(this, OwnerPanel, "OwnerLabel", 10, 9, 75, 13);
    OwnerLabel->SetCaption("Event Owner:");

    EventMiddlePanel = Panel(this, EventPage, "EventMiddlePanel", alTop, 84);
    EventMiddlePanel->SetTop(31);
    // The radio button is only as wide as its circle, and the text beside it is a separate label.
    // That is why both start labels get click handlers of their own below.
    StartsOnRadio = Placed<IRadioButton>(this, EventMiddlePanel, "StartsOnRadio", 8, 6, 17, 17);
    StartOnLabel = Placed<ILabel>(this, EventMiddlePanel, "StartOnLabel", 26, 8, 50, 13);
    StartOnLabel->SetCaption("Starts on");
    // Holds the date and the time together, so that DoLang and FitStartRow can move and widen them
    // as one when the label before them changes its length.
    OccursAtPanel = Placed<IPanel>(this, EventMiddlePanel, "OccursAtPanel", 80, 2, 540, 25);
    OccursAtPanel->SetBevelOuter(bvNone);
    StartsOnDatePanel = Panel(this, OccursAtPanel, "StartsOnDatePanel", alLeft, 190);
    EventDate = Placed<TDateTimePicker>(this, StartsOnDatePanel, "EventDate", 0, 2, 186, 21);
    EventDate->SetDateFormat(dfLong);
    EventDate->SetDateMode(dmComboBox);
    Panel4 = Panel(this, OccursAtPanel, "Panel4", alClient, 0);
    MainEventTime = Make<TEventTime>(this, Panel4, "MainEventTime");
    MainEventTime->SetBounds(4, 2, 398, 21);
    StartsInRadio = Placed<IRadioButton>(this, EventMiddlePanel, "StartsInRadio", 8, 33, 17, 17);
    StartsInLabel = Placed<ILabel>(this, EventMiddlePanel, "StartsInLabel", 26, 35, 50, 13);
    StartsInLabel->SetCaption("Starts in");
    OccursInPanel = Placed<IPanel>(this, EventMiddlePanel, "OccursInPanel", 80, 29, 300, 25);
    OccursInPanel->SetBevelOuter(bvNone);
    EventStartIn = Placed<IEdit>(this, OccursInPanel, "EventStartIn", 0, 2, 50, 21);
    EventStartInUnits = Combo(this, OccursInPanel, "EventStartInUnits", 55, 2, 90);
    FrequencyLabel = Placed<ILabel>(this, EventMiddlePanel, "FrequencyLabel", 8, 62, 600, 13);
    // Only a first text: FrequencyLabelCheck replaces it with the start and the repeat rule in
    // words. A click on it opens the Frequency page.
    FrequencyLabel->SetCaption("Frequency");
    FrequencyLabel->SetCursor(crHandPoint);
    FrequencyLabel->OnClick = TNotifyEvent(this, &TCalendarEditEvent::FrequencyLabelClick);
    StartsOnRadio->OnClick = TNotifyEvent(this, &TCalendarEditEvent::StartRadioClick);
    StartsInRadio->OnClick = TNotifyEvent(this, &TCalendarEditEvent::StartRadioClick);
    StartOnLabel->OnClick = TNotifyEvent(this, &TCalendarEditEvent::StartOnLabelClick);
    StartsInLabel->OnClick = TNotifyEvent(this, &TCalendarEditEvent::StartsInLabelClick);
    EventDate->OnChange = TNotifyEvent(this, &TCalendarEditEvent::EventDateChange);
    EventStartIn->OnChange = TNotifyEvent(this, &TCalendarEditEvent::EditChanged);
    EventStartInUnits->OnChange = TNotifyEvent(this, &TCalendarEditEvent::EditChanged);

    Panel6 = Panel(this, EventPage, "Panel6", alTop, 108);
    Panel6->SetTop(115);
    Panel7 = Panel(this, Panel6, "Panel7", alTop, 20);
    Label6 = Placed<ILabel>(this, Panel7, "Label6", 8, 4, 70, 13);
    Label6->SetCaption("Description:");
    EventData = Make<IMemo>(this, Panel6, "EventData");
    EventData->SetScrollBars(ssVertical);
    EventData->SetAlign(alClient);
    EventData->OnChange = TNotifyEvent(this, &TCalendarEditEvent::EventDataChange);

    IPanel4 = Panel(this, EventPage, "IPanel4", alTop, 74);
    IPanel4->SetTop(223);
    ColorPanelBox = Make<IGroupBox>(this, IPanel4, "ColorPanelBox");
    ColorPanelBox->SetCaption("Color");
    ColorPanelBox->SetWidth(200);
    ColorPanelBox->SetAlign(alRight);
    ColorCombo = Combo(this, ColorPanelBox, "ColorCombo", 8, 18, 180, csDropDownList);
    // The chooser draws a swatch before each name when the preferences window is there.
    if (ColorChooserCalls.draw_item) {
        ColorCombo->SetStyle(csOwnerDrawFixed);
        ColorCombo->OnDrawItem = TDrawItemEvent(this, &TCalendarEditEvent::ColorComboDrawItem);
    }
    ColorCombo->OnChange = TNotifyEvent(this, &TCalendarEditEvent::ColorComboChange);
    ColorPanel = Button(this, ColorPanelBox, "ColorPanel", "Choose Color ...", nullptr, 8, 44);
    ColorPanel->OnClick = TNotifyEvent(this, &TCalendarEditEvent::ColorPanelClick);
    IPanel2 = Panel(this, IPanel4, "IPanel2", alClient, 0);
    NotifyWhenOccurs = Placed<ICheckBox>(this, IPanel2, "NotifyWhenOccurs", 8, 8, 200, 17);
    NotifyWhenOccurs->SetCaption("Notify when event occurs");
    NotifyPrior = Placed<ICheckBox>(this, IPanel2, "NotifyPrior", 8, 36, 360, 17);
    // The two %s mark the places of the number edit and the unit combo. DoLang passes the same
    // pattern in translation to CheckboxSubEditAlign, so a language can put the two controls where
    // its grammar needs them.
    NotifyPrior->SetCaption("Notify %s %s prior to event");
    NotifyPriorNum = Placed<IEdit>(this, IPanel2, "NotifyPriorNum", 60, 34, 40, 21);
    NotifyPriorUnits = Combo(this, IPanel2, "NotifyPriorUnits", 104, 34, 80);
    NotifyWhenOccurs->OnClick = TNotifyEvent(this, &TCalendarEditEvent::EditChanged);
    NotifyPrior->OnClick = TNotifyEvent(this, &TCalendarEditEvent::NotifyPriorClick);
    NotifyPriorNum->OnChange = TNotifyEvent(this, &TCalendarEditEvent::EditChanged);
    NotifyPriorUnits->OnChange = TNotifyEvent(this, &TCalendarEditEvent::EditChanged);

    // Panels aligned to the top stand in the order of their tops: each goes to the bottom.
    for (IPanel* panel : {EventTopPanel, EventMiddlePanel, Panel6, IPanel4})
        panel->SetTop(10000);
}

// Builds one panel for each kind of repeat under the type combo. All four are created at once, and
// RepeatTypeComboChanged shows at most one of them.
void TCalendarEditEvent::BuildFrequencyPage() {
    FrequencyTab->OnShow = TNotifyEvent(this, &TCalendarEditEvent::FrequencyTabShow);
    RepeatMainPanel = Panel(this, FrequencyTab, "RepeatMainPanel", alClient, 0);
    // One handler serves the plain settings of this page: it ignores changes made while an event
    // is loading, and otherwise marks the editor changed and rewrites the summary.
    const TNotifyEvent setting(this, &TCalendarEditEvent::FrequencySettingChanged);

    Panel5 = Panel(this, RepeatMainPanel, "Panel5", alTop, 32);
    RepeatTypeCombo = Combo(this, Panel5, "RepeatTypeCombo", 8, 6, 110);
    RepeatTypeCombo->OnChange = TNotifyEvent(this, &TCalendarEditEvent::RepeatTypeComboChange);
    FrequencyLabel2 = Placed<ILabel>(this, Panel5, "FrequencyLabel2", 126, 10, 480, 13);
    FrequencyLabel2->SetCaption("Frequency");
    FrequencyLabel2->SetCursor(crHandPoint);
    FrequencyLabel2->OnClick = TNotifyEvent(this, &TCalendarEditEvent::FrequencyLabelClick);

    WeekPanel = Panel(this, RepeatMainPanel, "WeekPanel", alTop, 32);
    WeekPanel->SetTop(32);
    WeekLabel1 = Placed<ILabel>(this, WeekPanel, "WeekLabel1", 8, 10, 110, 13);
    WeekLabel1->SetCaption("Event repeats every ");
    WeekEdit1 = Placed<IEdit>(this, WeekPanel, "WeekEdit1", 120, 6, 40, 21);
    WeekEdit1->SetText("1");
    WeekUpDown = UpDown(this, WeekPanel, "WeekUpDown", WeekEdit1, 9999);
    WeekLabel2 = Placed<ILabel>(this, WeekPanel, "WeekLabel2", 180, 10, 50, 13);
    WeekLabel2->SetCaption("weeks on");
    WeekCombo = Combo(this, WeekPanel, "WeekCombo", 240, 6, 110);
    WeekCombo->OnChange = TNotifyEvent(this, &TCalendarEditEvent::WeekComboChange);
    // Attached only after the edit has its first text and its arrows, so that building the page
    // does not run the handler.
    WeekEdit1->OnChange = setting;

    DayPanel = Panel(this, RepeatMainPanel, "DayPanel", alTop, 60);
    DayPanel->SetTop(64);
    DayLabel1 = Placed<ILabel>(this, DayPanel, "DayLabel1", 8, 10, 110, 13);
    DayLabel1->SetCaption("Event repeats every ");
    DayEdit1 = Placed<IEdit>(this, DayPanel, "DayEdit1", 120, 6, 40, 21);
    DayEdit1->SetText("1");
    DayUpDown = UpDown(this, DayPanel, "DayUpDown", DayEdit1, 9999);
    DayLabel2 = Placed<ILabel>(this, DayPanel, "DayLabel2", 180, 10, 40, 13);
    DayLabel2->SetCaption("days");
    EventDayCheck = Placed<ICheckBox>(this, DayPanel, "EventDayCheck", 8, 34, 150, 17);
    EventDayCheck->SetCaption("Event only occurs on ");
    EventDayCheck->OnClick = TNotifyEvent(this, &TCalendarEditEvent::EventDayCheckClick);
    // Starts only 4 high because the weekday rows do not exist yet. Being anchored on all four
    // sides, it grows with DayPanel when DayPanelsSizeAdjust makes room for the seven rows.
    DaySubPanel = Placed<IPanel>(this, DayPanel, "DaySubPanel", 8, 54, 600, 4);
    DaySubPanel->SetBevelOuter(bvNone);
    DaySubPanel->SetAnchors(TAnchors() << akLeft << akTop << akRight << akBottom);
    DayCheckboxPanel = Panel(this, DaySubPanel, "DayCheckboxPanel", alClient, 0);
    DayEdit1->OnChange = setting;

    YearPanel = Panel(this, RepeatMainPanel, "YearPanel", alTop, 60);
    YearPanel->SetTop(124);
    YearRadio1 = Placed<IRadioButton>(this, YearPanel, "YearRadio1", 8, 8, 110, 17);
    YearRadio1->SetCaption("Event occurs on");
    YearCombo1 = Combo(this, YearPanel, "YearCombo1", 120, 6, 100);
    YearEdit1 = Placed<IEdit>(this, YearPanel, "YearEdit1", 225, 6, 40, 21);
    YearEdit1->SetText("1");
    YearUpDown1 = UpDown(this, YearPanel, "YearUpDown1", YearEdit1, 31);
    YearRadio2 = Placed<IRadioButton>(this, YearPanel, "YearRadio2", 8, 34, 130, 17);
    YearRadio2->SetCaption("Event occurs on the");
    YearCombo2 = Combo(this, YearPanel, "YearCombo2", 140, 32, 80);
    YearCombo3 = Combo(this, YearPanel, "YearCombo3", 225, 32, 100);
    YearLabel1 = Placed<ILabel>(this, YearPanel, "YearLabel1", 330, 36, 15, 13);
    YearLabel1->SetCaption("of");
    YearCombo4 = Combo(this, YearPanel, "YearCombo4", 350, 32, 100);

    // Offers two ways to name the day: by its number in the month, or by order and weekday. Each
    // way has its own edit for the number of months, so readers must take the one beside the
    // chosen radio button, as FrequencyLabelCheck does.
    MonthPanel = Panel(this, RepeatMainPanel, "MonthPanel", alTop, 60);
    MonthPanel->SetTop(184);
    MonthRadio1 = Placed<IRadioButton>(this, MonthPanel, "MonthRadio1", 8, 8, 130, 17);
    MonthRadio1->SetCaption("Event occurs on day");
    MonthEdit1 = Placed<IEdit>(this, MonthPanel, "MonthEdit1", 140, 6, 40, 21);
    MonthEdit1->SetText("1");
    MonthUpDown1 = UpDown(this, MonthPanel, "MonthUpDown1", MonthEdit1, 31);
    MonthLabel1 = Placed<ILabel>(this, MonthPanel, "MonthLabel1", 200, 10, 45, 13);
    MonthLabel1->SetCaption("of every");
    MonthEdit2 = Placed<IEdit>(this, MonthPanel, "MonthEdit2", 250, 6, 40, 21);
    MonthEdit2->SetText("1");
    MonthUpDown2 = UpDown(this, MonthPanel, "MonthUpDown2", MonthEdit2, 12);
    MonthLabel2 = Placed<ILabel>(this, MonthPanel, "MonthLabel2", 310, 10, 40, 13);
    MonthLabel2->SetCaption("months");
    MonthRadio2 = Placed<IRadioButton>(this, MonthPanel, "MonthRadio2", 8, 34, 130, 17);
    MonthRadio2->SetCaption("Event occurs on the");
    MonthCombo1 = Combo(this, MonthPanel, "MonthCombo1", 140, 32, 80);
    MonthCombo2 = Combo(this, MonthPanel, "MonthCombo2", 225, 32, 100);
    MonthLabel3 = Placed<ILabel>(this, MonthPanel, "MonthLabel3", 330, 36, 45, 13);
    MonthLabel3->SetCaption("of every");
    MonthEdit3 = Placed<IEdit>(this, MonthPanel, "MonthEdit3", 380, 32, 40, 21);
    MonthEdit3->SetText("1");
    MonthUpDown3 = UpDown(this, MonthPanel, "MonthUpDown3", MonthEdit3, 12);
    MonthLabel4 = Placed<ILabel>(this, MonthPanel, "MonthLabel4", 440, 36, 40, 13);
    MonthLabel4->SetCaption("months");

    // The casts give the braced list a single element type. These edits already have their texts
    // and arrows, so attaching the handler here sets nothing off.
    for (TCustomEdit* edit :
         {static_cast<TCustomEdit*>(MonthEdit1), static_cast<TCustomEdit*>(MonthEdit2),
          static_cast<TCustomEdit*>(MonthEdit3), static_cast<TCustomEdit*>(YearEdit1)})
        edit->OnChange = setting;
    for (IComboBox* combo :
         {MonthCombo1, MonthCombo2, YearCombo1, YearCombo2, YearCombo3, YearCombo4})
        combo->OnChange = setting;
    for (IRadioButton* radio : {MonthRadio1, MonthRadio2, YearRadio1, YearRadio2})
        radio->OnClick = setting;
}

// Builds the page that only repeating events show: the last day of the repeats above, and the
// exceptions with their alternative time below.
void TCalendarEditEvent::BuildAdvancedPage() {
    EventStopPanel = Panel(this, FrequencyTab2, "EventStopPanel", alTop, 32);
    RepeatStopCheck = Placed<ICheckBox>(this, EventStopPanel, "RepeatStopCheck", 8, 8, 180, 17);
    RepeatStopCheck->SetCaption("Event no longer occurs after");
    RepeatStopCheck->OnClick = TNotifyEvent(this, &TCalendarEditEvent::RepeatStopCheckClick);
    RepeatStopDate =
        Placed<TDateTimePicker>(this, EventStopPanel, "RepeatStopDate", 192, 5, 186, 21);
    RepeatStopDate->SetDateFormat(dfLong);
    RepeatStopDate->OnChange = TNotifyEvent(this, &TCalendarEditEvent::FrequencySettingChanged);

    ExceptionGroupBox = Make<IGroupBox>(this, FrequencyTab2, "ExceptionGroupBox");
    ExceptionGroupBox->SetCaption(
        "Exceptions (event does not occur on these dates or occurs at a different time)");
    ExceptionGroupBox->SetAlign(alClient);
    Panel2 = Panel(this, ExceptionGroupBox, "Panel2", alTop, 32);
    AddExceptionButton =
        Button(this, Panel2, "AddExceptionButton", "Add Exception", "AddButton", 8, 4);
    DeleteExceptionButton = Button(this, Panel2, "DeleteExceptionButton", "Remove Exception(s)",
                                   "RemoveButton", 110, 4);
    ExceptionDatePicker =
        Placed<TDateTimePicker>(this, Panel2, "ExceptionDatePicker", 8, 4, 100, 25);
    ExceptionDatePicker->SetDateFormat(dfShort);
    ExceptionDatePicker->SetDateMode(dmComboBox);
    ExceptionDatePicker->OnChange =
        TNotifyEvent(this, &TCalendarEditEvent::ExceptionDatePickerChange);
    // The picker stands under the button, of its size, so that the button's click can open
    // its calendar there: the button is the one seen.
    AddExceptionButton->BringToFront();
    AddExceptionButton->OnClick = TNotifyEvent(this, &TCalendarEditEvent::AddExceptionButtonClick);
    DeleteExceptionButton->OnClick =
        TNotifyEvent(this, &TCalendarEditEvent::DeleteExceptionButtonClick);
    BottomExceptionPanel = Panel(this, ExceptionGroupBox, "BottomExceptionPanel", alBottom, 50);
    ExceptionRadio1 =
        Placed<IRadioButton>(this, BottomExceptionPanel, "ExceptionRadio1", 8, 4, 250, 17);
    ExceptionRadio1->SetCaption("Event does not occur on this date");
    // Set before the click handlers are attached, so this first choice does not run them.
    ExceptionRadio1->SetChecked(true);
    ExceptionRadio2 =
        Placed<IRadioButton>(this, BottomExceptionPanel, "ExceptionRadio2", 8, 26, 200, 17);
    ExceptionRadio2->SetCaption("Event occurs at alternative time");
    for (IRadioButton* radio : {ExceptionRadio1, ExceptionRadio2})
        radio->OnClick = TNotifyEvent(this, &TCalendarEditEvent::ExceptionRadio1Click);
    ExceptionTime = Make<TEventTime>(this, BottomExceptionPanel, "ExceptionTime");
    ExceptionTime->SetBounds(210, 24, 398, 21);
    // The radio button beside the row already says whether an alternative time applies, so the
    // row's own "At:" box is not shown.
    ExceptionTime->Checkbox->SetVisible(false);
    ExceptionList = Make<IListBox>(this, ExceptionGroupBox, "ExceptionList");
    ExceptionList->SetAlign(alClient);
    ExceptionList->SetMultiSelect(true);
    ExceptionList->SetItemHeight(13);
    ExceptionList->OnClick = TNotifyEvent(this, &TCalendarEditEvent::ExceptionListClick);
}

// Builds the two reminder lines, email and SMS. Their combos accept typed text, so an address or a
// lead time need not be in the lists.
void TCalendarEditEvent::BuildEmailPage() {
    EmailToCheckbox = Placed<ICheckBox>(this, EmailTab, "EmailToCheckbox", 8, 12, 100, 17);
    EmailToCheckbox->SetCaption("Send email to");
    EmailToCombo = Combo(this, EmailTab, "EmailToCombo", 112, 10, 240, csDropDown);
    EmailPriorCombo = Combo(this, EmailTab, "EmailPriorCombo", 360, 10, 100, csDropDown);
    EmailPriorLabel = Placed<ILabel>(this, EmailTab, "EmailPriorLabel", 466, 14, 30, 13);
    EmailPriorLabel->SetCaption("prior");
    SMSToCheckbox = Placed<ICheckBox>(this, EmailTab, "SMSToCheckbox", 8, 44, 200, 17);
    SMSToCheckbox->SetCaption("Send SMS (phone text message) to");
    SMSToCombo = Combo(this, EmailTab, "SMSToCombo", 212, 42, 200, csDropDown);
    SMSPriorCombo = Combo(this, EmailTab, "SMSPriorCombo", 418, 42, 100, csDropDown);
    SMSPriorLabel = Placed<ILabel>(this, EmailTab, "SMSPriorLabel", 524, 46, 30, 13);
    SMSPriorLabel->SetCaption("prior");
    SMSInfo = Placed<IStaticText>(this, EmailTab, "SMSInfo", 8, 72, 600, 17);
    SMSInfo->SetCaption(
        "(To send an SMS you must enter the email address of an email gateway to your phone)");
    // A static text erases with its own colour: the page's, which the scheme sets.
    SMSInfo->SetParentColor(true);
    for (ICheckBox* box : {EmailToCheckbox, SMSToCheckbox})
        box->OnClick = TNotifyEvent(this, &TCalendarEditEvent::EmailToCheckboxClick);
    for (IComboBox* combo : {EmailToCombo, SMSToCombo})
        combo->OnChange = TNotifyEvent(this, &TCalendarEditEvent::ComponentValueChanged);
}

// Builds the sharing page around two groups: the lower one sets how the event looks to people who
// see the whole calendar, the upper one lists the people this single event is shared with.
void TCalendarEditEvent::BuildSharingPage() {
    IPanel1 = Panel(this, SharingTab, "IPanel1", alTop, 24);
    ILabel1 = Placed<ILabel>(this, IPanel1, "ILabel1", 8, 6, 600, 13);
    ILabel1->SetCaption(
        "There are 2 types of calendar sharing, entire calendar sharing and single event sharing");
    IGroupBox2 = Make<IGroupBox>(this, SharingTab, "IGroupBox2");
    IGroupBox2->SetCaption("Entire calendar sharing options");
    IGroupBox2->SetHeight(96);
    IGroupBox2->SetAlign(alBottom);
    ILabel3 = Placed<ILabel>(this, IGroupBox2, "ILabel3", 8, 18, 600, 13);
    ILabel3->SetCaption(
        "Select how this event should appear to users who are allowed to view your entire "
        "calendar");
    SharingPreferencesButton =
        Button(this, IGroupBox2, "SharingPreferencesButton", "Entire calendar sharing preferences",
               "PreferencesButton", 380, 40);
    ShareRadio1 = Placed<IRadioButton>(this, IGroupBox2, "ShareRadio1", 8, 36, 200, 17);
    ShareRadio1->SetCaption("Show details of event");
    ShareRadio2 = Placed<IRadioButton>(this, IGroupBox2, "ShareRadio2", 8, 54, 200, 17);
    ShareRadio2->SetCaption("Show as busy");
    ShareRadio3 = Placed<IRadioButton>(this, IGroupBox2, "ShareRadio3", 8, 72, 200, 17);
    ShareRadio3->SetCaption("Hide event");
    for (IRadioButton* radio : {ShareRadio1, ShareRadio2, ShareRadio3})
        radio->OnClick = TNotifyEvent(this, &TCalendarEditEvent::ComponentValueChanged);
    SharingPreferencesButton->OnClick =
        TNotifyEvent(this, &TCalendarEditEvent::SharingPreferencesButtonClick);

    IGroupBox1 = Make<IGroupBox>(this, SharingTab, "IGroupBox1");
    IGroupBox1->SetCaption("Single event sharing options");
    // Takes whatever height is left between the line of text at the top and the group aligned to
    // the bottom.
    IGroupBox1->SetAlign(alClient);
    SingleSharingPanel = Panel(this, IGroupBox1, "SingleSharingPanel", alTop, 40);
    SingleSharingPanel->OnResize =
        TNotifyEvent(this, &TCalendarEditEvent::SingleSharingPanelResize);
    SingleSharingIntro = Make<ZRichEdit>(this, SingleSharingPanel, "SingleSharingIntro");
    SingleSharingIntro->SetAlign(alClient);
    SingleSharingIntro->SetReadOnly(true);
    SingleSharingIntro->SetBorderStyle(bsNone);
    SingleSharingIntro->SetTransparent(true);
    // A label on the page: it shows its panel's colour (the scheme's) and picture, not the
    // system's white of a text area behind the scheme's window text.
    SingleSharingIntro->SetParentColor(true);
    IPanel3 = Panel(this, IGroupBox1, "IPanel3", alTop, 32);
    IPanel3->SetTop(40);
    ShareAddButton = Button(this, IPanel3, "ShareAddButton", "Add >>", "AddButton", 8, 4);
    ShareRemoveButton = Button(this, IPanel3, "ShareRemoveButton", "Remove", "RemoveButton", 90, 4);
    ShareAddButton->OnMouseDown = TMouseEvent(this, &TCalendarEditEvent::ShareAddButtonMouseDown);
    ShareRemoveButton->OnClick = TNotifyEvent(this, &TCalendarEditEvent::ShareRemoveButtonClick);
    ShareList = Make<IListView>(this, IGroupBox1, "ShareList");
    ShareList->SetAlign(alClient);
    ShareList->SetReadOnly(true);
    ShareList->ViewStyle = vsReport;
    ShareList->RowSelect = true;
    ShareList->SetSortType(stText);
    // The order counts: 2 below is the position of the checkbox column, 0 that of the first sort
    // column, and DoLang sets the captions by the same positions.
    const std::pair<const char*, int> columns[] = {
        {"Name", 200}, {"Email", 200}, {"Can Edit Event", 100}};
    for (const auto& [caption, width] : columns) {
        TListColumn* column = ShareList->Columns()->Add();
        column->SetCaption(caption);
        column->SetWidth(width);
    }
    ShareList->SetCheckboxColumn(2, true);
    // The list asks for each row's check state through this event and reports clicks on the box
    // through the next one.
    ShareList->OnGetCheckState = TCheckStateEvent(this, &TCalendarEditEvent::GetContactCheckState);
    ShareList->OnCheckboxClick =
        TCheckboxClickEvent(this, &TCalendarEditEvent::ContactCheckboxClick);
    ShareList->SetShowColumnSortingArrows(true);
    ShareList->OnCompare = TLVCompareEvent(this, &TCalendarEditEvent::ShareListCompare);
    ShareList->OnChange = TLVChangeEvent(this, &TCalendarEditEvent::ShareListChange);
    ShareList->SetSortColumn(0);
    if (Preferences) ShareList->SetColumnSettings(Preferences->calendar_share_user_headers);
}

// ---------------------------------------------------------------------------------------------
// Translation and layout

void TCalendarEditEvent::AddComboOptions() {
    // Refilling the combo loses its selection, so the index is kept and set again afterwards. On
    // the first call nothing is selected (-1) and the first line is taken.
    const int selected = std::max(0, RepeatTypeCombo->ItemIndex());
    RepeatTypeCombo->Items()->Clear();
    // The position in this list is the repeat type used throughout the editor: 0 once, 1 daily, 2
    // weekly, 3 monthly, 4 yearly. A translation changes the words but must not change the order.
    for (const char* text : {"Once only", "Daily", "Weekly", "Monthly", "Yearly"})
        RepeatTypeCombo->Items()->Add(alang_get(text));
    RepeatTypeCombo->SetItemIndex(selected);
    ComboAddWeekOptions(WeekCombo);
    // The lines of the two order combos stand for 1 to 5 by position, so SetEventDo selects
    // x_repeat_day_num - 1.
    ComboAddOrderOptions(MonthCombo1);
    ComboAddOrderOptions(YearCombo2);
    // Here the position is x_repeat_day_type itself, 0 to 9. The month and year panels use the
    // same lists, so both read an event in the same way.
    ComboAddWeekPlusOptions(MonthCombo2);
    ComboAddWeekPlusOptions(YearCombo3);
    ComboAddMonthOptions(YearCombo1);
    ComboAddMonthOptions(YearCombo4);
}

// Translates and lays out the whole window. The order of the steps matters: appearance and fonts
// first, then the captions, then the alignment, because the width of a control is measured from
// its text in its final font. The parameter is not used.
void TCalendarEditEvent::DoLang(bool) {
    QM_TRACE();
    if (!lang_do_change()) {
        // When lang_do_change gives false, this is all that happens: the captions and positions
        // stay as they were built.
        FrequencyTab2->SetTabVisible(true);
        return;
    }
    GuiAppearanceFixForm(this);
    FontsFixMemo(EventData);
    FontsFixRichEdit(SingleSharingIntro);
    status_fix_font(Status);

    // The English caption is itself the key for the translation, so a text here must match the one
    // in the language tables exactly, including its trailing spaces.
    const std::pair<TControl*, const char*> texts[] = {
        {EventPage, "Event"},
        {Label6, "Description:"},
        {FrequencyLabel, "Frequency"},
        {FrequencyTab, "Frequency"},
        {FrequencyLabel2, "Frequency"},
        {StartOnLabel, "Starts on"},
        {StartsInLabel, "Starts in"},
        {MainEventTime->EndLabel, "Until:"},
        {MainEventTime->DurationLabel, "("},
        {MainEventTime->DurationLabel2, ")"},
        {MainEventTime->Checkbox, "At:"},
        {ExceptionTime->EndLabel, "Until:"},
        {ExceptionTime->DurationLabel, "("},
        {ExceptionTime->DurationLabel2, ")"},
        {ExceptionTime->Checkbox, "At:"},
        {eventtypelabel, "Event Type:"},
        {OwnerLabel, "Event Owner:"},
        {NotifyWhenOccurs, "Notify when event occurs"},
        {ColorPanelBox, "Color"},
        {ColorPanel, "Choose Color ..."},
        {DayLabel1, "Event repeats every "},
        {WeekLabel1, "Event repeats every "},
        {DayLabel2, "days"},
        {EventDayCheck, "Event only occurs on "},
        {WeekLabel2, "weeks on"},
        {MonthLabel1, "of every"},
        {MonthLabel3, "of every"},
        {MonthLabel2, "months"},
        {MonthLabel4, "months"},
        {MonthRadio2, "Event occurs on the"},
        {YearRadio2, "Event occurs on the"},
        {MonthRadio1, "Event occurs on day"},
        {YearLabel1, "of"},
        {YearRadio1, "Event occurs on"},
        {RepeatStopCheck, "Event no longer occurs after"},
        {ExceptionGroupBox,
         "Exceptions (event does not occur on these dates or occurs at a different time)"},
        {DeleteExceptionButton, "Remove Exception(s)"},
        {AddExceptionButton, "Add Exception"},
        {ExceptionRadio1, "Event does not occur on this date"},
        {ExceptionRadio2, "Event occurs at alternative time"},
        {EmailTab, "Email"},
        {EmailPriorLabel, "prior"},
        {SMSPriorLabel, "prior"},
        {EmailToCheckbox, "Send email to"},
        {SMSToCheckbox, "Send SMS (phone text message) to"},
        {SMSInfo,
         "(To send an SMS you must enter the email address of an email gateway to your phone)"},
        {IGroupBox1, "Single event sharing options"},
        {ShareRemoveButton, "Remove"},
        {ShareAddButton, "Add >>"},
        {ILabel1,
         "There are 2 types of calendar sharing, entire calendar sharing and single event sharing"},
        {IGroupBox2, "Entire calendar sharing options"},
        {ILabel3, "Select how this event should appear to users who are allowed to view your "
                  "entire calendar"},
        {SharingPreferencesButton, "Entire calendar sharing preferences"},
        {ShareRadio1, "Show details of event"},
        {ShareRadio2, "Show as busy"},
        {ShareRadio3, "Hide event"},
        {OKButton, "Save"},
        {CancelButton, "Cancel"},
        {DeleteButton, "Delete"},
    };
    for (const auto& [control, text] : texts)
        control->SetCaption(alang_get(text));
    const char* const columns[] = {"Name", "Email", "Can Edit Event"};
    // Bounded by the columns that exist as well as by the three names.
    for (int i = 0; i < 3 && i < ShareList->Columns()->Count(); i++)
        ShareList->Columns()->Items(i)->SetCaption(alang_get(columns[i]));

    for (TControl* combo :
         {static_cast<TControl*>(EventStartInUnits), static_cast<TControl*>(EventType),
          static_cast<TControl*>(NotifyPriorUnits), static_cast<TControl*>(RepeatTypeCombo),
          static_cast<TControl*>(WeekCombo), static_cast<TControl*>(MonthCombo1),
          static_cast<TControl*>(MonthCombo2), static_cast<TControl*>(YearCombo1),
          static_cast<TControl*>(YearCombo2), static_cast<TControl*>(YearCombo3),
          static_cast<TControl*>(YearCombo4), static_cast<TControl*>(EmailToCombo),
          static_cast<TControl*>(EmailPriorCombo), static_cast<TControl*>(SMSToCombo),
          static_cast<TControl*>(SMSPriorCombo),
          static_cast<TControl*>(MainEventTime->EventDuration),
          static_cast<TControl*>(ExceptionTime->EventDuration)})
        FixItemHeight(combo);

    // The weekday rows take their height from the font's line height, so they are sized after the
    // fonts are set. Nothing happens while the rows have not been built.
    DayPanelsSizeAdjust();
    MainEventTime->DoAlignControls();
    ExceptionTime->DoAlignControls();
    CheckboxSubEditAlign(NotifyPrior, NotifyPriorNum, NotifyPriorUnits, nullptr,
                         alang_get("Notify %s %s prior to event"));
    ControlsAlign(OKButton, CancelButton, DeleteButton, nullptr);
    ControlsAlign(ShareAddButton, ShareRemoveButton, nullptr);
    ControlsAlign(AddExceptionButton, DeleteExceptionButton, nullptr);
    // The alignment above may have moved or widened the button, so the date picker hidden under it
    // is given the same place and size again.
    ExceptionDatePicker->SetBounds(AddExceptionButton->Left(), AddExceptionButton->Top(),
                                   AddExceptionButton->Width(), AddExceptionButton->Height());
    ControlsAlign(eventtypelabel, EventType, nullptr);
    ControlFixSize(OwnerLabel);
    ControlFixSize(SharingPreferencesButton);
    // Sets the label from its right edge, ending 5 pixels before the edit: with the edit at 90 and
    // a label 60 wide it starts at 25. A longer translation therefore grows to the left and not
    // over the edit.
    OwnerLabel->SetLeft(OwnerEdit->Left() - 5 - OwnerLabel->Width());
    ControlFixSize(StartOnLabel);
    // Moves the date and time to the right of the label as measured: a label at 26 that is 50 wide
    // puts the panel at 81.
    OccursAtPanel->SetLeft(StartOnLabel->Left() + StartOnLabel->Width() + 5);
    ControlFixSize(StartsInLabel);
    OccursInPanel->SetLeft(StartsInLabel->Left() + StartsInLabel->Width() + 5);
    ControlsAlign(EventStartIn, EventStartInUnits, nullptr);
    // The alternative time stands right of its radio button's caption, whatever its length.
    ControlFixSize(ExceptionRadio2);
    // The larger of the two positions is taken, so a short caption leaves the row where it stands
    // and a long one pushes it to the right.
    ExceptionTime->SetLeft(
        std::max(ExceptionTime->Left(), ExceptionRadio2->Left() + ExceptionRadio2->Width() + 4));
    ExceptionTime->SetWidth(ExceptionTime->DurationLabel2->Left() +
                            ExceptionTime->DurationLabel2->Width() + 4);
    ControlControlAlign(EmailToCheckbox, EmailToCombo);
    ControlControlAlign(SMSToCheckbox, SMSToCombo);
    GuiAppearanceRichEditSetLabelText(
        SingleSharingIntro,
        alang_get("This event will appear embedded in the calendar of the users listed here as "
                  "long as you are in their address book. Checked users are able to edit this "
                  "event."));
    // The intro text wraps, so the height it needs is known only once the translated text is in
    // place.
    ResizeControlToMemo(SingleSharingPanel, SingleSharingIntro, 40);
    ControlsAlign(WeekLabel1, WeekEdit1, WeekUpDown, WeekLabel2, WeekCombo, nullptr);
    ControlsAlign(DayLabel1, DayEdit1, DayUpDown, DayLabel2, nullptr);
    ControlFixSize(EventDayCheck);
    ControlsAlign(YearRadio1, YearCombo1, YearEdit1, nullptr);
    ControlsAlign(YearRadio2, YearCombo2, YearCombo3, YearLabel1, YearCombo4, nullptr);
    ControlFixSize(ColorPanel);
    ControlsAlign(MonthRadio1, MonthEdit1, MonthUpDown1, MonthLabel1, MonthEdit2, MonthUpDown2,
                  MonthLabel2, nullptr);
    ControlsAlign(MonthRadio2, MonthCombo1, MonthCombo2, MonthLabel3, MonthEdit3, MonthUpDown3,
                  MonthLabel4, nullptr);
    ControlsAlign(RepeatStopCheck, RepeatStopDate, nullptr);
    ControlFixSize(EventDate);
    PanelFixWidth(StartsOnDatePanel, false);
    CreateDefaultColors();
    RealignAssociates(this);
    FixItemHeight(NotifyPriorUnits);
    VAlignControlList(NotifyPrior, NotifyPriorNum, NotifyPriorUnits, nullptr);
    // Comes last because it adds up the widths of the date panel and the time row, which the steps
    // above have just changed.
    FitStartRow();
}

void TCalendarEditEvent::FitStartRow() {
    // The time row is as wide as its controls; the window grows when the date and the row
    // need more than the page gives them (a long date format, a wide font).
    TControl* last = MainEventTime->DurationLabel2;
    // The last label marks the end of the row. DoAlignControls must have placed it before this is
    // measured.
    MainEventTime->SetWidth(last->Left() + last->Width() + 4);
    const int row = StartsOnDatePanel->Width() + MainEventTime->Left() + MainEventTime->Width();
    OccursAtPanel->SetWidth(row);
    // With a date panel of 190 and a time row 398 wide at 4, the row is 592; a panel starting at
    // 81 then needs 81 + 592 + 8 = 681. On a page 620 wide the window grows by 61. It is only ever
    // widened here, so a shorter text later does not shrink it.
    const int needed = OccursAtPanel->Left() + row + 8;
    if (needed > EventMiddlePanel->ClientWidth())
        SetWidth(Width() + needed - EventMiddlePanel->ClientWidth());
}

// ---------------------------------------------------------------------------------------------
// Time values with units

namespace {
// Seconds in a minute, an hour, a day and a week, in the order in which FillUnits adds the unit
// names; the combo's index picks the factor.
const int kUnitSeconds[4] = {60, 3600, 86400, 604800};
}

// Writes the unit names in the current language and leaves none selected. The caller has to choose
// one, since without a unit TimeValueUnitsParse takes the number as seconds.
void TCalendarEditEvent::FillUnits(TCustomComboBox* combo) {
    combo->Items()->Clear();
    for (const char* text : {"Minutes", "Hours", "Days", "Weeks"})
        combo->Items()->Add(alang_get(text));
    combo->SetItemIndex(-1);
}

// Picks the unit that gives a handy number: minutes below two hours, hours below two days, days
// below fourteen days, weeks from there on. Half a unit is added before dividing, which rounds to
// the nearest. Thus 5400 shows as 90 minutes, 7200 as 2 hours and 172800 as 2 days. The rounding
// loses detail: 9000 seconds shows as 3 hours and is read back as 10800.
void TCalendarEditEvent::TimeValueUnitsFill(int seconds, TCustomEdit* edit,
                                            TCustomComboBox* combo) {
    FillUnits(combo);
    // In 64 bits: the roundings below add to values up to the top of the 32-bit range.
    const int64_t s = seconds;
    int64_t shown = 0;
    if (s < 7200) {
        shown = (s + 30) / 60;
        combo->SetItemIndex(0);
    } else if (s >= 172800) {
        const int64_t days = (s + 43200) / 86400;
        if (days >= 14) {
            combo->SetItemIndex(3);
            // Whole weeks only, with the rest dropped: 14 days show as 2 weeks, and so do 20 days.
            shown = days / 7;
        } else {
            combo->SetItemIndex(2);
            shown = days;
        }
    } else {
        combo->SetItemIndex(1);
        shown = (s + 1800) / 3600;
    }
    ControlFixSize(combo);
    edit->SetText(AnsiString(std::to_string(shown)));
}

// Turns the number and its unit back into seconds: "2" with hours gives 7200. Text that is not a
// number counts as 0. The two texts tested first give 5 and 10 seconds whatever the unit says.
int TCalendarEditEvent::TimeValueUnitsParse(TCustomEdit* edit, TCustomComboBox* combo) {
    const AnsiString text = edit->Text();
    if (text == "==") return 5;
    if (text == "===") return 10;
    const int64_t n = StrToIntDef(text, 0);
    const int unit = combo->ItemIndex();
    // With no unit selected the index is -1, which must not reach the table; the number then
    // counts as seconds. The product is formed in 64 bits, where a large count of weeks still
    // fits.
    const int64_t factor = unit >= 0 && unit < 4 ? kUnitSeconds[unit] : 1;
    // Beyond the 32-bit seconds the value is held at the range's end.
    return static_cast<int>(std::clamp<int64_t>(n * factor, INT_MIN, INT_MAX));
}

// ---------------------------------------------------------------------------------------------
// The weekday rows and the main time

void TCalendarEditEvent::CreateDayPanelsDo() {
    // The rows are built once; later calls return here. SetEventDo calls this for an event limited
    // to certain weekdays, RepeatTypeComboChanged when "Daily" is first chosen.
    if (DayPanelsCreated) return;
    CreateDayPanels();
    DayPanelsSizeAdjust();
    EventDayCheckEnabled();
    // The rows were made after the form took on its colours and fonts, so they are given theirs
    // here.
    ApplyAppearance(DayPanel);
}

void TCalendarEditEvent::CreateDayPanels() {
    // While lang_do_change gives false nothing is built and DayPanelsCreated stays false, so even
    // after this call the rows may be missing.
    if (DayPanelsCreated || !lang_do_change()) return;
    DayPanelsCreated = true;
    const int row_height = GetLineHeight(Font()) + 14;
    // Rows aligned to the top stack in the order they are placed; each goes below the last.
    for (int i = 0; i < 7; i++) {
        IPanel* row = Panel(this, DayCheckboxPanel, "", alNone, 0);
        row->SetBounds(0, i * row_height, DayCheckboxPanel->Width(), row_height);
        row->SetAlign(alTop);
        DayRows[i] = row;
        IPanel* left = Panel(this, row, "", alLeft, 130);
        IPanel* right = Panel(this, row, "", alClient, 0);
        // Components with the same owner need different names, hence the weekday's index; the
        // panels and check boxes of the rows go without a name.
        const std::string name = "WeekDayEventTime" + std::to_string(i);
        auto* frame = Make<TEventTime>(this, right, name.c_str());
        frame->SetAlign(alTop);
        frame->Checkbox->SetCaption(alang_get("Alternative Time:"));
        frame->DoAlignControls();
        DayTimes[i] = frame;
        auto* check = Make<ICheckBox>(this, left, "");
        check->SetCaption(GuiTimeDayName(i));
        check->SetHeight(frame->Height());
        check->SetAlign(alClient);
        // Monday to Friday start out ticked (0 is Sunday), the same default SetEventDo uses for
        // events without weekday settings. The click handler is attached after this, so setting it
        // does not count as an edit.
        check->SetChecked(i >= 1 && i <= 5);
        check->OnClick = TNotifyEvent(this, &TCalendarEditEvent::DayCheckboxClick);
        DayChecks[i] = check;
    }
}

void TCalendarEditEvent::DayPanelsSizeAdjust() {
    if (!lang_do_change() || !DayPanelsCreated) return;
    const int row_height = GetLineHeight(Font()) + 12;
    for (int i = 0; i < 7; i++) {
        DayRows[i]->SetHeight(row_height);
        DayTimes[i]->DoAlignControls();
        DayTimes[i]->SetHeight(row_height);
        DayChecks[i]->SetCaption(GuiTimeDayName(i));
    }
    // DayPanel's height without the sub panel is the part above the rows; the seven rows and 5
    // pixels are added to it. From 60 and 4 with rows of 25 this gives 60 + 175 - 4 + 5 = 236, and
    // the anchored sub panel grows to 180. A second run gives 236 + 175 - 180 + 5 = 236 again, so
    // it can be repeated for each new font or language.
    DayPanel->SetHeight(DayPanel->Height() + 7 * row_height - DaySubPanel->Height() + 5);
}

// Lets the weekday rows follow the event's main time. A row that is ticked and has its own
// alternative time keeps it; the others are overwritten, so that ticking "Alternative Time" later
// starts from the main time.
void TCalendarEditEvent::DayPanelsTimeAdjust() {
    if (!DayPanelsCreated || !DayTimes[0]) return;
    for (int i = 0; i < 7; i++) {
        TEventTime* row = DayTimes[i];
        if (DayChecks[i]->Checked() && row->Checkbox->Checked()) continue;
        // Start, end and duration belong together and are set one after the other, so the row is
        // marked busy until the last of them is in.
        row->Busy = true;
        row->EventTimeStart->SetTime(MainEventTime->EventTimeStart->Time());
        row->EventTimeEnd->SetTime(MainEventTime->EventTimeEnd->Time());
        row->EventDuration->SetText(MainEventTime->EventDuration->Text());
        row->Busy = false;
    }
}

// The rows take input only while "Event only occurs on" is ticked and the editor may change the
// event. A day's time needs its own day ticked as well, since a day left out has no time to set.
void TCalendarEditEvent::EventDayCheckEnabled() {
    const bool only_on = EventDayCheck->Checked();
    if (!DayPanelsCreated || !DayTimes[0]) return;
    for (int i = 0; i < 7; i++) {
        DayChecks[i]->SetEnabled(only_on && !ReadOnly);
        DayTimes[i]->SetEnabled(only_on && !ReadOnly && DayChecks[i]->Checked());
        // Called after the row itself is switched, so that the controls inside it follow its new
        // state.
        DayTimes[i]->EnabledCheck();
    }
}

void TCalendarEditEvent::DayCheckboxClick(TObject*) {
    if (LoadingCount != 0) return;
    Changed = true;
    EventDayCheckEnabled();
    FrequencyLabelCheck();
}

// Runs whenever the main time changes and passes it on to the rows that follow it. Filling those
// rows can lead back here, and the flag ends such a round at once. LoadingCount is not tested,
// because SetEventDo calls this on purpose before loading ends.
void TCalendarEditEvent::MainEventTimeChange(TObject*) {
    if (main_time_changing) return;
    main_time_changing = true;
    Changed = true;
    FrequencyLabelCheck();
    DayPanelsTimeAdjust();
    // The exception time mirrors the main time until an alternative time is chosen; from then on
    // it holds the user's own value and must not be overwritten.
    if (!ExceptionRadio2->Checked()) {
        ExceptionTime->Busy = true;
        ExceptionTime->EventTimeStart->SetTime(MainEventTime->EventTimeStart->Time());
        ExceptionTime->EventTimeEnd->SetTime(MainEventTime->EventTimeEnd->Time());
        ExceptionTime->EventDuration->SetText(MainEventTime->EventDuration->Text());
        ExceptionTime->Busy = false;
    }
    main_time_changing = false;
}

// ---------------------------------------------------------------------------------------------
// The entry operations

void TCalendarEditEvent::NewEvent(TDateTime start, int duration, int days,
                                  const AnsiString& owner) {
    QM_TRACE();
    CalendarEvent event;
    // The structure is cleared first, so the fields not set below hold their empty values.
    CalendarEventStructClear(event);
    IsNewEvent = true;
    event.id.user = owner;
    event.x_event_start = DateTimeToTm(start);
    event.x_duration = duration;
    // Several days become one event repeated daily: -1 repeats without an end, and a number above
    // 1 gets an end below. 0 and 1 leave a single event.
    if (days == -1 || days > 1) {
        event.x_repeat_type = 1;
        event.x_repeat_interval = 86400;
    }
    if (days > 1) {
        // The last repeat is set one second before the midnight that follows the last day. A start
        // on 10 March at 14:00 with 3 days gives midnight of 13 March less a second, so the event
        // falls on the 10th, 11th and 12th. The start's time is cut off first, or it would shift
        // that limit. A result of 0 means no end, as SetEventDo reads it.
        const int32_t midnight = DateTimeToTm(std::floor(double(start)) + days);
        event.x_event_last_repeat_at = midnight > 0 ? midnight - 1 : 0;
    }
    if (Preferences) {
        // The defaults are written as the same pairs a stored event carries, so SetEventDo needs
        // no special case for new events. The preference counts minutes and the pair counts
        // seconds.
        if (Preferences->calendar_default_notify) event.pairs.SetInt("x_notify_when_occurs", 1);
        if (Preferences->calendar_default_notify_prior)
            event.pairs.SetInt("x_notify_prior",
                               Preferences->calendar_default_notify_prior_value * 60);
        if (Preferences->calendar_email_default) {
            AList<AnsiString>& list = Preferences->calendar_email_to_list;
            // The list is a reference into the preferences, so an address added here stays in
            // them. After this line the list has at least one entry for Item(0).
            if (!list.Contains(Preferences->upload_email)) list.Add(Preferences->upload_email);
            event.pairs.Set(AnsiString("p_email_to"), list.Item(0));
        }
        event.pairs.SetInt("x_color", Preferences->last_chosen_color);
    }
    // Must run before loading: SetEventDo reads start_date and end_date, which have not been set
    // here.
    CalendarEventCalculate(event);
    SetEventDo(event);
}

namespace {

// Whether this user may change the event of another user's calendar.
bool MayEditOthersEvent(const CalendarEvent& event) {
    const AnsiString me = Preferences ? Preferences->GetUserDom() : AnsiString();
    // Either of two grants is enough: the owner lets this user edit the whole calendar, or the
    // event's own list of writers names the user. An owner who is not among the contacts leaves
    // only the second.
    Contact* owner = ContactFind(event.id.user);
    if (owner && owner->GetCanEditTheirCalendar()) return true;
    return ShareListContains(event.pairs.Get("p_share_write_with"), me);
}

} // namespace

// Opens an existing event. An event without a user in its id is this user's own and can be edited;
// another user's needs a grant, or the editor becomes read-only. ReadOnly must be settled before
// SetEventDo runs, because loading uses it to enable or disable the controls.
void TCalendarEditEvent::SetEvent(CalendarEvent event) {
    QM_TRACE();
    if (!event.id.user.IsEmpty() && !MayEditOthersEvent(event)) {
        ReadOnly = true;
        SaveDisabled = true;
    }
    EnabledCheck();
    SetEventDo(event);
    DeleteButton->SetVisible(true);
    DeleteButton->SetCaption(alang_get(event.x_repeat_type == 0 ? "Delete" : "Delete >>"));
    // The caption depends on whether the event repeats, so the buttons are lined up again for its
    // new width.
    ControlsAlign(OKButton, CancelButton, DeleteButton, nullptr);
}

// Prepares the editor for moving one occurrence: the date becomes an exception, the alternative
// time is chosen and the page with the exceptions is shown. It has to follow SetEvent, because
// loading clears and refills the exception list.
void TCalendarEditEvent::SetAdjustDate(TDateTime date) {
    ExceptionDateAdd(date);
    // Counted up and down rather than set, so a load already under way would not be ended early.
    // While it is raised, choosing the radio button is not an edit by the user; the choice is
    // applied once by the call that follows.
    LoadingCount++;
    ExceptionRadio2->SetChecked(true);
    LoadingCount--;
    ExceptionRadioChanged();
    OptionsPageControl->SetActivePage(FrequencyTab2);
}

// ---------------------------------------------------------------------------------------------
// Loading

void TCalendarEditEvent::SetEventDo(CalendarEvent event) {
    QM_TRACE();
    // From here until it is set back to 0 near the end, handlers that test LoadingCount return
    // without marking the editor changed.
    LoadingCount = 1;
    MainEventTime->Busy = true;
    // The editor works on a copy of its own, and e refers to that member rather than to the
    // parameter, so the exceptions and the other fields are read from one place.
    EventCopy = CalendarEventCopy(event);
    const CalendarEvent& e = EventCopy;

    EventData->SetText(e.x_name);
    // A date the picker cannot hold raises an error. It is logged and the rest of the event still
    // loads, with the picker keeping the date it had.
    try {
        EventDate->SetDateTime(std::floor(double(e.start_date)));
    } catch (const EDateTimeError& error) {
        emsg("The editor cannot show the start %g: %s", double(e.start_date),
             error.Message.c_str());
    }
    MainEventTime->Checkbox->SetChecked(true);
    MainEventTime->EventTimeStart->SetTime(e.start_date);
    MainEventTime->EventTimeEnd->SetTime(e.end_date);

    StartsOnRadio->SetChecked(true);
    // Fills the "Starts in" side although "Starts on" is chosen, so that switching offers a
    // sensible value. The difference is taken in 64 bits, since two 32-bit times can lie further
    // apart than an int holds. Anything below 900 seconds, a past start included, is raised to 900
    // and shows as 15 minutes.
    const int64_t until = int64_t(e.x_event_start) - int64_t(timelib_time(nullptr));
    TimeValueUnitsFill(static_cast<int>(std::clamp<int64_t>(until, 900, INT_MAX)), EventStartIn,
                       EventStartInUnits);

    // A negative duration marks an event without a time of day: "At:" is cleared and the end is
    // set to the start. Otherwise the duration, kept in seconds, is shown from whole minutes.
    if (e.x_duration < 0) {
        MainEventTime->Checkbox->SetChecked(false);
        MainEventTime->EventDuration->SetText(TimeCaption(0));
        MainEventTime->EventTimeEnd->SetTime(MainEventTime->EventTimeStart->Time());
    } else {
        MainEventTime->EventDuration->SetText(TimeCaption(e.x_duration / 60));
    }
    MainEventTime->EnabledCheck();

    // The rule controls are first set from the start date, so that a kind of repeat chosen later
    // already fits it. Wednesday 16 December 2026 gives weekday 3, day 16 and month index 11. The
    // stored rule then overwrites those it uses.
    const TDateTime start_day = std::floor(double(e.start_date));
    int year = 0, month = 1, day = 1;
    DecodeDate(start_day, year, month, day);
    WeekCombo->SetItemIndex(Weekday(start_day));
    MonthEdit1->SetText(AnsiString(day));
    MonthUpDown1->SetPosition(day);
    YearEdit1->SetText(AnsiString(day));
    YearUpDown1->SetPosition(day);
    YearCombo1->SetItemIndex(month - 1);
    YearCombo4->SetItemIndex(month - 1);
    MonthRadio1->SetChecked(true);
    YearRadio1->SetChecked(true);

    try {
        // No last repeat is stored as a value below 1. The picker then offers a date two weeks
        // after the start, but stays disabled until the box is ticked.
        if (e.x_event_last_repeat_at < 1) {
            RepeatStopCheck->SetChecked(false);
            RepeatStopDate->SetDateTime(double(start_day) + 14);
        } else {
            RepeatStopCheck->SetChecked(true);
            RepeatStopDate->SetDateTime(std::floor(double(e.last_repeat_date)));
        }
    } catch (const EDateTimeError& error) {
        emsg("The editor cannot show the last repeat: %s", error.Message.c_str());
    }
    RepeatStopEnabledCheck();

    // "Once only" holds unless one of the branches below recognises the event's rule.
    RepeatTypeCombo->SetItemIndex(0);
    // Day type 9 with a number from 1 to 31 means a plain day of the month and goes with the first
    // radio button. Anything else is read as an order and a day type, the second radio button.
    const bool day_test =
        e.x_repeat_day_type == 9 && e.x_repeat_day_num >= 1 && e.x_repeat_day_num <= 31;
    bool weekday_section = false;
    if (e.x_repeat_type == 1) {
        // A daily rule is kept in seconds, and whole weeks of it are shown as weekly: 259200 is
        // every 3 days, while 1209600 is 14 days and so every 2 weeks.
        const int days = e.x_repeat_interval / 86400;
        if (days % 7 != 0) {
            RepeatTypeCombo->SetItemIndex(1);
            DayEdit1->SetText(AnsiString(days));
            DayUpDown->SetPosition(days);
            // One day with a mask of 1 or 2 is enough to turn on the weekday section; with all
            // masks 0 the event is plainly daily.
            for (int mask : e.x_alternative_day_mask)
                if (mask >= 1) weekday_section = true;
        } else {
            RepeatTypeCombo->SetItemIndex(2);
            // The text is taken from the arrows' position after it has been set, so the edit shows
            // what they hold within their range.
            WeekUpDown->SetPosition(days / 7);
            WeekEdit1->SetText(AnsiString(WeekUpDown->Position()));
        }
    } else if (e.x_repeat_type == 2 && e.x_repeat_every_month >= 1) {
        RepeatTypeCombo->SetItemIndex(3);
        // Both radio buttons of the panel have an edit for the interval, and both get it, so
        // switching between them keeps the number of months.
        for (TCustomEdit* edit :
             {static_cast<TCustomEdit*>(MonthEdit2), static_cast<TCustomEdit*>(MonthEdit3)})
            edit->SetText(AnsiString(e.x_repeat_every_month));
        MonthUpDown2->SetPosition(e.x_repeat_every_month);
        MonthUpDown3->SetPosition(e.x_repeat_every_month);
        if (day_test) {
            MonthRadio1->SetChecked(true);
            MonthEdit1->SetText(AnsiString(e.x_repeat_day_num));
            MonthUpDown1->SetPosition(e.x_repeat_day_num);
        } else {
            MonthRadio2->SetChecked(true);
            // The stored numbers are held to the lines the combos have, so an event with odd
            // values still selects something. The order is stored from 1 and the combo counts from
            // 0.
            MonthCombo2->SetItemIndex(std::clamp(e.x_repeat_day_type, 0, 9));
            MonthCombo1->SetItemIndex(std::clamp(e.x_repeat_day_num, 1, 5) - 1);
        }
    } else if (e.x_repeat_type == 2 && e.x_repeat_on_month >= 1) {
        RepeatTypeCombo->SetItemIndex(4);
        // Both month combos are set, again so that changing the radio button does not change the
        // month.
        YearCombo1->SetItemIndex(e.x_repeat_on_month - 1);
        YearCombo4->SetItemIndex(e.x_repeat_on_month - 1);
        if (day_test) {
            YearRadio1->SetChecked(true);
            YearEdit1->SetText(AnsiString(e.x_repeat_day_num));
            YearUpDown1->SetPosition(e.x_repeat_day_num);
        } else {
            YearRadio2->SetChecked(true);
            YearCombo3->SetItemIndex(std::clamp(e.x_repeat_day_type, 0, 9));
            YearCombo2->SetItemIndex(std::clamp(e.x_repeat_day_num, 1, 5) - 1);
        }
    }

    int masks[7];
    for (int i = 0; i < 7; i++)
        masks[i] = e.x_alternative_day_mask[i];
    // Without weekday settings Sunday and Saturday are marked as left out, so ticking "Event only
    // occurs on" starts from the working days. With them the rows are needed now, whatever the
    // user does later.
    if (!weekday_section) {
        masks[0] = 1;
        masks[6] = 1;
    } else {
        CreateDayPanelsDo();
    }
    for (int i = 0; i < 7; i++) {
        // The rows may not exist, as for an event that is not daily. If "Daily" is chosen later,
        // CreateDayPanels gives them the same Monday to Friday default.
        if (!DayPanelsCreated || !DayTimes[i]) continue;
        TEventTime* row = DayTimes[i];
        // A mask of 0 means the day at the main time, 1 a day left out, and 2 a day with its own
        // time. Both 0 and 2 therefore tick the day, and only 2 ticks the alternative time.
        DayChecks[i]->SetChecked(masks[i] != 1);
        row->Checkbox->SetChecked(masks[i] == 2);
        row->Busy = true;
        if (masks[i] == 2) {
            // The alternative start counts seconds from midnight and becomes a fraction of a day:
            // 32400 gives 0.375, which is 09:00. The end adds the duration in floating point,
            // where the sum cannot overflow.
            row->EventTimeStart->SetTime(e.x_alternative_day_time[i] / 86400.0);
            row->EventTimeEnd->SetTime(
                (double(e.x_alternative_day_time[i]) + e.x_alternative_day_duration[i]) / 86400.0);
        } else {
            row->EventTimeStart->SetTime(e.start_date);
            row->EventTimeEnd->SetTime(e.end_date);
        }
        row->Busy = false;
        // Called by hand once Busy is off: the start and end have been set above, but not the
        // row's duration.
        row->EventTimeEndChange(row);
    }
    EventDayCheck->SetChecked(weekday_section);
    EventDayCheckEnabled();
    RepeatTypeComboChanged();

    ExceptionList->Items()->Clear();
    for (int i = 0; i < e.x_repeat_exceptions.Count(); i++)
        ExceptionList->Items()->Add(CalendarExceptionListBoxText(EventCopy, i));

    LoadReminderRecipients();

    EventType->Items()->Clear();
    EventType->Items()->Add(alang_get("Scheduled"));
    EventType->Items()->Add(alang_get("Birthday"));
    // The position in the list is the stored type, 0 scheduled and 1 birthday; other values are
    // held to the nearer of the two.
    EventType->SetItemIndex(std::clamp(e.x_event_type, 0, 1));
    EventTypeChangeCheck();
    ControlFixSize(EventType);

    // Only "hide" and "busy" are told apart; a missing or other value counts as showing the
    // details.
    const AnsiString details = e.pairs.Get("p_share_details");
    (details == "hide"   ? ShareRadio3
     : details == "busy" ? ShareRadio2
                         : ShareRadio1)
        ->SetChecked(true);

    // The users, their index and the visible list describe the same people and are emptied
    // together before being filled again. Those who may only see the event are added first, then
    // those who may edit it.
    ShareUsers.Clear();
    share_index_.clear();
    ShareList->Items()->Clear();
    AddShareUsers(e.pairs.Get("p_share_with"), false);
    AddShareUsers(e.pairs.Get("p_share_write_with"), true);
    ShareSelectionChange();

    if (e.id.user.IsEmpty())
        OwnerPanel->SetVisible(false);
    else
        OwnerEdit->SetText(UserDisplayTextWithEmail(e.id.user));

    NotifyWhenOccurs->SetChecked(e.pairs.GetInt("x_notify_when_occurs") != 0);
    const int prior = e.pairs.GetInt("x_notify_prior");
    // The reminder time is stored in seconds, and a value below 1 means none. The box is then left
    // clear, but the number and unit still get the default from the preferences, ready for when
    // the user ticks it.
    if (prior < 1) {
        NotifyPrior->SetChecked(false);
        TimeValueUnitsFill(Preferences ? Preferences->calendar_default_notify_prior_value * 60 : 0,
                           NotifyPriorNum, NotifyPriorUnits);
    } else {
        TimeValueUnitsFill(prior, NotifyPriorNum, NotifyPriorUnits);
        NotifyPrior->SetChecked(true);
    }

    // The chooser is reached through a hook that may not be installed; the combo is then left
    // without a selection from here.
    if (ColorChooserCalls.set)
        ColorChooserCalls.set(ColorCombo, static_cast<TColor>(e.pairs.GetInt("x_color")),
                              CustomColor);
    DoColorPreview(true);
    ColorCombo->SetEnabled(!ReadOnly);
    ColorPanel->SetEnabled(!ReadOnly);

    // Called directly to copy the loaded time to the weekday rows and the exception time and to
    // write the summary. It needs the controls above to be filled already.
    MainEventTimeChange(MainEventTime);

    LoadedRepeatIndex = RepeatTypeCombo->ItemIndex();
    LoadingCount = 0;
    MainEventTime->Busy = false;
    ExceptionSelectionChanged();
    MySetFocus(EventData);
    EnabledCheck();
    // Taken from the control after loading, as the text EventDataChange goes back to when typing
    // exceeds the limit. Setting the limit only now lets a longer stored description load in full.
    description_ = EventData->Text();
    DescriptionLimit = kDescriptionTyping;
    // Comes after the calls above that set Changed themselves, such as EventTypeChangeCheck and
    // MainEventTimeChange; otherwise a freshly opened event would count as edited.
    Changed = false;
    VAlignControlList(NotifyPrior, NotifyPriorNum, NotifyPriorUnits, nullptr);
    VAlignControlList(StartOnLabel, OccursAtPanel, nullptr);
}

// Shows what the type allows: a birthday has a date but no time of day, no repeat settings and no
// "Starts in". Hiding the time row has an effect beyond its looks, since GetEventTimeFromForm and
// the summary take a hidden row as no time.
void TCalendarEditEvent::EventTypeChangeCheck() {
    Changed = true;
    const bool scheduled = EventType->ItemIndex() == 0;
    MainEventTime->SetVisible(scheduled);
    FrequencyTab->SetTabVisible(scheduled);
    RepeatTypeComboChanged();
    for (TControl* control :
         {static_cast<TControl*>(FrequencyLabel), static_cast<TControl*>(StartsOnRadio),
          static_cast<TControl*>(StartsInRadio), static_cast<TControl*>(StartsInLabel),
          static_cast<TControl*>(EventStartIn), static_cast<TControl*>(EventStartInUnits)})
        control->SetVisible(scheduled);
    // The "Starts in" button has just been hidden. Were it still chosen, the start would go on
    // being counted from the present moment instead of being read from the date.
    if (!scheduled) StartsOnRadio->SetChecked(true);
    RecursiveComponentInvalidateAndUpdate(OptionsPageControl);
}

void TCalendarEditEvent::EventTypeChange(TObject*) {
    Changed = true;
    EventTypeChangeCheck();
}

// ---------------------------------------------------------------------------------------------
// Repeat settings and the summary

void TCalendarEditEvent::RepeatTypeComboChanged() {
    // Brings the panels in line with the chosen kind of repeat. It does not touch Changed, so
    // loading and construction can call it too.
    const int i = RepeatTypeCombo->ItemIndex();
    // The first time "Daily" is chosen the weekday rows are built and given the main time, which
    // they missed because they did not exist when it was set.
    if (i == 1 && !DayPanelsCreated) {
        CreateDayPanelsDo();
        DayPanelsTimeAdjust();
    }
    // All four are hidden before one is shown, so two rule panels are not visible together while
    // switching.
    for (IPanel* panel : {DayPanel, WeekPanel, MonthPanel, YearPanel})
        panel->SetVisible(false);
    if (i == 1) DayPanel->SetVisible(true);
    if (i == 2) WeekPanel->SetVisible(true);
    if (i == 3) MonthPanel->SetVisible(true);
    if (i == 4) YearPanel->SetVisible(true);
    EventStopPanel->SetVisible(i > 0);
    ExceptionGroupBox->SetVisible(i > 0);
    // The advanced page holds the end and the exceptions of a repeat, so it needs a repeating
    // event, and a birthday does not offer it.
    FrequencyTab2->SetTabVisible(i > 0 && EventType->ItemIndex() != 1);
}

void TCalendarEditEvent::RepeatTypeComboChange(TObject*) {
    RepeatTypeComboChanged();
    // The panels need a page area 300 high. If it is 260 the window grows by 40; it is not made
    // smaller again for a shorter panel.
    const int short_by = 300 - OptionsPageControl->Height();
    if (short_by > 0) SetHeight(Height() + short_by);
    Changed = true;
    FrequencyLabelCheck();
}

void TCalendarEditEvent::FrequencyTabShow(TObject*) {
    RepeatTypeComboChanged();
}

// Shared by the counts, combos and radio buttons of the rules. While loading it does nothing, as
// SetEventDo has the summary written once at the end.
void TCalendarEditEvent::FrequencySettingChanged(TObject*) {
    if (LoadingCount != 0) return;
    Changed = true;
    FrequencyLabelCheck();
}

// Only the Changed mark depends on loading. The rows' enabled state and the summary follow the box
// in either case.
void TCalendarEditEvent::EventDayCheckClick(TObject*) {
    if (LoadingCount == 0) Changed = true;
    EventDayCheckEnabled();
    FrequencyLabelCheck();
}

// The date can be changed only when the end is switched on and the event is editable. Loading
// calls this too, after setting the box.
void TCalendarEditEvent::RepeatStopEnabledCheck() {
    RepeatStopDate->SetEnabled(RepeatStopCheck->Checked() && !ReadOnly);
}

void TCalendarEditEvent::RepeatStopCheckClick(TObject*) {
    RepeatStopEnabledCheck();
    FrequencyLabelCheck();
}

void TCalendarEditEvent::EventDateChange(TObject*) {
    // A weekly repeat falls on the weekday of its start, so the combo follows the date.
    // WeekComboChange does the reverse and moves the date to fit a chosen weekday.
    WeekCombo->SetItemIndex(Weekday(EventDate->Date()));
    FrequencyLabelCheck();
}

void TCalendarEditEvent::WeekComboChange(TObject*) {
    if (LoadingCount != 0) return;
    double d = std::floor(double(EventDate->Date()));
    const int w = WeekCombo->ItemIndex();
    // Goes back at most six days to the chosen weekday, then a week ahead if that lies before
    // today. From Wednesday 16 December 2026, choosing Monday gives the 14th; if today is the
    // 16th, that has passed and it becomes the 21st. Only one week is added, so a start far in the
    // past stays in the past.
    for (int step = 0; step < 6 && Weekday(d) != w; step++)
        d -= 1;
    if (d < std::floor(double(Date()))) d += 7;
    LoadingCount = 1;
    try {
        // LoadingCount is raised around this so that handlers testing it do not take the new date
        // for an edit. A date the picker refuses leaves the old one in place.
        EventDate->SetDate(d);
    } catch (const EDateTimeError&) {
    }
    LoadingCount = 0;
    FrequencyLabelCheck();
}

void TCalendarEditEvent::FrequencyLabelClick(TObject*) {
    OptionsPageControl->SetActivePage(FrequencyTab);
}

// Writes the two summary lines from the controls and not from the stored event, so they show edits
// not yet saved. The rule is put together first and stays empty for "Once only"; the start and its
// distance from now follow.
void TCalendarEditEvent::FrequencyLabelCheck() {
    AnsiString rule;
    const int type = RepeatTypeCombo->ItemIndex();
    if (type == 1) {
        const int n = CountIn(DayEdit1);
        // A count of 1 or less reads as "Daily", 3 as "Every 3 days".
        rule = n <= 1 ? alang_get("Daily") : alang_getf("Every %d days", n);
        if (EventDayCheck->Checked()) {
            rule = rule + " (";
            // The check boxes are tested for null because the weekday rows may not have been built
            // yet.
            for (int i = 0; i < 7; i++)
                if (DayChecks[i] && DayChecks[i]->Checked()) rule = rule + GuiTimeDayName(i) + " ";
            rule = rule + alang_get("only") + ")";
        }
    } else if (type == 2) {
        const int n = CountIn(WeekEdit1);
        const AnsiString day = GuiTimeDayName(WeekCombo->ItemIndex());
        rule = n <= 1 ? alang_getf("Weekly on %s", day.c_str())
                      : alang_getf("Every %d weeks on %s", n, day.c_str());
    } else if (type == 3) {
        if (MonthRadio1->Checked())
            rule = alang_getf("On day %d", CountIn(MonthEdit1));
        else
            rule = alang_get("On the") + " " + MonthCombo1->Text() + " " + MonthCombo2->Text();
        // Each radio button has its own interval edit, so the number has to come from the one that
        // is in force.
        const int m = CountIn(MonthRadio1->Checked() ? MonthEdit2 : MonthEdit3);
        rule = rule + " " +
               (m == 1 ? alang_get("of every month") : alang_getf("of every %d months", m));
    } else if (type == 4) {
        rule = alang_get("Yearly");
        if (YearRadio1->Checked())
            rule =
                rule + " " + alang_get("on") + " " + YearCombo1->Text() + " " + YearEdit1->Text();
        else
            rule = rule + " " + alang_get("on the") + " " + YearCombo2->Text() + " " +
                   YearCombo3->Text() + " " + alang_get("of") + " " + YearCombo4->Text();
    }
    if (type > 0 && RepeatStopCheck->Checked())
        rule = rule + " " + alang_get("until") + " " + DateFormatLong(RepeatStopDate->Date());

    // "Starts in" always gives a time of day; "Starts on" does only with "At:" ticked and the row
    // shown. GetEventTimeFromForm makes the same test, and the two must stay alike, or the text
    // would name a time the start does not have.
    const bool has_time = !StartsOnRadio->Checked() ||
                          (MainEventTime->Checkbox->Checked() && MainEventTime->Visible());
    const TDateTime t = GetEventTimeFromForm();
    const AnsiString date_text = ShortDateFormatWithWeekDay(t);
    const AnsiString time_text = TimeNoSeconds(t);
    const int64_t s = DateTimeToTm(t);
    int64_t now = timelib_time(nullptr);
    // A start without a time is midnight of its day. It is compared with the midnight of today, so
    // an event of today gives a difference of 0 and reads "(today)" instead of some hours ago.
    if (!has_time) now = StartOfDay(static_cast<int32_t>(now));
    const int64_t diff = s - now;
    // The lower end is -INT_MAX and not INT_MIN, because the value is negated below for the "ago"
    // text and INT_MIN has no positive counterpart.
    const int diff32 = static_cast<int>(std::clamp<int64_t>(diff, -INT_MAX, INT_MAX));

    FrequencyLabel2->SetCaption(rule.IsEmpty() ? alang_get("Does not repeat") : rule);
    // At 10:00, a start at 09:00 the same day gives -3600 and an "ago" text, while one at 10:00
    // gives 0 and still takes the "in" form, because it has a time. Only a start without one can
    // read "(today)".
    AnsiString start = has_time ? alang_getf("At %s on %s", time_text.c_str(), date_text.c_str())
                                : alang_getf("On %s", date_text.c_str());
    if (diff < 0)
        start = start + alang_getf(" (%s ago)", TimeCaptionApprox(-diff32).c_str());
    else if (has_time || diff != 0)
        start = start + alang_getf(" (in %s)", TimeCaptionApprox(diff32).c_str());
    else
        start = start + alang_get(" (today)");
    FrequencyLabel->SetCaption(rule.IsEmpty() ? start
                                              : start + ". " + alang_get("Repeats: ") + rule);
}

// Works out the start as the controls now describe it. For "Starts on" it is the whole day of the
// picker plus the time as a fraction of a day, noon being 0.5; without a time it is midnight.
TDateTime TCalendarEditEvent::GetEventTimeFromForm() {
    const bool has_time = !StartsOnRadio->Checked() ||
                          (MainEventTime->Checkbox->Checked() && MainEventTime->Visible());
    if (StartsOnRadio->Checked()) {
        double result = std::floor(double(EventDate->Date()));
        if (has_time) result += double(MainEventTime->EventTimeStart->Time());
        return result;
    }
    // "Starts in" counts from the present moment at each call, so two calls at different times
    // give different starts. The sum is made in 64 bits and then held to 1 up to the largest
    // 32-bit time.
    const int64_t at =
        int64_t(timelib_time(nullptr)) + TimeValueUnitsParse(EventStartIn, EventStartInUnits);
    return TmToDateTime(static_cast<int32_t>(std::clamp<int64_t>(at, 1, INT_MAX)));
}

// ---------------------------------------------------------------------------------------------
// Enabled states

void TCalendarEditEvent::EditChanged(TObject*) {
    // While loading, the reminder and "Starts in" controls are being filled by SetEventDo, which
    // is not an edit.
    if (LoadingCount != 0) return;
    Changed = true;
    FrequencyLabelCheck();
}

void TCalendarEditEvent::EventDataChange(TObject* sender) {
    // Putting the old text back changes the control and runs this handler again; the flag makes
    // that inner call return at once.
    if (description_putting_back_) return;
    const AnsiString text = EventData->Text();
    // Typing that takes the text past the limit is undone; shortening is always taken.
    if (DescriptionLimit > 0 && text.Length() > DescriptionLimit &&
        text.Length() > description_.Length()) {
        description_putting_back_ = true;
        EventData->SetText(description_);
        description_putting_back_ = false;
        return;
    }
    // The accepted text becomes the one to go back to. With a limit of 100, a loaded text of 120
    // may be cut to 110, which is then kept here, but 111 would be undone because it is both over
    // the limit and longer than before.
    description_ = text;
    EditChanged(sender);
}

// ---------------------------------------------------------------------------------------------
// The model's entries

TCalendarEditEvent* EventEditorFind(const EventID& id) {
    for (int i = 0; i < open_editors.Count(); i++) {
        TCalendarEditEvent* editor = open_editors.Item(i);
        // An editor that has been closed stays in the list until it is deleted, so it is passed
        // over, as are hidden ones. The id compared is that of the editor's own copy of the event.
        if (!editor->Closed && editor->Visible() && editor->EventCopy.id == id) return editor;
    }
    return nullptr;
}

// Fills in the hooks through which the calendar model reaches this window without knowing its
// class. It has to run before the model calls them.
void EventEditorStart() {
    CalendarWindowHooks& w = CalendarWindowCalls;
    w.editor_create = [] { return static_cast<TIForm*>(new TCalendarEditEvent(Application)); };
    w.is_editor = [](TCustomForm* form) {
        return dynamic_cast<TCalendarEditEvent*>(form) != nullptr;
    };
    w.editor_new = [](TDateTime start, int duration, int days, const AnsiString& owner) {
        // The application owns the editor, so no pointer has to be kept here; the window deletes
        // itself after it is closed.
        auto* editor = new TCalendarEditEvent(Application);
        // The event is loaded before the window opens, so it appears with its controls already
        // filled.
        editor->NewEvent(start, duration, days, owner);
        OpenWindow(editor);
    };
    w.editor_bring_forward = [](const EventID& id, TDateTime edit_date) {
        TCalendarEditEvent* editor = EventEditorFind(id);
        // False tells the caller that no open editor shows this event. An editor that is found
        // keeps its contents; it only gets the new edit date and comes to the front.
        if (!editor) return false;
        editor->SetEditDate(edit_date);
        OpenWindow(editor);
        return true;
    };
    w.editor_open = [](const CalendarEvent& event, TDateTime edit_date, bool adjust) {
        auto* editor = new TCalendarEditEvent(Application);
        // A copy is handed over, so edits in the window do not reach the caller's event.
        editor->SetEvent(CalendarEventCopy(event));
        editor->SetEditDate(edit_date);
        // Comes after SetEvent, which would clear the exception added for this date.
        if (adjust) editor->SetAdjustDate(edit_date);
        OpenWindow(editor);
    };
}
