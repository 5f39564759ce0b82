// Test support for the preferences window's test programs.
//
// The program's first window fixes the fonts that every later window copies (the appearance
// keeps that window's font object) and lives for the whole run. A test program that makes
// and destroys preferences windows keeps one such window the same way, made before any test
// runs, so that no test's window becomes the font owner and is then destroyed.
#pragma once

#include "appearance/fixform.h"
#include "controls/iform.h"

#include <gtest/gtest.h>

namespace prefs_window_testing {

class FirstWindowOfTheRun : public testing::Environment {
  public:
    void SetUp() override {
        if (first_) return;
        first_ = new TIForm(nullptr);
        GuiAppearanceFixForm(first_);
    }

  private:
    TIForm* first_ = nullptr;
};

// Registers the environment once per test program (any file may include this header).
inline const bool kFirstWindowRegistered =
    (testing::AddGlobalTestEnvironment(new FirstWindowOfTheRun), true);

} // namespace prefs_window_testing
