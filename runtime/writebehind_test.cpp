// Tests of the saves' thread: saves of one target waiting for their turn leave only the newest,
// which stands for the others; saves of other targets are all written; a failure is told with
// its code; what waits for the saves is told after them; and the loop takes up a save's end.
#include "runtime/writebehind.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/vcl/application.h"
#include "runtime/scheduler.h"

namespace {

namespace fs = std::filesystem;

class Text : public WriteBehindContent {
  public:
    explicit Text(std::string text) : text_(std::move(text)) {}
    bool WriteTo(int fd) override { return rtl_write_all(fd, text_.data(), text_.size()); }

  private:
    std::string text_;
};

std::vector<std::string> told;
void Done(void*, const std::string& target, int err) {
    told.push_back(fs::path(target).filename().string() + " " + std::to_string(err));
}
void Then(void*) {
    told.push_back("then");
}

class WriteBehindTest : public ::testing::Test {
  protected:
    void SetUp() override {
        told.clear();
        dir_ = fs::path(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") / "writebehind";
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        WriteBehindFinish();
        fs::remove_all(dir_);
    }

    // Makes the temporary file of the target with room for the text and hands the save on.
    uint64_t Save(const char* name, const std::string& text) {
        std::unique_ptr<RtlAtomicFile> file;
        const std::string target = (dir_ / name).string();
        EXPECT_EQ(0, rtl_atomic_begin(
                         target.c_str(),
                         [&](int fd) { return (errno = rtl_reserve_space(fd, text.size())) == 0; },
                         true, RTL_PLAIN_MODE, file));
        return WriteBehind(std::move(file), std::make_unique<Text>(text),
                           WriteBehindDone(&Done, nullptr));
    }
    std::string Read(const char* name) const {
        std::ifstream in(dir_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
};

TEST_F(WriteBehindTest, TheNewestSaveOfATargetStandsForTheOlderOnesWaiting) {
    const uint64_t first = Save("a.txt", "first");
    const uint64_t second = Save("a.txt", "second");
    const uint64_t other = Save("b.txt", "other");
    const uint64_t third = Save("a.txt", "third");
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(third, other + 1);
    WriteBehindThen(Closure<void()>(&Then, nullptr));
    for (uint64_t n : {first, second, other, third})
        EXPECT_TRUE(WriteBehindUnderWay(n)) << n;
    WriteBehindFinish();
    // The first was under way; the third stood for the second; the other target's was written.
    EXPECT_EQ(told, (std::vector<std::string>{"a.txt 0", "a.txt 0", "b.txt 0", "then"}));
    EXPECT_EQ(Read("a.txt"), "third");
    EXPECT_EQ(Read("b.txt"), "other");
    EXPECT_EQ(Files(), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_FALSE(WriteBehindUnderWay(third));
    EXPECT_FALSE(WriteBehindUnderWay(0));
    // Nothing under way: told at once.
    WriteBehindThen(Closure<void()>(&Then, nullptr));
    EXPECT_EQ(told.back(), "then");
    EXPECT_EQ(told.size(), 5u);
}

TEST_F(WriteBehindTest, AFailureIsToldWithItsCodeAndTheTargetKeepsItsContent) {
    std::ofstream(dir_ / "a.txt") << "old";
    Save("a.txt", "new");
    // The save's thread starts at this thread's next wait: the target's place is taken first.
    fs::remove(dir_ / "a.txt");
    fs::create_directories(dir_ / "a.txt" / "inside");
    WriteBehindFinish();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0], "a.txt 0");
    EXPECT_TRUE(fs::is_directory(dir_ / "a.txt" / "inside"));
    EXPECT_EQ(Files(), std::vector<std::string>{"a.txt"});
}

TEST_F(WriteBehindTest, TheLoopTakesUpTheEndOfASave) {
    Application->Initialize();
    // The call-soon queue's timer, as the program's start makes it.
    CallSoonInit();
    const uint64_t n = Save("a.txt", "text");
    WriteBehindThen(Closure<void()>(&Then, nullptr));
    // Bounded only so that a fault ends the test rather than hanging it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    Application->LoopUntil([&] {
        return (!told.empty() && told.back() == "then") || std::chrono::steady_clock::now() > end;
    });
    EXPECT_FALSE(WriteBehindUnderWay(n));
    EXPECT_EQ(told, (std::vector<std::string>{"a.txt 0", "then"}));
    EXPECT_EQ(Read("a.txt"), "text");
}

} // namespace
