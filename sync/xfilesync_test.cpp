// The shared files through the Quillpost test server: two computers of one user as two real
// processes (xfilesync_testprog), and one computer in this process against a server whose
// store the test changes as another computer would.
#include "platform/rtl/testbindir_testing.h"
#include "sync/xfilesync.h"

#include "calendar/model/store.h"
#include "net/guipop.h"
#include "net/tcptest_testing.h"
#include "shell/messagequeue.h"
#include "shell/startmodules.h"
#include "foundation/timebind.h"
#include "lang/confirmparams.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/environ.h"
#include "platform/rtl/spawn.h"
#include "prefs/store/accounts.h"
#include "sync/session_testing.h"
#include "sync/syncstate.h"
#include "sync/xfilehooks.h"
#include "sync/xfileindexfile.h"
#include "sync/xfilerescan.h"
#include "sync/xfilesettings.h"
#include "sync/xfilestatus.h"
#include "tests/quillpost/testserver.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteAll(const fs::path& path, const std::string& data, long long mtime = 0) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << data;
    if (mtime > 0) timelib_set_mtime(path.c_str(), static_cast<int32_t>(mtime));
}

long long MTime(const fs::path& path) {
    return fs::exists(path) ? timelib_mtime(path.c_str()) : -1;
}

// Makes a FIFO with the system's mkfifo; true when it worked.
bool MakeFifo(const fs::path& path) {
    const std::string p = path.string();
    const char* argv[] = {"/usr/bin/mkfifo", p.c_str(), nullptr};
    rtl_spawn_options options;
    int pid = 0, code = -1;
    if (rtl_spawn(argv, options, &pid) != 0) return false;
    return rtl_spawn_wait(pid, 10000, &code) == 1 && code == 0;
}

// ---- two computers, two processes ----

// One computer: its own home, run as xfilesync_testprog until it is in step.
class Computer {
  public:
    explicit Computer(fs::path home) : home_(std::move(home)) {
        for (const char* d :
             {"home", "home/.config", "home/.local/share", "home/.cache", "run", "tmp"})
            fs::create_directories(home_ / d);
        fs::permissions(home_ / "run", fs::perms::owner_all);
    }

    // Runs one sync; true when the program was in step. The report is kept.
    bool Sync(int port, std::vector<std::string> words = {}) {
        const std::string program = std::string(QM_TEST_BIN_DIR) + "/xfilesync_testprog";
        const std::string report = (home_ / "report.txt").string();
        std::vector<std::string> args = {program, std::to_string(port), report};
        args.insert(args.end(), words.begin(), words.end());
        std::vector<const char*> argv;
        for (const std::string& a : args)
            argv.push_back(a.c_str());
        argv.push_back(nullptr);
        std::vector<std::string> env = {
            "HOME=" + (home_ / "home").string(),
            "XDG_CONFIG_HOME=" + (home_ / "home/.config").string(),
            "XDG_DATA_HOME=" + (home_ / "home/.local/share").string(),
            "XDG_CACHE_HOME=" + (home_ / "home/.cache").string(),
            "XDG_RUNTIME_DIR=" + (home_ / "run").string(),
            "TMPDIR=" + (home_ / "tmp").string(),
            "QM_TEST_HOME=" + home_.string(),
            "QT_QPA_PLATFORM=offscreen",
            std::string("PATH=") + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin"),
        };
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        rtl_spawn_options options;
        options.environment = envp.data();
        options.search_path = false;
        int pid = 0;
        code_ = -100;
        if (rtl_spawn(argv.data(), options, &pid) != 0) return false;
        int code = -1;
        // The loop is pumped meanwhile: the server runs on its own threads.
        bool ended = false;
        PumpUntil([&] { return ended = ended || rtl_spawn_wait(pid, 0, &code) == 1; }, 60s);
        code_ = code;
        if (!ended) return false;
        report_.clear();
        messages_.clear();
        std::istringstream in(ReadAll(report));
        std::string line;
        while (std::getline(in, line)) {
            const size_t blank = line.find(' ');
            const std::string key = line.substr(0, blank);
            const std::string value = blank == std::string::npos ? "" : line.substr(blank + 1);
            if (key == "message")
                messages_.push_back(value);
            else
                report_[key] = value;
        }
        if (shared_.empty()) shared_ = report_["shared"];
        return code == 0;
    }

    fs::path Shared() const { return shared_; }
    fs::path Trash() const { return home_ / "home/.local/share/Trash/files"; }
    fs::path UserFile(const std::string& name) const {
        // The user data folder holds the address book and the preference files.
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(home_ / "home"))
            if (e.path().filename() == name && e.path().string().find("Trash") == std::string::npos)
                return e.path();
        return {};
    }
    std::string Report(const std::string& key) { return report_[key]; }
    const std::vector<std::string>& Messages() const { return messages_; }
    // The exit code of the last run (-100: not started).
    int code_ = 0;

  private:
    fs::path home_;
    fs::path shared_;
    std::map<std::string, std::string> report_;
    std::vector<std::string> messages_;
};

class TwoComputers : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::path(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") /
                ("qmtwo" + std::to_string(rtl_getpid()));
        fs::remove_all(root_);
        server_ = std::make_unique<quillpost::Server>(quillpost::Config{});
        server_->store().AddUser("alice", "secret", "alice@example.org");
        std::string error;
        ASSERT_TRUE(server_->Start(&error)) << error;
    }
    void TearDown() override {
        server_.reset();
        fs::remove_all(root_);
    }
    int Port() const { return server_->plain_port(); }
    // The last lines the server received, for a failure's message.
    std::string Tail() const {
        std::vector<std::string> lines;
        for (const quillpost::TranscriptEntry& e : server_->Transcript())
            if (e.direction == 'C') lines.push_back(e.line);
        std::string text;
        for (size_t i = lines.size() > 40 ? lines.size() - 40 : 0; i < lines.size(); ++i)
            text += lines[i].substr(0, 100) + "\n";
        return text;
    }

    fs::path root_;
    std::unique_ptr<quillpost::Server> server_;
};

TEST_F(TwoComputers, FilesSettingsDeletionsAndKeptFilesTravelBetweenThem) {
    Computer a(root_ / "a"), b(root_ / "b");
    ASSERT_TRUE(a.Sync(Port())) << a.code_;
    ASSERT_TRUE(b.Sync(Port())) << b.code_;
    ASSERT_FALSE(a.Shared().empty());
    ASSERT_NE(a.Shared(), b.Shared());

    // A file made on A appears on B with its content and A's time, in its folder.
    const long long t1 = 1600000000;
    WriteAll(a.Shared() / "docs/note.txt", "first version\n", t1);
    WriteAll(a.Shared() / "docs/empty.txt", "", t1 + 5);
    ASSERT_TRUE(a.Sync(Port()));
    ASSERT_TRUE(server_->store().FileInfo("alice", "web/docs/note.txt"));
    ASSERT_TRUE(b.Sync(Port()));
    EXPECT_EQ(ReadAll(b.Shared() / "docs/note.txt"), "first version\n");
    EXPECT_EQ(MTime(b.Shared() / "docs/note.txt"), t1);
    ASSERT_TRUE(fs::is_regular_file(b.Shared() / "docs/empty.txt")) << "an empty file is written";
    EXPECT_EQ(fs::file_size(b.Shared() / "docs/empty.txt"), 0u);
    EXPECT_EQ(MTime(b.Shared() / "docs/empty.txt"), t1 + 5);

    // An edit on B reaches A.
    const long long t2 = 1700000000;
    WriteAll(b.Shared() / "docs/note.txt", "second version, longer\n", t2);
    ASSERT_TRUE(b.Sync(Port()));
    ASSERT_TRUE(a.Sync(Port()));
    EXPECT_EQ(ReadAll(a.Shared() / "docs/note.txt"), "second version, longer\n");
    EXPECT_EQ(MTime(a.Shared() / "docs/note.txt"), t2);

    // A setting made on A reaches B.
    ASSERT_TRUE(a.Sync(Port(), {"comment", "docs/note.txt", "seen from A"}));
    ASSERT_TRUE(b.Sync(Port(), {"show", "docs/note.txt"}));
    EXPECT_EQ(b.Report("comment"), "seen from A");

    // The address book and the global preferences, changed on A, reach B merged.
    const std::string book = "[bob]\r\nabk_email bob@example.org\r\n";
    ASSERT_TRUE(a.Sync(Port(), {"abk", book, "global-on"}));
    EXPECT_EQ(a.Report("global"), "1");
    ASSERT_TRUE(b.Sync(Port()));
    EXPECT_EQ(ReadAll(b.UserFile("default.abk")), book);
    EXPECT_EQ(b.Report("global"), "1") << "the global preference came through the server";

    // A deletion on A: B's copy goes to the trash, and B tells the user.
    fs::remove(a.Shared() / "docs/note.txt");
    ASSERT_TRUE(a.Sync(Port()));
    EXPECT_FALSE(server_->store().FileInfo("alice", "web/docs/note.txt"));
    ASSERT_TRUE(b.Sync(Port())) << ReadAll(root_ / "b/report.txt") << Tail();
    EXPECT_FALSE(fs::exists(b.Shared() / "docs/note.txt"));
    EXPECT_EQ(ReadAll(b.Trash() / "note.txt"), "second version, longer\n");
    ASSERT_EQ(b.Messages().size(), 1u);
    EXPECT_NE(b.Messages()[0].find("The following 1 shared files(s) and folder(s) were deleted"),
              std::string::npos)
        << b.Messages()[0];
    EXPECT_NE(b.Messages()[0].find("docs/note.txt"), std::string::npos) << b.Messages()[0];
    EXPECT_TRUE(fs::exists(b.Shared() / "docs/empty.txt"));
}

// The local files of a shared folder whose names begin with the prefix, with their contents.
std::map<std::string, std::string> FilesLike(const fs::path& folder, const std::string& prefix) {
    std::map<std::string, std::string> found;
    if (!fs::is_directory(folder)) return found;
    for (const fs::directory_entry& e : fs::directory_iterator(folder))
        if (e.path().filename().string().rfind(prefix, 0) == 0)
            found[e.path().filename().string()] = ReadAll(e.path());
    return found;
}

// A copy's name is the item's with " (conflict YYYY-MM-DD HHMM)" before its extension.
bool IsConflictName(const std::string& name, const std::string& base, const std::string& ext) {
    const std::string head = base + " (conflict ";
    if (name.rfind(head, 0) != 0 || name.size() != head.size() + 16 + ext.size()) return false;
    const std::string stamp = name.substr(head.size(), 15);
    for (size_t i = 0; i < stamp.size(); ++i) {
        const bool digit = stamp[i] >= '0' && stamp[i] <= '9';
        if ((i == 4 || i == 7) ? stamp[i] != '-' : i == 10 ? stamp[i] != ' ' : !digit) return false;
    }
    return name.substr(head.size() + 15) == ")" + ext;
}

// Both computers changed the same items while one of them was cut off: nothing of either
// change is lost. An edit on both sides keeps the other computer's version under the name
// and this one's beside it as a conflict copy, on both computers and on the server; a delete
// here of an item edited there restores it; an edit here of an item deleted there stays.
TEST_F(TwoComputers, ChangesOnBothSidesKeepBothVersionsEverywhere) {
    Computer a(root_ / "a"), b(root_ / "b");
    ASSERT_TRUE(a.Sync(Port())) << a.code_;
    ASSERT_TRUE(b.Sync(Port())) << b.code_;
    const long long t0 = 1600000000;
    WriteAll(a.Shared() / "docs/report.txt", "first report\n", t0);
    WriteAll(a.Shared() / "docs/plan.txt", "first plan\n", t0);
    WriteAll(a.Shared() / "docs/notes.txt", "first notes\n", t0);
    ASSERT_TRUE(a.Sync(Port()));
    ASSERT_TRUE(b.Sync(Port()));
    ASSERT_EQ(ReadAll(b.Shared() / "docs/report.txt"), "first report\n");

    // A is cut off (not running) while both change the files.
    WriteAll(a.Shared() / "docs/report.txt", "report as edited on A\n", t0 + 100);
    fs::remove(a.Shared() / "docs/plan.txt");
    WriteAll(a.Shared() / "docs/notes.txt", "notes as edited on A\n", t0 + 100);
    WriteAll(b.Shared() / "docs/report.txt", "report as edited on B, longer\n", t0 + 200);
    WriteAll(b.Shared() / "docs/plan.txt", "plan as edited on B\n", t0 + 200);
    fs::remove(b.Shared() / "docs/notes.txt");
    ASSERT_TRUE(b.Sync(Port())) << ReadAll(root_ / "b/report.txt");

    // A comes back.
    ASSERT_TRUE(a.Sync(Port())) << ReadAll(root_ / "a/report.txt") << Tail();
    EXPECT_EQ(ReadAll(a.Shared() / "docs/report.txt"), "report as edited on B, longer\n")
        << "the server's version keeps the name";
    const std::map<std::string, std::string> copies = FilesLike(a.Shared() / "docs", "report (");
    ASSERT_EQ(copies.size(), 1u) << "one conflict copy";
    const std::string copy = copies.begin()->first;
    EXPECT_TRUE(IsConflictName(copy, "report", ".txt")) << copy;
    EXPECT_EQ(copies.begin()->second, "report as edited on A\n");
    EXPECT_EQ(MTime(a.Shared() / "docs/report.txt"), t0 + 200);
    EXPECT_EQ(MTime(a.Shared() / "docs" / copy), t0 + 100) << "the copy keeps its own time";
    EXPECT_EQ(ReadAll(a.Shared() / "docs/plan.txt"), "plan as edited on B\n")
        << "a delete here of an item changed there restores it";
    EXPECT_EQ(ReadAll(a.Shared() / "docs/notes.txt"), "notes as edited on A\n")
        << "an edit here of an item deleted there stays";

    // The server holds every version.
    const auto on_server = [this](const std::string& name) {
        const auto file = server_->store().GetFile("alice", "web/docs/" + name);
        return file ? file->data : std::string("(none)");
    };
    EXPECT_EQ(on_server("report.txt"), "report as edited on B, longer\n");
    EXPECT_EQ(on_server(copy), "report as edited on A\n");
    EXPECT_EQ(on_server("plan.txt"), "plan as edited on B\n");
    EXPECT_EQ(on_server("notes.txt"), "notes as edited on A\n");

    // The user of A was told once, in a notice and in the status.
    ASSERT_EQ(a.Messages().size(), 1u);
    EXPECT_NE(a.Messages()[0].find("docs/report.txt  ->  docs/" + copy), std::string::npos)
        << a.Messages()[0];
    EXPECT_NE(a.Messages()[0].find("docs/plan.txt"), std::string::npos) << a.Messages()[0];
    EXPECT_NE(a.Messages()[0].find("restored"), std::string::npos) << a.Messages()[0];
    EXPECT_NE(a.Report("status").find("Both versions of docs/report.txt are kept"),
              std::string::npos)
        << a.Report("status");

    // B gets what A kept, and nothing of its own is lost.
    ASSERT_TRUE(b.Sync(Port())) << ReadAll(root_ / "b/report.txt");
    EXPECT_EQ(ReadAll(b.Shared() / "docs/report.txt"), "report as edited on B, longer\n");
    EXPECT_EQ(ReadAll(b.Shared() / "docs" / copy), "report as edited on A\n");
    EXPECT_EQ(ReadAll(b.Shared() / "docs/plan.txt"), "plan as edited on B\n");
    EXPECT_EQ(ReadAll(b.Shared() / "docs/notes.txt"), "notes as edited on A\n");
    EXPECT_TRUE(b.Messages().empty()) << b.Messages()[0];
}

// A folder shared where it lies, outside the shared folder, on a drive that is unplugged:
// its place is not read, so nothing in it is deleted on the server, nor on the user's other
// computer, and the status says why; files coming from the other computer meanwhile (which
// make the folder watcher rescan the shared folder) still arrive. Plugged in again, it is in
// step, and still nothing is deleted when files arrive.
TEST_F(TwoComputers, AnUnpluggedOutsideFolderDeletesNothingAnywhere) {
    Computer a(root_ / "a"), b(root_ / "b");
    ASSERT_TRUE(a.Sync(Port())) << a.code_;
    ASSERT_TRUE(b.Sync(Port())) << b.code_;
    const fs::path drive = root_ / "usb" / "drive";
    WriteAll(drive / "photo.jpg", "photo", 1600000000);
    ASSERT_TRUE(a.Sync(Port(), {"share", "drive/", drive.string()}))
        << ReadAll(root_ / "a/report.txt");
    ASSERT_TRUE(server_->store().FileInfo("alice", "web/drive/photo.jpg")) << Tail();
    ASSERT_TRUE(b.Sync(Port()));
    ASSERT_EQ(ReadAll(b.Shared() / "drive/photo.jpg"), "photo");

    const auto nothing_deleted = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_TRUE(server_->store().FileInfo("alice", "web/drive/")) << Tail();
        EXPECT_TRUE(server_->store().FileInfo("alice", "web/drive/photo.jpg")) << Tail();
        ASSERT_TRUE(b.Sync(Port())) << ReadAll(root_ / "b/report.txt");
        EXPECT_EQ(ReadAll(b.Shared() / "drive/photo.jpg"), "photo");
        EXPECT_TRUE(b.Messages().empty()) << b.Messages()[0];
    };

    // Unplugged, while a file made on B comes to A.
    fs::rename(root_ / "usb", root_ / "usb.away");
    WriteAll(b.Shared() / "from-b.txt", "made on B");
    ASSERT_TRUE(b.Sync(Port()));
    ASSERT_TRUE(a.Sync(Port(), {"item", "drive/"})) << ReadAll(root_ / "a/report.txt");
    EXPECT_EQ(ReadAll(a.Shared() / "from-b.txt"), "made on B");
    EXPECT_NE(a.Report("status").find("is not there"), std::string::npos) << a.Report("status");
    EXPECT_NE(a.Report("status").find(drive.string()), std::string::npos) << a.Report("status");
    EXPECT_NE(a.Report("item").find("is not there"), std::string::npos) << a.Report("item");
    EXPECT_FALSE(fs::exists(drive)) << "not made again";
    nothing_deleted("unplugged");

    // Plugged in again, while another file comes.
    fs::rename(root_ / "usb.away", root_ / "usb");
    WriteAll(b.Shared() / "again.txt", "again");
    ASSERT_TRUE(b.Sync(Port()));
    ASSERT_TRUE(a.Sync(Port(), {"item", "drive/"})) << ReadAll(root_ / "a/report.txt");
    EXPECT_EQ(ReadAll(a.Shared() / "again.txt"), "again");
    EXPECT_EQ(a.Report("status"), "Status: Synchronized with server");
    EXPECT_EQ(a.Report("item").find("is not there"), std::string::npos) << a.Report("item");
    EXPECT_EQ(ReadAll(drive / "photo.jpg"), "photo");
    nothing_deleted("plugged in again");
}

// The server refuses A's upload ("-ERR ..."): A holds it, says so with the server's text,
// and goes on; a file and an event made on B meanwhile still reach A, in a later run of A
// whose upload is refused again.
TEST_F(TwoComputers, ARefusedUploadOnOneDoesNotStopWhatTheOtherMakes) {
    Computer a(root_ / "a"), b(root_ / "b");
    ASSERT_TRUE(a.Sync(Port())) << a.code_;
    ASSERT_TRUE(b.Sync(Port())) << b.code_;
    const std::vector<std::string> a_words = {"held", "mine.txt", "item", "mine.txt", "events"};
    const auto refused_and_told = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_FALSE(server_->store().FileInfo("alice", "web/mine.txt")) << Tail();
        const std::string status = a.Report("status");
        EXPECT_NE(status.find("Waiting to upload web/mine.txt: refused (-ERR not allowed here); "
                              "tried again in "),
                  std::string::npos)
            << status;
        EXPECT_NE(a.Report("item").find("Waiting: the upload was refused (-ERR not allowed here)"),
                  std::string::npos)
            << a.Report("item");
        EXPECT_EQ(ReadAll(a.Shared() / "mine.txt"), "mine") << "kept here";
    };

    server_->Refuse("xfile_put", "-ERR not allowed here");
    WriteAll(a.Shared() / "mine.txt", "mine");
    ASSERT_TRUE(a.Sync(Port(), a_words)) << ReadAll(root_ / "a/report.txt") << Tail();
    refused_and_told("refused");

    // B makes a file and an event (B's own uploads are not refused).
    server_->ClearFaults();
    WriteAll(b.Shared() / "from-b.txt", "made on B");
    ASSERT_TRUE(b.Sync(Port(), {"event", "Dentist, made on B"})) << ReadAll(root_ / "b/report.txt");
    ASSERT_TRUE(server_->store().FileInfo("alice", "web/from-b.txt")) << Tail();

    // A starts again and is refused again, and still gets them.
    server_->Refuse("xfile_put", "-ERR not allowed here");
    ASSERT_TRUE(a.Sync(Port(), a_words)) << ReadAll(root_ / "a/report.txt") << Tail();
    EXPECT_EQ(ReadAll(a.Shared() / "from-b.txt"), "made on B");
    EXPECT_NE(ReadAll(root_ / "a/report.txt").find("\nevent Dentist, made on B\n"),
              std::string::npos)
        << ReadAll(root_ / "a/report.txt");
    refused_and_told("refused again");
    EXPECT_TRUE(a.Messages().empty()) << a.Messages()[0];

    // Allowed again, it goes.
    server_->ClearFaults();
    ASSERT_TRUE(a.Sync(Port(), {"item", "mine.txt"})) << ReadAll(root_ / "a/report.txt");
    ASSERT_TRUE(server_->store().FileInfo("alice", "web/mine.txt")) << Tail();
    EXPECT_EQ(a.Report("status"), "Status: Synchronized with server");
}

// ---- one computer in this process ----

class XFileSyncTest : public SessionTest {
  public:
    void SetUp() override {
        SessionTest::SetUp();
        rtl_clock_real();
        SyncXFileSyncTestingReset();
        SyncRescanTestingReset();
        SyncXFileSyncStart();
        server_ = std::make_unique<quillpost::Server>(quillpost::Config{});
        server_->store().AddUser("alice", "secret", "alice@example.org");
        std::string error;
        ASSERT_TRUE(server_->Start(&error)) << error;
        SetAccount("127.0.0.1:" + std::to_string(server_->plain_port()));
        prefs_->top_folder_sync = true;
        CalendarCreatePop();
        ASSERT_TRUE(sync_pop);
        shared_ = sync_shared_folder.c_str();
    }
    void TearDown() override {
        SyncTestingReset();
        SyncXFileSyncTestingReset();
        // The session's other tests run without this part.
        SyncWorkHooks& work = SyncWork();
        work.file_list = nullptr;
        work.file_save = nullptr;
        work.file_load = nullptr;
        work.file_list_reply = nullptr;
        work.file_put_reply = nullptr;
        work.file_info_put_reply = nullptr;
        work.file_get_reply = nullptr;
        work.file_del_reply = nullptr;
        work.current_xfile = nullptr;
        work.xfile_progress = nullptr;
        XFileSession().is_transferring = nullptr;
        XFileSession().cancel_if_doing_file = nullptr;
        SyncRescanTestingReset();
        server_.reset();
        if (!shared_.empty()) fs::remove_all(shared_);
        SessionTest::TearDown();
    }

    // Runs the sync until the long poll is held with nothing waiting.
    bool UntilInStep(std::chrono::milliseconds limit = 15s) {
        SyncDoNextPendingOperation();
        auto quiet = std::chrono::steady_clock::now();
        auto tick = quiet;
        return PumpUntil(
            [&] {
                // The shell's tick, which makes the timed picks.
                if (std::chrono::steady_clock::now() - tick > 100ms) {
                    tick = std::chrono::steady_clock::now();
                    SyncEvery1();
                }
                bool idle = SyncPopState() == POP_S_LISTENING && !sync_get_file_list &&
                            !SyncRescanRunning();
                for (int i = 0; idle && i < XFiles.Count(); ++i)
                    idle = XFiles.Item(i).saved_on_server && XFiles.Item(i).info_saved_on_server;
                if (!idle) quiet = std::chrono::steady_clock::now();
                return std::chrono::steady_clock::now() - quiet > 1200ms;
            },
            limit);
    }
    // Runs the loop with the shell's tick (which makes the timed picks) until done().
    static bool TickUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        auto tick = std::chrono::steady_clock::now();
        return PumpUntil(
            [&] {
                if (std::chrono::steady_clock::now() - tick > 100ms) {
                    tick = std::chrono::steady_clock::now();
                    SyncEvery1();
                }
                return done();
            },
            limit);
    }
    // What the index and the session hold, for a failure's message.
    static std::string State() {
        std::string text =
            "state " + std::to_string(SyncPopState()) + " fail [" + sync_fail_message.c_str() + "]";
        for (int i = 0; i < XFiles.Count(); ++i) {
            const XFileIndex& r = XFiles.Item(i);
            text += "\n  [" + std::string(r.name.c_str()) + "] saved " +
                    std::to_string(r.saved_on_server) + " info " +
                    std::to_string(r.info_saved_on_server) + " load " +
                    std::to_string(r.load_from_server) + " deleted " + std::to_string(r.deleted);
        }
        return text;
    }
    std::vector<std::string> Received(const std::string& prefix) const {
        std::vector<std::string> lines;
        for (const quillpost::TranscriptEntry& e : server_->Transcript())
            if (e.direction == 'C' && e.line.rfind(prefix, 0) == 0) lines.push_back(e.line);
        return lines;
    }
    void Seed(const std::string& name, const std::string& data, long long mtime) {
        quillpost::Pairs settings;
        if (mtime) settings.push_back({"u_mtime", std::to_string(mtime)});
        server_->store().PutFile("alice", name, data, settings, 0);
    }

    std::unique_ptr<quillpost::Server> server_;
    fs::path shared_;
};

// The listing and its downloads: what comes in, what is refused, and that a refused or
// unwritable download keeps the item waiting, is never shown as in step, and is asked for
// again at a later pick after a delay that grows with each refusal, the status saying so.
TEST_F(XFileSyncTest, ARefusedDownloadWaitsSaysWhyAndIsFetchedAtALaterPick) {
    Seed("web/in/a.txt", "alpha", 1500000000);
    Seed("web/in/blocked.txt", "beta", 1500000001);
    Seed("web/in/refused.txt", "gamma", 1500000002);
    // A folder where the file should go: the received file cannot be put in place.
    fs::create_directories(shared_ / "in/blocked.txt/inside");
    server_->Refuse("xfile_get");
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(UntilInStep()) << "the long poll follows even while downloads are refused";
    ASSERT_TRUE(TickUntil([] { return SyncXFileDownloadRefusals("web/in/refused.txt") > 0; }, 10s));
    for (const char* name : {"in/a.txt", "in/blocked.txt", "in/refused.txt"}) {
        const int i = XFileFindIndex(name, -1);
        ASSERT_GE(i, 0) << name;
        EXPECT_TRUE(XFiles.Item(i).load_from_server) << name << " waits";
        EXPECT_FALSE(SyncXFileIsSynchronized(name, true, true)) << name;
        const std::string status = SyncXFileGetStatus(name).c_str();
        EXPECT_EQ(status.find("Downloading"), std::string::npos) << status;
        EXPECT_NE(status.find("Waiting: the download was refused (-ERR refused)"),
                  std::string::npos)
            << status;
    }
    EXPECT_FALSE(fs::exists(shared_ / "in/a.txt"));
    const std::string strip = SyncStatusNow().status.c_str();
    EXPECT_EQ(strip.find("Synchronized with server"), std::string::npos) << strip;
    EXPECT_NE(strip.find("Waiting to download web/in/"), std::string::npos) << strip;
    EXPECT_NE(strip.find("refused"), std::string::npos) << strip;
    EXPECT_NE(strip.find("tried again in"), std::string::npos) << strip;

    // No listing comes; the timed picks ask again once the delay has passed, and not before.
    const size_t listings = Received("xfile_liste").size();
    ASSERT_TRUE(TickUntil([] { return SyncXFileDownloadRefusals("web/in/refused.txt") == 2; }, 30s))
        << State();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(5))
        << "the first delay is 5 s";
    EXPECT_GT(SyncXFileDownloadSecondsLeft("web/in/refused.txt"), 5)
        << "the second refusal waits longer (10 s)";

    // Now the server gives them: fetched at the next due pick, without a listing.
    server_->ClearFaults();
    ASSERT_TRUE(TickUntil(
        [this] {
            return fs::exists(shared_ / "in/refused.txt") && fs::exists(shared_ / "in/a.txt");
        },
        40s))
        << State();
    EXPECT_EQ(Received("xfile_liste").size(), listings) << "asked again without a listing";
    EXPECT_EQ(ReadAll(shared_ / "in/a.txt"), "alpha");
    EXPECT_EQ(MTime(shared_ / "in/a.txt"), 1500000000);
    EXPECT_TRUE(SyncXFileIsSynchronized("in/a.txt", true, true));
    EXPECT_EQ(ReadAll(shared_ / "in/refused.txt"), "gamma");
    EXPECT_EQ(SyncXFileDownloadRefusals("web/in/a.txt"), 0) << "a success forgets the refusals";
    const int blocked = XFileFindIndex("in/blocked.txt", -1);
    ASSERT_GE(blocked, 0);
    EXPECT_TRUE(XFiles.Item(blocked).load_from_server) << "a file not put in place waits";
    EXPECT_FALSE(SyncXFileIsSynchronized("in/blocked.txt", true, true));
    EXPECT_TRUE(fs::is_directory(shared_ / "in/blocked.txt/inside")) << "nothing was lost";
    const std::string blocked_status = SyncXFileGetStatus("in/blocked.txt").c_str();
    EXPECT_NE(blocked_status.find("could not be put in place"), std::string::npos)
        << blocked_status;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(shared_))
        EXPECT_FALSE(GuiPop::IsDownloadTempName(e.path().filename().c_str()))
            << "no temporary file is left: " << e.path();
}

// The global preferences are merged on the server entry by entry. A change another computer
// made is fetched even when this computer changes a global preference of its own while that
// fetch is on its way: neither computer's change is dropped.
TEST_F(XFileSyncTest, AGlobalPreferenceChangedElsewhereIsTakenThoughOneChangesHereMeanwhile) {
    // The preferences as the program has them: loaded, with the account.
    prefs_->Load();
    SetAccount("127.0.0.1:" + std::to_string(server_->plain_port()));
    prefs_->top_folder_sync = true;
    const AnsiString global = prefs_->xfile_prefs.file_name;
    auto on_server = [&]() -> std::string {
        const auto file = server_->store().GetFile("alice", global.c_str());
        return file ? file->data : std::string();
    };
    // A global preference of this computer's own, changed and sent, and changed again later.
    const bool first = !prefs_->sync_status_close_when_done;
    const std::string first_line =
        std::string("sync_status_close_when_done ") + (first ? "1" : "0");
    const std::string second_line =
        std::string("sync_status_close_when_done ") + (first ? "0" : "1");
    prefs_->sync_status_close_when_done = first;
    prefs_->Save();
    SyncDoNextPendingOperation();
    ASSERT_TRUE(TickUntil(
        [&] {
            return prefs_->xfile_prefs.saved_on_server &&
                   on_server().find(first_line) != std::string::npos;
        },
        15s))
        << on_server();
    ASSERT_TRUE(UntilInStep()) << State();
    ASSERT_FALSE(prefs_->calendar_email_default);

    // The other computer's change; its fetch here is slow to come.
    server_->Delay("xfile_get", 1000ms);
    const std::string other =
        std::to_string(static_cast<long long>(rtl_time()) + 5) + ":calendar_email_default 1\n";
    server_->store().PutFile("alice", global.c_str(), other, {}, 0, /*merge=*/true);
    ASSERT_TRUE(TickUntil(
        [&] { return SyncPopState() == POP_XFILE_GET && sync_current_xfile == global; }, 15s))
        << State();
    // Meanwhile a global preference changes here.
    prefs_->sync_status_close_when_done = !first;
    prefs_->Save();

    EXPECT_TRUE(TickUntil(
        [&] {
            const std::string copy = on_server();
            return prefs_->calendar_email_default && prefs_->xfile_prefs.saved_on_server &&
                   !prefs_->xfile_prefs.load_from_server &&
                   copy.find(second_line) != std::string::npos &&
                   copy.find("calendar_email_default 1") != std::string::npos;
        },
        20s))
        << "here: calendar_email_default " << prefs_->calendar_email_default << ", saved "
        << prefs_->xfile_prefs.saved_on_server << ", load " << prefs_->xfile_prefs.load_from_server
        << "\non the server:\n"
        << on_server();
    EXPECT_TRUE(prefs_->calendar_email_default) << "the other computer's change came here";
    EXPECT_EQ(prefs_->sync_status_close_when_done, !first) << "this computer's change stays";
}

struct UnsafeNameCase {
    const char* listed;
};

TEST_F(XFileSyncTest, NamesFromTheServerThatCannotBeLocalPathsAreLeftOut) {
    const UnsafeNameCase cases[] = {
        {"web/../escape.txt"}, {"web/a/../../escape.txt"}, {"web//x.txt"},
        {"web/a\\b.txt"},      {"web//etc/passwd"},
    };
    for (const UnsafeNameCase& c : cases) {
        APairs none;
        SyncXFileListingBegin();
        SyncXFileListingResult(c.listed, 1500000000, 5, none);
        SyncXFileListingEnd();
        EXPECT_EQ(XFileFindIndex(AnsiString(c.listed).SubString(5, 999), -1), -1) << c.listed;
    }
    APairs none;
    SyncXFileListingResult("web/fine/x.txt", 1500000000, 5, none);
    EXPECT_GE(XFileFindIndex("fine/x.txt", -1), 0);
}

// The first listing of a run makes the shared files window without showing it; later ones
// leave it to the user.
TEST_F(XFileSyncTest, TheFirstListingOfARunMakesTheSharedFilesWindowUnshown) {
    static std::vector<bool> starts;
    starts.clear();
    StartupModuleHooks().putfile_start = [](bool show) { starts.push_back(show); };
    PopXFileListCallback("+OK 3\r\n");
    PopXFileListCallback("+OK 4\r\n");
    StartupModuleHooks().putfile_start = nullptr;
    EXPECT_EQ(starts, std::vector<bool>{false});
}

// A listing reply as the server sends it: the status line with the change counter, one pair
// line per name, the "." line.
std::string ListingReply(int counter, const std::vector<std::string>& names) {
    std::string reply = "+OK " + std::to_string(counter) + "\n";
    for (const std::string& name : names)
        reply += "name=\"" + name + "\" size=\"5\" time=\"1500000000\" u_mtime=\"1500000000\" \n";
    return reply + ".\n";
}

// A server that lists more than a listing is read for (the bound is far above any account;
// here it is made small) gets its first items taken, the rest left out, and nothing this
// computer holds is removed on the strength of a listing that was not read whole; the status
// says so until a listing within the bound, which removes what it no longer names.
TEST_F(XFileSyncTest, AListingPastItsBoundIsCutRemovesNothingAndSaysSo) {
    WriteAll(shared_ / "kept.txt", "kept");
    XFileIndex r;
    XFileIndexClear(r);
    r.name = "kept.txt";
    r.saved_on_server = true;
    r.info_saved_on_server = true;
    r.server_time = 1500000000;
    XFileAdd(r, true);
    SyncXFileSetMaxListedItems(2);

    PopXFileListCallback(ListingReply(7, {"web/a.txt", "web/b.txt", "web/c.txt"}).c_str());
    EXPECT_GE(XFileFindIndex("a.txt", -1), 0);
    EXPECT_GE(XFileFindIndex("b.txt", -1), 0);
    EXPECT_EQ(XFileFindIndex("c.txt", -1), -1);
    ASSERT_GE(XFileFindIndex("kept.txt", -1), 0) << State();
    EXPECT_TRUE(XFiles.Item(XFileFindIndex("kept.txt", -1)).saved_on_server);
    EXPECT_EQ(ReadAll(shared_ / "kept.txt"), "kept");
    EXPECT_EQ(SyncXFileWaitingText(),
              "The server lists more than 2 shared items; the rest are not synchronized");

    PopXFileListCallback(ListingReply(8, {"web/a.txt"}).c_str());
    EXPECT_EQ(XFileFindIndex("kept.txt", -1), -1) << State();
    EXPECT_FALSE(fs::exists(shared_ / "kept.txt"));
    EXPECT_EQ(XFileFindIndex("b.txt", -1), -1);
    EXPECT_EQ(SyncXFileWaitingText(), "");
}

// The heap bytes the allocator holds for the program right now.
size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// A listing is read into index records sized to what they hold: no table of a fixed size per
// record (a list of pairs used to take a block of 2,000 bytes, however few it held), and no
// parsed copy of the whole listing beside the index. The figure includes each name's share of
// the index's hash, which is large for so few files (a debug build checks every miss against
// the whole list, so the count stays small); the benchmark reads 300,000.
TEST_F(XFileSyncTest, AListedFileCostsTheIndexLessThanTwoKibibytes) {
    constexpr int kFiles = 2000;
    std::vector<std::string> names;
    for (int i = 0; i < kFiles; ++i)
        names.push_back("web/Pictures/2026-" + std::to_string(i % 99) + "/holiday_" +
                        std::to_string(i) + ".jpg");
    const AnsiString reply = ListingReply(7, names).c_str();
    XFileIndexInit();
    const size_t before = HeapInUse();
    PopXFileListCallback(reply);
    const size_t after = HeapInUse();
    ASSERT_GE(XFiles.Count(), kFiles) << "every listed file has its record";
    const size_t per_file = (after > before ? after - before : 0) / kFiles;
    EXPECT_LT(per_file, 2048u);
}

// A listing's new change counter is stored at once when the index holds nothing unsaved;
// with changes of the index waiting for their save, it goes to disk after them, never
// before: the stored counter says that what the listing found is in the index file.
TEST_F(XFileSyncTest, AListingsCounterGoesToDiskOnlyAfterTheIndexThatHoldsWhatItFound) {
    // The listings come from here alone: the session finds no server.
    server_.reset();
    // The preferences as the program holds them, so that a save writes what changed.
    prefs_->PrefsCreate();
    SetAccount("127.0.0.1:1");
    prefs_->top_folder_sync = true;
    prefs_->SetOldValues();
    const fs::path prefs_file = prefs_->FileNameLocal().c_str();
    const auto stored = [&](int counter) {
        const std::string text = ReadAll(prefs_file);
        const std::string line = ":xfile_last_change_value " + std::to_string(counter);
        const size_t at = text.find(line);
        return at != std::string::npos && std::isspace(text[at + line.size()]);
    };
    const auto in_index = [](const char* name) {
        return ReadAll(SyncXFileIndexName().c_str()).find(std::string("name=\"") + name + "\"") !=
               std::string::npos;
    };
    for (int counter : {13, 14}) {
        SCOPED_TRACE(counter);
        const std::string folder = "listed" + std::to_string(counter) + "/";
        PopXFileListCallback(ListingReply(counter, {"web/" + folder}).c_str());
        EXPECT_EQ(prefs_->xfile_last_change_value, counter);
        EXPECT_FALSE(stored(counter)) << "not on disk before the index";
        EXPECT_FALSE(in_index(folder.c_str()));
        // The scheduler's tenths, one at a time, until the counter is stored: the index
        // holds the listed folder by then. The index's write goes on a thread of its own;
        // while it is under way the counter waits, and the loop hears of its end (here at
        // once, after each tenth).
        for (int tenth = 0; tenth < 30 && !stored(counter); ++tenth) {
            EXPECT_FALSE(stored(counter) && !in_index(folder.c_str()));
            CallMePoint1();
            if (SyncXFileIndexWriting()) {
                EXPECT_FALSE(stored(counter)) << "not before the index's write has ended";
            }
            SyncXFileIndexWritesFinish();
        }
        EXPECT_TRUE(stored(counter));
        EXPECT_TRUE(in_index(folder.c_str()));
    }
}

TEST_F(XFileSyncTest, TheSettingsTextIsCutOnlyBetweenPairsAndNeverCarriesLocalOnes) {
    XFileIndex r;
    XFileIndexClear(r);
    r.name = "p.txt";
    r.pairs.Set("u_comment", std::string(300, 'c').c_str());
    r.pairs.Set("l_local_location", "/secret/place");
    r.pairs.Set("u_a", std::string(300, 'a').c_str());
    r.pairs.Set("u_b", std::string(300, 'b').c_str());
    XFileAdd(r, true);
    const AnsiString text = XFileUPairsText(XFileFindIndex("p.txt", -1));
    EXPECT_LE(text.Length(), 700);
    APairs back;
    back.FromText(text);
    EXPECT_EQ(back.Get("u_comment").Length(), 300) << "whole pairs only";
    EXPECT_EQ(back.Get("u_a").Length(), 300);
    EXPECT_TRUE(back.Get("u_b").IsEmpty()) << "the pair that does not fit is left out whole";
    EXPECT_TRUE(back.Get("l_local_location").IsEmpty());
}

TEST_F(XFileSyncTest, AFileReplyDoesNotMoveTheCalendarCounter) {
    ASSERT_TRUE(CalendarChangeValueSetForced("", 4));
    const int before = CalendarChangeValueGet("");
    prefs_->xfile_last_change_value = 9;
    sync_current_xfile = "web/none.txt";
    PopXFilePutCallback(AnsiString("+OK time=5 xchange=10 event_change=") +
                        std::to_string(before + 1).c_str());
    EXPECT_EQ(CalendarChangeValueGet(""), before);
    EXPECT_EQ(prefs_->xfile_last_change_value, 10);
}

TEST_F(XFileSyncTest, DeletionsGoDeepestFirstFromOneSortAndTheQuotaHoldsOnlyContent) {
    WriteAll(shared_ / "old/one.txt", "1");
    WriteAll(shared_ / "old/two.txt", "2");
    WriteAll(shared_ / "keep.txt", "k");
    SyncRescanLocalXFiles("");
    SyncRescanFinishNow();
    ASSERT_TRUE(UntilInStep()) << State();
    ASSERT_TRUE(server_->store().FileInfo("alice", "web/old/one.txt"));
    server_->ClearTranscript();

    // The quota: an upload is refused, a settings change still goes, a deletion ends the hold.
    server_->store().SetQuota("alice", 1);
    WriteAll(shared_ / "big.bin", std::string(4096, 'x'));
    XFileSetComment("keep.txt", "a comment");
    SyncRescanLocalXFiles("");
    SyncRescanFinishNow();
    TickUntil([this] { return !Received("xfile_put_info").empty() && quota_exceeded; }, 10s);
    EXPECT_TRUE(quota_exceeded);
    EXPECT_EQ(Received("xfile_put_info").size(), 1u);
    EXPECT_FALSE(server_->store().FileInfo("alice", "web/big.bin"));
    ASSERT_TRUE(server_->store().FileInfo("alice", "web/keep.txt"));

    fs::remove_all(shared_ / "old");
    server_->store().SetQuota("alice", 0);
    const int sorts = SyncDeleteListSorts();
    SyncRescanLocalXFiles("");
    SyncRescanFinishNow();
    ASSERT_TRUE(UntilInStep()) << State();
    const std::vector<std::string> deletions = Received("xfile_delete");
    ASSERT_EQ(deletions.size(), 3u);
    EXPECT_EQ(deletions[2], "xfile_delete web/old/") << "the folder after its files";
    EXPECT_EQ(SyncDeleteListSorts() - sorts, 1) << "three deletions from one sort";
    EXPECT_FALSE(server_->store().FileInfo("alice", "web/old/"));
    EXPECT_TRUE(server_->store().FileInfo("alice", "web/big.bin")) << "the hold ended";
    EXPECT_FALSE(quota_exceeded);
}

std::vector<std::string> shown_messages;
int CaptureMessage(const ConfirmParameters& confirm) {
    std::string text = confirm.Text.c_str();
    for (int i = 0; i < confirm.Lines.Count(); ++i)
        text += std::string("\n") + confirm.Lines.Item(i).c_str();
    shown_messages.push_back(text);
    return 1;
}

TEST_F(XFileSyncTest, TheNoticeListsTwentyOnePathsAndIsOffWithItsPreference) {
    struct Case {
        int paths;
        bool warn;
        int listed; // -1: no message
        bool more_line;
    };
    const Case cases[] = {{21, true, 21, false}, {22, true, 21, true}, {3, false, -1, false}};
    SetQueuedMessageShow(&CaptureMessage);
    for (const Case& c : cases) {
        shown_messages.clear();
        prefs_->fs_warn_when_shared_files_deleted = c.warn;
        for (int i = 0; i < c.paths; ++i)
            sync_deleted_files.Add(("/x/p" + std::to_string(i) + ".txt").c_str());
        TellDeletedListNow();
        EXPECT_EQ(sync_deleted_files.Count(), 0);
        ShowWaitingMessagesSoon();
        PumpUntil([] { return !shown_messages.empty(); }, c.listed < 0 ? 1500ms : 10s);
        if (c.listed < 0) {
            EXPECT_TRUE(shown_messages.empty()) << c.paths;
            continue;
        }
        ASSERT_EQ(shown_messages.size(), 1u) << c.paths;
        const std::string& text = shown_messages[0];
        int listed = 0;
        for (int i = 0; i < c.paths; ++i)
            listed += text.find("/x/p" + std::to_string(i) + ".txt") != std::string::npos;
        EXPECT_EQ(listed, c.listed) << text;
        EXPECT_EQ(text.find("[And more files that are not listed here]") != std::string::npos,
                  c.more_line)
            << text;
        EXPECT_NE(text.find("The following " + std::to_string(c.paths) + " shared"),
                  std::string::npos)
            << text;
    }
    SetQueuedMessageShow(nullptr);
}

// Runs chattr with the flag on the path; true when it worked (an ext2/3/4 file system).
bool Chattr(const char* flag, const fs::path& path) {
    const std::string p = path.string();
    const char* argv[] = {"chattr", flag, p.c_str(), nullptr};
    rtl_spawn_options options;
    options.quiet = true;
    int pid = 0, code = -1;
    if (rtl_spawn(argv, options, &pid) != 0) return false;
    return rtl_spawn_wait(pid, 10000, &code) == 1 && code == 0;
}

TEST_F(XFileSyncTest, AnItemGoneFromTheServerThatTheTrashRefusesIsToldAndStaysOnDisk) {
    WriteAll(shared_ / "gone/held.txt", "held");
    WriteAll(shared_ / "gone/moved.txt", "moved");
    for (const char* name : {"gone/held.txt", "gone/moved.txt"}) {
        XFileIndex r;
        XFileIndexClear(r);
        r.name = name;
        r.saved_on_server = true;
        r.info_saved_on_server = true;
        r.server_time = 1500000000;
        XFileAdd(r, true);
    }
    // An immutable file cannot be moved, not even by root.
    if (!Chattr("+i", shared_ / "gone/held.txt")) GTEST_SKIP() << "no chattr +i here";
    struct Undo {
        fs::path path;
        ~Undo() { Chattr("-i", path); }
    } undo{shared_ / "gone/held.txt"};

    SetQueuedMessageShow(&CaptureMessage);
    shown_messages.clear();
    prefs_->fs_warn_when_shared_files_deleted = true;
    SyncXFileListingBegin();
    SyncXFileListingEnd();
    EXPECT_FALSE(fs::exists(shared_ / "gone/moved.txt"));
    EXPECT_EQ(ReadAll(shared_ / "gone/held.txt"), "held");
    ASSERT_EQ(sync_deleted_files.Count(), 1);
    ASSERT_EQ(sync_not_deleted_files.Count(), 1);
    TellDeletedListNow();
    ShowWaitingMessagesSoon();
    PumpUntil([] { return shown_messages.size() == 2; }, 10s);
    SetQueuedMessageShow(nullptr);
    ASSERT_EQ(shown_messages.size(), 2u);
    EXPECT_NE(shown_messages[0].find("moved.txt"), std::string::npos) << shown_messages[0];
    EXPECT_EQ(shown_messages[0].find("held.txt"), std::string::npos) << shown_messages[0];
    EXPECT_NE(shown_messages[1].find("could not be moved"), std::string::npos) << shown_messages[1];
    EXPECT_NE(shown_messages[1].find("held.txt"), std::string::npos) << shown_messages[1];
}

TEST_F(XFileSyncTest, AFileThatNoLongerWaitsWhenItArrivesLeavesNoTemporaryFile) {
    Seed("web/late.txt", "late", 1500000000);
    server_->Delay("xfile_get", 800ms);
    SyncDoNextPendingOperation();
    ASSERT_TRUE(TickUntil([] { return SyncPopState() == POP_XFILE_GET; }, 10s));
    const int i = XFileFindIndex("late.txt", -1);
    ASSERT_GE(i, 0);
    XFileSetLoadFromServer(i, false);
    ASSERT_TRUE(TickUntil([] { return SyncPopState() != POP_XFILE_GET; }, 10s));
    EXPECT_FALSE(fs::exists(shared_ / "late.txt"));
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(shared_))
        EXPECT_FALSE(GuiPop::IsDownloadTempName(e.path().filename().c_str())) << e.path();
}

// Links and special files in the shared folder: what a link leads to is never sent, a folder
// that the server fills is never written through a link, and a FIFO neither freezes the
// program nor is sent, while the plain files beside them travel as always.
TEST_F(XFileSyncTest, LinksInTheSharedFolderAreFollowedNeitherWay) {
    const fs::path outside = shared_.parent_path() / ("outside" + std::to_string(rtl_getpid()));
    fs::remove_all(outside);
    struct Cleanup {
        fs::path path;
        ~Cleanup() { fs::remove_all(path); }
    } cleanup{outside};
    WriteAll(outside / "secret.txt", "outside text");
    WriteAll(shared_ / "plain.txt", "plain");
    fs::create_directory_symlink(outside, shared_ / "linked");
    fs::create_symlink(outside / "secret.txt", shared_ / "secret-link.txt");
    fs::create_directories(shared_ / "docs");
    fs::create_directory_symlink(outside, shared_ / "docs/deeper-link");
    SyncRescanLocalXFiles("");
    SyncRescanFinishNow();
    ASSERT_TRUE(UntilInStep()) << State();
    EXPECT_TRUE(server_->store().FileInfo("alice", "web/plain.txt"));
    for (const char* name : {"web/linked/", "web/linked/secret.txt", "web/secret-link.txt",
                             "web/docs/deeper-link/", "web/docs/deeper-link/secret.txt"})
        EXPECT_FALSE(server_->store().FileInfo("alice", name)) << name << " was sent";
    for (const char* name : {"linked/", "secret-link.txt", "docs/deeper-link/"}) {
        EXPECT_EQ(XFileFindIndex(name, -1), -1) << name;
        const std::vector<std::string>& left_out = SyncRescanNotShared();
        EXPECT_NE(std::find(left_out.begin(), left_out.end(), name), left_out.end()) << name;
    }

    // Another computer of the account puts files under the linked folders' names.
    Seed("web/linked/planted.txt", "planted", 1500000000);
    Seed("web/docs/deeper-link/planted.txt", "planted", 1500000000);
    Seed("web/linked/new/planted.txt", "planted", 1500000000);
    Seed("web/fine.txt", "fine", 1500000000);
    sync_get_file_list = true;
    ASSERT_TRUE(TickUntil(
        [this] { return fs::exists(shared_ / "fine.txt") && SyncPopState() == POP_S_LISTENING; },
        15s))
        << State();
    EXPECT_FALSE(fs::exists(outside / "planted.txt"));
    EXPECT_FALSE(fs::exists(outside / "new"));
    EXPECT_EQ(ReadAll(outside / "secret.txt"), "outside text");
    std::vector<std::string> outside_entries;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(outside))
        outside_entries.push_back(e.path().filename().string());
    EXPECT_EQ(outside_entries, std::vector<std::string>{"secret.txt"});
    EXPECT_TRUE(fs::is_symlink(shared_ / "linked")) << "the link itself is left as it is";
}

TEST_F(XFileSyncTest, AFifoInTheSharedFolderNeitherFreezesTheProgramNorIsSent) {
    ASSERT_TRUE(MakeFifo(shared_ / "pipe"));
    WriteAll(shared_ / "plain.txt", "plain");
    WriteAll(shared_ / "later.bin", "regular at the rescan");
    SyncRescanLocalXFiles("");
    SyncRescanFinishNow();
    EXPECT_EQ(XFileFindIndex("pipe", -1), -1);
    // A file that turns into a FIFO after the rescan: its upload opens without waiting.
    fs::remove(shared_ / "later.bin");
    ASSERT_TRUE(MakeFifo(shared_ / "later.bin"));
    ASSERT_TRUE(TickUntil(
        [this] {
            return server_->store().FileInfo("alice", "web/plain.txt") &&
                   SyncPopState() == POP_S_LISTENING && !SyncRescanRunning();
        },
        15s))
        << State();
    EXPECT_FALSE(server_->store().FileInfo("alice", "web/pipe"));
    EXPECT_FALSE(server_->store().FileInfo("alice", "web/later.bin"));
    const std::vector<std::string>& left_out = SyncRescanNotShared();
    EXPECT_NE(std::find(left_out.begin(), left_out.end(), "pipe"), left_out.end());
}

} // namespace

namespace {

// ---- what is held, what is not there, what waits ----

// One upload the server refuses is held and tried again later with a growing wait: it is sent
// once, the status says why, and a file another computer made still comes in, through the
// listing and through the long poll.
TEST_F(XFileSyncTest, ARefusedUploadIsHeldAndTheRestGoesOn) {
    ASSERT_TRUE(UntilInStep()) << State();
    server_->ClearTranscript();
    server_->Refuse("xfile_put", "-ERR not allowed here");
    WriteAll(shared_ / "mine.txt", "mine");
    Seed("web/from-b.txt", "bee", 1500000000);
    sync_get_file_list = true;
    SyncRescanLocalXFiles("");
    SyncRescanFinishNow();
    ASSERT_TRUE(TickUntil(
        [this] {
            return fs::exists(shared_ / "from-b.txt") && SyncPopState() == POP_S_LISTENING &&
                   !Received("xfile_put x name=\"web/mine.txt\"").empty();
        },
        15s))
        << State();
    EXPECT_NE(std::string(sync_fail_message.c_str()).find("-ERR not allowed here"),
              std::string::npos)
        << sync_fail_message.c_str();
    // Made on the other computer while this one listens.
    server_->store().PutFile("alice", "web/later.txt", "later", {{"u_mtime", "1500000001"}}, 0);
    ASSERT_TRUE(TickUntil([this] { return fs::exists(shared_ / "later.txt"); }, 15s)) << State();
    EXPECT_EQ(Received("xfile_put x name=\"web/mine.txt\"").size(), 1u)
        << "held, not sent again at every pick";
    EXPECT_EQ(SyncBackoffSecondsLeft(), 0);
    // Connected and in step otherwise: the strips and the item say what waits, and why.
    ASSERT_TRUE(TickUntil(
        [] {
            SyncStatusChangedDo();
            return SyncStatusNow().state == 1;
        },
        15s))
        << State();
    const std::string strip = SyncStatusNow().status.c_str();
    // (The top folders made meanwhile are refused too; the one due first is named.)
    EXPECT_NE(strip.find("Waiting to upload web/"), std::string::npos) << strip;
    EXPECT_NE(strip.find(": refused (-ERR not allowed here); tried again in "), std::string::npos)
        << strip;
    const std::string item = SyncXFileGetStatusDo("mine.txt").c_str();
    EXPECT_NE(item.find("Waiting: the upload was refused (-ERR not allowed here)"),
              std::string::npos)
        << item;

    // After the wait it is sent again, and goes.
    server_->ClearFaults();
    rtl_clock_set((static_cast<int64_t>(std::time(nullptr)) + 31) * 1000000);
    ASSERT_TRUE(TickUntil(
        [this] { return server_->store().FileInfo("alice", "web/mine.txt").has_value(); }, 15s))
        << State();
    rtl_clock_real();
}

// A file that a program holds open for writing and changed within the last seconds is still
// being written: it is not sent when the folder holding it is moved in nor at the picks while
// its writer holds it (the other files go), and once the writer has closed it, it goes up
// whole, once. The clock stands still, so however long the picks take the change stays new.
TEST_F(XFileSyncTest, AFileStillOpenForWritingGoesUpOnlyWholeAfterItsWriterClosesIt) {
    ASSERT_TRUE(UntilInStep()) << State();
    const long long now = static_cast<long long>(std::time(nullptr));
    rtl_clock_set(now * 1000000);
    const fs::path outside = shared_.parent_path() / "written-elsewhere";
    WriteAll(outside / "dropped" / "done.txt", "done", 1500000000);
    const fs::path growing = outside / "dropped" / "growing.txt";
    std::FILE* writer = std::fopen(growing.c_str(), "wb");
    ASSERT_TRUE(writer);
    std::fputs("the first half, ", writer);
    std::fflush(writer);
    timelib_set_mtime(growing.c_str(), static_cast<int>(now));
    fs::rename(outside / "dropped", shared_ / "dropped");
    SyncRescanLocalXFiles("");
    SyncRescanFinishNow();
    ASSERT_TRUE(TickUntil(
        [this] {
            return server_->store().FileInfo("alice", "web/dropped/done.txt") &&
                   SyncPopState() == POP_S_LISTENING && !SyncRescanRunning();
        },
        15s))
        << State();
    EXPECT_FALSE(server_->store().FileInfo("alice", "web/dropped/growing.txt"));
    EXPECT_TRUE(Received("xfile_put x name=\"web/dropped/growing.txt\"").empty());

    std::fputs("the second half", writer);
    std::fclose(writer);
    timelib_set_mtime(growing.c_str(), 1500000001);
    SyncRescanLocalXFiles("");
    SyncRescanFinishNow();
    ASSERT_TRUE(TickUntil(
        [this] {
            return server_->store().FileInfo("alice", "web/dropped/growing.txt").has_value();
        },
        15s))
        << State();
    EXPECT_EQ(server_->store().GetFile("alice", "web/dropped/growing.txt")->data,
              "the first half, the second half");
    EXPECT_EQ(Received("xfile_put x name=\"web/dropped/growing.txt\"").size(), 1u);
    rtl_clock_real();
    fs::remove_all(outside);
}

// A file that a program keeps open for writing without changing it (a log, a document an
// editor holds open) is not being written: it goes up as it stands while its writer holds it.
TEST_F(XFileSyncTest, AFileHeldOpenForWritingButNotChangedForSecondsGoesUpAsItStands) {
    ASSERT_TRUE(UntilInStep()) << State();
    const long long now = static_cast<long long>(std::time(nullptr));
    rtl_clock_set(now * 1000000);
    const fs::path log = shared_ / "kept-open.log";
    std::FILE* writer = std::fopen(log.c_str(), "wb");
    ASSERT_TRUE(writer);
    std::fputs("first line\n", writer);
    std::fflush(writer);
    timelib_set_mtime(log.c_str(), static_cast<int>(now - 60));
    SyncRescanLocalXFiles("");
    SyncRescanFinishNow();
    ASSERT_TRUE(TickUntil(
        [this] { return server_->store().FileInfo("alice", "web/kept-open.log").has_value(); },
        15s))
        << State();
    EXPECT_EQ(server_->store().GetFile("alice", "web/kept-open.log")->data, "first line\n");
    std::fclose(writer);
    rtl_clock_real();
}

// The index keeps times in whole seconds: a file sent in the second of its last change is looked
// at again once that second is over, and sent again when it changed later in that second, though
// with its size and its whole second kept, which no rescan can tell from no change; one that did
// not change goes once.
TEST_F(XFileSyncTest, AFileSentInTheSecondOfItsChangeGoesAgainWhenItChangedLaterInThatSecond) {
    ASSERT_TRUE(UntilInStep()) << State();
    const long long t = static_cast<long long>(std::time(nullptr)) + 100;
    rtl_clock_set(t * 1000000 + 100000);
    const auto at = [t](const fs::path& file, int ms) {
        fs::last_write_time(file,
                            std::chrono::file_clock::from_sys(std::chrono::system_clock::time_point(
                                std::chrono::seconds(t) + std::chrono::milliseconds(ms))));
    };
    WriteAll(shared_ / "kept.txt", "kept");
    at(shared_ / "kept.txt", 200);
    WriteAll(shared_ / "again.txt", "aaaa");
    at(shared_ / "again.txt", 200);
    SyncRescanLocalXFiles("");
    SyncRescanFinishNow();
    ASSERT_TRUE(TickUntil(
        [this] {
            return server_->store().FileInfo("alice", "web/kept.txt") &&
                   server_->store().FileInfo("alice", "web/again.txt") &&
                   SyncPopState() == POP_S_LISTENING;
        },
        15s))
        << State();
    WriteAll(shared_ / "again.txt", "bbbb");
    at(shared_ / "again.txt", 600);
    SyncRescanLocalXFiles("");
    SyncRescanFinishNow();
    EXPECT_TRUE(XFiles.Item(XFileFindIndex("again.txt", -1)).saved_on_server)
        << "the rescan cannot see the change";

    rtl_clock_set((t + 1) * 1000000 + 100000);
    ASSERT_TRUE(TickUntil(
        [this] {
            const auto file = server_->store().GetFile("alice", "web/again.txt");
            return file && file->data == "bbbb" && SyncPopState() == POP_S_LISTENING;
        },
        15s))
        << State();
    EXPECT_EQ(Received("xfile_put x name=\"web/again.txt\"").size(), 2u);
    EXPECT_EQ(Received("xfile_put x name=\"web/kept.txt\"").size(), 1u);
    rtl_clock_real();
}

// An item deleted on the server goes to the trash from its own place: an outside file, not a
// namesake in the shared folder.
TEST_F(XFileSyncTest, AnItemGoneFromTheServerIsTrashedFromItsOwnPlace) {
    const fs::path elsewhere = shared_.parent_path() / "elsewhere";
    WriteAll(elsewhere / "ext.txt", "outside");
    WriteAll(shared_ / "ext.txt", "namesake");
    XFileIndex r;
    XFileIndexClear(r);
    r.name = "ext.txt";
    r.saved_on_server = true;
    r.info_saved_on_server = true;
    r.pairs.Set("l_local_location", (elsewhere / "ext.txt").c_str());
    XFileAdd(r, true);
    SyncXFileListingBegin();
    SyncXFileListingEnd();
    EXPECT_FALSE(fs::exists(elsewhere / "ext.txt")) << "the outside file went to the trash";
    EXPECT_EQ(ReadAll(shared_ / "ext.txt"), "namesake");
    fs::remove_all(elsewhere);
}

// A shared folder or outside location that is not there is not scanned: nothing below it is
// taken for deleted (and so nothing is deleted on the server), and the status says why.
TEST_F(XFileSyncTest, AFolderThatIsNotThereIsNotScanned) {
    const fs::path unplugged = shared_.parent_path() / "unplugged";
    WriteAll(unplugged / "photo.jpg", "photo");
    WriteAll(shared_ / "here.txt", "here");
    ASSERT_TRUE(SyncAddXFile("drive/", unplugged.c_str())); // shared where it lies
    SyncRescanLocalXFiles("");
    SyncRescanFinishNow();
    ASSERT_TRUE(UntilInStep()) << State();
    ASSERT_TRUE(server_->store().FileInfo("alice", "web/drive/")) << State();
    ASSERT_TRUE(server_->store().FileInfo("alice", "web/drive/photo.jpg")) << State();
    ASSERT_TRUE(server_->store().FileInfo("alice", "web/here.txt"));

    const struct {
        const char* what;
        fs::path gone;
        const char* kept;
    } cases[] = {{"the outside location", unplugged, "drive/photo.jpg"},
                 {"the shared folder", shared_, "here.txt"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::rename(c.gone, c.gone.string() + ".away"); // unplugged
        sync_fail_message = "";
        SyncRescanLocalXFiles("");
        SyncRescanFinishNow();
        const int i = XFileFindIndex(c.kept, -1);
        ASSERT_GE(i, 0);
        EXPECT_FALSE(XFiles.Item(i).deleted) << State();
        EXPECT_NE(std::string(sync_fail_message.c_str()).find("is not there"), std::string::npos)
            << sync_fail_message.c_str();
        ASSERT_TRUE(UntilInStep()) << State();
        EXPECT_TRUE(server_->store().FileInfo("alice", std::string("web/") + c.kept));
        EXPECT_FALSE(fs::exists(c.gone)) << "not made again";
        fs::rename(c.gone.string() + ".away", c.gone);
    }
    fs::remove_all(unplugged);
}

// A folder shared through the share dialog waits for its upload: it is not taken for saved on
// the server, and the next listing does not send it to the trash.
TEST_F(XFileSyncTest, AFolderAddedByTheShareDialogIsUploadedAndStays) {
    ASSERT_TRUE(UntilInStep()) << State();
    fs::create_directories(shared_ / "dialog");
    ASSERT_TRUE(SyncAddXFile("dialog/", ""));
    SyncRescanLocalXFiles("");
    SyncRescanFinishNow();
    ASSERT_TRUE(UntilInStep()) << State();
    EXPECT_TRUE(server_->store().FileInfo("alice", "web/dialog/")) << State();
    sync_get_file_list = true;
    ASSERT_TRUE(UntilInStep()) << State();
    EXPECT_TRUE(fs::is_directory(shared_ / "dialog"));
}

// The rescan's own cancel of an upload whose file changed is no failure: no back-off, no
// failure text, and the new content goes.
TEST_F(XFileSyncTest, TheRescansOwnCancelIsNoFailure) {
    ASSERT_TRUE(UntilInStep()) << State();
    server_->Delay("xfile_put", 3s);
    WriteAll(shared_ / "draft.txt", "first");
    SyncRescanLocalXFiles("");
    SyncRescanFinishNow();
    ASSERT_TRUE(TickUntil([] { return SyncPopState() == POP_XFILE_PUT; }, 10s)) << State();
    WriteAll(shared_ / "draft.txt", "second, longer");
    sync_fail_message = "";
    SyncRescanLocalXFiles("");
    SyncRescanFinishNow();
    EXPECT_EQ(SyncBackoffSecondsLeft(), 0);
    EXPECT_STREQ(sync_fail_message.c_str(), "");
    server_->ClearFaults();
    ASSERT_TRUE(UntilInStep()) << State();
    EXPECT_EQ(server_->store().GetFile("alice", "web/draft.txt")->data, "second, longer");
}

// An index file that is there but cannot be read is no empty index: nothing is listed,
// uploaded or fetched on its strength, the user is told, and the file stays.
TEST_F(XFileSyncTest, AnUnreadableIndexStopsTheFileSyncAndIsKept) {
    SyncTestingReset();
    const fs::path index = FileUserAccount(AnsiString("f_index.txt")).c_str();
    fs::remove(index);
    fs::create_directories(index / "unreadable"); // opens, but no read succeeds
    WaitingMessagesFree();
    WriteAll(shared_ / "new.txt", "new");
    CalendarCreatePop();
    ASSERT_TRUE(sync_pop);
    EXPECT_FALSE(SyncXFileIndexReadable());
    EXPECT_EQ(WaitingMessageCount(), 1);
    WaitingMessagesFree(); // read; not shown while the loop runs
    server_->ClearTranscript();
    SyncDoNextPendingOperation();
    ASSERT_TRUE(TickUntil([] { return SyncPopState() == POP_S_LISTENING; }, 10s)) << State();
    EXPECT_TRUE(Received("xfile_list").empty());
    EXPECT_TRUE(Received("xfile_put").empty());
    SyncSaveXFileIndexNow();
    EXPECT_TRUE(fs::is_directory(index / "unreadable"));
    WaitingMessagesFree();
    fs::remove_all(index);
}

// A session made again from new preferences writes a pending change of the index before it
// reads the index again: a comment typed in the last second is kept.
TEST_F(XFileSyncTest, ASessionMadeAgainKeepsAPendingChangeOfTheIndex) {
    WriteAll(shared_ / "keep.txt", "k");
    SyncRescanLocalXFiles("");
    SyncRescanFinishNow();
    ASSERT_TRUE(UntilInStep()) << State();
    ASSERT_TRUE(XFileSetComment("keep.txt", "typed just now"));
    ASSERT_TRUE(SyncXFileIndexSavePending());
    prefs_->upload_smtp_auth_pass = "changed";
    CalendarCreatePop(); // the login changed: the session is made again
    EXPECT_EQ(XFileGetComment("keep.txt"), "typed just now");
}

// Many small files go both ways on the one session: a finished download is no transfer in
// flight and the file it wrote is no local change, so the rescan that follows it cancels
// nothing, and no file costs a new connection or login.
TEST_F(XFileSyncTest, ManySmallFilesGoBothWaysOnOneSession) {
    ASSERT_TRUE(UntilInStep()) << State();
    constexpr int kFiles = 40;
    const int connections = server_->Connections();
    server_->ClearTranscript();
    for (int i = 0; i < kFiles; ++i)
        Seed("web/down/" + std::to_string(i) + ".txt", "down " + std::to_string(i),
             1500000000 + i);
    sync_get_file_list = true;
    ASSERT_TRUE(UntilInStep(30s)) << State();
    for (int i = 0; i < kFiles; ++i) {
        const fs::path file = shared_ / "down" / (std::to_string(i) + ".txt");
        EXPECT_EQ(ReadAll(file), "down " + std::to_string(i));
        EXPECT_EQ(MTime(file), 1500000000 + i);
    }
    EXPECT_EQ(Received("xfile_get").size(), static_cast<size_t>(kFiles)) << "each asked once";

    for (int i = 0; i < kFiles; ++i)
        WriteAll(shared_ / "up" / (std::to_string(i) + ".txt"), "up " + std::to_string(i));
    SyncRescanLocalXFiles("");
    SyncRescanFinishNow();
    ASSERT_TRUE(UntilInStep(30s)) << State();
    for (int i = 0; i < kFiles; ++i) {
        const auto file = server_->store().GetFile("alice", "web/up/" + std::to_string(i) + ".txt");
        ASSERT_TRUE(file) << i;
        EXPECT_EQ(file->data, "up " + std::to_string(i));
    }
    EXPECT_EQ(server_->Connections(), connections) << "no session was made again";
    EXPECT_TRUE(Received("pass").empty()) << "no login after the first";
}

} // namespace
