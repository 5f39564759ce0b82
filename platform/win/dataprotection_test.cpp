// Tests of data protection: the calls themselves with the key file (no session bus), and the
// two key holders with real processes: gnome-keyring-daemon unlocked on a private bus of
// dbus-run-session, a keyring that stops answering, and processes with no bus at all. Every
// process gets a home of its own in a temporary folder.
#include "platform/rtl/testbindir_testing.h"
#include "platform/win/dataprotection.h"
#include "platform/win/registry.h"
#include "platform/win/winsystem_testing.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

using qm::win::test::ReadText;
using qm::win::test::WriteText;

namespace {

namespace fs = std::filesystem;

// The codes as decimal text, to compare with the "error <code>" answers of the helpers below and
// of the peer processes. In these tests bad_data means that the seal did not open, bad_key that
// the key named in the text is not the one held, no_service that the keyring could not be reached,
// and denied that the key file was refused or the keyring stayed locked.
const std::string bad_data = std::to_string(NTE_BAD_DATA);
const std::string bad_key = std::to_string(NTE_BAD_KEY_STATE);
const std::string no_service = std::to_string(ERROR_SERVICE_NOT_ACTIVE);
const std::string denied = std::to_string(ERROR_ACCESS_DENIED);

// The loop variable is unsigned so that bytes from 0x80 up give an index of 8 to 15 and not a
// negative one: 0xe9 becomes "e9". Peer sends its data in this form, so a space, line break or
// zero byte in the data cannot break the one-line commands.
std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// mkdtemp writes the final name over the X's in pattern's own buffer, which is why the same string
// is returned. The folder it makes is open to this user alone (mode 0700). The caller has to
// remove it.
std::string MakeTemporaryFolder() {
    std::string pattern = (fs::temp_directory_path() / "qmprotect.XXXXXX").string();
    EXPECT_NE(mkdtemp(pattern.data()), nullptr);
    return pattern;
}

// Every regular file below folder whose bytes hold needle.
std::vector<std::string> FilesHolding(const std::string& folder, const std::string& needle) {
    std::vector<std::string> found;
    std::error_code error;
    // The error_code forms do not throw: a folder that cannot be opened gives the end iterator at
    // once, and so an empty list.
    for (auto it = fs::recursive_directory_iterator(folder, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (error) break;
        // is_regular_file follows links, so the second test is what keeps a link from being listed
        // beside the file it leads to.
        if (it->is_regular_file(error) && !it->is_symlink(error) &&
            ReadText(it->path().string()).find(needle) != std::string::npos)
            found.push_back(it->path().string());
    }
    return found;
}

// ---- The calls in this process, with the key file --------------------------------------

// Each test has its own configuration home and a session bus address that leads nowhere, so
// that only the key file can hold the key; the process's own values come back afterwards.
class DataProtection : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : {"XDG_CONFIG_HOME", "DBUS_SESSION_BUS_ADDRESS"}) {
            // The value is copied into a string before SetUp changes the environment, as the
            // pointer from getenv need not outlive a setenv. The flag keeps a variable that was
            // not set apart from one that was set to an empty text.
            const char* value = std::getenv(name);
            saved_.push_back({name, value ? value : "", value != nullptr});
        }
        folder_ = MakeTemporaryFolder();
        setenv("XDG_CONFIG_HOME", (folder_ + "/config").c_str(), 1);
        // Nothing makes the socket no-bus in the new folder, so a connection to it fails at once
        // and no keyring of the person running the tests is touched.
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + folder_ + "/no-bus").c_str(), 1);
    }
    void TearDown() override {
        // The environment belongs to the whole process and would leak into later tests. A variable
        // that was not set before is removed, since an empty value is not the same as none.
        for (const Saved& saved : saved_) {
            if (saved.set)
                setenv(saved.name, saved.value.c_str(), 1);
            else
                unsetenv(saved.name);
        }
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    // The key file lies beside the registry file, so its folder is taken from the registry code
    // and not spelled out a second time.
    static std::string KeyFile() {
        return fs::path(qm::win::RegistryFilePath()).parent_path().string() + "/dataprotection.key";
    }
    // The protected text of data, or "error <code>".
    static std::string Protect(const std::string& data, const std::string& entropy = "",
                               LPCWSTR description = nullptr) {
        // DATA_BLOB has only a pointer to writable bytes, hence the casts, though the input is
        // only read. Empty data gives a length of 0 with a pointer that is not null, which is
        // valid input; a length with a null pointer is the refused case tested further down.
        DATA_BLOB in{static_cast<DWORD>(data.size()),
                     reinterpret_cast<BYTE*>(const_cast<char*>(data.data()))};
        // An empty entropy is passed as a null pointer, so the default argument means a call
        // without entropy and not one with an entropy of no bytes.
        DATA_BLOB extra{static_cast<DWORD>(entropy.size()),
                        reinterpret_cast<BYTE*>(const_cast<char*>(entropy.data()))};
        DATA_BLOB out{0, nullptr};
        if (!CryptProtectData(&in, description, entropy.empty() ? nullptr : &extra, nullptr,
                              nullptr, 0, &out))
            return "error " + std::to_string(GetLastError());
        // The text is copied by its length and then the buffer is released with LocalFree, as the
        // caller owns what the call hands out.
        std::string text(reinterpret_cast<char*>(out.pbData), out.cbData);
        LocalFree(out.pbData);
        return text;
    }
    // "ok " and the data, or "error <code>"; description gets the description.
    static std::string Unprotect(const std::string& text, const std::string& entropy = "",
                                 std::u16string* description = nullptr) {
        DATA_BLOB in{static_cast<DWORD>(text.size()),
                     reinterpret_cast<BYTE*>(const_cast<char*>(text.data()))};
        DATA_BLOB extra{static_cast<DWORD>(entropy.size()),
                        reinterpret_cast<BYTE*>(const_cast<char*>(entropy.data()))};
        // The odd length 7 is a marker: a call that fails must leave both fields alone, and a
        // start value of 0 would not show a length that was reset. Through this helper each
        // failing case in the tests below checks that as well.
        DATA_BLOB out{7, nullptr};
        LPWSTR words = nullptr;
        if (!CryptUnprotectData(&in, description ? &words : nullptr,
                                entropy.empty() ? nullptr : &extra, nullptr, nullptr, 0, &out)) {
            EXPECT_EQ(out.cbData, 7u) << "a failure leaves the output as it was";
            EXPECT_EQ(out.pbData, nullptr);
            return "error " + std::to_string(GetLastError());
        }
        // This reads one byte past the counted data, which is valid only because the call adds a
        // zero there that cbData leaves out: for "ab" cbData is 2 and pbData[2] is 0. Empty data
        // must therefore still come back with a real buffer.
        EXPECT_EQ(out.pbData[out.cbData], 0) << "the data is followed by a zero byte";
        std::string data(reinterpret_cast<char*>(out.pbData), out.cbData);
        LocalFree(out.pbData);
        if (description) {
            *description = words;
            LocalFree(words);
        }
        return "ok " + data;
    }

    // The name is a bare pointer, which is enough because the names saved are string literals.
    struct Saved {
        const char* name;
        std::string value;
        bool set;
    };
    std::vector<Saved> saved_;
    std::string folder_;
};

TEST_F(DataProtection, DataOfEveryKindComesBackFromATextThatFitsOneValue) {
    std::string every_byte;
    for (int i = 0; i < 256; ++i)
        every_byte += static_cast<char>(i);
    // The length 13 takes the twelve characters of the literal and its closing zero, so that row
    // has a zero byte both inside and at its end. The last row is all 256 byte values twice, 512
    // bytes.
    const std::string table[] = {
        "",
        "p",
        "correct horse battery staple",
        std::string("a\0b:c|d\\e\r\nf", 13),
        every_byte + every_byte,
    };
    for (const std::string& data : table) {
        SCOPED_TRACE(Hex(data));
        const std::string text = Protect(data);
        ASSERT_EQ(text.rfind("qmdp1$kf$", 0), 0u) << text;
        EXPECT_TRUE(qm::win::IsProtectedText(text));
        EXPECT_EQ(qm::win::ProtectedTextHolder(text), "kf");
        EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                         "0123456789$+/="),
                  std::string::npos)
            << "no line break, colon, bar or backslash: " << text;
        // Very short data can turn up in the text by chance: "p" is itself a Base64 character, and
        // the empty string is found in any text. Only data of four bytes or more is looked for.
        if (data.size() >= 4) {
            EXPECT_EQ(text.find(data), std::string::npos);
        }
        EXPECT_EQ(Unprotect(text), "ok " + data);
        EXPECT_NE(Protect(data), text) << "every text has its own nonce";
    }
    EXPECT_FALSE(qm::win::IsProtectedText("hunter2")) << "a plain password is told apart";
    EXPECT_EQ(qm::win::ProtectedTextHolder("hunter2"), "");
}

TEST_F(DataProtection, TheKeyFileIsThisUsersAloneAndKeepsOneKey) {
    const std::string first = Protect("secret one");
    const std::string second = Protect("secret two");
    // The header "qmdp1$kf$" is nine characters long and the id of the key takes the next sixteen,
    // here and in the other tests that cut texts at these places.
    const std::string id = first.substr(9, 16);
    EXPECT_EQ(second.substr(9, 16), id) << "both texts are under the one key";

    // lstat and not stat, so that a link in place of the file would show as a link. The mask 07777
    // below also compares the set-id and sticky bits, which a mask of 0777 would let pass.
    struct stat status;
    ASSERT_EQ(lstat(KeyFile().c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_EQ(status.st_uid, geteuid());
    const std::string content = ReadText(KeyFile());
    EXPECT_EQ(content.rfind("quillmate-data-protection-key 1\n" + id + " ", 0), 0u) << content;
    // The whole layout, 114 bytes: the first line with its line break (32), the id (16), a space,
    // 64 characters of key and a closing line break. The tests that alter the file count on these
    // places.
    EXPECT_EQ(content.size(), 32u + 16u + 1u + 64u + 1u);
    EXPECT_TRUE(FilesHolding(folder_, "secret one").empty());
    EXPECT_EQ(qm::win::DataProtectionRefusal(), "");
}

TEST_F(DataProtection, DescriptionAndEntropyAreSealedWithTheData) {
    // The two last characters lie outside ASCII, so a description that was narrowed to bytes on
    // its way would not compare equal.
    const std::u16string description = u"Mail password \u00e9\u20ac";
    const std::string text = Protect("the password", "pepper", description.c_str());
    std::u16string got;
    EXPECT_EQ(Unprotect(text, "pepper", &got), "ok the password");
    EXPECT_EQ(got, description);
    EXPECT_EQ(Unprotect(text), "error " + bad_data) << "the entropy is needed";
    // A wrong entropy gives the same code as none at all: the answer does not tell the two apart.
    EXPECT_EQ(Unprotect(text, "salt"), "error " + bad_data);
    EXPECT_EQ(Unprotect(text + std::string(1, '\0'), "pepper"), "ok the password")
        << "a text given with its terminating zero";
    EXPECT_EQ(text.find("Mail"), std::string::npos);
}

TEST_F(DataProtection, WrongArgumentsAndTheMachineKeyAreRefused) {
    std::string data = "x";
    DATA_BLOB in{1, reinterpret_cast<BYTE*>(data.data())};
    DATA_BLOB out{0, nullptr};
    // A length without bytes. It must be refused before anything is read through the pointer.
    DATA_BLOB hollow{3, nullptr};
    struct Row {
        const char* what;
        // The calls are stored and run later in the loop. They hold the blobs above by reference,
        // so those have to live as long as the table, and the rows share one output, which must
        // stay null from the first row to the last.
        std::function<BOOL()> call;
        DWORD error;
    };
    const Row table[] = {
        {"protect, no input",
         [&] { return CryptProtectData(nullptr, nullptr, nullptr, nullptr, nullptr, 0, &out); },
         ERROR_INVALID_PARAMETER},
        {"protect, no output",
         [&] { return CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, 0, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"protect, bytes without a pointer",
         [&] { return CryptProtectData(&hollow, nullptr, nullptr, nullptr, nullptr, 0, &out); },
         ERROR_INVALID_PARAMETER},
        {"protect, machine key",
         [&] {
             return CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr,
                                     CRYPTPROTECT_LOCAL_MACHINE, &out);
         },
         ERROR_NOT_SUPPORTED},
        {"unprotect, no input",
         [&] { return CryptUnprotectData(nullptr, nullptr, nullptr, nullptr, nullptr, 0, &out); },
         ERROR_INVALID_PARAMETER},
        {"unprotect, no output",
         [&] { return CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, 0, nullptr); },
         ERROR_INVALID_PARAMETER},
        {"unprotect, machine key",
         [&] {
             // The input "x" is no protected text either, yet the expected code is the one for the
             // flag: the flags are looked at before the text.
             return CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr,
                                       CRYPTPROTECT_LOCAL_MACHINE, &out);
         },
         ERROR_NOT_SUPPORTED},
    };
    for (const Row& row : table) {
        // Clears the code of the row before, which could otherwise pass for the answer of a call
        // that failed without setting one.
        SetLastError(0);
        EXPECT_FALSE(row.call()) << row.what;
        EXPECT_EQ(GetLastError(), row.error) << row.what;
        EXPECT_EQ(out.pbData, nullptr) << row.what;
    }
    EXPECT_FALSE(fs::exists(KeyFile())) << "no key is made for a refused call";
}

TEST_F(DataProtection, ADamagedTextFailsAndNeverGivesData) {
    const std::string good = Protect("a password long enough to fill the text");
    ASSERT_EQ(good.rfind("qmdp1$kf$", 0), 0u) << good;
    // The place of the first Base64 character: 9 for the header, 16 for the key id and 1 for the
    // separator after it, so 26.
    const std::size_t body = 9 + 16 + 1;
    // Puts another valid Base64 character in place of one: "A" becomes "B", anything else becomes
    // "A". The text keeps its length and alphabet, so it gets past the check of its form and has
    // to be caught by the seal.
    auto flipped = [&](std::size_t at) {
        std::string text = good;
        text[at] = text[at] == 'A' ? 'B' : 'A';
        return text;
    };
    std::string other_id = good;
    // Still a digit of the same alphabet, so the id is well formed but names a key that is not
    // held. That is why the row expects bad_key and not the code for a malformed text.
    other_id[9] = other_id[9] == '0' ? '1' : '0';
    std::string loose_padding = Protect("ab"); // 4 + 2 + ... bytes: the Base64 ends in "=="
    struct Row {
        const char* what;
        std::string text;
        std::string answer;
    };
    // The expected codes show two stages. A text whose form is wrong gives ERROR_INVALID_DATA; one
    // whose form is right goes on to the holder, the key and the seal, and gets the code of the
    // one that fails. Cutting four characters takes off a whole Base64 group and leaves a valid
    // form, while cutting one or adding one breaks the last group.
    const Row table[] = {
        {"a byte of the ciphertext changed", flipped(body + 30), "error " + bad_data},
        {"a byte of the nonce changed", flipped(body + 1), "error " + bad_data},
        {"the tag's last byte changed", flipped(good.size() - 3), "error " + bad_data},
        {"the text cut by a group", good.substr(0, good.size() - 4), "error " + bad_data},
        {"the key id changed", other_id, "error " + bad_key},
        {"the holder changed to the Secret Service", "qmdp1$ss$" + good.substr(9),
         "error " + no_service},
        {"another format", "qmdp2$" + good.substr(6),
         "error " + std::to_string(ERROR_INVALID_DATA)},
        {"an unknown holder", "qmdp1$xx$" + good.substr(9),
         "error " + std::to_string(ERROR_INVALID_DATA)},
        {"a line break inside", good.substr(0, 40) + "\n" + good.substr(40),
         "error " + std::to_string(ERROR_INVALID_DATA)},
        {"the text cut inside a group", good.substr(0, good.size() - 1),
         "error " + std::to_string(ERROR_INVALID_DATA)},
        {"a stray byte added", good + "A", "error " + std::to_string(ERROR_INVALID_DATA)},
        {"only the header", good.substr(0, body), "error " + std::to_string(ERROR_INVALID_DATA)},
        {"a plain password", "hunter2", "error " + std::to_string(ERROR_INVALID_DATA)},
        {"empty", "", "error " + std::to_string(ERROR_INVALID_DATA)},
    };
    for (const Row& row : table)
        EXPECT_EQ(Unprotect(row.text), row.answer) << row.what;
    // The untouched text still opens after all the failures, so none of them changed or replaced
    // the key.
    EXPECT_EQ(Unprotect(good), "ok a password long enough to fill the text");
    // A Base64 that spells the same bytes otherwise ("==" with stray low bits) is not taken.
    ASSERT_EQ(loose_padding.substr(loose_padding.size() - 2), "==") << loose_padding;
    // Before "==" the last character carries only two bits of data and four that must be zero, so
    // its value is 0, 16, 32 or 48. Setting the lowest bit turns "Q" (16) into "R" (17), and a
    // lenient decoder would read the same bytes from both. Refusing it leaves one spelling for
    // each text.
    std::string loose = loose_padding;
    char& last = loose[loose.size() - 3];
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    last = alphabet[alphabet.find(last) | 1];
    if (loose != loose_padding) {
        EXPECT_EQ(Unprotect(loose), "error " + std::to_string(ERROR_INVALID_DATA));
    }
}

TEST_F(DataProtection, ALostOrOtherKeyFailsAndIsNotReplacedByAGuess) {
    const std::string text = Protect("the password");
    // Kept to be put back at the end. Each exchange of the file below has to take effect at the
    // next call in this same process, so a key remembered in memory must not outlast the file it
    // came from.
    const std::string first_file = ReadText(KeyFile());

    // The same key id with other key bytes: the text does not open.
    std::string same_id = first_file;
    // The last character is the line break, so the one before it is the last digit of the key.
    // Another hex digit there keeps the file well formed, and the failure comes from the seal, not
    // from a refused file.
    same_id[same_id.size() - 2] = same_id[same_id.size() - 2] == 'a' ? 'b' : 'a';
    ASSERT_EQ(unlink(KeyFile().c_str()), 0);
    WriteText(KeyFile(), same_id);
    // The mode is set by hand because a key file with wider rights is refused with
    // ERROR_ACCESS_DENIED before its key is tried, which would hide the code this test is after.
    ASSERT_EQ(chmod(KeyFile().c_str(), 0600), 0);
    EXPECT_EQ(Unprotect(text), "error " + bad_data);

    // The same key under another id: the text with that id put in its header does not open,
    // as the header is sealed with the data.
    const std::string id = text.substr(9, 16);
    // The id read backwards has the same length and digits, so it is a well-formed id without
    // making one up. The assertion stops the test should the id read the same both ways.
    const std::string other_id = std::string(id.rbegin(), id.rend());
    ASSERT_NE(other_id, id);
    std::string renamed = first_file;
    renamed.replace(renamed.find(id), id.size(), other_id);
    ASSERT_EQ(unlink(KeyFile().c_str()), 0);
    WriteText(KeyFile(), renamed);
    ASSERT_EQ(chmod(KeyFile().c_str(), 0600), 0);
    std::string moved = text;
    // Now the id in the text and the id in the file agree and the key bytes are the right ones, so
    // the changed header is the only thing left that can make the opening fail.
    moved.replace(9, 16, other_id);
    EXPECT_EQ(Unprotect(moved), "error " + bad_data);

    // The key lost: opening makes no new key.
    ASSERT_EQ(unlink(KeyFile().c_str()), 0);
    EXPECT_EQ(Unprotect(text), "error " + bad_key);
    EXPECT_FALSE(fs::exists(KeyFile()));

    // A new key made by a later protect does not open the old text.
    const std::string later = Protect("the password");
    // A new key comes with a new id. That is what lets the old text fail with bad_key, as sealed
    // under another key, and not with bad_data, as damaged.
    EXPECT_NE(later.substr(9, 16), text.substr(9, 16));
    EXPECT_EQ(Unprotect(text), "error " + bad_key);
    EXPECT_EQ(Unprotect(later), "ok the password");

    // The first key back: the old text opens, the later one does not.
    ASSERT_EQ(unlink(KeyFile().c_str()), 0);
    WriteText(KeyFile(), first_file);
    ASSERT_EQ(chmod(KeyFile().c_str(), 0600), 0);
    EXPECT_EQ(Unprotect(text), "ok the password");
    EXPECT_EQ(Unprotect(later), "error " + bad_key);
}

TEST_F(DataProtection, AKeyFileThatIsNotThisUsersOwnIsRefusedAndLeftAsItIs) {
    const std::string key_file = KeyFile();
    struct Row {
        const char* what;
        std::function<bool()> spoil; // false: this row cannot be set up here
    };
    const std::string elsewhere = folder_ + "/elsewhere.key";
    // Each row starts from a good key file and spoils one thing about it. In the link row the
    // target is still this user's own valid key with the right mode, so the link alone is the
    // reason for the refusal. Without root the chown is not even tried and the row is skipped.
    const Row table[] = {
        {"group may read", [&] { return chmod(key_file.c_str(), 0640) == 0; }},
        {"others may read", [&] { return chmod(key_file.c_str(), 0604) == 0; }},
        {"group may write", [&] { return chmod(key_file.c_str(), 0620) == 0; }},
        {"a link to a key file",
         [&] {
             return rename(key_file.c_str(), elsewhere.c_str()) == 0 &&
                    symlink(elsewhere.c_str(), key_file.c_str()) == 0;
         }},
        {"another user's file",
         [&] { return geteuid() == 0 && chown(key_file.c_str(), 65534, 65534) == 0; }},
        {"a folder",
         [&] { return unlink(key_file.c_str()) == 0 && mkdir(key_file.c_str(), 0700) == 0; }},
        {"not a key file",
         [&] {
             WriteText(key_file, "quillmate-data-protection-key 1\nnonsense\n");
             return true;
         }},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.what);
        std::error_code ignored;
        // The row before may have left a folder or a link here. remove_all takes away a link but
        // not the file it leads to, so that file is removed separately; otherwise an old key would
        // stay behind.
        fs::remove_all(key_file, ignored);
        fs::remove(elsewhere, ignored);
        const std::string text = Protect("the password");
        ASSERT_EQ(text.rfind("qmdp1$kf$", 0), 0u) << text;
        if (!row.spoil()) {
            std::printf("skipped \"%s\": needs root\n", row.what);
            continue;
        }
        struct stat before;
        ASSERT_EQ(lstat(key_file.c_str(), &before), 0);
        // is_regular_file follows links, so the link row compares the content of the target. A
        // folder gives an empty string, which skips the comparison below.
        const std::string content = fs::is_regular_file(key_file) ? ReadText(key_file) : "";
        EXPECT_EQ(Protect("the password"), "error " + denied);
        EXPECT_EQ(Unprotect(text), "error " + denied);
        EXPECT_NE(qm::win::DataProtectionRefusal().find(key_file), std::string::npos)
            << qm::win::DataProtectionRefusal();
        struct stat after;
        ASSERT_EQ(lstat(key_file.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode) << "left as it is";
        EXPECT_EQ(after.st_uid, before.st_uid);
        // The same inode shows that the file was not deleted and written again with equal content
        // and rights.
        EXPECT_EQ(after.st_ino, before.st_ino);
        if (!content.empty()) {
            EXPECT_EQ(ReadText(key_file), content);
        }
    }
    // A registry folder that is a link is refused as the registry refuses it.
    std::error_code ignored;
    // The folder has to go first, as symlink fails where something already exists. The last check
    // then shows that no key was written through the link into the real folder.
    fs::remove_all(fs::path(key_file).parent_path(), ignored);
    fs::create_directories(folder_ + "/real", ignored);
    ASSERT_EQ(symlink((folder_ + "/real").c_str(), fs::path(key_file).parent_path().c_str()), 0);
    EXPECT_EQ(Protect("the password"), "error " + denied);
    EXPECT_FALSE(fs::exists(folder_ + "/real/dataprotection.key"));
}

// ---- Both key holders, with real processes ---------------------------------------------

// A private home: the folders a process of ours uses, all inside one temporary folder.
struct Home {
    // Set before the constructor's body runs, which builds the folders below it. A Home must be
    // declared before the peers that use it: they are then destroyed first, and each reads its
    // error file there before the folder is deleted.
    std::string root = MakeTemporaryFolder();
    Home() {
        for (const char* sub :
             {"/home", "/home/.config", "/home/.local/share", "/home/.cache", "/run"})
            fs::create_directories(root + sub);
        // The XDG base directory rules ask that the runtime folder be open to its owner alone.
        chmod((root + "/run").c_str(), 0700);
    }
    ~Home() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    // Spelled out here, because asking the registry code would give the path for this test process
    // and not for the one that runs in this home.
    std::string KeyFile() const { return root + "/home/.config/quillmate/dataprotection.key"; }
};

// A dataprotection_testprog process talking over pipes: with the keyring on a private session
// bus (dbus-run-session), or with a bus address that leads nowhere.
class Peer {
  public:
    // The program reads one command per line from its input and answers each with one line.
    // LockedKeyring passes "-" where Keyring passes the password, and the keyring then stays
    // locked.
    enum Bus { Keyring, LockedKeyring, NoBus };
    Peer(const Home& home, Bus bus, const char* user = nullptr, bool prepare = false) {
        const std::string program = std::string(QM_TEST_BIN_DIR) + "/dataprotection_testprog";
        std::vector<std::string> args;
        if (bus == Keyring)
            args = {"dbus-run-session", "--", program, "--keyring", password};
        else if (bus == LockedKeyring)
            args = {"dbus-run-session", "--", program, "--keyring", "-"};
        else
            args = {program};
        if (user) {
            args.push_back("--as");
            args.push_back(user);
        }
        if (prepare) args.push_back("--prepare");
        std::vector<std::string> env;
        // The variables that lead to the real home, desktop and session bus are left out, so
        // neither the user's own keyring nor a prompt on the screen can come into a test. Anything
        // else, such as PATH, is passed on.
        for (char** at = environ; *at; ++at) {
            const std::string entry = *at;
            const std::string name = entry.substr(0, entry.find('='));
            if (name == "HOME" || name.rfind("XDG_", 0) == 0 || name == "DISPLAY" ||
                name == "WAYLAND_DISPLAY" || name == "DBUS_SESSION_BUS_ADDRESS")
                continue;
            env.push_back(entry);
        }
        env.push_back("HOME=" + home.root + "/home");
        env.push_back("XDG_CONFIG_HOME=" + home.root + "/home/.config");
        env.push_back("XDG_DATA_HOME=" + home.root + "/home/.local/share");
        env.push_back("XDG_CACHE_HOME=" + home.root + "/home/.cache");
        env.push_back("XDG_RUNTIME_DIR=" + home.root + "/run");
        // Only needed without a keyring: dbus-run-session sets the address of its private bus
        // itself.
        if (bus == NoBus)
            env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + home.root + "/no-bus");
        // The counter is shared by all peers, so several of them in one home still write to
        // separate error files. Errors go to a file so that they cannot mix with the answers on
        // the pipe.
        errors_ = home.root + "/peer" + std::to_string(++count_) + ".err";

        int to[2], from[2];
        // Several peers can live at once. Without O_CLOEXEC a later one would inherit the writing
        // end of an earlier one's input, and that process would not see its input end when Finish
        // closes it. The copies made by dup2 as 0 and 1 do not carry the flag.
        EXPECT_EQ(pipe2(to, O_CLOEXEC), 0);
        EXPECT_EQ(pipe2(from, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, to[0], 0);
        posix_spawn_file_actions_adddup2(&actions, from[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, errors_.c_str(), O_WRONLY | O_CREAT, 0600);
        posix_spawn_file_actions_addclose(&actions, to[1]);
        posix_spawn_file_actions_addclose(&actions, from[0]);
        // These arrays point into the strings of args and env, which must not change or go away
        // until the spawn has returned.
        std::vector<char*> argv, envp;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        for (std::string& entry : env)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        // posix_spawnp returns the error number itself and does not report through errno. It looks
        // the program up in PATH, which dbus-run-session needs.
        const int spawned =
            posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
        EXPECT_EQ(spawned, 0) << args[0] << ": " << std::strerror(spawned);
        posix_spawn_file_actions_destroy(&actions);
        // The child's ends are closed here. While this process held from[1] open, Read would not
        // get the end of the pipe when the child dies, and would wait for its time limit instead
        // of answering "gone".
        close(to[0]);
        close(from[1]);
        in_ = to[1];
        out_ = from[0];
        // Zero marks that there is nothing to talk to or wait for: Send then sets gone_, Read
        // answers "gone" and Finish returns -1.
        if (spawned != 0) pid_ = 0;
    }
    ~Peer() { Finish(); }

    // Sends one command and gives the answer line, or "gone" when the process ended first.
    std::string Ask(const std::string& command) {
        Send(command);
        return Read();
    }
    // Apart from Ask so that a test can send to several peers before it reads from any. A failed
    // or short write is remembered, and each later Read answers "gone" without waiting.
    void Send(const std::string& command) {
        const std::string line = command + "\n";
        if (pid_ == 0 || write(in_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            gone_ = true;
    }
    std::string Read() {
        if (gone_) return "gone";
        std::string answer;
        // One limit for the whole line, not for each byte: the time left is worked out anew before
        // each poll, so a process that sends a byte now and then cannot stretch the wait.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            pollfd ready{out_, POLLIN, 0};
            if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0)
                return "no answer";
            char c;
            // One byte at a time, so that nothing after the line break is taken from the pipe and
            // the next Read finds its answer whole.
            if (read(out_, &c, 1) != 1) return "gone";
            if (c == '\n') break;
            answer += c;
        }
        said_ += answer + "\n";
        return answer;
    }
    // What is in more follows the data as further words of the command: "x" with "- forbid" is
    // sent as "protect 78 - forbid".
    std::string Protect(const std::string& data, const char* more = "") {
        return Ask("protect " + Hex(data) + " " + more);
    }
    std::string Unprotect(const std::string& text, const char* more = "") {
        return Ask("unprotect " + text + " " + more);
    }

    // Ends the input and waits: the exit code, and everything the process said.
    int Finish() {
        // Lets Finish be called again, as the destructor does after a test already has; the exit
        // code of the first call is kept.
        if (pid_ == 0) return exit_;
        close(in_);
        int status = 0;
        // A process that does not end when its input does is a failure, not a hang.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                ADD_FAILURE() << "the process did not end with its input";
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            usleep(10000);
        }
        close(out_);
        pid_ = 0;
        // A process ended by a signal, including the kill above, gives -1, so a check for 0 fails
        // on it.
        exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // The error output joins what was said only here, after the process has ended. Said must
        // therefore be read after Finish, or a search in it covers the answers alone.
        said_ += ReadText(errors_);
        return exit_;
    }
    const std::string& Said() const { return said_; }

    static constexpr const char* password = "quillmate-test-keyring";

  private:
    pid_t pid_ = 0;
    int in_ = -1, out_ = -1, exit_ = -1;
    bool gone_ = false;
    std::string errors_, said_;
    static inline int count_ = 0;
};

// The text of an "ok <text>" answer.
std::string TextOf(const std::string& answer) {
    // A wrong answer is recorded as a failure but the test goes on, with what follows the third
    // character as the text.
    EXPECT_EQ(answer.rfind("ok ", 0), 0u) << answer;
    return answer.size() > 3 ? answer.substr(3) : "";
}

// The space and "&" are not Base64 characters, so this cannot turn up in a protected text by
// chance. Over the pipe the data travels as hex digits, so finding it as it stands in the output
// means that the process itself wrote it.
const std::string password_text = "Tr0ub4dor&3 password";

TEST(DataProtectionHolders, AKeyringKeepsTheKeyAcrossSessionsAndNothingIsInTheClear) {
    Home home;
    std::string text, said;
    {
        Peer peer(home, Peer::Keyring);
        text = TextOf(peer.Protect(password_text));
        EXPECT_EQ(qm::win::ProtectedTextHolder(text), "ss") << text;
        EXPECT_EQ(peer.Unprotect(text), "ok " + Hex(password_text));
        const std::string again = TextOf(peer.Protect(password_text));
        // The first 26 characters are the format, the holder and the key id, up to where the
        // sealed part begins. If they are equal, both texts were made under the same key.
        EXPECT_EQ(again.substr(0, 26), text.substr(0, 26)) << "one key in the keyring";
        EXPECT_EQ(peer.Finish(), 0);
        said += peer.Said();
    }
    EXPECT_FALSE(fs::exists(home.KeyFile())) << "no key file while a keyring answers";
    {
        Peer peer(home, Peer::Keyring); // a new session: the keyring read from its file
        EXPECT_EQ(peer.Unprotect(text), "ok " + Hex(password_text));
        EXPECT_EQ(peer.Finish(), 0);
        said += peer.Said();
    }
    // Shows that the keyring did write its files inside this home, so the search below really
    // covers them.
    EXPECT_TRUE(fs::exists(home.root + "/home/.local/share/keyrings"));
    EXPECT_EQ(FilesHolding(home.root, password_text), std::vector<std::string>{});
    EXPECT_EQ(said.find(password_text), std::string::npos) << said;
    EXPECT_EQ(text.find(password_text), std::string::npos);
}

TEST(DataProtectionHolders, WithoutABusTheKeyFileHoldsTheKeyAndNothingIsInTheClear) {
    Home home;
    Peer peer(home, Peer::NoBus);
    const std::string text = TextOf(peer.Protect(password_text));
    EXPECT_EQ(qm::win::ProtectedTextHolder(text), "kf") << text;
    EXPECT_EQ(peer.Unprotect(text), "ok " + Hex(password_text));
    EXPECT_EQ(peer.Finish(), 0);
    struct stat status;
    ASSERT_EQ(lstat(home.KeyFile().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    // A second process has no memory of the first, so the key can only come from the file.
    Peer later(home, Peer::NoBus);
    EXPECT_EQ(later.Unprotect(text), "ok " + Hex(password_text));
    later.Finish();
    EXPECT_EQ(FilesHolding(home.root, password_text), std::vector<std::string>{});
    EXPECT_EQ((peer.Said() + later.Said()).find(password_text), std::string::npos);
}

// The program starts the cipher library on a thread of its own when it starts: the first
// call of such a process, a seal or an open, waits for that start and gives what a process
// that did not prepare gives; one that makes no call ends as usual.
TEST(DataProtectionHolders, AProcessThatPreparedAtItsStartSealsAndOpensAsAnyOther) {
    Home home;
    Peer sealer(home, Peer::NoBus, nullptr, true);
    const std::string text = TextOf(sealer.Protect(password_text));
    EXPECT_EQ(qm::win::ProtectedTextHolder(text), "kf") << text;
    EXPECT_EQ(sealer.Finish(), 0);
    // The texts cross over: the plain process opens what the prepared one sealed and seals one for
    // the next prepared process to open.
    Peer plain(home, Peer::NoBus);
    EXPECT_EQ(plain.Unprotect(text), "ok " + Hex(password_text));
    const std::string other = TextOf(plain.Protect(password_text));
    EXPECT_EQ(plain.Finish(), 0);
    Peer opener(home, Peer::NoBus, nullptr, true);
    EXPECT_EQ(opener.Unprotect(other), "ok " + Hex(password_text));
    EXPECT_EQ(opener.Unprotect(text), "ok " + Hex(password_text));
    EXPECT_EQ(opener.Finish(), 0);
    Peer idle(home, Peer::NoBus, nullptr, true);
    EXPECT_EQ(idle.Finish(), 0);
    EXPECT_EQ((sealer.Said() + plain.Said() + opener.Said() + idle.Said()).find(password_text),
              std::string::npos);
}

TEST(DataProtectionHolders, ProcessesThatMakeTheKeyFileAtOnceAllKeepOneKey) {
    Home home;
    // Held by pointer because a Peer owns its process and pipe ends: a copy made when the vector
    // grows would close them and wait for the process a second time.
    std::vector<std::unique_ptr<Peer>> peers;
    for (int i = 0; i < 6; ++i)
        peers.push_back(std::make_unique<Peer>(home, Peer::NoBus));
    // Each waits for its input: the commands go out together, then the answers are read.
    for (auto& peer : peers)
        peer->Send("protect " + Hex(password_text));
    std::vector<std::string> texts;
    for (auto& peer : peers)
        texts.push_back(TextOf(peer->Read()));
    // One process that holds one key opens all six texts. Had two processes each gone on with a
    // key of their own, some of the texts would fail here with bad_key.
    Peer later(home, Peer::NoBus);
    for (const std::string& text : texts)
        EXPECT_EQ(later.Unprotect(text), "ok " + Hex(password_text)) << text;
}

TEST(DataProtectionHolders, EachTextOpensOnlyWithTheKeyOfItsOwnHolder) {
    Home home;
    std::string in_keyring, in_file;
    {
        Peer peer(home, Peer::Keyring);
        in_keyring = TextOf(peer.Protect(password_text));
        ASSERT_EQ(qm::win::ProtectedTextHolder(in_keyring), "ss");
    }
    {
        Peer peer(home, Peer::NoBus);
        in_file = TextOf(peer.Protect(password_text));
        ASSERT_EQ(qm::win::ProtectedTextHolder(in_file), "kf");
        // The code is the one for a keyring out of reach, not the one for a wrong key: the holder
        // named in the text decides where the key is looked for.
        EXPECT_EQ(peer.Unprotect(in_keyring), "error " + no_service)
            << "a keyring's text is not tried with the key file";
        EXPECT_EQ(peer.Unprotect(in_file), "ok " + Hex(password_text));
    }
    {
        Peer peer(home, Peer::Keyring);
        EXPECT_EQ(peer.Unprotect(in_keyring), "ok " + Hex(password_text));
        EXPECT_EQ(peer.Unprotect(in_file), "ok " + Hex(password_text))
            << "the key file's text still opens while a keyring answers";
        EXPECT_EQ(qm::win::ProtectedTextHolder(TextOf(peer.Protect("x"))), "ss")
            << "a keyring that answers holds the new texts";
    }
}

TEST(DataProtectionHolders, AKeyringThatStopsAnsweringIsNotWaitedForForever) {
    Home home;
    Peer peer(home, Peer::Keyring);
    const std::string in_keyring = TextOf(peer.Protect(password_text));
    ASSERT_EQ(qm::win::ProtectedTextHolder(in_keyring), "ss");
    // The order matters: the text is sealed while the keyring still answers, and the time limits
    // are lowered before it is stopped, so that the waits end long before Read gives up.
    EXPECT_EQ(peer.Ask("timeouts 800 800"), "ok");
    EXPECT_EQ(peer.Ask("stop-keyring"), "ok");
    const std::string in_file = TextOf(peer.Protect(password_text));
    EXPECT_EQ(qm::win::ProtectedTextHolder(in_file), "kf") << "no answer: the key file";
    EXPECT_EQ(peer.Unprotect(in_keyring), "error " + no_service)
        << "the keyring's text waits for the keyring, never for another key";
    EXPECT_EQ(peer.Unprotect(in_file), "ok " + Hex(password_text));
    EXPECT_EQ(peer.Ask("cont-keyring"), "ok");
    EXPECT_EQ(peer.Ask("timeouts 0 0"), "ok");
    // The same process opens the text once the keyring runs again, so a failed attempt must not be
    // remembered for the rest of its life.
    EXPECT_EQ(peer.Unprotect(in_keyring), "ok " + Hex(password_text));
    EXPECT_EQ(peer.Finish(), 0);
}

TEST(DataProtectionHolders, ALockedKeyringIsNeitherPassedByNorGivenASecondKey) {
    Home home;
    std::string text;
    {
        Peer peer(home, Peer::Keyring);
        text = TextOf(peer.Protect(password_text));
        ASSERT_EQ(qm::win::ProtectedTextHolder(text), "ss");
    }
    {
        // The keyring answers but stays locked: its unlock prompt cannot be shown here.
        Peer peer(home, Peer::LockedKeyring);
        EXPECT_EQ(peer.Unprotect(text), "error " + denied);
        EXPECT_EQ(peer.Unprotect(text, "- forbid"), "error " + denied);
        // Falling back to the key file is for a keyring that does not answer. One that answers but
        // stays locked makes the call fail, as a key made elsewhere would leave the user with two.
        EXPECT_EQ(peer.Protect(password_text), "error " + denied);
        EXPECT_EQ(peer.Protect(password_text, "- forbid"), "error " + denied);
        EXPECT_EQ(peer.Finish(), 0);
    }
    EXPECT_FALSE(fs::exists(home.KeyFile())) << "an answering keyring is not passed by";
    Peer peer(home, Peer::Keyring);
    EXPECT_EQ(peer.Unprotect(text), "ok " + Hex(password_text));
    EXPECT_EQ(TextOf(peer.Protect("x")).substr(0, 26), text.substr(0, 26)) << "still the one key";
}

TEST(DataProtectionHolders, AnotherUsersKeyOpensNoneOfOurTexts) {
    Home ours, theirs;
    std::string in_keyring, in_file;
    {
        Peer peer(ours, Peer::Keyring);
        in_keyring = TextOf(peer.Protect(password_text));
    }
    {
        Peer peer(ours, Peer::NoBus);
        in_file = TextOf(peer.Protect(password_text));
    }
    {
        Peer peer(theirs, Peer::Keyring);
        // Sealing comes first because a holder with no key at all answers bad_key too; the case
        // meant here is a holder with a different key.
        TextOf(peer.Protect("their own")); // their keyring has a key of its own
        EXPECT_EQ(peer.Unprotect(in_keyring), "error " + bad_key);
    }
    {
        Peer peer(theirs, Peer::NoBus);
        TextOf(peer.Protect("their own"));
        EXPECT_EQ(peer.Unprotect(in_file), "error " + bad_key);
    }
    // Stands after the checks that need no rights, so they have run and count even when the rest
    // is skipped.
    if (geteuid() != 0) GTEST_SKIP() << "only root can run a process as another user";
    // Another user pointed at our home reads nothing of it.
    for (const std::string& folder : {ours.root, ours.root + "/home", ours.root + "/home/.config"})
        chmod(folder.c_str(), 0755);
    // The temporary folder starts with mode 0700, so it was opened above to let the other user
    // come as far as the configuration folder. Just "error " is checked, since the code depends on
    // where the access is stopped.
    Peer other(ours, Peer::NoBus, "65534");
    const std::string answer = other.Unprotect(in_file);
    EXPECT_EQ(answer.rfind("error ", 0), 0u) << answer;
    other.Finish();
    EXPECT_EQ(other.Said().find(password_text), std::string::npos);
}

} // namespace
