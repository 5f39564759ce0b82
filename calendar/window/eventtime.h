// The time frame of the event editor (TEventTime): one time span within a day, as an "At:"
// check box, a start time, an end time and a duration text, side by side on one row.
//
// The duration is held twice, as the text of EventDuration and as the end picker, and the two
// change handlers keep them in step: a new start or duration text moves the end (start plus
// the parsed duration; a text that does not parse leaves the end), a new end rewrites the
// duration text from end minus start in whole minutes (an end before the start gives
// "0 minutes"). Busy is set while one of them runs, so the picker change that the other one
// causes does nothing. Both pickers keep the date part they were made with: only their time of
// day is ever set, so start and end share one date part and an end past midnight shows the
// time after it.
//
// The editor uses the frame for the event's own time, the alternative time of an exception
// (its check box hidden) and the alternative time of each weekday ("Alternative Time:").
//
// User-interface thread only.
#pragma once

#include "controls/icheckbox.h"
#include "controls/icombobox.h"
#include "controls/iedit.h"
#include "controls/ipanel.h"
#include "platform/vcl/datetimepicker.h"
#include "platform/vcl/scrollbox.h"

class TEventTime : public TFrame {
  public:
    explicit TEventTime(TComponent* owner);
    ~TEventTime() override;

    IPanel* IPanel1;
    ICheckBox* Checkbox;
    TDateTimePicker* EventTimeStart;
    ILabel* EndLabel;
    TDateTimePicker* EventTimeEnd;
    ILabel* DurationLabel;
    IComboBox* EventDuration;
    ILabel* DurationLabel2;

    // Called after every change of the frame, with the frame as sender; may be empty.
    TNotifyEvent ChangeCallback;
    bool Busy = false;

    // Lays the row out after translation or resizing: each control sized to its caption,
    // 5 pixels apart, the pickers in "hh:mm tt", all centred on one line.
    void DoAlignControls();
    // The check box follows the frame's enabled state; the time controls also need it checked.
    void EnabledCheck();
    void CheckboxClick(TObject* sender);
    void OnChangeDo();
    // The start or the duration text changed: the end follows.
    void EventDurationChange(TObject* sender);
    // The end changed: the duration text follows.
    void EventTimeEndChange(TObject* sender);

    // The duration texts of the drop-down list, in minutes.
    static const int kDurationMinutes[16];
};
