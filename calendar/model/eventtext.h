// The text form of a calendar event: one line of pairs, each a blank, the name, '=', and the
// value in double quotes, in which a double quote is written \", a backslash \\, a carriage
// return \r and a line feed \n (every other byte as it is). The file form (calendar.txt)
// carries every pair; the server form leaves out the pairs whose names begin "z_" or "i_".
// Names beginning "id" are never written (the event number travels beside the text), pairs
// with an empty value never. Reading keeps the "z_" pairs and drops the "i_" ones.
//
// Typed fields are stored into the pairs before writing, in this order: "z_user" (the owner,
// file form only), "p_change", "z_save_on_server_failed" ("1"), "x_name", "x_event_start",
// "x_repeat_type", "x_repeat_interval", "x_event_type", the three weekday arrays,
// "x_event_last_repeat_at", "x_repeat_day_type", "x_repeat_day_num", "x_repeat_on_month",
// "x_repeat_every_month", "x_duration" and the three exception lists. A number of 0 and an
// array or list of zeros are the empty value; arrays and lists are each entry in decimal
// followed by ',' ("0,0,2,0,0,0,0,").
//
// Length: a text holds at most kEventTextLimit characters. It is never cut inside a pair:
// when the pairs do not fit, the longest free-text values (the title and the pairs that are
// not typed fields) are shortened, whole characters and escapes kept, until they do, and each
// shortening is logged. The typed fields and the owner are always written whole; should they
// alone exceed the limit, the text is written longer with an error line, and the reader takes
// texts of any length.
// User-interface thread only.
#pragma once

#include "calendar/model/event.h"
#include "platform/vcl/ansistring.h"

#include <cstdint>

constexpr int kEventTextLimit = 31999;

// The text of the event, the file form when `internal`, else the server form. Stores the
// typed fields into the event's own pairs first (CalendarEventToPairs).
AnsiString CalendarEventToText(CalendarEvent& event, bool internal);

// Resets the event and fills it from the text: pairs are read up to the first malformed one
// (no '=', or no double quote after it); an unfinished value at the end is dropped; later
// pairs of a name replace earlier ones. Then the typed fields are set from the pairs. Always
// true: reading never fails.
bool CalendarEventParse(const AnsiString& text, CalendarEvent& event);
// The same for the text up to its first zero byte (which is where reading ends in either), so
// that a reader of lines reads each line's text where it lies.
bool CalendarEventParse(const char* text, CalendarEvent& event);
// CalendarEventParse of the text up to its first zero byte into a record in the empty state
// (CalendarEventStructClear), such as one just made: the same record, without the reset, which
// costs a reader of many new records (the calendar file's load) as much as a tenth of the read.
bool CalendarEventParseIntoEmpty(const char* text, CalendarEvent& event);
// The pairs that CalendarEventParse gives the event for the text, read into the empty list
// `pairs`: the same pairs, order and storage.
void CalendarEventReadPairs(const char* text, APairs& pairs);

// Whether the text is whole by the rules of the text form: every pair has its name, its '=',
// its opening quote and its closing quote (blanks may stand between pairs and at the end). A
// text cut short, or damaged inside, is not whole; reading it gives only the pairs before the
// damage.
bool CalendarEventTextIsWhole(const AnsiString& text);
// The same for the `length` bytes at `text`.
bool CalendarEventTextIsWhole(const char* text, size_t length);

// Sets the typed fields and the identity from the event's pairs ("id" the number, "z_user" the
// owner); a missing key leaves its field as it is, an empty one gives 0, "", zeros or an empty
// list. Numbers that are not whole numbers read as 0. Does not reset the record first.
void CalendarEventFromPairs(CalendarEvent& event);

// Stores the typed fields into the event's pairs, in the order above.
void CalendarEventToPairs(CalendarEvent& event);

// The value with its four escapes.
AnsiString CalendarValueEncode(const AnsiString& value);

// Appends one pair (a blank, name, '=', the encoded value in double quotes) to the text.
void AddOneVar(AnsiString& text, const AnsiString& name, const AnsiString& value);

// "" for 0, else the decimal number; "1" for true, "" for false.
AnsiString IntToPairValue(int value);
AnsiString BoolToPairValue(bool value);

// The array or list text; "" when it is empty or all its entries are 0.
AnsiString EncodeIntArray(const int32_t* values, int count);
AnsiString EncodeDynamicArray(const AList<long>& values);
AnsiString EncodeDynamicArray(const AList<int>& values);

// Sets the `count` entries to 0, then stores the first `count` non-empty comma-separated
// pieces, each read as a leading decimal number (blanks and a sign allowed, no digits 0).
void ParseIntArray(int32_t* values, int count, const AnsiString& text);
// Empties the list, then appends every non-empty comma-separated piece read the same way.
void ParseDynamicArray(AList<long>& values, const AnsiString& text);
void ParseDynamicArray(AList<int>& values, const AnsiString& text);

// Lengthens the shorter of the three exception lists with zeros to the longest one's length.
void CalendarEventCheckExceptionsLength(CalendarEvent& event);
