/*
 * Tests the hot keys page inside a real preferences window, over a store kept in temporary
 * folders. A typical test puts items into hot_keys, fills the form, works the page by setting its
 * controls and calling its handlers directly, then parses or applies the form and looks at the
 * stored list or the table of registered hot keys. The actions, that table, the Preferences
 * pointer and the translation lookup are shared by the whole process, so whatever a test sets
 * there has to be undone after it.
 */
#include "prefs/window/hotkeyspage.h"

#include "controls/ibutton.h"
#include "controls/icheckbox.h"
#include "controls/icombobox.h"
#include "controls/iedit.h"
#include "controls/ihotkey.h"
#include "controls/ilistbox.h"
#include "prefs/store/preferences.h"
#include "prefs/window/prefswindow.h"
#include "runtime/keyboard.h"
#include "runtime/translate.h"
#include "shell/actions.h"
#include "shell/systemhotkeys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Gives each test a loaded store with default preferences and three named actions. Tests that need
// the global Preferences pointer set it themselves, and TearDown takes it back.
class HotKeys : public testing::Test {
  protected:
    void SetUp() override {
        // The running test's name is part of the folder name, so tests do not share files.
        // Anything left by an earlier run is removed before the folders are made.
        root_ = fs::path(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") /
                ("hotkeyspage_" +
                 std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "user");
        fs::create_directories(root_ / "program");
        // The folder strings end in a slash.
        store_ = std::make_unique<TPreferences>(
            PrefsFolders{(root_ / "user").string().append("/").c_str(),
                         (root_ / "program").string().append("/").c_str()});
        store_->Load();
        // These three names, in this order, are what the action box offers first. Their events are
        // empty, so these tests can check what is registered but not that an action runs.
        QuillmateAddAction("View calendar", TNotifyEvent(), kActionModuleCalendar);
        QuillmateAddAction("New event", TNotifyEvent(), kActionModuleCalendar);
        QuillmateAddAction("Shut Down", TNotifyEvent(), kActionModuleCommon);
    }
    void TearDown() override {
        // The global pointer is cleared before the store it points to is destroyed, and only if it
        // is this test's store.
        if (Preferences == store_.get()) Preferences = nullptr;
        QuillmateHotKeysClear();
        QuillmateActionsFree();
        store_.reset();
        fs::remove_all(root_);
    }
    // The list box's lines, as shown.
    static std::vector<std::string> Lines(HotKeysPage* page) {
        std::vector<std::string> out;
        for (int i = 0; i < page->List()->Items()->Count(); i++)
            out.push_back(page->List()->Items()->Get(i).c_str());
        return out;
    }
    static std::vector<std::string> Texts(const AList<AnsiString>& list) {
        std::vector<std::string> out;
        for (int i = 0; i < list.Count(); i++)
            out.push_back(list.Item(i).c_str());
        return out;
    }
    // The user picks row i in the list.
    static void ClickRow(HotKeysPage* page, int i) {
        // Moving the index alone does not tell the page, so the click handler is called by hand.
        // It is the handler that saves the boxes into the old row and loads the new one.
        page->List()->SetItemIndex(i);
        page->HotKeyListClick(nullptr);
    }
    fs::path root_;
    std::unique_ptr<TPreferences> store_;
};

// Each case is a list of one item taken through the window and back. Only the first "=" splits an
// item, so "24651=Paste text:a=b<enter>" keeps "a=b" in its action. A missing or unreadable number
// comes back as an explicit 0.
TEST_F(HotKeys, RowsReadFromTheListAreWrittenBackUnchanged) {
    struct Case {
        const char* item;
        const char* line; // the row's text; the key's text from the box comes first
        TShortCut key;
        const char* written;
    } cases[] = {
        {"24665=Shut Down", " - Shut Down", 24665, "24665=Shut Down"},
        {"24651=Paste text:a=b<enter>", " - Paste text:a=b<enter>", 24651,
         "24651=Paste text:a=b<enter>"},
        {"16449=Run program:/bin/env A=1 B=2:x", " - Run program:/bin/env A=1 B=2:x", 16449,
         "16449=Run program:/bin/env A=1 B=2:x"},
        {"=View calendar", "No hot key selected - View calendar", 0, "0=View calendar"},
        {"twelve=New event", "No hot key selected - New event", 0, "0=New event"},
        {"no equals sign", nullptr, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        store_->hot_keys.SetCount(0);
        store_->hot_keys.Add(c.item);
        // Makes the item just added the store's old value too, so the window starts from a state
        // with no pending change.
        store_->SetOldValues();
        TPreferencesWindow w(store_.get());
        w.FillForm(false);
        HotKeysPage* page = w.HotKeys();
        // An item without "=" yields no row, so nothing is selected, the boxes are disabled and
        // parsing stores an empty list.
        if (!c.line) {
            EXPECT_TRUE(Lines(page).empty());
            EXPECT_EQ(page->Selected(), -1);
            EXPECT_FALSE(page->EditBox()->Enabled());
            ASSERT_TRUE(w.ParseForm());
            EXPECT_TRUE(Texts(store_->hot_keys).empty());
            continue;
        }
        // The key's name is taken from the box itself, so the test does not depend on how a
        // combination is spelled. For key 0 it stays empty, as the expected line already holds the
        // whole text.
        const std::string key_text =
            c.key ? std::string(page->EditBox()->HotKeyToText(c.key).c_str()) : "";
        // A real key must have a name, or the comparison below would pass with a blank where the
        // key belongs.
        ASSERT_FALSE(key_text.empty() && c.key);
        EXPECT_EQ(Lines(page), (std::vector<std::string>{key_text + c.line}));
        // The first row is shown in the boxes.
        EXPECT_EQ(page->Selected(), 0);
        EXPECT_EQ(page->EditBox()->HotKey(), c.key);
        EXPECT_EQ(std::string(page->Command()->Text().c_str()),
                  std::string(c.item).substr(std::string(c.item).find('=') + 1));
        ASSERT_TRUE(w.ParseForm());
        EXPECT_EQ(Texts(store_->hot_keys), (std::vector<std::string>{c.written}));
    }
}

// 24665 is 0x6059: 0x4000 for Ctrl, 0x2000 for Shift and 0x59 for the letter Y.
TEST_F(HotKeys, Ctrl_Shift_Y_IsNamedByTheBox) {
    TPreferencesWindow w(store_.get());
    EXPECT_EQ(std::string(w.HotKeys()->HotKeyItemText("Shut Down", 24665).c_str()),
              std::string(ShortCutToText(24665).c_str()) + " - Shut Down");
    EXPECT_NE(std::string(ShortCutToText(24665).c_str()).find('Y'), std::string::npos);
}

TEST_F(HotKeys, NewDeleteAndEditingARowInPlace) {
    store_->hot_keys_enabled = true;
    store_->hot_keys.SetCount(0);
    store_->hot_keys.Add("24665=Shut Down");
    store_->SetOldValues();
    TPreferencesWindow w(store_.get());
    w.FillForm(false);
    HotKeysPage* page = w.HotKeys();
    EXPECT_TRUE(page->EditBox()->Enabled());

    // New Hot Key twice: two rows without a key, each on "View calendar".
    page->NewHotKeyButtonClick(nullptr);
    // The second click first writes the boxes back into row 1, which must leave that row as it was
    // created.
    page->NewHotKeyButtonClick(nullptr);
    ASSERT_EQ(page->Fields().Count(), 3);
    EXPECT_EQ(page->Selected(), 2);
    EXPECT_EQ(Lines(page)[1], "No hot key selected - View calendar");
    EXPECT_EQ(Lines(page)[2], "No hot key selected - View calendar");

    // The boxes of row 2 changed, then the user picks row 1: the edit lands in row 2 only.
    page->EditBox()->SetHotKey(0x6051); // Ctrl+Shift+Q
    page->Command()->SetText("Paste text:x=y");
    ClickRow(page, 1);
    EXPECT_EQ(page->Fields().Item(2).shortcut, 0x6051);
    EXPECT_EQ(std::string(page->Fields().Item(2).action.c_str()), "Paste text:x=y");
    EXPECT_EQ(page->Fields().Item(1).shortcut, 0);
    EXPECT_EQ(Lines(page)[2],
              std::string(page->EditBox()->HotKeyToText(0x6051).c_str()) + " - Paste text:x=y");
    // The box now shows row 1, which has no key, and no longer the combination meant for row 2.
    EXPECT_EQ(page->EditBox()->HotKey(), 0);

    ASSERT_TRUE(w.ParseForm());
    // The stored number is decimal, so 0x6051 appears as 24657, and the second "=" of the last
    // item belongs to its action.
    EXPECT_EQ(
        Texts(store_->hot_keys),
        (std::vector<std::string>{"24665=Shut Down", "0=View calendar", "24657=Paste text:x=y"}));

    // Deleting the last row selects the new last row; deleting every row leaves none and
    // disables the boxes.
    ClickRow(page, 2);
    page->DeleteHotKeyButtonClick(nullptr);
    // With two rows left, the old index 2 is past the end and drops to 1. The two deletions that
    // follow take it to 0 and then to -1.
    EXPECT_EQ(page->List()->ItemIndex(), 1);
    EXPECT_EQ(page->Selected(), 1);
    page->DeleteHotKeyButtonClick(nullptr);
    page->DeleteHotKeyButtonClick(nullptr);
    EXPECT_EQ(page->List()->ItemIndex(), -1);
    EXPECT_TRUE(Lines(page).empty());
    EXPECT_FALSE(page->EditBox()->Enabled());
    EXPECT_FALSE(page->Command()->Enabled());
    page->DeleteHotKeyButtonClick(nullptr); // nothing left: nothing happens
    ASSERT_TRUE(w.ParseForm());
    EXPECT_TRUE(Texts(store_->hot_keys).empty());
}

// With the setting off, filling still creates the rows and selects the first one. That is why
// ticking the box is enough to enable the hot key box and the action box, which also need a
// selected row.
TEST_F(HotKeys, UncheckedEnableBoxDisablesThePage) {
    store_->hot_keys_enabled = false;
    store_->SetOldValues();
    TPreferencesWindow w(store_.get());
    w.FillForm(false);
    HotKeysPage* page = w.HotKeys();
    ASSERT_EQ(page->Fields().Count(), 4); // the default list
    for (TControl* c : std::vector<TControl*>{page->NewButton(), page->DeleteButton(), page->List(),
                                              page->EditBox(), page->Command()})
        EXPECT_FALSE(c->Enabled()) << c->Name.c_str();
    page->EnabledBox()->SetChecked(true); // fires its click, as the user's does
    for (TControl* c : std::vector<TControl*>{page->NewButton(), page->DeleteButton(), page->List(),
                                              page->EditBox(), page->Command()})
        EXPECT_TRUE(c->Enabled()) << c->Name.c_str();
}

TEST_F(HotKeys, TheIntroductionNamesTheSpecialKeys) {
    TPreferencesWindow w(store_.get());
    w.FillForm(false);
    const std::string intro = w.HotKeys()->Intro()->Text().c_str();
    EXPECT_NE(intro.find("System wide hot keys let you specify"), std::string::npos);
    // The key names come from the same function the page calls, so this checks where they stand in
    // the sentence and not which keys there are.
    EXPECT_NE(intro.find(std::string("Special keys available include: ") +
                         LibPasteTextKeys().c_str() + ". Special keys can be combined."),
              std::string::npos);
    EXPECT_NE(intro.find("'Run program:c:\\windows\\notepad.exe'."), std::string::npos);
    EXPECT_EQ(intro.find("New message to"), std::string::npos); // the mail client is off
    // The action box offers the named actions, then the two free-form ones.
    TStrings* items = w.HotKeys()->Command()->Items();
    // Three actions from SetUp and the two that take typed text.
    ASSERT_EQ(items->Count(), 5);
    EXPECT_EQ(std::string(items->Get(0).c_str()), "View calendar");
    EXPECT_EQ(std::string(items->Get(3).c_str()), "Paste text:");
    EXPECT_EQ(std::string(items->Get(4).c_str()), "Run program:");
}

TEST_F(HotKeys, ApplyingClearsTheSystemTableOnceThenAssignsTheRowsInOrder) {
    Preferences = store_.get();
    // Something registered before, which the page no longer holds.
    QuillmateHotKeyAssign(0x6041, "New event", true);
    store_->hot_keys.SetCount(0);
    store_->hot_keys.Add("24665=Shut Down");
    store_->SetOldValues();
    TPreferencesWindow w(store_.get());
    w.FillForm(false);
    HotKeysPage* page = w.HotKeys();
    const struct {
        TShortCut key;
        const char* action;
    } rows[] = {{0x6052, "Run program:/bin/true a=b"},
                {0, "New event"},
                {0x6053, "View calendar"},
                {0x6052, "New event"}};
    for (const auto& r : rows) {
        // Each click also saves the boxes into the row before it. Calling the exit handler then
        // stores the new row's values, as leaving the hot key box would.
        page->NewHotKeyButtonClick(nullptr);
        page->EditBox()->SetHotKey(r.key);
        page->Command()->SetText(r.action);
        page->HotKeyEditBoxExit(nullptr);
    }
    ASSERT_TRUE(w.Apply(false));
    EXPECT_EQ(Texts(store_->hot_keys),
              (std::vector<std::string>{"24665=Shut Down", "24658=Run program:/bin/true a=b",
                                        "0=New event", "24659=View calendar", "24658=New event"}));
    // No entry of before is left; 0 is not registered; the later row of a key wins in the
    // place of the first; the typed command counts as entered here.
    const AList<QMHotKey>& table = QuillmateHotKeys();
    // Five rows give three entries: the row with key 0 is left out, and the two rows with 0x6052
    // share one entry that holds the later action. The table is held by reference, so the counts
    // further down see later changes.
    ASSERT_EQ(table.Count(), 3);
    EXPECT_EQ(table.Item(0).shortcut, 24665);
    EXPECT_EQ(table.Item(1).shortcut, 0x6052);
    EXPECT_EQ(std::string(table.Item(1).action.c_str()), "New event");
    EXPECT_EQ(table.Item(2).shortcut, 0x6053);
    // The last argument says whether the command was entered on this computer. The same key and
    // action refused here are accepted below once they are typed into a row and applied.
    QuillmateHotKeyAssign(0x6054, "Run program:/bin/true a=b", false);
    EXPECT_EQ(table.Count(), 3); // the shell refuses one not entered here
    w.HotKeys()->NewHotKeyButtonClick(nullptr);
    w.HotKeys()->EditBox()->SetHotKey(0x6054);
    w.HotKeys()->Command()->SetText("Run program:/bin/true a=b");
    w.HotKeys()->HotKeyCommandChange(nullptr);
    ASSERT_TRUE(w.Apply(false));
    ASSERT_EQ(table.Count(), 4);
    EXPECT_TRUE(table.Item(3).entered_here);
    EXPECT_EQ(std::string(table.Item(3).action.c_str()), "Run program:/bin/true a=b");
}

// The global preference file as the server sends it back, with the hot keys given, handed
// to the store as the session does once it has fetched it.
void FromServer(TPreferences& store, const char* hot_keys, int stamp) {
    // A colon ends each item of the list, so the colon inside an action text is written as \c in
    // the strings passed in.
    const std::string copy = std::to_string(stamp) + ":hot_keys " + hot_keys + "\r\n";
    store.xfile_prefs.saved_on_server = true;
    store.xfile_prefs.load_from_server = true;
    store.GotXFileDataFromServer(TPreferences::FileNameGlobalShort(), copy.data(), int(copy.size()),
                                 stamp);
}

// Covers both sides of a refill. Untouched rows are replaced by the server's values, of which only
// "Shut Down" gets through, and edited rows are kept.
TEST_F(HotKeys, ServerValuesRefillUntouchedRowsButNeverBringAProgramOrTypedText) {
    Preferences = store_.get();
    TPreferencesWindow w(store_.get());
    w.FillForm(false);
    HotKeysPage* page = w.HotKeys();
    ASSERT_EQ(page->Fields().Count(), 4);
    // One plain action between a program to run and a text to paste would not show which are
    // dropped, so all three arrive together and just the first is expected.
    FromServer(*store_,
               "24665=Shut Down:24658=Run program\\c/bin/evil:24659=Paste text\\cpass<enter>:",
               2000000000);
    w.FillForm(true);
    EXPECT_EQ(Lines(page),
              (std::vector<std::string>{page->HotKeyItemText("Shut Down", 24665).c_str()}));
    ASSERT_TRUE(w.Apply(false));
    EXPECT_EQ(Texts(store_->hot_keys), (std::vector<std::string>{"24665=Shut Down"}));

    // Rows the user has changed stay as they are when the next copy arrives.
    page->NewHotKeyButtonClick(nullptr);
    // The new row makes two rows against the one remembered from the last apply, so the refill
    // stops before it touches them. The larger stamp marks this as a later copy than the first.
    FromServer(*store_, "24643=View calendar:", 2000000100);
    w.FillForm(true);
    EXPECT_EQ(page->Fields().Count(), 2);
    EXPECT_EQ(std::string(page->Fields().Item(0).action.c_str()), "Shut Down");
}

// The pixels of an action item as the action box draws it, beside the same text written
// directly in the box's font and colours 2 pixels in.
TEST_F(HotKeys, ActionItemsShowTheirTranslationBesideTheName) {
    // Texts other than "Shut Down" come back unchanged, which covers the case where the
    // translation equals the name and no brackets are drawn.
    SetTranslateLookup([](const char* text) -> const char* {
        return std::string(text) == "Shut Down" ? "Arreter" : text;
    });
    TPreferencesWindow w(store_.get());
    w.FillForm(false);
    IComboBox* box = w.HotKeys()->Command();
    const struct {
        const char* item;
        TOwnerDrawState state;
        const char* shown;
        TColor background;
    } cases[] = {
        {"Shut Down", 0, "Shut Down (Arreter)", box->Color()},
        {"Shut Down", odSelected, "Shut Down (Arreter)", box->HighlightColor},
        {"View calendar", 0, "View calendar", box->Color()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        const int index = box->Items()->IndexOf(c.item);
        ASSERT_GE(index, 0);
        TBitmap drawn;
        drawn.SetSize(220, 18);
        // The page draws on the action box's own canvas, so that canvas is pointed at the bitmap
        // for the call. It is detached again before the bitmap goes out of scope.
        box->Canvas()->SetHandle(drawn.Canvas()->Handle());
        w.HotKeys()->HotKeyCommandDrawItem(box, index, Rect(0, 0, 220, 18), c.state);
        box->Canvas()->SetHandle(nullptr);
        TBitmap expected;
        expected.SetSize(220, 18);
        TCanvas* e = expected.Canvas();
        e->Font()->Assign(box->Font());
        if (c.state & odSelected) e->Font()->SetColor(box->HighlightTextColor);
        e->Brush()->SetColor(c.background);
        e->FillRect(Rect(0, 0, 220, 18));
        // The item's rectangle starts at 0, 0 and the page writes 2 pixels in from its left edge,
        // hence 2, 0.
        e->TextOut(2, 0, c.shown);
        int differ = 0;
        for (int y = 0; y < 18; y++)
            for (int x = 0; x < 220; x++)
                differ += drawn.Canvas()->Pixel(x, y) != e->Pixel(x, y);
        // All 3960 pixels (220 by 18) must match, so a wrong font, colour, position or text shows
        // up.
        EXPECT_EQ(differ, 0);
        // Looks at a point near the bottom right corner, beyond the text, so that two equally
        // blank bitmaps would not pass. ColorToRGB is needed because a control's colour may be a
        // system colour and not a plain RGB value.
        EXPECT_EQ(drawn.Canvas()->Pixel(218, 16), ColorToRGB(c.background));
    }
    // Put back so that later tests get their texts without this lookup.
    SetTranslateLookup(nullptr);
}

} // namespace
