// Figures the kernel keeps about this process and its threads, for the benchmarks' reports.
#pragma once

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

// The number after the key ("VmRSS:", "voluntary_ctxt_switches:") in a status file of the
// kernel: "/proc/self/status" for the process, "/proc/thread-self/status" for the calling
// thread. -1 when the file has no such line.
inline long ProcStatusNumber(const char* file, const char* key) {
    std::ifstream status(file);
    std::string line;
    const size_t length = std::strlen(key);
    while (std::getline(status, line))
        if (line.compare(0, length, key) == 0) return std::atol(line.c_str() + length);
    return -1;
}

// The process's resident memory figure of the key in kilobytes ("VmRSS:" now, "VmHWM:" the
// peak since the last ResetPeakMemory).
inline long ProcMemoryKb(const char* key) {
    return ProcStatusNumber("/proc/self/status", key);
}

// Starts the peak resident memory ("VmHWM:") again from what is resident now.
inline void ResetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The voluntary context switches of the calling thread: one per wake-up of its loop.
inline long ThreadVoluntarySwitches() {
    return ProcStatusNumber("/proc/thread-self/status", "voluntary_ctxt_switches:");
}
