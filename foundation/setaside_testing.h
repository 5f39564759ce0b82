// For tests that need a file of the program folder missing or of their own making, where the
// build puts the program's own (its pictures beside every test program): the files are moved
// aside while the test needs them gone and put back when it is done, so no test overwrites or
// deletes what the build made. Tests of one program run side by side in processes of their
// own: a named mutex lets one set files aside at a time (the others wait for it).
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "foundation/paths.h"
#include "platform/win/errors.h"
#include "platform/win/files.h"
#include "platform/win/mutex.h"
#include "platform/win/process.h"

namespace foundation_test {

class ProgramFilesSetAside {
  public:
    // Moves the files of these names beside the program to "<name>.aside"; a file that is not
    // there is missing already. With no names it only waits for and holds the turn: a test
    // that reads the program's own files so sees them all in their place.
    explicit ProgramFilesSetAside(const std::vector<std::string>& names) {
        for (;;) {
            lock_ = CreateMutexA(nullptr, TRUE, "Quillmate test program files set aside");
            if (lock_ && GetLastError() != ERROR_ALREADY_EXISTS) break;
            if (lock_) CloseHandle(lock_);
            lock_ = nullptr;
            Sleep(10);
        }
        for (const std::string& name : names) {
            files_.push_back(PathFile(name.c_str()).c_str());
            std::error_code absent;
            std::filesystem::rename(files_.back(), files_.back() + ".aside", absent);
        }
    }
    ~ProgramFilesSetAside() { PutBack(); }
    ProgramFilesSetAside(const ProgramFilesSetAside&) = delete;
    ProgramFilesSetAside& operator=(const ProgramFilesSetAside&) = delete;
    // Puts the files back in their place (over whatever the test left there) and lets the
    // next test set files aside.
    void PutBack() {
        for (const std::string& file : files_) {
            std::error_code absent;
            if (std::filesystem::exists(file + ".aside"))
                std::filesystem::rename(file + ".aside", file, absent);
        }
        files_.clear();
        if (lock_) CloseHandle(lock_);
        lock_ = nullptr;
    }

  private:
    std::vector<std::string> files_;
    HANDLE lock_ = nullptr;
};

} // namespace foundation_test
