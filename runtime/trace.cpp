// The trace service's state and texts, and the statement hook that the compiler's
// coverage instrumentation calls in traced folders.
//
// Nothing here is traced or instrumented (the folder's build flags leave this file out),
// and nothing on the entry and statement paths allocates or formats: code addresses are
// turned into file names and lines (through libbacktrace and the program's own line
// table) only when fmsg_stack, fmsg_print or fmsg_position produce a text. The texts are
// built in fixed buffers because the memory tracker asks for the stack text from inside
// its allocation hook.
#include "runtime/trace.h"
#include "platform/rtl/hotpath.h"
#include "runtime/tracesite.h"

#include <cxxabi.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string_view>
#include <unwind.h>

#if __has_include(<backtrace.h>)
#include <backtrace.h>
#define QM_HAVE_BACKTRACE 1
#endif

namespace {

// A position: an explicit file and line, or a code address whose line is looked up when
// a text is made (pc not null).
struct Position {
    const char* file;
    int line;
    const void* pc;
};

struct RingSlot {
    const char* file;
    int line;
    const char* function;
    Position caller;
};

struct StackSlot {
    Position caller;
    const char* file;
    int line;
    const char* function;
    // The activation's stack frame; null for an entry call made without one (fmsg).
    const void* frame;
};

// A traced function's activation, told apart by its stack frame.
struct Frame {
    const void* frame;
    const char* function;
    // A function that only keeps the position (QM_TRACE_POSITION): it never becomes the
    // current function and never pops the call stack.
    bool position_only;
};

constexpr int kStackSlots = 50;
constexpr int kStackLive = 48;
constexpr int kMaxFrames = 4096;
constexpr int kLineMax = 999;

const char* g_current_function = "";
Position g_held = {"", 0, nullptr};
const char* g_held_function = "";
bool g_tracing = false;

RingSlot* g_ring = nullptr;
int g_ring_size = 0;
int g_next = 0;
bool g_wrapped = false;

StackSlot g_stack[kStackSlots];
int g_bottom = 0;
int g_top = 0;

// Live traced activations, outermost first; frames decrease towards the innermost.
Frame g_frames[kMaxFrames];
int g_frame_count = 0;

void (*g_install_handler)() = nullptr;

// The C++ run time's per-thread exception record, as the C++ ABI lays it out: the count of
// exceptions thrown and not yet caught is what std::uncaught_exceptions() returns.
struct EhGlobals {
    void* caught;
    unsigned int uncaught;
};

// What the statement hook reads at every basic block, in one cache line of its own.
struct alignas(64) HookState {
    // The activation whose statements may take the fast path: its function is the current
    // function. Null after anything changed the current function.
    const void* current_frame;
    // The current position.
    Position current;
    // The user-interface thread's count of exceptions in flight, found once at start-up: one
    // load instead of a call into the run time (which looks the record up again through the
    // thread-local storage of a shared library).
    const unsigned int* exceptions;
    // The frame of the innermost live traced activation; the highest address when there is
    // none. Statements of frames below it (deeper in the stack) are untraced code.
    uintptr_t innermost;
};
} // namespace

// The statement hook (x86-64) is written in assembly and reads these fields by offset.
extern "C" [[gnu::visibility("hidden")]] HookState qm_trace_hot;
HookState qm_trace_hot = {nullptr, {"", 0, nullptr}, nullptr, ~uintptr_t{0}};

namespace {

HookState& g_hot = qm_trace_hot;

static_assert(offsetof(HookState, current_frame) == 0);
static_assert(offsetof(HookState, current) + offsetof(Position, pc) == 24);
static_assert(offsetof(HookState, exceptions) == 32);
static_assert(offsetof(HookState, innermost) == 40);

// True on the thread that ran the program's start-up: the user-interface thread.
thread_local bool t_ui_thread = false;
struct MarkUiThread {
    MarkUiThread() {
        g_hot.exceptions = &reinterpret_cast<const EhGlobals*>(abi::__cxa_get_globals())->uncaught;
        t_ui_thread = true;
    }
} mark_ui_thread;

// std::uncaught_exceptions() of the user-interface thread (only called there).
inline int UiUncaughtExceptions() {
    return static_cast<int>(*g_hot.exceptions);
}

// Sets the count of live traced activations (g_frame_count) and the hook's copy of the
// innermost one's frame.
inline void SetFrameCount(int count) {
    g_frame_count = count;
    g_hot.innermost =
        count > 0 ? reinterpret_cast<uintptr_t>(g_frames[count - 1].frame) : ~uintptr_t{0};
}

// --- positions as text --------------------------------------------------------------

#ifdef QM_HAVE_BACKTRACE
backtrace_state* g_backtrace = nullptr;

void BacktraceError(void*, const char*, int) {}

struct LineInfo {
    const char* file;
    int line;
    bool found;
};

// Called for each level of inlined code at an address, innermost first: the last one is
// the statement of the function that owns the frame, which is the position to show (code
// inlined from headers and helpers belongs to the statement that uses it).
int TakeOutermostLine(void* data, uintptr_t, const char* file, int line, const char*) {
    auto* info = static_cast<LineInfo*>(data);
    if (file) {
        info->file = file;
        info->line = line;
        info->found = true;
    }
    return 0;
}
#endif

// Code addresses already looked up: the memory tracker asks for the stack text at every
// allocation, and the same few call sites come back again and again.
struct ResolvedPc {
    const void* pc;
    const char* file;
    int line;
};
constexpr int kResolvedSlots = 512;
ResolvedPc g_resolved[kResolvedSlots];

// The file and line of a position; an unknown code address gives "?" and 0.
void Resolve(const Position& p, const char*& file, int& line) {
    file = p.file ? p.file : "";
    line = p.line;
    if (!p.pc) return;
    ResolvedPc& cached = g_resolved[(reinterpret_cast<uintptr_t>(p.pc) >> 2) % kResolvedSlots];
    if (cached.pc == p.pc) {
        file = cached.file;
        line = cached.line;
        return;
    }
    file = "?";
    line = 0;
#ifdef QM_HAVE_BACKTRACE
    if (!g_backtrace) g_backtrace = backtrace_create_state(nullptr, 0, BacktraceError, nullptr);
    if (!g_backtrace) return;
    // pc is a return address: the instruction before it belongs to the hooked line.
    LineInfo info = {nullptr, 0, false};
    backtrace_pcinfo(g_backtrace, reinterpret_cast<uintptr_t>(p.pc) - 1, TakeOutermostLine,
                     BacktraceError, &info);
    if (info.found) {
        file = info.file;
        line = info.line;
    }
#endif
    cached = ResolvedPc{p.pc, file, line};
}

// Writes the name of a function as its source spells it into out: the compiler's
// signature text "void TPrefs::Save(int) const" becomes "TPrefs::Save", "{anonymous}::"
// becomes " ::". A name without a parameter list is copied.
void DisplayName(const char* signature, char* out, size_t size) {
    if (!signature) signature = "";
    size_t end = std::strlen(signature);
    const char* with = std::strstr(signature, " [with ");
    if (with) end = static_cast<size_t>(with - signature);
    // Find the parameter list: the last ')' and its matching '('.
    size_t close = end;
    while (close > 0 && signature[close - 1] != ')')
        --close;
    size_t begin = 0;
    if (close > 0) {
        int depth = 0;
        size_t open = close;
        while (open > 0) {
            --open;
            if (signature[open] == ')') ++depth;
            if (signature[open] == '(' && --depth == 0) break;
        }
        end = open;
        // The name starts after the last blank outside template brackets.
        int angle = 0;
        for (size_t i = end; i > 0; --i) {
            const char c = signature[i - 1];
            if (c == '>') ++angle;
            if (c == '<') --angle;
            if (c == ' ' && angle == 0) {
                begin = i;
                break;
            }
        }
        if (signature[begin] == '*' || signature[begin] == '&') ++begin;
    }
    const char* name = signature + begin;
    size_t length = end - begin;
    static const char kAnonymous[] = "{anonymous}::";
    const size_t anonymous = sizeof kAnonymous - 1;
    size_t used = 0;
    if (length >= anonymous && std::strncmp(name, kAnonymous, anonymous) == 0) {
        name += anonymous;
        length -= anonymous;
        // A function private to its unit; a method of a private class keeps its class.
        const std::string_view rest(name, length);
        if (rest.find("::") == std::string_view::npos)
            used = static_cast<size_t>(std::snprintf(out, size, " ::"));
    }
    if (used >= size) return;
    std::snprintf(out + used, size - used, "%.*s", static_cast<int>(length), name);
}

int StackLine(int k, char* out, size_t size) {
    const StackSlot& e = g_stack[k % kStackSlots];
    const char* caller_file;
    int caller_line;
    Resolve(e.caller, caller_file, caller_line);
    char name[512];
    DisplayName(e.function, name, sizeof name);
    const int n = std::snprintf(out, size, "%s:%d-%s via %s:%d\n", trace_file_name(e.file), e.line,
                                name, trace_file_name(caller_file), caller_line);
    return n < 0 ? 0 : (n >= static_cast<int>(size) ? static_cast<int>(size) - 1 : n);
}

// --- the call stack -----------------------------------------------------------------

// Pops the entries of activations that have ended: those at frame or deeper (stacks grow
// downwards). A function that returns into untraced code (an event handler called by the
// window system, the start-up calls below the entry) is popped here, when nothing traced
// would otherwise see it go.
QM_IDLE_PATH void PopEnded(const void* frame) {
    while (g_top > g_bottom) {
        const StackSlot& top = g_stack[(g_top - 1) % kStackSlots];
        if (!top.frame || top.frame > frame) return;
        // The function that ended was the current one: none is until a traced statement runs,
        // and the position goes back to where it was called from (its caller's own statement
        // when the caller is traced; the last traced position before the call when not).
        if (top.function == g_current_function) {
            g_current_function = "";
            g_hot.current = top.caller;
        }
        --g_top;
    }
}

QM_IDLE_PATH void Push(const char* file, int line, const char* function, const Position& caller,
                       const void* frame) {
    // Entries left by an exception that was caught end when a call starts at their depth.
    if (frame) PopEnded(frame);
    if (g_current_function == function) return;
    const int k = g_top++;
    if (g_top - g_bottom >= kStackLive) {
        g_bottom = g_top - kStackLive;
        if (g_bottom > 100) {
            g_bottom -= 100;
            g_top -= 100;
        }
    }
    g_stack[k % kStackSlots] = StackSlot{caller, file, line, function, frame};
}

QM_IDLE_PATH void Record(const char* file, int line, const char* function, const Position& caller,
                         const void* frame) {
    if (!g_tracing) return;
    Push(file, line, function, caller, frame);
    RingSlot& slot = g_ring[g_next];
    if (++g_next == g_ring_size) {
        g_next = 0;
        g_wrapped = true;
    }
    slot = RingSlot{file, line, function, caller};
    g_hot.current.line = line;
    g_hot.current.file = file;
    g_hot.current.pc = nullptr;
    g_current_function = function;
    g_hot.current_frame = nullptr;
}

// The frame of the function that called the function whose frame this is (the frame
// record's saved frame pointer).
const void* CallerFrame(const void* frame) {
    return *static_cast<const void* const*>(frame);
}

// Registers a traced activation at frame, dropping the activations that have ended.
QM_IDLE_PATH void PushFrame(const void* frame, const char* function, bool position_only) {
    int count = g_frame_count;
    while (count > 0 && g_frames[count - 1].frame <= frame)
        --count;
    if (count < kMaxFrames) g_frames[count++] = Frame{frame, function, position_only};
    SetFrameCount(count);
    g_hot.current_frame = nullptr;
}

// The statement hook's work for a statement of the activation at frame, when that is not
// the current one: when it is the innermost live traced activation, pc becomes the current
// position and its function the current function (popping the call stack back to it);
// statements of untraced code change nothing.
[[gnu::noinline]] QM_IDLE_PATH void Resume(const void* frame, const void* pc) {
    int count = g_frame_count;
    while (count > 0 && g_frames[count - 1].frame < frame)
        --count;
    if (count != g_frame_count) SetFrameCount(count);
    if (count == 0 || g_frames[count - 1].frame != frame) return;
    const Frame& top = g_frames[count - 1];
    g_hot.current = Position{nullptr, 0, pc};
    if (!top.position_only && g_current_function != top.function) fmsg_return(top.function);
    g_hot.current_frame = frame;
}

} // namespace

// The statement hook's work beyond its two quick cases (see below): any thread, any frame.
// (Named for the hook's assembly; not part of the service's interface.)
extern "C" [[gnu::visibility("hidden")]] QM_IDLE_PATH void
qm_trace_statement_hook(const void* frame, const void* pc) {
    if (!t_ui_thread) return;
    // While an exception passes through traced functions, their clean-up code (the landing
    // pads) neither moves the position nor unwinds the stack: the crash report shows where the
    // fault was raised and the calls that led to it, until a handler has caught it.
    if (*g_hot.exceptions > 0) return;
    if (frame == g_hot.current_frame) {
        g_hot.current.pc = pc;
        return;
    }
    // Deeper than the innermost traced activation: untraced code (header code not inlined,
    // helpers without QM_TRACE()), which never changes the position.
    if (reinterpret_cast<uintptr_t>(frame) < g_hot.innermost) return;
    Resume(frame, pc);
}

// The statement hook: called by the coverage instrumentation at the start of every basic
// block of the instrumented units (those of the traced folders that define traced functions;
// the others take no hook, see cmake/quillmate.cmake), with the caller's frame pointer in its
// register (traced code keeps its frame pointer). (Clang builds are the fuzz builds, whose
// sanitizer runtime owns the coverage hooks; they keep no positions.)
//
// It runs more often than anything else in the program, so on x86-64 its two common cases
// take no frame of their own and touch one cache line (g_hot): a statement of the current
// activation stores its code address unless an exception is in flight; a statement of a frame
// below the innermost traced activation (untraced code: header and library code not inlined,
// helpers without QM_TRACE()) returns at once. That second test also holds on every other
// thread, whose stacks the user-interface thread's frames are never equal to. Everything
// else goes on to StatementHook with the frame and the return address.
#if defined(__x86_64__) && !defined(__clang__)
asm(R"(
    .pushsection .text.hot.__sanitizer_cov_trace_pc,"ax",@progbits
    .globl  __sanitizer_cov_trace_pc
    .type   __sanitizer_cov_trace_pc, @function
    .p2align 4
__sanitizer_cov_trace_pc:
    .cfi_startproc
    cmpq    %rbp, qm_trace_hot(%rip)
    jne     1f
    movq    qm_trace_hot+32(%rip), %rax
    cmpl    $0, (%rax)
    jne     2f
    movq    (%rsp), %rax
    movq    %rax, qm_trace_hot+24(%rip)
2:  ret
1:  cmpq    qm_trace_hot+40(%rip), %rbp
    jb      2b
    movq    %rbp, %rdi
    movq    (%rsp), %rsi
    jmp     qm_trace_statement_hook
    .cfi_endproc
    .size   __sanitizer_cov_trace_pc, .-__sanitizer_cov_trace_pc
    .popsection
)");
#elif !defined(__clang__)
// Elsewhere the caller's frame is read from this function's own frame record, so this
// function keeps its frame pointer; it is optimised in every build (unoptimised it took twice
// the instructions, and a Debug test spent up to half its processor time here).
extern "C" [[gnu::optimize("O2", "no-omit-frame-pointer")]] QM_IDLE_PATH void
__sanitizer_cov_trace_pc() {
    const void* const* own = static_cast<const void* const*>(__builtin_frame_address(0));
    qm_trace_statement_hook(own[0], __builtin_return_address(0));
}
#endif

QM_IDLE_PATH void trace_detail::Scope::Enter(const char* file, int line, const char* function,
                                             const void* frame, const void* caller) {
    if (!t_ui_thread || !frame) return;
    // A live activation with this very frame means the function was inlined into it (a
    // traced function declared inline): the entry is recorded, and its statements count
    // as the caller's, whose next statement drops the entry from the stack again.
    if (g_frame_count > 0 && g_frames[g_frame_count - 1].frame == frame) {
        Record(file, line, function, g_hot.current, nullptr);
        return;
    }
    frame_ = frame;
    caller_ = caller;
    exceptions_ = UiUncaughtExceptions();
    // When the caller is the current traced function, its calling statement is exact.
    const bool exact = caller && CallerFrame(frame) == g_hot.current_frame;
    const Position from = exact ? Position{nullptr, 0, caller} : g_hot.current;
    PushFrame(frame, function, false);
    Record(file, line, function, from, frame);
    // The function is now the current one (when recording): its statements take the hook's
    // fast path from the first, as they would after the hook's full path made it current.
    if (g_tracing) g_hot.current_frame = frame;
}

void trace_detail::Scope::Attach(const char* function, const void* frame, const void* caller) {
    if (!t_ui_thread || !frame) return;
    frame_ = frame;
    caller_ = caller;
    exceptions_ = UiUncaughtExceptions();
    PushFrame(frame, function, true);
}

QM_IDLE_PATH void trace_detail::Scope::Leave() {
    if (!frame_) return;
    // This activation ends: its frame may soon belong to another function.
    int count = g_frame_count;
    while (count > 0 && g_frames[count - 1].frame <= frame_)
        --count;
    SetFrameCount(count);
    g_hot.current_frame = nullptr;
    if (UiUncaughtExceptions() > exceptions_) return;
    if (g_tracing) PopEnded(frame_);
    Resume(CallerFrame(frame_), caller_);
}

void fmsg(const char* file, int line, const char* function) {
    if (!t_ui_thread) return;
    Record(file, line, function, g_hot.current, nullptr);
}

void fmsg_return(const char* function) {
    if (!t_ui_thread) return;
    int found = -1;
    for (int k = g_top - 1; k >= g_bottom; --k)
        if (g_stack[k % kStackSlots].function == function) {
            found = k;
            break;
        }
    g_top = found >= 0 ? found + 1 : g_bottom;
    g_current_function = function;
    g_hot.current_frame = nullptr;
}

void fmsg_init(int n) {
    g_tracing = n > 0;
    // A fresh start: the call stack and the known activations begin empty.
    g_bottom = g_top = 0;
    g_current_function = "";
    SetFrameCount(0);
    g_hot.current_frame = nullptr;
    if (n < 0) return;
    if (g_install_handler) g_install_handler();
    delete[] g_ring;
    g_ring = n > 0 ? new RingSlot[n]() : nullptr;
    g_ring_size = n;
    g_next = 0;
    g_wrapped = false;
}

void fmsg_free() {
    g_tracing = false;
    delete[] g_ring;
    g_ring = nullptr;
    g_ring_size = 0;
    g_next = 0;
    g_wrapped = false;
}

void fmsg_hold(bool resume) {
    if (!resume) {
        g_held = g_hot.current;
        g_held_function = g_current_function;
        g_tracing = false;
        return;
    }
    g_hot.current = g_held;
    g_current_function = g_held_function;
    g_hot.current_frame = nullptr;
    g_tracing = g_ring_size > 0;
}

void fmsg_stack(char* buffer, int size) {
    if (!buffer || size <= 0) return;
    int used = std::snprintf(buffer, size, "Stack From %d to %d\n", g_bottom, g_top);
    if (used < 0 || used >= size) {
        buffer[size - 1] = 0;
        return;
    }
    int room = size - used;
    char line[kLineMax + 1];
    int oldest = g_top > g_bottom ? g_top - 1 : g_top;
    int total = 0;
    // Once the running total is past the room, no older entry can be chosen.
    for (int k = g_top - 1; k >= g_bottom && total < room - 10; --k) {
        total += StackLine(k, line, sizeof line);
        if (total < room - 10) oldest = k;
    }
    if (oldest > g_bottom && room > 4) {
        std::memcpy(buffer + used, "...\n", 4);
        used += 4;
        room -= 4;
    }
    for (int k = oldest; k < g_top; ++k) {
        const int length = StackLine(k, line, sizeof line);
        if (length < room) {
            std::memcpy(buffer + used, line, length);
            used += length;
            room -= length;
        }
    }
    buffer[used] = 0;
}

void fmsg_print(void (*writer)(const char* text)) {
    if (!writer) return;
    if (!g_tracing) {
        g_hot.current = g_held;
        g_current_function = g_held_function;
        g_hot.current_frame = nullptr;
    }
    const char* file;
    int line;
    Resolve(g_hot.current, file, line);
    char finished[kLineMax + 1];
    std::snprintf(finished, sizeof finished, "\nFinished at: %s:%d\n", trace_file_name(file), line);
    writer(finished);
    const int count = g_wrapped ? g_ring_size : g_next;
    const int first = g_wrapped ? g_next : 0;
    for (int i = 0; i < count; ++i) {
        const RingSlot& slot = g_ring[(first + i) % g_ring_size];
        const char* caller_file;
        int caller_line;
        Resolve(slot.caller, caller_file, caller_line);
        char name[512];
        DisplayName(slot.function, name, sizeof name);
        char text[kLineMax + 1];
        std::snprintf(text, sizeof text, "%s:%d - %s (via %s:%d)", trace_file_name(slot.file),
                      slot.line, name, trace_file_name(caller_file), caller_line);
        writer(text);
    }
    writer(finished);
}

AnsiString fmsg_position() {
    const char* file;
    int line;
    Resolve(g_held, file, line);
    return AnsiString::Format("%s:%d", trace_file_name(file), line);
}

void fmsg_set_position(const char* file, int line) {
    if (!t_ui_thread) return;
    g_hot.current.file = file;
    g_hot.current.line = line;
    g_hot.current.pc = nullptr;
}

const char* trace_file_name(const char* path) {
    if (!path) return nullptr;
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/') name = p + 1;
    return name;
}

void fmsg_set_handler_installer(void (*install)()) {
    g_install_handler = install;
}

namespace {

// The frame searched for (its canonical frame address) and, once found, the address in it
// that the call returns to.
struct CallSiteSearch {
    uintptr_t cfa;
    uintptr_t pc;
    int levels;
};

_Unwind_Reason_Code FindFrame(_Unwind_Context* context, void* data) {
    auto* search = static_cast<CallSiteSearch*>(data);
    const uintptr_t cfa = _Unwind_GetCFA(context);
    // The stack grows downwards: a frame above the one searched for means it was passed.
    if (cfa > search->cfa || ++search->levels > 64) return _URC_END_OF_STACK;
    if (cfa != search->cfa) return _URC_NO_REASON;
    int before_instruction = 0;
    search->pc = _Unwind_GetIPInfo(context, &before_instruction);
    // A signal frame's address is the interrupted instruction itself, not a return address.
    if (before_instruction) search->pc = 0;
    return _URC_END_OF_STACK;
}

} // namespace

void fmsg_current_call_site(const char** file, int* line) {
    *file = fmsg_current_file();
    *line = fmsg_current_line();
#if defined(__x86_64__)
    // A position set by name (fmsg_set_position) is kept: it names the site itself.
    if (!t_ui_thread || g_frame_count == 0 || !g_hot.current.pc) return;
    // Traced code keeps its frame pointer (the trace's compiler flags), and its prologue
    // pushes the caller's frame pointer after the return address: the frame's canonical
    // address is its frame pointer plus two words.
    const void* frame = g_frames[g_frame_count - 1].frame;
    if (!frame) return;
    CallSiteSearch search{reinterpret_cast<uintptr_t>(frame) + 2 * sizeof(void*), 0, 0};
    _Unwind_Backtrace(FindFrame, &search);
    if (!search.pc) return;
    const char* found_file;
    int found_line;
    Resolve(Position{nullptr, 0, reinterpret_cast<const void*>(search.pc)}, found_file, found_line);
    if (found_line <= 0) return;
    *file = trace_file_name(found_file);
    *line = found_line;
#endif
}

int fmsg_current_line() {
    const char* file;
    int line;
    Resolve(g_hot.current, file, line);
    return line;
}

const char* fmsg_current_file() {
    const char* file;
    int line;
    Resolve(g_hot.current, file, line);
    return trace_file_name(file);
}

const char* fmsg_held_file() {
    const char* file;
    int line;
    Resolve(g_held, file, line);
    return trace_file_name(file);
}

int fmsg_held_line() {
    const char* file;
    int line;
    Resolve(g_held, file, line);
    return line;
}
