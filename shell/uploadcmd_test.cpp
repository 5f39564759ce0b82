// Tests of the upload client protocol: records that break the layout are refused and change
// nothing, every option of a well-formed request is read as the protocol says, and one request
// shares its file, then replies, then hands over its start flags, with the reply's exact bytes.
#include "shell/uploadcmd.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/win/messages.h"
#include "platform/win/windownumber.h"
#include "runtime/version.h"

namespace {

// What the handlers saw, in the order it happened.
struct Seen {
    // Share, Client and Start each add their name here, so comparing the whole list checks the
    // order and also that nothing else was called.
    std::vector<std::string> events;
    std::vector<std::string> files;
    UploadFileOptions options;
    // -1 stands for "Start was not called"; a request without start switches hands over 0, which
    // must stay distinguishable.
    int flags = -1;
    std::vector<std::string> replies; // each reply's bytes, its zero byte included
    std::vector<WPARAM> reply_wparams;
    std::vector<ULONG_PTR> reply_numbers;
};
// Global because the handlers and the window procedure are plain functions without a context
// argument. SetUp clears it, and a test that handles several requests clears it again between
// them.
Seen seen;

// Takes the place of the shared files window: files from several calls add up, while options holds
// those of the last call.
void Share(const AList<AnsiString>& files, const UploadFileOptions& options) {
    seen.events.push_back("share");
    for (int i = 0; i < files.Count(); ++i)
        seen.files.push_back(files.Item(i).c_str());
    seen.options = options;
}

void Start(int flags) {
    seen.events.push_back("start");
    seen.flags = flags;
}

// Window procedure of the pretended client. Messages other than WM_COPYDATA, such as those that
// come with creating and destroying the window, go on to DefWindowProc.
LRESULT Client(HWND window, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg != WM_COPYDATA) return DefWindowProc(window, msg, wparam, lparam);
    auto* data = reinterpret_cast<COPYDATASTRUCT*>(lparam);
    seen.events.push_back("reply");
    // Copied by length, because a construction from the pointer alone would stop at the zero byte,
    // and that byte is part of what the tests compare. The copy is also needed because the
    // sender's data is only good while the message is handled.
    seen.replies.emplace_back(static_cast<const char*>(data->lpData), data->cbData);
    seen.reply_wparams.push_back(wparam);
    seen.reply_numbers.push_back(data->dwData);
    return 1;
}

// Each test gets both handlers installed and a client window in its own process. The reply is
// sent, not posted, so Client has run by the time Handle returns and seen can be checked at once,
// without a message loop.
class UploadCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        seen = Seen();
        SetUploadFilesHandler(&Share);
        SetUploadStartHandler(&Start);
        WNDCLASS wc{};
        wc.lpfnWndProc = Client;
        wc.lpszClassName = "QuillmateTestUploadClient";
        // TearDown does not unregister the class, so a later test in the same process can find it
        // already there. The result is therefore not checked; the window created below is what has
        // to succeed.
        RegisterClass(&wc);
        // A title of its own, so that test programs running side by side never share it.
        std::random_device random;
        const std::string title = "UploadClient/test/" + std::to_string(random());
        client_ = CreateWindowEx(0, wc.lpszClassName, title.c_str(), 0, 0, 0, 0, 0, nullptr,
                                 nullptr, nullptr, nullptr);
        // A fatal failure in SetUp makes gtest skip the test's body, so no test runs with a null
        // window or a number of 0.
        ASSERT_NE(client_, nullptr);
        number_ = qm::RemoteWindowNumber(client_);
        ASSERT_NE(number_, 0u);
    }
    void TearDown() override {
        DestroyWindow(client_);
        // Both handler pointers outlive the fixture; back at null, they no longer lead a later
        // request into Share or Start.
        SetUploadFilesHandler(nullptr);
        SetUploadStartHandler(nullptr);
    }

    // Puts the number of the fixture's window into the record, so that replies arrive at Client.
    std::vector<unsigned char> Record(const std::vector<AnsiString>& arguments,
                                      const AnsiString& folder = "/home/user/work") {
        return UploadRequestRecord(number_, arguments, folder);
    }
    // Calls the handler directly with what would be lpData and cbData, so no messaging window is
    // needed.
    LRESULT Handle(const std::vector<unsigned char>& record) {
        return QuillmateProcessCommandLineMessage(record.data(), static_cast<DWORD>(record.size()));
    }

    // A test that destroys the window itself sets this to null, so that TearDown does not destroy
    // it a second time.
    HWND client_ = nullptr;
    DWORD number_ = 0;
};

std::string Help() {
    return UploadHelpText().c_str();
}

// Offsets are written as plain numbers instead of the header's constants: clients depend on the
// layout, and a changed constant has to fail here rather than move along with the test.
TEST_F(UploadCommands, TheRecordHasTheFixedLayout) {
    const std::vector<unsigned char> record =
        UploadRequestRecord(0x11223344, {"client.exe", "-start"}, "/tmp");
    // The fixed part, then the four characters of "/tmp" and its zero byte.
    ASSERT_EQ(record.size(), 5008u + 5u);
    // The window number with its lowest byte first, then the count 2, which includes argument 0.
    const unsigned char head[] = {0x44, 0x33, 0x22, 0x11, 2, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(record.data(), head, sizeof head));
    EXPECT_EQ(0, std::memcmp(record.data() + 8, "client.exe\0", 11));
    // Slot 1 starts at 8 + 100 = 108; the 7 bytes are "-start" and its zero byte.
    EXPECT_EQ(0, std::memcmp(record.data() + 108, "-start\0", 7));
    EXPECT_EQ(record[208], 0); // a slot not in use
    EXPECT_EQ(0, std::memcmp(record.data() + 5008, "/tmp\0", 5));
    // What cannot be written is not written.
    EXPECT_TRUE(UploadRequestRecord(1, {AnsiString(std::string(100, 'a'))}, "").empty());
    // 99 characters and the zero byte fill the slot exactly; the 100 characters above leave no
    // room for it.
    EXPECT_FALSE(UploadRequestRecord(1, {AnsiString(std::string(99, 'a'))}, "").empty());
    EXPECT_TRUE(UploadRequestRecord(1, std::vector<AnsiString>(51, "a"), "").empty());
}

// Each case damages a copy of one good record that names a file and a start switch. If a refused
// record were acted on at all, seen would show the file or the flags.
TEST_F(UploadCommands, RecordsThatBreakTheLayoutAreRefusedAndChangeNothing) {
    const std::vector<unsigned char> good = Record({"client", "-upload", "a.txt", "-cal"});
    // Changes the count at offset 4 and nothing else, so the count is the only reason to refuse
    // the record.
    auto with_count = [&](std::int32_t count) {
        std::vector<unsigned char> r = good;
        std::memcpy(r.data() + 4, &count, 4); // little-endian, as the machine is
        return r;
    };
    struct Case {
        const char* what;
        std::vector<unsigned char> record;
        bool replied; // long enough to name the client's window
    };
    std::vector<unsigned char> unended_slot = good;
    // The whole slot has to be overwritten, since a single zero byte left in it would end the text
    // and make the slot valid.
    std::memset(unended_slot.data() + 8 + 100 * 2, 'x', 100); // slot 2 ("a.txt") in use
    std::vector<unsigned char> unended_first = good;
    std::memset(unended_first.data() + 8, 'x', 100); // slot 0, the client's own path
    std::vector<unsigned char> unended_folder = good;
    // The record ends with the folder, so its last byte is the folder's zero byte.
    unended_folder.back() = 'x';
    const Case cases[] = {
        {"empty folder byte missing", std::vector<unsigned char>(good.begin(), good.begin() + 5008),
         true},
        {"half a record", std::vector<unsigned char>(good.begin(), good.begin() + 2000), true},
        {"only the window", std::vector<unsigned char>(good.begin(), good.begin() + 4), true},
        {"three bytes", std::vector<unsigned char>(good.begin(), good.begin() + 3), false},
        {"count -1", with_count(-1), true},
        {"count 0", with_count(0), true},
        {"count 51", with_count(51), true},
        {"count far too large", with_count(0x7fffffff), true},
        {"count negative", with_count(INT32_MIN), true},
        {"argument slot without its zero byte", unended_slot, true},
        {"first slot without its zero byte", unended_first, true},
        {"folder without its zero byte", unended_folder, true},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that the reply of one case is not counted in the next.
        seen = Seen();
        EXPECT_EQ(Handle(c.record), 0) << c.what;
        EXPECT_TRUE(seen.files.empty()) << c.what;
        EXPECT_EQ(seen.flags, -1) << c.what << ": no start flags handed over";
        if (c.replied) {
            // ASSERT rather than EXPECT, because the lines below use replies[0], which does not
            // exist when no reply came.
            ASSERT_EQ(seen.replies.size(), 1u) << c.what;
            // rfind with position 0 can match only at the start, so this tests the prefix and
            // leaves the wording of the reason open.
            EXPECT_EQ(seen.replies[0].rfind("Invalid request (", 0), 0u) << c.what;
            EXPECT_EQ(seen.replies[0].back(), '\0') << c.what;
        } else {
            EXPECT_TRUE(seen.replies.empty()) << c.what;
        }
    }
    // The length alone would pass, so this reaches the null check, both in the read and before the
    // error reply takes the window number from the record.
    EXPECT_EQ(QuillmateProcessCommandLineMessage(nullptr, 6000), 0);
    // The same record whole is taken, and so is one whose slots past the count hold anything.
    seen = Seen();
    std::vector<unsigned char> junk_after = good;
    // good uses slots 0 to 3. The fill starts at slot 4, offset 408, and its 4600 bytes end at
    // 5008, just before the folder.
    std::memset(junk_after.data() + 8 + 100 * 4, 'x', 100 * 46);
    EXPECT_EQ(Handle(junk_after), 1);
    EXPECT_EQ(seen.files, std::vector<std::string>{"/home/user/work/a.txt"});
    // The flag of "-cal", taken from slot 3, the last one in use.
    EXPECT_EQ(seen.flags, 0x2);
}

// Runs each case through writing, reading and parsing, but not through the message handler:
// nothing is shared or replied, and the window number 9 need not name a window.
TEST_F(UploadCommands, EachOptionIsReadAsTheProtocolSays) {
    struct Case {
        std::vector<AnsiString> arguments; // after the client's own path
        const char* folder;
        const char* file;  // "" for none
        const char* reply; // "" empty, "help", or the unknown argument
        int flags;
        UploadFileOptions options;
    };
    // Starts from the default options, so that a case states only the fields its arguments change
    // and the rest are checked against their defaults.
    auto opts = [](auto set) {
        UploadFileOptions o;
        set(o);
        return o;
    };
    UploadFileOptions none;
    const Case cases[] = {
        {{}, "/w", "", "", 0, none},
        {{"-upload", "a.txt"}, "/w", "/w/a.txt", "", 0, none},
        {{"-upload", "a.txt"}, "/w/", "/w/a.txt", "", 0, none},
        {{"-upload", "a.txt"}, "/", "/a.txt", "", 0, none},
        {{"-upload", "a.txt"}, "C:\\Users\\", "C:\\Users\\a.txt", "", 0, none},
        {{"-upload", "a.txt"}, "", "a.txt", "", 0, none},
        {{"-upload", "sub/a.txt"}, "/w", "/w/sub/a.txt", "", 0, none},
        {{"-upload", "/abs/a.txt"}, "/w", "/abs/a.txt", "", 0, none},
        {{"-upload", "D:\\x.txt"}, "/w", "D:\\x.txt", "", 0, none},
        {{"-upload", "\\\\host\\x.txt"}, "/w", "\\\\host\\x.txt", "", 0, none},
        {{"-upload", "a", "-upload", "b"}, "/w", "/w/b", "", 0, none},
        {{"-upload", "-cal"}, "/w", "/w/-cal", "", 0, none},
        {{"-upload"}, "/w", "", "-upload", 0, none},
        {{"-Upload", "a"}, "/w", "", "-Upload", 0, none},
        {{"-folder="}, "/w", "", "", 0, opts([](auto& o) { o.target_folder = "."; })},
        {{"-folder=random"}, "/w", "", "", 0, opts([](auto& o) { o.target_folder = "random"; })},
        {{"-folder=a b/c"}, "/w", "", "", 0, opts([](auto& o) { o.target_folder = "a b/c"; })},
        {{"-expire=7"}, "/w", "", "", 0, opts([](auto& o) {
             o.expiry_given = true;
             o.expiry_days = 7;
         })},
        {{"-expire=off"}, "/w", "", "", 0, opts([](auto& o) { o.expiry_given = true; })},
        {{"-expire="}, "/w", "", "", 0, opts([](auto& o) { o.expiry_given = true; })},
        {{"-expire= -3days"}, "/w", "", "", 0, opts([](auto& o) {
             // strtol skips the blank, takes the sign and the 3 and stops at "d". The negative
             // number is passed on as it is.
             o.expiry_given = true;
             o.expiry_days = -3;
         })},
        {{"-expire=99999999999"}, "/w", "", "", 0, opts([](auto& o) {
             o.expiry_given = true;
             // The largest 32-bit int, at which ExpiryDays holds the larger number given.
             o.expiry_days = 2147483647;
         })},
        {{"-start"}, "/w", "", "", 0, opts([](auto& o) { o.share_at_once = true; })},
        {{"-copy"}, "/w", "", "", 0, opts([](auto& o) {
             // Both fields are set here, while "-copy=off" sets only copy_link_given. The case
             // with both spellings shows that the later one decides.
             o.copy_link_given = true;
             o.copy_link = true;
         })},
        {{"-copy=off"}, "/w", "", "", 0, opts([](auto& o) { o.copy_link_given = true; })},
        {{"-copy", "-copy=off"}, "/w", "", "", 0, opts([](auto& o) { o.copy_link_given = true; })},
        {{"-close"}, "/w", "", "", 0, opts([](auto& o) {
             o.close_given = true;
             o.close_when_done = true;
         })},
        {{"-close=off"}, "/w", "", "", 0, opts([](auto& o) { o.close_given = true; })},
        {{"-cal", "-fs", "-prefs"}, "/w", "", "", 0x406, none},
        {{"-stop"}, "/w", "", "", 0x10, none},
        {{"-notray"}, "/w", "", "", 0x200, none},
        {{"-sharefile", "a"}, "/w", "", "-sharefile", 0, none},
        {{"-?"}, "/w", "", "help", 0, none},
        {{"--"}, "/w", "", "help", 0, none},
        {{"?"}, "/w", "", "help", 0, none},
        // Examination stops at help or an unknown argument; what came before still counts.
        {{"-cal", "-?", "-fs", "-start"}, "/w", "", "help", 0x2, none},
        {{"-upload", "a", "-cal", "bogus", "-fs", "-start"}, "/w", "/w/a", "bogus", 0x2, none},
    };
    for (const Case& c : cases) {
        // The parse skips slot 0, so this name must not show up in any result; the case's own
        // arguments start at slot 1.
        std::vector<AnsiString> arguments = {"uploader.exe"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        // The cases have no names, so a failure is identified by its arguments and folder.
        std::string label;
        for (const AnsiString& a : arguments)
            label += std::string(" ") + a.c_str();
        label += std::string(" in ") + c.folder;
        UploadRequest request;
        std::string reason;
        const std::vector<unsigned char> record = UploadRequestRecord(9, arguments, c.folder);
        // Stops the test on a refused record, since the parse would otherwise work on an empty
        // request and report misleading differences.
        ASSERT_TRUE(UploadRequestRead(record.data(), record.size(), request, reason)) << label;
        const UploadCommand command = UploadCommandParse(request);
        EXPECT_STREQ(command.file.c_str(), c.file) << label;
        EXPECT_EQ(command.start_flags, c.flags) << label;
        const std::string reply = c.reply;
        if (reply.empty())
            EXPECT_STREQ(command.reply.c_str(), "") << label;
        else if (reply == "help")
            EXPECT_EQ(command.reply.c_str(), Help()) << label;
        else
            EXPECT_EQ(command.reply.c_str(), "Unknown option (" + reply + ")\n\n" + Help())
                << label;
        const UploadFileOptions& o = command.options;
        EXPECT_EQ(o.share_at_once, c.options.share_at_once) << label;
        // No argument sets text, so it is compared with the empty text in every case and not with
        // the case's options.
        EXPECT_STREQ(o.text.c_str(), "") << label;
        EXPECT_STREQ(o.target_folder.c_str(), c.options.target_folder.c_str()) << label;
        EXPECT_EQ(o.expiry_given, c.options.expiry_given) << label;
        EXPECT_EQ(o.expiry_days, c.options.expiry_days) << label;
        EXPECT_EQ(o.copy_link_given, c.options.copy_link_given) << label;
        EXPECT_EQ(o.copy_link, c.options.copy_link) << label;
        EXPECT_EQ(o.close_when_done, c.options.close_when_done) << label;
        EXPECT_EQ(o.close_given, c.options.close_given) << label;
    }
}

TEST_F(UploadCommands, TheHelpTextNamesTheVersionAndEveryOption) {
    const std::string help = Help();
    // The version comes from ProgramVersion, so a new version number does not break the test.
    EXPECT_EQ(help.rfind(std::string("Quillmate Version ") + ProgramVersion() + "\nUsage:\n", 0),
              0u);
    EXPECT_NE(help.find(" Quillmate [-cal] [-fs] [-upload filename [-start] [-copy[=off]] "
                        "[-close[=off]] [-expire=(number)|off] [-folder=(name)|random]]\n\n"
                        " -cal        Start calendar module\n"),
              std::string::npos);
    const std::string last = " -start      Automatically start the upload without waiting for "
                             "the button to be pressed\n";
    // Comparing the tail of the same length, instead of searching for it, also shows that nothing
    // follows the last line.
    EXPECT_EQ(help.substr(help.size() - last.size()), last);
}

TEST_F(UploadCommands, ARequestSharesThenRepliesThenStarts) {
    const UINT done = RegisterWindowMessage("QuillmateCmdLineDone");
    // With 0 here SendReply would send nothing, and the checks of the reply below would fail for a
    // reason of their own.
    ASSERT_NE(done, 0u);
    EXPECT_EQ(Handle(Record({"uploader", "-cal", "-upload", "report.pdf", "-start", "-folder=x"})),
              1);
    // The order is part of the protocol: the client has its reply before the start flags are
    // carried out.
    EXPECT_EQ(seen.events, (std::vector<std::string>{"share", "reply", "start"}));
    EXPECT_EQ(seen.files, std::vector<std::string>{"/home/user/work/report.pdf"});
    // This and the folder show that the parsed options reach the share handler along with the
    // file.
    EXPECT_TRUE(seen.options.share_at_once);
    EXPECT_STREQ(seen.options.target_folder.c_str(), "x");
    EXPECT_EQ(seen.flags, 0x2);
    // The reply: wParam 0, the registered number, the empty text with its zero byte.
    ASSERT_EQ(seen.replies.size(), 1u);
    // Built from a count and a character, because a std::string made from the literal "\0" would
    // be empty.
    EXPECT_EQ(seen.replies[0], std::string(1, '\0'));
    EXPECT_EQ(seen.reply_wparams[0], 0u);
    EXPECT_EQ(seen.reply_numbers[0], done);

    // Only the client's program: nothing shared, the empty reply, start flags 0.
    seen = Seen();
    EXPECT_EQ(Handle(Record({"uploader"})), 1);
    // Without a file the share step is left out, while the reply and the start handler follow for
    // every accepted record.
    EXPECT_EQ(seen.events, (std::vector<std::string>{"reply", "start"}));
    EXPECT_EQ(seen.replies, std::vector<std::string>{std::string(1, '\0')});
    // 0 and not -1: Start is called even when no start switch was given.
    EXPECT_EQ(seen.flags, 0);

    // Help: the text and its zero byte, nothing shared.
    seen = Seen();
    EXPECT_EQ(Handle(Record({"uploader", "-?"})), 1);
    // The zero byte is added by hand, because Help() returns the text without it.
    EXPECT_EQ(seen.replies, std::vector<std::string>{Help() + std::string(1, '\0')});
    EXPECT_TRUE(seen.files.empty());
}

TEST_F(UploadCommands, AReplyToAWindowThatIsGoneIsLostAndTheRequestStillHandled) {
    // Built while the window still exists, so the record carries a number that was valid and has
    // gone stale by the time it is handled.
    std::vector<unsigned char> record = Record({"uploader", "-upload", "a", "-fs"});
    DestroyWindow(client_);
    client_ = nullptr;
    EXPECT_EQ(Handle(record), 1);
    // Only "reply" is missing: SendReply logs the lost window and returns, and the start flags are
    // handed over all the same.
    EXPECT_EQ(seen.events, (std::vector<std::string>{"share", "start"}));
    EXPECT_EQ(seen.flags, 0x4);
    // A window number that never named a window.
    seen = Seen();
    // Asks for help so that the reply has text to lose. The record itself is well formed, so the
    // result is still 1.
    record = UploadRequestRecord(0, {"uploader", "-?"}, "/");
    EXPECT_EQ(Handle(record), 1);
    EXPECT_TRUE(seen.replies.empty());
}

} // namespace
