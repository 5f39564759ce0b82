// Tests of the file-backed registry in the test's private configuration folder.
#include "platform/win/registry.h"
#include "platform/win/winsystem_testing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include <pwd.h>
#include <unistd.h>

using qm::win::test::ReadText;
using qm::win::test::WriteText;

namespace {

// The tests read values of this key without having written them: they come from the desktop's
// folders, so they can be read even while the store file is missing or refused.
const char* const shell_folders =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// The store is a file of the configuration home, and some tests move that home elsewhere:
// each test starts without a store in the home it finds, and leaves the process's home as it
// found it, without the store it made (a damaged or refused one would fail the writes of the
// later tests of the process).
class FreshStore : public ::testing::Test {
  protected:
    // An unset variable and an empty one are both saved as an empty string, and TearDown turns
    // either back into an unset one.
    void SetUp() override {
        const char* home = std::getenv("XDG_CONFIG_HOME");
        saved_ = home ? home : "";
        RemoveStoreFolder();
    }
    // The variable is put back before the folder is removed, because RegistryFilePath follows
    // XDG_CONFIG_HOME. In the other order a test that moved the home would clean the moved place
    // and leave its store in the original one.
    void TearDown() override {
        if (saved_.empty())
            unsetenv("XDG_CONFIG_HOME");
        else
            setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
        RemoveStoreFolder();
    }
    // Removes the whole folder around the store, so the lock file goes with it. The error_code
    // overload keeps a failed removal from throwing out of SetUp or TearDown, and a folder that
    // does not exist is no error to remove_all.
    static void RemoveStoreFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(
            std::filesystem::path(qm::win::RegistryFilePath()).parent_path(), ignored);
    }
    std::string saved_;
};
// The three empty classes share the set-up and differ in name, which gives three suites that can
// be picked apart with a test filter.
class Registry : public FreshStore {};
class RegistryFolder : public FreshStore {};
class RegistryStore : public FreshStore {};

// Reads a value the way the program does: its size first, then its bytes.
bool ReadValue(HKEY root, const char* path, const char* name, std::string& out,
               DWORD* type = nullptr) {
    // On a failed open or a failed size query, out keeps what it held before, so a caller that
    // reuses one string must look at the result first.
    HKEY key;
    if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    DWORD size = 0;
    // A null data pointer asks for the size alone. The type is also fetched here, and the second
    // query passes null for it.
    LONG result = RegQueryValueExA(key, name, nullptr, type, nullptr, &size);
    if (result == ERROR_SUCCESS) {
        // The filler makes a short read visible: bytes the second query counts but does not write
        // would stay '?' and fail the caller's comparison. For an empty value the size is 0 and
        // out becomes empty.
        out.assign(size, '?');
        result = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(out.data()),
                                  &size);
        // The second query sets size again, so out ends with the length that came with the bytes.
        out.resize(size);
    }
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

// Stores the bytes exactly as given, with no terminator added: a caller that wants a closing NUL
// in a REG_SZ value puts it into bytes. The result is the first error met, from making the key or
// from setting the value, so tests can check for a refused store through this one call.
LONG WriteValue(HKEY root, const char* path, const char* name, const std::string& bytes,
                DWORD type = REG_SZ) {
    HKEY key;
    // The class parameter is a pointer to non-const char in the Windows signature, hence the cast
    // of the literal.
    LONG result = RegCreateKeyExA(root, path, 0, const_cast<char*>("REG_SZ"),
                                  REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr);
    // No key was opened on this path, so there is nothing to close.
    if (result != ERROR_SUCCESS) return result;
    result = RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                            static_cast<DWORD>(bytes.size()));
    RegCloseKey(key);
    return result;
}

TEST_F(Registry, StoresValuesOfAnyTypeAndSizeAndReadsThemSizeFirst) {
    // The appended NUL is part of the value and is counted in its size, so the comparison below
    // also proves that the terminator survives storing.
    const std::string text = std::string("C:\\Program Files\\Tool") + '\0';
    ASSERT_EQ(ERROR_SUCCESS,
              WriteValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tool\\Uninstall", "DisplayName", text));
    // The length 9 is given because the string constructor would otherwise stop at the NUL after
    // the first letter. The line ends, the percent sequence and the byte 0xff would be changed by
    // a store that wrote data as plain text.
    const std::string binary("a\0b\r\n%25\xff", 9);
    // The name holds a line end, a space and a percent sign, all of which a store made of text
    // lines has to encode to read the name back whole.
    ASSERT_EQ(ERROR_SUCCESS,
              WriteValue(HKEY_CURRENT_USER, "SOFTWARE\\Tool", "odd\nname %", binary, REG_BINARY));
    const std::string large(10001, 'x');
    ASSERT_EQ(ERROR_SUCCESS, WriteValue(HKEY_CURRENT_USER, "SOFTWARE\\Tool", "large", large));
    ASSERT_EQ(ERROR_SUCCESS, WriteValue(HKEY_CURRENT_USER, "SOFTWARE\\Tool", "empty", ""));

    std::string got;
    DWORD type = 0;
    // Path and name are spelled in another case than when written, so this read passes only if
    // both are matched without regard to case.
    EXPECT_TRUE(
        ReadValue(HKEY_LOCAL_MACHINE, "software\\TOOL\\uninstall", "displayname", got, &type));
    EXPECT_EQ(text, got);
    EXPECT_EQ(REG_SZ, type);
    EXPECT_TRUE(ReadValue(HKEY_CURRENT_USER, "SOFTWARE\\Tool", "odd\nname %", got, &type));
    EXPECT_EQ(binary, got);
    EXPECT_EQ(REG_BINARY, type);
    EXPECT_TRUE(ReadValue(HKEY_CURRENT_USER, "SOFTWARE\\Tool", "large", got));
    EXPECT_EQ(large, got);
    // An empty value exists and reads as size 0, unlike the missing name below, which fails. Since
    // got still holds the 10001 bytes of the previous read, the comparison also shows that it was
    // replaced.
    EXPECT_TRUE(ReadValue(HKEY_CURRENT_USER, "SOFTWARE\\Tool", "empty", got));
    EXPECT_EQ("", got);
    EXPECT_FALSE(ReadValue(HKEY_CURRENT_USER, "SOFTWARE\\Tool", "missing", got));
    EXPECT_FALSE(ReadValue(HKEY_CURRENT_USER, "SOFTWARE\\NoSuchKey", "large", got));

    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Tool", 0, KEY_READ, &key));
    // With room for 4 of the 10001 bytes the query must fail and still put the full size into
    // size, which is what lets a caller allocate and ask again.
    char small[4];
    DWORD size = sizeof small;
    EXPECT_EQ(ERROR_MORE_DATA, RegQueryValueExA(key, "large", nullptr, nullptr,
                                                reinterpret_cast<BYTE*>(small), &size));
    EXPECT_EQ(10001u, size);
    // The key was opened with KEY_READ, so the access asked for at opening decides here, even
    // though the same user may write the key through another handle.
    EXPECT_EQ(ERROR_ACCESS_DENIED,
              RegSetValueExA(key, "x", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1));
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
    // A second close of the same handle must be reported as an invalid handle instead of being
    // accepted.
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(key));
}

TEST_F(Registry, ShellFoldersAreSeededFromTheDesktopFoldersAndNotWrittenUntilSet) {
    // std::getenv gives null for an unset variable, and a std::string cannot be built from null,
    // so this test needs these three variables to be set by its environment.
    const std::string data = std::getenv("XDG_DATA_HOME");
    const std::string config = std::getenv("XDG_CONFIG_HOME");
    const std::string home = std::getenv("HOME");
    // The desktop's own list of user folders is put in place before the first read. Its $HOME has
    // to be expanded: with a home of /home/u the value Personal reads as /home/u/Dokumente.
    qm::win::test::WriteText(config + "/user-dirs.dirs",
                             "# made by the desktop\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    struct Case {
        HKEY root;
        const char* path;
        const char* name;
        std::string value;
    };
    const Case cases[] = {
        {HKEY_CURRENT_USER, shell_folders, "AppData", data},
        {HKEY_CURRENT_USER, shell_folders, "Personal", home + "/Dokumente"},
        {HKEY_CURRENT_USER, shell_folders, "Programs", data + "/applications"},
        {HKEY_CURRENT_USER, shell_folders, "Startup", config + "/autostart"},
        {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir",
         home + "/.local/opt"},
    };
    for (const Case& c : cases) {
        std::string got;
        EXPECT_TRUE(ReadValue(c.root, c.path, c.name, got)) << c.name;
        // Seeded values carry a closing NUL like stored strings, so the expected text gets one
        // too.
        EXPECT_EQ(c.value + '\0', got) << c.name;
    }
    std::string got;
    // A name of the same key that has no seed is simply missing; the key does not answer for
    // whatever name is asked.
    EXPECT_FALSE(ReadValue(HKEY_CURRENT_USER, shell_folders, "Favorites", got));

    // A written value takes the place of the seeded one in later reads.
    ASSERT_EQ(ERROR_SUCCESS, WriteValue(HKEY_CURRENT_USER, shell_folders, "Personal",
                                        std::string("/srv/docs") + '\0'));
    EXPECT_TRUE(ReadValue(HKEY_CURRENT_USER, shell_folders, "Personal", got));
    EXPECT_EQ(std::string("/srv/docs") + '\0', got);
    // The write above made the file. It must hold the value that was set and none of its seeded
    // neighbour AppData, so that setting one value does not freeze the others.
    const std::string file = ReadText(qm::win::RegistryFilePath());
    EXPECT_NE(std::string::npos, file.find("Personal"));
    EXPECT_EQ(std::string::npos, file.find("AppData")) << "seeded values stay out of the file";
}

// Both threads change the same key of one file. A writer that read the store, lost the race and
// wrote its old copy back would drop values of the other thread.
TEST_F(Registry, ChangesFromManyWritersAreAllKept) {
    // Write results are not checked inside the threads; a failed or lost write shows up in the
    // reads below.
    auto writer = [](int first) {
        for (int i = first; i < first + 20; ++i)
            WriteValue(HKEY_CURRENT_USER, "SOFTWARE\\Parallel", ("v" + std::to_string(i)).c_str(),
                       std::to_string(i));
    };
    // The ranges do not overlap: v0 to v19 and v100 to v119, 40 values together.
    std::thread one(writer, 0), two(writer, 100);
    one.join();
    two.join();
    // The first and last value of either range stand for the rest. They are asked for with a
    // capital V although they were written with a small one.
    for (int i : {0, 19, 100, 119}) {
        std::string got;
        EXPECT_TRUE(ReadValue(HKEY_CURRENT_USER, "SOFTWARE\\Parallel",
                              ("V" + std::to_string(i)).c_str(), got));
        EXPECT_EQ(std::to_string(i), got);
    }
    // No temporary file is left beside the store.
    const std::string folder =
        qm::win::RegistryFilePath().substr(0, qm::win::RegistryFilePath().rfind('/'));
    for (auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename();
        EXPECT_TRUE(name == "registry" || name == "registry.lock") << name;
    }
}

TEST_F(Registry, DeletesLeafKeysAndValuesOnly) {
    ASSERT_EQ(ERROR_SUCCESS, WriteValue(HKEY_CURRENT_USER, "SOFTWARE\\Del\\Inner", "v", "1"));
    // This name begins with the text of the key to be deleted but is no child of it. Code that
    // compared bare prefixes without the separating backslash would count it as a subkey or delete
    // it as well.
    ASSERT_EQ(ERROR_SUCCESS, WriteValue(HKEY_CURRENT_USER, "SOFTWARE\\Del Sibling", "v", "1"));
    // SOFTWARE\Del was made on the way to Inner and still has it as a subkey, so it cannot be
    // deleted yet.
    EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKeyA(HKEY_CURRENT_USER, "SOFTWARE\\Del"));
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS,
              RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Del\\Inner", 0, KEY_ALL_ACCESS, &key));
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueA(key, "V"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteValueA(key, "v"));
    // The key is deleted while a handle to it is open. That handle must then report
    // ERROR_KEY_DELETED, not a missing value, and it still has to be closed.
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyA(HKEY_CURRENT_USER, "SOFTWARE\\Del\\Inner"));
    DWORD size = 0;
    EXPECT_EQ(ERROR_KEY_DELETED, RegQueryValueExA(key, "v", nullptr, nullptr, nullptr, &size));
    RegCloseKey(key);
    // With Inner gone the key is a leaf, and the same call that was refused above succeeds; a
    // repeat finds nothing.
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyA(HKEY_CURRENT_USER, "SOFTWARE\\Del"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteKeyA(HKEY_CURRENT_USER, "SOFTWARE\\Del"));
    std::string got;
    EXPECT_TRUE(ReadValue(HKEY_CURRENT_USER, "SOFTWARE\\Del Sibling", "v", got));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND,
              RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Del", 0, KEY_READ, &key));
    DWORD disposition = 0;
    // Creating works with read access alone, and the disposition tells a key made now from one
    // that was there already, as the second call shows.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Del", 0, nullptr, 0,
                                             KEY_READ, nullptr, &key, &disposition));
    EXPECT_EQ(REG_CREATED_NEW_KEY, disposition);
    RegCloseKey(key);
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Del", 0, nullptr, 0,
                                             KEY_READ, nullptr, &key, &disposition));
    EXPECT_EQ(REG_OPENED_EXISTING_KEY, disposition);
    RegCloseKey(key);
}

TEST_F(Registry, MakesItsFolderWhenTheConfigurationFolderIsMissing) {
    // Several levels of this path are missing, not just the last, so making the store's own folder
    // means making its parents too. The moved variable must take effect at the next call, without
    // a restart of the process.
    const std::string config = std::string(std::getenv("HOME")) + "/new/config/home";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    EXPECT_EQ(ERROR_SUCCESS, WriteValue(HKEY_CURRENT_USER, "SOFTWARE\\Fresh", "v", "1"));
    EXPECT_TRUE(std::filesystem::exists(config + "/quillmate/registry"));
}

TEST_F(Registry, ADamagedStoreIsReadButNeverRewritten) {
    ASSERT_EQ(ERROR_SUCCESS, WriteValue(HKEY_CURRENT_USER, "SOFTWARE\\Kept", "v", "1"));
    const std::string path = qm::win::RegistryFilePath();
    // The added line follows the closing line and has no valid hex data, while the part before it
    // stays as the program wrote it.
    const std::string damaged = ReadText(path) + "value 1 zz broken\n";
    WriteText(path, damaged);
    std::string got;
    EXPECT_TRUE(ReadValue(HKEY_CURRENT_USER, "SOFTWARE\\Kept", "v", got));
    EXPECT_EQ("1", got);
    // Rewriting the file would lose whatever could not be understood, so the write is refused with
    // ERROR_BADDB and the bytes must stay the same.
    EXPECT_EQ(ERROR_BADDB, WriteValue(HKEY_CURRENT_USER, "SOFTWARE\\Kept", "w", "2"));
    EXPECT_EQ(damaged, ReadText(path));
}

} // namespace

namespace {

// A throwaway user for the other-user cases: made with useradd (CI runs as root) and removed
// at the end; -1 where none can be made.
class OtherUser {
  public:
    // Each early return leaves uid_ at -1, which tells the test to skip. The process number in the
    // name keeps test processes that run at the same time from asking for the same account.
    OtherUser() {
        if (geteuid() != 0) return;
        name_ = "qmtest" + std::to_string(getpid());
        const std::string command =
            "useradd -r -M -N -s /usr/sbin/nologin " + name_ + " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) return;
        // The entry belongs to the C library and may be overwritten by a later lookup, so the
        // number is copied out at once.
        if (passwd* entry = getpwnam(name_.c_str())) uid_ = static_cast<int>(entry->pw_uid);
    }
    ~OtherUser() {
        // An account is removed only if its number was found, so nothing is run where none was
        // made.
        if (uid_ >= 0) std::system(("userdel " + name_ + " >/dev/null 2>&1").c_str());
    }
    int uid() const { return uid_; }

  private:
    std::string name_;
    int uid_ = -1;
};

// A configuration home of its own for each planted case.
std::string FreshConfigHome(const std::string& name) {
    const std::string config = std::string(std::getenv("HOME")) + "/planted/" + name;
    // Clears what an earlier run left. remove_all removes a symbolic link itself and not what it
    // points to, so planted links do no harm here.
    std::filesystem::remove_all(config);
    std::filesystem::create_directories(config);
    // From here RegistryFilePath points below the new home until TearDown restores the old one.
    // The quillmate folder is not made here, so that a test can plant its own version of it.
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    return config;
}

TEST_F(RegistryFolder, ALinkedFolderIsRefusedAndNotWrittenThrough) {
    const std::string config = FreshConfigHome("link");
    std::filesystem::create_directories(config + "/elsewhere");
    std::filesystem::create_directory_symlink(config + "/elsewhere", config + "/quillmate");
    EXPECT_EQ(ERROR_ACCESS_DENIED, WriteValue(HKEY_CURRENT_USER, "SOFTWARE\\Planted", "v", "1"));
    // Empty means that not even the lock file was created through the link before the refusal.
    EXPECT_TRUE(std::filesystem::is_empty(config + "/elsewhere"));
    EXPECT_NE(std::string::npos, qm::win::RegistryRefusal().find("is a link"))
        << qm::win::RegistryRefusal();
    // Reads still see the values that come from the desktop's folders.
    std::string got;
    EXPECT_TRUE(ReadValue(HKEY_CURRENT_USER, shell_folders, "AppData", got));
}

TEST_F(RegistryFolder, AFolderOfOursOpenToOthersIsTightenedAndUsed) {
    const std::string config = FreshConfigHome("loose");
    std::filesystem::create_directories(config + "/quillmate");
    // This opens the folder to reading and writing by everybody, the state that the next write has
    // to narrow.
    std::filesystem::permissions(config + "/quillmate", std::filesystem::perms::all);
    EXPECT_EQ(ERROR_SUCCESS, WriteValue(HKEY_CURRENT_USER, "SOFTWARE\\Loose", "v", "1"));
    // For the folder only the write permissions of group and others are checked, whereas the store
    // file must have exactly 0600.
    const auto perms = std::filesystem::status(config + "/quillmate").permissions();
    EXPECT_EQ(std::filesystem::perms::none,
              perms & (std::filesystem::perms::group_write | std::filesystem::perms::others_write));
    EXPECT_EQ(std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
              std::filesystem::status(qm::win::RegistryFilePath()).permissions());
}

TEST_F(RegistryFolder, ALinkPlantedAsTheLockOrTheStoreIsNotFollowed) {
    for (const char* planted : {"registry.lock", "registry"}) {
        SCOPED_TRACE(planted);
        const std::string config = FreshConfigHome(std::string("lock-") + planted);
        std::filesystem::create_directories(config + "/quillmate");
        // The folder itself is made acceptable, so the refusal can only come from the planted link
        // inside it.
        std::filesystem::permissions(config + "/quillmate", std::filesystem::perms::owner_all);
        // The target does not exist. Opening such a link with permission to create would make the
        // file at the far end, which is what the check for chosen detects.
        const std::string chosen = config + "/chosen-by-another";
        std::filesystem::create_symlink(chosen, config + "/quillmate/" + planted);
        EXPECT_EQ(ERROR_ACCESS_DENIED, WriteValue(HKEY_CURRENT_USER, "SOFTWARE\\Lock", "v", "1"));
        EXPECT_FALSE(std::filesystem::exists(chosen)) << "a file was created through the link";
        EXPECT_NE(std::string::npos, qm::win::RegistryRefusal().find("link"));
    }
}

TEST_F(RegistryFolder, AFolderOrStoreOfAnotherUserIsRefused) {
    // The account lives until the end of the test because both cases below give files to it.
    OtherUser other;
    if (other.uid() < 0) GTEST_SKIP() << "no second user can be made here (needs root): skipped";
    {
        const std::string config = FreshConfigHome("theirs");
        std::filesystem::create_directories(config + "/quillmate");
        // Changing the owner needs root, which is given here since the account could be made. Its
        // number serves as the group number as well.
        ASSERT_EQ(0, chown((config + "/quillmate").c_str(), other.uid(), other.uid()));
        EXPECT_EQ(ERROR_ACCESS_DENIED, WriteValue(HKEY_CURRENT_USER, "SOFTWARE\\X", "v", "1"));
        EXPECT_NE(std::string::npos, qm::win::RegistryRefusal().find("another user"));
        EXPECT_FALSE(std::filesystem::exists(config + "/quillmate/registry"));
    }
    {
        // The folder was open to all and someone put his own store there: never read.
        const std::string config = FreshConfigHome("their-store");
        std::filesystem::create_directories(config + "/quillmate");
        std::filesystem::permissions(config + "/quillmate", std::filesystem::perms::all);
        const std::string store = config + "/quillmate/registry";
        // The text follows the store's line format, from header to closing line, so that the
        // owner, and not damage, is the ground for refusing it.
        WriteText(store, "quillmate-registry 1\nkey HKEY_CURRENT_USER\\SOFTWARE\\X\n"
                         "value 1 7468656972730000 v\nend\n");
        ASSERT_EQ(0, chown(store.c_str(), other.uid(), other.uid()));
        std::string got;
        EXPECT_FALSE(ReadValue(HKEY_CURRENT_USER, "SOFTWARE\\X", "v", got)) << got;
        EXPECT_NE(std::string::npos, qm::win::RegistryRefusal().find("not a file of this user"));
    }
}

TEST_F(RegistryStore, EveryDamagedStoreIsRefusedAndLeftByteForByte) {
    FreshConfigHome("damage");
    // This gives a sound store whose last value line ends in the hex of the byte '1', which is 31,
    // followed by a space and Name. The cases below cut and patch that line.
    ASSERT_EQ(ERROR_SUCCESS, WriteValue(HKEY_CURRENT_USER, "SOFTWARE\\Kept", "Name", "1"));
    const std::string path = qm::win::RegistryFilePath();
    const std::string whole = ReadText(path);
    ASSERT_EQ("\nend\n", whole.substr(whole.size() - 5));
    // This is the position of the space before Name. Counting from it, +3 keeps a space and
    // \"Na\", +6 keeps the line with its line end, and -2 is where the two hex digits start.
    const std::size_t last_name = whole.rfind(" Name\n");
    ASSERT_NE(std::string::npos, last_name);
    struct Case {
        const char* what;
        std::string text;
    };
    // Made by count, because appending the literal \"\\0\" would append an empty string.
    const std::string nul(1, '\0');
    // The header's first 20 characters end in the version digit, so substr(20) goes on with its
    // line end. The two NUL cases replace the 'a' of Name, once by the raw byte and once by its
    // encoded form. The unknown line is put in front of the closing line by dropping the last 4
    // characters. An empty file counts as damaged, unlike a missing one, which the first write
    // simply creates.
    const Case cases[] = {
        {"empty", ""},
        {"cut inside the header", whole.substr(0, 10)},
        {"header only", "quillmate-registry 1\n"},
        {"wrong header", "quillmate-registry 9" + whole.substr(20)},
        {"cut inside the last name", whole.substr(0, last_name + 3)},
        {"cut at a line end", whole.substr(0, last_name + 6)},
        {"cut inside the closing line", whole.substr(0, whole.size() - 2)},
        {"no final line end", whole.substr(0, whole.size() - 1)},
        {"a line after the end", whole + "key HKEY_CURRENT_USER\\More\n"},
        {"a NUL byte in a name",
         whole.substr(0, last_name + 2) + nul + whole.substr(last_name + 3)},
        {"an encoded NUL in a name",
         whole.substr(0, last_name + 2) + "%00" + whole.substr(last_name + 3)},
        {"bad hex", whole.substr(0, last_name - 2) + "zz" + whole.substr(last_name)},
        {"an unknown line", whole.substr(0, whole.size() - 4) + "what 1\nend\n"},
        {"a value before any key",
         "quillmate-registry 1\nvalue 1 31 v\n" + whole.substr(whole.find('\n') + 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteText(path, c.text);
        // The attempted value has a new name, so a store that accepted the write would be changed
        // and the byte comparison would fail.
        LONG result = WriteValue(HKEY_CURRENT_USER, "SOFTWARE\\Kept", "Other", "2");
        EXPECT_EQ(ERROR_BADDB, result);
        EXPECT_EQ(c.text, ReadText(path)) << "the damaged store was changed";
    }
    // With the sound text back in place the same write succeeds: the refusal depends on what the
    // file holds now and is not remembered from the cases before.
    WriteText(path, whole);
    EXPECT_EQ(ERROR_SUCCESS, WriteValue(HKEY_CURRENT_USER, "SOFTWARE\\Kept", "Other", "2"));
}

} // namespace

namespace {

// A small file system of its own under the test's home, full after a few kilobytes; unmounted
// at the end. Needs the right to mount (CI runs as root).
class SmallDisk {
  public:
    // The folder is made first because mount needs an existing mount point. Its path is quoted in
    // the commands since the case names used for it contain spaces, as in \"full disk\".
    explicit SmallDisk(const std::string& folder) : folder_(folder) {
        std::filesystem::create_directories(folder_);
        const std::string command =
            "mount -t tmpfs -o size=64k,mode=0700 quillmate-test \"" + folder_ + "\" 2>/dev/null";
        mounted_ = std::system(command.c_str()) == 0;
    }
    // Unmounts only what was mounted here; after a failed mount the folder is an ordinary one.
    ~SmallDisk() {
        if (mounted_) std::system(("umount \"" + folder_ + "\"").c_str());
    }
    bool mounted() const { return mounted_; }
    // Writes a filler file until the file system is full.
    void Fill() const {
        FILE* filler = std::fopen((folder_ + "/filler").c_str(), "wb");
        if (!filler) return;
        const std::string block(4096, 'f');
        // Flushing after each block sends it to the file system at once, so a full disk stops the
        // loop through a short write or a failed flush. With 64k of room that is after at most 16
        // blocks of 4096 bytes.
        while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() &&
               std::fflush(filler) == 0) {
        }
        std::fclose(filler);
    }

  private:
    std::string folder_;
    bool mounted_ = false;
};

// Every way a key cannot be made hands back no handle: the caller's variable is cleared, so a
// caller that closes only what it was given leaks nothing.
TEST_F(RegistryFolder, AKeyThatCannotBeMadeGivesNoHandle) {
    struct Case {
        const char* what;
        LONG expected;
    };
    const Case cases[] = {
        {"linked folder", ERROR_ACCESS_DENIED},
        {"damaged store", ERROR_BADDB},
        {"full disk", ERROR_REGISTRY_IO_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string config = FreshConfigHome(std::string("nohandle-") + c.what);
        // Declared inside the loop, so the disk is unmounted at the end of its round, also when
        // the round is left by continue or by a failed ASSERT.
        std::unique_ptr<SmallDisk> disk;
        // The expected error also selects how the store is spoiled, so a new case with another
        // code would end up in the full-disk branch.
        if (c.expected == ERROR_ACCESS_DENIED) {
            std::filesystem::create_directories(config + "/elsewhere");
            std::filesystem::create_directory_symlink(config + "/elsewhere", config + "/quillmate");
        } else if (c.expected == ERROR_BADDB) {
            ASSERT_EQ(ERROR_SUCCESS, WriteValue(HKEY_CURRENT_USER, "SOFTWARE\\Kept", "v", "1"));
            WriteText(qm::win::RegistryFilePath(),
                      ReadText(qm::win::RegistryFilePath()) + "value 1 zz broken\n");
        } else {
            // The file system is mounted over the new configuration home itself, so the store's
            // folder, its lock and the filler share the same 64k.
            disk = std::make_unique<SmallDisk>(config);
            if (!disk->mounted()) {
                std::printf("no small file system could be mounted (needs root): case skipped\n");
                // Skips just this case, so the results of the cases before it still count.
                continue;
            }
            // The folder and its lock exist; the store itself finds no room.
            ASSERT_EQ(ERROR_SUCCESS, WriteValue(HKEY_CURRENT_USER, "SOFTWARE\\Small", "v", "1"));
            // Filled only after a first write has succeeded, otherwise the failure could come from
            // making the folder or the lock.
            disk->Fill();
        }
        // The handle starts as a value that is not null, so finding null afterwards proves that
        // the failed call cleared it.
        HKEY key = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x5a5a));
        DWORD disposition = 0;
        EXPECT_EQ(c.expected,
                  RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\New\\Below", 0, nullptr,
                                  REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, &disposition));
        EXPECT_EQ(nullptr, key);
        EXPECT_EQ(0u, disposition) << "nothing was opened or made";
        HKEY read = nullptr;
        // Nothing of the failed creation may remain: neither New nor Below was there before, and
        // opening the path must still fail, which also means there is no handle to close.
        EXPECT_NE(ERROR_SUCCESS,
                  RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\New\\Below", 0, KEY_READ, &read));
    }
}

} // namespace
