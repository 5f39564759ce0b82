// The imports and exports on real files: contact files in the layouts that common mail
// programs export (hand-written fixtures in testdata/csv), a calendar file as a mail program
// exports it, export then import of contacts and of events, the result texts, and exports
// that cannot be written.
#include "contacts/importexport.h"

#include "calendar/model/event.h"
#include "calendar/model/store_testing.h"
#include "contacts/addressbookpage_testing.h"
#include "controls/iedit.h"
#include "controls/ilistview.h"
#include "foundation/timeconv.h"
#include "platform/vcl/sysutils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// QM_SOURCE_DIR is set by the build, so the fixtures are found whatever folder the tests run in. A
// name that matches no file is not caught here; it shows up as the import's "Failed to read file"
// text.
std::string Fixture(const char* name) {
    return (fs::path(QM_SOURCE_DIR) / "contacts/testdata/csv" / name).string();
}

// Binary mode keeps each carriage return and line feed as written, since the export test compares
// exact bytes. A file that cannot be opened gives an empty string.
std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// A contact as "nickname|full_name|email|other pairs sorted".
std::string Show(const Contact& c) {
    std::vector<std::string> rest;
    APairs walk = c.pairs;
    APair p;
    for (bool more = walk.PairStart(p); more; more = walk.PairNext(p))
        if (!p.value.IsEmpty() && p.name != "full_name" && p.name != "email")
            rest.push_back(std::string(p.name.c_str()) + "=" + p.value.c_str());
    // Sorting makes the text independent of the order in which pairs are walked, which even
    // differs between a list and its copy. Tests that care about that order use Walk instead.
    std::sort(rest.begin(), rest.end());
    // The three leading fields are written even when empty, so a contact with only a name reads
    // "|Carol|" and one with only a nickname "carol||".
    std::string text = std::string(c.nickname.c_str()) + "|" + c.GetFullName().c_str() + "|" +
                       c.GetEmail().c_str();
    for (const std::string& r : rest)
        text += "|" + r;
    return text;
}

// Keeps the list's order, so comparing the result also checks the order in which contacts were
// added.
std::vector<std::string> ShowAll(const AList<Contact>& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); i++)
        out.push_back(Show(list.Item(i)));
    return out;
}

class ContactImportExport : public testing::Test {
  protected:
    void SetUp() override { host_.Show(); }
    fs::path File(const char* name) const { return host_.root / name; }
    TAddressBookPage& Page() { return *host_.page; }
    // GoogleTest sets the current test before it constructs the fixture, so the running test's
    // name can already be read in this initializer.
    AddressBookPageHost host_{testing::UnitTest::GetInstance()->current_test_info()->name()};
};

TEST_F(ContactImportExport, FilesOfCommonMailProgramsAreReadByTheirColumns) {
    using V = std::vector<std::string>;
    // The contacts are listed in the order the rows were imported. For outlook.csv three of five
    // rows come through and the text carries the reason of the last failure.
    struct Case {
        const char* file;
        const char* result;
        V contacts;
    } cases[] = {
        {"outlook.csv",
         "Successfully imported 3 of 5 contact(s). Last failure reason: Contact already exists",
         V{"|Ann Marie Archer|ann@archer.example", "|Bob Baker|bob@baker.example", "|Carol|"}},
        {"outlook_express.csv", "Successfully imported 4 contact(s)",
         V{"dd|Dave Dent|dave@dent.example", "|Eve Evans|eve@evans.example",
           "frankie||frank@example.com", "|Grace Hopper|grace@navy.example"}},
        // Its address columns are named "Primary Email": not one of the names read.
        {"thunderbird.csv", "Successfully imported 2 contact(s)", V{"hana|Hana Hill|", "|Ivan|"}},
    };
    for (const Case& c : cases) {
        // Each file starts from an empty working copy. Without this the contacts of the previous
        // file would stay, and both the list comparison and the row count below would include
        // them.
        Page().ContactCopy.SetCount(0);
        Page().ContactListFill();
        EXPECT_STREQ(c.result, ImportContacts(Fixture(c.file).c_str()).c_str()) << c.file;
        EXPECT_EQ(c.contacts, ShowAll(Page().ContactCopy)) << c.file;
        EXPECT_EQ(Fixture(c.file), host_.prefs->last_import_contacts_file_name.c_str());
        EXPECT_EQ(static_cast<int>(c.contacts.size()), Page().ContactListView->Items()->Count())
            << "the list is refilled after the import";
        EXPECT_EQ(0, Contacts.Count()) << "imports go into the working copy only";
    }
}

TEST_F(ContactImportExport, TheRowsAfterAnImportAreTheFoundContactsInTheListsOrder) {
    Contact ann, dan;
    ann.nickname = "ann";
    ann.SetEmail("ann@example.net");
    dan.nickname = "dan";
    dan.SetEmail("dan@d.org");
    Page().ContactCopy.Add(ann);
    Page().ContactCopy.Add(dan);
    Page().ContactListFill();
    // The direction and column are chosen before the import, so the refill that follows it has to
    // keep both. Column 1 is the address.
    Page().ContactListView->sort_up = false;
    Page().ContactListView->SetSortColumn(1);
    // The find text is typed but not entered: the refill after the import applies it.
    Page().FindContact->SetText("example");
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before the import opens it. A named stream could still hold the text in its
    // buffer.
    std::ofstream(File("new.csv"), std::ios::binary)
        << "Nickname,Name,E-mail Address\r\nzed,Zed Z,zed@example.org\r\namy,Amy "
           "A,amy@other.org\r\n"
           "bob,Bob B,BOB@example.org\r\ncy,Cy Example,cy@c.org\r\n";
    EXPECT_STREQ("Successfully imported 4 contact(s)",
                 ImportContacts(File("new.csv").string().c_str()).c_str());
    std::vector<std::string> rows;
    TListItems* items = Page().ContactListView->Items();
    for (int i = 0; i < items->Count(); i++)
        rows.push_back(PageRowText(items->Item(i)));
    // The last field of a row matches the contact's position in the working copy: ann 0, dan 1,
    // then zed 2, amy 3, bob 4 and cy 5 from the file. Cy matches "example" by name, not by
    // address. BOB before ann shows the folding: by byte value a capital B sorts below a small a,
    // and descending order would put it last.
    EXPECT_EQ(
        (std::vector<std::string>{"zed|zed@example.org|Zed Z|||2", "cy|cy@c.org|Cy Example|||5",
                                  "bob|BOB@example.org|Bob B|||4", "ann|ann@example.net||||0"}),
        rows)
        << "the address column descending, letters folded; dan and amy do not match";
}

// The contact's pairs in the order it walks them (and a save writes them): most recent first.
std::vector<std::string> Walk(const Contact& c) {
    std::vector<std::string> walk;
    APairs copy = c.pairs; // a copy walks in the reverse order
    APair p;
    for (bool more = copy.PairStart(p); more; more = copy.PairNext(p))
        walk.push_back(std::string(p.name.c_str()) + "=" + p.value.c_str());
    // Turns the copy's walk back into the contact's own order. The pair set last comes first, so a
    // contact given its name and then its address reads email, full_name.
    std::reverse(walk.begin(), walk.end());
    return walk;
}

TEST_F(ContactImportExport, AContactTakesItsTextsFromTheseColumnsInThisOrder) {
    using V = std::vector<std::string>;
    // The walk shows the order in which pairs were set, not just their values. In the first case
    // u_color comes first, so it was set last, although the file has it before
    // can_view_my_calendar: the columns taken over follow a fixed order and not the file's. In the
    // second case the contact ends up with the value of the column spelled exactly "email". In the
    // last case the apostrophe before "=" is dropped and doubled quotes become single ones.
    struct Case {
        const char* what;
        const char* csv;
        const char* nickname;
        V walk;
    } cases[] = {
        {"named columns and the columns taken over",
         "Nickname,Name,E-mail,u_color,can_view_my_calendar\r\nnick,Ann Lee,ann@x,255,1\r\n",
         "nick", V{"u_color=255", "can_view_my_calendar=1", "email=ann@x", "full_name=Ann Lee"}},
        {"letter case of the names, the last address column, the name from its parts",
         "NICKNAME,email,Email,First Name,Middle Name,Last "
         "Name\r\nN1,first@x,second@x,Ann,,Lee\r\n",
         "N1", V{"email=first@x", "full_name=Ann Lee"}},
        {"a repeated column keeps its first place and its last value",
         "Name,E-mail Address,Name\r\nAnn,ann@x,Annie\r\n", "",
         V{"email=ann@x", "full_name=Annie"}},
        {"a missing last field leaves the earlier value",
         "Name,E-mail Address,Name\r\nAnn,ann@x,\r\n", "", V{"email=ann@x", "full_name=Ann"}},
        {"the full_name column taken over after the name column",
         "full_name,email,Name\r\nFull,f@x,Short\r\n", "", V{"email=f@x", "full_name=Full"}},
        {"\"E-mail\" before \"E-mail Address\"; \"Nick Name\" is no nickname",
         "E-mail,E-mail Address,Nick Name\r\na@x,b@x,nn\r\n", "", V{"email=a@x"}},
        {"quotes and the formula mark", "\"Nickname\",\"Name\"\r\n\"'=x\",\"A \"\"B\"\"\"\r\n",
         "=x", V{"full_name=A \"B\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Page().Fill(""); // the empty book, and an import index that forgets the case before
        // The same file is rewritten for each case, and the temporary stream closes it before the
        // import reads it.
        std::ofstream(File("columns.csv"), std::ios::binary | std::ios::trunc) << c.csv;
        EXPECT_STREQ("Successfully imported 1 contact(s)",
                     ImportContacts(File("columns.csv").c_str()).c_str());
        // Stops the test here when the count is wrong, because the next lines read item 0.
        ASSERT_EQ(1, Page().ContactCopy.Count());
        EXPECT_EQ(c.nickname, Page().ContactCopy.Item(0).nickname);
        EXPECT_EQ(c.walk, Walk(Page().ContactCopy.Item(0)));
    }
}

// Rows of one file with other columns filled, and a second file whose column names are as
// long as the first's but name other things: each row is read by its own columns.
TEST_F(ContactImportExport, EachRowAndEachFileIsReadByItsOwnColumns) {
    Page().Fill("");
    // Empty fields are left out of a row, so positions shift: in the second row the name is the
    // first column handed over, while in the first row it is the second. A handler that reused
    // positions from an earlier row without comparing the names would take Bob for a nickname.
    std::ofstream(File("first.csv"), std::ios::binary)
        << "Nickname,Name,E-mail\r\nn1,Ann,a@x\r\n,Bob,b@x\r\nn3,,c@x\r\nn4,Dee,\r\n";
    EXPECT_STREQ("Successfully imported 4 contact(s)",
                 ImportContacts(File("first.csv").c_str()).c_str());
    // The names have the same lengths as before (8, 4 and 6 bytes), so neither length nor position
    // tells the two files apart. "Xickname" and "Nome" are not names that are read, which leaves
    // the address alone and gives "||e@x".
    std::ofstream(File("second.csv"), std::ios::binary) << "Xickname,Nome,E-mail\r\nx1,Eve,e@x\r\n";
    EXPECT_STREQ("Successfully imported 1 contact(s)",
                 ImportContacts(File("second.csv").c_str()).c_str());
    std::vector<std::string> got = ShowAll(Page().ContactCopy);
    // The vertical bar sorts after the letters, so contacts without a nickname come last in the
    // expected list.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got,
              (std::vector<std::string>{"n1|Ann|a@x", "n3||c@x", "n4|Dee|", "|Bob|b@x", "||e@x"}));
}

TEST_F(ContactImportExport, ARowWithoutNameAddressOrNicknameFailsWithItsReason) {
    // A line of commas is a record with three empty fields, not an empty line. It is therefore
    // counted and fails, which gives "0 of 1" rather than the text for a file without rows.
    std::ofstream(File("commas.csv"), std::ios::binary) << "Name,E-mail,Nickname\r\n,,\r\n";
    EXPECT_STREQ("Successfully imported 0 of 1 contact(s). Last failure reason: Could not find "
                 "required email, name, or nickname field",
                 ImportContacts(File("commas.csv").c_str()).c_str());
}

TEST_F(ContactImportExport, TheResultTextsOfFilesThatGiveNoRows) {
    std::ofstream(File("header.csv"), std::ios::binary) << "Name,E-mail Address\r\n";
    std::ofstream(File("empty.csv"), std::ios::binary) << "";
    // The quote opened before Name is never closed, so the column names themselves run to the end
    // of the file and the import cannot start.
    std::ofstream(File("open.csv"), std::ios::binary) << "\"Name,E-mail\r\nstill open\r\n";
    // The two lines after the header are empty and are skipped without being counted, so the
    // result is the same as for a header alone.
    std::ofstream(File("blank.csv"), std::ios::binary) << "Name\r\n\r\n\r\n";
    struct Case {
        fs::path file;
        std::string result;
    } cases[] = {
        {File("header.csv"), "There were no valid contact lines in that file"},
        {File("blank.csv"), "There were no valid contact lines in that file"},
        {File("missing.csv"), "Failed to read file \"" + File("missing.csv").string() + "\""},
        {File("empty.csv"), "Failed to read file \"" + File("empty.csv").string() + "\""},
        {File("open.csv"), "Failed to read file \"" + File("open.csv").string() + "\""},
    };
    for (const Case& c : cases) {
        // The path is remembered even for the missing file, so a failed import still changes the
        // preference.
        EXPECT_EQ(c.result, ImportContacts(c.file.c_str()).c_str()) << c.file;
        EXPECT_EQ(c.file.string(), host_.prefs->last_import_contacts_file_name.c_str())
            << "remembered before the file is read";
    }
    EXPECT_EQ(0, Page().ContactCopy.Count());
}

TEST_F(ContactImportExport, ARecordThatNeverEndsStopsTheImportWithTheCountsSoFar) {
    // The quote before Bob takes in everything up to the end of the file. Ann was already imported
    // and stays, and the cut record is not counted, so the text says 1 and not "1 of 2".
    std::ofstream(File("cut.csv"), std::ios::binary)
        << "Name,E-mail\r\nAnn,ann@x.example\r\n\"Bob,bob@x.example\r\nno end\r\n";
    EXPECT_STREQ("Successfully imported 1 contact(s)",
                 ImportContacts(File("cut.csv").c_str()).c_str());
    EXPECT_EQ(std::vector<std::string>{"|Ann|ann@x.example"}, ShowAll(Page().ContactCopy));
}

TEST_F(ContactImportExport, AnExportReadsBackWithRightsAndColourAndThenEveryContactExists) {
    // The three contacts cover what the CSV form has to protect: quotes, a comma, a line break
    // inside a field, and fields with no value at all.
    Contact a;
    a.nickname = "say \"hi\"";
    a.SetFullName("Ann, Archer");
    a.SetEmail("ann@archer.example");
    a.SetCanViewMyCalendar(true);
    a.PairSet("u_color", "255");
    Contact b;
    b.SetFullName("Bob\r\nBaker"); // the carriage return is left out, the line feed is lost
    b.SetEmail("bob@baker.example");
    b.SetCanEditMyCalendar(true);
    Contact c;
    c.nickname = "carol";
    // They go into the saved book, which the export reads, and not into the page's working copy.
    // The first import below therefore finds no duplicates.
    Contacts.Add(a);
    Contacts.Add(b);
    Contacts.Add(c);

    // The text is copied into a std::string within this statement, because the returned AnsiString
    // is gone at its end.
    const std::string result = ExportContacts(File("out.csv").c_str()).c_str();
    EXPECT_EQ(0u, result.find("Successfully exported 3 contacts. "));
    EXPECT_NE(std::string::npos, result.find("has generated a file containing comma separated "
                                             "values.\n\nIf you want to import this data into "
                                             "OutLook, then"));
    EXPECT_NE(std::string::npos, result.find("saved.\n\nIf you want to import this data into "
                                             "OutLook Express"));
    EXPECT_EQ(File("out.csv").string(), host_.prefs->last_export_contacts_file_name.c_str());
    // Name and address are written twice, once under the headings mail programs use and once under
    // the pair names. A right is "1" or empty: Ann may only view, which gives "","1" followed by
    // her colour 255. "Bob\r\nBaker" is written as "Bob\nBaker", with the line feed kept inside
    // the quotes.
    EXPECT_EQ("\"NickName\",\"Name\",\"E-mail Address\",\"full_name\",\"email\","
              "\"can_edit_my_calendar\",\"can_view_my_calendar\",\"u_color\"\r\n"
              "\"say \"\"hi\"\"\",\"Ann, Archer\",\"ann@archer.example\",\"Ann, Archer\","
              "\"ann@archer.example\",\"\",\"1\",\"255\"\r\n"
              "\"\",\"Bob\nBaker\",\"bob@baker.example\",\"Bob\nBaker\",\"bob@baker.example\","
              "\"1\",\"\",\"\"\r\n"
              "\"carol\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n",
              Read(File("out.csv")));

    EXPECT_STREQ("Successfully imported 3 contact(s)",
                 ImportContacts(File("out.csv").c_str()).c_str());
    EXPECT_EQ((std::vector<std::string>{
                  "say \"hi\"|Ann, Archer|ann@archer.example|can_view_my_calendar=1|u_color=255",
                  "|Bob\nBaker|bob@baker.example|can_edit_my_calendar=1", "carol||"}),
              ShowAll(Page().ContactCopy));

    // The page now holds them all: every row is reported as existing.
    EXPECT_STREQ("Successfully imported 0 of 3 contact(s). Last failure reason: Contact already "
                 "exists",
                 ImportContacts(File("out.csv").c_str()).c_str());
    EXPECT_EQ(3, Page().ContactCopy.Count());
}

TEST_F(ContactImportExport, AnEmptyBookExportsTheHeaderAlone) {
    const std::string result = ExportContacts(File("none.csv").c_str()).c_str();
    EXPECT_EQ(0u, result.find("Successfully exported 0 contacts. "));
    const std::string text = Read(File("none.csv"));
    // The header ends with the file's single line feed, so a count of 1 means that no row follows
    // it.
    EXPECT_EQ(1, std::count(text.begin(), text.end(), '\n'));
}

TEST_F(ContactImportExport, AnExportThatCannotBeWrittenWholeIsReportedAsAFailure) {
    // 3000 rows of a little over 40 bytes make about 130 KB, more than a usual stream buffer
    // holds, so the failure can show while rows are being written and not just at the close.
    for (int i = 0; i < 3000; i++) {
        Contact c;
        c.nickname = ("contact number " + std::to_string(i)).c_str();
        Contacts.Add(c);
    }
    const fs::path folder = File("no such folder");
    // The two paths fail at different points. The folder does not exist, so the first file cannot
    // be opened and the old path stays. On Linux /dev/full opens normally but refuses written data
    // for lack of space, so that path has already been remembered when the export fails.
    struct Case {
        std::string path;
        bool remembered;
    } cases[] = {{(folder / "x.csv").string(), false}, {"/dev/full", true}};
    for (const Case& c : cases) {
        if (c.path == "/dev/full" && !fs::exists("/dev/full")) continue;
        // Set again for each case, so that the check below can tell an untouched preference from
        // one the export changed.
        host_.prefs->last_export_contacts_file_name = "before.csv";
        EXPECT_EQ("Failed to write to file \"" + c.path + "\"",
                  ExportContacts(c.path.c_str()).c_str())
            << c.path;
        EXPECT_EQ(c.remembered ? c.path : "before.csv",
                  host_.prefs->last_export_contacts_file_name.c_str())
            << "remembered only once the file opened";
    }
}

TEST_F(ContactImportExport, DuplicatesAreFoundByNicknameAddressOrFullNameExactly) {
    Contact held;
    held.nickname = "ann";
    held.SetEmail("ann@x.example");
    held.SetFullName("Ann Archer");
    Page().ContactCopy.Add(held);
    Page().ContactCopy.Add(Contact()); // all three empty: never matches
    // One equal text is enough: the third row has a new address but is refused for its name.
    // Comparison is exact, so the fourth row, differing only in letter case, is added. Empty texts
    // are not compared, so the last row is added although the copy already holds an empty contact.
    struct Case {
        const char* nickname;
        const char* email;
        const char* name;
        bool added;
    } cases[] = {
        {"ann", "", "", false},
        {"", "ann@x.example", "", false},
        {"", "other@x.example", "Ann Archer", false},
        {"Ann", "ANN@x.example", "ann archer", true},
        {"", "", "", true},
    };
    for (const Case& c : cases) {
        Contact row;
        row.nickname = c.nickname;
        // An empty text is not set at all, so the row has no such pair, as with a contact built
        // from a file that lacks the column.
        if (*c.email) row.SetEmail(c.email);
        if (*c.name) row.SetFullName(c.name);
        EXPECT_EQ(c.added, Page().ContactImported(std::move(row)))
            << c.nickname << "|" << c.email << "|" << c.name;
    }
    // An edit of the copy between imports is seen by the next one.
    Page().ContactCopy.Item(0).nickname = "renamed";
    Page().ContactListFill();
    Page().NewContactDo();
    Contact again;
    again.nickname = "ann";
    // The renamed contact still holds its address and full name, but this row has neither, so the
    // old nickname was the one text that could have matched.
    EXPECT_TRUE(Page().ContactImported(std::move(again)))
        << "the renamed contact no longer holds \"ann\"";
    Contact renamed;
    renamed.nickname = "New Contact";
    // "New Contact" is the nickname of the contact that NewContactDo put into the copy, so the
    // check covers contacts added by hand as well as imported ones.
    EXPECT_FALSE(Page().ContactImported(std::move(renamed)));
}

// The duplicate check's sets grow many times over an import; every text stays found after
// that, and a text that only begins like a held one (or a held one that begins like it) is new.
TEST_F(ContactImportExport, EveryImportedTextIsFoundAgainAfterManyButNoTextThatOnlyBeginsLikeIt) {
    const auto contact = [](const std::string& nickname, const std::string& email,
                            const std::string& name) {
        Contact c;
        c.nickname = nickname.c_str();
        if (!email.empty()) c.SetEmail(email.c_str());
        if (!name.empty()) c.SetFullName(name.c_str());
        return c;
    };
    // Each contact brings three texts, so 900 are held in the end, enough to make the sets grow
    // several times.
    constexpr int kMany = 300;
    for (int i = 0; i < kMany; ++i) {
        const std::string n = std::to_string(i);
        ASSERT_TRUE(Page().ContactImported(contact("nick" + n, "a" + n + "@x.example", "N " + n)))
            << i;
    }
    for (int i = 0; i < kMany; ++i) {
        const std::string n = std::to_string(i);
        // Each text is tried in a contact that has nothing else. With all three together, one
        // match would hide that another text had been lost.
        EXPECT_FALSE(Page().ContactImported(contact("nick" + n, "", ""))) << i;
        EXPECT_FALSE(Page().ContactImported(contact("", "a" + n + "@x.example", ""))) << i;
        EXPECT_FALSE(Page().ContactImported(contact("", "", "N " + n))) << i;
    }
    // "nick" is the beginning of each held nickname and "nick1x" goes on past "nick1"; the address
    // lacks its last letter, and the name has one blank more than "N 1". A comparison that stopped
    // at the shorter length would refuse them.
    const struct {
        const char *nickname, *email, *name;
    } fresh[] = {{"nick", "", ""}, {"nick1x", "", ""}, {"", "a1@x.exampl", ""}, {"", "", "N 1 "}};
    for (const auto& c : fresh)
        EXPECT_TRUE(Page().ContactImported(contact(c.nickname, c.email, c.name)))
            << c.nickname << "|" << c.email << "|" << c.name;
    // 300 contacts from the first loop and the 4 new ones. The 900 refused tries must have added
    // nothing.
    EXPECT_EQ(kMany + 4, Page().ContactCopy.Count());
}

TEST_F(ContactImportExport, AnImportOpensTheHiddenWindowOnTheAddressBookPage) {
    // Another tab is made active and the window hidden, so both checks at the end can be met only
    // by the import itself.
    host_.tabs->SetActivePage(host_.other);
    host_.form->Hide();
    std::ofstream(File("one.csv"), std::ios::binary) << "Name\r\nZoe\r\n";
    EXPECT_STREQ("Successfully imported 1 contact(s)",
                 ImportContacts(File("one.csv").c_str()).c_str());
    EXPECT_TRUE(host_.form->Visible());
    EXPECT_EQ(host_.tab, host_.tabs->ActivePage());
}

// ---- calendar events ----

class EventImportExport : public testing::Test {
  protected:
    void SetUp() override {
        // The dates and times in these tests, such as 1/15/2027 and 9:30 AM, are read and written
        // by the regional formats. Fixing the English ones keeps the results the same on each
        // machine.
        SetEnglishFormatSettings();
        // The store is global and outlives a test, and it holds plain pointers. The events are
        // deleted before the count is set to zero, since nothing would point to them afterwards.
        for (int i = 0; i < CalendarEvents.Count(); i++)
            delete CalendarEvents.Item(i);
        CalendarEvents.SetCount(0);
    }
    // The formats are global too, so the machine's own are loaded again for the tests that follow.
    void TearDown() override { GetLocaleFormatSettings(); }
    static int32_t At(int y, int mo, int d, int h, int mi) {
        // A TDateTime counts days, with the time as a fraction, so date and time can simply be
        // added: 6:00 is 0.25 of a day. The result is in seconds, which lets it be compared with
        // the stored start times.
        return DateTimeToTm(
            TDateTime(double(EncodeDate(y, mo, d)) + double(EncodeTime(h, mi, 0, 0))));
    }
    // Returns the first event with exactly this name, or null, so callers check the result before
    // using it. The pointer belongs to the store and is invalid once the events are deleted.
    static const CalendarEvent* Named(const char* name) {
        for (int i = 0; i < CalendarEvents.Count(); i++)
            if (CalendarEvents.Item(i)->pairs.Get("x_name") == name) return CalendarEvents.Item(i);
        return nullptr;
    }
    // Must stay declared before store_: members are initialized in the order of declaration, and
    // store_ is built from this path. The test's name in it gives each test its own folder.
    fs::path root_ =
        fs::path(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") /
        ("events_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    CalendarStoreFixture store_{root_};
};

// Added whenever at least one row was counted, even if none was imported. Only a text about a file
// without rows comes without it.
const char* const kHint =
    "\n\nTo view the imported events, in the calendar window, sort events by the \"Last "
    "Modified\" column to view all the imported events at the top of the list.";

TEST_F(EventImportExport, AMailProgramsCalendarFileIsReadRowByRow) {
    const std::string file = Fixture("outlook_calendar.csv");
    EXPECT_EQ(std::string("Successfully imported 2 of 5 event(s). Last failure reason: Duplicate "
                          "event ignored") +
                  kHint,
              ImportCalendar(file.c_str()).c_str());
    EXPECT_EQ(file, store_.prefs().last_import_calendar_file_name.c_str());
    ASSERT_EQ(2, CalendarEvents.Count());

    // The name is made of the subject, a line break and the description.
    const CalendarEvent* meeting = Named("Team meeting\r\nWeekly sync");
    ASSERT_TRUE(meeting);
    EXPECT_EQ(At(2027, 1, 15, 9, 30), meeting->pairs.GetInt("x_event_start"));
    EXPECT_EQ(At(2027, 1, 15, 9, 30), meeting->x_event_start);
    // Times are kept as a start and lengths in seconds: the meeting runs from 9:30 to 10:30, which
    // is 3600, and its reminder at 9:15 lies 900 before the start.
    EXPECT_EQ(3600, meeting->pairs.GetInt("x_duration"));
    EXPECT_EQ(900, meeting->pairs.GetInt("x_notify_prior"));
    EXPECT_STREQ("1", meeting->pairs.Get("x_notify_when_occurs").c_str());
    EXPECT_GT(meeting->id.id, 0) << "the model numbers the stored event";

    const CalendarEvent* dentist = Named("Dentist");
    ASSERT_TRUE(dentist);
    EXPECT_EQ(2700, dentist->pairs.GetInt("x_duration"));
    EXPECT_TRUE(dentist->pairs.Get("x_notify_prior").IsEmpty()) << "\"False\": no reminder";
    CalendarEventSaveDiskFinish();
    EXPECT_TRUE(fs::exists(store_.Account() / "calendar.txt")) << "written at the end";

    // The same file again stores nothing and still ends with the hint.
    EXPECT_EQ(std::string("Successfully imported 0 of 5 event(s). Last failure reason: "
                          "Duplicate event ignored") +
                  kHint,
              ImportCalendar(file.c_str()).c_str());
    EXPECT_EQ(2, CalendarEvents.Count());
}

TEST_F(EventImportExport, EachRowFailsWithItsReason) {
    // Each row is sound except for the one thing under test. In the second case there is no "End
    // Time" column, so the reason quotes an empty text. In the third the times are valid, so the
    // row gets as far as the missing name; "Location" does not stand in for one.
    struct Case {
        const char* what;
        std::string csv;
        std::string reason;
    } cases[] = {
        {"a date that is not one",
         "Subject,Start Date,Start Time,End Date,End Time\r\nA,soon,9:00 AM,1/2/2027,10:00 AM\r\n",
         "Unknown date or time format (soon)"},
        {"a missing end time",
         "Subject,Start Date,Start Time,End Date\r\nA,1/2/2027,9:00 AM,1/2/2027\r\n",
         "Unknown date or time format ()"},
        {"no name",
         "Location,Start Date,Start Time,End Date,End Time\r\nX,1/2/2027,9:00 AM,"
         "1/2/2027,10:00 AM\r\n",
         "No event description/name found"},
    };
    for (const Case& c : cases) {
        const fs::path path = root_ / "row.csv";
        std::ofstream(path, std::ios::binary) << c.csv;
        EXPECT_EQ("Successfully imported 0 of 1 event(s). Last failure reason: " + c.reason + kHint,
                  ImportCalendar(path.c_str()).c_str())
            << c.what;
    }
    EXPECT_EQ(0, CalendarEvents.Count());
    std::ofstream(root_ / "header.csv", std::ios::binary) << "Subject\r\n";
    EXPECT_STREQ("There were no valid event lines in that file",
                 ImportCalendar((root_ / "header.csv").c_str()).c_str())
        << "no hint";
}

TEST_F(EventImportExport, NameAndReminderFollowTheColumnOrderAndCase) {
    // The start is 10:00 and the reminder 9:50, so a kept reminder gives 600 seconds. A
    // description after the subject is appended to it, while a subject after the description
    // replaces it. The cases share one store and one start time, so each needs a name of its own
    // or it would be refused as a duplicate.
    struct Case {
        const char* what;
        std::string header, row;
        const char* name;
        int prior;
    } cases[] = {
        {"description after subject", "Subject,Description", "Sub,Desc", "Sub\r\nDesc", 600},
        {"description first", "Description,Subject", "Desc,Sub", "Sub", 600},
        {"an x_name column wins", "Subject,x_name", "Sub,Own", "Own", 600},
        {"lower-case false keeps the reminder", "Subject,Reminder on/off", "Low,false", "Low", 600},
        {"False turns it off", "Subject,Reminder on/off", "Off,False", "Off", 0},
    };
    for (const Case& c : cases) {
        const fs::path path = root_ / "order.csv";
        // The columns shared by all cases come after the case's own, in the same order in the
        // header and in the row.
        std::ofstream(path, std::ios::binary)
            << c.header << ",Start Date,Start Time,End Date,End Time,Reminder Date,Reminder Time"
            << "\r\n"
            << c.row << ",4/5/2027,10:00 AM,4/5/2027,11:00 AM,4/5/2027,9:50 AM\r\n";
        EXPECT_EQ(std::string("Successfully imported 1 event(s)") + kHint,
                  ImportCalendar(path.c_str()).c_str())
            << c.what;
        const CalendarEvent* e = Named(c.name);
        ASSERT_TRUE(e) << c.what;
        EXPECT_EQ(c.prior, e->pairs.GetInt("x_notify_prior")) << c.what;
    }
}

TEST_F(EventImportExport, AnExportReadsBackWithItsPairsButNotItsChangeNumber) {
    const std::string file = Fixture("outlook_calendar.csv");
    ImportCalendar(file.c_str());
    ASSERT_EQ(2, CalendarEvents.Count());
    CalendarEvents.Item(0)->pairs.Set("p_change", "7");
    // Set on the second event, which the checks at the end take to be the dentist's, so this
    // relies on the store keeping the file's order.
    CalendarEvents.Item(1)->pairs.Set("x_repeat_type", "1");

    const fs::path out = root_ / "events.csv";
    const std::string result = ExportCalendar(out.c_str()).c_str();
    EXPECT_EQ(0u, result.find("Successfully exported 2 events. "));
    EXPECT_EQ(std::string::npos, result.find("OutLook Express")) << "only the OutLook hint";
    const std::string text = Read(out);
    EXPECT_EQ(0u, text.find("\"Subject\",\"Start Date\",\"Start Time\",\"End Date\",\"End "
                            "Time\",\"Reminder on/off\",\"Reminder Date\",\"Reminder Time\","
                            "\"Description\",\""));
    // The subject is the first line of the name and the description the whole of it, without the
    // carriage return. End and reminder are worked out from the start: 9:30 plus 3600 seconds is
    // 10:30, and minus 900 is 9:15.
    EXPECT_NE(std::string::npos,
              text.find("\"Team meeting\",\"1/15/2027\",\"9:30:00 AM\",\"1/15/2027\","
                        "\"10:30:00 AM\",\"True\",\"1/15/2027\",\"9:15:00 AM\","
                        "\"Team meeting\nWeekly sync\""));
    // A name of one line leaves the description empty, as the subject already holds all of it.
    EXPECT_NE(std::string::npos,
              text.find("\"Dentist\",\"2/3/2027\",\"2:00:00 PM\",\"2/3/2027\",\"2:45:00 PM\","
                        "\"\",\"\",\"\",\"\""))
        << "no reminder: three empty fields, never \"False\"";

    // With the events still in the store, each row of the exported file would be refused as a
    // duplicate.
    for (int i = 0; i < CalendarEvents.Count(); i++)
        delete CalendarEvents.Item(i);
    CalendarEvents.SetCount(0);
    EXPECT_EQ(std::string("Successfully imported 2 event(s)") + kHint,
              ImportCalendar(out.c_str()).c_str());
    // The line break of the two-line name comes back in (as a line feed: the export leaves
    // carriage returns out).
    const CalendarEvent* meeting = Named("Team meeting\nWeekly sync");
    ASSERT_TRUE(meeting);
    EXPECT_EQ(At(2027, 1, 15, 9, 30), meeting->x_event_start);
    EXPECT_EQ(900, meeting->pairs.GetInt("x_notify_prior"));
    // The 7 set above must not return. Either no change number or 0 is accepted.
    EXPECT_TRUE(meeting->pairs.Get("p_change").IsEmpty() || meeting->pairs.Get("p_change") == "0");
    const CalendarEvent* dentist = Named("Dentist");
    ASSERT_TRUE(dentist);
    // Only the pair was set before the export, so this also shows that the import fills the
    // event's field from it.
    EXPECT_EQ(1, dentist->x_repeat_type) << "the x_ columns come back";
}

TEST_F(EventImportExport, AnExportToAFullDiskIsAFailure) {
    if (!fs::exists("/dev/full")) GTEST_SKIP();
    ImportCalendar(Fixture("outlook_calendar.csv").c_str());
    // Two events make a small file that may fit into a stream buffer, so the full disk may show
    // only when the buffer is flushed at the close. The export has to check that step as well as
    // its writes.
    EXPECT_STREQ("Failed to write to file \"/dev/full\"", ExportCalendar("/dev/full").c_str());
}

} // namespace
