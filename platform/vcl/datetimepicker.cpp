// The date and time picker over Qt's date-time edit (see datetimepicker.h).
#include "platform/vcl/datetimepicker.h"

#include <QCalendarWidget>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <cctype>
#include <cmath>

#include "platform/vcl/qtbridge_private.h"

namespace {

// The range the picker holds, as day numbers.
const int kFirstDay = -109205; // 1 January 1601
const int kLastDay = 2958465;  // 31 December 9999

// The fraction is cut off before the test, so the whole last day is accepted: 2958465.99 passes
// and 2958466 does not. At the lower end -109205.75 passes, because truncation goes toward zero
// and leaves -109205.
bool Holdable(TDateTime value) {
    const double v = double(value);
    if (!std::isfinite(v)) return false;
    const double day = std::trunc(v);
    return day >= kFirstDay && day <= kLastDay;
}

QDateTime ToQt(TDateTime value) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, minute, second, ms);
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms));
}

TDateTime FromQt(const QDateTime& value) {
    const QDate d = value.date();
    const QTime t = value.time();
    return double(EncodeDate(d.year(), d.month(), d.day())) +
           double(EncodeTime(t.hour(), t.minute(), t.second(), t.msec()));
}

bool HasAmPm(const std::string& f) {
    for (size_t i = 0; i < f.size(); i++) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(f[i])));
        // Looking one character ahead is enough to find "ampm", "am/pm" and "a/p". An "a" at the
        // very end of the format has no next character and is passed over.
        if (c == 'a' && i + 1 < f.size() &&
            (std::tolower(static_cast<unsigned char>(f[i + 1])) == 'm' || f[i + 1] == '/'))
            return true;
    }
    return false;
}

// The calendar window of a picker in combo mode (made on first use by Qt).
QWidget* CalendarWindow(QDateTimeEdit* edit) {
    // Qt gives no calendar when the display format has no date field, so callers must expect null
    // here even in combo mode.
    if (!edit || !edit->calendarPopup()) return nullptr;
    QCalendarWidget* calendar = edit->calendarWidget();
    return calendar ? calendar->window() : nullptr;
}

} // namespace

// Reads the format from left to right in runs of one letter, ignoring case. "h:mm ampm" gives "h",
// the time separator, "mm", a space and "AP": the marker makes the hour a 12-hour one, and the
// hour makes "mm" minutes.
std::string PickerQtFormat(const AnsiString& format) {
    const std::string f = format.str();
    // This must be known before the loop starts, because the hour field usually comes before the
    // marker that decides between "h" and "H".
    const bool ampm = HasAmPm(f);
    std::string out;
    std::string literal; // letters that Qt would read as a field, quoted at the end of a run
    auto flush = [&] {
        if (literal.empty()) return;
        out += "'" + literal + "'";
        literal.clear();
    };
    bool after_hour = false; // "m" right after an hour field counts minutes, as in the API
    for (size_t i = 0; i < f.size();) {
        const char raw = f[i];
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(raw)));
        size_t run = 1;
        while (i + run < f.size() && std::tolower(static_cast<unsigned char>(f[i + run])) == c)
            run++;
        // Quoted text loses its quotes here and waits in literal; flush puts Qt's quotes around
        // it. In "'at' h" the closing quote is at 3, so two characters are taken and reading goes
        // on at 4. Without a closing quote the rest of the format is text.
        if (raw == '\'' || raw == '"') {
            const size_t end = f.find(raw, i + 1);
            const size_t stop = end == std::string::npos ? f.size() : end;
            literal += f.substr(i + 1, stop - i - 1);
            i = stop == f.size() ? stop : stop + 1;
            continue;
        }
        // The marker is made of different letters, so it cannot be read as a run; each branch here
        // moves i by the length it used.
        if (c == 'a') {
            flush();
            const std::string rest = f.substr(i);
            // The words passed in must be in lower case, since only the format's side is lowered
            // before comparing.
            auto starts = [&](const char* word) {
                for (size_t k = 0; word[k]; k++)
                    if (k >= rest.size() ||
                        std::tolower(static_cast<unsigned char>(rest[k])) != word[k])
                        return false;
                return true;
            };
            if (starts("ampm")) {
                out += "AP";
                i += 4;
            } else if (starts("am/pm")) {
                // The case of the first letter picks the case Qt shows: "AM/PM" gives "AP" and
                // "am/pm" gives "ap".
                out += raw == 'A' ? "AP" : "ap";
                i += 5;
            } else if (starts("a/p")) {
                out += raw == 'A' ? "AP" : "ap";
                i += 3;
            } else {
                literal += raw;
                i += 1;
            }
            continue;
        }
        std::string piece;
        switch (c) {
        case 'd':
            piece = std::string(run > 4 ? 4 : run, 'd');
            after_hour = false;
            break;
        case 'm':
            // Qt tells the two meanings apart by case, "m" for minutes and "M" for months.
            // Separators and spaces leave after_hour set, so "h:mm" works; this field clears it,
            // so another "m" later in the format is a month.
            if (after_hour)
                piece = std::string(run > 2 ? 2 : run, 'm');
            else
                piece = std::string(run > 4 ? 4 : run, 'M');
            after_hour = false;
            break;
        // "n" means minutes wherever it stands, with no hour needed before it.
        case 'n':
            piece = std::string(run > 2 ? 2 : run, 'm');
            after_hour = false;
            break;
        case 'y':
            // Qt knows only two-digit and four-digit years, so "y" becomes "yy" and "yyy" becomes
            // "yyyy".
            piece = run <= 2 ? "yy" : "yyyy";
            after_hour = false;
            break;
        case 'h':
            // Qt counts "H" from 0 to 23 in either case, while "h" counts 1 to 12 next to a
            // marker.
            piece = std::string(run > 2 ? 2 : run, ampm ? 'h' : 'H');
            after_hour = true;
            break;
        case 's':
            piece = std::string(run > 2 ? 2 : run, 's');
            after_hour = false;
            break;
        case 'z':
            piece = run >= 3 ? "zzz" : "z";
            after_hour = false;
            break;
        default:
            break;
        }
        if (!piece.empty()) {
            // Held text comes before this field in the format, so it must be written out first to
            // keep its place.
            flush();
            out += piece;
            i += run;
            continue;
        }
        if (raw == '/') {
            flush();
            out += DateSeparator;
        } else if (raw == ':') {
            flush();
            out += TimeSeparator;
        } else if (std::isalpha(static_cast<unsigned char>(raw))) {
            literal += raw;
        } else {
            flush();
            out += raw;
        }
        i += 1;
    }
    // Text that ends the format has no later field to push it out and would be lost without this.
    flush();
    return out;
}

// Unlike PickerQtFormat, case matters here: "m" is always minutes and "M" always months, so no
// hour has to be remembered. "/" and ":" are copied as they are. "HH'h'mm" comes out unchanged:
// "HH", then the held "h" quoted again when "mm" flushes it.
std::string PickerApiFormatToQt(const AnsiString& format) {
    const std::string f = format.str();
    std::string out;
    std::string literal;
    auto flush = [&] {
        if (literal.empty()) return;
        out += "'" + literal + "'";
        literal.clear();
    };
    for (size_t i = 0; i < f.size();) {
        const char c = f[i];
        size_t run = 1;
        while (i + run < f.size() && f[i + run] == c)
            run++;
        if (c == '\'') {
            const size_t end = f.find('\'', i + 1);
            const size_t stop = end == std::string::npos ? f.size() : end;
            literal += f.substr(i + 1, stop - i - 1);
            i = stop == f.size() ? stop : stop + 1;
            continue;
        }
        std::string piece;
        switch (c) {
        case 'h': // Qt's "h" counts 1 to 12 where the format has the marker
        case 'H':
        case 'm':
        case 's':
        case 'M':
            // Hours, minutes and seconds stop at two letters and months at four: "sss" gives "ss",
            // "MMM" stays, "MMMMM" gives "MMMM".
            piece = std::string(run > 2 && c != 'M' ? 2 : (run > 4 ? 4 : run), c);
            break;
        case 'd':
            piece = std::string(run > 4 ? 4 : run, 'd');
            break;
        case 'y':
            piece = run <= 2 ? "yy" : "yyyy";
            break;
        case 't':
            // A run of any length gives one marker, so "t" and "tt" show the same.
            piece = "AP";
            break;
        default:
            break;
        }
        if (!piece.empty()) {
            flush();
            out += piece;
        } else if (std::isalpha(static_cast<unsigned char>(c))) {
            literal += std::string(run, c);
        } else {
            flush();
            out += std::string(run, c);
        }
        i += run;
    }
    flush();
    return out;
}

TDateTimePicker::TDateTimePicker(TComponent* owner) : TWinControl(owner) {
    width_ = 186;
    height_ = 21;
    // Set directly and not through SetDateTime, so making a picker runs no OnChange.
    value_ = Now();
}

void TDateTimePicker::SetKind(TDateTimeKind kind) {
    kind_ = kind;
    // Before the widget exists only the field changes; ApplyToWidget reads it whenever it runs.
    // The same holds for the other display setters, and none of them runs OnChange.
    if (widget_) ApplyToWidget();
}

void TDateTimePicker::SetDateFormat(TDTDateFormat format) {
    date_format_ = format;
    if (widget_) ApplyToWidget();
}

void TDateTimePicker::SetDateMode(TDTDateMode mode) {
    date_mode_ = mode;
    if (widget_) ApplyToWidget();
}

void TDateTimePicker::SetFormat(const AnsiString& format) {
    format_ = format;
    if (widget_) ApplyToWidget();
}

// SetDate and SetTime end here too. The range test comes before any change, so a refused value
// leaves the picker as it was. OnChange comes last, so its handler finds the new value both stored
// and shown.
void TDateTimePicker::SetDateTime(TDateTime value) {
    if (!Holdable(value)) throw EDateTimeError("Failed to set calendar date or time");
    if (double(value) == double(value_)) return;
    value_ = value;
    if (widget_) ApplyToWidget();
    if (OnChange) OnChange(this);
}

TDateTime TDateTimePicker::Time() const {
    const double v = double(value_);
    // Before day 0 the fraction is still a time counted from midnight: -1.75 is day -1 at 0.75,
    // which is 18:00.
    return std::fabs(v - std::trunc(v));
}

void TDateTimePicker::SetTime(TDateTime time) {
    const double t = double(time);
    if (!std::isfinite(t)) throw EDateTimeError("Failed to set calendar date or time");
    // Drops whole days, so 1.25 sets 06:00.
    const double fraction = t - std::floor(t);
    const double day = std::trunc(double(value_));
    // The fraction must point away from zero to be read back as the same time: with -2.5 held,
    // setting 0.25 gives -2.25.
    SetDateTime(double(value_) >= 0 ? day + fraction : day - fraction);
}

TDateTime TDateTimePicker::Date() const {
    // Truncation, not floor: -1.75 belongs to day -1, and floor would give -2.
    return std::trunc(double(value_));
}

void TDateTimePicker::SetDate(TDateTime date) {
    const double v = double(value_);
    const double time = std::fabs(v - std::trunc(v));
    const double day = std::trunc(double(date));
    // With 10.75 held, setting day -5 gives -5.75, still 18:00. A date that is not a number stays
    // so through the sum and is refused by SetDateTime.
    SetDateTime(day >= 0 ? day + time : day - time); // before 1899 the fraction counts forward
}

void TDateTimePicker::DropDown() {
    auto* edit = static_cast<QDateTimeEdit*>(widget_);
    if (!edit || kind_ != dtkDate || date_mode_ != dmComboBox || !edit->isVisible()) return;
    if (IsDroppedDown()) return;
    // The edit opens its calendar on a press on its drop-down button; DropDown presses it.
    QStyleOptionComboBox option;
    // The style works out the arrow's place from the size, state and layout direction copied here.
    option.initFrom(edit);
    option.editable = true;
    option.frame = true;
    option.subControls = QStyle::SC_All;
    const QRect arrow =
        edit->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, edit);
    const QPointF at = arrow.center();
    QMouseEvent press(QEvent::MouseButtonPress, at, edit->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers the press before it returns, so the event can live on the stack.
    QCoreApplication::sendEvent(edit, &press);
}

void TDateTimePicker::CloseUp() {
    if (!IsDroppedDown()) return;
    // IsDroppedDown has just found this window, so it is not null. Hiding it changes no value and
    // runs no OnChange.
    CalendarWindow(static_cast<QDateTimeEdit*>(widget_))->hide();
}

bool TDateTimePicker::IsDroppedDown() const {
    auto* edit = static_cast<QDateTimeEdit*>(widget_);
    if (!edit || !edit->calendarPopup()) return false;
    QWidget* window = CalendarWindow(edit);
    return window && window->isVisible();
}

QWidget* TDateTimePicker::CreateWidget(QWidget* parent_widget) {
    auto* edit = new QDateTimeEdit(parent_widget);
    // The same range as Holdable accepts, up to the last millisecond. Qt's default range starts in
    // 1752 and would not take earlier dates.
    edit->setDateTimeRange(QDateTime(QDate(1601, 1, 1), QTime(0, 0)),
                           QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999)));
    QObject::connect(edit, &QDateTimeEdit::dateTimeChanged, [this](const QDateTime& value) {
        // Changes made by ApplyToWidget come from code, and SetDateTime reports those itself;
        // without this test they would be reported twice.
        if (applying_) return;
        qm::DispatchFrom(this, [this, value] { UserChanged(FromQt(value)); });
    });
    return edit;
}

void TDateTimePicker::ApplyToWidget() {
    TWinControl::ApplyToWidget();
    auto* edit = static_cast<QDateTimeEdit*>(widget_);
    // Must be set before the edit is touched, since setDateTime below makes it emit
    // dateTimeChanged.
    applying_ = true;
    if (!format_.IsEmpty()) {
        edit->setDisplayFormat(QString::fromStdString(PickerApiFormatToQt(format_)));
    } else {
        // The date format counts only for a date picker, and neither setting counts once SetFormat
        // has given a text.
        const AnsiString format = kind_ == dtkTime         ? LongTimeFormat
                                  : date_format_ == dfLong ? LongDateFormat
                                                           : ShortDateFormat;
        edit->setDisplayFormat(QString::fromStdString(PickerQtFormat(format)));
    }
    edit->setCalendarPopup(kind_ == dtkDate && date_mode_ == dmComboBox);
    // ApplyToWidget runs again on each setting, so the mark kept on the edit makes sure its
    // calendar is made and connected once.
    if (edit->calendarPopup() && !edit->property("qm_picks_reported").toBool()) {
        // A day picked in the calendar is reported even when it is the day the picker holds,
        // as the system's picker reports every pick: the edit itself only reports changes.
        // The calendar is the picker's own, so that this is told before the edit takes the
        // day (and would report it as a change).
        auto* calendar = new QCalendarWidget(edit);
        auto picked = [this, edit](QDate day) {
            // If the edit shows the 10th and the 12th is picked, this returns and dateTimeChanged
            // reports the pick. Picking the 10th changes nothing in the edit, so it is reported
            // from here.
            if (day != edit->date()) return;
            qm::DispatchFrom(this, [this] {
                if (OnChange) OnChange(this);
            });
        };
        QObject::connect(calendar, &QCalendarWidget::clicked, edit, picked);
        QObject::connect(calendar, &QCalendarWidget::activated, edit, picked);
        // Qt wants the calendar popup switched on before it is given a calendar, so this must stay
        // after setCalendarPopup.
        edit->setCalendarWidget(calendar);
        edit->setProperty("qm_picks_reported", true);
    }
    edit->setDateTime(ToQt(value_));
    applying_ = false;
}

void TDateTimePicker::UserChanged(TDateTime value) {
    // Stored without a range test, as the edit keeps to its own range, and without ApplyToWidget,
    // as the edit already shows this value.
    value_ = value;
    if (OnChange) OnChange(this);
}
