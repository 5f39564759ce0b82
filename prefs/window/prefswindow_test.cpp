/*
 * Drives the preferences window from the outside: a test builds a store over temporary folders,
 * opens a window on it, sets controls by component name, and then checks the store, the page tree,
 * the search box or the files written. Most tests share a fixture that supplies a fresh store
 * whose old values equal its current ones, because change detection compares controls with the old
 * values. Questions are answered by steps queued before the call that opens the modal dialog.
 * Several tests also set program-wide state, such as the preferences pointer, the contact list,
 * the calendar events or the language tables, and put it back before they end. The language choice
 * depends on the executable's folder, so one test starts a copy of this program as a child process
 * to check it.
 */
#include "platform/rtl/testbindir_testing.h"
#include "prefs/window/prefswindow.h"
#include "prefs/window/prefswindow_testing.h"

#include "calendar/model/entrypoints.h"
#include "calendar/model/store.h"
#include "contacts/addressbookpage.h"
#include "contacts/contact.h"
#include "controls/ibutton.h"
#include "controls/icombobox.h"
#include "controls/ilistview.h"
#include "controls/icheckbox.h"
#include "controls/iedit.h"
#include "controls/ipanel.h"
#include "controls/itreeview.h"
#include "controls/zrichedit.h"
#include "appearance/fixform.h"
#include "lang/confirm_testing.h"
#include "lang/lang.h"
#include "lang/langforms.h"
#include "notify/traystate.h"
#include "platform/rtl/spawn.h"
#include "sharing/putfile.h"
#include "shell/windowregistry.h"
#include "prefs/store/preferences.h"
#include "prefs/window/colorcombo.h"
#include "prefs/store/helptexts.h"
#include "platform/vcl/application.h"
#include "platform/vcl/statictext.h"
#include "platform/vcl/textmeasure.h"
#include "runtime/translate.h"
#include "runtime/version.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Gives a test its own folders and a loaded store. Windows are locals of the test body and the
// store is a member, so the store outlives them, as the window's constructor requires.
class PrefsWindow : public testing::Test {
  protected:
    void SetUp() override {
        // The folder carries the test's name, so two tests of this fixture running at the same
        // time do not write into each other's files.
        root_ = fs::path(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") /
                ("prefswin_" +
                 std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A run that was broken off never reached TearDown; its leftovers would otherwise be
        // loaded as stored preferences or contacts.
        fs::remove_all(root_);
        fs::create_directories(root_ / "user");
        fs::create_directories(root_ / "program");
        // Both folders are handed over with a trailing slash. The user and program folders are
        // kept apart so that a test can put a translation file into one and look for saved data in
        // the other.
        store_ = std::make_unique<TPreferences>(
            PrefsFolders{(root_ / "user").string().append("/").c_str(),
                         (root_ / "program").string().append("/").c_str()});
        store_->PrefsCreate();
        // Must follow PrefsCreate: it makes the created values the old ones. Without this baseline
        // a window that was only filled could already report changes.
        store_->SetOldValues();
    }
    void TearDown() override { fs::remove_all(root_); }
    template <class T> T* Find(TPreferencesWindow& w, const char* name) {
        // Gives null both for an unknown name and for a component of another class. Most callers
        // use the result unchecked, so a renamed control shows up as a crash of its test, not as a
        // failed expectation.
        return dynamic_cast<T*>(w.FindComponent(name));
    }
    fs::path root_;
    std::unique_ptr<TPreferences> store_;
};

// The texts of the tree in tree order, children indented by "+".
std::vector<std::string> TreeTexts(TTreeView* tree) {
    std::vector<std::string> out;
    // GetNext walks depth first through children and roots alike, so one loop covers the tree. The
    // node text is kept as it is, blanks included: the child " Calendar" becomes "+ Calendar", and
    // a root made from "A - B" stays "A " with its trailing blank.
    for (TTreeNode* n = tree->Items()->GetFirstNode(); n; n = n->GetNext())
        out.push_back((n->Level() ? "+" : "") + std::string(n->Text().c_str()));
    return out;
}

// Every caption on and below the control, as the question shows its lines.
void CollectTexts(TControl* control, std::string& out) {
    if (dynamic_cast<TLabel*>(control) || dynamic_cast<TCustomStaticText*>(control))
        out += control->Caption().c_str();
    if (auto* win = dynamic_cast<TWinControl*>(control))
        for (int i = 0; i < win->ControlCount(); i++)
            CollectTexts(win->Controls(i), out);
}

// The expected list fixes the order as well as the grouping: "Features - Calendar" hangs below the
// existing "Features" node instead of making a second one. The tree has 11 nodes while the page
// control counts 13 pages, as the reopening test below relies on, so node positions and page
// indexes must not be mixed up.
TEST_F(PrefsWindow, PageTreeGroupsFeaturePagesAndLeavesMessagingPagesOut) {
    TPreferencesWindow w(store_.get());
    EXPECT_EQ(TreeTexts(w.PrefTree()),
              (std::vector<std::string>{"Account", "Features", "+ Calendar", "+ Calendar Events",
                                        "+ File Sharing", "System", "Appearance", "Address Book",
                                        "Getting Attention", "Upgrading", "System Wide Hot Keys"}));
}

// The caption is split at the dash and the blanks stay with the parts. "Features - Calendar" gives
// the group "Features ", which joins the page "Features"; "Features- Calendar" gives "Features"
// without the blank, which does not join and gets a root of its own. "A - B" and "A - C" have no
// page "A", so one root "A " is made for both.
TEST(GuiTreeTabBuild, CaptionsGiveTheTreeOfGroupsAndChildren) {
    struct Case {
        std::vector<const char*> captions;
        std::vector<std::string> tree;
    } cases[] = {
        {{"Features", "Features - Calendar"}, {"Features", "+ Calendar"}},
        {{"Features", "Features- Calendar"}, {"Features", "Features", "+ Calendar"}},
        {{"A - B", "A - C", "D"}, {"A ", "+ B", "+ C", "D"}},
        {{"One", "Two"}, {"One", "Two"}},
    };
    for (const Case& c : cases) {
        TForm form(nullptr);
        auto* tree = new ITreeView(&form);
        tree->SetParent(&form);
        auto* panel = new IPanel(&form);
        panel->SetParent(&form);
        auto* pages = new IPageControl(&form);
        pages->SetParent(&form);
        for (const char* caption : c.captions) {
            auto* page = new ITabSheet(&form);
            page->SetPageControl(pages);
            page->SetCaption(caption);
        }
        GuiTreeTab tab(tree, panel, pages);
        EXPECT_EQ(TreeTexts(tree), c.tree) << c.captions[0] << " / " << c.captions[1];
        // The node of each page turns the page control to it and titles the panel.
        for (TTreeNode* n = tree->Items()->GetFirstNode(); n; n = n->GetNext()) {
            tree->SetSelected(n);
            // A node carries its page index in the data pointer as a plain number, not as an
            // address, hence the cast through intptr_t. Roots made only for a group are visited
            // too, so they must also lead to a page, and the panel shows that page's full caption,
            // not the shortened node text.
            int d = static_cast<int>(reinterpret_cast<intptr_t>(n->Data()));
            EXPECT_EQ(pages->ActivePageIndex(), d);
            EXPECT_EQ(std::string(panel->Caption().c_str()), c.captions[d]);
        }
    }
}

TEST_F(PrefsWindow, ReopensOnThePageOfTheLastApplyOnlyWhenThePageListIsTheSame) {
    struct Case {
        // An index is taken over only when the stored count equals the present 13 pages and the
        // index lies in 0 to 12. So 13/12 opens the last page, 13/13 and 13/-1 fall back to page
        // 0, and 12/5 does too, because 5 may have meant another page in a list of 12. Adding or
        // removing a page means changing these numbers.
        int count, index, expected;
    } cases[] = {{13, 5, 5}, {13, 12, 12}, {13, 13, 0}, {13, -1, 0}, {12, 5, 0}};
    for (const Case& c : cases) {
        store_->pref_page_count = c.count;
        store_->pref_page_index = c.index;
        TPreferencesWindow w(store_.get());
        EXPECT_EQ(w.MainTab()->ActivePageIndex(), c.expected) << c.count << "/" << c.index;
    }
    TPreferencesWindow w(store_.get());
    // Apply(false) records the page without closing the window. The second window reads it from
    // the same store object in memory, so this checks the recording and the reopening but not the
    // saved file.
    w.MainTab()->SetActivePageIndex(8);
    ASSERT_TRUE(w.Apply(false));
    TPreferencesWindow again(store_.get());
    EXPECT_EQ(again.MainTab()->ActivePageIndex(), 8);
    EXPECT_EQ(std::string(again.PrefPanel()->Caption().c_str()), "Getting Attention");
}

TEST_F(PrefsWindow, SearchCountsMatchesTurnsPagesAndWraps) {
    TPreferencesWindow w(store_.get());
    // Enter in the search box is what runs a search step, so the handler is called directly with
    // character 13. The key is passed by reference and therefore needs a variable.
    auto step = [&](const char* text) {
        w.PrefSearch()->SetText(text);
        char enter = 13;
        w.PrefSearch()->OnKeyPress(w.PrefSearch(), enter);
        return std::string(w.PrefSearchBox()->Caption().c_str());
    };
    // "confirm deleting" captions three check boxes of the calendar events page and two of
    // the file sharing page; "present" the three radio buttons of the System page.
    struct Step {
        // The rows depend on each other and must stay in order. Repeating a text moves to its next
        // match, and after "Result 5 of 5" the sixth step is back at 1 of 5 on page 3. A new text
        // starts at its first match. A search without a match, the empty text included, leaves the
        // page alone, which is why "zzz" still expects page 8 from the row before. The last two
        // rows match page captions, not controls.
        const char* text;
        std::string box;
        int page;
    } steps[] = {
        {"CONFIRM DELETING", "Result 1 of 5", 3}, {"CONFIRM DELETING", "Result 2 of 5", 3},
        {"CONFIRM DELETING", "Result 3 of 5", 3}, {"CONFIRM DELETING", "Result 4 of 5", 4},
        {"CONFIRM DELETING", "Result 5 of 5", 4}, {"CONFIRM DELETING", "Result 1 of 5", 3},
        {"play sound", "Result 1 of 1", 8},       {"zzz", "No matching results", 8},
        {"", "No matching results", 8},           {"Present", "Result 1 of 3", 5},
        {"Present", "Result 2 of 3", 5},          {"Present", "Result 3 of 3", 5},
        {"Present", "Result 1 of 3", 5},          {"features - cal", "Result 1 of 2", 2},
        {"features - cal", "Result 2 of 2", 3},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(step(s.text), s.box) << s.text;
        EXPECT_EQ(w.MainTab()->ActivePageIndex(), s.page) << s.text;
    }
    // Any key other than Enter, here 'x', puts the box's heading back, so an old result count does
    // not stand beside a text it was not counted for.
    char key = 'x';
    w.PrefSearch()->OnKeyPress(w.PrefSearch(), key);
    EXPECT_EQ(std::string(w.PrefSearchBox()->Caption().c_str()), "Find Preference");
    // A hidden control is never found.
    Find<TCheckBox>(w, "Cplay_sound")->SetVisible(false);
    EXPECT_EQ(step("play sound"), "No matching results");
}

TEST_F(PrefsWindow, FillAndParseKeepIntegersWithinTheirLimits) {
    struct Case {
        const char* control;
        const char* typed;
        // A pointer to member lets one loop check different entries. The hour parts are limited to
        // 1 to 12: 20 is cut to 12, 0 is raised to 1, and text without a number ends at the
        // minimum as well. The notify value shows that the limits belong to the entry: 99999
        // passes unchanged, while -3 becomes 0.
        int32_t TPreferences::*field;
        int32_t stored;
    } cases[] = {
        {"Ccalendar_hour_parts", "20", &TPreferences::calendar_hour_parts, 12},
        {"Ccalendar_hour_parts", "0", &TPreferences::calendar_hour_parts, 1},
        {"Ccalendar_hour_parts", "letters", &TPreferences::calendar_hour_parts, 1},
        {"Ccalendar_hour_parts", "4", &TPreferences::calendar_hour_parts, 4},
        {"Ccalendar_default_notify_prior_value", "99999",
         &TPreferences::calendar_default_notify_prior_value, 99999},
        {"Ccalendar_default_notify_prior_value", "-3",
         &TPreferences::calendar_default_notify_prior_value, 0},
    };
    for (const Case& c : cases) {
        // The store carries over from one case to the next, so each case fills a new window from
        // whatever the previous one stored and then overwrites only its own edit.
        TPreferencesWindow w(store_.get());
        w.FillForm(false);
        Find<TEdit>(w, c.control)->SetText(c.typed);
        ASSERT_TRUE(w.ParseForm());
        EXPECT_EQ((*store_).*c.field, c.stored) << c.control << " " << c.typed;
    }
    // Radio buttons: the value is the index of the checked one.
    for (int i = 1; i <= 3; i++) {
        TPreferencesWindow w(store_.get());
        w.FillForm(false);
        // The number stands between the "C" and the key and counts from 1, while the stored value
        // counts from 0: checking "C3pop_virus_scanner_present" stores 2.
        std::string name = "C" + std::to_string(i) + "pop_virus_scanner_present";
        Find<TRadioButton>(w, name.c_str())->SetChecked(true);
        w.ParseForm();
        EXPECT_EQ(store_->pop_virus_scanner_present, i - 1);
    }
    // Fill shows the stored value; a refill keeps what the user changed.
    store_->SetOldValues();
    TPreferencesWindow w(store_.get());
    w.FillForm(false);
    EXPECT_EQ(std::string(Find<TEdit>(w, "Ccalendar_hour_parts")->Text().c_str()),
              std::to_string(store_->calendar_hour_parts));
    EXPECT_TRUE(w.AnyFormValueChanged().IsEmpty()) << w.AnyFormValueChanged().c_str();
    auto* sound = Find<TCheckBox>(w, "Cplay_sound");
    sound->SetChecked(!sound->Checked());
    bool user_choice = sound->Checked();
    // Suppose play_sound was false: the user's click makes the box true and the store stays at
    // false. The box no longer shows the old value, so the refill must leave it. The calendar
    // options box still shows its old value, so the store's new value replaces it.
    store_->play_sound = !user_choice;
    store_->show_calendar_options = !store_->show_calendar_options;
    w.FillForm(true);
    EXPECT_EQ(sound->Checked(), user_choice);
    EXPECT_EQ(Find<TCheckBox>(w, "Cshow_calendar_options")->Checked(),
              store_->show_calendar_options);
    EXPECT_EQ(std::string(w.AnyFormValueChanged().c_str()), "play_sound");
}

TEST_F(PrefsWindow, CloseQueryAsksOnlyAboutUnsavedChangesAndFollowsTheAnswer) {
    struct Case {
        // The answers are the modal results 7 for Cancel Close, 1 for Save Changes and 4 for
        // Discard Changes. 99 belongs to no button and must count as keeping the window open, so a
        // dialog ended some other way loses nothing. Only answer 1 may change the stored value.
        bool change;
        int answer; // 0: no question expected
        bool closed;
        bool stored;
    } cases[] = {{false, 0, true, false},
                 {true, 7, false, false},
                 {true, 99, false, false},
                 {true, 4, true, false},
                 {true, 1, true, true}};
    for (const Case& c : cases) {
        // Each case starts again from a stored false; otherwise a value saved by one case would
        // make checking the box no change in the next.
        store_->play_sound = false;
        store_->SetOldValues();
        TPreferencesWindow w(store_.get());
        w.Show();
        auto* sound = Find<TCheckBox>(w, "Cplay_sound");
        if (c.change) sound->SetChecked(true);
        std::string asked, buttons;
        // The step has to be queued before Close, because Close does not return until the modal
        // question is answered. When no question comes the step does not run, and "asked" stays
        // empty, which is what the first case checks.
        qm::lang::test::ModalSteps steps({[&] {
            asked = Confirm->message->Text().c_str();
            buttons = std::string(Confirm->FirstButton->Caption().c_str()) + "|" +
                      Confirm->SecondButton->Caption().c_str() + "|" +
                      Confirm->ThirdButton->Caption().c_str();
            if (c.answer == 7)
                Confirm->FirstButton->Click();
            else if (c.answer == 1)
                Confirm->SecondButton->Click();
            else if (c.answer == 4)
                Confirm->ThirdButton->Click();
            else
                Confirm->ModalResult = c.answer;
        }});
        w.Close();
        EXPECT_EQ(w.Visible(), !c.closed) << c.answer;
        EXPECT_EQ(store_->play_sound, c.stored) << c.answer;
        if (c.answer) {
            // The preference is named as its page names it, never by its internal key.
            EXPECT_EQ(asked, "You have not saved your changes (to preferences)(Play Sound)\r\n");
            EXPECT_EQ(buttons, "Cancel Close|Save Changes|Discard Changes");
        } else {
            EXPECT_EQ(asked, "");
        }
        // Cases answered with Cancel Close leave the window showing; hiding it does not ask again,
        // so the next case starts without it.
        w.Hide();
    }
}

TEST_F(PrefsWindow, TheAddressBooksColourRowIsTheColourChooser) {
    // The colour chooser is reached through a program-wide table of function pointers. The test
    // fills it with the real functions and puts the saved table back at the end, so later tests
    // see it unchanged.
    ColorChooser before = ColorChooserCalls;
    ColorChooserCalls.fill = &ColorComboFill;
    ColorChooserCalls.set = &ColorComboSet;
    ColorChooserCalls.get = &ColorComboGet;
    ColorChooserCalls.button_click = &ColorComboButtonClick;
    ColorChooserCalls.draw_item = &ColorComboDoDrawItem;
    ColorChooserCalls.preview = &ColorComboPreview;
    Preferences = store_.get();
    Contacts.SetCount(0);
    // The named colours are known only once a window has been shown. This first window exists to
    // fill that list, so that a contact can be given a colour that is certainly in it, here item
    // 3.
    TPreferencesWindow probe(store_.get());
    probe.Show();
    ASSERT_GT(ColorComboColors.Count(), 5);
    const TColor named = ColorComboColors.Item(3).color;
    probe.Hide();
    Contact a;
    a.nickname = "named";
    // A contact keeps its colour as decimal text in a named pair, so the number is converted on
    // the way in and compared as text below.
    a.PairSet("u_color", std::to_string(named).c_str());
    Contact b;
    b.nickname = "custom";
    b.PairSet("u_color", "1193046"); // 0x123456, no named colour
    // Both contacts must be in the list before the next window is made, since its page works on a
    // copy. The order matters too: "named" is item 0 of the copy and "custom" is item 1.
    Contacts.Add(a);
    Contacts.Add(b);
    {
        TPreferencesWindow w(store_.get());
        w.Show();
        TAddressBookPage* page = w.AddressBook();
        ContactField* color = nullptr;
        for (int i = 0; i < page->ContactFields.Count(); i++)
            if (page->ContactFields.Item(i).key == "u_color") color = &page->ContactFields.Item(i);
        ASSERT_TRUE(color);
        EXPECT_EQ(csOwnerDrawFixed, color->color_combo->Style());
        auto select = [&](const char* nickname) {
            for (int i = 0; i < page->ContactListView->Items()->Count(); i++)
                if (page->ContactListView->Items()->Item(i)->Caption() == nickname)
                    page->ContactListView->Items()->Item(i)->SetSelected(true);
        };
        select("named");
        EXPECT_EQ(3, color->color_combo->ItemIndex()) << "a named colour selects its item";
        color->color_combo->SetItemIndex(5);
        // Setting the index from code does not raise the change event, so it is raised by hand, as
        // a user's choice would do. The chosen colour must then stand in the working copy;
        // choosing item 0 stores "0".
        color->color_combo->OnChange(color->color_combo);
        EXPECT_EQ(std::to_string(ColorComboColors.Item(5).color),
                  page->ContactCopy.Item(0).PairGet("u_color").c_str());
        color->color_combo->SetItemIndex(0);
        color->color_combo->OnChange(color->color_combo);
        EXPECT_STREQ("0", page->ContactCopy.Item(0).PairGet("u_color").c_str());

        select("custom");
        EXPECT_EQ(kColorComboCustom, color->color_combo->ItemIndex());
        page->NicknameEdit->SetText("still custom");
        EXPECT_STREQ("1193046", page->ContactCopy.Item(1).PairGet("u_color").c_str())
            << "an edit elsewhere keeps the custom colour";
        w.Hide();
    }
    // The store dies with the fixture, so the global pointer must not keep pointing at it, and the
    // contacts would otherwise show up in later tests.
    Contacts.SetCount(0);
    Preferences = nullptr;
    ColorChooserCalls = before;
}

TEST_F(PrefsWindow, CloseQueryNamesAddressBookChangesAndSavesThemWithTheAnswer) {
    struct Case {
        // The flags say which parts differ, and one question names them all: with both changed,
        // the preferences come first and the address book follows. Discard closes and writes
        // nothing; Cancel Close writes nothing and stays open.
        bool preference, book;
        int answer;
        const char* asked;
        bool closed, written;
    } cases[] = {
        // The question's lines joined again (it wraps a long message).
        {false, true, 1, "You have not saved your changes (to address book)", true, true},
        {true, true, 4,
         "You have not saved your changes (to preferences)(Play Sound) (to address book)", true,
         false},
        {false, true, 7, "You have not saved your changes (to address book)", false, false},
    };
    Preferences = store_.get();
    for (const Case& c : cases) {
        Contacts.SetCount(0);
        // The presence of this file is the proof of saving, so it must be gone before each case.
        // The first case writes it, and the other two would otherwise find it there.
        fs::remove(root_ / "user" / "default.abk");
        store_->play_sound = false;
        store_->SetOldValues();
        TPreferencesWindow w(store_.get());
        w.Show();
        if (c.preference) Find<TCheckBox>(w, "Cplay_sound")->SetChecked(true);
        // The new contact goes into the page's working copy only. The program's list is still
        // empty here and counts 1 only after Save Changes.
        if (c.book) w.AddressBook()->NewContactDo();
        std::string asked;
        qm::lang::test::ModalSteps steps({[&] {
            const std::string text = Confirm->message->Text().c_str();
            for (char ch : text)
                if (ch != '\r' && ch != '\n') asked += ch;
            if (c.answer == 7) Confirm->FirstButton->Click();
            if (c.answer == 1) Confirm->SecondButton->Click();
            if (c.answer == 4) Confirm->ThirdButton->Click();
        }});
        w.Close();
        EXPECT_EQ(c.asked, asked);
        EXPECT_EQ(!c.closed, w.Visible()) << c.asked;
        EXPECT_EQ(c.written, fs::exists(root_ / "user" / "default.abk")) << c.asked;
        EXPECT_EQ(c.written ? 1 : 0, Contacts.Count()) << c.asked;
        if (c.written) {
            std::ifstream in(root_ / "user" / "default.abk", std::ios::binary);
            std::string line;
            std::getline(in, line);
            // The file is read in binary and getline drops only the line feed, so the carriage
            // return left at the end shows that lines end in CR LF.
            EXPECT_EQ("[New Contact]\r", line);
        }
        w.Hide();
    }
    Contacts.SetCount(0);
    Preferences = nullptr;
}

TEST_F(PrefsWindow, TranslationChangesCaptionsAndRebuildsTheTree) {
    // A text without a translation must come back as itself, since the window shows whatever the
    // lookup returns. Leaving out "Features - Calendar Events" is deliberate: it gives one
    // translated and one untranslated caption of the same group.
    static const char* (*lookup)(const char*) = [](const char* text) -> const char* {
        std::string t = text;
        if (t == "Features") return "Funktionen";
        if (t == "Features - Calendar") return "Funktionen - Kalender";
        if (t == "Play Sound") return "Ton spielen";
        return text;
    };
    SetTranslateLookup(lookup);
    TPreferencesWindow w(store_.get());
    w.DoLang(false);
    SetTranslateLookup(nullptr);
    std::vector<std::string> tree = TreeTexts(w.PrefTree());
    // Stops the test here if the tree is too short, because the next lines index up to element 4.
    ASSERT_GE(tree.size(), 5u);
    EXPECT_EQ(tree[1], "Funktionen");
    EXPECT_EQ(tree[2], "+ Kalender");
    // The untranslated pages no longer share the group word: they get a root of their own.
    EXPECT_EQ(tree[3], "Features ");
    EXPECT_EQ(tree[4], "+ Calendar Events");
    EXPECT_EQ(std::string(Find<TCheckBox>(w, "Cplay_sound")->Caption().c_str()), "Ton spielen");
}

} // namespace

namespace {

TEST_F(PrefsWindow, SaveChangesWhoseSaveFailsKeepsTheWindowOpen) {
    // The user folder is a plain file, so no preference file can be written there.
    fs::remove_all(root_ / "user");
    std::ofstream(root_ / "blocked") << "x";
    TPreferences store(PrefsFolders{(root_ / "blocked").string().append("/").c_str(),
                                    (root_ / "program").string().append("/").c_str()});
    store.PrefsCreate();
    store.play_sound = false;
    store.SetOldValues();
    TPreferencesWindow w(&store);
    w.Show();
    Find<TCheckBox>(w, "Cplay_sound")->SetChecked(true);
    int asked = 0;
    qm::lang::test::ModalSteps steps({[&] {
        asked++;
        Confirm->SecondButton->Click();
    }});
    w.Close();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(w.Visible());
    // The new value has already been read into the store, but the failed save must not make it the
    // old value. So play_sound is true against an old false, the store still counts as changed,
    // and the next close asks again.
    EXPECT_TRUE(store.OldValuesChanged());
    EXPECT_EQ(std::string(w.AnyFormValueChanged().c_str()), "play_sound");
    w.Hide();
}

} // namespace

namespace {

// A translation file as translators write it, read from disk through the translation table.
const char* const kGermanFile = "# German captions of the preferences window\n"
                                "Features\n\tDeutsch: Funktionen\n"
                                "Features - Calendar\n\tDeutsch: Funktionen - Kalender\n"
                                "Features - Calendar Events\n\tDeutsch: Funktionen - Ereignisse\n"
                                "Features - File Sharing\n\tDeutsch: Funktionen - Dateien\n"
                                "Play Sound\n\tDeutsch: Ton abspielen\n"
                                "Start %s in system tray\n\tDeutsch: %s im Infobereich starten\n"
                                "Split each hour into %s parts\n\tDeutsch: Stunde in %s Teile\n"
                                "Saturday\n\tDeutsch: Samstag\n"
                                "Result %d of %d\n\tDeutsch: Treffer %d von %d\n";

// Goes through the real path: a file on disk is loaded into the translation table, lang_changed
// calls the registered window's DoLang, and the window translates itself. The second round loads
// no file and expects English again, which works only if captions are translated from kept English
// texts and not from the German ones on show.
TEST_F(PrefsWindow, TranslationFileChangesCaptionsAndRebuildsTheTreeAndBack) {
    const fs::path file = root_ / "program" / "lang_prefs.dat";
    std::ofstream(file, std::ios::binary) << kGermanFile;
    store_->calendar_weekday_start = 6;
    TPreferencesWindow w(store_.get());
    w.FillForm(false);
    // The window is one of the program's translated windows.
    LangFormsReset();
    // Registration is what lets lang_changed reach this window. The registry then holds the
    // window's address, so it is reset at the end of the test, before the window is destroyed.
    LangFormCreated(&w, TDoLangEvent(&w, &TPreferencesWindow::DoLang), "Preferences");
    lang_set_created(1);
    auto caption = [&](const char* name) {
        return std::string(static_cast<TControl*>(w.FindComponent(name))->Caption().c_str());
    };
    auto* week = Find<TComboBox>(w, "Ccalendar_weekday_start");
    auto* split = Find<TLabel>(w, "SplitLabel");
    // Taken before any language is loaded. It already holds the blanks that make room for the
    // edit, so the way back to English can be compared exactly.
    const std::string english_split = split->Caption().c_str();
    for (bool german : {true, false}) {
        lang_load_quillpost_format("");
        if (german) lang_load_quillpost_format_do(file.string().c_str(), "Deutsch");
        lang_changed();
        if (german) {
            EXPECT_EQ(TreeTexts(w.PrefTree()),
                      (std::vector<std::string>{"Account", "Funktionen", "+ Kalender",
                                                "+ Ereignisse", "+ Dateien", "System", "Appearance",
                                                "Address Book", "Getting Attention", "Upgrading",
                                                "System Wide Hot Keys"}));
            EXPECT_EQ(caption("Cplay_sound"), "Ton abspielen");
            EXPECT_EQ(caption("StartTrayButton"), "Quillmate im Infobereich starten");
            // The edit stands in the caption's slot: blanks as wide as the edit.
            EXPECT_EQ(split->Caption().Pos("Stunde in "), 1) << split->Caption().c_str();
            EXPECT_NE(split->Caption().Pos(" Teile"), 0) << split->Caption().c_str();
        } else {
            EXPECT_EQ(TreeTexts(w.PrefTree())[1], "Features");
            EXPECT_EQ(TreeTexts(w.PrefTree())[2], "+ Calendar");
            EXPECT_EQ(caption("Cplay_sound"), "Play Sound");
            EXPECT_EQ(caption("StartTrayButton"), "Start Quillmate in system tray");
            EXPECT_EQ(split->Caption().c_str(), english_split);
        }
        // The weekday names follow the language and the chosen day stays chosen.
        EXPECT_EQ(week->ItemIndex(), 6);
        EXPECT_EQ(std::string(week->Text().c_str()), german ? "Samstag" : "Saturday");
        // The search speaks the language too.
        w.PrefSearch()->SetText("abspielen");
        char enter = 13;
        w.PrefSearch()->OnKeyPress(w.PrefSearch(), enter);
        EXPECT_EQ(std::string(w.PrefSearchBox()->Caption().c_str()),
                  german ? "Treffer 1 von 1" : "No matching results");
    }
    lang_free();
    LangFormsReset();
}

} // namespace

namespace {

// The language picked in the System page is written beside the program, loaded from the
// translation files there and shown at once. The program folder is the executable's, so the
// test runs a copy of this test program in a folder of its own beside a translation file.
TEST(PrefsWindowLanguage, PickedLanguageIsWrittenLoadedAndShown) {
    // The child is this same program, and the variable marks it. Together with the filter below it
    // keeps the child from starting a child of its own.
    if (std::getenv("QM_PREFS_LANGUAGE_CHILD")) GTEST_SKIP() << "the child runs the other test";
    const fs::path folder =
        fs::path(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") / "prefswin_language";
    fs::remove_all(folder);
    fs::create_directories(folder / "user");
    const fs::path program = folder / "prefs_window_tests";
    std::error_code error;
    // A hard link saves copying the whole program but works only within one file system. When it
    // fails, the error code is set and the program is copied instead; that call has no error code
    // and throws if it fails too.
    fs::create_hard_link(fs::path(QM_TEST_BIN_DIR) / "prefs_window_tests", program, error);
    if (error) fs::copy_file(fs::path(QM_TEST_BIN_DIR) / "prefs_window_tests", program);
    std::ofstream(folder / "lang_prefs.dat", std::ios::binary) << kGermanFile;
    const std::string filter = "--gtest_filter=PrefsWindowLanguage.InTheProgramFolder";
    // The variable does two jobs: its presence tells the child to run, and its value is the user
    // folder, with the trailing slash the store is given elsewhere.
    const std::string child = "QM_PREFS_LANGUAGE_CHILD=" + (folder / "user/").string();
    std::vector<std::string> env_texts = {child, "QT_QPA_PLATFORM=offscreen"};
    // The child gets only the environment built here, not the parent's. These variables are passed
    // on when they are set; a null from getenv must not reach the string.
    for (const char* name : {"HOME", "TMPDIR", "XDG_RUNTIME_DIR", "PATH"})
        if (const char* value = std::getenv(name))
            env_texts.push_back(std::string(name) + "=" + value);
    // The list points into the strings of env_texts, so it is built only after the last one has
    // been added; growing that vector later would move the strings. The null at the end marks the
    // end of the list, as in any environment block.
    std::vector<char*> env;
    for (std::string& t : env_texts)
        env.push_back(t.data());
    env.push_back(nullptr);
    const char* argv[] = {program.c_str(), filter.c_str(), nullptr};
    rtl_spawn_options options;
    options.search_path = false;
    options.environment = env.data();
    int pid = 0;
    ASSERT_EQ(rtl_spawn(argv, options, &pid), 0);
    int code = -1;
    ASSERT_EQ(rtl_spawn_wait(pid, -1, &code), 1);
    EXPECT_EQ(code, 0) << "the child's test failed";
    std::ifstream in(folder / "current_language.txt", std::ios::binary);
    // Read in binary so that the CR LF after the language name is part of the comparison.
    std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, "Deutsch\r\n");
    fs::remove_all(folder);
}

TEST(PrefsWindowLanguage, InTheProgramFolder) {
    const char* user = std::getenv("QM_PREFS_LANGUAGE_CHILD");
    if (!user) GTEST_SKIP() << "run by PickedLanguageIsWrittenLoadedAndShown";
    TPreferences store(
        PrefsFolders{user, (fs::path(user).parent_path().parent_path() / "").string().c_str()});
    store.PrefsCreate();
    store.SetOldValues();
    lang_quillpost_format_init();
    TPreferencesWindow w(&store);
    LangFormsReset();
    LangFormCreated(&w, TDoLangEvent(&w, &TPreferencesWindow::DoLang), "Preferences");
    lang_set_created(1);
    w.FillForm(false);
    auto* combo = dynamic_cast<TComboBox*>(w.FindComponent("LanguageCombo"));
    ASSERT_TRUE(combo);
    ASSERT_TRUE(combo->Visible());
    // English plus the one language named in the translation file beside the program, in that
    // order, so index 1 below is "Deutsch".
    ASSERT_EQ(combo->Items()->Count(), 2);
    EXPECT_EQ(std::string(combo->Text().c_str()), "English");
    combo->SetItemIndex(1);
    EXPECT_EQ(std::string(combo->Text().c_str()), "Deutsch");
    // Reading the controls is enough to switch the language: Apply is not called, yet the current
    // language, the captions and the tree must be German right afterwards. Reading therefore also
    // refills the window, and the choice must survive that.
    ASSERT_TRUE(w.ParseForm());
    EXPECT_EQ(std::string(lang_current().c_str()), "Deutsch");
    EXPECT_EQ(
        std::string(static_cast<TControl*>(w.FindComponent("Cplay_sound"))->Caption().c_str()),
        "Ton abspielen");
    EXPECT_EQ(TreeTexts(w.PrefTree())[1], "Funktionen");
    // The refill after the change shows the language now in force.
    EXPECT_EQ(std::string(combo->Text().c_str()), "Deutsch");
    lang_free();
    LangFormsReset();
}

} // namespace

namespace {

TEST_F(PrefsWindow, FeatureButtonsStartTheCalendarAndTurnToTheAddressBook) {
    // The program's store, its account's calendar on disk, the calendar not started yet.
    TPreferences* old = Preferences;
    Preferences = store_.get();
    store_->upload_email = "me@x.com";
    // The account is built from the upload values, so the address has to be set first. The
    // calendar file then goes into the folder named after that address, where starting the
    // calendar looks for it.
    store_->AccountsInit();
    fs::create_directories(root_ / "user" / "me@x.com");
    std::ofstream(root_ / "user" / "me@x.com" / "calendar.txt", std::ios::binary)
        << "Version 2\r\n5  x_name=\"Dentist\" p_change=\"1\"\r\n";
    // Events and the started mark are program-wide and may be left from another test. Both are
    // cleared so that the single event counted below can only come from the file, loaded by the
    // button.
    CalendarEventsFreeAll();
    CalendarInitCheckReset();
    TPreferencesWindow w(store_.get());
    w.Show();
    Find<TButton>(w, "StartCalendarButton")->Click();
    ASSERT_EQ(CalendarEvents.Count(), 1);
    // Start File Sharing opens the shared files window.
    Find<TButton>(w, "StartFileSharingButton")->Click();
    ASSERT_NE(PutFile, nullptr);
    EXPECT_TRUE(PutFile->Visible());
    QuillmateCloseAllWindows();
    delete PutFile;
    EXPECT_EQ(std::string(CalendarEvents.Item(0)->x_name.c_str()), "Dentist");
    // The calendar page's Edit Contacts turns the window to the Address Book page.
    w.MainTab()->SetActivePageIndex(2);
    // Turning the page from code does not raise the page control's change event, so the tree tab
    // is told by hand. The click below must then move all three together: page, panel title and
    // selected node.
    w.TreeTab()->TreeTabChange();
    Find<TButton>(w, "EditContactsButton")->Click();
    EXPECT_EQ(w.MainTab()->ActivePageIndex(), 7);
    EXPECT_EQ(std::string(w.PrefPanel()->Caption().c_str()), "Address Book");
    EXPECT_EQ(std::string(w.PrefTree()->Selected()->Text().c_str()), "Address Book");
    w.Hide();
    CalendarEventsFreeAll();
    CalendarInitCheckReset();
    Preferences = old;
}

} // namespace

namespace {

TEST_F(PrefsWindow, StartTrayOfferShowsOnlyUntilTheTrayIconIsStarted) {
    TPreferencesWindow w(store_.get());
    w.Show();
    auto* offer = Find<TControl>(w, "StartTrayPanel");
    ASSERT_TRUE(offer);
    // The tray is started once per run: this test program starts it here.
    ASSERT_FALSE(QuillmateTrayVisible());
    EXPECT_TRUE(offer->Visible());
    EXPECT_EQ(std::string(Find<TButton>(w, "StartTrayButton")->Caption().c_str()),
              "Start Quillmate in system tray");
    Find<TButton>(w, "StartTrayButton")->Click();
    EXPECT_TRUE(QuillmateTrayVisible());
    EXPECT_FALSE(offer->Visible());
    w.Hide();
    // Shown again, the window no longer offers it.
    TPreferencesWindow again(store_.get());
    again.Show();
    EXPECT_FALSE(Find<TControl>(again, "StartTrayPanel")->Visible());
    again.Hide();
}

} // namespace

namespace {

TEST_F(PrefsWindow, IntroductionPanelsTakeTheHeightOfTheirText) {
    TPreferencesWindow w(store_.get());
    w.Show();
    w.MainTab()->SetActivePageIndex(1);
    // As above, the page was turned from code, so the tree tab has to follow by hand before the
    // page is measured.
    w.TreeTab()->TreeTabChange();
    auto* panel = Find<TControl>(w, "FeaturesPanel");
    auto* intro = Find<ZRichEdit>(w, "FeaturesIntro");
    ASSERT_TRUE(panel && intro);
    EXPECT_NE(std::string(intro->Text().c_str()).find("Quillmate supports multiple features."),
              std::string::npos);
    // The two features' own introductions sit under their rows.
    EXPECT_EQ(std::string(Find<ZRichEdit>(w, "CalendarIntro")->Text().c_str()),
              std::string(CalendarHelpMessage().c_str()));
    EXPECT_EQ(std::string(Find<ZRichEdit>(w, "FileSharingIntro")->Text().c_str()),
              std::string(PutFileHelpMessage().c_str()));
    EXPECT_FALSE(CalendarHelpMessage().IsEmpty());
    // The height is read directly after each change of width, so the panel must be laid out again
    // within that call. The wide window comes first, and the same text at 560 pixels must need
    // more height than at 1000.
    int heights[2];
    int widths[2] = {1000, 560};
    for (int i = 0; i < 2; i++) {
        w.SetClientWidth(widths[i]);
        heights[i] = panel->Height();
        EXPECT_GE(heights[i], 40);
    }
    // The narrower page wraps the text to more lines, and the panel grows with it.
    EXPECT_GT(heights[1], heights[0]);
    w.Hide();
}

} // namespace

namespace {

TEST_F(PrefsWindow, ChangedAccountValuesRebuildTheAccountAndForgetTheServersAnswers) {
    struct Case {
        const char* control; // null: only a value outside the account changes
        const char* typed;
        // Whether the account was built again. The four account entries each have to trigger it
        // alone; the last row changes only the sound option and shows that reading the controls
        // does not by itself forget what the server answered.
        bool rebuilt;
    } cases[] = {
        {"Cupload_smtp_auth_pass", "other secret", true},
        {"Cupload_pop_server", "pop.other.com", true},
        {"Cupload_smtp_server", "smtp.other.com", true},
        {"Cupload_smtp_auth_user", "someone", true},
        {nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        store_->upload_email = "me@x.com";
        store_->upload_smtp_auth_pass = "secret";
        store_->upload_pop_server = "pop.x.com";
        store_->upload_smtp_server = "smtp.x.com";
        store_->upload_smtp_auth_user = "me";
        store_->AccountsInit();
        // These two stand for answers a server gave earlier. They are the marker of this test:
        // empty after ParseForm means the account was rebuilt, and kept means it was left alone.
        store_->user_dom = "me@x.com";
        store_->upload_base_url = "http://x.com:7080/users/me@x.com/";
        store_->SetOldValues();
        TPreferencesWindow w(store_.get());
        w.FillForm(false);
        // The control is looked up as a general edit, because these fields need not all be of the
        // same edit class.
        if (c.control)
            Find<TCustomEdit>(w, c.control)->SetText(c.typed);
        else
            Find<TCheckBox>(w, "Cplay_sound")->SetChecked(!store_->play_sound);
        ASSERT_TRUE(w.ParseForm());
        const char* name = c.control ? c.control : "none";
        EXPECT_EQ(store_->user_dom.IsEmpty(), c.rebuilt) << name;
        EXPECT_EQ(store_->upload_base_url.IsEmpty(), c.rebuilt) << name;
        ASSERT_EQ(store_->accounts.Count(), 1);
        const EmailAccount& account = store_->accounts.Item(0);
        EXPECT_EQ(std::string(account.password.c_str()),
                  c.control && std::string(c.control) == "Cupload_smtp_auth_pass" ? c.typed
                                                                                  : "secret")
            << name;
        // Compared with the store and not with the typed text, so the check holds in every row:
        // the account and the store must name the same server, changed or not.
        EXPECT_EQ(std::string(account.pop_server.c_str()),
                  std::string(store_->upload_pop_server.c_str()))
            << name;
    }
}

} // namespace

namespace {

TEST_F(PrefsWindow, PageTreeIsAsWideAsItsWidestNodeWithin100And200Pixels) {
    struct Case {
        const char* (*lookup)(const char*);
        int min_width, max_width;
    } cases[] = {
        // Every page caption one letter: the tree keeps 100 pixels.
        {[](const char* text) -> const char* {
             for (const char* page :
                  {"Account", "Features", "System", "Appearance", "Address Book",
                   "Getting Attention", "Upgrading", "System Wide Hot Keys", "Features - Calendar",
                   "Features - Calendar Events", "Features - File Sharing"})
                 if (std::string(text) == page) return "A";
             return text;
         },
         100, 100},
        // A caption longer than 200 pixels: the tree stops at 200.
        {[](const char* text) -> const char* {
             return std::string(text) == "Upgrading"
                        ? "Upgrading the program to its newest release version from the server"
                        : text;
         },
         200, 200},
        // The English captions: between the two, wide enough for "System Wide Hot Keys".
        {nullptr, 101, 199},
    };
    for (const Case& c : cases) {
        // The lookup has to stay in place until DoLang has run, because that call translates the
        // captions and fits the width. It is removed at once so that later windows are English
        // again.
        SetTranslateLookup(c.lookup);
        TPreferencesWindow w(store_.get());
        w.DoLang(false);
        SetTranslateLookup(nullptr);
        // The inner width is measured, since a node's text has to fit between the borders. The
        // range 101 to 199 for English means that neither limit was applied and the width came
        // from the text itself.
        const int width = w.PrefTree()->ClientWidth();
        EXPECT_GE(width, c.min_width);
        EXPECT_LE(width, c.max_width);
        if (!c.lookup) {
            TTreeNode* widest = nullptr;
            for (TTreeNode* n = w.PrefTree()->Items()->GetFirstNode(); n; n = n->GetNext())
                if (std::string(n->Text().c_str()) == "System Wide Hot Keys") widest = n;
            ASSERT_TRUE(widest);
            EXPECT_GE(width, TextWidth(w.PrefTree(), w.PrefTree()->Font(), widest->Text()));
        }
    }
}

} // namespace

namespace {

TEST_F(PrefsWindow, StoredChoicesOutsideTheItemsShowTheNearestAndEditsCompareAsText) {
    // The weekday choice has seven items: a stored index outside them shows the nearest one.
    struct Shown {
        int32_t stored;
        int shown;
    } choices[] = {{9, 6}, {-3, 0}, {6, 6}, {0, 0}, {3, 3}};
    for (const Shown& c : choices) {
        store_->calendar_weekday_start = c.stored;
        TPreferencesWindow w(store_.get());
        w.FillForm(false);
        EXPECT_EQ(Find<TComboBox>(w, "Ccalendar_weekday_start")->ItemIndex(), c.shown) << c.stored;
    }
    // An integer edit is compared with its stored value as text: a leading zero or a number
    // the limits would cut is a change the close asks about.
    struct Typed {
        const char* text;
        bool changed;
    } typed[] = {{"2", false}, {"02", true}, {"20", true}, {"", true}, {"3", true}};
    store_->calendar_hour_parts = 2;
    // Besides the 2 set above, this takes over the weekday 3 left by the loop before. Left as a
    // difference, it could be reported in place of the hour parts, even for the unchanged "2".
    store_->SetOldValues();
    for (const Typed& t : typed) {
        TPreferencesWindow w(store_.get());
        w.FillForm(false);
        Find<TEdit>(w, "Ccalendar_hour_parts")->SetText(t.text);
        EXPECT_EQ(std::string(w.AnyFormValueChanged().c_str()),
                  t.changed ? "calendar_hour_parts" : "")
            << t.text;
    }
}

} // namespace

namespace {

TEST_F(PrefsWindow, AFoundControlFlashesFourTimesAndLooksAsBeforeAfterwards) {
    // The search also looks at what an edit contains, without regard to case: "cuckoo" finds this
    // edit through its file name.
    store_->sound_filename = "Gong_Cuckoo.wav";
    TPreferencesWindow w(store_.get());
    w.FillForm(false);
    auto search = [&](const char* text) {
        w.PrefSearch()->SetText(text);
        char enter = 13;
        w.PrefSearch()->OnKeyPress(w.PrefSearch(), enter);
    };
    GuiTreeTab* tab = w.TreeTab();
    // A check box blinks: shown, hidden, shown, hidden, then shown for good.
    auto* sound = Find<TCheckBox>(w, "Cplay_sound");
    search("play sound");
    ASSERT_EQ(tab->Flashing(), sound);
    std::string looks;
    // The state is noted before each step: shown at the start, then changed by four steps to
    // "v-v-v". The fifth step ends the flash, after which nothing is flashing and the box is
    // shown.
    for (int i = 0; i < 5; i++) {
        looks += sound->Visible() ? 'v' : '-';
        tab->FlashStep();
    }
    EXPECT_EQ(looks, "v-v-v");
    EXPECT_TRUE(sound->Visible());
    EXPECT_EQ(tab->Flashing(), nullptr);
    // An edit turns red, green, red, green and gets its own colour back.
    auto* file = Find<TEdit>(w, "Csound_filename");
    const TColor own = file->Color();
    search("cuckoo");
    ASSERT_EQ(tab->Flashing(), file);
    std::vector<TColor> colours;
    for (int i = 0; i < 4; i++) {
        colours.push_back(file->Color());
        tab->FlashStep();
    }
    // A TColor holds blue, green and red from the high byte to the low one, so 0x0000FF is red and
    // 0x008000 is green. The fourth step brings back the colour the edit had before.
    EXPECT_EQ(colours, (std::vector<TColor>{TColor(0x0000FF), TColor(0x008000), TColor(0x0000FF),
                                            TColor(0x008000)}));
    EXPECT_EQ(file->Color(), own);
    // A matched page caption flashes the title panel; a new step ends a running flash at once.
    const TColor title = w.PrefPanel()->Color();
    search("getting attention");
    EXPECT_EQ(tab->Flashing(), w.PrefPanel());
    EXPECT_EQ(w.PrefPanel()->Color(), TColor(0x0000FF));
    search("play sound");
    EXPECT_EQ(w.PrefPanel()->Color(), title);
    EXPECT_EQ(tab->Flashing(), sound);
    // One step leaves the box hidden, and hidden controls are not found. The next search can
    // succeed only if the running flash is ended, and the box shown again, before the matching
    // starts.
    tab->FlashStep();
    EXPECT_FALSE(sound->Visible());
    // A search while it is hidden still finds it: the flash ends first.
    search("play sound");
    EXPECT_EQ(std::string(w.PrefSearchBox()->Caption().c_str()), "Result 1 of 1");
    EXPECT_TRUE(sound->Visible());
}

} // namespace

namespace {

// The handler is called directly on a window that was never shown. The difference is asserted
// first, so the missing question is due to the window being hidden and not to a lack of changes.
TEST_F(PrefsWindow, AHiddenWindowClosesWithoutAQuestionWhateverDiffers) {
    TPreferencesWindow w(store_.get());
    w.FillForm(false);
    auto* sound = Find<TCheckBox>(w, "Cplay_sound");
    sound->SetChecked(!sound->Checked());
    ASSERT_FALSE(w.AnyFormValueChanged().IsEmpty());
    int asked = 0;
    qm::lang::test::ModalSteps steps({[&] {
        asked++;
        Confirm->FirstButton->Click();
    }});
    bool can_close = true;
    w.OnCloseQuery(&w, can_close);
    EXPECT_TRUE(can_close);
    EXPECT_EQ(asked, 0);
}

} // namespace

namespace {

// Every caption, item and column header of every page, in English.
void CollectAllTexts(TControl* control, std::string& out) {
    // The line break keeps the texts of neighbouring controls from running together into a word
    // that no control shows. Visibility is not asked, so pages and rows that are hidden count as
    // well.
    out += std::string(control->Caption().c_str()) + "\n";
    if (auto* combo = dynamic_cast<TCustomComboBox*>(control))
        for (int i = 0; i < combo->Items()->Count(); i++)
            out += std::string(combo->Items()->Strings(i).c_str()) + "\n";
    if (auto* win = dynamic_cast<TWinControl*>(control))
        for (int i = 0; i < win->ControlCount(); i++)
            CollectAllTexts(win->Controls(i), out);
}

// The program runs on this desktop: its texts name the file manager as such, never another
// desktop's.
TEST(PrefsWindowTexts, NoPageNamesAnotherDesktopsFileManager) {
    fs::path root = fs::temp_directory_path() / "prefswin_desktop_texts";
    fs::remove_all(root);
    fs::create_directories(root / "user");
    fs::create_directories(root / "program");
    TPreferences store(PrefsFolders{(root / "user").string().append("/").c_str(),
                                    (root / "program").string().append("/").c_str()});
    store.PrefsCreate();
    store.SetOldValues();
    TPreferencesWindow w(&store);
    std::string texts;
    CollectAllTexts(&w, texts);
    EXPECT_EQ(texts.find("Explorer"), std::string::npos);
    auto* shell = dynamic_cast<TCheckBox*>(w.FindComponent("Cadd_shell_menus"));
    ASSERT_NE(shell, nullptr);
    // The program's name is taken from ProgramName, so the check follows a change of name. The two
    // blanks before "menu" belong to the caption and must match.
    EXPECT_EQ(std::string(shell->Caption().c_str()),
              std::string("Show 'Send to ") + ProgramName() + "'  menu in the file manager");
    fs::remove_all(root);
}

} // namespace
