// A helper program for the system layer's process tests.
//   hold <mutex name> <lock file> <ready file>
//       takes the named mutex and an exclusive lock on the first 4 GiB of the lock file, as a
//       running copy of the program holds its instance, then creates the ready file and
//       sleeps until it is killed. Exit code 3 when the mutex, 4 when the lock is refused.
//   args <out file> [words...]
//       writes each word after the out file, each followed by a zero byte, into the out file
//       and ends with the number of words as its exit code.
//   gui <out file>
//       makes the Qt application object as the class library does and writes the
//       XDG_RUNTIME_DIR it then runs with ("-" when unset) into the out file.
//   where <out file>
//       writes its current folder and the value of QM_PROBE ("-" when unset), each followed by
//       a zero byte, into the out file.
#include "platform/win/files.h"
#include "platform/win/layerwindow_private.h"
#include "platform/win/mutex.h"
#include "platform/win/process.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "hold") == 0) {
        HANDLE mutex = CreateMutexA(nullptr, TRUE, argv[2]);
        if (!mutex || GetLastError() == ERROR_ALREADY_EXISTS) return 3;
        HANDLE file = CreateFileA(argv[3], GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        OVERLAPPED from_start{};
        if (file == INVALID_HANDLE_VALUE ||
            !LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 0, 1,
                        &from_start))
            return 4;
        if (FILE* ready = std::fopen(argv[4], "w")) std::fclose(ready);
        Sleep(INFINITE);
    }
    if (argc >= 3 && std::strcmp(argv[1], "args") == 0) {
        FILE* out = std::fopen(argv[2], "wb");
        if (!out) return 100;
        for (int i = 3; i < argc; ++i)
            std::fwrite(argv[i], 1, std::strlen(argv[i]) + 1, out);
        std::fclose(out);
        return argc - 3;
    }
    if (argc == 3 && std::strcmp(argv[1], "where") == 0) {
        FILE* out = std::fopen(argv[2], "wb");
        if (!out) return 100;
        const std::string folder = std::filesystem::current_path().string();
        const char* probe = std::getenv("QM_PROBE");
        std::fwrite(folder.c_str(), 1, folder.size() + 1, out);
        std::fwrite(probe ? probe : "-", 1, std::strlen(probe ? probe : "-") + 1, out);
        std::fclose(out);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "gui") == 0) {
        QmEnsureGuiApplication();
        FILE* out = std::fopen(argv[2], "wb");
        if (!out) return 100;
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        std::fputs(runtime ? runtime : "-", out);
        std::fclose(out);
        return 0;
    }
    return 99;
}
