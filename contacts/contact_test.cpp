// The contact record: flags and negated rights read and stored, equality, and the list
// lookups and additions over the program-wide list.
#include "contacts/contact.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Checks contact records on their own first, then lookups over the program-wide list. Make turns
// literal pairs into a contact through PairSet, so a test can store any text under a key,
// including values the flag setters would not write. The record tests use only local contacts,
// while the list tests share Contacts and therefore run in a fixture that empties it.
Contact Make(const char* nickname, std::initializer_list<std::pair<const char*, const char*>> kv) {
    Contact c;
    c.nickname = nickname;
    for (const auto& [k, v] : kv)
        c.PairSet(k, v);
    return c;
}

class ContactList : public testing::Test {
  protected:
    // Contacts outlives each test, so entries left behind would be found by the next test's
    // lookups. TearDown also runs when an ASSERT has ended the test early.
    void TearDown() override { ContactsFree(); }
};

TEST(ContactFlags, AFlagReadsTrueOnlyForExactlyOne) {
    struct Case {
        const char* stored;
        bool reads;
    };
    // The near misses "1 ", " 1" and "11" show that the whole text is compared, with no trimming,
    // prefix match or conversion to a number.
    const Case cases[] = {{"1", true},   {"", false},    {"0", false},
                          {"2", false},  {"yes", false}, {"1 ", false},
                          {" 1", false}, {"11", false},  {"true", false}};
    for (const Case& c : cases) {
        // The same text goes under a plain and a negated key, so "yes" must read as false for the
        // first right and as true for the second.
        Contact contact = Make(
            "n", {{"can_view_my_calendar", c.stored}, {"can_not_view_their_calendar", c.stored}});
        SCOPED_TRACE(std::string("stored \"") + c.stored + "\"");
        EXPECT_EQ(c.reads, contact.GetFlag("can_view_my_calendar"));
        EXPECT_EQ(c.reads, contact.GetCanViewMyCalendar());
        EXPECT_EQ(!c.reads, contact.GetCanViewTheirCalendar());
    }
}

TEST(ContactFlags, NoRightsKeysReadAsTheDefaults) {
    const Contact c = Make("n", {{"email", "a@b.example"}});
    EXPECT_FALSE(c.GetCanViewMyCalendar());
    EXPECT_FALSE(c.GetCanEditMyCalendar());
    EXPECT_TRUE(c.GetCanViewTheirCalendar());
    EXPECT_TRUE(c.GetCanEditTheirCalendar());
    EXPECT_TRUE(c.GetShowTheirCalendar());
}

TEST(ContactFlags, EachSetterStoresItsKeyPlainOrNegated) {
    struct Case {
        const char* key;
        // A std::function holding a member function pointer takes the object as its first
        // argument, hence c.set(contact, value) below.
        std::function<void(Contact&, bool)> set;
        std::function<bool(const Contact&)> get;
        bool negated;
    };
    const Case cases[] = {
        {"can_view_my_calendar", &Contact::SetCanViewMyCalendar, &Contact::GetCanViewMyCalendar,
         false},
        {"can_edit_my_calendar", &Contact::SetCanEditMyCalendar, &Contact::GetCanEditMyCalendar,
         false},
        {"can_not_view_their_calendar", &Contact::SetCanViewTheirCalendar,
         &Contact::GetCanViewTheirCalendar, true},
        {"can_not_edit_their_calendar", &Contact::SetCanEditTheirCalendar,
         &Contact::GetCanEditTheirCalendar, true},
    };
    for (const Case& c : cases)
        for (bool value : {true, false}) {
            SCOPED_TRACE(std::string(c.key) + (value ? " true" : " false"));
            Contact contact;
            c.set(contact, value);
            // The two differ exactly when "1" must be stored. For a negated key, true gives true
            // != true, so the empty text is expected, and false gives "1".
            const bool stored_one = value != c.negated;
            EXPECT_EQ(stored_one ? "1" : "", contact.PairGet(c.key));
            EXPECT_EQ(value, c.get(contact));
            // Only the own key is touched.
            int valued = 0;
            // Only pairs with a value are counted, so a key stored with the empty text counts as
            // 0, the same as no key at all.
            APair pair;
            for (bool more = contact.pairs.PairStart(pair); more;
                 more = contact.pairs.PairNext(pair))
                if (!pair.value.IsEmpty()) ++valued;
            EXPECT_EQ(stored_one ? 1 : 0, valued);
        }
}

TEST(ContactFlags, ShowTheirCalendarIsTheNegatedStoredKey) {
    EXPECT_FALSE(
        Make("n", {{"calendar_not_show_their_shared_events", "1"}}).GetShowTheirCalendar());
    // A value other than "1" does not set the negated flag, so the calendar stays shown.
    EXPECT_TRUE(Make("n", {{"calendar_not_show_their_shared_events", "x"}}).GetShowTheirCalendar());
}

TEST(ContactRecord, EqualityAndTextAndClear) {
    const Contact a = Make("Ann", {{"email", "ann@x.example"}, {"full_name", "Ann Lee"}});
    // The same pairs as in a, set in the other order: equality must not depend on the order of
    // insertion.
    Contact b = Make("Ann", {{"full_name", "Ann Lee"}, {"email", "ann@x.example"}});
    EXPECT_TRUE(a == b);
    b.PairSet("u_color", "");
    EXPECT_TRUE(a == b) << "an empty value reads as absent";
    b.nickname = "ann";
    EXPECT_TRUE(a != b) << "nicknames compare by case";
    const Contact c = Make("Ann", {{"email", "ann@x.example"}, {"full_name", "Ann Le"}});
    EXPECT_TRUE(a != c);
    // The empty "u_color" must leave no trace in the text, not even its name.
    const Contact t = Make("Bo", {{"email", "b@x"}, {"u_color", ""}});
    EXPECT_EQ("Bo-email=b@x", t.ToText());
    Contact d = a;
    d.Clear();
    EXPECT_EQ("", d.nickname);
    EXPECT_EQ("", d.GetEmail());
    EXPECT_EQ("Ann", a.nickname) << "a copy is independent";
}

TEST_F(ContactList, LookupsByAddressIndexAndColour) {
    Contacts.Add(Make("a", {{"email", "Ann@X.example"}, {"u_color", "255"}}));
    Contacts.Add(Make("b", {{"email", "ann@x.example"}, {"u_color", "9"}}));
    // Without an "email" this contact is the one the empty query finds. Its colour "blue" is not a
    // number and reads as 0.
    Contacts.Add(Make("nomail", {{"full_name", "No Mail"}, {"u_color", "blue"}}));
    Contacts.Add(Make("c", {{"email", "cy@y.example"}, {"u_color", "blue"}}));
    struct Case {
        const char* query;
        const char* nickname; // null: none found
        int colour;
    };
    const Case cases[] = {
        {"ann@x.example", "a", 255}, {"ANN@x.EXAMPLE", "a", 255},   {"cy@y.example", "c", 0},
        {"", "nomail", 0},           {"zed@z.example", nullptr, 0}, {"ann@x.exampl", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const Contact* found = ContactFind(c.query);
        if (!c.nickname)
            EXPECT_EQ(nullptr, found);
        else {
            // ASSERT rather than EXPECT, because the next line dereferences the pointer.
            ASSERT_NE(nullptr, found);
            EXPECT_EQ(c.nickname, found->nickname);
        }
        EXPECT_EQ(c.colour, ContactColor(c.query));
    }
    const Contact* user = ContactFindUser("Cy Young <CY@y.example>");
    ASSERT_NE(nullptr, user);
    EXPECT_EQ("c", user->nickname);
    // Comparing addresses shows that the list's own element is returned, not a copy.
    EXPECT_EQ(&Contacts.Item(0), IntToContact(0));
    EXPECT_EQ(&Contacts.Item(3), IntToContact(3));
    // With four contacts, 4 is the first index past the end.
    EXPECT_EQ(nullptr, IntToContact(4));
    EXPECT_EQ(nullptr, IntToContact(-1));
}

TEST_F(ContactList, TheEmptyAddressFindsNothingWhenEveryContactHasOne) {
    Contacts.Add(Make("a", {{"email", "a@x"}}));
    // Unlike in the test above, no contact lacks an address here, so the empty query has nothing
    // to match.
    EXPECT_EQ(nullptr, ContactFind(""));
    ContactsFree();
    EXPECT_EQ(0, Contacts.Count());
    // Index 0 is not below a count of 0, so even the first index gives null once the list is
    // empty.
    EXPECT_EQ(nullptr, IntToContact(0));
}

} // namespace
