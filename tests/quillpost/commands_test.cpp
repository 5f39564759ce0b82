// The extension commands of the test server over raw sockets: value commands, the proxy
// probe, "xrepeat", big-line framing, raw and Base64 transfers, listing, settings, quota,
// installers, calendars with rights, presence, and two connections of one user.
#include "tests/quillpost/fixture.h"

#include <thread>

namespace quillpost {
namespace {

// Sends a raw upload and gives the final reply.
std::string Upload(RawClient& client, const std::string& name, const std::string& data,
                   const std::string& settings = "") {
    // The announced size comes from data itself, so it matches the bytes sent below. The name is
    // escaped here, but settings go into the command as they are: callers write their own quotes
    // and escapes.
    std::string first = client.Command("xfile_put x name=\"" + EscapeValue(name) + "\" size=\"" +
                                       std::to_string(data.size()) + "\" " + settings);
    // With no data the reply to the command is already the final one. After a refusal nothing may
    // be sent either, or the server would take the bytes for the next command.
    if (data.empty() || first != "+OK send data") return first;
    client.Send(data);
    return client.ReadLine().value_or("");
}

// Gives the number right after the first occurrence of key, or -1 when the key is absent. Keys are
// passed with their equals sign; "xchange=" is not found inside "event_change=", so the two
// counters of an upload's reply can be told apart.
long long Value(const std::string& reply, const std::string& key) {
    size_t at = reply.find(key);
    return at == std::string::npos ? -1 : LeadingNumber(reply.substr(at + key.size()));
}

// Runs against the default configuration first, then against a second one whose settings must show
// up in the same replies. The rows with XBIG_LINE and xdata check that a continuation without its
// opening command is refused.
TEST_F(ServerTest, ValueCommandsAnswerInTheFormsTheClientReads) {
    auto client = LoggedIn();
    struct Case {
        const char* command;
        const char* reply;
    } cases[] = {
        {"xfile_time Europe/Berlin +0100", "+OK"},
        {"xfile_url", "+OK http://127.0.0.1/quillpost/alice/"},
        {"xfile_quota", "+OK cur=0 max=0"},
        {"xfile_version", "+OK server=1.4e beta= release= require= sms=0"},
        {"xget_userdom", "+OK alice@quillpost.test"},
        {"xquillmate_download_name 9.9", "-ERR no download for version 9.9"},
        {"xnothing", "-ERR unknown command"},
        {"XBIG_LINE abc", "-ERR not allowed now"},
        {"xdata AAAA", "-ERR not allowed now"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(client->Command(c.command), c.reply) << c.command;

    // The fields that were empty or 0 in the first version reply must now be filled: sms_allowed
    // turns into sms=1, and %u in base_url stands for the login name, so bob's address contains
    // /bob/web/.
    Config config;
    config.server_version = "2.1";
    config.latest_beta = "2.2b";
    config.latest_release = "2.1";
    config.required_version = "1.9";
    config.sms_allowed = true;
    config.base_url = "https://files.test/%u/web/";
    StartWith(config);
    client = LoggedIn("bob");
    EXPECT_EQ(client->Command("xfile_version"),
              "+OK server=2.1 beta=2.2b release=2.1 require=1.9 sms=1");
    EXPECT_EQ(client->Command("xfile_url"), "+OK https://files.test/bob/web/");
}

TEST_F(ServerTest, ScannerProbeIsAnsweredInOneDeliveryAndTopRunsTheExtensionCommand) {
    auto client = LoggedIn();
    client->SendLine("xvirus_scanner_detect");
    // The reply "+OK\r\n.\r\n" is 5 + 3 = 8 bytes. Comparing the list of deliveries, not the
    // joined text, makes the test fail when the status line and the dot arrive separately.
    std::vector<std::string> pieces = client->ReadDeliveries(8);
    EXPECT_EQ(pieces, std::vector<std::string>{"+OK\r\n.\r\n"});
    // "top" runs the rest of the line as a command and gives the answer in multi-line form, so
    // even xdummy, with nothing to list, ends with a dot.
    client->SendLine("top xdummy");
    EXPECT_EQ(client->ReadMulti(), (std::vector<std::string>{"+OK", "."}));
    client->SendLine("top xcal_list");
    EXPECT_EQ(client->ReadMulti(), (std::vector<std::string>{"+OK change=0 write=1 read=1", "."}));
}

TEST_F(ServerTest, XrepeatRunsThePreviousCommandOfTheConnectionAgain) {
    auto client = LoggedIn();
    EXPECT_EQ(client->Command("xrepeat"), "-ERR nothing to repeat");
    EXPECT_EQ(client->Command("xfile_quota"), "+OK cur=0 max=0");
    // 2048 bytes raise the quota figure to 2, so it counts units of 1024 bytes. The repeated quota
    // command below gives the same value because nothing was uploaded in between.
    EXPECT_EQ(Upload(*client, "web/k.bin", std::string(2048, 'k')).substr(0, 8), "+OK time");
    EXPECT_EQ(client->Command("xfile_quota"), "+OK cur=2 max=0");
    EXPECT_EQ(client->Command("xrepeat"), "+OK cur=2 max=0");
    EXPECT_EQ(client->Command("xfile_delete web/k.bin").substr(0, 11), "+OK xchange");
    // Run again, not replayed: the delete above was the previous command.
    EXPECT_EQ(client->Command("xrepeat"), "-ERR no such file");

    auto other = LoggedIn();
    EXPECT_EQ(other->Command("xrepeat"), "-ERR nothing to repeat");
}

TEST_F(ServerTest, BigLineFramingAssemblesTheCommandWithItsBlanks) {
    auto client = LoggedIn();
    // 22 characters up to the opening quote, 1473 times n and the 5 of the blank, "end" and the
    // closing quote make 1500. Cut at 700 and 1400, the command travels as pieces of 700, 700 and
    // 100 characters, joined with nothing between them.
    std::string command = "xcal_set 1001 x_name=\"" + std::string(1473, 'n') + " end\"";
    ASSERT_EQ(command.size(), 1500u);
    EXPECT_EQ(client->Command("XBIG_LINE_START " + command.substr(0, 700)), "+OK");
    EXPECT_EQ(client->Command("XBIG_LINE " + command.substr(700, 700)), "+OK");
    EXPECT_EQ(client->Command("XBIG_LINE_END " + command.substr(1400)),
              "+OK id=1001 p_change=\"1\"");
    auto event = server().store().GetEvent("alice", 1001);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->first, "x_name=\"" + std::string(1473, 'n') + " end\" ");
    // The framed command is the previous one for "xrepeat".
    EXPECT_EQ(client->Command("xrepeat"), "+OK id=1001 p_change=\"2\"");

    // Another command ends an unfinished framing.
    EXPECT_EQ(client->Command("XBIG_LINE_START xfile_quo"), "+OK");
    EXPECT_EQ(client->Command("xget_userdom"), "+OK alice@quillpost.test");
    // Had the framing survived the command in between, XBIG_LINE_END would complete "xfile_quo" to
    // "xfile_quota" and answer with the quota.
    EXPECT_EQ(client->Command("XBIG_LINE_END ta"), "-ERR not allowed now");
}

TEST_F(ServerTest, RawUploadTakesExactlyTheAnnouncedBytesAndDownloadGivesThemBack) {
    auto client = LoggedIn();
    // The explicit length is needed because of the NUL inside: 19 written characters and the
    // literal's own closing NUL make 20 bytes. The lone dot and QUIT would end a dot-terminated
    // transfer or the session if the server read the data as lines.
    std::string data("line\r\n.\r\nQUIT\r\n\0bin", 20);
    std::string reply = Upload(*client, "web/a \"b\".txt", data, "u_mtime=\"17\" u_x=\"y\"");
    EXPECT_EQ(reply.substr(0, 9), "+OK time=");
    EXPECT_EQ(Value(reply, "xchange="), 1);
    EXPECT_EQ(Value(reply, "event_change="), 0);
    long long time = Value(reply, "time=");
    // The bytes after the data are the next command, not content.
    EXPECT_EQ(client->Command("xfile_quota"), "+OK cur=1 max=0");

    // The name goes unescaped here: xfile_get takes the rest of the line as the name, quotes and
    // blank included, while the upload carried it as an escaped quoted value.
    client->SendLine("xfile_get web/a \"b\".txt");
    EXPECT_EQ(client->ReadLine(), "+OK size=20 time=" + std::to_string(time));
    EXPECT_EQ(client->ReadBytes(20), data);
    // This reply must start right after the 20th byte, so a raw download carries no line end or
    // dot behind its data.
    EXPECT_EQ(client->Command("xfile_get web/missing"), "-ERR no such file");
    auto stored = server().store().GetFile("alice", "web/a \"b\".txt");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->settings, (Pairs{{"u_mtime", "17"}, {"u_x", "y"}}));
}

// Two computers upload the global preference file with merge="1": per entry the newer stamp
// wins (the later upload at equal stamps), the copy's other lines stay where they were, and
// an upload without merge="1" replaces the copy.
TEST_F(ServerTest, AMergeUploadTakesTheNewerStampOfEachEntry) {
    const std::string name = "Quillmate_Global_Prefs.txt";
    struct Case {
        const char* what;
        std::string stored; // empty: no copy yet
        std::string sent;
        std::string settings;
        std::string expected;
    };
    // A line reads STAMP:KEY VALUE. In the second row 30:a replaces 10:a in its old place, 15:b
    // loses to 20:b, the line without a stamp stays, and 7:c, a key the copy lacks, goes to the
    // end in spite of its low stamp.
    const Case cases[] = {
        {"no copy yet: stored as sent", "", "5:a x\r\n", "merge=\"1\"", "5:a x\r\n"},
        {"newer entry wins, older loses, new key appended",
         "10:a one\r\n20:b two\r\n#kept line\r\n", "30:a ONE\r\n15:b TWO\r\n7:c three\r\n",
         "merge=\"1\"", "30:a ONE\r\n20:b two\r\n#kept line\r\n7:c three\r\n"},
        {"equal stamps: the upload wins", "10:a one\r\n", "10:a uno\r\n", "merge=\"1\"",
         "10:a uno\r\n"},
        {"an entry beats a line without a stamp of the same text", "a b\r\n", "1:a b\r\n",
         "merge=\"1\"", "a b\r\n1:a b\r\n"},
        {"merge other than 1 replaces", "10:a one\r\n20:b two\r\n", "1:a x\r\n", "merge=\"0\"",
         "1:a x\r\n"},
        {"no merge replaces", "10:a one\r\n20:b two\r\n", "1:a x\r\n", "", "1:a x\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server().store().DeleteFile("alice", name);
        auto first = LoggedIn();
        if (!c.stored.empty()) {
            ASSERT_EQ(Upload(*first, name, c.stored).substr(0, 9), "+OK time=");
        }
        // The second computer.
        auto second = LoggedIn();
        // The counter runs on through the rows, so the expected value is taken from the store
        // right before the upload under test. A merge counts as one change, however many entries
        // it touches.
        const long long change = server().store().FileChange("alice");
        const std::string reply = Upload(*second, name, c.sent, c.settings);
        EXPECT_EQ(Value(reply, "xchange="), change + 1);
        second->SendLine("xfile_get " + name);
        EXPECT_EQ(second->ReadLine(), "+OK size=" + std::to_string(c.expected.size()) +
                                          " time=" + std::to_string(Value(reply, "time=")));
        EXPECT_EQ(second->ReadBytes(c.expected.size()), c.expected);
    }
}

TEST(MergeStampedLines, KeepsTheLineEndsOfTheUploadAndEveryLineOfTheCopy) {
    struct Case {
        const char* copy;
        const char* upload;
        const char* merged;
    };
    // The second row's upload loses its entry, yet its \r\n becomes the line end of the result; an
    // empty upload leaves the copy's own. In the last row 10 beats 9 as a number, although it
    // sorts lower as text, and the line with the 20-digit stamp, too large for 64 bits, neither
    // wins nor is replaced.
    const Case cases[] = {
        {"1:a x\n2:b y\n", "3:b z\n", "1:a x\n3:b z\n"},
        {"1:a x\n", "0:a old\r\n", "1:a x\r\n"},
        {"1:a x\n", "", "1:a x\n"},
        {"", "2:k v w\n", "2:k v w\n"},
        {"1:k\n", "2:k\n", "2:k\n"},
        {"9:a 1\n99999999999999999999:a 2\n", "10:a 3\n", "10:a 3\n99999999999999999999:a 2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.copy + std::string(" + ") + c.upload);
        EXPECT_EQ(MergeStampedLines(c.copy, c.upload), c.merged);
    }
}

TEST_F(ServerTest, ZeroByteUploadIsCompletedByTheReplyToTheCommand) {
    auto client = LoggedIn();
    // No "+OK send data" comes first: with size 0 the reply to the command carries the time and
    // counter at once, so a client must not wait for a prompt.
    std::string reply = client->Command("xfile_put x name=\"web/dir/\" size=\"0\" u_mtime=\"5\"");
    EXPECT_EQ(reply.substr(0, 9), "+OK time=");
    EXPECT_EQ(Value(reply, "xchange="), 1);
    EXPECT_EQ(client->Command("xfile_quota"), "+OK cur=0 max=0");
    client->SendLine("xfile_get web/dir/");
    EXPECT_EQ(client->ReadLine().value_or("").substr(0, 15), "+OK size=0 time");
    EXPECT_EQ(client->Command("xget_userdom"), "+OK alice@quillpost.test");
}

// Three quick uploads would usually fall into the same clock second, so the server has to move the
// time forward by itself. The third goes to another file: the order holds across the user's files,
// not just between versions of one.
TEST_F(ServerTest, UploadTimesIncreaseWithinOneSecond) {
    auto client = LoggedIn();
    long long first = Value(Upload(*client, "web/t", "1"), "time=");
    long long second = Value(Upload(*client, "web/t", "2"), "time=");
    long long third = Value(Upload(*client, "web/u", "3"), "time=");
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
}

TEST_F(ServerTest, Base64UploadAnswersEveryXdataLineAndDownloadsInBase64Lines) {
    auto client = LoggedIn();
    std::string data;
    // The values 0 to 250 include NUL, CR and LF, and since 251 does not divide 600, the two full
    // pieces differ and a swap or repeat of them would show.
    for (int i = 0; i < 1201; ++i)
        data += static_cast<char>(i % 251);
    EXPECT_EQ(client->Command("xfile_put_base64 x name=\"web/b.bin\" size=\"1201\" "),
              "+OK send data");
    EXPECT_EQ(client->Command("xdata " + EncodeBase64(data.substr(0, 600))), "+OK");
    EXPECT_EQ(client->Command("xdata " + EncodeBase64(data.substr(600, 600))), "+OK");
    // 1200 of 1201 bytes have been sent, so one byte is left; it encodes to 4 characters with
    // padding. The line that reaches the announced size gets the final reply in place of the plain
    // "+OK".
    std::string last = EncodeBase64(data.substr(1200));
    EXPECT_EQ(last.size(), 4u);
    std::string reply = client->Command("xdata " + last);
    EXPECT_EQ(reply.substr(0, 9), "+OK time=");

    client->SendLine("top xfile_get_base64 web/b.bin");
    std::vector<std::string> lines = client->ReadMulti();
    // Header, three data lines and the dot. 600 bytes encode to 800 characters, and the remaining
    // byte takes the short third line.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "+OK size=1201 time=" + std::to_string(Value(reply, "time=")));
    EXPECT_EQ(lines[1].size(), 800u);
    EXPECT_EQ(lines[2].size(), 800u);
    EXPECT_EQ(lines[4], ".");
    std::string decoded;
    for (size_t i = 1; i < 4; ++i)
        decoded += DecodeBase64(lines[i]).value_or("?");
    EXPECT_EQ(decoded, data);
}

TEST_F(ServerTest, Base64UploadWithBadOrTooMuchDataStoresNothing) {
    auto client = LoggedIn();
    EXPECT_EQ(client->Command("xfile_put_base64 x name=\"web/c\" size=\"3\" "), "+OK send data");
    // The error ends the transfer, so the following line is accepted as a new upload command. TWFu
    // then decodes to three bytes, one more than the size of 2 announced for it.
    EXPECT_EQ(client->Command("xdata TW-u"), "-ERR bad base64 data");
    EXPECT_EQ(client->Command("xfile_put_base64 x name=\"web/c\" size=\"2\" "), "+OK send data");
    EXPECT_EQ(client->Command("xdata TWFu"), "-ERR more data than announced");
    EXPECT_FALSE(server().store().GetFile("alice", "web/c"));
    // Three ways to get the command wrong: no name, a negative size, and no word between the
    // command and its pairs.
    EXPECT_EQ(client->Command("xfile_put x size=\"1\""), "-ERR bad upload command");
    EXPECT_EQ(client->Command("xfile_put x name=\"web/c\" size=\"-4\""), "-ERR bad upload command");
    EXPECT_EQ(client->Command("xfile_put name=\"web/c\" size=\"1\""), "-ERR bad upload command");
}

TEST_F(ServerTest, QuotaRefusesAnUploadBeforeItsData) {
    server().store().SetQuota("alice", 1);
    auto client = LoggedIn();
    EXPECT_EQ(Upload(*client, "web/q", std::string(1024, 'q')).substr(0, 8), "+OK time");
    EXPECT_EQ(client->Command("xfile_quota"), "+OK cur=1 max=1");
    // Replacing a file counts its new size only.
    EXPECT_EQ(Upload(*client, "web/q", std::string(1000, 'r')).substr(0, 8), "+OK time");
    // 1000 bytes are stored, so 30 more would make 1030, past the limit of 1024.
    EXPECT_EQ(client->Command("xfile_put x name=\"web/other\" size=\"30\" "),
              "-ERR quota exceeded");
    // No data was taken: the next line is a command again.
    EXPECT_EQ(client->Command("xfile_quota"), "+OK cur=1 max=1");
}

TEST_F(ServerTest, ListingMatchesThePatternsAndCarriesSettingsAndTheCounter) {
    auto client = LoggedIn();
    Upload(*client, "web/", "");
    Upload(*client, "web/docs/a.txt", "abc", "u_mtime=\"99\" u_note=\"say \\\"hi\\\"\"");
    Upload(*client, "default.abk", "book");
    Upload(*client, "Quillmate_Global_Prefs.txt", "prefs");
    Upload(*client, "elsewhere.txt", "no");
    // Patterns are separated by commas, and a star stands for any rest, slashes included.
    // elsewhere.txt matches none of them, so four of the five uploads are listed.
    client->SendLine("xfile_liste web,web/*,default.abk,Quillmate*");
    std::vector<std::string> lines = client->ReadMulti();
    ASSERT_EQ(lines.size(), 6u);
    // The 5 is the change counter after five uploads, not the number of lines.
    EXPECT_EQ(lines[0], "+OK 5");
    std::vector<std::string> names;
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        Pairs pairs = ParsePairs(lines[i]);
        names.push_back(PairValue(pairs, "name").value_or("?"));
        EXPECT_TRUE(PairValue(pairs, "time")) << lines[i];
        if (names.back() == "web/docs/a.txt") {
            EXPECT_EQ(PairValue(pairs, "size"), "3");
            EXPECT_EQ(PairValue(pairs, "u_note"), "say \"hi\"");
            EXPECT_EQ(PairValue(pairs, "u_mtime"), "99");
        }
    }
    // Names come in byte order, capitals before small letters.
    EXPECT_EQ(names, (std::vector<std::string>{"Quillmate_Global_Prefs.txt", "default.abk", "web/",
                                               "web/docs/a.txt"}));
    EXPECT_EQ(lines.back(), ".");
}

TEST_F(ServerTest, SettingsUploadAndDeleteChangeTheCounter) {
    auto client = LoggedIn();
    Upload(*client, "web/s.txt", "s", "u_a=\"1\"");
    // The first upload took the counter to 1, so this settings change makes it 2 and the deletion
    // 3; the refused commands in between and after it do not move it.
    EXPECT_EQ(client->Command("xfile_put_info name=\"web/s.txt\" u_a=\"2\" u_b=\"x\" "),
              "+OK xchange=2");
    EXPECT_EQ(server().store().GetFile("alice", "web/s.txt")->settings,
              (Pairs{{"u_a", "2"}, {"u_b", "x"}}));
    EXPECT_EQ(client->Command("xfile_put_info name=\"web/none\" u_a=\"2\""), "-ERR no such file");
    EXPECT_EQ(client->Command("xfile_put_info u_a=\"2\""), "-ERR name needed");
    EXPECT_EQ(client->Command("xfile_delete web/s.txt"), "+OK xchange=3");
    EXPECT_EQ(client->Command("xfile_delete web/s.txt"), "-ERR no such file");
    EXPECT_EQ(server().store().FileChange("alice"), 3);
}

TEST_F(ServerTest, AFileWithAnExpiryGoesAwayAfterIt) {
    auto client = LoggedIn();
    // expire counts seconds: the file is still there right after the upload, and 2100 ms is just
    // past the 2 s.
    std::string reply = client->Command("xfile_put x name=\"web/e\" size=\"0\" expire=\"2\" ");
    EXPECT_EQ(reply.substr(0, 8), "+OK time");
    EXPECT_TRUE(server().store().GetFile("alice", "web/e"));
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    EXPECT_EQ(client->Command("xfile_get web/e"), "-ERR no such file");
}

TEST_F(ServerTest, InstallersAreNamedByVersionAndFetchedForTheInstallerOwner) {
    server().store().AddInstaller("1.5", "dist/setup15.exe", "MZ-installer");
    auto client = LoggedIn();
    Upload(*client, "web/own", "mine");
    EXPECT_EQ(client->Command("xquillmate_download_name 1.5"), "+OK dist/setup15.exe");
    client->SendLine("xfile_do_for $quillmate xfile_get dist/setup15.exe");
    EXPECT_EQ(client->ReadLine().value_or("").substr(0, 16), "+OK size=12 time");
    EXPECT_EQ(client->ReadBytes(12), "MZ-installer");
    // Prefixes nest: top wraps xfile_do_for, which wraps the Base64 download. The 12 bytes fit in
    // one data line, giving three lines with header and dot.
    client->SendLine("top xfile_do_for $quillmate xfile_get_base64 dist/setup15.exe");
    std::vector<std::string> lines = client->ReadMulti();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(DecodeBase64(lines[1]), "MZ-installer");
    client->SendLine("xfile_do_for alice xfile_get web/own");
    EXPECT_EQ(client->ReadLine().value_or("").substr(0, 15), "+OK size=4 time");
    EXPECT_EQ(client->ReadBytes(4), "mine");
    // Another user's files, other commands and unknown owners are refused.
    EXPECT_EQ(client->Command("xfile_do_for bob xfile_get web/x"), "-ERR permission denied");
    EXPECT_EQ(client->Command("xfile_do_for nobody xfile_get web/x"), "-ERR permission denied");
    EXPECT_EQ(client->Command("xfile_do_for alice xfile_delete web/own"),
              "-ERR xfile_do_for takes xfile_get or xfile_get_base64");
    // The installers are not the user's files; their folder names are no user's names.
    server().store().AddInstaller("1.6", "setup16.exe", "MZ-16");
    EXPECT_EQ(client->Command("xfile_get setup16.exe"), "-ERR no such file");
    EXPECT_EQ(client->Command("xfile_get dist/setup15.exe"), "-ERR bad file name");
    // setup16.exe exists, so this refusal comes from the dot component in the name and not from a
    // missing file.
    EXPECT_EQ(client->Command("xfile_do_for $quillmate xfile_get dist/../setup16.exe"),
              "-ERR bad file name");
}

// The names a client gives its files on the server, and the names a server refuses: each
// upload (raw and Base64), settings upload, deletion and download of a refused name is
// answered "-ERR bad file name", stores and changes nothing, and leaves the connection
// serving.
TEST_F(ServerTest, FileNamesOutsideTheUsersTreeOrWithDotComponentsAreRefused) {
    auto client = LoggedIn();
    struct Case {
        std::string name;
        bool accepted;
    };
    // Accepted are names without a folder and names under "web/", compared with case. One or two
    // dots are refused as a whole component, not as part of a name, which is why ..hidden and a..b
    // pass. Empty components, a leading slash, backslashes and control characters, 0x7f included,
    // are refused.
    const Case cases[] = {
        {"web/a.txt", true},
        {"web/sub/x.txt", true},
        {"web/deep/er/still.txt", true},
        {"web/My File (1).txt", true},
        {"web/q\"uote", true},
        {"web/..hidden", true},
        {"web/a..b", true},
        {"default.abk", true},
        {"Quillmate_Global_Prefs.txt", true},
        {"sub/x.txt", false},
        {"WEB/x.txt", false},
        {"webx/a.txt", false},
        {"web/../evil", false},
        {"../evil", false},
        {"..", false},
        {".", false},
        {"web/sub/../../evil", false},
        {"web/..", false},
        {"web/./x", false},
        {"web//x", false},
        {"/etc/passwd", false},
        {"/web/a.txt", false},
        {"web\\..\\evil", false},
        {"web/a\\b", false},
        {"web/a\tb", false},
        {"web/a\nb", false},
        {"web/a\rb", false},
        {std::string("web/a\0b", 7), false},
        {"web/a\x7f", false},
    };
    // The counter expected so far; it grows with the accepted rows alone, so the check in the
    // refused rows shows that a refusal changes nothing.
    long long change = 0;
    for (const Case& c : cases) {
        const std::string reply = Upload(*client, c.name, "data");
        if (c.accepted) {
            EXPECT_EQ(reply.substr(0, 9), "+OK time=") << c.name;
            EXPECT_EQ(Value(reply, "xchange="), ++change) << c.name;
            ASSERT_TRUE(server().store().GetFile("alice", c.name)) << c.name;
            EXPECT_EQ(server().store().GetFile("alice", c.name)->data, "data") << c.name;
            continue;
        }
        EXPECT_EQ(reply, "-ERR bad file name") << c.name;
        EXPECT_EQ(
            client->Command("xfile_put_base64 x name=\"" + EscapeValue(c.name) + "\" size=\"4\""),
            "-ERR bad file name")
            << c.name;
        EXPECT_EQ(client->Command("xfile_put_info name=\"" + EscapeValue(c.name) + "\" u_a=\"1\""),
                  "-ERR bad file name")
            << c.name;
        EXPECT_FALSE(server().store().GetFile("alice", c.name)) << c.name;
        EXPECT_EQ(server().store().FileChange("alice"), change) << c.name;
        // The connection goes on: the refused upload took no data.
        EXPECT_EQ(client->Command("xget_userdom"), "+OK alice@quillpost.test") << c.name;
    }

    // Line commands carry the name as it stands; a name already in the store (seeded, as no
    // client could have stored it) is still refused.
    server().store().PutFile("alice", "sub/x.txt", "seeded", {}, 0);
    server().store().PutFile("alice", "web/../evil", "seeded", {}, 0);
    for (const char* name : {"sub/x.txt", "web/../evil", "web//x", "/etc/passwd", "web\\x"}) {
        EXPECT_EQ(client->Command(std::string("xfile_delete ") + name), "-ERR bad file name")
            << name;
        EXPECT_EQ(client->Command(std::string("xfile_get ") + name), "-ERR bad file name") << name;
        // A refusal under top is a single line without a dot; a dot would be read as the reply to
        // the next command and fail it.
        EXPECT_EQ(client->Command(std::string("top xfile_get_base64 ") + name),
                  "-ERR bad file name")
            << name;
        EXPECT_EQ(client->Command(std::string("xfile_do_for alice xfile_get ") + name),
                  "-ERR bad file name")
            << name;
    }
    EXPECT_TRUE(server().store().GetFile("alice", "sub/x.txt"));
    EXPECT_TRUE(server().store().GetFile("alice", "web/../evil"));
    EXPECT_EQ(client->Command("xfile_delete web/sub/x.txt").substr(0, 11), "+OK xchange");
}

TEST_F(ServerTest, FoldersAreUploadedWithoutData) {
    auto client = LoggedIn();
    // A name ending in a slash is a folder: it is uploaded with size 0, can carry settings and is
    // deleted like a file.
    for (const char* folder : {"web/", "web/dir/", "web/dir/inner/"}) {
        std::string reply =
            client->Command(std::string("xfile_put x name=\"") + folder + "\" size=\"0\" ");
        EXPECT_EQ(reply.substr(0, 9), "+OK time=") << folder;
        // Read after the upload, which has moved the counter itself, so the settings change must
        // give exactly one more.
        const std::string next = std::to_string(server().store().FileChange("alice") + 1);
        EXPECT_EQ(client->Command(std::string("xfile_put_info name=\"") + folder + "\" u_a=\"1\""),
                  "+OK xchange=" + next)
            << folder;
    }
    EXPECT_EQ(Upload(*client, "web/dir/", "data"), "-ERR a folder takes no data");
    EXPECT_EQ(client->Command("xfile_put_base64 x name=\"web/full/\" size=\"4\""),
              "-ERR a folder takes no data");
    EXPECT_FALSE(server().store().GetFile("alice", "web/full/"));
    EXPECT_EQ(server().store().GetFile("alice", "web/dir/")->data, "");
    EXPECT_EQ(client->Command("xfile_delete web/dir/inner/").substr(0, 11), "+OK xchange");
}

TEST_F(ServerTest, OwnCalendarCommandsKeepTheChangeValueAndIdRanges) {
    auto client = LoggedIn();
    // A second connection of the same user gets a start 1000 higher, so the ids the two give to
    // new events need not clash.
    EXPECT_EQ(client->Command("xcal_id_range"), "+OK 1000");
    EXPECT_EQ(LoggedIn()->Command("xcal_id_range"), "+OK 2000");
    // The p_change sent by the client is ignored: the server puts in the calendar's next change
    // value, here 1, and xcal_get shows it once.
    EXPECT_EQ(client->Command("xcal_set 1001 x_name=\"Lunch\" p_change=\"0\" x_duration=\"3600\""),
              "+OK id=1001 p_change=\"1\"");
    EXPECT_EQ(client->Command("xcal_set 1002 x_name=\"Tea\""), "+OK id=1002 p_change=\"2\"");
    EXPECT_EQ(client->Command("xcal_get 1001"),
              "+OK id=\"1001\" p_change=\"1\" x_name=\"Lunch\" x_duration=\"3600\" ");
    // The status line carries the latest change value, and the lines below it give the id and
    // change value of each event.
    client->SendLine("xcal_list");
    EXPECT_EQ(client->ReadMulti(),
              (std::vector<std::string>{"+OK change=2 write=1 read=1", "1001 1", "1002 2", "."}));
    // A deletion takes a change value too, so the counter goes to 3, and the refusals after it
    // leave it there.
    EXPECT_EQ(client->Command("xcal_del 1001"), "+OK 3");
    struct Case {
        const char* command;
        const char* reply;
    } refusals[] = {
        {"xcal_del 1001", "-ERR no such event"},
        {"xcal_get 1001", "-ERR no such event"},
        {"xcal_set 0 x_name=\"a\"", "-ERR bad event id"},
        {"xcal_set x x_name=\"a\"", "-ERR bad event id"},
    };
    for (const Case& c : refusals)
        EXPECT_EQ(client->Command(c.command), c.reply) << c.command;
    EXPECT_EQ(server().store().CalendarChange("alice"), 3);
}

TEST_F(ServerTest, ContactCalendarsFollowTheRightsTheOwnerGave) {
    auto bob = LoggedIn("bob");
    EXPECT_EQ(bob->Command("xcal_set 7 x_name=\"Bob's\""), "+OK id=7 p_change=\"1\"");
    auto alice = LoggedIn();
    // Without rights the list is no error but an empty one, and its change=0 hides that bob's
    // counter stands at 1; reading an event is refused outright.
    alice->SendLine("xcal_do_for bob@quillpost.test xcal_list");
    EXPECT_EQ(alice->ReadMulti(), (std::vector<std::string>{"+OK change=0 write=0 read=0", "."}));
    EXPECT_EQ(alice->Command("xcal_do_for bob@quillpost.test xcal_get 7"),
              "-ERR permission denied");

    // The pair is read, then write, as the next status line shows.
    server().store().SetRights("bob", "alice", {true, false});
    alice->SendLine("top xcal_do_for bob@quillpost.test xcal_list");
    EXPECT_EQ(alice->ReadMulti(),
              (std::vector<std::string>{"+OK change=1 write=0 read=1", "7 1", "."}));
    EXPECT_EQ(alice->Command("xcal_do_for bob xcal_get 7"),
              "+OK id=\"7\" p_change=\"1\" x_name=\"Bob's\" ");
    // Asking for an id range needs the write right too, although it changes no event.
    for (const char* write : {"xcal_set 7 x_name=\"x\"", "xcal_del 7", "xcal_id_range"})
        EXPECT_EQ(alice->Command(std::string("xcal_do_for bob ") + write),
                  "-ERR permission denied");

    server().store().SetRights("bob", "alice", {true, true});
    // Ranges are counted per calendar: bob's has given out none so far, so alice gets its first.
    EXPECT_EQ(alice->Command("xcal_do_for bob xcal_id_range"), "+OK 1000");
    EXPECT_EQ(alice->Command("xcal_do_for bob xcal_set 8 x_name=\"From Alice\""),
              "+OK id=8 p_change=\"2\"");
    bob->SendLine("xcal_list");
    EXPECT_EQ(bob->ReadMulti(),
              (std::vector<std::string>{"+OK change=2 write=1 read=1", "7 1", "8 2", "."}));
    EXPECT_EQ(alice->Command("xcal_do_for nobody xcal_list"), "-ERR no such user");
    EXPECT_EQ(alice->Command("xcal_do_for bob xfile_quota"),
              "-ERR xcal_do_for takes a calendar command");
    // Alice's own calendar is untouched.
    EXPECT_EQ(server().store().CalendarChange("alice"), 0);
}

TEST_F(ServerTest, SavedEventsCanBeSentBackForReloading) {
    Config config;
    config.calendar_reload_on_save = true;
    StartWith(config);
    EXPECT_EQ(LoggedIn()->Command("xcal_set 3 x_name=\"r\""),
              "+OK id=3 p_change=\"1\" x_reload=\"1\"");
}

TEST_F(ServerTest, PresenceIsStoredAndListedForTheOtherUsers) {
    auto alice = LoggedIn();
    auto bob = LoggedIn("bob");
    EXPECT_EQ(alice->Command("xstatus_set state=idle ago=30 msg=\"at lunch\""), "+OK");
    bob->SendLine("xcontact_status");
    EXPECT_EQ(bob->ReadMulti(),
              (std::vector<std::string>{
                  "+OK", "alice@quillpost.test state=idle ago=30 msg=\"at lunch\"", "."}));
    // The list leaves out the asking user, and bob has set no presence, so alice sees nothing.
    alice->SendLine("xcontact_status");
    EXPECT_EQ(alice->ReadMulti(), (std::vector<std::string>{"+OK", "."}));
}

TEST_F(ServerTest, TwoConnectionsOfOneUserShareFilesAndCounters) {
    auto first = LoggedIn();
    auto second = LoggedIn();
    std::string reply = Upload(*first, "web/shared.txt", "from the first");
    EXPECT_EQ(Value(reply, "xchange="), 1);
    second->SendLine("xfile_liste web/*");
    std::vector<std::string> lines = second->ReadMulti();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "+OK 1");
    EXPECT_EQ(PairValue(ParsePairs(lines[1]), "time"), std::to_string(Value(reply, "time=")));
    second->SendLine("xfile_get web/shared.txt");
    // Takes the header line off first, so that the 14 bytes read next are the content.
    second->ReadLine();
    EXPECT_EQ(second->ReadBytes(14), "from the first");
    EXPECT_EQ(second->Command("xfile_delete web/shared.txt"), "+OK xchange=2");
    // Counter 2 with no file listed: the upload and the deletion both count, though the second
    // connection made the latter.
    first->SendLine("xfile_liste web/*");
    EXPECT_EQ(first->ReadMulti(), (std::vector<std::string>{"+OK 2", "."}));
    // Bob's files are his own.
    auto bob = LoggedIn("bob");
    bob->SendLine("xfile_liste web/*");
    EXPECT_EQ(bob->ReadMulti(), (std::vector<std::string>{"+OK 0", "."}));
}

} // namespace
} // namespace quillpost
