// QM_TEST_BIN_DIR for the tests: the program folder of the build a test runs in, where its
// helper programs (the *_testprog programs, the program itself, the test server) lie beside
// the test program. It is the running test program's own folder, found when first asked,
// rather than a path compiled in: a test's object is then the same in every build of one
// source tree, and the optimised build reuses the Debug build's compiled tests
// (scripts/test.sh) instead of compiling every test file a second time.
// Programs that are not test programs (benchmarks, helper programs) are given the folder as a
// compile definition, which this header leaves as it is.
#pragma once

#ifndef QM_TEST_BIN_DIR

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

inline const char* qm_test_bin_dir() {
    static const std::string folder = [] {
        std::error_code error;
        const std::filesystem::path program =
            std::filesystem::read_symlink("/proc/self/exe", error);
        if (error) {
            std::fprintf(stderr, "the test program cannot read its own path: %s\n",
                         error.message().c_str());
            std::abort();
        }
        return program.parent_path().string();
    }();
    return folder.c_str();
}

#define QM_TEST_BIN_DIR qm_test_bin_dir()

#endif
