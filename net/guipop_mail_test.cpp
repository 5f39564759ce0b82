// Tests of the POP3 mail check and its UIDL store against a real dovecot, and of the store's
// table and file on their own.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/timebind.h"
#include "net/guipop.h"
#include "net/tcplib_testing.h"
#include "net/tcptest_testing.h"
#include "net/uidltable.h"
#include "platform/vcl/sysutils.h"
#include "tests/quillpost/dovecot.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

struct Checker : TObject {
    explicit Checker(GuiPop* p) : pop(p) {
        pop->OnCompletion = PopCompletion(this, &Checker::Completed);
        pop->OnClosed = PopClosed(this, &Checker::Closed);
    }
    void Completed(int, int code, AnsiString text) {
        codes.push_back(code);
        texts.push_back(text.c_str());
    }
    void Closed(int) { ++closed; }
    bool Take(TObject*, AnsiString message) {
        messages.push_back(message.c_str());
        if (on_take) on_take(messages.back());
        return static_cast<int>(messages.size()) != refuse_at;
    }
    PopMessageCallback Callback() { return PopMessageCallback(this, &Checker::Take); }
    // One whole check: the completion and the close.
    bool Run(const fs::path& store) {
        const int closes = closed;
        const std::size_t reports = codes.size();
        pop->CheckMail(AnsiString(store.string()), Callback(), this);
        return PumpUntil([&] { return closed > closes && codes.size() > reports; }, 20s);
    }
    GuiPop* pop;
    std::vector<int> codes;
    std::vector<std::string> texts;
    std::vector<std::string> messages;
    int refuse_at = 0; // the callback refuses this message (1-based); 0: none
    std::function<void(const std::string& message)> on_take;
    int closed = 0;
};

// The store file as (id, time) pairs; every line must end with CR LF.
std::vector<std::pair<std::string, long>> StoreLines(const fs::path& path) {
    std::vector<std::pair<std::string, long>> lines;
    const std::string text = ReadFile(path);
    std::size_t from = 0;
    for (std::size_t end; (end = text.find("\r\n", from)) != std::string::npos; from = end + 2) {
        const std::string line = text.substr(from, end - from);
        const std::size_t blank = line.find(' ');
        lines.push_back({line.substr(0, blank), std::stol(line.substr(blank + 1))});
    }
    EXPECT_EQ(from, text.size()) << "a line without CR LF: " << text;
    return lines;
}

const char* const kMessages[] = {
    "From: a@example.org\r\nSubject: one\r\n\r\nfirst\r\n.\r\n.dot line\r\n..two\r\n",
    "From: b@example.org\r\nSubject: two\r\n\r\nsecond\r\n",
    "From: c@example.org\r\nSubject: three\r\n\r\nthird\r\n",
};

class MailCheck : public ::testing::Test {
  protected:
    bool Start(int count) {
        if (!quillpost::Dovecot::Installed()) {
            ADD_FAILURE() << "dovecot-pop3d is not installed (scripts/setup.sh installs it)";
            return false;
        }
        dir_ = fs::temp_directory_path() /
               ("qmmail." +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        store_ = dir_ / "inbox.uidl";
        quillpost::DovecotConfig config;
        config.users.push_back({"carol", "s3cret", {}});
        for (int i = 0; i < count; ++i)
            config.users[0].messages.push_back(kMessages[i]);
        dovecot_ = std::make_unique<quillpost::Dovecot>(config);
        std::string error;
        if (!dovecot_->Start(&error)) {
            ADD_FAILURE() << error;
            return false;
        }
        tcp_ssl_set_trusted_file_for_tests(dovecot_->certificate_file().c_str());
        tcp_ssl_restart_for_tests();
        return true;
    }
    void TearDown() override {
        tcp_ssl_set_trusted_file_for_tests(nullptr);
        tcp_ssl_restart_for_tests();
        dovecot_.reset();
        fs::remove_all(dir_);
    }
    std::unique_ptr<GuiPop> MakePop() {
        auto pop = std::make_unique<GuiPop>(
            AnsiString("127.0.0.1:" + std::to_string(dovecot_->port())), 0, 0, 0);
        pop->SetAuthentication("carol", "s3cret");
        return pop;
    }
    // The mailbox's message count, asked on a connection of its own.
    int Stat() {
        auto pop = MakePop();
        Checker owner(pop.get());
        pop->DoCommand("stat", false, false);
        if (!PumpUntil([&] { return !owner.codes.empty(); })) return -1;
        return std::atoi(owner.texts[0].c_str() + 4);
    }

    fs::path dir_;
    fs::path store_;
    std::unique_ptr<quillpost::Dovecot> dovecot_;
};

TEST_F(MailCheck, AMessageIsFetchedStoredAndDeletedByALaterCheck) {
    if (!Start(2)) return;
    auto pop = MakePop();
    Checker owner(pop.get());
    const int before = timelib_time(nullptr);
    ASSERT_TRUE(owner.Run(store_));
    EXPECT_EQ(owner.codes.back(), 0) << owner.texts.back();
    EXPECT_EQ(owner.texts.back().rfind("+OK", 0), 0u);
    ASSERT_EQ(owner.messages.size(), 2u);
    EXPECT_EQ(owner.messages[0], kMessages[0]); // dot-stuffing undone, CR LF line ends
    EXPECT_EQ(owner.messages[1], kMessages[1]);
    auto lines = StoreLines(store_);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].first, lines[1].first);
    for (const auto& line : lines) {
        EXPECT_GE(line.second, before);
        EXPECT_LE(line.second, timelib_time(nullptr));
    }
    EXPECT_EQ(Stat(), 2); // first seen just now: not deleted yet

    // A second check at once fetches nothing and deletes nothing.
    ASSERT_TRUE(owner.Run(store_));
    EXPECT_EQ(owner.codes.back(), 0) << owner.texts.back();
    EXPECT_EQ(owner.messages.size(), 2u);
    EXPECT_EQ(StoreLines(store_), lines);
    EXPECT_EQ(Stat(), 2);

    // Once the first sighting is more than a minute old, the next check deletes both and the
    // store is rewritten empty after "QUIT".
    WriteFile(store_, lines[0].first + " 1000\r\n" + lines[1].first + " " +
                          std::to_string(timelib_time(nullptr) - 61) + "\r\n");
    ASSERT_TRUE(owner.Run(store_));
    EXPECT_EQ(owner.codes.back(), 0) << owner.texts.back();
    EXPECT_EQ(owner.messages.size(), 2u);
    EXPECT_EQ(ReadFile(store_), "");
    EXPECT_EQ(Stat(), 0);

    // An empty mailbox: nothing fetched, the store is not written.
    fs::remove(store_);
    ASSERT_TRUE(owner.Run(store_));
    EXPECT_EQ(owner.codes.back(), 0) << owner.texts.back();
    EXPECT_FALSE(fs::exists(store_));
    EXPECT_EQ(owner.codes.size(), 4u); // one report per check, none for the closes
}

TEST_F(MailCheck, ARefusedMessageEndsTheCheckAndOnlyTheTakenOnesAreStored) {
    if (!Start(3)) return;
    auto pop = MakePop();
    Checker owner(pop.get());
    owner.refuse_at = 2;
    ASSERT_TRUE(owner.Run(store_));
    EXPECT_EQ(owner.codes.back(), 4);
    EXPECT_EQ(owner.codes.size(), 1u);
    ASSERT_EQ(owner.messages.size(), 2u);
    ASSERT_EQ(StoreLines(store_).size(), 1u);
    EXPECT_EQ(Stat(), 3);
    // The next check fetches the other two.
    owner.refuse_at = 0;
    ASSERT_TRUE(owner.Run(store_));
    EXPECT_EQ(owner.codes.back(), 0) << owner.texts.back();
    ASSERT_EQ(owner.messages.size(), 4u);
    EXPECT_EQ(owner.messages[2], kMessages[1]);
    EXPECT_EQ(owner.messages[3], kMessages[2]);
    EXPECT_EQ(StoreLines(store_).size(), 3u);
}

TEST_F(MailCheck, AMessageGoneFromTheServerBeforeItsFetchEndsTheCheckWithTheRefusal) {
    if (!Start(2)) return;
    auto pop = MakePop();
    Checker owner(pop.get());
    // While the first message is handed over, the other one's file goes from the mailbox, so
    // the server refuses its "retr".
    int removed = 0;
    owner.on_take = [&](const std::string& taken) {
        for (const char* sub : {"new", "cur"})
            for (const auto& entry : fs::directory_iterator(dovecot_->maildir("carol") + "/" + sub))
                if (ReadFile(entry.path()) != taken && fs::remove(entry.path())) ++removed;
    };
    ASSERT_TRUE(owner.Run(store_));
    ASSERT_EQ(removed, 1);
    EXPECT_EQ(owner.codes.size(), 1u);
    EXPECT_EQ(owner.codes.back(), 3);
    EXPECT_EQ(owner.texts.back().rfind("-ERR", 0), 0u) << owner.texts.back();
    ASSERT_EQ(owner.messages.size(), 1u);
    EXPECT_EQ(StoreLines(store_).size(), 1u); // only the message that was taken
    // The next check finds the taken one known and nothing else.
    owner.on_take = nullptr;
    EXPECT_EQ(Stat(), 1);
    ASSERT_TRUE(owner.Run(store_));
    EXPECT_EQ(owner.codes.back(), 0) << owner.texts.back();
    EXPECT_EQ(owner.messages.size(), 1u);
    EXPECT_EQ(StoreLines(store_).size(), 1u);
}

TEST_F(MailCheck, AStoredTimeOfZeroMarksTheIdSeenLongAgo) {
    if (!Start(1)) return;
    auto pop = MakePop();
    Checker owner(pop.get());
    // Learn the id from a first check, then mark it as seen at time 0.
    ASSERT_TRUE(owner.Run(store_));
    const auto lines = StoreLines(store_);
    ASSERT_EQ(lines.size(), 1u);
    WriteFile(store_, "no-blank-line\r\n" + lines[0].first + " 0\r\n");
    ASSERT_TRUE(owner.Run(store_));
    EXPECT_EQ(owner.codes.back(), 0) << owner.texts.back();
    EXPECT_EQ(owner.messages.size(), 1u); // not fetched again
    EXPECT_EQ(Stat(), 0);                 // deleted in the same check
    EXPECT_EQ(ReadFile(store_), "");
}

TEST(UidlStore, FileLinesAreReadAsTheyStand) {
    const fs::path dir = fs::temp_directory_path() / "qmuidlstore";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path store = dir / "inbox.uidl";
    WriteFile(store, "a 5\r\nnoblank\r\nb 0\nc 12abc\r\na 7\r\n d 9\r\n" + std::string(2000, 'x') +
                         " 3\r\n");
    GuiPop pop("127.0.0.1:1", 0, 0, 0);
    Checker owner(&pop);
    pop.CheckMail(AnsiString(store.string()), owner.Callback(), &owner);
    PumpUntil([&] { return !owner.codes.empty(); });
    pop.ReadOldUidls();
    const KeyTable<UidlEntry>& old = pop.OldUidls();
    std::vector<std::pair<std::string, int>> got;
    for (int i = 0; i < old.Count(); ++i)
        got.push_back({old.Item(i).uidl.c_str(), old.Item(i).first_seen});
    // The long line comes in pieces of 998 characters; only its last piece has a blank.
    const std::vector<std::pair<std::string, int>> want = {
        {"a", 7}, {"b", 0}, {"c", 12}, {"", 0}, {std::string(2000 - 2 * 998, 'x'), 3}};
    EXPECT_EQ(got, want);
    pop.WriteOldUidls();
    EXPECT_EQ(ReadFile(store), "a 7\r\nb 0\r\nc 12\r\n 0\r\n" + std::string(4, 'x') + " 3\r\n");
    fs::remove_all(dir);
}

TEST(UidlStore, TheTableKeepsOrderAndIndexTogether) {
    KeyTable<UidlEntry> table;
    for (int i = 0; i < 5; ++i)
        table.Set({AnsiString("id" + std::to_string(i)), i + 1, 100 + i});
    table.Set({"id2", 9, 999}); // overwrites in place
    ASSERT_EQ(table.Count(), 5);
    EXPECT_EQ(table.Item(2).number, 9);
    table.Delete(1);
    table.Delete(0);
    ASSERT_EQ(table.Count(), 3);
    UidlEntry e;
    ASSERT_TRUE(table.Get("id4", e));
    EXPECT_EQ(e.first_seen, 104);
    EXPECT_FALSE(table.Get("id0", e));
    EXPECT_FALSE(table.Get("id1", e));
    // The index follows the moved entries: setting one again overwrites, never appends.
    table.Set({"id3", 33, 0});
    EXPECT_EQ(table.Count(), 3);
    EXPECT_EQ(table.Item(1).number, 33);
    KeyTable<UidlEntry> copy;
    copy.Set({"other", 1, 1});
    copy.Assign(table);
    ASSERT_EQ(copy.Count(), 3);
    EXPECT_FALSE(copy.Get("other", e));
    ASSERT_TRUE(copy.Get("id2", e));
    EXPECT_EQ(e.number, 9);
    EXPECT_THROW(copy.Item(3), Exception);
    copy.Clear();
    EXPECT_EQ(copy.Count(), 0);
    EXPECT_FALSE(copy.Get("id2", e));
}

} // namespace
