/*
 * Reads back text files and winds down a child process together with its folder, resetting the
 * caller's variables so that the work is not done twice.
 */
#include "tests/quillpost/childproc.h"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace quillpost {

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void StopChildAndRemoveFolder(int& pid, std::string& folder) {
    if (pid > 0) {
        kill(pid, SIGTERM);
        int status = 0;
        bool gone = false;
        // Up to 250 polls 20 ms apart give the 5 s; WNOHANG lets waitpid return at once, and
        // success also reaps the child.
        for (int i = 0; i < 250 && !gone; ++i) {
            gone = waitpid(pid, &status, WNOHANG) == pid;
            if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!gone) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        pid = -1;
    }
    if (!folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        folder.clear();
    }
}

} // namespace quillpost
