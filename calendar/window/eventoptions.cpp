// The event editor's exceptions, reminder and colour controls, enabled states and sharing
// with contacts (see eventeditor.h).
#include "calendar/window/eventeditor.h"

#include "appearance/popupmenu.h"
#include "calendar/model/dates.h"
#include "calendar/model/delete.h"
#include "calendar/model/store.h"
#include "contacts/addressbookpage.h"
#include "contacts/colorchooser.h"
#include "contacts/contact.h"
#include "contacts/display.h"
#include "foundation/format.h"
#include "foundation/timecaption.h"
#include "foundation/valuelist.h"
#include "lang/controltree.h"
#include "lang/layout.h"
#include "platform/vcl/sysutils.h"
#include "prefs/store/preferences.h"
#include "runtime/scheduler.h"
#include "runtime/translate.h"
#include "sync/session.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// Backs the event editor's exception dates, reminders, colours, enabled states and sharing list.
// Handlers work on EventCopy, the ShareUsers list and the controls, and set Changed so that
// closing can ask before an edit is lost. LoadingCount above zero marks values put into controls
// by code, and most click handlers then return without counting an edit. EnabledCheck is the wide
// refresh of enabled states; smaller checks refresh one group after a click. Exception lines match
// the event's exception lists by index, while share rows carry an index into ShareUsers, because
// sorting moves the rows.
EventEditorHooks EventEditorCalls;

namespace {

// A share row's Data holds an index into ShareUsers cast to a pointer, so it must not be
// dereferenced or freed. No row gives -1, which callers test for. A null Data reads as 0, the
// first user, so a new row needs its Data before anything compares it.
int RowIndex(TListItem* item) {
    return item ? static_cast<int>(reinterpret_cast<intptr_t>(item->Data())) : -1;
}

// The indexes of the selected lines of a list box, in order.
std::vector<int> SelectedLines(TListBox* list) {
    std::vector<int> lines;
    for (int i = 0; i < list->Items()->Count(); i++)
        if (list->Selected(i)) lines.push_back(i);
    return lines;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Exceptions

void TCalendarEditEvent::AddExceptionButtonClick(TObject*) {
    // Nothing is added here. The chosen day arrives through the picker's change handler, which
    // waits for the calendar to close and then calls ExceptionDateAdd.
    ExceptionDatePicker->SetDate(Date());
    ExceptionDatePicker->DropDown();
}

void TCalendarEditEvent::ExceptionDatePickerChange(TObject*) {
    ExceptionDatePickerDone();
}

// The picker reports every day the user passes in its calendar: the date is taken only once
// the calendar has closed, which the next pass of the message loop sees.
void TCalendarEditEvent::ExceptionDatePickerDone() {
    MakeCallSoon(TNotifyEvent(this, &TCalendarEditEvent::ExceptionDatePickerDone2), this);
}

void TCalendarEditEvent::ExceptionDatePickerDone2(TObject*) {
    // A call that finds the calendar still open is dropped, not repeated; the next change of day
    // queues a new one. Closed covers an editor that was closed between the queuing and this call.
    if (Closed || ExceptionDatePicker->IsDroppedDown()) return;
    ExceptionDateAdd(ExceptionDatePicker->Date());
}

void TCalendarEditEvent::ExceptionDateAdd(TDateTime date) {
    // The returned index is the line of the date in ExceptionList. A negative one means there is
    // no line to select, and the selection then stays as it was.
    const int index = CalendarEventExceptionAdd(EventCopy, date, ExceptionList, false);
    if (index >= 0) SetSelectedExceptionItem(index);
    ExceptionSelectionChanged();
    Changed = true;
}

// The list allows several selected lines, so the others are cleared one by one. The item index is
// set as well because EnabledCheck reads it to enable the delete button, and the top index scrolls
// the line into view.
void TCalendarEditEvent::SetSelectedExceptionItem(int index) {
    for (int i = 0; i < ExceptionList->Items()->Count(); i++)
        ExceptionList->SetSelected(i, i == index);
    ExceptionList->SetItemIndex(index);
    ExceptionList->SetTopIndex(index);
}

void TCalendarEditEvent::DeleteExceptionButtonClick(TObject*) {
    CalendarEvent& e = EventCopy;
    int last_removed = -1;
    for (int i = 0; i < ExceptionList->Items()->Count();) {
        if (!ExceptionList->Selected(i)) {
            i++;
            continue;
        }
        // After a deletion the next line has slid to i, so i is not advanced; advancing would skip
        // the second of two neighbouring selected lines.
        e.x_repeat_exceptions.Delete(i);
        e.x_repeat_exceptions_time.Delete(i);
        e.x_repeat_exceptions_duration.Delete(i);
        e.exception_dates.Delete(i);
        ExceptionList->Items()->Delete(i);
        last_removed = i;
        Changed = true;
    }
    const int count = ExceptionList->Items()->Count();
    // When the tail of the list was removed the selection falls back to the new last line. An
    // emptied list gives -1 here, and nothing is selected.
    if (last_removed >= count) last_removed = count - 1;
    if (last_removed >= 0) {
        ExceptionList->SetSelected(last_removed, true);
        ExceptionList->SetItemIndex(last_removed);
    }
    ExceptionSelectionChanged();
}

void TCalendarEditEvent::ExceptionListClick(TObject*) {
    ExceptionSelectionChanged();
}

// Shows what the selected exceptions have in common. A stored time below 1 means the occurrence is
// cancelled; otherwise it is the start in seconds past midnight plus 1, so that a start at
// midnight, stored as 1, differs from a cancelled day.
void TCalendarEditEvent::ExceptionSelectionChanged() {
    const CalendarEvent& e = EventCopy;
    bool cancelled = false, timed = false, mixed = false, any = false;
    int time = 0, duration = 0;
    for (int i : SelectedLines(ExceptionList)) {
        if (i >= e.x_repeat_exceptions_time.Count()) continue;
        any = true;
        const int t = e.x_repeat_exceptions_time.Item(i);
        const int d = e.x_repeat_exceptions_duration.Item(i);
        if (t < 1) {
            cancelled = true;
            continue;
        }
        // Two timed lines with a different start or length count as mixed, and then neither radio
        // button is checked. The same holds when cancelled and timed lines are selected together.
        if (timed && (t != time || d != duration)) mixed = true;
        timed = true;
        time = t;
        duration = d;
    }
    // Filling the controls must not run ExceptionRadioChanged, which would write the shown values
    // back into the selected exceptions. It is a count and not a flag, so this can run inside a
    // longer load.
    LoadingCount++;
    ExceptionRadio1->SetChecked(false);
    ExceptionRadio2->SetChecked(false);
    if (!(cancelled && timed) && !mixed) {
        if (cancelled) ExceptionRadio1->SetChecked(true);
        if (timed) ExceptionRadio2->SetChecked(true);
    }
    if (timed) {
        // Only the time of day matters here; the day already in the control is kept as the base. A
        // stored 32401 with a duration of 3600 shows 32400 and 36000 seconds, which is 9:00 to
        // 10:00. With several timed lines the last one's times are shown.
        const TDateTime day = std::floor(double(ExceptionTime->EventTimeStart->DateTime()));
        ExceptionTime->Busy = true;
        ExceptionTime->EventTimeStart->SetTime(
            CalendarAdjustTimeUsingSecondsPastMidnight(day, time - 1));
        ExceptionTime->EventTimeEnd->SetTime(
            CalendarAdjustTimeUsingSecondsPastMidnight(day, time + duration - 1));
        ExceptionTime->Busy = false;
        // Called by hand once both ends are in place and Busy is off again, so it sees the
        // finished pair and not a new start beside an old end.
        ExceptionTime->EventTimeEndChange(ExceptionTime);
    }
    // With no line selected there is nothing for the radio buttons or the delete button to act on,
    // so they are disabled even in an editable event.
    const bool editable = any && !ReadOnly;
    ExceptionRadio1->SetEnabled(editable);
    ExceptionRadio2->SetEnabled(editable);
    ExceptionTime->Checkbox->SetChecked(ExceptionRadio2->Checked());
    ExceptionTime->EnabledCheck();
    DeleteExceptionButton->SetEnabled(editable);
    LoadingCount--;
}

void TCalendarEditEvent::ExceptionRadio1Click(TObject*) {
    ExceptionRadioChanged();
}

// Writes the radio choice and the times into every selected exception, then rebuilds their lines.
// It returns while LoadingCount is raised, because ExceptionSelectionChanged sets the same
// controls.
void TCalendarEditEvent::ExceptionRadioChanged() {
    if (LoadingCount != 0) return;
    ExceptionTime->Checkbox->SetChecked(ExceptionRadio2->Checked());
    ExceptionTime->EnabledCheck();
    CalendarEvent& e = EventCopy;
    const std::vector<int> noted = SelectedLines(ExceptionList);
    const int start = DateTimeToSecondsPastMidnight(ExceptionTime->EventTimeStart->Time());
    const int end = DateTimeToSecondsPastMidnight(ExceptionTime->EventTimeEnd->Time());
    for (int i : noted) {
        if (i >= e.x_repeat_exceptions_time.Count()) continue;
        if (ExceptionRadio1->Checked()) {
            // Zero is the mark of a cancelled occurrence. The stored duration is left alone, as it
            // is not read for such a line.
            e.x_repeat_exceptions_time.Item(i) = 0;
        } else {
            // The plus 1 keeps midnight apart from the cancelled mark. 9:00 to 10:30 gives a start
            // of 32400, stored as 32401, and a duration of 5400. The duration is never stored
            // below 0.
            e.x_repeat_exceptions_time.Item(i) = start + 1;
            e.x_repeat_exceptions_duration.Item(i) = std::max(0, end - start);
        }
    }
    // Replacing a line drops its selection: every noted line is selected again after.
    for (int i : noted)
        if (i < e.x_repeat_exceptions.Count())
            ExceptionList->Items()->Put(i, CalendarExceptionListBoxText(e, i));
    for (int i : noted)
        ExceptionList->SetSelected(i, true);
    // With no line selected nothing was written, so it is not an edit.
    if (!noted.empty()) Changed = true;
}

void TCalendarEditEvent::ExceptionTimeChange(TObject*) {
    if (LoadingCount != 0) return;
    ExceptionRadioChanged();
}

// ---------------------------------------------------------------------------------------------
// Start mode, reminders, colours and enabled states

void TCalendarEditEvent::StartRadioCheck() {
    // The two ways of starting, on a date or after a delay, enable their own fields only. The
    // enabled state of MainEventTime is set before its own EnabledCheck runs, which then sees the
    // new state.
    const bool on_date = StartsOnRadio->Checked() && !ReadOnly;
    const bool in_time = StartsInRadio->Checked() && !ReadOnly;
    EventStartIn->SetEnabled(in_time);
    EventStartInUnits->SetEnabled(in_time);
    EventDate->SetEnabled(on_date);
    MainEventTime->SetEnabled(on_date);
    MainEventTime->EnabledCheck();
    FrequencyLabelCheck();
}

void TCalendarEditEvent::StartRadioClick(TObject*) {
    if (LoadingCount != 0) return;
    Changed = true;
    StartRadioCheck();
}

void TCalendarEditEvent::StartOnLabelClick(TObject*) {
    // The label acts as part of its radio button, and so must respect a button disabled by a
    // view-only editor.
    if (StartsOnRadio->Enabled()) StartsOnRadio->SetChecked(true);
}

void TCalendarEditEvent::StartsInLabelClick(TObject*) {
    if (StartsInRadio->Enabled()) StartsInRadio->SetChecked(true);
}

void TCalendarEditEvent::NotifyPriorClick(TObject*) {
    if (LoadingCount != 0) return;
    Changed = true;
    // The number and units beside the box are enabled only while it is checked, so they are
    // refreshed on each click.
    EnabledCheck();
}

// Fills the address and lead time lists, then puts the event's own reminders into them.
// Preferences may be null: the address lists are then left unfilled and the lead times default to
// 0.
void TCalendarEditEvent::LoadReminderRecipients() {
    const CalendarEvent& e = EventCopy;
    if (Preferences) {
        AList<AnsiString>& list = Preferences->calendar_email_to_list;
        // The list is a reference into Preferences, so the address is added to the stored list
        // itself and not only to this combo box.
        if (!list.Contains(Preferences->upload_email)) list.Add(Preferences->upload_email);
        ListToCombo(Preferences->calendar_email_to_list, EmailToCombo);
        ListToCombo(Preferences->calendar_sms_to_list, SMSToCombo);
    }
    // Minutes, as TimeCaption takes them: 1440 is one day and 10080 seven days.
    static const int kLeadMinutes[] = {0, 1, 5, 10, 15, 30, 60, 120, 1440, 2880, 4320, 10080};
    for (IComboBox* combo : {EmailPriorCombo, SMSPriorCombo}) {
        combo->Items()->Clear();
        for (int minutes : kLeadMinutes)
            combo->Items()->Add(TimeCaption(minutes));
    }
    struct Kind {
        const char* to;
        const char* offset;
        int last_prior;
        ICheckBox* box;
        IComboBox* address;
        IComboBox* prior;
    };
    const Kind kinds[] = {
        {"p_email_to", "p_email_offset",
         Preferences ? Preferences->calendar_last_email_prior : 0, EmailToCheckbox, EmailToCombo,
         EmailPriorCombo},
        {"p_sms_to", "p_sms_offset", Preferences ? Preferences->calendar_last_sms_prior : 0,
         SMSToCheckbox, SMSToCombo, SMSPriorCombo},
    };
    for (const Kind& k : kinds) {
        // A stored recipient is what turns a reminder on. Without one the box is cleared and the
        // lead time used last is offered instead.
        const AnsiString to = e.pairs.Get(k.to);
        if (!to.IsEmpty()) {
            k.address->SetText(to);
            k.box->SetChecked(true);
            // Offsets are kept in seconds and captions are made from minutes: 900 becomes 15, the
            // same caption as the list's entry for 15.
            k.prior->SetText(TimeCaption(e.pairs.GetInt(k.offset) / 60));
        } else {
            k.box->SetChecked(false);
            k.prior->SetText(TimeCaption(k.last_prior / 60));
        }
    }
    SMSInfo->SetCaption(alang_get(
        SyncAllowSMS() ? "(To send an SMS either enter the phone number, or the email address of "
                         "an email gateway to your phone)"
                       : "(To send an SMS you must enter the email address of an email gateway "
                         "to your phone)"));
    for (TControl* c : {static_cast<TControl*>(SMSToCheckbox),
                        static_cast<TControl*>(SMSPriorCombo), static_cast<TControl*>(SMSToCombo),
                        static_cast<TControl*>(SMSPriorLabel)})
        c->SetVisible(true);
    // A plain caption for now; DisplayLabelsCheck replaces it with one that can include the
    // addresses.
    EmailTab->SetCaption(alang_get("Email / SMS"));
    EmailToEnabledCheck();
}

// Each reminder's address, lead time and label follow its own check box, and a view-only editor
// disables both groups whatever the boxes say.
void TCalendarEditEvent::EmailToEnabledCheck() {
    const bool email = EmailToCheckbox->Checked() && !ReadOnly;
    const bool sms = SMSToCheckbox->Checked() && !ReadOnly;
    for (TControl* c : {static_cast<TControl*>(EmailToCombo),
                        static_cast<TControl*>(EmailPriorCombo),
                        static_cast<TControl*>(EmailPriorLabel)})
        c->SetEnabled(email);
    for (TControl* c : {static_cast<TControl*>(SMSToCombo), static_cast<TControl*>(SMSPriorCombo),
                        static_cast<TControl*>(SMSPriorLabel)})
        c->SetEnabled(sms);
}

void TCalendarEditEvent::EmailToCheckboxClick(TObject* sender) {
    EmailToEnabledCheck();
    ComponentValueChanged(sender);
}

void TCalendarEditEvent::ComponentValueChanged(TObject*) {
    // Refreshed during loading too, so that the tab captions match the loaded values; only the
    // edit mark below depends on LoadingCount.
    DisplayLabelsCheck();
    // A reminder recipient or the entire-calendar sharing changed by the user counts as an
    // edit, so that closing asks before it is lost.
    if (LoadingCount == 0) Changed = true;
}

void TCalendarEditEvent::DisplayLabelsCheck() {
    FrequencyLabelCheck();
    AnsiString sharing = alang_get("Sharing");
    if (ShareRadio2->Checked()) sharing += AnsiString(" (") + alang_get("busy") + ")";
    if (ShareRadio3->Checked()) sharing += AnsiString(" (") + alang_get("hide") + ")";
    if (ShareUsers.Count() > 0) {
        AnsiString names;
        for (int i = 0; i < ShareUsers.Count() && i < 4; i++) {
            const ShareWithUser& u = ShareUsers.Item(i);
            if (i > 0) names += ", ";
            names += u.name.IsEmpty() ? u.email : u.name;
        }
        sharing += AnsiString(" (") + names + ")";
    }
    SharingTab->SetCaption(sharing);

    AnsiString email = alang_get("Email");
    const AnsiString address = EmailToCombo->Text();
    if (EmailToCheckbox->Checked() && !address.IsEmpty())
        email += AnsiString(" (") + address + ")";
    if (!address.IsEmpty()) {
        email += AnsiString(" / ") + alang_get("SMS");
        if (SMSToCheckbox->Checked() && !SMSToCombo->Text().IsEmpty())
            email += AnsiString(" (") + SMSToCombo->Text() + ")";
    }
    EmailTab->SetCaption(email);
}

void TCalendarEditEvent::CreateDefaultColors() {
    // The colour list comes from a hook when one is set. Otherwise a single default entry is added
    // and selected, so the combo box is not left without a choice.
    if (ColorChooserCalls.fill) {
        ColorChooserCalls.fill(ColorCombo, CustomColor);
        return;
    }
    ColorCombo->Items()->Clear();
    ColorCombo->Items()->Add(alang_get("Default Color"));
    ColorCombo->SetItemIndex(0);
}

void TCalendarEditEvent::ColorComboDrawItem(TWinControl* control, int index, const TRect& rect,
                                            TOwnerDrawState state) {
    if (ColorChooserCalls.draw_item)
        ColorChooserCalls.draw_item(control, index, rect, CustomColor, state);
}

void TCalendarEditEvent::DoColorPreview(bool loading) {
    if (ColorChooserCalls.preview)
        ColorChooserCalls.preview(ColorCombo, ColorPanel, CustomColor, ColorPreview, loading);
}

void TCalendarEditEvent::ColorComboChange(TObject*) {
    if (LoadingCount != 0) return;
    Changed = true;
    DoColorPreview(false);
}

void TCalendarEditEvent::ColorPanelClick(TObject*) {
    if (!ColorChooserCalls.button_click) return;
    // The hook's result is not used, so the index and colour are noted before the call and
    // compared after it. A chooser left without a new choice is then not counted as an edit.
    const int before_index = ColorCombo->ItemIndex();
    const TColor before = CustomColor;
    ColorChooserCalls.button_click(this, ColorCombo, CustomColor);
    if (ColorCombo->ItemIndex() != before_index || CustomColor != before) Changed = true;
    DoColorPreview(false);
}

// Sets the enabled state of the whole editor from ReadOnly, SaveDisabled and the current choices.
// Controls that also depend on a selection, a check box or a radio button are set after the plain
// loop.
void TCalendarEditEvent::EnabledCheck() {
    const bool editable = !ReadOnly;
    for (TControl* control : {
             static_cast<TControl*>(EventType),         static_cast<TControl*>(StartOnLabel),
             static_cast<TControl*>(StartsOnRadio),     static_cast<TControl*>(StartsInLabel),
             static_cast<TControl*>(StartsInRadio),     static_cast<TControl*>(RepeatTypeCombo),
             static_cast<TControl*>(DayEdit1),          static_cast<TControl*>(EventDayCheck),
             static_cast<TControl*>(WeekEdit1),         static_cast<TControl*>(WeekCombo),
             static_cast<TControl*>(MonthRadio1),       static_cast<TControl*>(MonthRadio2),
             static_cast<TControl*>(MonthEdit1),        static_cast<TControl*>(MonthEdit2),
             static_cast<TControl*>(MonthEdit3),        static_cast<TControl*>(MonthCombo1),
             static_cast<TControl*>(MonthCombo2),       static_cast<TControl*>(YearRadio1),
             static_cast<TControl*>(YearRadio2),        static_cast<TControl*>(YearCombo1),
             static_cast<TControl*>(YearEdit1),         static_cast<TControl*>(YearCombo2),
             static_cast<TControl*>(YearCombo3),        static_cast<TControl*>(YearCombo4),
             static_cast<TControl*>(RepeatStopCheck),   static_cast<TControl*>(AddExceptionButton),
             static_cast<TControl*>(ExceptionRadio1),   static_cast<TControl*>(ExceptionRadio2),
             static_cast<TControl*>(EmailToCheckbox),   static_cast<TControl*>(SMSToCheckbox),
             static_cast<TControl*>(ShareAddButton),
             static_cast<TControl*>(SharingPreferencesButton),
             static_cast<TControl*>(ShareRadio1),       static_cast<TControl*>(ShareRadio2),
             static_cast<TControl*>(ShareRadio3),       static_cast<TControl*>(NotifyWhenOccurs),
             static_cast<TControl*>(NotifyPrior)})
        control->SetEnabled(editable);
    // The description stays readable and selectable in a view-only editor.
    EventData->SetReadOnly(ReadOnly);
    DeleteExceptionButton->SetEnabled(ExceptionList->ItemIndex() >= 0 && editable);
    ShareRemoveButton->SetEnabled(ShareList->Selected() != nullptr && editable);
    NotifyPriorNum->SetEnabled(NotifyPrior->Checked() && editable);
    NotifyPriorUnits->SetEnabled(NotifyPrior->Checked() && editable);
    // OK and Delete follow SaveDisabled and not ReadOnly, which are separate states.
    OKButton->SetEnabled(!SaveDisabled);
    DeleteButton->SetEnabled(!SaveDisabled);
    // These refine the groups whose fields need more than ReadOnly: the start fields, for
    // instance, also need their radio button checked.
    StartRadioCheck();
    RepeatStopEnabledCheck();
    EventDayCheckEnabled();
    EmailToEnabledCheck();
}

// ---------------------------------------------------------------------------------------------
// Sharing with contacts

void TCalendarEditEvent::AddShareUser(const AnsiString& name, const AnsiString& email,
                                      bool can_edit, bool select) {
    Changed = true;
    // share_index_ maps an email to its place in ShareUsers, which spares a search of the list for
    // each added user. An email already there adds no second row, and its first name and edit
    // right stay.
    const auto known = share_index_.find(email.str());
    const int found = known == share_index_.end() ? -1 : known->second;
    if (found < 0) {
        // The entry and its index are stored before the row exists, because ShareListCompare reads
        // ShareUsers as soon as the list sorts the new row.
        ShareUsers.Add(ShareWithUser{name, email, can_edit});
        const int index = ShareUsers.Count() - 1;
        share_index_.emplace(email.str(), index);
        ShareList->Items()->BeginUpdate();
        TListItem* row = ShareList->Items()->Add();
        // The list sorts itself when a caption is set: the row's entry is known before.
        row->SetData(reinterpret_cast<void*>(static_cast<intptr_t>(index)));
        row->SubItems()->Add(email);
        // The third column has no text: its check box is answered from can_edit by
        // GetContactCheckState.
        row->SubItems()->Add("");
        row->SetCaption(name);
        ShareList->Items()->EndUpdate();
        if (select) {
            row->SetSelected(true);
            row->SetFocused(true);
            row->MakeVisible(false);
        }
        ShareSelectionChange();
        return;
    }
    if (!select) return;
    // Sorting separates a row's position from its user's index, so the row is found by the index
    // it carries.
    for (int r = 0; r < ShareList->Items()->Count(); r++) {
        TListItem* row = ShareList->Items()->Item(r);
        if (RowIndex(row) != found) continue;
        row->SetSelected(true);
        row->SetFocused(true);
        row->MakeVisible(false);
    }
    ShareSelectionChange();
}

// Adds each entry of a stored share list with the same edit right, so users who may edit and users
// who may only view need separate calls. GetShareUsers writes the text for one such group.
void TCalendarEditEvent::AddShareUsers(const AnsiString& text, bool can_edit) {
    // Read whole, whatever its length: a share or an edit right left unread would be dropped
    // by the next save.
    // The rows are sorted once, when the last is in, and the selection and captions follow
    // once, after it.
    ShareList->Items()->BeginUpdate();
    shares_adding_++;
    for (const ShareListEntry& entry : ShareListRead(text))
        AddShareUser(entry.name, entry.address, can_edit, false);
    // Lowered before the last call, since ShareSelectionChange does nothing while the count is
    // above zero.
    shares_adding_--;
    ShareList->Items()->EndUpdate();
    ShareSelectionChange();
}

AnsiString TCalendarEditEvent::GetShareUsers(bool can_edit) const {
    AnsiString text;
    for (int i = 0; i < ShareUsers.Count(); i++) {
        const ShareWithUser& u = ShareUsers.Item(i);
        if (u.can_edit != can_edit) continue;
        std::string name = u.name.str();
        // A comma separates users, so a name containing one is put in quotes. Quotes inside such a
        // name are dropped first, or they would end the quoted part early.
        if (name.find(',') != std::string::npos) {
            name.erase(std::remove(name.begin(), name.end(), '"'), name.end());
            name = "\"" + name + "\"";
        }
        if (!name.empty()) name += " ";
        if (!text.IsEmpty()) text += ", ";
        text += AnsiString(name.c_str()) + "<" + u.email + ">";
    }
    return text;
}

void TCalendarEditEvent::ShareAddButtonMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
    // The menu is built afresh on each press: contacts first, each leading to AddShareContact,
    // then a separator and the address book.
    PopupClear();
    ContactsPopupAddOptions(TNotifyEvent(this, &TCalendarEditEvent::AddShareContact));
    PopupAddOption("-", TNotifyEvent());
    PopupAddOption(alang_get("Add contacts to address book"),
                   TNotifyEvent(this, &TCalendarEditEvent::AddressBookClick));
    PopupShow();
}

void TCalendarEditEvent::AddressBookClick(TObject*) {
    ShowAddressBookFor("");
}

void TCalendarEditEvent::AddShareContact(TObject* sender) {
    // The menu item carries the contact's number in its tag. It is looked up at the click, and if
    // it finds no contact nothing is added.
    Contact* contact = IntToContact(static_cast<int>(GetMenuTag(sender)));
    if (!contact) return;
    AnsiString name = contact->GetFullName();
    if (name.IsEmpty()) name = contact->nickname;
    // A contact picked from the menu starts without the right to edit; the check box in its row
    // grants it.
    AddShareUser(name, contact->GetEmail(), false, true);
}

// Removes a user by moving the last one into the gap, so only one index changes. With users 0, 1
// and 2, removing 0 puts user 2 at 0 and leaves a count of 2. ShareUsers, share_index_ and the
// rows' data must all follow that move.
void TCalendarEditEvent::ShareRemoveButtonClick(TObject*) {
    const int k = ShareList->SelectedDataIndex();
    if (k < 0 || k >= ShareUsers.Count()) return;
    const int last = ShareUsers.Count() - 1;
    // The email must be read before the entry is overwritten below, or the wrong key would be
    // erased.
    share_index_.erase(ShareUsers.Item(k).email.str());
    // Skipped when the removed user is itself the last, as this would put the email just erased
    // back into the map.
    if (k != last) share_index_[ShareUsers.Item(last).email.str()] = k;
    ShareUsers.Item(k) = ShareUsers.Item(last);
    ShareUsers.SetCount(last);
    ShareList->RemovedDataIndex(k);
    // Removing a user is the user's edit: closing asks before the share is lost.
    Changed = true;
    ShareSelectionChange();
}

void TCalendarEditEvent::ContactCheckboxClick(int, int row) {
    if (row < 0 || row >= ShareList->Items()->Count()) return;
    // The row is a position on the screen; its data gives the user, whatever the sort order.
    const int k = RowIndex(ShareList->Items()->Item(row));
    if (k < 0 || k >= ShareUsers.Count()) return;
    ShareUsers.Item(k).can_edit = !ShareUsers.Item(k).can_edit;
    Changed = true;
    // The row stores no check state of its own, so a repaint is enough to show the new value
    // through GetContactCheckState.
    ShareList->Invalidate();
}

void TCalendarEditEvent::GetContactCheckState(int row, int, bool& checked, bool& enabled) {
    checked = false;
    enabled = true;
    if (row < 0 || row >= ShareList->Items()->Count()) return;
    const int k = RowIndex(ShareList->Items()->Item(row));
    if (k >= 0 && k < ShareUsers.Count()) checked = ShareUsers.Item(k).can_edit;
}

void TCalendarEditEvent::ShareListCompare(TObject*, TListItem* item1, TListItem* item2, int,
                                          int& compare) {
    // Rows without a valid user compare as equal, so a bad index is never used to read ShareUsers.
    compare = 0;
    const int a = RowIndex(item1), b = RowIndex(item2);
    if (a < 0 || a >= ShareUsers.Count() || b < 0 || b >= ShareUsers.Count()) return;
    // The comparisons below take the second item first, so -1 gives ascending order. With sort_up,
    // Ann against Bob compares Bob to Ann, which is positive, and the sign turns it negative: Ann
    // comes first. In the edit column, sort_up puts users without the right first.
    const int d = ShareList->sort_up ? -1 : 1;
    const ShareWithUser& e1 = ShareUsers.Item(a);
    const ShareWithUser& e2 = ShareUsers.Item(b);
    switch (ShareList->sort_column) {
    case 0:
        compare = d * AnsiCompareText(e2.name, e1.name);
        break;
    case 1:
        compare = d * AnsiCompareText(e2.email, e1.email);
        break;
    case 2:
        compare = d * ((e2.can_edit ? 1 : 0) - (e1.can_edit ? 1 : 0));
        break;
    default:
        break;
    }
}

void TCalendarEditEvent::ShareSelectionChange() {
    // While AddShareUsers runs, each new row would rebuild the captions; it calls this once itself
    // at the end.
    if (shares_adding_ > 0) return;
    ShareRemoveButton->SetEnabled(ShareList->Selected() != nullptr && !ReadOnly);
    DisplayLabelsCheck();
}

void TCalendarEditEvent::ShareListChange(TObject*, TListItem*, TItemChange) {
    ShareSelectionChange();
}

void TCalendarEditEvent::SharingPreferencesButtonClick(TObject*) {
    // The hook is optional, and without it the button does nothing.
    if (EventEditorCalls.show_calendar_page) EventEditorCalls.show_calendar_page();
}

void TCalendarEditEvent::SingleSharingPanelResize(TObject*) {
    ResizeControlToMemo(SingleSharingPanel, SingleSharingIntro, 40);
}
