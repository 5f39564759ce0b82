// What the installer's and the upgrade's tests share: files read and written whole, programs
// run as real processes, and waiting for what detached processes do.
#pragma once

#include "foundation/fileops.h"
#include "foundation/filetext.h"
#include "foundation/shellfolders.h"
#include "platform/win/registry.h"
#include "shell/installcore.h"
#include "platform/win/files.h"
#include "platform/win/process.h"
#include "platform/win/sync.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace installtest {

inline std::string Home() {
    return std::getenv("HOME");
}

inline bool Exists(const std::string& path) {
    return lib_exists(path.c_str()) == 1;
}

inline std::string Read(const std::string& path) {
    AnsiString text;
    LoadFile(path.c_str(), text);
    return text.str();
}

inline void Write(const std::string& path, const std::string& text) {
    ASSERT_EQ(SaveFile(path.c_str(), text.data(), static_cast<int>(text.size())), 1) << path;
}

// Starts the command line (the program is looked for on PATH when it has no folder).
inline bool Start(std::string command, const std::string& folder, PROCESS_INFORMATION* info) {
    STARTUPINFOA startup;
    GetStartupInfoA(&startup);
    return CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          folder.empty() ? nullptr : folder.c_str(), &startup, info) == TRUE;
}

// Runs the command line and waits for the process to end; its exit code (-1: not started).
inline int RunProgram(const std::string& command, const std::string& folder = "") {
    PROCESS_INFORMATION info{};
    if (!Start(command, folder, &info)) return -1;
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 60'000), WAIT_OBJECT_0) << command;
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
    return static_cast<int>(code);
}

// Waits up to 30 seconds for the condition (the detached processes an install, an uninstall
// and an upgrade leave behind run on their own).
inline bool WaitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 300; ++i) {
        if (condition()) return true;
        Sleep(100);
    }
    return condition();
}

// An earlier test of the same process leaves its installation in the private home: the
// folders installed to and installed from, the start menu's entries and the registration.
// Each test removes them first, so that it starts as on a machine where the program was never
// installed.
inline void RemoveEarlierInstallations() {
    std::error_code ignored;
    for (const std::string& folder :
         {Home() + "/Downloads", Home() + "/keys", Home() + "/Documents", Home() + "/old",
          Home() + "/.local/opt", StartMenuProgramsDir().str() + "Quillmate"})
        std::filesystem::remove_all(folder, ignored);
    std::filesystem::remove(StartMenuStartupDir().str() + "Quillmate.desktop", ignored);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, UninstallKey("Quillmate").c_str());
}

} // namespace installtest
