// The program's installer run as a real process for the installer's and the upgrade's tests:
// the frame with the shell's installer check and nothing of the normal start. A run that the
// check does not end writes its arguments, one a line, into "run_args.txt" beside itself and
// ends, unless "hold_instance.txt" lies beside it (then it holds the instance mutex of the
// program path in that file, as a running copy of that program does, writes "holding.txt" and
// waits until "release.txt" appears), or "upgrade.txt" lies beside it and neither "-after_install"
// nor "-tray" was given: then it stands for a running program whose sync has just heard of a new
// release.
// "upgrade.txt" holds the test server's port, the user, the password and the release version, one a
// line, and "upgrade_key.pem" the public key; a stand-in for the sync's scheduler drives the
// upgrade on a real server session until it hands over (the process ends there), 30 seconds pass or
// no offer is made;
// the upgrade window's status text is then written to "upgrade_status.txt", and each save of the
// preferences writes the declined release version into "prefs.txt". Every message box is
// answered without a person: with the button number in "dialog_answer.txt" beside the program
// (IDCANCEL when it is missing), and its title and text are appended to "dialogs.txt".
#include "foundation/fileops.h"
#include "foundation/filetext.h"
#include "foundation/paths.h"
#include "platform/rtl/paths.h"
#include "platform/vcl/dialogs.h"
#include "platform/win/handover.h"
#include "runtime/frame.h"
#include "runtime/framestate.h"
#include "runtime/hooks.h"
#include "net/guipop.h"
#include "platform/vcl/application.h"
#include "platform/win/process.h"
#include "runtime/instance.h"
#include "shell/installer.h"
#include "shell/prefshooks.h"
#include "shell/upgradeoffer.h"
#include "shell/upgradesession.h"
#include "shell/upgradewindow.h"

#include <chrono>
#include <cstring>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// What the sync does for the upgrade: one session, its state, the completion callback that
// hands the upgrade's replies over, and the scheduler's upgrade step.
struct SyncStandIn : TObject {
    GuiPop* pop = nullptr;
    PopState state = POP_S_AVAIL;
    AnsiString failure;
    void Completed(int, int code, AnsiString text) {
        const int was = state;
        state = POP_S_AVAIL;
        if (code == 0 || code == 3) {
            if (was == POP_UPGRADE1) PopUpgrade1Callback(&state, text);
            if (was == POP_UPGRADE2)
                PopUpgrade2Callback(&state, text, pop->download_data, pop->download_size);
        } else {
            failure = text;
            return;
        }
        Next();
    }
    void Next() {
        if (state == POP_S_AVAIL) PopUpgradeDo(pop, &state);
    }
};
SyncStandIn sync;

bool Argument(const char* wanted) {
    for (int i = 1; i < ProgramArgCount(); ++i)
        if (std::strcmp(ProgramArg(i), wanted) == 0) return true;
    return false;
}

void RunUpgrade() {
    AnsiString text;
    LoadFile(PathFile("upgrade.txt"), text);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.str().size()) {
        size_t end = text.str().find('\n', start);
        if (end == std::string::npos) end = text.str().size();
        lines.push_back(text.str().substr(start, end - start));
        start = end + 1;
    }
    lines.resize(4);
    AnsiString key;
    LoadFile(PathFile("upgrade_key.pem"), key);
    SetUpgradePublicKey(key.str());
    GuiPop pop(("127.0.0.1:" + lines[0]).c_str(), 0, 0, 0);
    pop.SetAuthentication(lines[1].c_str(), lines[2].c_str());
    sync.pop = &pop;
    pop.OnCompletion = PopCompletion(&sync, &SyncStandIn::Completed);
    UpgradeSyncHooks hooks;
    hooks.do_next_pending = [] { sync.Next(); };
    hooks.cancel = [] { sync.pop->Cancel(); };
    hooks.session_state = [] { return sync.state; };
    SetUpgradeSyncHooks(hooks);
    // Each save of the preferences leaves the declined release in "prefs.txt".
    SetPreferencesSaver([] {
        const std::string text =
            "declined [" + UpgradePreferences().upgrade_notified_about.str() + "]\n";
        SaveFile(PathFile("prefs.txt"), text.data(), static_cast<int>(text.size()));
    });
    UpgradeSettings& settings = UpgradePreferences();
    settings.upgrade_latest_release = lines[3].c_str();
    settings.upgrade_auto_download = true;
    settings.upgrade_after_download = 1;
    QuillmateUpgradeAskCheck();
    sync.Next();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    Application->LoopUntil([&] {
        // No offer made (a version that is not newer): nothing more happens.
        return !Upgrade || std::chrono::steady_clock::now() >= end || !sync.failure.IsEmpty() ||
               (Upgrade && !Upgrade->downloading && !Upgrade->version.IsEmpty() &&
                !Upgrade->download_name.IsEmpty() && !Upgrade->downloaded);
    });
    const AnsiString status = Upgrade ? Upgrade->status_text : AnsiString("no offer");
    const AnsiString report = status + "\n" + sync.failure + "\n";
    SaveFile(PathFile("upgrade_status.txt"), report.c_str(), report.Length());
    ExitProcess(3);
}

void HoldInstance() {
    const AnsiString path = FirstLineFromFile(PathFile("hold_instance.txt"));
    if (!GetInstanceMutexDo(path.c_str())) ExitProcess(4);
    file_create(PathFile("holding.txt").c_str());
    for (int i = 0; i < 600 && !lib_exists(PathFile("release.txt").c_str()); ++i)
        Sleep(100);
    ExitProcess(0);
}

int NormalStart() {
    if (lib_exists(PathFile("hold_instance.txt").c_str())) HoldInstance();
    if (!Argument("-after_install") && !Argument("-tray") &&
        lib_exists(PathFile("upgrade.txt").c_str()))
        RunUpgrade();
    // Written whole at once: the tests read it as soon as it exists.
    std::string text;
    for (int i = 1; i < ProgramArgCount(); ++i)
        text += std::string(ProgramArg(i)) + "\n";
    SaveFile(PathFile("run_args.txt"), text.data(), static_cast<int>(text.size()));
    ExitProcess(0);
}

qm::DialogAnswer Answer(const qm::DialogRequest& request) {
    FILE* log = std::fopen(PathFile("dialogs.txt").c_str(), "a");
    if (log) {
        std::fprintf(log, "%s|%s\n", request.title.c_str(), request.text.c_str());
        std::fclose(log);
    }
    qm::DialogAnswer answer;
    answer.button = FirstLineFromFile(PathFile("dialog_answer.txt")).ToIntDef(IDCANCEL);
    return answer;
}

} // namespace

int main(int argc, char** argv) {
    std::string program = rtl_program_path();
    argv[0] = program.data();
    SetProgramArgs(argc, argv);
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qm::SetDialogScript(&Answer);
    RuntimeHooks& hooks = UpperLayerHooks();
    hooks.install_init = &QuillmateInstallCheck;
    hooks.custom_init = &NormalStart;
    return WinMain(nullptr, nullptr, nullptr, 0);
}
