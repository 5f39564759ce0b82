// The program name and build texts: the built-in name, the build date's time value and the
// crash-report request with its translation.
#include "runtime/version.h"

#include "platform/rtl/times.h"
#include "platform/vcl/application.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>

namespace {

int Midnight(int year, int month, int day) {
    rtl_tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month;
    fields.tm_mday = day;
    return int(rtl_mktime(&fields));
}

TEST(Version, NamesAndBuildTexts) {
    EXPECT_STREQ(DefaultProgramName(), "Quillmate");
    EXPECT_STREQ(ProgramName(), "Quillmate"); // no "program.name" beside the test program
    EXPECT_STREQ(AProgramName().c_str(), "Quillmate");
    EXPECT_TRUE(std::regex_match(ProgramVersion(), std::regex(R"(\d+\.\d+\.\d+)")));
    EXPECT_TRUE(
        std::regex_match(ProgramBuildDate(), std::regex(R"([A-Z][a-z]{2} [ 123]\d \d{4})")));
    EXPECT_TRUE(std::regex_match(ProgramBuildTime(), std::regex(R"(\d\d:\d\d:\d\d)")));
    EXPECT_GT(ProgramBuildTM(), Midnight(2020, 0, 1));
}

TEST(Version, BuildDatesAsTimeValues) {
    struct Case {
        const char* date;
        int time;
    } cases[] = {
        {"Dec  6 2004", Midnight(2004, 11, 6)},
        {"Feb 29 2008", Midnight(2008, 1, 29)},
        {"jan 15 2010", Midnight(2010, 0, 15)},
        {"Foo 15 2010", Midnight(2010, 0, 15)}, // an unknown month reads as January
        {"Dec  6 1999", 0},
        {"Dec6 2004", 0},
        {"Dec 6", 0},
        {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuildDateToTime(c.date), c.time) << c.date;
}

TEST(Version, ApplicationTitle) {
    SetApplicationTitle("Team Calendar");
    ASSERT_NE(Application, nullptr);
    EXPECT_STREQ(Application->Title().c_str(), "Team Calendar");
}

} // namespace
