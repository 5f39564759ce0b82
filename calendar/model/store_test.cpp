// The calendar store with real files in a folder of its own: the file byte for byte, the load
// fixtures, a file of another version, a full device, the counters and event numbers, the
// reminder rules under the settable clock, shared per-user values, the merge of server events
// with one refresh per burst, and the save flags and rights.
#include "calendar/model/store.h"

#include "calendar/model/entrypoints.h"
#include "calendar/model/eventtext.h"
#include "calendar/model/eventtext_testing.h"
#include "calendar/model/repeats.h"
#include "calendar/model/store_testing.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/rights_testing.h"
#include "runtime/logring_testing.h"
#include "shell/messagequeue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;


// Binary mode keeps the CR LF, CR CR LF and zero bytes of a fixture exactly as given. The stream
// is a temporary, so it is closed, and its content handed to the file, before the function returns
// and a load reads it. An existing file is cut to nothing first; the folder must exist already, as
// a stream makes none.
void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Gives each test a folder of its own name, under TMPDIR or else /tmp, so that tests run side by
// side do not meet in one calendar file. It may be called only while a test runs: outside one
// there is no current test information to take the name from.
fs::path Root() {
    return fs::path(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") / "calstore" /
           testing::UnitTest::GetInstance()->current_test_info()->name();
}

// The one record shared by every fixture object. Tests read from it what the model called (calls,
// reminders, refreshes) and put into it what the model is told (contacts, load_list_length). A
// table test therefore clears the part it checks before each row, or it would count the row
// before.
CalendarStoreRecord& Rec() {
    return CalendarStoreFixture::record();
}

// A stored event of the owner with the number, starting at start for an hour.
CalendarEvent* Add(int number, const char* owner, int32_t start, const char* name = "A") {
    // Puts the event straight into the list, past CalendarEventSave: no number is given out, no
    // right is checked, nothing is queued for the server and no file is written. A test can so set
    // up any state, also another owner's event or a number above the owner's id range.
    CalendarEvent event;
    event.id.id = number;
    event.id.user = owner;
    event.x_event_start = start;
    event.x_duration = 3600;
    event.x_name = name;
    // The derived fields are worked out from the start and duration set above, so this comes after
    // them and before the copy is stored. A caller that changes the start through the returned
    // pointer leaves those derived fields as they were.
    CalendarEventCalculate(event);
    // The list holds plain pointers: the event made here lives until someone deletes it, and
    // emptying the list does not free it. That is why tests delete each item before SetCount(0).
    // The pointer handed back belongs to the list and must not be used after a load, which
    // replaces the store.
    CalendarEvents.Add(new CalendarEvent(CalendarEventCopy(event)));
    return CalendarEvents.Item(CalendarEvents.Count() - 1);
}

// Each test runs with a fresh store fixture over its own folder. Some tests make a second
// CalendarStoreFixture on the same root inside a loop, to start every row from a new store; File()
// still names the right file then, as both use the same account folder.
class CalStore : public testing::Test {
  protected:
    void SetUp() override {
        // A fixed zone makes the derived dates and times the same on every machine. It is set for
        // each test again, so the test that switches to another zone does not pass it on to the
        // next one.
        setenv("TZ", "UTC", 1);
        fixture_ = new CalendarStoreFixture(Root());
    }
    void TearDown() override {
        delete fixture_;
        // The clock setting is global to the process. Without going back to the real clock, a time
        // set by a reminder test would still hold in the tests that run after it.
        rtl_clock_real();
    }
    fs::path File() const { return fixture_->Account() / "calendar.txt"; }
    CalendarStoreFixture* fixture_ = nullptr;
};

// ---- the file ----

TEST_F(CalStore, TheFileIsWrittenByteForByteWithCrLfLines) {
    // The first call for a user lists it, so the order of these calls is the order of the entries
    // in the file. The own user is listed here with id range 7, and the next line fills the
    // counter of the same entry; bob@x gets a counter only, so his range is written as 0.
    CalendarIDRangeSet("", 7);
    CalendarChangeValueSet("", 12);
    CalendarChangeValueSet("bob@x", 3);
    Add(5, "", 1000, "Lunch \"out\"");
    Add(2, "bob@x", 2000, "Bob's");
    AnsiString error;
    ASSERT_TRUE(CalendarEventSaveDisk(error)) << error.c_str();
    // The two blanks after a number are no slip: the number and a blank are followed by the
    // event's text, which begins with a blank of its own. The own user's counter lines end in a
    // blank, since the empty name follows it. Only the other owner's event carries a z_user pair,
    // and the quotes inside the title are written with a backslash.
    EXPECT_EQ("Version 2\r\n"
              "cv 12 \r\n"
              "idr 7 \r\n"
              "cv 3 bob@x\r\n"
              "idr 0 bob@x\r\n"
              "5  x_duration=\"3600\" x_event_start=\"1000\" x_name=\"Lunch \\\"out\\\"\"\r\n"
              "2  x_duration=\"3600\" x_event_start=\"2000\" x_name=\"Bob's\" z_user=\"bob@x\"\r\n",
              ReadOnceSaved(File()));
    // And an empty store with no counters is the version line alone.
    for (int i = 0; i < CalendarEvents.Count(); ++i)
        delete CalendarEvents.Item(i);
    // The events were freed one by one just above; this drops the pointers that are now dead
    // before the save walks the list. The counters in the next line are held by value and need no
    // freeing.
    CalendarEvents.SetCount(0);
    CalendarChangeValues.SetCount(0);
    ASSERT_TRUE(CalendarEventSaveDisk());
    EXPECT_EQ("Version 2\r\n", ReadOnceSaved(File()));
}

// ---- each event's line, kept from save to save ----

// The event's line as the text form writes it now, from a copy of a copy (a copy walks its
// pairs reversed; the second walks them as the event does), so that the event is not touched.
std::string FreshText(const CalendarEvent& event) {
    CalendarEvent copy = CalendarEventCopy(CalendarEventCopy(event));
    return CalendarEventToText(copy, true).str();
}

// Whether every event line of the file is the one the text form writes for the stored event
// in its place, numbers and order included; the first difference is reported.
void ExpectTheFileHoldsTheStore(const fs::path& file, const std::string& what) {
    // A save returns before the new file has taken its place, so the content is fetched through
    // ReadOnceSaved and not by opening the file directly.
    std::istringstream lines(ReadOnceSaved(file));
    int at = 0;
    for (std::string line; std::getline(lines, line);) {
        // Reading up to LF takes the LF away, so a sound line still ends in CR here. An empty
        // string would mean a line ended by a bare LF, and it is tested first because back() may
        // not be called on it.
        ASSERT_FALSE(line.empty() || line.back() != '\r') << what << ": a line without CR LF";
        line.pop_back();
        if (line.rfind("Version ", 0) == 0 || line.rfind("cv ", 0) == 0 ||
            line.rfind("idr ", 0) == 0)
            continue;
        // Checked before the item is fetched: with one line too many the index would run past the
        // end of the list. As a fatal check inside a helper it leaves only this helper, not the
        // test that called it.
        ASSERT_LT(at, CalendarEvents.Count()) << what << ": more lines than events";
        const CalendarEvent& stored = *CalendarEvents.Item(at++);
        // Splitting at the first blank gives the number and leaves the text's own leading blank in
        // place. From "5  x_name=..." come "5" and " x_name=...", and the second is what FreshText
        // returns.
        const size_t blank = line.find(' ');
        EXPECT_EQ(std::to_string(stored.id.id), line.substr(0, blank)) << what;
        EXPECT_EQ(FreshText(stored), line.substr(blank + 1)) << what;
    }
    EXPECT_EQ(at, CalendarEvents.Count()) << what << ": fewer lines than events";
}

// Every change made in place to a stored event after a save reaches the next save's line of
// that event, whichever field it touched; the other lines stay as they were.
TEST_F(CalStore, AChangeMadeInPlaceToAnyFieldReachesTheNextSave) {
    struct Change {
        const char* what;
        void (*apply)(CalendarEvent&);
    };
    // Each row touches one field through the stored pointer, without telling the store. A new
    // field of an event that reaches the file needs a row here; otherwise a save that keeps its
    // old line would go unseen. The row "the same value set again" covers a write that changes
    // nothing.
    const Change changes[] = {
        {"nothing", [](CalendarEvent&) {}},
        {"the same value set again", [](CalendarEvent& e) { e.pairs.Set("x_name", "B"); }},
        {"title", [](CalendarEvent& e) { e.x_name = "Moved"; }},
        {"start", [](CalendarEvent& e) { e.x_event_start += 60; }},
        {"duration", [](CalendarEvent& e) { e.x_duration = -1; }},
        {"repeat type", [](CalendarEvent& e) { e.x_repeat_type = 1; }},
        {"interval", [](CalendarEvent& e) { e.x_repeat_interval = 86400; }},
        {"weekday code", [](CalendarEvent& e) { e.x_alternative_day_mask[3] = 2; }},
        {"weekday time", [](CalendarEvent& e) { e.x_alternative_day_time[6] = 3600; }},
        {"weekday duration", [](CalendarEvent& e) { e.x_alternative_day_duration[0] = 60; }},
        {"end of repeats", [](CalendarEvent& e) { e.x_event_last_repeat_at = 99999; }},
        {"month day type", [](CalendarEvent& e) { e.x_repeat_day_type = 4; }},
        {"month day number", [](CalendarEvent& e) { e.x_repeat_day_num = 99; }},
        {"month of the year", [](CalendarEvent& e) { e.x_repeat_on_month = 5; }},
        {"every n months", [](CalendarEvent& e) { e.x_repeat_every_month = 2; }},
        {"event type", [](CalendarEvent& e) { e.x_event_type = 3; }},
        {"change number", [](CalendarEvent& e) { e.p_change = 9; }},
        {"failed on the server", [](CalendarEvent& e) { e.z_save_on_server_failed = true; }},
        {"owner", [](CalendarEvent& e) { e.id.user = "bob@x"; }},
        {"number", [](CalendarEvent& e) { e.id.id = 77; }},
        {"exception added",
         [](CalendarEvent& e) {
             // The three exception lists run in parallel, one entry each per exception, so an
             // exception is added to all three or the indexes no longer belong together.
             e.x_repeat_exceptions.Add(86400);
             e.x_repeat_exceptions_time.Add(0);
             e.x_repeat_exceptions_duration.Add(0);
         }},
        {"exception date moved", [](CalendarEvent& e) { e.x_repeat_exceptions.Item(0) += 1; }},
        {"exception time", [](CalendarEvent& e) { e.x_repeat_exceptions_time.Item(0) = 61; }},
        {"exception duration",
         [](CalendarEvent& e) { e.x_repeat_exceptions_duration.Item(0) = 5; }},
        {"a free pair set", [](CalendarEvent& e) { e.pairs.Set("x_location", "Room 2"); }},
        {"a free pair changed", [](CalendarEvent& e) { e.pairs.Set("x_description", "new"); }},
        {"a free pair removed", [](CalendarEvent& e) { e.pairs.Set("x_description", nullptr); }},
        {"the whole record replaced",
         [](CalendarEvent& e) {
             // The record stays at the same address and in the same place of the list while its
             // whole content changes, its number included (2 becomes 40). A kept line that was
             // looked up by address or place alone would still be that of the old event.
             CalendarEvent other;
             other.id.id = 40;
             other.x_name = "Other";
             other.pairs.Set("x_notify_prior", "600");
             e = CalendarEventCopy(other);
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        CalendarStoreFixture fresh(Root());
        // The middle one of three events is changed, so a line that lands on a neighbour, or a
        // neighbour's line that gets lost, shows as a difference. The third belongs to another
        // owner, so that its line differs in kind as well.
        for (int n = 1; n <= 3; ++n) {
            CalendarEvent* e = Add(n, n == 3 ? "ann@x" : "", 1000 * n, "B");
            // Every event starts with one exception (172800 seconds, two days of 86400) and one
            // free pair. The rows that move, retime or remove something need it to be there:
            // Item(0) of an empty list does not exist.
            e->x_repeat_exceptions.Add(172800);
            e->x_repeat_exceptions_time.Add(0);
            e->x_repeat_exceptions_duration.Add(0);
            e->pairs.Set("x_description", "old");
        }
        // The first save makes the lines that later saves may keep. Without it the save after the
        // change would have to make every line anyway, and the test would prove nothing about kept
        // ones.
        ASSERT_TRUE(CalendarEventSaveDisk());
        const std::string before = ReadOnceSaved(File());
        change.apply(*CalendarEvents.Item(1));
        ASSERT_TRUE(CalendarEventSaveDisk());
        ExpectTheFileHoldsTheStore(File(), change.what);
        if (std::string(change.what) == "nothing") {
            EXPECT_EQ(before, ReadOnceSaved(File()));
        }
    }
}

// Events added, removed, moved and exchanged in the list, as the loads, merges and deletions
// do, each time followed by a save.
TEST_F(CalStore, TheLinesFollowEventsAddedRemovedAndMovedInTheStore) {
    for (int n = 1; n <= 6; ++n)
        Add(n, "", 1000 * n, ("E" + std::to_string(n)).c_str());
    ASSERT_TRUE(CalendarEventSaveDisk());
    ExpectTheFileHoldsTheStore(File(), "saved");
    Add(7, "", 7000, "Added");
    ASSERT_TRUE(CalendarEventSaveDisk());
    ExpectTheFileHoldsTheStore(File(), "added");
    // The event is freed before its pointer leaves the list, as Delete removes only the entry.
    // Index 2 holds event 3, so the lines after it all move up by one place.
    delete CalendarEvents.Item(2);
    CalendarEvents.Delete(2);
    ASSERT_TRUE(CalendarEventSaveDisk());
    ExpectTheFileHoldsTheStore(File(), "removed");
    delete CalendarEvents.Item(0);
    // Unlike Delete, this fills the gap with the last entry. Event 7, added last, comes to stand
    // where event 1 was, so one line has to follow its event from the end of the file to the
    // front.
    CalendarEvents.DeleteFast(0);
    ASSERT_TRUE(CalendarEventSaveDisk());
    ExpectTheFileHoldsTheStore(File(), "removed, the last one moved into its place");
    // The two entries change places without any event being made or freed. From the order 7, 2, 4,
    // 5, 6 comes 5, 2, 4, 7, 6, and event 7 gets a new title at the same time, so one save has to
    // deal with a move and a change together.
    CalendarEvent* first = CalendarEvents.Item(0);
    CalendarEvents.Item(0) = CalendarEvents.Item(3);
    CalendarEvents.Item(3) = first;
    first->x_name = "Moved and changed";
    ASSERT_TRUE(CalendarEventSaveDisk());
    ExpectTheFileHoldsTheStore(File(), "exchanged");
    // The load replaces every stored event by a new object, so lines kept for the old ones must
    // not be taken for the new. The pointer first is dead from here on.
    CalendarEventLoadDisk();
    ASSERT_TRUE(CalendarEventSaveDisk());
    ExpectTheFileHoldsTheStore(File(), "loaded again");
}

// A file is written back as it was read when nothing changed; lines that the text form would
// write otherwise (pairs in another order, an empty value, the server's information pair) are
// kept as they stand, and a changed event is written as the text form writes it.
TEST_F(CalStore, ALoadedFileIsWrittenBackAsItWasReadUntilAnEventChanges) {
    const std::string file = "Version 2\r\n"
                             "cv 3 \r\n"
                             "idr 9 \r\n"
                             "5  x_name=\"Lunch\" x_event_start=\"1000\" x_duration=\"3600\"\r\n"
                             "6  x_duration=\"60\" x_name=\"Tea\" x_event_start=\"2000\" "
                             "x_location=\"\" i_seen=\"1\"\r\n";
    Write(File(), file);
    CalendarEventLoadDisk();
    ASSERT_TRUE(CalendarEventSaveDisk());
    EXPECT_EQ(file, ReadOnceSaved(File()));
    // A typed field is changed, not a pair, so comparing the pairs alone would not show that the
    // line of event 6 is out of date.
    CalendarEvents.Item(1)->x_name = "Coffee";
    ASSERT_TRUE(CalendarEventSaveDisk());
    const std::string changed = ReadOnceSaved(File());
    EXPECT_NE(std::string::npos, changed.find("5  x_name=\"Lunch\" x_event_start=\"1000\" "
                                              "x_duration=\"3600\"\r\n"));
    EXPECT_NE(std::string::npos, changed.find("6 " + FreshText(*CalendarEvents.Item(1)) + "\r\n"));
    // Making the line anew leaves out the server's information pair, which only event 6 had; while
    // the line was kept as read, the pair stayed in the file. The search can therefore run over
    // the whole file.
    EXPECT_EQ(std::string::npos, changed.find("i_seen"));
}

// A loaded line whose event's pairs changed and changed back (to the very storage the line's
// reading gave) is still the line as it was read; pairs changed for good make the line anew,
// also at the saves after the first.
TEST_F(CalStore, ALoadedLineIsKeptWhilePairsChangedBackAreWhatItsReadingGave) {
    const std::string file = "Version 2\r\n"
                             "6  x_duration=\"60\" x_name=\"Tea\" x_event_start=\"2000\" "
                             "i_seen=\"1\"\r\n";
    // The column as_read says whether the saved file must still be the loaded one byte for byte.
    // The line differs from what the text form would write by the order of its pairs and by
    // i_seen, so the two outcomes cannot be mistaken for each other.
    const struct {
        const char* what;
        void (*apply)(CalendarEvent&);
        bool as_read;
    } cases[] = {
        {"nothing", [](CalendarEvent&) {}, true},
        {"a value changed and changed back in its place",
         [](CalendarEvent& e) {
             // "Tex" has the length of "Tea", so the value can be changed and changed back in its
             // own storage. In the last row the pairs hold the same content, but they are a copy
             // and no longer what the reading gave, so there the line is made anew.
             e.pairs.Set("x_name", "Tex");
             e.pairs.Set("x_name", "Tea");
         },
         true},
        {"a value changed", [](CalendarEvent& e) { e.pairs.Set("x_name", "Tex"); }, false},
        {"the pairs copied in", [](CalendarEvent& e) { e.pairs = APairs(e.pairs); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CalendarStoreFixture fresh(Root());
        Write(File(), file);
        CalendarEventLoadDisk();
        ASSERT_EQ(1, CalendarEvents.Count());
        // One save goes before the change, so the loaded line has already been carried over from
        // one save to the next when the change comes.
        ASSERT_TRUE(CalendarEventSaveDisk());
        c.apply(*CalendarEvents.Item(0));
        // The second save has the line made by the first one to start from. It must not fall back
        // to the line that was loaded, and it must not lose the loaded line either when that one
        // still holds.
        for (int save = 1; save <= 2; ++save) {
            ASSERT_TRUE(CalendarEventSaveDisk());
            const std::string saved = ReadOnceSaved(File());
            if (c.as_read)
                EXPECT_EQ(file, saved) << "save " << save;
            else
                EXPECT_EQ("Version 2\r\n6 " + FreshText(*CalendarEvents.Item(0)) + "\r\n", saved)
                    << "save " << save;
        }
    }
}

// The derived fields of two records of one event.
void ExpectSameDerived(const CalendarEvent& a, const CalendarEvent& b) {
    // The dates are compared exactly, with no tolerance: both records come from the same
    // calculation on the same input, so even a difference in the last bit means that one of them
    // was worked out in another way.
    EXPECT_EQ(double(a.start_date), double(b.start_date));
    EXPECT_EQ(double(a.end_date), double(b.end_date));
    EXPECT_EQ(double(a.last_repeat_date), double(b.last_repeat_date));
    EXPECT_EQ(a.time_text, b.time_text);
    EXPECT_EQ(a.short_time_text, b.short_time_text);
    EXPECT_EQ(a.occurrence_start, b.occurrence_start);
    EXPECT_EQ(a.occurrence_end, b.occurrence_end);
    EXPECT_EQ(0, std::memcmp(&a.start_tm, &b.start_tm, sizeof a.start_tm));
    EXPECT_EQ(0, std::memcmp(&a.end_tm, &b.end_tm, sizeof a.end_tm));
    // The count must agree before the loop indexes both records. The list exception_tms runs in
    // parallel with exception_dates and is indexed by the same count.
    ASSERT_EQ(a.exception_dates.Count(), b.exception_dates.Count());
    for (int i = 0; i < a.exception_dates.Count(); ++i) {
        EXPECT_EQ(double(a.exception_dates.Item(i)), double(b.exception_dates.Item(i)));
        EXPECT_EQ(0,
                  std::memcmp(&a.exception_tms.Item(i), &b.exception_tms.Item(i), sizeof(hl_tm)));
    }
}

// A file of the fixture's lines and of random events (damaged ones, the server's pairs, a
// zero byte inside a line, CR CR LF ends, a number written with leading zeros) loads as
// reading each line on its own gives it: every event in file order with its number, pairs,
// their order and storage, typed and derived fields, a damaged one fetched again, and a save
// writes each whole line back as it was read.
TEST_F(CalStore, ALoadGivesEachEventAsReadingItsLineAloneGivesIt) {
    // A zone with an hour's offset and summer time: a derived field worked out in UTC by mistake
    // would agree in the zone of the other tests and differs here.
    setenv("TZ", "Europe/Berlin", 1);
    // In the weekly event the exception 1767830400 is the start 1767225600 plus 604800, one week,
    // so it falls on the second occurrence. The zero byte is joined on as a character, because a
    // string literal would end there. The last text breaks off inside a value and has a change
    // number, which makes it a case for fetching again.
    std::vector<std::string> texts = {
        " x_name=\"Lunch\" x_event_start=\"1767225600\" x_duration=\"3600\" p_change=\"2\"",
        " x_name=\"Weekly\" x_event_start=\"1767225600\" x_repeat_type=\"1\" "
        "x_repeat_interval=\"604800\" x_repeat_exceptions=\"1767830400,\" "
        "x_repeat_exceptions_time=\"36001,\" x_event_last_repeat_at=\"1790000000\" "
        "x_duration=\"-1\" i_seen=\"1\"",
        std::string(" x_name=\"zero") + '\0' + "byte\" p_change=\"4\"",
        " x_name=\"cut short\" p_change=\"5\" x_duration=\"36",
    };
    for (std::string text : RandomEventTexts(300, 5)) {
        // Starts within the zone's range, so that every conversion succeeds or fails alike.
        for (size_t at = 0; (at = text.find("=\"-20\"", at)) != std::string::npos; ++at)
            text.replace(at, 6, "=\"1767225600\"");
        texts.push_back(text);
    }
    // The lines are joined with changing ends: those with index 0, 3, 6 and so on get CR CR LF,
    // the rest CR LF. Index 7 gets its number as "0008", which must load as event 8 like any
    // other.
    std::string file = "Version 2\r\ncv 3 \r\nidr 400 \r\n";
    for (size_t i = 0; i < texts.size(); ++i)
        file += (i == 7 ? "0008" : std::to_string(i + 1)) + " " + texts[i] +
                (i % 3 == 0 ? "\r\r\n" : "\r\n");
    Write(File(), file);
    CalendarEventLoadDisk();
    ASSERT_EQ(static_cast<int>(texts.size()), CalendarEvents.Count());
    // The expected file is built beside the comparison. It has plain CR LF ends throughout, and
    // the number is written anew, so "0008" goes out as "8" even though the text after it is kept
    // as read.
    std::string written = "Version 2\r\ncv 3 \r\nidr 400 \r\n";
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i]);
        const AnsiString text(texts[i]);
        CalendarEvent expected = ReadPairByPair(text);
        expected.id.id = static_cast<int32_t>(i + 1);
        const bool whole = CalendarEventTextIsWhole(text);
        // Only an event that the server has can be fetched again. A damaged event with change
        // number 0 was never stored there, so it keeps 0 and stays a local event to upload.
        if (!whole && expected.p_change != 0) expected.p_change = kCalendarChangeFetchAgain;
        CalendarEventCalculate(expected);
        CalendarEvent& loaded = *CalendarEvents.Item(static_cast<int>(i));
        EXPECT_EQ(expected.id, loaded.id);
        expect_typed_equal(expected, loaded, true);
        EXPECT_EQ(PairsAndStorage(expected), PairsAndStorage(loaded));
        ExpectSameDerived(expected, loaded);
        // A whole line comes back as it was read, while a damaged one is written from the loaded
        // event, since its text can no longer stand for what the store holds. Both parts begin
        // with the text's own blank after the number and a blank.
        written += std::to_string(i + 1) + " " + (whole ? texts[i] : FreshText(loaded)) + "\r\n";
    }
    ASSERT_TRUE(CalendarEventSaveDisk());
    EXPECT_EQ(written, ReadOnceSaved(File()));
}

// The write's second step (the flush to disk and the rename over the file) fails after the
// save returned: the user is told once, the old file stays whole, and a later save that
// succeeds writes the store.
TEST_F(CalStore, AWriteThatCannotTakeTheFilesPlaceIsToldOnceAndWrittenAgain) {
    WaitingMessagesFree();
    Add(1, "", 1000, "Kept");
    ASSERT_TRUE(CalendarEventSaveDisk());
    const std::string kept = ReadOnceSaved(File());
    // Two failures in a row, each with a new event in the store: the first is told, and the second
    // must not queue another message for the same trouble.
    for (int attempt = 0; attempt < 2; ++attempt) {
        Add(2 + attempt, "", 2000, "New");
        // True here means that the content lies whole beside the file, not that it has taken the
        // file's place. The failure arranged below comes after this return and can reach the user
        // only as a message.
        ASSERT_TRUE(CalendarEventSaveDisk());
        // Before the second step runs (at the next wait), the file's place is taken.
        fs::rename(File(), Root() / "aside");
        // A file cannot be renamed over a folder, and this holds for the superuser too, so the
        // step fails whoever runs the test. The folder is given something inside so that it is not
        // an empty one.
        fs::create_directories(File() / "in the way");
        // The wait runs the pending step, or sees it through, while the folder is still in the
        // way. Taking the folder away before this call would let the rename succeed.
        CalendarEventSaveDiskFinish();
        fs::remove_all(File());
        fs::rename(Root() / "aside", File());
        EXPECT_EQ(kept, ReadOnceSaved(File()));
    }
    EXPECT_EQ(1, WaitingMessageCount()) << "told once";
    WaitingMessagesFree();
    ASSERT_TRUE(CalendarEventSaveDisk());
    ExpectTheFileHoldsTheStore(File(), "written again");
    EXPECT_EQ(std::vector<std::string>{"calendar.txt"}, [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(fixture_->Account()))
            names.push_back(entry.path().filename().string());
        return names;
    }()) << "no temporary file is left";
}

// One load: the files laid out before it, and the store, counters and hook calls expected after
// it. A null file is absent, which differs from an empty one. An empty calls list marks the row
// whose long line is built in the loop, as every real load records at least the two clear calls.
struct LoadCase {
    const char* what;
    const char* txt;      // calendar.txt, or null for none
    const char* neu;      // calendar.new, or null
    const char* del;      // calendar.del, or null
    const char* events;   // "number/owner/name;..." in store order
    const char* counters; // "user:cv:idr;..."
    std::vector<std::string> calls;
};

// Writes the store as one text in list order, so that a single comparison covers the events, their
// owners and their order. The own user has an empty name and shows as "3//A;".
std::string Events() {
    std::string out;
    for (int i = 0; i < CalendarEvents.Count(); ++i) {
        const CalendarEvent& e = *CalendarEvents.Item(i);
        out += std::to_string(e.id.id) + "/" + e.id.user.str() + "/" + e.x_name.str() + ";";
    }
    return out;
}

// The counters in list order, which is the order in which the file first names each user. With "cv
// 5 a", "cv 3 a", "idr 5 a" and "idr 3 a" the result is "a:5:3;".
std::string Counters() {
    std::string out;
    for (int i = 0; i < CalendarChangeValues.Count(); ++i) {
        const ChangeValue& v = CalendarChangeValues.Item(i);
        out += v.user.str() + ":" + std::to_string(v.change_value) + ":" +
               std::to_string(v.id_range) + ";";
    }
    return out;
}

TEST_F(CalStore, LoadFixtures) {
    // The expected calls are compared in order: the delete queue is cleared and refilled before
    // the save queue. An event without a change number is queued for saving, unless the mark of a
    // failed save is on it. In the deletions list a line without a blank gives the number with an
    // empty owner, and an empty line gives number 0.
    const LoadCase cases[] = {
        {"missing files: empty",
         nullptr,
         nullptr,
         nullptr,
         "",
         "",
         {"del_list_clear", "save_list_clear"}},
        {"CR CR LF counters, own user under the empty name, CR LF events",
         "Version 2\r\ncv 4 \r\r\nidr 9 \r\r\ncv 2 bob@x\r\r\nidr 1 bob@x\r\r\n"
         "3  x_name=\"A\" p_change=\"6\"\r\n4  z_user=\"bob@x\" x_name=\"B\" p_change=\"1\"\n",
         nullptr,
         nullptr,
         "3//A;4/bob@x/B;",
         ":4:9;bob@x:2:1;",
         {"del_list_clear", "save_list_clear"}},
        {"two cv lines: the highest wins; two idr lines: the last wins",
         "Version 2\r\ncv 5 a\r\ncv 3 a\r\nidr 5 a\r\nidr 3 a\r\n",
         nullptr,
         nullptr,
         "",
         "a:5:3;",
         {"del_list_clear", "save_list_clear"}},
        {"number 0 and lines without a blank are not events",
         "Version 2\r\n0  x_name=\"Z\"\r\nnoblank\r\n7  x_name=\"S\" p_change=\"2\"\r\n",
         nullptr,
         nullptr,
         "7//S;",
         "",
         {"del_list_clear", "save_list_clear"}},
        {"never stored on the server: queued unless its save failed",
         "Version 2\r\n1  x_name=\"Q\"\r\n2  x_name=\"F\" z_save_on_server_failed=\"1\"\r\n",
         nullptr,
         nullptr,
         "1//Q;2//F;",
         "",
         {"del_list_clear", "save_list_clear", "save_list_add 1 "}},
        {"calendar.txt missing: calendar.new is taken",
         nullptr,
         "Version 2\r\n8  x_name=\"N\" p_change=\"1\"\r\n",
         nullptr,
         "8//N;",
         "",
         {"del_list_clear", "save_list_clear"}},
        {"the deletions list, a line without a blank and an empty line",
         nullptr,
         nullptr,
         "4 bob@x\r\n9\r\n\r\n",
         "",
         "",
         {"del_list_clear", "del_list_add 4 bob@x", "del_list_add 9 ", "del_list_add 0 ",
          "save_list_clear"}},
        {"a line of 100000 bytes is one event", nullptr, nullptr, nullptr, "", "", {}},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.what);
        // All rows share one folder, so what the row before left must go first. A remaining
        // calendar.txt would also keep calendar.new from being looked at, since that file counts
        // only when the other is missing.
        fs::remove(File());
        fs::remove(fixture_->Account() / "calendar.new");
        fs::remove(fixture_->Account() / "calendar.del");
        if (c.txt) Write(File(), c.txt);
        if (c.neu) Write(fixture_->Account() / "calendar.new", c.neu);
        if (c.del) Write(fixture_->Account() / "calendar.del", c.del);
        if (c.calls.empty()) {
            // The long line.
            const std::string name(100000, 'L');
            Write(File(), "Version 2\r\n6  x_name=\"" + name + "\" p_change=\"1\"\r\n");
            Rec().calls.clear();
            CalendarEventLoadDisk();
            ASSERT_EQ(1, CalendarEvents.Count());
            EXPECT_EQ(name, CalendarEvents.Item(0)->x_name.str());
            continue;
        }
        Rec().calls.clear();
        CalendarEventLoadDisk();
        EXPECT_EQ(c.events, Events());
        EXPECT_EQ(c.counters, Counters());
        EXPECT_EQ(c.calls, Rec().calls);
        // After taking calendar.new the load leaves a calendar.txt behind, so the next start finds
        // the events under the ordinary name.
        if (c.neu) {
            EXPECT_TRUE(fs::exists(File()));
        }
    }
}

// A damaged line is never lost without a word: it is kept whole in the log, and an event the
// server has is fetched again (its change number matches no listing) instead of staying cut
// for good; the save keeps that state for the next start.
TEST_F(CalStore, ADamagedLineIsLoggedWholeAndTheServersCopyIsFetchedAgain) {
    msg_ring_init(50);
    // Four kinds of line: no event number, cut short with a change number, cut short without one,
    // and whole. The escaped quotes in the last check that a backslash before a quote is not taken
    // for the end of a value.
    Write(File(), "Version 2\r\n"
                  "x7  x_name=\"Lost\" p_change=\"3\"\r\n"
                  "5  x_name=\"Cut\" p_change=\"4\" x_event_sta\r\n"
                  "8  x_name=\"Local\" x_dura\r\n"
                  "6  x_name=\"Fine \\\"quoted\\\"\" p_change=\"2\"\r\n");
    Rec().calls.clear();
    CalendarEventLoadDisk();
    EXPECT_EQ("5//Cut;8//Local;6//Fine \"quoted\";", Events());
    auto logged = [](const std::string& part) {
        for (const std::string& line : LogRingLines())
            if (line.find(part) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(logged("The line was: x7  x_name=\"Lost\" p_change=\"3\""));
    EXPECT_TRUE(logged("The line was: 5  x_name=\"Cut\" p_change=\"4\" x_event_sta"));
    ASSERT_EQ(3, CalendarEvents.Count());
    EXPECT_EQ(kCalendarChangeFetchAgain, CalendarEvents.Item(0)->p_change) << "fetched again";
    EXPECT_EQ(0, CalendarEvents.Item(1)->p_change) << "never on the server: sent as it is";
    EXPECT_EQ(2, CalendarEvents.Item(2)->p_change);
    EXPECT_FALSE(logged("event 6")) << "a whole line is not damaged";
    // The save writes the mark as the event's change number, and the line made for it is whole.
    // The second load thus finds nothing damaged any more and still has to keep -1, or a restart
    // before the fetch would leave the event cut for good.
    ASSERT_TRUE(CalendarEventSaveDisk());
    CalendarEventLoadDisk();
    ASSERT_EQ(3, CalendarEvents.Count());
    EXPECT_EQ(kCalendarChangeFetchAgain, CalendarEvents.Item(0)->p_change);

    // The server's copy replaces it whatever its change number.
    CalendarEvent server;
    // The copy carries change number 4, the very number the damaged line had. Against the stored
    // -1 it counts as newer and is taken. The text holds no event number, so the identity is
    // copied over by hand below.
    CalendarEventParse(" x_name=\"Whole again\" p_change=\"4\" x_event_start=\"100\"", server);
    server.id = CalendarEvents.Item(0)->id;
    CalendarEventSetFromServer(server);
    EXPECT_EQ("Whole again", CalendarEvents.Item(0)->x_name.str());
    EXPECT_EQ(4, CalendarEvents.Item(0)->p_change);
}

TEST_F(CalStore, AFileOfAnUnsupportedVersionIsMovedAsideBeforeAnyWrite) {
    // One version below the supported one and one above it: both are treated alike, and the number
    // read from the file ends up in the name it is moved to.
    for (const char* version : {"1", "3"}) {
        SCOPED_TRACE(version);
        const std::string old = std::string("Version ") + version + "\r\n5  x_name=\"Old\"\r\n";
        Write(File(), old);
        CalendarEventLoadDisk();
        EXPECT_EQ("", Events());
        const fs::path aside =
            fixture_->Account() / (std::string("calendar.txt.version") + version);
        EXPECT_EQ(old, ReadOnceSaved(aside));
        // The file has left its place as soon as the load is done, before any save was asked for.
        // The save that follows finds the place free and writes a file of its own without touching
        // the one set aside.
        EXPECT_FALSE(fs::exists(File()));
        Add(1, "", 100, "New");
        ASSERT_TRUE(CalendarEventSaveDisk());
        EXPECT_EQ(old, ReadOnceSaved(aside));
        EXPECT_EQ("Version 2\r\n1  x_duration=\"3600\" x_event_start=\"100\" x_name=\"New\"\r\n",
                  ReadOnceSaved(File()));
        // A second file of that version goes beside the first, which stays.
        Write(File(), old);
        CalendarEventLoadDisk();
        EXPECT_EQ(old, ReadOnceSaved(fixture_->Account() /
                            (std::string("calendar.txt.version") + version + "-2")));
        fs::remove(aside);
        fs::remove(fixture_->Account() / (std::string("calendar.txt.version") + version + "-2"));
    }
}

TEST_F(CalStore, AFailedSaveKeepsTheOldFileAndSaysWhy) {
    const fs::path mount = Root() / "small";
    fs::create_directories(mount);
    // A file system of 256 KB makes running out of room real without filling the machine's disk.
    // Mounting needs rights that an ordinary run lacks, and the test is skipped then instead of
    // failing.
    if (std::system(
            ("mount -t tmpfs -o size=256k quillmate-cal \"" + mount.string() + "\" 2>/dev/null")
                .c_str()) != 0)
        GTEST_SKIP() << "no small file system could be mounted (needs root): skipped";
    fs::create_directories(mount / "me@x.com");
    Preferences->AccountsInit();
    TPreferences small({AnsiString(mount.string() + "/"), AnsiString("/nonexistent/")});
    small.upload_email = "me@x.com";
    small.AccountsInit();
    TPreferences* saved = Preferences;
    // The model finds the account's folder through this global pointer, so pointing it at other
    // preferences moves the calendar to the small file system. The old pointer must be back before
    // small goes out of scope at the end of the test.
    Preferences = &small;
    Add(1, "", 100, "Kept");
    ASSERT_TRUE(CalendarEventSaveDisk());
    const std::string before = ReadOnceSaved(mount / "me@x.com" / "calendar.txt");
    {
        std::ofstream filler(mount / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        // Writes blocks of 4096 bytes until the first one fails, which leaves at most a little
        // room. The title of 200000 bytes added below is far more than that, so the next save
        // cannot get room for its content.
        while (filler.write(block.data(), block.size())) {
        }
    }
    Add(2, "", 200, std::string(200000, 'B').c_str());
    AnsiString error;
    EXPECT_FALSE(CalendarEventSaveDisk(error));
    EXPECT_EQ("Save failed. Can't write to " + (mount / "me@x.com" / "calendar.txt").string(),
              error.str());
    // The old file is compared on the full device itself, before it is unmounted: the failed save
    // must neither shorten nor replace it.
    EXPECT_EQ(before, ReadOnceSaved(mount / "me@x.com" / "calendar.txt"));
    Preferences = saved;
    std::system(("umount \"" + mount.string() + "\"").c_str());
}

// A calendar file that is there but cannot be read is the user's calendar all the same: the
// empty store that the failed read gives never replaces it, and the user is told. The read
// runs in a child without the superuser's rights (who may read any file), in a folder where
// that user may write, so that nothing but the store's own rule keeps the file.
TEST(CalStoreRights, AnUnreadableCalendarFileIsNeverReplaced) {
    const std::string home = std::getenv("QM_TEST_HOME") ? std::getenv("QM_TEST_HOME") : "x";
    // The folder lies directly in /tmp, not under TMPDIR, because the child gives up its rights
    // and must still be able to walk through every folder above the file. The name is made from
    // the test home so that two runs do not share it.
    const fs::path root =
        fs::path("/tmp") / ("quillmate-calread-" + fs::path(home).filename().string());
    fs::remove_all(root);
    const std::string kept = "Version 2\r\n5  x_name=\"Dentist\"\r\n";
    {
        CalendarStoreFixture fixture(root);
        // Opens every folder from the account up to the root for all users and stops before /tmp,
        // whose rights are not touched. The child could otherwise fail to write because of the
        // folder, and the test would pass for the wrong reason.
        for (fs::path at = fixture.Account(); at != root.parent_path(); at = at.parent_path())
            fs::permissions(at, fs::perms::all);
        Write(fixture.Account() / "calendar.txt", kept);
        fs::permissions(fixture.Account() / "calendar.txt", fs::perms::owner_read);
        // The child's store, messages and lost rights end with it, so the parent goes on with its
        // own. Exit code 3 says that the rights could not be given up, 1 that the user was not
        // told or the save went through, and 0 that both rules held.
        EXPECT_EXIT(
            {
                if (!rights_testing::GiveUpSuperuserRights()) std::_Exit(3);
                CalendarEventLoadDisk();
                const bool told = WaitingMessageCount() == 1;
                Add(1, "", 100, "New");
                const bool saved = CalendarEventSaveDisk();
                std::fprintf(stderr, "told %d saved %d\n", told, saved);
                std::_Exit(told && !saved ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
        EXPECT_EQ(kept, ReadOnceSaved(fixture.Account() / "calendar.txt"));
        WaitingMessagesFree();
    }
    fs::remove_all(root);
}

// The program started without an account and one was set since: the store of no account is
// never saved over the account's file, and the file is loaded when the account is there.
TEST_F(CalStore, AStoreNotLoadedFromTheAccountsFileNeverReplacesIt) {
    const std::string kept = "Version 2\r\ncv 4 \r\nidr 9 \r\n5  x_name=\"Dentist\"\r\n";
    Write(File(), kept);
    // What the first session's replies do to a store that was never loaded.
    CalendarChangeValueSetForced("", 6);
    AnsiString error;
    // A calendar.txt is there, but the store was neither read from it nor last wrote it, so the
    // save is refused. Had it gone through, one counter of 6 would have replaced the whole
    // calendar.
    EXPECT_FALSE(CalendarEventSaveDisk(error));
    EXPECT_EQ(kept, ReadOnceSaved(File()));
    CalendarLoadForAccount();
    EXPECT_EQ("5//Dentist;", Events());
    // The load replaces the counters too: the 6 set before it is gone and the file's 4 counts. The
    // same change made once more now belongs to the loaded store and may be saved.
    EXPECT_EQ(4, CalendarChangeValueGet(""));
    CalendarChangeValueSetForced("", 6);
    ASSERT_TRUE(CalendarEventSaveDisk(error)) << error.c_str();
    EXPECT_NE(std::string::npos, ReadOnceSaved(File()).find("x_name=\"Dentist\""));
    EXPECT_NE(std::string::npos, ReadOnceSaved(File()).find("cv 6 "));
}

// With no preferences loaded, or none with an account, a save writes nothing and says so
// (the account's folder is where the file belongs).
TEST_F(CalStore, ASaveWithNoAccountLoadedWritesNothingAndSaysWhy) {
    // The load comes first so that the store does hold the account's file. A refusal below can
    // then come only from the missing account and not from the rule about stores that were never
    // loaded.
    CalendarEventLoadDisk();
    TPreferences* loaded = Preferences;
    for (bool none : {true, false}) {
        SCOPED_TRACE(none ? "no preferences" : "preferences without an account");
        TPreferences bare({AnsiString((fs::temp_directory_path() / "cal-no-account/").string()),
                           AnsiString("/nonexistent/")});
        Preferences = none ? nullptr : &bare;
        AnsiString error;
        EXPECT_FALSE(CalendarEventSaveDisk(error));
        EXPECT_EQ(std::string("Save failed. Can't write to calendar.txt"), error.c_str());
        // Put back before bare is destroyed at the end of the round; the global would otherwise
        // point at preferences that no longer exist.
        Preferences = loaded;
    }
    EXPECT_FALSE(fs::exists(fs::temp_directory_path() / "cal-no-account"));
}

// An event whose file cannot be written is kept, still goes to the server, and the user is
// told why; the file is written once it can be.
TEST_F(CalStore, AnEventThatCannotBeWrittenIsKeptQueuedAndReported) {
    WaitingMessagesFree();
    // Loaded while the place is still free, so the store counts as holding the account's file,
    // which does not exist yet. Only the write itself can fail after that.
    CalendarEventLoadDisk();
    fs::create_directories(File()); // the file's place is taken: no save can succeed
    CalendarEvent event;
    event.x_name = "Dentist";
    event.x_event_start = 100;
    Rec().calls.clear();
    EXPECT_FALSE(CalendarEventSave(event, false, true));
    ASSERT_EQ(1, CalendarEvents.Count());
    // The event got number 1 and is queued under the empty name of the own user, although the call
    // returned false. False speaks of the file only, so a caller must not take it to mean that the
    // event was not stored.
    EXPECT_EQ(std::vector<std::string>{"event_save_server 1 "}, Rec().calls);
    EXPECT_EQ(1, WaitingMessageCount());
    WaitingMessagesFree();
}

// ---- counters and numbers ----

TEST_F(CalStore, CountersAndNewNumbers) {
    // The range is 3, so the next number would be 4, but a stored event of bob@x has it already;
    // the answer is 5, and the range moves up to 5. For ann@x there is no range at all, and the
    // stored numbers 1 and 2 lead to 3.
    Add(4, "bob@x", 100);
    CalendarIDRangeSet("bob@x", 3);
    EXPECT_EQ(5, CalendarEventCreateID("bob@x"));
    EXPECT_EQ(5, CalendarIDRangeGet("bob@x"));
    Add(1, "ann@x", 100);
    Add(2, "ann@x", 100);
    EXPECT_EQ(3, CalendarEventCreateID("ann@x"));
    EXPECT_EQ(1, CalendarEventCreateID("new@x"));
    EXPECT_EQ(1, CalendarEventCreateID("Bob@x") - 0); // names compare byte for byte
    // The number was saved with the file.
    EXPECT_NE(std::string::npos, ReadOnceSaved(File()).find("idr 5 bob@x\r\n"));

    CalendarChangeValueSetForced("c", 7);
    // Starting from 7, only 8 is one bigger. It stands last because taking it raises the counter:
    // placed first, it would make 9 the value to be accepted.
    const struct {
        int value;
        bool taken;
    } bigger[] = {{7, false}, {9, false}, {100, false}, {8, true}};
    for (const auto& b : bigger)
        EXPECT_EQ(b.taken, CalendarChangeValueSetIfOneBigger("c", b.value)) << b.value;
    EXPECT_EQ(8, CalendarChangeValueGet("c"));
    // The plain setter only raises, so the value already stored is refused, while the forced one
    // may go down from 8 to 2. Both list a user who is not known yet.
    EXPECT_FALSE(CalendarChangeValueSet("c", 8));
    EXPECT_TRUE(CalendarChangeValueSetForced("c", 2));
    EXPECT_EQ(2, CalendarChangeValueGet("c"));
    EXPECT_TRUE(CalendarChangeValueSetForced("d", 4));
    EXPECT_EQ(4, CalendarChangeValueGet("d"));
    EXPECT_EQ(0, CalendarChangeValueGet("nobody"));

    CalendarEvent out;
    EventID id;
    id.id = 4;
    id.user = "bob@x";
    EXPECT_TRUE(CalendarEventFind(id, out));
    EXPECT_EQ(0, CalendarEventFindIndex(id));
    id.user = "BOB@x";
    // A mark in the output record, to show that a search without a result leaves it alone. The
    // record still holds event 4 from the search before, so an unchanged number alone would say
    // little.
    out.x_name = "untouched";
    EXPECT_FALSE(CalendarEventFind(id, out));
    EXPECT_EQ("untouched", out.x_name.str());
    EXPECT_EQ(-1, CalendarEventFindIndex(id));
}

// ---- reminders ----

constexpr int32_t T = 1800000000; // the occurrence start

// One event starting at T, the moment at which the reminders are worked out, and the result. Times
// are given as seconds from T so that a row can be read at a glance: prior 600 with now_offset
// -300 means that half of the warning time has passed.
struct ReminderCase {
    const char* what;
    int32_t now_offset;
    bool when_occurs;
    int32_t prior;
    const char* owner;
    std::vector<std::pair<const char*, std::string>> pairs;
    int32_t pref_dont_before;
    std::vector<int32_t> due; // offsets from T of queued reminders
    int32_t next;             // offset of CalendarNextNotifyTime from T, or kNone
};
// Stands for "no further check pending" in the table, where 0 already means a check at T itself.
// It must stay away from every offset a row could use.
constexpr int32_t kNone = -999999;

TEST_F(CalStore, ReminderRules) {
    // The number says what the address book allows: with 0 the owner's calendar is not shown, with
    // 1 it is shown. An owner who is not listed is no contact at all, which the row for eve@x
    // relies on.
    Rec().contacts = {{"bob@x", 1}, {"hid@x", 0}};
    const std::string me = "me@x.com=";
    // A warning of 600 seconds looked at 300 seconds before the start is queued with the start as
    // its due time, and the next check is set for the start. Looked at 10 seconds after the start
    // it is queued with T - 600 instead. A snooze until T + 100 queues nothing at T + 10 and sets
    // the next check to T + 100.
    const ReminderCase cases[] = {
        {"no reminder asked", 10, false, 0, "", {}, 0, {}, kNone},
        {"at the start, caught up after it", 10, true, 0, "", {}, 0, {0}, kNone},
        {"at the start, before it", -100, true, 0, "", {}, 0, {}, 0},
        {"prior, well before", -1000, false, 600, "", {}, 0, {}, -600},
        {"prior, inside the prior time: due at the start", -300, false, 600, "", {}, 0, {0}, 0},
        {"prior only, caught up after the start: due at the prior time",
         10,
         false,
         600,
         "",
         {},
         0,
         {-600},
         kNone},
        {"both, inside the prior time", -300, true, 600, "", {}, 0, {0}, 0},
        {"done after the start",
         10,
         true,
         0,
         "",
         {{"sh_notify_when_occurs_done_at", me + std::to_string(T + 5)}},
         0,
         {},
         kNone},
        {"done before the start",
         10,
         true,
         0,
         "",
         {{"sh_notify_when_occurs_done_at", me + std::to_string(T - 5)}},
         0,
         {0},
         kNone},
        {"another user's done item is not ours",
         10,
         true,
         0,
         "",
         {{"sh_notify_when_occurs_done_at", "jimme@x.com=" + std::to_string(T + 5)}},
         0,
         {0},
         kNone},
        {"snoozed: not queued, next check at the snooze",
         10,
         true,
         0,
         "",
         {{"sh_delay_notify_until", me + std::to_string(T + 100)}},
         0,
         {},
         100},
        {"snooze passed",
         200,
         true,
         0,
         "",
         {{"sh_delay_notify_until", me + std::to_string(T + 100)}},
         0,
         {0},
         kNone},
        {"snooze of a longer address is not ours",
         10,
         true,
         0,
         "",
         {{"sh_delay_notify_until", "xme@x.com=" + std::to_string(T + 100)}},
         0,
         {0},
         kNone},
        {"prior, snoozed inside the prior time",
         -300,
         false,
         600,
         "",
         {{"sh_delay_notify_until", me + std::to_string(T - 100)}},
         0,
         {},
         -100},
        {"do-not-notify-before of the event",
         10,
         true,
         0,
         "",
         {{"x_dont_notify_before", std::to_string(T)}},
         0,
         {},
         kNone},
        {"do-not-notify-before preference", 10, true, 0, "", {}, T, {}, kNone},
        {"do-not-notify-before preference earlier", 10, true, 0, "", {}, T - 1, {0}, kNone},
        {"shared with the user in another letter case",
         10,
         true,
         0,
         "bob@x",
         {{"p_share_with", "ann@x ME@X.COM"}},
         0,
         {0},
         kNone},
        {"shared for writing",
         10,
         true,
         0,
         "bob@x",
         {{"p_share_write_with", "me@x.com"}},
         0,
         {0},
         kNone},
        {"shared with a longer address only",
         10,
         true,
         0,
         "bob@x",
         {{"p_share_with", "jimme@x.com"}},
         0,
         {},
         kNone},
        {"owner not in the address book",
         10,
         true,
         0,
         "eve@x",
         {{"p_share_with", "me@x.com"}},
         0,
         {},
         kNone},
        {"owner's calendar hidden",
         10,
         true,
         0,
         "hid@x",
         {{"p_share_with", "me@x.com"}},
         0,
         {},
         kNone},
    };
    for (const ReminderCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < CalendarEvents.Count(); ++i)
            delete CalendarEvents.Item(i);
        CalendarEvents.SetCount(0);
        CalendarEvent* e = Add(1, c.owner, T);
        if (c.when_occurs) e->pairs.Set("x_notify_when_occurs", "1");
        if (c.prior) e->pairs.SetInt("x_notify_prior", c.prior);
        for (const auto& [key, value] : c.pairs)
            e->pairs.Set(key, value.c_str());
        // Written for every row, also when it is 0, so that the limit of one row does not silence
        // the reminders of the next.
        Preferences->calendar_dont_notify_before = c.pref_dont_before;
        // The clock counts microseconds. T is widened to 64 bits before the multiplication, as
        // 1800000000 times 1000000 does not fit in 32 bits.
        rtl_clock_set((int64_t(T) + c.now_offset) * 1000000);
        Rec().reminders.clear();
        CalendarGenerateNotifies();
        std::vector<int32_t> due;
        for (const auto& [id, time] : Rec().reminders) {
            EXPECT_EQ(e->id, id);
            due.push_back(time - T);
        }
        EXPECT_EQ(c.due, due);
        // The model uses 0 for "none pending", so the table's mark is turned into 0 and every
        // other offset into a time.
        EXPECT_EQ(c.next == kNone ? 0 : T + c.next, CalendarNextNotifyTime);
    }
}

TEST_F(CalStore, TheOnceASecondCheckRecomputesOnlyAfterTheNextTime) {
    CalendarEvent* e = Add(1, "", T);
    e->pairs.Set("x_notify_when_occurs", "1");
    e->pairs.Set("sh_delay_notify_until", ("me@x.com=" + std::to_string(T + 100)).c_str());
    rtl_clock_set((int64_t(T) + 10) * 1000000);
    CalendarGenerateNotifies();
    EXPECT_EQ(T + 100, CalendarNextNotifyTime);
    // At T + 100 sharp the check does nothing, because the clock must be past the stored time and
    // not just at it. One second later, at T + 101, the recompute runs.
    rtl_clock_set((int64_t(T) + 100) * 1000000);
    CalendarGenerateNotifiesEvery1();
    EXPECT_TRUE(Rec().reminders.empty());
    rtl_clock_advance(1000000);
    CalendarGenerateNotifiesEvery1();
    ASSERT_EQ(1u, Rec().reminders.size());
    // The reminder carries the start of the occurrence as its due time, not the end of the snooze
    // that delayed it.
    EXPECT_EQ(T, Rec().reminders[0].second);
    // Nothing pending: the check does nothing.
    EXPECT_EQ(0, CalendarNextNotifyTime);
    Rec().reminders.clear();
    // Another 100 seconds pass with no next time stored. The reminder is still not marked as done,
    // so a recompute would queue it again; the empty list shows that none took place.
    rtl_clock_advance(100000000);
    CalendarGenerateNotifiesEvery1();
    EXPECT_TRUE(Rec().reminders.empty());
}

TEST(ShareList, EntriesAreAddressesWithOrWithoutDisplayNames) {
    // The comma inside the quoted "Smith, John" must not split the entry, and an address in quotes
    // is a display name that never matches. The pairs of similar addresses, one longer in front
    // and one longer behind, rule out a search for part of a text.
    const struct {
        const char* list;
        const char* user;
        bool contains;
    } cases[] = {
        {"Ann Lee <a@x>, <me@x.com>, \"Smith, John\" <c@z>", "me@x.com", true},
        {"Ann Lee <a@x>, <b@y>, \"Smith, John\" <me@x.com>", "ME@X.com", true},
        {"\"Smith, John\" <c@z>", "John", false},
        {"\"me@x.com\" <c@z>", "me@x.com", false}, // the display name is not the address
        {"Me <xme@x.com>", "me@x.com", false},
        {"Me <me@x.com.org>", "me@x.com", false},
        {"a@x me@x.com", "me@x.com", true},
        {"a@x;me@x.com", "me@x.com", true},
        {"a@x, ME@x.com", "me@x.com", true},
        {"jimme@x.com", "me@x.com", false},
        {"me@x.com", "", false},
        {"", "me@x.com", false},
        {"<>", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " / " + c.user);
        EXPECT_EQ(ShareListContains(c.list, c.user), c.contains);
    }
}

TEST_F(CalStore, SharedValuesReadAndWriteTheOwnWholeItem) {
    CalendarEvent* e = Add(1, "", T);
    e->pairs.Set("sh_delay_notify_until", "a@x=100 b@x=200 jimme@x.com=50");
    struct {
        const char* user;
        // The value expected when the own address is the one in the first column. Address "x"
        // gives 0 although two items have an address ending in x, and "A@X" finds the item of a@x.
        int32_t value;
    } reads[] = {{"b@x", 200}, {"A@X", 100}, {"me@x.com", 0}, {"x", 0}};
    for (const auto& r : reads) {
        Preferences->upload_email = r.user;
        EXPECT_EQ(r.value, CalendarEventGetDelayNotifyUntil(*e)) << r.user;
    }
    Preferences->upload_email = "b@x";
    CalendarEventSetDelayNotifyUntil(*e, 300);
    // Only the own item is left in the pair; those of a@x and of the longer address are not
    // written along.
    EXPECT_EQ("b@x=300", CalendarEvents.Item(0)->pairs.Get("sh_delay_notify_until").str());
    EXPECT_NE(std::string::npos, ReadOnceSaved(File()).find("sh_delay_notify_until=\"b@x=300\""));
    // An event not in the store: nothing changes, nothing is written.
    CalendarEvent gone;
    gone.id.id = 99;
    // With the file gone, any write at all would show as a new file. The ReadOnceSaved call above
    // comes first, so no earlier save can still put the file back.
    fs::remove(File());
    CalendarEventSetLastDoneAt(gone, 5);
    EXPECT_FALSE(fs::exists(File()));
    EXPECT_EQ(1, CalendarEvents.Count());
}

// ---- merge ----

TEST_F(CalStore, MergeOfServerEvents) {
    const struct {
        const char* what;
        // Change number 0 marks a local change not yet on the server. Such an event keeps out even
        // an incoming 100, unless its save has failed there. Otherwise the incoming number must be
        // at least the stored one: against 5, a 4 is dropped while 5 and 6 are taken.
        int stored_change; // -1: none stored
        bool stored_failed;
        int incoming;
        bool replaced;
    } cases[] = {
        {"incoming 0 is dropped", 5, false, 0, false},
        {"older incoming", 5, false, 4, false},
        {"equal incoming", 5, false, 5, true},
        {"newer incoming", 5, false, 6, true},
        {"local change waiting", 0, false, 100, false},
        {"local change whose save failed", 0, true, 100, true},
        {"new event", -1, false, 3, true},
        {"new event without a change number", -1, false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < CalendarEvents.Count(); ++i)
            delete CalendarEvents.Item(i);
        CalendarEvents.SetCount(0);
        // An unrelated event holds index 0, so both a replaced and an appended event must end up
        // at index 1. One put in at the front would be noticed.
        Add(9, "", 100, "first");
        if (c.stored_change >= 0) {
            CalendarEvent* s = Add(1, "", 100, "stored");
            s->p_change = c.stored_change;
            s->z_save_on_server_failed = c.stored_failed;
        }
        fs::remove(File());
        Rec().refreshes = 0;
        CalendarEvent in;
        in.id.id = 1;
        in.x_event_start = 100;
        in.x_name = "server";
        in.p_change = c.incoming;
        CalendarEventSetFromServer(in);
        const int index = CalendarEventFindIndex(in.id);
        const std::string name = index < 0 ? "" : CalendarEvents.Item(index)->x_name.str();
        EXPECT_EQ(c.replaced ? "server" : (c.stored_change >= 0 ? "stored" : ""), name);
        if (c.replaced) {
            EXPECT_EQ(1, index); // in place, or appended at the end
        }
        // The file takes its place after the merge has returned. Without this wait the check for
        // its existence could come too early, or a late rename could bring the file into the next
        // row.
        CalendarEventSaveDiskFinish();
        EXPECT_EQ(c.replaced, fs::exists(File()));
        EXPECT_EQ(c.replaced ? 1 : 0, Rec().refreshes);
    }
}

TEST_F(CalStore, ABurstOfFetchesRefreshesTheWindowsOnce) {
    // The number of events still to be fetched holds the window refresh back. It is 2 and 1 during
    // the first two merges and 0 at the third, which then makes the one refresh for all three.
    Rec().load_list_length = 2;
    for (int n = 1; n <= 3; ++n) {
        CalendarEvent in;
        in.id.id = n;
        in.x_event_start = 100;
        in.p_change = 1;
        CalendarEventSetFromServer(in);
        EXPECT_EQ(n < 3 ? 0 : 1, Rec().refreshes) << n;
        --Rec().load_list_length;
    }
    EXPECT_EQ(3, CalendarEvents.Count());
    // An event of an owner not shown and shared with nobody sets no refresh.
    Rec().refreshes = 0;
    // Set back to 0, as the loop left it at -1. With nothing left to fetch a refresh would be free
    // to happen, so its absence is due to the owner not being on view.
    Rec().load_list_length = 0;
    CalendarEvent other;
    other.id.id = 1;
    other.id.user = "zed@x";
    other.p_change = 1;
    CalendarEventSetFromServer(other);
    EXPECT_EQ(0, Rec().refreshes);
    // The event of zed@x has number 1 like an own event. The owner is part of the identity, so it
    // is added as a fourth event instead of replacing the own one.
    EXPECT_EQ(4, CalendarEvents.Count());
    // Shown users: "me" fills an empty list; letter case counts.
    Preferences->calendar_show_for_list.SetCount(0);
    EXPECT_TRUE(CalendarShowForUser(""));
    ASSERT_EQ(1, Preferences->calendar_show_for_list.Count());
    EXPECT_EQ("me", Preferences->calendar_show_for_list.Item(0).str());
    Preferences->calendar_show_for_list.Add("Zed@x");
    EXPECT_FALSE(CalendarShowForUser("zed@x"));
    EXPECT_TRUE(CalendarShowForUser("Zed@x"));
}

// ---- saving one event ----

TEST_F(CalStore, SaveFlags) {
    Rec().contacts = {{"bob@x", 2}};
    // The value "1" in x_share_save says that only shared per-user values differ from the server's
    // copy. An ordinary save sets "0", and a later shared save leaves that "0" standing, since the
    // ordinary change still has to go up. A new event is "0" in either case.
    const struct {
        const char* what;
        const char* stored; // null: no stored record; "": stored without the pair
        bool share_save;
        bool save_now;
        const char* expect;
        int refreshes;
        bool written;
    } cases[] = {
        {"new, ordinary", nullptr, false, true, "0", 1, true},
        {"new, shared value", nullptr, true, true, "0", 1, true},
        {"new, not now", nullptr, false, false, "0", 0, false},
        {"stored 0, shared value keeps 0", "0", true, true, "0", 1, true},
        {"stored 1, shared value", "1", true, true, "1", 1, true},
        {"stored without the pair, shared value", "", true, true, "1", 1, true},
        {"stored 1, ordinary", "1", false, true, "0", 1, true},
        {"stored, not now, still refreshes", "", false, false, "0", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < CalendarEvents.Count(); ++i)
            delete CalendarEvents.Item(i);
        CalendarEvents.SetCount(0);
        // Without the counters of the row before, the next number for bob@x is 1 again, which the
        // check of the new event's number relies on.
        CalendarChangeValues.SetCount(0);
        CalendarEvent event;
        event.id.user = "bob@x";
        // A change number and a failure mark are put in so that their clearing can be seen. The
        // save has to store 0 and false, the state of a local change waiting for the server.
        event.p_change = 7;
        event.z_save_on_server_failed = true;
        event.x_event_start = 100;
        if (c.stored) {
            CalendarEvent* s = Add(3, "bob@x", 100, "old");
            if (*c.stored) s->pairs.Set("x_share_save", c.stored);
            event.id.id = 3;
        }
        fs::remove(File());
        Rec().refreshes = 0;
        Rec().calls.clear();
        EXPECT_TRUE(CalendarEventSave(event, c.share_save, c.save_now));
        ASSERT_EQ(1, CalendarEvents.Count());
        const CalendarEvent& s = *CalendarEvents.Item(0);
        EXPECT_EQ(c.stored ? 3 : 1, s.id.id); // a new event gets the owner's next number
        EXPECT_EQ(c.expect, s.pairs.Get("x_share_save").str());
        EXPECT_EQ(0, s.p_change);
        EXPECT_FALSE(s.z_save_on_server_failed);
        EXPECT_EQ(c.refreshes, Rec().refreshes);
        EXPECT_EQ(
            std::vector<std::string>{"event_save_server " + std::to_string(s.id.id) + " bob@x"},
            Rec().calls);
        // The new number saves the file once; the save itself only with save_now.
        if (c.written) {
            EXPECT_NE(std::string::npos,
                      ReadOnceSaved(File()).find("x_share_save=\"" + std::string(c.expect)));
        } else if (c.stored) {
            EXPECT_FALSE(fs::exists(File()));
        }
    }
}

TEST_F(CalStore, AnotherOwnersEventIsChangedOnlyWithTheRightToEditIt) {
    Rec().contacts = {{"bob@x", 1}}; // shown, not editable
    Add(3, "bob@x", 100, "theirs");
    // A changed copy is handed in while the stored event keeps its title, as the editor of a
    // caller would do. The refusal can then be seen in the store.
    CalendarEvent event = *CalendarEvents.Item(0);
    event.x_name = "mine now";
    Rec().calls.clear();
    EXPECT_FALSE(CalendarEventSave(event, false, true));
    EXPECT_EQ("theirs", CalendarEvents.Item(0)->x_name.str());
    EXPECT_FALSE(fs::exists(File()));
    EXPECT_TRUE(Rec().calls.empty());
    // A new event in that calendar: refused too, no number given out.
    CalendarEvent fresh;
    fresh.id.user = "bob@x";
    EXPECT_FALSE(CalendarEventSave(fresh, false, true));
    EXPECT_EQ(1, CalendarEvents.Count());
    // The right is checked before a number is given out, so a refused event leaves no gap in the
    // owner's numbers and no new entry among the counters.
    EXPECT_EQ(0, CalendarIDRangeGet("bob@x"));
    // The user's own per-user value in it is the user's to write.
    CalendarEventSetLastDoneAt(event, 55);
    EXPECT_EQ("me@x.com=55",
              CalendarEvents.Item(0)->pairs.Get("sh_notify_when_occurs_done_at").str());
    EXPECT_EQ("theirs", CalendarEvents.Item(0)->x_name.str());
    // With the right, the change is stored.
    Rec().contacts = {{"BOB@x", 3}};
    EXPECT_TRUE(CalendarEventSave(event, false, true));
    EXPECT_EQ("mine now", CalendarEvents.Item(0)->x_name.str());
}

// ---- opening the editor ----

std::vector<std::string> editor_calls;

TEST_F(CalStore, ANewEventBelongsToTheOneShownCalendarOnlyWithTheRightToEditIt) {
    CalendarWindowCalls.editor_new = [](TDateTime, int duration, int days,
                                        const AnsiString& owner) {
        editor_calls.push_back("new " + std::to_string(duration) + " " + std::to_string(days) +
                               " " + owner.str());
    };
    Rec().contacts = {{"ed@x", 2}, {"ro@x", 1}};
    // A list with "me" in it, or an empty one, means the own calendar, given as an empty owner.
    // One single other entry makes that calendar the target, with the owner passed on as written
    // in the list ("ED@x"), provided the address book gives the right to edit it.
    const struct {
        std::vector<const char*> shown;
        const char* opened; // the editor call, or null with the message
    } cases[] = {
        {{}, "new 3600 1 "},           {{"me"}, "new 3600 1 "}, {{"me", "ro@x"}, "new 3600 1 "},
        {{"ED@x"}, "new 3600 1 ED@x"}, {{"ro@x"}, nullptr},     {{"nobody@x"}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown.empty() ? "(empty)" : c.shown[0]);
        Preferences->calendar_show_for_list.SetCount(0);
        for (const char* entry : c.shown)
            Preferences->calendar_show_for_list.Add(entry);
        editor_calls.clear();
        WaitingMessagesFree();
        CalendarEventNew(46000.5, 3600, 1);
        if (c.opened) {
            EXPECT_EQ(std::vector<std::string>{c.opened}, editor_calls);
            EXPECT_EQ(0, WaitingMessageCount());
        } else {
            EXPECT_TRUE(editor_calls.empty());
            EXPECT_EQ(1, WaitingMessageCount());
        }
    }
    WaitingMessagesFree();
    // The hooks outlive the test. Left in place, this one would go on recording for any later test
    // that opens an editor.
    CalendarWindowCalls.editor_new = nullptr;
}

TEST_F(CalStore, EditingOpensOneEditorPerEvent) {
    // Static, so that the lambda below can read it without capturing it; the hook takes only a
    // plain function.
    static bool open_one = false;
    CalendarWindowCalls.editor_bring_forward = [](const EventID& id, TDateTime) {
        editor_calls.push_back("forward " + std::to_string(id.id));
        return open_one;
    };
    CalendarWindowCalls.editor_open = [](const CalendarEvent& e, TDateTime, bool adjust) {
        editor_calls.push_back("open " + e.x_name.str() + (adjust ? " adjust" : ""));
    };
    Add(4, "", 100, "Four");
    EventID id;
    id.id = 4;
    // An editor already open is asked to come forward, and its answer decides whether another is
    // opened. For number 42, which is not stored, neither hook is called and one message is
    // queued.
    const struct {
        int number;
        bool already_open;
        std::vector<std::string> calls;
        int messages;
    } cases[] = {
        {4, false, {"forward 4", "open Four adjust"}, 0},
        {4, true, {"forward 4"}, 0},
        {42, false, {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        id.id = c.number;
        open_one = c.already_open;
        editor_calls.clear();
        WaitingMessagesFree();
        CalendarEventEdit(id, 46000, true);
        EXPECT_EQ(c.calls, editor_calls);
        EXPECT_EQ(c.messages, WaitingMessageCount());
    }
    WaitingMessagesFree();
    CalendarWindowCalls.editor_bring_forward = nullptr;
    CalendarWindowCalls.editor_open = nullptr;
}

} // namespace
