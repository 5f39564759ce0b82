// The address book in the running program: the real program run as its own process on a real
// X server loads "default.abk" from its user data folder into the preferences window's
// Address Book page, and a change made there with the real mouse (the contact's "View
// Calendar" box, found on the screen as the list draws it) is written back to "default.abk"
// by "Apply & Close".
#include "platform/rtl/environ.h"
#include "platform/rtl/spawn.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/screengrab.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Output(const std::string& command, int* code = nullptr) {
    const fs::path out = fs::temp_directory_path() / "addressbook-xtest-output.txt";
    const int status = std::system((command + " >'" + out.string() + "' 2>/dev/null").c_str());
    if (code) *code = status;
    return ReadAll(out);
}

bool Tool(const std::string& command) {
    int code = 0;
    Output(command, &code);
    return code == 0;
}

void Pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::string WaitForWindow(const std::string& title) {
    for (int i = 0; i < 300; ++i) {
        std::istringstream ids(Output("xdotool search --onlyvisible --name '^" + title + "$'"));
        std::string id;
        if (ids >> id) return id;
        Pause(100);
    }
    return "";
}

TRect Geometry(const std::string& id) {
    std::istringstream lines(Output("xdotool getwindowgeometry --shell " + id));
    std::map<std::string, int> values;
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        if (equals != std::string::npos)
            values[line.substr(0, equals)] = std::atoi(line.c_str() + equals + 1);
    }
    return TRect(values["X"], values["Y"], values["X"] + values["WIDTH"],
                 values["Y"] + values["HEIGHT"]);
}

// The check boxes the list draws: 11 by 11 squares framed in grey (0x808080), top-left
// corners in reading order.
std::vector<TPoint> CheckBoxes(TBitmap& grab) {
    const TColor frame = static_cast<TColor>(0x808080);
    auto is_frame = [&](int x, int y) { return grab.Canvas()->Pixel(x, y) == frame; };
    std::vector<TPoint> found;
    for (int y = 0; y + 10 < grab.Height(); ++y)
        for (int x = 0; x + 10 < grab.Width(); ++x) {
            bool square = true;
            for (int k = 0; k <= 10 && square; ++k)
                square = is_frame(x + k, y) && is_frame(x + k, y + 10) && is_frame(x, y + k) &&
                         is_frame(x + 10, y + k);
            if (square && !is_frame(x + 5, y + 5)) found.push_back(TPoint(x, y));
        }
    return found;
}

class AddressBookInTheProgram : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(nullptr, rtl_getenv("DISPLAY")) << "runs under an X server";
        folder_ = fs::temp_directory_path() / "addressbook-program";
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "home");
        fs::create_directories(folder_ / "from");
        for (const char* name : {"quillmate", "libhorolink.so", "install_manifest.txt"})
            if (fs::exists(fs::path(QM_TEST_BIN_DIR) / name))
                fs::copy_file(fs::path(QM_TEST_BIN_DIR) / name, folder_ / "from" / name);
        ASSERT_TRUE(fs::exists(folder_ / "from" / "quillmate"));
    }
    void TearDown() override {
        if (pid_ > 0 && rtl_spawn_wait(pid_, 0, nullptr) == 0) {
            Tool("kill -9 " + std::to_string(pid_));
            rtl_spawn_wait(pid_, 10000, nullptr);
        }
    }
    void Start(std::vector<std::string> args) {
        const std::string program = (folder_ / "from" / "quillmate").string();
        std::vector<const char*> argv{program.c_str()};
        for (const std::string& a : args)
            argv.push_back(a.c_str());
        argv.push_back(nullptr);
        const char* authority = rtl_getenv("XAUTHORITY");
        std::vector<std::string> variables = {
            std::string("DISPLAY=") + rtl_getenv("DISPLAY"),
            "HOME=" + (folder_ / "home").string(),
            "XDG_RUNTIME_DIR=" + (folder_ / "home").string(),
            "QT_QPA_PLATFORM=xcb",
            std::string("XAUTHORITY=") + (authority ? authority : ""),
        };
        std::vector<char*> environment;
        for (std::string& v : variables)
            environment.push_back(v.data());
        environment.push_back(nullptr);
        rtl_spawn_options options;
        options.environment = environment.data();
        options.quiet = true;
        ASSERT_EQ(0, rtl_spawn(argv.data(), options, &pid_));
    }
    int ExitCode() {
        int code = -1;
        if (rtl_spawn_wait(pid_, 30000, &code) != 1) return -1;
        pid_ = 0;
        return code;
    }
    void Stop() {
        const int running = pid_;
        Start({"-stop"});
        EXPECT_EQ(0, ExitCode());
        pid_ = running;
        EXPECT_EQ(0, ExitCode()) << "the running copy did not end";
    }
    // The folder the program keeps its user data in: where its instance lock is.
    fs::path UserFolder() {
        for (const auto& entry : fs::recursive_directory_iterator(folder_))
            if (entry.path().filename() == "instance.lock") return entry.path().parent_path();
        return fs::path();
    }
    void Click(const std::string& window, int x, int y) {
        ASSERT_TRUE(Tool("xdotool mousemove --window " + window + " " + std::to_string(x) + " " +
                         std::to_string(y) + " click 1"));
    }

    fs::path folder_;
    int pid_ = 0;
};

TEST_F(AddressBookInTheProgram, IsLoadedIntoThePageAndAChangeThereIsSavedByApply) {
    // A first run makes the user data folder.
    Start({});
    ASSERT_FALSE(WaitForWindow("Preferences").empty());
    Stop();
    const fs::path user = UserFolder();
    ASSERT_FALSE(user.empty()) << "no user data folder";
    std::ofstream(user / "default.abk", std::ios::binary)
        << "[zelda]\r\nabk_email zelda@zoo.example\r\nabk_full_name Zelda Zebra\r\n";

    Start({});
    const std::string window = WaitForWindow("Preferences");
    ASSERT_FALSE(window.empty());
    Pause(1000);
    const TRect place = Geometry(window);
    // The search box at the bottom of the page tree finds the page by its button's caption.
    Click(window, 40, place.Height() - 41 - 44 + 26);
    ASSERT_TRUE(Tool("xdotool type --delay 5 'Import/Export'"));
    ASSERT_TRUE(Tool("xdotool key Return"));
    Pause(1000);

    // The one contact's row draws its two right boxes, unticked.
    std::unique_ptr<TBitmap> grab = GrabScreenRect(Geometry(window));
    if (const char* dir = rtl_getenv("QM_SCREENSHOT_DIR"))
        grab->SaveToFile((std::string(dir) + "/preferences-address-book.png").c_str());
    const std::vector<TPoint> boxes = CheckBoxes(*grab);
    ASSERT_EQ(2u, boxes.size()) << "one row of the list, with its two boxes";
    EXPECT_EQ(boxes[0].y, boxes[1].y);

    Click(window, boxes[0].x + 5, boxes[0].y + 5);
    Pause(500);
    std::unique_ptr<TBitmap> ticked = GrabScreenRect(Geometry(window));
    auto dark = [](TColor c) {
        return GetRValue(c) < 0x40 && GetGValue(c) < 0x40 && GetBValue(c) < 0x40;
    };
    EXPECT_FALSE(dark(grab->Canvas()->Pixel(boxes[0].x + 4, boxes[0].y + 7)));
    EXPECT_TRUE(dark(ticked->Canvas()->Pixel(boxes[0].x + 4, boxes[0].y + 7)))
        << "the tick is drawn";
    EXPECT_FALSE(dark(ticked->Canvas()->Pixel(boxes[1].x + 4, boxes[1].y + 7)))
        << "the other right stays unticked";
    EXPECT_EQ(std::string::npos, ReadAll(user / "default.abk").find("can_view"))
        << "nothing is written before the window is applied";

    // "Apply & Close": the first button of the bottom strip.
    Click(window, 68, place.Height() - 41 + 20);
    Pause(1500);
    const std::string book = ReadAll(user / "default.abk");
    EXPECT_NE(std::string::npos, book.find("[zelda]\r\n")) << book;
    EXPECT_NE(std::string::npos, book.find("abk_email zelda@zoo.example\r\n")) << book;
    EXPECT_NE(std::string::npos, book.find("abk_full_name Zelda Zebra\r\n")) << book;
    EXPECT_NE(std::string::npos, book.find("abk_can_view_my_calendar 1\r\n")) << book;
    Stop();
}

} // namespace
