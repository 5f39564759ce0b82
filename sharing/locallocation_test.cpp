// Moving an item's local copy on temporary trees, with the questions answered by script: the
// folder-move decision table, the file move, a move to another file system, refusals and a
// failed copy leaving everything where it was, the pop-up entry's move done with the folders
// unwatched and watched again after it, and the Favorites option ticked and unticked.
#include "sharing/putfile_testing.h"

#include "controls/diskwatcher_testing.h"
#include "foundation/paths.h"
#include "foundation/shellfolders.h"
#include "lang/guiconfirm.h"
#include "lang/confirm_testing.h"
#include "platform/vcl/dialogs.h"
#include "sync/session.h"
#include "sync/xfileindex.h"
#include "sync/xfilerescan.h"
#include "sync/xfilesettings.h"
#include "sync/xfilestatus.h"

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

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class LocalLocationTest : public PutFileTest {
  protected:
    void SetUp() override {
        PutFileTest::SetUp();
        qm::SetDialogScript([this](const qm::DialogRequest& request) {
            qm::DialogAnswer answer;
            messages_.push_back(request.text.c_str());
            answer.button = IDOK;
            return answer;
        });
        if (const char* data = getenv("XDG_DATA_HOME"))
            fs::remove_all(std::string(data) + "/Trash");
        // A shared folder "Work/" with two files, everything in step with the server.
        Write(Shared("Work/a.txt"), "shared a");
        Write(Shared("Work/b.txt"), "shared b");
        Write(Shared("note.txt"), "note");
        for (const char* name : {"Work/", "Work/a.txt", "Work/b.txt", "note.txt"})
            AddRecord(name, 8, 100, 100);
        w_ = Window();
    }
    void TearDown() override {
        qm::SetDialogScript(nullptr);
        PutFileTest::TearDown();
    }
    std::string Shared(const std::string& name) const { return dir_ + "/shared/" + name; }
    std::string Out(const std::string& name) const { return dir_ + "/elsewhere/" + name; }
    // The move of "Work/" to the folder, the confirmation answered by the steps.
    bool MoveWork(const std::string& to, std::vector<std::function<void()>> steps = {}) {
        qm::lang::test::ModalSteps run(steps);
        return w_->ChangeLocalLocationDo("Work/", Shared("Work/").c_str(), true, to.c_str(), false);
    }
    // Picks the option and presses the button with the caption (empty: closes the window).
    std::function<void()> Choose(int option, const std::string& button) {
        return [this, option, button] {
            asked_.push_back(Confirm->message->Text().c_str());
            IRadioButton* radios[] = {Confirm->Radio1, Confirm->Radio2, Confirm->Radio3,
                                      Confirm->Radio4};
            radios[option]->SetChecked(true);
            radios[option]->Click();
            for (TButton* b : {static_cast<TButton*>(Confirm->FirstButton),
                               static_cast<TButton*>(Confirm->SecondButton),
                               static_cast<TButton*>(Confirm->ThirdButton)})
                if (!button.empty() && b->Visible() && button == b->Caption().c_str()) {
                    b->Click();
                    return;
                }
            Confirm->ModalResult = 2;
        };
    }
    static std::string Location(const char* name) {
        return XFileGetRealLocation(name, false).c_str();
    }
    TPutFile* w_ = nullptr;
    std::vector<std::string> messages_, asked_;
};

TEST_F(LocalLocationTest, AFolderGoesToAFreeOrEmptyPlaceAndItsLocationEndsInASeparator) {
    for (const bool empty_there : {false, true}) {
        SCOPED_TRACE(empty_there ? "an empty folder there" : "nothing there");
        const std::string to = Out(empty_there ? "empty" : "fresh");
        if (empty_there) fs::create_directories(to);
        fs::create_directories(Out(""));
        ASSERT_TRUE(MoveWork(to));
        EXPECT_EQ(ReadAll(to + "/a.txt"), "shared a");
        EXPECT_FALSE(fs::exists(Shared("Work/a.txt")));
        EXPECT_EQ(Location("Work/"), to + "/");
        EXPECT_TRUE(messages_.empty());
        // Back for the next case.
        fs::rename(to, Shared("Work"));
        XFileSetRealLocation("Work/", AnsiString());
    }
}

TEST_F(LocalLocationTest, TheFolderMoveDecisionTable) {
    struct Case {
        const char* label;
        int option;          // -1: no question expected
        const char* button;  // "OK", "Cancel" or "" (closed)
        bool moved;          // the location recorded
        const char* a_after; // what the new place's a.txt holds
        bool old_kept;       // the old folder still there
    };
    const Case cases[] = {
        {"merge, the old copy wins", 0, "OK", true, "shared a", true},
        {"merge, the new copy wins", 1, "OK", true, "local a", true},
        {"replace the new place with the old", 2, "OK", true, "shared a", false},
        {"use the new place", 3, "OK", true, "local a", false},
        {"cancel", 0, "Cancel", false, "local a", true},
        {"closed", 0, "", false, "local a", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string to = Out("there" + std::to_string(n++));
        Write(to + "/a.txt", "local a");
        Write(to + "/mine.txt", "mine");
        if (!fs::exists(Shared("Work"))) {
            Write(Shared("Work/a.txt"), "shared a");
            Write(Shared("Work/b.txt"), "shared b");
        }
        XFileSetRealLocation("Work/", AnsiString());
        asked_.clear();
        EXPECT_EQ(MoveWork(to, {Choose(c.option, c.button)}), c.moved)
            << (messages_.empty() ? std::string("no message") : messages_.back());
        ASSERT_EQ(asked_.size(), 1u);
        EXPECT_NE(asked_[0].find("A folder exists at both " + Shared("Work/") + " and " + to + "/"),
                  std::string::npos)
            << asked_[0];
        EXPECT_EQ(ReadAll(to + "/a.txt"), c.a_after);
        EXPECT_EQ(fs::exists(Shared("Work/b.txt")), c.old_kept);
        EXPECT_EQ(Location("Work/"), c.moved ? to + "/" : std::string());
        if (c.moved && c.option != 3) {
            EXPECT_EQ(ReadAll(to + "/b.txt"), "shared b");
        }
        if (c.option == 2 && c.moved) {
            EXPECT_FALSE(fs::exists(to + "/mine.txt")); // replaced, and in the trash
        }
    }
}

TEST_F(LocalLocationTest, IdenticalFoldersAskNothingAndAFolderWaitingForUploadIsRefused) {
    const std::string to = Out("same");
    fs::create_directories(Out(""));
    fs::copy(Shared("Work"), to, fs::copy_options::recursive);
    for (const char* f : {"a.txt", "b.txt"})
        fs::last_write_time(to + "/" + f, fs::last_write_time(Shared("Work/") + f));
    ASSERT_TRUE(MoveWork(to));
    EXPECT_TRUE(asked_.empty());
    EXPECT_FALSE(fs::exists(Shared("Work/a.txt")));
    EXPECT_EQ(Location("Work/"), to + "/");

    // A file of the folder still waits for upload: refused, with the advanced-mode hint.
    Write(Shared("Work/a.txt"), "shared a");
    XFileSetRealLocation("Work/", AnsiString());
    XFiles.Item(XFileFindIndex("Work/a.txt", -1)).saved_on_server = false;
    prefs_->fs_advanced_mode = false;
    messages_.clear();
    EXPECT_FALSE(MoveWork(to));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], "You must have the existing folder synchronized before you can change "
                            "it's local location. Turn on advanced mode for sychronization "
                            "options.");
    EXPECT_TRUE(fs::exists(Shared("Work/a.txt")));
    EXPECT_EQ(Location("Work/"), "");
}

TEST_F(LocalLocationTest, AFileMovesIntoTheFolderAndAFileInTheWayOrAFailedMoveChangesNothing) {
    Write(Out("taken/note.txt"), "other");
    EXPECT_FALSE(w_->ChangeLocalLocationDo("note.txt", Shared("note.txt").c_str(), false,
                                           Out("taken").c_str(), false));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], "A file called \"note.txt\" already exists in that location.");
    EXPECT_EQ(ReadAll(Shared("note.txt")), "note");
    // A place that cannot hold it (below a file): the rename fails, the item stays.
    messages_.clear();
    EXPECT_FALSE(w_->ChangeLocalLocationDo("note.txt", Shared("note.txt").c_str(), false,
                                           Out("taken/note.txt").c_str(), false));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].rfind("Failed to rename", 0), 0u) << messages_[0];
    EXPECT_EQ(ReadAll(Shared("note.txt")), "note");
    EXPECT_EQ(Location("note.txt"), "");
    // A free folder: moved, and the location is the file's new path.
    fs::create_directories(Out("free"));
    EXPECT_TRUE(w_->ChangeLocalLocationDo("note.txt", Shared("note.txt").c_str(), false,
                                          Out("free").c_str(), false));
    EXPECT_EQ(ReadAll(Out("free/note.txt")), "note");
    EXPECT_FALSE(fs::exists(Shared("note.txt")));
    EXPECT_EQ(Location("note.txt"), Out("free/note.txt"));
}

// /dev/shm is a memory file system of its own: a rename there is refused as cross-device, and
// the move is a copy and then the original to the trash.
TEST_F(LocalLocationTest, AMoveToAnotherFileSystemCopiesAndThenRemoves) {
    const fs::path other = fs::path("/dev/shm") / ("qm-local-" + std::to_string(getpid()));
    fs::remove_all(other);
    std::error_code error;
    fs::create_directories(other, error);
    if (error) GTEST_SKIP() << "no /dev/shm here";
    const std::string to = (other / "Work").string();
    ASSERT_TRUE(MoveWork(to)) << (messages_.empty() ? "" : messages_[0]);
    EXPECT_EQ(ReadAll(to + "/b.txt"), "shared b");
    EXPECT_FALSE(fs::exists(Shared("Work")));
    EXPECT_EQ(Location("Work/"), to + "/");
    fs::remove_all(other);
}

// A folder that cannot be copied whole (a path in it is longer than a folder copy lists) onto
// another file system: the copy fails before anything is copied, the user is told, and the
// folder stays where it was with its location unrecorded.
TEST_F(LocalLocationTest, AFailedCopyLeavesTheFolderAndItsLocation) {
    const fs::path other = fs::path("/dev/shm") / ("qm-local-fail-" + std::to_string(getpid()));
    fs::remove_all(other);
    std::error_code error;
    fs::create_directories(other, error);
    if (error) GTEST_SKIP() << "no /dev/shm here";
    std::string deep = Shared("Work");
    while (deep.size() < 600)
        deep += "/" + std::string(60, 'd');
    Write(deep + "/deep.txt", "deep");
    const std::string to = (other / "Work").string();
    EXPECT_FALSE(MoveWork(to));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].rfind("Failed to copy \"" + Shared("Work") + "\"", 0), 0u)
        << messages_[0];
    EXPECT_NE(messages_[0].find("too long"), std::string::npos) << "the reason: " << messages_[0];
    EXPECT_EQ(Location("Work/"), "");
    EXPECT_EQ(ReadAll(Shared("Work/a.txt")), "shared a");
    EXPECT_EQ(ReadAll(deep + "/deep.txt"), "deep");
    EXPECT_FALSE(fs::exists(to + "/a.txt"));
    fs::remove_all(other);
}

// "Change local location" from the pop-up menu: while the folder browser asks and the folder
// moves, nothing is watched (the move's own changes are not taken for the user's); the rescan
// after it watches the shared folder again, and the folder's new place with it.
TEST_F(LocalLocationTest, TheMoveRunsUnwatchedAndTheRescanAfterItWatchesAgain) {
    // No session runs (one would point the shared folder at the documents folder and make a
    // watcher of its own): one left by an earlier test of this process is dropped, and the
    // account lacks its password, so that the rescans start none.
    SyncPopDelete();
    prefs_->upload_smtp_auth_pass = "";
    disk_watcher = new DiskWatcher();
    auto watches = [](const std::string& folder) {
        const AList<AnsiString> watched = DiskWatcherTesting::Watched(*disk_watcher);
        for (int i = 0; i < watched.Count(); ++i) {
            std::string each = watched.Item(i).c_str();
            while (each.size() > 1 && each.back() == '/')
                each.pop_back();
            if (each == folder) return true;
        }
        return false;
    };
    SyncRescanLocalXFiles(AnsiString());
    SyncRescanFinishNow();
    ASSERT_TRUE(watches(dir_ + "/shared"));
    const std::string to = Out("moved");
    fs::create_directories(Out(""));
    int watched_while_asked = -1;
    qm::SetDialogScript([&](const qm::DialogRequest& request) {
        qm::DialogAnswer answer;
        if (request.kind == qm::DialogRequest::ChooseFolder) {
            watched_while_asked = DiskWatcherTesting::Watched(*disk_watcher).Count();
            answer.accepted = true;
            answer.folder = to.c_str();
        }
        return answer;
    });
    w_->CurrentItem = "Work/";
    w_->ChangeLocalLocation(nullptr);
    EXPECT_EQ(watched_while_asked, 0);
    EXPECT_EQ(Location("Work/"), to + "/");
    EXPECT_TRUE(SyncRescanRunning()) << "no rescan after the move";
    SyncRescanFinishNow();
    EXPECT_TRUE(watches(dir_ + "/shared"));
    EXPECT_TRUE(watches(to));
    delete disk_watcher;
    disk_watcher = nullptr;
}

TEST_F(LocalLocationTest, TheFavoritesOptionJoinsAndSeparatesTheTwoFolders) {
    // The shell folder value is written with backslashes.
    std::string favorites = ToForwardSlash(LibFavoritesFolder()).c_str();
    while (favorites.size() > 1 && favorites.back() == '/')
        favorites.pop_back();
    ASSERT_FALSE(favorites.empty());
    fs::remove_all(favorites);
    Write(Shared("Favorites/site.url"), "[InternetShortcut]");
    AddRecord("Favorites/", 0, 100, 100);
    AddRecord("Favorites/site.url", 18, 100, 100);
    w_->CurrentItem = "Favorites/";
    // Ticked with no favourites folder of the user's: the shared one goes there (the tick's
    // click runs the option).
    w_->FolderOption1->SetChecked(true);
    // A second run on the joined folder moves nothing and sends nothing to the trash.
    w_->FolderOption1Click(nullptr);
    EXPECT_TRUE(XFileUseLocalFavorties());
    EXPECT_EQ(ReadAll(favorites + "/site.url"), "[InternetShortcut]") << favorites;
    EXPECT_TRUE(messages_.empty()) << messages_[0];
    // Unticked: both places hold the same, and the user is told so.
    w_->FolderOption1->SetChecked(false);
    EXPECT_FALSE(XFileUseLocalFavorties());
    EXPECT_EQ(ReadAll(Shared("Favorites/site.url")), "[InternetShortcut]");
    EXPECT_EQ(ReadAll(favorites + "/site.url"), "[InternetShortcut]");
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("identical copies"), std::string::npos);
    // Ticked while both differ: the favourites question; cancelled, the option is unticked.
    Write(favorites + "/mine.url", "mine");
    asked_.clear();
    {
        qm::lang::test::ModalSteps run({Choose(0, "Cancel")});
        w_->FolderOption1->SetChecked(true);
    }
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_NE(asked_[0].find("You already have a shared favorites folder"), std::string::npos);
    EXPECT_FALSE(w_->FolderOption1->Checked());
    EXPECT_FALSE(XFileUseLocalFavorties());
    fs::remove_all(favorites);
}

} // namespace
