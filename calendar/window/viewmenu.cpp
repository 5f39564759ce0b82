// The calendar window's View menu (see calendarday.h): built anew at every opening, so that
// its checks and its list of contacts are those of that moment; whose calendars the grid
// shows, whether contacts' shared events and past events in grey are shown, the list, today
// and the four views.
#include "calendar/window/calendarday.h"

#include "appearance/popupmenu.h"
#include "calendar/model/store.h"
#include "contacts/addressbookpage.h"
#include "contacts/contact.h"
#include "lang/layout.h"
#include "notify/traymenu.h"
#include "prefs/store/preferences.h"
#include "runtime/log.h"
#include "runtime/trace.h"
#include "runtime/translate.h"
#include "shell/startup.h"
#include "shell/windowregistry.h"

void TCalendarDay::ViewMenuClick(TObject*) {
    CreateViewMenuItems();
}

void TCalendarDay::CreateViewMenuItems() {
    QM_TRACE();
    // The items of the last opening go; the designed first item stays, hidden.
    HideMenuItems(ViewMenu);
    ViewMenu->SetVisible(true);
    while (ViewMenu->Count() > 1)
        ViewMenu->Delete(ViewMenu->Count() - 1);
    if (!Preferences) return;
    TPreferences& p = *Preferences;

    // Every item belongs to the window's menu bar, never to the shared pop-up menu, whose next
    // use would free it.
    auto add = [&](TMenuItem* parent, const AnsiString& caption, TNotifyEvent click) {
        return GeneralPopupAddOption(MainMenu1, parent, caption, click);
    };
    auto mode = [&](const char* caption, int view, void (TCalendarDay::*click)(TObject*)) {
        add(ViewMenu, alang_get(caption), TNotifyEvent(this, click))->SetChecked(Mode == view);
    };
    PopupAddCheckOptionDo(ViewMenu, alang_get("List"), &ListOn,
                          TNotifyEvent(this, &TCalendarDay::ListButtonClick));
    add(ViewMenu, alang_get("Today"), TNotifyEvent(this, &TCalendarDay::TodayButtonClick));
    add(ViewMenu, "-", TNotifyEvent());
    mode("Day", kDayView, &TCalendarDay::DayButtonClick);
    mode("Week", kWeekView, &TCalendarDay::WeekButtonClick);
    mode("Month", kMonthView, &TCalendarDay::MonthButtonClick);
    mode("Year", kYearView, &TCalendarDay::YearButtonClick);
    add(ViewMenu, "-", TNotifyEvent());
    PopupAddCheckOptionDo(ViewMenu, alang_get("Show events shared by contacts"),
                          &p.calendar_show_shared_events,
                          TNotifyEvent(this, &TCalendarDay::ShowSharedEventsClick));

    // Whose calendars: a sub-menu, or merged into the View menu with indented entries.
    bool* merged = &p.calendar_merge_view_contacts;
    TMenuItem* section = GeneralBeginExpandOption(
        MainMenu1, ViewMenu, alang_get("Entire schedule for"), merged, TNotifyEvent(), false);
    const AnsiString indent = SpaceIndent(merged);
    const TNotifyEvent choose(this, &TCalendarDay::ViewScheduleForMenuClick);
    TMenuItem* me = add(section, indent + alang_get("Me"), choose);
    me->Tag = -1;
    me->SetChecked(CalendarShowForUser(""));
    bool listed = false;
    for (int i = 0; i < Contacts.Count(); i++) {
        const Contact& contact = Contacts.Item(i);
        if (!contact.GetCanViewTheirCalendar()) continue;
        listed = true;
        TMenuItem* item = add(section, indent + contact.DisplayText(), choose);
        item->Tag = i;
        const AnsiString email = contact.GetEmail();
        item->SetChecked(!email.IsEmpty() && CalendarShowForUser(email));
    }
    add(section, "-", TNotifyEvent());
    if (listed)
        PopupAddCheckOption(
            section, indent + alang_get("Allow selection of multiple contacts in above list"),
            &p.calendar_show_for_list_multi_select);
    add(section, indent + alang_get("Edit Contacts..."),
        TNotifyEvent(this, &TCalendarDay::EditContacts));
    GeneralEndExpandOption(MainMenu1, section, merged);

    add(ViewMenu, "-", TNotifyEvent());
    PopupAddCheckOptionDo(ViewMenu, alang_get("Draw past events in gray"),
                          &p.calendar_gray_past_events,
                          TNotifyEvent(this, &TCalendarDay::OldGrayClick));
    add(ViewMenu, "-", TNotifyEvent());
    add(ViewMenu, alang_get("Preferences"),
        TNotifyEvent(this, &TCalendarDay::PreferencesMenuClick));
}

void TCalendarDay::ViewScheduleForMenuClick(TObject* sender) {
    if (!Preferences) return;
    const intptr_t tag = GetMenuTag(sender);
    // A tag the address book no longer has (it shrank since the menu was built) is "Me".
    AnsiString user = "me";
    if (tag >= 0 && tag < Contacts.Count()) user = Contacts.Item(static_cast<int>(tag)).GetEmail();
    CalendarCheckInitShowForList();
    AList<AnsiString>& list = Preferences->calendar_show_for_list;
    if (Preferences->calendar_show_for_list_multi_select) {
        int found = -1;
        for (int i = 0; i < list.Count(); i++)
            if (list.Item(i) == user) found = i;
        if (found >= 0)
            list.Delete(found);
        else
            list.Add(user);
    } else {
        list.Clear();
        list.Add(user);
    }
    Preferences->Save();
    RedoEvents();
}

void TCalendarDay::ShowSharedEventsClick(TObject*) {
    if (!Preferences) return;
    Preferences->calendar_show_shared_events = !Preferences->calendar_show_shared_events;
    Preferences->Save();
    RedoEvents();
}

void TCalendarDay::OldGrayClick(TObject*) {
    if (!Preferences) return;
    Preferences->calendar_gray_past_events = !Preferences->calendar_gray_past_events;
    Preferences->Save();
    RedoEvents();
}

void TCalendarDay::EditContacts(TObject*) {
    TIForm* prefs = QuillmatePreferencesForm();
    if (!prefs) return;
    OpenWindow(prefs);
    if (TAddressBookPage* page = AddressBookPage()) page->SetContactsPage();
}

void TCalendarDay::PreferencesMenuClick(TObject*) {
    if (TIForm* prefs = QuillmatePreferencesForm()) OpenWindow(prefs);
}
