// Tests of input reaching controls: Qt's key, mouse, wheel, enter and leave events become the
// API's messages and the class library's events, in its order (the form's KeyPreview
// first, a key consumed at key-down types nothing), and state changes made by code reach the
// control's WndProc. Qt events are sent to the widgets directly (offscreen), so what is tested
// here is the layer's translation; the X server test types real keys.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vcl/application.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "platform/win/input.h"

namespace {

// Records the events of a form and its edit as "who:what:value".
struct Recorder : TObject {
    std::vector<std::string> log;
    // Who() compares senders with this pointer, so it must be set before events arrive; otherwise
    // the form's events would be logged as the edit's.
    TWinControl* form = nullptr;
    // What the handlers do with the key: the name of the control that consumes key-downs or
    // characters, and a character replacement.
    std::string consume_down_at;
    // Compared with the names Who() returns, "form" and "edit", so an empty text consumes nothing.
    std::string consume_press_at;
    char replace_from = 0;
    char replace_to = 0;

    std::string Who(TObject* sender) { return sender == form ? "form" : "edit"; }
    // The line is logged before the key is changed, so the log shows the key as this handler
    // received it. A without modifiers on the edit gives "edit:down:65:0". Setting key to 0
    // consumes it.
    void KeyDown(TObject* sender, WORD& key, TShiftState shift) {
        log.push_back(Who(sender) + ":down:" + std::to_string(key) + ":" + std::to_string(shift));
        if (Who(sender) == consume_down_at) key = 0;
    }
    void KeyUp(TObject* sender, WORD& key, TShiftState) {
        log.push_back(Who(sender) + ":up:" + std::to_string(key));
    }
    // Both changes to the key come after the logging, so a replaced 'a' is still logged as
    // "edit:press:a" while the widget gets the new character.
    void KeyPress(TObject* sender, char& key) {
        log.push_back(Who(sender) + ":press:" + std::string(1, key));
        if (Who(sender) == consume_press_at) key = 0;
        // Only the edit replaces; the form, which may see the character first, passes it on
        // unchanged. A key consumed just above is 0 and can't match, because replace_from must be
        // nonzero here.
        if (replace_from && key == replace_from && Who(sender) == "edit") key = replace_to;
    }
    void Attach(TWinControl* c) {
        c->OnKeyDown = TKeyEvent(this, &Recorder::KeyDown);
        c->OnKeyUp = TKeyEvent(this, &Recorder::KeyUp);
        c->OnKeyPress = TKeyPressEvent(this, &Recorder::KeyPress);
    }
};

struct EditForm {
    TForm form{nullptr};
    TEdit* edit;
    Recorder rec;
    // The edit gets the form both as owner and as parent: the owner frees it, so there is no
    // delete here, and the parent is where it is shown. The recorder learns the form before it is
    // attached.
    EditForm() {
        edit = new TEdit(&form);
        edit->SetParent(&form);
        form.Show();
        rec.form = &form;
        rec.Attach(&form);
        rec.Attach(edit);
    }
    // Presses and releases a key on the edit as Qt delivers it.
    void Type(int qt_key, const QString& text, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // sendEvent delivers at once, so the log is complete when Type returns. The text matters
        // as much as the key code: it carries the character that is to be typed, and is empty for
        // keys such as F3.
        QKeyEvent down(QEvent::KeyPress, qt_key, mods, text);
        QCoreApplication::sendEvent(edit->Widget(), &down);
        QKeyEvent up(QEvent::KeyRelease, qt_key, mods, text);
        QCoreApplication::sendEvent(edit->Widget(), &up);
    }
    // Reads the text from the Qt widget itself, so a test can tell what was really typed from what
    // the control's Text() reports. The cast relies on TEdit's widget being a QLineEdit.
    std::string Shown() { return static_cast<QLineEdit*>(edit->Widget())->text().toStdString(); }
};

TEST(KeyEvents, KeyPreviewLetsTheFormSeeEachKeyFirst) {
    struct Case {
        bool preview;
        std::vector<std::string> log;
    };
    // With the preview on, the form comes before the edit at each of the three stages (down,
    // press, up), not just at key-down. With it off, the form hears nothing.
    const Case cases[] = {
        {false, {"edit:down:65:0", "edit:press:a", "edit:up:65"}},
        {true,
         {"form:down:65:0", "edit:down:65:0", "form:press:a", "edit:press:a", "form:up:65",
          "edit:up:65"}},
    };
    for (const Case& c : cases) {
        EditForm f;
        // Set on each pass, so neither row depends on the property's default.
        f.form.KeyPreview = c.preview;
        f.Type(Qt::Key_A, "a");
        EXPECT_EQ(f.rec.log, c.log) << "preview " << c.preview;
        EXPECT_EQ(f.Shown(), "a");
        EXPECT_EQ(f.edit->Text(), "a");
    }
}

// Each row runs with KeyPreview on, so the form has the first chance to consume. The key-up lines
// stay in each expected log: consuming a key-down or a character does not hold back the release.
TEST(KeyEvents, ConsumedAndReplacedKeys) {
    struct Case {
        const char* what;
        std::string consume_down_at;
        std::string consume_press_at;
        // 0 means that the row replaces nothing.
        char replace_to;
        std::vector<std::string> log;
        std::string shown;
    };
    const Case cases[] = {
        // A key the form consumes at key-down reaches neither the edit nor OnKeyPress.
        {"form eats down", "form", "", 0, {"form:down:65:0", "form:up:65", "edit:up:65"}, ""},
        {"edit eats down",
         "edit",
         "",
         0,
         {"form:down:65:0", "edit:down:65:0", "form:up:65", "edit:up:65"},
         ""},
        {"form eats char",
         "",
         "form",
         0,
         {"form:down:65:0", "edit:down:65:0", "form:press:a", "form:up:65", "edit:up:65"},
         ""},
        {"edit eats char",
         "",
         "edit",
         0,
         {"form:down:65:0", "edit:down:65:0", "form:press:a", "edit:press:a", "form:up:65",
          "edit:up:65"},
         ""},
        {"edit replaces char",
         "",
         "",
         'b',
         {"form:down:65:0", "edit:down:65:0", "form:press:a", "edit:press:a", "form:up:65",
          "edit:up:65"},
         "b"},
    };
    for (const Case& c : cases) {
        EditForm f;
        f.form.KeyPreview = true;
        f.rec.consume_down_at = c.consume_down_at;
        f.rec.consume_press_at = c.consume_press_at;
        // replace_from is set only for rows that replace. Setting it with a replace_to of 0 would
        // turn 'a' into 0 at the edit, which is the same as consuming it.
        if (c.replace_to) {
            f.rec.replace_from = 'a';
            f.rec.replace_to = c.replace_to;
        }
        f.Type(Qt::Key_A, "a");
        EXPECT_EQ(f.rec.log, c.log) << c.what;
        EXPECT_EQ(f.Shown(), c.shown) << c.what;
    }
}

// The virtual key names the physical key, not the character: '!' with Shift is expected as '1'
// (49), and 5 on the keypad as VK_NUMPAD0 + 5 (101), not '5' (53).
TEST(KeyEvents, VirtualKeysAndShiftStates) {
    struct Case {
        int qt_key;
        const char* text;
        Qt::KeyboardModifiers mods;
        // An int, so that std::to_string writes it as a number, the way the recorder writes the
        // key.
        int vk;
        TShiftState shift;
    };
    const Case cases[] = {
        {Qt::Key_A, "A", Qt::ShiftModifier, 'A', ssShift},
        {Qt::Key_Exclam, "!", Qt::ShiftModifier, '1', ssShift},
        {Qt::Key_Colon, ":", Qt::ShiftModifier, VK_OEM_1, ssShift},
        {Qt::Key_5, "5", Qt::KeypadModifier, VK_NUMPAD0 + 5, 0},
        {Qt::Key_Plus, "+", Qt::KeypadModifier, VK_ADD, 0},
        {Qt::Key_F3, "", Qt::NoModifier, VK_F1 + 2, 0},
        {Qt::Key_F, "\x06", Qt::ControlModifier, 'F', ssCtrl},
        {Qt::Key_Return, "\r", Qt::NoModifier, VK_RETURN, 0},
        {Qt::Key_Escape, "\x1b", Qt::NoModifier, VK_ESCAPE, 0},
        {Qt::Key_Delete, "\x7f", Qt::NoModifier, VK_DELETE, 0},
        {Qt::Key_Insert, "", Qt::ShiftModifier | Qt::ControlModifier, VK_INSERT, ssShift | ssCtrl},
        {Qt::Key_Left, "", Qt::AltModifier, VK_LEFT, ssAlt},
    };
    for (const Case& c : cases) {
        EditForm f;
        f.Type(c.qt_key, c.text, c.mods);
        // Stops here when nothing was logged, because front() on an empty vector is undefined.
        ASSERT_FALSE(f.rec.log.empty());
        // Only the first line is compared, since characters and the release may follow it.
        // KeyPreview is left alone, so the first line is expected from the edit.
        EXPECT_EQ(f.rec.log.front(),
                  "edit:down:" + std::to_string(c.vk) + ":" + std::to_string(c.shift))
            << c.qt_key;
    }
}

// Delete is sent with a text of its own, "\x7f", and still must give no key press. Return's "\r"
// must give one, and Left has no text at all.
TEST(KeyEvents, ControlCharactersReachOnKeyPressAndDeleteTypesNothing) {
    EditForm f;
    f.Type(Qt::Key_Return, "\r");
    f.Type(Qt::Key_Delete, "\x7f");
    f.Type(Qt::Key_Left, "");
    std::vector<std::string> presses;
    // Key-down and key-up lines are dropped, so the comparison is about characters alone.
    for (const std::string& line : f.rec.log)
        if (line.find(":press:") != std::string::npos) presses.push_back(line);
    EXPECT_EQ(presses, std::vector<std::string>{"edit:press:\r"});
}

TEST(KeyEvents, AutoRepeatGivesRepeatedKeyDownsAndOneKeyUp) {
    struct Messages : TEdit {
        using TEdit::TEdit;
        std::vector<std::string> log;
        // Looks at the messages before the base class handles them, then passes each one on;
        // without that call the edit would not type the characters checked at the end.
        void WndProc(TMessage& m) override {
            // Bit 30 of a key-down's LParam is the previous key state: it is 1 when the key was
            // already down, which marks a repeat.
            if (m.Msg == WM_KEYDOWN)
                log.push_back("down" + std::string((m.LParam >> 30) & 1 ? "+repeat" : ""));
            if (m.Msg == WM_KEYUP) log.push_back("up");
            TEdit::WndProc(m);
        }
    };
    TForm form(nullptr);
    auto* edit = new Messages(&form);
    edit->SetParent(&form);
    form.Show();
    auto send = [&](QEvent::Type t, bool repeat) {
        QKeyEvent e(t, Qt::Key_B, Qt::NoModifier, "b", repeat);
        QCoreApplication::sendEvent(edit->Widget(), &e);
    };
    // A held key arrives from Qt as release and press pairs flagged as repeats. The flagged
    // release in the middle must give no WM_KEYUP, so four Qt events become three messages.
    send(QEvent::KeyPress, false);
    send(QEvent::KeyRelease, true);
    send(QEvent::KeyPress, true);
    send(QEvent::KeyRelease, false);
    EXPECT_EQ(edit->log, (std::vector<std::string>{"down", "down+repeat", "up"}));
    // The repeated key-down types as well, so two presses leave two characters.
    EXPECT_EQ(edit->Text(), "bb");
}

TEST(KeyEvents, AWndProcThatKeepsTheCharacterKeepsItFromTheWidget) {
    struct NoDigits : TEdit {
        using TEdit::TEdit;
        void WndProc(TMessage& m) override {
            // Returning without calling the base class is what keeps the digit: the message ends
            // here and the widget never inserts it. Other messages, the digits' key-downs among
            // them, go on as usual.
            if (m.Msg == WM_CHAR && m.WParam >= '0' && m.WParam <= '9') return;
            TEdit::WndProc(m);
        }
    };
    TForm form(nullptr);
    auto* edit = new NoDigits(&form);
    edit->SetParent(&form);
    form.Show();
    // Only presses are sent, as the characters come from them. Of "1", "x" and "2" just the "x"
    // gets past WndProc.
    for (auto [key, text] : {std::pair{Qt::Key_1, "1"}, {Qt::Key_X, "x"}, {Qt::Key_2, "2"}}) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(edit->Widget(), &e);
    }
    EXPECT_EQ(edit->Text(), "x");
}

TEST(KeyEvents, AnExceptionInAKeyHandlerGoesToOnExceptionAndTheKeyIsKept) {
    // Declared before the form, so it is destroyed after it and the edit's handler never points to
    // a dead object.
    struct Thrower : TObject {
        int seen = 0;
        void KeyDown(TObject*, WORD&, TShiftState) { throw Exception("broken handler"); }
        void OnError(TObject*, Exception* e) {
            ++seen;
            EXPECT_EQ(e->Message, "broken handler");
        }
    } thrower;
    EditForm f;
    // Takes the place of the recorder's key-down handler on the edit; the recorder's other
    // handlers stay attached.
    f.edit->OnKeyDown = TKeyEvent(&thrower, &Thrower::KeyDown);
    Application->ProcessMessages(); // the application object takes over the dispatch point
    // Application is shared by the tests in this program, while thrower lives only in this one.
    // The earlier handler is put back so that no pointer to thrower remains.
    auto outer = Application->OnException;
    Application->OnException = TExceptionEvent(&thrower, &Thrower::OnError);
    f.Type(Qt::Key_A, "a");
    Application->OnException = outer;
    EXPECT_EQ(thrower.seen, 1);
    // The exception ends the key's handling: the 'a' is not typed, although the handler never set
    // the key to 0.
    EXPECT_EQ(f.Shown(), "");
}

// Records mouse events of a control as text.
struct MouseRecorder : TObject {
    std::vector<std::string> log;
    bool handle_wheel = false;
    // Any button other than left and right is written as "M".
    static std::string B(TMouseButton b) { return b == mbLeft ? "L" : b == mbRight ? "R" : "M"; }
    // A left press at 5,7 with Shift held gives "downL+shift+left@5,7": the pressed button is
    // itself part of the shift state.
    void Down(TObject*, TMouseButton b, TShiftState s, int x, int y) {
        log.push_back("down" + B(b) + Shift(s) + "@" + std::to_string(x) + "," + std::to_string(y));
    }
    // Leaves the position out, so releases inside and outside the control are logged alike.
    void Up(TObject*, TMouseButton b, TShiftState s, int, int) {
        log.push_back("up" + B(b) + Shift(s));
    }
    void Move(TObject*, TShiftState, int x, int y) {
        log.push_back("move@" + std::to_string(x) + "," + std::to_string(y));
    }
    void Click(TObject*) { log.push_back("click"); }
    void DblClick(TObject*) { log.push_back("dblclick"); }
    void Enter(TObject*) { log.push_back("enter"); }
    void Leave(TObject*) { log.push_back("leave"); }
    // The handler's answer goes back through handled; handle_wheel lets a test choose it before
    // each turn of the wheel.
    void Wheel(TObject*, TShiftState s, int delta, TPoint, bool& handled) {
        log.push_back("wheel" + std::to_string(delta) + Shift(s));
        handled = handle_wheel;
    }
    // The names are added in a fixed order, whatever the bits, so that the texts can be compared
    // exactly. States not listed here, such as ssAlt, leave no trace in the log.
    static std::string Shift(TShiftState s) {
        std::string out;
        if (s & ssShift) out += "+shift";
        if (s & ssCtrl) out += "+ctrl";
        if (s & ssLeft) out += "+left";
        if (s & ssRight) out += "+right";
        if (s & ssDouble) out += "+double";
        return out;
    }
    void Attach(TControl* c) {
        c->OnMouseDown = TMouseEvent(this, &MouseRecorder::Down);
        c->OnMouseUp = TMouseEvent(this, &MouseRecorder::Up);
        c->OnMouseMove = TMouseMoveEvent(this, &MouseRecorder::Move);
        c->OnClick = TNotifyEvent(this, &MouseRecorder::Click);
        c->OnDblClick = TNotifyEvent(this, &MouseRecorder::DblClick);
        c->OnMouseEnter = TNotifyEvent(this, &MouseRecorder::Enter);
        c->OnMouseLeave = TNotifyEvent(this, &MouseRecorder::Leave);
        c->OnMouseWheel = TMouseWheelEvent(this, &MouseRecorder::Wheel);
    }
};

// held is the set of buttons down after the event, as Qt defines it: a press includes its own
// button and a release no longer does. The point p is relative to the widget, and the global
// position is worked out from it.
void SendMouse(QWidget* w, QEvent::Type t, QPoint p, Qt::MouseButton b, Qt::MouseButtons held,
               Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QMouseEvent e(t, QPointF(p), QPointF(w->mapToGlobal(p)), b, held, mods);
    QCoreApplication::sendEvent(w, &e);
}

TEST(MouseEvents, ClickAndDoubleClickInTheClassLibrarysOrder) {
    TForm form(nullptr);
    auto* box = new TPanel(&form);
    box->SetParent(&form);
    box->SetBounds(10, 10, 100, 50);
    form.Show();
    MouseRecorder rec;
    rec.Attach(box);
    QWidget* w = box->Widget();
    // Relative to the panel, so the log shows 5,7 although the panel itself sits at 10,10 in the
    // form.
    QPoint p(5, 7);
    SendMouse(w, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
    SendMouse(w, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
    // Qt sends a double-click event in place of the second press, so a double click is press,
    // release, double click, release.
    SendMouse(w, QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
    SendMouse(w, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
    SendMouse(w, QEvent::MouseButtonPress, p, Qt::RightButton, Qt::RightButton);
    // The panel is 100 wide, so x = 200 lies outside it; the "upR" is still expected there.
    SendMouse(w, QEvent::MouseButtonRelease, QPoint(200, 7), Qt::RightButton, Qt::NoButton);
    // A left release outside the control is no click.
    SendMouse(w, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
    SendMouse(w, QEvent::MouseButtonRelease, QPoint(-3, 7), Qt::LeftButton, Qt::NoButton);
    SendMouse(w, QEvent::MouseMove, QPoint(20, 30), Qt::NoButton, Qt::NoButton);
    // The order to keep: "click" comes before "upL", and "dblclick" before the second "downL",
    // which carries "+double". The second release gives another "click".
    EXPECT_EQ(rec.log,
              (std::vector<std::string>{"downL+shift+left@5,7", "click", "upL", "dblclick",
                                        "downL+left+double@5,7", "click", "upL", "downR+right@5,7",
                                        "upR", "downL+left@5,7", "upL", "move@20,30"}));
}

TEST(MouseEvents, WheelEnterAndLeave) {
    TForm form(nullptr);
    auto* box = new TPanel(&form);
    box->SetParent(&form);
    box->SetBounds(0, 0, 100, 50);
    form.Show();
    MouseRecorder rec;
    rec.Attach(box);
    QWidget* w = box->Widget();
    auto wheel = [&](int delta, Qt::KeyboardModifiers mods) {
        // The turn is given as an angle delta, with the pixel delta left empty. One notch is
        // WHEEL_DELTA, 120, and its sign is the direction.
        QWheelEvent e(QPointF(5, 5), QPointF(w->mapToGlobal(QPoint(5, 5))), QPoint(),
                      QPoint(0, delta), Qt::NoButton, mods, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(w, &e);
    };
    QEvent enter(QEvent::Enter), leave(QEvent::Leave);
    QCoreApplication::sendEvent(w, &enter);
    wheel(-WHEEL_DELTA, Qt::ControlModifier);
    // The first turn is answered as not handled and the second as handled; each must be logged
    // exactly once.
    rec.handle_wheel = true;
    wheel(WHEEL_DELTA, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &leave);
    EXPECT_EQ(rec.log, (std::vector<std::string>{"enter", "wheel-120+ctrl", "wheel120", "leave"}));
}

// Records the state-change messages that reach a control's WndProc.
struct StateMessages : TPanel {
    using TPanel::TPanel;
    std::vector<std::string> log;
    // Logs first and then passes the message to TPanel, so the control still reacts as usual. For
    // CM_VISIBLECHANGED, WParam tells shown (nonzero) from hidden (0).
    void WndProc(TMessage& m) override {
        if (m.Msg == CM_ENABLEDCHANGED) log.push_back("enabled");
        if (m.Msg == CM_VISIBLECHANGED) log.push_back(m.WParam ? "shown" : "hidden");
        if (m.Msg == CM_FONTCHANGED) log.push_back("font");
        TPanel::WndProc(m);
    }
};

TEST(StateMessages, ChangesMadeByCodeReachTheControl) {
    struct Case {
        const char* what;
        // The rows' lambdas capture nothing, which is what lets them convert to a plain function
        // pointer.
        void (*change)(TPanel* outer, StateMessages* inner);
        std::vector<std::string> outer_log;
        std::vector<std::string> inner_log;
    };
    // Setting a value that is already in force sends no message, as "enable while enabled"
    // expects. A change to the inner panel must leave the outer panel's log empty.
    const Case cases[] = {
        {"disable", [](TPanel*, StateMessages* p) { p->SetEnabled(false); }, {}, {"enabled"}},
        {"enable while enabled", [](TPanel*, StateMessages* p) { p->SetEnabled(true); }, {}, {}},
        {"hide", [](TPanel*, StateMessages* p) { p->Hide(); }, {}, {"hidden"}},
        {"hide and show",
         [](TPanel*, StateMessages* p) {
             p->Hide();
             p->Show();
         },
         {},
         {"hidden", "shown"}},
        {"own font", [](TPanel*, StateMessages* p) { p->Font()->SetSize(12); }, {}, {"font"}},
        // A child that takes its parent's font hears of the parent's change.
        {"parent font",
         [](TPanel* outer, StateMessages*) { outer->Font()->SetStyle(TFontStyles() << fsBold); },
         {"font"},
         {"font"}},
    };
    for (const Case& c : cases) {
        TForm form(nullptr);
        auto* outer = new StateMessages(&form);
        outer->SetParent(&form);
        auto* inner = new StateMessages(&form);
        // The inner panel sits in the outer one, not in the form, so that the outer panel's font
        // is the one it takes over.
        inner->SetParent(outer);
        form.Show();
        // Building and showing the form may send state messages too; clearing the logs leaves only
        // those the change causes.
        outer->log.clear();
        inner->log.clear();
        c.change(outer, inner);
        EXPECT_EQ(outer->log, c.outer_log) << c.what;
        EXPECT_EQ(inner->log, c.inner_log) << c.what;
    }
}

} // namespace
