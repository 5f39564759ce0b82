// The address book page offscreen, checked by what it draws: the rows and the detail panel of
// the working copy, the find box, adding with the address filled in from the nickname,
// removing, sorting by a right, the check-box columns, the colour row, saving and the copy of
// the address book from the server.
#include "contacts/addressbookpage.h"

#include "contacts/addressbook.h"
#include "contacts/addressbookpage_testing.h"
#include "controls/drawntext_testing.h"
#include "controls/ibutton.h"
#include "controls/icheckbox.h"
#include "controls/icombobox.h"
#include "controls/iedit.h"
#include "controls/ilistview.h"
#include "runtime/translate.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// An empty email or full name is left unset instead of being stored as an empty pair, so a saved
// book has lines just for what the test gave: Make("a", "a@x") is written as "[a]" and "abk_email
// a@x".
Contact Make(const char* nickname, const char* email, const char* full_name = "") {
    Contact c;
    c.nickname = nickname;
    if (*email) c.SetEmail(email);
    if (*full_name) c.SetFullName(full_name);
    return c;
}

// Reads in binary so that the "\r\n" line ends the tests compare arrive unchanged. A file that
// cannot be opened gives an empty string, not an error.
std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Most checks go two ways: through the controls' and the copy's values, and through an image of
// the form searched for text, which also proves that the page repainted after an edit.
class AddressBookPageTest : public testing::Test {
  protected:
    // The contacts go into the global Contacts before the window is shown, because showing it
    // makes the page take its working copy from there. A contact added to Contacts afterwards
    // would not be in the copy.
    void Show(std::vector<Contact> contacts) {
        for (const Contact& c : contacts)
            Contacts.Add(c);
        host_.Show();
    }
    TAddressBookPage& Page() { return *host_.page; }
    IListView* List() { return Page().ContactListView; }
    // The whole form as drawn.
    std::unique_ptr<TBitmap> Grab() {
        // Messages still queued are handled before the image is taken, so that a change made just
        // before is in it.
        Application->ProcessMessages();
        return std::unique_ptr<TBitmap>(host_.form->GetFormImage());
    }
    // The control's rectangle in the form's client coordinates, which are those of the grabbed
    // image. It goes through screen coordinates because a control's own position is relative to
    // its parent, and the edits and labels sit on panels inside the tab.
    TRect Area(TControl* control) {
        const TPoint at = host_.form->ScreenToClient(control->ClientToScreen(TPoint(0, 0)));
        return TRect(at.x, at.y, at.x + control->Width(), at.y + control->Height());
    }
    // Whether the list shows the text anywhere in its rows.
    bool ListShows(const char* text) {
        auto grab = Grab();
        return ShowsText(grab.get(), Area(List()), text, List()->Font());
    }
    bool Shows(TControl* control, const AnsiString& text) {
        auto grab = Grab();
        return ShowsText(grab.get(), Area(control), text, control->Font());
    }
    // The nicknames of the rows, top to bottom.
    std::vector<std::string> Rows() {
        // Read through the list's items, so each caption comes from the page's answer for that row
        // and shows the order of the rows even where they are not drawn.
        std::vector<std::string> out;
        for (int i = 0; i < List()->Items()->Count(); i++)
            out.push_back(List()->Items()->Item(i)->Caption().c_str());
        return out;
    }
    // A click both selects and focuses a row, so both are set here; the page is expected to keep
    // the two through a sort.
    void Select(int row) {
        List()->Items()->Item(row)->SetSelected(true);
        List()->Items()->Item(row)->SetFocused(true);
    }
    // Looks the row up by its pair key each time, because Fill and DoLang build the detail rows
    // again: a reference obtained before either call must not be used after it. An unknown key
    // throws, which fails the test at once instead of going on with a null control.
    ContactField& Field(const char* key) {
        for (int i = 0; i < Page().ContactFields.Count(); i++)
            if (Page().ContactFields.Item(i).key == key) return Page().ContactFields.Item(i);
        throw std::runtime_error(key);
    }
    // A new fixture object is made for each test, so each one gets its own host, named after the
    // running test.
    AddressBookPageHost host_{testing::UnitTest::GetInstance()->current_test_info()->name()};
};

TEST_F(AddressBookPageTest, TheRowsAndTheSelectedContactAreDrawn) {
    Show({Make("annie", "ann@x.example", "Ann Archer"), Make("bob", "bob@x.example")});
    EXPECT_TRUE(ListShows("annie"));
    EXPECT_TRUE(ListShows("ann@x.example"));
    EXPECT_TRUE(ListShows("Ann Archer"));
    EXPECT_TRUE(ListShows("bob@x.example"));
    EXPECT_TRUE(ListShows("Nickname"));
    EXPECT_TRUE(ListShows("Email"));
    EXPECT_FALSE(ListShows("carl")) << "a text that is not there is not seen";
    // The rows are sorted by nickname, so row 1 is bob, and the selection alone must fill the
    // detail panel.
    Select(1);
    EXPECT_TRUE(Shows(Page().NicknameEdit, "bob"));
    EXPECT_TRUE(Shows(Field("email").edit, "bob@x.example"));
    EXPECT_TRUE(Shows(Page().ContactPanel, "Is allowed to view your calendar"));
    EXPECT_FALSE(Page().FindContact->Visible()) << "two contacts: no find box";
    EXPECT_FALSE(Shows(Page().TopPanel, "Find:"));
}

TEST_F(AddressBookPageTest, AFindTextListsMatchesWhoseRowsStillNameTheirContacts) {
    Show({Make("annie", "ann@x.example"), Make("bob", "bob@y.example", "Robert"),
          Make("carl", "carl@x.example")});
    EXPECT_TRUE(Page().FindContact->Visible()) << "three contacts: the find box shows";
    EXPECT_TRUE(Shows(Page().TopPanel, "Find:"));
    // "ROB" occurs in no nickname or address here, just in bob's full name "Robert", so the match
    // shows both that full names are searched and that case is ignored.
    Page().FindContact->SetText("ROB");
    EXPECT_EQ(3, List()->Items()->Count()) << "the filter applies on Enter only";
    // The handler takes the key by reference, so it needs a variable and not a literal.
    char enter = '\r';
    Page().FindContactKeyPress(nullptr, enter);
    EXPECT_EQ(std::vector<std::string>{"bob"}, Rows());
    EXPECT_FALSE(ListShows("annie"));
    EXPECT_TRUE(ListShows("Robert"));
    // Row 0 of the filtered list is contact 1 of the copy. The edit has to go through the index
    // the row carries; using the row number would change annie, which the check of Item(0) below
    // would catch.
    Select(0);
    Field("full_name").edit->SetText("Robert Baker");
    EXPECT_STREQ("Robert Baker", Page().ContactCopy.Item(1).GetFullName().c_str());
    EXPECT_TRUE(ListShows("Robert Baker"));
    EXPECT_STREQ("", Page().ContactCopy.Item(0).GetFullName().c_str());
    EXPECT_STREQ("Robert", Contacts.Item(1).GetFullName().c_str()) << "only the copy changes";
}

TEST_F(AddressBookPageTest, AddClearsTheFindTextAndFillsTheAddressFromTheNickname) {
    Show({Make("annie", "ann@x.example"), Make("bob", "bob@y.example"),
          Make("carl", "carl@x.example")});
    // The filter leaves just carl, and "New Contact" does not match it. Add therefore has to clear
    // the find text, or the new contact would have no row to select; the count then is the three
    // contacts plus the new one.
    Page().FindContact->SetText("carl");
    char enter = '\r';
    Page().FindContactKeyPress(nullptr, enter);
    Page().NewContactButton->Click();
    EXPECT_STREQ("", Page().FindContact->Text().c_str());
    EXPECT_EQ(4, List()->Items()->Count());
    ASSERT_TRUE(List()->Selected());
    EXPECT_STREQ("New Contact", List()->Selected()->Caption().c_str());
    EXPECT_TRUE(Shows(Page().NicknameEdit, "New Contact"));
    EXPECT_TRUE(Page().NicknameEdit->Focused());

    Page().NicknameEdit->SetText("dora");
    EXPECT_STREQ("dora@home.example", Field("email").edit->Text().c_str());
    EXPECT_TRUE(Shows(Field("email").edit, "dora@home.example"));
    EXPECT_TRUE(ListShows("dora@home.exa...")) << "cut to the column's width";
    Page().NicknameEdit->SetText("dorothy");
    EXPECT_STREQ("dorothy@home.example", Page().ContactCopy.Item(3).GetEmail().c_str());
    // Typing in a detail row ends the filling for this contact, so the next nickname changes the
    // nickname alone.
    Field("email").edit->SetText("dot@elsewhere.example");
    Page().NicknameEdit->SetText("dot");
    EXPECT_STREQ("dot@elsewhere.example", Field("email").edit->Text().c_str())
        << "edited by hand: the nickname leaves it alone";
    EXPECT_STREQ("dot", Page().ContactCopy.Item(3).nickname.c_str());

    // The domain is what follows the "@" of this address, and here there is none. Add starts the
    // filling afresh for the new contact, so the empty address below comes from the missing domain
    // and not from the earlier edit by hand.
    host_.prefs->upload_email = "no-at-sign";
    Page().NewContactButton->Click();
    Page().NicknameEdit->SetText("eve");
    EXPECT_STREQ("", Field("email").edit->Text().c_str()) << "no domain: nothing filled in";
}

TEST_F(AddressBookPageTest, RemovingMovesTheLastContactIntoThePlaceAndTheSelectionStays) {
    Show({Make("a", "a@x"), Make("b", "b@x"), Make("c", "c@x")});
    Select(1);
    // Removing contact 1 leaves the copy as a, c. The selection stays on row 1, which now shows c,
    // so the panel has to be filled again although the row number is the same.
    Page().DeleteContactButton->Click();
    EXPECT_EQ((std::vector<std::string>{"a", "c"}), Rows());
    EXPECT_STREQ("c", Page().ContactCopy.Item(1).nickname.c_str());
    ASSERT_TRUE(List()->Selected());
    EXPECT_STREQ("c", List()->Selected()->Caption().c_str());
    EXPECT_TRUE(Shows(Page().NicknameEdit, "c"));
    EXPECT_FALSE(ListShows("b@x"));
    AnsiString settings;
    ASSERT_TRUE(Page().Save(settings));
    // The whole file is compared, so it also shows that the removed contact leaves nothing behind
    // and that the contacts are written in the copy's order.
    EXPECT_EQ("[a]\r\nabk_email a@x\r\n[c]\r\nabk_email c@x\r\n", Read(ContactsFile().c_str()));

    Page().DeleteContactButton->Click();
    // Row 0 is selected explicitly, so the last removal does not depend on where the previous one
    // left the selection.
    Select(0);
    Page().DeleteContactButton->Click();
    EXPECT_EQ(0, List()->Items()->Count());
    EXPECT_FALSE(Page().DeleteContactButton->Enabled());
    EXPECT_FALSE(Page().NicknameEdit->Enabled());
    EXPECT_FALSE(Field("email").edit->Enabled());
    EXPECT_FALSE(Field("can_view_my_calendar").check_box->Enabled());
    Page().DeleteContactButton->Click(); // nothing selected: nothing happens
    EXPECT_EQ(0, Page().ContactCopy.Count());
}

TEST_F(AddressBookPageTest, SortingByARightPutsTheAllowedFirstAndTheBoxesToggleTheirRow) {
    Contact allowed = Make("zed", "z@x");
    allowed.SetCanViewMyCalendar(true);
    Show({Make("amy", "a@x"), allowed, Make("max", "m@x")});
    EXPECT_EQ((std::vector<std::string>{"amy", "max", "zed"}), Rows());
    // As a first click on the "View Calendar" header does: its first direction, descending.
    List()->sort_up = List()->default_sort_up[3];
    // Column 3 is the right to view the calendar. Descending puts the allowed contact first: zed
    // moves from the last row to row 0.
    List()->SetSortColumn(3);
    List()->SortNow();
    EXPECT_EQ("zed", Rows()[0]);

    Select(0);
    // Neither amy nor max has the right, so they tie; the row of max is looked up instead of
    // relying on how ties are ordered.
    const int row_of_max = Rows()[1] == "max" ? 1 : 2;
    // The two calls take their arguments in opposite order: the click takes column then row, the
    // check state row then column. The row is translated to the contact's index, 2 for max, while
    // the selected zed stays in the panel.
    Page().ContactCheckboxClick(4, row_of_max);
    EXPECT_TRUE(Page().ContactCopy.Item(2).GetCanEditMyCalendar());
    bool checked = false, enabled = false;
    Page().GetContactCheckState(row_of_max, 4, checked, enabled);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(enabled);
    EXPECT_STREQ("zed", Page().NicknameEdit->Text().c_str()) << "the panel keeps its contact";
    EXPECT_FALSE(Field("can_edit_my_calendar").check_box->Checked());
    // Zed had the right, so the click takes it away. The row is the selected one, so its box in
    // the panel has to change as well.
    Page().ContactCheckboxClick(3, 0);
    EXPECT_FALSE(Field("can_view_my_calendar").check_box->Checked())
        << "the selected contact's box follows";
    EXPECT_FALSE(Page().ContactCopy.Item(1).GetCanViewMyCalendar());
    // Row 99 does not exist. The variable still holds true from the call above, so the false has
    // to be written by this call.
    Page().GetContactCheckState(99, 3, checked, enabled);
    EXPECT_FALSE(checked);

    // The sorting is kept in the column settings text the window stores, and comes back.
    AnsiString settings;
    Page().Closing(settings);
    EXPECT_EQ(0, std::string(settings.c_str()).find("1,1,3,0,")) << settings.c_str();
    // The sort column is moved away first, so the 3 found afterwards can come just from the
    // settings text. This Fill also takes the copy from Contacts again, where zed still has the
    // right removed above without a save, which is why zed is first again.
    List()->SetSortColumn(0);
    Page().Fill(settings);
    EXPECT_EQ(3, List()->sort_column);
    EXPECT_EQ("zed", Rows()[0]);
}

// The order a stable sort by the column gives to the rows in the order `from` (indexes into the
// copy), read independently of the page: texts with ASCII letters folded, byte for byte, a
// shorter prefix first; the rights as 0 and 1; ties keep their order; ascending or not.
std::vector<int> ExpectedOrder(const AList<Contact>& copy, std::vector<int> from, int column,
                               bool up) {
    // Builds one text per contact and column, so that one comparison serves all five columns; the
    // rights become "1" and "0", so ascending puts the contacts without the right first.
    const auto key = [&](int i) {
        const Contact& c = copy.Item(i);
        std::string text = column == 0   ? c.nickname.c_str()
                           : column == 1 ? c.GetEmail().c_str()
                           : column == 2 ? c.GetFullName().c_str()
                           : column == 3 ? (c.GetCanViewMyCalendar() ? "1" : "0")
                                         : (c.GetCanEditMyCalendar() ? "1" : "0");
        for (char& ch : text)
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        return text;
    };
    // For descending the operands are swapped; the ascending result is not reversed, since that
    // would reverse ties too. With "Amy" at index 1 and "amy" at index 2 the keys are equal, so 1
    // stays before 2 in both directions.
    std::stable_sort(from.begin(), from.end(),
                     [&](int a, int b) { return up ? key(a) < key(b) : key(b) < key(a); });
    return from;
}

TEST_F(AddressBookPageTest, TheRowsAreTheContactsSortedStablyByEveryColumnBothWays) {
    // The values are chosen for ties and edges: nicknames and names that differ just in case, "an"
    // as a prefix of "ann", and an empty nickname, address and full name. By nickname the indexes
    // start as 3, 1, 2, 6, 4, 5, 0.
    std::vector<Contact> book = {Make("bob", "B@x", "Bob Baker"), Make("Amy", "a@x", "amy"),
                                 Make("amy", "c@x", ""),          Make("", "only@x", "Zed"),
                                 Make("ann", "b@x", "Ann"),       Make("ANN", "A@X", "bob baker"),
                                 Make("an", "", "Bob Bake")};
    book[1].SetCanViewMyCalendar(true);
    book[4].SetCanViewMyCalendar(true);
    book[2].SetCanEditMyCalendar(true);
    book[6].SetCanEditMyCalendar(true);
    Show(book);
    // Filled in the order of the copy and sorted by the nickname; every later sort starts from
    // the rows as they were shown.
    std::vector<int> order = ExpectedOrder(Page().ContactCopy, {0, 1, 2, 3, 4, 5, 6}, 0, true);
    // Each of the five columns comes twice, after different predecessors, and each sort starts
    // from the result of the one before. A page that sorted from the copy's order instead would
    // break ties differently.
    for (int column : {0, 1, 3, 2, 4, 0, 3, 4, 1, 2})
        for (bool up : {true, false}) {
            List()->sort_up = up;
            List()->SetSortColumn(column);
            // Sorting twice by the same column and direction changes nothing, because the sort is
            // stable, so it does not matter whether SetSortColumn has sorted already.
            List()->SortNow();
            order = ExpectedOrder(Page().ContactCopy, order, column, up);
            std::vector<std::string> shown, expected;
            for (int i = 0; i < List()->Items()->Count(); i++)
                shown.push_back(PageRowText(List()->Items()->Item(i)));
            for (int index : order) {
                const Contact& c = Page().ContactCopy.Item(index);
                // The columns of the two rights have no text, since they show check boxes, and the
                // last part is the row's data, the index in the copy: "bob|B@x|Bob Baker|||0". The
                // index tells apart rows whose texts are alike.
                expected.push_back(std::string(c.nickname.c_str()) + "|" + c.GetEmail().c_str() +
                                   "|" + c.GetFullName().c_str() + "|||" + std::to_string(index));
            }
            EXPECT_EQ(expected, shown) << "column " << column << (up ? " up" : " down");
        }
}

TEST_F(AddressBookPageTest, ASortKeepsTheSelectedContactAndARemovalSortsTheEditedRows) {
    Show({Make("b", "b@x"), Make("a", "z@x"), Make("c", "y@x"), Make("d", "x@x")});
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c", "d"}), Rows());
    Select(2);
    ASSERT_STREQ("c", List()->Selected()->Caption().c_str());
    List()->sort_up = true;
    // Setting the column must be enough to sort. The addresses b@x, x@x, y@x, z@x belong to b, d,
    // c, a, so a goes from the first row to the last.
    List()->SetSortColumn(1);
    EXPECT_EQ((std::vector<std::string>{"b", "d", "c", "a"}), Rows());
    ASSERT_TRUE(List()->Selected());
    EXPECT_STREQ("c", List()->Selected()->Caption().c_str()) << "the selection follows its row";
    ASSERT_TRUE(List()->ItemFocused());
    EXPECT_STREQ("c", List()->ItemFocused()->Caption().c_str());
    EXPECT_TRUE(Shows(Page().NicknameEdit, "c"));

    // An edited row keeps its place until the rows are sorted again, which a removal does.
    Select(0);
    // zz@x would sort last, yet b stays in row 0, so the row does not jump away while its address
    // is being typed.
    Field("email").edit->SetText("zz@x");
    EXPECT_EQ((std::vector<std::string>{"b", "d", "c", "a"}), Rows());
    EXPECT_TRUE(ListShows("zz@x"));
    Select(3);
    // This removes a, index 1 of the copy, and the last contact, d, moves from index 3 to 1. The
    // sort that follows uses x@x, y@x and zz@x, giving d, c, b. Row 3 is gone, so the selection
    // goes to the new last row, b.
    Page().DeleteContactButton->Click();
    EXPECT_EQ((std::vector<std::string>{"d", "c", "b"}), Rows());
    ASSERT_TRUE(List()->Selected());
    EXPECT_STREQ("b", List()->Selected()->Caption().c_str());
    Page().DeleteContactButton->Click();
    ASSERT_TRUE(List()->Selected());
    EXPECT_STREQ("c", List()->Selected()->Caption().c_str());
    EXPECT_TRUE(Shows(Page().NicknameEdit, "c"));
    // Removing b, index 0, moved c from index 2 into its place. The rows must carry the new
    // indexes, d 1 and c 0, or later edits would reach the wrong contact.
    EXPECT_EQ((std::vector<std::string>{"d|x@x||||1", "c|y@x||||0"}),
              (std::vector<std::string>{PageRowText(List()->Items()->Item(0)),
                                        PageRowText(List()->Items()->Item(1))}));
}

TEST_F(AddressBookPageTest, ALanguageChangeTranslatesThePageAndKeepsTheShownContact) {
    Show({Make("annie", "ann@x.example")});
    Select(0);
    // Returns either a literal or the pointer it was given, never the local string, whose storage
    // ends with the call. Texts without a translation come back unchanged.
    SetTranslateLookup([](const char* text) -> const char* {
        const std::string t = text;
        if (t == "Nickname:") return "Spitzname:";
        if (t == "Full Name") return "Voller Name";
        if (t == "Is allowed to view your calendar") return "Darf Ihren Kalender sehen";
        return text;
    });
    Page().DoLang();
    // The lookup is global, so it is reset before the checks and does not carry over into later
    // tests. What is drawn from here on has to be the captions DoLang set.
    SetTranslateLookup(nullptr);
    EXPECT_TRUE(Shows(Page().ContactPanel, "Spitzname:"));
    EXPECT_TRUE(Shows(Page().ContactPanel, "Darf Ihren Kalender sehen"));
    EXPECT_TRUE(ListShows("Voller Name")) << "the column header";
    EXPECT_STREQ("Voller Name", Field("full_name").label->Caption().c_str());
    EXPECT_TRUE(Shows(Field("email").edit, "ann@x.example")) << "the rows show the contact again";
    EXPECT_GE(Field("email").edit->Left(),
              Page().NicknameLabel->Left() + Page().NicknameLabel->Width())
        << "the edits start right of the widest label";
}

TEST_F(AddressBookPageTest, ShowingTheBookForAnAddressSelectsItsLastExactRow) {
    Show({Make("a", "same@x"), Make("b", "other@x"), Make("c", "same@x"), Make("d", "SAME@x")});
    // Another tab is made active first, so that the call has to switch to the page by itself.
    host_.tabs->SetActivePage(host_.other);
    Page().ShowAddressBookFor("same@x");
    EXPECT_EQ(host_.tab, host_.tabs->ActivePage());
    ASSERT_TRUE(List()->Selected());
    // Rows 0 and 2 match exactly and the later one wins; "SAME@x" in row 3 differs in case and
    // must not be taken.
    EXPECT_STREQ("c", List()->Selected()->Caption().c_str());
    EXPECT_TRUE(Shows(Page().NicknameEdit, "c"));
}

TEST_F(AddressBookPageTest, TheDefaultColourIsStoredAsZeroAndAnUnchangedSaveWritesNothing) {
    Show({Make("a", "a@x")});
    AnsiString settings;
    ASSERT_TRUE(Page().Save(settings));
    EXPECT_FALSE(fs::exists(ContactsFile().c_str())) << "no change: no file written";
    EXPECT_FALSE(Page().ContactsChanged());

    Select(0);
    ContactField& color = Field("u_color");
    ASSERT_TRUE(color.color_combo);
    EXPECT_STREQ("Choose Color...", color.color_button->Caption().c_str());
    EXPECT_TRUE(Shows(color.color_combo, "Default Color"));
    color.color_combo->SetItemIndex(0);
    // The handler is called directly, so the outcome does not depend on whether setting the index
    // raises a change event.
    color.color_combo->OnChange(color.color_combo);
    // The default is stored as an explicit "0" and not as a missing pair, so choosing it on a
    // contact without a colour counts as a change and is written to the file.
    EXPECT_STREQ("0", Page().ContactCopy.Item(0).PairGet("u_color").c_str());
    EXPECT_TRUE(Page().ContactsChanged());
    ASSERT_TRUE(Page().Save(settings));
    EXPECT_NE(std::string::npos, Read(ContactsFile().c_str()).find("abk_u_color 0\r\n"));
    EXPECT_FALSE(Page().ContactsChanged());
}

TEST_F(AddressBookPageTest, AServerCopyReplacesTheCopyOnlyWithoutUnsavedEdits) {
    Show({Make("a", "a@x")});
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the next call reloads the book from it.
    std::ofstream(ContactsFile().c_str(), std::ios::binary)
        << "[a]\r\nabk_email a@x\r\n[server]\r\nabk_email s@x\r\n";
    AddressBookPrefChangedOnServer();
    EXPECT_EQ((std::vector<std::string>{"a", "server"}), Rows());
    EXPECT_TRUE(ListShows("s@x"));
    EXPECT_FALSE(Page().ContactsChanged());

    // An unsaved contact makes the copy differ from Contacts, so from here on a server copy
    // reloads Contacts but leaves the page's copy alone.
    Page().NewContactDo();
    std::ofstream(ContactsFile().c_str(), std::ios::binary) << "[other]\r\nabk_email o@x\r\n";
    AddressBookPrefChangedOnServer();
    EXPECT_EQ(1, Contacts.Count()) << "the book is reloaded";
    // Sorting ignores case, so "New Contact" comes between "a" and "server", although it is last
    // in the copy.
    EXPECT_EQ((std::vector<std::string>{"a", "New Contact", "server"}), Rows())
        << "the window keeps showing the edits";
    EXPECT_TRUE(Page().ContactsChanged());
}

TEST_F(AddressBookPageTest, ARefillThatKeepsTheCopyRebuildsTheRowsAroundTheEdits) {
    Show({Make("a", "a@x"), Make("b", "b@x")});
    Select(1);
    Field("email").edit->SetText("changed@x");
    Page().Fill("", true);
    EXPECT_STREQ("changed@x", Page().ContactCopy.Item(1).GetEmail().c_str());
    // Five and not ten: a refill removes the old detail rows before it builds new ones.
    EXPECT_EQ(5, Page().ContactFields.Count());
    EXPECT_TRUE(Shows(Field("email").edit, "changed@x")) << "the new rows show the contact";
    EXPECT_TRUE(Page().ContactsChanged());
    Page().Fill("");
    EXPECT_FALSE(Page().ContactsChanged()) << "a fill from the book drops the edits";
    EXPECT_FALSE(ListShows("changed@x"));

    // The order of the contacts counts as a change.
    std::swap(Page().ContactCopy.Item(0), Page().ContactCopy.Item(1));
    EXPECT_TRUE(Page().ContactsChanged());
}

TEST_F(AddressBookPageTest, TheServersRightsAreMirroredIntoTheCopy) {
    Show({Make("a", "a@x"), Make("a2", "A@x")});
    // The nickname is left empty to show that contacts are matched by address alone.
    Contact server = Make("", "a@x");
    // Both rights read as true on a contact that never had them set, as the last check shows, so
    // false is the value that reveals whether they were copied.
    server.SetCanEditTheirCalendar(false);
    server.SetCanViewTheirCalendar(false);
    Page().ContactCopyUpdateCalValues(server);
    EXPECT_FALSE(Page().ContactCopy.Item(0).GetCanEditTheirCalendar());
    EXPECT_FALSE(Page().ContactCopy.Item(0).GetCanViewTheirCalendar());
    EXPECT_TRUE(Page().ContactCopy.Item(1).GetCanEditTheirCalendar()) << "exact address only";
}

} // namespace
