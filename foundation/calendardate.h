// Calendar dates for the windows: relative day names, the two date texts that prefer them,
// moving a date by years, months or days with the day kept inside its month, the Gregorian
// month lengths, translated month and weekday names, and a date that never raises.
//
// Dates are the class library's TDateTime values in local time. Every name shown to the user
// is looked up in the translation table by its English text; February's key is spelled
// "Febuary", as the translation files have it.
#pragma once

#include "platform/vcl/ansistring.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/sysutils.h"

// The translation of "Today", "Yesterday" or "Tomorrow" when the value's day is one of them
// (its time of day plays no part); the empty text for any other day.
AnsiString RelativeDate(TDateTime value);

// The relative day name when there is one, else the date as "ddd, mmm d, yyyy" (short names
// of the system's locale).
AnsiString ShortDateFormatWithWeekDay(TDateTime value);

// The relative day name when there is one, else the date as "dddd, mmmm d, yyyy".
AnsiString DateFormatLong(TDateTime value);

// Brings the month into 1-12, carrying whole years into the year.
void month_range_fix(int& year, int& month);

// The value moved by the years, months and days, with its time of day kept. A move that
// involves years or months keeps the day inside the new month (January 31 plus a month is
// the last day of February); a move by days alone runs on through month and year ends.
TDateTime AdjustDate(TDateTime value, int years, int months, int days);
TDateTime NextYear(TDateTime value);
TDateTime PreviousYear(TDateTime value);
TDateTime NextMonth(TDateTime value);
TDateTime PreviousMonth(TDateTime value);

// 1 for a Gregorian leap year, else 0.
int lib_is_leap_year(int year);

// The days of the month (1-12) in the year; a month below 1 counts as January, one above 12
// as December.
int lib_days_in_month(int month, int year);
int GuiLibDaysInMonth(int month, int year);

// The translated name of the month (1-12), of the weekday (0-6, 0 = Sunday), and the short
// weekday name; the empty text for a number out of range.
AnsiString GuiTimeMonthName(int month);
AnsiString GuiTimeDayName(int weekday);
AnsiString GuiTimeShortDayName(int weekday);

// The date at midnight; for a date the class library refuses (February 30, month 13) the
// zero date 0, so that the caller can tell. Never raises.
TDateTime SafeTDateTime(unsigned short year, unsigned short month, unsigned short day);

// The current local year.
int GuiTimeCurrentYear();

// Fillers of drop-down lists: each empties the list, adds its translated options in order and
// selects again the index that was selected before (the first option when none was).
// The twelve month names, January first.
void ComboAddMonthOptions(TCustomComboBox* combo);
// The seven weekday names, Sunday first.
void ComboAddWeekOptions(TCustomComboBox* combo);
// The seven weekday names, then "Week day", "Weekend day" and "Day" (indexes 7 to 9).
void ComboAddWeekPlusOptions(TCustomComboBox* combo);
// "First", "Second", "Third", "Fourth", "Last" (indexes 0 to 4).
void ComboAddOrderOptions(TCustomComboBox* combo);
