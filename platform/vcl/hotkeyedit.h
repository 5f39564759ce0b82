// THotKey: the class library's hot key box, where the user presses a key combination and the
// box shows and keeps it as a shortcut number (shortcut.h).
//
// A key press (other than Shift, Ctrl or Alt alone) becomes the box's HotKey with the
// modifiers held; a key without modifiers, or with Shift alone, gains Alt, as system-wide hot
// keys need a modifier that typing does not use. The press fires OnChange and goes no further.
// Tab moves the focus on. Setting HotKey from code fires nothing. The box shows DisplayText:
// ShortCutToText of its hot key, or what a subclass gives.
#pragma once

#include "platform/vcl/shortcut.h"

class THotKey : public TWinControl {
  public:
    explicit THotKey(TComponent* owner);
    TShortCut HotKey() const { return hot_key_; }
    void SetHotKey(TShortCut shortcut);
    TNotifyEvent OnChange;

  protected:
    // The text the box shows for its hot key.
    virtual AnsiString DisplayText() const { return ShortCutToText(hot_key_); }
    // The box's text colour (a subclass sets its own).
    virtual TColor TextColor() const { return clWindowText; }
    // The window's text is what it shows.
    AnsiString GetText() const override { return DisplayText(); }
    // Shows DisplayText again (after a change that it depends on).
    void RefreshText();
    QWidget* CreateWidget(QWidget* parent_widget) override;
    void ApplyToWidget() override;
    void DefaultHandler(TMessage& message) override;

  private:
    TShortCut hot_key_ = 0;
};
