// A stand-in for the desktop's opener, for tests of what links reach it: a script named
// xdg-open first on PATH (a real process) that records how many arguments it got and each of
// them, one line per call.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace qm::controls::test {

class Opener : public testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::path(std::getenv("TMPDIR")) / "linkopen";
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ / "bin");
        // A log of its own for each test: an opener that a previous test started and did not
        // wait for writes to the log its environment named, never into this test's.
        static int serial = 0;
        log_ = dir_ / ("opened-" + std::to_string(++serial) + ".txt");
        const std::filesystem::path script = dir_ / "bin" / "xdg-open";
        std::ofstream(script) << "#!/bin/sh\n"
                                 "{ printf '%s' \"$#\"; for a in \"$@\"; do printf ' [%s]' \"$a\"; "
                                 "done; printf '\\n'; } >> \"$QM_OPENER_LOG\"\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        old_path_ = std::getenv("PATH");
        setenv("PATH", ((dir_ / "bin").string() + ":" + old_path_).c_str(), 1);
        setenv("QM_OPENER_LOG", log_.c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", old_path_.c_str(), 1);
        unsetenv("QM_OPENER_LOG");
    }
    // The recorded calls, once there are count of them (or after ten seconds). The script
    // writes a call's line in several writes, so only lines already ended count: a reader
    // that came between two of them would otherwise take "1" for the whole call.
    std::vector<std::string> Opened(size_t count) {
        std::vector<std::string> lines;
        for (int i = 0; i < 200; ++i) {
            lines.clear();
            std::ifstream in(log_, std::ios::binary);
            const std::string text{std::istreambuf_iterator<char>(in), {}};
            for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
                 start = end + 1)
                lines.push_back(text.substr(start, end - start));
            if (lines.size() >= count) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return lines;
    }
    std::filesystem::path dir_, log_;
    std::string old_path_;
};

} // namespace qm::controls::test
