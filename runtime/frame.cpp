// The program entry and the application frame.
#include "runtime/frame.h"

#include "platform/rtl/hotpath.h"
#include "baselib/linereader.h"
#include "foundation/connection.h"
#include "foundation/fileops.h"
#include "foundation/paths.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/files.h"
#include "platform/vcl/application.h"
#include "platform/vcl/sysutils.h"
#include "platform/vcl/textmeasure.h"
#include "platform/vcl/timers.h"
#include "platform/win/messages.h"
#include "platform/win/process.h"
#include "runtime/assertions.h"
#include "runtime/crashreport.h"
#include "runtime/desktop.h"
#include "runtime/framestate.h"
#include "runtime/hooks.h"
#include "runtime/instance.h"
#include "runtime/log.h"
#include "runtime/memtrack.h"
#include "runtime/modal.h"
#include "runtime/scheduler.h"
#include "runtime/trace.h"
#include "runtime/version.h"
#include "runtime/watchdog.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

void (*entry_started_hook)() = nullptr;

void OnMinimize(void*, TObject*) {
    SetMinimised(true);
}

void OnRestore(void*, TObject*) {
    SetMinimised(false);
}

void OnActivate(void*, TObject*) {
    if (ModalWindowShowing()) FocusModalWindow();
}

void OnIdle(void*, TObject* sender, bool& done) {
    GuiUtilitiesIdle(sender, done);
}

// Replays the lines of the file as the argument list (index 0 keeps the program path). Each
// line is read whole, however long: the record writes every argument on one line, and an
// argument cut into pieces (a long path) would replay as two wrong ones. A file that cannot
// be read replays nothing.
void ReplayArgs(const AnsiString& path) {
    QM_TRACE();
    std::vector<std::string> lines;
    LineReader reader(path.c_str(), true);
    std::string line;
    while (static_cast<int>(lines.size()) + 1 < kReplayArgsMax && reader.Next(line))
        lines.push_back(line);
    if (reader.error()) return;
    std::vector<const char*> texts;
    for (const std::string& text : lines)
        texts.push_back(text.c_str());
    ReplaceProgramArgs(static_cast<int>(texts.size()), texts.data());
}

} // namespace

QM_IDLE_PATH void GuiUtilitiesIdle(TObject*, bool& done) {
    TTimer* call_soon = CallSoonTimer();
    if (call_soon && call_soon->Enabled()) {
        call_soon->SetEnabled(false);
        call_soon->OnTimer(Application);
        // Calls queued by the pass (a task that goes on in slices) run at the next pass of the
        // loop, after the window system's events, without waiting for the timer: had the loop
        // waited, the timer would have run them before those events, so that the events
        // waited for two slices.
        if (call_soon->Enabled()) done = false;
    }
    HangHeartbeat();
}

void SetEntryStartedHook(void (*hook)()) {
    entry_started_hook = hook;
}

void RecordOrReplayLastArgs() {
    QM_TRACE();
    int count = ProgramArgCount();
    if (count < 2) return;
    AnsiString path = PathFile("last_args.txt");
    if (count == 2 && AnsiString(ProgramArg(1)).LowerCase() == "-last_args") {
        // The program's folder may be one that others could write to (the uninstaller's helper
        // runs away from its own): a planted link or FIFO is not followed.
        ReplayArgs(path);
        return;
    }
    for (int i = 1; i < count; ++i)
        if (std::strcmp(ProgramArg(i), "-dolang") == 0) return;
    // Text mode: one argument a line, with CR LF line ends.
    FILE* file = rtl_fopen_own(path.c_str(), "w");
    if (!file) return;
    for (int i = 1; i < count; ++i)
        std::fprintf(file, "%s\n", ProgramArg(i));
    std::fclose(file);
}

namespace {

// How long a "-kill" waits for a hung running copy to end: its watchdog counts it as hung
// after 5 seconds without an idle moment, checks once a second and then writes the report.
constexpr int kKillWaitSeconds = 20;

} // namespace

void AskRunningCopyForCrashReport() {
    QM_TRACE();
    WriteKillMarker();
    const AnsiString marker = PathFile("program.die");
    HWND running = FindWindow(nullptr, GuiUtilitiesMessagingName().c_str());
    if (!running) {
        // A copy that starts later removes the marker as it starts.
        std::printf("%s -kill: no running copy of this program was found; nothing was asked\n",
                    ProgramName());
        std::fflush(stdout);
        return;
    }
    std::printf("%s -kill: asked the running copy for a crash report; waiting up to %d seconds "
                "for it\n",
                ProgramName(), kKillWaitSeconds);
    std::fflush(stdout);
    for (int tenth = 0; tenth < kKillWaitSeconds * 10; ++tenth) {
        if (!IsWindow(running)) {
            std::printf("%s -kill: the running copy was hung; it wrote its crash report (%s) "
                        "and ended\n",
                        ProgramName(), PathFile("Crash.log").c_str());
            std::fflush(stdout);
            if (lib_exists(marker.c_str())) rtl_unlink(marker.c_str());
            return;
        }
        Sleep(100);
    }
    // It kept answering: the marker must not stay, or a later busy spell of a few seconds
    // would end the copy with a crash report nobody asked for any more.
    if (lib_exists(marker.c_str())) rtl_unlink(marker.c_str());
    std::printf("%s -kill: the running copy answers, so it is not hung: no crash report was "
                "made\n",
                ProgramName());
    std::fflush(stdout);
}

bool GuiUtilitiesInit() {
    QM_TRACE();
    SetProgramStartTime(static_cast<int>(rtl_time()));
    mem_tracking_install();
    RecordOrReplayLastArgs();
    crash_report_install();
    log_options();
    if (UpperLayerHooks().language_init) UpperLayerHooks().language_init();
    Application->OnMinimize = TNotifyEvent(&OnMinimize, nullptr);
    Application->OnRestore = TNotifyEvent(&OnRestore, nullptr);
    Application->OnActivate = TNotifyEvent(&OnActivate, nullptr);
    Application->OnIdle = TIdleEvent(&OnIdle, nullptr);
    for (int i = 0; i < ProgramArgCount(); ++i) {
        if (std::strcmp(ProgramArg(i), "-dolang") == 0) {
            if (UpperLayerHooks().phrase_generator) UpperLayerHooks().phrase_generator();
            DummyRun();
            return true;
        }
        if (std::strcmp(ProgramArg(i), "-kill") == 0) {
            AskRunningCopyForCrashReport();
            DummyRun();
            return true;
        }
    }
    lib_crash_on_hang_init();
    const char* first = "GuiUtilitiesInit";
    const char* second = "GuiUtilitiesInit";
    if (first != second) {
        emsg("Duplicate string merging compiler option must be on");
        lib_crash();
    }
    return false;
}

void GuiUtilitiesFree() {
    QM_TRACE();
    IsConnectedToInternetFree();
    TextWidthCacheFree();
    LibRemoveTempFiles();
}

int WinMain(void*, void*, char*, int) {
    QM_TRACE();
    if (GuiUtilitiesInit()) return 0;
    try {
        Application->Initialize();
        Application->SetTitle(ProgramName());
        const RuntimeHooks& hooks = UpperLayerHooks();
        if (hooks.install_init && hooks.install_init()) return 0;
        if (hooks.custom_init) hooks.custom_init();
        if (entry_started_hook) entry_started_hook();
        Application->Run();
        if (hooks.custom_shutdown) hooks.custom_shutdown();
        if (hooks.network_teardown) hooks.network_teardown();
    } catch (...) {
        fmsg_hold(false);
        HandleException(nullptr, nullptr, "", false);
    }
    GuiUtilitiesFree();
    return 0;
}
