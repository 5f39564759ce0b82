// For tests: the lines the log's message ring holds now, as msg_ring_print writes them
// ("flag time file:line [text]"), oldest first.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/log.h"

namespace logring_testing {

inline std::vector<std::string>& Collected() {
    static std::vector<std::string> lines;
    return lines;
}

inline void Collect(const char* format, ...) {
    va_list args;
    va_start(args, format);
    char line[2000];
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    Collected().push_back(line);
}

} // namespace logring_testing

inline std::vector<std::string> LogRingLines() {
    logring_testing::Collected().clear();
    msg_ring_print(logring_testing::Collect);
    return logring_testing::Collected();
}
