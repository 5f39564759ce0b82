// The event editor's time frame (see eventtime.h).
#include "calendar/window/eventtime.h"

#include "appearance/listitems.h"
#include "foundation/timecaption.h"
#include "lang/layout.h"

#include <cmath>

// The drop-down lists these in this order. The size 16 also stands in the header's declaration,
// and an entry taken out without lowering both would leave a trailing 0 in the list.
const int TEventTime::kDurationMinutes[16] = {15,  30,  45,  60,  90,  120, 180, 240,
                                              300, 360, 420, 480, 540, 600, 660, 720};

namespace {

template <class T> T* Make(TComponent* owner, TWinControl* parent, const char* name) {
    T* control = new T(owner);
    control->Name = name;
    control->SetParent(parent);
    return control;
}

TDateTimePicker* MakeTimePicker(TComponent* owner, TWinControl* parent, const char* name) {
    auto* picker = Make<TDateTimePicker>(owner, parent, name);
    picker->SetKind(dtkTime);
    picker->SetDateMode(dmComboBox);
    picker->SetFormat("hh:mm tt");
    picker->SetWidth(80);
    return picker;
}

} // namespace

TEventTime::TEventTime(TComponent* owner) : TFrame(owner) {
    SetBounds(0, 0, 398, 21);
    IPanel1 = Make<IPanel>(this, this, "IPanel1");
    IPanel1->SetBevelOuter(bvNone);
    IPanel1->SetAlign(alClient);
    Checkbox = Make<ICheckBox>(this, IPanel1, "Checkbox");
    Checkbox->SetCaption("At:");
    Checkbox->SetBounds(0, 2, 40, 17);
    EventTimeStart = MakeTimePicker(this, IPanel1, "EventTimeStart");
    EndLabel = Make<ILabel>(this, IPanel1, "EndLabel");
    EndLabel->SetCaption("Until:");
    EventTimeEnd = MakeTimePicker(this, IPanel1, "EventTimeEnd");
    DurationLabel = Make<ILabel>(this, IPanel1, "DurationLabel");
    DurationLabel->SetCaption("(");
    EventDuration = Make<IComboBox>(this, IPanel1, "EventDuration");
    EventDuration->SetStyle(csDropDown);
    DurationLabel2 = Make<ILabel>(this, IPanel1, "DurationLabel2");
    DurationLabel2->SetCaption(")");

    Checkbox->OnClick = TNotifyEvent(this, &TEventTime::CheckboxClick);
    EventTimeStart->OnChange = TNotifyEvent(this, &TEventTime::EventDurationChange);
    EventTimeEnd->OnChange = TNotifyEvent(this, &TEventTime::EventTimeEndChange);
    EventDuration->OnChange = TNotifyEvent(this, &TEventTime::EventDurationChange);

    // Both pickers share the date part they are made with.
    const TDateTime day = std::trunc(double(EventTimeStart->DateTime()));
    // The change handlers are already connected, so Busy holds them off while both pickers are put
    // on midnight of the same day.
    Busy = true;
    EventTimeStart->SetDateTime(day);
    EventTimeEnd->SetDateTime(day);
    Busy = false;

    for (int minutes : kDurationMinutes)
        EventDuration->Items()->Add(TimeCaption(minutes));
    EventDuration->SetText(TimeCaption(60));
    EnabledCheck();
}

TEventTime::~TEventTime() = default;

void TEventTime::DoAlignControls() {
    EventDuration->SetWidth(80);
    // The format comes before the size, because the size is to fit the text in that format.
    for (TDateTimePicker* picker : {EventTimeStart, EventTimeEnd}) {
        picker->SetFormat("hh:mm tt");
        ControlFixSize(picker);
    }
    // The nullptr ends the variable argument list and must stay last, here and in
    // VAlignControlList.
    ControlsAlign(Checkbox, EventTimeStart, EndLabel, EventTimeEnd, DurationLabel, EventDuration,
                  DurationLabel2, nullptr);
    FixItemHeight(EventDuration);
    // Integer division: a row 21 high with a box 17 high gives a top of 2, the same as in the
    // constructor.
    Checkbox->SetTop((Height() - Checkbox->Height()) / 2);
    VAlignControlList(0, Checkbox, EventTimeStart, EndLabel, EventTimeEnd, DurationLabel,
                      EventDuration, DurationLabel2, nullptr);
}

void TEventTime::EnabledCheck() {
    const bool enabled = Enabled();
    Checkbox->SetEnabled(enabled);
    const bool times = enabled && Checkbox->Checked();
    // The casts give the braced list one element type; without them the mixed pointer types would
    // not compile.
    for (TControl* control :
         {static_cast<TControl*>(EventTimeStart), static_cast<TControl*>(EndLabel),
          static_cast<TControl*>(EventTimeEnd), static_cast<TControl*>(DurationLabel),
          static_cast<TControl*>(EventDuration)})
        control->SetEnabled(times);
}

void TEventTime::CheckboxClick(TObject*) {
    EnabledCheck();
    OnChangeDo();
}

void TEventTime::OnChangeDo() {
    if (ChangeCallback) ChangeCallback(this);
}

void TEventTime::EventDurationChange(TObject*) {
    if (Busy) return;
    Busy = true;
    const int seconds = ParseTimeInterval(EventDuration->Text());
    // Times are fractions of a day: a start of 9:00 (0.375) and 5400 seconds (0.0625) give 0.4375,
    // which is 10:30. An empty span of 0 seconds is accepted; only a negative result leaves the
    // end alone.
    if (seconds >= 0) EventTimeEnd->SetTime(double(EventTimeStart->Time()) + seconds / 86400.0);
    Busy = false;
    // Busy is already cleared here, so a change the callback makes to the controls is handled like
    // one by the user.
    OnChangeDo();
}

void TEventTime::EventTimeEndChange(TObject*) {
    if (Busy) return;
    Busy = true;
    const double days = double(EventTimeEnd->DateTime()) - double(EventTimeStart->DateTime());
    // Adding 0.5 before cutting off rounds to the nearest minute. A difference of 0.0625 days may
    // come out as 89.9999 minutes, which would otherwise be shown as 89 instead of 90.
    int minutes = static_cast<int>(std::trunc(days * 60 * 24 + 0.5));
    if (minutes < 0) minutes = 0;
    EventDuration->SetText(TimeCaption(minutes));
    Busy = false;
    OnChangeDo();
}
