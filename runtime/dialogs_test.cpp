// The filter texts byte for byte, each dialog answered by the scripted dialog provider, and
// the open dialog's hook centring a stand-in dialog over its owner or the work area.
#include "runtime/dialogs.h"

#include "foundation/paths.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/dialogwindow.h"
#include "platform/vcl/forms.h"
#include "platform/win/wndmgr.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The whole list up to and including its closing zero.
std::string Bytes(const char* list) {
    const char* end = list;
    // Each step jumps over one string and its zero; an empty string marks the end. The copy runs
    // to end + 1 so that a missing or misplaced closing zero would show up in the comparison.
    while (*end)
        end += std::string(end).size() + 1;
    return std::string(list, end + 1);
}

TEST(DialogFilters, BuiltListsByteForByte) {
    using namespace std::string_literals;
    // The s suffix keeps the embedded zeros; a plain literal would be cut at the first one. The
    // names are expected in English, as given to alang_get.
    EXPECT_EQ("All Files\0*\0Text Files\0*.txt\0Html Files\0*.html;*.htm\0Image Files\0"
              "*.gif;*.jpg;*.bmp\0\0"s,
              Bytes(open_filters()));
    EXPECT_EQ("Sound Files\0*.wav\0All Files\0*\0\0"s, Bytes(sound_filters()));
    EXPECT_EQ("Image Files\0*.jpg;*.gif;*.bmp\0All Files\0*\0\0"s, Bytes(image_filters()));
    EXPECT_EQ("Comma Separated Values (*.CSV)\0*.CSV\0All Files\0*\0\0"s,
              Bytes(custom_filters("Comma Separated Values (*.CSV)", "*.CSV")));
}

TEST(DialogFilters, PairThatReachesTheLimitIsDropped) {
    char list[1000];
    char* cursor = list;
    add_filter(list, &cursor, AnsiString(std::string(500, 'n').c_str()), "*.a");
    // 500 for the name, 3 for the pattern and 2 for their zeros.
    EXPECT_EQ(list + 505, cursor);
    // used 505 + 490 + 1 + 4 = 1000: dropped, the list stays whole.
    add_filter(list, &cursor, AnsiString(std::string(490, 'm').c_str()), "*");
    EXPECT_EQ(list + 505, cursor);
    EXPECT_EQ(0, *cursor);
    // One character less gives 505 + 489 + 1 + 4 = 999, which is under the limit. The cursor then
    // moves by 489 + 1 + 2 to 997, starting from the spot that the dropped pair left untouched.
    add_filter(list, &cursor, AnsiString(std::string(489, 'm').c_str()), "*");
    EXPECT_EQ(list + 997, cursor);
}

// Replaces the user: each dialog request is recorded in requests_ and answered with the next entry
// of answers_. When the answers run out a default one is given, which the tests use as a cancelled
// dialog. The script captures the fixture, so TearDown must remove it before the fixture goes
// away.
class Dialogs : public testing::Test {
  protected:
    void SetUp() override {
        qm::SetDialogScript([this](const qm::DialogRequest& request) {
            requests_.push_back(request);
            return answers_.empty() ? qm::DialogAnswer() : Next();
        });
    }
    void TearDown() override { qm::SetDialogScript(nullptr); }
    // Needs at least one answer left; the script checks that before calling.
    qm::DialogAnswer Next() {
        qm::DialogAnswer a = answers_.front();
        answers_.erase(answers_.begin());
        return a;
    }
    static qm::DialogAnswer Files(std::vector<AnsiString> files) {
        qm::DialogAnswer a;
        a.accepted = true;
        a.files = files;
        return a;
    }
    std::vector<qm::DialogRequest> requests_;
    std::vector<qm::DialogAnswer> answers_;
};

TEST_F(Dialogs, OpenGivesFullPathsAndStartsInThePathsFolder) {
    // Answers are replaced for each step while requests_ keeps growing, so the later checks use
    // index 1, 2 and then the last request.
    answers_ = {Files({"/docs/a.txt", "/docs/b.txt"})};
    AList<AnsiString> got = MyOpenDialog3(nullptr, "/docs/x.gif", false, false, true, "", "");
    ASSERT_EQ(2, got.Count());
    EXPECT_STREQ("/docs/a.txt", got.Item(0).c_str());
    EXPECT_STREQ("/docs/b.txt", got.Item(1).c_str());
    ASSERT_EQ(1u, requests_.size());
    EXPECT_EQ(qm::DialogRequest::OpenFile, requests_[0].kind);
    EXPECT_STREQ("/docs", requests_[0].folder.c_str());
    EXPECT_TRUE(requests_[0].multiple);
    ASSERT_EQ(4u, requests_[0].filters.size());
    EXPECT_STREQ("All Files", requests_[0].filters[0].first.c_str());

    answers_ = {Files({"/pics/p.jpg"})};
    EXPECT_STREQ("/pics/p.jpg", MyOpenDialog2(nullptr, "", false, true).c_str());
    // No path was given, so an image dialog starts in the program folder.
    EXPECT_STREQ(GetPath().c_str(), requests_[1].folder.c_str());
    EXPECT_STREQ("*.jpg;*.gif;*.bmp", requests_[1].filters[0].second.c_str());

    answers_ = {Files({"/in/x.csv"})};
    EXPECT_STREQ(
        "/in/x.csv",
        MyOpenDialogWithFilter(nullptr, "", "Comma Separated Values (*.CSV)", "*.CSV").c_str());
    EXPECT_STREQ("*.CSV", requests_[2].filters[0].second.c_str());

    EXPECT_EQ(0, MyOpenDialog3(nullptr, "", false, false, true, "", "").Count()); // cancelled
    EXPECT_TRUE(MyOpenDialog2(nullptr, "", true, false).IsEmpty());
    // The request is recorded even though the dialog was cancelled, so its filter can still be
    // checked.
    EXPECT_STREQ("*.wav", requests_.back().filters[0].second.c_str());
}

TEST_F(Dialogs, SaveAsksAboutAMissingFolder) {
    // The test needs TMPDIR to name an existing folder without an entry called new; the missing
    // folder is built from it.
    const std::string tmp = std::getenv("TMPDIR");
    const std::string missing = tmp + "/new/out.csv";
    qm::DialogAnswer ok;
    ok.button = IDOK;
    qm::DialogAnswer cancel;
    cancel.button = IDCANCEL;

    // One save takes two answers here: the first for the file dialog, the second for the question
    // about the folder, which reaches the same script.
    answers_ = {Files({missing.c_str()}), cancel};
    EXPECT_TRUE(MySaveDialogWithFilter(nullptr, "out.csv", "CSV", "CSV", "*.CSV").IsEmpty());
    ASSERT_EQ(2u, requests_.size());
    EXPECT_EQ(qm::DialogRequest::SaveFile, requests_[0].kind);
    EXPECT_STREQ("CSV", requests_[0].default_extension.c_str());
    EXPECT_TRUE(requests_[0].confirm_replace);
    EXPECT_EQ("The folder (" + tmp + "/new) does not exist. Do you want to create it?",
              requests_[1].text.c_str());

    answers_ = {Files({missing.c_str()}), ok};
    EXPECT_EQ(missing, MySaveDialog(nullptr, "out.csv", "").c_str());
    // Confirming lets the path through but must leave the disk as it was.
    EXPECT_FALSE(fs::exists(tmp + "/new"));

    answers_ = {Files({(tmp + "/here.csv").c_str()})};
    const size_t before = requests_.size();
    EXPECT_EQ(tmp + "/here.csv", MySaveDialog(nullptr, "", "").c_str());
    EXPECT_EQ(before + 1, requests_.size()); // an existing folder asks nothing
    // MySaveDialog passes an empty filter name, so no list is handed to the dialog.
    EXPECT_TRUE(requests_.back().filters.empty());
}

TEST_F(Dialogs, FolderGivesTheChoiceWhateverTheStart) {
    qm::DialogAnswer folder;
    folder.accepted = true;
    folder.folder = "/chosen";
    // Two answers for three calls: the first two differ only in their start folder and must agree,
    // and the third finds no answer and counts as cancelled.
    answers_ = {folder, folder};
    EXPECT_STREQ("/chosen", MyChooseFolderDialog(nullptr, "/a", "Pick one").c_str());
    EXPECT_STREQ("/chosen", MyChooseFolderDialog(nullptr, "/b", "Pick one").c_str());
    EXPECT_STREQ("Pick one", requests_[0].title.c_str());
    EXPECT_TRUE(MyChooseFolderDialog(nullptr, "/a", "Pick").IsEmpty());
}

// A folder deeper than the system's fixed path buffer is chosen whole, not dropped or cut.
TEST_F(Dialogs, AFolderOfAnyLengthIsChosenWhole) {
    qm::DialogAnswer folder;
    folder.accepted = true;
    std::string deep;
    // Each part has 15 characters plus its number, so the path comes to 600 + 70 = 670 characters,
    // well beyond the 260 of the display name buffer.
    for (int i = 0; i < 40; ++i)
        deep += "/a-folder-name-" + std::to_string(i);
    folder.folder = deep.c_str();
    answers_ = {folder};
    EXPECT_EQ(deep, MyChooseFolderDialog(nullptr, "/a", "Pick one").c_str());
}

TEST_F(Dialogs, ColourKeepsCustomColoursForTheRun) {
    qm::DialogAnswer chosen;
    chosen.accepted = true;
    chosen.color = static_cast<TColor>(0x00112233);
    chosen.custom_colors[3] = static_cast<TColor>(0x00ABCDEF);
    answers_ = {chosen};
    int colour = 0x00FF0000;
    EXPECT_TRUE(MyColorDialog(nullptr, colour));
    EXPECT_EQ(0x00112233, colour);
    // The colour passed in must reach the dialog as its starting colour, before the answer
    // replaces it.
    EXPECT_EQ(static_cast<TColor>(0x00FF0000), requests_[0].color);
    EXPECT_FALSE(MyColorDialog(nullptr, colour)); // cancelled
    EXPECT_EQ(0x00112233, colour);
    // The second dialog was cancelled, yet its request already carries the custom colour set in
    // the first, which shows that the array is kept between calls.
    EXPECT_EQ(static_cast<TColor>(0x00ABCDEF), requests_[1].custom_colors[3]);
}

// The open dialog's hook, given a shown stand-in dialog: centred over the owner's window, or
// over the work area without an owner; halvings round toward zero, also for a dialog larger
// than the area it is centred on.
TEST(OpenDialogHook, CentresTheDialogOverItsOwnerOrTheWorkArea) {
    qm::ScreenLayout layout = qm::GetScreenLayout();
    layout.width = 1280;
    layout.height = 1024;
    // The origin is not (0, 0), so leaving out the left or top of the area would give a wrong
    // position. The frame sizes are zero because the expected rectangles allow for none.
    layout.work_area = RECT{10, 20, 1211, 921};
    layout.frame_left = layout.frame_top = layout.frame_right = layout.frame_bottom = 0;
    qm::SetScreenLayout(layout);
    TForm owner(nullptr);
    // Odd sizes against even dialog sizes leave odd differences, so the direction of rounding
    // shows. In the last row, 10 + (1201 - 1300) / 2 is -39; rounding down would give -40.
    owner.SetBounds(100, 50, 601, 401);
    owner.Show();
    struct Case {
        bool with_owner;
        int width, height;
        RECT expected;
    } cases[] = {
        {true, 400, 300, {200, 100, 600, 400}},  // 100 + 201 / 2, 50 + 101 / 2
        {true, 700, 500, {51, 1, 751, 501}},     // 100 + (-99) / 2, 50 + (-99) / 2
        {false, 400, 300, {410, 320, 810, 620}}, // 10 + 801 / 2, 20 + 601 / 2
        {false, 1300, 1000, {-39, -29, 1261, 971}},
    };
    for (const Case& c : cases) {
        RECT placed{};
        qm::SetDialogScript([&](const qm::DialogRequest& request) {
            qm::StandInDialog dialog(c.width, c.height);
            EXPECT_TRUE(request.shown) << "the open dialog is handed to its hook";
            if (request.shown) request.shown(dialog.Inner());
            GetWindowRect(dialog.Top(), &placed);
            return qm::DialogAnswer();
        });
        // The script answers as if cancelled, so the returned list is of no interest; the call is
        // made for the placement alone.
        MyOpenDialog3(c.with_owner ? &owner : nullptr, "", false, false, false, "", "");
        EXPECT_EQ(placed.left, c.expected.left) << c.with_owner << " " << c.width;
        EXPECT_EQ(placed.top, c.expected.top) << c.with_owner << " " << c.width;
        EXPECT_EQ(placed.right, c.expected.right) << c.with_owner << " " << c.width;
        EXPECT_EQ(placed.bottom, c.expected.bottom) << c.with_owner << " " << c.width;
    }
    // The script refers to local variables of this test, so it must not stay installed after the
    // test ends.
    qm::SetDialogScript(nullptr);
    qm::ResetScreenLayout();
}

} // namespace
