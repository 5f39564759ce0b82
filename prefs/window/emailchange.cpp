// The e-mail change question of the preferences window (emailchange.h).
#include "prefs/window/emailchange.h"

#include "calendar/model/event.h"
#include "calendar/model/store.h"
#include "lang/confirmshortcuts.h"
#include "runtime/log.h"
#include "runtime/translate.h"

EmailChangeAnswer EmailChangeAsk(TIForm* owner, const AnsiString& old_email,
                                 const AnsiString& new_email) {
    if (old_email.IsEmpty() || new_email == old_email || CalendarEvents.Count() == 0)
        return EmailChangeAnswer::not_asked;
    AnsiString message = alang_get(
        "Your email address has changed and you have calendar events stored under your old "
        "email address. Would you like to store these same calendar events under your new "
        "email address too? If you choose yes, this will replace all existing events under your "
        "new email address");
    // "No" stands on the left (7), "Yes" in the middle (1), "Cancel" on the right (4). The
    // focus and Escape are on Cancel, so that no key press alone replaces a calendar.
    int answer =
        ConfirmWithOptions(owner, message, alang_get("Yes"), alang_get("No"), alang_get("Cancel"),
                           "OKButton", "DeleteButton", "CancelButton", 2, 2);
    if (answer == 1) return EmailChangeAnswer::copy_events;
    if (answer == 7) return EmailChangeAnswer::keep_apart;
    return EmailChangeAnswer::cancel;
}

void EmailChangeCalendarDo(EmailChangeAnswer answer) {
    if (answer == EmailChangeAnswer::copy_events) {
        for (int i = 0; i < CalendarEvents.Count(); i++) {
            CalendarEvent& event = *CalendarEvents.Item(i);
            if (!event.id.user.IsEmpty()) continue;
            event.p_change = 0;
            if (CalendarModelCalls.save_list_add) CalendarModelCalls.save_list_add(event.id);
        }
        AnsiString error;
        CalendarStoreTakesOverAccountFile(); // the user chose to take these events along
        if (!CalendarEventSaveDisk(error)) {
            emsg("The calendar was not written under the new e-mail address");
            CalendarGiveUserMessage(error);
        }
    } else if (answer == EmailChangeAnswer::keep_apart) {
        CalendarEventLoadDisk();
        CalendarDaysRefresh();
    }
}
