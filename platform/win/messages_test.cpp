// Tests of hidden windows and message passing: posting order, sending, window classes,
// registered message numbers shared between processes, and WM_COPYDATA to another process's
// published window (with the refusals of records of the wrong size and of other users).
#include "platform/rtl/testbindir_testing.h"
#include "platform/win/messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/vcl/application.h"
#include "platform/vcl/application_testing.h"
#include "platform/win/remotereader_private.h"
#include "platform/win/remotewindow_private.h"
#include "platform/win/wndmgr.h"

extern char** environ;

namespace {

std::vector<UINT> g_seen;

LRESULT Recorder(HWND window, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg >= WM_USER) {
        g_seen.push_back(msg - WM_USER);
        return static_cast<LRESULT>(wparam + lparam);
    }
    return DefWindowProc(window, msg, wparam, lparam);
}

// The windows MakeWindow made, which the test that made them destroys at its end.
std::vector<HWND> g_made;

HWND MakeWindow(const char* cls, const char* title) {
    WNDCLASS wc{};
    wc.lpfnWndProc = Recorder;
    wc.lpszClassName = cls;
    RegisterClass(&wc);
    HWND window = CreateWindowEx(0, cls, title, WS_OVERLAPPEDWINDOW, -1000, -1000, 0, 0, nullptr,
                                 nullptr, nullptr, nullptr);
    if (window) g_made.push_back(window);
    return window;
}

// Each test starts with nothing seen; its windows go with it, and so does the end of the
// application that a quit message brings (it would end every later loop of the process).
class Messages : public ::testing::Test {
  protected:
    void SetUp() override {
        g_seen.clear();
        qm::vcl::test::ResetApplication();
    }
    void TearDown() override {
        for (HWND window : g_made)
            if (IsWindow(window)) DestroyWindow(window);
        g_made.clear();
        qm::vcl::test::ResetApplication();
    }
};

void Pump(int rounds = 20) {
    for (int i = 0; i < rounds; ++i)
        Application->ProcessMessages();
}

TEST_F(Messages, PostedMessagesReachTheProcedureInOrder) {
    HWND w = MakeWindow("OrderClass", "");
    ASSERT_NE(w, nullptr);
    for (UINT i = 0; i < 50; ++i)
        ASSERT_TRUE(PostMessage(w, WM_USER + i, 0, 0));
    EXPECT_TRUE(g_seen.empty()); // nothing runs before the loop does
    Pump();
    ASSERT_EQ(g_seen.size(), 50u);
    for (UINT i = 0; i < 50; ++i)
        EXPECT_EQ(g_seen[i], i);
}

// Counts what a worker posted: message WM_USER + thread, WPARAM its running number.
std::vector<std::vector<WPARAM>> g_from_workers;

LRESULT WorkerRecorder(HWND window, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg >= WM_USER && msg - WM_USER < g_from_workers.size()) {
        g_from_workers[msg - WM_USER].push_back(wparam);
        return 0;
    }
    return DefWindowProc(window, msg, wparam, lparam);
}

TEST_F(Messages, PostsFromWorkerThreadsArriveWhileWindowsComeAndGo) {
    constexpr int kThreads = 8;
    constexpr WPARAM kPosts = 5000;
    WNDCLASS wc{};
    wc.lpfnWndProc = WorkerRecorder;
    wc.lpszClassName = "WorkerClass";
    RegisterClass(&wc);
    HWND target =
        CreateWindowEx(0, "WorkerClass", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(target, nullptr);
    g_from_workers.assign(kThreads, {});
    std::atomic<int> refused{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([t, target, &refused] {
            for (WPARAM i = 0; i < kPosts; ++i)
                if (!PostMessage(target, WM_USER + t, i, 0)) ++refused;
        });
    // Meanwhile the user-interface thread makes and destroys windows and runs the loop.
    for (int round = 0; round < 300; ++round) {
        HWND passing =
            CreateWindowEx(0, "WorkerClass", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        PostMessage(passing, WM_USER, 0, 0);
        DestroyWindow(passing);
        Application->ProcessMessages();
    }
    for (std::thread& w : workers)
        w.join();
    auto all_arrived = [&] {
        for (const auto& seen : g_from_workers)
            if (seen.size() < kPosts) return false;
        return true;
    };
    for (int i = 0; i < 1000 && !all_arrived(); ++i)
        Application->ProcessMessages();
    EXPECT_EQ(0, refused.load());
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        const auto& seen = g_from_workers[t];
        ASSERT_EQ(kPosts, seen.size());
        // Each thread's messages arrive in the order it posted them.
        for (WPARAM i = 0; i < kPosts; ++i)
            ASSERT_EQ(i, seen[i]);
    }
    DestroyWindow(target);
}

// In a process whose first post comes from a worker thread, before anything made the
// application object: the message still reaches the loop of the user-interface thread.
TEST(MessagesDeathTest, AFirstPostFromAWorkerThreadIsDelivered) {
    EXPECT_EXIT(
        {
            WNDCLASS wc{};
            wc.lpfnWndProc = WorkerRecorder;
            wc.lpszClassName = "FirstPostClass";
            RegisterClass(&wc);
            HWND target = CreateWindowEx(0, "FirstPostClass", "", 0, 0, 0, 0, 0, nullptr, nullptr,
                                         nullptr, nullptr);
            g_from_workers.assign(1, {});
            std::thread([target] {
                for (WPARAM i = 0; i < 3; ++i)
                    PostMessage(target, WM_USER, i, 0);
            }).join();
            for (int i = 0; i < 200 && g_from_workers[0].size() < 3; ++i) {
                Application->ProcessMessages();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            std::exit(g_from_workers[0] == std::vector<WPARAM>{0, 1, 2} ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(Messages, SendMessageCallsAtOnceAndGivesTheResult) {
    HWND w = MakeWindow("SendClass", "");
    EXPECT_EQ(SendMessage(w, WM_USER + 7, 30, 12), 42);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0], 7u);
}

TEST_F(Messages, MessagesToADestroyedWindowAreDropped) {
    HWND w = MakeWindow("DropClass", "");
    PostMessage(w, WM_USER + 1, 0, 0);
    EXPECT_TRUE(DestroyWindow(w));
    Pump();
    EXPECT_TRUE(g_seen.empty());
    EXPECT_FALSE(IsWindow(w));
    EXPECT_FALSE(PostMessage(w, WM_USER, 0, 0));
    EXPECT_EQ(SendMessage(w, WM_USER, 1, 1), 0);
}

TEST_F(Messages, ClassRegistrationFailsForADuplicateOrUnknownClass) {
    WNDCLASS wc{};
    wc.lpfnWndProc = Recorder;
    wc.lpszClassName = "TwiceClass";
    EXPECT_NE(RegisterClass(&wc), 0);
    EXPECT_EQ(RegisterClass(&wc), 0);
    EXPECT_EQ(
        CreateWindowEx(0, "NoSuchClass", "x", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr),
        nullptr);
}

TEST_F(Messages, CloseDestroysAHiddenWindowThroughDefWindowProc) {
    HWND w = MakeWindow("CloseClass", "");
    PostMessage(w, WM_CLOSE, 0, 0);
    Pump();
    EXPECT_FALSE(IsWindow(w));
}

TEST_F(Messages, FindWindowFindsOwnWindowsByTitleAndClass) {
    HWND w = MakeWindow("FindClass", "Find me");
    EXPECT_EQ(FindWindow(nullptr, "Find me"), w);
    EXPECT_EQ(FindWindow("FindClass", "Find me"), w);
    EXPECT_EQ(FindWindow("OtherClass", "Find me"), nullptr);
}

TEST_F(Messages, QuitMessageEndsTheLoopAfterEarlierMessages) {
    HWND w = MakeWindow("QuitClass", "");
    PostMessage(w, WM_USER + 1, 0, 0);
    PostQuitMessage(0);
    Application->LoopUntil([] { return false; });
    EXPECT_TRUE(Application->Terminated());
    EXPECT_EQ(g_seen.size(), 1u);
}

// --- another process ------------------------------------------------------------------------

class Receiver {
  public:
    explicit Receiver(const std::string& title) {
        ready_ = std::string(getenv("TMPDIR")) + "/ready-" + std::to_string(getpid());
        unlink(ready_.c_str());
        std::string prog = std::string(QM_TEST_BIN_DIR) + "/messages_testprog";
        std::vector<char*> argv{prog.data(), const_cast<char*>(title.c_str()), ready_.data(),
                                nullptr};
        if (posix_spawn(&pid_, prog.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
    }
    ~Receiver() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    // Waits until the receiver listens; gives the number it registered.
    unsigned WaitReady() {
        for (int i = 0; i < 400; ++i) {
            std::ifstream in(ready_);
            unsigned number = 0;
            if (in >> number) return number;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return 0;
    }
    pid_t pid() const { return pid_; }
    // Waits for the receiver to end by itself; gives its exit status.
    int Wait() {
        int status = -1;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

  private:
    pid_t pid_ = -1;
    std::string ready_;
};

LRESULT SendCopy(HWND w, ULONG_PTR data_number, const std::string& data) {
    COPYDATASTRUCT cds{data_number, static_cast<DWORD>(data.size()),
                       const_cast<char*>(data.data())};
    return SendMessage(w, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
}

// Sends a hand-made request: header announcing `announced` bytes, then `sent` bytes.
bool SendRaw(const std::string& path, std::uint32_t announced, std::uint32_t sent) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return false;
    }
    qm::remote::RemoteHeader h{qm::remote::RemoteMagic,     sizeof h, WM_COPYDATA, announced, 0, 1,
                               qm::remote::RemoteFlagWaits, 0};
    std::vector<char> body(sent, 'x');
    (void)!write(fd, &h, sizeof h);
    if (sent) (void)!write(fd, body.data(), body.size());
    shutdown(fd, SHUT_WR);
    qm::remote::RemoteReply reply{};
    ssize_t n = read(fd, &reply, sizeof reply);
    close(fd);
    return n == static_cast<ssize_t>(sizeof reply);
}

TEST(RemoteWindows, SecondProcessFindsThePublishedWindowAndGetsTheResult) {
    Receiver receiver("MessagingWindow/test/one");
    unsigned registered = receiver.WaitReady();
    ASSERT_NE(registered, 0u);
    EXPECT_EQ(RegisterWindowMessage("QuillmateTestMessage"), registered);
    EXPECT_GE(registered, 0xC000u);

    HWND w = FindWindow(nullptr, "MessagingWindow/test/one");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(IsWindow(w));
    EXPECT_EQ(FindWindow("QuillmateTestReceiver", "MessagingWindow/test/one"), w);
    EXPECT_EQ(FindWindow(nullptr, "MessagingWindow/test/none"), nullptr);

    EXPECT_TRUE(SetForegroundWindow(w)); // the other process is asked to come forward
    EXPECT_EQ(SendCopy(w, 5, std::string("\x01\x02\x03", 3)), 11);
    std::string big(100000, '\x01');
    EXPECT_EQ(SendCopy(w, 0, big), 100000);
    EXPECT_EQ(SendCopy(w, 999, ""), 999);
    EXPECT_EQ(receiver.Wait(), 0);
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(SendCopy(w, 1, "x"), 0);
}

// A run-time folder deep enough that its sockets' paths do not fit a socket address (a long
// home folder or XDG_RUNTIME_DIR): the second process still finds the window and is answered.
TEST(RemoteWindows, AWindowInADeepRunTimeFolderIsFoundAndAnswers) {
    const char* before = getenv("XDG_RUNTIME_DIR");
    const std::string kept = before ? before : "";
    std::string deep = std::string(getenv("TMPDIR")) + "/deep-" + std::to_string(getpid());
    for (const std::string& level : {std::string(), std::string(50, 'd'), std::string(50, 'e')}) {
        if (!level.empty()) deep += "/" + level;
        mkdir(deep.c_str(), 0700);
    }
    setenv("XDG_RUNTIME_DIR", deep.c_str(), 1);
    const std::string title = "MessagingWindow/test/deep";
    EXPECT_GE(qm::remote::RemoteSocketPath("QuillmateTestReceiver", title).size(),
              sizeof(sockaddr_un{}.sun_path));
    {
        Receiver receiver(title);
        EXPECT_NE(receiver.WaitReady(), 0u) << "the receiver did not publish its window";
        HWND w = FindWindow(nullptr, title.c_str());
        EXPECT_NE(w, nullptr);
        EXPECT_EQ(FindWindow("QuillmateTestReceiver", title.c_str()), w);
        EXPECT_EQ(SendCopy(w, 5, std::string("\x01\x02\x03", 3)), 11);
        EXPECT_EQ(SendCopy(w, 999, ""), 999);
        if (w) {
            EXPECT_EQ(receiver.Wait(), 0);
        }
    }
    if (before)
        setenv("XDG_RUNTIME_DIR", kept.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
}

TEST(RemoteWindows, RecordsOfTheWrongSizeAreRefused) {
    Receiver receiver("MessagingWindow/test/sizes");
    ASSERT_NE(receiver.WaitReady(), 0u);
    std::string path = qm::remote::RemoteFind("", "MessagingWindow/test/sizes");
    ASSERT_FALSE(path.empty());
    EXPECT_FALSE(SendRaw(path, 10, 5));                            // shorter than announced
    EXPECT_FALSE(SendRaw(path, 5, 10));                            // longer than announced
    EXPECT_FALSE(SendRaw(path, qm::remote::RemoteMaxData + 1, 0)); // over the limit
    EXPECT_TRUE(SendRaw(path, 4, 4));                              // and a right one still works
    HWND w = FindWindow(nullptr, "MessagingWindow/test/sizes");
    EXPECT_EQ(SendCopy(w, 999, ""), 999);
    EXPECT_EQ(receiver.Wait(), 0);
}

TEST(RemoteWindows, OnlyTheSameUserMaySend) {
    EXPECT_TRUE(qm::remote::RemotePeerAllowed(static_cast<std::uint32_t>(getuid())));
    EXPECT_FALSE(qm::remote::RemotePeerAllowed(static_cast<std::uint32_t>(getuid()) + 1));
    EXPECT_FALSE(qm::remote::RemotePeerAllowed(0xFFFFFFFFu));
}

TEST(RemoteWindows, RecordValidityChecksMagicHeaderAndLength) {
    using qm::remote::RemoteHeader;
    RemoteHeader good{qm::remote::RemoteMagic, sizeof(RemoteHeader), WM_COPYDATA, 8, 0, 0, 0, 0};
    EXPECT_TRUE(qm::remote::RemoteRecordValid(good, sizeof good, 8));
    EXPECT_FALSE(qm::remote::RemoteRecordValid(good, sizeof good, 7));
    EXPECT_FALSE(qm::remote::RemoteRecordValid(good, sizeof good - 1, 8));
    RemoteHeader bad_magic = good;
    bad_magic.magic ^= 1;
    EXPECT_FALSE(qm::remote::RemoteRecordValid(bad_magic, sizeof good, 8));
    RemoteHeader bad_size = good;
    bad_size.header_size = 12;
    EXPECT_FALSE(qm::remote::RemoteRecordValid(bad_size, sizeof good, 8));
}

TEST(RemoteWindows, SendTimesOutWhenTheReceiverDoesNotAnswer) {
    // A listener that accepts and never answers.
    std::string path = qm::remote::RemoteSocketPath("Silent", "silent");
    int fd = qm::remote::RemoteListen(path);
    ASSERT_GE(fd, 0);
    std::int64_t result = 7;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(qm::remote::RemoteSend(path, WM_COPYDATA, 0, 0, "x", 1, 300, result));
    EXPECT_EQ(result, 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
    qm::remote::RemoteUnlisten(fd, path);
}

// A receiver stopped with SIGSTOP takes no connections: its queue fills up, and then every
// connect would wait for as long as it stays stopped. Each lookup, send and post still comes
// back (the send and the post with a failure), also with a record larger than the socket's
// buffer, and the receiver answers again once it runs on.
TEST(RemoteWindows, AStoppedReceiverNeverHoldsItsSenders) {
    Receiver receiver("MessagingWindow/test/frozen");
    ASSERT_NE(receiver.WaitReady(), 0u);
    HWND w = FindWindow(nullptr, "MessagingWindow/test/frozen");
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(SendCopy(w, 4, "x"), 124);
    ASSERT_EQ(0, kill(receiver.pid(), SIGSTOP));
    qm::SetRemoteTimeout(100);
    const std::string big(1 << 20, 'b');
    // Well past the listener's queue of 16 waiting connections.
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(FindWindow(nullptr, "MessagingWindow/test/frozen"), w) << "still there";
        EXPECT_TRUE(IsWindow(w));
        EXPECT_EQ(SendCopy(w, 4, round % 10 == 0 ? big : std::string("x")), 0);
    }
    COPYDATASTRUCT cds{4, 1, const_cast<char*>("x")};
    EXPECT_FALSE(PostMessage(w, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)));
    qm::SetRemoteTimeout(5000);
    ASSERT_EQ(0, kill(receiver.pid(), SIGCONT));
    // The connections of the stalled senders are dropped; a new request is answered.
    LRESULT answer = 0;
    for (int i = 0; i < 100 && answer == 0; ++i)
        answer = SendCopy(w, 4, "x");
    EXPECT_EQ(answer, 124);
}

// A window of this process that answers WM_COPYDATA with twice its dwData.
LRESULT Doubler(HWND window, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg != WM_COPYDATA) return DefWindowProc(window, msg, wparam, lparam);
    return static_cast<LRESULT>(reinterpret_cast<COPYDATASTRUCT*>(lparam)->dwData * 2);
}

HWND MakeDoubler(const char* title) {
    WNDCLASS wc{};
    wc.lpfnWndProc = Doubler;
    wc.lpszClassName = "QuillmateTestDoubler";
    RegisterClass(&wc);
    return CreateWindowEx(0, wc.lpszClassName, title, WS_OVERLAPPEDWINDOW, -1000, -1000, 0, 0,
                          nullptr, nullptr, nullptr, nullptr);
}

TEST(RemoteWindows, AReceiverMaySendBackToItsWaitingSender) {
    HWND mine = MakeDoubler("MessagingWindow/test/sender");
    ASSERT_NE(mine, nullptr);
    Receiver receiver("MessagingWindow/test/back");
    ASSERT_NE(receiver.WaitReady(), 0u);
    HWND w = FindWindow(nullptr, "MessagingWindow/test/back");
    ASSERT_NE(w, nullptr);
    // Shorter than the receiver's own time-out: a sender that cannot answer gives 0 here.
    qm::SetRemoteTimeout(3000);
    // The receiver sends 40 back to the window named in the record and adds 1 to its answer.
    EXPECT_EQ(81, SendCopy(w, 777, "MessagingWindow/test/sender"));
    EXPECT_EQ(81, SendCopy(w, 777, "MessagingWindow/test/sender")) << "and again";
    qm::SetRemoteTimeout(5000);
    EXPECT_EQ(SendCopy(w, 999, ""), 999);
    EXPECT_EQ(receiver.Wait(), 0);
    DestroyWindow(mine);
}

TEST(RemoteWindows, TenStalledPeersNeverHoldTheLoopAndARealRequestBehindThemIsAnswered) {
    HWND mine = MakeDoubler("MessagingWindow/test/stalled");
    ASSERT_NE(mine, nullptr);
    const std::string path = qm::remote::RemoteFind("", "MessagingWindow/test/stalled");
    ASSERT_FALSE(path.empty());
    // Ten peers of this user that connect, send half a header and then say nothing.
    std::vector<int> stalled;
    for (int i = 0; i < 10; ++i) {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        ASSERT_EQ(0, connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
        qm::remote::RemoteHeader h{qm::remote::RemoteMagic,     sizeof h, WM_COPYDATA, 4, 0, 0,
                                   qm::remote::RemoteFlagWaits, 0};
        ASSERT_EQ(8, write(fd, &h, 8));
        stalled.push_back(fd);
    }
    // A real request behind them, from another thread while the loop keeps turning here.
    std::atomic<bool> answered{false};
    std::int64_t result = 0;
    std::thread sender([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        answered = qm::remote::RemoteSend(path, WM_COPYDATA, 0, 21, "data", 4, 5000, result);
    });
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(2500);
    Clock::duration longest{};
    while (Clock::now() < end) {
        const Clock::time_point before = Clock::now();
        Application->ProcessMessages();
        longest = std::max(longest, Clock::now() - before);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    sender.join();
    for (int fd : stalled)
        close(fd);
    const auto longest_ms = std::chrono::duration_cast<std::chrono::milliseconds>(longest).count();
    std::printf("longest pause of the loop with ten stalled peers: %lld ms\n",
                static_cast<long long>(longest_ms));
    // One stalled peer read on the loop's thread held it for the whole read time-out.
    EXPECT_LT(longest_ms, qm::remote::RemoteReadTimeoutMs);
    EXPECT_TRUE(answered);
    EXPECT_EQ(42, result);
    DestroyWindow(mine);
}

} // namespace
