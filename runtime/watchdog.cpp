// The hang watchdog thread, its heartbeat and marker files, and the busy cursor.
#include "runtime/watchdog.h"

#include "platform/rtl/hotpath.h"
#include "foundation/fileops.h"
#include "foundation/paths.h"
#include "platform/rtl/files.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/sysutils.h"
#include "platform/win/messages.h"
#include "platform/win/process.h"
#include "runtime/crashreport.h"
#include "runtime/log.h"
#include "runtime/memtrack.h"
#include "runtime/trace.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// Allocated once, never freed: the watchdog thread may read it until the process ends.
std::atomic<int>* heartbeat = nullptr;
AnsiString* die_marker = nullptr;
AnsiString* rapid_die_marker = nullptr;

int busy_count = 0;
int semi_busy_count = 0;

int NowSeconds() {
    return static_cast<int>(std::time(nullptr));
}

bool FileExists(const AnsiString& path) {
    return lib_exists(path.c_str()) != 0;
}

void WatchdogThread(void*) {
    crash_on_hang_thread();
}

} // namespace

QM_IDLE_PATH void HangHeartbeat() {
    if (!heartbeat) {
        die_marker = new AnsiString(PathFile("program.die"));
        rapid_die_marker = new AnsiString(PathFile("rapid.program.die"));
        heartbeat = new std::atomic<int>(0);
    }
    heartbeat->store(NowSeconds(), std::memory_order_relaxed);
}

int HangHeartbeatTime() {
    return heartbeat ? heartbeat->load(std::memory_order_relaxed) : 0;
}

void lib_crash_on_hang_init() {
    QM_TRACE();
    HangHeartbeat();
    if (FileExists(*die_marker)) rtl_unlink(die_marker->c_str());
    _beginthread(WatchdogThread, 0, nullptr);
    mem_leak_ignore(__FILE__, __LINE__);
}

void WriteKillMarker() {
    QM_TRACE();
    AnsiString path = PathFile("program.die");
    FILE* file = rtl_fopen(path.c_str(), "w");
    if (!file) return;
    std::fputs("x", file);
    std::fclose(file);
}

void crash_on_hang_thread() {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
    bool rapid = FileExists(*rapid_die_marker);
    int last = NowSeconds();
    try {
        for (;;) {
            int now = NowSeconds();
            if ((rapid || now - last > 5) && FileExists(*die_marker))
                HandleException(nullptr, nullptr, "", true);
            // A loop that waits for input has no idle moment until something arrives: the
            // no-op wakes it, and its idle event beats the heartbeat. Only a thread that
            // cannot take the message lets the heartbeat grow old. A heartbeat of this or the
            // last second was beaten without it (the idle program's tick beats it ten times a
            // second), and a wake-up of the idle program costs as much as its tick.
            if (now - heartbeat->load(std::memory_order_relaxed) >= 2)
                PostMessage(nullptr, WM_NULL, 0, 0);
            Sleep(1000);
            last = heartbeat->load(std::memory_order_relaxed);
        }
    } catch (Exception& e) {
        HandleException(nullptr, &e, "", true);
        std::_Exit(0);
    }
}

void SetBusy() {
    QM_TRACE();
    ++busy_count;
    BusyCheck();
}

void ClearBusy() {
    QM_TRACE();
    --busy_count;
    BusyCheck();
}

void SetSemiBusy() {
    QM_TRACE();
    ++semi_busy_count;
    BusyCheck();
}

void ClearSemiBusy() {
    QM_TRACE();
    --semi_busy_count;
    BusyCheck();
}

void BusyCheck() {
    QM_TRACE();
    smsg("BusyCheck()");
    if (busy_count > 0)
        Screen->SetCursor(crHourGlass);
    else if (semi_busy_count > 0)
        Screen->SetCursor(crAppStart);
    else
        Screen->SetCursor(crDefault);
}
