// Tests of the content types of attachments.
#include "foundation/contenttype.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct TypeCase {
    const char* name;
    const char* type;
};

// The whole name is searched for its last '.', folders included: "folder.txt/README" yields
// ".txt/readme", which contains ".txt" and gives text/plain, while "run.log.1" yields ".1", which
// no row matches.
TEST(ContentTypeTest, ChoosesByExtension) {
    const TypeCase cases[] = {
        {"Photo.JPG", "image/JPEG"},
        {"a.jpeg", "image/JPEG"},
        {"page.HTML", "text/html"},
        {"page.htm", "text/html"},
        {"notes.txt", "text/plain"},
        {"script.json", "application/octet-stream"},
        {"report.docx", "application/octet-stream"},
        {"setup.config", "text/plain"},
        {"main.cc", "application/octet-stream"},
        {"header.hpp", "application/octet-stream"},
        {"main.cpp", "text/plain"},
        {"x.h", "text/plain"},
        {"x.C", "text/plain"},
        {"README", "application/octet-stream"},
        {"picture.bmp", "image/x-xbitmap"},
        {"anim.gif", "image/gif"},
        {"a.zip", "application/x-zip-compressed"},
        {"clip.mpeg", "video/mpeg"},
        {"sound.wav", "audio/x-wav"},
        {"old.pas", "text/plain"},
        {"run.log.1", "application/octet-stream"},
        {"run.log1", "text/plain"},
        {"folder.d/README", "application/octet-stream"},
        {"folder.txt/README", "text/plain"},
        {"trailing.", "application/octet-stream"},
        {"", "application/octet-stream"},
    };
    // The name is printed on a mismatch because every row fails at this same line.
    for (const TypeCase& c : cases)
        EXPECT_EQ(LibContentType(c.name), c.type) << c.name;
}

// With size 5 at most four characters are written, "imag" of "image/gif", and the terminator lands
// in small[4]. The '#' in small[5] must survive both for a table row and for the default, which
// are written by separate calls.
TEST(ContentTypeTest, StaysWithinTheCallersBuffer) {
    char small[8];
    std::memset(small, '#', sizeof small);
    EXPECT_STREQ(lib_content_type("a.gif", small, 5), "imag");
    EXPECT_EQ(small[5], '#');
    EXPECT_STREQ(lib_content_type("noext", small, 5), "appl");
    EXPECT_EQ(small[5], '#');
}

} // namespace
