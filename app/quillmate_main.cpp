// The program's entry: starts the cipher library, checks for a desktop, records the argument
// list, joins the layers and runs the program.
#include "app/wiring.h"
#include "platform/rtl/paths.h"
#include "platform/win/dataprotection.h"
#include "platform/vcl/display.h"
#include "runtime/frame.h"
#include "runtime/framestate.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    // The preferences' login password is opened at their load; the cipher library it needs
    // starts beside the desktop's and the class library's start instead of within that load.
    qm::win::PrepareDataProtection();
    std::string reason;
    if (!DisplayAvailable(&reason)) {
        std::fprintf(stderr, "quillmate: %s; it needs a desktop to run on.\n", reason.c_str());
        return 2;
    }
    std::string program = rtl_program_path();
    argv[0] = program.data();
    SetProgramArgs(argc, argv);
    WireLayers();
    return WinMain(nullptr, nullptr, nullptr, 0);
}
