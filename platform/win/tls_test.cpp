// Tests of the TLS library's version text against what the installed library's own command
// reports.
#include "platform/win/tls.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

TEST(TlsLibraryVersion, IsTheTextTheLoadedLibraryGives) {
    // "openssl version" prints the library it runs on after "(Library: ", and the same
    // shared library is what this process loaded.
    FILE* pipe = popen("openssl version", "r");
    ASSERT_NE(pipe, nullptr);
    char line[512] = {};
    ASSERT_NE(std::fgets(line, sizeof line, pipe), nullptr);
    pclose(pipe);
    std::string reported = line;
    const size_t library = reported.find("(Library: ");
    if (library != std::string::npos) {
        reported = reported.substr(library + 10);
        reported = reported.substr(0, reported.find(')'));
    } else {
        reported = reported.substr(0, reported.find('\n'));
    }
    const std::string text = TlsLibraryVersionText();
    EXPECT_EQ(text, reported);
    EXPECT_EQ(text.rfind("OpenSSL ", 0), 0u) << text;
}
