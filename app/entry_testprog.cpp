// The program's entry run as a real process for the entry's tests and the start-up benchmark.
// Runs like quillmate and writes what it reports into "entry_out.txt" beside itself (standard
// output when that cannot be made), "started" first once the loop is about to run; the word in
// "entry_mode.txt" beside it makes it act from inside once the message loop starts:
//   "args"   prints the argument list ("arg <i> <length> [<text>]") and closes the main window;
//   "throw"  raises an exception from a traced timer handler (printing "raise at <file>:<line>"
//            first), answers the crash dialog (printing its title, message and buttons), then
//            prints "alive" and closes the main window;
//   "block"  blocks the user-interface thread for 60 seconds from a timer handler;
//   "wait"   closes the main window once "entry_stop.txt" appears beside it, printing
//            "waiting" at its first idle moment (as "still"), and "preferences window" at the
//            first look (every 100 ms) that finds the preferences window made, after "started"
//            says whether it was made before the loop ("started, preferences window made" or
//            "started, preferences window not made"); the account counts as filled in
//            (required_prefs_set), so that start-up does not open the preferences window;
//   "still"  waits for input for 20 seconds with nothing to do (no timer wakes it before),
//            printing "waiting" at its first idle moment (the heartbeat is beaten then), then
//            prints "alive" and closes the main window;
//   "idle"   prints "idle <microseconds since start> <resident KiB>" at the first idle moment
//            and closes the main window;
//   "answer" presses the first button of every confirmation window as soon as it shows,
//            printing "confirm [<title>] [<message>]" first (from before the shell starts).
// A second word in "entry_mode.txt" names the report file instead of "entry_out.txt" (two
// copies of one program file, each with its own report).
// Every run prints "step <name>" for each step of the shell's start-up and shutdown, and
// "module <entry point>" for each call into a module above the shell (all stand-ins here).
#include "app/wiring.h"
#include "controls/iform.h"
#include "platform/rtl/paths.h"
#include "platform/vcl/display.h"
#include "platform/vcl/application.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/sysutils.h"
#include "platform/vcl/timers.h"
#include "platform/win/process.h"
#include "runtime/frame.h"
#include "runtime/framestate.h"
#include "runtime/trace.h"
#include "shell/startmodules.h"
#include "shell/startup.h"
#include "controls/zrichedit.h"
#include "lang/guiconfirm.h"
#include "platform/vcl/extctrls.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
std::string mode;
std::string folder;
TTimer* action = nullptr;
FILE* out = stdout;
TTimer* answer = nullptr;
bool answered = false;

void CloseMain() {
    if (Application->MainForm()) Application->MainForm()->Close();
}

void PrintArgs() {
    for (int i = 1; i < ProgramArgCount(); ++i)
        std::fprintf(out, "arg %d %zu [%s]\n", i, std::strlen(ProgramArg(i)), ProgramArg(i));
    std::fflush(out);
}

long ResidentKib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

void PrintControls(TComponent* owner) {
    for (int i = 0; i < owner->ComponentCount(); ++i) {
        TComponent* component = owner->Components(i);
        if (auto* memo = dynamic_cast<TMemo*>(component))
            std::fprintf(out, "message [%s]\n", memo->Lines()->Text().c_str());
        if (auto* button = dynamic_cast<TButton*>(component))
            std::fprintf(out, "button [%s]\n", button->Caption().c_str());
        PrintControls(component);
    }
}

TButton* FirstButton(TComponent* owner) {
    for (int i = 0; i < owner->ComponentCount(); ++i) {
        if (auto* button = dynamic_cast<TButton*>(owner->Components(i))) return button;
        if (TButton* inner = FirstButton(owner->Components(i))) return inner;
    }
    return nullptr;
}

void Answer(void*, TObject*) {
    for (int i = 0; i < Screen->FormCount(); ++i) {
        TCustomForm* form = Screen->Forms(i);
        if (answered || !form->Visible() || form->Caption().Pos("Program Error") == 0) continue;
        answered = true;
        std::fprintf(out, "dialog [%s]\n", form->Caption().c_str());
        PrintControls(form);
        std::fflush(out);
        FirstButton(form)->Click();
        return;
    }
    if (answered) {
        answer->SetEnabled(false);
        std::fprintf(out, "alive\n");
        std::fflush(out);
        CloseMain();
    }
}

// The fault of "throw", one traced call below the handler.
void RaiseFault() {
    QM_TRACE();
    std::fprintf(out, "raise at entry_testprog.cpp:%d\n", __LINE__ + 2);
    std::fflush(out);
    throw Exception("test fault from a timer");
}

void Act(void*, TObject*) {
    QM_TRACE();
    action->SetEnabled(false);
    if (mode == "throw") RaiseFault();
    if (mode == "block") Sleep(60000);
    if (mode == "wait") {
        static bool preferences_seen = false;
        if (!preferences_seen && QuillmatePreferencesFormIfMade()) {
            preferences_seen = true;
            std::fprintf(out, "preferences window\n");
            std::fflush(out);
        }
        if (!std::ifstream(folder + "entry_stop.txt")) {
            action->SetEnabled(true);
            return;
        }
        CloseMain();
    }
}

void StillAlive(void*, TObject*) {
    action->SetEnabled(false);
    std::fprintf(out, "alive\n");
    std::fflush(out);
    CloseMain();
}

void OnIdleOnce(void*, TObject* sender, bool& done) {
    GuiUtilitiesIdle(sender, done);
    static bool waiting = false;
    if ((mode == "still" || mode == "wait") && !waiting) {
        waiting = true;
        std::fprintf(out, "waiting\n");
        std::fflush(out);
    }
    if (mode != "idle") return;
    mode.clear();
    auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - started);
    std::fprintf(out, "idle %lld %ld\n", static_cast<long long>(elapsed.count()), ResidentKib());
    std::fflush(out);
    CloseMain();
}

void Print(const char* kind, const char* name) {
    std::fprintf(out, "%s %s\n", kind, name);
    std::fflush(out);
}

void PressConfirm(void*, TObject*) {
    if (!Confirm || !Confirm->Visible()) return;
    std::fprintf(out, "confirm [%s] [%s]\n", Confirm->Caption().c_str(),
                 Confirm->message->Caption().c_str());
    std::fflush(out);
    Confirm->FirstButton->Click();
}

void StartConfirmAnswers() {
    Application->Initialize();
    auto* timer = new TTimer(nullptr);
    timer->SetInterval(100);
    timer->OnTimer = TNotifyEvent(&PressConfirm, nullptr);
    timer->SetEnabled(true);
}

// A module's form of one button, as the modules' creators make them.
TIForm* StandInForm(const char* name, const char* caption) {
    auto* form = new TIForm(nullptr);
    form->Name = name;
    auto* button = new TButton(form);
    button->SetParent(form);
    button->Name = "OKButton";
    button->SetCaption(caption);
    return form;
}

// The modules above the shell, as stand-ins that say when they are called.
void WireModuleStandIns() {
    StartupModules& modules = StartupModuleHooks();
    modules.tray_init = [](TrayClickHandler) { Print("module", "tray_init"); };
    modules.tray_start = [] { Print("module", "tray_start"); };
    modules.tray_shutdown = [] { Print("module", "tray_shutdown"); };
    modules.calendar_create_actions = [] { Print("module", "calendar_create_actions"); };
    modules.calendar_init_check = [] { Print("module", "calendar_init_check"); };
    modules.calendar_start = [](bool show) {
        Print("module", show ? "calendar_start 1" : "calendar_start 0");
    };
    modules.putfile_start = [](bool show) {
        Print("module", show ? "putfile_start 1" : "putfile_start 0");
    };
    modules.sync_free_all = [] { Print("module", "sync_free_all"); };
    modules.contacts_free = [] { Print("module", "contacts_free"); };
    modules.calendar_create_all_forms = [] { Print("module", "calendar_create_all_forms"); };
    modules.messaging_create_all_forms = [] { Print("module", "messaging_create_all_forms"); };
    modules.putfile_create_all_forms = [] { Print("module", "putfile_create_all_forms"); };
    modules.create_import_or_export = [] {
        Print("module", "create_import_or_export");
        return StandInForm("ImportOrExport", "Import calendar events");
    };
    modules.create_sync_status = [] {
        Print("module", "create_sync_status");
        return StandInForm("SyncStatus", "Sync Now");
    };
    if (mode == "wait") modules.required_prefs_set = [] { return true; };
    SetStartupStepHook([](const char* step) { Print("step", step); });
}

void Started() {
    if (mode == "wait")
        std::fprintf(out, "started, preferences window %s\n",
                     QuillmatePreferencesFormIfMade() ? "made" : "not made");
    else
        std::fprintf(out, "started\n");
    std::fflush(out);
    if (mode == "args") {
        PrintArgs();
        Application->Terminate();
        return;
    }
    Application->OnIdle = TIdleEvent(&OnIdleOnce, nullptr);
    if (mode == "throw" || mode == "block" || mode == "wait") {
        action = new TTimer(nullptr);
        action->SetInterval(100);
        action->OnTimer = TNotifyEvent(&Act, nullptr);
        action->SetEnabled(true);
    }
    if (mode == "still") {
        action = new TTimer(nullptr);
        action->SetInterval(20000);
        action->OnTimer = TNotifyEvent(&StillAlive, nullptr);
        action->SetEnabled(true);
    }
    if (mode == "throw") {
        answer = new TTimer(nullptr);
        answer->SetInterval(200);
        answer->OnTimer = TNotifyEvent(&Answer, nullptr);
        answer->SetEnabled(true);
    }
}

} // namespace

int main(int argc, char** argv) {
    std::string reason;
    if (!DisplayAvailable(&reason)) {
        std::fprintf(stderr, "entry_testprog: %s\n", reason.c_str());
        return 2;
    }
    std::string program = rtl_program_path();
    argv[0] = program.data();
    SetProgramArgs(argc, argv);
    folder = program.substr(0, program.rfind('/') + 1);
    std::string report;
    std::ifstream(folder + "entry_mode.txt") >> mode >> report;
    if (report.empty()) report = "entry_out.txt";
    if (FILE* file = std::fopen((folder + report).c_str(), "w")) out = file;
    SetEntryStartedHook(&Started);
    WireLayers();
    WireModuleStandIns();
    if (mode == "answer") StartConfirmAnswers();
    return WinMain(nullptr, nullptr, nullptr, 0);
}
