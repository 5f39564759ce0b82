// Tests of the trace service with real traced functions: this unit is built like every
// traced unit, so QM_TRACE() and the compiler's statement hook do the recording.
#include "runtime/trace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Holds what fmsg_print hands to Collect, one element per writer call. Collect only appends, so a
// test clears this before each print it counts.
std::vector<std::string> g_lines;
void Collect(const char* text) {
    g_lines.push_back(text);
}

// Has no QM_TRACE(), so taking the text adds no entry of its own to the stack it reports.
std::string Stack(int size = 9999) {
    std::vector<char> buffer(size);
    fmsg_stack(buffer.data(), size);
    return buffer.data();
}

int CountLines(const std::string& text) {
    int n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

// The last stack text taken by a traced helper. A later helper overwrites it: after Outer it holds
// Outer's text, not the one Inner took.
std::string g_seen;
// Read only by Nest. A test that shrinks it must put 9999 back, or later Nest calls get cut texts.
int g_stack_size = 9999;
int g_call_line = 0;

// Fifty distinct traced functions, each calling the next; the innermost takes the stack.
template <int N> void Nest() {
    QM_TRACE();
    // Ends the instantiation at N = 50. Each instantiation has its own name constant, so unlike
    // the self-calls of Recurse every level gets a stack entry.
    if constexpr (N < 50) {
        Nest<N + 1>();
    } else {
        g_seen = Stack(g_stack_size);
    }
}

void Inner() {
    QM_TRACE();
    g_seen = Stack();
}

void Outer() {
    QM_TRACE();
    // Must stay directly above the call: __LINE__ + 1 is the line of Inner(), which
    // CalleeEntryRecordsTheCallingLine looks for in the ring.
    g_call_line = __LINE__ + 1;
    Inner();
    g_seen = Stack();
}

// Not traced: a library between two traced functions.
void Untraced(std::string* after_inner) {
    // The stack is read again before control is back in a traced function, so Inner's entry must
    // already have gone when Inner returned.
    Inner();
    *after_inner = Stack();
}

void OuterOverUntraced(std::string* after_inner) {
    QM_TRACE();
    Untraced(after_inner);
    g_seen = Stack();
}

int Recurse(int depth) {
    QM_TRACE();
    if (depth == 0) {
        // Taken at the innermost level, while all the self-calls are still live.
        g_seen = Stack();
        return 0;
    }
    return Recurse(depth - 1) + 1;
}

int g_position_line = 0;
void KeepsPosition() {
    QM_TRACE();
    // Stores its own line, the position expected to remain after the return to an untraced caller.
    g_position_line = __LINE__;
}

int g_writer_line = 0;
void KeepsPositionOnly() {
    QM_TRACE_POSITION();
    g_writer_line = __LINE__;
}

void OuterOverPositionOnly() {
    QM_TRACE();
    // The return from a position-only function must not pop the entry of its traced caller, which
    // the next line checks.
    KeepsPositionOnly();
    g_seen = Stack();
}

struct TWidget {
    void Paint() {
        QM_TRACE();
        g_seen = Stack();
    }
};

// Atomic because four workers add to it at the same time.
std::atomic<int> g_worker_calls{0};
// A traced function for the worker threads.
void WorkerStep(int i) {
    QM_TRACE();
    // Adds 1 for each round, as i starts at 0.
    g_worker_calls += i >= 0;
}

int g_installs = 0;
void CountInstall() {
    ++g_installs;
}

} // namespace

TEST(Trace, RingWrapsAfterNPlusOneEntriesAndPrintsFromTheSecond) {
    fmsg_init(3);
    static const char* const names[] = {"First", "Second", "Third", "Fourth"};
    for (const char* name : names)
        fmsg("C:\\src\\unit.cpp", 7, name);
    g_lines.clear();
    fmsg_print(Collect);
    // Three ring entries plus the "Finished at" text before and after them. Four calls went into a
    // ring of three, so First is gone.
    ASSERT_EQ(g_lines.size(), 5u);
    // rfind with position 0 can match only at index 0, so comparing with 0 is a starts-with test.
    // The other tests use it the same way.
    EXPECT_EQ(g_lines.front().rfind("\nFinished at: ", 0), 0u);
    EXPECT_EQ(g_lines.back(), g_lines.front());
    EXPECT_EQ(g_lines[1].rfind("unit.cpp:7 - Second (via ", 0), 0u) << g_lines[1];
    EXPECT_EQ(g_lines[2].rfind("unit.cpp:7 - Third", 0), 0u);
    EXPECT_EQ(g_lines[3].rfind("unit.cpp:7 - Fourth", 0), 0u);
    fmsg_free();
}

TEST(Trace, FiftyNestedCallsKeepTheInnermost48) {
    fmsg_init(250);
    Nest<1>();
    // The bottom number counts the entries that were dropped: 50 calls less the 48 kept gives 2.
    EXPECT_EQ(g_seen.rfind("Stack From 2 to 50\n", 0), 0u) << g_seen;
    // One header line and 48 entry lines.
    EXPECT_EQ(CountLines(g_seen), 49);
    EXPECT_EQ(g_seen.find("..."), std::string::npos);
    EXPECT_NE(g_seen.find("trace_test.cpp:"), std::string::npos);
    fmsg_free();
}

TEST(Trace, StackTooLongForItsBufferIsCutWithDots) {
    fmsg_init(250);
    Nest<1>();
    // Copied because the second Nest run overwrites g_seen.
    const std::string full = g_seen;
    // Starts again with an empty call stack, so both runs report the same calls and differ only in
    // buffer size.
    fmsg_init(250);
    g_stack_size = 300;
    Nest<1>();
    g_stack_size = 9999;
    const std::string cut = g_seen;
    EXPECT_EQ(cut.rfind("Stack From 2 to 50\n...\n", 0), 0u) << cut;
    // The terminating zero takes one of the 300 bytes, so the text has at most 299 characters.
    EXPECT_LT(cut.size(), 300u);
    // More than the header, the dots and a single entry.
    EXPECT_GT(CountLines(cut), 3);
    // The text ends with a newline at size - 1. Searching back from size - 2 finds the newline
    // before it, and the character after that starts the last line.
    const std::string innermost = full.substr(full.rfind('\n', full.size() - 2) + 1);
    // Stops the test before the unsigned subtraction below could wrap round and make substr throw.
    ASSERT_GE(cut.size(), innermost.size());
    EXPECT_EQ(cut.substr(cut.size() - innermost.size()), innermost);
    fmsg_free();
}

TEST(Trace, ReturnDropsTheCalleeAtTheCallersNextStatement) {
    fmsg_init(250);
    Outer();
    EXPECT_EQ(g_seen.rfind("Stack From 0 to 1\n", 0), 0u) << g_seen;
    // The dash separates line and name; the blank and "::" after it are how a function of an
    // unnamed namespace is shown.
    EXPECT_NE(g_seen.find("- ::Outer via"), std::string::npos) << g_seen;
    EXPECT_EQ(g_seen.find("Inner"), std::string::npos) << g_seen;
    fmsg_free();
}

TEST(Trace, CalleeEntryRecordsTheCallingLine) {
    fmsg_init(250);
    Outer();
    g_lines.clear();
    // With tracing off, fmsg_print starts from the position held here; the entries already in the
    // ring are still printed.
    fmsg_hold(false);
    fmsg_print(Collect);
    fmsg_hold(true);
    const std::string via = "Inner (via trace_test.cpp:" + std::to_string(g_call_line) + ")";
    bool found = false;
    for (const std::string& line : g_lines)
        found |= line.find(via) != std::string::npos;
    EXPECT_TRUE(found) << via;
    fmsg_free();
}

// A returned call is never left on the stack, even when no traced statement follows it (an
// event handler's caller is the window system).
TEST(Trace, CalleeOfAnUntracedCallerLeavesTheStackWhenItReturns) {
    fmsg_init(250);
    std::string after_inner;
    OuterOverUntraced(&after_inner);
    // Bottom 0 and top 1 mean one live entry, OuterOverUntraced.
    EXPECT_EQ(after_inner.rfind("Stack From 0 to 1\n", 0), 0u) << after_inner;
    EXPECT_NE(after_inner.find("- ::OuterOverUntraced via"), std::string::npos) << after_inner;
    EXPECT_EQ(after_inner.find("Inner"), std::string::npos) << after_inner;
    EXPECT_EQ(g_seen.rfind("Stack From 0 to 1\n", 0), 0u) << g_seen;
    fmsg_free();
}

// Handlers called one after another from untraced code (timers of the message loop after the
// start-up) each leave the stack empty; a fault in the last shows it alone.
TEST(Trace, HandlersCalledFromUntracedCodeDoNotPileUp) {
    fmsg_init(250);
    for (int i = 0; i < 5; ++i)
        Outer();
    // The header alone: five finished handlers left no entry behind.
    EXPECT_EQ(Stack(), "Stack From 0 to 0\n");
    Inner();
    EXPECT_EQ(g_seen.rfind("Stack From 0 to 1\n", 0), 0u) << g_seen;
    EXPECT_NE(g_seen.find("- ::Inner via"), std::string::npos) << g_seen;
    fmsg_free();
}

TEST(Trace, SelfCallAddsARingEntryButNoStackEntry) {
    fmsg_init(250);
    Recurse(3);
    EXPECT_EQ(g_seen.rfind("Stack From 0 to 1\n", 0), 0u) << g_seen;
    g_lines.clear();
    fmsg_print(Collect);
    int entries = 0;
    for (const std::string& line : g_lines)
        entries += line.find(" ::Recurse (via") != std::string::npos;
    // Recurse(3) is entered with depths 3, 2, 1 and 0, so the ring has four entries while the
    // stack showed one.
    EXPECT_EQ(entries, 4);
    fmsg_free();
}

TEST(Trace, PositionOnlyFunctionKeepsThePositionAndLeavesTheStack) {
    fmsg_init(250);
    OuterOverPositionOnly();
    EXPECT_EQ(g_seen.rfind("Stack From 0 to 1\n", 0), 0u) << g_seen;
    EXPECT_NE(g_seen.find("- ::OuterOverPositionOnly via"), std::string::npos) << g_seen;
    fmsg_free();
    // A fresh ring, so that the entry of OuterOverPositionOnly does not count in the check below.
    fmsg_init(250);
    KeepsPositionOnly();
    // fmsg_position reports the held position, so the hold has to come first.
    fmsg_hold(false);
    EXPECT_EQ(fmsg_position(), ("trace_test.cpp:" + std::to_string(g_writer_line)).c_str());
    fmsg_hold(true);
    g_lines.clear();
    fmsg_print(Collect);
    // Only the "Finished at" text, printed twice.
    EXPECT_EQ(g_lines.size(), 2u) << "no entry call";
    fmsg_free();
}

TEST(Trace, NamesAreShownAsTheSourceSpellsThem) {
    fmsg_init(250);
    TWidget().Paint();
    // A member function is shown with its class and without the " ::" prefix, even though the
    // class is in an unnamed namespace.
    EXPECT_NE(g_seen.find("-TWidget::Paint via"), std::string::npos) << g_seen;
    EXPECT_EQ(g_seen.find("anonymous"), std::string::npos) << g_seen;
    Inner();
    EXPECT_NE(g_seen.find("- ::Inner via"), std::string::npos) << g_seen;
    fmsg_free();
}

TEST(Trace, RingSizeZeroRecordsNothingButKeepsThePosition) {
    g_installs = 0;
    fmsg_set_handler_installer(CountInstall);
    fmsg_init(0);
    EXPECT_EQ(g_installs, 1);
    KeepsPosition();
    // Tracing is already off with a ring of 0; the call is needed for its copy of the position,
    // which fmsg_print and fmsg_position use.
    fmsg_hold(false);
    g_lines.clear();
    fmsg_print(Collect);
    ASSERT_EQ(g_lines.size(), 2u);
    EXPECT_EQ(g_lines[0],
              "\nFinished at: trace_test.cpp:" + std::to_string(g_position_line) + "\n");
    EXPECT_EQ(fmsg_position(), ("trace_test.cpp:" + std::to_string(g_position_line)).c_str());
    fmsg_hold(true);
    // fmsg_hold(true) does not turn tracing on without a ring slot, and the call to KeepsPosition
    // pushed nothing.
    EXPECT_EQ(Stack(), "Stack From 0 to 0\n");
    // Removes the counter so that fmsg_init in later tests does not call it.
    fmsg_set_handler_installer(nullptr);
    fmsg_free();
}

TEST(Trace, NegativeRingSizeRecordsNothingAndInstallsNoHandler) {
    g_installs = 0;
    fmsg_set_handler_installer(CountInstall);
    fmsg_init(-1);
    EXPECT_EQ(g_installs, 0);
    Outer();
    g_lines.clear();
    fmsg_print(Collect);
    EXPECT_EQ(g_lines.size(), 2u);
    fmsg_set_handler_installer(nullptr);
    fmsg_free();
}

TEST(Trace, HoldKeepsThePositionAcrossTheReport) {
    fmsg_init(10);
    fmsg_set_position("C:\\a\\report.cpp", 42);
    fmsg_hold(false);
    fmsg("x.cpp", 1, "IgnoredWhileHeld");
    // Moves the current position but not the held copy, so report.cpp:42 is still reported and
    // comes back on resume.
    fmsg_set_position("other.cpp", 7);
    EXPECT_EQ(fmsg_position(), "report.cpp:42");
    fmsg_hold(true);
    g_lines.clear();
    fmsg_print(Collect);
    // No entry line: the fmsg call made during the hold did not reach the ring.
    EXPECT_EQ(g_lines.size(), 2u);
    EXPECT_EQ(g_lines[0], "\nFinished at: report.cpp:42\n");
    fmsg_free();
}

TEST(Trace, FileNameIsTheTextAfterTheLastSeparator) {
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {
        {"unit.cpp", "unit.cpp"},
        {"", ""},
        {"C:\\src\\gui\\a.cpp", "a.cpp"},
        {"/work/main/runtime/b.cpp", "b.cpp"},
        {"dir\\", ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(trace_file_name(c.path), c.name) << c.path;
    // Null is returned as null, unlike the empty path, which gives an empty name.
    EXPECT_EQ(trace_file_name(nullptr), nullptr);
}

TEST(Trace, CallsFromWorkerThreadsLeaveTheUserInterfaceThreadsTraceAlone) {
    fmsg_init(10);
    Outer();
    // Gives a known position to compare later. The test body has no QM_TRACE(), so its own
    // statements do not move it.
    fmsg_set_position("C:\\ui\\window.cpp", 5);
    g_lines.clear();
    fmsg_print(Collect);
    // Holds the ring entries and the position text, so one comparison at the end covers both.
    const std::vector<std::string> ring_before = g_lines;
    const std::string stack_before = Stack();

    constexpr int kWorkers = 4, kRounds = 2000;
    g_worker_calls = 0;
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back([w] {
            for (int i = 0; i < kRounds; ++i) {
                // Each worker uses its own range of lines, 0 to 1999 for the first and 6000 to
                // 7999 for the last.
                fmsg_set_position("worker.cpp", w * kRounds + i);
                fmsg("worker.cpp", i, "WorkerEntry");
                WorkerStep(i);
                fmsg_return("Outer");
            }
        });
    // The checks below must wait until all workers are done; destroying a thread that was not
    // joined would also end the program.
    for (std::thread& t : workers)
        t.join();

    // 4 * 2000 = 8000 shows that the traced function really ran in the workers, so the unchanged
    // trace means something.
    EXPECT_EQ(g_worker_calls.load(), kWorkers * kRounds);
    EXPECT_STREQ(fmsg_current_file(), "window.cpp");
    EXPECT_EQ(fmsg_current_line(), 5);
    EXPECT_EQ(Stack(), stack_before);
    g_lines.clear();
    fmsg_print(Collect);
    EXPECT_EQ(g_lines, ring_before);
    fmsg_free();
}
