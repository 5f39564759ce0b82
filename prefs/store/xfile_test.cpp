// The files kept on the server with real files: the records' flags through every step (a
// table), copies arriving from the server, a copy that cannot be written on a full device,
// and a change of two computers merged by the Quillpost test server and taken back.
#include "prefs/store/xfile.h"

#include "foundation/filetext.h"
#include "platform/rtl/clock.h"
#include "tests/quillpost/rawclient.h"
#include "tests/quillpost/testserver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the CR LF pairs, so two results can be compared byte for byte. A missing file
// gives the same empty string as an empty one; a test that must tell them apart asks fs::exists.
std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Creates the folders above the path and replaces old contents. The stream is a temporary that
// closes at the end of the statement, so the bytes are in the file before the caller's next line.
void Write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The line of a key in a plain file (without its CR LF), or empty.
std::string LineOf(const fs::path& path, const std::string& key) {
    // A line reads stamp, colon, key, space, value, as in "1800000000:full_name Server Ann:". The
    // first line with the key is given whole, stamp included, so comparing two results compares
    // the stamps too.
    std::istringstream in(Read(path));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t colon = line.find(':');
        // The space compared after the key makes "full_name" miss a longer key that begins the
        // same way. The start colon + 1 is at most the line's length, so compare cannot throw on a
        // line that ends with its first colon.
        if (colon != std::string::npos && line.compare(colon + 1, key.size() + 1, key + " ") == 0)
            return line;
    }
    return "";
}

// What the notices told.
struct Heard {
    // Pointers in the order the notices came. They point into the test's TPreferences objects, so
    // they are compared with the address of a record while its store is still alive.
    std::vector<XFilePref*> uploads, changed;
    void Upload(XFilePref* pref) { uploads.push_back(pref); }
    void Changed(XFilePref* pref) { changed.push_back(pref); }
};

// Gives every test an empty folder named after it, two listeners that write into heard_, and a
// clock that stands still until a test moves it. Whatever SetUp changes for the whole process,
// TearDown must undo, because the notice lists and the clock outlive the fixture.
class XFile : public testing::Test {
  protected:
    void SetUp() override {
        // TMPDIR has to be set in the environment. The test's own name as the last part keeps the
        // tests out of each other's files.
        root_ = fs::path(std::getenv("TMPDIR")) / "xfile" /
                testing::UnitTest::GetInstance()->current_test_info()->name();
        // Files left by an earlier run would be loaded as the user's preferences, so the folder
        // goes first.
        fs::remove_all(root_);
        fs::create_directories(root_ / "user");
        fs::create_directories(root_ / "program");
        XFileToUpload().Add(MakeClosure(&heard_, &Heard::Upload));
        XFileChangedOnServer().Add(MakeClosure(&heard_, &Heard::Changed));
        // The clock counts in microseconds: 1,700,000,000 seconds times 1,000,000 does not fit in
        // 32 bits, hence the int64_t. The stamps in the server copies below are chosen around this
        // moment: 1800000000 is later, 1000 is earlier.
        rtl_clock_set(int64_t(1'700'000'000) * 1'000'000);
    }
    void TearDown() override {
        // Removal works with a newly made closure on the same object and method. A listener left
        // behind would point into a destroyed fixture when the next test sends a notice.
        XFileToUpload().Remove(MakeClosure(&heard_, &Heard::Upload));
        XFileChangedOnServer().Remove(MakeClosure(&heard_, &Heard::Changed));
        rtl_clock_real();
    }
    // Both folders end in a slash. The program folder is shared and the user folder is the
    // argument, which lets one test play two computers or put the user's files on another device.
    PrefsFolders Folders(const fs::path& user) const {
        return {AnsiString(user.string() + "/"), AnsiString((root_ / "program").string() + "/")};
    }
    PrefsFolders Folders() const { return Folders(root_ / "user"); }
    fs::path User(const char* name) const { return root_ / "user" / name; }
    fs::path Global() const { return User("Quillmate_Global_Prefs.txt"); }
    fs::path Local() const { return User("Quillmate_Local_Prefs.txt"); }
    fs::path root_;
    Heard heard_;
};

const std::string kGlobalName = "Quillmate_Global_Prefs.txt";

// ---- the flags, step by step ----

TEST_F(XFile, TheFlagsFollowEachStep) {
    // The three fields of a record that persist. A row sets them before its act and compares them
    // afterwards.
    struct Flags {
        bool saved_on_server, load_from_server;
        int32_t time;
    };
    struct Case {
        const char* what;
        Flags before;      // of the record acted on
        bool address_book; // the record acted on, else the global file
        std::function<void(TPreferences&)> act;
        Flags after;
        size_t uploads; // XFileToUpload notices
        size_t changed; // XFileChangedOnServer notices
    };
    const std::string book = "Name,Mail\r\nAnn,ann@x.test\r\n";
    const Case cases[] = {
        {"a save of local entries only rewrites the global file identically",
         {true, false, 100},
         false,
         [](TPreferences& p) {
             // This value belongs to the local file. The global text therefore comes out equal to
             // the installed one, and its record must stay in step.
             p.calendar_splitter_position = 77;
             p.Save();
         },
         {true, false, 100},
         0,
         0},
        {"a changed global file is installed and waits for its upload",
         {true, false, 100},
         false,
         [](TPreferences& p) {
             // "Old" was installed by the loop below, so the new name makes the bytes differ and
             // the upload flag is cleared.
             p.full_name = "Ann";
             p.Save();
         },
         {false, false, 100},
         1,
         0},
        {"a local change of the merged global file keeps a fetch that was pending",
         {true, true, 100},
         false,
         [](TPreferences& p) {
             // The same change as in the row before, but starting with a fetch pending. The global
             // file is merged on the server, so load_from_server must survive the save.
             p.full_name = "Ann";
             p.Save();
         },
         {false, true, 100},
         1,
         0},
        {"a local address book replaces the server's copy: a pending fetch is dropped",
         {true, true, 100},
         true,
         [&](TPreferences& p) {
             // Does what the address book's writer does: the new version goes to a file beside the
             // installed one and XFileSaveDo puts it in place. No book is installed at this point,
             // so any bytes count as a change.
             const AnsiString file = p.XFilePath(p.xfile_address_book);
             const AnsiString temp = file + ".tmp";
             SaveFile(temp, book.data(), int(book.size()));
             p.XFileSaveDo(file, temp, p.xfile_address_book);
             p.Save();
         },
         {false, false, 100},
         1,
         0},
        {"two changes before the session runs leave one upload pending",
         {true, false, 100},
         false,
         [](TPreferences& p) {
             // Each installed version sends its notice, hence two. The flag was cleared by the
             // first save and stays clear, so the session would find one upload to do.
             p.full_name = "Ann";
             p.Save();
             p.full_name = "Bea";
             p.Save();
         },
         {false, false, 100},
         2,
         0},
        {"a copy that was not asked for is ignored",
         {true, false, 100},
         true,
         [&](TPreferences& p) {
             // The data is good and the name is known; load_from_server being clear is the sole
             // reason to refuse it. Time stays 100 and does not become 900.
             p.GotXFileDataFromServer("default.abk", book.data(), int(book.size()), 900);
         },
         {true, false, 100},
         0,
         0},
        {"a copy of a name without a record is ignored",
         {true, true, 100},
         true,
         [&](TPreferences& p) {
             // Here a fetch is pending, so it is the name alone that makes the store ignore the
             // copy. The address book's record must not be touched in its place.
             p.GotXFileDataFromServer("other.abk", book.data(), int(book.size()), 900);
         },
         {true, true, 100},
         0,
         0},
        {"a reply without data clears the fetch and the time",
         {true, true, 100},
         true,
         [](TPreferences& p) { p.GotXFileDataFromServer("default.abk", nullptr, 0, 900); },
         {true, false, 0},
         0,
         0},
        {"an address book copy is installed and told",
         {true, true, 100},
         true,
         [&](TPreferences& p) {
             p.GotXFileDataFromServer("default.abk", book.data(), int(book.size()), 900);
         },
         {true, false, 900},
         0,
         1},
        {"a global copy with a newer stamp is taken and told, nothing goes back up",
         {true, true, 100},
         false,
         [](TPreferences& p) {
             // The stamp lies after the test clock's 1700000000, so the server's name wins over
             // the local "Old". The value has a space in it and ends at the closing colon.
             const std::string copy = "1800000000:full_name Server Ann:\r\n";
             p.GotXFileDataFromServer(kGlobalName.c_str(), copy.data(), int(copy.size()), 950);
         },
         {true, false, 950},
         0,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts from an empty user folder; flags or stamps saved by the row before would
        // otherwise be loaded.
        fs::remove_all(root_ / "user");
        fs::create_directories(root_ / "user");
        heard_ = {};
        TPreferences p(Folders());
        p.Load();
        // Puts a global file in place first. Without it the first row's save would install a new
        // file and send a notice, although it changes a local entry only.
        p.full_name = "Old";
        ASSERT_TRUE(p.SaveDo());
        XFilePref& pref = c.address_book ? p.xfile_address_book : p.xfile_prefs;
        // The flags are set directly, because the first SaveDo has already marked the global file
        // as waiting for its upload.
        pref.saved_on_server = c.before.saved_on_server;
        pref.load_from_server = c.before.load_from_server;
        pref.time = c.before.time;
        // In an address book row the global record still waits after the set-up save. It is marked
        // as uploaded so that the count of pending records below sees the row's own record alone.
        p.xfile_prefs.saved_on_server = c.address_book ? true : c.before.saved_on_server;
        // Brings the starting flags to the local file, so that a row which changes nothing also
        // finds its values there. The global text is unchanged, so this save leaves
        // saved_on_server as it was set.
        ASSERT_TRUE(p.SaveDo());
        // The set-up saves sent notices of their own, which must not count for the row.
        heard_ = {};
        const std::string global_before = Read(Global());
        c.act(p);
        // pref refers to the member inside p, so these read the values as act left them.
        EXPECT_EQ(c.after.saved_on_server, pref.saved_on_server);
        EXPECT_EQ(c.after.load_from_server, pref.load_from_server);
        EXPECT_EQ(c.after.time, pref.time);
        EXPECT_EQ(c.uploads, heard_.uploads.size());
        for (XFilePref* told : heard_.uploads)
            EXPECT_EQ(&pref, told);
        EXPECT_EQ(c.changed, heard_.changed.size());
        for (XFilePref* told : heard_.changed)
            EXPECT_EQ(&pref, told);
        // Whatever the row did, installed, ignored or found identical, no temporary file may
        // remain.
        EXPECT_FALSE(fs::exists(Global().string() + ".tmp"));
        EXPECT_FALSE(fs::exists(User("default.abk.tmp")));
        // Exactly one record waits for an upload when anything was installed.
        int pending = 0;
        for (int i = 0; i < p.xfile_entries.Count(); ++i)
            pending += !p.xfile_entries.Item(i)->saved_on_server;
        EXPECT_EQ(c.uploads ? 1 : 0, pending);
        // Without a notice of either kind nothing was installed, so the global file must hold the
        // very same bytes, stamps included.
        if (c.uploads == 0 && c.changed == 0) {
            EXPECT_EQ(global_before, Read(Global()));
        }
        // The flags and the time reach the local file (the global file's reload takes every
        // value as saved, so it writes them only with the next save that changes something).
        if (c.address_book || c.changed == 0) {
            const std::string prefix = c.address_book ? "xfile_address_book." : "xfile_prefs.";
            // Gives the text after the first space. These numbers stand without a closing colon,
            // unlike full_name. For a missing line find gives npos, npos + 1 wraps to 0 and the
            // result is empty, which equals no expected number and fails the check.
            auto value = [&](const std::string& key) {
                const std::string line = LineOf(Local(), prefix + key);
                return line.substr(line.find(' ') + 1);
            };
            EXPECT_EQ(std::to_string(c.after.saved_on_server), value("saved_on_server"));
            EXPECT_EQ(std::to_string(c.after.load_from_server), value("load_from_server"));
            EXPECT_EQ(std::to_string(c.after.time), value("time"));
        }
    }
}

// Two saves in a row: the second version must be the one in place, and the pending upload must
// survive into a second store opened on the same folder.
TEST_F(XFile, TheLatestOfTwoChangesIsTheInstalledFile) {
    TPreferences p(Folders());
    p.Load();
    p.full_name = "Ann";
    p.Save();
    p.full_name = "Bea";
    p.Save();
    // A text value closes with a colon, so the part after the first space is "Bea:" and not "Bea".
    EXPECT_EQ("Bea:",
              LineOf(Global(), "full_name").substr(LineOf(Global(), "full_name").find(' ') + 1));
    EXPECT_FALSE(p.xfile_prefs.saved_on_server);
    // Started again, the upload is still pending.
    TPreferences again(Folders());
    again.Load();
    EXPECT_FALSE(again.xfile_prefs.saved_on_server);
    EXPECT_FALSE(again.xfile_prefs.load_from_server);
}

// Both lookups must agree and compare the name exactly: another letter case or a trailing space
// finds nothing, as does an empty name. PrefsCreate without Load is enough for the records to be
// listed.
TEST_F(XFile, RecordsAreFoundByTheirExactName) {
    TPreferences p(Folders());
    p.PrefsCreate();
    struct Case {
        const char* name;
        XFilePref* found;
    };
    const Case cases[] = {
        {"Quillmate_Global_Prefs.txt", &p.xfile_prefs},
        {"default.abk", &p.xfile_address_book},
        {"Default.abk", nullptr},
        {"default.abk ", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.found, p.XFileFind(c.name));
        EXPECT_EQ(c.found, p.XFileFindEntry(c.name));
    }
    // A cleared place of the list is passed over.
    XFileEntryClear(p.xfile_entries.Item(0));
    // XFileEntryClear sets the list's own pointer to null. The record itself is a member of the
    // store and stays, so &p.xfile_prefs remains a good address although no lookup finds it.
    EXPECT_EQ(nullptr, p.xfile_entries.Item(0));
    EXPECT_EQ(nullptr, p.XFileFind("Quillmate_Global_Prefs.txt"));
    EXPECT_EQ(&p.xfile_address_book, p.XFileFind("default.abk"));
}

TEST_F(XFile, AVersionThatCannotBePutInPlaceLeavesTheRecordAlone) {
    TPreferences p(Folders());
    p.Load();
    // A folder where the global file belongs cannot be replaced by a file.
    fs::create_directories(Global());
    p.full_name = "Ann";
    // The store's own writer removes its temporary file after a failure, while a caller of
    // XFileSaveDo keeps its own, as the second half of this test shows.
    EXPECT_FALSE(p.SaveDo());
    EXPECT_TRUE(fs::is_directory(Global()));
    EXPECT_FALSE(fs::exists(Global().string() + ".tmp"));
    // A flag left clear here would announce an upload of a version that was never installed.
    EXPECT_TRUE(p.xfile_prefs.saved_on_server);
    EXPECT_TRUE(heard_.uploads.empty());
    // The name still counts as unsaved, so a later save can try again once the path is free.
    EXPECT_TRUE(p.OldValuesChanged());
    // The address book's writer keeps its temporary file to deal with.
    Write(User("default.abk.tmp"), "Name\r\n");
    fs::create_directories(User("default.abk"));
    EXPECT_FALSE(p.XFileSaveDo(User("default.abk").c_str(), User("default.abk.tmp").c_str(),
                               p.xfile_address_book));
    EXPECT_TRUE(p.xfile_address_book.saved_on_server);
    // The bytes are untouched, so the caller can still put them elsewhere or delete the file.
    EXPECT_EQ("Name\r\n", Read(User("default.abk.tmp")));
    EXPECT_TRUE(heard_.uploads.empty());
}

// What a start after a kill finds: the upload mark of a new version is on disk from the moment
// the version is in place, for the address book and the global file alike.
TEST_F(XFile, TheUploadMarkIsOnDiskOnceTheNewVersionIsInPlace) {
    {
        TPreferences p(Folders());
        p.Load();
        ASSERT_TRUE(p.SaveDo());
        ASSERT_TRUE(p.xfile_address_book.saved_on_server);
        // An installed book with other bytes is needed: were the two equal, XFileSaveDo would give
        // false and clear no flag.
        Write(User("default.abk"), "Name\r\nold\r\n");
        Write(User("default.abk.tmp"), "Name\r\nnew\r\n");
        ASSERT_TRUE(p.XFileSaveDo(User("default.abk").c_str(), User("default.abk.tmp").c_str(),
                                  p.xfile_address_book));
        EXPECT_EQ("Name\r\nnew\r\n", Read(User("default.abk")));
        // The global file alone, as the first half of a save does before the local file.
        p.full_name = "Ann";
        ASSERT_TRUE(p.SaveDoFile(p.FileNameGlobal(), true, true, false));
        // Killed here: nothing else is written.
    }
    TPreferences next(Folders());
    // A second store knows only what the files say, so it shows whether the marks were on disk
    // already and not just in the first store's memory.
    next.Load();
    EXPECT_FALSE(next.xfile_address_book.saved_on_server) << "the new book would never be sent";
    EXPECT_FALSE(next.xfile_prefs.saved_on_server) << "the new global file would never be sent";
}

// ---- a copy of the global file ----

TEST_F(XFile, AGlobalCopyKeepsTheServersStampsAndLosesToNewerLocalValues) {
    struct Case {
        const char* what;
        std::string line;      // of the server's copy for full_name
        std::string full_name; // afterwards
        bool server_stamp;     // the line keeps the copy's stamp, else the local one
    };
    const Case cases[] = {
        {"newer stamp: taken with its stamp", "1800000000:full_name Srv:", "Srv", true},
        {"older stamp: nothing changes", "1000:full_name Srv:", "Local", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root_ / "user");
        fs::create_directories(root_ / "user");
        TPreferences p(Folders());
        p.Load();
        p.full_name = "Local";
        p.Save();
        // Taken before the clock moves, stamp and all. After the copy arrives these lines are the
        // measure for entries that must not get a new stamp.
        const std::string local_line = LineOf(Global(), "full_name");
        const std::string other_line = LineOf(Global(), "upload_email");
        // The save above cleared this flag. It is set again so that the test can see the copy
        // leave it set; load_from_server has to be set too, or the copy would be ignored.
        p.xfile_prefs.saved_on_server = true;
        p.xfile_prefs.load_from_server = true;
        // One hour, in microseconds. A line stamped anew while the file is rewritten would carry a
        // stamp 3600 seconds later and differ from the one kept above.
        rtl_clock_advance(int64_t(3600) * 1'000'000);
        heard_ = {};
        const std::string copy = c.line + "\r\n";
        p.GotXFileDataFromServer(kGlobalName.c_str(), copy.data(), int(copy.size()), 5);
        EXPECT_EQ(c.full_name, p.full_name.str());
        // Compares whole lines. For the row with stamp 1000 the local line must come back
        // unchanged, since its stamp near 1700000000 is the newer.
        EXPECT_EQ(c.server_stamp ? c.line : local_line, LineOf(Global(), "full_name"));
        // Lines the copy lacks keep their stamps too.
        EXPECT_EQ(other_line, LineOf(Global(), "upload_email"));
        EXPECT_TRUE(p.xfile_prefs.saved_on_server);
        EXPECT_TRUE(heard_.uploads.empty());
        // Values just taken from the server must not look like local changes, or the next save
        // would treat them as something to upload.
        EXPECT_FALSE(p.OldValuesChanged());
    }
}

// ---- a full device ----

class XFileFullDevice : public XFile {
  protected:
    void SetUp() override {
        // The base comes first, because it empties and makes root_, in which the mount point lies.
        XFile::SetUp();
        mount_ = root_ / "small";
        fs::create_directories(mount_);
        mounted_ = std::system(("mount -t tmpfs -o size=256k,mode=0700 quillmate-test \"" +
                                mount_.string() + "\" 2>/dev/null")
                                   .c_str()) == 0;
    }
    void TearDown() override {
        // Unmounted while the path is known, so that the next run's SetUp can remove the folder.
        if (mounted_) std::system(("umount \"" + mount_.string() + "\"").c_str());
        XFile::TearDown();
    }
    fs::path mount_;
    bool mounted_ = false;
};

TEST_F(XFileFullDevice, ACopyThatCannotBeWrittenIsFetchedAgain) {
    if (!mounted_) GTEST_SKIP() << "no small file system could be mounted (needs root): skipped";
    TPreferences p(Folders(mount_));
    p.Load();
    Write(mount_ / "default.abk", "Name\r\nLocal\r\n");
    p.xfile_address_book.load_from_server = true;
    p.xfile_address_book.time = 100;
    // Must come before the device is filled, as it needs room for the preference files.
    ASSERT_TRUE(p.SaveDo());
    {
        // Writes blocks of 4096 bytes until the stream fails. 256 KB hold 64 such blocks, so the
        // loop ends soon. The file stays until it is removed below.
        std::ofstream filler(mount_ / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), block.size())) {
        }
    }
    // 200,000 bytes take 49 of the 64 blocks: too much beside the filler, but enough room is left
    // for the small files once the filler is gone.
    const std::string copy(200000, 'S');
    p.GotXFileDataFromServer("default.abk", copy.data(), int(copy.size()), 900);
    EXPECT_EQ("Name\r\nLocal\r\n", Read(mount_ / "default.abk"));
    EXPECT_FALSE(fs::exists(mount_ / "default.abk.tmp"));
    // Flag and time stay as they were, so the record still asks for the copy. A cleared flag would
    // pass the old local book off as the server's.
    EXPECT_TRUE(p.xfile_address_book.load_from_server);
    EXPECT_EQ(100, p.xfile_address_book.time);
    EXPECT_TRUE(heard_.changed.empty());
    // Once there is room, the next fetch installs it.
    fs::remove(mount_ / "filler");
    p.GotXFileDataFromServer("default.abk", copy.data(), int(copy.size()), 900);
    EXPECT_EQ(copy, Read(mount_ / "default.abk"));
    EXPECT_FALSE(p.xfile_address_book.load_from_server);
    EXPECT_EQ(900, p.xfile_address_book.time);
    ASSERT_EQ(1u, heard_.changed.size());
    EXPECT_EQ(&p.xfile_address_book, heard_.changed[0]);
}

// ---- two computers through the test server ----

// What the session does with the records, over a raw connection: uploads each record that is
// not on the server (merge="1" for kind 1), and fetches each that waits for a newer copy.
struct Session {
    // A reference: the client must be connected, logged in and outlive the session.
    quillpost::RawClient& client;
    int uploads = 0;

    // Reads the number right after the first place where key occurs: "time=" in "+OK time=12
    // xchange=3" gives 12, as atoll stops at the space. Without the key it gives -1.
    long long Value(const std::string& reply, const std::string& key) {
        const size_t at = reply.find(key);
        return at == std::string::npos ? -1 : std::atoll(reply.c_str() + at + key.size());
    }
    // Two passes, uploads before fetches, because an upload can find that a merged file must be
    // fetched back and the second pass then does it in the same run. A failed ASSERT leaves this
    // method but not the test that called it.
    void Run(TPreferences& p) {
        for (int i = 0; i < p.xfile_entries.Count(); ++i) {
            XFilePref& pref = *p.xfile_entries.Item(i);
            if (pref.saved_on_server) continue;
            // The bytes come from the installed file and not from the values in memory, so several
            // changes before this point go up as one version.
            const std::string data = Read(p.XFilePath(pref).str());
            std::string reply = client.Command("xfile_put x name=\"" + pref.file_name.str() +
                                               "\" size=\"" + std::to_string(data.size()) + "\"" +
                                               (pref.kind ? " merge=\"1\"" : ""));
            ASSERT_EQ("+OK send data", reply);
            client.Send(data);
            reply = client.ReadLine().value_or("");
            ASSERT_EQ(0u, reply.find("+OK time="));
            ++uploads;
            // Set only after the server has confirmed the data, so an upload that fails stays
            // pending.
            pref.saved_on_server = true;
            pref.time = int32_t(Value(reply, "time="));
            const long long change = Value(reply, "xchange=");
            // A number one above the last seen means that nobody else changed a file in between.
            // With 4 seen last, a reply of 5 is this upload alone; a reply of 6 means another
            // change is in the merged copy, so a file of kind 1 is fetched. A replaced file of
            // kind 0 has nothing to bring back.
            if (change == p.xfile_last_change_value + 1)
                p.xfile_last_change_value = int32_t(change);
            else if (pref.kind)
                pref.load_from_server = true;
            p.Save();
        }
        for (int i = 0; i < p.xfile_entries.Count(); ++i) {
            XFilePref& pref = *p.xfile_entries.Item(i);
            if (!pref.load_from_server) continue;
            client.SendLine("xfile_get " + pref.file_name.str());
            const std::string head = client.ReadLine().value_or("");
            ASSERT_EQ(0u, head.find("+OK size="));
            // The body follows the head line without a line end of its own, so exactly the
            // announced number of bytes is read; otherwise the next command's reply would begin in
            // the wrong place.
            const std::string data = client.ReadBytes(size_t(Value(head, "size="))).value_or("");
            // The store clears load_from_server itself when the copy is in place, so this loop
            // does not touch the flag.
            p.GotXFileDataFromServer(pref.file_name, data.data(), int(data.size()),
                                     int(Value(head, "time=")));
        }
    }
};

TEST_F(XFile, TwoComputersChangesMeetInTheServersCopy) {
    quillpost::Server server(quillpost::Config{});
    server.store().AddUser("ann", "ann-pw");
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    auto connect = [&](quillpost::RawClient& client) {
        ASSERT_TRUE(client.Connect(server.plain_port()));
        // Takes the server's greeting off the connection. Left unread, it would be taken for the
        // reply to the first command.
        client.ReadLine();
        ASSERT_EQ("+OK", client.Command("quillmate_user ann 1.0.0"));
        ASSERT_EQ("+OK logged in", client.Command("quillmate_pass ann-pw"));
    };
    quillpost::RawClient one_client, two_client;
    connect(one_client);
    connect(two_client);
    Session one{one_client}, two{two_client};

    // The first computer changes the name, twice before its session runs: one upload.
    TPreferences first(Folders(root_ / "one"));
    first.Load();
    first.full_name = "Ann";
    first.Save();
    first.full_name = "Ann Lee";
    first.Save();
    one.Run(first);
    EXPECT_EQ(1, one.uploads);
    EXPECT_TRUE(first.xfile_prefs.saved_on_server);
    EXPECT_FALSE(first.xfile_prefs.load_from_server);
    // Kept with its stamp, to show later that the second computer and the server hold the first
    // computer's own line.
    const std::string name_line = LineOf(root_ / "one" / kGlobalName, "full_name");

    // Later the second computer changes the address. Its upload is merged into the first's
    // copy, which the reply shows as another change: it fetches the merged file back.
    rtl_clock_advance(int64_t(60) * 1'000'000);
    TPreferences second(Folders(root_ / "two"));
    second.Load();
    second.upload_email = "ann@two.test";
    second.Save();
    // Both stores report to the same listeners, so the notices of the saves so far are dropped
    // before the second session runs.
    heard_ = {};
    two.Run(second);
    EXPECT_EQ(1, two.uploads);
    // The second computer never set this name; it came with the merged file, while its own address
    // survived the reload.
    EXPECT_EQ("Ann Lee", second.full_name.str());
    EXPECT_EQ("ann@two.test", second.upload_email.str());
    EXPECT_EQ(name_line, LineOf(root_ / "two" / kGlobalName, "full_name"));
    EXPECT_TRUE(second.xfile_prefs.saved_on_server);
    EXPECT_FALSE(second.xfile_prefs.load_from_server);
    // ASSERT and not EXPECT, because the next line reads the first element.
    ASSERT_EQ(1u, heard_.changed.size());
    EXPECT_EQ(&second.xfile_prefs, heard_.changed[0]);
    // The server's copy holds both changes, each with its own stamp.
    auto stored = server.store().GetFile("ann", kGlobalName);
    ASSERT_TRUE(stored);
    // With the CR LF the search covers the line to its end, so a longer value that begins the same
    // way does not pass.
    EXPECT_NE(std::string::npos, stored->data.find(name_line + "\r\n"));
    EXPECT_NE(std::string::npos,
              stored->data.find(LineOf(root_ / "two" / kGlobalName, "upload_email") + "\r\n"));
    server.Stop();
}

} // namespace
