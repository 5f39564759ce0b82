// The program's installer run as a real process for the installer's tests: the frame with the
// shell's installer check and nothing of the normal start. A run that the check does not end
// writes its arguments, one a line, into "run_args.txt" beside itself and ends. Every message
// box is answered without a person: with the button number in "dialog_answer.txt" beside the
// program (IDCANCEL when it is missing), and its title and text are appended to "dialogs.txt".
#include "foundation/fileops.h"
#include "foundation/filetext.h"
#include "foundation/paths.h"
#include "platform/rtl/paths.h"
#include "platform/vcl/dialogs.h"
#include "platform/win/handover.h"
#include "runtime/frame.h"
#include "runtime/framestate.h"
#include "runtime/hooks.h"
#include "shell/installer.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int NormalStart() {
    FILE* file = std::fopen(PathFile("run_args.txt").c_str(), "w");
    if (file) {
        for (int i = 1; i < ProgramArgCount(); ++i)
            std::fprintf(file, "%s\n", ProgramArg(i));
        std::fclose(file);
    }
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
