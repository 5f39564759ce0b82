// A helper program for the log tests: hands its arguments to the frame's argument list,
// reads the log switches as the program's start-up does, logs one message of each weight and
// writes the printed message ring into "ring.txt" beside itself. With "-rename" it then
// replaces "program.name" and logs the program name once more.
#include "foundation/paths.h"
#include "runtime/framestate.h"
#include "runtime/log.h"
#include "runtime/version.h"

#include "foundation/filetext.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

FILE* ring_file = nullptr;

void WriteRingLine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(ring_file, format, args);
    va_end(args);
    std::fputc('\n', ring_file);
}

} // namespace

int main(int argc, char** argv) {
    SetProgramArgs(argc, argv);
    log_options();
    emsg("e");
    smsg("s");
    imsg("i");
    dmsg("d");
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "-rename") != 0) continue;
        FirstLineFromFileWrite(PathFile("program.name"), "Changed");
        emsg("name=%s", ProgramName());
    }
    ring_file = std::fopen(PathFile("ring.txt").c_str(), "w");
    if (!ring_file) return 1;
    msg_ring_print(WriteRingLine);
    std::fclose(ring_file);
    return 0;
}
