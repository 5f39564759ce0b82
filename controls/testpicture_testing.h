// For tests: a picture that lives as long as the test's variable. Pictures are counted and
// deleted by their last release, so a test cannot keep one on the stack; this holds the
// test's reference and lets it go at the end of the scope (windows that still show the
// picture keep their own references).
#pragma once

#include "controls/dpicture.h"

class TestPicture {
  public:
    TestPicture() : picture_(new DPicture) {}
    TestPicture(const TestPicture&) = delete;
    TestPicture& operator=(const TestPicture&) = delete;
    ~TestPicture() { DPicture::Release(picture_); }
    DPicture* operator->() const { return picture_; }
    operator DPicture*() const { return picture_; }
    operator DPicture&() const { return *picture_; }

  private:
    DPicture* picture_;
};
