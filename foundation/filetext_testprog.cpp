// A process for the interrupted-save tests: replaces the file named by its second argument
// again and again until it is killed, each time with 400,000 bytes of one letter ('A', then
// 'B', ...), through the function its first argument names: "save" (SaveFile), "copy"
// (file_copy from the ready-made sources "<file>.A" and "<file>.B") or "line"
// (FirstLineFromFileWrite). It writes "<file>.running" once its first save is done.
#include "foundation/filecopy.h"
#include "foundation/filetext.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string how = argv[1];
    const std::string target = argv[2];
    const std::string texts[2] = {std::string(400000, 'A'), std::string(400000, 'B')};
    for (long round = 0;; ++round) {
        const int which = static_cast<int>(round % 2);
        int done = 0;
        if (how == "save")
            done = SaveFile(target.c_str(), texts[which].data(), int(texts[which].size()));
        else if (how == "copy")
            done = file_copy((target + (which ? ".B" : ".A")).c_str(), target.c_str());
        else if (how == "line")
            done = FirstLineFromFileWrite(target.c_str(), texts[which].c_str());
        if (!done) return 3;
        if (round == 0) {
            std::FILE* running = std::fopen((target + ".running").c_str(), "w");
            if (!running) return 4;
            std::fclose(running);
        }
    }
}
