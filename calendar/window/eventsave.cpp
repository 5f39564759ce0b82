// The event editor's saving and commands: the controls written back into the working copy
// and handed to the calendar model, the Save, Cancel and Delete buttons, and the question
// that guards unsaved changes (see eventeditor.h).
#include "appearance/popupmenu.h"
#include "calendar/model/delete.h"
#include "calendar/model/repeats.h"
#include "calendar/model/store.h"
#include "calendar/window/eventeditor.h"

#include "contacts/colorchooser.h"
#include "foundation/format.h"
#include "foundation/timebind.h"
#include "foundation/timecaption.h"
#include "foundation/timeconv.h"
#include "foundation/tokenize.h"
#include "foundation/valuelist.h"
#include "lang/confirmparams.h"
#include "lang/confirmshortcuts.h"
#include "lang/guiconfirm.h"
#include "prefs/store/preferences.h"
#include "runtime/log.h"
#include "runtime/trace.h"
#include "runtime/translate.h"
#include "shell/windowregistry.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

// The whole number a count edit holds, 1 when its text is not one.
int Count(TCustomEdit* edit) {
    // Blanks around the number are dropped first. Text that is no whole number gives 1, such as
    // "x" or "3.5", while "0" and "-3" come back as typed.
    const std::string s = edit->Text().Trim().str();
    if (s.empty()) return 1;
    char* end = nullptr;
    const long n = std::strtol(s.c_str(), &end, 10);
    // strtol stops at the first character it cannot use, so "12ab" leaves end on the "a" and is
    // turned down. Where long has 64 bits, the range test stops the cast below from cutting a
    // larger number.
    if (*end != '\0' || n < INT_MIN || n > INT_MAX) return 1;
    return static_cast<int>(n);
}

// The seconds of a whole number of units, held within the 32-bit range.
int32_t Times(int n, int64_t unit) {
    // The product is formed in 64 bits before it is clamped: 30000 days make 2592000000 seconds,
    // more than an int32_t holds, and become INT_MAX instead of a negative interval.
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t(n) * unit, INT_MIN, INT_MAX));
}

// The time of day as a part of a day: 46000.75 gives 0.75, which is 18:00. The sign is dropped
// because a TDateTime before its zero date counts its fraction away from zero as well.
double DayFraction(TDateTime value) {
    const double v = double(value);
    return std::fabs(v - std::trunc(v));
}

} // namespace

// Returns true only when the model accepted the event, and `close` matters only then. The
// description and the date range are checked before a field of EventCopy is written; a declined
// reminder question comes later and puts the snapshot back; a refusal by the model leaves the
// edits in EventCopy for the next try.
bool TCalendarEditEvent::Save(bool close) {
    QM_TRACE();
    if (Preferences) Preferences->calendar_share_user_headers = ShareList->GetColumnSettings();
    if (EventData->Text().IsEmpty()) {
        ShowOKMessage(this, "", alang_get("You must give this event a description"));
        return false;
    }
    // Taken before the first write, since the reminder question is asked only after the controls
    // have been copied into EventCopy.
    const CalendarEvent snapshot = CalendarEventCopy(EventCopy);
    CalendarEvent& e = EventCopy;
    // The reminder settings must be read before the controls replace them, because the comparison
    // further down decides whether the user is warned. An e-mail or SMS reminder without an
    // address counts as -1, so that switching one on with an offset of 0 still shows as a change.
    const bool old_when_occurs = e.pairs.GetInt("x_notify_when_occurs") != 0;
    const int old_prior = e.pairs.GetInt("x_notify_prior");
    const int old_email =
        e.pairs.Get("p_email_to").IsEmpty() ? -1 : e.pairs.GetInt("p_email_offset");
    const int old_sms = e.pairs.Get("p_sms_to").IsEmpty() ? -1 : e.pairs.GetInt("p_sms_offset");
    const int32_t old_start = e.x_event_start;

    TDateTime start = GetEventTimeFromForm();
    const int type = std::max(0, EventType->ItemIndex());
    // A negative result becomes 0, because a stored duration of -1 is reserved for an event
    // without a time of day.
    int duration = ParseTimeInterval(MainEventTime->EventDuration->Text());
    if (duration < 0) duration = 0;
    if (!MainEventTime->Checkbox->Checked() || type == 1) {
        imsg("Making it start at midnight");
        start = std::floor(double(start));
        duration = -1;
    }
    // Times are signed 32-bit seconds: a moment beyond them is refused, never stored wrapped.
    const int32_t start_tm = DateTimeToTm(start);
    // Zero means no stop date. Otherwise this is the local midnight after the stop date, so 1 June
    // gives 2 June 00:00. The day is added to the date and not as 86400 seconds, which would miss
    // midnight when the clock changes.
    int32_t last_repeat = 0;
    const int repeat = RepeatTypeCombo->ItemIndex();
    if (repeat > 0 && RepeatStopCheck->Checked() && type != 1)
        last_repeat = DateTimeToTm(std::floor(double(RepeatStopDate->Date())) + 1);
    // The exception dates are saved along with the event, so a single one that does not convert
    // refuses the whole save.
    bool exceptions_held = true;
    for (int i = 0; i < e.exception_dates.Count(); i++)
        if (DateTimeToTm(e.exception_dates.Item(i)) == -1) exceptions_held = false;
    // DateTimeToTm answers -1 for a moment it cannot express. Nothing in EventCopy has been
    // changed yet, so this return has nothing to undo.
    if (start_tm == -1 || last_repeat == -1 || !exceptions_held) {
        ShowOKMessage(this, "",
                      alang_get("This date cannot be stored: the calendar holds dates from 1970 "
                                "to 18 January 2038"));
        return false;
    }

    e.x_event_type = type;
    e.x_duration = duration;
    // The same moment is kept twice, as seconds here and as a TDateTime in start_date, and both
    // must be set together.
    e.x_event_start = start_tm;
    e.start_date = start;
    e.x_name = EventData->Text();

    // Row 0 matches none of the branches below, so this zero is what makes the event happen once
    // only.
    e.x_repeat_type = 0;
    // Fields that the chosen rule does not set keep their values while the rule is the one
    // loaded, so that loading and saving again changes nothing the user did not change; a
    // rule changed by the user starts from cleared fields.
    if (repeat != LoadedRepeatIndex || repeat == 1) {
        // A daily rule that was loaded as daily also gets here, but only to have its weekday
        // tables emptied; they are filled again from the check boxes below.
        if (repeat != LoadedRepeatIndex) {
            e.x_repeat_every_month = 0;
            e.x_repeat_on_month = 0;
        }
        for (int i = 0; i < 7; i++) {
            e.x_alternative_day_mask[i] = 0;
            e.x_alternative_day_time[i] = 0;
            e.x_alternative_day_duration[i] = 0;
        }
    }
    // One second is taken off the midnight after the stop date, so that the whole stop date still
    // counts: its last second is 23:59:59 local time.
    e.x_event_last_repeat_at = last_repeat > 0 ? last_repeat - 1 : 0;

    if (repeat == 1) {
        e.x_repeat_type = 1;
        e.x_repeat_interval = Times(Count(DayEdit1), 86400);
        // DayChecks and DayTimes are read only once DayPanelsCreated is set. Without the weekday
        // option the tables stay at zero.
        if (EventDayCheck->Checked() && DayPanelsCreated) {
            for (int i = 0; i < 7; i++) {
                // Mask 1 leaves the weekday out, 0 keeps it at the event's own time and 2 gives it
                // the time and duration stored beside it. Index 0 is Sunday.
                e.x_alternative_day_mask[i] = DayChecks[i]->Checked() ? 0 : 1;
                if (DayChecks[i]->Checked() && DayTimes[i]->Checkbox->Checked()) {
                    e.x_alternative_day_mask[i] = 2;
                    // A time of day held as a fraction can land just under its second, and
                    // truncation would then lose one: 34199.99999 for 9:30 becomes 34200 through
                    // the added thousandth.
                    const double s =
                        DayFraction(DayTimes[i]->EventTimeStart->DateTime()) * 86400 + 0.001;
                    const double t =
                        DayFraction(DayTimes[i]->EventTimeEnd->DateTime()) * 86400 + 0.002;
                    e.x_alternative_day_time[i] = static_cast<int32_t>(std::trunc(s));
                    // The end was lifted by 0.002 and the start by 0.001, so the difference keeps
                    // a thousandth to spare: 38700.002 less 34200.001 is 4500.001, which truncates
                    // to 4500 and not 4499.
                    e.x_alternative_day_duration[i] = static_cast<int32_t>(std::trunc(t - s));
                }
            }
        }
    } else if (repeat == 2) {
        // Weeks share type 1 with days and differ only in the interval: 2 weeks are stored as
        // 1209600 seconds.
        e.x_repeat_type = 1;
        e.x_repeat_interval = Times(Count(WeekEdit1), 604800);
    } else if (repeat == 3) {
        e.x_repeat_type = 2;
        // Day type 9 makes x_repeat_day_num a day of the month. With the other radio the type is a
        // weekday row and the number says which one in the month.
        if (MonthRadio1->Checked()) {
            e.x_repeat_every_month = Count(MonthEdit2);
            e.x_repeat_day_type = 9;
            e.x_repeat_day_num = Count(MonthEdit1);
        } else {
            e.x_repeat_every_month = Count(MonthEdit3);
            e.x_repeat_day_type = MonthCombo2->ItemIndex();
            // Row 0 is the first, so row 2 gives 3, the third. From row 4 on the number is 99,
            // which stands for the last.
            const int n = MonthCombo1->ItemIndex() + 1;
            e.x_repeat_day_num = n >= 5 ? 99 : n;
        }
    } else if (repeat == 4) {
        // Yearly rules share type 2 with monthly ones. A month step of 0 together with a month
        // from 1 to 12 in x_repeat_on_month tells them apart.
        e.x_repeat_type = 2;
        e.x_repeat_every_month = 0; // a yearly rule has no month step
        if (YearRadio1->Checked()) {
            e.x_repeat_on_month = YearCombo1->ItemIndex() + 1;
            e.x_repeat_day_type = 9;
            e.x_repeat_day_num = Count(YearEdit1);
        } else {
            e.x_repeat_on_month = YearCombo4->ItemIndex() + 1;
            e.x_repeat_day_type = YearCombo3->ItemIndex();
            const int n = YearCombo2->ItemIndex() + 1;
            e.x_repeat_day_num = n >= 5 ? 99 : n;
        }
    }
    // This comes after the repeat rows so that it overrides whatever they set: type 1 always
    // repeats yearly on its own date, 5 March giving month 3 and day 5.
    if (type == 1) {
        int year = 0, month = 0, day = 0;
        DecodeDate(EventDate->Date(), year, month, day);
        e.x_repeat_type = 2;
        e.x_repeat_every_month = 0;
        e.x_repeat_on_month = month;
        e.x_repeat_day_type = 9;
        e.x_repeat_day_num = day;
    }

    if (Preferences) {
        ComboToList(EmailToCombo, &Preferences->calendar_email_to_list);
        ComboToList(SMSToCombo, &Preferences->calendar_sms_to_list);
    }
    int email = ParseTimeInterval(EmailPriorCombo->Text());
    if (email < 0) email = 0;
    if (EmailToCheckbox->Checked()) {
        e.pairs.Set(AnsiString("p_email_to"), EmailToCombo->Text());
        e.pairs.SetInt("p_email_offset", email);
        if (Preferences) Preferences->calendar_last_email_prior = email;
    } else {
        // Emptying the address is what switches the reminder off; the stored offset stays. The -1
        // matches how old_email was read above.
        e.pairs.Set(AnsiString("p_email_to"), AnsiString());
        email = -1;
    }
    int sms = ParseTimeInterval(SMSPriorCombo->Text());
    if (sms < 0) sms = 0;
    if (SMSToCheckbox->Checked()) {
        e.pairs.Set(AnsiString("p_sms_to"), SMSToCombo->Text());
        e.pairs.SetInt("p_sms_offset", sms);
        if (Preferences) Preferences->calendar_last_sms_prior = sms;
    } else {
        e.pairs.Set(AnsiString("p_sms_to"), AnsiString());
        sms = -1;
    }

    e.pairs.Set(AnsiString("p_share_with"), GetShareUsers(false));
    e.pairs.Set(AnsiString("p_share_write_with"), GetShareUsers(true));
    e.pairs.Set(AnsiString("p_share_details"), AnsiString(ShareRadio2->Checked()   ? "busy"
                                                          : ShareRadio3->Checked() ? "hide"
                                                                                   : ""));
    if (ColorChooserCalls.get) {
        const TColor colour = ColorChooserCalls.get(ColorCombo, CustomColor);
        if (colour != static_cast<TColor>(e.pairs.GetInt("x_color")) && Preferences)
            Preferences->last_chosen_color = colour;
        e.pairs.SetInt("x_color", static_cast<int>(colour));
    }
    const bool when_occurs = NotifyWhenOccurs->Checked();
    e.pairs.SetInt("x_notify_when_occurs", when_occurs ? 1 : 0);
    // Held in seconds, 15 minutes being 900, with 0 for no advance notice.
    const int prior =
        NotifyPrior->Checked() ? TimeValueUnitsParse(NotifyPriorNum, NotifyPriorUnits) : 0;
    e.pairs.SetInt("x_notify_prior", prior);

    // An edit that leaves the start and the reminders alone, such as a new description, skips both
    // the question and the new x_dont_notify_before.
    if (IsNewEvent || when_occurs != old_when_occurs || e.x_event_start != old_start ||
        prior != old_prior || sms != old_sms || email != old_email) {
        const int32_t now = timelib_time(nullptr);
        // Widened to 64 bits so that subtracting a long reminder time from an early start cannot
        // overflow.
        const int64_t at = e.x_event_start;
        AnsiString warning;
        // Repeating events are not asked about. A warning can arise only with Preferences present,
        // which the question below relies on when it takes the address of a preference.
        if (e.x_repeat_type == 0 && Preferences && Preferences->calendar_warn_if_occured) {
            // One warning is shown at most. The start comes first, then the advance notice; e-mail
            // and SMS are looked at only when neither applies, and SMS replaces e-mail when both
            // are late.
            if (now >= at && when_occurs) {
                warning = alang_get("You have chosen to be notified when this event occurs, but "
                                    "it has already occurred.");
            } else if (prior > 0 && now >= at - prior) {
                warning = alang_getf("You have chosen to be notified about this event %s before "
                                     "it occurs. But that time has already passed.",
                                     TimeCaptionSeconds(prior).c_str());
            } else {
                if (email >= 0 && now >= at - email)
                    warning = alang_getf("You have chosen to be notified via email about this "
                                         "event %s before it occurs. But that time has already "
                                         "passed.",
                                         TimeCaptionSeconds(email).c_str());
                if (sms >= 0 && now >= at - sms)
                    warning = alang_getf("You have chosen to be notified via SMS about this event "
                                         "%s before it occurs. But that time has already passed.",
                                         TimeCaptionSeconds(sms).c_str());
            }
        }
        if (!warning.IsEmpty()) {
            const int answer = ConfirmWithCheckbox(
                this, warning + " " + alang_get("Are you sure you want to set this event anyway?"),
                alang_get("Yes"), alang_get("Cancel"), "", alang_get("Show this message in future"),
                &Preferences->calendar_warn_if_occured);
            if (answer != 1) {
                // Undoes the writes to EventCopy. The preference values set on the way here are
                // not taken back.
                EventCopy = CalendarEventCopy(snapshot);
                return false;
            }
        }
        e.pairs.SetInt("x_dont_notify_before", now);
    }
    e.pairs.SetInt("x_last_modified", timelib_time(nullptr));

    // With the sticky option this event's reminders become the defaults for new ones. The advance
    // time is kept there in minutes, 900 seconds as 15, and a time of 0 does not replace the last
    // one.
    if (Preferences && Preferences->calendar_default_notify_sticky) {
        Preferences->calendar_default_notify = when_occurs;
        Preferences->calendar_default_notify_prior = NotifyPrior->Checked();
        if (prior > 0) Preferences->calendar_default_notify_prior_value = prior / 60;
    }
    if (Preferences) Preferences->Save();

    // The number is given here, not by the model, so that this window goes on editing the
    // stored event: a save after a failed write replaces it rather than adding a second one.
    if (EventCopy.id.id < 1) EventCopy.id.id = CalendarEventCreateID(EventCopy.id.user);
    CalendarEventCalculate(EventCopy);
    // The model receives its own copy, so later edits in this window do not touch what it was
    // given.
    if (!CalendarEventSave(CalendarEventCopy(EventCopy), false, true)) {
        // The model has said why (the file could not be written, or the calendar is not the
        // user's to change); the user's edits stay in the open window.
        return false;
    }
    // Changed has to be cleared before CloseNow, or FormCloseQuery would ask about changes that
    // were just stored.
    IsNewEvent = false;
    Changed = false;
    if (close) CloseNow();
    return true;
}

void TCalendarEditEvent::OKButtonClick(TObject*) {
    Save(true);
}

void TCalendarEditEvent::CancelButtonClick(TObject*) {
    Cancel();
}

// Clearing Changed first is what discards the edits without a question.
void TCalendarEditEvent::Cancel() {
    Changed = false;
    CloseNow();
}

// Closing still passes through FormCloseQuery, so callers that want no question clear Changed
// beforehand.
void TCalendarEditEvent::CloseNow() {
    QuillCloseWindow(this);
}

void TCalendarEditEvent::DeleteButtonClick(TObject*) {
    Delete();
}

// The repeat type comes from EventCopy and not from the row now chosen on the form. A repeating
// event gets a menu whose entries lead back to DeleteScope; a single one goes there directly.
void TCalendarEditEvent::Delete() {
    if (EventCopy.x_repeat_type != 0) {
        PopupClear();
        PopupAddOption(alang_getf("Delete event on this date (%s)",
                                  FormatDateTime(ShortDateFormat, EditDate).c_str()),
                       TNotifyEvent(this, &TCalendarEditEvent::PopupDeleteEventThis));
        PopupAddOption(alang_get("Delete event on this and all future dates"),
                       TNotifyEvent(this, &TCalendarEditEvent::PopupDeleteEventFuture));
        PopupAddOption(alang_get("Delete event on all dates"),
                       TNotifyEvent(this, &TCalendarEditEvent::PopupDeleteEvent));
        PopupShow();
        return;
    }
    DeleteScope(0);
}

// Scope 0 deletes all dates, 1 only EditDate and 2 EditDate with everything after it. When the
// model's question answers false the window stays open with its edits.
void TCalendarEditEvent::DeleteScope(int scope) {
    if (!CalendarEventDeleteAsk(this, EventCopy.id, EditDate, scope)) return;
    Changed = false;
    CloseNow();
}

void TCalendarEditEvent::PopupDeleteEventThis(TObject*) {
    DeleteScope(1);
}

void TCalendarEditEvent::PopupDeleteEventFuture(TObject*) {
    DeleteScope(2);
}

void TCalendarEditEvent::PopupDeleteEvent(TObject*) {
    DeleteScope(0);
}

// On an early return can_close keeps the value the caller gave it. A disabled OKButton means
// nothing could be saved, so no question is asked then.
void TCalendarEditEvent::FormCloseQuery(TObject*, bool& can_close) {
    if (!Visible() || !Changed || !OKButton->Enabled()) return;
    const int result =
        AskCloseWithChanges(this, alang_get("Save Changes"), alang_get("Discard Changes"));
    if (result == 1) {
        // Closed only when the event was stored: an empty description, a declined warning or
        // a failed write keep the window open with the user's edits.
        can_close = Save(false);
        return;
    }
    // Answer 4 discards the edits and lets the close go on; the remaining answers keep the window
    // open.
    if (result == 4) return;
    can_close = false;
}
