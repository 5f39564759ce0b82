// Tests of the private run-time folder: where it is without XDG_RUNTIME_DIR, and what is
// refused there (a planted link, a folder or lock file of another user), with the real reason.
#include "platform/rtl/testbindir_testing.h"
#include "platform/win/runtimefolder_private.h"

#include "platform/win/errors.h"
#include "platform/win/handle_private.h"
#include "platform/win/messages.h"
#include "platform/win/mutex.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A throwaway user for the other-user cases: made with useradd (CI runs as root) and removed
// at the end; -1 where none can be made.
class OtherUser {
  public:
    OtherUser() {
        if (geteuid() != 0) return;
        name_ = "qmrun" + std::to_string(getpid());
        if (std::system(
                ("useradd -r -M -N -s /usr/sbin/nologin " + name_ + " >/dev/null 2>&1").c_str()) !=
            0)
            return;
        if (passwd* entry = getpwnam(name_.c_str())) uid_ = static_cast<int>(entry->pw_uid);
    }
    ~OtherUser() {
        if (uid_ >= 0) std::system(("userdel " + name_ + " >/dev/null 2>&1").c_str());
    }
    int uid() const { return uid_; }

  private:
    std::string name_;
    int uid_ = -1;
};

// Runs the test body with XDG_RUNTIME_DIR as given (unset for null) and puts it back.
class RuntimeFolder : public testing::Test {
  protected:
    void SetUp() override {
        const char* now = std::getenv("XDG_RUNTIME_DIR");
        saved_ = now ? now : "";
        base_ = fs::path(std::getenv("HOME")) / "runtime-tests";
        fs::remove_all(base_);
        fs::create_directories(base_);
    }
    void TearDown() override {
        setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
        unsetenv("XDG_CACHE_HOME");
    }
    std::string saved_;
    fs::path base_;
};

TEST_F(RuntimeFolder, WithoutXdgRuntimeDirItLivesInTheUsersOwnCacheFolder) {
    unsetenv("XDG_RUNTIME_DIR");
    setenv("XDG_CACHE_HOME", (base_ / "cache").c_str(), 1);
    const std::string folder = qm::win::PrivateRuntimeFolder();
    EXPECT_EQ((base_ / "cache/quillmate-runtime/quillmate").string(), folder);
    EXPECT_EQ(fs::perms::owner_all, fs::status(folder).permissions());
    EXPECT_EQ(fs::perms::owner_all, fs::status(qm::win::RuntimeFolderBase()).permissions());
    // Pointing XDG_RUNTIME_DIR at the base (as the class library does for Qt) names the same
    // folder, so objects made before and after agree.
    setenv("XDG_RUNTIME_DIR", qm::win::RuntimeFolderBase().c_str(), 1);
    EXPECT_EQ(folder, qm::win::PrivateRuntimeFolder());
}

TEST_F(RuntimeFolder, APlantedLinkIsRefusedWithTheRealReason) {
    setenv("XDG_RUNTIME_DIR", base_.c_str(), 1);
    fs::create_directories(base_ / "chosen");
    fs::create_directory_symlink(base_ / "chosen", base_ / "quillmate");
    EXPECT_EQ("", qm::win::PrivateRuntimeFolder());
    EXPECT_NE(std::string::npos, qm::win::PrivateRuntimeFolderRefusal().find("is a link"));
    EXPECT_EQ(nullptr, CreateMutexA(nullptr, TRUE, "planted"));
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
    EXPECT_NE(std::string::npos, qm::win::MutexFailureReason().find("is a link"));
    EXPECT_TRUE(fs::is_empty(base_ / "chosen"));
}

TEST_F(RuntimeFolder, APlantedLockLinkIsNotFollowed) {
    setenv("XDG_RUNTIME_DIR", base_.c_str(), 1);
    const std::string lock = qm::win::MutexLockPath("lock link");
    ASSERT_FALSE(lock.empty());
    fs::create_symlink(base_ / "created-where-another-chose", lock);
    EXPECT_EQ(nullptr, CreateMutexA(nullptr, TRUE, "lock link"));
    EXPECT_FALSE(fs::exists(base_ / "created-where-another-chose"));
    EXPECT_NE(std::string::npos, qm::win::MutexFailureReason().find("link"))
        << qm::win::MutexFailureReason();
}

TEST_F(RuntimeFolder, AFolderOrLockFileOfAnotherUserIsRefused) {
    OtherUser other;
    if (other.uid() < 0) GTEST_SKIP() << "no second user can be made here (needs root): skipped";
    setenv("XDG_RUNTIME_DIR", base_.c_str(), 1);
    const std::string lock = qm::win::MutexLockPath("theirs");
    ASSERT_FALSE(lock.empty());
    // Made first by the other user (as when the folder was once open to all).
    ASSERT_EQ(0, std::system(("touch '" + lock + "'").c_str()));
    ASSERT_EQ(0, chown(lock.c_str(), other.uid(), other.uid()));
    EXPECT_EQ(nullptr, CreateMutexA(nullptr, TRUE, "theirs"));
    EXPECT_NE(std::string::npos, qm::win::MutexFailureReason().find("not a file of this user"));

    ASSERT_EQ(0, chown((base_ / "quillmate").c_str(), other.uid(), other.uid()));
    EXPECT_EQ("", qm::win::PrivateRuntimeFolder());
    EXPECT_NE(std::string::npos,
              qm::win::PrivateRuntimeFolderRefusal().find("belongs to another user"));
    EXPECT_EQ(nullptr, CreateMutexA(nullptr, TRUE, "anything"));
    EXPECT_NE(std::string::npos, qm::win::MutexFailureReason().find("belongs to another user"));
}

} // namespace

namespace {

TEST_F(RuntimeFolder, QtGetsTheCheckedFolderWhenXdgRuntimeDirIsUnset) {
    const std::string out = (base_ / "gui.out").string(), err = (base_ / "gui.err").string();
    const std::string command = "env -u XDG_RUNTIME_DIR XDG_CACHE_HOME='" +
                                (base_ / "cache").string() + "' QT_QPA_PLATFORM=offscreen '" +
                                std::string(QM_TEST_BIN_DIR) + "/winsystem_testprog' gui '" + out +
                                "' 2>'" + err + "'";
    ASSERT_EQ(0, std::system(command.c_str()));
    std::ifstream given(out), warned(err);
    std::string runtime((std::istreambuf_iterator<char>(given)), {});
    std::string messages((std::istreambuf_iterator<char>(warned)), {});
    EXPECT_EQ((base_ / "cache/quillmate-runtime").string(), runtime);
    EXPECT_EQ(std::string::npos, messages.find("XDG_RUNTIME_DIR")) << messages;
}

} // namespace

namespace {

// Registers a name in a child process, so that an open that blocks cannot hold the test: the
// number the child got (0 for none), or -1 when it had not ended after ten seconds.
long RegisterInChild(const char* name) {
    const pid_t child = fork();
    if (child == 0) _exit(RegisterWindowMessageA(name) == 0 ? 0 : 1);
    for (int i = 0; i < 200; ++i) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        usleep(50'000);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return -1;
}

// The registered-message table is opened as the lock files are: a link planted while the
// folder was open to others is not followed once the folder is tightened, a FIFO never blocks
// the program, and a table of another user is not used.
TEST_F(RuntimeFolder, APlantedMessageTableIsNotUsed) {
    OtherUser other;
    struct Case {
        const char* what;
        bool needs_other_user;
    };
    const Case cases[] = {{"link", false}, {"fifo", false}, {"folder", false}, {"theirs", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needs_other_user && other.uid() < 0) {
            std::printf("no second user can be made here (needs root): case skipped\n");
            continue;
        }
        const fs::path base = base_ / c.what;
        fs::create_directories(base);
        setenv("XDG_RUNTIME_DIR", base.c_str(), 1);
        const fs::path folder = base / "quillmate";
        // Open to all for a while, as a folder made by hand may be.
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::all);
        const fs::path table = folder / "messages";
        const fs::path victim = base / "victim.txt";
        const std::string victim_text = "a file of the user's own\n";
        std::ofstream(victim) << victim_text;
        const std::string name = std::string("QuillmatePlanted-") + c.what;
        if (std::string(c.what) == "link") {
            fs::create_symlink(victim, table);
        } else if (std::string(c.what) == "fifo") {
            ASSERT_EQ(0, mkfifo(table.c_str(), 0600));
        } else if (std::string(c.what) == "folder") {
            fs::create_directory(table);
        } else {
            std::ofstream(table) << "49152 "
                                 << "41"
                                 << "\n";
            ASSERT_EQ(0, chown(table.c_str(), other.uid(), other.uid()));
        }
        EXPECT_EQ(0, RegisterInChild(name.c_str())) << "no number, and no wait";
        EXPECT_EQ(0u, RegisterWindowMessageA(name.c_str()));
        EXPECT_EQ(fs::perms::owner_all, fs::status(folder).permissions()) << "tightened";
        std::ifstream kept(victim);
        EXPECT_EQ(victim_text, std::string((std::istreambuf_iterator<char>(kept)), {}));
        // Once the planted table is gone, the name gets its number.
        fs::remove(table);
        EXPECT_GE(RegisterWindowMessageA(name.c_str()), 0xC000u);
    }
}

} // namespace
