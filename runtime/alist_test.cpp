// Tests of AList: capacity growth, stale slots above the count, the two removals, copies,
// and the index check.
#include "runtime/alist.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>

#include "platform/vcl/ansistring.h"

namespace {

AList<AnsiString> Of(std::initializer_list<const char*> items) {
    AList<AnsiString> list;
    for (const char* item : items)
        list.Add(item);
    return list;
}

std::string Joined(const AList<AnsiString>& list) {
    std::string out;
    for (int i = 0; i < list.Count(); ++i)
        out += std::string(i ? "," : "") + list.Get(i).c_str();
    return out;
}

void ExpectOutOfBounds(const std::function<void()>& action) {
    try {
        action();
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "Array index out of bounds");
        EXPECT_EQ(e.ClassName(), "Exception");
    }
}

} // namespace

TEST(AList, CapacityGrowsToTwiceTheCountPlusTen) {
    AList<int> list;
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 0);
    list.Add(1);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Capacity(), 12);
    for (int i = 2; i <= 12; ++i)
        list.Add(i);
    EXPECT_EQ(list.Capacity(), 12);
    list.Add(13);
    EXPECT_EQ(list.Capacity(), 36);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(list.Get(i), i + 1);
    list.SetCount(0);
    EXPECT_EQ(list.Capacity(), 0);
    EXPECT_EQ(list.Count(), 0);
}

TEST(AList, LoweredCountKeepsTheSlotsAboveIt) {
    AList<AnsiString> list;
    list.SetCount(5);
    EXPECT_EQ(list.Capacity(), 20);
    for (int i = 0; i < 5; ++i)
        list.Item(i) = AnsiString(i * 10);
    list.SetCount(3);
    EXPECT_EQ(list.Capacity(), 20);
    EXPECT_EQ(list.Count(), 3);
    list.SetCount(5);
    EXPECT_EQ(list.Get(3), "30");
    EXPECT_EQ(list.Get(4), "40");
}

TEST(AList, NewPlainSlotsAreZero) {
    AList<int> list;
    list.SetCount(7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(list.Get(i), 0);
}

TEST(AList, IndexCheckAgainstTheCount) {
    AList<AnsiString> list = Of({"a", "b", "c"});
    ExpectOutOfBounds([&] { list.Item(-1); });
    ExpectOutOfBounds([&] { list.Item(3); });
    ExpectOutOfBounds([&] { list.Get(3); });
    ExpectOutOfBounds([&] { list.Delete(3); });
    ExpectOutOfBounds([&] { list.DeleteFast(-1); });
    EXPECT_EQ(list.Item(2), "c");
    EXPECT_EQ(Joined(list), "a,b,c");
}

TEST(AList, DeleteKeepsOrderDeleteFastMovesTheLast) {
    AList<AnsiString> ordered = Of({"a", "b", "c"});
    ordered.Delete(0);
    EXPECT_EQ(Joined(ordered), "b,c");
    EXPECT_EQ(ordered.Capacity(), 12);
    ordered.SetCount(3);
    EXPECT_EQ(ordered.Get(2), "c") << "the old last slot keeps a copy of the last element";

    AList<AnsiString> fast = Of({"a", "b", "c"});
    fast.DeleteFast(0);
    EXPECT_EQ(Joined(fast), "c,b");
}

TEST(AList, UniqueAndRemoveCompareBytes) {
    AList<AnsiString> list = Of({"a", "b"});
    EXPECT_EQ(list.AddUnique("a"), 0);
    EXPECT_EQ(Joined(list), "a,b");
    EXPECT_EQ(list.AddUnique("A"), 1);
    EXPECT_EQ(Joined(list), "a,b,A");
    EXPECT_TRUE(list.Contains("A"));
    EXPECT_FALSE(list.Contains("B"));

    AList<AnsiString> twice = Of({"b", "a", "b"});
    twice.Remove("b");
    EXPECT_EQ(Joined(twice), "a,b");
    twice.Remove("zz");
    EXPECT_EQ(Joined(twice), "a,b");
}

TEST(AList, InsertMovesLaterElementsUp) {
    AList<AnsiString> empty;
    empty.Insert(0, "x");
    EXPECT_EQ(Joined(empty), "x");
    AList<AnsiString> two = Of({"a", "b"});
    two.Insert(2, "x");
    EXPECT_EQ(Joined(two), "a,b,x");
    two.Insert(0, "y");
    EXPECT_EQ(Joined(two), "y,a,b,x");
    ExpectOutOfBounds([&] { two.Insert(5, "z"); });
    ExpectOutOfBounds([&] { two.Insert(-1, "z"); });
    EXPECT_EQ(Joined(two), "y,a,b,x");
}

TEST(AList, AddingAnElementOfTheSameListWhileItGrows) {
    AList<AnsiString> list;
    for (int i = 0; i < 12; ++i)
        list.Add(AnsiString(i));
    list.Add(list.Item(0));
    EXPECT_EQ(list.Capacity(), 36);
    EXPECT_EQ(list.Get(12), "0");
}

TEST(AList, CopyIsIndependentAndKeepsTheCapacity) {
    AList<AnsiString> source = Of({"a", "b", "c"});
    source.SetCount(2);
    AList<AnsiString> copy(source);
    EXPECT_EQ(copy.Capacity(), source.Capacity());
    EXPECT_EQ(copy.Count(), 2);
    copy.Item(0) = "changed";
    EXPECT_EQ(source.Get(0), "a");
    copy.SetCount(3);
    EXPECT_EQ(copy.Get(2), "c") << "every capacity slot is copied";

    AList<AnsiString> assigned;
    assigned.Add("old");
    assigned = source;
    EXPECT_EQ(Joined(assigned), "a,b");
    assigned = assigned;
    EXPECT_EQ(Joined(assigned), "a,b");
    assigned.Clear();
    EXPECT_EQ(assigned.Capacity(), 0);
    EXPECT_EQ(Joined(source), "a,b");
}

namespace {

// An element that counts the elements alive, and holds a text that a moved-from one gives up.
struct Counted {
    static int alive;
    std::string text;
    Counted() { ++alive; }
    Counted(const Counted& other) : text(other.text) { ++alive; }
    Counted(Counted&& other) noexcept : text(std::move(other.text)) { ++alive; }
    Counted& operator=(const Counted&) = default;
    Counted& operator=(Counted&&) = default;
    ~Counted() { --alive; }
};
int Counted::alive = 0;

} // namespace

// However a list grows, shrinks, is copied or released, every element made is ended once, the
// elements keep their values across growth, and slots first reached after a growth are new.
TEST(AList, EveryElementMadeIsEndedOnceAndKeepsItsValueAcrossGrowth) {
    {
        AList<Counted> list;
        for (int i = 0; i < 100; ++i) {
            list.SetCount(i + 1);
            list.Item(i).text = std::to_string(i);
        }
        EXPECT_EQ(list.Capacity(), 2 * 85 + 10);
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(list.Item(i).text, std::to_string(i));
        list.SetCount(50);
        list.SetCount(300); // grows past slots that were never reached
        EXPECT_EQ(list.Item(99).text, "99");
        for (int i = 100; i < 300; ++i)
            ASSERT_EQ(list.Item(i).text, "") << i;
        AList<Counted> copy(list);
        copy.SetCount(5);
        AList<Counted> assigned;
        assigned.SetCount(3);
        assigned = copy;
        EXPECT_EQ(assigned.Capacity(), list.Capacity());
        assigned.SetCount(300);
        EXPECT_EQ(assigned.Item(299).text, "");
        EXPECT_EQ(assigned.Item(42).text, "42");
        list.Insert(0, Counted());
        list.Delete(0);
        list.DeleteFast(0);
        list.Clear();
        EXPECT_EQ(list.Count(), 0);
        list.SetCount(2);
        EXPECT_EQ(list.Item(1).text, "");
    }
    EXPECT_EQ(Counted::alive, 0);
}

namespace {

// An element that counts how it was made: empty, copied, or assigned over.
struct Made {
    static int empty, copied, assigned;
    std::string text;
    Made() { ++empty; }
    explicit Made(std::string value) : text(std::move(value)) {}
    Made(const Made& other) : text(other.text) { ++copied; }
    Made& operator=(const Made& other) {
        text = other.text;
        ++assigned;
        return *this;
    }
    static void Reset() { empty = copied = assigned = 0; }
};
int Made::empty = 0;
int Made::copied = 0;
int Made::assigned = 0;

} // namespace

// Reserve takes exactly the room asked for and makes nothing; AddCopy makes each new element
// once from its value, assigns a slot kept above the count, grows as SetCount does, and copies
// an element of the same list safely while it grows.
TEST(AList, ReserveAndAddCopyMakeEachElementOnce) {
    AList<Made> list;
    list.Reserve(3);
    EXPECT_EQ(list.Capacity(), 3);
    EXPECT_EQ(list.Count(), 0);
    list.Reserve(2);
    EXPECT_EQ(list.Capacity(), 3);

    const Made a("a"), b("b"), c("c");
    Made::Reset();
    EXPECT_EQ(list.AddCopy(a).text, "a");
    list.AddCopy(b);
    list.AddCopy(c);
    EXPECT_EQ(list.Capacity(), 3) << "filling the reserved room does not grow it";
    EXPECT_EQ(Made::copied, 3);
    EXPECT_EQ(Made::empty, 0);
    EXPECT_EQ(Made::assigned, 0);

    Made::Reset();
    Made& fourth = list.AddCopy(list.Item(0)); // grows past the reserved room
    EXPECT_EQ(fourth.text, "a");
    EXPECT_EQ(list.Capacity(), 2 * 4 + 10);
    EXPECT_EQ(Made::empty, 0);
    EXPECT_EQ(list.Item(1).text, "b");
    EXPECT_EQ(list.Item(2).text, "c");
    EXPECT_EQ(list.Count(), 4);

    list.SetCount(2);
    Made::Reset();
    list.AddCopy(c); // the slot above the count is kept: assigned, not made again
    EXPECT_EQ(Made::assigned, 1);
    EXPECT_EQ(Made::copied, 0);
    EXPECT_EQ(list.Item(2).text, "c");
    list.SetCount(4);
    EXPECT_EQ(list.Item(3).text, "a") << "the slots above the count keep their values";

    AList<Made> empty;
    Made::Reset();
    empty.AddCopy(a); // no room yet: grows as SetCount(1) would
    EXPECT_EQ(empty.Capacity(), 12);
    EXPECT_EQ(empty.Item(0).text, "a");
    EXPECT_EQ(Made::empty, 0);
}

// Renew ends every element made, the slots kept above the count too, and leaves exactly the
// room asked for: the same storage when the room is unchanged, so that slots first reached
// afterwards are new and not the old elements.
TEST(AList, RenewEndsEveryElementAndLeavesTheRoomAskedFor) {
    struct Case {
        const char* what;
        int room;
    };
    const Case cases[] = {
        {"the room the list has: kept", 2 * 37 + 10},
        {"a smaller room", 12},
        {"a larger room", 500},
        {"no room: released", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            AList<Counted> list;
            for (int i = 0; i < 40; ++i) {
                list.SetCount(i + 1);
                list.Item(i).text = std::to_string(i);
            }
            list.SetCount(30); // ten slots kept above the count
            ASSERT_EQ(list.Capacity(), 2 * 37 + 10);
            const Counted* storage = &list.Item(0);
            list.Renew(c.room);
            EXPECT_EQ(Counted::alive, 0);
            EXPECT_EQ(list.Count(), 0);
            EXPECT_EQ(list.Capacity(), c.room);
            if (c.room == 0) continue;
            list.SetCount(c.room);
            EXPECT_EQ(Counted::alive, c.room);
            EXPECT_EQ(list.Capacity(), c.room) << "the room asked for is all there";
            if (c.room == 2 * 37 + 10) {
                EXPECT_EQ(storage, &list.Item(0));
            }
            for (int i = 0; i < c.room; ++i)
                ASSERT_EQ(list.Item(i).text, "") << i;
        }
        EXPECT_EQ(Counted::alive, 0);
    }
}
