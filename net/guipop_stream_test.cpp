// Streamed transfers of the POP3 session: a file uploaded from disk and downloaded into a
// temporary file, in both encodings, against the Quillpost test server; and, against scripted
// peers, the ends a server must cause on purpose: a download cut short or refused, one past
// 4 GiB announced, a reply in the middle of an upload, a file cut while it is uploaded.
#include "net/guipop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "net/tcptest_testing.h"
#include "tests/quillpost/peer.h"
#include "tests/quillpost/testserver.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

AnsiString At(int port) {
    return AnsiString("127.0.0.1:" + std::to_string(port));
}

// Bytes that differ at every position of a piece, so a piece sent twice or skipped shows.
std::string Pattern(std::size_t size) {
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>((i * 13 + i / 509) & 0xff);
    return data;
}

void WriteFile(const fs::path& path, const std::string& data) {
    std::ofstream(path, std::ios::binary).write(data.data(), static_cast<long>(data.size()));
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Owner : TObject {
    explicit Owner(GuiPop* p) : pop(p) {
        pop->OnCompletion = PopCompletion(this, &Owner::Completed);
        pop->OnProgress = PopProgress(this, &Owner::Progress);
    }
    void Completed(int, int code, AnsiString text) {
        codes.push_back(code);
        texts.push_back(text.c_str());
        // What the owner finds while the report runs.
        path_at_report = pop->download_path.c_str();
        if (!path_at_report.empty()) content_at_report = ReadFile(path_at_report);
        memory_at_report = pop->download_data != nullptr;
        if (then) {
            auto next = then;
            then = nullptr;
            next();
        }
    }
    void Progress(int, AnsiString text, double percent) {
        if (std::string(text.c_str()) == "Uploading file data") upload_percents.push_back(percent);
        if (std::string(text.c_str()) == "Uploaded file. Waiting for reply") uploaded = true;
    }
    bool WaitFor(std::size_t count, std::chrono::milliseconds limit = 30s) {
        return PumpUntil([&] { return codes.size() >= count; }, limit);
    }
    GuiPop* pop;
    std::vector<int> codes;
    std::vector<std::string> texts;
    std::string path_at_report;
    std::string content_at_report;
    bool memory_at_report = false;
    std::vector<double> upload_percents;
    bool uploaded = false;
    std::function<void()> then;
};

class PopStreamTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("qmpopstream." +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(PopStreamTest, AFileOfManyPiecesGoesUpFromDiskAndComesBackIntoItsTemporaryFile) {
    quillpost::Server server;
    server.store().AddUser("alice", "secret");
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    // Four pieces and an odd rest; the empty file has no data at all.
    const std::string content = Pattern(4 * GuiPop::kStreamPiece + 4321);
    for (const std::string& data : {content, std::string()}) {
        for (int scanner : {2, 1}) {
            const std::string label =
                std::to_string(data.size()) + (scanner == 1 ? " base64" : " raw");
            const fs::path source = dir_ / "source.bin";
            const fs::path target = dir_ / "sub" / "target.bin";
            fs::create_directories(target.parent_path());
            WriteFile(source, data);
            WriteFile(target, "the old local copy");
            const AnsiString temp = GuiPop::DownloadTempPath(target.string().c_str());

            GuiPop pop(At(server.plain_port()), 0, 0, 0);
            pop.SetAuthentication("alice", "secret");
            pop.SetVirusScanner(scanner);
            Owner owner(&pop);
            ASSERT_TRUE(
                pop.PutFileFrom("web/s.bin", source.string().c_str(), 0, false, "u_mtime=\"9\""))
                << label;
            EXPECT_FALSE(pop.GetFileTo("web/s.bin", "", temp)); // a transfer is pending
            owner.then = [&] { EXPECT_TRUE(pop.GetFileTo("web/s.bin", "", temp)); };
            ASSERT_TRUE(owner.WaitFor(2)) << label;
            ASSERT_EQ(owner.codes[0], 0) << label << ": " << owner.texts[0];
            EXPECT_EQ(owner.texts[0].rfind("+OK time=", 0), 0u) << label;
            EXPECT_TRUE(server.store().GetFile("alice", "web/s.bin")->data == data) << label;
            EXPECT_EQ(pop.upload_size, static_cast<long long>(data.size())) << label;
            if (!data.empty()) {
                EXPECT_TRUE(owner.uploaded) << label;
                EXPECT_FALSE(owner.upload_percents.empty()) << label;
                for (std::size_t i = 1; i < owner.upload_percents.size(); ++i)
                    EXPECT_GE(owner.upload_percents[i], owner.upload_percents[i - 1]) << label;
            }

            ASSERT_EQ(owner.codes[1], 0) << label << ": " << owner.texts[1];
            EXPECT_EQ(owner.texts[1].rfind("+OK size=" + std::to_string(data.size()), 0), 0u);
            // Complete and closed when reported, never in memory, and the target untouched:
            // putting it in place is the owner's.
            EXPECT_EQ(owner.path_at_report, temp.c_str()) << label;
            EXPECT_TRUE(owner.content_at_report == data) << label;
            EXPECT_FALSE(owner.memory_at_report) << label;
            EXPECT_EQ(pop.download_size, static_cast<long long>(data.size())) << label;
            EXPECT_EQ(ReadFile(target), "the old local copy") << label;
            EXPECT_EQ(fs::path(temp.c_str()).parent_path(), target.parent_path()) << label;
            fs::remove(temp.c_str());
        }
    }
}

TEST(PopStreamNames, TheTemporaryFileLiesBesideItsTargetAndIsKnownByItsName) {
    const struct {
        const char* target;
        const char* temp;
    } cases[] = {
        {"/home/u/Shared/a.txt", "/home/u/Shared/.a.txt.quillmate-download"},
        {"C:\\Shared\\b c.jpg", "C:\\Shared\\.b c.jpg.quillmate-download"},
        {"plain", ".plain.quillmate-download"},
    };
    for (const auto& c : cases) {
        const AnsiString temp = GuiPop::DownloadTempPath(c.target);
        EXPECT_STREQ(temp.c_str(), c.temp);
        EXPECT_TRUE(GuiPop::IsDownloadTempName(temp)) << c.target;
        EXPECT_FALSE(GuiPop::IsDownloadTempName(c.target)) << c.target;
    }
    EXPECT_FALSE(GuiPop::IsDownloadTempName("a.quillmate-downloads"));
}

// A scripted server: the greeting, "+OK" to the login lines, then `reply` to the command;
// with `close_after` it closes at once, else it reads until the client closes. The command
// line it received is kept.
quillpost::LoopbackPeer::Script Scripted(std::string reply, bool close_after,
                                         std::string* command = nullptr) {
    return [reply, close_after, command](quillpost::PeerConnection& c) {
        auto read_line = [&] {
            std::string line;
            while (true) {
                const std::string b = c.Read(1, 5s);
                if (b.empty() || b == "\n") return line;
                if (b == "\r") continue;
                line += b;
            }
        };
        c.Send("+OK scripted\r\n");
        for (int i = 0; i < 3; ++i) { // capa, user, pass
            const std::string line = read_line();
            c.Send(line.rfind("capa", 0) == 0 ? "-ERR no\r\n" : "+OK\r\n");
        }
        const std::string line = read_line();
        if (command) *command = line;
        c.Send(reply);
        if (!close_after) c.ReadUntilClosed(10s);
    };
}

TEST_F(PopStreamTest, ADownloadThatDoesNotCompleteLeavesNoTemporaryFile) {
    const struct {
        const char* name;
        int scanner;
        std::string reply;
        bool close_after;
        int code;
        std::string text;
        bool missing_folder; // the temporary file's folder does not exist
    } cases[] = {
        {"raw cut short", 2, "+OK size=100000 time=5\r\n" + std::string(70000, 'r'), true, 2,
         "Connection to server closed unexpectedly", false},
        {"past 4 GiB, cut short", 2, "+OK size=5368709120 time=5\r\nabc", true, 2,
         "Connection to server closed unexpectedly", false},
        {"base64 ends short", 1, "+OK size=10 time=5\r\nYWJj\r\n.\r\n", false, 3,
         "Download incomplete (3 of 10 bytes)", false},
        {"refused", 2, "-ERR no such file\r\n", false, 0, "-ERR no such file", false},
        {"file cannot be made", 2, "+OK size=3 time=5\r\nabc", false, 3,
         "Download could not be written (No such file or directory)", true},
    };
    for (const auto& c : cases) {
        quillpost::LoopbackPeer peer(Scripted(c.reply, c.close_after));
        const fs::path folder = c.missing_folder ? dir_ / "gone" : dir_;
        const AnsiString temp = GuiPop::DownloadTempPath((folder / "t.bin").string().c_str());
        GuiPop pop(At(peer.port()), 0, 0, 0);
        pop.SetAuthentication("u", "p");
        pop.SetVirusScanner(c.scanner);
        Owner owner(&pop);
        ASSERT_TRUE(pop.GetFileTo("web/t.bin", "", temp)) << c.name;
        ASSERT_TRUE(owner.WaitFor(1)) << c.name;
        PumpFor(50ms);
        ASSERT_EQ(owner.codes.size(), 1u) << c.name;
        EXPECT_EQ(owner.codes[0], c.code) << c.name;
        EXPECT_EQ(owner.texts[0].rfind(c.text, 0), 0u) << c.name << ": " << owner.texts[0];
        EXPECT_TRUE(owner.path_at_report.empty()) << c.name;
        EXPECT_FALSE(fs::exists(temp.c_str())) << c.name;
        pop.Close();
    }
}

TEST_F(PopStreamTest, UploadsThatCannotGoOutWholeFailAndClose) {
    // A reply in the middle of the raw data: the server gave up on the upload. The file is
    // larger than the loopback's socket buffers can hold, so that the reply comes while data
    // is still to go.
    {
        const fs::path source = dir_ / "big.bin";
        WriteFile(source, Pattern(64 * 1024 * 1024));
        quillpost::LoopbackPeer peer([](quillpost::PeerConnection& c) {
            Scripted("+OK send data\r\n", true)(c);
            c.Read(100000);
            c.Send("-ERR disk full\r\n");
            c.ReadUntilClosed(10s);
        });
        GuiPop pop(At(peer.port()), 0, 0, 0);
        pop.SetAuthentication("u", "p");
        pop.SetVirusScanner(2);
        Owner owner(&pop);
        ASSERT_TRUE(pop.PutFileFrom("web/big.bin", source.string().c_str(), 0, false, ""));
        ASSERT_TRUE(owner.WaitFor(1));
        ASSERT_TRUE(PumpUntil([&] { return pop.State() == E_CLOSED; }));
        EXPECT_EQ(owner.codes, std::vector<int>{3});
        EXPECT_EQ(owner.texts[0], "POP PutFile failed (-ERR disk full)");
    }
    // A file cut after PutFileFrom took its size: the announced size cannot be sent.
    {
        const fs::path source = dir_ / "cut.bin";
        WriteFile(source, Pattern(600000));
        std::string command;
        quillpost::LoopbackPeer peer(Scripted("+OK send data\r\n", false, &command));
        GuiPop pop(At(peer.port()), 0, 0, 0);
        pop.SetAuthentication("u", "p");
        Owner owner(&pop);
        ASSERT_TRUE(pop.PutFileFrom("web/cut.bin", source.string().c_str(), 0, false, ""));
        fs::resize_file(source, 1000);
        ASSERT_TRUE(owner.WaitFor(1));
        ASSERT_TRUE(PumpUntil([&] { return pop.State() == E_CLOSED; }));
        EXPECT_EQ(owner.codes, std::vector<int>{3});
        EXPECT_EQ(owner.texts[0], "Upload incomplete (1000 of 600000 bytes)");
        EXPECT_EQ(command, "xfile_put x name=\"web/cut.bin\" size=\"600000\" ");
    }
    // A size past 4 GiB is announced whole (a sparse file: no room taken on disk).
    {
        const fs::path source = dir_ / "huge.img";
        WriteFile(source, "x");
        fs::resize_file(source, 5LL * 1024 * 1024 * 1024 + 3);
        std::string command;
        quillpost::LoopbackPeer peer(Scripted("-ERR quota exceeded\r\n", false, &command));
        GuiPop pop(At(peer.port()), 0, 0, 0);
        pop.SetAuthentication("u", "p");
        Owner owner(&pop);
        ASSERT_TRUE(pop.PutFileFrom("web/huge.img", source.string().c_str(), 0, false, ""));
        ASSERT_TRUE(owner.WaitFor(1));
        EXPECT_EQ(owner.codes, std::vector<int>{3});
        EXPECT_EQ(owner.texts[0], "-ERR quota exceeded");
        EXPECT_EQ(command, "xfile_put x name=\"web/huge.img\" size=\"5368709123\" ");
        pop.Close();
    }
    // What cannot be read as a file is refused at once, and nothing is queued.
    GuiPop pop(At(quillpost::RefusedPort()), 0, 0, 0);
    EXPECT_FALSE(pop.PutFileFrom("web/x", (dir_ / "missing").string().c_str(), 0, false, ""));
    EXPECT_FALSE(pop.PutFileFrom("web/x", dir_.string().c_str(), 0, false, ""));
    EXPECT_EQ(pop.State(), E_CLOSED);
}

} // namespace
