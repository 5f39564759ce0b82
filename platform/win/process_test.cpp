// Tests of processes, named mutexes and byte-range locks between two real processes, and of
// the command-line rules.
#include "platform/rtl/testbindir_testing.h"
#include "platform/win/files.h"
#include "platform/win/mutex.h"
#include "platform/win/process.h"
#include "platform/win/winsystem_testing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using qm::win::test::ReadText;
using qm::win::test::TempFolder;

namespace {

// The program that these tests start as the second process; its first argument picks what it does:
// args, where or hold.
const std::string helper = std::string(QM_TEST_BIN_DIR) + "/winsystem_testprog";

// Quotes a word for a command line by the API's rules.
std::string Quote(const std::string& word) {
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : word) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // The reverse of SplitCommandLine: n backslashes before a quote become 2n + 1, so that the
        // quote stays plain; one backslash and a quote become three and the quote. Before other
        // characters they stay n.
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

bool WaitForFile(const std::string& path) {
    // 600 rounds of 50 ms: about 30 seconds of sleep before giving up.
    for (int i = 0; i < 600; ++i) {
        if (std::filesystem::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// For programs that are expected to start. An EXPECT is used because an ASSERT cannot leave a
// function that returns a value; on a refused start info stays zero, so callers check hProcess
// themselves.
PROCESS_INFORMATION Start(const std::string& command_line, DWORD flags = 0) {
    std::string line = command_line;
    STARTUPINFOA startup;
    GetStartupInfoA(&startup);
    PROCESS_INFORMATION info{};
    EXPECT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, flags, nullptr,
                               nullptr, &startup, &info))
        << command_line << " error " << GetLastError();
    return info;
}

struct SplitCase {
    const char* line;
    std::vector<std::string> words;
};

// GoogleTest finds this by its name and shows the line in its output instead of the bytes of the
// struct.
void PrintTo(const SplitCase& c, std::ostream* out) {
    *out << "[" << c.line << "]";
}

class CommandLineSplit : public testing::TestWithParam<SplitCase> {};

TEST_P(CommandLineSplit, FollowsTheApisQuotingRules) {
    EXPECT_EQ(GetParam().words, qm::win::SplitCommandLine(GetParam().line));
}

// In the row with say and hi, each pair inside the quotes gives one plain quote; of the three at
// the end, the first two are such a pair and the third closes. The row a"b c"d shows that quotes
// in mid-word join without splitting. Blanks at the end add no word.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineSplit,
    testing::Values(
        SplitCase{"prog a b", {"prog", "a", "b"}}, SplitCase{"  prog\t a  ", {"prog", "a"}},
        SplitCase{"\"C:\\Program Files\\x.exe\" -tray", {"C:\\Program Files\\x.exe", "-tray"}},
        SplitCase{"C:\\dir\\\"x y\"\\p.exe a", {"C:\\dir\\x y\\p.exe", "a"}},
        SplitCase{"p \"a b\" c", {"p", "a b", "c"}}, SplitCase{"p a\\\\\\\"b", {"p", "a\\\"b"}},
        SplitCase{"p \"a\\\\\" b", {"p", "a\\", "b"}}, SplitCase{"p a\\b\\\\c", {"p", "a\\b\\\\c"}},
        SplitCase{"p \"\" x", {"p", "", "x"}},
        SplitCase{"p \"say \"\"hi\"\"\"", {"p", "say \"hi\""}},
        SplitCase{"p a\"b c\"d", {"p", "ab cd"}}, SplitCase{"", {}}));

// The words go through Quote, SplitCommandLine and the spawn, and the helper writes them back. A
// shell on the way would run touch, expand the star or open the pipe.
TEST(CreateProcess, QuotedArgumentsArriveIntactAndNoShellReadsThem) {
    TempFolder folder;
    const std::string out = folder / "args.bin";
    const std::string marker = folder / "shell-ran";
    const std::vector<std::string> words = {"two words",
                                            "",
                                            "quote \" inside",
                                            "trailing\\",
                                            "$(touch " + marker + ")",
                                            "`touch " + marker + "`;touch " + marker,
                                            "*",
                                            "a|b>c"};
    std::string line = Quote(helper) + " args " + Quote(out);
    for (const std::string& word : words)
        line += " " + Quote(word);
    PROCESS_INFORMATION info = Start(line);
    ASSERT_NE(nullptr, info.hProcess);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(info.hProcess, 60000));
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    // The helper's exit code is the number of words it got, 8 here; the empty word counts too.
    EXPECT_EQ(words.size(), code);
    // A zero after each word keeps the borders visible, so a lost empty word or a split one shows
    // up.
    std::string expected;
    for (const std::string& word : words)
        expected += word + '\0';
    EXPECT_EQ(expected, ReadText(out));
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_TRUE(CloseHandle(info.hThread));
    EXPECT_TRUE(CloseHandle(info.hProcess));
}

TEST(CreateProcess, FindsProgramsOnThePathWithOrWithoutExeAndRefusesMissingOnes) {
    // Relies on true being on PATH under its plain name: "true.exe" is tried first, then the name
    // without the ending.
    PROCESS_INFORMATION info = Start("true.exe", DETACHED_PROCESS);
    ASSERT_NE(nullptr, info.hProcess);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(info.hProcess, INFINITE));
    DWORD code = 1;
    EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    EXPECT_EQ(0u, code);
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);

    std::string missing = "no-such-program-here arg";
    PROCESS_INFORMATION none{};
    EXPECT_FALSE(CreateProcessA(nullptr, missing.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                nullptr, nullptr, &none));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
}

TEST(CreateProcess, NeverLooksInTheCurrentFolder) {
    TempFolder folder;
    const std::string planted = folder / "planted-program";
    // The copy is a real, runnable program, so a refusal comes from the search and not from the
    // file.
    std::filesystem::copy_file(helper, planted);
    const std::string before = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    std::string line = "planted-program args x";
    PROCESS_INFORMATION info{};
    const BOOL started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                        nullptr, nullptr, &info);
    // The current folder belongs to the whole process; it is put back before the check and before
    // TempFolder ends.
    std::filesystem::current_path(before);
    EXPECT_FALSE(started);
}

TEST(CreateProcess, GivesTheChildItsFolderAndEnvironment) {
    TempFolder folder;
    const std::string out = folder / "where.bin";
    std::string line = Quote(helper) + " where " + Quote(out);
    // The literal adds its own zero after the last one written, and that empty text ends the
    // block.
    char block[] = "QM_PROBE=two words\0OTHER=x\0";
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, block,
                               folder.path().c_str(), nullptr, &info));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(info.hProcess, 60000));
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
    const std::string real = std::filesystem::canonical(folder.path()).string();
    EXPECT_EQ(real + '\0' + "two words" + '\0', ReadText(out));

    PROCESS_INFORMATION refused{};
    EXPECT_FALSE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                (folder / "missing").c_str(), nullptr, &refused));
    EXPECT_EQ(ERROR_DIRECTORY, GetLastError());
}

// The instance rules between two copies: the second is refused the mutex and the file lock
// while the first runs, and gets both once the first has been killed outright.
TEST(SingleInstance, SecondProcessIsRefusedUntilTheFirstIsKilled) {
    TempFolder folder;
    const std::string mutex_name = "InstanceMutexc:_program_files_tool_tool.exe";
    const std::string lock_path = folder / "instance.lock";
    const std::string ready = folder / "ready";
    PROCESS_INFORMATION first = Start(Quote(helper) + " hold " + Quote(mutex_name) + " " +
                                      Quote(lock_path) + " " + Quote(ready));
    ASSERT_NE(nullptr, first.hProcess);
    // Without this wait the test could reach the mutex or the lock before the child holds them.
    ASSERT_TRUE(WaitForFile(ready));
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(first.hProcess, &code));
    EXPECT_EQ(STILL_ACTIVE, code);

    // An existing name still gives a handle; only GetLastError tells the two cases apart, so it is
    // read before any other call of the layer.
    HANDLE mutex = CreateMutexA(nullptr, TRUE, mutex_name.c_str());
    ASSERT_NE(nullptr, mutex);
    EXPECT_EQ(ERROR_ALREADY_EXISTS, GetLastError());
    // Closed so that only the child keeps the name in use when it is killed.
    EXPECT_TRUE(CloseHandle(mutex));
    HANDLE file = CreateFileA(lock_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    OVERLAPPED start{};
    const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY;
    // The length is given as a low and a high half, 0 and 1: 2^32 bytes from the offset 0 in
    // start. LOCKFILE_FAIL_IMMEDIATELY makes a held lock an error instead of a wait.
    EXPECT_FALSE(LockFileEx(file, flags, 0, 0, 1, &start));
    EXPECT_EQ(ERROR_LOCK_VIOLATION, GetLastError());

    // SIGKILL cannot be caught, so the child frees nothing itself; the mutex and the lock must
    // come free through its end alone.
    ASSERT_EQ(0, kill(static_cast<pid_t>(first.dwProcessId), SIGKILL));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(first.hProcess, 60000));
    EXPECT_TRUE(GetExitCodeProcess(first.hProcess, &code));
    EXPECT_EQ(128u + SIGKILL, code);

    mutex = CreateMutexA(nullptr, TRUE, mutex_name.c_str());
    ASSERT_NE(nullptr, mutex);
    EXPECT_EQ(ERROR_SUCCESS, GetLastError());
    EXPECT_TRUE(LockFileEx(file, flags, 0, 0, 1, &start));
    CloseHandle(mutex);
    CloseHandle(file);
    CloseHandle(first.hProcess);
    CloseHandle(first.hThread);
}

TEST(CreateMutex, ASecondHandleInTheSameProcessFindsItAndClosingReleasesTheName) {
    // The name holds a colon, blanks, a backslash and a slash, the last of which no file name can
    // contain.
    HANDLE first = CreateMutexA(nullptr, TRUE, "Local\\name: with \\ and /");
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(ERROR_SUCCESS, GetLastError());
    HANDLE second = CreateMutexA(nullptr, TRUE, "Local\\name: with \\ and /");
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(ERROR_ALREADY_EXISTS, GetLastError());
    // Ownership goes with the handle here: this same thread owns the mutex through first, yet
    // releasing it through second is refused.
    EXPECT_FALSE(ReleaseMutex(second));
    EXPECT_EQ(ERROR_NOT_OWNER, GetLastError());
    EXPECT_TRUE(ReleaseMutex(first));
    EXPECT_TRUE(CloseHandle(second));
    EXPECT_TRUE(CloseHandle(first));
    // Success rather than ERROR_ALREADY_EXISTS shows that the name went with the last handle.
    HANDLE again = CreateMutexA(nullptr, FALSE, "Local\\name: with \\ and /");
    EXPECT_EQ(ERROR_SUCCESS, GetLastError());
    CloseHandle(again);

    struct stat status;
    const std::string lock = qm::win::MutexLockPath("Local\\name: with \\ and /");
    ASSERT_EQ(0, stat(lock.substr(0, lock.rfind('/')).c_str(), &status));
    EXPECT_EQ(0700u, status.st_mode & 0777);
}

TEST(CreateMutex, TightensARunTimeFolderOfOursThatOthersCouldReach) {
    // Needs XDG_RUNTIME_DIR to be set, as a std::string may not be made from null.
    const std::string folder = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/quillmate";
    std::filesystem::create_directories(folder);
    // Set by chmod because the umask can narrow the mode of a new folder, and the folder may exist
    // already.
    chmod(folder.c_str(), 0777);
    HANDLE mutex = CreateMutexA(nullptr, TRUE, "open folder");
    EXPECT_NE(nullptr, mutex);
    CloseHandle(mutex);
    struct stat status;
    ASSERT_EQ(0, stat(folder.c_str(), &status));
    EXPECT_EQ(0700u, status.st_mode & 0777);
}

TEST(OpenProcess, SeesAnotherProcessRunAndEnd) {
    PROCESS_INFORMATION child = Start("sleep 600");
    ASSERT_NE(nullptr, child.hProcess);
    HANDLE opened = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, child.dwProcessId);
    ASSERT_NE(nullptr, opened);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(opened, &code));
    EXPECT_EQ(STILL_ACTIVE, code);
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(opened, 0));
    kill(static_cast<pid_t>(child.dwProcessId), SIGTERM);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(opened, 60000));
    // The end was seen through opened and the code is read through the first handle, as both share
    // one record: 128 + 15 = 143.
    EXPECT_TRUE(GetExitCodeProcess(child.hProcess, &code));
    EXPECT_EQ(128u + SIGTERM, code);
    CloseHandle(opened);
    CloseHandle(child.hProcess);
    CloseHandle(child.hThread);

    // A process that is not our child: our parent runs, and stays running.
    HANDLE parent = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, static_cast<DWORD>(getppid()));
    ASSERT_NE(nullptr, parent);
    EXPECT_TRUE(GetExitCodeProcess(parent, &code));
    EXPECT_EQ(STILL_ACTIVE, code);
    CloseHandle(parent);

    // A positive id, 2147483632, far above the largest that Linux gives out (4194304), so it
    // passes the range check and fails at the pidfd.
    EXPECT_EQ(nullptr, OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, 0x7FFFFFF0u));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
}

TEST(Threads, RunTheirFunctionAndTakeALowerPriority) {
    struct Shared {
        std::atomic<int> done{0};
        // Outside the nice range of -20 to 19, so a value that was never written shows.
        std::atomic<int> nice_value{-100};
        std::atomic<BOOL> lowered{FALSE};
    } shared;
    const std::uintptr_t started = _beginthread(
        [](void* data) {
            auto* s = static_cast<Shared*>(data);
            s->lowered = SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
            s->nice_value = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
            // Written last: the test reads the other two only once it sees done.
            s->done = 1;
        },
        0, &shared);
    ASSERT_NE(static_cast<std::uintptr_t>(-1), started);
    for (int i = 0; i < 600 && !shared.done; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(shared.done);
    EXPECT_TRUE(shared.lowered);
    // One priority step down is one nice step up from the process's own value.
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(getpid())) + 1, shared.nice_value);
    EXPECT_FALSE(SetThreadPriority(reinterpret_cast<HANDLE>(1), THREAD_PRIORITY_NORMAL));
}

TEST(Sleep, WaitsAtLeastTheTimeAndGivesTheProcessId) {
    const auto before = std::chrono::steady_clock::now();
    Sleep(20);
    // Only the lower limit is checked, since a thread may wake later than asked.
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(20));
    EXPECT_EQ(static_cast<DWORD>(getpid()), GetCurrentProcessId());
}

} // namespace
