// The calendar window's View menu, offscreen, as each opening builds it: its items and checks,
// the contacts of "Entire schedule for" in a sub-menu or merged, and choosing whose calendars
// are shown with multiple selection off and on.
#include "calendar/window/calendarday.h"
#include "calendar/window/windowtest_testing.h"

#include "calendar/model/store.h"
#include "contacts/contact.h"
#include "prefs/store/preferences.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using calendar_window_testing::Text;

// The visible items of a menu, "* " before a checked one and " >" after one with items.
std::vector<std::string> Items(TMenuItem* menu) {
    std::vector<std::string> items;
    for (int i = 0; i < menu->Count(); i++) {
        TMenuItem* item = menu->Items(i);
        if (!item->Visible()) continue;
        items.push_back(std::string(item->Checked() ? "* " : "") + Text(item->Caption()) +
                        (item->Count() > 0 ? " >" : ""));
    }
    return items;
}

TMenuItem* ItemNamed(TMenuItem* menu, const std::string& caption) {
    for (int i = 0; i < menu->Count(); i++)
        if (Text(menu->Items(i)->Caption()) == caption) return menu->Items(i);
    return nullptr;
}

using Menu = std::vector<std::string>;

class ViewMenu : public calendar_window_testing::CalendarWindowTest {
  protected:
    ViewMenu() : CalendarWindowTest("viewmenu") {}
    void SetUp() override {
        CalendarWindowTest::SetUp();
        P().calendar_list_on = true;
        P().calendar_show_shared_events = true;
        P().calendar_gray_past_events = true;
    }
    void AddContact(const char* name, const char* email, bool viewable = true) {
        Contact contact;
        contact.SetFullName(name);
        contact.SetEmail(email);
        contact.SetCanViewTheirCalendar(viewable);
        Contacts.Add(contact);
    }
    Menu Open(TCalendarDay* w) {
        w->ViewMenuClick(w->ViewMenu);
        return Items(w->ViewMenu);
    }
    std::vector<std::string> Shown() {
        std::vector<std::string> users;
        for (int i = 0; i < P().calendar_show_for_list.Count(); i++)
            users.push_back(Text(P().calendar_show_for_list.Item(i)));
        return users;
    }
};

TEST_F(ViewMenu, EachOpeningBuildsTheItemsAnewWithTheirChecks) {
    TCalendarDay* w = Window();
    EXPECT_EQ(Open(w), (Menu{"* List", "Today", "-", "Day", "* Week", "Month", "Year", "-",
                             "* Show events shared by contacts", "Entire schedule for >", "-",
                             "* Draw past events in gray", "-", "Preferences"}));
    // Without a contact listed there is nothing to select several of.
    EXPECT_EQ(Items(ItemNamed(w->ViewMenu, "Entire schedule for")),
              (Menu{"* Me", "-", "Edit Contacts...", "-", "Merge this menu into parent menu"}));
    // The designed first item is kept, hidden, and the last opening's items are gone.
    EXPECT_EQ(Text(w->ViewMenu->Items(0)->Caption()), Text(w->ViewPreferencesMenu->Caption()));
    EXPECT_FALSE(w->ViewMenu->Items(0)->Visible());
    const int count = w->ViewMenu->Count();
    Open(w);
    EXPECT_EQ(w->ViewMenu->Count(), count);

    // Exactly the current view is checked.
    const struct {
        int mode;
        const char* checked;
    } views[] = {{kDayView, "* Day"}, {kMonthView, "* Month"}, {kWeekView, "* Week"}};
    for (const auto& view : views) {
        w->SetMode(view.mode);
        const Menu items = Open(w);
        int checks = 0;
        for (const char* name : {"Day", "Week", "Month", "Year"}) {
            const bool checked =
                std::find(items.begin(), items.end(), std::string("* ") + name) != items.end();
            checks += checked;
        }
        EXPECT_EQ(checks, 1) << view.checked;
        EXPECT_NE(std::find(items.begin(), items.end(), view.checked), items.end());
    }
    // The switches: each turned over, saved and the panels rebuilt; List and the view items
    // do what their buttons do.
    const int rebuilds = w->RebuildCount;
    ItemNamed(w->ViewMenu, "Draw past events in gray")->Click();
    EXPECT_FALSE(P().calendar_gray_past_events);
    Open(w);
    ItemNamed(w->ViewMenu, "Show events shared by contacts")->Click();
    EXPECT_FALSE(P().calendar_show_shared_events);
    EXPECT_EQ(w->RebuildCount, rebuilds + 2);
    EXPECT_EQ(Open(w)[8], "Show events shared by contacts");
    ItemNamed(w->ViewMenu, "List")->Click();
    EXPECT_FALSE(w->ListOn);
    EXPECT_EQ(Open(w)[0], "List");
    ItemNamed(w->ViewMenu, "Month")->Click();
    EXPECT_EQ(w->Mode, kMonthView);
}

TEST_F(ViewMenu, MergedTheContactsStandIndentedInTheViewMenu) {
    AddContact("Bob Brown", "bob@x.com");
    AddContact("Carol", "");
    AddContact("Dan", "dan@x.com", false);
    P().calendar_merge_view_contacts = true;
    P().calendar_show_for_list.Add("me");
    P().calendar_show_for_list.Add("");
    TCalendarDay* w = Window();
    const Menu items = Open(w);
    const Menu section(items.begin() + 9, items.end());
    // Carol has no address: never checked, though an empty user is in the list.
    EXPECT_EQ(section, (Menu{"Entire schedule for", "*   -  Me", "  -  Bob Brown <bob@x.com>",
                             "  -  " + Text(Contacts.Item(1).DisplayText()), "-",
                             "  -  Allow selection of multiple contacts in above list",
                             "  -  Edit Contacts...", "-", "* Draw past events in gray", "-",
                             "Preferences"}));
}

TEST_F(ViewMenu, ChoosingWhoseCalendarReplacesOrWithMultipleSelectionTogglesIt) {
    AddContact("Bob Brown", "bob@x.com");
    AddContact("Carol", "");
    TCalendarDay* w = Window();
    auto choose = [&](const std::string& caption) {
        Open(w);
        TMenuItem* section = ItemNamed(w->ViewMenu, "Entire schedule for");
        ASSERT_NE(section, nullptr);
        TMenuItem* item = ItemNamed(section, caption);
        ASSERT_NE(item, nullptr) << caption;
        item->Click();
    };
    const int rebuilds = w->RebuildCount;
    choose("Bob Brown <bob@x.com>");
    EXPECT_EQ(Shown(), (std::vector<std::string>{"bob@x.com"}));
    EXPECT_EQ(w->RebuildCount, rebuilds + 1);
    Open(w);
    EXPECT_EQ(Items(ItemNamed(w->ViewMenu, "Entire schedule for"))[0], "Me");
    EXPECT_EQ(Items(ItemNamed(w->ViewMenu, "Entire schedule for"))[1], "* Bob Brown <bob@x.com>");

    // Several at once: a checked entry is taken away, an unchecked one added.
    choose("Allow selection of multiple contacts in above list");
    EXPECT_TRUE(P().calendar_show_for_list_multi_select);
    EXPECT_EQ(w->RebuildCount, rebuilds + 1) << "the switch alone rebuilds nothing";
    choose("Me");
    EXPECT_EQ(Shown(), (std::vector<std::string>{"bob@x.com", "me"}));
    choose("Bob Brown <bob@x.com>");
    EXPECT_EQ(Shown(), (std::vector<std::string>{"me"}));
    // The last one taken away empties the list, and the rebuild's reading of it shows the
    // own calendar again.
    choose("Me");
    EXPECT_TRUE(CalendarShowForUser(""));
    EXPECT_EQ(Shown(), (std::vector<std::string>{"me"}));

    // A contact without an address stores an empty user, which matches no calendar.
    P().calendar_show_for_list_multi_select = false;
    choose(Text(Contacts.Item(1).DisplayText()));
    EXPECT_EQ(Shown(), (std::vector<std::string>{""}));
    Open(w);
    for (const std::string& item : Items(ItemNamed(w->ViewMenu, "Entire schedule for")))
        EXPECT_NE(item.substr(0, 2), "* ") << item;
    // A tag the address book no longer holds counts as "Me".
    Open(w);
    TMenuItem* carol = ItemNamed(ItemNamed(w->ViewMenu, "Entire schedule for"),
                                 Text(Contacts.Item(1).DisplayText()));
    ASSERT_NE(carol, nullptr);
    Contacts.Delete(1);
    carol->Click();
    EXPECT_EQ(Shown(), (std::vector<std::string>{"me"}));
}

} // namespace
