// The event editor (TCalendarEditEvent): one calendar event in a window of its own, on five
// pages ("Event", "Frequency", "Frequency - Advanced", "Email", "Sharing") over the Save,
// Cancel and Delete buttons and a status bar.
//
// The window holds a working copy of the event (EventCopy) and never changes the calendar
// model's list itself. The model opens it through CalendarWindowCalls, which
// EventEditorStart fills: a new event (NewEvent), or a stored one (SetEvent, SetEditDate and,
// to adjust one occurrence, SetAdjustDate). There is at most one editor per event: a second
// request for an event whose editor is open only gives that editor the date and brings it to
// the front; an editor that has closed is never found again, though it is freed only on the
// next pass of the call-soon queue. Editors are not translated again after a language
// change: an open editor keeps its texts until it closes.
//
// Controls that the window fills itself raise LoadingCount first; change handlers that count
// as the user's edits do nothing while it is above 0, and otherwise set Changed.
//
// Another user's event opens view-only (ReadOnly, SaveDisabled) unless this user may edit
// it: the owner lets this user edit their calendar, or this user's own address is one of the
// addresses of the event's "p_share_write_with" (letter case ignored; an address that merely
// contains this user's gives no right, and an empty own address never does).
//
// User-interface thread only.
#pragma once

#include "calendar/model/event.h"
#include "calendar/window/eventtime.h"
#include "controls/ibutton.h"
#include "controls/icheckbox.h"
#include "controls/icombobox.h"
#include "controls/iedit.h"
#include "controls/iform.h"
#include "controls/ilistbox.h"
#include "controls/ilistview.h"
#include "controls/ipanel.h"
#include "controls/istatusbar.h"
#include "controls/dpicture.h"
#include "controls/zrichedit.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/datetimepicker.h"

#include "runtime/alist.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

// One user a single event is shared with: the display name (may be empty), the address (the
// key: no two entries of a share list have the same address, compared exactly) and whether
// the user may edit the event.
struct ShareWithUser {
    AnsiString name;
    AnsiString email;
    bool can_edit = false;
};

// What the editor asks of the preferences window above it, filled by the program's wiring;
// unset, "Entire calendar sharing preferences" does nothing.
struct EventEditorHooks {
    void (*show_calendar_page)() = nullptr;
};
extern EventEditorHooks EventEditorCalls;

class TCalendarEditEvent : public TIForm {
  public:
    explicit TCalendarEditEvent(TComponent* owner);
    ~TCalendarEditEvent() override;

    void DoLang(bool) override;

    // --- entry operations ---------------------------------------------------------------------
    // A new event of the owner ("" the own calendar) at the local start, of the duration in
    // seconds; days -1 repeats daily without end, days above 1 repeats daily on that many days.
    void NewEvent(TDateTime start, int duration, int days, const AnsiString& owner);
    // A stored event: view-only when this user may not edit it; shows the Delete button.
    void SetEvent(CalendarEvent event);
    void SetEditDate(TDateTime date) { EditDate = date; }
    // Adds an alternative-time exception for the date and shows the "Frequency - Advanced" page.
    void SetAdjustDate(TDateTime date);

    // --- controls -------------------------------------------------------------------------------
    IPageControl* OptionsPageControl;
    IPanel* Panel1;
    IButton* OKButton;
    IButton* CancelButton;
    IButton* DeleteButton;
    IStatusBar* Status;

    ITabSheet* EventPage;
    IPanel* EventTopPanel;
    ILabel* eventtypelabel;
    IComboBox* EventType;
    IPanel* OwnerPanel;
    ILabel* OwnerLabel;
    IEdit* OwnerEdit;
    IPanel* EventMiddlePanel;
    IRadioButton* StartsOnRadio;
    ILabel* StartOnLabel;
    IPanel* OccursAtPanel;
    IPanel* StartsOnDatePanel;
    TDateTimePicker* EventDate;
    IPanel* Panel4;
    TEventTime* MainEventTime;
    IRadioButton* StartsInRadio;
    ILabel* StartsInLabel;
    IPanel* OccursInPanel;
    IEdit* EventStartIn;
    IComboBox* EventStartInUnits;
    ILabel* FrequencyLabel;
    IPanel* Panel6;
    IPanel* Panel7;
    ILabel* Label6;
    IMemo* EventData;
    IPanel* IPanel4;
    IPanel* IPanel2;
    ICheckBox* NotifyWhenOccurs;
    ICheckBox* NotifyPrior;
    IEdit* NotifyPriorNum;
    IComboBox* NotifyPriorUnits;
    IGroupBox* ColorPanelBox;
    IComboBox* ColorCombo;
    IButton* ColorPanel;

    ITabSheet* FrequencyTab;
    IPanel* RepeatMainPanel;
    IPanel* Panel5;
    IComboBox* RepeatTypeCombo;
    ILabel* FrequencyLabel2;
    IPanel* WeekPanel;
    ILabel* WeekLabel1;
    IEdit* WeekEdit1;
    TUpDown* WeekUpDown;
    ILabel* WeekLabel2;
    IComboBox* WeekCombo;
    IPanel* DayPanel;
    ILabel* DayLabel1;
    IEdit* DayEdit1;
    TUpDown* DayUpDown;
    ILabel* DayLabel2;
    ICheckBox* EventDayCheck;
    IPanel* DaySubPanel;
    IPanel* DayCheckboxPanel;
    IPanel* YearPanel;
    IRadioButton* YearRadio1;
    IComboBox* YearCombo1;
    IEdit* YearEdit1;
    TUpDown* YearUpDown1;
    IRadioButton* YearRadio2;
    IComboBox* YearCombo2;
    IComboBox* YearCombo3;
    ILabel* YearLabel1;
    IComboBox* YearCombo4;
    IPanel* MonthPanel;
    IRadioButton* MonthRadio1;
    IEdit* MonthEdit1;
    TUpDown* MonthUpDown1;
    ILabel* MonthLabel1;
    IEdit* MonthEdit2;
    TUpDown* MonthUpDown2;
    ILabel* MonthLabel2;
    IRadioButton* MonthRadio2;
    IComboBox* MonthCombo1;
    IComboBox* MonthCombo2;
    ILabel* MonthLabel3;
    IEdit* MonthEdit3;
    TUpDown* MonthUpDown3;
    ILabel* MonthLabel4;

    ITabSheet* FrequencyTab2;
    IPanel* EventStopPanel;
    ICheckBox* RepeatStopCheck;
    TDateTimePicker* RepeatStopDate;
    IGroupBox* ExceptionGroupBox;
    IPanel* Panel2;
    IButton* AddExceptionButton;
    IButton* DeleteExceptionButton;
    TDateTimePicker* ExceptionDatePicker;
    IListBox* ExceptionList;
    IPanel* BottomExceptionPanel;
    IRadioButton* ExceptionRadio1;
    IRadioButton* ExceptionRadio2;
    TEventTime* ExceptionTime;

    ITabSheet* EmailTab;
    ICheckBox* EmailToCheckbox;
    IComboBox* EmailToCombo;
    IComboBox* EmailPriorCombo;
    ILabel* EmailPriorLabel;
    ICheckBox* SMSToCheckbox;
    IComboBox* SMSToCombo;
    IComboBox* SMSPriorCombo;
    ILabel* SMSPriorLabel;
    IStaticText* SMSInfo;

    ITabSheet* SharingTab;
    IPanel* IPanel1;
    ILabel* ILabel1;
    IGroupBox* IGroupBox1;
    IPanel* SingleSharingPanel;
    ZRichEdit* SingleSharingIntro;
    IPanel* IPanel3;
    IButton* ShareAddButton;
    IButton* ShareRemoveButton;
    IListView* ShareList;
    IGroupBox* IGroupBox2;
    ILabel* ILabel3;
    IButton* SharingPreferencesButton;
    IRadioButton* ShareRadio1;
    IRadioButton* ShareRadio2;
    IRadioButton* ShareRadio3;

    // --- state ----------------------------------------------------------------------------------
  private:
    // The record's pairs may raise from their destructor, which a window's may not: the
    // working copy is held apart and freed by the destructor.
    std::unique_ptr<CalendarEvent> event_copy_ = std::make_unique<CalendarEvent>();

  public:
    CalendarEvent& EventCopy = *event_copy_;
    // Typing stops at this many characters; a longer description that was loaded stays whole.
    static constexpr int kDescriptionTyping = 500;
    int DescriptionLimit = 0;
    TDateTime EditDate = 0;
    bool Changed = false;
    bool IsNewEvent = false;
    bool ReadOnly = false;
    bool SaveDisabled = false;
    uint8_t LoadingCount = 0;
    TColor CustomColor = 0;
    // The private tinted picture the colour button shows (empty while it shows a cached one).
    DPictureRef ColorPreview;
    // The users this event is shared with, in the order of adding (a removal moves the last
    // entry into the removed place); each row of ShareList carries its entry's index.
    AList<ShareWithUser> ShareUsers;
    ICheckBox* DayChecks[7] = {};
    TEventTime* DayTimes[7] = {};
    IPanel* DayRows[7] = {};
    bool DayPanelsCreated = false;
    // The repeat row the event was loaded with (-1 before loading).
    int LoadedRepeatIndex = -1;
    // Set when the window has closed: it waits for its deletion and edits no event any more.
    bool Closed = false;

    // --- time values with units ----------------------------------------------------------------
    // The four units "Minutes", "Hours", "Days", "Weeks" (60, 3600, 86400, 604800 seconds).
    static void FillUnits(TCustomComboBox* combo);
    // Shows the seconds as a number of the largest fitting unit, rounded as the user reads
    // it: minutes below 2 hours, hours below 2 days, days below 13.5 days, then whole weeks.
    static void TimeValueUnitsFill(int seconds, TCustomEdit* edit, TCustomComboBox* combo);
    // The number times the unit's seconds; "==" 5 and "===" 10 whatever the unit; a text
    // that is not a whole number counts 0; no unit chosen counts seconds. A product beyond
    // the 32-bit range is held at its end.
    static int TimeValueUnitsParse(TCustomEdit* edit, TCustomComboBox* combo);

    // --- the weekday rows and the main time -----------------------------------------------------
    void CreateDayPanelsDo();
    void CreateDayPanels();
    void DayPanelsSizeAdjust();
    void DayPanelsTimeAdjust();
    void EventDayCheckEnabled();
    void DayCheckboxClick(TObject* sender);
    void MainEventTimeChange(TObject* sender);
    void ExceptionTimeChange(TObject* sender);

    // --- loading --------------------------------------------------------------------------------
    void SetEventDo(CalendarEvent event);
    void EventTypeChangeCheck();
    void EventTypeChange(TObject* sender);

    // --- repeat settings and the summary --------------------------------------------------------
    void AddComboOptions();
    void RepeatTypeComboChanged();
    void RepeatTypeComboChange(TObject* sender);
    void FrequencyTabShow(TObject* sender);
    void FrequencySettingChanged(TObject* sender);
    void EventDayCheckClick(TObject* sender);
    void RepeatStopEnabledCheck();
    void RepeatStopCheckClick(TObject* sender);
    void EventDateChange(TObject* sender);
    void WeekComboChange(TObject* sender);
    void FrequencyLabelClick(TObject* sender);
    void FrequencyLabelCheck();
    TDateTime GetEventTimeFromForm();

    void DisplayLabelsCheck();

    // --- exceptions -----------------------------------------------------------------------------
    // Every change goes to the working copy's four exception lists at once, ExceptionList in
    // step with them line for line. Adding, removing and changing the time of exceptions are
    // the user's edits (Changed); showing a selection is not.
    void AddExceptionButtonClick(TObject* sender);
    void ExceptionDatePickerChange(TObject* sender);
    void ExceptionDatePickerDone();
    void ExceptionDatePickerDone2(TObject* sender);
    // Adds the date as a cancelled occurrence, or selects its line when it is listed already.
    void ExceptionDateAdd(TDateTime date);
    void SetSelectedExceptionItem(int index);
    void DeleteExceptionButtonClick(TObject* sender);
    void ExceptionListClick(TObject* sender);
    // Shows the state of the selected exceptions in the radio buttons and ExceptionTime.
    void ExceptionSelectionChanged();
    void ExceptionRadio1Click(TObject* sender);
    // Applies the radio choice and ExceptionTime's times to the selected exceptions; an end
    // before the start stores a duration of 0, as the main time does.
    void ExceptionRadioChanged();

    // --- reminders, colours and enabled states --------------------------------------------------
    void EnabledCheck();
    void StartRadioCheck();
    void EditChanged(TObject* sender);
    void EventDataChange(TObject* sender);
    void StartRadioClick(TObject* sender);
    void StartOnLabelClick(TObject* sender);
    void StartsInLabelClick(TObject* sender);
    void NotifyPriorClick(TObject* sender);
    // Fills the e-mail and text message reminder controls from the event and the recent
    // recipients (loading).
    void LoadReminderRecipients();
    void EmailToEnabledCheck();
    void EmailToCheckboxClick(TObject* sender);
    // A change of the reminder recipients or the entire-calendar sharing: the tab captions
    // follow, and it is the user's edit.
    void ComponentValueChanged(TObject* sender);
    void CreateDefaultColors();
    void ColorComboDrawItem(TWinControl* control, int index, const TRect& rect,
                            TOwnerDrawState state);
    void DoColorPreview(bool loading);
    void ColorComboChange(TObject* sender);
    void ColorPanelClick(TObject* sender);

    // --- sharing with contacts ------------------------------------------------------------------
    // Adds an entry and its row, or selects the row of the entry with that address (which
    // keeps its name and right); either way the user's edit.
    void AddShareUser(const AnsiString& name, const AnsiString& email, bool can_edit,
                      bool select);
    // Adds every address of a stored share text, read whole.
    void AddShareUsers(const AnsiString& text, bool can_edit);
    // The stored text of the entries with that right: "Name <address>" items joined by ", ",
    // a name holding a comma in double quotes (its own quotes removed).
    AnsiString GetShareUsers(bool can_edit) const;
    void ShareAddButtonMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x,
                                 int y);
    void AddShareContact(TObject* sender);
    // "Add contacts to address book": the preferences window on its address book page.
    void AddressBookClick(TObject* sender);
    void ShareRemoveButtonClick(TObject* sender);
    void ContactCheckboxClick(int column, int row);
    void GetContactCheckState(int row, int column, bool& checked, bool& enabled);
    void ShareListCompare(TObject* sender, TListItem* item1, TListItem* item2, int data,
                          int& compare);
    void ShareSelectionChange();
    void ShareListChange(TObject* sender, TListItem* item, TItemChange change);
    void SharingPreferencesButtonClick(TObject* sender);
    void SingleSharingPanelResize(TObject* sender);

    // --- saving and commands --------------------------------------------------------------------
    // Writes the controls back into the working copy and hands a copy to the calendar model,
    // which stores it, writes the calendar file and queues it for the server; with close the
    // window then closes. False, with the window open and the user's edits kept, when nothing
    // was stored: no description, a date beyond the calendar's range, a declined warning, or
    // a calendar file that could not be written (the model shows why).
    bool Save(bool close);
    void OKButtonClick(TObject* sender);
    void CancelButtonClick(TObject* sender);
    // Closes without storing.
    void Cancel();
    // Closes through the window registry, which asks the close question first.
    void CloseNow();
    void DeleteButtonClick(TObject* sender);
    // A repeating event offers its three scopes in the shared pop-up menu; a single one goes
    // to the model's own confirmation at once.
    void Delete();
    void DeleteScope(int scope);
    void PopupDeleteEventThis(TObject* sender);
    void PopupDeleteEventFuture(TObject* sender);
    void PopupDeleteEvent(TObject* sender);
    // Unsaved changes are asked about: "Save Changes" closes only once the event is stored,
    // "Discard Changes" closes, "Cancel Close" (or any other way out) keeps the window.
    void FormCloseQuery(TObject* sender, bool& can_close);

    // --- form events ----------------------------------------------------------------------------
    void FormCreate();
    void FormClose(TObject* sender, TCloseAction& action);
    void FormDestroy();

  protected:
    void CreateParams(TCreateParams& params) override;

  private:
    void FitStartRow();
    void BuildControls();
    void BuildEventPage();
    void BuildFrequencyPage();
    void BuildAdvancedPage();
    void BuildEmailPage();
    void BuildSharingPage();
    AnsiString description_;
    bool description_putting_back_ = false;
    // Above 0 while a stored share text is read into the list.
    int shares_adding_ = 0;
    // The index in ShareUsers of each listed address, so that reading a stored text of n
    // addresses looks each one up instead of walking the list (n*n/2 compares).
    std::unordered_map<std::string, int> share_index_;
};

// The editor whose working copy is the event (open and not closed), or null.
TCalendarEditEvent* EventEditorFind(const EventID& id);
// Fills the event editor's entries of CalendarWindowCalls; called once at start-up.
void EventEditorStart();
