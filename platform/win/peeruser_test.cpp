// Tests of the peer check of cross-process records with a real sender of another user: the
// reader refuses the record of a process of another user (SO_PEERCRED) unanswered and hands
// nothing to any window, while the same record from our own user is handed over and answered.
// The socket is made reachable for the other user on purpose, so that the user check, not the
// folder's permissions, is what refuses it. Needs root, which may become another user.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/rtl/testbindir_testing.h"
#include "platform/win/remotereader_private.h"
#include "platform/win/remotewindow_private.h"

extern char** environ;

namespace {

// Starts the sender (as the user given, or as ourselves) and, until it ends, answers every
// record that the reader hands over with 42. Gives its exit code; counts the records.
int Send(const std::string& path, const char* user, int& records) {
    const std::string program = std::string(QM_TEST_BIN_DIR) + "/peersender_testprog";
    const char* argv[] = {program.c_str(), path.c_str(), user, nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ) !=
        0)
        return -1;
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        qm::remote::ReceivedRecord record;
        while (qm::remote::ReaderTake(record, false)) {
            ++records;
            qm::remote::RemoteAnswer(record.request, 42);
        }
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A record that arrived just before the sender gave up would still be counted here.
    qm::remote::ReceivedRecord record;
    while (qm::remote::ReaderTake(record, false)) {
        ++records;
        close(record.request.connection);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(RemotePeers, ARecordOfAnotherUserIsRefusedAndOursIsAnswered) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can send as another user";
    char folder[] = "/tmp/qmpeerXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    ASSERT_EQ(chmod(folder, 0755), 0);
    const std::string path = std::string(folder) + "/peer.sock";
    const int fd = qm::remote::RemoteListen(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(chmod(path.c_str(), 0666), 0); // any user may connect: only the user check is left
    const std::uint64_t listener = qm::remote::ReaderAdd(fd);

    int records = 0;
    EXPECT_EQ(Send(path, "65534", records), 1) << "nobody's record gets no answer";
    EXPECT_EQ(records, 0) << "and reaches no window";
    EXPECT_EQ(Send(path, nullptr, records), 0) << "our own record is answered";
    EXPECT_EQ(records, 1);

    qm::remote::ReaderRemove(listener);
    qm::remote::RemoteUnpublish(path);
    rmdir(folder);
}

} // namespace
