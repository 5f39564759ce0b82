// File contents kept as files: transfers of several pieces in both encodings and on every
// way the server sends (plain, TLS, under write faults), sizes past 4 GiB in the listing and
// the download line, a download that keeps reading the version it
// started on while the file is replaced, and the content files removed with their versions.
#include "tests/quillpost/fixture.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>
#include <thread>

namespace quillpost {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Bytes that differ at every position of a piece, so a piece sent twice or skipped shows.
std::string Pattern(size_t size) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    return data;
}

std::string EncodeAll(const std::string& data) {
    std::string out;
    for (size_t i = 0; i < data.size(); i += 600)
        out += "xdata " + EncodeBase64(std::string_view(data).substr(i, 600)) + "\r\n";
    return out;
}

// The folder of the store's content files, found through a stored file.
fs::path ContentFolder(Store& store, const std::string& user, const std::string& name) {
    std::optional<StoredFile> file = store.FileInfo(user, name);
    return file && file->content ? fs::path(file->content->path).parent_path() : fs::path();
}

size_t FilesIn(const fs::path& folder) {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder))
        ++count;
    return count;
}

TEST_F(ServerTest, ContentOfManyPiecesTravelsWholeInBothEncodings) {
    const std::string data = Pattern(3 * 256 * 1024 + 12345);
    auto client = LoggedIn();
    ASSERT_EQ(client->Command("xfile_put x name=\"web/big.bin\" size=\"" +
                              std::to_string(data.size()) + "\""),
              "+OK send data");
    client->Send(data);
    EXPECT_EQ(client->ReadLine().value_or("").substr(0, 9), "+OK time=");
    EXPECT_EQ(server().store().GetFile("alice", "web/big.bin")->data, data);

    client->SendLine("xfile_get web/big.bin");
    EXPECT_EQ(client->ReadLine().value_or("").substr(0, 17), "+OK size=798777 t");
    EXPECT_EQ(client->ReadBytes(data.size()), data);

    client->SendLine("xfile_get_base64 web/big.bin");
    std::vector<std::string> lines = client->ReadMulti();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back(), ".");
    // Lines of 800 characters across the pieces the server reads, only the last one short.
    std::string decoded;
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        if (i + 2 < lines.size()) {
            EXPECT_EQ(lines[i].size(), 800u) << "line " << i;
        }
        decoded += DecodeBase64(lines[i]).value_or("?");
    }
    EXPECT_EQ(lines[lines.size() - 2].size(), (data.size() % 600 + 2) / 3 * 4);
    EXPECT_EQ(decoded, data);

    // The same content sent as "xdata" lines: every line but the last is answered "+OK".
    const std::string small = Pattern(600 * 5 + 7);
    ASSERT_EQ(client->Command("xfile_put_base64 x name=\"web/b64.bin\" size=\"" +
                              std::to_string(small.size()) + "\""),
              "+OK send data");
    client->Send(EncodeAll(small));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(client->ReadLine(), "+OK");
    EXPECT_EQ(client->ReadLine().value_or("").substr(0, 9), "+OK time=");
    EXPECT_EQ(server().store().GetFile("alice", "web/b64.bin")->data, small);
}

// Raw content of many pieces on every way the server moves it: the kernel's copy from the
// file (plain), pieces read and written (TLS; a split reply), and a connection cut in the
// middle of the content. The upload is followed at once, in the same write, by a command,
// which is served as a command and not taken as content.
TEST_F(TlsTest, RawContentOfManyPiecesIsExactOnEveryWayTheServerSendsIt) {
    const std::string data = Pattern(3 * 256 * 1024 + 4321);
    const std::string size = std::to_string(data.size());
    const std::string login = "quillmate_user alice 1\r\nquillmate_pass alice-pw\r\n";
    struct Case {
        const char* name;
        bool tls;
        std::function<void(Server&)> fault;
        size_t cut_into_content; // 0: no cut
    } cases[] = {
        {"plain", false, [](Server&) {}, 0},
        {"TLS", true, [](Server&) {}, 0},
        {"plain, split", false, [](Server& s) { s.Split("xfile_get", 100'000, milliseconds(0)); },
         0},
        {"TLS, split", true, [](Server& s) { s.Split("xfile_get", 100'000, milliseconds(0)); }, 0},
        {"plain, cut", false, nullptr, 500'001},
        {"TLS, cut", true, nullptr, 300'007},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server().ClearFaults();
        RawClient client;
        ASSERT_TRUE(client.Connect(c.tls ? server().tls_port() : server().plain_port()));
        if (c.tls) {
            ASSERT_TRUE(client.StartTls(cert_));
        }
        const std::string greeting = client.ReadLine().value_or("") + "\r\n";
        client.Send(login);
        EXPECT_EQ(client.ReadLine(), "+OK");
        EXPECT_EQ(client.ReadLine(), "+OK logged in");
        ASSERT_EQ(client.Command("xfile_put x name=\"web/p.bin\" size=\"" + size + "\""),
                  "+OK send data");
        client.Send(data + "noop\r\n");
        EXPECT_EQ(client.ReadLine().value_or("").substr(0, 9), "+OK time=");
        EXPECT_EQ(client.ReadLine(), "+OK");
        EXPECT_EQ(server().store().GetFile("alice", "web/p.bin")->data, data);
        const std::string reply =
            "+OK size=" + size +
            " time=" + std::to_string(server().store().FileInfo("alice", "web/p.bin")->time);

        if (c.cut_into_content == 0) {
            c.fault(server());
            client.SendLine("xfile_get web/p.bin");
            EXPECT_EQ(client.ReadLine(), reply);
            EXPECT_EQ(client.ReadBytes(data.size()), data);
            EXPECT_EQ(client.Command("noop"), "+OK");
            continue;
        }
        // A fresh connection with the cut set, so that every byte it gets is counted.
        client.Close();
        const std::string whole = greeting + "+OK\r\n+OK logged in\r\n" + reply + "\r\n" + data;
        const size_t cut = whole.size() - data.size() + c.cut_into_content;
        server().CloseAfterBytes(cut);
        ASSERT_TRUE(client.Connect(c.tls ? server().tls_port() : server().plain_port()));
        if (c.tls) {
            ASSERT_TRUE(client.StartTls(cert_));
        }
        client.Send(login + "xfile_get web/p.bin\r\n");
        std::vector<std::string> pieces = client.ReadDeliveries(cut + 1);
        const std::string got = std::accumulate(pieces.begin(), pieces.end(), std::string());
        EXPECT_EQ(got.size(), cut);
        EXPECT_TRUE(got == whole.substr(0, cut));
        EXPECT_TRUE(client.ClosedByServer());
    }
    server().ClearFaults();
}

TEST_F(ServerTest, SizesPastFourGibibytesAreListedAndAnnouncedWhole) {
    // A sparse content file: 5 GiB that take no room on disk.
    Store& store = server().store();
    const std::string path = store.NewContentPath();
    const long long size = 5LL * 1024 * 1024 * 1024 + 3;
    { std::ofstream(path, std::ios::binary).put('x'); }
    fs::resize_file(path, static_cast<std::uintmax_t>(size));
    store.PutFileFrom("alice", "web/huge.img", path, size, {{"u_mtime", "5"}}, 0);

    auto client = LoggedIn();
    client->SendLine("xfile_liste web/*");
    std::vector<std::string> lines = client->ReadMulti();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[1].find("size=\"5368709123\""), std::string::npos) << lines[1];
    EXPECT_EQ(client->Command("xfile_quota"), "+OK cur=5242881 max=0");

    client->SendLine("xfile_get web/huge.img");
    EXPECT_EQ(client->ReadLine().value_or("").substr(0, 19), "+OK size=5368709123");
    EXPECT_EQ(client->ReadBytes(1), "x");

    // A quota of 5 GiB refuses the same upload before any data, with sizes counted whole.
    store.SetQuota("bob", 5LL * 1024 * 1024);
    auto bob = LoggedIn("bob");
    EXPECT_EQ(bob->Command("xfile_put x name=\"web/h\" size=\"5368709123\""),
              "-ERR quota exceeded");
    EXPECT_EQ(bob->Command("xfile_put x name=\"web/h\" size=\"68719476737\""),
              "-ERR bad upload command");
}

TEST_F(ServerTest, ADownloadKeepsItsVersionWhileTheFileIsReplacedAndOldVersionsGo) {
    Store& store = server().store();
    // Larger than the socket buffers, so that most of it is still to be read from the file.
    const std::string first = Pattern(32 * 1024 * 1024);
    store.PutFile("alice", "web/f.bin", first, {}, 0);
    const fs::path folder = ContentFolder(store, "alice", "web/f.bin");
    ASSERT_FALSE(folder.empty());
    const size_t before = FilesIn(folder);

    auto reader = LoggedIn();
    reader->SendLine("xfile_get web/f.bin");
    ASSERT_EQ(reader->ReadLine().value_or("").substr(0, 19), "+OK size=33554432 t");
    const std::optional<std::string> head = reader->ReadBytes(1000);
    // Replaced (through another connection) while the first download is under way.
    auto writer = LoggedIn();
    const std::string second(100, 'n');
    ASSERT_EQ(writer->Command("xfile_put x name=\"web/f.bin\" size=\"100\""), "+OK send data");
    writer->Send(second);
    EXPECT_EQ(writer->ReadLine().value_or("").substr(0, 9), "+OK time=");
    const std::optional<std::string> rest = reader->ReadBytes(first.size() - 1000);
    ASSERT_TRUE(head && rest);
    EXPECT_EQ(*head + *rest, first);
    EXPECT_EQ(store.GetFile("alice", "web/f.bin")->data, second);

    // Once nothing reads it, the old version's file is gone (the reading session lets go of
    // it on its own thread after its last write); deleting removes the new one.
    for (int i = 0; i < 200 && FilesIn(folder) != before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(FilesIn(folder), before);
    EXPECT_EQ(writer->Command("xfile_delete web/f.bin").substr(0, 11), "+OK xchange");
    EXPECT_EQ(FilesIn(folder), before - 1);
}

TEST_F(ServerTest, AnUploadCutShortOrRefusedLeavesNoContentBehind) {
    Store& store = server().store();
    store.PutFile("alice", "web/keep", "kept", {}, 0);
    const fs::path folder = ContentFolder(store, "alice", "web/keep");
    const size_t before = FilesIn(folder);
    {
        auto client = LoggedIn();
        ASSERT_EQ(client->Command("xfile_put x name=\"web/cut\" size=\"1000000\""),
                  "+OK send data");
        client->Send(Pattern(300000));
        client->Close();
    }
    auto client = LoggedIn();
    ASSERT_EQ(client->Command("xfile_put_base64 x name=\"web/more\" size=\"10\""), "+OK send data");
    EXPECT_EQ(client->Command("xdata " + EncodeBase64(Pattern(20))),
              "-ERR more data than announced");
    EXPECT_EQ(client->Command("noop"), "+OK");
    // The closed connection's session ends on its own thread: wait for its file to go.
    for (int i = 0; i < 200 && FilesIn(folder) != before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(FilesIn(folder), before);
    EXPECT_FALSE(store.GetFile("alice", "web/cut"));
    EXPECT_FALSE(store.GetFile("alice", "web/more"));
}

} // namespace
} // namespace quillpost
