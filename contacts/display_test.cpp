// Display texts of contacts (a table), the short label (a table), the presence fields of a
// user for each kind of presence entry (a table), and the contact menu's items: sorted
// captions with the presence text, colours and the tags that name each contact.
#include "contacts/display.h"

#include "appearance/colorschemes.h"
#include "appearance/menudraw.h"
#include "appearance/popupmenu.h"
#include "contacts/contact.h"
#include "contacts/presence.h"
#include "foundation/timebind.h"
#include "foundation/timecaption.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// An empty full name or address is not set at all, so the contact is like one that never had it.
Contact Make(const char* nickname, const char* full_name, const char* email) {
    Contact c;
    c.nickname = nickname;
    if (*full_name) c.SetFullName(full_name);
    if (*email) c.SetEmail(email);
    return c;
}

TEST(ContactTexts, EachFormNamesTheContactThisWay) {
    // The third row separates the forms: without a name, DisplayText puts the address in brackets
    // while the others give it bare. The fourth shows that only the encoded form quotes a name
    // with a comma.
    struct Case {
        const char *nickname, *full_name, *email;
        const char *display, *with_email, *no_email, *encoded;
    } cases[] = {
        {"annie", "Ann Archer", "ann@x.example", "Ann Archer <ann@x.example>",
         "Ann Archer <ann@x.example>", "Ann Archer", "Ann Archer <ann@x.example>"},
        {"annie", "", "ann@x.example", "annie <ann@x.example>", "annie <ann@x.example>", "annie",
         "annie <ann@x.example>"},
        {"", "", "ann@x.example", "<ann@x.example>", "ann@x.example", "ann@x.example",
         "ann@x.example"},
        {"", "Archer, Ann", "ann@x.example", "Archer, Ann <ann@x.example>",
         "Archer, Ann <ann@x.example>", "Archer, Ann", "\"Archer, Ann\" <ann@x.example>"},
    };
    for (const Case& c : cases) {
        const Contact contact = Make(c.nickname, c.full_name, c.email);
        EXPECT_STREQ(c.display, contact.DisplayText().c_str()) << c.display;
        // The free function gets the same three parts and must agree with the member.
        EXPECT_STREQ(c.display, ContactDisplayText(c.full_name, c.nickname, c.email).c_str());
        EXPECT_STREQ(c.with_email, contact.DisplayTextWithEmail().c_str()) << c.display;
        EXPECT_STREQ(c.no_email, contact.DisplayTextNoEmail().c_str()) << c.display;
        EXPECT_STREQ(c.encoded, contact.EmailEncode().c_str()) << c.display;
    }
}

TEST(ContactTexts, AUserIsNamedByTheContactOfItsAddress) {
    // Contacts is a global list, so it is emptied before and after for the sake of the other
    // tests.
    Contacts.SetCount(0);
    // The address is stored in mixed case and looked up in two others: the search ignores case,
    // but the text shows the address as stored.
    Contacts.Add(Make("", "Ann Archer", "Ann@X.example"));
    EXPECT_STREQ("Ann Archer", UserDisplayTextNoEmail("ann@x.example").c_str());
    EXPECT_STREQ("Ann Archer <Ann@X.example>", UserDisplayTextWithEmail("ANN@x.example").c_str());
    // No contact has this address, so it comes back unchanged from both functions.
    EXPECT_STREQ("bob@y.example", UserDisplayTextNoEmail("bob@y.example").c_str());
    EXPECT_STREQ("bob@y.example", UserDisplayTextWithEmail("bob@y.example").c_str());
    Contacts.SetCount(0);
}

TEST(ContactTexts, AShortNameIsCutAtItsSeparators) {
    // In "x,y" and "a-bcdefghijklmn" the separator is at index 1, below the minimum of 2, so no
    // cut is made there; the second is then shortened to ten characters by the length alone.
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"Ann Archer", "Ann"},
        {"ann@x.example", "ann"},
        {"a-bcdefghijklmn", "a-bcdefghi"}, // a separator as second character stays
        {"ab-cd ef", "ab"},                // blank first, then the dash at the third place
        {"abcdefghijklmn", "abcdefghij"},  // no separator: the first ten
        {" abcdefghijk", " abcdefghi"},    // a leading blank stays, then ten characters
        {"jo_smith@x", "jo"},
        {"x,y", "x,y"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.out, ShortName(c.in).c_str()) << c.in;
}

TEST(PresenceFields, EachEntryGivesTheseTextsAndColours) {
    // A fixed moment instead of the clock, so that the elapsed times, such as 120 and 7200
    // seconds, are exact.
    const int32_t now = 1800000000;
    // Read from the current scheme, so the test checks which slot is used and not a particular
    // colour.
    const TColor online = ColorGetIndex(16), idle = ColorGetIndex(17), offline = ColorGetIndex(18),
                 dim = ColorGetIndex(8);
    struct Case {
        const char* what;
        const char* user;
        int state;
        // Null means that no entry is put into the table for this user; an empty text means an
        // entry without status text.
        const char* status;
        int32_t since, update;
        bool found;
        std::string first, second;
        TColor name, text, second_color;
    } cases[] = {
        {"no entry", "nobody@x", 0, nullptr, 0, 0, false, "", "", offline, offline, offline},
        {"an empty address", "", 0, nullptr, 0, 0, false, "", "", offline, offline, offline},
        {"online without status", "on@x", 3, "", now - 100, now - 1, true, " - Online", "", online,
         dim, offline},
        {"idle with status", "idle@x", 2, "at lunch", now - 120, now - 1, true,
         std::string(" (at lunch) - ") + LibRelativeTimeText2(-120).c_str(), "", idle, dim,
         offline},
        {"offline without status", "off@x", 1, "", now - 7200, now - 1, true,
         std::string(" - ") + LibRelativeTimeText2(-7200).c_str(), "", offline, dim, offline},
        {"offline since an unknown time", "unknown@x", 1, "", 0, now - 1, true, "", "", offline,
         offline, offline},
        {"idle since this second", "now@x", 2, "", now, now - 1, true, " - Now", "", idle, dim,
         offline},
        {"online with a status", "busy@x", 3, "busy", now - 5, now - 1, true, " (busy)", "", online,
         dim, offline},
        {"updated after now", "later@x", 3, "", now - 5, now + 1, true, " - Online", " ", online,
         dim, offline},
        {"another state", "odd@x", 7, "", 0, now - 1, true, "", "", offline, offline, offline},
    };
    // The presence table is global; entries of an earlier test would turn the cases without an
    // entry into found ones.
    online_htable_free();
    for (const Case& c : cases) {
        if (!c.status) continue;
        // With true the entry is created when missing, so it can be filled in here;
        // GetUserDisplayFields passes false and only looks.
        OnlineStatusEntry* e = online_find(c.user, true);
        e->state = c.state;
        e->status_text = c.status;
        e->since = c.since;
        e->update = c.update;
    }
    // Runs after all entries are in the table, so each lookup also has to pick the right one among
    // them.
    for (const Case& c : cases) {
        // Values that no case expects, so an output the function failed to set would show, also
        // when it returns false.
        AnsiString first = "x", second = "y";
        TColor name = 1, text = 1, second_color = 1;
        EXPECT_EQ(c.found,
                  GetUserDisplayFields(c.user, now, first, second, name, text, second_color, false))
            << c.what;
        EXPECT_EQ(c.first, first.c_str()) << c.what;
        EXPECT_EQ(c.second, second.c_str()) << c.what;
        EXPECT_EQ(c.name, name) << c.what;
        EXPECT_EQ(c.text, text) << c.what;
        EXPECT_EQ(c.second_color, second_color) << c.what;
    }
    // Asked for the state, an offline user without status text names it; the time moves on.
    AnsiString first, second;
    TColor name, text, second_color;
    // The entry began 7200 seconds ago: first would hold that time, but with show_state the
    // state's name takes its place and the time goes to second.
    ASSERT_TRUE(GetUserDisplayFields("off@x", now, first, second, name, text, second_color, true));
    EXPECT_STREQ(" - Offline", first.c_str());
    EXPECT_EQ(std::string(" - ") + LibRelativeTimeText2(-7200).c_str(), second.c_str());
    // The time text had already been given the unimportant colour when it moved, so second_color
    // is that and not the offline colour as in the table.
    EXPECT_EQ(dim, second_color);
    online_htable_free();
}

// Gives the menu handler an object and a method to be bound to; no item is clicked in this test.
struct Clicks {
    void Clicked(TObject*) {}
};

TEST(ContactMenu, ItemsAreSortedNamesWithPresenceInTheirColoursAndTagged) {
    Contacts.SetCount(0);
    // Added out of order, so that position and tag differ: zed has index 0 in Contacts but comes
    // last in the menu.
    Contacts.Add(Make("zed", "", "zed@x"));
    Contacts.Add(Make("", "bob", "bob@x"));
    Contacts.Add(Make("", "Bob", "bob2@x"));
    Contacts.Add(Make("", "Ann", "ann@x"));
    online_htable_free();
    // Only Ann gets an entry; the other three are shown without presence text and in the offline
    // colour.
    OnlineStatusEntry* ann = online_find("ann@x", true);
    ann->state = 3;
    ann->since = timelib_time(nullptr) - 10;
    Clicks clicks;
    PopupClear();
    TMenuItem* parent = PopupAddOption("Share with", nullptr);
    ContactsPopupAddSubOptions(parent, "+ ", TNotifyEvent(&clicks, &Clicks::Clicked));
    ASSERT_EQ(4, parent->Count());
    std::vector<std::string> captions;
    for (int i = 0; i < parent->Count(); i++)
        captions.push_back(parent->Items(i)->Caption().c_str());
    EXPECT_EQ("+ Ann - Online", captions[0]);
    EXPECT_EQ("+ zed", captions[3]);
    // The sort ignores case and keeps no order among equals, so the two middle captions are
    // compared as a set.
    EXPECT_EQ((std::set<std::string>{"+ bob", "+ Bob"}),
              (std::set<std::string>{captions[1], captions[2]}))
        << "equal names ignoring case come next to each other in either order";
    for (int i = 0; i < parent->Count(); i++) {
        auto* item = dynamic_cast<MMenuItem*>(parent->Items(i));
        ASSERT_TRUE(item);
        // Goes back from the tag to the contact the way a click handler would.
        const Contact* c = IntToContact(static_cast<int>(item->Tag));
        ASSERT_TRUE(c);
        // A find result of 0 means that the caption begins with this text. The comparison heeds
        // case, so swapped tags of bob and Bob would be noticed.
        EXPECT_EQ(0u, captions[i].find(std::string("+ ") + c->DisplayTextNoEmail().c_str()))
            << "the tag names the item's own contact";
        EXPECT_TRUE(item->Colored);
        // The 2 is the length of the prefix "+ ", which is coloured together with the name.
        EXPECT_EQ(2 + c->DisplayTextNoEmail().Length(), item->ColoredLength);
        EXPECT_EQ(c->GetEmail() == "ann@x" ? ColorGetIndex(16) : ColorGetIndex(18),
                  item->TextColor);
    }
    auto* first = dynamic_cast<MMenuItem*>(parent->Items(0));
    EXPECT_EQ(ColorGetIndex(8), first->RestColor) << "the tail in the unimportant colour";

    // The submenu built above has to go first, or its parent item would be counted with the four
    // contacts.
    PopupClear();
    ContactsPopupAddOptions(TNotifyEvent(&clicks, &Clicks::Clicked));
    EXPECT_EQ(4, SharedPopupMenu->Items()->Count()) << "at the top level";
    EXPECT_STREQ("Ann - Online", SharedPopupMenu->Items()->Items(0)->Caption().c_str());
    PopupClear();
    online_htable_free();
    Contacts.SetCount(0);
}

} // namespace
