// Tests of method closures: calls, the "set" test, and equality of both parts.
#include "platform/vcl/closure.h"

#include <gtest/gtest.h>

#include "platform/vcl/sysutils.h"
#include "platform/vcl/tobject.h"

namespace {

// Checks that closures call the right code on the right object, compare by both parts and know
// when they are empty. The methods change count by different amounts, so the total tells which one
// ran; the plain functions work on an int passed as their context.
class TCounter : public TObject {
  public:
    void Up(TObject*) { ++count; }
    void Down(TObject*) { --count; }
    virtual void Virtual(TObject*) { count += 10; }
    int Read(TObject*) const { return count; }
    int count = 0;
};

class TDerivedCounter : public TCounter {
  public:
    void Virtual(TObject*) override { count += 100; }
};

void Plain(void* context, TObject*) {
    ++*static_cast<int*>(context);
}
void OtherPlain(void* context, TObject*) {
    --*static_cast<int*>(context);
}

} // namespace

TEST(Closure, CallsTheMethodOnItsObject) {
    TCounter a;
    TNotifyEvent up(&a, &TCounter::Up);
    up(nullptr);
    up(&a);
    EXPECT_EQ(a.count, 2);
    Closure<int(TObject*)> read = MakeClosure(&a, &TCounter::Read);
    EXPECT_EQ(read(nullptr), 2);

    TDerivedCounter d;
    // The pointer names the base's method, but a call through it is still virtual, so the derived
    // version adds 100 instead of 10.
    TNotifyEvent virtual_call(&d, &TCounter::Virtual);
    virtual_call(nullptr);
    EXPECT_EQ(d.count, 100);

    int hits = 0;
    TNotifyEvent plain(&Plain, &hits);
    plain(nullptr);
    EXPECT_EQ(hits, 1);
    EXPECT_EQ(plain.Object(), &hits);
}

TEST(Closure, EqualExactlyWhenCodeAndObjectAreEqual) {
    TCounter a, b;
    int x = 0, y = 0;
    // No two entries share both parts: some differ only in the object (Up on a and on b), others
    // only in the code (Up and Down on a). Equality may thus hold only where i == j.
    const TNotifyEvent closures[] = {
        TNotifyEvent(&a, &TCounter::Up),
        TNotifyEvent(&a, &TCounter::Down),
        TNotifyEvent(&b, &TCounter::Up),
        TNotifyEvent(&a, &TCounter::Virtual),
        TNotifyEvent(&b, &TCounter::Virtual),
        TNotifyEvent(&Plain, &x),
        TNotifyEvent(&Plain, &y),
        TNotifyEvent(&OtherPlain, &x),
        TNotifyEvent(),
    };
    const int n = sizeof closures / sizeof closures[0];
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            EXPECT_EQ(closures[i] == closures[j], i == j) << i << "," << j;
    // Built twice from the same parts, it is the same closure.
    EXPECT_EQ(TNotifyEvent(&a, &TCounter::Up), MakeClosure(&a, &TCounter::Up));
    EXPECT_EQ(TNotifyEvent(&Plain, &x), TNotifyEvent(&Plain, &x));
}

TEST(Closure, SetWhenTheCodeIsNotNull) {
    TNotifyEvent empty;
    EXPECT_FALSE(empty);
    EXPECT_TRUE(empty == nullptr);
    TCounter a;
    TNotifyEvent set(&a, &TCounter::Up);
    EXPECT_TRUE(set);
    EXPECT_FALSE(set == nullptr);
    // Assigning null replaces code and object together, which is why the result equals a default
    // closure.
    set = nullptr;
    EXPECT_FALSE(set);
    EXPECT_EQ(set, TNotifyEvent());
    EXPECT_THROW(empty(nullptr), EAccessViolation);
    // A null method leaves the closure empty even with a real object, because SetMember returns
    // before it stores anything.
    void (TCounter::*none)(TObject*) = nullptr;
    EXPECT_FALSE(TNotifyEvent(&a, none));
}
