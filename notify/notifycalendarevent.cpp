// The reminder pop-up (see notifycalendarevent.h).
#include "notify/notifycalendarevent.h"

#include "appearance/colorschemes.h"
#include "appearance/fixform.h"
#include "appearance/fonts.h"
#include "appearance/popupmenu.h"
#include "calendar/model/store.h"
#include "foundation/format.h"
#include "foundation/timecaption.h"
#include "foundation/timeconv.h"
#include "lang/langforms.h"
#include "lang/layout.h"
#include "notify/notifyqueue.h"
#include "platform/rtl/clock.h"
#include "runtime/iconcache.h"
#include "runtime/modal.h"
#include "runtime/placement.h"
#include "runtime/scheduler.h"
#include "runtime/trace.h"
#include "runtime/translate.h"
#include "shell/windowregistry.h"

#include <utility>

// Builds the reminder window, fills it with one calendar event and reports its closing to the
// notification queue. The constructor makes the controls and connects the handlers; SetEvent must
// follow before the window opens, since it stores the event copy and due time that the later
// handlers read. OK, Edit, Dismiss All and a snooze choice each close the window, and FormClose is
// the one place that reports to the queue. The snoozed flag carries the snooze choice from
// RemindDo to FormClose.
const int kNotifySnoozeSeconds[] = {60,    120,   180,   240,   300,    600,   900,   1200,
                                    1800,  2700,  3600,  5400,  7200,   10800, 14400, 18000,
                                    21600, 36000, 43200, 86400, 172800, 259200};
const int kNotifySnoozeCount = sizeof kNotifySnoozeSeconds / sizeof kNotifySnoozeSeconds[0];

namespace {

int32_t ClockNow() {
    return static_cast<int32_t>(rtl_time());
}

IButton* MakeButton(TComponent* owner, TWinControl* parent, int left, int width,
                    const char* image) {
    auto* button = new IButton(owner);
    button->SetParent(parent);
    button->SetBounds(left, 2, width, 25);
    button->ImageName = image;
    button->SetBColor(clBtnFace);
    button->SetDisabledColor1(clBtnHighlight);
    button->SetDisabledColor2(clBtnShadow);
    return button;
}

// "Today", "Tomorrow", "Yesterday", "In %d days" or "%d days ago".
AnsiString DayText(int difference) {
    if (difference == 0) return alang_get("Today");
    if (difference == 1) return alang_get("Tomorrow");
    if (difference == -1) return alang_get("Yesterday");
    // Zero and one day either way are handled above, so the plural texts start at two: 3 gives "In
    // 3 days" and -2 is negated to "2 days ago".
    if (difference > 1) return alang_getf("In %d days", difference);
    return alang_getf("%d days ago", -difference);
}

} // namespace

TNotifyCalendarEvent::TNotifyCalendarEvent(TComponent* owner) : TIForm(owner) {
    SetBorderStyle(bsSingle);
    SetLeft(332);
    SetTop(136);
    SetClientWidth(604);
    SetClientHeight(242);
    SetColor(clBtnFace);
    SetCaption("NotifyCalendarEvent");
    IPanel2 = LayoutPanel(this, this, alBottom, 28);
    IPanel1 = LayoutPanel(this, this, alClient, 214);
    IGroupBox1 = new IGroupBox(this);
    IGroupBox1->SetParent(IPanel1);
    IGroupBox1->SetAlign(alClient);
    IGroupBox1->SetCaption("");
    IPanel3 = LayoutPanel(this, IGroupBox1, alClient, 197);
    Message = new ZRichEdit(this);
    Message->SetParent(IPanel3);
    Message->SetAlign(alClient);
    Message->SetReadOnly(true);
    OKButton = MakeButton(this, IPanel2, 4, 75, "OKButton");
    RemindButton = MakeButton(this, IPanel2, 86, 85, "RemindButton");
    EditButton = MakeButton(this, IPanel2, 180, 85, "EventButton");
    DismissAllButton = MakeButton(this, IPanel2, 272, 85, "");

    Name = "NotifyCalendarEvent";
    const std::pair<TComponent*, const char*> names[] = {
        {IPanel1, "IPanel1"},
        {IGroupBox1, "IGroupBox1"},
        {IPanel3, "IPanel3"},
        {Message, "Message"},
        {IPanel2, "IPanel2"},
        {OKButton, "OKButton"},
        {RemindButton, "RemindButton"},
        {EditButton, "EditButton"},
        {DismissAllButton, "DismissAllButton"},
    };
    for (const auto& [control, name] : names)
        control->Name = name;
    OKButton->SetCaption("OK");
    RemindButton->SetCaption("Remind In >>");
    EditButton->SetCaption("Edit Event");
    DismissAllButton->SetCaption("Dismiss All");

    OKButton->OnClick = TNotifyEvent(this, &TNotifyCalendarEvent::OKButtonClick);
    RemindButton->OnClick = TNotifyEvent(this, &TNotifyCalendarEvent::RemindButtonClick);
    EditButton->OnClick = TNotifyEvent(this, &TNotifyCalendarEvent::EditButtonClick);
    DismissAllButton->OnClick = TNotifyEvent(this, &TNotifyCalendarEvent::DismissAllButtonClick);
    OnClose = TCloseEvent(this, &TNotifyCalendarEvent::FormClose);
    OnShow = TNotifyEvent(this, &TNotifyCalendarEvent::FormShow);

    GuiFormCreate(this, true);
    SetWindowIcon(Handle(), "Calendar.ico");
    DoLang(true);
}

TNotifyCalendarEvent::~TNotifyCalendarEvent() noexcept = default;

void TNotifyCalendarEvent::CreateParams(TCreateParams& params) {
    TIForm::CreateParams(params);
    CreateParamsForTaskBarIcon(params);
}

void TNotifyCalendarEvent::DoLang(bool) {
    QM_TRACE();
    if (!lang_do_change()) return;
    GuiAppearanceFixForm(this);
    Message->SetColor(ColorLookup(clWindow));
    FontsFixRichEdit(Message);
    OKButton->SetCaption(alang_get("OK"));
    RemindButton->SetCaption(alang_get("Remind In >>"));
    EditButton->SetCaption(alang_get("Edit Event"));
    DismissAllButton->SetCaption(alang_get("Dismiss All"));
    // Runs after the plain "OK" is set above, so that the waiting count is put back when others
    // wait.
    CaptionCheck();
}

// The due time has to be the queue entry's own value, because FormClose hands it back to find that
// entry.
void TNotifyCalendarEvent::SetEvent(const CalendarEvent& stored, int32_t due_time) {
    QM_TRACE();
    event = CalendarEventCopy(stored);
    due = due_time;
    SetCaption(alang_get("Calendar Event"));
    const int32_t now = ClockNow();
    // Counted between day starts, not as elapsed time: 23:50 now and 00:10 due are 20 minutes
    // apart but give 1, "Tomorrow".
    const int difference = (StartOfDay(due) - StartOfDay(now)) / 86400;
    const TDateTime when = TmToDateTime(due);
    const AnsiString line1 = alang_get("Date") + ": " + FormatDateTime("dddddd", when) + " (" +
                             DayText(difference) + ")";
    AnsiString line2 = alang_get("Time") + ": " + TimeNoSeconds(when);
    AnsiString line3;
    if (event.x_duration > 0) {
        line2 += " - " + TimeNoSeconds(TmToDateTime(due + event.x_duration));
        // This line brings its own line break, so without a duration it vanishes whole and exactly
        // one empty line still stands before the name.
        line3 = alang_get("Duration") + ": " + TimeCaptionApprox(event.x_duration) + "\n";
    }
    if (difference == 0) {
        const AnsiString relative = LibRelativeTimeText(due - now);
        if (!relative.IsEmpty()) line2 += " (" + relative + ")";
    }
    GuiAppearanceRichEditSetText(Message,
                                 line1 + "\n" + line2 + "\n" + line3 + "\n" + event.x_name);
}

void TNotifyCalendarEvent::CaptionCheck() {
    QM_TRACE();
    // This window's reminder is not counted, since NotifyDisplayNext takes it out of the waiting
    // list before opening it: of three queued, the first shows "Next (2 more)".
    const int waiting = NotifyNumEvents();
    if (waiting < 1) {
        OKButton->SetCaption(alang_get("OK"));
        DismissAllButton->Hide();
    } else {
        OKButton->SetCaption(alang_getf("Next (%d more)", waiting));
        DismissAllButton->Show();
    }
    ControlsAlign(OKButton, RemindButton, EditButton, DismissAllButton, nullptr);
}

void TNotifyCalendarEvent::FormShow(TObject*) {
    MySetFocus(OKButton);
    CaptionCheck();
}

void TNotifyCalendarEvent::OKButtonClick(TObject*) {
    QM_TRACE();
    QuillCloseWindow(this);
    NotifyDisplayNext();
}

void TNotifyCalendarEvent::EditButtonClick(TObject*) {
    QM_TRACE();
    // Copied before the close, so the edit call does not depend on the form afterwards.
    const EventID id = event.id;
    QuillCloseWindow(this);
    CalendarEventEdit(id, 0, false);
}

void TNotifyCalendarEvent::DismissAllButtonClick(TObject*) {
    QM_TRACE();
    // Marks the waiting reminders with the present time before this window closes; the window's
    // own report carries the earlier time it was shown and leaves a later mark alone.
    NotifyDismissAll();
    QuillCloseWindow(this);
    NotifyDisplayNext();
}

void TNotifyCalendarEvent::RemindButtonClick(TObject*) {
    QM_TRACE();
    PopupClear();
    for (int i = 0; i < kNotifySnoozeCount; ++i) {
        TMenuItem* item = PopupAddOption(TimeCaptionSeconds(kNotifySnoozeSeconds[i]),
                                         TNotifyEvent(this, &TNotifyCalendarEvent::RemindDo));
        // The seconds travel in the tag, so RemindDo needs no menu index; a null item is passed
        // over.
        if (item) item->Tag = kNotifySnoozeSeconds[i];
    }
    PopupShow();
}

void TNotifyCalendarEvent::RemindDo(TObject* item) {
    QM_TRACE();
    const intptr_t seconds = GetMenuTag(item);
    // Without a positive tag nothing is snoozed and the window stays open.
    if (seconds <= 0) return;
    // Set before the close, because FormClose passes its opposite as the done mark; otherwise the
    // snoozed reminder would count as done.
    snoozed = true;
    // The delay counts from the click, not from the due time: 300 chosen at 9:10 for a 9:00
    // reminder gives 9:15.
    CalendarEventSetDelayNotifyUntil(event, ClockNow() + static_cast<int32_t>(seconds));
    QuillCloseWindow(this);
}

void TNotifyCalendarEvent::FormClose(TObject*, TCloseAction& action) {
    QM_TRACE();
    NotifyCalendarDisplayDone(event, due, !snoozed);
    // DeleteSoon puts the deletion off, as a button handler of this same form may still be running
    // further up the call stack. While captions are collected the form is not deleted here;
    // PopupForTranslation gives it the application as owner.
    if (lang_do_change()) {
        action = caHide;
        DeleteSoon(this);
    }
}
