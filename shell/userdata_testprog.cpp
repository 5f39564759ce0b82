// Runs the user data folder's functions in a process of its own, so that a test can place
// the program file (and the marker beside it) where it likes: the first argument names the
// output file, each further one is a step, and each step's answer is one line of output.
//   decision            1 when the data are in the user's directory
//   user:NAME           FileUser of NAME (also docs:, temp:, appdata:)
//   mark / mark-folder  creates "UseThisDirectory.dat" (a file / a folder) beside the program
//   unmark              deletes it
//   view:NAME=TEXT      ViewTextData of NAME and TEXT
//   save:NAME           saves "data" into FileUser of NAME as the program saves its files
//   write:NAME          writes "data" into FileUser of NAME through a stream
#include "foundation/paths.h"
#include "foundation/filetext.h"
#include "platform/rtl/files.h"
#include "shell/userdata.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::ofstream out(argv[1]);
    const std::string marker = PathFile("UseThisDirectory.dat").c_str();
    for (int i = 2; i < argc; ++i) {
        const std::string step = argv[i];
        const std::string name = step.substr(step.find(':') + 1);
        if (step == "decision")
            out << (QuillmateDataInUserDirectory() ? 1 : 0) << "\n";
        else if (step.rfind("user:", 0) == 0)
            out << FileUser(name.c_str()).c_str() << "\n";
        else if (step.rfind("docs:", 0) == 0)
            out << FileUserDocuments(name.c_str()).c_str() << "\n";
        else if (step.rfind("temp:", 0) == 0)
            out << FileTemp(name.c_str()).c_str() << "\n";
        else if (step.rfind("appdata:", 0) == 0)
            out << FileAppDataQuillmate(name.c_str()).c_str() << "\n";
        else if (step == "mark")
            std::ofstream(marker) << "";
        else if (step == "mark-folder")
            std::filesystem::create_directory(marker);
        else if (step == "unmark")
            std::filesystem::remove(marker);
        else if (step.rfind("save:", 0) == 0)
            out << SaveFile(FileUser(name.c_str()), "data", 4) << "\n";
        else if (step.rfind("write:", 0) == 0) {
            std::FILE* file = rtl_fopen(FileUser(name.c_str()).c_str(), "w");
            if (file) std::fputs("data", file);
            out << (file && std::fclose(file) == 0 ? 1 : 0) << "\n";
        } else if (step.rfind("view:", 0) == 0)
            ViewTextData(name.substr(0, name.find('=')).c_str(),
                         name.substr(name.find('=') + 1).c_str());
        else
            return 3;
    }
    return 0;
}
