// Tests of the user data folder (in a copy of a small program placed in a fresh folder, with
// and without the marker beside it) and of the shell helpers: the bare address, the user
// error message and the save-or-complain functions, the Send To entry.
#include "platform/rtl/testbindir_testing.h"
#include "shell/userdata.h"

#include <gtest/gtest.h>

#include "foundation/osversion.h"
#include "foundation/paths.h"
#include "foundation/shellfolders.h"
#include "platform/rtl/spawn.h"
#include "platform/vcl/application.h"
#include "platform/vcl/application_testing.h"
#include "platform/vcl/dialogs.h"
#include "runtime/logring_testing.h"
#include "runtime/version.h"
#include "shell/messagequeue.h"
#include "shell/prefshooks.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using qm::vcl::test::LoopUntil;

namespace {

// Checks the data folder rules in separate processes and the shell helpers mostly inside the test
// process. The folder decision is taken once per process, so Placed copies a helper program into a
// fresh folder, runs it with a list of steps and reads back one line per answering step. The
// expected paths are worked out independently by AppData and Beside. The helpers that queue
// messages run under QueuedHelpers, which answers the dialogs by script and records them. Tests
// that change the shared preferences or hooks put them back at their end.
std::string Fresh(const char* stem) {
    std::random_device random;
    fs::path dir = fs::temp_directory_path() / (std::string(stem) + std::to_string(random()));
    fs::create_directories(dir);
    return dir.string();
}

// A copy of the helper program in its own folder, under a program name of its own (so its
// application-data folder is new), optionally with the marker beside it.
struct Placed {
    std::string folder;
    std::string name;

    explicit Placed(const char* marker = nullptr) {
        folder = Fresh("qmdata") + "/";
        // The folder ends in "/", so parent_path only strips that slash and filename then gives
        // the last part: "/tmp/qmdata12/" leads to "Quill Test qmdata12". The random number thus
        // makes the program name as new as the folder.
        name = "Quill Test " + fs::path(folder).parent_path().filename().string();
        fs::copy_file(fs::path(QM_TEST_BIN_DIR) / "userdata_testprog",
                      folder + "userdata_testprog");
        // AppData expects this same name in the paths that the helper prints, so the file has to
        // be written before the first Run.
        std::ofstream(folder + "program.name") << name << "\n";
        // The unnamed stream creates an empty file and closes it at once. Only the marker's
        // existence counts, not its content.
        if (marker && std::string(marker) == "file") std::ofstream(folder + "UseThisDirectory.dat");
        if (marker && std::string(marker) == "folder")
            fs::create_directory(folder + "UseThisDirectory.dat");
    }
    // With no_programs, the helper finds no program to start (PATH names an empty folder), so
    // that opening a file with the desktop's program starts nothing during the test.
    std::vector<std::string> Run(std::vector<std::string> steps, bool no_programs = false) {
        const std::string out = folder + "out.txt";
        const std::string program = folder + "userdata_testprog";
        // The helper takes the output file first and the steps after it, and the list ends in
        // null. The pointers refer to strings in program, out and steps, which all outlive the
        // spawn call.
        std::vector<const char*> argv = {program.c_str(), out.c_str()};
        for (const std::string& step : steps)
            argv.push_back(step.c_str());
        argv.push_back(nullptr);
        int pid = 0;
        int code = -1;
        rtl_spawn_options options;
        std::vector<std::string> environment;
        std::vector<char*> pointers;
        if (no_programs) {
            fs::create_directories(folder + "empty");
            // This list stands in for the inherited environment, so HOME has to be handed on by
            // name, or the helper would start without it.
            environment = {"PATH=" + folder + "empty", std::string("HOME=") + getenv("HOME")};
            // The pointers are taken only after the list is complete, because a vector that grows
            // may move its strings.
            for (std::string& text : environment)
                pointers.push_back(text.data());
            pointers.push_back(nullptr);
            options.environment = pointers.data();
        }
        EXPECT_EQ(rtl_spawn(argv.data(), options, &pid), 0);
        EXPECT_EQ(rtl_spawn_wait(pid, -1, &code), 1);
        // The helper returns 3 for a step it does not know, so a misspelt step fails here and not
        // as a puzzling missing line.
        EXPECT_EQ(code, 0);
        std::vector<std::string> lines;
        std::ifstream in(out);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        // The steps mark, mark-folder, unmark and view print nothing, so the number of lines can
        // be smaller than the number of steps.
        return lines;
    }
    // The folder comes from the test process and the name from the placed copy. Both processes
    // must therefore see the same application-data folder.
    std::string AppData() const {
        return std::string(ToForwardSlash(AppDataFolder()).c_str()) + name + "/";
    }
    // Mirrors the layout of FileUser with the marker present, including the missing user part when
    // the user name is empty.
    std::string Beside() const {
        std::string user = GetCurrentWindowsUser().c_str();
        return folder + "data/" + (user.empty() ? "" : user + "/");
    }
};

TEST(UserDataFolder, WithoutTheMarkerTheDataLieInTheApplicationDataFolder) {
    Placed placed;
    // Makes sure the folder is new, as otherwise the later checks on what the run created would
    // prove nothing.
    ASSERT_FALSE(fs::exists(placed.AppData()));
    auto lines =
        placed.Run({"decision", "temp:a.tmp", "user:calendar.txt", "user:", "docs:Shared Files",
                    "appdata:install_location.txt", "user:x/y.txt"});
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "1");
    EXPECT_EQ(lines[1], placed.AppData() + "temp/a.tmp");
    EXPECT_EQ(lines[2], placed.AppData() + "calendar.txt");
    EXPECT_EQ(lines[3], placed.AppData());
    EXPECT_EQ(lines[4], std::string(ToForwardSlash(DocumentsFolder()).c_str()) + "Shared Files");
    EXPECT_EQ(lines[5], placed.AppData() + "install_location.txt");
    EXPECT_EQ(lines[6], placed.AppData() + "x/y.txt");
    // The first call of the run made the folders along its path, and no later call did.
    EXPECT_TRUE(fs::is_directory(placed.AppData() + "temp"));
    EXPECT_FALSE(fs::exists(placed.AppData() + "x"));
    EXPECT_FALSE(fs::exists(placed.folder + "data"));
}

// The data folder and what the program writes in it are the user's alone, whatever the umask;
// a data folder that other users could read is narrowed once.
TEST(UserDataFolder, TheDataFolderAndItsFilesAreTheUsersAlone) {
    // Masks every right of the group and of others, so a result of none means that only the owner
    // has access.
    const fs::perms others = fs::perms::group_all | fs::perms::others_all;
    Placed placed;
    // The three writing steps cover a file directly in the folder, one in a subfolder that does
    // not exist yet, and one written through a stream instead of SaveFile.
    auto lines = placed.Run({"user:calendar.txt", "save:calendar.txt", "save:sub/index.txt",
                             "write:default.abk", "user:temp/"});
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(fs::status(placed.AppData()).permissions() & others, fs::perms::none);
    EXPECT_EQ(fs::status(placed.AppData() + "sub").permissions() & others, fs::perms::none);
    for (const char* name : {"calendar.txt", "sub/index.txt", "default.abk"}) {
        ASSERT_TRUE(fs::exists(placed.AppData() + name)) << name;
        EXPECT_EQ(fs::status(placed.AppData() + name).permissions() & others, fs::perms::none)
            << name;
    }

    Placed wide;
    // The folder is made before the helper runs, with reading open to everybody (0755). The run
    // then has to narrow an existing folder, not create a new one.
    fs::create_directories(wide.AppData());
    fs::permissions(wide.AppData(), fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
    std::ofstream(wide.AppData() + "calendar.txt") << "old";
    // The old file starts as 0644, so the check after the save shows that writing over a file also
    // drops the rights it had.
    fs::permissions(wide.AppData() + "calendar.txt",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                        fs::perms::others_read);
    wide.Run({"user:calendar.txt", "save:calendar.txt"});
    // Compared exactly and without the mask: the owner must keep all rights (0700), not merely the
    // others lose theirs.
    EXPECT_EQ(fs::status(wide.AppData()).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(wide.AppData() + "calendar.txt").permissions() & others, fs::perms::none)
        << "saved again, it keeps no other user's right";
}

TEST(UserDataFolder, WithTheMarkerTheDataStayBesideTheProgramInAFolderPerUser) {
    // A folder of the marker's name has to count just as a file does, so the whole test runs once
    // with each.
    for (const char* marker : {"file", "folder"}) {
        Placed placed(marker);
        auto lines = placed.Run(
            {"decision", "user:calendar.txt", "temp:a.tmp", "docs:Shared Files", "user:"});
        ASSERT_EQ(lines.size(), 5u) << marker;
        EXPECT_EQ(lines[0], "0") << marker;
        EXPECT_EQ(lines[1], placed.Beside() + "calendar.txt") << marker;
        EXPECT_EQ(lines[2], placed.Beside() + "temp/a.tmp") << marker;
        EXPECT_EQ(lines[3], placed.Beside() + "Shared Files") << marker;
        EXPECT_EQ(lines[4], placed.Beside()) << marker;
        EXPECT_TRUE(fs::is_directory(placed.Beside())) << marker;
        // Here "user:calendar.txt" is the first FileUser call, so only the folder per user is
        // made, and the later "temp:a.tmp" yields a path without its folder.
        EXPECT_FALSE(fs::exists(placed.Beside() + "temp")) << marker;
        EXPECT_FALSE(fs::exists(placed.AppData())) << marker;
    }
}

TEST(UserDataFolder, TheMarkerChangingDuringTheRunChangesNoPath) {
    Placed absent;
    // Four steps give three lines, since "mark" prints none. The path is asked for before and
    // after the marker appears, within one process.
    auto lines = absent.Run({"user:a.txt", "mark", "user:a.txt", "decision"});
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], absent.AppData() + "a.txt");
    EXPECT_EQ(lines[1], lines[0]);
    EXPECT_EQ(lines[2], "1");
    // The next run takes the marker into account.
    EXPECT_EQ(absent.Run({"user:a.txt"}), std::vector<std::string>{absent.Beside() + "a.txt"});

    // The opposite direction: the marker is there when the decision is taken and is removed
    // between the two questions.
    Placed present("file");
    lines = present.Run({"user:a.txt", "unmark", "user:a.txt"});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], present.Beside() + "a.txt");
    EXPECT_EQ(lines[1], lines[0]);
}

// The text goes beside the program (not into the user data folder); one that cannot be
// written there shows nothing.
TEST(ShellHelpers, ATextToViewIsWrittenBesideTheProgram) {
    Placed placed;
    // A regular file called "plain" means that "plain/inner.txt" can have no folder, which makes
    // the second view step fail to write.
    std::ofstream(placed.folder + "plain") << "a file, not a folder";
    // The helper splits each view step at the first "=", so the name may hold a space and the text
    // a line break. The true argument leaves it no program to open the file with.
    placed.Run({"view:Trace Log=line one\nline two", "view:plain/inner=never"}, true);
    std::ifstream in(placed.folder + "Trace Log.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "line one\nline two");
    EXPECT_FALSE(fs::exists(placed.folder + "plain/inner.txt"));
    EXPECT_FALSE(fs::exists(placed.AppData() + "Trace Log.txt"));
}

TEST(ShellHelpers, TheBareAddressOfAnAddressText) {
    struct Case {
        const char* text;
        const char* address; // null: the argument itself comes back
    };
    // The "<" lies inside the first 999 characters, the ">" beyond them.
    const std::string long_text = "Name <" + std::string(1000, 'x') + "@b.example>";
    // The cases without an address are a bare address, a missing ">", a quote that never closes
    // and so hides the "<", the empty text, and the long text, whose ">" stands at index 1016 and
    // falls outside the copy.
    const Case cases[] = {
        {"Ann Smith <ann@example.com>", "ann@example.com"},
        {"\"Smith, <Ann>\" <ann@example.com>", "ann@example.com"},
        {"<x@y>", "x@y"},
        {"<>", ""},
        {"ann@example.com", nullptr},
        {"Ann <ann@example.com", nullptr},
        {"\"Ann <ann@example.com>", nullptr},
        {"", nullptr},
        {long_text.c_str(), nullptr},
    };
    for (const Case& c : cases) {
        // EXPECT_STREQ compares characters, but EXPECT_EQ on two char pointers compares the
        // pointers themselves. That proves the caller gets its own argument back and not the
        // internal copy.
        const char* result = lib_extract_email(c.text);
        if (c.address)
            EXPECT_STREQ(result, c.address) << c.text;
        else
            EXPECT_EQ(result, c.text) << c.text;
    }
    EXPECT_STREQ(FirstUserIn("ann,bob").c_str(), "ann,bob");
}

class QueuedHelpers : public ::testing::Test {
  protected:
    void SetUp() override {
        Application->Initialize();
        // Each dialog is answered with OK at once, so no test waits for a person. Title and text
        // are pushed together, so the same index in both lists belongs to one dialog.
        qm::SetDialogScript([this](const qm::DialogRequest& request) {
            titles.push_back(request.title.c_str());
            texts.push_back(request.text.c_str());
            qm::DialogAnswer answer;
            answer.button = IDOK;
            return answer;
        });
    }
    void TearDown() override {
        // The script captures this fixture, so it has to go before the fixture is destroyed.
        // Freeing the waiting messages keeps a leftover from appearing in the next test.
        qm::SetDialogScript(nullptr);
        WaitingMessagesFree();
    }
    std::vector<std::string> titles;
    std::vector<std::string> texts;
};

TEST_F(QueuedHelpers, ASaveIntoAMissingFolderSucceedsAndAFailedOneQueuesOneMessage) {
    const std::string dir = Fresh("qmsave");
    const std::string good = dir + "/new/deeper/file.bin";
    // The length is given as 3 because the bytes hold a zero in the middle, and a save that
    // stopped there would write only "a".
    EXPECT_TRUE(SaveFileWithError(good.c_str(), "a\0b", 3));
    std::ifstream in(good, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string("a\0b", 3));

    // A regular file in place of a folder stops every writer, root included.
    std::ofstream(dir + "/plain") << "x";
    const std::string bad = dir + "/plain/file.bin";
    EXPECT_FALSE(SaveFileWithError(bad.c_str(), "abc", 3));
    // The message is counted while it still waits, since nothing is shown until LoopUntil below
    // runs the message loop. The earlier successful save must have queued none.
    EXPECT_EQ(WaitingMessageCount(), 1);
    ASSERT_TRUE(LoopUntil([&] { return texts.size() == 1; }));
    EXPECT_EQ(titles[0], "");
    EXPECT_EQ(texts[0], "Can't save to '" + bad + "'");
}

TEST_F(QueuedHelpers, AUserErrorIsLoggedAndQueuedWithTheReasonCutAt999Characters) {
    // Both errors are queued before the loop runs, and the checks by index also expect the boxes
    // in the order of the calls.
    user_emsg("disk %s is full (%d)", "D", 7);
    const std::string long_reason(1500, 'r');
    user_emsg("%s", long_reason.c_str());
    ASSERT_TRUE(LoopUntil([&] { return texts.size() == 2; }));
    const std::string intro =
        "An operation could not be completed because of the following reason:\n";
    EXPECT_EQ(titles[0], std::string(ProgramName()) + " Error");
    EXPECT_EQ(texts[0], intro + "disk D is full (7)");
    EXPECT_EQ(texts[1], intro + std::string(999, 'r'));
}

TEST(ShellHelpers, TheSendToEntryComesAndGoes) {
    const fs::path entry =
        fs::path(ToForwardSlash(SendToDir()).c_str()) / (std::string(ProgramName()) + ".desktop");
    EnableSendTo(false); // no entry yet: nothing happens
    EXPECT_FALSE(fs::exists(entry));
    EnableSendTo(true);
    ASSERT_TRUE(fs::exists(entry)) << entry;
    std::ifstream in(entry);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    // Searched for with its quotes, because the option has to stand as a quoted argument of its
    // own in the entry's command line.
    EXPECT_NE(text.find("\"-sharefile\""), std::string::npos) << text;
    EXPECT_NE(text.find("\nComment=File Sharing\n"), std::string::npos) << text;
    EnableSendTo(false);
    EXPECT_FALSE(fs::exists(entry));
}

// Which sound the preferences ask for, as the debug log tells it.
TEST(ShellHelpers, TheNotificationSoundFollowsThePreferences) {
    Application->Initialize();
    msg_ring_init(100);
    // The test judges the sound by its dmsg lines, so the log level has to let debug messages into
    // the ring.
    log_set_level(3);
    const std::string dir = Fresh("qmsound");
    struct Case {
        bool play, speaker;
        std::string file;
        std::string logged; // empty: nothing
    };
    // The first case has the speaker on but sounds off, and the third has both a speaker and a
    // file. They pin the order of the checks in MyPlaySound: play_sound first, then the speaker,
    // then the file.
    const std::vector<Case> cases = {
        {false, true, "", ""},
        {false, false, dir + "/ding.wav", ""},
        {true, true, dir + "/ding.wav", "sound: the simple beep"},
        {true, false, "", "sound: the warning beep"},
        // A bare name lies beside the program; missing there, the warning beep instead.
        {true, false, "no-such-sound.wav",
         "sound: " + std::string(PathFile("no-such-sound.wav").c_str()) +
             " cannot be played, the warning beep"},
    };
    for (const Case& c : cases) {
        // Starting the ring anew for each case keeps an earlier case's line from being counted
        // again.
        msg_ring_init(100);
        ShellPrefs().play_sound = c.play;
        ShellPrefs().sound_internal_speaker = c.speaker;
        ShellPrefs().sound_filename = c.file.c_str();
        MyPlaySound();
        std::vector<std::string> said;
        // Other messages may share the ring, so only lines with the "sound: " mark are kept.
        for (const std::string& line : LogRingLines())
            if (line.find("sound: ") != std::string::npos) said.push_back(line);
        if (c.logged.empty()) {
            EXPECT_TRUE(said.empty()) << c.file;
            continue;
        }
        ASSERT_EQ(said.size(), 1u) << c.file;
        EXPECT_NE(said[0].find(c.logged), std::string::npos) << said[0];
    }
    ShellPrefs() = ShellPreferences();
}

// The hook is a plain function pointer and its lambda can capture nothing, so the count has to
// live outside the test.
int online_changes = 0;

TEST(ShellHelpers, ChangedPreferencesPutTheSendToEntryInStepAndTellThePresence) {
    const fs::path entry =
        fs::path(ToForwardSlash(SendToDir()).c_str()) / (std::string(ProgramName()) + ".desktop");
    online_changes = 0;
    SetOnlinePrefsChangedOrLoaded([] { ++online_changes; });
    ShellPrefs().add_shell_menus = true;
    QuillmatePrefsChangedOrLoaded();
    EXPECT_TRUE(fs::exists(entry));
    ShellPrefs().add_shell_menus = false;
    QuillmatePrefsChangedOrLoaded();
    EXPECT_FALSE(fs::exists(entry));
    // One call per change of preference, so switching the entry on and then off gives 2.
    EXPECT_EQ(online_changes, 2);
    // The hook and the preferences are process-wide, so both go back to their defaults for
    // whatever test runs next.
    SetOnlinePrefsChangedOrLoaded(nullptr);
    ShellPrefs() = ShellPreferences();
}

} // namespace
