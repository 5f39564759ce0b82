// Tests of the hot key table without a messaging window: entries added, changed and removed
// by shortcut, the ignored free-form commands from elsewhere, and a pressed id running its
// action. (Registration on a real X server is in systemhotkeys_xtest.cpp.)
#include "shell/systemhotkeys.h"

#include <gtest/gtest.h>

#include "platform/vcl/application.h"
#include "platform/vcl/application_testing.h"
#include "runtime/logring_testing.h"
#include "shell/actions.h"

#include <string>
#include <vector>

using qm::vcl::test::LoopUntil;

namespace {

std::vector<std::string> Table() {
    std::vector<std::string> rows;
    const AList<QMHotKey>& table = QuillmateHotKeys();
    for (int i = 0; i < table.Count(); ++i)
        rows.push_back(std::to_string(table.Item(i).shortcut) + "=" + table.Item(i).action.c_str() +
                       (table.Item(i).entered_here ? " (here)" : ""));
    return rows;
}

class HotKeyTable : public ::testing::Test {
  protected:
    void SetUp() override {
        Application->Initialize();
        msg_ring_init(100);
    }
    void TearDown() override {
        QuillmateHotKeysClear();
        QuillmateEnableAllHotKeys(false);
        QuillmateActionsFree();
    }
};

TEST_F(HotKeyTable, EntriesAreKeptByShortcut) {
    struct Step {
        int shortcut;
        const char* action;
        bool here;
    };
    const Step steps[] = {
        {24643, "View calendar", false},
        {24662, "New event", false},
        {0, "Shut Down", false}, // a shortcut of 0 is never added
        {24646, "View existing shared files", false},
        {24662, "Share file(s)", false},       // the same shortcut: the later text
        {24643, "", false},                    // an empty text removes the shortcut
        {24700, "", false},                    // ... and does nothing for an unknown one
        {24647, "Run program: backup", false}, // acts on this computer, not entered here
        {24648, "Paste text: hello", true},
    };
    for (const Step& s : steps)
        QuillmateHotKeyAssign(s.shortcut, s.action, s.here);
    EXPECT_EQ(Table(),
              (std::vector<std::string>{"24662=Share file(s)", "24646=View existing shared files",
                                        "24648=Paste text: hello (here)"}));
    bool ignored = false;
    for (const std::string& line : LogRingLines())
        ignored = ignored || line.find("Hot key 24647 ignored") != std::string::npos;
    EXPECT_TRUE(ignored);
    // The form without an origin counts the text as not entered here.
    QuillmateHotKeyAssign(24649, "run program:x");
    EXPECT_EQ(Table().size(), 3u);

    QuillmateHotKeysClear();
    EXPECT_TRUE(Table().empty());
}

TEST_F(HotKeyTable, APressedIdRunsItsEntrysAction) {
    static int shut_downs;
    shut_downs = 0;
    QuillmateAddAction("Shut Down",
                       TNotifyEvent(
                           +[](void*, TObject*) { ++shut_downs; }, nullptr),
                       kActionModuleCommon);
    QuillmateHotKeyAssign(24643, "View calendar");
    QuillmateHotKeyAssign(24644, "shut down");
    QuillmateHotKeyPressed(2);  // out of range
    QuillmateHotKeyPressed(-1); // out of range
    QuillmateHotKeyPressed(1);
    ASSERT_TRUE(LoopUntil([] { return shut_downs == 1; }));
    qm::vcl::test::RunLoopFor(20);
    EXPECT_EQ(shut_downs, 1);
}

} // namespace
