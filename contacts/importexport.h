// The actions of the import and export wizard (importwizard.h): contacts and calendar events
// read from CSV files as mail programs export them, and the address book or the calendar
// written to one. Each action takes the file's path, does all its work at once on the
// user-interface thread and gives the text the wizard shows; failures are reported only in
// that text. Every text passes through the translation lookup.
//
// The import driver (ImportGeneric) takes the file's first record as the column names and
// hands every further record to a row handler as an ImportRow: the columns that have both a
// name and a value, in column order (a repeated name keeps its first place and its last
// value). Empty lines are skipped and not counted; a file that ends inside a quoted field
// ends the import there. Its texts:
//   "Failed to read file \"%s\""                         no file, no first line, or the first
//                                                        record never ends
//   "There were no valid %s lines in that file"           no row counted
//   "Successfully imported %d %s(s)"                      every row imported
//   "Successfully imported %d of %d %s(s). Last failure reason: %s"
// The completion runs once after the file when at least one row was imported.
//
// Duplicates are found through hashes built once per import (contacts: the address book
// page's working copy; events: the start time and name of every stored event), never by a
// scan of the whole list for each row.
#pragma once

#include "foundation/pairs.h"
#include "platform/vcl/ansistring.h"

#include <cstdint>
#include <vector>

// One row of an import: the columns that have both a name and a value, in column order (a
// repeated name keeps its first place and its last value), as the bytes of each name and
// value (no zero byte among them), valid while the row's handler runs.
struct ImportRow {
    std::vector<APairSpan> columns;
    // A number of the import, new for each file (0: none): within one import a column's name
    // bytes stay where they are for every row, so a handler may keep what it worked out from
    // a row's names for the later rows whose names are the same bytes.
    std::uint64_t import = 0;
};

// True when the row was imported; false with a translated one-line reason.
using ImportRowHandler = bool (*)(const ImportRow& row, AnsiString& reason);
using ImportCompletion = void (*)();

AnsiString ImportGeneric(AnsiString path, AnsiString kind, ImportRowHandler handler,
                         ImportCompletion completion);

// Contacts: a row gives a nickname (a column whose name contains "nickname"), a name ("name"
// or "full_name") and an address ("email"; else "E-mail", else "E-mail Address"), the name
// else built from "First Name", "Middle Name" and "Last Name"; the columns "full_name",
// "email", "can_edit_my_calendar", "can_view_my_calendar" and "u_color" pass through. A row
// without nickname, name and address fails ("Could not find required email, name, or nickname
// field"); one whose nickname, address or name the address book page already holds fails
// ("Contact already exists"). Imported contacts go into the page's working copy, which the
// preferences window saves.
bool ContactImport(const ImportRow& row, AnsiString& reason);
void ContactImportComplete();
// Remembers the path (last_import_contacts_file_name) and imports.
AnsiString ImportContacts(AnsiString path);

// Calendar events: "Subject" and "Description" give the name, "Start Date", "Start Time",
// "End Date", "End Time" the times (regional formats), "Reminder Date", "Reminder Time" and
// "Reminder on/off" (exactly "False": off) the reminder; "p_" and "x_" columns but
// "p_change" are copied. Failures: "Unknown date or time format (%s)", "No event
// description/name found", "Duplicate event ignored", "Failed to save".
bool EventImport(const ImportRow& row, AnsiString& reason);
// Writes the calendar file now and refreshes the calendar windows.
void CalendarImportComplete();
// Remembers the path (last_import_calendar_file_name), imports, and after a success adds the
// hint about the "Last Modified" column.
AnsiString ImportCalendar(AnsiString path);

// The address book (Contacts, the saved book) as eight quoted columns, and the calendar (every
// stored event) as nine fixed columns and one per pair name in use. The path is remembered
// once the file is open. A file that cannot be opened, or a write or close that fails (a full
// disk), gives "Failed to write to file \"%s\""; otherwise the success text with the hints on
// importing the file elsewhere.
AnsiString ExportContacts(AnsiString path);
AnsiString ExportCalendar(AnsiString path);
