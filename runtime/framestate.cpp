// The application frame's process-wide values and the frame's bounded formatting.
#include "runtime/framestate.h"

#include <cstring>
#include <string>

#include "platform/rtl/format.h"

namespace {

// Keeps the frame's process-wide values in file-local variables that the rest of the program
// reaches through the small functions below, with no locking, since they belong to the
// user-interface thread. The argument list is a count and a pointer to an array owned elsewhere or
// to the replay storage here; ReplaceProgramArgs switches it to the latter. The two formatting
// functions share one path, as lib_snprintf only packs its arguments for lib_vsnprintf.
int g_start_time = 0;
int g_arg_count = 0;
char** g_args = nullptr;

// The replayed list: its texts and the pointer array handed out.
std::string g_replay_texts[kReplayArgsMax];
// The extra slot holds the closing null: a full list of 99 texts puts it at index 99.
char* g_replay_args[kReplayArgsMax + 1];

bool g_minimised = false;
bool g_modal_showing = false;
HWND g_modal_window = nullptr;
bool g_terminating = false;

} // namespace

int ProgramStartTime() {
    return g_start_time;
}
void SetProgramStartTime(int seconds) {
    g_start_time = seconds;
}

int ProgramArgCount() {
    return g_arg_count;
}

const char* ProgramArg(int i) {
    return i >= 0 && i < g_arg_count ? g_args[i] : nullptr;
}

char** ProgramArgs() {
    return g_args;
}

void SetProgramArgs(int count, char** texts) {
    // A null array forces the count to 0, so ProgramArg's range test also keeps it from indexing a
    // null list.
    g_arg_count = texts ? count : 0;
    g_args = texts;
}

void ReplaceProgramArgs(int count, const char* const* texts) {
    // The program path may live in the old replay list: copy it before overwriting.
    const std::string program = ProgramArg(0) ? ProgramArg(0) : "";
    int n = 0;
    g_replay_texts[n++] = program;
    for (int i = 0; i < count && n < kReplayArgsMax; ++i)
        g_replay_texts[n++] = texts[i] ? texts[i] : "";
    // Pointers are taken only after every text is stored, because assigning to a string may move
    // its characters.
    for (int i = 0; i < n; ++i)
        g_replay_args[i] = g_replay_texts[i].data();
    g_replay_args[n] = nullptr;
    g_arg_count = n;
    g_args = g_replay_args;
}

bool IsMinimised() {
    return g_minimised;
}
void SetMinimised(bool minimised) {
    g_minimised = minimised;
}

void SetModalWindow(bool showing, HWND window) {
    g_modal_showing = showing;
    g_modal_window = window;
}
bool ModalWindowShowing() {
    return g_modal_showing;
}
HWND ModalWindowHandle() {
    return g_modal_window;
}

bool IsTerminatingNow() {
    return g_terminating;
}
void SetTerminatingNow() {
    g_terminating = true;
}

// A negative len counts as 0, so even then one zero byte is written, at buffer[0].
int lib_vsnprintf(char* buffer, int len, const char* format, va_list args) {
    if (!buffer) return 0;
    if (len < 0) len = 0;
    const int result = rtl_vsnprintf(buffer, static_cast<size_t>(len), format, args);
    buffer[len] = 0;
    return result;
}

int lib_snprintf(char* buffer, int len, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int result = lib_vsnprintf(buffer, len, format, args);
    va_end(args);
    return result;
}
