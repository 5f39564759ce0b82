/*
 * Checks the crash request in English, then with a translation that fits its one argument and one
 * that doesn't.
 */
#include "shell/guicustom.h"

#include <gtest/gtest.h>

#include "lang/lang.h"

#include <cstring>
#include <regex>
#include <string>

TEST(ProductHooks, CrashRequestNamesTheLogAndTheAddress) {
    std::string text = GuiCustomCrashText("/opt/q/Crash.log").c_str();
    std::smatch match;
    ASSERT_TRUE(std::regex_search(
        text, match,
        std::regex(R"(^Please email the file /opt/q/Crash\.log to (\S+@\S+) so that)")));
    EXPECT_NE(text.find("send us the log file.\n\nIf the log file contains"), std::string::npos);
    // 18 is the length of the expected ending, line feed included.
    EXPECT_EQ(text.substr(text.size() - 18), "within a few days\n");

    // The whole English format is the key; a translation is used only when it takes the path.
    const size_t head = std::strlen("Please email the file /opt/q/Crash.log to ");
    // Rebuilds the key from the English text: the path becomes %s again, and the rest, address
    // included, runs up to the blank line.
    std::string key = "Please email the file %s to " + text.substr(head, text.find("\n\n") - head);
    lang_htable_add(key.c_str(), "Bitte senden Sie %s.");
    EXPECT_EQ(
        std::string(GuiCustomCrashText("/c.log").c_str()).rfind("Bitte senden Sie /c.log.\n\n", 0),
        0u);
    lang_free_current();
    // Two placeholders for one argument, so the translation is passed over and the English text is
    // used.
    lang_htable_add(key.c_str(), "Bitte senden Sie %s an %s.");
    EXPECT_EQ(
        std::string(GuiCustomCrashText("/c.log").c_str()).rfind("Please email the file /c.log", 0),
        0u);
    lang_free_current();
}
