// Calendar date arithmetic and the translated month and weekday names.
#include "foundation/calendardate.h"

#include "runtime/translate.h"
#include "runtime/trace.h"

#include <cmath>

namespace {

// February has its common length here; lib_days_in_month puts in the 29 for leap years.
const int month_lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

const char* const month_keys[12] = {"January",   "Febuary", "March",    "April",
                                    "May",       "June",    "July",     "August",
                                    "September", "October", "November", "December"};

const char* const day_keys[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};

const char* const short_day_keys[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// The range check comes before the table is read, so callers pass their number unchecked. Month 0
// arrives as index -1 and gives the empty text.
AnsiString name_of(const char* const* keys, int count, int index) {
    return index >= 0 && index < count ? alang_get(keys[index]) : AnsiString();
}

// The frame the combo fillers share: keep the selection, refill, select it again.
void refill(TCustomComboBox* combo, const char* const* keys, int count, const char* const* extra,
            int extra_count) {
    // The selection must be read before the list is emptied; a negative index means that nothing
    // was selected.
    const int selected = combo->ItemIndex() < 0 ? 0 : combo->ItemIndex();
    combo->Items()->Clear();
    for (int i = 0; i < count; i++)
        combo->Items()->Add(alang_get(keys[i]));
    for (int i = 0; i < extra_count; i++)
        combo->Items()->Add(alang_get(extra[i]));
    combo->SetItemIndex(selected);
}

const char* const week_plus_keys[3] = {"Week day", "Weekend day", "Day"};

const char* const order_keys[5] = {"First", "Second", "Third", "Fourth", "Last"};

} // namespace

AnsiString RelativeDate(TDateTime value) {
    QM_TRACE();
    double today = Date();
    // Cutting off the fraction leaves a whole day number, and whole numbers of this size are exact
    // in a double, so the comparisons below need no tolerance. 45657.9 becomes 45657, December 31,
    // 2024.
    double day = std::trunc(double(value));
    if (day == today) return alang_get("Today");
    if (day == today - 1) return alang_get("Yesterday");
    if (day == today + 1) return alang_get("Tomorrow");
    return AnsiString();
}

AnsiString ShortDateFormatWithWeekDay(TDateTime value) {
    QM_TRACE();
    AnsiString relative = RelativeDate(value);
    return relative.IsEmpty() ? FormatDateTime("ddd, mmm d, yyyy", value) : relative;
}

AnsiString DateFormatLong(TDateTime value) {
    QM_TRACE();
    AnsiString relative = RelativeDate(value);
    return relative.IsEmpty() ? FormatDateTime("dddd, mmmm d, yyyy", value) : relative;
}

// Loops rather than a single step, because a move may span several years: month -12 of 2024
// becomes month 0 of 2023 and then month 12 of 2022.
void month_range_fix(int& year, int& month) {
    QM_TRACE();
    while (month <= 0) {
        year--;
        month += 12;
    }
    while (month > 12) {
        year++;
        month -= 12;
    }
}

// Works out the new calendar day from separate year, month and day numbers, then adds the distance
// in whole days to the original value. The order is fixed: the month is carried into range first,
// then the day is brought inside the month.
TDateTime AdjustDate(TDateTime value, int years, int months, int days) {
    QM_TRACE();
    int year, month, day;
    DecodeDate(value, year, month, day);
    const double old_date = EncodeDate(year, month, day);
    // One year or month in the move is enough to clamp, even when days are given too: January 31,
    // 2024 plus one month and 5 days is day 36 of February and ends on the 29th.
    const bool clamp = years != 0 || months != 0;
    year += years;
    month += months;
    day += days;
    // Needed before the month lengths are asked for, since lib_days_in_month would take month 13
    // as December and not as the next January.
    month_range_fix(year, month);
    while (day > lib_days_in_month(month, year)) {
        if (clamp) {
            day = lib_days_in_month(month, year);
            break;
        }
        // The length belongs to the month being left, so it is subtracted before the month moves
        // on. January 30, 2024 plus 400 days starts as day 430 and ends as day 5 of March 2025.
        day -= lib_days_in_month(month, year);
        month++;
        month_range_fix(year, month);
    }
    while (day < 1) {
        if (clamp) {
            day = 1;
            break;
        }
        // Going back, the month changes first, because the length to add is that of the month
        // entered. March 10, 2024 less 70 days is day -60, then -31 in February, 0 in January and
        // 31 in December 2023.
        month--;
        month_range_fix(year, month);
        day += lib_days_in_month(month, year);
    }
    return double(value) + (double(EncodeDate(year, month, day)) - old_date);
}

TDateTime NextYear(TDateTime value) {
    QM_TRACE();
    return AdjustDate(value, 1, 0, 0);
}

TDateTime PreviousYear(TDateTime value) {
    QM_TRACE();
    return AdjustDate(value, -1, 0, 0);
}

// The clamped day is not remembered, so a move there and back can lose days: January 31, 2024 goes
// to February 29, and PreviousMonth then gives January 29.
TDateTime NextMonth(TDateTime value) {
    QM_TRACE();
    return AdjustDate(value, 0, 1, 0);
}

TDateTime PreviousMonth(TDateTime value) {
    QM_TRACE();
    return AdjustDate(value, 0, -1, 0);
}

int lib_is_leap_year(int year) {
    QM_TRACE();
    // Centuries are leap years only when 400 divides them: 2000 is one, 1900 is not.
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0) ? 1 : 0;
}

int lib_days_in_month(int month, int year) {
    QM_TRACE();
    if (month < 1) month = 1;
    if (month > 12) month = 12;
    if (month == 2 && lib_is_leap_year(year)) return 29;
    return month_lengths[month - 1];
}

int GuiLibDaysInMonth(int month, int year) {
    QM_TRACE();
    return lib_days_in_month(month, year);
}

AnsiString GuiTimeMonthName(int month) {
    QM_TRACE();
    return name_of(month_keys, 12, month - 1);
}

// Weekdays count from 0 and index the table directly, while months count from 1 and are shifted.
AnsiString GuiTimeDayName(int weekday) {
    QM_TRACE();
    return name_of(day_keys, 7, weekday);
}

AnsiString GuiTimeShortDayName(int weekday) {
    QM_TRACE();
    return name_of(short_day_keys, 7, weekday);
}

TDateTime SafeTDateTime(unsigned short year, unsigned short month, unsigned short day) {
    QM_TRACE();
    try {
        return EncodeDate(year, month, day);
    } catch (const Exception&) {
        // 0 is itself a valid date, December 30, 1899, so a caller cannot tell that day from a
        // refused one.
        return TDateTime(0.0);
    }
}

int GuiTimeCurrentYear() {
    QM_TRACE();
    int year, month, day;
    DecodeDate(Date(), year, month, day);
    return year;
}

void ComboAddMonthOptions(TCustomComboBox* combo) {
    QM_TRACE();
    refill(combo, month_keys, 12, nullptr, 0);
}

void ComboAddWeekOptions(TCustomComboBox* combo) {
    QM_TRACE();
    refill(combo, day_keys, 7, nullptr, 0);
}

void ComboAddWeekPlusOptions(TCustomComboBox* combo) {
    QM_TRACE();
    refill(combo, day_keys, 7, week_plus_keys, 3);
}

void ComboAddOrderOptions(TCustomComboBox* combo) {
    QM_TRACE();
    refill(combo, order_keys, 5, nullptr, 0);
}
