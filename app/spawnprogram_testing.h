// For the tests and benchmarks that start the real program (or one of their tools) as a
// process of its own: the argument and environment lists as texts, the environment that puts
// a program on this X display, and ending a process at once.
#pragma once

#include "platform/rtl/environ.h"
#include "platform/rtl/spawn.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace spawn_testing {

// The given environment entries ("NAME=value") with those that put a program on this X
// display: the display, its authority and Qt's X platform.
inline std::vector<std::string> OnThisDisplay(std::vector<std::string> variables) {
    const char* display = rtl_getenv("DISPLAY");
    const char* authority = rtl_getenv("XAUTHORITY");
    variables.push_back(std::string("DISPLAY=") + (display ? display : ""));
    variables.push_back("QT_QPA_PLATFORM=xcb");
    variables.push_back(std::string("XAUTHORITY=") + (authority ? authority : ""));
    return variables;
}

// Starts args[0] with args: with exactly the given environment, or this process's when it is
// empty; quiet keeps its output off the test's. The process id, or 0 when it did not start.
inline int Spawn(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                 bool quiet = true) {
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    std::vector<std::string> variables = environment;
    std::vector<char*> env;
    for (std::string& v : variables)
        env.push_back(v.data());
    env.push_back(nullptr);
    rtl_spawn_options options;
    options.environment = environment.empty() ? nullptr : env.data();
    options.quiet = quiet;
    int pid = 0;
    return rtl_spawn(argv.data(), options, &pid) == 0 ? pid : 0;
}

// Ends a process that still runs at once, as a crash or a power cut would, and waits for it.
inline void KillHard(int pid) {
    if (pid <= 0 || rtl_spawn_wait(pid, 0, nullptr) != 0) return;
    std::system(("kill -9 " + std::to_string(pid)).c_str());
    rtl_spawn_wait(pid, 10000, nullptr);
}

} // namespace spawn_testing
