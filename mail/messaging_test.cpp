// The mail client's actions and the tray's sub-menus it fills: the nine actions in their
// order with their menu flags, the "Status" items checked for each presence state, merged
// and unmerged sections, and a contact item that names no contact.
#include "mail/messaging.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appearance/popupmenu.h"
#include "mail/notices.h"
#include "notify/online.h"
#include "platform/vcl/menus.h"
#include "prefs/store/preferences.h"
#include "shell/actions.h"

namespace {

// Renders the tray's popup menu as indented text and compares it with what the mail client's
// fillers should have put there. The fixture points the global Preferences at a store of its own
// with one account, and hooks open_compose so that each compose request becomes a line in
// `composed`. A test sets preference and presence fields first, calls a filler with a null item so
// that the section lands in the popup menu itself, then reads the menu back through MenuText. The
// action list, the popup menu and the presence are shared by the whole program, hence the resets
// in SetUp and TearDown.
void Dump(TMenuItem* item, int depth, std::string& out) {
    for (int i = 0; i < item->Count(); ++i) {
        TMenuItem* child = item->Items(i);
        // The check mark goes after the indent and before the caption, so a checked item one level
        // down reads "    [x] Idle".
        out += std::string(depth * 4, ' ') + (child->Checked() ? "[x] " : "") +
               child->Caption().c_str() + "\n";
        Dump(child, depth + 1, out);
    }
}

std::string MenuText() {
    std::string out;
    Dump(GetPopupMenu()->Items(), 0, out);
    return out;
}

// At namespace scope because open_compose is a plain function pointer: the lambda that fills this
// can capture nothing.
std::vector<std::string> composed;

class MessagingMenus : public ::testing::Test {
  protected:
    void SetUp() override {
        // Kept so that TearDown can put it back; store_ dies with the fixture, and the global
        // would otherwise point at a dead object.
        before_ = Preferences;
        Preferences = &store_;
        EmailAccount account;
        account.name = "me@example.com";
        // Emptied first, so the account added next is the only one and a compose request can come
        // from no other.
        store_.accounts.SetCount(0);
        store_.accounts.Add(account);
        PopupClear();
        composed.clear();
        MailWindowCalls().open_compose = [](AnsiString account, AnsiString to) {
            composed.push_back(std::string(account.c_str()) + " -> [" + to.c_str() + "]");
        };
    }
    void TearDown() override {
        MailWindowCalls().open_compose = nullptr;
        PopupFree();
        QuillmateActionsFree();
        OnlineStartValues();
        // Put back last, so the clean-up calls above still run with the test's own store in place.
        Preferences = before_;
    }
    TPreferences store_{{"/nonexistent-user/", "/nonexistent-program/"}};
    TPreferences* before_ = nullptr;
};

TEST_F(MessagingMenus, TheNineActionsInTheirOrder) {
    MessagingCreateActionsDo();
    struct Want {
        const char* name;
        bool shown;
        bool has_menu;
        bool has_callback;
    };
    const Want want[] = {
        {"View messages", true, false, true},
        {"New message", true, false, true},
        {"New message to", true, true, true},
        {"Status", true, true, false},
        {"Set status to online", false, false, true},
        {"Set status to idle", false, false, true},
        {"Set status to idle until you move the mouse or press a key", false, false, true},
        {"Set status to offline", false, false, true},
        {"Set status to offline until you move the mouse or press a key", false, false, true},
    };
    const AList<QuillmateAction>& actions = QuillmateActions();
    // An ASSERT, since the loop below reads nine items and must not run past the end of a shorter
    // list.
    ASSERT_EQ(9, actions.Count());
    for (int i = 0; i < 9; ++i) {
        const QuillmateAction& a = actions.Item(i);
        EXPECT_EQ(std::string(want[i].name), a.name.c_str());
        EXPECT_EQ(kActionModuleMessaging, a.module);
        EXPECT_EQ(want[i].shown, a.show_in_menu) << a.name.c_str();
        EXPECT_EQ(want[i].has_menu, a.fill_menu != nullptr) << a.name.c_str();
        EXPECT_EQ(want[i].has_callback, static_cast<bool>(a.callback)) << a.name.c_str();
        // Only the first action, "View messages", may be the primary one.
        EXPECT_EQ(i == 0, a.primary) << a.name.c_str();
    }
    // The status actions reach the presence.
    SetOnlineStatusSink([](int, int32_t, AnsiString) {});
    // The indexes are places in the table above: 7 is offline (1), 4 online (3), 5 idle (2). Each
    // expected value differs from the one before, so a callback that does nothing cannot pass on
    // the value left by its predecessor.
    actions.Item(7).callback(nullptr);
    EXPECT_EQ(1, OnlineGetManualStatus());
    actions.Item(4).callback(nullptr);
    EXPECT_EQ(3, OnlineGetManualStatus());
    actions.Item(5).callback(nullptr);
    EXPECT_EQ(2, OnlineGetManualStatus());
    // The sink is global too; unset here so that later tests do not report to this one.
    SetOnlineStatusSink(nullptr);
}

TEST_F(MessagingMenus, TheStatusItemThatAppliesIsChecked) {
    struct Case {
        int manual, automatic;
        const char* checked;
    };
    // A manual status of 1 or 2 decides alone: {2, 1} checks "Idle" although the automatic state
    // is offline. With manual 3 the automatic state picks between "Online" and the two "until you
    // move the mouse" items, and manual 0 checks nothing.
    const Case cases[] = {
        {3, 3, "Online"},
        {3, 2, "Idle (until you move the mouse)"},
        {3, 1, "Offline (until you move the mouse)"},
        {2, 3, "Idle"},
        {2, 1, "Idle"},
        {1, 2, "Offline"},
        {0, 3, nullptr},
    };
    for (const Case& c : cases) {
        // Every round fills the same menu, so lines of the round before would otherwise still be
        // found.
        PopupClear();
        store_.online_manual_status = c.manual;
        OnlineState().automatic_state = c.automatic;
        store_.messaging_status_merge = true;
        MessagingStatusMenu(nullptr, "");
        const std::string text = MenuText();
        // The five lines are built as one run, so their order counts as well. For manual 2 the
        // second line is "[x]   -  Idle": the mark, then the merged section's "  -  " that belongs
        // to the caption.
        std::string want;
        for (const char* item : {"Online", "Idle", "Idle (until you move the mouse)", "Offline",
                                 "Offline (until you move the mouse)"})
            want += std::string(c.checked && std::string(c.checked) == item ? "[x] " : "") +
                    "  -  " + item + "\n";
        EXPECT_NE(std::string::npos, text.find(want))
            << "manual " << c.manual << " automatic " << c.automatic << ":\n"
            << text;
    }
}

TEST_F(MessagingMenus, UnmergedTheItemsGoIntoASubMenuWithoutTheIndent) {
    store_.messaging_status_merge = false;
    store_.online_manual_status = 2;
    MessagingStatusMenu(nullptr, "");
    const std::string text = MenuText();
    // Position 0 means that the menu starts with the "Status" caption. Its items sit one level
    // deeper, indented by Dump alone and without the "  -  " of the merged form.
    EXPECT_EQ(0u, text.find("Status\n    Online\n    [x] Idle\n")) << text;
    EXPECT_NE(std::string::npos, text.find("    Merge this menu into parent menu")) << text;
}

TEST_F(MessagingMenus, AContactItemThatNamesNoContactComposesToNobody) {
    TMenuItem item(nullptr);
    // An index that no contact of the test's store has.
    item.Tag = 12345;
    NewMessageToContact(&item);
    EXPECT_EQ(std::vector<std::string>{"me@example.com -> []"}, composed);
    // The "New message to" section, merged: its caption runs a new message.
    store_.messaging_new_message_merge = true;
    MessagingNewMessageMenu(nullptr, "");
    EXPECT_NE(std::string::npos, MenuText().find("New message to")) << MenuText();
}

} // namespace
