// Tests of the exception family, dates and their texts, and the number conversions.
#include "platform/vcl/sysutils.h"

#include "platform/rtl/clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <vector>

// Each entry breaks one rule: a day the month lacks, a month or day just past its range, or a year
// one step outside 1..9999. The leap rule is tested from both sides, since 2100 is divisible by
// 100 but not by 400 and has no February 29, while 2000 is divisible by 400 and has one.
TEST(EncodeDate, RaisesConvertErrorOnImpossibleDate) {
    struct Case {
        int y, m, d;
    } bad[] = {{2005, 2, 30}, {2005, 13, 1}, {2005, 0, 1}, {2005, 1, 0},
               {2100, 2, 29}, {2005, 4, 31}, {0, 1, 1},    {10000, 1, 1}};
    for (const Case& c : bad)
        EXPECT_THROW(EncodeDate(c.y, c.m, c.d), EConvertError) << c.y << c.m << c.d;
    // Three integers select the date constructor; a fourth would select the time-of-day one. The
    // constructor must refuse the same dates as EncodeDate.
    EXPECT_THROW(TDateTime(2005, 2, 30), EConvertError);
    // The loop above already proves that this date raises, so this block only looks at the text.
    // Catching by reference to the base keeps the object whole, and what() must give the same text
    // as Message.
    try {
        EncodeDate(2005, 2, 30);
    } catch (const Exception& e) {
        EXPECT_FALSE(e.Message.IsEmpty());
        EXPECT_STREQ(e.what(), e.Message.c_str());
    }
    EXPECT_NO_THROW(EncodeDate(2000, 2, 29));
}

// The serials around early 1900 pin the calendar: January 1 is 2, so February 1 is 33, and with 28
// days in February March 1 is 61. A calendar that took 1900 for a leap year would give 62.
TEST(EncodeDate, CountsDaysFrom1899_12_30) {
    struct Case {
        int y, m, d;
        double value;
    } cases[] = {{1899, 12, 30, 0},   {1899, 12, 31, 1},    {1900, 1, 1, 2},    {1900, 3, 1, 61},
                 {2000, 1, 1, 36526}, {2005, 2, 28, 38411}, {1, 1, 1, -693593}, {1899, 12, 29, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeDate(c.y, c.m, c.d).Val, c.value) << c.y << "-" << c.m << "-" << c.d;
        int y, m, d;
        DecodeDate(c.value, y, m, d);
        // Packs the date into one number, so 2005-02-28 compares as 20050228 and a single check
        // covers all three fields.
        EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d) << c.value;
    }
    // Every day of four centuries decodes to the date it was encoded from.
    for (int serial = -1000; serial < 146097; serial += 1) {
        unsigned short y, m, d;
        DecodeDate(serial, y, m, d);
        // ASSERT ends the test at the first mismatch; a systematic error would otherwise report up
        // to 147097 failures. The 146097 days from serial 0 on are one full 400-year Gregorian
        // cycle (400 * 365 + 97 leap days), so every leap-year case occurs, and the start at -1000
        // adds dates before day 0.
        ASSERT_EQ(EncodeDate(y, m, d).Val, serial);
    }
}

// The refused values are the first ones past each limit. 8:00 is 8/24, which a double cannot hold
// exactly, hence the comparison with a small tolerance.
TEST(EncodeTime, ChecksRangesAndDecodesWithMilliseconds) {
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(0, 60, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(0, 0, 60, 0), EConvertError);
    EXPECT_THROW(EncodeTime(0, 0, 0, 1000), EConvertError);
    EXPECT_DOUBLE_EQ(EncodeTime(12, 0, 0, 0), 0.5);
    EXPECT_DOUBLE_EQ(EncodeTime(8, 0, 0, 0), 1.0 / 3);
    unsigned short h, n, s, ms;
    // Adding the date costs the time some precision: near serial 40330 neighbouring doubles lie
    // about 0.6 microseconds apart. Rounding to the nearest millisecond still recovers 999, where
    // cutting off could give 998.
    DecodeTime(EncodeDate(2010, 6, 1) + EncodeTime(23, 59, 58, 999), h, n, s, ms);
    EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + ms, 235958999);
    // Before 1899-12-30 the fraction still counts forward from midnight.
    int y, m, d, hh, nn, ss, zz;
    // The whole part of -1.25 is -1, so the day is December 29, and the remaining .25 is read
    // without its sign as 06:00. Taking the floor instead would give -2 and 18:00 on December 28.
    DecodeDate(-1.25, y, m, d);
    DecodeTime(-1.25, hh, nn, ss, zz);
    EXPECT_EQ(d, 29);
    EXPECT_EQ(hh, 6);
    // A value a hair below midnight rounds to the next day, not to 24:00.
    DecodeDate(1.0 - 1e-12, y, m, d);
    // 1e-12 of a day is under a tenth of a microsecond, so the time rounds up to midnight.
    // DecodeDate has to carry the same rounding into the day; otherwise the two calls together
    // would name midnight of December 30, a whole day early.
    DecodeTime(1.0 - 1e-12, hh, nn, ss, zz);
    EXPECT_EQ(d, 31);
    EXPECT_EQ(hh, 0);
}

// Needs the program's clock to follow the system's, so a test that sets the clock must put it
// back. The two clocks are read one after the other and only the year is compared.
TEST(Dates, NowDateAndTimeAgreeWithTheSystemClock) {
    const TDateTime now = Now();
    const time_t t = time(nullptr);
    tm local;
    localtime_r(&t, &local);
    int y, m, d;
    DecodeDate(now, y, m, d);
    EXPECT_EQ(y, local.tm_year + 1900);
    EXPECT_EQ(Date().Val, std::floor(Now().Val));
    EXPECT_LT(Time().Val, 1.0);
    EXPECT_GE(Time().Val, 0.0);
    EXPECT_EQ(DayOfWeek(EncodeDate(2005, 3, 4)), 6); // a Friday
    // Serial 0 is a Saturday, so the weekday is the serial modulo 7 with 0 counted as 7: 38415 for
    // 2005-03-04 leaves 6. December 24 is serial -6 and must give 1, although -6 % 7 is -6 in C++,
    // so dates before day 0 need the remainder shifted.
    EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 30)), 7);
    EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 24)), 1);
}

TEST(FormatDateTime, PatternsOfTheProgram) {
    // The names and formats are globals that otherwise follow the machine's locale, so the
    // expected texts hold only after this call.
    SetEnglishFormatSettings();
    const TDateTime morning = EncodeDate(2005, 3, 4) + EncodeTime(9, 5, 7, 30);
    const TDateTime evening = EncodeDate(2012, 11, 25) + EncodeTime(21, 40, 0, 0);
    // The table covers the context rules of the patterns. mm is the month in yyyy-mm-dd but the
    // minutes after hh; a marker anywhere switches h to the 12-hour clock, so hour 0 prints as 12
    // AM and hour 12 as 12 PM; c leaves out a midnight time. In 'o''clock' the doubled quote ends
    // one literal and starts the next, so no apostrophe is printed.
    struct Case {
        const char* format;
        TDateTime value;
        const char* expected;
    } cases[] = {
        {"ddd, mmm d, yyyy", morning, "Fri, Mar 4, 2005"},
        {"dddd, mmmm d, yyyy", morning, "Friday, March 4, 2005"},
        {"h:nn ampm", morning, "9:05 AM"},
        {"h:nn ampm", evening, "9:40 PM"},
        {"h:nn ampm", EncodeTime(0, 1, 0, 0), "12:01 AM"},
        {"h:nn ampm", EncodeTime(12, 0, 0, 0), "12:00 PM"},
        {"ddd, d mmm", evening, "Sun, 25 Nov"},
        {"dddd", evening, "Sunday"},
        {"yyyy-mm-dd hh:nn:ss.zzz", morning, "2005-03-04 09:05:07.030"},
        {"yy/m/d", morning, "05/3/4"},
        {"hh:mm", morning, "09:05"},
        {"h:mm am/pm", evening, "9:40 pm"},
        {"h:mm A/P", morning, "9:05 A"},
        {"\"at\" h 'o''clock'", morning, "at 9 oclock"},
        {"c", morning, "3/4/2005 9:05:07 AM"},
        {"c", EncodeDate(2005, 3, 4), "3/4/2005"},
        {"ddddd", morning, "3/4/2005"},
        {"dddddd", morning, "Friday, March 4, 2005"},
        {"t", evening, "9:40 PM"},
        {"tt", evening, "9:40:00 PM"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDateTime(c.format, c.value), c.expected) << c.format;
    EXPECT_EQ(DateTimeToStr(morning), "3/4/2005 9:05:07 AM");
    EXPECT_EQ(morning.FormatString("mmmm"), "March");
}

TEST(FormatDateTime, UsesTheSettableNames) {
    SetEnglishFormatSettings();
    LongMonthNames[3] = "März";
    TimePMString = "nachm.";
    DateSeparator = '.';
    // 0.75 is 18:00, hence 6 with the afternoon marker. The inserted names contain pattern letters
    // (the m and z of März, the n, h and m of nachm.) and must come out unchanged, so replaced
    // text is not scanned again.
    EXPECT_EQ(FormatDateTime("d/mmmm h ampm", EncodeDate(2005, 3, 4) + 0.75), "4.März 6 nachm.");
    // Puts the shared globals back for the tests that run after this one. A failed EXPECT does not
    // leave the test, so this line is still reached.
    SetEnglishFormatSettings();
}

TEST(Conversions, NumbersAndTexts) {
    EXPECT_EQ(IntToStr(-5), "-5");
    // The value does not fit in 32 bits; the LL suffix selects the long long overload.
    EXPECT_EQ(IntToStr(9000000000LL), "9000000000");
    EXPECT_EQ(IntToHex(255, 4), "00FF");
    // The digit count is a minimum: a longer number is not cut.
    EXPECT_EQ(IntToHex(0x1234, 1), "1234");
    EXPECT_EQ(StrToIntDef("zz", 3), 3);
    EXPECT_THROW(StrToInt("zz"), EConvertError);
    EXPECT_EQ(FloatToStr(1.5), "1.5");
    EXPECT_EQ(FloatToStr(1e20), "1E20");
    EXPECT_DOUBLE_EQ(StrToFloat("1e3"), 1000.0);
    EXPECT_EQ(Trim("  a "), "a");
    EXPECT_EQ(CompareText("abc", "ABC"), 0);
    EXPECT_TRUE(SameText("Hello", "hELLO"));
    // The Ansi functions fold accented letters, while SameText folds ASCII only, so the same pair
    // is equal here and different in the next line.
    EXPECT_TRUE(AnsiSameText("ÉTÉ", "été"));
    EXPECT_FALSE(SameText("ÉTÉ", "été"));
    EXPECT_EQ(AnsiPos("lo", "hello"), 4);
}

TEST(Exceptions, FamilyIsCaughtAsException) {
    // The case numbers follow the order of names below, and the default branch supplies the
    // seventh entry, EAbort, through Abort.
    auto raises = [](int which) {
        switch (which) {
        case 0:
            throw EConvertError("c");
        case 1:
            throw EAccessViolation("a");
        case 2:
            throw EOutOfMemory("o");
        case 3:
            throw EInvalidOperation("i");
        case 4:
            throw EStringListError("s");
        case 5:
            throw EListError("l");
        default:
            Abort();
        }
    };
    const char* names[] = {
        "EConvertError",    "EAccessViolation", "EOutOfMemory", "EInvalidOperation",
        "EStringListError", "EListError",       "EAbort"};
    for (int i = 0; i < 7; ++i) {
        try {
            raises(i);
            ADD_FAILURE();
        } catch (const Exception& e) {
            // The handler sees only an Exception reference, yet ClassName must report the class
            // that was thrown.
            EXPECT_EQ(e.ClassName(), names[i]);
        }
    }
    EXPECT_THROW(throw EAccessViolation("x"), EExternal);
    EXPECT_THROW(throw EOutOfMemory("x"), std::exception);
    EXPECT_EQ(Exception::Fmt("%d items", 3).Message, "3 items");
}

namespace {

// The regional settings of a German desktop: day first, dots, a two-digit year, a 24-hour
// clock.
void SetGermanFormatSettings() {
    // Starts from the English settings so that whatever is not replaced below, such as the day
    // names, has a known value whichever test ran before.
    SetEnglishFormatSettings();
    // The slashes stand for DateSeparator, so with the dot set below 2024-12-31 is written
    // 31.12.24.
    ShortDateFormat = "dd/mm/yy";
    DateSeparator = '.';
    LongTimeFormat = "hh:nn:ss";
    ShortTimeFormat = "hh:nn";
    TimeSeparator = ':';
    TimeAMString = "";
    TimePMString = "";
    static const char* const months[] = {"",        "Januar",   "Februar", "März",   "April",
                                         "Mai",     "Juni",     "Juli",    "August", "September",
                                         "Oktober", "November", "Dezember"};
    for (int m = 1; m <= 12; ++m) {
        LongMonthNames[m] = months[m];
        ShortMonthNames[m] = AnsiString(months[m]).SubString(1, 3);
    }
}

// The settings of a desktop that writes the year first (as ISO dates are written).
void SetYearFirstFormatSettings() {
    SetEnglishFormatSettings();
    ShortDateFormat = "yyyy/mm/dd";
    DateSeparator = '-';
    LongTimeFormat = "hh:nn:ss";
}

// Declared first in a test, so its destructor runs however the test ends, including the early
// return of a failed ASSERT_TRUE. It sets the English formats, not those of the machine's locale.
struct Restore {
    ~Restore() {
        SetEnglishFormatSettings();
        rtl_clock_real();
    }
};

// A year of 0 can mark a refused text because no valid date has it.
struct DateCase {
    const char* text;
    int y, m, d; // 0: not a date
};

// The caller must install the settings first; setting is only a label for failure messages.
void CheckDates(const char* setting, const std::vector<DateCase>& cases) {
    for (const DateCase& c : cases) {
        if (c.y == 0) {
            try {
                StrToDate(c.text);
                ADD_FAILURE() << setting << ": '" << c.text << "' was read as a date";
            } catch (const EConvertError& e) {
                // The message quotes the text as it was passed in.
                EXPECT_EQ(e.Message, AnsiString("'") + c.text + "' is not a valid date");
            }
            continue;
        }
        try {
            // Dates are whole numbers, which doubles hold exactly, so plain equality is right. The
            // handler below turns an unexpected refusal into a failure naming the text, and the
            // remaining cases still run.
            EXPECT_EQ(StrToDate(c.text).Val, EncodeDate(c.y, c.m, c.d).Val)
                << setting << ": " << c.text;
        } catch (const EConvertError& e) {
            ADD_FAILURE() << setting << ": '" << c.text << "' " << e.Message.c_str();
        }
    }
}

// The mark for a refused text is -1 here, because hour 0 is a valid midnight.
struct TimeCase {
    const char* text;
    int h, n, s; // h -1: not a time
};

void CheckTimes(const char* setting, const std::vector<TimeCase>& cases) {
    for (const TimeCase& c : cases) {
        if (c.h < 0) {
            EXPECT_THROW(StrToTime(c.text), EConvertError) << setting << ": " << c.text;
            continue;
        }
        try {
            // Exact equality requires StrToTime to arrive at the very same double as EncodeTime.
            EXPECT_EQ(StrToTime(c.text).Val, EncodeTime(c.h, c.n, c.s, 0).Val)
                << setting << ": " << c.text;
        } catch (const EConvertError& e) {
            ADD_FAILURE() << setting << ": '" << c.text << "' " << e.Message.c_str();
        }
    }
}

} // namespace

TEST(StrToDate, ReadsTheRegionalShortDateAndRefusesEverythingElse) {
    Restore restore;
    // The fixed year also decides the two-digit years: 2026 gives the window 1976..2075, so 75
    // becomes 2075 and 76 becomes 1976.
    ASSERT_TRUE(rtl_clock_set_local(2026, 6, 15, 12, 0, 0, 0)); // for a missing year
    SetEnglishFormatSettings();
    CheckDates("English", {
                              {"12/31/2024", 2024, 12, 31},
                              {"1/2/2024", 2024, 1, 2},
                              {" 01/02/2024 ", 2024, 1, 2},
                              {"2 / 29 / 2024", 2024, 2, 29},
                              {"12/31", 2026, 12, 31},    // this year
                              {"12/31/75", 2075, 12, 31}, // within 50 years of 2026
                              {"12/31/76", 1976, 12, 31},
                              {"Dec/31/2024", 2024, 12, 31},
                              {"december/31/2024", 2024, 12, 31},
                              {"31/12/2024", 0, 0, 0}, // no month 31
                              {"2/29/2023", 0, 0, 0},  // no such day
                              {"12.31.2024", 0, 0, 0}, // not the regional separator
                              {"12 31 2024", 0, 0, 0},
                              {"12/31/2024/", 0, 0, 0},
                              {"/12/31/2024", 0, 0, 0},
                              {"12//31/2024", 0, 0, 0},
                              {"12/31/2024 10:00", 0, 0, 0},
                              {"12/31/2024x", 0, 0, 0},
                              {"12/31/20245", 0, 0, 0},
                              {"12", 0, 0, 0},
                              {"", 0, 0, 0},
                              {"today", 0, 0, 0},
                          });
    // Swaps the order and the separator, so texts accepted above, such as 12/31/2024, must now be
    // refused; the reader must not fall back to another order.
    SetGermanFormatSettings();
    CheckDates("German", {
                             {"31.12.24", 2024, 12, 31},
                             {"31.12.2024", 2024, 12, 31},
                             {"1.2.2024", 2024, 2, 1},
                             {"31.12.", 0, 0, 0}, // the format does not end in a dot
                             {"31.12", 2026, 12, 31},
                             {"31.Dezember.2024", 2024, 12, 31},
                             {"3.März.2024", 2024, 3, 3},
                             {"12/31/2024", 0, 0, 0},
                             {"12.31.2024", 0, 0, 0},
                             {"30.02.2024", 0, 0, 0},
                         });
    // Without a year the rest keeps the order of the format, so 12-31 is month then day. In
    // 31-12-2024 the last field is the day, and 2024 is no day.
    SetYearFirstFormatSettings();
    CheckDates("year first", {
                                 {"2024-12-31", 2024, 12, 31},
                                 {"12-31", 2026, 12, 31},
                                 {"31-12-2024", 0, 0, 0},
                             });
}

TEST(StrToTime, ReadsTheRegionalTimeAndRefusesEverythingElse) {
    Restore restore;
    SetEnglishFormatSettings();
    // With a marker the hour must be 1..12, so 0:30 AM and 13:00 PM are refused and 12 AM becomes
    // hour 0. Without one, 21:15:00 is accepted even though the English format writes a marker.
    CheckTimes("English", {
                              {"1:05:09 PM", 13, 5, 9},
                              {"1:05 pm", 13, 5, 0},
                              {"12:00:00 AM", 0, 0, 0},
                              {"12:30 PM", 12, 30, 0},
                              {"11:59:59 PM", 23, 59, 59},
                              {"9:15AM", 9, 15, 0},
                              {"AM 9:15", 9, 15, 0},
                              {"21:15:00", 21, 15, 0}, // no marker: the 24-hour clock
                              {" 0:00 ", 0, 0, 0},
                              {"13:00 PM", -1, 0, 0},
                              {"0:30 AM", -1, 0, 0},
                              {"24:00", -1, 0, 0},
                              {"12:60", -1, 0, 0},
                              {"12:30:60", -1, 0, 0},
                              {"12", -1, 0, 0},
                              {"12:30:00:00", -1, 0, 0},
                              {"12.30", -1, 0, 0},
                              {"12:30 XM", -1, 0, 0},
                              {"PM 12:30 PM", -1, 0, 0},
                              {"12 30", -1, 0, 0},
                              {"12:30:", -1, 0, 0},
                              {"", -1, 0, 0},
                          });
    SetGermanFormatSettings();
    CheckTimes("German", {
                             {"13:05:09", 13, 5, 9},
                             {"00:00", 0, 0, 0},
                             {"23:59", 23, 59, 0},
                             {"13.05", -1, 0, 0},
                             {"25:00", -1, 0, 0},
                         });
    // The table above already shows that this text is refused; here only the wording is checked.
    try {
        StrToTime("13.05");
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, "'13.05' is not a valid time");
    }
}

// What DateToStr and TimeToStr write under each setting reads back as the same value.
TEST(StrToDate, ReadsBackWhatDateToStrAndTimeToStrWrite) {
    Restore restore;
    ASSERT_TRUE(rtl_clock_set_local(2026, 6, 15, 12, 0, 0, 0));
    void (*settings[])() = {SetEnglishFormatSettings, SetGermanFormatSettings,
                            SetYearFirstFormatSettings};
    for (auto set : settings) {
        set();
        // The German format writes two-digit years, so the range must stay inside the window
        // 1976..2075 that the clock set above gives; a date outside it would read back a century
        // off. The step of 97 days varies both day and month.
        for (double day = EncodeDate(1977, 1, 1); day < EncodeDate(2075, 12, 31); day += 97) {
            const AnsiString text = DateToStr(day);
            EXPECT_EQ(StrToDate(text).Val, day) << text.c_str();
        }
        // The step of 997 seconds changes hour, minute and second together: 10967 becomes 3:02:47.
        // Each long time format includes seconds, so the text loses nothing.
        for (int second = 0; second < 86400; second += 997) {
            const TDateTime time = EncodeTime(second / 3600, second / 60 % 60, second % 60, 0);
            const AnsiString text = TimeToStr(time);
            EXPECT_EQ(StrToTime(text).Val, time.Val) << text.c_str();
        }
    }
}
