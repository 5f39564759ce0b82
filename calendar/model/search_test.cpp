// Title match and search over the store, short names and the import's duplicate test.
#include "calendar/model/search.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds an event with just the fields these queries read; the defaults let a test that needs only
// a title leave out the start, number and owner.
CalendarEvent titled(const char* title, int32_t start = 0, int id = 0, const char* user = "") {
    CalendarEvent ev;
    ev.x_name = title;
    ev.x_event_start = start;
    ev.id.id = id;
    ev.id.user = user;
    return ev;
}

// The store is global, so it is filled before each test and emptied after it; otherwise events of
// one test would show up in the searches of the next.
class Search : public ::testing::Test {
  protected:
    void SetUp() override {
        // The expected results below rest on these four: the order of adding is the store order,
        // event 2 has an empty title, event 3 belongs to another owner and has two blanks in its
        // title, and event 4 has a second line.
        Store(titled("team meeting", 100, 1));
        Store(titled("", 200, 2));
        Store(titled("Meeting  notes", 300, 3, "bob"));
        Store(titled("Dentist\nbring card", 400, 4));
    }
    void TearDown() override { CalendarEventsFreeAll(); }
    // The store holds pointers, so the temporary event is copied to the heap to outlive this call.
    static void Store(const CalendarEvent& ev) { CalendarEvents.Add(new CalendarEvent(ev)); }
};

// Each row builds its own event, so the stored ones play no part. Blanks count exactly: one blank
// doesn't match two, and a line feed is matched like any other byte.
TEST_F(Search, MatchIgnoresLetterCaseOnly) {
    const struct {
        const char* title;
        const char* text;
        bool matches;
    } cases[] = {
        {"team meeting", "MEETING", true},
        {"team meeting", "team meeting", true},
        {"team meeting", "team  meeting", false},
        {"teammeeting", "team meeting", false},
        {"team meeting", "", true},
        {"", "", false},
        {"", "a", false},
        {"abc", "abcd", false},
        {"Line one\nLine two", "one\nline", true},
        {"x", "X", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CalendarEventMatch(titled(c.title), c.text), c.matches)
            << c.title << " / " << c.text;
}

// The empty text finds 1, 3 and 4 but not event 2, whose title is empty; "card" is found in the
// second line of event 4.
TEST_F(Search, SearchGivesMatchingIdentitiesInStoreOrder) {
    const struct {
        const char* text;
        std::vector<int> ids;
    } cases[] = {
        {"MEETING", {1, 3}}, {"", {1, 3, 4}}, {"meeting  notes", {3}},
        {"nothing", {}},     {"card", {4}},
    };
    for (const auto& c : cases) {
        AList<EventID>* found = CalendarEventSearch(c.text);
        // Must stop the test on a wrong count, as the loop below indexes c.ids by the position in
        // the found list.
        ASSERT_EQ(found->Count(), static_cast<int>(c.ids.size())) << c.text;
        for (int i = 0; i < found->Count(); ++i)
            EXPECT_EQ(found->Item(i).id, c.ids[i]) << c.text;
        // Holds for the rows "MEETING" and "", where event 3 comes second; the count is tested
        // first so that ids[1] exists.
        if (found->Count() > 1 && c.ids[1] == 3) {
            EXPECT_EQ(found->Item(1).user, "bob");
        }
        delete found;
    }
}

// The last row shows that skipped blanks use up the limit: 990 of the 999 bytes are blanks, which
// leaves the 9 letters "abcdefghi". A tab is not skipped as a blank is.
TEST_F(Search, ShortNameIsTheFirstLine) {
    const std::string long_line(1500, 'x');
    const struct {
        std::string title;
        std::string short_name;
    } cases[] = {
        {"\r\n\n   Party\nsecond line", "Party"},
        {" \r\n \n ", ""},
        {"", ""},
        {"Title with blank   \r\nnext", "Title with blank   "},
        {"\tTabbed\nnext", "\tTabbed"},
        {"One line", "One line"},
        {long_line + "\nnext", std::string(999, 'x')},
        {std::string(990, ' ') + "abcdefghijklmnop", "abcdefghi"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EventNameShort(titled(c.title.c_str())).str(), c.short_name)
            << c.title.substr(0, 40);
}

// The events tried have number 0 and no owner, unlike the stored ones, so a duplicate is found by
// start and title alone.
TEST_F(Search, DuplicateNeedsSameStartAndExactTitle) {
    const struct {
        const char* title;
        int32_t start;
        bool duplicate;
    } cases[] = {
        {"team meeting", 100, true},
        {"Team meeting", 100, false},
        {"team meeting", 101, false},
        {"Meeting  notes", 300, true}, // of another owner
        {"", 200, true},
        {"", 100, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CalendarEventImportIsDuplicate(titled(c.title, c.start)), c.duplicate)
            << c.title << " " << c.start;
}

} // namespace
