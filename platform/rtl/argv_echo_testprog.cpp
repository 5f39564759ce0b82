// A helper program for the process tests: writes its current folder, then each of its
// arguments after the first, then the value of QM_PROBE (or "-"), one per line, into the
// file named by its first argument, and ends with the number of arguments it wrote as its
// exit code. With the single argument "--wait" it instead sleeps until it is killed.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--wait") == 0) {
        for (;;)
            pause();
    }
    if (argc < 2) return 100;
    FILE* out = std::fopen(argv[1], "w");
    if (!out) return 101;
    char cwd[4096];
    std::fprintf(out, "%s\n", getcwd(cwd, sizeof cwd) ? cwd : "?");
    for (int i = 2; i < argc; ++i)
        std::fprintf(out, "%s\n", argv[i]);
    const char* probe = std::getenv("QM_PROBE");
    std::fprintf(out, "%s\n", probe ? probe : "-");
    std::fclose(out);
    return argc - 2;
}
