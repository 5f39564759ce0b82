// The date and time picker: one date (or one time of day) that the user edits in place (Qt's
// date-time edit underneath).
//
// A date is shown in the system's short or long date format (DateFormat: ShortDateFormat or
// LongDateFormat of sysutils.h, read each time the picker shows its value, with the day and
// month names of the system's locale), a time in LongTimeFormat. In combo mode (DateMode
// dmComboBox, the default) a date picker has a drop-down button that opens a month calendar
// below it; picking a day there sets the date (the time of day is kept), closes the calendar
// and runs OnChange, also when the day picked is the one the picker holds. DropDown opens the calendar from code as the button does; IsDroppedDown
// tells whether it is open. In up-down mode (dmUpDown) the picker has spin arrows instead.
//
// A time picker (Kind dtkTime) shows LongTimeFormat unless SetFormat gives it a display format
// of its own in the API's picker notation (see SetFormat). Its value keeps the date part it was
// made with: SetTime changes only the time of day, and so does the user's typing.
//
// Events: OnChange when the value changes, whether the user changed it (by typing or in the
// calendar) or code did (SetDateTime, SetDate, SetTime), and when the user picks a day in the
// calendar, changed or not: code's change runs OnChange at once,
// before the setter returns, as in the class library. A handler that sets the value of its
// own picker must therefore guard itself (a flag of its own) or set a value equal to the one
// it has: setting the value a picker already holds runs nothing.
//
// The picker holds dates from 1 January 1601 to 31 December 9999. Setting a value outside that
// range (or one that is not a number) raises EDateTimeError and leaves the value as it was, as
// the API's control refuses a date it cannot show.
#pragma once

#include <string>

#include "platform/vcl/controls.h"
#include "platform/vcl/sysutils.h"

enum TDateTimeKind { dtkDate, dtkTime };
enum TDTDateFormat { dfShort, dfLong };
enum TDTDateMode { dmComboBox, dmUpDown };

// A value the picker cannot hold ("Failed to set calendar date or time").
class EDateTimeError : public Exception {
  public:
    using Exception::Exception;
};

class TDateTimePicker : public TWinControl {
  public:
    explicit TDateTimePicker(TComponent* owner);
    // Whether the picker shows and edits the date or the time of day of its value.
    TDateTimeKind Kind() const { return kind_; }
    void SetKind(TDateTimeKind kind);
    TDTDateFormat DateFormat() const { return date_format_; }
    void SetDateFormat(TDTDateFormat format);
    TDTDateMode DateMode() const { return date_mode_; }
    void SetDateMode(TDTDateMode mode);

    TDateTime DateTime() const { return value_; }
    // Raises EDateTimeError for a value the picker cannot hold.
    void SetDateTime(TDateTime value);
    // The date part of the value; setting it keeps the time of day.
    TDateTime Date() const;
    void SetDate(TDateTime date);
    // The time of day of the value (its fraction); setting it keeps the date part and takes
    // only the time of day of `time` (a value past midnight gives the time after midnight).
    TDateTime Time() const;
    void SetTime(TDateTime time);

    // The display format in the API's picker notation: h hh (12-hour clock), H HH (24-hour),
    // m mm (minutes), s ss (seconds), t tt (the AM/PM marker), d dd ddd dddd (day), M MM MMM
    // MMMM (month), y yy yyyy (year), 'quoted' text; anything else stands as it is. "hh:mm tt"
    // shows "09:05 PM". The empty text goes back to the format of the picker's kind.
    AnsiString Format() const { return format_; }
    void SetFormat(const AnsiString& format);

    // Opens the drop-down calendar (a date picker in combo mode that is shown; else nothing).
    void DropDown();
    // Closes the drop-down calendar without a choice.
    void CloseUp();
    bool IsDroppedDown() const;

    TNotifyEvent OnChange;

  protected:
    QWidget* CreateWidget(QWidget* parent_widget) override;
    void ApplyToWidget() override;

  private:
    void UserChanged(TDateTime value);
    TDateTimeKind kind_ = dtkDate;
    TDTDateFormat date_format_ = dfShort;
    TDTDateMode date_mode_ = dmComboBox;
    TDateTime value_;
    AnsiString format_;
    bool applying_ = false;
};

// The Qt display format of a class-library date or time format ("dddd, mmmm d, yyyy" gives
// "dddd, MMMM d, yyyy"; "/" and ":" stand for DateSeparator and TimeSeparator; quoted text
// stays text). Layer only; the picker's tests read it.
std::string PickerQtFormat(const AnsiString& format);
// The Qt display format of a picker format in the API's notation ("hh:mm tt" gives
// "hh:mm AP"). Layer only; the picker's tests read it.
std::string PickerApiFormatToQt(const AnsiString& format);
