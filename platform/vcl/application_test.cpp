// Tests of the application object's loop: OnIdle after the queue drains, timers (also inside
// ShowModal), exceptions from handlers reaching OnException with the loop going on, and
// closing and modal results.
#include "platform/vcl/application.h"
#include "platform/vcl/application_testing.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/vcl/dialogs.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/timers.h"
#include "platform/win/messages.h"

namespace {

// Collects what the handlers saw, in order.
struct Log : TObject {
    std::vector<std::string> lines;
    int idles = 0;
    int ticks = 0;
    TCustomForm* form = nullptr;
    TTimer* timer = nullptr;

    void Idle(TObject*, bool&) {
        ++idles;
        lines.push_back("idle");
        Application->Terminate();
    }
    void Tick(TObject*) {
        ++ticks;
        if (ticks == 3 && form) form->ModalResult = mrOk;
    }
    void Throw(TObject*) { throw EConvertError("bad click"); }
    void Caught(TObject* sender, Exception* e) {
        lines.push_back(std::string("caught ") + e->Message.c_str() + " from " +
                        (sender ? dynamic_cast<TComponent*>(sender)->Name.c_str() : "?"));
    }
    void PostedAfter(TObject*) { lines.push_back("after"); }
};

LRESULT Procedure(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_USER) {
        reinterpret_cast<Log*>(lp)->lines.push_back("message " + std::to_string(wp));
        return 0;
    }
    return DefWindowProc(w, msg, wp, lp);
}

HWND Window() {
    WNDCLASS wc{};
    wc.lpfnWndProc = Procedure;
    wc.lpszClassName = "AppTestClass";
    RegisterClass(&wc);
    return CreateWindowEx(0, "AppTestClass", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
}

// The handlers set here and the Terminate of the idle handler would reach the later tests of
// the process.
class ApplicationLoop : public ::testing::Test {
  protected:
    void SetUp() override { qm::vcl::test::ResetApplication(); }
    void TearDown() override { qm::vcl::test::ResetApplication(); }
};

TEST_F(ApplicationLoop, IdleRunsAfterTheQueueDrains) {
    Log log;
    Application->Initialize();
    HWND w = Window();
    for (int i = 0; i < 3; ++i)
        PostMessage(w, WM_USER, i, reinterpret_cast<LPARAM>(&log));
    Application->OnIdle = TIdleEvent(&log, &Log::Idle);
    Application->LoopUntil([] { return false; });
    ASSERT_GE(log.lines.size(), 4u);
    EXPECT_EQ(log.lines[0], "message 0");
    EXPECT_EQ(log.lines[1], "message 1");
    EXPECT_EQ(log.lines[2], "message 2");
    EXPECT_EQ(log.lines[3], "idle");
}

TEST_F(ApplicationLoop, TimerFiresInsideShowModal) {
    Log log;
    TForm form(nullptr);
    TTimer timer(nullptr);
    timer.SetInterval(10);
    timer.OnTimer = TNotifyEvent(&log, &Log::Tick);
    log.form = &form;
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_EQ(log.ticks, 3);
    EXPECT_FALSE(form.Visible());
}

TEST_F(ApplicationLoop, ExceptionFromOnClickReachesOnExceptionAndTheLoopGoesOn) {
    Log log;
    Application->OnException = TExceptionEvent(&log, &Log::Caught);
    TForm form(nullptr);
    TButton* button = new TButton(&form);
    button->Name = "OkButton";
    button->SetParent(&form);
    button->OnClick = TNotifyEvent(&log, &Log::Throw);
    form.Show();
    ASSERT_TRUE(button->HandleAllocated());
    // A click as the user makes it: queued, then handled by the loop.
    PostMessage(button->Handle(), BM_CLICK, 0, 0);
    TTimer after(nullptr);
    after.SetInterval(20);
    after.OnTimer = TNotifyEvent(&log, &Log::PostedAfter);
    Application->LoopUntil([&] { return !log.lines.empty() && log.lines.back() == "after"; });
    ASSERT_GE(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[0], "caught bad click from OkButton");
    EXPECT_EQ(log.lines.back(), "after");
    Application->OnException = nullptr;
}

// A key typed into an edit or a memo changes its text as the user's edit does; the OnChange
// that it fires is program code and its exception reaches OnException, not the caller of the
// loop.
TEST_F(ApplicationLoop, ExceptionFromOnChangeAfterAUserEditReachesOnException) {
    Log log;
    Application->OnException = TExceptionEvent(&log, &Log::Caught);
    TForm form(nullptr);
    TEdit* edit = new TEdit(&form);
    edit->Name = "NameEdit";
    TMemo* memo = new TMemo(&form);
    memo->Name = "NotesMemo";
    struct Case {
        TCustomEdit* control;
        const char* caught;
    } cases[] = {{edit, "caught bad click from NameEdit"},
                 {memo, "caught bad click from NotesMemo"}};
    for (const Case& c : cases) {
        c.control->SetParent(&form);
        c.control->OnChange = TNotifyEvent(&log, &Log::Throw);
    }
    form.Show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caught);
        log.lines.clear();
        ASSERT_TRUE(c.control->HandleAllocated());
        QWidget* widget = c.control->Widget();
        QCoreApplication::postEvent(
            widget, new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x"));
        EXPECT_NO_THROW(Application->ProcessMessages());
        ASSERT_EQ(1u, log.lines.size());
        EXPECT_EQ(c.caught, log.lines[0]);
        EXPECT_EQ("x", c.control->Text());
    }
    Application->OnException = nullptr;
}

TEST_F(ApplicationLoop, WithoutOnExceptionTheExceptionIsShownInAMessageBox) {
    std::vector<qm::DialogRequest> shown;
    qm::SetDialogScript([&](const qm::DialogRequest& r) {
        shown.push_back(r);
        qm::DialogAnswer a;
        a.button = IDOK;
        return a;
    });
    Application->SetTitle("Quillmate");
    Log log;
    TTimer timer(nullptr);
    timer.SetInterval(5);
    timer.OnTimer = TNotifyEvent(&log, &Log::Throw);
    Application->LoopUntil([&] { return !shown.empty(); });
    timer.SetEnabled(false);
    EXPECT_EQ(shown[0].text, "bad click.");
    EXPECT_EQ(shown[0].title, "Quillmate");
    EXPECT_EQ(shown[0].flags, MB_OK | MB_ICONERROR);
    qm::SetDialogScript(nullptr);
}

struct TimerProbe : TObject {
    std::vector<std::chrono::steady_clock::time_point> ticks;
    void Tick(TObject*) { ticks.push_back(std::chrono::steady_clock::now()); }
};

void RunFor(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    TTimer wake(nullptr);
    wake.SetInterval(5);
    Application->LoopUntil([&] { return std::chrono::steady_clock::now() >= end; });
}

TEST(Timers, IntervalZeroNeverFires) {
    TimerProbe probe;
    TTimer timer(nullptr);
    timer.OnTimer = TNotifyEvent(&probe, &TimerProbe::Tick);
    timer.SetInterval(0);
    RunFor(100);
    EXPECT_TRUE(probe.ticks.empty());
}

TEST(Timers, EnablingWhileOnDoesNotRestartTheCount) {
    TimerProbe probe;
    TTimer timer(nullptr);
    timer.OnTimer = TNotifyEvent(&probe, &TimerProbe::Tick);
    timer.SetInterval(400);
    // Enabled again every 100 ms: were the count restarted each time, it would never fire.
    for (int i = 0; i < 40 && probe.ticks.empty(); ++i) {
        RunFor(100);
        timer.SetEnabled(true);
    }
    EXPECT_FALSE(probe.ticks.empty());
}

TEST(Timers, OffThenOnRestartsTheCount) {
    TimerProbe probe;
    TTimer timer(nullptr);
    timer.OnTimer = TNotifyEvent(&probe, &TimerProbe::Tick);
    timer.SetInterval(200);
    RunFor(150);
    timer.SetEnabled(false);
    timer.SetEnabled(true);
    auto restarted = std::chrono::steady_clock::now();
    // On a busy machine the wait above can outlast the interval, and that tick is no
    // concern here: only those after the restart are.
    probe.ticks.clear();
    Application->LoopUntil([&] { return !probe.ticks.empty(); });
    EXPECT_GE(probe.ticks[0] - restarted, std::chrono::milliseconds(190));
}

TEST(Forms, CloseAsksOnCloseQueryAndOnCloseDecides) {
    struct Handlers : TObject {
        bool allow = false;
        TCloseAction action = caHide;
        int queries = 0;
        void Query(TObject*, bool& can) {
            ++queries;
            can = allow;
        }
        void OnClose(TObject*, TCloseAction& a) { a = action; }
    } h;
    TForm form(nullptr);
    form.OnCloseQuery = TCloseQueryEvent(&h, &Handlers::Query);
    form.OnClose = TCloseEvent(&h, &Handlers::OnClose);
    form.Show();
    form.Close();
    EXPECT_TRUE(form.Visible());
    h.allow = true;
    h.action = caNone;
    form.Close();
    EXPECT_TRUE(form.Visible());
    h.action = caHide;
    form.Close();
    EXPECT_FALSE(form.Visible());
    EXPECT_EQ(h.queries, 3);
}

// Another thread may end the application: the user-interface thread's loop, waiting for
// events, wakes and ends (a call from a thread without an event loop of its own).
TEST(Forms, ATerminateFromAnotherThreadEndsTheWaitingLoop) {
    qm::vcl::test::FreshApplication fresh;
    Application->Handle();
    std::thread stopper([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Application->Terminate();
    });
    Application->LoopUntil([] { return false; });
    stopper.join();
    EXPECT_TRUE(Application->Terminated());
}

TEST(Forms, ClosingTheMainFormEndsRun) {
    // The end of the application and the main form would reach the later tests.
    qm::vcl::test::FreshApplication fresh;
    TForm* main = nullptr;
    Application->CreateForm(main);
    ASSERT_EQ(Application->MainForm(), main);
    PostMessage(Application->Handle(), WM_CLOSE, 0, 0);
    Application->Run();
    EXPECT_TRUE(Application->Terminated());
    // Run showed it and the application owns it: it would stay shown for the later tests.
    Application->SetMainForm(nullptr);
    delete main;
}

TEST(Forms, ButtonModalResultEndsShowModal) {
    qm::vcl::test::FreshApplication fresh;
    struct Clicker : TObject {
        TButton* button = nullptr;
        void Tick(TObject* t) {
            static_cast<TTimer*>(t)->SetEnabled(false);
            button->Click();
        }
    } c;
    TForm form(nullptr);
    c.button = new TButton(&form);
    c.button->SetParent(&form);
    c.button->ModalResult = mrYes;
    TTimer timer(nullptr);
    timer.SetInterval(10);
    timer.OnTimer = TNotifyEvent(&c, &Clicker::Tick);
    EXPECT_EQ(form.ShowModal(), mrYes);
}

TEST(Forms, ShowModalOfAVisibleFormRaises) {
    TForm form(nullptr);
    form.Show();
    EXPECT_THROW(form.ShowModal(), EInvalidOperation);
}

} // namespace
