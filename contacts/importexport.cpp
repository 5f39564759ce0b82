// Import and export actions (see importexport.h).
#include "contacts/importexport.h"

#include "calendar/model/event.h"
#include "calendar/model/eventtext.h"
#include "calendar/model/repeats.h"
#include "calendar/model/search.h"
#include "calendar/model/store.h"
#include "contacts/addressbookpage.h"
#include "contacts/contact.h"
#include "contacts/csv.h"
#include "foundation/format.h"
#include "foundation/predicates.h"
#include "foundation/timebind.h"
#include "foundation/timeconv.h"
#include "platform/vcl/sysutils.h"
#include "prefs/store/preferences.h"
#include "runtime/assertions.h"
#include "runtime/log.h"
#include "runtime/translate.h"
#include "runtime/version.h"

#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

void Remember(AnsiString TPreferences::*field, const AnsiString& path) {
    if (!Preferences) return;
    Preferences->*field = path;
    Preferences->Save();
}

ImportRow MakeRow(const AList<AnsiString>& names, const AList<AnsiString>& fields, int n) {
    ImportRow row;
    for (int i = 0; i < n; i++) {
        const AnsiString& name = names.Item(i);
        const AnsiString& value = fields.Item(i);
        if (name.IsEmpty() || value.IsEmpty()) continue;
        bool seen = false;
        for (int j = 0; j < row.columns.Count() && !seen; j++)
            if (row.columns.Item(j).name == name) {
                row.columns.Item(j).value = value;
                seen = true;
            }
        if (!seen) row.columns.Add(APairCreate(name, value));
        row.pairs.Set(name, value);
    }
    return row;
}

} // namespace

AnsiString ImportGeneric(AnsiString path, AnsiString kind, ImportRowHandler handler,
                         ImportCompletion completion) {
    const AnsiString failed = alang_getf("Failed to read file \"%s\"", path.c_str());
    CsvFile file(path);
    if (!file.IsOpen()) return failed;
    std::string line;
    AList<AnsiString> names;
    if (!file.NextLine(line) || !ParseCommaList(line, names, &file)) return failed;

    int imported = 0, rows = 0, failures = 0;
    AnsiString last_reason;
    AList<AnsiString> fields;
    while (file.NextLine(line)) {
        if (!ParseCommaList(line, fields, &file)) break;
        if (names.Count() == 0) break;
        const int n = std::min(names.Count(), fields.Count());
        if (n == 0) continue;
        rows++;
        AnsiString reason;
        if (handler(MakeRow(names, fields, n), reason)) {
            imported++;
        } else {
            failures++;
            last_reason = reason;
        }
    }
    if (file.Error())
        emsg("The import of %s stopped at a read error: %s", path.c_str(),
             std::strerror(file.Error()));
    if (rows == 0) return alang_getf("There were no valid %s lines in that file", kind.c_str());
    if (imported > 0 && completion) completion();
    if (failures == 0) return alang_getf("Successfully imported %d %s(s)", imported, kind.c_str());
    return alang_getf("Successfully imported %d of %d %s(s). Last failure reason: %s", imported,
                      rows, kind.c_str(), last_reason.c_str());
}

// ---- contacts ----

bool ContactImport(const ImportRow& row, AnsiString& reason) {
    AnsiString nickname, name, email;
    for (int i = 0; i < row.columns.Count(); i++) {
        const APair& p = row.columns.Item(i);
        if (p.value.IsEmpty()) continue;
        if (lib_stristr(p.name.c_str(), "nickname"))
            nickname = p.value;
        else if (LibEqNc(p.name, "name") || LibEqNc(p.name, "full_name"))
            name = p.value;
        else if (LibEqNc(p.name, "email"))
            email = p.value;
    }
    if (email.IsEmpty()) email = row.pairs.Get("E-mail");
    if (email.IsEmpty()) email = row.pairs.Get("E-mail Address");
    if (name.IsEmpty()) {
        for (const char* part : {"First Name", "Middle Name", "Last Name"}) {
            AnsiString value = row.pairs.Get(part);
            if (value.IsEmpty()) continue;
            name = name.IsEmpty() ? value : name + " " + value;
        }
    }
    Contact contact;
    contact.nickname = nickname;
    if (!name.IsEmpty()) contact.SetFullName(name);
    if (!email.IsEmpty()) contact.SetEmail(email);
    for (const char* key :
         {"full_name", "email", "can_edit_my_calendar", "can_view_my_calendar", "u_color"}) {
        AnsiString value = row.pairs.Get(key);
        if (!value.IsEmpty()) contact.PairSet(key, value);
    }
    if (nickname.IsEmpty() && email.IsEmpty() && name.IsEmpty()) {
        reason = alang_get("Could not find required email, name, or nickname field");
        return false;
    }
    reason = alang_get("Contact already exists");
    TAddressBookPage* page = AddressBookPageForImport();
    if (!page) {
        reason = alang_get("The address book is not open");
        return false;
    }
    return page->ContactImported(contact);
}

void ContactImportComplete() {
    if (TAddressBookPage* page = AddressBookPageForImport()) page->ContactImportComplete();
}

AnsiString ImportContacts(AnsiString path) {
    Remember(&TPreferences::last_import_contacts_file_name, path);
    return ImportGeneric(path, alang_get("contact"), &ContactImport, &ContactImportComplete);
}

// ---- calendar events ----

namespace {

// The start times and names of the stored events while a calendar import runs.
std::unordered_set<std::string>* event_index = nullptr;

std::string EventKey(int32_t start, const AnsiString& name) {
    std::string key = std::to_string(start);
    key += '\n';
    key += name.c_str();
    return key;
}

class EventIndexScope {
  public:
    EventIndexScope() {
        for (int i = 0; i < CalendarEvents.Count(); i++) {
            const CalendarEvent& e = *CalendarEvents.Item(i);
            index_.insert(EventKey(e.x_event_start, e.x_name));
        }
        event_index = &index_;
    }
    ~EventIndexScope() { event_index = nullptr; }

  private:
    std::unordered_set<std::string> index_;
};

bool ConvertDate(const AnsiString& text, TDateTime& out) {
    if (text.IsEmpty()) return false;
    try {
        out = StrToDate(text);
        return true;
    } catch (const EConvertError&) {
        return false;
    }
}

bool ConvertTime(const AnsiString& text, TDateTime& out) {
    if (text.IsEmpty()) return false;
    try {
        out = StrToTime(text);
        return true;
    } catch (const EConvertError&) {
        return false;
    }
}

} // namespace

bool EventImport(const ImportRow& row, AnsiString& reason) {
    CalendarEvent event;
    CalendarEventStructClear(event);
    AnsiString name, start_date, start_time, end_date, end_time, reminder_date, reminder_time;
    bool reminder_off = false;
    reason = alang_get("Unknown reason");
    for (int i = 0; i < row.columns.Count(); i++) {
        const APair& p = row.columns.Item(i);
        if (LibEqNc(p.name, "Subject"))
            name = p.value;
        else if (LibEqNc(p.name, "Description"))
            name = name.IsEmpty() ? p.value : name + "\r\n" + p.value;
        else if (LibEqNc(p.name, "Start Date"))
            start_date = p.value;
        else if (LibEqNc(p.name, "Start Time"))
            start_time = p.value;
        else if (LibEqNc(p.name, "End Date"))
            end_date = p.value;
        else if (LibEqNc(p.name, "End Time"))
            end_time = p.value;
        else if (LibEqNc(p.name, "Reminder Date"))
            reminder_date = p.value;
        else if (LibEqNc(p.name, "Reminder Time"))
            reminder_time = p.value;
        else if (LibEqNc(p.name, "Reminder on/off"))
            reminder_off = p.value == "False";
        else if ((std::strncmp(p.name.c_str(), "p_", 2) == 0 ||
                  std::strncmp(p.name.c_str(), "x_", 2) == 0) &&
                 p.name != "p_change")
            event.pairs.Set(p.name, p.value);
    }
    TDateTime sd, st, ed, et;
    struct Conversion {
        const AnsiString& text;
        bool date;
        TDateTime& out;
    };
    for (const Conversion& c : {Conversion{start_date, true, sd}, Conversion{start_time, false, st},
                                Conversion{end_date, true, ed}, Conversion{end_time, false, et}}) {
        if (c.date ? ConvertDate(c.text, c.out) : ConvertTime(c.text, c.out)) continue;
        reason = alang_getf("Unknown date or time format (%s)", c.text.c_str());
        return false;
    }
    const int32_t start = DateTimeToTm(TDateTime(double(sd) + double(st)));
    const int32_t end = DateTimeToTm(TDateTime(double(ed) + double(et)));
    if (event.pairs.Get("x_name").IsEmpty()) event.pairs.Set("x_name", name);
    name = event.pairs.Get("x_name");
    event.pairs.SetInt("x_event_start", start);
    event.pairs.SetInt("x_duration", end - start);
    event.pairs.Set("x_notify_when_occurs", "1");
    TDateTime rd, rt;
    if (ConvertDate(reminder_date, rd) && ConvertTime(reminder_time, rt)) {
        const int32_t prior = start - DateTimeToTm(TDateTime(double(rd) + double(rt)));
        if (prior > 0 && !reminder_off) event.pairs.SetInt("x_notify_prior", prior);
    }
    const int32_t now = timelib_time(nullptr);
    event.pairs.SetInt("x_dont_notify_before", now);
    event.pairs.SetInt("x_last_modified", now);
    if (name.IsEmpty()) {
        reason = alang_get("No event description/name found");
        return false;
    }
    CalendarEventFromPairs(event);
    CalendarEventCalculate(event);
    const std::string key = EventKey(event.x_event_start, event.x_name);
    const bool duplicate =
        event_index ? event_index->count(key) > 0 : CalendarEventImportIsDuplicate(event);
    if (duplicate) {
        reason = alang_get("Duplicate event ignored");
        return false;
    }
    reason = alang_get("Failed to save");
    if (!CalendarEventSave(CalendarEventCopy(event), false, false)) return false;
    if (event_index) event_index->insert(key);
    return true;
}

void CalendarImportComplete() {
    AnsiString error;
    if (!CalendarEventSaveAllToDiskNow(error))
        emsg("The imported events could not be written to the calendar file: %s", error.c_str());
    CalendarDaysRefresh();
}

AnsiString ImportCalendar(AnsiString path) {
    Remember(&TPreferences::last_import_calendar_file_name, path);
    AnsiString result;
    {
        EventIndexScope index;
        result = ImportGeneric(path, alang_get("event"), &EventImport, &CalendarImportComplete);
    }
    if (LibStartsWithNC(result, alang_get("Successfully")))
        result = result + "\n\n" +
                 alang_get("To view the imported events, in the calendar window, sort events by "
                           "the \"Last Modified\" column to view all the imported events at the "
                           "top of the list.");
    return result;
}

// ---- export ----

namespace {

AnsiString ExportTail() {
    return alang_getf("%s has generated a file containing comma separated values.", ProgramName()) +
           "\n\n" +
           alang_get("If you want to import this data into OutLook, then in the OutLook 'File' "
                     "menu, choose 'Import and Export...', 'Import from another program or "
                     "file', 'Comma separated values (Windows)'. Then select the file you just "
                     "saved.");
}

AnsiString WriteFailed(const AnsiString& path, int error) {
    emsg("The export to %s failed: %s", path.c_str(), std::strerror(error));
    return alang_getf("Failed to write to file \"%s\"", path.c_str());
}

} // namespace

AnsiString ExportContacts(AnsiString path) {
    CsvWriter out;
    if (!out.Open(path)) return WriteFailed(path, out.Error());
    Remember(&TPreferences::last_export_contacts_file_name, path);
    for (const char* header : {"NickName", "Name", "E-mail Address", "full_name", "email",
                               "can_edit_my_calendar", "can_view_my_calendar", "u_color"})
        out.RawField(header);
    out.EndLine();
    for (int i = 0; i < Contacts.Count(); i++) {
        const Contact& c = Contacts.Item(i);
        out.Field(c.nickname);
        out.Field(c.GetFullName());
        out.Field(c.GetEmail());
        for (const char* key :
             {"full_name", "email", "can_edit_my_calendar", "can_view_my_calendar", "u_color"})
            out.Field(c.PairGet(key));
        out.EndLine();
    }
    if (!out.Close()) return WriteFailed(path, out.Error());
    return alang_getf("Successfully exported %d contacts. ", Contacts.Count()) + ExportTail() +
           "\n\n" +
           alang_get("If you want to import this data into OutLook Express, then in the OutLook "
                     "Express 'File' menu, choose 'Import', 'Other address book', 'Text file "
                     "(comma separated values)'. Then select the file you just saved.");
}

AnsiString ExportCalendar(AnsiString path) {
    CsvWriter out;
    if (!out.Open(path)) return WriteFailed(path, out.Error());
    Remember(&TPreferences::last_export_calendar_file_name, path);

    std::vector<AnsiString> extra;
    std::unordered_set<std::string> seen;
    for (int i = 0; i < CalendarEvents.Count(); i++) {
        APairs walk = CalendarEvents.Item(i)->pairs;
        APair p;
        // A copy walks in the reverse order of its source: walk the source's order.
        std::vector<AnsiString> names;
        for (bool more = walk.PairStart(p); more; more = walk.PairNext(p))
            if (!p.value.IsEmpty()) names.push_back(p.name);
        for (auto it = names.rbegin(); it != names.rend(); ++it)
            if (seen.insert(it->c_str()).second) extra.push_back(*it);
    }
    for (const char* header : {"Subject", "Start Date", "Start Time", "End Date", "End Time",
                               "Reminder on/off", "Reminder Date", "Reminder Time", "Description"})
        out.RawField(header);
    for (const AnsiString& name : extra)
        out.RawField(name);
    out.EndLine();

    for (int i = 0; i < CalendarEvents.Count(); i++) {
        const APairs& pairs = CalendarEvents.Item(i)->pairs;
        const AnsiString name = pairs.Get("x_name");
        const char* lf = std::strchr(name.c_str(), '\n');
        const int32_t start = pairs.GetInt("x_event_start");
        const int32_t end = start + pairs.GetInt("x_duration");
        const int32_t prior = pairs.GetInt("x_notify_prior");
        out.Field(lf ? AnsiString(std::string(name.c_str(), lf - name.c_str()).c_str()) : name);
        out.Field(DateToStr(TmToDateTime(start)));
        out.Field(TimeToStr(TmToDateTime(start)));
        out.Field(DateToStr(TmToDateTime(end)));
        out.Field(TimeToStr(TmToDateTime(end)));
        out.Field(prior > 0 ? "True" : "");
        out.Field(prior > 0 ? DateToStr(TmToDateTime(start - prior)) : AnsiString());
        out.Field(prior > 0 ? TimeToStr(TmToDateTime(start - prior)) : AnsiString());
        out.Field(lf ? name : AnsiString());
        for (const AnsiString& extra_name : extra)
            out.Field(pairs.Get(extra_name));
        out.EndLine();
    }
    if (!out.Close()) return WriteFailed(path, out.Error());
    return alang_getf("Successfully exported %d events. ", CalendarEvents.Count()) + ExportTail();
}
