// The date and time picker over Qt's date-time edit (see datetimepicker.h).
#include "platform/vcl/datetimepicker.h"

#include <QDateTimeEdit>
#include <QLocale>

#include "platform/vcl/qtbridge_private.h"

namespace {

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

} // namespace

TDateTimePicker::TDateTimePicker(TComponent* owner) : TWinControl(owner) {
    width_ = 186;
    height_ = 21;
    value_ = Now();
}

void TDateTimePicker::SetKind(TDateTimeKind kind) {
    kind_ = kind;
    if (widget_) ApplyToWidget();
}

void TDateTimePicker::SetDateTime(TDateTime value) {
    value_ = value;
    if (widget_) ApplyToWidget();
}

QWidget* TDateTimePicker::CreateWidget(QWidget* parent_widget) {
    auto* edit = new QDateTimeEdit(parent_widget);
    QObject::connect(edit, &QDateTimeEdit::dateTimeChanged, [this](const QDateTime& value) {
        if (applying_) return;
        qm::DispatchFrom(this, [this, value] { UserChanged(FromQt(value)); });
    });
    return edit;
}

void TDateTimePicker::ApplyToWidget() {
    TWinControl::ApplyToWidget();
    auto* edit = static_cast<QDateTimeEdit*>(widget_);
    applying_ = true;
    const QLocale locale = QLocale::system();
    edit->setDisplayFormat(kind_ == dtkDate ? locale.dateFormat(QLocale::ShortFormat)
                                            : locale.timeFormat(QLocale::LongFormat));
    edit->setDateTime(ToQt(value_));
    applying_ = false;
}

void TDateTimePicker::UserChanged(TDateTime value) {
    value_ = value;
    if (OnChange) OnChange(this);
}
