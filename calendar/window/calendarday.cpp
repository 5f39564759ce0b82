// The calendar window (see calendarday.h).
#include "calendar/window/calendarday.h"

#include "appearance/colorschemes.h"
#include "appearance/fixform.h"
#include "appearance/fonts.h"
#include "appearance/listitems.h"
#include "appearance/menudraw.h"
#include "calendar/model/daylists.h"
#include "calendar/model/entrypoints.h"
#include "calendar/model/repeats.h"
#include "calendar/model/search.h"
#include "calendar/model/store.h"
#include "calendar/window/eventidlist.h"
#include "calendar/window/panellayout.h"
#include "contacts/contact.h"
#include "contacts/display.h"
#include "foundation/calendardate.h"
#include "foundation/format.h"
#include "foundation/timeconv.h"
#include "lang/confirmshortcuts.h"
#include "lang/langforms.h"
#include "lang/layout.h"
#include "platform/vcl/application.h"
#include "platform/vcl/textmeasure.h"
#include "platform/win/input.h"
#include "prefs/store/helptexts.h"
#include "prefs/store/preferences.h"
#include "runtime/desktop.h"
#include "runtime/iconcache.h"
#include "runtime/log.h"
#include "runtime/modal.h"
#include "runtime/placement.h"
#include "runtime/scheduler.h"
#include "runtime/trace.h"
#include "runtime/translate.h"
#include "runtime/version.h"
#include "shell/startmodules.h"
#include "shell/startup.h"
#include "shell/windowregistry.h"
#include "sync/syncstate.h"
#include "sync/syncstatuswindow.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include <cstdlib>
#include <memory>

namespace {

// The colour scheme's slots that the cell formats take their text colours from.
constexpr int kSlotTextAreaText = 3;
constexpr int kSlotImportantText = 7;
constexpr int kSlotUnimportantText = 9;
constexpr int kSlotHyperlinks = 12;
constexpr int kSlotAlternativeImportantText = 20;

constexpr int kSplitterSaveSeconds = 10;

// The colour of the event panels where neither the event nor the scheme gives one.
constexpr TColor kPanelColour = 0x00CAD6CE;

// `size` is the width for a panel aligned left or right and the height for the others, where 0
// keeps the height the panel was created with (the client-aligned panels pass 0, as their parent
// decides). The alignment is set last, so that it already works with the size given. The owner
// frees the panel.
IPanel* MakePanel(TComponent* owner, TWinControl* parent, TAlign align, int size) {
    auto* panel = new IPanel(owner);
    panel->SetParent(parent);
    panel->SetBevelOuter(bvNone);
    if (align == alLeft || align == alRight)
        panel->SetWidth(size);
    else if (size > 0)
        panel->SetHeight(size);
    panel->SetAlign(align);
    return panel;
}

// A null `picture` leaves ImageName unset, for the buttons that show a caption alone. Captions
// come later, from DoLang, which also places most of the buttons anew.
IButton* MakeButton(TComponent* owner, TWinControl* parent, int left, int top, int width,
                    int height, const char* picture) {
    auto* button = new IButton(owner);
    button->SetParent(parent);
    button->SetBounds(left, top, width, height);
    if (picture) button->ImageName = picture;
    return button;
}

// A grid of one plain cell. The headings and hour labels are grids of their own beside the main
// one, so none needs fixed rows or columns. The views set the real counts (SetDays, SetHours,
// SwitchToMonth).
IStringGrid* MakeGrid(TComponent* owner, TWinControl* parent, TAlign align, int size) {
    auto* grid = new IStringGrid(owner);
    grid->SetParent(parent);
    grid->SetFixedCols(0);
    grid->SetFixedRows(0);
    grid->SetColCount(1);
    grid->SetRowCount(1);
    if (size > 0) grid->SetHeight(size);
    grid->SetAlign(align);
    return grid;
}

// A year typed into the year combo: a decimal number, else false.
bool ReadYear(const AnsiString& text, int& year) {
    // Nine digits at most: the largest, 999999999, still fits an int, so atoi cannot overflow. A
    // sign or an inner blank makes the text no year, and `year` then keeps the caller's value.
    // Zero passes, so a caller that needs a real year checks the range itself, as
    // MonthComboChangeDo does.
    const std::string s = text.Trim().str();
    if (s.empty() || s.size() > 9) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    year = std::atoi(s.c_str());
    return true;
}

// The day without its time: 45000.75 gives 45000. The floor matters below zero, where -0.5 gives
// -1 and a plain cast would give 0. Day 0 is used in this window for "no date" (SetModeDo,
// MakeDayVisible, MonthComboChangeDo).
int DayNumber(TDateTime date) {
    return static_cast<int>(std::floor(double(date)));
}

// Null for a form that is not a calendar window, and for a null form; the hooks in
// CalendarWindowStart rely on this to pass over other windows.
TCalendarDay* AsWindow(TIForm* form) {
    return dynamic_cast<TCalendarDay*>(form);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction and destruction

TCalendarDay::TCalendarDay(TComponent* owner) : TIForm(owner) {
    QM_TRACE();
    Name = "CalendarDay";
    SetCaption("Calendar");
    // The designed border; the form's creation below makes it sizeable.
    SetBorderStyle(bsSingle);
    SetClientWidth(627);
    SetClientHeight(321);
    // The controls come first: the menus, the translation, the list's settings and the callbacks
    // below all work on the members that BuildControls fills.
    BuildControls();
    BuildMenus();

    // The members start empty (see the header); the identities that name no event yet.
    SelectedEventID.id = -1;
    // SetGroupOver passes over an id below 0, and RefreshSoon takes one as a request that names no
    // event to select.
    OverEventID.id = -1;
    refresh_select_.id = -1;
    FindIndex = -1;
    OverCount = 0;

    EventList->SetShowColumnSortingArrows(true);
    WireEventList();
    EventList->SetSortColumn(1);
    EventList->SetDefaultSortUp(2, false);
    if (Preferences) {
        imsg("Pre set [%s]", EventList->GetColumnSettings().c_str());
        EventList->SetColumnSettings(Preferences->calendar_headers);
        imsg("Post set [%s]", EventList->GetColumnSettings().c_str());
    }

    // Captions, fonts and cell styles have to be in place before the window is measured by
    // FitFirstSize further down.
    DoLang(true);
    // No view is chosen yet. The first SetMode therefore finds a mode different from this one and
    // goes through SetModeDo, which builds the grid, instead of the short path that only brings
    // today into view.
    Mode = -1;

    MainGrid->HoverTracking = true;
    // The event panels are drawn by the main grid's painting: MainGridPaint is called with the
    // rectangle being painted and draws the panels that meet it. The destructor takes these
    // callbacks off again.
    MainGrid->PaintCallback = TGridPaintCallback(this, &TCalendarDay::MainGridPaint);
    MainGrid->MouseOverCallback = TGridMouseOverCallback(this, &TCalendarDay::MainGridMouseOver);
    MainGrid->HintCallback = TGridHintCallback(this, &TCalendarDay::MainGridOnHint);
    MainGrid->OnMouseDown = TMouseEvent(this, &TCalendarDay::MainGridMouseDown);
    MainGrid->OnMouseUp = TMouseEvent(this, &TCalendarDay::MainGridMouseUp);
    MainGrid->OnDblClick = TNotifyEvent(this, &TCalendarDay::MainGridDblClick);
    // A drag over the hour labels selects several hours for a new event.
    LeftGrid->SetOptions(LeftGrid->Options() | goRangeSelect);
    LeftGrid->OnMouseUp = TMouseEvent(this, &TCalendarDay::LeftGridMouseUp);
    CreateMonthNamePanels();
    TopGrid->HoverTracking = true;
    LeftGrid->HoverTracking = true;

    // SetListOn first tries to store the present list height, but SaveSplitterPosition does
    // nothing while the window is not visible. So the design height of 120 does not replace the
    // height the user dragged in an earlier session.
    SetListOn(Preferences && Preferences->calendar_list_on);
    DayWeekPanel->SetAlign(alClient);

    // From here on the shared sync status writes into this window's strip; SyncStatusRemove in the
    // destructor ends that.
    SyncStatusAdd(this, StatusPaintBox, StatusPanel2, StatusStaticText, StatusButton);
    SyncStatusSetCalendarForm(this);

    // What the form's creation adds: a sizeable border, the window's icon, the column
    // settings applied once more.
    GuiFormCreate(this, true);
    // The first size holds the week view's longest headings and what the panels write (the
    // design's is too small for them in this font); a smaller window shows them shorter.
    FitFirstSize();
    SetWindowIcon(Handle(), "Calendar.ico");
    if (Preferences) EventList->SetColumnSettings(Preferences->calendar_headers);

    // Set at the very end, so that neither handler can meet a window that is only partly built.
    OnShow = TNotifyEvent(this, &TCalendarDay::FormShow);
    OnClose = TCloseEvent(this, &TCalendarDay::FormClose);
}

TCalendarDay::~TCalendarDay() {
    QM_TRACE();
    // The window may be deleted whenever it is closed: nothing it queued may run on it later.
    SyncStatusRemove(this);
    // Deletes the event panels while the grid they draw on still exists; the child controls go
    // later, in the base class's destructor.
    ClearEvents();
    // A splitter save may still be waiting for its delay. It is dropped, not run early: FormClose
    // writes the splitter height itself.
    CallMeCancel(TNotifyEvent(this, &TCalendarDay::SavePreferencesNow), this);
    // The grid outlives this destructor's body, as the base class frees it. Without this, a paint
    // or mouse message in between would call a method of an object that is already partly
    // destroyed.
    MainGrid->PaintCallback = TGridPaintCallback();
    MainGrid->MouseOverCallback = TGridMouseOverCallback();
    MainGrid->HintCallback = TGridHintCallback();
    HintShow("");
    // These are the methods this class hands to MakeCallSoon; a new one has to be added here too.
    // One step can be queued several times (YearComboKeyDown queues DecreaseSettingValues once for
    // each ordinary key), so each is cancelled again until the call reports that none was left.
    for (TNotifyEvent step : {TNotifyEvent(this, &TCalendarDay::AfterFirstShow),
                              TNotifyEvent(this, &TCalendarDay::MonthComboChangeDo),
                              TNotifyEvent(this, &TCalendarDay::DecreaseSettingValues),
                              TNotifyEvent(this, &TCalendarDay::RefreshNow)})
        while (MakeCallSoonCancel(step, this)) {
        }
}

// The base class fills in the parameters first, and the task bar call then changes what it finds
// there.
void TCalendarDay::CreateParams(TCreateParams& params) {
    TIForm::CreateParams(params);
    CreateParamsForTaskBarIcon(params);
}

// Makes the controls with their design positions and connects their events. Texts are left to
// DoLang, and the final places to the alignment, HeadingPanelCheck and ToolBarFit. Panels aligned
// to the same side are ordered by their position, which is why several get a Left or Top before or
// after being aligned.
void TCalendarDay::BuildControls() {
    // The tool bar.
    TopPanel = MakePanel(this, this, alTop, 29);
    TopPanel1 = MakePanel(this, TopPanel, alLeft, 240);
    NewButton = MakeButton(this, TopPanel1, 4, 3, 70, 23, "NewEventButton");
    TodayButton = MakeButton(this, TopPanel1, 78, 3, 60, 23, nullptr);
    PreferencesButton = MakeButton(this, TopPanel1, 142, 3, 94, 23, "PreferencesButton");
    IPanel2 = MakePanel(this, TopPanel, alLeft, 2);
    // Keeps the left-aligned parts in order. With the design's widths the tool bar reads: first
    // buttons from 0, this divider at 240, the view buttons at 242 and the second divider at 242 +
    // 280 = 522.
    IPanel2->SetLeft(TopPanel1->Width());
    TopPanel2 = MakePanel(this, TopPanel, alLeft, 280);
    TopPanel2->SetLeft(IPanel2->Left() + 2);
    ListButton = MakeButton(this, TopPanel2, 4, 3, 52, 23, "ListButton");
    DayButton = MakeButton(this, TopPanel2, 60, 3, 52, 23, nullptr);
    WeekButton = MakeButton(this, TopPanel2, 116, 3, 52, 23, nullptr);
    MonthButton = MakeButton(this, TopPanel2, 172, 3, 52, 23, nullptr);
    YearButton = MakeButton(this, TopPanel2, 228, 3, 48, 23, nullptr);
    Panel7 = MakePanel(this, TopPanel, alLeft, 2);
    Panel7->SetLeft(TopPanel2->Left() + TopPanel2->Width());
    TopPanel3 = MakePanel(this, TopPanel, alClient, 0);
    FindText2 = new IEdit(this);
    FindText2->SetParent(TopPanel3);
    FindText2->SetBounds(4, 4, 90, 21);
    FindButton = MakeButton(this, TopPanel3, 98, 3, 80, 23, "FindButton");
    FindLabel = new ILabel(this);
    FindLabel->SetParent(TopPanel3);
    FindLabel->SetBounds(183, 8, 10, 13);
    TopPanel->OnResize = TNotifyEvent(this, &TCalendarDay::TopPanelResize);

    // The event list and its splitter, under the tool bar.
    EventListPanel = MakePanel(this, this, alTop, 120);
    EventListPanel->SetTop(TopPanel->Height());
    EventList = new IListView(this);
    EventList->SetParent(EventListPanel);
    EventList->SetAlign(alClient);
    EventList->ViewStyle = vsReport;
    EventList->SetMultiSelect(true);
    EventList->SetReadOnly(true);
    // The selected rows stay marked when the focus moves to the grid or to another control.
    EventList->HideSelection = false;
    EventList->SetSortType(stData);
    // The captions here are the English texts that DoLang passes to the translation. Its own list
    // must keep the same order, as it matches captions to columns by index.
    const std::pair<const char*, int> columns[] = {
        {"Description", 260}, {"Next Occurance", 200}, {"Last Modified", 150}};
    for (const auto& [caption, width] : columns) {
        TListColumn* column = EventList->Columns()->Add();
        column->SetCaption(caption);
        column->SetWidth(width);
    }
    TopSplitter = new TSplitter(this);
    TopSplitter->SetParent(this);
    TopSplitter->SetHeight(3);
    // Placed under the list before it is aligned, so that the alignment puts it there and the
    // splitter sizes the list above it and not the tool bar.
    TopSplitter->SetTop(EventListPanel->Top() + EventListPanel->Height());
    TopSplitter->SetAlign(alTop);
    TopSplitter->OnMoved = TNotifyEvent(this, &TCalendarDay::TopSplitterMoved);

    // The status strip at the bottom.
    BottomPanel = MakePanel(this, this, alBottom, 23);
    // strip_ keeps all the parts together for SyncStatusStripFit; the members below name the same
    // controls one by one, for the captions and for the sync status.
    strip_ = SyncStatusStripBuild(this, BottomPanel);
    StatusPanel2 = strip_.strip;
    BottomSpacerPanel = strip_.spacer;
    StatusPanel = strip_.frame;
    StatusPaintBox = strip_.dot;
    StatusStaticText = strip_.text;
    StatusButton = strip_.button;
    StatusPanel->OnResize = TNotifyEvent(this, &TCalendarDay::StatusPanelResize);
    Status = new IStatusBar(this);
    Status->SetParent(BottomPanel);
    Status->SetAlign(alClient);
    Status->SetSimplePanel(true);
    Status->OnResize = TNotifyEvent(this, &TCalendarDay::StatusResize);

    // The views: the heading strip over the grids.
    DayWeekPanel = MakePanel(this, this, alClient, 0);
    HeadingPanel2 = MakePanel(this, DayWeekPanel, alTop, 23);
    HeadingPanel = MakePanel(this, HeadingPanel2, alClient, 0);
    HeadingPanel->OnResize = TNotifyEvent(this, &TCalendarDay::HeadingPanelResize);
    HeadingDate = new TDateTimePicker(this);
    HeadingDate->SetParent(HeadingPanel);
    HeadingDate->SetDateFormat(dfLong);
    HeadingDate->SetDateMode(dmComboBox);
    HeadingDate->SetBounds(200, 1, 186, 21);
    HeadingDate->OnChange = TNotifyEvent(this, &TCalendarDay::HeadingDateChange);
    LeftButtonSmall = MakeButton(this, HeadingPanel, 170, 1, 25, 21, "PreviousButton1");
    LeftButtonBig = MakeButton(this, HeadingPanel, 140, 1, 25, 21, "PreviousButton");
    RightButtonSmall = MakeButton(this, HeadingPanel, 391, 1, 25, 21, "NextButton1");
    RightButtonBig = MakeButton(this, HeadingPanel, 421, 1, 25, 21, "NextButton");
    MonthCombo = new IComboBox(this);
    MonthCombo->SetParent(HeadingPanel);
    MonthCombo->SetStyle(csDropDownList);
    MonthCombo->SetBounds(200, 1, 100, 21);
    // All twelve months show without scrolling. The nine rows of the year combo below match the
    // nine years that SwitchToMonth puts into it.
    MonthCombo->DropDownCount = 12;
    MonthCombo->OnChange = TNotifyEvent(this, &TCalendarDay::MonthComboChange);
    YearCombo = new IComboBox(this);
    YearCombo->SetParent(HeadingPanel);
    YearCombo->SetStyle(csDropDown);
    YearCombo->SetBounds(305, 1, 70, 21);
    YearCombo->DropDownCount = 9;
    YearCombo->OnChange = TNotifyEvent(this, &TCalendarDay::MonthComboChange);
    YearCombo->OnKeyDown = TKeyEvent(this, &TCalendarDay::YearComboKeyDown);
    // The combos and the date picker share one place in the heading. HeadingPanelCheck shows those
    // that belong to the current view.
    MonthCombo->SetVisible(false);
    YearCombo->SetVisible(false);

    GridMainPanel = MakePanel(this, DayWeekPanel, alClient, 0);
    GridMainPanel->OnResize = TNotifyEvent(this, &TCalendarDay::GridMainPanelResize);
    LeftPanel = MakePanel(this, GridMainPanel, alLeft, 92);
    TopLeftGrid = MakeGrid(this, LeftPanel, alTop, 26);
    LeftGrid = MakeGrid(this, LeftPanel, alClient, 0);
    Panel4 = MakePanel(this, GridMainPanel, alClient, 0);
    // Hiding or showing the hour labels resizes the day grids' panel alone.
    Panel4->OnResize = TNotifyEvent(this, &TCalendarDay::GridMainPanelResize);
    TopGrid = MakeGrid(this, Panel4, alTop, 26);
    MainGrid = MakeGrid(this, Panel4, alClient, 0);
    TopGrid->OnClick = TNotifyEvent(this, &TCalendarDay::TopGridClick);
    TopGrid->OnDblClick = TNotifyEvent(this, &TCalendarDay::TopGridClick);
    // Never shown: MakeEventPanel reads its bevels, so that a change here changes the look of
    // every event panel.
    SamplePanel = MakePanel(this, GridMainPanel, alNone, 0);
    SamplePanel->SetBounds(0, 0, 40, 20);
    // The pattern of the event panels' bevels: the class library's raised outer bevel.
    SamplePanel->SetBevelOuter(bvRaised);
    SamplePanel->SetBevelInner(bvNone);
    SamplePanel->SetVisible(false);

    NewButton->OnClick = TNotifyEvent(this, &TCalendarDay::NewButtonClick);
    TodayButton->OnClick = TNotifyEvent(this, &TCalendarDay::TodayButtonClick);
    TodayButton->OnMouseDown = TMouseEvent(this, &TCalendarDay::TodayButtonMouseDown);
    TodayButton->OnMouseUp = TMouseEvent(this, &TCalendarDay::TodayButtonMouseUp);
    PreferencesButton->OnClick = TNotifyEvent(this, &TCalendarDay::PreferencesButtonClick);
    DayButton->OnClick = TNotifyEvent(this, &TCalendarDay::DayButtonClick);
    WeekButton->OnClick = TNotifyEvent(this, &TCalendarDay::WeekButtonClick);
    MonthButton->OnClick = TNotifyEvent(this, &TCalendarDay::MonthButtonClick);
    YearButton->OnClick = TNotifyEvent(this, &TCalendarDay::YearButtonClick);
    LeftButtonSmall->OnClick = TNotifyEvent(this, &TCalendarDay::LeftButtonSmallClick);
    RightButtonSmall->OnClick = TNotifyEvent(this, &TCalendarDay::RightButtonSmallClick);
    LeftButtonBig->OnClick = TNotifyEvent(this, &TCalendarDay::LeftButtonBigClick);
    RightButtonBig->OnClick = TNotifyEvent(this, &TCalendarDay::RightButtonBigClick);
    // A click with the left button arrives through OnClick. The right button is seen only here, at
    // its release, and moves the view differently (ArrowRightRelease).
    for (IButton* arrow : {LeftButtonSmall, RightButtonSmall, LeftButtonBig, RightButtonBig})
        arrow->OnMouseUp = TMouseEvent(this, &TCalendarDay::ArrowMouseUp);

    // The names by which the components can be found. The class library refuses two components of
    // one owner with the same name, so a new entry must be unique within the window.
    const std::pair<TComponent*, const char*> names[] = {
        {TopPanel, "TopPanel"},
        {TopPanel1, "TopPanel1"},
        {NewButton, "NewButton"},
        {TodayButton, "TodayButton"},
        {PreferencesButton, "PreferencesButton"},
        {IPanel2, "IPanel2"},
        {Panel7, "Panel7"},
        {TopPanel2, "TopPanel2"},
        {ListButton, "ListButton"},
        {DayButton, "DayButton"},
        {WeekButton, "WeekButton"},
        {MonthButton, "MonthButton"},
        {YearButton, "YearButton"},
        {TopPanel3, "TopPanel3"},
        {FindText2, "FindText2"},
        {FindButton, "FindButton"},
        {FindLabel, "FindLabel"},
        {EventListPanel, "EventListPanel"},
        {EventList, "EventList"},
        {TopSplitter, "TopSplitter"},
        {DayWeekPanel, "DayWeekPanel"},
        {HeadingPanel2, "HeadingPanel2"},
        {HeadingPanel, "HeadingPanel"},
        {HeadingDate, "HeadingDate"},
        {LeftButtonSmall, "LeftButtonSmall"},
        {LeftButtonBig, "LeftButtonBig"},
        {RightButtonSmall, "RightButtonSmall"},
        {RightButtonBig, "RightButtonBig"},
        {MonthCombo, "MonthCombo"},
        {YearCombo, "YearCombo"},
        {GridMainPanel, "GridMainPanel"},
        {LeftPanel, "LeftPanel"},
        {TopLeftGrid, "TopLeftGrid"},
        {LeftGrid, "LeftGrid"},
        {Panel4, "Panel4"},
        {TopGrid, "TopGrid"},
        {MainGrid, "MainGrid"},
        {SamplePanel, "SamplePanel"},
        {BottomPanel, "BottomPanel"},
        {Status, "Status"},
    };
    for (const auto& [component, name] : names)
        component->Name = name;
}

// The items get their names and handlers here and their visible texts in DoLang. An empty
// TNotifyEvent marks an item that only opens a submenu or does nothing itself.
void TCalendarDay::BuildMenus() {
    MainMenu1 = new TMainMenu(this);
    MainMenu1->Name = "MainMenu1";
    auto add = [this](TMenuItem* parent, const char* name, TNotifyEvent click) {
        return AddNamedMenuItem(this, parent, name, click);
    };
    FileMenu = add(MainMenu1->Items(), "File1", TNotifyEvent());
    NewEventMenu =
        add(FileMenu, "NewEventMenu", TNotifyEvent(this, &TCalendarDay::NewEventMenuClick));
    // A caption of a single dash makes the item a separator line, so DoLang has no text to set for
    // it.
    add(FileMenu, "N1", TNotifyEvent())->SetCaption("-");
    Print1 = add(FileMenu, "Print1", TNotifyEvent(this, &TCalendarDay::Print1Click));
    // Printing draws no page yet: the item stays hidden.
    Print1->SetVisible(false);
    ImportMenu = add(FileMenu, "ImportMenu", TNotifyEvent(this, &TCalendarDay::ImportMenuClick));
    ExportMenu = add(FileMenu, "ExportMenu", TNotifyEvent(this, &TCalendarDay::ExportMenuClick));
    add(FileMenu, "N2", TNotifyEvent())->SetCaption("-");
    Exit1 = add(FileMenu, "Exit1", TNotifyEvent(this, &TCalendarDay::Exit1Click));
    ViewMenu = add(MainMenu1->Items(), "View1", TNotifyEvent(this, &TCalendarDay::ViewMenuClick));
    ViewPreferencesMenu = add(ViewMenu, "Preferences1", TNotifyEvent());
    ViewPreferencesMenu->SetVisible(false);
    HelpMenu = add(MainMenu1->Items(), "Help1", TNotifyEvent());
    Contents1 = add(HelpMenu, "Contents1", TNotifyEvent(this, &TCalendarDay::Contents1Click));
    About1 = add(HelpMenu, "About1", TNotifyEvent(this, &TCalendarDay::About1Click));
    SetMenu(MainMenu1);
}

// ---------------------------------------------------------------------------------------------
// Translation

void TCalendarDay::StyleCells() {
    // Starts from plain styles, so that a style never keeps a colour from an earlier run. In the
    // month view 9 is a day of the month shown, 8 a day of the month before or after it and 10
    // today; 10 also marks today's heading in the week view. The views pass the addresses of these
    // entries to the grids, so the array is refilled in place.
    for (GridCellStyle& style : CellFormats)
        style = GridCellStyle();
    CellFormats[0].Bold = true;
    CellFormats[0].Colour = ColorGetIndex(kSlotImportantText);
    CellFormats[0].NoFrame = true;
    CellFormats[0].Overflow = true;
    CellFormats[1].NoFrame = true;
    CellFormats[2].Colour = ColorGetIndex(kSlotHyperlinks);
    CellFormats[2].NoFrame = true;
    CellFormats[3].NoFrame = true;
    CellFormats[4].Colour = ColorGetIndex(kSlotImportantText);
    CellFormats[5].Bold = true;
    CellFormats[5].Colour = ColorGetIndex(kSlotAlternativeImportantText);
    CellFormats[7].Colour = ColorGetIndex(kSlotUnimportantText);
    CellFormats[8].Colour = ColorGetIndex(kSlotUnimportantText);
    CellFormats[9].Bold = true;
    CellFormats[9].Colour = ColorGetIndex(kSlotTextAreaText);
    CellFormats[10].Bold = true;
    CellFormats[10].Colour = ColorGetIndex(kSlotImportantText);
    CellFormats[11].Colour = ColorGetIndex(kSlotTextAreaText);
}

// The argument is not used. When lang_do_change says there is nothing to do, the whole method is
// skipped. Otherwise the order counts: fonts first, then captions, then the placing of controls
// whose room depends on both, and at the end the events, whose panels copy the window's font when
// they are made.
void TCalendarDay::DoLang(bool) {
    QM_TRACE();
    if (!lang_do_change()) return;
    GuiAppearanceFixForm(this);
    status_fix_font(Status);
    SyncStatusStripFit(BottomPanel, strip_, Font());

    StatusStaticText->SetCaption(alang_get("Status:"));
    StatusButton->SetCaption(alang_get("Retry"));
    // The strip's texts are the session's, not the design's (nothing before it is registered).
    if (SyncStatusStripCount() > 0) SyncStatusDisplay();
    NewButton->SetCaption(alang_get("New"));
    TodayButton->SetCaption(alang_get("Today"));
    PreferencesButton->SetCaption(alang_get("Preferences"));
    DayButton->SetCaption(alang_get("Day"));
    DayButton->SetHint(
        alang_get("Display events for a single day only. Double click to view today"));
    WeekButton->SetCaption(alang_get("Week"));
    WeekButton->SetHint(
        alang_get("Display events for a week. Double click to view the current week"));
    MonthButton->SetCaption(alang_get("Month"));
    MonthButton->SetHint(
        alang_get("Display events for a month. Double click to view the current month"));
    YearButton->SetCaption(alang_get("Year"));
    YearButton->SetHint(
        alang_get("Display events for a year. Double click to view the current year"));
    ListButton->SetCaption(alang_get("List"));
    FindButton->SetCaption(alang_get("Find Event"));
    // The same texts in the same order as the columns made in BuildControls. The count is checked
    // as well, so a list with fewer columns is not indexed past its end.
    const char* const columns[] = {"Description", "Next Occurance", "Last Modified"};
    for (int i = 0; i < 3 && i < EventList->Columns()->Count(); i++)
        EventList->Columns()->Items(i)->SetCaption(alang_get(columns[i]));
    LeftButtonSmall->SetCaption("<");
    LeftButtonSmall->SetHint(alang_get("Previous Day"));
    LeftButtonBig->SetCaption("<<");
    LeftButtonBig->SetHint(alang_get("Previous Week"));
    RightButtonSmall->SetCaption(">");
    RightButtonSmall->SetHint(alang_get("Next Day"));
    RightButtonBig->SetCaption(">>");
    RightButtonBig->SetHint(alang_get("Next Week"));
    // Replaces the four arrow hints just set by those of the current view. The day and week texts
    // above stand only while no view is chosen yet.
    ModeHasChanged();

    FixItemHeight(MonthCombo);
    FixItemHeight(YearCombo);
    menu_fix_font(MainMenu1);
    FileMenu->SetCaption(alang_get("&File"));
    NewEventMenu->SetCaption(alang_get("New Event"));
    Print1->SetCaption(alang_get("Print..."));
    ImportMenu->SetCaption(alang_get("Import calendar ..."));
    ExportMenu->SetCaption(alang_get("Export calendar ..."));
    Exit1->SetCaption(alang_get("Exit"));
    ViewMenu->SetCaption(alang_get("&View"));
    ViewPreferencesMenu->SetCaption(alang_get("Preferences"));
    HelpMenu->SetCaption(alang_get("&Help"));
    Contents1->SetCaption(alang_get("Contents"));
    About1->SetCaption(alang_get("About"));
    // Asking for Handle() would create the window's handle if there is none yet; the test avoids
    // creating it too early, while the window is still being constructed.
    if (HandleAllocated()) DrawMenuBar(Handle());

    PanelControlsAlign(TopPanel1, NewButton, TodayButton, PreferencesButton, nullptr);
    PanelControlsAlign(TopPanel2, ListButton, DayButton, WeekButton, MonthButton, YearButton,
                       nullptr);
    ControlsAlign(FindText2, FindButton, nullptr);
    // The find label follows the button's new right edge. ToolBarFit comes after all the placing,
    // because it adds up the widths that the placing gave.
    FindLabel->SetLeft(FindButton->Left() + FindButton->Width() + 5);
    ToolBarFit();

    StyleCells();

    ControlFixSize(HeadingDate);
    // The picker stands 1 below the top of the strip, so the 4 extra leave 3 under it.
    // HeadingPanelCheck then lines the arrows up with the picker's new height.
    HeadingPanel2->SetHeight(HeadingDate->Height() + 4);
    HeadingPanelCheck();
    RedoEvents();
}

// ---------------------------------------------------------------------------------------------
// Caption, help, showing and closing

void TCalendarDay::DoCaption() {
    // Joins the names of all calendars now shown, the user's own first. The own calendar goes by
    // the empty address throughout, so with two contacts shown as well the title reads "Calendar
    // for" and three names with commas between them.
    AnsiString names;
    if (Preferences && CalendarShowForUser("")) {
        names = ContactDisplayText(Preferences->full_name, "", Preferences->upload_email);
    }
    for (int i = 0; i < Contacts.Count(); i++) {
        const Contact& contact = Contacts.Item(i);
        // The empty address has to be passed over here: CalendarShowForUser would take it for the
        // user's own calendar and the contact would be listed on the strength of that.
        if (!contact.GetCanViewTheirCalendar() || contact.GetEmail().IsEmpty()) continue;
        if (!CalendarShowForUser(contact.GetEmail())) continue;
        if (!names.IsEmpty()) names = names + ", ";
        names = names + contact.DisplayText();
    }
    SetCaption(alang_getf("Calendar for %s", names.c_str()));
}

// One message for two occasions: the About menu, and the first show without the required settings,
// where the last paragraph announces the preferences window that AfterFirstShow opens next.
void TCalendarDay::ShowHelpAbout(bool missing_account) {
    AnsiString text = HelpAboutMessage() + "\n \n" + CalendarHelpMessage();
    if (missing_account)
        text = text + "\n \n" +
               alang_get("In order to store your schedule on your email server, you must "
                         "specify your email settings in the following window.");
    ShowOKMessage(this, AnsiString(ProgramName()), text);
}

void TCalendarDay::FormShow(TObject*) {
    QM_TRACE();
    // Without a stored placement the window also fits the fonts it is shown with (the program
    // may change them after the window was made), staying centred.
    if (!Preferences || Preferences->calendar_day_window.width <= 0) FitFirstSize();
    SyncStatusChangedDo();
    // Queued, not called: what it opens should come after the window is on the screen and not from
    // inside the show event.
    MakeCallSoon(TNotifyEvent(this, &TCalendarDay::AfterFirstShow), this);
}

// Only ever grows the window. With both differences at or below zero it returns at once, so it can
// be called again at each show without moving a window that is already large enough.
void TCalendarDay::FitFirstSize() {
    const int wide = FirstClientWidth() - ClientWidth();
    const int high = FirstClientHeight() - ClientHeight();
    if (wide <= 0 && high <= 0) return;
    // Grown about its centre, and never past the work area.
    const TRect area = Screen->WorkAreaRect();
    // The limit is the work area less the window's frame. In a work area 1920 wide with a frame of
    // 16, the client area can reach 1904.
    const int width =
        std::min(ClientWidth() + std::max(0, wide), area.Width() - (Width() - ClientWidth()));
    const int height =
        std::min(ClientHeight() + std::max(0, high), area.Height() - (Height() - ClientHeight()));
    // Computed before the size is set, as ClientWidth() changes with it. Growing from 627 to 900
    // moves the left edge by 273 / 2 = 136, which keeps the centre in place.
    const int left = Left() - (width - ClientWidth()) / 2;
    const int top = Top() - (height - ClientHeight()) / 2;
    // On a small screen the limit above may be lower than the present size; the larger of the two
    // is taken, so the window does not shrink here.
    SetClientWidth(std::max(ClientWidth(), width));
    SetClientHeight(std::max(ClientHeight(), height));
    // The right edge is pulled in first and the left edge last, so for a window wider than the
    // work area the left edge wins and its caption and first buttons stay reachable.
    SetLeft(std::max(area.Left, std::min(left, area.Right - Width())));
    SetTop(std::max(area.Top, std::min(top, area.Bottom - Height())));
}

// Runs after each show of the window, as FormShow queues it every time. The hook may be empty, in
// which case nothing is asked. When it answers that required settings are lacking, the explanation
// comes first and the preferences window after it.
void TCalendarDay::AfterFirstShow(TObject*) {
    QM_TRACE();
    SyncStatusChangedDo();
    const auto required = StartupModuleHooks().required_prefs_set;
    if (required && !required()) {
        ShowHelpAbout(true);
        if (TIForm* prefs = QuillmatePreferencesForm()) OpenWindow(prefs);
    }
}

// Gathers everything the window remembers and writes it with the single Save at the end;
// SaveSplitterPosition is told not to save on its own for that reason.
void TCalendarDay::FormClose(TObject*, TCloseAction&) {
    QM_TRACE();
    if (!Preferences) return;
    Preferences->calendar_headers = EventList->GetColumnSettings();
    Preferences->calendar_list_on = ListOn;
    Preferences->calendar_mode = Mode;
    SaveSplitterPosition(false);
    Preferences->Save();
}

void TCalendarDay::SetLeftPanelVisible(bool visible) {
    LeftPanel->SetVisible(visible);
    if (visible) LeftPanel->SetLeft(1);
}

// The height is taken only while the window and the splitter are both visible, as otherwise it is
// not one the user sees. The splitter is asked, not ListOn, because SetListOn has already changed
// ListOn when it calls this: on hiding, the splitter is still visible and the dragged height is
// kept; on showing, it is still hidden and the stored height stays.
void TCalendarDay::SaveSplitterPosition(bool save) {
    if (!Preferences || !Visible() || !TopSplitter->Visible()) return;
    Preferences->calendar_splitter_position = EventListPanel->Height();
    imsg("Saving as %d", Preferences->calendar_splitter_position);
    if (save) Preferences->Save();
}

// Each move of the splitter cancels the waiting save and starts the delay anew, so a series of
// drags ends in one write, ten seconds after the last of them.
void TCalendarDay::SavePreferencesSoon() {
    const TNotifyEvent now(this, &TCalendarDay::SavePreferencesNow);
    CallMeCancel(now, this);
    CallMeIn(now, kSplitterSaveSeconds, this);
}

void TCalendarDay::SavePreferencesNow(TObject*) {
    SaveSplitterPosition(false);
    if (Preferences) Preferences->Save();
}

void TCalendarDay::SetListOn(bool on) {
    ListOn = on;
    // The height the user dragged is kept before the list goes.
    SaveSplitterPosition(true);
    if (on) {
        // A list lower than the tool bar and a little more (none stored yet) opens 150 high;
        // the preference keeps what the user dragged.
        int height = Preferences ? Preferences->calendar_splitter_position : 0;
        // With a tool bar of one row (29) the limit is 49: a stored 40, or the 0 of no
        // preferences, opens at 150, while a stored 60 is used as it is. With the tool bar in two
        // rows (58) the limit rises to 78.
        if (height < TopPanel->Height() + 20) height = 150;
        EventListPanel->SetHeight(height);
    }
    // Showing or hiding the list resizes the grid below in several steps; the lock keeps it from
    // drawing the ones in between. Every lock needs its unlock on the way out.
    MainGrid->LockDrawing();
    EventListPanel->SetVisible(on);
    TopSplitter->SetVisible(on);
    // The splitter stays just below the list it sizes.
    if (on) TopSplitter->SetTop(EventListPanel->Top() + EventListPanel->Height());
    ListButton->SetButtonSelected(on);
    MainGrid->UnLockDrawing();
    // Rows that went stale while the list was hidden are filled now.
    if (on && list_stale_) FillEvents(SelectedEventID);
}

void TCalendarDay::TopSplitterMoved(TObject*) {
    SavePreferencesSoon();
}

void TCalendarDay::GridMainPanelResize(TObject*) {
    // SizeAdjust changes column widths, row heights and all panel positions one after the other,
    // and the lock lets the grid draw only the result.
    MainGrid->LockDrawing();
    SizeAdjust();
    if (HandleAllocated()) DrawMenuBar(Handle());
    MainGrid->UnLockDrawing();
}

void TCalendarDay::HeadingPanelResize(TObject*) {
    HeadingPanelCheck();
}

void TCalendarDay::TopPanelResize(TObject*) {
    ToolBarFit();
}

// Puts the find part beside the buttons when there is room, else on a second row under them. With
// the design's widths the buttons need 240 + 2 + 280 + 2 = 524 and the find part 98 + 80 + 4 =
// 182, so a tool bar narrower than 706, such as the first 627, gets two rows and a height of 58.
void TCalendarDay::ToolBarFit() {
    constexpr int kRow = 29;
    const int buttons =
        TopPanel1->Width() + IPanel2->Width() + TopPanel2->Width() + Panel7->Width();
    const int find = FindButton->Left() + FindButton->Width() + 4;
    const bool one_row = TopPanel->ClientWidth() >= buttons + find;
    // The find panel's alignment itself records the arrangement in force. Leaving when it already
    // fits also ends the chain of calls, since changing the height below raises OnResize, which
    // calls this method again.
    if (one_row == (TopPanel3->Align() == alClient)) return;
    if (one_row) {
        TopPanel->SetHeight(kRow);
        TopPanel3->SetAlign(alClient);
    } else {
        // Bottom-aligned, the find part takes the whole width under the buttons' row.
        TopPanel3->SetAlign(alBottom);
        TopPanel3->SetHeight(kRow);
        TopPanel->SetHeight(2 * kRow);
    }
}

void TCalendarDay::StatusPanelResize(TObject*) {
    StatusPanel->Invalidate();
}

void TCalendarDay::StatusResize(TObject*) {
    dmsg("Calendar status bar resized to %d", Status->Width());
}

void TCalendarDay::PreferencesButtonClick(TObject*) {
    if (TIForm* prefs = QuillmatePreferencesForm()) OpenWindow(prefs);
}

void TCalendarDay::NewEventMenuClick(TObject* sender) {
    NewButtonClick(sender);
}

void TCalendarDay::Print1Click(TObject*) {
    CalendarPrint();
}

void TCalendarDay::ImportMenuClick(TObject*) {
    // The first argument tells the hook which menu was used: 0 for the import, 1 for the export.
    // The hook may not be set, and the menu then does nothing.
    if (StartupModuleHooks().import_or_export) StartupModuleHooks().import_or_export(0, true);
}

void TCalendarDay::ExportMenuClick(TObject*) {
    if (StartupModuleHooks().import_or_export) StartupModuleHooks().import_or_export(1, true);
}

void TCalendarDay::Exit1Click(TObject*) {
    Close();
}

void TCalendarDay::Contents1Click(TObject*) {
    if (Preferences) HelpContents(*Preferences);
}

void TCalendarDay::About1Click(TObject*) {
    ShowHelpAbout(false);
}

// ---------------------------------------------------------------------------------------------
// Views

void TCalendarDay::SetMode(int mode) {
    // A stored mode this window has no view for (written by any computer of the user) opens
    // the week view rather than a window with no view.
    if (!CalendarViewModeValid(mode)) mode = kWeekView;
    // Choosing the view that is already open goes to today. This is also what gives the buttons
    // their double click: the first click changes the view, the second arrives here.
    if (Mode == mode) {
        MakeDayVisible(Date());
        return;
    }
    Mode = mode;
    SetModeDo();
}

// Builds the current view again even when the mode has not changed. A SelectedDate of day 0 means
// that no date was chosen yet, and the view then opens around today.
void TCalendarDay::SetModeDo() {
    ModeHasChanged();
    const TDateTime around = DayNumber(SelectedDate) == 0 ? Date() : SelectedDate;
    switch (Mode) {
    case kDayView:
        SwitchToDate(around);
        break;
    case kWeekView:
        SwitchToWeek(around);
        break;
    case kMonthView:
        SwitchToMonth(around);
        break;
    case kYearView:
        SwitchToYear(around);
        break;
    default:
        break;
    }
}

void TCalendarDay::ModeHasChanged() {
    // Before the first SetMode there is no view, and so no arrow step to describe.
    if (!CalendarViewModeValid(Mode)) return;
    LeftButtonSmall->SetHint(CalendarArrowHint(Mode, kArrowBack));
    RightButtonSmall->SetHint(CalendarArrowHint(Mode, kArrowForward));
    LeftButtonBig->SetHint(CalendarArrowHint(Mode, kArrowBigBack));
    RightButtonBig->SetHint(CalendarArrowHint(Mode, kArrowBigForward));
}

// Tests a date by setting it, so a date that is taken also stays in the picker. Callers that test
// several dates set the one they want shown last. Only the picker's refusal is caught, and the
// time of day is cut off first.
bool TCalendarDay::PickerTakes(TDateTime day) {
    // The picker runs its OnChange for a date set here: the view is being built by the
    // caller, not moved by the user.
    const bool was_setting = SettingStartDate;
    SettingStartDate = true;
    try {
        HeadingDate->SetDate(std::floor(double(day)));
        SettingStartDate = was_setting;
        return true;
    } catch (const EDateTimeError& e) {
        SettingStartDate = was_setting;
        imsg("The calendar cannot show %g: %s", double(day), e.Message.c_str());
        return false;
    }
}

bool TCalendarDay::SwitchToDate(TDateTime d) {
    QM_TRACE();
    if (!PickerTakes(d)) return false;
    ShowDayColumns(kDayView, d, d, 1);
    return true;
}

bool TCalendarDay::SwitchToWeek(TDateTime d) {
    QM_TRACE();
    const TDateTime start = CalendarStartOfWeek(d);
    // Both ends of the week are tried before anything of the view changes, so a week that reaches
    // past the dates the picker can show leaves the old view standing. The picker is then on the
    // last day; SetStartDateDo, called from ShowDayColumns, puts it on the first.
    if (!PickerTakes(start) || !PickerTakes(double(start) + 6)) return false;
    ShowDayColumns(kWeekView, d, start, 7);
    return true;
}

// The day and week views are the same grid of hour rows and day columns; they differ only
// in the number of columns and the first day shown.
void TCalendarDay::ShowDayColumns(int mode, TDateTime selected, TDateTime start, int days) {
    // The caller has already found that every day shown is accepted by the picker, so the result
    // of SetStartDateDo is not looked at. The members come first, because the calls below read
    // Mode and SelectedDate.
    Mode = mode;
    SelectedDate = selected;
    ModeHasChanged();
    MainGrid->CellStyles = false;
    SetLeftPanelVisible(true);
    SetCanDrag(true);
    SetCanSelect(false);
    MainGrid->SetGridLineWidth(1);
    MainGrid->TopLeftText = false;
    ButtonStateCheck();
    // Must come before SetDays changes DayCount: the panels are found by walking DayCount columns.
    // Going from seven days to one first would leave the panels of columns 1 to 6 outside the
    // loop.
    DeleteEventPanels();
    // The columns and their widths have to exist before SetStartDateDo, which writes the headings
    // in the longest form that fits them.
    SetDays(days);
    SetStartDateDo(start);
    RedoEvents();
}

bool TCalendarDay::SwitchToMonth(TDateTime d) {
    QM_TRACE();
    // The first weekday is the user's preference; without preferences it is 0.
    const int first_weekday = Preferences ? Preferences->calendar_weekday_start : 0;
    const MonthGrid grid = MonthGridOf(d, first_weekday);
    // Every cell of the grid must be a date the window can show.
    if (!PickerTakes(grid.first_cell) || !PickerTakes(grid.Cell(6, grid.week_rows - 1)))
        return false;
    // Moves the picker, hidden in this view, from the last cell tested to the date itself.
    PickerTakes(d);
    Mode = kMonthView;
    SelectedDate = d;
    ModeHasChanged();
    SetLeftPanelVisible(false);
    SetCanDrag(true);
    SetCanSelect(false);
    // While this count is above zero, MonthComboChange ignores the changes that filling the combos
    // causes and SizeAdjust does not work on a grid that is half set up. It is lowered again
    // before the SizeAdjust at the end.
    SettingValues++;
    MainGrid->SetGridLineWidth(1);

    ComboAddMonthOptions(MonthCombo);
    YearCombo->Items()->BeginUpdate();
    YearCombo->Items()->Clear();
    // Four years on each side: for 2026 the list runs from 2022 to 2030.
    for (int y = grid.year - 4; y <= grid.year + 4; y++)
        YearCombo->Items()->Add(AnsiString(y));
    YearCombo->Items()->EndUpdate();
    YearCombo->SetText(AnsiString(grid.year));
    MonthCombo->SetItemIndex(grid.month - 1);

    ButtonStateCheck();
    // As in ShowDayColumns, before DayCount changes, so that all panels of the old view are found.
    DeleteEventPanels();

    ColCount = 7;
    TopGrid->SetColCount(7);
    MainGrid->SetColCount(7);
    TopGrid->SetHeight(26);
    TopLeftGrid->SetHeight(26);

    GridFirstDate = FirstDate = grid.first_cell;
    TopGrid->CellStyles = true;
    // The headings are weekday names only, taken from the dates of the first row; they hold for
    // each row below, as a row is a whole week.
    for (int c = 0; c < 7; c++) {
        TopGrid->SetCells(c, 0, FormatDateTime("dddd", double(GridFirstDate) + c));
        TopGrid->SetCellStyle(c, 0, nullptr);
    }

    WeekRows = grid.week_rows;
    // DayCount here counts cells, not days of the month: five week rows make 35 and six make 42,
    // the most the loops over DayEvents go through.
    DayCount = WeekRows * 7;
    MainGrid->SetRowCount(WeekRows);
    LeftGrid->SetRowCount(WeekRows);
    // One grid row is a whole week here, with no parts of hours. SetHours sets the value again
    // when a day or week view is opened.
    HourParts = 1;
    MainGrid->TopLeftText = true;
    MainGrid->CellStyles = true;

    const TDateTime today = Date();
    const AnsiString today_word = alang_get("Today");
    for (int r = 0; r < WeekRows; r++)
        for (int c = 0; c < 7; c++) {
            const TDateTime e = grid.Cell(c, r);
            int year = 0, month = 0, day = 0;
            DecodeDate(e, year, month, day);
            const GridCellStyle* style = &CellFormats[month == grid.month ? 9 : 8];
            // Today's style comes last and so wins over the month's, even when today is one of the
            // days of a neighbouring month.
            if (DayNumber(e) == DayNumber(today)) style = &CellFormats[10];
            MainGrid->SetCells(c, r, MonthCellText(e, today, today_word));
            MainGrid->SetCellStyle(c, r, style);
        }

    RedoEvents();
    SettingValues--;
    // RedoEvents has placed the panels by the sizes of the earlier grid, as SizeAdjust was held
    // back. This call computes the new columns and rows and places the panels once more.
    SizeAdjust();
    return true;
}

// For the day view and the week view. SetHours needs DayCount, to clear the right cells, and
// SizeAdjust needs the row count that SetHours sets, hence the order.
void TCalendarDay::SetDays(int n) {
    DayCount = n;
    ColCount = n;
    TopGrid->SetColCount(n);
    MainGrid->SetColCount(n);
    // A single day needs no heading row, since the date picker above already names it. The corner
    // grid gets the same height, so that the hour labels stay level with the rows.
    const int height = n == 1 ? 0 : 26;
    TopGrid->SetHeight(height);
    TopLeftGrid->SetHeight(height);
    SetHours();
    SizeAdjust();
}

namespace {

// The one source of the hours for the grid, for the width of the labels and for the window's first
// size, so that the three agree. Without preferences it is built from 8, 18 and two parts an hour.
CalendarHours ShownHours() {
    return Preferences ? CalendarHoursFrom(Preferences->calendar_day_start_hour,
                                           Preferences->calendar_day_end_hour,
                                           Preferences->calendar_hour_parts)
                       : CalendarHoursFrom(8, 18, 2);
}

} // namespace

// Measures the texts afresh and does not read the panel's present width, because FitFirstSize
// needs the answer even when no day or week view has been opened. The 10 is room beside the widest
// label.
int TCalendarDay::HourLabelsWidth() {
    const CalendarHours hours = ShownHours();
    int widest = 0;
    for (int r = 0; r < hours.Count(); r++)
        widest =
            std::max(widest, TextWidth(LeftGrid, LeftGrid->Font(), HourRowText(hours, r), false));
    return widest + 10;
}

void TCalendarDay::SetHours() {
    const CalendarHours hours = ShownHours();
    FirstHour = hours.first;
    LastHour = hours.last;
    HourParts = hours.parts;
    HourCount = hours.Count();
    LeftGrid->SetRowCount(HourCount);
    // One label row stands beside HourParts rows of the main grid: ten hours in two parts make 10
    // label rows and 20 grid rows.
    MainGrid->SetRowCount(HourCount * HourParts);
    for (int r = 0; r < HourCount; r++)
        LeftGrid->SetCells(0, r, HourRowText(hours, r));
    LeftPanel->SetWidth(HourLabelsWidth());
    // The month view uses the same grid and leaves its day texts in the cells, which would
    // otherwise show through between the events.
    for (int r = 0; r < HourCount * HourParts; r++)
        for (int c = 0; c < DayCount; c++)
            MainGrid->SetCells(c, r, "");
}

// The way in for a start the user chose. The week view goes back to the first day of the week
// holding the date. When the date is refused, the events are not built again, as the first day
// shown is still the old one.
void TCalendarDay::SetStartDate(TDateTime d) {
    if (Mode == kWeekView) d = CalendarStartOfWeek(d);
    if (!SetStartDateDo(d)) return;
    RedoEvents();
}

// Sets the first day without building the events, for callers that do that themselves. FirstDate
// changes only after the picker has taken the date, and the headings are written after FirstDate,
// from which they are counted.
bool TCalendarDay::SetStartDateDo(TDateTime d) {
    d = std::floor(double(d));
    SettingStartDate = true;
    const bool taken = PickerTakes(d);
    if (!taken) {
        SettingStartDate = false;
        return false;
    }
    FirstDate = d;
    TopGrid->CellStyles = true;
    WeekHeadingsFit();
    SettingStartDate = false;
    return true;
}

namespace {

// The forms of a week view heading, longest first, and the room a heading leaves on each side.
const char* const kHeadingFormats[] = {"ddd, d mmm", "ddd d", "d"};
constexpr int kHeadingMargin = 3;

// The width of a text in the bold form of the font, as the grid draws a bold cell.
int BoldWidth(TFont* font, const AnsiString& text) {
    // A bitmap's canvas is measured with, so that neither the grid's own font nor its canvas is
    // changed.
    TBitmap measure;
    TCanvas* canvas = measure.Canvas();
    canvas->Font()->Assign(font);
    TFontStyles style = canvas->Font()->Style();
    style << fsBold;
    canvas->Font()->SetStyle(style);
    return canvas->TextWidth(text);
}

} // namespace

// Runs whenever the first day or the column widths change. The forms are tried from the longest:
// in English "Wed, 28 Oct", then "Wed 28", then "28".
void TCalendarDay::WeekHeadingsFit() {
    if (Mode != kWeekView) return;
    const int today = DayNumber(Date());
    // The two counts may differ for a moment while a view is being changed; the smaller one keeps
    // the loops inside both.
    const int shown = std::min(DayCount, TopGrid->ColCount());
    // One form for every column, so that the week reads alike; today's heading is bold, and
    // every column is measured so.
    const char* chosen = kHeadingFormats[0];
    for (const char* format : kHeadingFormats) {
        // Noted before it is tested, so that the shortest form remains chosen when even that does
        // not fit.
        chosen = format;
        bool fits = true;
        for (int i = 0; i < shown && fits; i++) {
            const AnsiString text = FormatDateTime(format, double(FirstDate) + i);
            fits = BoldWidth(TopGrid->Font(), text) + 2 * kHeadingMargin <= TopGrid->ColWidths(i);
        }
        if (fits) break;
    }
    for (int i = 0; i < shown; i++) {
        const TDateTime day = double(FirstDate) + i;
        TopGrid->SetCells(i, 0, FormatDateTime(chosen, day));
        TopGrid->SetCellStyle(i, 0, DayNumber(day) == today ? &CellFormats[10] : nullptr);
    }
}

int TCalendarDay::WeekHeadingsWidth() {
    // The widest heading of any weekday with any month (the 28th: two digits in every month).
    int widest = 0;
    // Seven days in a row hold each weekday once, so the 84 texts cover every pairing of weekday
    // and month. The year has no influence on that and is not part of the text.
    for (int month = 1; month <= 12; month++)
        for (int day = 22; day <= 28; day++) {
            const AnsiString text =
                FormatDateTime(kHeadingFormats[0], EncodeDate(2026, month, day));
            widest = std::max(widest, BoldWidth(TopGrid->Font(), text));
        }
    // The same margins on both sides that WeekHeadingsFit asks for, so a window of this width
    // shows the longest form.
    return WeekWidthFor(widest + 2 * kHeadingMargin);
}

// The client width at which each of the seven day columns is `column` wide. With a column of 100,
// a line of 1, labels of 60 and frames of 4 it is 7 * 101 + 60 + 4 = 771.
int TCalendarDay::WeekWidthFor(int column) {
    column += TopGrid->GridLineWidth();
    // Beside the columns: the hour labels as wide as the day and week views make them, and
    // whatever frames the grids.
    const int frames = TopGrid->ClientWidth() > 0
                           ? ClientWidth() - TopGrid->ClientWidth() - LeftPanel->Width()
                           : 0;
    return std::max(0, frames) + HourLabelsWidth() + 7 * column;
}

int TCalendarDay::PanelTimeWidth() {
    // The widest time text of an event of one hour (the half hours: every hour of the day has
    // one), as a panel writes it inside its frame.
    TBitmap measure;
    TCanvas* canvas = measure.Canvas();
    canvas->Font()->Assign(Font());
    int widest = 0;
    for (int hour = 0; hour < 24; hour++) {
        // A date's fraction is the part of the day gone by, so 9:30 is 9.5 / 24. The last round
        // runs past midnight, from 23:30 to 0:30.
        const TDateTime start = (hour + 0.5) / 24.0;
        const AnsiString text =
            TimeNoSeconds(start) + " - " + TimeNoSeconds(double(start) + 1.0 / 24.0);
        widest = std::max(widest, canvas->TextWidth(text));
    }
    // One more on each side for the panel's frame.
    return widest + 2;
}

// The wider of two needs: the longest heading form and the time text of a one-hour event, each
// turned into the width of the whole window.
int TCalendarDay::FirstClientWidth() {
    return std::max(WeekHeadingsWidth(), WeekWidthFor(PanelTimeWidth()));
}

int TCalendarDay::FirstClientHeight() {
    // The grid's share: an hour of the day and week views (HourParts rows and the lines
    // between them) holds a panel's two lines, its time and its name, inside its frame; a
    // month cell holds its day number and two panels one under the other, so that a day of two
    // events shows both names at the cell's width.
    const int h = GetLineHeight(Font());
    const int L = h + 2;
    const CalendarHours hours = ShownHours();
    const int parts = std::max(1, hours.parts);
    const int hour_rows = hours.Count() * parts;
    // The height of one grid row, rounded up so that the rows of an hour with the lines between
    // them hold two text lines and a frame of 2. With h = 13 and two parts: (26 + 2 + 1 + 1) / 2 -
    // 1 = 14, and 14 + 1 + 14 = 29 holds the 28 needed.
    const int row = (2 * h + 2 + 1 + parts - 1) / parts - 1;
    const int week_grid = hour_rows * row + (hour_rows - 1);
    // Six week rows, the most a month can span, and the five lines between them. With h = 13, L is
    // 15 and the sum is 6 * (15 + 34) + 5 = 299.
    const int month_grid = 6 * (L + 2 * (L + 2)) + 5;
    const int grid = std::max(week_grid, month_grid);
    // Above and below the grid: the bars, the heading strip, the day headings and the list
    // when it is on, as the window lays them out now.
    const int around = MainGrid->ClientHeight() > 0 ? ClientHeight() - MainGrid->ClientHeight() : 0;
    return std::max(0, around) + grid;
}

// Called once Mode holds the new view. The buttons show that view as selected, and the heading is
// arranged for it.
void TCalendarDay::ButtonStateCheck() {
    DayButton->SetButtonSelected(Mode == kDayView);
    WeekButton->SetButtonSelected(Mode == kWeekView);
    MonthButton->SetButtonSelected(Mode == kMonthView);
    YearButton->SetButtonSelected(Mode == kYearView);
    DayWeekPanel->SetAlign(alClient);
    DayWeekPanel->SetVisible(true);
    HeadingPanelCheck();
}

// Shows the date controls of the current view, centres them and sets the arrows on both sides, the
// single steps nearest to them. For a strip 600 wide and a picker of 186 the picker stands at 300
// - 93 = 207, the left arrows (25 wide) at 177 and 147 and the right ones at 398 and 428.
void TCalendarDay::HeadingPanelCheck() {
    const int centre = HeadingPanel->Width() / 2;
    ControlFixSize(HeadingDate);
    ControlFixSize(LeftButtonSmall);
    // The arrows are centred on the picker even in the views that hide it, so they do not jump
    // when the view changes.
    const int arrow_top =
        HeadingDate->Top() + HeadingDate->Height() / 2 - LeftButtonSmall->Height() / 2;
    for (IButton* arrow : {LeftButtonSmall, LeftButtonBig, RightButtonSmall, RightButtonBig})
        arrow->SetTop(arrow_top);
    int left = 0, w = 0;
    if (Mode == kYearView) {
        MonthCombo->SetVisible(false);
        YearCombo->SetVisible(true);
        HeadingDate->SetVisible(false);
        w = YearCombo->Width();
        left = std::max(0, centre - w / 2);
        YearCombo->SetLeft(left);
    } else if (Mode == kMonthView) {
        MonthCombo->SetVisible(true);
        YearCombo->SetVisible(true);
        HeadingDate->SetVisible(false);
        w = MonthCombo->Width() + YearCombo->Width() + 5;
        left = std::max(0, centre - w / 2);
        MonthCombo->SetLeft(left);
        YearCombo->SetLeft(left + MonthCombo->Width() + 5);
    } else {
        MonthCombo->SetVisible(false);
        YearCombo->SetVisible(false);
        HeadingDate->SetVisible(true);
        w = HeadingDate->Width();
        left = std::max(0, centre - w / 2);
        HeadingDate->SetLeft(left);
    }
    const int right = left + w;
    LeftButtonSmall->SetLeft(left - LeftButtonSmall->Width() - 5);
    LeftButtonBig->SetLeft(LeftButtonSmall->Left() - 5 - LeftButtonBig->Width());
    RightButtonSmall->SetLeft(right + 5);
    RightButtonBig->SetLeft(RightButtonSmall->Left() + RightButtonSmall->Width() + 5);
}

void TCalendarDay::MakeDayVisible(TDateTime d) {
    if (DayNumber(d) == 0) return;
    // Kept because the date is set before the view is known to accept it: a week or month already
    // on the screen is not switched, and the new date is then all that changes.
    const TDateTime before = SelectedDate;
    SelectedDate = d;
    int year = 0, month = 0, day = 0;
    DecodeDate(d, year, month, day);
    bool shown = true;
    switch (Mode) {
    case kDayView:
        shown = SwitchToDate(d);
        break;
    case kWeekView:
        // FirstDate is the week's first day, so the seven days from it are already on the screen
        // and need no rebuilding.
        if (DayNumber(d) < DayNumber(FirstDate) || DayNumber(d) >= DayNumber(FirstDate) + 7)
            shown = SwitchToWeek(d);
        break;
    case kMonthView: {
        int shown_year = 0;
        // The combos tell which month is shown. A year text that cannot be read counts as 0, which
        // differs from the date's year and so has the view built again. The year view below does
        // the same.
        if (!ReadYear(YearCombo->Text(), shown_year)) shown_year = 0;
        if (shown_year != year || MonthCombo->ItemIndex() + 1 != month) shown = SwitchToMonth(d);
        break;
    }
    case kYearView: {
        int shown_year = 0;
        if (!ReadYear(YearCombo->Text(), shown_year)) shown_year = 0;
        if (shown_year != year) SwitchToYear(d);
        // Needed also when the year did not change, as the date selected within it may have.
        YearCheckSelectedDate();
        break;
    }
    default:
        break;
    }
    // A date the window cannot show leaves the view, and the date it was built around, as
    // they were.
    if (!shown) SelectedDate = before;
}

// Steps from SelectedDate, the date the view was built around, and not from the first day shown.
// The step's length depends on the view and the arrow. A date the picker refuses leaves the view
// as it is.
void TCalendarDay::ArrowClick(CalendarArrow arrow) {
    const TDateTime to = CalendarArrowDate(Mode, arrow, SelectedDate);
    switch (Mode) {
    case kDayView:
        SwitchToDate(to);
        break;
    case kWeekView:
        SwitchToWeek(to);
        break;
    case kMonthView:
        SwitchToMonth(to);
        break;
    case kYearView:
        SwitchToYear(to);
        break;
    default:
        break;
    }
}

// The right button moves the first day shown by a number of days that depends on the arrow alone,
// and leaves SelectedDate as it was.
void TCalendarDay::ArrowRightRelease(CalendarArrow arrow) {
    if (!CalendarViewModeValid(Mode)) return;
    SetStartDate(double(FirstDate) + CalendarArrowRightDays(arrow));
}

void TCalendarDay::LeftButtonSmallClick(TObject*) {
    ArrowClick(kArrowBack);
}

void TCalendarDay::RightButtonSmallClick(TObject*) {
    ArrowClick(kArrowForward);
}

void TCalendarDay::LeftButtonBigClick(TObject*) {
    ArrowClick(kArrowBigBack);
}

void TCalendarDay::RightButtonBigClick(TObject*) {
    ArrowClick(kArrowBigForward);
}

void TCalendarDay::ArrowMouseUp(TObject* sender, TMouseButton button, TShiftState, int, int) {
    if (button != mbRight) return;
    if (sender == LeftButtonSmall) ArrowRightRelease(kArrowBack);
    if (sender == RightButtonSmall) ArrowRightRelease(kArrowForward);
    if (sender == LeftButtonBig) ArrowRightRelease(kArrowBigBack);
    if (sender == RightButtonBig) ArrowRightRelease(kArrowBigForward);
}

void TCalendarDay::DayButtonClick(TObject*) {
    SetMode(kDayView);
}

void TCalendarDay::WeekButtonClick(TObject*) {
    SetMode(kWeekView);
}

void TCalendarDay::MonthButtonClick(TObject*) {
    SetMode(kMonthView);
}

void TCalendarDay::YearButtonClick(TObject*) {
    SetMode(kYearView);
}

void TCalendarDay::TodayButtonClick(TObject*) {
    // Opens the day view, whichever view was open before.
    SwitchToDate(Date());
}

void TCalendarDay::TodayButtonMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
    dmsg("Today button down");
}

void TCalendarDay::TodayButtonMouseUp(TObject*, TMouseButton, TShiftState, int, int) {
    dmsg("Today button up");
}

void TCalendarDay::HeadingDateChange(TObject*) {
    // A change made by PickerTakes or SetStartDateDo is part of building a view. Acting on it
    // would start another rebuild in the middle of the first.
    if (SettingStartDate) return;
    SetStartDate(HeadingDate->Date());
}

void TCalendarDay::MonthComboChange(TObject*) {
    if (SettingValues > 0) return;
    // Queued, because SwitchToMonth clears and fills the list of the very combo whose change event
    // is running here.
    MakeCallSoon(TNotifyEvent(this, &TCalendarDay::MonthComboChangeDo), this);
}

void TCalendarDay::MonthComboChangeDo(TObject*) {
    int year = 0;
    // A year that is not a number, or a date that cannot be built, leaves the view as it is.
    if (!ReadYear(YearCombo->Text(), year) || year < 1 || year > 9999) {
        imsg("The calendar's year \"%s\" is not a year", YearCombo->Text().c_str());
        return;
    }
    // The year view has no month combo to read, so it is built around the first of January.
    if (Mode == kYearView) {
        SwitchToYear(SafeTDateTime(static_cast<unsigned short>(year), 1, 1));
        return;
    }
    // The combo counts months from 0. A date that could not be built comes back as day 0, and the
    // view is then left alone.
    const TDateTime first =
        SafeTDateTime(static_cast<unsigned short>(year),
                      static_cast<unsigned short>(MonthCombo->ItemIndex() + 1), 1);
    if (DayNumber(first) == 0) return;
    SwitchToMonth(first);
}

// Up and Down step the year, Enter applies what is typed, and all other keys are plain typing that
// must not yet move the view.
void TCalendarDay::YearComboKeyDown(TObject*, WORD& key, TShiftState) {
    int year = 0;
    const bool is_year = ReadYear(YearCombo->Text(), year);
    if (key == VK_UP || key == VK_DOWN) {
        const bool up = key == VK_UP;
        // Clearing the key stops the combo from also moving through its own list. Up goes to the
        // earlier year, as in the list, which rises downwards: from 2026 it gives 2025.
        key = 0;
        if (!is_year) return;
        YearCombo->SetText(AnsiString(up ? year - 1 : year + 1));
        MonthComboChange();
        return;
    }
    if (key == VK_RETURN) {
        MonthComboChange();
        return;
    }
    // Ignores the change event this key is about to cause, until the queued step lowers the count
    // again. Otherwise typing 2027 would try the years 2, 20 and 202 on the way.
    SettingValues++;
    MakeCallSoon(TNotifyEvent(this, &TCalendarDay::DecreaseSettingValues), this);
}

void TCalendarDay::DecreaseSettingValues(TObject*) {
    // The count is shared with SwitchToMonth and must not fall below zero, or a later raise would
    // no longer hold back the change events.
    if (SettingValues > 0) SettingValues--;
}

void TCalendarDay::TopGridClick(TObject*) {
    TopGridShowDay();
}

void TCalendarDay::TopGridShowDay() {
    // The click event brings no position, so the cell is found from where the mouse is now.
    const TPoint at = TopGrid->ScreenToClient(MyMouseCursorPos());
    int col = -1, row = -1;
    TopGrid->MouseToCell(at.x, at.y, col, row);
    if (row != 0 || col < 0 || col >= ColCount) return;
    // The month view's columns are weekdays, which name no single date. In the day and week views
    // column `col` is the day FirstDate + col.
    if (Mode == kMonthView) return;
    SwitchToDate(double(FirstDate) + col);
}

// ---------------------------------------------------------------------------------------------
// Grid sizing

void TCalendarDay::SizeAdjust() {
    // A view that is still being built calls this again once it is done; the month view does so at
    // its end.
    if (SettingValues > 0) return;
    if (Mode == kYearView) {
        YearSizeAdjust();
        return;
    }
    // No view has been opened yet, and the last column below would have the index -1.
    if (ColCount == 0) return;
    const int n = ColCount;
    const GridColumns top = GridColumnsFor(TopGrid->ClientWidth(), TopGrid->GridLineWidth(), n);
    TopGrid->SetDefaultColWidth(top.width);
    MainGrid->SetDefaultColWidth(top.width);
    // The last column takes what rounding left over. With 700 to share, lines of 1 and columns of
    // 99, six columns use 600 and the last gets 100. The heading grid gets the same widths, so
    // that headings and columns stay in line.
    const int last = MainGrid->ClientWidth() - (MainGrid->GridLineWidth() + top.width) * (n - 1);
    MainGrid->SetColWidths(n - 1, last);
    TopGrid->SetColWidths(n - 1, last);
    // After the widths are set, since the form of the headings depends on them.
    WeekHeadingsFit();
    LeftGrid->SetDefaultColWidth(LeftGrid->ClientWidth());
    TopLeftGrid->SetDefaultColWidth(LeftGrid->ClientWidth());
    const int r =
        GridRowHeight(MainGrid->ClientHeight(), MainGrid->GridLineWidth(), MainGrid->RowCount());
    MainGrid->SetDefaultRowHeight(r);
    // A label row spans the HourParts rows of the grid beside it, so its height is derived from
    // theirs and not from the label grid's own size.
    LeftGrid->SetDefaultRowHeight(HourLabelHeight(r, HourParts));
    RepositionAllPanels();
}

// ---------------------------------------------------------------------------------------------
// What the event panels, the list and the grid's mouse fill in

void TCalendarDay::RedoEvents() {
    // Reads the shown days from the store again and makes all panels anew. For each day the
    // occurrences are fetched, sorted by the start shown and turned into entries with a panel
    // each; then all are placed, and the grid is drawn once. It neither changes the view nor fills
    // the event list (see RefreshNow).
    QM_TRACE();
    RebuildCount++;
    if (Mode == kYearView) {
        // The year view has no panels: its marks are built again.
        SwitchToYear(SelectedDate);
        DoCaption();
        return;
    }
    MainGrid->LockDrawing();
    // The entries hold plain pointers to their panels, so the panels go before the entries are
    // cleared below.
    DeleteEventPanels();
    const bool own_shown = CalendarShowForUser("");
    if (CalendarViewModeValid(Mode) && Mode != kYearView) {
        std::vector<int> order;
        // 42 is the largest month grid, six weeks of seven days.
        for (int c = 0; c < DayCount && c < 42; c++) {
            const TDateTime date = std::floor(double(FirstDate)) + c;
            AList<DayEntry>& day = DayEvents[c];
            day.Clear();
            // The stored events themselves, each placed at its occurrence on the date: the
            // window keeps what it shows of them, not copies of the events.
            const std::vector<CalendarDayOccurrence> found = CalendarGetDayOccurrences(date);
            const CalendarOccurrenceDate on = CalendarOccurrenceDateOf(date);
            // Parallel to `found`: times[i] belongs to found[i]. Sorting an index list keeps the
            // two together.
            std::vector<CalendarOccurrenceTimes> times = CalendarDayOccurrenceTimes(found, on);
            // The model orders the day by each event's own start; an occurrence may start at
            // another time (a weekday's own time, a moved exception), and the overlap rule
            // needs the column in the order of the starts shown, or a panel is taken for one
            // overlapping the next and squeezed beside it.
            order.resize(found.size());
            for (size_t k = 0; k < order.size(); k++)
                order[k] = static_cast<int>(k);
            // Events that start together keep the model's order. If the first event found was
            // moved to 11:00 and the second starts at 10:00, `order` becomes 1, 0.
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
                return double(times[a].start_date) < double(times[b].start_date);
            });
            day.SetCount(static_cast<int>(found.size()));
            for (size_t k = 0; k < order.size(); k++) {
                const CalendarEvent& stored = *found[order[k]].event;
                CalendarOccurrenceTimes& t = times[order[k]];
                DayEntry& e = day.Item(static_cast<int>(k));
                e.id = stored.id;
                e.x_name = stored.x_name;
                e.start_date = t.start_date;
                e.x_duration = t.duration;
                e.occurrence_end = t.occurrence_end;
                // The texts can be moved out, as each index appears once in `order` and the
                // sorting is over.
                e.time_text = std::move(t.time_text);
                e.short_time_text = std::move(t.short_time_text);
                // Made last, because the panel takes its end time and its hint from the fields of
                // the entry filled above.
                e.panel = MakeEventPanel(stored, e, c, own_shown);
            }
        }
    }
    // The inner form is called, since the drawing lock is already held here.
    RepositionAllPanelsDo();
    MainGrid->UnLockDrawing();
    MainGrid->Invalidate();
    MainGrid->Update();
    DoCaption();
}

// Makes the panel with its colours, marks and hint but without a position, which
// RepositionAllPanelsDo gives. An empty owner means the user's own event. `own_shown` is passed
// in, so that it is asked once for all days.
EventPanel* TCalendarDay::MakeEventPanel(const CalendarEvent& e, const DayEntry& shown, int column,
                                         bool own_shown) {
    auto* panel = new EventPanel(this);
    const AnsiString owner = e.id.user;
    // Zero, also the result of a missing or unreadable value, means the event has no colour of its
    // own and the panel colour applies. Pure black therefore counts as no colour.
    const int colour = e.pairs.Get("x_color").ToIntDef(0);
    const AnsiString share_with = e.pairs.Get("p_share_with");
    const AnsiString share_write_with = e.pairs.Get("p_share_write_with");
    panel->EndTime = shown.occurrence_end;
    if (colour != 0) panel->EventColor = static_cast<TColor>(colour);
    const int r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    // White text on dark colours, judged by the mean of the three parts. 0x00804000 has 0, 64 and
    // 128, a mean of 64, and gets white; 0x0000FFFF has a mean of 170 and keeps the usual text
    // colour.
    if (colour != 0 && Preferences && Preferences->compliment_text_colors &&
        (r + g + b) / 3 < 127) {
        panel->HasTextColor = true;
        panel->TextColor = static_cast<TColor>(0x00FFFFFF);
    }
    // The contact's strip sets others' events apart from the user's own, so it is drawn only when
    // the own calendar is shown too.
    if (!owner.IsEmpty() && own_shown) {
        const int strip = ContactColor(owner);
        if (strip != 0) panel->StripColor = static_cast<TColor>(strip);
    }
    panel->SharedByOthers = !owner.IsEmpty() && own_shown;
    panel->SharedByMe = owner.IsEmpty() && (!share_with.IsEmpty() || !share_write_with.IsEmpty());
    panel->IsRepeating = e.x_repeat_type > 0;
    panel->Font()->Assign(Font());
    panel->Font()->SetColor(ColorWindowText());
    // The panel gets no parent control: it is painted on this grid, by MainGridPaint.
    panel->Surface = MainGrid;
    panel->OnMouseOver = TPanelMouseOver(this, &TCalendarDay::PanelMouseOver);
    panel->SetBevelOuter(SamplePanel->BevelOuter());
    panel->SetBevelInner(SamplePanel->BevelInner());
    panel->Day = std::floor(double(FirstDate)) + column;
    panel->SetColor(kPanelColour);
    panel->BaseColor = kPanelColour;

    AnsiString hint = shown.time_text.IsEmpty() ? e.x_name : shown.time_text + ": " + e.x_name;
    // This line break and the one before each sharing line leave a blank line under the event's
    // name. With no sharing line to follow, the break stands at the end and is cut off below.
    hint += "\n";
    if (!owner.IsEmpty()) hint += "\n" + alang_get("Shared by: ") + UserDisplayTextWithEmail(owner);
    if (!share_with.IsEmpty()) hint += "\n" + alang_get("Shared with: ") + share_with;
    if (!share_write_with.IsEmpty())
        hint += "\n" + alang_get("Shared editing with: ") + share_write_with;
    // The string counts its characters from 1, so the index equal to the length is the last one.
    if (hint.Length() > 0 && hint[hint.Length()] == '\n') hint.SetLength(hint.Length() - 1);
    panel->SetHint(hint);
    // All panels of one event carry the same identity, whatever day they stand on; the
    // highlighting under the mouse finds them by it.
    panel->ID = e.id;
    panel->SetCaption(EventNameShort(e));
    return panel;
}

void TCalendarDay::RepositionAllPanels() {
    if (Mode == kYearView) return;
    MainGrid->LockDrawing();
    RepositionAllPanelsDo();
    MainGrid->UnLockDrawing();
    MainGrid->Invalidate();
}

// Places the panels of every day by the grid's present sizes, and marks those of the selected
// event. It takes no drawing lock, so its callers hold one. The year view has no event panels.
void TCalendarDay::RepositionAllPanelsDo() {
    if (!CalendarViewModeValid(Mode) || Mode == kYearView) return;
    PanelGrid grid;
    grid.mode = Mode;
    grid.col_width = MainGrid->DefaultColWidth();
    grid.row_height = MainGrid->DefaultRowHeight();
    grid.height = MainGrid->ClientHeight();
    grid.line = GetLineHeight(Font()) + 2;
    grid.first_hour = FirstHour;
    grid.hour_parts = HourParts;
    std::vector<PanelTime> times;
    std::vector<int> entries;
    for (int c = 0; c < DayCount && c < 42; c++) {
        AList<DayEntry>& day = DayEvents[c];
        times.clear();
        entries.clear();
        for (int i = 0; i < day.Count(); i++) {
            DayEntry& e = day.Item(i);
            // An entry without a panel takes no part in the layout, so the k-th time need not be
            // the k-th entry; `entries` leads from one back to the other.
            if (!e.panel) continue;
            e.panel->SetIsGroupSelected(e.id == SelectedEventID);
            unsigned short hour = 0, minute = 0, second = 0, ms = 0;
            DecodeTime(e.start_date, hour, minute, second, ms);
            PanelTime t;
            t.hour = hour;
            t.minute = minute;
            t.second = second;
            t.duration = e.x_duration;
            times.push_back(t);
            entries.push_back(i);
        }
        // Gives one result for each time, in the same order. The times must come in the order of
        // their starts, which RedoEvents has seen to.
        const std::vector<PanelBounds> bounds = LayOutDayColumn(grid, c, times);
        for (size_t k = 0; k < entries.size(); k++) {
            DayEntry& e = day.Item(entries[k]);
            e.panel_left = bounds[k].left;
            e.panel_top = bounds[k].top;
            e.panel_width = bounds[k].width;
            e.panel_height = bounds[k].height;
            e.panel_half = bounds[k].half;
            e.panel->TimeText = e.time_text;
            e.panel->ShortTimeText = e.short_time_text;
        }
    }
    // The bounds are handed to the panels in a loop of their own, after the layout of all columns
    // is complete.
    for (int c = 0; c < DayCount && c < 42; c++)
        for (int i = 0; i < DayEvents[c].Count(); i++) {
            DayEntry& e = DayEvents[c].Item(i);
            if (e.panel)
                e.panel->SetBounds(e.panel_left, e.panel_top, e.panel_width, e.panel_height);
        }
}

void TCalendarDay::RefreshSoon(const EventID& select) {
    // The first request sets the selection whatever it is; a later one replaces it only when it
    // names an event. Requests for -1, 5 and -1 in a row end with event 5 selected, and 5 followed
    // by 7 with 7.
    if (select.id >= 0 || !refresh_queued_) refresh_select_ = select;
    if (refresh_queued_) return;
    refresh_queued_ = true;
    MakeCallSoon(TNotifyEvent(this, &TCalendarDay::RefreshNow), this);
}

void TCalendarDay::RefreshNow(TObject*) {
    // The request is taken over and cleared before the work starts, so that one made during the
    // rebuilding queues a new refresh and is not lost.
    refresh_queued_ = false;
    const EventID select = refresh_select_;
    refresh_select_.id = -1;
    refresh_select_.user = "";
    RedoEvents();
    FillEvents(select);
}

void TCalendarDay::ClearEvents() {
    // Panels first: the entries hold the only pointers through which this window finds them.
    ClearEventPanels();
    for (AList<DayEntry>& day : DayEvents)
        day.Clear();
}

// The entries stay, with a null panel, which the layout, the painting and the highlighting test
// for. DayCount must still be the count the panels were made with, so callers that change the
// number of days call this beforehand.
void TCalendarDay::DeleteEventPanels() {
    for (int c = 0; c < DayCount && c < 42; c++)
        for (int i = 0; i < DayEvents[c].Count(); i++) {
            DayEntry& e = DayEvents[c].Item(i);
            delete e.panel;
            e.panel = nullptr;
        }
}

void TCalendarDay::ClearEventPanels() {
    DeleteEventPanels();
}

// An event shown on several days lights up on all of them together. An id below 0 names no event
// and is passed over.
void TCalendarDay::SetGroupOver(const EventID& id, bool over) {
    if (id.id < 0) return;
    for (int c = 0; c < DayCount && c < 42; c++)
        for (int i = 0; i < DayEvents[c].Count(); i++) {
            EventPanel* panel = DayEvents[c].Item(i).panel;
            if (panel && panel->ID == id) panel->SetIsGroupOver(over);
        }
}

void TCalendarDay::PanelMouseOver(EventPanel* panel, bool over) {
    if (!panel) return;
    // The mouse has reached a panel of another event. A late "leave" from an event no longer
    // tracked is ignored; an "enter" puts out the old event's panels and starts the count again.
    if (OverEventID != panel->ID) {
        if (!over) return;
        SetGroupOver(OverEventID, false);
        OverCount = 0;
    }
    OverEventID = panel->ID;
    // Counts the panels of this event that the mouse is over. Passing between two panels of one
    // event, with the new one entered before the old one is left, goes 1, 2, 1, so the
    // highlighting does not flicker.
    OverCount += over ? 1 : -1;
    if (OverCount != 0) {
        SetGroupOver(OverEventID, true);
    } else {
        SetGroupOver(OverEventID, false);
        OverEventID.id = -1;
    }
}

void TCalendarDay::PaintEventPanel(EventPanel* panel) {
    if (panel) panel->PaintOn(MainGrid->Canvas());
}

void TCalendarDay::MainGridPaint(IStringGrid*, const TRect& rect) {
    if (!CalendarViewModeValid(Mode)) return;
    if (Mode == kYearView) {
        // The year view draws its month names with the same kind of panel, kept in a list of their
        // own and not in DayEvents.
        for (EventPanel* panel : MonthNamePanels)
            if (panel && PanelMeets(panel->PanelRect(), rect)) PaintEventPanel(panel);
        return;
    }
    for (int c = 0; c < DayCount && c < 42; c++)
        for (int i = 0; i < DayEvents[c].Count(); i++) {
            EventPanel* panel = DayEvents[c].Item(i).panel;
            // Only panels touching the part being repainted are drawn, so a small repaint costs
            // little even with many events.
            if (panel && PanelMeets(panel->PanelRect(), rect)) PaintEventPanel(panel);
        }
}

// ---------------------------------------------------------------------------------------------
// The model's calls

void CalendarDayFreeAll() {
    EventIDListFree();
}

// Fills the table of calls through which the model reaches the calendar window without knowing its
// class. It has to run before the model uses them. Forms that are not calendar windows are ignored
// by each call that takes one.
void CalendarWindowStart() {
    CalendarWindowHooks& w = CalendarWindowCalls;
    // Owned by the application, which frees the window at the end if nothing has deleted it
    // before.
    w.day_window_create = [] { return static_cast<TIForm*>(new TCalendarDay(Application)); };
    w.is_day_window = [](TCustomForm* form) {
        return dynamic_cast<TCalendarDay*>(form) != nullptr;
    };
    w.day_set_mode = [](TIForm* form, int mode) {
        if (TCalendarDay* window = AsWindow(form)) window->SetMode(mode);
    };
    w.day_make_day_visible = [](TIForm* form, TDateTime date) {
        if (TCalendarDay* window = AsWindow(form)) window->MakeDayVisible(date);
    };
    w.day_redo_events = [](TIForm* form) {
        if (TCalendarDay* window = AsWindow(form)) window->RedoEvents();
    };
    w.day_fill_events = [](TIForm* form, const EventID& select) {
        if (TCalendarDay* window = AsWindow(form)) window->FillEvents(select);
    };
    w.day_set_mode_do = [](TIForm* form) {
        if (TCalendarDay* window = AsWindow(form)) window->SetModeDo();
    };
    w.day_free_all = &CalendarDayFreeAll;
    w.days_refresh = [](const EventID& select) {
        // The list belongs to the caller and is freed here; the windows in it are not. Each
        // calendar window only queues its refresh, so several changes in a row lead to one
        // rebuild.
        std::unique_ptr<AList<TIForm*>> windows(QuillmateGetWindows());
        for (int i = 0; i < windows->Count(); i++)
            if (TCalendarDay* window = AsWindow(windows->Item(i))) window->RefreshSoon(select);
    };
}
