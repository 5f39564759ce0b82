// The hot key box over a read-only Qt line (see hotkeyedit.h).
#include "platform/vcl/hotkeyedit.h"

#include <QLineEdit>

#include "platform/vcl/qtbridge_private.h"
#include "platform/win/input.h"

// The size goes straight into the fields, as no widget exists yet, and ApplyToWidget hands the
// colour on later.
THotKey::THotKey(TComponent* owner) : TWinControl(owner) {
    width_ = 121;
    height_ = 21;
    SetColor(clWindow);
}

// Read-only stops the line from editing its own text, while StrongFocus still lets it take the
// focus by click or Tab.
QWidget* THotKey::CreateWidget(QWidget* parent_widget) {
    auto* line = new QLineEdit(parent_widget);
    line->setReadOnly(true);
    line->setFocusPolicy(Qt::StrongFocus);
    return line;
}

void THotKey::ApplyToWidget() {
    TWinControl::ApplyToWidget();
    // The cast relies on CreateWidget having made a QLineEdit.
    auto* line = static_cast<QLineEdit*>(widget_);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Base, qm::ToQColor(Color()));
    palette.setColor(QPalette::Text, qm::ToQColor(TextColor()));
    line->setPalette(palette);
    RefreshText();
}

void THotKey::RefreshText() {
    // Without a widget the cast gives null and nothing is shown; ApplyToWidget calls this again
    // once there is one.
    if (auto* line = qobject_cast<QLineEdit*>(widget_)) line->setText(qm::ToQString(DisplayText()));
}

void THotKey::SetHotKey(TShortCut shortcut) {
    hot_key_ = shortcut;
    RefreshText();
}

void THotKey::DefaultHandler(TMessage& message) {
    if (message.Msg == WM_KEYDOWN || message.Msg == WM_SYSKEYDOWN) {
        const WORD key = static_cast<WORD>(message.WParam);
        message.Result = 0;
        // A modifier alone is swallowed and leaves the stored hot key as it was.
        if (key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU) return;
        if (key == VK_TAB) { // moves the focus on, as in every other box
            TWinControl::DefaultHandler(message);
            return;
        }
        TShiftState shift = KeyboardShiftState() & (ssShift | ssCtrl | ssAlt);
        // F5 alone becomes Alt+F5 and Shift+A becomes Shift+Alt+A, while Ctrl+A stays as pressed.
        if (shift == 0 || shift == ssShift) shift |= ssAlt;
        hot_key_ = ShortCut(key, shift);
        RefreshText();
        if (OnChange) OnChange(this);
        return;
    }
    // The key press was already taken as the hot key, so its character is swallowed too.
    if (message.Msg == WM_CHAR || message.Msg == WM_SYSCHAR) {
        message.Result = 0;
        return;
    }
    TWinControl::DefaultHandler(message);
}
