// For the offscreen tests of the calendar's windows: the calendar model on a store of its own
// in a temporary folder (one per test, named for it), the clock stood on Wednesday
// 16 December 2026 at 10:00 UTC, "AM" and "PM" as the time markers, and the windows' calls of
// the model filled in as the program fills them. Two kinds:
//   - CalendarWindowTest: the calendar window's calls (CalendarWindowStart); the window is
//     deleted at the end;
//   - EventEditorTest: the editor's calls (EventEditorStart), the own address "me@x.com", the
//     program running on without windows; editors left changed close without the question.
// A test's SetUp calls its fixture's first and then sets what it needs more.
#pragma once

#include "calendar/model/entrypoints.h"
#include "calendar/model/store.h"
#include "calendar/model/store_testing.h"
#include "calendar/window/calendarday.h"
#include "calendar/window/eventeditor.h"
#include "contacts/contact.h"
#include "foundation/timeconv.h"
#include "platform/rtl/clock.h"
#include "platform/vcl/application.h"
#include "platform/vcl/application_testing.h"
#include "prefs/store/preferences.h"
#include "runtime/scheduler.h"
#include "shell/windowregistry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

namespace calendar_window_testing {

inline void SetZone(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
}

inline std::string Text(const AnsiString& s) {
    return s.c_str();
}

// What both kinds share; folder names the tests' folder under the temporary one.
class CalendarTestBase : public testing::Test {
  protected:
    explicit CalendarTestBase(const char* folder) : folder_(folder) {}

    void SetUp() override {
        SetZone("UTC");
        StartApplication();
        SchedulerTestingReset();
        fixture_ = std::make_unique<CalendarStoreFixture>(Root());
        P().PrefsCreate();
        am_ = TimeAMString;
        pm_ = TimePMString;
        TimeAMString = "AM";
        TimePMString = "PM";
        rtl_clock_set_local(2026, 12, 16, 10, 0, 0, 0);
    }
    void TearDown() override {
        CloseWindows();
        CalendarWindowCalls = CalendarWindowHooks();
        Contacts.Clear();
        fixture_.reset();
        SchedulerTestingReset();
        TimeAMString = am_;
        TimePMString = pm_;
        rtl_clock_real();
        SetZone("UTC");
    }
    virtual void StartApplication() { Application->Initialize(); }
    // Closes what the test left open, before the model's calls are emptied.
    virtual void CloseWindows() = 0;

    std::filesystem::path Root() const {
        const char* tmp = std::getenv("TMPDIR");
        return std::filesystem::path(tmp ? tmp : "/tmp") / folder_ /
               testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    TPreferences& P() { return fixture_->prefs(); }
    // Runs the call-soon queue until it is empty (at most ten passes).
    static void RunCallSoon() {
        for (int i = 0; i < 10 && CallSoonCount() > 0; i++)
            PendingCallsTimerCall(nullptr);
    }

    std::unique_ptr<CalendarStoreFixture> fixture_;

  private:
    const char* folder_;
    AnsiString am_, pm_;
};

class CalendarWindowTest : public CalendarTestBase {
  protected:
    using CalendarTestBase::CalendarTestBase;

    void SetUp() override {
        CalendarTestBase::SetUp();
        CalendarWindowStart();
    }
    void CloseWindows() override {
        QuillmateCloseAllWindows();
        delete CalendarDay;
        CalendarDay = nullptr;
    }
    // The window as the model gives it (made on first use, prepared when not open).
    TCalendarDay* Window() {
        auto* window = dynamic_cast<TCalendarDay*>(QuillmateFindCalendarDayWindow());
        EXPECT_NE(window, nullptr);
        return window;
    }
};

class EventEditorTest : public CalendarTestBase {
  protected:
    using CalendarTestBase::CalendarTestBase;

    void StartApplication() override {
        Application->Initialize();
        qm::vcl::test::ResetApplication();
        // What earlier tests left in the loop (a window's deferred deletion) is done before
        // the first question here is asked.
        Application->ProcessMessages();
    }
    void SetUp() override {
        CalendarTestBase::SetUp();
        P().upload_email = "me@x.com";
        // The program runs on without windows, as with its tray icon: closing the last editor
        // does not end the test's loop.
        QuillmateSetKeepRunning(true);
        EventEditorStart();
    }
    void CloseWindows() override {
        std::unique_ptr<AList<TIForm*>> open(QuillmateGetWindows());
        for (int i = 0; i < open->Count(); i++)
            if (auto* editor = dynamic_cast<TCalendarEditEvent*>(open->Item(i)))
                editor->Changed = false;
        QuillmateCloseAllWindows();
        RunCallSoon();
    }
};

} // namespace calendar_window_testing
