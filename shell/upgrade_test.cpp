// The upgrade: which versions are offered, and the download of an installer from the Quillpost
// test server, its signature check under a key pair made here with the openssl tool, and the
// hand-over to it, run by the program (installer_testprog) as a real process in a program
// folder of the test's private home.
#include "platform/rtl/files.h"
#include "platform/rtl/testbindir_testing.h"
#include "shell/installer_testing.h"
#include "shell/installmanifest.h"
#include "shell/upgradeoffer.h"
#include "tests/quillpost/testserver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace installtest;

namespace {

struct OrderCase {
    const char* a;
    const char* b;
    bool at_least;
};

TEST(VersionCheck, OrdersVersionTexts) {
    const OrderCase cases[] = {
        {"1.4e", "1.4d", true}, {"1.4e", "1.4e", true}, {"1.10", "1.9", true},
        {"1.9", "1.10", false}, {"1.4", "1.4a", false}, {"1.4a", "1.4", true},
        {"2.0", "1.9z", true},  {"1.9z", "2.0", false}, {"14", "1.0", false},
        {"1.0", "14", true},    {"14", "15", false},    {"1.04e", "1.4e", true},
        {" 1.5", "1.4", true},  {"-1.5", "1.4", false}, {"1.4\xe9", "1.4z", true},
    };
    for (const OrderCase& c : cases)
        EXPECT_EQ(VersionCheck(c.a, c.b), c.at_least) << c.a << " against " << c.b;
}

struct AskCase {
    const char* offered;
    const char* declined;
    bool asked;
};

TEST(VersionCheckAskUpgrade, OffersOnlyNewerVersionsThatWereNotDeclined) {
    const AskCase cases[] = {
        {"", "", false},         {"1.4e", "", false},    {"1.4d", "", false},
        {"1.5", "", true},       {"1.04e", "", true},    {"15", "", false},
        {"1.5b", "1.5b", false}, {"1.5c", "1.5b", true}, {"1.5a", "1.5b", false},
        {"1.5z", "1.6", false},  {"1.6", "1.5z", true},
    };
    for (const AskCase& c : cases)
        EXPECT_EQ(VersionCheckAskUpgradeFrom(c.offered, c.declined, "1.4e"), c.asked)
            << c.offered << " declined " << c.declined;
}

struct OfferCase {
    const char* name;
    bool release_on, beta_on;
    const char* release;
    const char* beta;
    const char* declined_beta;
    long long not_before;
    int offer; // 0 none, 1 release, 2 beta
};

TEST(UpgradeOffer, FollowsTheNotificationSettingsAndTheReminder) {
    const long long now = 1'700'000'000;
    const OfferCase cases[] = {
        {"newer release", true, false, "1.5", "1.6b", "", 0, 1},
        {"release notices off", false, false, "1.5", "", "", 0, 0},
        {"beta notices off", false, false, "", "1.6b", "", 0, 0},
        {"newer beta", true, true, "1.5", "1.6b", "", 0, 2},
        {"declined beta, release still offered", true, true, "1.5", "1.6b", "1.6b", 0, 1},
        {"same beta and release: the release", true, true, "1.6", "1.6", "", 0, 1},
        {"reminder in the future stops both", true, true, "1.5", "1.6b", "", now + 60, 0},
        {"reminder passed", true, true, "1.5", "1.6b", "", now - 1, 2},
        {"nothing newer", true, true, "1.4e", "1.4d", "", 0, 0},
    };
    for (const OfferCase& c : cases) {
        UpgradeSettings s;
        s.notify_new_versions = c.release_on;
        s.notify_new_beta_versions = c.beta_on;
        s.upgrade_latest_release = c.release;
        s.upgrade_latest_beta = c.beta;
        s.upgrade_notified_about_beta = c.declined_beta;
        s.upgrade_dont_notify_before = c.not_before;
        EXPECT_EQ(UpgradeOfferAt(s, now, "1.4e"), c.offer) << c.name;
    }
}

class UpgradeRun : public ::testing::Test {
  protected:
    void SetUp() override {
        RemoveEarlierInstallations();
        keys = Home() + "/keys/";
        ASSERT_EQ(lib_mkdir_real(keys.c_str()), 1);
        MakeKey("publisher");
        MakeKey("stranger");
        folder = Home() + "/.local/opt/Quillmate/";
        ASSERT_EQ(lib_mkdir_real(folder.c_str()), 1);
        program = folder + "quillmate";
        ASSERT_TRUE(CopyFileA((std::string(QM_TEST_BIN_DIR) + "/installer_testprog").c_str(),
                              program.c_str(), FALSE));
        Write(folder + kInstallManifest, "quillmate\n");
        // The new version: a build of the program told apart from the running one by its size.
        installer = keys + "quillmate";
        ASSERT_TRUE(CopyFileA((std::string(QM_TEST_BIN_DIR) + "/installer_testprog").c_str(),
                              installer.c_str(), FALSE));
        FILE* file = std::fopen(installer.c_str(), "ab");
        ASSERT_TRUE(file);
        std::fputs("new version", file);
        std::fclose(file);
        server.store().AddUser("alice", "secret", "alice@example.org");
        std::string error;
        ASSERT_TRUE(server.Start(&error)) << error;
        Write(folder + "upgrade.txt",
              std::to_string(server.plain_port()) + "\nalice\nsecret\n1.5b\n");
        Write(folder + "upgrade_key.pem", Read(keys + "publisher.pub"));
    }

    void MakeKey(const std::string& name) {
        ASSERT_EQ(RunProgram("openssl genpkey -algorithm ed25519 -out \"" + keys + name + ".key\""),
                  0);
        ASSERT_EQ(RunProgram("openssl pkey -in \"" + keys + name + ".key\" -pubout -out \"" + keys +
                             name + ".pub\""),
                  0);
    }

    // Offers the installer for version 1.5b under the name, signed with the key of `signer`
    // as the installer of version `signed_as`.
    void Offer(const std::string& signer, const std::string& signed_as = "1.5b",
               const std::string& name = "1.5b/quillmate") {
        const std::string statement = keys + "statement";
        Write(statement, "Quillmate upgrade " + signed_as + "\n" + Read(installer));
        ASSERT_EQ(RunProgram("openssl pkeyutl -sign -rawin -inkey \"" + keys + signer +
                             ".key\" -in \"" + statement + "\" -out \"" + installer + ".sig\""),
                  0);
        server.store().AddInstaller("1.5b", name, Read(installer));
        server.store().AddInstaller("1.5b signature", name + ".sig", Read(installer + ".sig"));
    }

    std::string keys;
    std::string folder;
    std::string program;
    std::string installer;
    quillpost::Server server;
};

TEST_F(UpgradeRun, ASignedInstallerIsDownloadedCheckedAndHandedOverAndInstalls) {
    Offer("publisher");
    const std::string running = Read(program);
    ASSERT_EQ(RunProgram("\"" + program + "\"", folder), 0) << Read(folder + "upgrade_status.txt");
    // The installer replaces the program with the new version and starts it.
    ASSERT_TRUE(WaitFor([&] { return Exists(folder + "run_args.txt"); }))
        << Read(folder + "upgrade_status.txt");
    EXPECT_EQ(Read(folder + "run_args.txt"), "-after_install\n");
    EXPECT_TRUE(Read(program) == Read(installer));
    EXPECT_FALSE(Read(program) == running);
    // Taking the upgrade declines nothing: the preferences saved at the hand-over say so.
    EXPECT_EQ(Read(folder + "prefs.txt"), "declined []\n");
    // The install that the hand-over starts deletes the downloaded installers, not the readme.
    EXPECT_TRUE(WaitFor([&] { return !Exists(folder + "Upgrade/quillmate.sig"); }));
    EXPECT_FALSE(Exists(folder + "Upgrade/quillmate"));
    EXPECT_NE(Read(folder + "Upgrade/readme.txt").find("dont_delete.txt"), std::string::npos);
    bool asked_name = false, fetched = false, fetched_signature = false;
    for (const quillpost::TranscriptEntry& e : server.Transcript()) {
        if (e.direction != 'C') continue;
        asked_name = asked_name || e.line == "xquillmate_download_name 1.5b";
        fetched = fetched || e.line == "xfile_do_for $quillmate xfile_get 1.5b/quillmate";
        fetched_signature =
            fetched_signature || e.line == "xfile_do_for $quillmate xfile_get 1.5b/quillmate.sig";
    }
    EXPECT_TRUE(asked_name);
    EXPECT_TRUE(fetched);
    EXPECT_TRUE(fetched_signature);
}

TEST_F(UpgradeRun, AnInstallerSignedWithAnotherKeyIsDeletedAndNotStarted) {
    Offer("stranger");
    const std::string running = Read(program);
    EXPECT_EQ(RunProgram("\"" + program + "\"", folder), 3);
    EXPECT_NE(Read(folder + "upgrade_status.txt").find("not signed by the publisher"),
              std::string::npos)
        << Read(folder + "upgrade_status.txt");
    EXPECT_FALSE(Exists(folder + "Upgrade/quillmate"));
    EXPECT_FALSE(Exists(folder + "Upgrade/quillmate.sig"));
    EXPECT_TRUE(Read(program) == running);
    EXPECT_FALSE(Exists(folder + "run_args.txt"));
}

TEST_F(UpgradeRun, AnInstallerWhoseBytesDifferFromTheSignedOnesIsRefused) {
    Offer("publisher");
    // The same name with other bytes: the signature no longer covers what arrives.
    server.store().AddInstaller("1.5b", "1.5b/quillmate", Read(installer) + "x");
    EXPECT_EQ(RunProgram("\"" + program + "\"", folder), 3);
    EXPECT_FALSE(Exists(folder + "Upgrade/quillmate"));
    EXPECT_FALSE(Exists(folder + "run_args.txt"));
}

// The signed data name the version: a build signed as an older version, offered as the new
// one, is refused, deleted and never started; so is one signed for no version (the bytes alone).
TEST_F(UpgradeRun, ABuildSignedAsAnotherVersionIsRefused) {
    // Refused before it could ever run: a small stand-in for the build is downloaded and
    // checked as the whole program would be, without moving megabytes three times.
    Write(installer, "a stand-in for the new build\n");
    for (const char* signed_as : {"1.4a", "1.0.0", "1.5"}) {
        SCOPED_TRACE(signed_as);
        Offer("publisher", signed_as);
        const std::string running = Read(program);
        EXPECT_EQ(RunProgram("\"" + program + "\"", folder), 3);
        EXPECT_NE(Read(folder + "upgrade_status.txt").find("for this version"), std::string::npos)
            << Read(folder + "upgrade_status.txt");
        EXPECT_FALSE(Exists(folder + "Upgrade/quillmate"));
        EXPECT_TRUE(Read(program) == running);
        EXPECT_FALSE(Exists(folder + "run_args.txt"));
    }
}

// A version that is not newer than the running one (1.0.0) is not taken, however it is signed.
TEST_F(UpgradeRun, AnOlderOrEqualVersionIsNotTaken) {
    for (const char* offered : {"0.9", "1.0.0"}) {
        SCOPED_TRACE(offered);
        Write(folder + "upgrade.txt",
              std::to_string(server.plain_port()) + "\nalice\nsecret\n" + offered + "\n");
        const std::string statement = keys + "statement";
        Write(statement, std::string("Quillmate upgrade ") + offered + "\n" + Read(installer));
        ASSERT_EQ(RunProgram("openssl pkeyutl -sign -rawin -inkey \"" + keys +
                             "publisher.key\" -in \"" + statement + "\" -out \"" + installer +
                             ".sig\""),
                  0);
        server.store().AddInstaller(offered, std::string(offered) + "/quillmate", Read(installer));
        server.store().AddInstaller(std::string(offered) + " signature",
                                    std::string(offered) + "/quillmate.sig",
                                    Read(installer + ".sig"));
        const std::string running = Read(program);
        EXPECT_EQ(RunProgram("\"" + program + "\"", folder), 3);
        EXPECT_FALSE(Exists(folder + "Upgrade/quillmate"));
        EXPECT_TRUE(Read(program) == running);
        EXPECT_FALSE(Exists(folder + "run_args.txt"));
    }
}

// A build without a publisher key says that upgrades are off, downloads nothing and starts
// nothing, and does not blame the file.
TEST_F(UpgradeRun, WithoutAPublisherKeyUpgradesAreOff) {
    Offer("publisher");
    rtl_unlink((folder + "upgrade_key.pem").c_str());
    EXPECT_EQ(RunProgram("\"" + program + "\"", folder), 3);
    const std::string status = Read(folder + "upgrade_status.txt");
    EXPECT_NE(status.find("Upgrades are off in this build"), std::string::npos) << status;
    EXPECT_EQ(status.find("not signed"), std::string::npos) << status;
    EXPECT_FALSE(Exists(folder + "Upgrade/quillmate"));
    for (const quillpost::TranscriptEntry& e : server.Transcript())
        EXPECT_EQ(e.line.find("xfile_get"), std::string::npos) << e.line;
}

// An installer downloaded under another name installs under the installed program's name: the
// program file is replaced (nothing new beside it) and the menu and start-up entries, which
// name the program file, start the new version.
TEST_F(UpgradeRun, AnInstallerOfAnotherNameReplacesTheInstalledProgram) {
    // The installed program, as an install leaves it (its entries, its recorded folder).
    ASSERT_EQ(RunProgram("\"" + program + "\" -install -path \"" + folder + "\"", folder), 0);
    ASSERT_TRUE(WaitFor([&] { return Exists(folder + "run_args.txt"); }));
    rtl_unlink((folder + "run_args.txt").c_str());
    Offer("publisher", "1.5b", "1.5b/quillmate-1.5b-setup");
    ASSERT_EQ(RunProgram("\"" + program + "\"", folder), 0) << Read(folder + "upgrade_status.txt");
    ASSERT_TRUE(WaitFor([&] { return Exists(folder + "run_args.txt"); }))
        << Read(folder + "upgrade_status.txt");
    EXPECT_EQ(Read(folder + "run_args.txt"), "-after_install\n");
    EXPECT_TRUE(Read(program) == Read(installer));
    EXPECT_FALSE(Exists(folder + "quillmate-1.5b-setup"));
    const std::string applications = StartMenuProgramsDir().str() + "Quillmate/";
    for (const std::string& entry :
         {applications + "Quillmate Tray Icon.desktop", folder + "Quillmate Tray Icon.desktop",
          StartMenuStartupDir().str() + "Quillmate.desktop"}) {
        const std::string text = Read(entry);
        EXPECT_NE(text.find("Exec=\"" + program + "\" \"-tray\""), std::string::npos)
            << entry << "\n"
            << text;
    }
}

// A small file system of its own for the program folder, with room for the program and the
// downloaded installer but not for the installer's copy over the program. Needs the right to
// mount (CI runs as root).
class SmallProgramDisk {
  public:
    SmallProgramDisk(const std::string& folder, long long bytes) : folder_(folder) {
        const std::string command = "mount -t tmpfs -o size=" + std::to_string(bytes) +
                                    ",mode=0700 quillmate-test \"" + folder_ + "\" 2>/dev/null";
        mounted_ = std::system(command.c_str()) == 0;
    }
    ~SmallProgramDisk() {
        if (mounted_) std::system(("umount -l \"" + folder_ + "\"").c_str());
    }
    bool mounted() const { return mounted_; }

  private:
    std::string folder_;
    bool mounted_ = false;
};

// The hand-over fails on a full disk: the old program file stays whole, the old program is
// started again, and the user is told why.
TEST_F(UpgradeRun, AHandOverThatFindsNoRoomStartsTheOldProgramAgainAndSaysSo) {
    Offer("publisher");
    const std::string running = Read(program);
    const std::string saved = keys + "saved/";
    ASSERT_EQ(lib_mkdir_real(saved.c_str()), 1);
    for (const char* name : {"quillmate", kInstallManifest, "upgrade.txt", "upgrade_key.pem"})
        ASSERT_TRUE(CopyFileA((folder + name).c_str(), (saved + name).c_str(), FALSE)) << name;
    // Room for the program, the download and its signature, and a little more.
    SmallProgramDisk disk(folder, static_cast<long long>(running.size()) * 2 + 2'000'000);
    if (!disk.mounted()) GTEST_SKIP() << "no small file system could be mounted (needs root)";
    for (const char* name : {"quillmate", kInstallManifest, "upgrade.txt", "upgrade_key.pem"})
        ASSERT_TRUE(CopyFileA((saved + name).c_str(), (folder + name).c_str(), FALSE)) << name;
    rtl_chmod(program.c_str(), 0755);
    const std::string runtime = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/quillmate/";
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(runtime, ignored))
        if (entry.path().filename().string().rfind("upgrade-", 0) == 0)
            std::filesystem::remove_all(entry.path(), ignored);

    ASSERT_EQ(RunProgram("\"" + program + "\"", folder), 0) << Read(folder + "upgrade_status.txt");
    // The old program runs again (as the start-up entry starts it).
    ASSERT_TRUE(WaitFor([&] { return Exists(folder + "run_args.txt"); }));
    EXPECT_EQ(Read(folder + "run_args.txt"), "-tray\n");
    EXPECT_TRUE(Read(program) == running) << "the old program file is whole";
    std::string dialogs;
    for (const auto& entry : std::filesystem::directory_iterator(runtime, ignored))
        if (entry.path().filename().string().rfind("upgrade-", 0) == 0)
            dialogs += Read(entry.path().string() + "/dialogs.txt");
    EXPECT_NE(dialogs.find("could not be installed in " + folder), std::string::npos) << dialogs;
    EXPECT_NE(dialogs.find("No space left on device"), std::string::npos) << dialogs;
    EXPECT_NE(dialogs.find("started again"), std::string::npos) << dialogs;
    // The version that could not be installed is not declined: it is offered again.
    EXPECT_EQ(Read(folder + "prefs.txt"), "declined []\n");
}

} // namespace
