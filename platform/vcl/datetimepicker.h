// The date and time picker: one date (or one time of day) that the user edits in place, with
// the system's date or time format (Qt's date-time edit underneath).
// Events: OnChange when the user changes the value; none when code sets DateTime, as in the
// API.
#pragma once

#include "platform/vcl/controls.h"
#include "platform/vcl/sysutils.h"

enum TDateTimeKind { dtkDate, dtkTime };

class TDateTimePicker : public TWinControl {
  public:
    explicit TDateTimePicker(TComponent* owner);
    // Whether the picker shows and edits the date or the time of day of its value.
    TDateTimeKind Kind() const { return kind_; }
    void SetKind(TDateTimeKind kind);
    TDateTime DateTime() const { return value_; }
    void SetDateTime(TDateTime value);
    TNotifyEvent OnChange;

  protected:
    QWidget* CreateWidget(QWidget* parent_widget) override;
    void ApplyToWidget() override;

  private:
    void UserChanged(TDateTime value);
    TDateTimeKind kind_ = dtkDate;
    TDateTime value_;
    bool applying_ = false;
};
