// For tests of reading event texts: the event and its pairs as reading the text pair by pair
// gives them, built from the pair list's own reader and the typed fields' rules (eventtext.h),
// to compare a faster reader with, the pairs in walking order with their storage's bytes, and
// the comparison of two events' typed fields.
#pragma once

#include "calendar/model/event.h"
#include "calendar/model/eventtext.h"
#include "platform/vcl/sysutils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

// The event as reading its text pair by pair gives it: the pairs read into a list of their
// own, the server's "i_" pairs dropped there, the list moved into the event, and each typed
// field read from its pair (a missing one stays as the reset left it).
inline CalendarEvent ReadPairByPair(const AnsiString& text) {
    CalendarEvent ev;
    APairs read;
    read.FromText(text);
    std::vector<std::string> dropped;
    APair pair;
    for (bool more = read.PairStart(pair); more; more = read.PairNext(pair))
        if (pair.name.str().rfind("i_", 0) == 0) dropped.push_back(pair.name.str());
    for (const std::string& name : dropped)
        read.Set(name.c_str(), nullptr);
    ev.pairs = std::move(read);
    const APairs& p = ev.pairs;
    const auto number = [&p](const char* key) { return StrToIntDef(p.Get(key), 0); };
    ev.id.id = number("id");
    ev.id.user = p.Get("z_user");
    ev.z_save_on_server_failed = number("z_save_on_server_failed") != 0;
    ev.x_name = p.Get("x_name");
    ev.p_change = number("p_change");
    ev.x_event_start = number("x_event_start");
    ev.x_repeat_type = number("x_repeat_type");
    ev.x_repeat_interval = number("x_repeat_interval");
    ev.x_event_last_repeat_at = number("x_event_last_repeat_at");
    ev.x_repeat_day_type = number("x_repeat_day_type");
    ev.x_repeat_day_num = number("x_repeat_day_num");
    ev.x_repeat_on_month = number("x_repeat_on_month");
    ev.x_repeat_every_month = number("x_repeat_every_month");
    ev.x_duration = number("x_duration");
    ev.x_event_type = number("x_event_type");
    ParseIntArray(ev.x_alternative_day_mask, 7, p.Get("x_alternative_day_mask"));
    ParseIntArray(ev.x_alternative_day_time, 7, p.Get("x_alternative_day_time"));
    ParseIntArray(ev.x_alternative_day_duration, 7, p.Get("x_alternative_day_duration"));
    ParseDynamicArray(ev.x_repeat_exceptions, p.Get("x_repeat_exceptions"));
    ParseDynamicArray(ev.x_repeat_exceptions_time, p.Get("x_repeat_exceptions_time"));
    ParseDynamicArray(ev.x_repeat_exceptions_duration, p.Get("x_repeat_exceptions_duration"));
    CalendarEventCheckExceptionsLength(ev);
    return ev;
}

// The pairs in walking order and their storage's bytes.
inline std::string PairsAndStorage(CalendarEvent& ev) {
    std::string out;
    APair pair;
    for (bool more = ev.pairs.PairStart(pair); more; more = ev.pairs.PairNext(pair))
        out += pair.name.str() + "=" + pair.value.str() + "\n";
    const APairs::Storage bytes = ev.pairs.StorageBytes();
    out += std::string(static_cast<const char*>(bytes.entries), bytes.entries_bytes);
    return out + std::string(bytes.text, bytes.text_bytes);
}

// `count` texts of up to 39 pairs each, from `seed`: typed fields, lists, owner and number,
// the server's pairs, other pairs, names read twice, escapes and empty values; every tenth text
// cut short anywhere.
inline std::vector<std::string> RandomEventTexts(int count, unsigned seed) {
    std::srand(seed);
    const char* names[] = {"x_name",
                           "x_event_start",
                           "x_duration",
                           "p_change",
                           "z_user",
                           "x_repeat_exceptions",
                           "x_repeat_exceptions_duration",
                           "x_alternative_day_time",
                           "i_seen",
                           "x_color",
                           "sh_done_at",
                           "id"};
    const char* values[] = {"1", "-20", "x \\\" y", "3,0,-4,", "", "99999999999", "a\\\\b"};
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) {
        std::string text;
        for (int n = std::rand() % 40; n > 0; --n)
            text +=
                std::string(" ") + names[std::rand() % 12] + "=\"" + values[std::rand() % 7] + "\"";
        if (i % 10 == 0 && !text.empty())
            text.resize(static_cast<size_t>(std::rand()) % text.size());
        texts.push_back(text);
    }
    return texts;
}

// The typed fields of two events, the owner and the failed-save flag with `owner`.
inline void expect_typed_equal(const CalendarEvent& a, const CalendarEvent& b, bool owner) {
    EXPECT_EQ(a.x_name, b.x_name);
    EXPECT_EQ(a.p_change, b.p_change);
    EXPECT_EQ(a.x_event_start, b.x_event_start);
    EXPECT_EQ(a.x_repeat_type, b.x_repeat_type);
    EXPECT_EQ(a.x_repeat_interval, b.x_repeat_interval);
    EXPECT_EQ(a.x_event_type, b.x_event_type);
    EXPECT_EQ(a.x_event_last_repeat_at, b.x_event_last_repeat_at);
    EXPECT_EQ(a.x_repeat_day_type, b.x_repeat_day_type);
    EXPECT_EQ(a.x_repeat_day_num, b.x_repeat_day_num);
    EXPECT_EQ(a.x_repeat_on_month, b.x_repeat_on_month);
    EXPECT_EQ(a.x_repeat_every_month, b.x_repeat_every_month);
    EXPECT_EQ(a.x_duration, b.x_duration);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(a.x_alternative_day_mask[i], b.x_alternative_day_mask[i]) << i;
        EXPECT_EQ(a.x_alternative_day_time[i], b.x_alternative_day_time[i]) << i;
        EXPECT_EQ(a.x_alternative_day_duration[i], b.x_alternative_day_duration[i]) << i;
    }
    ASSERT_EQ(a.x_repeat_exceptions.Count(), b.x_repeat_exceptions.Count());
    for (int i = 0; i < a.x_repeat_exceptions.Count(); ++i) {
        EXPECT_EQ(a.x_repeat_exceptions.Item(i), b.x_repeat_exceptions.Item(i));
        EXPECT_EQ(a.x_repeat_exceptions_time.Item(i), b.x_repeat_exceptions_time.Item(i));
        EXPECT_EQ(a.x_repeat_exceptions_duration.Item(i), b.x_repeat_exceptions_duration.Item(i));
    }
    if (owner) {
        EXPECT_EQ(a.id.user, b.id.user);
        EXPECT_EQ(a.z_save_on_server_failed, b.z_save_on_server_failed);
    }
}
