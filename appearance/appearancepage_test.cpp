// The colour scheme group of the appearance page on a test form: the enabling matrix, the
// percentage texts, picture and colour edits on "Windows Default" going to "Custom", values
// without controls kept, applying (what counts as a change, the user's file, a preview still
// waiting), and restoring the shipped schemes without applying.
#include "appearance/appearancepage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "appearance/colorschemes.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "platform/win/messages.h"

namespace {

// TMPDIR must be set in the environment, since the result of getenv goes straight into a
// std::string.
std::string Temp(const std::string& name) {
    return std::string(std::getenv("TMPDIR")) + "/" + name;
}

// The stream is a temporary, so the file is flushed and closed when the statement ends and can be
// read at once by the code under test. Any earlier content is replaced.
void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, so callers that search the text print it
// when a check fails.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Slot i gets base + i: Colours(2000) gives "colors 2000 2001 2002 ...". The bases used in one
// test lie far apart, so a colour tells which scheme it came from.
std::string Colours(int base) {
    std::string line = "colors";
    for (int i = 0; i < COLOR_SLOTS; ++i)
        line += " " + std::to_string(base + i);
    return line;
}

// The preferences window's part of the page, as the window's design lays it out.
struct AppearanceForm {
    TForm form{nullptr};
    TGroupBox* box;
    TComboBox* schemes;
    TComboBox* slots;
    TButton* colour;
    BackgroundImageControlsType c;

    // The form owns the control, while the group box is its parent, so left and top count from the
    // box's corner. The height is 21 throughout.
    template <class C> C* Make(int left, int top, int width) {
        C* control = new C(&form);
        control->SetParent(box);
        control->SetBounds(left, top, width, 21);
        return control;
    }
    // Fills the caller's group in place. The check box spans the whole row and the three edits lie
    // over it at 100, 200 and 300, inside the gaps of its caption.
    void Group(BackgroundImageGroupControls& g, int top) {
        g.check = Make<TCheckBox>(8, top, 400);
        g.red = Make<TEdit>(100, top, 40);
        g.green = Make<TEdit>(200, top, 40);
        g.blue = Make<TEdit>(300, top, 40);
    }
    // With text_group the page is given controls for the text-area group too, which the
    // preferences window does not have.
    explicit AppearanceForm(bool text_group = false) {
        form.SetBounds(0, 0, 600, 440);
        box = new TGroupBox(&form);
        box->SetParent(&form);
        box->SetBounds(5, 5, 580, 420);
        schemes = Make<TComboBox>(8, 20, 200);
        schemes->SetStyle(csDropDownList);
        slots = Make<TComboBox>(220, 20, 200);
        slots->SetStyle(csDropDownList);
        colour = Make<TButton>(430, 20, 100);
        colour->SetCaption("Choose Color ...");
        c.BackgroundImageCheckbox = Make<TCheckBox>(8, 60, 150);
        c.BackgroundImageCheckbox->SetCaption("Background Image");
        c.BackgroundImageFileName = Make<TEdit>(160, 60, 200);
        c.BackgroundImageBrowse = Make<TButton>(400, 60, 100);
        c.BackgroundImageBrowse->SetCaption("Choose Image ...");
        Group(c.adjust, 100);
        Group(c.button, 130);
        Group(c.highlight, 160);
        // Without this call the four pointers of c.text stay null, which is how the page learns
        // that the group has no controls.
        if (text_group) Group(c.text, 190);
        c.ApplyTextImage = Make<TCheckBox>(8, 220, 500);
        c.TileCheckbox = Make<TCheckBox>(8, 250, 300);
    }
    // May be called again on the same form: each call starts over from the applied schemes and
    // drops edits that were not applied.
    void Bind() { ColorSchemeSetComboBox(schemes, slots, colour, box, c); }
};

class AppearancePage : public testing::Test {
  protected:
    void SetUp() override {
        // These settings are globals that outlive a test, so they are put back before the schemes
        // are loaded.
        IgnoreTextAdjust = false;
        PreviewingColors = false;
        BackgroundImageTypeClear(PreviewBackgroundSettings);
        // An empty user file keeps schemes applied by an earlier test out of this one.
        Write(Temp("page-user.txt"), "");
        // Ocean carries the awkward values: a red of 150, which the page can only show as +100,
        // and a text-area group (1 11 12 13) that the page normally has no controls for. The star
        // makes Forest the selected scheme.
        Write(Temp("page-default.txt"), "name Ocean\n" + Colours(2000) +
                                            "\nbackground_image 0 sea.bmp\n"
                                            "background_image_adjust 1 150 -20 30 0 0 0 0 1 "
                                            "11 12 13 0 0 0 0 0 0\n"
                                            "*name Forest\n" +
                                            Colours(3000) + "\n");
        AppearanceInit(Temp("page-user.txt").c_str(), Temp("page-default.txt").c_str());
        // Tests below use index 1 for "Custom" directly. A failure here skips the test body, so
        // they never run on a list in another order.
        ASSERT_EQ(ColorSchemes.Item(1).name, "Custom");
    }
    void TearDown() override {
        // The test's form is already destroyed at this point, so the page has to forget its
        // controls and pending previews before the next test.
        AppearancePageUnbind();
        // Scripts capture locals of the test by reference and must not outlive it.
        qm::SetDialogScript(nullptr);
    }
    // Indexes belong to one list: the applied and the edited schemes can differ in order and
    // length, so the caller names the list to search. A missing name gives -1.
    static int IndexOf(const AList<ChatoraColorScheme>& list, const char* name) {
        for (int i = 0; i < list.Count(); ++i)
            if (list.Item(i).name == name) return i;
        return -1;
    }
};

TEST_F(AppearancePage, EnablingFollowsThePictureTextAreaAndGroupBoxes) {
    AppearanceForm f(true);
    f.Bind();
    // The first four values are set on the page, the other six are expected. In the second row the
    // picture is on, text areas are off and group 3 is checked: the group 1 box is enabled, but
    // group 3's box and edits stay disabled although its box is checked.
    struct Case {
        bool on, text, g1, g3;
        // file edit, browse, text image, tile, group 1 box, group 1 edits, group 2 edits,
        // group 3 box, group 3 edits
        bool file, g1_box, g1_edits, g2_edits, g3_box, g3_edits;
    } cases[] = {
        {false, true, true, true, false, false, false, false, false, false},
        {true, false, false, true, true, true, false, false, false, false},
        {true, false, true, false, true, true, true, false, false, false},
        {true, true, true, false, true, true, true, false, true, false},
        {true, true, false, true, true, true, false, false, true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.on) + std::to_string(k.text) + std::to_string(k.g1) +
                     std::to_string(k.g3));
        f.c.BackgroundImageCheckbox->SetChecked(k.on);
        f.c.ApplyTextImage->SetChecked(k.text);
        f.c.adjust.check->SetChecked(k.g1);
        // The button group stays unchecked in every row, so its box follows the picture box while
        // its edits are expected disabled throughout.
        f.c.button.check->SetChecked(false);
        f.c.text.check->SetChecked(k.g3);
        CheckBackgroundImageCheckControlsEnabled();
        EXPECT_EQ(f.c.BackgroundImageFileName->Enabled(), k.file);
        EXPECT_EQ(f.c.BackgroundImageBrowse->Enabled(), k.file);
        EXPECT_EQ(f.c.ApplyTextImage->Enabled(), k.file);
        EXPECT_EQ(f.c.TileCheckbox->Enabled(), k.file);
        EXPECT_EQ(f.c.adjust.check->Enabled(), k.g1_box);
        EXPECT_EQ(f.c.button.check->Enabled(), k.g1_box);
        EXPECT_EQ(f.c.highlight.check->Enabled(), k.g1_box);
        for (TEdit* e : {f.c.adjust.red, f.c.adjust.green, f.c.adjust.blue})
            EXPECT_EQ(e->Enabled(), k.g1_edits);
        EXPECT_EQ(f.c.button.blue->Enabled(), k.g2_edits);
        EXPECT_EQ(f.c.text.check->Enabled(), k.g3_box);
        EXPECT_EQ(f.c.text.red->Enabled(), k.g3_edits);
    }
}

TEST_F(AppearancePage, PercentagesAreShownSignedAndReadClamped) {
    // Clamping happens before the sign is added, so 150 becomes "+100", and zero counts as
    // positive.
    const std::pair<int, const char*> shown[] = {
        {0, "+0"}, {25, "+25"}, {-30, "-30"}, {150, "+100"}, {-999, "-100"}};
    for (const auto& [n, text] : shown)
        EXPECT_EQ(AdjText(n), text) << n;
    // Surrounding spaces and a leading plus are accepted, but the rest must be a decimal number to
    // its end: "12abc" gives 0, not 12, and "0x10" gives 0 as well.
    const std::pair<const char*, int> read[] = {{"+25", 25},    {" -30 ", -30}, {"+150", 100},
                                                {"-101", -100}, {"word", 0},    {"12abc", 0},
                                                {"", 0},        {"0x10", 0}};
    for (const auto& [text, n] : read)
        EXPECT_EQ(ParseAdjText(text), n) << text;
    EXPECT_EQ(ParseAdjTextbox(nullptr), 0);
}

TEST_F(AppearancePage, APictureEditOnWindowsDefaultGoesToCustom) {
    ASSERT_EQ(CurrentSchemeIndex, IndexOf(ColorSchemes, "Forest"));
    // Set before Bind, because binding takes the selected scheme from the applied state.
    CurrentSchemeIndex = 0;
    AppearanceForm f;
    f.Bind();
    ASSERT_EQ(f.schemes->ItemIndex(), 0);
    // Looking at the page changes nothing.
    DoPreviewImages();
    // Reading unchanged controls back must not count as an edit, or merely opening the page would
    // move the user from "Windows Default" to "Custom".
    EXPECT_EQ(EditedSchemeIndex, 0);

    f.c.TileCheckbox->SetChecked(true);
    DoPreviewImages();
    EXPECT_EQ(EditedSchemeIndex, 1);
    EXPECT_EQ(f.schemes->ItemIndex(), 1);
    EXPECT_TRUE(EditedColorSchemes.Item(1).background.tile);
    EXPECT_FALSE(EditedColorSchemes.Item(0).background.tile);

    EXPECT_TRUE(ColorSchemeApply());
    EXPECT_EQ(CurrentSchemeIndex, 1);
    EXPECT_TRUE(CurrentBackgroundSettings.tile);
    // The edit is in the user's file, under the starred "Custom".
    std::string saved = Read(Temp("page-user.txt"));
    EXPECT_NE(saved.find("*name Custom"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("Windows Default"), std::string::npos) << saved;
}

TEST_F(AppearancePage, AColourEditOnWindowsDefaultGoesToCustomThroughTheColourDialog) {
    CurrentSchemeIndex = 0;
    AppearanceForm f;
    f.Bind();
    f.slots->SetItemIndex(3);
    DoPreviewColors();
    // Keeps this value if the colour dialog never opens, so the check on the offered colour also
    // covers that.
    TColor offered = -1;
    qm::SetDialogScript([&](const qm::DialogRequest& r) {
        qm::DialogAnswer a;
        if (r.kind == qm::DialogRequest::ChooseColor) {
            offered = r.color;
            a.accepted = true;
            a.color = 0x123456;
        }
        return a;
    });
    f.colour->Click();
    // The dialog starts from the colour of the scheme shown at the click, still "Windows Default";
    // the switch to "Custom" comes only with an accepted answer.
    EXPECT_EQ(offered, EditedColorSchemes.Item(0).colors[3]);
    EXPECT_EQ(EditedSchemeIndex, 1);
    EXPECT_EQ(f.schemes->ItemIndex(), 1);
    EXPECT_EQ(EditedColorSchemes.Item(1).colors[3], 0x123456);
    EXPECT_NE(EditedColorSchemes.Item(0).colors[3], 0x123456);

    // A cancelled dialog changes nothing.
    qm::SetDialogScript([](const qm::DialogRequest&) { return qm::DialogAnswer(); });
    f.colour->Click();
    EXPECT_EQ(EditedColorSchemes.Item(1).colors[3], 0x123456);
}

TEST_F(AppearancePage, ValuesWithoutControlsAndUntouchedPercentagesAreKept) {
    const int ocean = IndexOf(ColorSchemes, "Ocean");
    CurrentSchemeIndex = ocean;
    AppearanceForm f; // no controls for the text-area group
    f.Bind();
    EXPECT_TRUE(IgnoreTextAdjust);
    EXPECT_EQ(f.c.adjust.red->Text(), "+100");
    EXPECT_EQ(f.c.adjust.green->Text(), "-20");
    DoPreviewImages();
    const BackgroundImageType& kept = EditedColorSchemes.Item(ocean).background;
    // The edit still shows "+100", the text made from 150, so the stored number is kept instead of
    // being replaced by 100.
    EXPECT_EQ(kept.adjust_red, 150);
    EXPECT_EQ(kept.adjust_green, -20);
    EXPECT_EQ(kept.text_on, 1);
    EXPECT_EQ(kept.text_red, 11);
    EXPECT_EQ(kept.text_blue, 13);

    // Typed values are read, clamped, or 0 for a word; the edit keeps the typed text.
    f.c.adjust.green->SetText("+150");
    f.c.adjust.blue->SetText("word");
    DoPreviewImages();
    EXPECT_EQ(EditedColorSchemes.Item(ocean).background.adjust_green, 100);
    EXPECT_EQ(EditedColorSchemes.Item(ocean).background.adjust_blue, 0);
    EXPECT_EQ(f.c.adjust.green->Text(), "+150");
    EXPECT_EQ(EditedColorSchemes.Item(ocean).background.text_red, 11);
}

TEST_F(AppearancePage, ApplyAnswersWhetherColoursOrPicturesChangedAndTakesAWaitingPreview) {
    const int ocean = IndexOf(ColorSchemes, "Ocean");
    const int forest = IndexOf(ColorSchemes, "Forest");
    AppearanceForm f;
    f.Bind();
    // Nothing touched.
    EXPECT_FALSE(ColorSchemeApply());

    // Another scheme with the same colours and pictures is no change.
    AddColorScheme("Twin", Colours(3000).substr(7).c_str(), "", "", ColorSchemes);
    // "Twin" went into the applied list, so only a new binding brings it into the edited list and
    // the scheme box.
    f.Bind();
    f.schemes->SetItemIndex(IndexOf(EditedColorSchemes, "Twin"));
    DoPreviewColors();
    DoPreviewImages();
    EXPECT_FALSE(ColorSchemeApply());
    // The selection did move: the answer of ColorSchemeApply compares colours and picture
    // settings, not the scheme's index or name.
    EXPECT_EQ(ColorSchemes.Item(CurrentSchemeIndex).name, "Twin");

    // Only the tile flag, and only typed into the page with its preview still waiting.
    f.Bind();
    // No preview is run between these two edits and the apply, so ColorSchemeApply itself has to
    // read the controls first.
    f.c.BackgroundImageCheckbox->SetChecked(true);
    f.c.TileCheckbox->SetChecked(true);
    EXPECT_TRUE(ColorSchemeApply());
    EXPECT_TRUE(CurrentBackgroundSettings.tile);

    f.Bind();
    f.schemes->SetItemIndex(ocean);
    DoPreviewColors();
    DoPreviewImages();
    EXPECT_TRUE(ColorSchemeApply());
    EXPECT_EQ(ColorSchemes.Item(CurrentSchemeIndex).colors[0], 2000);
    // Also guards the set-up: if both names were missing, both indexes would be -1.
    EXPECT_NE(forest, ocean);
}

TEST_F(AppearancePage, RestoringTheDefaultsAppliesNothingUntilApply) {
    AppearanceForm f;
    f.Bind();
    const int before = ColorSchemes.Count();
    const std::string file_before = Read(Temp("page-user.txt"));
    ColorSchemeRestoreDefaults();
    // The four are "Windows Default", the two shipped schemes and "Custom", which comes last here,
    // not at index 1 as after SetUp.
    ASSERT_EQ(EditedColorSchemes.Count(), 4);
    EXPECT_EQ(EditedColorSchemes.Item(0).name, "Windows Default");
    EXPECT_EQ(EditedColorSchemes.Item(1).name, "Ocean");
    EXPECT_EQ(EditedColorSchemes.Item(2).name, "Forest");
    EXPECT_EQ(EditedColorSchemes.Item(3).name, "Custom");
    EXPECT_EQ(f.schemes->Items()->Count(), 4);
    // Index 2 is Forest, the scheme starred in the default file.
    EXPECT_EQ(f.schemes->ItemIndex(), 2);
    // Closing the window without applying: the next binding brings the applied ones back.
    EXPECT_EQ(ColorSchemes.Count(), before);
    EXPECT_EQ(Read(Temp("page-user.txt")), file_before);
    f.Bind();
    EXPECT_EQ(EditedColorSchemes.Count(), before);
}

} // namespace

namespace {

// A picture path of exactly n characters.
std::string PathOf(int n) {
    std::string path = "/pictures/";
    // The prefix takes 10 characters and the extension 4, so PathOf(997) has 983 letters between
    // them. n must be at least 14, since the subtraction is unsigned.
    path += std::string(static_cast<std::size_t>(n) - path.size() - 4, 'p');
    return path + ".bmp";
}

} // namespace

TEST_F(AppearancePage, APicturePathTooLongToReadBackIsRefusedWhereItIsSetAndNeverWritten) {
    // 997 is the longest path kept and 998 the first refused; the other two lie further past the
    // limit.
    struct Case {
        int length;
        bool kept;
    } cases[] = {{997, true}, {998, false}, {1000, false}, {5000, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.length);
        // Each length needs fresh files and scheme lists, because the round before has applied its
        // own result.
        SetUp();
        AppearanceForm f;
        f.Bind();
        const int ocean = IndexOf(EditedColorSchemes, "Ocean");
        // Chosen in the scheme box as a person chooses it: the page shows its picture.
        f.schemes->SetItemIndex(ocean);
        // Called by hand to run the page's handler, which loads Ocean's picture settings into the
        // controls; the next check relies on that.
        f.schemes->OnChange(f.schemes);
        ASSERT_EQ("sea.bmp", f.c.BackgroundImageFileName->Text().str());
        std::vector<std::string> said;
        qm::SetDialogScript([&](const qm::DialogRequest& r) {
            qm::DialogAnswer a;
            if (r.kind == qm::DialogRequest::MessageBox) said.push_back(r.text.str());
            a.button = IDOK;
            return a;
        });
        const std::string path = PathOf(k.length);
        ASSERT_EQ(static_cast<std::size_t>(k.length), path.size());

        // Typed or pasted: told once, however many more keys follow.
        f.c.BackgroundImageCheckbox->SetChecked(true);
        f.c.BackgroundImageFileName->SetText(path.c_str());
        // Same length but another last letter: the text changes while it stays too long, which
        // must not bring a second message.
        f.c.BackgroundImageFileName->SetText((path.substr(0, path.size() - 1) + "q").c_str());
        f.c.BackgroundImageFileName->SetText(path.c_str());
        if (k.kept) {
            EXPECT_TRUE(said.empty());
        } else {
            ASSERT_EQ(1u, said.size());
            EXPECT_NE(std::string::npos, said[0].find(std::to_string(k.length) + " characters"))
                << said[0];
            EXPECT_NE(std::string::npos, said[0].find("997")) << said[0];
        }
        // The edit still holds the long path here, so the preview must leave it out when it reads
        // the page back.
        DoPreviewImages();
        const std::string want = k.kept ? path : "sea.bmp";
        EXPECT_EQ(want, EditedColorSchemes.Item(ocean).background.image_file.str());

        // Applied and read back from the user's file as the next start reads it.
        EXPECT_TRUE(ColorSchemeApply());
        // Reads into a list of its own, so the result comes from the file and not from the schemes
        // in memory. Ocean's index is looked up again, as the file leaves out "Windows Default".
        AList<ChatoraColorScheme> back;
        ColorSchemeReadFile(Temp("page-user.txt").c_str(), back);
        const int found = IndexOf(back, "Ocean");
        ASSERT_GE(found, 0) << Read(Temp("page-user.txt"));
        EXPECT_EQ(want, back.Item(found).background.image_file.str());

        // Chosen in the file dialog: told, and the edit keeps what it showed.
        said.clear();
        // A known short text makes it visible whether a refused choice leaves the edit alone.
        f.c.BackgroundImageFileName->SetText("short.bmp");
        qm::SetDialogScript([&](const qm::DialogRequest& r) {
            qm::DialogAnswer a;
            if (r.kind == qm::DialogRequest::MessageBox) said.push_back(r.text.str());
            // One answer serves both dialogs: the button closes the message box, and the accepted
            // flag with the file list answers the file dialog.
            a.button = IDOK;
            a.accepted = true;
            a.files = {AnsiString(path.c_str())};
            return a;
        });
        f.c.BackgroundImageBrowse->Click();
        EXPECT_EQ(k.kept ? 0u : 1u, said.size());
        EXPECT_EQ(k.kept ? path : "short.bmp", f.c.BackgroundImageFileName->Text().str());
        // Has to happen inside the loop, while this round's form and the variables captured by the
        // script still exist.
        AppearancePageUnbind();
        qm::SetDialogScript(nullptr);
    }
}

TEST(ColorSchemesFile, APicturePathThatCouldNotBeReadBackIsNeverWritten) {
    const std::string file = Temp("too-long-user.txt");
    // Gives the refused write something to destroy: the file must afterwards hold exactly this
    // text.
    Write(file, "name Kept\n" + Colours(10) + "\n");
    AList<ChatoraColorScheme> list;
    // Takes index 0, which is not written to the file, so the scheme under test has to come
    // second.
    AddColorScheme("Windows Default", "", "", "", list);
    AddColorScheme("Long", "", "", "", list);
    list.Item(1).background.enabled = true;
    list.Item(1).background.image_file = PathOf(998).c_str();
    // One path that is too long refuses the whole write, not just that scheme.
    EXPECT_FALSE(ColorSchemeWriteFile(file.c_str(), list, 1));
    EXPECT_EQ("name Kept\n" + Colours(10) + "\n", Read(file));

    list.Item(1).background.image_file = PathOf(997).c_str();
    EXPECT_TRUE(ColorSchemeWriteFile(file.c_str(), list, 1));
    AList<ChatoraColorScheme> back;
    ColorSchemeReadFile(file.c_str(), back);
    // Only "Long" comes back: "Windows Default" was skipped, and a successful write replaces the
    // old content, so "Kept" is gone.
    ASSERT_EQ(1, back.Count());
    EXPECT_EQ(PathOf(997), back.Item(0).background.image_file.str());
}
