// Processes over posix_spawn and pidfd, threads over pthreads (see process.h).
#include "platform/win/process.h"

#include "platform/rtl/paths.h"
#include "platform/rtl/spawn.h"
#include "platform/win/errors.h"
#include "platform/win/handle_private.h"
#include "platform/win/waitable_private.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// What is known of one process. Children of ours are collected through the run-time layer
// (which alone may wait for them); other processes are watched through a pidfd.
struct ProcessRecord {
    ProcessRecord(int id, bool is_child, int descriptor)
        : pid(id), child(is_child), pidfd(descriptor) {}
    ~ProcessRecord() {
        // The last handle to a child not yet seen to end is gone, so the run-time layer takes over
        // collecting it. A child seen to end was already collected by Ended, and its id may by now
        // belong to another process.
        if (child && !ended) rtl_spawn_release(pid);
        if (pidfd >= 0) close(pidfd);
    }
    // Looks whether the process has ended, waiting up to timeout_ms (negative: no limit).
    bool Ended(int timeout_ms) {
        // Held through the whole wait, so that two threads do not collect the same child at once.
        // The calls in this file pass 0 and hold it only for a moment.
        std::lock_guard<std::mutex> guard(lock);
        if (ended) return true;
        if (child) {
            int code = 0;
            int got = rtl_spawn_wait(pid, timeout_ms, &code);
            if (got == 0) return false;
            // 1 brings an exit code; any other non-zero result counts as ended with code 0.
            exit_code = got == 1 ? static_cast<DWORD>(code) : 0;
        } else {
            pollfd watch{pidfd, POLLIN, 0};
            int got;
            // A signal handler may interrupt poll, which says nothing about the process, so it is
            // asked again.
            do {
                got = poll(&watch, 1, timeout_ms);
            } while (got < 0 && errno == EINTR);
            if (got == 0) return false;
        }
        // Set after exit_code and under the lock. Once Ended has given true the code no longer
        // changes, so GetExitCodeProcess may read it without the lock.
        ended = true;
        return true;
    }

    const int pid;
    const bool child;
    const int pidfd;
    std::mutex lock;
    bool ended = false;
    DWORD exit_code = 0;
};

// Our children by id, so that OpenProcess of one shares its record (only one waiter may
// collect a child).
std::mutex children_lock;
// The pointers are weak so that the table keeps no record alive and closing the last handle still
// ends it. An expired entry stays until OpenProcess meets it or a new child gets the same id.
std::map<int, std::weak_ptr<ProcessRecord>> children;

// Signalled once the process has ended. The pidfd polls readable from then on; a child
// without one (pidfd_open failed) is asked in slices.
class ProcessObject : public qm::win::WaitableObject {
  public:
    explicit ProcessObject(std::shared_ptr<ProcessRecord> r) : record(std::move(r)) {}
    int WaitDescriptor() override { return record->pidfd; }
    bool IsSignalled() override { return record->Ended(0); }
    const std::shared_ptr<ProcessRecord> record;
};

// A pidfd for the process, or -1.
int OpenPidfd(int pid) {
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) fcntl(pidfd, F_SETFD, FD_CLOEXEC);
    return pidfd;
}

// Holds nothing: it gives the hThread of CreateProcessA an entry in the handle table that can be
// closed.
class ThreadObject : public qm::win::HandleObject {};

bool IsProgram(const std::string& path) {
    // Folders can carry the execute bit too, hence the test for a regular file. stat follows
    // links, so a link to a program counts.
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

// The candidates for a program name: the name, and without ".exe" when it has that ending.
std::vector<std::string> NameCandidates(const std::string& name) {
    std::vector<std::string> names{name};
    // The size test keeps a bare ".exe" from becoming an empty name. "true.exe" gives "true.exe",
    // then "true".
    if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".exe") == 0)
        names.push_back(name.substr(0, name.size() - 4));
    return names;
}

// The file that a program name of a command line stands for (see process.h), or empty.
std::string FindProgram(const std::string& word) {
    const std::string name = rtl_native_path(word.c_str());
    if (name.empty()) return {};
    if (name.find('/') != std::string::npos) {
        for (const std::string& candidate : NameCandidates(name))
            if (IsProgram(candidate)) return candidate;
        return {};
    }
    std::vector<std::string> folders;
    std::string own = rtl_program_path();
    if (std::size_t slash = own.rfind('/'); slash != std::string::npos)
        folders.push_back(own.substr(0, slash));
    const char* path = std::getenv("PATH");
    std::string list = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // Empty entries are skipped: shells read them as the current folder, which is not to be
    // searched. "/bin::/usr/bin" gives two folders. After the last entry start is size + 1, which
    // ends the loop; an empty PATH adds nothing.
    while (start <= list.size()) {
        std::size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        if (end > start) folders.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    // Both spellings are tried in one folder before the next, so "tool" in an earlier folder wins
    // over "tool.exe" in a later one.
    for (const std::string& folder : folders)
        for (const std::string& candidate : NameCandidates(name))
            if (IsProgram(folder + "/" + candidate)) return folder + "/" + candidate;
    return {};
}

HANDLE AddProcess(std::shared_ptr<ProcessRecord> record) {
    return qm::win::HandleAdd(std::make_unique<ProcessObject>(std::move(record)));
}

} // namespace

namespace qm::win {

std::vector<std::string> SplitCommandLine(const char* command_line) {
    std::vector<std::string> words;
    if (!command_line) return words;
    const char* p = command_line;
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (blank(*p))
        ++p;
    if (!*p) return words;

    std::string program;
    bool quoted = false;
    for (; *p && (quoted || !blank(*p)); ++p) {
        if (*p == '"')
            quoted = !quoted;
        else
            program += *p;
    }
    words.push_back(program);

    for (;;) {
        while (blank(*p))
            ++p;
        if (!*p) break;
        std::string word;
        quoted = false;
        while (*p && (quoted || !blank(*p))) {
            // Backslashes are counted first, because their meaning depends on whether a quote
            // follows. a\\\"b has three: 3 / 2 gives one backslash, and the odd one makes the
            // quote plain, so the word is a\"b.
            std::size_t backslashes = 0;
            while (*p == '\\') {
                ++backslashes;
                ++p;
            }
            if (*p == '"') {
                word.append(backslashes / 2, '\\');
                if (backslashes % 2) {
                    word += '"';
                    ++p;
                } else if (quoted && p[1] == '"') {
                    word += '"';
                    p += 2;
                } else {
                    quoted = !quoted;
                    ++p;
                }
            } else {
                word.append(backslashes, '\\');
                if (*p && (quoted || !blank(*p))) word += *p++;
            }
        }
        words.push_back(word);
    }
    return words;
}

} // namespace qm::win

BOOL CreateProcessA(LPCSTR application, LPSTR command_line, LPSECURITY_ATTRIBUTES,
                    LPSECURITY_ATTRIBUTES, BOOL, DWORD flags, LPVOID environment, LPCSTR folder,
                    LPSTARTUPINFOA, LPPROCESS_INFORMATION info) {
    std::vector<std::string> words =
        qm::win::SplitCommandLine(command_line ? command_line : application);
    // A line of blanks alone gives no words and is refused here, so words[0] below exists.
    if (words.empty() || !info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string program;
    if (application) {
        program = rtl_native_path(application);
        if (!IsProgram(program)) program.clear();
    } else {
        program = FindProgram(words[0]);
    }
    if (program.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    std::string native_folder;
    if (folder) {
        native_folder = rtl_native_path(folder);
        struct stat status;
        if (stat(native_folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
            SetLastError(ERROR_DIRECTORY);
            return FALSE;
        }
    }

    // argv borrows the texts of program and words, so neither may change before rtl_spawn returns.
    // words[0] is left out in favour of the full path.
    std::vector<const char*> argv;
    argv.push_back(program.c_str());
    for (std::size_t i = 1; i < words.size(); ++i)
        argv.push_back(words[i].c_str());
    argv.push_back(nullptr);

    std::vector<char*> variables;
    if (environment) {
        // Each step passes one text and its zero; the empty text ends the block. The pointers lead
        // into the caller's block, which is not copied here.
        for (char* entry = static_cast<char*>(environment); *entry; entry += std::strlen(entry) + 1)
            variables.push_back(entry);
        variables.push_back(nullptr);
    }

    rtl_spawn_options options;
    options.folder = folder ? native_folder.c_str() : nullptr;
    options.environment = environment ? variables.data() : nullptr;
    options.search_path = false;
    options.new_session = flags & (DETACHED_PROCESS | CREATE_NEW_CONSOLE | CREATE_NO_WINDOW);
    options.quiet = options.new_session;

    // The child's first argument is the program's full path, which is what programs here
    // take their own folder from.
    int pid = 0;
    int err = rtl_spawn(argv.data(), options, &pid);
    if (err != 0) {
        SetLastError(err == ENOENT ? ERROR_FILE_NOT_FOUND : qm::win::ErrorFromErrno(err));
        return FALSE;
    }
    auto record = std::make_shared<ProcessRecord>(pid, true, OpenPidfd(pid));
    {
        // Entered before the caller learns the id, so that an OpenProcess with it finds this
        // record instead of making a second one. The lock covers only the table.
        std::lock_guard<std::mutex> guard(children_lock);
        children[pid] = record;
    }
    info->hProcess = AddProcess(record);
    info->hThread = qm::win::HandleAdd(std::make_unique<ThreadObject>());
    info->dwProcessId = static_cast<DWORD>(pid);
    info->dwThreadId = static_cast<DWORD>(pid);
    return TRUE;
}

void GetStartupInfoA(LPSTARTUPINFOA startup) {
    if (!startup) return;
    std::memset(startup, 0, sizeof *startup);
    startup->cb = sizeof *startup;
}

HANDLE OpenProcess(DWORD, BOOL, DWORD process_id) {
    const int pid = static_cast<int>(process_id);
    {
        std::lock_guard<std::mutex> guard(children_lock);
        auto found = children.find(pid);
        if (found != children.end()) {
            // Sharing the record gives the new handle the child's real exit code; a record made as
            // for a foreign process would read 0.
            if (auto record = found->second.lock()) return AddProcess(record);
            children.erase(found);
        }
    }
    // Ids above 0x7FFFFFFF turn negative in the cast and are refused here together with 0.
    if (pid <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const int pidfd = OpenPidfd(pid);
    if (pidfd < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return AddProcess(std::make_shared<ProcessRecord>(pid, false, pidfd));
}

// Asks without waiting. Exit codes end at 255, so none can be taken for STILL_ACTIVE (259).
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exit_code) {
    ProcessObject* object = qm::win::HandleGet<ProcessObject>(process);
    if (!object) return FALSE;
    if (!exit_code) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *exit_code = object->record->Ended(0) ? object->record->exit_code : STILL_ACTIVE;
    return TRUE;
}

DWORD GetCurrentProcessId() {
    return static_cast<DWORD>(getpid());
}

DWORD GetCurrentThreadId() {
    return static_cast<DWORD>(gettid());
}

void Sleep(DWORD milliseconds) {
    qm::win::RunWaitHook();
    if (milliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    if (milliseconds == INFINITE) {
        // pause returns after each handled signal, so it is called again. Taken as a plain number,
        // INFINITE would end after about 49.7 days.
        for (;;)
            pause();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

namespace {

struct ThreadStart {
    void (*start)(void*);
    void* argument;
};

void* RunThread(void* data) {
    // RunThread owns the record that _beginthread made and frees it once the function has
    // returned.
    std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(data));
    start->start(start->argument);
    return nullptr;
}

// Stands for the calling thread; never a table handle.
const HANDLE current_thread = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2));

} // namespace

std::uintptr_t _beginthread(void (*start)(void*), unsigned stack_size, void* argument) {
    const auto failed = static_cast<std::uintptr_t>(-1);
    if (!start) return failed;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (stack_size > 0) {
        // pthread_attr_setstacksize refuses sizes under the minimum and would leave the default,
        // so small requests are raised to it.
        const std::size_t least = PTHREAD_STACK_MIN;
        pthread_attr_setstacksize(&attributes, stack_size < least ? least : stack_size);
    }
    auto* data = new ThreadStart{start, argument};
    pthread_t thread;
    const int err = pthread_create(&thread, &attributes, RunThread, data);
    pthread_attr_destroy(&attributes);
    if (err != 0) {
        // No thread took the record over, so it is freed here; after a successful start it belongs
        // to RunThread.
        delete data;
        errno = err;
        return failed;
    }
    // The thread is detached and may have ended already, so the value must not go to pthread
    // calls.
    return static_cast<std::uintptr_t>(thread);
}

HANDLE GetCurrentThread() {
    return current_thread;
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
    if (thread != current_thread) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // -1 is also a valid nice value, so only errno, cleared first, tells a failure.
    errno = 0;
    const int base = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    if (base == -1 && errno != 0) {
        qm::win::SetLastErrorFromErrno(errno);
        return FALSE;
    }
    // Priority counts up and nice counts down, hence the minus. With base 0, BELOW_NORMAL (-1)
    // gives 1; with base 10, IDLE (-15) gives 25, cut to 19. Limiting priority first keeps the
    // subtraction from overflowing.
    int nice_value = base - (priority < -19 ? -19 : priority > 19 ? 19 : priority);
    nice_value = nice_value < -20 ? -20 : nice_value > 19 ? 19 : nice_value;
    // Linux keeps the nice value per thread, so a thread id changes this thread alone.
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice_value) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}
