// The calendar window (TCalendarDay): the user's calendar, and the calendars of the contacts
// the user chose to see, in a day, week, month or year view over a grid, with the heading strip
// (date picker, month and year combos, arrow buttons), the tool bar, the menus and the sync
// status strip at the bottom.
//
// There is one window per process, made by the calendar model on first use
// (QuillmateFindCalendarDayWindow, through CalendarWindowCalls, which CalendarWindowStart
// fills in). Closing hides it and stores its view in the preferences; the window registry may
// delete it once every window has closed, and the model makes it again on next use, so the
// window is built to be deleted whenever it is closed: every timer and call-soon step it
// queued is cancelled in its destructor, and its status strip leaves the sync status display.
//
// Views (the values of calendar_mode): 1 day, 2 week, 3 month, 4 year; a stored mode of another
// value opens the week view. The arrow buttons step the view from SelectedDate; a right-button
// release on one moves the first shown day instead. The grids are sized to their panel (SizeAdjust)
// after every switch and resize. Dates that the date picker cannot show (before 1601, after 9999)
// are refused: the view stays where it was.
//
// User-interface thread only.
#pragma once

#include "calendar/model/event.h"
#include "calendar/window/calendarviews.h"
#include "calendar/window/eventlist.h"
#include "calendar/window/eventpanel.h"
#include "controls/ibutton.h"
#include "controls/icombobox.h"
#include "controls/iedit.h"
#include "controls/iform.h"
#include "controls/igriddraw.h"
#include "controls/ilistview.h"
#include "controls/ipanel.h"
#include "controls/istatusbar.h"
#include "controls/istringgrid.h"
#include "platform/vcl/datetimepicker.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/hints.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/splitter.h"
#include "runtime/alist.h"
#include "sync/syncstatuswindow.h"

#include <memory>
#include <unordered_map>
#include <vector>

// One occurrence shown in a day column: the stored event's identity and title, the start,
// duration and time texts of its occurrence on that date (CalendarEventOccurrenceTimes), its
// panel and where the layout placed it. Nothing in it points into the store, which may change
// before the column is filled again.
struct DayEntry {
    EventID id;
    AnsiString x_name;
    TDateTime start_date = 0;
    int32_t x_duration = 0;
    int32_t occurrence_end = 0;
    AnsiString time_text;
    AnsiString short_time_text;
    EventPanel* panel = nullptr;
    int panel_left = 0;
    int panel_top = 0;
    int panel_width = 0;
    int panel_height = 0;
    // 0 the whole column width, 1 the left half, 2 the right half.
    int panel_half = 0;
};

class TCalendarDay : public TIForm {
  public:
    explicit TCalendarDay(TComponent* owner);
    ~TCalendarDay() override;

    void DoLang(bool) override;

    // --- controls (published) -------------------------------------------------------------
    IPanel* TopPanel;
    IPanel* TopPanel1;
    IButton* NewButton;
    IButton* TodayButton;
    IButton* PreferencesButton;
    IPanel* IPanel2;
    IPanel* Panel7;
    IPanel* TopPanel2;
    IButton* ListButton;
    IButton* DayButton;
    IButton* WeekButton;
    IButton* MonthButton;
    IButton* YearButton;
    IPanel* TopPanel3;
    IEdit* FindText2;
    IButton* FindButton;
    ILabel* FindLabel;
    IPanel* EventListPanel;
    IListView* EventList;
    TSplitter* TopSplitter;
    IPanel* DayWeekPanel;
    IPanel* HeadingPanel2;
    IPanel* HeadingPanel;
    TDateTimePicker* HeadingDate;
    IButton* LeftButtonSmall;
    IButton* LeftButtonBig;
    IButton* RightButtonSmall;
    IButton* RightButtonBig;
    IComboBox* MonthCombo;
    IComboBox* YearCombo;
    IPanel* GridMainPanel;
    IPanel* LeftPanel;
    IStringGrid* TopLeftGrid;
    IStringGrid* LeftGrid;
    IPanel* Panel4;
    IStringGrid* TopGrid;
    IStringGrid* MainGrid;
    IPanel* SamplePanel;
    IPanel* BottomPanel;
    IPanel* StatusPanel2;
    IPanel* BottomSpacerPanel;
    IPanel* StatusPanel;
    TPaintBox* StatusPaintBox;
    IStaticText* StatusStaticText;
    IButton* StatusButton;
    IStatusBar* Status;
    TMainMenu* MainMenu1;
    TMenuItem* FileMenu;
    TMenuItem* NewEventMenu;
    TMenuItem* Print1;
    TMenuItem* ImportMenu;
    TMenuItem* ExportMenu;
    TMenuItem* Exit1;
    TMenuItem* ViewMenu;
    TMenuItem* ViewPreferencesMenu;
    TMenuItem* HelpMenu;
    TMenuItem* Contents1;
    TMenuItem* About1;

    // --- state ------------------------------------------------------------------------------
    EventID OverEventID;
    int OverCount = 0;
    GridCellStyle CellFormats[12];
    bool ListOn = false;
    int Mode = -1;
    int SettingValues = 0;
    TDateTime SelectedDate = 0;
    AList<DayEntry> DayEvents[42];
    int DayCount = 0;
    int ColCount = 0;
    TDateTime FirstDate = 0;
    int FirstHour = 8, LastHour = 18, HourCount = 10, HourParts = 2;
    bool SettingStartDate = false;
    EventID SelectedEventID;
    EventID PopupEventID;
    TDateTime PopupTime = 0;
    int FindIndex = -1;
    TDateTime GridFirstDate = 0;
    int WeekRows = 0;

    // --- frame --------------------------------------------------------------------------------
    // "Calendar for " and the names of the shown calendars (the user's own first).
    void DoCaption();
    // The about and help message over the window; with missing_account the sentence on the
    // account settings that the preferences window then asks for.
    void ShowHelpAbout(bool missing_account);
    void AfterFirstShow(TObject* sender = nullptr);
    void SetLeftPanelVisible(bool visible);
    void SaveSplitterPosition(bool save);
    void SavePreferencesSoon();
    void SavePreferencesNow(TObject* sender = nullptr);
    // Shows or hides the event list above the grid (its height calendar_splitter_position).
    void SetListOn(bool on);

    // --- views --------------------------------------------------------------------------------
    // Switches to the view, or brings today into the view already shown.
    void SetMode(int mode);
    // Builds the current view again around SelectedDate (after changed preferences).
    void SetModeDo();
    void ModeHasChanged();
    // Each builds its view around the date; false (nothing changed) for a date the window
    // cannot show.
    bool SwitchToDate(TDateTime date);
    bool SwitchToWeek(TDateTime date);
    void ShowDayColumns(int mode, TDateTime selected, TDateTime start, int days);
    bool SwitchToMonth(TDateTime date);
    void SetDays(int days);
    void SetHours();
    // Moves the first shown day (the week view takes it to its week start).
    void SetStartDate(TDateTime date);
    // false when the date picker refused the day: nothing changed.
    bool SetStartDateDo(TDateTime date);
    void ButtonStateCheck();
    void HeadingPanelCheck();
    // The tool bar on one row when its find part fits beside the buttons, else the find part
    // on a second row of its own, so that a narrow window still shows the Find button whole.
    void ToolBarFit();
    // Shows the date in the current view with as little rebuilding as possible.
    void MakeDayVisible(TDateTime date);
    // The arrow buttons: a click steps the view; a right-button release moves the first day.
    void ArrowClick(CalendarArrow arrow);
    void ArrowRightRelease(CalendarArrow arrow);
    // The combos' change (deferred to the next pass of the loop) and the year combo's keys.
    void MonthComboChange(TObject* sender = nullptr);
    void MonthComboChangeDo(TObject* sender = nullptr);
    void YearComboKeyDown(TObject* sender, WORD& key, TShiftState shift);
    void DecreaseSettingValues(TObject* sender = nullptr);
    // A click on a day heading of the week view opens that day.
    void TopGridShowDay();
    // The grids' columns and rows fitted to their client areas.
    void SizeAdjust();
    // The week view's day headings in the longest form whose bold text every column holds:
    // "Wed, 16 Dec", else "Wed 16", else "16".
    void WeekHeadingsFit();
    // The client width at which the week view holds its longest headings in every week of the
    // year (the window's first width grows to it).
    int WeekHeadingsWidth();
    // The width of the hour labels' column for the hours the preferences show.
    int HourLabelsWidth();
    // The client width of the week view whose seven columns are each `column` wide.
    int WeekWidthFor(int column);
    // The width a panel needs to write the time of a one-hour event whole, frame included.
    int PanelTimeWidth();
    // The window's first client size (without a stored placement): the week view holds its
    // longest headings, and a one-hour event's panel its whole time text and, below it, its
    // name; a month cell holds its day number and two panels one under the other.
    int FirstClientWidth();
    int FirstClientHeight();
    // Grows the window to its first size about its centre, within the work area.
    void FitFirstSize();

    // --- event panels ----------------------------------------------------------------------------
    // Refills the shown day columns from the calendar model, one panel per occurrence, lays
    // them out and repaints the grid once; renews the caption.
    void RedoEvents();
    // The model's refresh: rebuilds once on the next pass of the loop, however many refreshes
    // come before it (a listing that merges many events), and then fills the event list
    // selecting the event of the last refresh that named one.
    void RefreshSoon(const EventID& select);
    void RefreshNow(TObject* sender = nullptr);
    // Lays the panels out again (after the grid's sizes changed), with the grid's drawing
    // locked, then repaints it; RepositionAllPanelsDo is the layout pass alone.
    void RepositionAllPanels();
    void RepositionAllPanelsDo();
    // Frees the panels of the shown day columns.
    void DeleteEventPanels();
    void ClearEventPanels();
    // The panels freed, then the day columns emptied.
    void ClearEvents();
    // IsGroupOver on every panel of the event (nothing for a negative number).
    void SetGroupOver(const EventID& id, bool over);
    // The panels' mouse-over: counted per event, so that moving from one of its panels to
    // another keeps all of them highlighted.
    void PanelMouseOver(EventPanel* panel, bool over);
    // Draws the panel on the grid (called from the grid's paint).
    void PaintEventPanel(EventPanel* panel);
    // The grid's after-paint: draws every panel that meets the painted area.
    void MainGridPaint(IStringGrid* grid, const TRect& rect);
    // The number of rebuilds so far (diagnostics and tests).
    int RebuildCount = 0;

    // --- the event list and find (eventlist.cpp) ------------------------------------------------
    // The events of the selected rows, as last collected (FetchSelectedEventList).
    AList<EventID> ListSelectedEventIDs;
    // Rebuilds the rows from the whole store (every owner), selecting the row of `select`
    // (number -1: none), and marks its panels. While the list is hidden the rows are only
    // marked stale and filled when it is shown; the selection and the marks are made at once.
    void FillEvents(const EventID& select);
    void FillEvents();
    // The first selected row becomes the window's selected event and its panels are marked;
    // with show, its next occurrence (else its last one) is brought into view.
    void EventListChanged(bool show);
    // Selects every row of the event (others stay selected) and scrolls it into view, then
    // takes the first selected row as the window's selected event; nothing when no row shows
    // the event (a hidden list not filled yet).
    void SelectEventInList(const EventID& id);
    // Marks the panels of the event as selected and clears the mark on all others.
    void CalendarEventPanelsSetBlue(const EventID& id, bool on);
    void FetchSelectedEventList();
    // One step of find: the next event whose title holds the find text, wrapping round.
    void DoFind();
    void ListButtonClick(TObject*);
    void FindButtonClick(TObject*);
    void FindText2KeyPress(TObject*, char& key);
    void EventListClick(TObject*);
    void EventListKeyUp(TObject*, WORD& key, TShiftState shift);
    void EventListKeyDown(TObject*, WORD& key, TShiftState shift);
    void EventListMouseDown(TObject*, TMouseButton button, TShiftState shift, int x, int y);
    void EventListDblClick(TObject*);
    void EventListCompare(TObject*, TListItem* a, TListItem* b, int data, int& compare);
    void EventListColumnRightClick(TObject*, TListColumn* column, TPoint point);
    // The number of fills of the rows so far (tests).
    int ListFillCount = 0;

    // --- the View menu (viewmenu.cpp) ---------------------------------------------------------
    // Builds the View menu's items anew (at each opening): the list, today, the four views,
    // contacts' shared events, whose calendars are shown ("Entire schedule for", a sub-menu or
    // merged), past events in grey, the preferences.
    void CreateViewMenuItems();
    // "Me" or a contact of "Entire schedule for": shown alone, or with multiple selection
    // added to or taken from the shown calendars.
    void ViewScheduleForMenuClick(TObject* sender);
    void ShowSharedEventsClick(TObject*);
    void OldGrayClick(TObject*);
    void EditContacts(TObject*);
    void PreferencesMenuClick(TObject*);

    // --- the grid's mouse and new events (gridmouse.cpp) -----------------------------------------
    // The panel of a shown occurrence strictly inside whose bounds a point of MainGrid lies
    // (the first in column and entry order), or null; the month-name panels are not searched.
    EventPanel* EventPanelFindAt(int x, int y);
    // The day column whose panels can lie under a point of MainGrid (the cell's column in the
    // day and week views, row x 7 + column in the month view); -1 for none.
    int DayColumnAt(int x, int y);
    // The grid's hooks: the mouse over it (true when a panel is under the pointer: the grid
    // then frames no cell and leaves the left press to the window), its hint, and a new hint
    // text shown next to the pointer (empty: hidden).
    bool MainGridMouseOver(IStringGrid* grid, bool over);
    void MainGridOnHint(IStringGrid* grid, bool show);
    void HintShow(const AnsiString& text);
    // The hint window, made on first use; owned by the window.
    THintWindow* HintWindow();
    void MainGridMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void MainGridMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void MainGridDblClick(TObject* sender);
    void LeftGridMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    // New events from the grid's selection: a range of more than one cell (a click on one cell
    // makes none), the selection's first cell, or the hour labels' rows. With force a missing
    // selection falls back to the first cell.
    void NewEventDoIfSelection(bool force);
    void NewEventDo(bool force);
    void TimeClickNewEvent(bool force);
    // The grid's pop-up menu: "Add event...", and in the month and year views "Go to day" with
    // the double-click choice (calendar_month_left_click_add_event).
    void GridPopup(int col, int row);
    void PopupNewEvent(TObject* sender);
    void PopupGoToDay(TObject* sender);
    void AddDoubleLeftClickOptions();
    void PopupLeftClickOption(TObject* sender);
    void SetCanDrag(bool on);
    void SetCanSelect(bool on);

    // --- one event pointed at: selection, its editor, its pop-up menu ---------------------------
    void EventPanelSelect(const EventID& id);
    // Selects the panel's event and opens its editor on the panel's day.
    void EventPanelClick(EventPanel* panel);
    // A press on a panel: the right button selects its event and opens the event pop-up menu.
    void PanelMouseDown(EventPanel* panel, TMouseButton button);
    // Builds and shows the event pop-up menu for a copy of the event and the date of the
    // occurrence it was opened on (see gridmouse.cpp for its entries).
    void EventPopup(const CalendarEvent& event, TDateTime date, bool from_panel,
                    bool several_selected, bool any_repeating);
    // The menu's actions; each looks PopupEventID up in the store again when it runs, and a
    // vanished event is told in a message.
    void PopupEditEvent(TObject* sender);
    void PopupAdjustThisDay(TObject* sender);
    void PopupSelectEvent(TObject* sender);
    void PopupNextEvent(TObject* sender);
    void PopupPreviousEvent(TObject* sender);
    void PopupDeleteEventThis(TObject* sender);
    void PopupDeleteEventFuture(TObject* sender);
    void PopupDeleteEvent(TObject* sender);
    void EditSelectedContact(TObject* sender);
    // The events a delete entry works on: the list's selection for an entry tagged 1, else
    // PopupEventID alone.
    AList<EventID> GetEventIDList(TObject* item);
    // Shows the date and puts the mouse pointer on the centre of the event's (last) panel there.
    void MoveMouseToEventOnDay(const EventID& id, TDateTime date);

    // --- the year view (yearview.cpp)
    // -------------------------------------------------------------
    void SwitchToYear(TDateTime date);
    void YearCheckSelectedDate();
    bool YearDateToGridLocation(TDateTime date, int& column, int& row);
    // The date a cell of the year view shows; 0 for none (also outside the map).
    TDateTime YearGetSelectedDate(int column, int row);
    void CreateMonthNamePanels();
    void MonthPanelClick(TObject* sender);
    // SizeAdjust's year branch: the month blocks, the month-name panels, the weekday names.
    void YearSizeAdjust();
    EventPanel* MonthNamePanels[12] = {};
    int YearGridCols = 0;
    int YearGridRows = 0;
    std::vector<int> YearGridDays;

    // --- handlers -------------------------------------------------------------------------------
    void FormShow(TObject*);
    void FormClose(TObject*, TCloseAction& action);
    void TopSplitterMoved(TObject*);
    void GridMainPanelResize(TObject*);
    void HeadingPanelResize(TObject*);
    void TopPanelResize(TObject*);
    void StatusPanelResize(TObject*);
    void StatusResize(TObject*);
    void PreferencesButtonClick(TObject*);
    void NewButtonClick(TObject*);
    void DayButtonClick(TObject*);
    void WeekButtonClick(TObject*);
    void MonthButtonClick(TObject*);
    void YearButtonClick(TObject*);
    void TodayButtonClick(TObject*);
    void TodayButtonMouseDown(TObject*, TMouseButton, TShiftState, int, int);
    void TodayButtonMouseUp(TObject*, TMouseButton, TShiftState, int, int);
    void LeftButtonSmallClick(TObject*);
    void RightButtonSmallClick(TObject*);
    void LeftButtonBigClick(TObject*);
    void RightButtonBigClick(TObject*);
    void ArrowMouseUp(TObject* sender, TMouseButton button, TShiftState, int, int);
    void HeadingDateChange(TObject*);
    void TopGridClick(TObject*);
    void NewEventMenuClick(TObject*);
    void Print1Click(TObject*);
    void ImportMenuClick(TObject*);
    void ExportMenuClick(TObject*);
    void Exit1Click(TObject*);
    void ViewMenuClick(TObject*);
    void Contents1Click(TObject*);
    void About1Click(TObject*);

  protected:
    void CreateParams(TCreateParams& params) override;

  private:
    void BuildControls();
    void BuildMenus();
    void StyleCells();
    // The picker takes the day; false when it refuses it.
    bool PickerTakes(TDateTime day);
    // The panel of the stored event's occurrence `shown` in the column.
    EventPanel* MakeEventPanel(const CalendarEvent& stored, const DayEntry& shown, int column,
                               bool own_shown);
    bool refresh_queued_ = false;
    EventID refresh_select_;
    bool can_drag_ = false;
    bool can_select_ = false;
    std::unique_ptr<THintWindow> hint_window_;
    // The day column whose panels the last mouse move looked at (-1 none).
    int over_column_ = -1;
    // Above 0 while one of the window's pop-up menus is open.
    int menu_open_ = 0;
    // Shows the shared pop-up menu at the pointer, with no hint over it.
    void ShowMenu();
    SyncStatusStripControls strip_;
    // The event list: its handlers set once; whether its rows wait for a fill; each row's sort
    // key by the event number in its data word.
    void WireEventList();
    bool list_stale_ = false;
    std::unordered_map<int, EventListKey> list_keys_;
};

// Fills CalendarWindowCalls with the calendar window's entries; called once at start-up.
void CalendarWindowStart();
// The window's process-wide tables, freed at shutdown (by the model's CalendarEventsFreeAll).
void CalendarDayFreeAll();
