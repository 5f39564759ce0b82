// The reminder pop-up: the window that shows one due calendar reminder. The notification queue
// (notifyqueue.h) makes a new one, without owner, each time it shows a calendar reminder, so
// several can be open at once. It shows the reminder's date with its distance from today, the
// time (and end time and duration when the event lasts), how far off it is on its own day, an
// empty line and the event's name; its buttons are OK (which reads "Next (%d more)" while
// others wait), "Remind In >>" (snooze), "Edit Event" and "Dismiss All" (shown only while
// others wait).
//
// However the window closes (a button, a snooze choice, the close box, the program's end), it
// tells the queue that this reminder's display ended, marking it done at the time it was
// shown unless it was snoozed, and then deletes itself through the call-soon queue.
//
// User-interface thread only.
#pragma once

#include "calendar/model/event.h"
#include "controls/ibutton.h"
#include "controls/icheckbox.h"
#include "controls/iform.h"
#include "controls/ipanel.h"
#include "controls/zrichedit.h"

#include <cstdint>

class TNotifyCalendarEvent : public TIForm {
  public:
    explicit TNotifyCalendarEvent(TComponent* owner);
    // The event copy's pairs may raise on a broken table; a form is never left half deleted.
    ~TNotifyCalendarEvent() noexcept override;

    IPanel* IPanel1;
    IGroupBox* IGroupBox1;
    IPanel* IPanel3;
    ZRichEdit* Message;
    IPanel* IPanel2;
    IButton* OKButton;
    IButton* RemindButton;
    IButton* EditButton;
    IButton* DismissAllButton;

    bool snoozed = false;
    CalendarEvent event;
    int32_t due = 0;

    // Takes a copy of the event and the due time and writes the message (see above).
    void SetEvent(const CalendarEvent& stored, int32_t due_time);
    // OK or "Next (%d more)" by the number waiting; Dismiss All only while some wait; the
    // buttons laid out again left to right.
    void CaptionCheck();
    // The scheme's look, the message's colours and font, the buttons' captions; nothing while
    // the phrase generator collects captions.
    void DoLang(bool first) override;

    void OKButtonClick(TObject* sender);
    void RemindButtonClick(TObject* sender);
    void EditButtonClick(TObject* sender);
    void DismissAllButtonClick(TObject* sender);
    // The snooze menu's items: the item's tag is the snooze in seconds.
    void RemindDo(TObject* item);

  protected:
    void CreateParams(TCreateParams& params) override;

  private:
    void FormClose(TObject* sender, TCloseAction& action);
    void FormShow(TObject* sender);
};

// The snooze choices in seconds, in menu order.
extern const int kNotifySnoozeSeconds[];
extern const int kNotifySnoozeCount;
