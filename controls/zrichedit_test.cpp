// Tests of the rich edit with links on a real window: link and quote colouring (also with
// many links), clicks that open or do not open, the opener refusing file paths, UTF-16
// texts, appended texts, and label mode.
#include "controls/zrichedit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/linkopen_testing.h"
#include "platform/vcl/forms.h"
#include "platform/win/input.h"

namespace {

// Drives rich edits on a real, shown form with window messages and checks what the window then
// holds: character formats, reported or opened links, texts, selection and modes. The fixtures
// make the form the owner of the control, so deleting the form ends both. Texts go in through
// LinksSetText or LinksAppendText, indexes come mostly from searching the text, and mouse messages
// are aimed at the position the control gives for an index. Whether a click counts also depends on
// a static member, AppActiveAtLastMove, so both fixtures set it before each test.
constexpr TColor kNormal = 0x102030;
// TColor keeps blue in its high byte, so 0x008000 is green and 0xFF0000 is blue. The three values
// must differ, or a colour read back would not tell which kind of text it marks.
constexpr TColor kQuote = 0x008000;
constexpr TColor kLink = 0xFF0000;

// Receives the link event and keeps the links in order, so a test can check both how many clicks
// were reported and with which address.
struct Clicks : TObject {
    std::vector<std::string> links;
    void Clicked(ZRichEdit*, AnsiString link) { links.push_back(link.c_str()); }
};

class ZRichEditTest : public testing::Test {
  protected:
    void SetUp() override {
        form_ = new TForm(nullptr);
        form_->SetBounds(0, 0, 500, 400);
        rich_ = new ZRichEdit(form_);
        rich_->SetParent(form_);
        rich_->SetBounds(0, 0, 480, 380);
        form_->Show();
        // Both members are static, so a value left by an earlier test would reach this one. The
        // point (-1, -1) lies outside the client area, and true lets a click count as one made in
        // the active program.
        ZRichEdit::LinkMouseDownPoint = TPoint(-1, -1);
        ZRichEdit::AppActiveAtLastMove = true;
    }
    void TearDown() override { delete form_; }
    void Show(const char* text) {
        rich_->LinksSetText(text, true, true, false, kNormal, kQuote, kLink);
    }
    // The colour that every character of the range shares (-1 when they differ) and whether
    // all of them are underlined.
    std::pair<TColor, bool> Look(int from, int to) {
        CHARRANGE range{from, to};
        rich_->Perform(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
        CHARFORMATA f{};
        // The window tells the version of the structure by its size, so this must be set before
        // the message is sent.
        f.cbSize = sizeof f;
        rich_->Perform(EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&f));
        // The caller's selection is lost here, so a test that checks a selection must read it
        // before calling this.
        rich_->Perform(EM_SETSEL, 0, 0);
        // For a selection the window sets a mask bit only when the attribute is the same
        // throughout. A mixed colour therefore gives -1, and a mixed underline gives false.
        const TColor colour = f.dwMask & CFM_COLOR ? static_cast<TColor>(f.crTextColor) : -1;
        return {colour, (f.dwMask & CFM_UNDERLINE) && (f.dwEffects & CFE_UNDERLINE)};
    }
    // Gives -1 when the text is not found. A byte offset serves as a character index only while
    // the text before it is ASCII.
    int Find(const char* what) {
        return static_cast<int>(std::string(rich_->ShownText.c_str()).find(what));
    }
    // A press and a release over the character at index, as the window reports them.
    void Click(int index) {
        TPoint p;
        rich_->MyGetPosFromChar(p, index);
        // The position is the character's top left corner; the small offset moves the point into
        // the character itself.
        const LPARAM at = MAKELPARAM(p.x + 2, p.y + 3);
        rich_->Perform(WM_LBUTTONDOWN, MK_LBUTTON, at);
        rich_->Perform(WM_LBUTTONUP, 0, at);
    }
    TForm* form_ = nullptr;
    ZRichEdit* rich_ = nullptr;
};

TEST_F(ZRichEditTest, LinksAndOddQuoteDepthsShowInTheirColours) {
    Show("Hello, see www.example.com. or (http://x.org/a)\n"
         "> quoted once\n"
         ">> quoted twice\n"
         ">>> quoted three times\n"
         "back to normal C:\\dir\\x.txt and more");
    struct Case {
        const char* text;
        TColor colour;
        bool underline;
    } cases[] = {
        {"Hello, see ", kNormal, false},
        {"www.example.com", kLink, true},
        {". or (", kNormal, false},
        {"http://x.org/a", kLink, true},
        {")", kNormal, false},
        {"> quoted once\n", kQuote, false},
        {">> quoted twice\n", kNormal, false},
        {">>> quoted three times\n", kQuote, false},
        {"back to normal ", kNormal, false},
        {"C:\\dir\\x.txt", kLink, true},
        {" and more", kNormal, false},
    };
    for (const Case& c : cases) {
        // Find gives the first match, so each text of the table must occur first at the place it
        // describes.
        const int at = Find(c.text);
        ASSERT_GE(at, 0) << c.text;
        const auto [colour, underline] = Look(at, at + static_cast<int>(std::strlen(c.text)));
        EXPECT_EQ(c.colour, colour) << c.text;
        EXPECT_EQ(c.underline, underline) << c.text;
    }
}

TEST_F(ZRichEditTest, ATextWithManyLinksColoursTheFirst101AndKeepsAllClickable) {
    std::string text;
    for (int i = 0; i < 150; ++i)
        text += "http://host" + std::to_string(i) + ".example/ \n";
    Show(text.c_str());
    // Must build the same text as the loop above. The dot behind the number keeps a link such as
    // host10 from matching host100.
    auto link = [](int i) { return "http://host" + std::to_string(i) + ".example/"; };
    // Indexes count from 0, so 100 is the 101st link and the last coloured one; 101 below is the
    // first without colour.
    for (int i : {0, 57, 100}) {
        const int at = Find(link(i).c_str());
        EXPECT_EQ(std::make_pair(kLink, true), Look(at, at + static_cast<int>(link(i).size())))
            << i;
    }
    for (int i : {101, 149}) {
        const int at = Find(link(i).c_str());
        EXPECT_EQ(std::make_pair(kNormal, false), Look(at, at + static_cast<int>(link(i).size())))
            << i;
    }
    Clicks clicks;
    ZRichCallbacks callbacks;
    callbacks.link_clicked = ZRichLinkEvent(&clicks, &Clicks::Clicked);
    rich_->SetCallbacks(callbacks);
    // The last link has the normal look, yet a click inside it must still be reported with its
    // full address.
    Click(Find(link(149).c_str()) + 3);
    EXPECT_EQ(std::vector<std::string>{link(149)}, clicks.links);
}

TEST_F(ZRichEditTest, OnlyAClickOfTheActiveProgramWithoutADragOpensALink) {
    Show("see www.example.com now");
    Clicks clicks;
    ZRichCallbacks callbacks;
    callbacks.link_clicked = ZRichLinkEvent(&clicks, &Clicks::Clicked);
    rich_->SetCallbacks(callbacks);
    const int at = Find("www.");

    Click(at); // the first character of a link after a blank
    EXPECT_TRUE(clicks.links.empty());

    Click(at + 5); // NormaliseLink puts "http://" before "www."
    EXPECT_EQ(std::vector<std::string>{"http://www.example.com"}, clicks.links);

    ZRichEdit::AppActiveAtLastMove = false; // this click brings the program to the front
    Click(at + 5);
    // The list is not cleared between the steps, so a count still at 1 shows that this click
    // reported nothing.
    EXPECT_EQ(1u, clicks.links.size());

    // Without this the drag below would report nothing merely because the program counts as
    // inactive.
    ZRichEdit::AppActiveAtLastMove = true;
    TPoint p;
    rich_->MyGetPosFromChar(p, at + 5);
    rich_->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x + 2, p.y + 3));
    // Press and release share one point, so only the 8 selected characters set this apart from the
    // click that was reported above.
    rich_->Perform(EM_SETSEL, static_cast<WPARAM>(at), static_cast<LPARAM>(at + 8)); // a drag
    rich_->Perform(WM_LBUTTONUP, 0, MAKELPARAM(p.x + 2, p.y + 3));
    EXPECT_EQ(1u, clicks.links.size());

    Click(Find("now") + 1);
    EXPECT_EQ(1u, clicks.links.size());
}

// Sets no link callback, so a clicked address goes on to be opened, and the base fixture's Opened
// tells what was. The base is set up before the window and taken down after it.
class ZRichEditOpener : public qm::controls::test::Opener {
  protected:
    void SetUp() override {
        Opener::SetUp();
        form_ = new TForm(nullptr);
        form_->SetBounds(0, 0, 500, 300);
        rich_ = new ZRichEdit(form_);
        rich_->SetParent(form_);
        rich_->SetBounds(0, 0, 480, 280);
        form_->Show();
        ZRichEdit::AppActiveAtLastMove = true;
    }
    void TearDown() override {
        delete form_;
        Opener::TearDown();
    }
    void Click(int index) {
        TPoint p;
        rich_->MyGetPosFromChar(p, index);
        rich_->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x + 2, p.y + 3));
        rich_->Perform(WM_LBUTTONUP, 0, MAKELPARAM(p.x + 2, p.y + 3));
    }
    TForm* form_ = nullptr;
    ZRichEdit* rich_ = nullptr;
};

TEST_F(ZRichEditOpener, AClickedPathIsNeverOpenedAndAnAddressIs) {
    // A path that exists here in its network form ("\\tmp\..." is "//tmp/...").
    std::string path = "\\" + (dir_ / "bin" / "xdg-open").string();
    // A path such as /tmp/a/bin/xdg-open becomes \\tmp\a\bin\xdg-open: the backslash put in front
    // and the converted first slash form the double one.
    for (char& c : path)
        if (c == '/') c = '\\';
    const std::string text = "run " + path + " or ftp.example.org/pub now";
    rich_->LinksSetText(text.c_str(), true, false, false, clBlack, clBlack, clBlue);
    // The path is clicked first, so if it were opened it would add an entry to the list expected
    // below.
    Click(static_cast<int>(text.find("tmp")) + 2);
    Click(static_cast<int>(text.find("ftp.")) + 3);
    EXPECT_EQ(std::vector<std::string>{"1 [ftp://ftp.example.org/pub]"}, Opened(1));
    // An opening may be recorded with a delay; the wait gives one caused by the path time to show
    // up before the count is taken again.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(1u, Opened(0).size());
}

TEST_F(ZRichEditOpener, ADetectedAddressOfThePlainRichEditOpensOnALeftPressOnly) {
    auto* plain = new TRichEdit20(form_);
    plain->SetParent(form_);
    plain->SetBounds(0, 0, 300, 100);
    plain->SetText("go to www.example.com/x or C:\\x\\run.exe");
    plain->SetAutoUrlDetect(true);
    plain->RecreateWindow(); // the detection survives a new window
    // The window sends link notifications only while this bit is in its event mask, and the mask
    // belongs to the window, so the new one needs it again.
    EXPECT_TRUE(plain->Perform(EM_GETEVENTMASK, 0, 0) & ENM_LINK);
    auto press = [plain](UINT msg, int index) {
        const auto at = static_cast<DWORD>(plain->Perform(EM_POSFROMCHAR, index, 0));
        plain->Perform(msg, 0, MAKELPARAM((at & 0xFFFF) + 2, (at >> 16) + 3));
    };
    // Index 9 is the dot behind "www". The right press goes first, so the single entry expected
    // below must come from the left press, and no release is sent.
    press(WM_RBUTTONDOWN, 9);
    press(WM_LBUTTONDOWN, 9);
    EXPECT_EQ(std::vector<std::string>{"1 [http://www.example.com/x]"}, Opened(1));
}

TEST_F(ZRichEditTest, AUtf16TextIsShownAsUtf8) {
    // The literal is split because the "a" would otherwise be read as a further hex digit of \xFE.
    // The bytes are the little-endian mark FF FE and four units: a, U+00E4, a blank and U+20AC.
    const char utf16[] = "\xFF\xFE"
                         "a\0\xE4\0 \0\xAC\x20";
    // The length is given because the text holds zero bytes: 11 bytes less the literal's
    // terminator leave 10.
    rich_->LinksSetText(AnsiString(utf16, sizeof utf16 - 1), true, false, false, kNormal, kQuote,
                        kLink);
    EXPECT_STREQ("a\xC3\xA4 \xE2\x82\xAC", rich_->ShownText.c_str());
    EXPECT_STREQ("a\xC3\xA4 \xE2\x82\xAC", rich_->Text().c_str());
}

TEST_F(ZRichEditTest, AnAppendedTextIsFormattedAndTheEarlierPartKeepsItsLook) {
    Show("first http://a.example/ line\n");
    rich_->Perform(EM_SETSEL, 2, 4);
    rich_->LinksAppendText("> quote with www.b.example\nend", true, true, false, kNormal, kQuote,
                           kLink);
    EXPECT_STREQ("first http://a.example/ line\n> quote with www.b.example\nend",
                 rich_->ShownText.c_str());
    // The window counts a line break as one character, as "\n" is in ShownText: 29 and 30 make 59
    // on both sides. Otherwise indexes found in ShownText would miss their characters in the
    // window.
    EXPECT_EQ(rich_->ShownText.Length(), rich_->GetTotalCharacters());
    DWORD from = 0, to = 0;
    rich_->Perform(EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(2u, from); // the selection stays
    EXPECT_EQ(4u, to);
    const int a = Find("http://a");
    EXPECT_EQ(std::make_pair(kLink, true), Look(a, a + 16));
    const int q = Find("> quote with ");
    EXPECT_EQ(std::make_pair(kQuote, false), Look(q, q + 13));
    const int b = Find("www.b");
    // Inside a quoted line the link colour wins over the quote colour.
    EXPECT_EQ(std::make_pair(kLink, true), Look(b, b + 13));
    const int e = Find("end");
    EXPECT_EQ(std::make_pair(kNormal, false), Look(e, e + 3));
}

struct InsertEvents : TObject {
    int fired = 0;
    void Changed(TObject*) { ++fired; }
};

TEST_F(ZRichEditTest, OverwriteModeSurvivesANewWindowWithoutFiringTheEvent) {
    InsertEvents events;
    rich_->OnInsertChange = TNotifyEvent(&events, &InsertEvents::Changed);
    rich_->Perform(WM_KEYDOWN, VK_INSERT, 0x00510001);
    EXPECT_FALSE(rich_->InsertMode);
    EXPECT_TRUE(rich_->OverwriteMode());
    EXPECT_EQ(1, events.fired);
    // A new rich edit window starts in insert mode, so overwrite mode has to be brought back. The
    // count staying at 1 shows that doing so is not reported as a change.
    rich_->RecreateWindow();
    EXPECT_FALSE(rich_->InsertMode);
    EXPECT_TRUE(rich_->OverwriteMode());
    EXPECT_EQ(1, events.fired);
    rich_->Perform(WM_KEYDOWN, VK_INSERT, 0x00510001);
    EXPECT_TRUE(rich_->InsertMode);
    EXPECT_FALSE(rich_->OverwriteMode());
    EXPECT_EQ(2, events.fired);
}

TEST_F(ZRichEditTest, InLabelModeTheWindowGetsNoKeys) {
    rich_->LinksSetText("a label", false, false, true, kNormal, kQuote, kLink);
    // The same key message switches the mode in the test above; here it must leave both the flag
    // and the window as they were.
    TMessage key{WM_KEYDOWN, VK_INSERT, 0x00510001, 0};
    rich_->WndProc(key);
    EXPECT_TRUE(rich_->InsertMode);
    EXPECT_FALSE(rich_->OverwriteMode());
}

TEST_F(ZRichEditTest, TheUndoLimitIsTheWindowsAnswer) {
    // A new window holds the text already, so it refuses the undo mode: the limit reads 0.
    rich_->SetText("text");
    rich_->RecreateWindow();
    EXPECT_FALSE(rich_->MultiUndoAccepted());
    EXPECT_EQ(0, rich_->UndoLimit());
    // An explicit limit takes effect even though the window refused the undo mode.
    rich_->SetUndoLimit(100);
    EXPECT_EQ(100, rich_->UndoLimit());
}

} // namespace
