// Tests of the settings-changed broadcast: each notice Qt gives of a changed desktop setting
// (the application's font, palette, locale, theme) reaches every top-level window of the
// process, forms included, as one WM_SETTINGCHANGE through the dispatch point; child windows
// and a widget's own locale change bring none.
#include "platform/win/messages.h"

#include "platform/vcl/application.h"
#include "platform/vcl/application_testing.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/sysutils.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QLocale>
#include <QPalette>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// What each hidden window saw: WM_SETTINGCHANGE messages by window.
std::map<HWND, int> g_changes;
std::function<void(HWND)> g_on_change;

LRESULT Recorder(HWND window, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_SETTINGCHANGE) {
        ++g_changes[window];
        if (g_on_change) g_on_change(window);
        return 0;
    }
    return DefWindowProc(window, msg, wparam, lparam);
}

HWND MakeWindow(const char* title) {
    WNDCLASS wc{};
    wc.lpfnWndProc = Recorder;
    wc.lpszClassName = "SettingChangeTest";
    RegisterClass(&wc);
    return CreateWindowEx(0, "SettingChangeTest", title, WS_OVERLAPPEDWINDOW, -1000, -1000, 0, 0,
                          nullptr, nullptr, nullptr, nullptr);
}

// A form that counts the message in its window procedure, as a form of the program would
// route it to its handler.
class CountingForm : public TForm {
  public:
    using TForm::TForm;
    int changes = 0;
    void WndProc(TMessage& message) override {
        if (message.Msg == WM_SETTINGCHANGE) ++changes;
        TForm::WndProc(message);
    }
};

void Pump() {
    for (int i = 0; i < 10; ++i)
        Application->ProcessMessages();
}

class SettingChange : public ::testing::Test {
  protected:
    void SetUp() override {
        qm::vcl::test::ResetApplication();
        first = MakeWindow("first");
        second = MakeWindow("second");
        ASSERT_TRUE(first && second);
        saved_font = QApplication::font();
        saved_palette = QApplication::palette();
        form = new CountingForm(nullptr);
        form->SetCaption("form");
        form->Handle();
        child = new TButton(form);
        child->SetParent(form);
        child->Handle();
        Pump();
        g_changes.clear();
        form->changes = 0;
        g_on_change = nullptr;
    }
    void TearDown() override {
        g_on_change = nullptr;
        if (IsWindow(first)) DestroyWindow(first);
        if (IsWindow(second)) DestroyWindow(second);
        delete form;
        QApplication::setFont(saved_font);
        QApplication::setPalette(saved_palette);
        Pump();
        qm::vcl::test::ResetApplication();
    }

    HWND first = nullptr, second = nullptr;
    CountingForm* form = nullptr;
    TButton* child = nullptr;
    QFont saved_font;
    QPalette saved_palette;
};

QFont OtherFont() {
    QFont font = QApplication::font();
    font.setPointSize(font.pointSize() + 3);
    return font;
}

QPalette OtherPalette() {
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, QColor(12, 34, 56));
    return palette;
}

void SendToApplication(QEvent::Type type) {
    QEvent event(type);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &event);
}

// A new theme as Qt reports it: to every window of the process, with a new font and palette.
void ThemeChange() {
    static QWindow* shown = [] {
        auto* window = new QWindow;
        window->create();
        return window;
    }();
    ASSERT_FALSE(QGuiApplication::allWindows().isEmpty()) << shown;
    for (QWindow* window : QGuiApplication::allWindows()) {
        QEvent event(QEvent::ThemeChange);
        QCoreApplication::sendEvent(window, &event);
    }
    QApplication::setFont(OtherFont());
    QApplication::setPalette(OtherPalette());
}

} // namespace

TEST_F(SettingChange, EachDesktopChangeReachesEveryTopLevelWindowOnce) {
    struct Case {
        const char* name;
        std::function<void()> change;
        int expected;
    } cases[] = {
        {"application font", [] { QApplication::setFont(OtherFont()); }, 1},
        {"application palette", [] { QApplication::setPalette(OtherPalette()); }, 1},
        {"system locale", [] { SendToApplication(QEvent::LocaleChange); }, 1},
        {"theme with its font and palette", ThemeChange, 1},
        {"a widget's own locale", [this] { child->Widget()->setLocale(QLocale(QLocale::German)); },
         0},
        {"a widget's own font", [this] { child->Widget()->setFont(OtherFont()); }, 0},
        {"nothing", [] {}, 0},
    };
    for (const Case& c : cases) {
        g_changes.clear();
        form->changes = 0;
        c.change();
        // Nothing arrives inside the change itself: the windows hear of it from the loop.
        EXPECT_EQ(g_changes[first], 0) << c.name;
        Pump();
        EXPECT_EQ(g_changes[first], c.expected) << c.name;
        EXPECT_EQ(g_changes[second], c.expected) << c.name;
        EXPECT_EQ(form->changes, c.expected) << c.name;
        QApplication::setFont(saved_font);
        QApplication::setPalette(saved_palette);
        Pump();
    }
}

TEST_F(SettingChange, AThrowingHandlerKeepsItFromNoOtherWindowAndItsExceptionIsReported) {
    struct Reports {
        std::vector<std::string> messages;
        void OnError(TObject*, Exception* e) { messages.push_back(e->Message.c_str()); }
    } reports;
    Application->OnException = TExceptionEvent(&reports, &Reports::OnError);
    HWND doomed = second;
    g_on_change = [&](HWND window) {
        if (window == first) {
            // The first handler destroys a window still to be called, then fails.
            DestroyWindow(doomed);
            throw Exception("handler failed");
        }
    };
    QApplication::setFont(OtherFont());
    Pump();
    EXPECT_EQ(g_changes[first], 1);
    EXPECT_EQ(g_changes[doomed], 0);
    EXPECT_EQ(form->changes, 1);
    EXPECT_EQ(reports.messages, std::vector<std::string>{"handler failed"});
}
