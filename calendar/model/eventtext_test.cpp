// The event text form: typed keys and key classes, arrays and lists, escapes, the reader's
// rules, round trips of whole events in both forms, and the length limit.
#include "calendar/model/eventtext.h"

#include "calendar/model/eventtext_testing.h"
#include "calendar/model/repeats.h"

#include "runtime/logring_testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// The parts looked for start with a blank and mostly run on to the '=', so that a key is matched
// as a whole name: " x_repeat_exceptions=" is not found inside " x_repeat_exceptions_time=", nor "
// id=" inside a longer name that ends in "id".
bool has(const AnsiString& text, const std::string& part) {
    return text.str().find(part) != std::string::npos;
}

// Fills the typed fields with values other than zero or empty, so that a field lost in writing or
// reading, or left over by a missing reset, shows as a difference. Tests also use it as a dirty
// record to read into.
CalendarEvent full_event() {
    CalendarEvent ev;
    ev.id.id = 12;
    ev.id.user = "ann@example.com";
    ev.p_change = 77;
    ev.z_save_on_server_failed = true;
    // Holds each byte the writer escapes (quote, backslash, carriage return, line feed), and a
    // tab, which it passes through as it is.
    ev.x_name = "Quote \" back \\ cr \r lf \n tab \t end";
    ev.x_event_start = 1102240800;
    ev.x_repeat_type = 2;
    ev.x_repeat_interval = 86400;
    ev.x_event_type = 3;
    // A single entry other than zero is enough for all seven to be written; the mask has it in the
    // middle and the duration in the last place, so that zeros before and after it are covered.
    ev.x_alternative_day_mask[2] = 2;
    ev.x_alternative_day_time[2] = 50400;
    ev.x_alternative_day_duration[6] = -60;
    ev.x_event_last_repeat_at = 1200000000;
    ev.x_repeat_day_type = 7;
    ev.x_repeat_day_num = 99;
    ev.x_repeat_on_month = 3;
    ev.x_repeat_every_month = 2;
    ev.x_duration = -1;
    // The three exception lists run in parallel: entry i of each belongs to the same date. They
    // are given one length here because the reader pads shorter lists, and a fixture of uneven
    // lists would not compare equal after a round trip.
    ev.x_repeat_exceptions.Add(1102204800);
    ev.x_repeat_exceptions.Add(1102291200);
    ev.x_repeat_exceptions_time.Add(0);
    ev.x_repeat_exceptions_time.Add(34201);
    ev.x_repeat_exceptions_duration.Add(0);
    ev.x_repeat_exceptions_duration.Add(1800);
    ev.pairs.Set("x_color", "16711680");
    ev.pairs.Set("p_share_with", "bob@example.com carol@example.com");
    ev.pairs.Set("z_local_note", "kept \"here\"");
    ev.pairs.Set("sh_delay_notify_until", "ann@example.com=1102240000");
    return ev;
}

TEST(EventText, FileFormRoundTripKeepsEveryFieldAndPair) {
    CalendarEvent ev = full_event();
    const AnsiString text = CalendarEventToText(ev, true);
    // Each pair brings its own blank in front, so the text opens with one and ends on a closing
    // quote.
    ASSERT_EQ(text.c_str()[0], ' ');
    EXPECT_NE(text.c_str()[text.Length() - 1], ' ');
    // The literal is escaped twice: "\\r" and "\\n" stand for a backslash and a letter in the
    // text, while "\t" is a real tab byte.
    EXPECT_TRUE(has(text, " x_name=\"Quote \\\" back \\\\ cr \\r lf \\n tab \t end\""));
    EXPECT_TRUE(has(text, " x_alternative_day_mask=\"0,0,2,0,0,0,0,\""));
    EXPECT_TRUE(has(text, " x_alternative_day_duration=\"0,0,0,0,0,0,-60,\""));
    EXPECT_TRUE(has(text, " x_repeat_exceptions=\"1102204800,1102291200,\""));
    EXPECT_TRUE(has(text, " x_repeat_exceptions_time=\"0,34201,\""));
    EXPECT_TRUE(has(text, " x_duration=\"-1\""));
    EXPECT_TRUE(has(text, " z_user=\"ann@example.com\""));
    EXPECT_TRUE(has(text, " z_save_on_server_failed=\"1\""));
    EXPECT_FALSE(has(text, " id="));

    CalendarEvent back;
    EXPECT_TRUE(CalendarEventParse(text, back));
    expect_typed_equal(back, ev, true);
    EXPECT_EQ(back.id.id, 0); // the number travels beside the text
    for (const char* key : {"x_color", "p_share_with", "z_local_note", "sh_delay_notify_until"})
        EXPECT_EQ(back.pairs.Get(key), ev.pairs.Get(key)) << key;
    // Written again, the text holds the same pairs.
    CalendarEvent again;
    // A read event holds its typed keys in the pair list as well (ReadPairByPair shows the rule),
    // so the lists compared are those of two events that were both read, not that of the one
    // filled by hand.
    CalendarEventParse(CalendarEventToText(back, true), again);
    EXPECT_TRUE(again.pairs == back.pairs);
}

TEST(EventText, ServerFormLeavesOutLocalKeys) {
    CalendarEvent ev = full_event();
    ev.pairs.Set("i_internal", "x");
    const AnsiString text = CalendarEventToText(ev, false);
    for (const char* absent :
         {" z_user=", " z_save_on_server_failed=", " z_local_note=", " i_internal=", " id="})
        EXPECT_FALSE(has(text, absent)) << absent;
    EXPECT_TRUE(has(text, " p_share_with=\"bob@example.com carol@example.com\""));
    CalendarEvent back;
    CalendarEventParse(text, back);
    // Passing false leaves the owner and the failed-save flag out of the comparison, since the
    // server form carries neither; the next two checks expect them at their defaults.
    expect_typed_equal(back, ev, false);
    EXPECT_EQ(back.id.user, "");
    EXPECT_FALSE(back.z_save_on_server_failed);
    // The file form writes "i_" pairs; the reader drops them and keeps "z_" ones.
    const AnsiString file = CalendarEventToText(ev, true);
    EXPECT_TRUE(has(file, " i_internal=\"x\""));
    // Reads into the record that already holds the server form's result. That works because the
    // parse resets the record first.
    CalendarEventParse(file, back);
    EXPECT_EQ(back.pairs.Get("i_internal"), "");
    EXPECT_EQ(back.pairs.Get("z_local_note"), "kept \"here\"");
}

// A field at its default writes no pair, so an event without anything set gives an empty text, and
// reading a missing key gives the default back.
TEST(EventText, TextsOfSmallEvents) {
    CalendarEvent owned;
    owned.id.id = 7;
    owned.id.user = "ann@example.com";
    CalendarEvent empty;
    CalendarEvent mask;
    mask.x_alternative_day_mask[2] = 2;
    CalendarEvent zeros;
    // A list of nothing but zeros is not written at all, although a zero beside another value is:
    // "0,34201," in the full event.
    zeros.x_repeat_exceptions.Add(0);
    zeros.x_repeat_exceptions_time.Add(0);
    CalendarEvent ids;
    // Names that merely begin with "id" are left out too, in both forms, so a pair called
    // "identity" does not survive a write.
    ids.pairs.Set("idx", "1");
    ids.pairs.Set("id", "7");
    ids.pairs.Set("identity", "x");
    CalendarEvent emptyvalue;
    emptyvalue.pairs.Set(AnsiString("x_color"), AnsiString(""));
    CalendarEvent negative;
    negative.x_duration = -1;
    const struct {
        const char* name;
        CalendarEvent* event;
        const char* file;
        const char* server;
    } cases[] = {
        {"owner only", &owned, " z_user=\"ann@example.com\"", ""},
        {"empty", &empty, "", ""},
        {"one weekday", &mask, " x_alternative_day_mask=\"0,0,2,0,0,0,0,\"",
         " x_alternative_day_mask=\"0,0,2,0,0,0,0,\""},
        {"zero lists", &zeros, "", ""},
        {"names beginning id", &ids, "", ""},
        {"empty value", &emptyvalue, "", ""},
        {"negative duration", &negative, " x_duration=\"-1\"", " x_duration=\"-1\""},
    };
    // Both forms are taken from the same event in turn, so a file-form write that disturbed the
    // event could show in the server column.
    for (const auto& c : cases) {
        EXPECT_EQ(CalendarEventToText(*c.event, true), c.file) << c.name;
        EXPECT_EQ(CalendarEventToText(*c.event, false), c.server) << c.name;
    }
}

TEST(EventText, ReaderRules) {
    const struct {
        const char* name;
        const char* text;
        const char* x_name;
        int32_t x_event_start;
        int id;
        const char* user;
    } cases[] = {
        {"garbage without '='", "no pairs here", "", 0, 0, ""},
        {"pairs run together", "x_name=\"a\"x_event_start=\"5\"", "a", 5, 0, ""},
        {"later pair wins", " x_name=\"a\" x_name=\"b\"", "b", 0, 0, ""},
        {"unfinished value dropped", " x_event_start=\"9\" x_name=\"abc", "", 9, 0, ""},
        {"no quote after '=' stops", " x_event_start=\"9\" x_name=abc x_duration=\"5\"", "", 9, 0,
         ""},
        {"escapes", " x_name=\"\\\"\\\\\\r\\n\\x\"", "\"\\\r\nx", 0, 0, ""},
        {"number and owner", " id=\"42\" z_user=\"bob\"", "", 0, 42, "bob"},
        {"not a number", " x_event_start=\"12abc\"", "", 0, 0, ""},
        {"empty value skipped", " x_name=\"\" x_event_start=\"3\"", "", 3, 0, ""},
        {"blank inside a name", " x name=\"a\"", "", 0, 0, ""},
    };
    // Each text is read into a full event, so an expected zero or empty string means that the
    // reset cleared the old value and the text did not supply a new one. In the unfinished case
    // x_event_start still reads as 9, while the open x_name is dropped and ends up empty.
    for (const auto& c : cases) {
        CalendarEvent ev = full_event();
        // The parse returns true even for garbage and cut texts; whether a text is complete is
        // told by CalendarEventTextIsWhole instead.
        EXPECT_TRUE(CalendarEventParse(c.text, ev)) << c.name;
        EXPECT_EQ(ev.x_name, c.x_name) << c.name;
        EXPECT_EQ(ev.x_event_start, c.x_event_start) << c.name;
        EXPECT_EQ(ev.id.id, c.id) << c.name;
        EXPECT_EQ(ev.id.user, c.user) << c.name;
        // This also covers the text with no quote after '=': reading stops there, so the
        // well-formed x_duration="5" behind it is not taken, while the pair before it stands.
        EXPECT_EQ(ev.x_duration, 0) << c.name; // reset first
        EXPECT_EQ(ev.x_repeat_exceptions.Count(), 0) << c.name;
        // The parse does not work time_text out from the start: it is "0" even where x_event_start
        // reads as 5 or 9.
        EXPECT_EQ(ev.time_text, "0") << c.name;
    }
    // Blanks are skipped in front of a name but belong to it once it has begun, so this pair is
    // kept under "x name" and does not reach the field x_name.
    CalendarEvent ev;
    CalendarEventParse(" x name=\"a\"", ev);
    EXPECT_EQ(ev.pairs.Get("x name"), "a");
}

// Whole events of every kind of field, the server's pairs, names read twice, and texts cut
// short or damaged: the reader gives what reading pair by pair gives, typed fields, pairs,
// order and storage alike, into a full record and into a new one.
TEST(EventText, AReadGivesWhatReadingPairByPairGives) {
    // The handmade texts aim at the places where a fast reader could part from the plain one:
    // dropped "i_" pairs first and between others, a name read twice, lists of uneven length, a
    // value cut right after its opening quote, and the empty text.
    std::vector<std::string> texts = {
        CalendarEventToText(*std::make_unique<CalendarEvent>(full_event()), true).str(),
        " i_server=\"1\" x_name=\"A\" i_other=\"2\" p_change=\"3\"",
        " x_name=\"a\" x_event_start=\"5\" x_name=\"b\" x_repeat_exceptions=\"1,2,3,\"",
        " id=\"7\" x_repeat_exceptions_time=\"4,\" x_alternative_day_mask=\"0,1,2,\" x_duration=\"",
        " x_event_start=\"12abc\" x_name=abc x_duration=\"5\"",
        "",
    };
    // The fixed seed makes a run repeatable with the same C library, and the trace below prints
    // the text that failed.
    for (const std::string& text : RandomEventTexts(500, 11))
        texts.push_back(text);
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        CalendarEvent expected = ReadPairByPair(AnsiString(text));
        CalendarEvent read = full_event();
        CalendarEventParse(AnsiString(text), read);
        expect_typed_equal(read, expected, true);
        EXPECT_EQ(read.id.id, expected.id.id);
        // Compares the raw storage as well as the pairs, so bytes left behind by a dropped or
        // replaced pair must be the same as those the pair list's own operations leave.
        EXPECT_EQ(PairsAndStorage(read), PairsAndStorage(expected));
        auto made = std::make_unique<CalendarEvent>();
        CalendarEventParseIntoEmpty(text.c_str(), *made);
        expect_typed_equal(*made, expected, true);
        EXPECT_EQ(made->id.id, expected.id.id);
        EXPECT_EQ(PairsAndStorage(*made), PairsAndStorage(expected));
        // The full event's list already had room for two entries before the read. Room carried
        // over from it would differ from that of the list in the new event.
        EXPECT_EQ(made->x_repeat_exceptions.Capacity(), read.x_repeat_exceptions.Capacity());
        EXPECT_EQ(made->time_text, read.time_text);
    }
}

// The rule of a whole text read byte by byte: blanks, then a name up to its '=', an opening
// quote, and the value up to a quote that no backslash protects (a backslash takes the byte
// after it); the reference the reader's own search must agree with.
bool WholeByTheRule(const std::string& s) {
    size_t at = 0;
    for (;;) {
        while (at < s.size() && s[at] == ' ')
            ++at;
        // Ending between pairs is the one way to be whole, which makes the empty text and a text
        // of blanks whole too.
        if (at >= s.size()) return true;
        const size_t name = at;
        // The name runs up to the next '=' whatever lies between, blanks and quotes included.
        while (at < s.size() && s[at] != '=')
            ++at;
        // The length is tested before the byte after the '=' is looked at. Blanks were skipped
        // above, so at == name means that the '=' came with no name in front.
        if (at >= s.size() || at == name || at + 1 >= s.size() || s[at + 1] != '"') return false;
        at += 2;
        // A backslash moves two bytes on, so for a text ending in one, at becomes s.size() + 1.
        // The test after the loop must therefore be >= and not ==.
        while (at < s.size() && s[at] != '"')
            at += s[at] == '\\' ? 2 : 1;
        if (at >= s.size()) return false;
        ++at;
    }
}

TEST(EventText, WholeTextsAndDamagedOnes) {
    const struct {
        const char* text;
        bool whole;
    } cases[] = {
        {"", true},
        {"  ", true},
        {" x_name=\"a\" x_duration=\"5\" ", true},
        {"x_name=\"a\"x_duration=\"5\"", true},
        {" x_name=\"a", false},                  // cut inside the value
        {" x_name=", false},                     // cut after the '='
        {" x_name", false},                      // no '='
        {" =\"a\"", false},                      // no name
        {" x_name=a\"", false},                  // no opening quote
        {" x_name=\"a\\\"\"", true},             // an escaped quote inside
        {" x_name=\"a\\\"", false},              // the closing quote escaped
        {" x_name=\"a\\\\\"", true},             // an escaped backslash before the close
        {" x_name=\"a\\\\\\\"", false},          // three backslashes escape the quote
        {" x_name=\"a\\\\\\\\\" b=\"1\"", true}, // four do not
        {" x_name=\"a\\", false},                // ends inside an escape
        {" x_name=\"\\\"\" b=\"\\\"", false},    // the second value left open
    };
    // The reference is held to the same table as the reader, so that the exhaustive comparison
    // below rests on a rule that has itself been checked.
    for (const auto& c : cases) {
        EXPECT_EQ(CalendarEventTextIsWhole(c.text), c.whole) << c.text;
        EXPECT_EQ(WholeByTheRule(c.text), c.whole) << c.text;
    }
    // Every text of up to seven bytes over the bytes that matter.
    const char bytes[] = {'a', '=', '"', '\\', ' '};
    std::string text;
    int checked = 0;
    for (int length = 0; length <= 7; ++length) {
        // A counter in base five with one digit for each byte of the text, each digit an index
        // into bytes. Length 0 has no digits and gives the empty text once.
        std::vector<int> digit(static_cast<size_t>(length), 0);
        for (;;) {
            text.assign(static_cast<size_t>(length), ' ');
            for (int i = 0; i < length; ++i)
                text[static_cast<size_t>(i)] = bytes[digit[static_cast<size_t>(i)]];
            ASSERT_EQ(CalendarEventTextIsWhole(AnsiString(text)), WholeByTheRule(text)) << text;
            ++checked;
            int i = 0;
            // Adds one with carry, lowest digit first: {4,1} becomes {0,2} and stops at i = 1.
            // From {4,4} the carry runs off the end, i reaches length, and this length is done.
            while (i < length && ++digit[static_cast<size_t>(i)] == 5)
                digit[static_cast<size_t>(i++)] = 0;
            if (i == length) break;
        }
    }
    // Guards the enumeration itself: a loop that ended early would otherwise pass unnoticed.
    EXPECT_EQ(checked, 97656); // 5^0 + ... + 5^7
}

// The longest of the three lists sets the length, whichever it is and wherever it stands in the
// text. An empty entry takes no place and a last number needs no comma, so "1,,2" counts two.
TEST(EventText, ExceptionListsArePaddedToOneLength) {
    const struct {
        const char* text;
        int count;
    } cases[] = {
        {" x_repeat_exceptions=\"1,2,3,\" x_repeat_exceptions_time=\"5,\"", 3},
        {" x_repeat_exceptions_time=\"5,\" x_repeat_exceptions=\"1,2,3,\"", 3},
        {" x_repeat_exceptions_duration=\"1,2,3,4,\"", 4},
        {" x_repeat_exceptions=\"1,,2\"", 2},
    };
    for (const auto& c : cases) {
        CalendarEvent ev;
        CalendarEventParse(c.text, ev);
        EXPECT_EQ(ev.x_repeat_exceptions.Count(), c.count) << c.text;
        EXPECT_EQ(ev.x_repeat_exceptions_time.Count(), c.count) << c.text;
        EXPECT_EQ(ev.x_repeat_exceptions_duration.Count(), c.count) << c.text;
        // Each list, and each derived list of the exception dates, takes the room of its
        // entries and no more: a calendar keeps them for every event it holds.
        CalendarEventCalculate(ev);
        EXPECT_EQ(ev.x_repeat_exceptions.Capacity(), c.count) << c.text;
        EXPECT_EQ(ev.x_repeat_exceptions_time.Capacity(), c.count) << c.text;
        EXPECT_EQ(ev.x_repeat_exceptions_duration.Capacity(), c.count) << c.text;
        EXPECT_EQ(ev.exception_dates.Capacity(), c.count) << c.text;
        EXPECT_EQ(ev.exception_tms.Capacity(), c.count) << c.text;
    }
    CalendarEvent ev;
    // The padding is zeros at the end: the times become 5, 0, 0 and the dates stay 1, 2, 3, so
    // entries keep their partners by index.
    CalendarEventParse(" x_repeat_exceptions=\"1,2,3,\" x_repeat_exceptions_time=\"5,\"", ev);
    EXPECT_EQ(ev.x_repeat_exceptions_time.Item(0), 5);
    EXPECT_EQ(ev.x_repeat_exceptions_time.Item(2), 0);
    EXPECT_EQ(ev.x_repeat_exceptions.Item(2), 3);
}

TEST(EventText, IntegerArraysAndLists) {
    const struct {
        const char* text;
        int32_t values[7];
    } arrays[] = {
        {"0,0,2,0,0,0,0,", {0, 0, 2, 0, 0, 0, 0}},
        {"1,2,3,4,5,6,7,8,9,", {1, 2, 3, 4, 5, 6, 7}},
        {" -5x,+3,abc,", {-5, 3, 0, 0, 0, 0, 0}},
        {",,4,,5", {4, 5, 0, 0, 0, 0, 0}},
        {"", {0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : arrays) {
        // Filled with nines so that places the text does not reach must be cleared: the empty text
        // has to leave seven zeros. Entries beyond the seventh are dropped.
        int32_t values[7] = {9, 9, 9, 9, 9, 9, 9};
        // List entries are read more leniently than single numbers: "-5x" gives -5, whereas
        // x_event_start="12abc" gives 0. An entry without digits such as "abc" becomes 0 and keeps
        // its place, but an empty one is skipped, so ",,4,,5" starts 4, 5.
        ParseIntArray(values, 7, c.text);
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(values[i], c.values[i]) << c.text << " " << i;
    }
    const int32_t one[7] = {0, 0, 0, 0, 0, 0, 9};
    const int32_t none[7] = {};
    EXPECT_EQ(EncodeIntArray(one, 7), "0,0,0,0,0,0,9,");
    EXPECT_EQ(EncodeIntArray(none, 7), "");
    AList<long> times;
    ParseDynamicArray(times, "1102204800,-1,x,");
    ASSERT_EQ(times.Count(), 3);
    EXPECT_EQ(times.Item(0), 1102204800);
    EXPECT_EQ(times.Item(1), -1);
    EXPECT_EQ(times.Item(2), 0);
    EXPECT_EQ(EncodeDynamicArray(times), "1102204800,-1,0,");
    // Blanks before a number, signs, digits past eleven ignored, the number cut at a blank.
    ParseDynamicArray(times, " 7, +8,-0,12345678901234, 5 6");
    // The three entries of the previous read are replaced, not added to. The fourth number keeps
    // its first twelve digits, 123456789012, a value that needs a long of more than 32 bits.
    ASSERT_EQ(times.Count(), 5);
    const long read[] = {7, 8, 0, 123456789012L, 5};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(times.Item(i), read[i]) << i;
    AList<int> extremes;
    // The smallest int is written as a subtraction because 2147483648 is not an int literal. It
    // has no positive counterpart in int, so an encoder that simply negated it would overflow.
    extremes.Add(-2147483647 - 1);
    extremes.Add(2147483647);
    EXPECT_EQ(EncodeDynamicArray(extremes), "-2147483648,2147483647,");
    AList<int> empty;
    EXPECT_EQ(EncodeDynamicArray(empty), "");
    // Zero and false become the empty value, which writes no pair; a missing key reads back as
    // zero, so nothing is lost.
    EXPECT_EQ(IntToPairValue(0), "");
    EXPECT_EQ(IntToPairValue(-12), "-12");
    EXPECT_EQ(BoolToPairValue(true), "1");
    EXPECT_EQ(BoolToPairValue(false), "");
}

// Unlike the parse, this step does not reset the event. A key that is missing leaves its field
// alone, while one present with an empty value sets it: the mask entry goes from 1 to 0.
TEST(EventText, FromPairsKeepsFieldsOfMissingKeys) {
    CalendarEvent ev;
    ev.x_duration = 60;
    ev.x_name = "kept";
    ev.x_alternative_day_mask[1] = 1;
    ev.pairs.Set(AnsiString("x_event_start"), AnsiString("500"));
    ev.pairs.Set(AnsiString("x_alternative_day_mask"), AnsiString(""));
    CalendarEventFromPairs(ev);
    EXPECT_EQ(ev.x_event_start, 500);
    EXPECT_EQ(ev.x_duration, 60);
    EXPECT_EQ(ev.x_name, "kept");
    EXPECT_EQ(ev.x_alternative_day_mask[1], 0);
}

// Looks through every line the ring holds, so callers start a fresh ring first; a line from an
// earlier case would otherwise satisfy the check.
bool logged(const std::string& part) {
    for (const std::string& line : LogRingLines())
        if (line.find(part) != std::string::npos) return true;
    return false;
}

TEST(EventText, LongTextsShortenFreeTextAndKeepEveryTypedPair) {
    // The limit applies to the encoded text: these 20000 bytes take 40000 once each quote has its
    // backslash.
    const std::string quotes(20000, '"'); // each byte two when encoded
    std::string utf8;
    // Stops at 40002 bytes, 13334 whole characters, so the title itself never ends inside one.
    while (utf8.size() < 40000)
        utf8 += "\xE2\x82\xAC"; // the euro sign, three bytes
    const struct {
        const char* name;
        std::string title;
        std::string note; // the free-text pair "p_share_details"
    } cases[] = {
        {"long title", std::string(40000, 't'), "short note"},
        {"long note", "Title", std::string(40000, 'n')},
        {"both long", std::string(30000, 't'), std::string(30000, 'n')},
        {"title of escapes", quotes, ""},
        {"title of three-byte characters", utf8, ""},
    };
    for (const auto& c : cases) {
        msg_ring_init(50); // a fresh ring for each case
        CalendarEvent ev = full_event();
        ev.x_name = c.title.c_str();
        if (!c.note.empty()) ev.pairs.Set("p_share_details", c.note.c_str());
        const AnsiString text = CalendarEventToText(ev, true);
        EXPECT_LE(text.Length(), kEventTextLimit) << c.name;
        // A lower bound as well, so that a value is cut about as far as needed and not thrown away
        // whole.
        EXPECT_GT(text.Length(), kEventTextLimit - 200) << c.name;
        EXPECT_TRUE(logged("value of x_name shortened") ||
                    logged("value of p_share_details shortened"))
            << c.name;

        CalendarEvent back;
        CalendarEventParse(text, back);
        // The title is taken from the text just read, as its shortened length is not fixed here;
        // every other typed field must still equal the full event's.
        CalendarEvent expected = full_event();
        expected.x_name = back.x_name;
        expect_typed_equal(back, expected, true);
        for (const char* key : {"x_color", "p_share_with", "z_local_note", "sh_delay_notify_until"})
            EXPECT_EQ(back.pairs.Get(key), ev.pairs.Get(key)) << c.name << " " << key;
        // What is left of a shortened value is a start of it, cut between whole characters.
        const std::string title = back.x_name.str();
        EXPECT_EQ(c.title.compare(0, title.size(), title), 0) << c.name;
        EXPECT_EQ(title.size() % (c.title[0] == '\xE2' ? 3 : 1), 0u) << c.name;
        const std::string note = back.pairs.Get("p_share_details").str();
        EXPECT_EQ(c.note.compare(0, note.size(), note), 0) << c.name;
        // A short value is left untouched when the other one is what makes the text too long:
        // "short note" survives the 40000-byte title.
        if (c.note.size() < 100) {
            EXPECT_EQ(note, c.note) << c.name;
        }
        if (c.title.size() < 100) {
            EXPECT_EQ(title, c.title) << c.name;
        }
    }
    // Typed fields alone beyond the limit are written whole, and read back whole.
    CalendarEvent many;
    // Each exception takes 11 bytes for the date, 6 for the time and 5 for the duration, so the
    // lists alone come to 33000 bytes, with just a four-letter title as free text. The last date,
    // 1229513600, still fits in 32 bits.
    for (int i = 0; i < 1500; ++i) {
        many.x_repeat_exceptions.Add(1100000000 + i * 86400);
        many.x_repeat_exceptions_time.Add(34201);
        many.x_repeat_exceptions_duration.Add(1800);
    }
    many.x_name = "Many";
    msg_ring_init(50);
    const AnsiString text = CalendarEventToText(many, true);
    EXPECT_GT(text.Length(), kEventTextLimit);
    EXPECT_TRUE(logged("kept whole"));
    CalendarEvent back;
    CalendarEventParse(text, back);
    EXPECT_EQ(back.x_repeat_exceptions.Count(), 1500);
    // Looks at the last entry of the list, where a cut would show first.
    EXPECT_EQ(back.x_repeat_exceptions_duration.Item(1499), 1800);
}

} // namespace
