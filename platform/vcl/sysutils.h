// The class library's system utilities: the exception family, TDateTime and its date and
// time functions, number and text conversions.
//
// Exceptions: every exception the class library raises derives from Exception, which
// carries its text in Message and also derives from std::exception (what() is Message),
// so the one dispatch point from Qt into program code can catch them all.
//
// Dates: a TDateTime is a double counting local days since 1899-12-30 00:00; the fraction
// is the time of day (0.5 = noon). For values before that day the fraction still counts
// forward from midnight (-1.25 is 1899-12-29 06:00), as in the class library.
// The names and formats that FormatDateTime uses (month and day names, am/pm texts, the
// short and long date and time formats) are the globals below, filled from the system's
// locale at start; tests may set them.
#pragma once

#include <cstdint>
#include <exception>

#include "platform/vcl/ansistring.h"
#include "platform/vcl/tobject.h"

// ---------------------------------------------------------------------------------------
// Exceptions
// ---------------------------------------------------------------------------------------

class Exception : public TObject, public std::exception {
  public:
    explicit Exception(const AnsiString& message) : Message(message) {}
    // The message made by printf-style formatting.
    static Exception Fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
    const char* what() const noexcept override { return Message.c_str(); }

    AnsiString Message;
};

// A quiet exception: the default handler shows nothing for it (Abort raises it).
class EAbort : public Exception {
  public:
    using Exception::Exception;
};
// A text that is not a valid number or date; an impossible date or time.
class EConvertError : public Exception {
  public:
    using Exception::Exception;
};
// Integer arithmetic errors.
class EIntError : public Exception {
  public:
    using Exception::Exception;
};
class EDivByZero : public EIntError {
  public:
    using EIntError::EIntError;
};
// An index or value outside its range (AnsiString's [] with a bad position).
class ERangeError : public EIntError {
  public:
    using EIntError::EIntError;
};
class EMathError : public Exception {
  public:
    using Exception::Exception;
};
class EZeroDivide : public EMathError {
  public:
    using EMathError::EMathError;
};
// Faults the processor reports; here raised by code that finds an impossible state.
class EExternal : public Exception {
  public:
    using Exception::Exception;
};
class EAccessViolation : public EExternal {
  public:
    using EExternal::EExternal;
};
// Memory errors: a failed allocation, a bad pointer handed back.
class EHeapException : public Exception {
  public:
    using Exception::Exception;
};
class EOutOfMemory : public EHeapException {
  public:
    using EHeapException::EHeapException;
};
class EInvalidPointer : public EHeapException {
  public:
    using EHeapException::EHeapException;
};
// A bad type conversion of a class-library object.
class EInvalidCast : public Exception {
  public:
    using Exception::Exception;
};
// An operation that the object's state does not allow (focusing a hidden control).
class EInvalidOperation : public Exception {
  public:
    using Exception::Exception;
};
// A list index out of range ("List index out of bounds (%d)"), a duplicate in a list that
// refuses them.
class EListError : public Exception {
  public:
    using Exception::Exception;
};
class EStringListError : public Exception {
  public:
    using Exception::Exception;
};
// A failed file operation; ErrorCode is the system's error number.
class EInOutError : public Exception {
  public:
    EInOutError(const AnsiString& message, int code) : Exception(message), ErrorCode(code) {}
    int ErrorCode;
};
// A failed operating-system call; the message holds "A Win32 API function failed" style
// text and ErrorCode the error number.
class EOSError : public Exception {
  public:
    EOSError(const AnsiString& message, unsigned code) : Exception(message), ErrorCode(code) {}
    unsigned ErrorCode;
};
// Raises EAbort ("Operation aborted").
[[noreturn]] void Abort();

// ---------------------------------------------------------------------------------------
// TDateTime
// ---------------------------------------------------------------------------------------

class TDateTime {
  public:
    TDateTime() = default;
    TDateTime(double value) : Val(value) {}
    // The date; raises EConvertError for an impossible date (2005-02-30, month 13).
    TDateTime(int year, int month, int day);
    // The time of day; raises EConvertError unless hour < 24, minute < 60, second < 60
    // and ms < 1000.
    TDateTime(int hour, int minute, int second, int ms);

    operator double() const { return Val; }
    TDateTime& operator+=(double days) {
        Val += days;
        return *this;
    }
    TDateTime& operator-=(double days) {
        Val -= days;
        return *this;
    }

    // The pieces of the value (see DecodeDate/DecodeTime below).
    void DecodeDate(unsigned short* year, unsigned short* month, unsigned short* day) const;
    void DecodeTime(unsigned short* hour, unsigned short* minute, unsigned short* second,
                    unsigned short* ms) const;
    // FormatDateTime(format, *this).
    AnsiString FormatString(const AnsiString& format) const;
    // The date in ShortDateFormat, the time in LongTimeFormat, both joined by a blank.
    AnsiString DateString() const;
    AnsiString TimeString() const;
    AnsiString DateTimeString() const;
    // 1 = Sunday ... 7 = Saturday, as the class library counts.
    int DayOfWeek() const;

    static TDateTime CurrentDate();
    static TDateTime CurrentTime();
    static TDateTime CurrentDateTime();

    double Val = 0;
};

// The current local date and time; the date alone (midnight); the time of day alone. They
// read the program's one clock (platform/rtl/clock.h), which tests set with rtl_clock_set.
TDateTime Now();
TDateTime Date();
TDateTime Time();

// The date as a TDateTime; raises EConvertError ("Invalid argument to date encode") for a
// year outside 1..9999, a month outside 1..12 or a day that the month does not have.
TDateTime EncodeDate(int year, int month, int day);
// The time of day; raises EConvertError ("Invalid argument to time encode") unless
// hour < 24, minute < 60, second < 60, ms < 1000 (none negative).
TDateTime EncodeTime(int hour, int minute, int second, int ms);
// Splits the whole days of value into year, month and day.
void DecodeDate(TDateTime value, unsigned short& year, unsigned short& month, unsigned short& day);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
// Splits the fraction of value into hour, minute, second and milliseconds (rounded to the
// nearest millisecond).
void DecodeTime(TDateTime value, unsigned short& hour, unsigned short& minute,
                unsigned short& second, unsigned short& ms);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& ms);
// 1 = Sunday ... 7 = Saturday.
int DayOfWeek(TDateTime value);
bool IsLeapYear(int year);
// Days of the month (28..31); 0 for a month outside 1..12.
int DaysInMonth(int year, int month);

// Formats a date and time by a pattern of the class library's date formats:
//   d dd ddd dddd     day, day with two digits, short and long weekday name
//   ddddd dddddd      the date in ShortDateFormat, LongDateFormat
//   m mm mmm mmmm     month, two digits, short and long month name; right after h or hh
//                     (with only separators between) m and mm are minutes
//   yy yyyy           year with two, four digits
//   h hh n nn s ss    hour, minute, second, without and with a leading zero
//   z zzz             milliseconds
//   t tt              the time in ShortTimeFormat, LongTimeFormat
//   c                 ShortDateFormat, then LongTimeFormat unless the time is midnight
//   am/pm a/p ampm    12-hour clock with the marker (ampm uses TimeAMString/TimePMString;
//                     am/pm and a/p keep the case they are written in)
//   / :               DateSeparator, TimeSeparator
//   "text" 'text'     literal text
// Every other character is copied. Letters are matched without regard to case.
AnsiString FormatDateTime(const AnsiString& format, TDateTime value);
// The value in ShortDateFormat, LongTimeFormat, or "c" format.
AnsiString DateToStr(TDateTime value);
AnsiString TimeToStr(TDateTime value);
AnsiString DateTimeToStr(TDateTime value);

// The inverses of DateToStr and TimeToStr: a text in the user's regional formats read back.
//
// StrToDate reads the day, the month and the year in the order ShortDateFormat gives them,
// separated by DateSeparator (blanks beside it are allowed; a locale whose format ends in a
// separator, such as "yyyy. mm. dd.", may end with it); the month may also be written as a
// name (ShortMonthNames or LongMonthNames, any case). Without the year, the current year of
// the program's clock is taken; a year written with one or two digits is placed from 50
// years before it to 49 after it (a year written with three or four digits is taken as
// written). Raises EConvertError ("'<text>' is
// not a valid date") for any other text, an impossible date (February 30) and an empty one.
//
// StrToTime reads hours and minutes, optionally seconds, separated by TimeSeparator, with an
// optional morning or afternoon marker (TimeAMString or TimePMString, or AM/PM, A/P, any case)
// before or after them. With a marker the hour is 1..12 (12 AM is midnight); without one it
// is 0..23. Raises EConvertError ("'<text>' is not a valid time") for any other text.
// Blanks at both ends are ignored by both.
TDateTime StrToDate(const AnsiString& text);
TDateTime StrToTime(const AnsiString& text);

// Locale texts, indexed 1..12 (months) and 1..7 (days, 1 = Sunday); index 0 is unused.
extern AnsiString ShortMonthNames[13];
extern AnsiString LongMonthNames[13];
extern AnsiString ShortDayNames[8];
extern AnsiString LongDayNames[8];
extern AnsiString TimeAMString;
extern AnsiString TimePMString;
extern AnsiString ShortDateFormat;
extern AnsiString LongDateFormat;
extern AnsiString ShortTimeFormat;
extern AnsiString LongTimeFormat;
extern char DateSeparator;
extern char TimeSeparator;
// Fills the texts above from the system's locale (done once at start).
void GetLocaleFormatSettings();
// Sets the texts above to the English names and the formats "m/d/yyyy", "dddd, mmmm d,
// yyyy", "h:nn AMPM", "h:nn:ss AMPM" (for tests that need fixed texts).
void SetEnglishFormatSettings();

// ---------------------------------------------------------------------------------------
// Numbers and texts
// ---------------------------------------------------------------------------------------

AnsiString IntToStr(int value);
AnsiString IntToStr(long long value);
// Upper-case hexadecimal with at least digits digits ("00FF").
AnsiString IntToHex(long long value, int digits);
// As AnsiString::ToInt: raises EConvertError for a text that is not an integer.
int StrToInt(const AnsiString& text);
int StrToIntDef(const AnsiString& text, int def);
// The shortest decimal text that reads back as the value.
AnsiString FloatToStr(double value);
// Raises EConvertError for a text that is not a number.
double StrToFloat(const AnsiString& text);
// The text without bytes <= ' ' at both ends, at the start, at the end.
AnsiString Trim(const AnsiString& text);
AnsiString TrimLeft(const AnsiString& text);
AnsiString TrimRight(const AnsiString& text);
// ASCII letters only.
AnsiString UpperCase(const AnsiString& text);
AnsiString LowerCase(const AnsiString& text);
// Byte comparison, and ASCII comparison without regard to case: < 0, 0, > 0.
int CompareStr(const AnsiString& a, const AnsiString& b);
int CompareText(const AnsiString& a, const AnsiString& b);
bool SameText(const AnsiString& a, const AnsiString& b);
// On the Unicode text of UTF-8 input, as the system's "ANSI" functions (accented letters
// change too); bytes that are not valid UTF-8 are kept.
AnsiString AnsiUpperCase(const AnsiString& text);
AnsiString AnsiLowerCase(const AnsiString& text);
int AnsiCompareStr(const AnsiString& a, const AnsiString& b);
int AnsiCompareText(const AnsiString& a, const AnsiString& b);
bool AnsiSameText(const AnsiString& a, const AnsiString& b);
// 1-based position of sub in text, 0 when absent.
int AnsiPos(const AnsiString& sub, const AnsiString& text);
