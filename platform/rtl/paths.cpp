// The path rule: '\' and '/' taken alike on input, '/' given back; the program's own path.
#include "platform/rtl/paths.h"

#include <climits>
#include <unistd.h>

std::string rtl_native_path(const char* path) {
    std::string out = path ? path : "";
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

const char* rtl_program_path() {
    static const std::string path = [] {
        char buf[PATH_MAX + 1];
        ssize_t n = readlink("/proc/self/exe", buf, PATH_MAX);
        return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    }();
    return path.c_str();
}
