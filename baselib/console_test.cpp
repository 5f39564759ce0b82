// Tests of the console, process and system functions: the console reader with real input and
// output files in a child process, the system texts and version, and the scrambler.
#include "baselib/console.h"

#include "platform/win/system.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string ReadAll(const std::string& path) {
    // Binary mode keeps the echoed control bytes and line ends as written. A file that cannot be
    // opened reads as the empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct ReadResult {
    std::string line;
    std::string echo;
};

// Runs console_read_line in a child process with keys from a file; the child writes the
// line it read into a file of its own, and its echo goes to another.
ReadResult ReadLine(const std::string& keys, int count, int hide) {
    // Gives every call its own file names, so that one case cannot read what an earlier one left
    // behind.
    static int serial = 0;
    std::string base = std::string(getenv("TMPDIR")) + "/console" + std::to_string(++serial);
    std::ofstream(base + ".in", std::ios::binary) << keys;
    // Runs only inside EXPECT_EXIT's child process, so redirecting the standard streams leaves the
    // test's own untouched. Exit codes 5 and 6 tell which redirection failed.
    auto child = [&] {
        if (!std::freopen((base + ".in").c_str(), "rb", stdin)) std::exit(5);
        if (!std::freopen((base + ".echo").c_str(), "wb", stdout)) std::exit(6);
        char buffer[64];
        // With the buffer prefilled, a missing terminator would show up as trailing 'Z's in the
        // line file.
        std::memset(buffer, 'Z', sizeof buffer);
        console_read_line(buffer, count, hide);
        // The temporary stream closes its file at the end of this statement; the exit that follows
        // flushes the echo still held for stdout.
        std::ofstream(base + ".line", std::ios::binary) << buffer;
        std::exit(0);
    };
    // Waits for the child to end, so both files are complete when they are read below.
    EXPECT_EXIT(child(), testing::ExitedWithCode(0), "");
    return {ReadAll(base + ".line"), ReadAll(base + ".echo")};
}

TEST(Console, ReadLineEchoesAndHides) {
    // In turn: a hidden line with one key taken back, more DELs than stored keys (the third echoes
    // nothing), a line cut off at count without a line feed, ignored keys including a 224 pair,
    // and input that ends without Return. The second literal is split because "\x7f" followed
    // directly by 'c' would be read as one longer escape.
    struct Case {
        std::string keys;
        int count;
        int hide;
        std::string line;
        std::string echo;
    } cases[] = {
        {"secret\b!\r", 8, 1, "secre!", "******\b \b*\n"},
        {"ab\x7f\x7f\x7f"
         "c\n",
         8, 0, "c", "ab\b \b\b \bc\n"},
        {"abcdef", 3, 0, "abc", "abc"},
        {"\xe0Hxy\x01\x1b\n", 8, 0, "xy", "xy\n"},
        {"no end", 20, 0, "no end", "no end"},
        {"", 8, 0, "", ""},
    };
    for (const Case& c : cases) {
        ReadResult r = ReadLine(c.keys, c.count, c.hide);
        EXPECT_EQ(c.line, r.line) << c.keys;
        EXPECT_EQ(c.echo, r.echo) << c.keys;
    }
}

TEST(Console, SystemTextsAndValues) {
    char text[200];
    system_error_text(2, text, sizeof text);
    ASSERT_GT(std::strlen(text), 0u);
    EXPECT_EQ(nullptr, std::strpbrk(text, "\r\n"));
    char raw[200];
    // Fetches the same message untrimmed, to show that exactly the closing CR and LF were removed.
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 2, 0, raw, sizeof raw, nullptr);
    EXPECT_EQ(std::string(raw), std::string(text) + "\r\n");
    EXPECT_EQ(nullptr, system_error_text(2, nullptr, 10));

    // Stops the test here if HOME is unset, as the next line compares against its value.
    ASSERT_NE(nullptr, getenv("HOME"));
    EXPECT_STREQ(getenv("HOME"), env_or_empty("HOME"));
    EXPECT_STREQ("", env_or_empty("QM_CONSOLE_PROBE_UNSET"));
    EXPECT_STREQ("", or_empty(nullptr));
    EXPECT_STREQ("t", or_empty("t"));
    int seven = 7;
    EXPECT_EQ(7, int_or_zero(&seven));
    EXPECT_EQ(0, int_or_zero(nullptr));
}

TEST(Console, VersionAndFolder) {
    EXPECT_EQ(1, is_windows_nt());
    EXPECT_EQ(1, is_windows_nt4_or_later());
    // The two records separate the conditions: NT with major version 3 fails only the second
    // function, and version 4 of the other family fails the first.
    OSVERSIONINFOA old{};
    old.dwMajorVersion = 3;
    old.dwPlatformId = VER_PLATFORM_WIN32_NT;
    qm::win::SetReportedVersion(&old);
    EXPECT_EQ(1, is_windows_nt());
    EXPECT_EQ(0, is_windows_nt4_or_later());
    old.dwMajorVersion = 4;
    old.dwPlatformId = VER_PLATFORM_WIN32_WINDOWS;
    qm::win::SetReportedVersion(&old);
    EXPECT_EQ(0, is_windows_nt());
    qm::win::SetReportedVersion(nullptr);

    char system[300];
    ASSERT_GT(GetSystemDirectoryA(system, sizeof system), 0u);
    std::string expected(system);
    // Works out the expected folder independently; a system folder directly under the root leaves
    // nothing before the separator, hence the "/" below.
    expected = expected.substr(0, expected.rfind('/'));
    if (expected.empty()) expected = "/";
    char folder[300];
    EXPECT_EQ(static_cast<int>(expected.size()), windows_folder(folder, sizeof folder));
    EXPECT_EQ(expected, folder);
    EXPECT_EQ(expected, windows_folder_static());
}

TEST(Console, ScrambleRoundTripAndDigest) {
    unsigned char bytes[] = "attack at dawn";
    unsigned char copy[sizeof bytes];
    std::memcpy(copy, bytes, sizeof bytes);
    // sizeof includes the terminator, so 15 bytes are scrambled and restored.
    EXPECT_EQ(1, scramble_add(copy, sizeof copy, "key"));
    EXPECT_NE(0, std::memcmp(copy, bytes, sizeof bytes));
    EXPECT_EQ(1, scramble_sub(copy, sizeof copy, "key"));
    EXPECT_EQ(0, std::memcmp(copy, bytes, sizeof bytes));

    // Copied into a string because the later calls overwrite the library's buffer. The length is 2
    // salt characters plus 8 for the text.
    std::string one = text_digest_salted("password", "ab");
    EXPECT_EQ(10u, one.size());
    EXPECT_EQ("ab", one.substr(0, 2));
    for (char c : one.substr(2)) {
        EXPECT_GE(c, 'A');
        EXPECT_LE(c, 'h');
    }
    EXPECT_EQ(one, text_digest_salted("password", "ab"));
    // Skips the visible salt, so the difference must come from the characters derived from the
    // text.
    EXPECT_NE(one.substr(2), std::string(text_digest_salted("password", "cd")).substr(2));
    EXPECT_NE(one, text_digest_salted("passwore", "ab"));
    // Only 997 of the 5000 characters are used: 2 + 997 = 999.
    EXPECT_EQ(999u, std::strlen(text_digest_salted(std::string(5000, 'x').c_str(), "ab")));
}

TEST(Console, RunProgramOfAMissingFileFails) {
    std::string missing = std::string(getenv("TMPDIR")) + "/missing.qmunknown";
    EXPECT_EQ(0, run_program(missing.c_str()));
}

} // namespace
