// The reminders and the calendar file after the model's own changes, each worked out again for
// the changed events only: a walk through edits, snoozes, closes, merges, deletions, new
// events, the clock, the preferences and the address book, each step's reminders compared with
// a recompute over every event in the same state, and each step's file with a whole write.
#include "calendar/model/reminderkeep.h"

#include "calendar/model/delete.h"
#include "calendar/model/repeats.h"
#include "calendar/model/store.h"
#include "calendar/model/store_testing.h"
#include "calendar/model/storefile.h"
#include "platform/rtl/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int32_t T = 1800000000; // the walk's first "now"

fs::path Root(const char* pass) {
    return fs::path(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") / "calremind" /
           (std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + pass);
}

CalendarStoreRecord& Rec() {
    return CalendarStoreFixture::record();
}

void SetNow(int32_t seconds) {
    rtl_clock_set(int64_t(seconds) * 1000000);
}


// A store of events of every kind the rule tells apart: single and repeating, reminders at the
// start and before it, closed and snoozed ones, events of a shown and of a hidden contact, one
// whose repeats end, one with many cancelled dates.
void MakeStore() {
    for (int k = 0; k < 40; ++k) {
        CalendarEvent e;
        e.id.id = k + 1;
        if (k % 7 == 3) {
            e.id.user = "bob@x";
            e.p_change = 1; // the server has it
        }
        if (k % 11 == 5) e.id.user = "hid@x";
        e.x_event_start = T + (k - 20) * 1800;
        e.x_duration = 1800;
        e.x_name = ("Event " + std::to_string(k)).c_str();
        if (k % 3 == 0) {
            e.x_repeat_type = 1;
            e.x_repeat_interval = 86400 * (1 + k % 2);
            e.x_event_start -= 10 * 86400;
        }
        if (k == 9) e.x_event_last_repeat_at = T - 3 * 86400;
        if (k == 12) {
            // Every date of the coming month cancelled.
            for (int d = 0; d < 40; ++d) {
                e.x_repeat_exceptions.Add(T - 10 * 86400 + d * 86400);
                e.x_repeat_exceptions_time.Add(0);
                e.x_repeat_exceptions_duration.Add(0);
            }
        }
        if (k % 2 == 0) e.pairs.Set("x_notify_when_occurs", "1");
        if (k % 4 != 1) e.pairs.SetInt("x_notify_prior", (k % 4) * 600);
        if (k % 5 == 2)
            e.pairs.Set("sh_notify_when_occurs_done_at",
                        ("me@x.com=" + std::to_string(T - 600)).c_str());
        if (k % 9 == 4)
            e.pairs.Set("sh_delay_notify_until", ("me@x.com=" + std::to_string(T + 900)).c_str());
        if (!e.id.user.IsEmpty()) e.pairs.Set("p_share_with", "me@x.com");
        CalendarEventCalculate(e);
        CalendarEvents.Add(new CalendarEvent(CalendarEventCopy(e)));
    }
}

CalendarEvent Stored(int number, const char* owner = "") {
    EventID id;
    id.id = number;
    id.user = owner;
    CalendarEvent out;
    EXPECT_TRUE(CalendarEventFind(id, out)) << number;
    return out;
}

CalendarEvent* InStore(int number, const char* owner = "") {
    EventID id;
    id.id = number;
    id.user = owner;
    const int index = CalendarEventFindIndex(id);
    return index < 0 ? nullptr : CalendarEvents.Item(index);
}

// An unchanged event saved again, as the editor saves it: a recompute after the changes.
void SaveUnchanged() {
    ASSERT_TRUE(CalendarEventSave(Stored(2), false, true));
}

struct Step {
    const char* what;
    std::function<void()> apply; // ends with a save that recomputes after the changes
};

const std::vector<Step>& Steps() {
    static const std::vector<Step> steps = {
        {"an unchanged event saved again", [] { SaveUnchanged(); }},
        {"a title changed",
         [] {
             CalendarEvent e = Stored(3);
             e.x_name = "Moved";
             ASSERT_TRUE(CalendarEventSave(e, false, true));
         }},
        {"a reminder asked before an event without one",
         [] {
             CalendarEvent e = Stored(2);
             e.pairs.SetInt("x_notify_prior", 3600);
             ASSERT_TRUE(CalendarEventSave(e, false, true));
         }},
        {"a reminder taken away",
         [] {
             CalendarEvent e = Stored(21);
             e.pairs.Set("x_notify_when_occurs", "");
             e.pairs.Set("x_notify_prior", "");
             ASSERT_TRUE(CalendarEventSave(e, false, true));
         }},
        {"a start moved to just after now",
         [] {
             CalendarEvent e = Stored(20);
             e.x_event_start = T + 120;
             ASSERT_TRUE(CalendarEventSave(e, false, true));
         }},
        {"a reminder snoozed", [] { CalendarEventSetDelayNotifyUntil(Stored(19), T + 300); }},
        {"a reminder closed", [] { CalendarEventSetLastDoneAt(Stored(23), T); }},
        {"a change made in place and named",
         [] {
             CalendarEvent* e = InStore(26);
             e->pairs.SetInt("x_notify_prior", 7200);
             AnsiString error;
             ASSERT_TRUE(CalendarEventDiskSaveDo(*e, error));
         }},
        {"a change made in place, written whole, then another event saved",
         [] {
             CalendarEvent* e = InStore(27);
             e->x_event_start = T + 1000;
             CalendarEventCalculate(*e);
             ASSERT_TRUE(CalendarEventSaveDisk());
             SaveUnchanged();
         }},
        {"a new event",
         [] {
             CalendarEvent e;
             e.x_event_start = T + 60;
             e.x_name = "New";
             e.pairs.Set("x_notify_when_occurs", "1");
             e.pairs.SetInt("x_notify_prior", 600);
             ASSERT_TRUE(CalendarEventSave(e, false, true));
         }},
        {"an event deleted",
         [] {
             CalendarEventDelete(Stored(31));
             SaveUnchanged();
         }},
        {"the last event deleted and a new one made in its place",
         [] {
             CalendarEventDelete(*CalendarEvents.Item(CalendarEvents.Count() - 1));
             CalendarEvent e;
             e.x_event_start = T + 90;
             e.x_name = "In its place";
             e.pairs.Set("x_notify_when_occurs", "1");
             ASSERT_TRUE(CalendarEventSave(e, false, true));
         }},
        {"a changed event from the server",
         [] {
             CalendarEvent e = Stored(4, "bob@x");
             e.p_change = 50;
             e.x_event_start = T + 30;
             e.pairs.SetInt("x_notify_prior", 60);
             CalendarEventSetFromServer(e);
         }},
        {"a new event from the server",
         [] {
             CalendarEvent e;
             e.id.id = 500;
             e.id.user = "bob@x";
             e.p_change = 3;
             e.x_event_start = T + 45;
             e.pairs.Set("x_notify_when_occurs", "1");
             e.pairs.Set("p_share_write_with", "ME@x.com");
             CalendarEventSetFromServer(e);
         }},
        {"the clock just before the next recompute time",
         [] {
             SetNow(CalendarNextNotifyTime - 1);
             SaveUnchanged();
         }},
        {"the clock at the next recompute time",
         [] {
             SetNow(CalendarNextNotifyTime);
             SaveUnchanged();
         }},
        {"the clock past several candidate times",
         [] {
             SetNow(T + 4000);
             SaveUnchanged();
         }},
        {"a day later", [] {
             SetNow(T + 90000);
             SaveUnchanged();
         }},
        {"the clock set back",
         [] {
             SetNow(T + 100);
             SaveUnchanged();
         }},
        {"a contact's calendar hidden",
         [] {
             Rec().contacts = {{"bob@x", 0}, {"hid@x", 0}};
             SaveUnchanged();
         }},
        {"a contact's calendar shown",
         [] {
             Rec().contacts = {{"bob@x", 1}, {"hid@x", 1}};
             SaveUnchanged();
         }},
        {"the do-not-notify-before preference moved",
         [] {
             Preferences->calendar_dont_notify_before = T + 50;
             SaveUnchanged();
         }},
        {"the own address changed",
         [] {
             Preferences->upload_email = "other@x.com";
             SaveUnchanged();
         }},
        {"the own address back", [] {
             Preferences->upload_email = "me@x.com";
             SaveUnchanged();
         }},
    };
    return steps;
}

// The queue as a recompute leaves it, and the next recompute time.
struct Queued {
    std::vector<std::pair<std::string, int32_t>> reminders;
    int32_t next = 0;
    bool operator==(const Queued& o) const { return reminders == o.reminders && next == o.next; }
};

Queued Now() {
    Queued q;
    for (const auto& [id, due] : Rec().reminders)
        q.reminders.push_back({calendar_store_testing::Id(id), due - T});
    q.next = CalendarNextNotifyTime;
    return q;
}

std::string Show(const Queued& q) {
    std::string out = "next " + std::to_string(q.next) + ":";
    for (const auto& [id, due] : q.reminders)
        out += " [" + id + " " + std::to_string(due) + "]";
    return out;
}

// The walk in one store: the queue after each step, and the file's bytes after each step; with
// `whole` each step is followed by a recompute over every event and a whole write.
void Walk(bool whole, std::vector<Queued>& queues, std::vector<std::string>& files) {
    setenv("TZ", "UTC", 1);
    CalendarStoreFixture fixture(Root(whole ? "-whole" : "-changes"));
    Rec().contacts = {{"bob@x", 1}, {"hid@x", 0}};
    // The queue as NotifyClear empties it at the start of every recompute.
    CalendarModelCalls.notify_clear = [] { Rec().reminders.clear(); };
    SetNow(T);
    MakeStore();
    ASSERT_TRUE(CalendarEventSaveDisk());
    CalendarLoadEvents();
    for (const Step& step : Steps()) {
        SCOPED_TRACE(step.what);
        step.apply();
        if (whole) {
            CalendarGenerateNotifies();
            ASSERT_TRUE(CalendarEventSaveDisk());
        }
        queues.push_back(Now());
        files.push_back(ReadOnceSaved(fixture.Account() / "calendar.txt"));
    }
    rtl_clock_real();
}

TEST(CalReminderKeep, EachStepQueuesWhatARecomputeOverEveryEventQueuesAndWritesTheSameFile) {
    std::vector<Queued> changes_queues, whole_queues;
    std::vector<std::string> changes_files, whole_files;
    Walk(false, changes_queues, changes_files);
    Walk(true, whole_queues, whole_files);
    ASSERT_EQ(Steps().size(), changes_queues.size());
    ASSERT_EQ(Steps().size(), whole_queues.size());
    size_t reminders = 0;
    for (size_t i = 0; i < Steps().size(); ++i) {
        SCOPED_TRACE(Steps()[i].what);
        EXPECT_TRUE(changes_queues[i] == whole_queues[i])
            << "after the changes: " << Show(changes_queues[i])
            << "\nover every event:  " << Show(whole_queues[i]);
        EXPECT_EQ(whole_files[i], changes_files[i]);
        reminders += whole_queues[i].reminders.size();
    }
    // The walk is worth something only if reminders come and go along it.
    EXPECT_GT(reminders, Steps().size());
}

} // namespace
