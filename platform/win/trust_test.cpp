// The signature check against signatures made by the openssl tool with key pairs made here:
// Ed25519 signs the bytes, RSA their SHA-256 digest; a changed byte, another key, a damaged
// or missing signature and an unusable key are refused.
#include "platform/win/trust.h"

#include "platform/win/files.h"
#include "platform/win/process.h"
#include "platform/win/sync.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string folder() {
    return std::string(std::getenv("HOME")) + "/";
}

int RunTool(std::string command) {
    STARTUPINFOA startup;
    GetStartupInfoA(&startup);
    PROCESS_INFORMATION info{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info))
        return -1;
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 60'000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
    return static_cast<int>(code);
}

void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Read(const std::string& path) {
    std::ostringstream text;
    text << std::ifstream(path, std::ios::binary).rdbuf();
    return text.str();
}

// The signing command with its words KEY, IN and OUT given as the quoted paths. The template
// is read word by word, so a path that holds such a word (a temporary folder's random name
// may) is never taken for one.
std::string SignCommand(const std::string& sign, const std::string& key, const std::string& in,
                        const std::string& out) {
    std::istringstream words(sign);
    std::string command;
    for (std::string word; words >> word;) {
        if (word == "KEY")
            word = "\"" + key + "\"";
        else if (word == "IN")
            word = "\"" + in + "\"";
        else if (word == "OUT")
            word = "\"" + out + "\"";
        command += (command.empty() ? "" : " ") + word;
    }
    return command;
}

struct Key {
    std::string name;
    std::string make; // the genpkey arguments
    std::string sign; // the signing command, with KEY, IN and OUT
};

class Signatures : public ::testing::TestWithParam<Key> {
  protected:
    void SetUp() override {
        const Key& key = GetParam();
        base = folder() + key.name;
        for (const char* which : {"", ".other"}) {
            ASSERT_EQ(RunTool("openssl genpkey " + key.make + " -out \"" + base + which + ".key\""),
                      0);
            ASSERT_EQ(RunTool("openssl pkey -in \"" + base + which + ".key\" -pubout -out \"" +
                              base + which + ".pub\""),
                      0);
        }
        file = base + ".installer";
        Write(file, std::string("installer\0bytes\r\n", 17) + std::string(70'000, 'x'));
        ASSERT_EQ(RunTool(SignCommand(key.sign, base + ".key", file, file + ".sig")), 0);
    }
    std::string base;
    std::string file;
};

TEST_P(Signatures, OnlyTheSignedBytesUnderTheRightKeyVerify) {
    const std::string key = Read(base + ".pub");
    const std::string other = Read(base + ".other.pub");
    const std::string sig = file + ".sig";
    std::string why;
    EXPECT_TRUE(VerifyFileSignature(file.c_str(), sig.c_str(), key, &why)) << why;
    EXPECT_FALSE(VerifyFileSignature(file.c_str(), sig.c_str(), other, &why));
    EXPECT_EQ(why, "the signature does not verify");

    const std::string changed = file + ".changed";
    std::string bytes = Read(file);
    bytes[bytes.size() / 2] ^= 1;
    Write(changed, bytes);
    EXPECT_FALSE(VerifyFileSignature(changed.c_str(), sig.c_str(), key));
    const std::string longer = file + ".longer";
    Write(longer, Read(file) + "x");
    EXPECT_FALSE(VerifyFileSignature(longer.c_str(), sig.c_str(), key));

    const std::string damaged = sig + ".damaged";
    std::string signature = Read(sig);
    signature[0] ^= 0x40;
    Write(damaged, signature);
    EXPECT_FALSE(VerifyFileSignature(file.c_str(), damaged.c_str(), key));
    const std::string empty = sig + ".empty";
    Write(empty, "");
    EXPECT_FALSE(VerifyFileSignature(file.c_str(), empty.c_str(), key));
    EXPECT_FALSE(VerifyFileSignature(file.c_str(), (sig + ".missing").c_str(), key, &why));
    EXPECT_NE(why.find("cannot read the signature"), std::string::npos) << why;

    EXPECT_FALSE(VerifyFileSignature(file.c_str(), sig.c_str(), "", &why));
    EXPECT_EQ(why, "no public key is built in");
    EXPECT_FALSE(VerifyFileSignature(file.c_str(), sig.c_str(), "not a key", &why));
    EXPECT_EQ(why, "the public key cannot be read");
}

// A signature over a prefix and the file's bytes vouches for both: it verifies with that
// prefix only, not with another one (an older version's statement) and not without one.
TEST_P(Signatures, ASignedPrefixMustBeTheOneGiven) {
    const std::string prefix = "Quillmate upgrade 1.5b\n";
    const std::string statement = file + ".statement";
    Write(statement, prefix + Read(file));
    ASSERT_EQ(
        RunTool(SignCommand(GetParam().sign, base + ".key", statement, file + ".prefixed.sig")), 0);
    const std::string key = Read(base + ".pub");
    const std::string sig = file + ".prefixed.sig";
    std::string why;
    EXPECT_TRUE(VerifyFileSignature(file.c_str(), sig.c_str(), key, &why, prefix)) << why;
    for (const std::string& other :
         {std::string("Quillmate upgrade 1.4a\n"), std::string(),
          std::string("Quillmate upgrade 1.5b"), std::string("Quillmate upgrade 1.5b\nx")}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(VerifyFileSignature(file.c_str(), sig.c_str(), key, &why, other));
        EXPECT_EQ(why, "the signature does not verify");
    }
    EXPECT_FALSE(VerifyFileSignature(file.c_str(), (file + ".sig").c_str(), key, &why, prefix))
        << "a signature of the bytes alone says nothing of the version";
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Signatures,
    ::testing::Values(Key{"ed25519", "-algorithm ed25519",
                          "openssl pkeyutl -sign -rawin -inkey KEY -in IN -out OUT"},
                      Key{"rsa", "-algorithm rsa -pkeyopt rsa_keygen_bits:2048",
                          "openssl dgst -sha256 -sign KEY -out OUT IN"}),
    [](const ::testing::TestParamInfo<Key>& info) { return info.param.name; });

} // namespace
