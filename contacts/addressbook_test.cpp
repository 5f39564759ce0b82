// The address book file with real files in a temporary user folder: the exact bytes written
// and read back, every line the reader meets in a fixture, the left-over temporary file,
// saves that cannot be written or put in place, an unchanged save, additions, and a copy
// from the server put in place by the preference store.
#include "contacts/addressbook.h"

#include "baselib/linereader.h"
#include "contacts/contact.h"
#include "prefs/store/xfile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A missing file gives the same empty string as an empty one, so a caller that must tell them
// apart checks fs::exists as well.
std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Replaces the whole file. The unnamed stream closes at the end of the statement, so the bytes are
// on disk before a following load opens the file.
void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Sets the pairs in the order given. That order matters where exact bytes are compared, since a
// save writes the pairs in the order the list walks.
Contact Make(const char* nickname, const Pairs& kv) {
    Contact c;
    c.nickname = nickname;
    for (const auto& [k, v] : kv)
        c.PairSet(k.c_str(), v.c_str());
    return c;
}

// The contact as "nickname|" and its valued pairs sorted, for comparing lists.
std::string Show(const Contact& c) {
    // Walks a copy of the pair list, as the contact is const, and sorts the texts because the
    // walking order depends on how often the list was copied. An email "d@q" and an empty flag on
    // "Dee" show as "Dee|email=d@q;".
    std::vector<std::string> items;
    APairs walk = c.pairs;
    APair pair;
    for (bool more = walk.PairStart(pair); more; more = walk.PairNext(pair))
        if (!pair.value.IsEmpty())
            items.push_back(std::string(pair.name.c_str()) + "=" + pair.value.c_str());
    std::sort(items.begin(), items.end());
    std::string text = std::string(c.nickname.c_str()) + "|";
    for (const std::string& item : items)
        text += item + ";";
    return text;
}

// The contacts stay in list order, unlike the pairs within each, so comparing two results also
// checks the places of the contacts.
std::vector<std::string> ShowAll() {
    std::vector<std::string> all;
    for (int i = 0; i < Contacts.Count(); ++i)
        all.push_back(Show(Contacts.Item(i)));
    return all;
}

// What reading the file line by line builds: each line whole, cut at its first CR, its pair
// set into the contact under way, which is moved onto the end of the book at the next "[" line
// and at the end when it has a nickname, a name or an address. The load must build exactly
// this book: the same contacts in the same places, each pair list with the same storage (so
// that what a save writes, in its order, is the same too).
void ReadLineByLine(const fs::path& path, AList<Contact>& book) {
    // The rules are spelled out here with std::string, apart from the loader, so that the two
    // readings can be compared. Changing a reading rule means changing both.
    book.SetCount(0);
    LineReader reader(path.c_str());
    Contact current;
    // Closes the contact under way. The Clear runs for a dropped contact too; without it, its
    // pairs would turn up in the next one.
    const auto finish = [&] {
        if (!current.nickname.IsEmpty() || *current.pairs.GetC("full_name") ||
            *current.pairs.GetC("email"))
            book.Add(std::move(current));
        current.Clear();
    };
    std::string line;
    while (reader.Next(line)) {
        // Without a CR, find gives npos, the largest size_t, and min keeps the full length.
        // "abk_email a@x\r[B]" is cut to "abk_email a@x", so the "[" behind the CR starts no
        // contact.
        line.resize(std::min(line.size(), line.find('\r')));
        if (line.empty() || line[0] == ' ') continue;
        if (line[0] == '[') {
            // For "[Bob [3]] tail" the last "]" is at 8, and the 7 characters from 1 on give "Bob
            // [3]". Going through c_str also ends a nickname at its first zero byte.
            const size_t close = line.rfind(']');
            // Must run before the nickname is assigned, or the contact before would be stored
            // under the new name.
            finish();
            current.nickname = AnsiString(
                line.substr(1, close == std::string::npos ? std::string::npos : close - 1).c_str());
            continue;
        }
        if (line.compare(0, 4, "abk_") != 0) continue;
        // The first blank after the prefix ends the key and later blanks belong to the value:
        // "abk_note a b" has its blank at 8 and gives "note" and "a b". For "abk_ v" the blank is
        // at 4 and the key is empty.
        const size_t blank = line.find(' ', 4);
        if (blank == std::string::npos) continue;
        const std::string key = line.substr(4, blank - 4), value = line.substr(blank + 1);
        // Set gets C strings, so key and value end at their first zero byte: "email" followed by a
        // zero byte and "z" is stored as "email".
        current.pairs.Set(key.c_str(), value.c_str());
        // These comparisons use the full std::string, zero bytes included. An address "Friend 3"
        // with a zero byte behind it is therefore stored as "Friend 3" and still leaves an equal
        // nickname in place. The load has to agree on this too.
        if (key == "email" && value == current.nickname.c_str()) current.nickname = "";
    }
    // No "[" line follows the last contact, so it is closed here.
    finish();
}

// Whether the two contacts hold the same nickname and pair storage; the first difference
// otherwise.
std::string Difference(const Contact& a, const Contact& b) {
    if (a.nickname != b.nickname)
        return std::string("nickname ") + a.nickname.c_str() + " / " + b.nickname.c_str();
    // Compares the raw storage, which is stricter than Show: two lists with equal pairs in other
    // places, or with other bytes left in their text, count as different.
    const APairs::Storage x = a.pairs.StorageBytes(), y = b.pairs.StorageBytes();
    // The sizes are compared first, so memcmp never reads past the shorter block.
    if (x.entries_bytes != y.entries_bytes ||
        std::memcmp(x.entries, y.entries, x.entries_bytes) != 0)
        return "pair places of " + Show(a) + " / " + Show(b);
    if (x.text_bytes != y.text_bytes || std::memcmp(x.text, y.text, x.text_bytes) != 0)
        return "pair texts of " + Show(a) + " / " + Show(b);
    return "";
}

// A book of `count` contacts drawn from a fixed seed, with every kind of line the reader
// meets: duplicate keys (longer and shorter values), zero bytes, lone CRs, LF-only ends,
// blank-led and unknown lines, addresses equal to nicknames, contacts of many pairs, sections
// without a nickname, and a last line without its end.
std::string RandomBook(int count, unsigned seed) {
    // The fixed seed gives the same run of numbers each time, so a failing book can be built
    // again.
    std::mt19937 random(seed);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const std::string keys[] = {"full_name", "email",
                                "u_color",   "can_view_my_calendar",
                                "note",      "can_not_edit_their_calendar",
                                "x",         ""};
    // About one line in four ends in LF alone, the others in CR LF.
    const auto end = [&] { return pick(4) == 0 ? std::string("\n") : std::string("\r\n"); };
    std::string text;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        // Five of the twelve draws give an odd section or none; the other seven give "[Friend n]",
        // the nickname that the address lines below can match.
        switch (pick(12)) {
        case 0:
            text += "[]" + end();
            break;
        case 1:
            // The zero byte ends the nickname early, so each of these contacts reads as "Nick",
            // whatever its number.
            text += "[Nick" + std::string(1, '\0') + n + "]" + end();
            break;
        case 2:
            text += "[Bob [" + n + "]] tail" + end();
            break;
        case 3:
            text += "[open " + n + end();
            break;
        case 4:
            // When this is drawn for the first contact, its pairs stand before any section line.
            break; // the pairs join the contact before
        default:
            text += "[Friend " + n + "]" + end();
        }
        // One contact in ten draws 9 to 28 pair lines, the others 0 to 6. Keys repeat and some
        // lines are skipped, so fewer pairs may be stored.
        const int pairs = pick(10) == 0 ? 9 + pick(20) : pick(7);
        for (int k = 0; k < pairs; ++k) {
            const std::string& key = keys[pick(8)];
            switch (pick(14)) {
            case 0:
                // The value is 0, 20 or 40 characters long, so a repeated key may replace a
                // shorter value by a longer one or the reverse.
                text += "abk_" + key + " " + std::string(pick(3) * 20, 'v') + end();
                break;
            case 1:
                // The cut at the CR also takes the blank away, which leaves a key without a value,
                // and the line is skipped.
                text += "abk_" + key + "\r ignored" + end();
                break;
            case 2:
                text += " abk_" + key + " blank-led" + end();
                break;
            case 3:
                text += "abk_" + key + " a" + std::string(1, '\0') + "b" + end();
                break;
            case 4:
                // The stored key ends at the zero byte. For "email" this sets the address, yet the
                // nickname is not compared with it.
                text += "abk_" + key + std::string(1, '\0') + "z v" + end();
                break;
            case 5:
                // Empties the nickname if the section was "[Friend n]" with the same number; under
                // other sections it is a plain address.
                text += "abk_email Friend " + n + end();
                break;
            case 6:
                text += "abk_email Friend " + n + std::string(1, '\0') + end();
                break;
            case 7:
                text += "ABK_" + key + " upper" + end();
                break;
            case 8:
                text += "abk_" + key + end();
                break;
            case 9:
                text += "abk_" + key + " " + end();
                break;
            case 10:
                // The value ends before the CR. The key carries k, so these keys do not repeat
                // within one run of pair lines.
                text += "abk_k" + std::to_string(k) + " value " + n + "\rafter CR" + end();
                break;
            case 11:
                text += end();
                break;
            default:
                text += "abk_" + key + " value " + n + " of " + std::to_string(k) + end();
            }
        }
    }
    // The final line has no line end and must still be read. Its address also makes sure that the
    // last contact is kept.
    return text + "abk_email last@line.example";
}

// A book of `count` contacts that are all kept (each has a nickname and an address), with a
// varying number of pairs (lists of more than eight have an index), repeated keys among them.
std::string KeptBook(int count, int first = 0) {
    // Numbering starts at `first`, so two books can be joined around another section and still
    // have distinct nicknames: 3000 contacts from 0, then 2000 from 3000.
    std::string text;
    for (int i = first; i < first + count; ++i) {
        const std::string n = std::to_string(i);
        text += "[Kept " + n + "]\r\nabk_email k" + n + "@x.example\r\n";
        // Contact 12 gets 12 lines for 9 keys: k = 9, 10 and 11 set key0, key1 and key2 again, to
        // v9, v10 and v11. With the address it holds ten pairs, enough for an index.
        for (int k = 0; k < i % 13; ++k)
            text += "abk_key" + std::to_string(k % 9) + " v" + std::to_string(k) + "\r\n";
    }
    return text;
}

// Collects the records that the store asks to have uploaded, in order. The pointers are borrowed
// from the store and must not be used after it is gone.
struct Heard {
    std::vector<XFilePref*> uploads;
    void Upload(XFilePref* pref) { uploads.push_back(pref); }
};

// Gives each test its own folder, named after it, and a fresh store set as the global Preferences.
// Contacts is global as well, so TearDown has to empty it for the next test.
class AddressBook : public testing::Test {
  protected:
    void SetUp() override {
        // TMPDIR must be set, since a path cannot be built from a null pointer.
        root_ = fs::path(std::getenv("TMPDIR")) / "addressbook" /
                testing::UnitTest::GetInstance()->current_test_info()->name();
        // Files left by an earlier run would be loaded or compared as if this run had written
        // them.
        fs::remove_all(root_);
        fs::create_directories(root_ / "user");
        prefs_ = std::make_unique<TPreferences>(
            PrefsFolders{AnsiString((root_ / "user").string() + "/"), AnsiString()});
        prefs_->PrefsCreate();
        Preferences = prefs_.get();
        XFileToUpload().Add(MakeClosure(&heard_, &Heard::Upload));
    }
    // The order matters: the listeners go while the store and heard_ still exist, and the global
    // pointer is cleared before the store it points to is destroyed.
    void TearDown() override {
        XFileToUpload().Remove(MakeClosure(&heard_, &Heard::Upload));
        ContactsStop();
        Preferences = nullptr;
        prefs_.reset();
        fs::permissions(root_ / "user", fs::perms::owner_all, fs::perm_options::add);
    }
    fs::path Book() const { return root_ / "user" / "default.abk"; }
    fs::path Temp() const { return root_ / "user" / "default.abk.tmp"; }
    XFilePref& Record() { return prefs_->xfile_address_book; }

    fs::path root_;
    std::unique_ptr<TPreferences> prefs_;
    Heard heard_;
};

TEST_F(AddressBook, ThePathsAreTheStoresKeptFileAndItsTemporaryFile) {
    EXPECT_EQ(Book().string(), ContactsFile().c_str());
    EXPECT_EQ(Temp().string(), ContactsFile2().c_str());
}

// The expected bytes list the pairs in the reverse of the order they were set, because a copied
// list walks reversed. One more or one less copy on the way into Contacts can therefore change
// these bytes without changing the book.
TEST_F(AddressBook, ContactsAreWrittenAsTheseBytesAndReadBackAsTheyWere) {
    struct Case {
        const char* what;
        std::vector<Contact> contacts;
        std::string bytes;
        std::vector<std::string> read_back; // empty: the same as the contacts
    };
    const Case cases[] = {
        {"nickname, name, address and a right",
         {Make("Ann", {{"full_name", "Ann Lee"},
                       {"email", "ann@x.example"},
                       {"can_view_my_calendar", "1"}})},
         "[Ann]\r\nabk_can_view_my_calendar 1\r\nabk_email ann@x.example\r\n"
         "abk_full_name Ann Lee\r\n",
         {}},
        {"no nickname: the address names the section and is no nickname when read",
         {Make("", {{"email", "bo@y.example"}, {"full_name", "Bo Ek Lund"}})},
         "[bo@y.example]\r\nabk_full_name Bo Ek Lund\r\nabk_email bo@y.example\r\n",
         {}},
        {"a nickname equal to the address comes back empty",
         {Make("cy@z.example", {{"email", "cy@z.example"}})},
         "[cy@z.example]\r\nabk_email cy@z.example\r\n",
         {"|email=cy@z.example;"}},
        {"a nickname alone survives; an empty contact and false flags do not",
         {Make("Solo", {}), Make("", {{"u_color", "5"}, {"can_edit_my_calendar", ""}}),
          Make("Dee", {{"can_edit_my_calendar", ""}, {"email", "d@q"}})},
         "[Solo]\r\n[]\r\nabk_u_color 5\r\n[Dee]\r\nabk_email d@q\r\n",
         {"Solo|", "Dee|email=d@q;"}},
        {"line breaks inside a value or nickname become blanks",
         {Make("Two\nLines", {{"note", "one\r\ntwo"}, {"abk_odd", "abk_email x@y"}})},
         "[Two Lines]\r\nabk_abk_odd abk_email x@y\r\nabk_note one  two\r\n",
         {"Two Lines|abk_odd=abk_email x@y;note=one  two;"}},
        {"a nickname holding \"]\" is read up to the line's last \"]\"",
         {Make("Bob [work]", {{"email", "bob@x.example"}}), Make("[x]]", {})},
         "[Bob [work]]\r\nabk_email bob@x.example\r\n[[x]]]\r\n",
         {}},
        {"an empty book is an empty file", {}, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Contacts.SetCount(0);
        for (const Contact& contact : c.contacts)
            Contacts.Add(contact);
        std::vector<std::string> expected = c.read_back;
        // Taken before the save and load, while Contacts still holds what was put in. For the
        // empty book both lists are empty, so the rule "same as the contacts" fits there too.
        if (expected.empty()) expected = ShowAll();
        ASSERT_TRUE(ContactsSave());
        EXPECT_EQ(c.bytes, Read(Book()));
        EXPECT_FALSE(fs::exists(Temp()));
        ContactsLoad();
        EXPECT_EQ(expected, ShowAll());
    }
}

TEST_F(AddressBook, EveryKindOfLineInTheFixtureIsReadByItsRule) {
    // Works on a copy, because the save further down writes to the path that was loaded.
    fs::copy_file(fs::path(QM_SOURCE_DIR) / "contacts/testdata/edges.abk", Book());
    ContactsLoad();
    // The first entry comes from pairs that stand before any section line: they form a contact
    // without a nickname, kept for its full_name.
    const std::vector<std::string> expected = {
        "|full_name=Before Any Section;",
        "Ann|email=ann@x.example;full_name=Ann Marie Lee;note= leading blank;",
        "|can_view_my_calendar=1;email=bo@y.example;",
        "Cy|long=" + std::string(1500, 'x') + ";",
        "Open bracket only|email=open@z.example;",
        "Last|",
    };
    EXPECT_EQ(expected, ShowAll());
    // The pair read with an empty value is stored, and not written again.
    EXPECT_TRUE(Contacts.Item(1).pairs.Get("empty").IsEmpty());
    ASSERT_TRUE(ContactsSave());
    EXPECT_EQ(std::string::npos, Read(Book()).find("abk_empty"));
    ContactsLoad();
    EXPECT_EQ(expected, ShowAll());
}

TEST_F(AddressBook, ALoadBuildsExactlyTheBookThatReadingLineByLineBuilds) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The note alone is 204800 bytes long. The short contact behind it shows whether reading goes
    // on at the right place afterwards.
    std::string huge = "[Huge]\r\nabk_email huge@x.example\r\nabk_note " +
                       std::string(200 * 1024, 'h') + "\r\n[After]\r\nabk_email a@x\r\n";
    const Case cases[] = {
        {"the fixture of every kind of line",
         Read(fs::path(QM_SOURCE_DIR) / "contacts/testdata/edges.abk")},
        {"a few contacts drawn at random", RandomBook(40, 1)},
        {"contacts over many pieces of the file and many growths of the book", RandomBook(6000, 2)},
        {"another draw", RandomBook(3000, 3)},
        {"a contact longer than a piece of the file", huge},
        {"one contact of many pairs and no line end",
         "[Many]\n" +
             [] {
                 std::string lines;
                 // Forty lines for thirty keys: key0 to key9 are set a second time, to v30 to v39,
                 // so later values must win in a long list too.
                 for (int i = 0; i < 40; ++i)
                     lines += "abk_key" + std::to_string(i % 30) + " v" + std::to_string(i) + "\n";
                 return lines;
             }() +
             "abk_email m@x"},
        {"only lines before any section", "abk_full_name No Section\r\nabk_note n\r\n"},
        {"every contact kept, over many growths of the book", KeptBook(5000)},
        {"one contact dropped among many kept", KeptBook(3000) + "[]\r\n" + KeptBook(2000, 3000)},
        {"a \"[\" after a lone CR starts no contact",
         "[A]\r\nabk_email a@x\r[B]\r\nabk_full_name n\r\n[C]\nabk_note c\n"},
        {"an empty file", ""},
        {"a zero byte, a CR or a blank at every place of lines up to 80 bytes long",
         [] {
             std::string lines;
             const std::string stops[] = {std::string(1, '\0'), "\r", " ", "\n"};
             // Each line gets a section and an address of its own, so its contact is kept whatever
             // the changed byte does, and a difference is reported at that contact's index.
             for (int length = 1; length <= 80; ++length)
                 for (int at = 0; at < length; ++at)
                     for (const std::string& stop : stops) {
                         std::string line = "abk_k" + std::to_string(length % 7) + " " +
                                            std::string(static_cast<size_t>(length), 'v');
                         // Place 5 is the digit of the key, 6 the blank and 7 the first "v". At
                         // length 80 the line has 87 bytes and places 5 to 84 are replaced in
                         // turn. An LF splits the line, and its rest is skipped.
                         line.replace(5 + at, 1, stop);
                         lines += "[C" + std::to_string(length) + "_" + std::to_string(at) +
                                  "]\r\nabk_email e@x\r\n" + line + "\r\n";
                     }
             return lines;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write(Book(), c.bytes);
        // A fresh list for each case, while Contacts still comes from the case before. The
        // capacity check below thus also fails when a load keeps room from an earlier, larger
        // book.
        AList<Contact> expected;
        ReadLineByLine(Book(), expected);
        ContactsLoad();
        // Has to stop the test on a difference, since the loop below indexes both lists by the
        // expected count.
        ASSERT_EQ(expected.Count(), Contacts.Count());
        // The same room too, so that contacts added later grow the book, and move its
        // contacts, at the same counts.
        EXPECT_EQ(expected.Capacity(), Contacts.Capacity());
        for (int i = 0; i < expected.Count(); ++i)
            ASSERT_EQ("", Difference(expected.Item(i), Contacts.Item(i))) << "contact " << i;
    }
}

TEST_F(AddressBook, WhichFileIsReadWhenOneIsMissing) {
    struct Case {
        const char* what;
        const char* book; // null: no such file
        const char* temp;
        std::vector<std::string> contacts;
    };
    const Case cases[] = {
        {"the book wins over a left-over temporary file", "[A]\r\n", "[T]\r\n", {"A|"}},
        {"without the book the temporary file is read", nullptr, "[T]\r\n", {"T|"}},
        {"neither: the list is emptied", nullptr, nullptr, {}},
        {"an empty book is read as empty", "", "[T]\r\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both files go first, as a null entry means that the file must not exist and the case
        // before may have left one.
        fs::remove(Book());
        fs::remove(Temp());
        if (c.book) Write(Book(), c.book);
        if (c.temp) Write(Temp(), c.temp);
        Contacts.SetCount(0);
        // The stale contact shows that a load replaces the book, and that it empties the book even
        // when neither file exists.
        Contacts.Add(Make("stale", {}));
        ContactsLoad();
        EXPECT_EQ(c.contacts, ShowAll());
    }
}

TEST_F(AddressBook, AnUnchangedSaveLeavesTheFileAndStartsNoUpload) {
    Contacts.Add(Make("Ann", {{"email", "ann@x.example"}}));
    ASSERT_TRUE(ContactsSave());
    EXPECT_FALSE(Record().saved_on_server);
    ASSERT_EQ(1u, heard_.uploads.size());
    // Stands for a finished upload, so that a save wrongly marking the file as changed would show
    // in the flag.
    Record().saved_on_server = true;
    const auto stamp = fs::last_write_time(Book());
    // Moves the file time back an hour, so that a rewrite would show even if it fell within the
    // clock step of the first save.
    fs::last_write_time(Book(), stamp - std::chrono::hours(1));
    ASSERT_TRUE(ContactsSave());
    EXPECT_EQ(stamp - std::chrono::hours(1), fs::last_write_time(Book()));
    EXPECT_TRUE(Record().saved_on_server);
    EXPECT_EQ(1u, heard_.uploads.size());
    EXPECT_FALSE(fs::exists(Temp()));
    // A change is installed and marked for upload again.
    Contacts.Item(0).SetCanEditMyCalendar(true);
    ASSERT_TRUE(ContactsSave());
    EXPECT_FALSE(Record().saved_on_server);
    EXPECT_EQ(2u, heard_.uploads.size());
}

TEST_F(AddressBook, ASaveThatCannotBeDoneIsFalseAndChangesNothingOnDisk) {
    struct Case {
        const char* what;
        void (*block)(const fs::path& book, const fs::path& temp);
    };
    const Case cases[] = {
        {"the temporary file cannot be created",
         [](const fs::path&, const fs::path& temp) { fs::create_directory(temp); }},
        {"the new file cannot be put in place",
         [](const fs::path& book, const fs::path&) {
             // A directory with something in it takes the book's place, and a file cannot be
             // renamed over that. The temporary file can still be written, so the save fails at
             // its second step.
             fs::remove(book);
             fs::create_directories(book / "inside");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Book());
        fs::remove_all(Temp());
        Write(Book(), "[Old]\r\n");
        Record().saved_on_server = true;
        heard_.uploads.clear();
        c.block(Book(), Temp());
        // Tells the two cases apart after the save: with the temporary file blocked, the old book
        // must keep its bytes; otherwise the directory must still be there and the temporary file
        // gone.
        const bool was_file = fs::is_regular_file(Book());
        Contacts.SetCount(0);
        Contacts.Add(Make("New", {}));
        EXPECT_FALSE(ContactsSave());
        EXPECT_TRUE(Record().saved_on_server);
        EXPECT_TRUE(heard_.uploads.empty());
        if (was_file) {
            EXPECT_EQ("[Old]\r\n", Read(Book()));
        } else {
            EXPECT_TRUE(fs::is_directory(Book()));
            EXPECT_FALSE(fs::exists(Temp())) << "the unplaced temporary file is removed";
        }
        ASSERT_EQ(1, Contacts.Count()) << "the book in memory keeps the change";
        EXPECT_EQ("New", Contacts.Item(0).nickname);
        fs::remove_all(Book());
        fs::remove_all(Temp());
    }
}

TEST_F(AddressBook, AnAddressIsAddedOnceAndSaved) {
    struct Case {
        const char* text;
        bool added;
        const char* shown; // the new contact
    };
    // The cases build on each other: the second has the first one's address in other letter case
    // and under another name, and must add nothing.
    const Case cases[] = {
        {"Ann Lee <ann@x.example>", true, "|email=ann@x.example;full_name=Ann Lee;"},
        {"ANN L <Ann@X.Example>", false, nullptr},
        {"bo@y.example", true, "|email=bo@y.example;"},
        {"bo@y.example", false, nullptr},
    };
    size_t count = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The book is moved aside, so a save shows as a new file.
        const fs::path aside = root_ / "aside.abk";
        // The first case has no book yet. Later, a refused address leaves the path empty and the
        // book is moved back below; an added one writes a new file holding the whole list, and the
        // copy aside is replaced next time.
        if (fs::exists(Book())) fs::rename(Book(), aside);
        ContactAdd(c.text);
        EXPECT_EQ(c.added, fs::exists(Book())) << "saved only when added";
        if (!c.added) fs::rename(aside, Book());
        if (c.added) {
            ++count;
            EXPECT_EQ(c.shown, Show(Contacts.Item(Contacts.Count() - 1)));
        }
        EXPECT_EQ(count, size_t(Contacts.Count()));
    }
    // The new contact is written last, so the text from its section to the end of the file is
    // compared. Without a nickname its address names the section, and there is no full_name line.
    EXPECT_EQ("[bo@y.example]\r\nabk_email bo@y.example\r\n",
              Read(Book()).substr(Read(Book()).find("[bo")));
}

TEST_F(AddressBook, ACopyFromTheServerIsReadIntoTheBook) {
    // Has to be written before ContactsStart, which loads the book.
    Write(Book(), "[Local]\r\n");
    ContactsStart();
    EXPECT_EQ(std::vector<std::string>{"Local|"}, ShowAll());
    const std::string copy = "[Server]\r\nabk_email s@x.example\r\n";
    // Not asked for: ignored.
    prefs_->GotXFileDataFromServer("default.abk", copy.data(), int(copy.size()), 500);
    EXPECT_EQ(std::vector<std::string>{"Local|"}, ShowAll());
    // The store takes a server copy only while this flag is set; the same call with the same bytes
    // was ignored above.
    Record().load_from_server = true;
    prefs_->GotXFileDataFromServer("default.abk", copy.data(), int(copy.size()), 500);
    // The test does not call ContactsLoad here: the new book arrives through the listener that
    // ContactsStart added.
    EXPECT_EQ(std::vector<std::string>{"Server|email=s@x.example;"}, ShowAll());
    EXPECT_EQ(copy, Read(Book()));
    // TearDown calls ContactsStop again, so it must bear being called twice.
    ContactsStop();
    EXPECT_EQ(0, Contacts.Count());
}

} // namespace
