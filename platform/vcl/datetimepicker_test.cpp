// Tests of TDateTimePicker (offscreen): the class library's formats in Qt's terms, the date
// shown in the short and the long date format, the drop-down calendar opened from code and a
// day picked in it (also the day it holds), and values the picker cannot hold refused with EDateTimeError.
#include "platform/vcl/datetimepicker.h"

#include <QCalendarWidget>
#include <QDateTimeEdit>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/application.h"
#include "platform/vcl/application_testing.h"
#include "platform/vcl/forms.h"

namespace {

using qm::vcl::test::LoopUntil;

// The English names and formats, whatever the machine's locale; put back afterwards.
struct EnglishFormats {
    EnglishFormats() { SetEnglishFormatSettings(); }
    ~EnglishFormats() { GetLocaleFormatSettings(); }
};

struct PickerForm : TObject {
    EnglishFormats english;
    std::unique_ptr<TForm> form = std::make_unique<TForm>(nullptr);
    TDateTimePicker* picker = new TDateTimePicker(form.get());
    int changes = 0;
    PickerForm() {
        form->SetBounds(50, 50, 400, 200);
        picker->SetParent(form.get());
        picker->SetBounds(10, 10, 260, 24);
        picker->OnChange = TNotifyEvent(this, &PickerForm::Changed);
    }
    void Changed(TObject*) { changes++; }
    QDateTimeEdit* Edit() { return static_cast<QDateTimeEdit*>(picker->Widget()); }
    std::string Text() { return Edit()->text().toStdString(); }
};

TEST(DateTimePicker, ClassLibraryFormatsBecomeQtDisplayFormats) {
    EnglishFormats english;
    struct Case {
        const char* format;
        const char* qt;
    };
    const Case cases[] = {
        {"m/d/yyyy", "M/d/yyyy"},
        {"dddd, mmmm d, yyyy", "dddd, MMMM d, yyyy"},
        {"dd.mm.yy", "dd.MM.yy"},
        {"ddd d mmm", "ddd d MMM"},
        {"h:nn:ss AMPM", "h:mm:ss AP"},
        {"hh:mm", "HH:mm"}, // "m" after an hour counts minutes
        {"h:mm am/pm", "h:mm ap"},
        {"d 'de' mmmm", "d 'de' MMMM"},
        {"yyyy\"年\"m\"月\"", "yyyy'年'M'月'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PickerQtFormat(c.format), c.qt) << c.format;
}

TEST(DateTimePicker, ShowsTheDateInTheShortOrTheLongFormat) {
    PickerForm f;
    f.form->Show();
    f.picker->SetDateTime(EncodeDate(2026, 12, 6) + EncodeTime(9, 30, 0, 0));
    EXPECT_EQ(f.Text(), "12/6/2026");
    f.picker->SetDateFormat(dfLong);
    EXPECT_EQ(f.Text(), "Sunday, December 6, 2026");
    // A format changed later is read at the next show of the value.
    LongDateFormat = "d mmmm yyyy";
    f.picker->SetDate(EncodeDate(2027, 1, 31));
    EXPECT_EQ(f.Text(), "31 January 2027");
    // Date keeps the time of day.
    EXPECT_DOUBLE_EQ(double(f.picker->DateTime()),
                     double(EncodeDate(2027, 1, 31) + EncodeTime(9, 30, 0, 0)));
    EXPECT_DOUBLE_EQ(double(f.picker->Date()), double(EncodeDate(2027, 1, 31)));
    EXPECT_EQ(f.changes, 2) << "each value set by code runs OnChange once";
    // The value it holds already runs nothing.
    f.picker->SetDate(EncodeDate(2027, 1, 31));
    f.picker->SetDateTime(f.picker->DateTime());
    EXPECT_EQ(f.changes, 2);
}

// A handler that reads the picker sees the new value, before the setter returns.
struct SeenInHandler : TObject {
    TDateTimePicker* picker = nullptr;
    std::vector<double> seen;
    void Changed(TObject*) { seen.push_back(double(picker->DateTime())); }
};

TEST(DateTimePicker, ATimePickerShowsTheApiFormatAndKeepsItsDate) {
    struct Case {
        const char* api;
        const char* qt;
    };
    const Case cases[] = {
        {"hh:mm tt", "hh:mm AP"},       {"HH:mm", "HH:mm"},     {"h:m:s t", "h:m:s AP"},
        {"dd MMM yyyy", "dd MMM yyyy"}, {"'at' HH", "'at' HH"}, {"ddd', 'MMMM d", "ddd', 'MMMM d"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PickerApiFormatToQt(c.api), c.qt) << c.api;

    PickerForm f;
    SeenInHandler seen;
    seen.picker = f.picker;
    f.picker->OnChange = TNotifyEvent(&seen, &SeenInHandler::Changed);
    f.picker->SetKind(dtkTime);
    f.picker->SetFormat("hh:mm tt");
    f.form->Show();
    const TDateTime day = EncodeDate(2026, 12, 16);
    f.picker->SetDateTime(day + EncodeTime(21, 5, 0, 0));
    EXPECT_EQ(f.Text(), "09:05 PM");
    f.picker->SetTime(EncodeTime(9, 30, 0, 0));
    EXPECT_EQ(f.Text(), "09:30 AM");
    // Past midnight the time of day after it; the date part stays the one it had.
    f.picker->SetTime(double(EncodeTime(23, 0, 0, 0)) + 2.0 / 24);
    EXPECT_EQ(f.Text(), "01:00 AM");
    EXPECT_DOUBLE_EQ(double(f.picker->Date()), double(day));
    EXPECT_NEAR(double(f.picker->Time()), 1.0 / 24, 1e-9);
    ASSERT_EQ(seen.seen.size(), 3u);
    EXPECT_NEAR(seen.seen[1], double(day) + 9.5 / 24, 1e-9);
    // Back to the kind's own format.
    f.picker->SetFormat("");
    EXPECT_EQ(f.Text(), "1:00:00 AM");
}

TEST(DateTimePicker, TheDropDownCalendarOpensFromCodeAndAPickedDayChangesTheDate) {
    PickerForm f;
    f.picker->SetDateFormat(dfLong);
    f.picker->SetDateTime(EncodeDate(2026, 3, 10) + EncodeTime(8, 0, 0, 0));
    f.changes = 0;
    EXPECT_FALSE(f.picker->IsDroppedDown());
    f.picker->DropDown(); // not shown yet: nothing
    EXPECT_FALSE(f.picker->IsDroppedDown());
    f.form->Show();
    f.picker->DropDown();
    ASSERT_TRUE(f.picker->IsDroppedDown());
    QCalendarWidget* calendar = f.Edit()->calendarWidget();
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->selectedDate(), QDate(2026, 3, 10));
    // Picking a day: the calendar closes and the picker has the day, with its time kept.
    QMetaObject::invokeMethod(calendar, "activated", Q_ARG(QDate, QDate(2026, 3, 24)));
    ASSERT_TRUE(LoopUntil([&] { return f.changes > 0; }, 5000));
    EXPECT_FALSE(f.picker->IsDroppedDown());
    EXPECT_EQ(f.changes, 1);
    EXPECT_DOUBLE_EQ(double(f.picker->DateTime()),
                     double(EncodeDate(2026, 3, 24) + EncodeTime(8, 0, 0, 0)));
    // The day it holds picked again, with a click: reported once, the value as it was.
    f.picker->DropDown();
    ASSERT_TRUE(f.picker->IsDroppedDown());
    QMetaObject::invokeMethod(calendar, "clicked", Q_ARG(QDate, QDate(2026, 3, 24)));
    ASSERT_TRUE(LoopUntil([&] { return f.changes > 1 && !f.picker->IsDroppedDown(); }, 5000));
    EXPECT_EQ(f.changes, 2);
    EXPECT_DOUBLE_EQ(double(f.picker->DateTime()),
                     double(EncodeDate(2026, 3, 24) + EncodeTime(8, 0, 0, 0)));
    // CloseUp closes without a choice.
    f.picker->DropDown();
    ASSERT_TRUE(f.picker->IsDroppedDown());
    f.picker->CloseUp();
    EXPECT_FALSE(f.picker->IsDroppedDown());
    EXPECT_EQ(f.changes, 2);
    // In up-down mode there is no calendar.
    f.picker->SetDateMode(dmUpDown);
    f.picker->DropDown();
    EXPECT_FALSE(f.picker->IsDroppedDown());
}

TEST(DateTimePicker, ValuesItCannotHoldAreRefusedAndTheOldOneKept) {
    PickerForm f;
    f.form->Show();
    const TDateTime kept = EncodeDate(2026, 5, 1);
    f.picker->SetDateTime(kept);
    f.changes = 0;
    const double refused[] = {
        double(EncodeDate(1600, 12, 31)),
        double(EncodeDate(9999, 12, 31)) + 1,
        std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(),
        -1e12,
    };
    for (double value : refused) {
        EXPECT_THROW(f.picker->SetDateTime(value), EDateTimeError) << value;
        EXPECT_THROW(f.picker->SetDate(value), EDateTimeError) << value;
        EXPECT_DOUBLE_EQ(double(f.picker->DateTime()), double(kept)) << value;
        EXPECT_EQ(f.Text(), "5/1/2026") << value;
    }
    try {
        f.picker->SetDateTime(-1e12);
    } catch (const EDateTimeError& e) {
        EXPECT_EQ(std::string(e.Message.c_str()), "Failed to set calendar date or time");
    }
    // The ends of the range are held.
    f.picker->SetDateTime(EncodeDate(1601, 1, 1));
    EXPECT_EQ(f.Text(), "1/1/1601");
    f.picker->SetDateTime(EncodeDate(9999, 12, 31) + EncodeTime(23, 0, 0, 0));
    EXPECT_EQ(f.Text(), "12/31/9999");
    EXPECT_EQ(f.changes, 2) << "only the values it took";
}

} // namespace
