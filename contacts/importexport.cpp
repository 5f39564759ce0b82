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
#include "platform/rtl/asciitext.h"
#include "platform/vcl/sysutils.h"
#include "prefs/store/preferences.h"
#include "runtime/assertions.h"
#include "runtime/log.h"
#include "runtime/trace.h"
#include "runtime/translate.h"
#include "runtime/version.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// Takes a pointer to the member, so one function serves all the remembered paths. Saves at once,
// and does nothing while there are no preferences.
void Remember(AnsiString TPreferences::*field, const AnsiString& path) {
    if (!Preferences) return;
    Preferences->*field = path;
    Preferences->Save();
}

// The columns of the file: each name's bytes, and for each column the first column of the
// same name, worked out once from the first record.
struct ColumnNames {
    // Owns the bytes that names points to, so it must live, unchanged, as long as any row built
    // from these columns.
    std::vector<AnsiString> texts;
    std::vector<APairSpan> names; // values unused
    // For the columns A, B, A this holds 0, 1, 0.
    std::vector<size_t> first;
};

ColumnNames ReadColumnNames(const CsvFields& record) {
    ColumnNames columns;
    std::unordered_map<std::string_view, size_t> seen;
    const size_t count = static_cast<size_t>(record.Count());
    columns.texts.reserve(count);
    for (size_t i = 0; i < count; ++i)
        columns.texts.emplace_back(std::string_view(record.Text(int(i)), record.Length(int(i))));
    // A second pass, begun when texts is complete: growth of the vector could otherwise move
    // strings that the spans and the map's keys already point to.
    for (size_t i = 0; i < count; ++i) {
        const AnsiString& text = columns.texts[i];
        const std::string_view name(text.c_str(), static_cast<size_t>(text.Length()));
        columns.names.push_back(APairSpan{name.data(), name.size(), nullptr, 0});
        // emplace leaves an existing entry alone and returns it, so a repeated name gets the index
        // of its first column.
        columns.first.push_back(seen.emplace(name, i).first->second);
    }
    return columns;
}

// The columns of a row (see ImportRow) from the first n fields of its record into row, which
// has room for n: gives how many. place holds one slot per column, each -1, and is left so.
QM_UNTRACED size_t RowColumns(const APairSpan* names, const size_t* first, const char* buffer,
                              const size_t* starts, const size_t* lengths, size_t n, long* place,
                              APairSpan* row) {
    size_t count = 0;
    for (size_t i = 0; i < n; ++i) {
        // An empty field is left out altogether, so an empty repeat of a column does not wipe the
        // value of an earlier one.
        if (names[i].name_length == 0 || lengths[i] == 0) continue;
        // Columns of the same name share the slot of the first of them; it holds their position in
        // row, or -1 while none had a value.
        long& at = place[first[i]];
        if (at < 0) {
            at = static_cast<long>(count);
            row[count++] =
                APairSpan{names[i].name, names[i].name_length, buffer + starts[i], lengths[i]};
        } else {
            // A later column of the same name replaces the value but keeps the place: A=1, B=2,
            // A=3 gives A=3, B=2.
            row[at].value = buffer + starts[i];
            row[at].value_length = lengths[i];
        }
    }
    // first[i] is never above i, so this reaches every slot used above, and the next row finds
    // them all at -1 without clearing the whole table.
    for (size_t i = 0; i < n; ++i)
        place[first[i]] = -1;
    return count;
}

} // namespace

// Reads the first record as the column names and hands each later record to handler as a row. The
// result is the text for the user; a row the handler refuses is counted and the import goes on.
AnsiString ImportGeneric(AnsiString path, AnsiString kind, ImportRowHandler handler,
                         ImportCompletion completion) {
    const AnsiString failed = alang_getf("Failed to read file \"%s\"", path.c_str());
    CsvFile file(path);
    if (!file.IsOpen()) return failed;
    std::string line;
    CsvFields record;
    if (!file.NextLine(line) || !ParseCommaRecord(line, record, &file)) return failed;
    const ColumnNames names = ReadColumnNames(record);
    const size_t columns = names.names.size();
    std::vector<long> place(columns, -1);
    // Numbers the imports from 1. Handlers may keep what they found out about the columns, and the
    // number tells them that name pointers belong to another file even if the addresses are the
    // same.
    static std::uint64_t imports = 0;
    ImportRow row;
    row.import = ++imports;
    row.columns.resize(columns);

    int imported = 0, rows = 0, failures = 0;
    AnsiString last_reason;
    while (file.NextLine(line)) {
        // A record whose quotes never close ends the import; the rows taken before it remain and
        // are reported.
        if (!ParseCommaRecord(line, record, &file)) break;
        if (columns == 0) break;
        // Fields beyond the named columns are ignored, and a short record simply lacks the last
        // columns.
        const size_t n = std::min(columns, static_cast<size_t>(record.Count()));
        // A blank line has no field and is not counted as a row, so it cannot appear as a failure.
        if (n == 0) continue;
        rows++;
        // Grown to full size to give RowColumns its room, then cut to the number filled. The
        // values point into the record's buffer, so a row is good only until the next record is
        // parsed.
        row.columns.resize(columns);
        row.columns.resize(RowColumns(names.names.data(), names.first.data(), record.Buffer(),
                                      record.Starts(), record.Lengths(), n, place.data(),
                                      row.columns.data()));
        AnsiString reason;
        if (handler(row, reason)) {
            imported++;
        } else {
            failures++;
            // Only the last reason is kept; the final message has room for one.
            last_reason = reason;
        }
    }
    // A read error looks like the end of the file to the loop, so it is asked for here. It goes to
    // the log; the message to the user still counts the rows read before it.
    if (file.Error())
        emsg("The import of %s stopped at a read error: %s", path.c_str(),
             std::strerror(file.Error()));
    if (rows == 0) return alang_getf("There were no valid %s lines in that file", kind.c_str());
    // The completion is skipped when no row was taken, as there is then nothing new to save or
    // show.
    if (imported > 0 && completion) completion();
    if (failures == 0) return alang_getf("Successfully imported %d %s(s)", imported, kind.c_str());
    return alang_getf("Successfully imported %d of %d %s(s). Last failure reason: %s", imported,
                      rows, kind.c_str(), last_reason.c_str());
}

// ---- contacts ----

namespace {

// A column name the import looks for, as plain bytes for the untraced scan below.
struct Word {
    const char* text;
    size_t length;
};

// N counts the terminating zero of the literal, hence N - 1.
template <size_t N> constexpr Word W(const char (&text)[N]) {
    return Word{text, N - 1};
}

// The pairs a contact takes over from a row's column of the same name.
constexpr Word kContactKeys[] = {W("full_name"), W("email"), W("can_edit_my_calendar"),
                                 W("can_view_my_calendar"), W("u_color")};
constexpr size_t kKeys = sizeof kContactKeys / sizeof kContactKeys[0];
constexpr Word kNameParts[] = {W("First Name"), W("Middle Name"), W("Last Name")};
constexpr size_t kParts = sizeof kNameParts / sizeof kNameParts[0];
constexpr Word kEmail = W("E-mail"), kEmailAddress = W("E-mail Address");
// The names of the name's and the address's columns, read in any letter case.
constexpr Word kName = W("name"), kFullName = W("full_name"), kEmailKey = W("email");

// Which column gives what to a contact: an index into the row's columns, or -1.
struct ContactColumns {
    long nickname = -1, name = -1, email = -1;
    long e_mail = -1, e_mail_address = -1;
    long parts[kParts] = {-1, -1, -1};
    // There must be as many -1 as there are kContactKeys: an element left out would be 0, which
    // means the first column. The same holds for parts and kNameParts.
    long keys[kKeys] = {-1, -1, -1, -1, -1};
};

// Whether the byte is the word's lower-case letter by the C library's tolower (the locale's:
// in a Turkish one "I" is not "i" but a byte above 127 is). An ASCII byte can be that only as
// the letter itself or its capital, which is checked first, so that a row's column names
// (every row asks) seldom call into the C library.
QM_UNTRACED inline bool LowersTo(unsigned char byte, char letter) {
    // Setting bit 0x20 turns a capital into its small letter: N is 0x4E and becomes 0x6E, n. Other
    // ASCII bytes fail here; the capital still goes to tolower below, as the locale decides.
    if (byte < 0x80 && (byte | 0x20) != static_cast<unsigned char>(letter)) return false;
    return byte == static_cast<unsigned char>(letter) || std::tolower(byte) == letter;
}

// Whether the name contains "nickname", letter case ignored as lib_stristr ignores it (the
// C library's tolower of each byte, which leaves the word's own lower-case letters as they are).
QM_UNTRACED bool ContainsNickname(const char* name, size_t length) {
    constexpr char kWord[] = "nickname";
    constexpr size_t kLength = sizeof kWord - 1;
    // Written as a sum because length - kLength would wrap around for a name shorter than the
    // word.
    for (size_t start = 0; start + kLength <= length; ++start) {
        size_t i = 0;
        while (i < kLength && LowersTo(static_cast<unsigned char>(name[start + i]), kWord[i]))
            ++i;
        if (i == kLength) return true;
    }
    return false;
}

// Whether the name is the word, ASCII letter case ignored as LibEqNc ignores it.
QM_UNTRACED bool EqualFolded(const char* name, size_t length, const Word& word) {
    if (word.length != length) return false;
    for (size_t i = 0; i < length; ++i)
        if (ascii_upper(name[i]) != ascii_upper(word.text[i])) return false;
    return true;
}

QM_UNTRACED inline bool Equal(const char* name, size_t length, const Word& word) {
    return word.length == length && std::memcmp(name, word.text, length) == 0;
}

// The columns a contact is made from, by the rules of ContactImport (the last column that
// names the nickname, the name or the address wins); one pass over the row.
QM_UNTRACED void FindContactColumns(const APairSpan* columns, size_t count, ContactColumns* out) {
    for (size_t i = 0; i < count; ++i) {
        const char* name = columns[i].name;
        const size_t length = columns[i].name_length;
        const long at = static_cast<long>(i);
        // The nickname test comes first since the other two compare whole names: "NickName"
        // contains "name" but is never taken for the name column.
        if (ContainsNickname(name, length))
            out->nickname = at;
        else if (EqualFolded(name, length, kName) || EqualFolded(name, length, kFullName))
            out->name = at;
        else if (EqualFolded(name, length, kEmailKey))
            out->email = at;
        // Not part of the chain above: a column named exactly "email" gives both out->email and
        // its entry in keys, and "full_name" does likewise.
        if (Equal(name, length, kEmail)) out->e_mail = at;
        if (Equal(name, length, kEmailAddress)) out->e_mail_address = at;
        for (size_t p = 0; p < kParts; ++p)
            if (Equal(name, length, kNameParts[p])) out->parts[p] = at;
        for (size_t k = 0; k < kKeys; ++k)
            if (Equal(name, length, kContactKeys[k])) out->keys[k] = at;
    }
}

// The result points into the row's own data and must not be kept beyond the row. An index of -1
// gives an empty view, so callers treat a missing column like an empty one.
std::string_view ValueAt(const ImportRow& row, long at) {
    if (at < 0) return {};
    const APairSpan& column = row.columns[static_cast<size_t>(at)];
    return {column.value, column.value_length};
}

// The columns found for the last row, by its import and its columns' names: the rows of a
// file mostly have the same columns filled, and the names are looked at once for them.
struct ContactColumnsSeen {
    std::uint64_t import = 0;
    // Pointers, not copies: within one import a column's name has the same address in every row,
    // so comparing addresses is enough.
    std::vector<const char*> names;
    ContactColumns found;

    bool Holds(const ImportRow& row) const {
        // Import 0 marks a row without a number and is never matched. A row with another field
        // left empty has other columns, which the count or the pointers reveal, and the names are
        // then looked at again.
        if (row.import == 0 || row.import != import || row.columns.size() != names.size())
            return false;
        for (size_t i = 0; i < names.size(); ++i)
            if (row.columns[i].name != names[i]) return false;
        return true;
    }
    void Take(const ImportRow& row) {
        import = row.import;
        names.clear();
        for (const APairSpan& column : row.columns)
            names.push_back(column.name);
        // FindContactColumns sets only what it finds, so indexes of the previous layout must be
        // reset to -1 first.
        found = ContactColumns();
        FindContactColumns(row.columns.data(), row.columns.size(), &found);
    }
};

} // namespace

bool ContactImport(const ImportRow& row, AnsiString& reason) {
    // Imports run on the user-interface thread only.
    static ContactColumnsSeen seen;
    if (!seen.Holds(row)) seen.Take(row);
    const ContactColumns& found = seen.found;
    const std::string_view nickname = ValueAt(row, found.nickname);
    std::string_view email = ValueAt(row, found.email);
    // The column "email" is preferred, then "E-mail", then "E-mail Address"; the next is tried
    // only when the one before has no value.
    if (email.empty()) email = ValueAt(row, found.e_mail);
    if (email.empty()) email = ValueAt(row, found.e_mail_address);
    // Declared out here because name may point into it until the contact is made.
    std::string joined;
    std::string_view name = ValueAt(row, found.name);
    // The parts are used only without a full name: First Name "Ann" and Last Name "Archer" give
    // "Ann Archer", with no extra blank for the missing middle name.
    if (name.empty()) {
        for (long part : found.parts) {
            const std::string_view value = ValueAt(row, part);
            if (value.empty()) continue;
            if (!joined.empty()) joined += ' ';
            joined += value;
        }
        name = joined;
    }
    if (nickname.empty() && email.empty() && name.empty()) {
        reason = alang_get("Could not find required email, name, or nickname field");
        return false;
    }
    TAddressBookPage* page = AddressBookPageForImport();
    if (!page) {
        reason = alang_get("The address book is not open");
        return false;
    }
    // The name, the address and the columns taken over, set in this order.
    APairSpan pairs[2 + kKeys];
    // At most 2 + kKeys, that is 7, entries: the two chosen above and one for each key that has a
    // value.
    size_t count = 0;
    if (!name.empty()) pairs[count++] = APairSpan{"full_name", 9, name.data(), name.size()};
    if (!email.empty()) pairs[count++] = APairSpan{"email", 5, email.data(), email.size()};
    for (size_t k = 0; k < kKeys; ++k) {
        const std::string_view value = ValueAt(row, found.keys[k]);
        if (!value.empty())
            pairs[count++] =
                APairSpan{kContactKeys[k].text, kContactKeys[k].length, value.data(), value.size()};
    }
    Contact contact;
    contact.nickname = AnsiString(nickname);
    contact.pairs.SetSpans(pairs, count);
    if (page->ContactImported(std::move(contact))) return true;
    reason = alang_get("Contact already exists");
    return false;
}

void ContactImportComplete() {
    if (TAddressBookPage* page = AddressBookPageForImport()) page->ContactImportComplete();
}

AnsiString ImportContacts(AnsiString path) {
    // Stored before the file is opened, so a path that cannot be read is remembered too; the
    // exports store theirs only after a successful open.
    Remember(&TPreferences::last_import_contacts_file_name, path);
    // The imported contacts' pairs are cut from a few large blocks, not a heap block or two
    // each; a block that dropped duplicates leave empty is cut from again.
    APairsBlocks blocks;
    return ImportGeneric(path, alang_get("contact"), &ContactImport, &ContactImportComplete);
}

// ---- calendar events ----

namespace {

// The start times and names of the stored events while a calendar import runs.
std::unordered_set<std::string>* event_index = nullptr;

// The number holds no line feed, so the first one in the key ends it and different pairs of start
// and name cannot give the same key.
std::string EventKey(int32_t start, const AnsiString& name) {
    std::string key = std::to_string(start);
    key += '\n';
    key += name.c_str();
    return key;
}

// Builds the set of keys once, so that each imported row is checked by one lookup instead of a
// walk over the stored events, and makes it reachable for EventImport through event_index while
// the scope lasts.
class EventIndexScope {
  public:
    EventIndexScope() {
        for (int i = 0; i < CalendarEvents.Count(); i++) {
            const CalendarEvent& e = *CalendarEvents.Item(i);
            index_.insert(EventKey(e.x_event_start, e.x_name));
        }
        event_index = &index_;
    }
    // Cleared before index_ is destroyed; an EventImport outside this scope then asks
    // CalendarEventImportIsDuplicate instead.
    ~EventIndexScope() { event_index = nullptr; }

  private:
    std::unordered_set<std::string> index_;
};

// Turns the exception of StrToDate into false. An empty text also counts as a failure, and out is
// then unchanged.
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
    for (const APairSpan& column : row.columns) {
        const APair p{AnsiString(std::string_view(column.name, column.name_length)),
                      AnsiString(std::string_view(column.value, column.value_length))};
        // With Subject before Description, as ExportCalendar writes them, the description is added
        // below the subject. Columns starting with p_ or x_ go into the event's pairs under their
        // own names, p_change excepted.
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
    // All four are required, and the first that fails is the one reported; for a missing column
    // the brackets in the message are empty.
    for (const Conversion& c : {Conversion{start_date, true, sd}, Conversion{start_time, false, st},
                                Conversion{end_date, true, ed}, Conversion{end_time, false, et}}) {
        if (c.date ? ConvertDate(c.text, c.out) : ConvertTime(c.text, c.out)) continue;
        reason = alang_getf("Unknown date or time format (%s)", c.text.c_str());
        return false;
    }
    // A date is a whole number of days and a time a fraction of one, so their sum is the moment:
    // 6:00 adds 0.25.
    const int32_t start = DateTimeToTm(TDateTime(double(sd) + double(st)));
    const int32_t end = DateTimeToTm(TDateTime(double(ed) + double(et)));
    // An x_name column, as in the program's own export, wins over Subject and Description. The
    // name is then read back so that the check for an empty one covers both sources.
    if (event.pairs.Get("x_name").IsEmpty()) event.pairs.Set("x_name", name);
    name = event.pairs.Get("x_name");
    // Set after the columns were taken over, so the values worked out from the dates replace any
    // x_event_start and x_duration of the file. From 9:00 to 10:30 the duration is 5400 seconds.
    event.pairs.SetInt("x_event_start", start);
    event.pairs.SetInt("x_duration", end - start);
    event.pairs.Set("x_notify_when_occurs", "1");
    TDateTime rd, rt;
    // Unlike the start and end, a reminder is optional: one that is missing or cannot be read is
    // passed over without an error.
    if (ConvertDate(reminder_date, rd) && ConvertTime(reminder_time, rt)) {
        // A reminder at 8:45 for an event at 9:00 gives 900 seconds. When it is not before the
        // start, or is switched off, an x_notify_prior column of the file stays as it is.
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
    // Carries the pairs over into the event's fields; the key below reads x_event_start and x_name
    // from those, so it can only be made after this.
    CalendarEventFromPairs(event);
    CalendarEventCalculate(event);
    const std::string key = EventKey(event.x_event_start, event.x_name);
    const bool duplicate =
        event_index ? event_index->count(key) > 0 : CalendarEventImportIsDuplicate(event);
    if (duplicate) {
        reason = alang_get("Duplicate event ignored");
        return false;
    }
    // Set beforehand because the save tells only whether it worked.
    reason = alang_get("Failed to save");
    if (!CalendarEventSave(CalendarEventCopy(event), false, false)) return false;
    // Added only once the event is stored, so a second row with the same start and name in this
    // file is a duplicate, while one that failed to save is not.
    if (event_index) event_index->insert(key);
    return true;
}

// Writes all imported events in one go after the last row. If that fails, the log says so; the
// days are refreshed in any case.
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
        // The index needs to exist only while rows are read, and its destructor clears event_index
        // even if the import throws.
        EventIndexScope index;
        result = ImportGeneric(path, alang_get("event"), &EventImport, &CalendarImportComplete);
    }
    // Recognises success by the start of the translated message, so a translation of
    // "Successfully" must match the beginning of the translated import messages. A partly
    // successful import gets the hint too.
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

// The system's reason goes to the log; the user sees only which file could not be written.
AnsiString WriteFailed(const AnsiString& path, int error) {
    emsg("The export to %s failed: %s", path.c_str(), std::strerror(error));
    return alang_getf("Failed to write to file \"%s\"", path.c_str());
}

} // namespace

AnsiString ExportContacts(AnsiString path) {
    CsvWriter out;
    if (!out.Open(path)) return WriteFailed(path, out.Error());
    Remember(&TPreferences::last_export_contacts_file_name, path);
    // The order must match the Field calls below. The first three are names ContactImport also
    // knows from other files; the last five are its own keys, so a contact keeps those pairs when
    // read back.
    for (const char* header : {"NickName", "Name", "E-mail Address", "full_name", "email",
                               "can_edit_my_calendar", "can_view_my_calendar", "u_color"})
        out.RawField(header);
    out.EndLine();
    for (int i = 0; i < Contacts.Count(); i++) {
        const Contact& c = Contacts.Item(i);
        out.Field(c.nickname);
        out.Field(c.GetFullName());
        out.Field(c.GetEmail());
        // A pair the contact lacks is written as an empty field, which keeps the later columns in
        // their places.
        for (const char* key :
             {"full_name", "email", "can_edit_my_calendar", "can_view_my_calendar", "u_color"})
            out.Field(c.PairGet(key));
        out.EndLine();
    }
    // The results of EndLine are not looked at above, because Close also reports a failure of the
    // earlier writes.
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

    // The names of all pairs that have a value in at least one event, in order of first
    // appearance; each becomes a column after the fixed ones. They have to be collected first,
    // since the header precedes all rows.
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
        // A name of several lines is split for other programs: "Lunch\nwith Bob" gives the subject
        // "Lunch" and the whole text as description. A name of one line leaves the description
        // empty.
        const char* lf = std::strchr(name.c_str(), '\n');
        const int32_t start = pairs.GetInt("x_event_start");
        // The reverse of EventImport, which stores the end as a duration.
        const int32_t end = start + pairs.GetInt("x_duration");
        const int32_t prior = pairs.GetInt("x_notify_prior");
        out.Field(lf ? AnsiString(std::string(name.c_str(), lf - name.c_str()).c_str()) : name);
        out.Field(DateToStr(TmToDateTime(start)));
        out.Field(TimeToStr(TmToDateTime(start)));
        out.Field(DateToStr(TmToDateTime(end)));
        out.Field(TimeToStr(TmToDateTime(end)));
        // Without a positive prior time there is no reminder, and all three reminder fields are
        // empty, which EventImport reads as none.
        out.Field(prior > 0 ? "True" : "");
        out.Field(prior > 0 ? DateToStr(TmToDateTime(start - prior)) : AnsiString());
        out.Field(prior > 0 ? TimeToStr(TmToDateTime(start - prior)) : AnsiString());
        out.Field(lf ? name : AnsiString());
        // Goes through the same list as the header, with an empty field where this event has no
        // such pair, so each row has the same number of fields.
        for (const AnsiString& extra_name : extra)
            out.Field(pairs.Get(extra_name));
        out.EndLine();
    }
    if (!out.Close()) return WriteFailed(path, out.Error());
    return alang_getf("Successfully exported %d events. ", CalendarEvents.Count()) + ExportTail();
}
