// The installer, the uninstaller and the folder deletion run as real processes (the program's
// installer check in installer_testprog) in the test's private home: the files an install
// puts in place and registers, what an uninstall removes and what it leaves.
#include "foundation/fileops.h"
#include "foundation/filetext.h"
#include "foundation/osversion.h"
#include "foundation/shellfolders.h"
#include "platform/rtl/files.h"
#include "platform/rtl/testbindir_testing.h"
#include "platform/vcl/dialogs.h"
#include "platform/win/files.h"
#include "platform/win/handover.h"
#include "platform/win/process.h"
#include "platform/win/sync.h"
#include "shell/installcore.h"
#include "shell/installer.h"
#include "shell/installer_testing.h"
#include "shell/installitems.h"
#include "foundation/paths.h"
#include "shell/installmanifest.h"
#include "platform/vcl/graphics.h"
#include "platform/win/themeicons.h"
#include "shell/uninstaller.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace installtest;

// Drives the installer from outside: a test lays out a download folder, runs the program copied
// there with installer switches, and reads the files, menu entries and registry values that
// result. SetUp prepares the folder, and Install and Uninstall are the steps that most tests
// combine. Work that another process finishes in its own time is awaited with WaitFor, while
// things that must not happen get a fixed pause. Tests without the fixture, at the end, call the
// switch reader and the command line builder directly.
class InstallerRun : public ::testing::Test {
  protected:
    void SetUp() override {
        // Comes first, so that entries and registrations left by an earlier test cannot satisfy
        // the checks of this one.
        RemoveEarlierInstallations();
        source = Home() + "/Downloads/";
        destination = Home() + "/.local/opt/Quillmate/";
        ASSERT_EQ(lib_mkdir_real(source.c_str()), 1);
        // The test program takes the name "quillmate" here, the name that the manifest lists and
        // that the expected commands contain.
        ASSERT_TRUE(CopyFileA((std::string(QM_TEST_BIN_DIR) + "/installer_testprog").c_str(),
                              (source + "quillmate").c_str(), FALSE));
        Write(source + "Quillmate.ico", "icon");
        Write(source + "Calendar.ico", "calendar icon");
        // Names three files only. The two written below it are left out on purpose, and the first
        // test checks that they are not installed.
        Write(source + kInstallManifest, "quillmate\nQuillmate.ico\nCalendar.ico\n");
        // Whatever else lies in the folder the installer runs from is not the program's.
        Write(source + "holiday.jpg", "someone's picture");
        Write(source + "other_program", "another download");
    }

    std::string Applications() { return StartMenuProgramsDir().str() + "Quillmate/"; }
    std::string Autostart() { return StartMenuStartupDir().str() + "Quillmate.desktop"; }
    // An empty result is how the tests recognise that no uninstall entry is registered.
    std::string UninstallString() {
        return GetRegistryAnsiString(HKEY_LOCAL_MACHINE, UninstallKey("Quillmate").c_str(),
                                     "UninstallString")
            .str();
    }

    // Exit code 0 says only that the installed copy was started. That copy writes "run_args.txt"
    // in its own time, hence the wait. A test that installs twice into the same folder must delete
    // the file in between, or the second wait ends at once on the old one.
    void Install() {
        ASSERT_EQ(RunProgram("\"" + source + "quillmate\" -install -path \"" + destination + "\"",
                             source),
                  0);
        ASSERT_TRUE(WaitFor([&] { return Exists(destination + "run_args.txt"); }))
            << "the installed copy was not started";
    }

    // The file answers the uninstall question in the user's place. The call returns when the
    // uninstaller has ended, but a helper process removes the files after that, so callers must
    // wait for the program file to disappear.
    void Uninstall() {
        Write(destination + "dialog_answer.txt", std::to_string(IDYES));
        ASSERT_EQ(RunProgram("\"" + destination + "quillmate\" -uninstall", destination), 0);
    }

    std::string source;
    std::string destination;
};

TEST_F(InstallerRun, InstallsOnlyTheManifestsFilesRegistersItAndStartsTheInstalledCopy) {
    Install();
    // No "-stop" follows, because Install does not pass that switch.
    EXPECT_EQ(Read(destination + "run_args.txt"), "-after_install\n");
    EXPECT_EQ(Read(destination + "Calendar.ico"), "calendar icon");
    EXPECT_FALSE(Exists(destination + "holiday.jpg"));
    EXPECT_FALSE(Exists(destination + "other_program"));
    const std::string program = destination + "quillmate";
    EXPECT_EQ(UninstallString(), "\"" + program + "\" -uninstall");
    EXPECT_EQ(
        GetRegistryAnsiString(HKEY_LOCAL_MACHINE, UninstallKey("Quillmate").c_str(), "DisplayName")
            .str(),
        "Quillmate");
    // The C++ literal spells the line "cd \" with a carriage return and line feed, then the quoted
    // command with the same ending.
    EXPECT_EQ(Read(destination + "uninstall.bat"), "cd \\\r\n\"" + program + "\" -uninstall\r\n");
    EXPECT_EQ(Read(AppDataFolder().str() + "Quillmate/install_location.txt"), destination + "\r\n");
    // The four items, in the install folder and in the applications menu.
    for (const char* name : {"Quillmate Tray Icon", "Quillmate File Sharing", "Quillmate Calendar",
                             "Uninstall Quillmate"}) {
        EXPECT_TRUE(Exists(destination + name + ".desktop")) << name;
        EXPECT_TRUE(Exists(Applications() + name + ".desktop")) << name;
    }
    const std::string tray = Read(Applications() + "Quillmate Tray Icon.desktop");
    // Program and argument are quoted separately, so a space in the install path does not split
    // the command.
    EXPECT_NE(tray.find("Exec=\"" + program + "\" \"-tray\""), std::string::npos) << tray;
    const std::string startup = Read(Autostart());
    EXPECT_NE(startup.find("Exec=\"" + program + "\" \"-tray\""), std::string::npos) << startup;
    EXPECT_TRUE(Exists(destination + "added_startup.dat"));
}

// What a command line writes (both outputs) and its exit status.
std::string Output(const std::string& command, int* code) {
    // The status is handed on as std::system returns it, not decoded into an exit code; the caller
    // compares it only with 0.
    const std::string out = Home() + "/command-output.txt";
    *code = std::system((command + " >'" + out + "' 2>&1").c_str());
    return Read(out);
}

// The theme's index, where the desktop keeps it (the hicolor-icon-theme package): per folder
// of the theme its size and type, for the folders of applications' icons.
std::map<std::string, std::pair<int, std::string>> HicolorAppFolders() {
    // If the index is not there, nothing is read and the map stays empty, which the calling test
    // reports as a missing package.
    std::ifstream index("/usr/share/icons/hicolor/index.theme");
    std::map<std::string, std::pair<int, std::string>> folders;
    std::string section, line;
    int size = 0;
    std::string type = "Threshold", context;
    // Stores the section read so far, and only if its context is "Applications". It can run only
    // once the section's lines are complete: at the next header, and once more after the loop for
    // the last section.
    auto keep = [&] {
        if (!section.empty() && context == "Applications") folders[section] = {size, type};
    };
    while (std::getline(index, line)) {
        if (line.size() > 2 && line[0] == '[' && line.back() == ']') {
            keep();
            // Cuts off the brackets: "[48x48/apps]" has 12 characters, and the 10 from position 1
            // give "48x48/apps".
            section = line.substr(1, line.size() - 2);
            // Reset for each section, so that a folder lacking one of these lines does not inherit
            // the value of the folder before it.
            size = 0;
            type = "Threshold";
            context.clear();
        } else if (line.rfind("Size=", 0) == 0) {
            size = std::atoi(line.c_str() + 5);
        } else if (line.rfind("Type=", 0) == 0) {
            type = line.substr(5);
        } else if (line.rfind("Context=", 0) == 0) {
            context = line.substr(8);
        }
    }
    keep();
    return folders;
}

// An installation from a build's program folder: its icons go into the user's icon theme,
// where the theme's index finds them at every size they are drawn at, each loading as a
// picture of that size; the menu, install-folder and start-up entries name the theme's icons
// and their menu categories and pass the desktop's own check (desktop-file-validate, with
// nothing to say); the uninstaller takes the icons out of the theme again.
TEST_F(InstallerRun, TheEntriesNameTheProgramsIconsInTheDesktopsIconThemeAndPassItsCheck) {
    const std::string theme = ThemeIconFolder() + "/hicolor/";
    std::error_code ignored;
    // Icons left in the theme by an earlier run would pass the checks below even if this install
    // copied none. A folder that does not exist yet is no failure.
    std::filesystem::remove_all(theme, ignored);
    const std::string built = std::string(QM_TEST_BIN_DIR) + "/";
    std::string manifest = "quillmate\n";
    const std::vector<std::string> icons = ThemeIconFiles(built);
    // Four icon names, each with eight fixed sizes and one scalable drawing, make 4 x 9 = 36
    // files, the numbers counted again after the install.
    ASSERT_GE(icons.size(), 36u) << "drawn beside the test program (pictures/)";
    for (const std::string& icon : icons) {
        const std::string target = source + "icons/" + icon;
        // CopyFileA does not create folders, so the theme's size folders are made first.
        std::filesystem::create_directories(std::filesystem::path(target).parent_path());
        ASSERT_TRUE(CopyFileA((built + "icons/" + icon).c_str(), target.c_str(), FALSE)) << icon;
        manifest += "icons/" + icon + "\n";
    }
    // Replaces the manifest from SetUp. The two .ico files still lie in the source folder but are
    // no longer listed.
    Write(source + kInstallManifest, manifest);
    Install();

    const auto folders = HicolorAppFolders();
    ASSERT_FALSE(folders.empty()) << "the hicolor theme's index (scripts/setup.sh)";
    for (const char* name :
         {"quillmate", "quillmate-calendar", "quillmate-filesharing", "quillmate-uninstall"}) {
        SCOPED_TRACE(name);
        int fixed = 0, scalable = 0;
        for (const auto& [folder, size_type] : folders) {
            if (folder.rfind("scalable/", 0) == 0) {
                EXPECT_EQ(size_type.second, "Scalable");
                scalable += Exists(theme + folder + "/" + name + ".svg");
                continue;
            }
            const std::string png = theme + folder + "/" + name + ".png";
            // The index may list sizes that the program does not bring, so a missing picture is
            // passed over here. The count after the loop catches one that should have been there.
            if (!Exists(png)) continue;
            ++fixed;
            TBitmap picture;
            picture.LoadFromFile(png.c_str());
            // Compares the real picture with the size the index gives its folder, so a picture put
            // into the wrong size folder fails.
            EXPECT_EQ(picture.Width(), size_type.first) << png;
            EXPECT_EQ(picture.Height(), size_type.first) << png;
        }
        EXPECT_EQ(fixed, 8) << "16, 22, 24, 32, 48, 64, 128 and 256 pixels";
        EXPECT_EQ(scalable, 1);
    }

    struct EntryCase {
        std::string file, icon, categories;
    };
    // The tray item is checked in both the menu and the install folder, and the start-up entry
    // must carry the same icon and categories as the tray item.
    const std::vector<EntryCase> entries = {
        {Applications() + "Quillmate Tray Icon.desktop", "quillmate",
         "Office;Calendar;ContactManagement;"},
        {destination + "Quillmate Tray Icon.desktop", "quillmate",
         "Office;Calendar;ContactManagement;"},
        {Applications() + "Quillmate File Sharing.desktop", "quillmate-filesharing",
         "Network;FileTransfer;"},
        {Applications() + "Quillmate Calendar.desktop", "quillmate-calendar", "Office;Calendar;"},
        {Applications() + "Uninstall Quillmate.desktop", "quillmate-uninstall",
         "Settings;PackageManager;"},
        {Autostart(), "quillmate", "Office;Calendar;ContactManagement;"},
    };
    for (const EntryCase& entry : entries) {
        SCOPED_TRACE(entry.file);
        const std::string text = Read(entry.file);
        // The line breaks on both sides make this a whole-line match: without them
        // "Icon=quillmate" would also be found in "Icon=quillmate-calendar".
        EXPECT_NE(text.find("\nIcon=" + entry.icon + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\nCategories=" + entry.categories + "\n"), std::string::npos) << text;
        int code = -1;
        // The validator can print warnings and still exit with 0, so empty output and the status
        // are checked separately.
        EXPECT_EQ(Output("desktop-file-validate '" + ToForwardSlash(entry.file.c_str()).str() + "'",
                         &code),
                  "");
        EXPECT_EQ(code, 0);
    }
    EXPECT_FALSE(Exists(destination + "tmp")) << "no per-version icon copies";

    Uninstall();
    EXPECT_TRUE(WaitFor([&] { return !Exists(destination + "quillmate"); }));
    for (const std::string& icon : icons)
        EXPECT_FALSE(Exists(ThemeIconFolder() + "/" + icon)) << icon;
    EXPECT_TRUE(Exists(theme)) << "the theme's own folder stays";
}

TEST_F(InstallerRun, ARemovedStartupEntryStaysRemovedAcrossAnUpgrade) {
    Install();
    // Stands for a user who deletes the start-up entry by hand.
    rtl_unlink(Autostart().c_str());
    // Without this the second Install would find the file of the first run and not wait for the
    // upgraded copy to start.
    rtl_unlink((destination + "run_args.txt").c_str());
    Install();
    EXPECT_FALSE(Exists(Autostart()));
}

TEST_F(InstallerRun, InstallingFromAnInstallationCopiesTheProgramNotWhatTheInstallMade) {
    Install();
    const std::string second = Home() + "/.local/opt/Second/";
    // The first installation is now the source, and its folder also holds the shortcuts, the batch
    // file and the lists that the first install made.
    ASSERT_EQ(RunProgram("\"" + destination + "quillmate\" -install -path \"" + second + "\"",
                         destination),
              0);
    ASSERT_TRUE(WaitFor([&] { return Exists(second + "run_args.txt"); }));
    // The icon came from the download folder by way of the first installation, so the manifest
    // written there must be good enough to install from.
    EXPECT_EQ(Read(second + "Calendar.ico"), "calendar icon");
    // The message texts of a run are read from "dialogs.txt" in the other tests; the second folder
    // must have none.
    EXPECT_FALSE(Exists(second + "dialogs.txt"));
    // Its own entries, pointing at itself, not copies of the first installation's.
    const std::string tray = Read(second + "Quillmate Tray Icon.desktop");
    EXPECT_NE(tray.find("Exec=\"" + second + "quillmate\""), std::string::npos) << tray;
    EXPECT_EQ(Read(second + "uninstall.bat"),
              "cd \\\r\n\"" + second + "quillmate\" -uninstall\r\n");
}

TEST_F(InstallerRun, UninstallRemovesTheProgramsFilesAndKeepsTheUsersOwn) {
    Install();
    // Neither the manifest nor the install record names this file, so the uninstall has to leave
    // it, and with it the folder.
    Write(destination + "my notes.txt", "the user's own file");
    Uninstall();
    // The copy in the temporary folder removes the files once the uninstaller has ended.
    EXPECT_TRUE(WaitFor([&] { return !Exists(destination + "quillmate"); }));
    // The two lists go last.
    EXPECT_TRUE(WaitFor([&] { return !Exists(destination + kInstallRecord); }));
    // Can be checked without further waiting: the record has gone, and the two lists are removed
    // after the other files.
    for (const char* gone : {"Quillmate.ico", "Calendar.ico", "Quillmate Tray Icon.desktop",
                             "added_startup.dat", kInstallManifest, kInstallRecord, "tmp"})
        EXPECT_FALSE(Exists(destination + gone)) << gone;
    EXPECT_EQ(Read(destination + "my notes.txt"), "the user's own file");
    EXPECT_FALSE(Exists(Applications()));
    EXPECT_FALSE(Exists(Autostart()));
    EXPECT_EQ(UninstallString(), "");
    const std::string dialogs = Read(destination + "dialogs.txt");
    // Shows that the question was really put, and not skipped because an answer lay ready.
    EXPECT_NE(dialogs.find("Are you sure you want to remove Quillmate?"), std::string::npos)
        << dialogs;
}

TEST_F(InstallerRun, UninstallOfAnUntouchedInstallationRemovesTheFolder) {
    Install();
    // The files the runs themselves leave in the program folder are the test's, not the user's.
    Uninstall();
    EXPECT_TRUE(WaitFor([&] { return !Exists(destination + "quillmate"); }));
    // These would keep the folder from being empty, and rmdir removes only an empty folder.
    for (const char* left : {"run_args.txt", "dialog_answer.txt", "dialogs.txt"})
        rtl_unlink((destination + left).c_str());
    EXPECT_TRUE(WaitFor([&] {
        // Tried again on each round, because the helper may still be removing its last files. An
        // unexpected file left behind makes every attempt fail and the wait run out.
        rtl_rmdir(destination.c_str());
        return !Exists(destination);
    }));
}

TEST_F(InstallerRun, AnsweringCancelRemovesNothing) {
    Install();
    Write(destination + "dialog_answer.txt", std::to_string(IDCANCEL));
    // A cancelled uninstall counts as a normal end with 0, unlike a refused one, which ends with
    // 1.
    ASSERT_EQ(RunProgram("\"" + destination + "quillmate\" -uninstall", destination), 0);
    // There is no event to wait for when nothing should happen. The pause gives a wrongly started
    // deletion time to show itself before the checks.
    Sleep(500);
    EXPECT_TRUE(Exists(destination + "quillmate"));
    EXPECT_TRUE(Exists(Applications()));
    EXPECT_NE(UninstallString(), "");
}

// Only the recorded installation uninstalls itself: a copy elsewhere (a download, a second
// unpacked copy) and a copy when no installation is recorded are refused with a message and
// an error, and the installation's files, entries, registration and the user's data stay.
TEST_F(InstallerRun, AnUninstallThatIsNotTheRecordedInstallationIsRefused) {
    Install();
    const std::string data = AppDataFolder().str() + "Quillmate/";
    Write(data + "my data.txt", "the user's data");
    const std::string record = data + "install_location.txt";
    // Kept so that the record can be put back for each case that needs it and for the real
    // uninstall at the end.
    const std::string recorded = Read(record);
    const std::string outside = Home() + "/old/";
    // The folder is where the uninstall is started from, the flag tells whether the location
    // record exists, and the last text is a part of the expected message.
    struct Case {
        const char* what;
        std::string folder;
        bool recorded;
        const char* said;
    };
    // The second case differs from the installation only in "quillmate" against "Quillmate", which
    // are two folders on a case-sensitive file system. The third runs the installed program
    // itself, with only the record missing.
    const Case cases[] = {
        {"a copy outside the installation", outside, true, "is not the installed one"},
        {"a folder whose name differs only in case", Home() + "/.local/opt/quillmate/", true,
         "is not the installed one"},
        {"no installation recorded", destination, false, "no installation of Quillmate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first two cases need a copy of the program in their folder; in the third it is
        // already there from the install.
        if (!lib_is_file((c.folder + "quillmate").c_str())) {
            ASSERT_EQ(lib_mkdir_real(c.folder.c_str()), 1);
            ASSERT_TRUE(CopyFileA((destination + "quillmate").c_str(),
                                  (c.folder + "quillmate").c_str(), FALSE));
        }
        // Set anew for each case, so that no case depends on what the one before it left.
        if (c.recorded)
            Write(record, recorded);
        else
            rtl_unlink(record.c_str());
        // A yes lies ready on purpose: if the question were asked after all, the uninstall would
        // go ahead and the checks below would fail.
        Write(c.folder + "dialog_answer.txt", std::to_string(IDYES));
        rtl_unlink((c.folder + "dialogs.txt").c_str());
        // The 1 comes from GuiInstallInit, which ends the process with it when UninstallPrompt
        // returns false.
        EXPECT_EQ(RunProgram("\"" + c.folder + "quillmate\" -uninstall", c.folder), 1);
        const std::string dialogs = Read(c.folder + "dialogs.txt");
        EXPECT_NE(dialogs.find(c.said), std::string::npos) << dialogs;
        EXPECT_EQ(dialogs.find("Are you sure"), std::string::npos) << dialogs;
        Sleep(500);
        EXPECT_TRUE(Exists(destination + "quillmate"));
        EXPECT_TRUE(Exists(destination + "Quillmate Tray Icon.desktop"));
        EXPECT_TRUE(Exists(Applications() + "Quillmate Tray Icon.desktop"));
        EXPECT_TRUE(Exists(Autostart()));
        // The registered command must still name the installation, even though the refused copy
        // ran from another folder.
        EXPECT_EQ(UninstallString(), "\"" + destination + "quillmate\" -uninstall");
        EXPECT_EQ(Read(data + "my data.txt"), "the user's data");
    }
    // The installation itself still uninstalls.
    Write(record, recorded);
    Uninstall();
    EXPECT_TRUE(WaitFor([&] { return !Exists(destination + "quillmate"); }));
}

// The uninstaller's helper copy runs from a new folder of the user's own, not from the shared
// temporary folder where another user may have planted links under the names the helper
// writes ("last_args.txt") and obeys ("debug.txt").
TEST_F(InstallerRun, TheUninstallersHelperRunsFromAPrivateFolderAndFollowsNoPlantedLink) {
    Install();
    char temp_text[1000];
    // The returned path ends in a separator, so file names are appended to it directly.
    ASSERT_GT(GetTempPathA(sizeof temp_text, temp_text), 0u);
    const std::string temp = temp_text;
    const std::string victim = Home() + "/Documents/victim.txt";
    Write(victim, "another user's file");
    for (const char* planted : {"last_args.txt", "quillmate"}) {
        // create_symlink fails when the name is taken, so whatever an earlier run left is removed
        // first.
        rtl_unlink((temp + planted).c_str());
        // Writing through either link would change the victim file, whose text is compared after
        // the uninstall.
        std::filesystem::create_symlink(victim, temp + planted);
    }
    Write(temp + "debug.txt", "planted");
    const std::string runtime = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/quillmate/";
    std::error_code ignored;
    // Clears the helper folders of earlier runs, so that the one counted below must come from this
    // uninstall.
    for (const auto& entry : std::filesystem::directory_iterator(runtime, ignored))
        if (entry.path().filename().string().rfind("uninstall-", 0) == 0)
            std::filesystem::remove_all(entry.path(), ignored);

    Uninstall();
    EXPECT_TRUE(WaitFor([&] { return !Exists(destination + "quillmate"); }));
    EXPECT_EQ(Read(victim), "another user's file");
    EXPECT_FALSE(Exists(temp + "log.txt")) << "the planted debug marker was not obeyed";
    std::vector<std::filesystem::path> helpers;
    for (const auto& entry : std::filesystem::directory_iterator(runtime, ignored))
        if (entry.path().filename().string().rfind("uninstall-", 0) == 0)
            helpers.push_back(entry.path());
    // Has to stop the test when it fails, since the checks after it use the first element.
    ASSERT_EQ(helpers.size(), 1u);
    // symlink_status does not follow links, so a link to a folder would not pass as a folder here.
    const std::filesystem::file_status status = std::filesystem::symlink_status(helpers[0]);
    EXPECT_TRUE(std::filesystem::is_directory(status));
    // Read, write and enter for the owner and nothing for group or others, mode 0700.
    EXPECT_EQ(status.permissions(), std::filesystem::perms::owner_all);
    EXPECT_EQ(std::system(("test -O '" + helpers[0].string() + "'").c_str()), 0)
        << "the folder is this user's";
    // The helper ran there, and wrote its own argument record there.
    EXPECT_TRUE(Exists(helpers[0].string() + "/quillmate"));
    EXPECT_NE(Read(helpers[0].string() + "/last_args.txt").find("-deldir"), std::string::npos);
    // The shared temporary folder outlives the test, so the planted names are taken out again.
    for (const char* planted : {"last_args.txt", "quillmate", "debug.txt"})
        rtl_unlink((temp + planted).c_str());
}

TEST_F(InstallerRun, DelDirOfAFolderWithoutAManifestTouchesNothing) {
    const std::string folder = Home() + "/Documents/";
    // The folder gets no manifest, so nothing in it is known to belong to a program.
    Write(folder + "letter.txt", "keep me");
    // The id of a process that has ended: the deletion does not wait.
    std::string command = "true";
    STARTUPINFOA startup;
    GetStartupInfoA(&startup);
    PROCESS_INFORMATION ended{};
    ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &ended));
    // Makes sure that the process has ended before its id is handed over.
    ASSERT_EQ(WaitForSingleObject(ended.hProcess, 30'000), WAIT_OBJECT_0);
    CloseHandle(ended.hProcess);
    CloseHandle(ended.hThread);
    // The quote before the folder is left open, as in the line that DelDirCommandLine writes: the
    // rest of the line is the folder, with its trailing separator.
    ASSERT_EQ(RunProgram("\"" + source + "quillmate\" -deldir " +
                             std::to_string(ended.dwProcessId) + " \"" + folder,
                         source),
              0);
    EXPECT_EQ(Read(folder + "letter.txt"), "keep me");
}

TEST_F(InstallerRun, DelDirWaitsForTheProcessThenRemovesTheManifestsFiles) {
    const std::string folder = Home() + "/old/";
    Write(folder + "quillmate", "old program");
    Write(folder + "sub/data.bin", "old data");
    // One entry lies in a subfolder, so the deletion also has to clear "sub" before the folder
    // itself can go.
    Write(folder + kInstallManifest, "quillmate\nsub/data.bin\n");
    // A running process of the test: the deletion waits until it has ended.
    std::string command = "sleep 2";
    STARTUPINFOA startup;
    GetStartupInfoA(&startup);
    PROCESS_INFORMATION waited{};
    ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &waited));
    // Held in a named string, because CreateProcessA needs a command line that it may write to.
    std::string del = "\"" + source + "quillmate\" -deldir " + std::to_string(waited.dwProcessId) +
                      " \"" + folder;
    PROCESS_INFORMATION deleter{};
    ASSERT_TRUE(CreateProcessA(nullptr, del.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &deleter));
    // Waits for both in turn; the folder is looked at only after the deleting process has
    // finished.
    ASSERT_EQ(WaitForSingleObject(waited.hProcess, 30'000), WAIT_OBJECT_0);
    ASSERT_EQ(WaitForSingleObject(deleter.hProcess, 30'000), WAIT_OBJECT_0);
    // The whole folder is gone, including the manifest, which does not list itself.
    EXPECT_FALSE(Exists(folder));
    for (HANDLE handle : {waited.hProcess, waited.hThread, deleter.hProcess, deleter.hThread})
        CloseHandle(handle);
}

TEST_F(InstallerRun, TheStopCheckFindsARunningCopyUnderTheProgramsRealName) {
    // A folder holding a program file of this test's own name, with a copy running there.
    const std::string folder = Home() + "/.local/opt/Other/";
    // The stop check is called inside this test process, so the program name it looks for is the
    // test's own and not "quillmate".
    const std::string name = GetExe().str();
    Write(folder + name, "program");
    // Tells the program started below which program path to pose as a running copy of.
    Write(source + "hold_instance.txt", folder + name + "\n");
    PROCESS_INFORMATION holder{};
    ASSERT_TRUE(Start("\"" + source + "quillmate\"", source, &holder));
    // The copy must have announced itself first, or the check could run too early and find
    // nothing.
    ASSERT_TRUE(WaitFor([&] { return Exists(source + "holding.txt"); }));
    // The same folder without its final separator, which must be recognised as well.
    const std::string bare = folder.substr(0, folder.size() - 1);
    EXPECT_TRUE(QuillmateStopExistingVersion(folder.c_str(), true));
    EXPECT_TRUE(QuillmateStopExistingVersion(bare.c_str(), true));
    // The copy has no messaging window to ask: the stop gives up.
    EXPECT_FALSE(QuillmateStopExistingVersion(folder.c_str(), false));
    Write(source + "release.txt", "x");
    ASSERT_EQ(WaitForSingleObject(holder.hProcess, 30'000), WAIT_OBJECT_0);
    CloseHandle(holder.hProcess);
    CloseHandle(holder.hThread);
    // With no copy running the two modes answer differently: the check says false, none was found,
    // while the stop says true, none is left.
    EXPECT_FALSE(QuillmateStopExistingVersion(folder.c_str(), true));
    EXPECT_TRUE(QuillmateStopExistingVersion(folder.c_str(), false));
    // A folder without a program file of that name holds no copy of it.
    const std::string other = Home() + "/.local/opt/Third/";
    // The folder does hold a program, but not under the name looked for, so even the stop answers
    // false here.
    Write(other + "quillmate.exe", "another program");
    EXPECT_FALSE(QuillmateStopExistingVersion(other.c_str(), true));
    EXPECT_FALSE(QuillmateStopExistingVersion(other.c_str(), false));
    EXPECT_FALSE(QuillmateStopExistingVersion("", false));
}

struct SwitchCase {
    std::vector<const char*> args;
    bool install, uninstall, stop, delete_folder;
    const char* destination;
};

// "p" takes the place of the program name. The cases cover a switch without its value, a repeated
// "-path" where the last wins, switches before and after "-deldir", and "-INSTALL", which is not
// recognised because the comparison is case-sensitive.
TEST(InstallSwitches, AreReadAsTheCheckReadsThem) {
    const SwitchCase cases[] = {
        {{"p", "-install"}, true, false, false, false, ""},
        {{"p", "-setup", "-path", "/a"}, true, false, false, false, "/a"},
        {{"p", "-install", "-uninstall"}, true, true, false, false, ""},
        {{"p", "-install", "-path"}, true, false, false, false, ""},
        {{"p", "-path", "/a", "-path", "/b"}, false, false, false, false, "/b"},
        {{"p", "-install", "-deldir", "12", "/f/"}, true, false, false, true, ""},
        {{"p", "-deldir", "12", "/f/", "-install"}, false, false, false, true, ""},
        {{"p", "-deldir", "12"}, false, false, false, false, ""},
        {{"p", "-stop", "-INSTALL"}, false, false, true, false, ""},
    };
    for (const SwitchCase& c : cases) {
        const InstallSwitches s =
            ReadInstallSwitches(static_cast<int>(c.args.size()), c.args.data());
        // Only a label for failure messages: the first argument after the program name.
        const std::string line = c.args.size() > 1 ? c.args[1] : "";
        EXPECT_EQ(s.install, c.install) << line;
        EXPECT_EQ(s.uninstall, c.uninstall) << line;
        EXPECT_EQ(s.stop, c.stop) << line;
        EXPECT_EQ(s.delete_folder, c.delete_folder) << line;
        EXPECT_EQ(s.destination.str(), c.destination) << line;
    }
    // The table has no columns for the process id and the folder, so they are checked with a list
    // of their own.
    const char* deldir[] = {"p", "-deldir", "1234", "/opt/P/"};
    const InstallSwitches s = ReadInstallSwitches(4, deldir);
    EXPECT_EQ(s.process_id, 1234);
    EXPECT_EQ(s.folder.str(), "/opt/P/");
}

TEST(DelDirCommandLine, HandsTheFolderOverWithItsTrailingSeparator) {
    const AnsiString line = DelDirCommandLine("/tmp/quillmate", 1234, "/opt/Program Files/P/");
    // The folder's quote is not closed, and the splitting below shows that the rest of the line
    // still arrives as one word, with its space and its last separator.
    EXPECT_EQ(line.str(), "\"/tmp/quillmate\" -deldir 1234 \"/opt/Program Files/P/");
    const std::vector<std::string> words = qm::win::SplitCommandLine(line.c_str());
    ASSERT_EQ(words.size(), 4u);
    EXPECT_EQ(words[2], "1234");
    EXPECT_EQ(words[3], "/opt/Program Files/P/");
    // With or without a separator at the end of the folder, the joined path has exactly one.
    EXPECT_EQ(UninstallCopyPath("/tmp", "quillmate").str(), "/tmp/quillmate");
    EXPECT_EQ(UninstallCopyPath("/tmp/", "quillmate").str(), "/tmp/quillmate");
}

} // namespace
