// The phrase generator on a fixture source folder: which lookup calls it finds, the phrase file
// it writes, the translation routine of a window with the lines of its controls, and an
// unchanged routine that keeps its file and time.
#include "lang/langbuild.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "controls/ibutton.h"
#include "controls/ilistbox.h"
#include "platform/rtl/files.h"
#include "platform/vcl/checklst.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/listview.h"
#include "platform/vcl/stdctrls.h"
#include "runtime/version.h"

namespace fs = std::filesystem;

namespace {

// Opened as binary so that the CR LF pairs on disk reach the comparison untouched. A file that
// cannot be opened gives an empty string, so a routine that was not written shows up as a failed
// comparison, not as an exception.
std::string Read(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Text-mode files reach the disk with CR LF line ends.
std::string Crlf(const std::string& text) {
    // The input must have bare line feeds: "a\nb" becomes "a\r\nb", but text that already holds CR
    // LF would get a second CR.
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Runs each test in a fresh folder holding the fixture source tree, as the current folder.
class PhraseGenerator : public testing::Test {
  protected:
    void SetUp() override {
        // The test's own name is part of the path, so the tests of this fixture do not share a
        // folder.
        folder_ = fs::temp_directory_path() /
                  ("dolang-" +
                   std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A run that stopped before TearDown leaves its folder behind, and routines left in it
        // would be scanned as sources or taken for the unchanged previous output.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        for (const auto& entry :
             fs::directory_iterator(fs::path(QM_SOURCE_DIR) / "lang/testdata/dolang")) {
            // Only the last extension is dropped by stem(): a file "window.cpp.fixture" arrives as
            // "window.cpp", which the pattern "*.cpp" then matches.
            if (entry.path().extension() != ".fixture") continue;
            fs::copy_file(entry.path(), folder_ / entry.path().stem());
        }
        char cwd[1000];
        ASSERT_TRUE(rtl_getcwd(cwd, sizeof cwd));
        old_cwd_ = cwd;
        // The generator reads and writes by bare file names, so the current folder alone decides
        // which sources it scans and where its output lands. The old folder has to be saved before
        // this call.
        ASSERT_EQ(rtl_chdir(folder_.c_str()), 0);
        // The entry and button lists outlive a test, so they are emptied on both sides of it.
        LangBuildReset();
    }
    void TearDown() override {
        // The process has to leave the folder first, because Windows does not remove a folder that
        // is some process's current one.
        rtl_chdir(old_cwd_.c_str());
        LangBuildReset();
        fs::remove_all(folder_);
    }
    fs::path folder_;
    std::string old_cwd_;
};

TEST_F(PhraseGenerator, FindsOnlyLiteralFirstArgumentsOfWholeNamesOutsideComments) {
    struct Case {
        const char* line;
        bool comment_before;
        int found_at; // -1: none
        const char* phrase;
        bool comment_after;
    } cases[] = {
        {"x = alang_get(\"Hi\");", false, 4, "Hi", false},
        {"x = lang_get(\"Hi\");", false, 4, "Hi", false},
        {"x = xlang_get(\"Hi\");", false, -1, "", false},
        {"x = alang_get(name);", false, -1, "", false},
        {"x = alang_get(Pick(a, \"in\")) + lang_get(\"out\");", false, 31, "out", false},
        {"x = alang_get(cond ? \"yes\" : \"no\");", false, 4, "yes", false},
        {"// alang_get(\"Hi\")", false, -1, "", false},
        {"x = alang_get(\"Hi\"); // note", false, 4, "Hi", false},
        {"/* alang_get(\"Hi\")", false, -1, "", true},
        {"x */ y = lang_get(\"Hi\");", true, 9, "Hi", false},
        {"still alang_get(\"Hi\") inside", true, -1, "", true},
        {"/* a */ b = lang_getf(\"%d\", n);", false, 12, "%d", false},
        {"LangAnsiStringf(\"%s\", lang_get(\"x\"))", false, 0, "%s", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // first_pos_in changes the flag through its reference, so each row works on a copy of its
        // starting state.
        bool comment = c.comment_before;
        int start = 0, function = -1;
        int at = first_pos_in(c.line, comment, &start, &function);
        EXPECT_EQ(at, c.found_at);
        if (at >= 0) {
            // The line goes on after the phrase, so only as many characters as the expected phrase
            // has are compared.
            EXPECT_EQ(std::string(c.line + start, std::strlen(c.phrase)), c.phrase);
        }
        // Checked even when no call was found, since the next line of a file starts from this
        // state.
        EXPECT_EQ(comment, c.comment_after);
    }
}

TEST_F(PhraseGenerator, ThePhraseFileHoldsEachPhraseOnceInOrderOfFirstSight) {
    lang_parse_sources();
    std::string text = Read("lang_default.dat");
    // Phrases are expected as they stand in the source, escapes included: the entry for "hello"
    // has a backslash before each quote in the file too. The array's size also feeds the count
    // line, here "# 14 phrases follow:", so a new fixture phrase needs only its entry at the right
    // place.
    const std::string phrases[] = {
        // window.cpp, then the generated routine (second pass), then the header.
        "Accounts",
        "OK",
        "%d new messages",
        "Copy %s to %s",
        "Inbox",
        "Say \\\"hello\\\"",
        "Back\\\\",
        "50% done",
        "Before",
        "After block",
        "First half second half",
        "Never closed",
        "Generated routine",
        "From the header",
    };
    std::string want = "# " + std::to_string(std::size(phrases)) + " phrases follow:\n\n";
    for (const std::string& p : phrases)
        want += p + "\n\n";
    // The comparison runs from the count line to the end of the file, so a surplus, missing or
    // misplaced phrase fails it. The assertion comes first because substr throws when given npos.
    size_t at = text.find(Crlf("# " + std::to_string(std::size(phrases)) + " phrases follow:"));
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.substr(at), Crlf(want));
    // The header: every line a comment, so the file reads as the phrases alone.
    EXPECT_EQ(text.rfind(Crlf("# Format of this file is:\n# Phrase 1\n#\tLanguage 1: "), 0), 0u);
    EXPECT_NE(text.find(Crlf(std::string("# Please share your translations with us - email ") +
                             SupportEmail() + "\n#\n")),
              std::string::npos);
    // These are searched in the whole file, header included, and as parts of longer text, so a new
    // fixture phrase must not contain one of them.
    for (const char* absent : {"Line comment", "Inside block", "Still inside", "Not a lookup",
                               "time_am", "12:30", "Only an example", "not a phrase"})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;
}

TEST_F(PhraseGenerator, AWindowsRoutineHasALineForEachTextAndKeepsItsTimeWhenUnchanged) {
    TForm form(nullptr);
    form.Name = "Accounts";
    // The width of 700 is over the limit of 640 and brings out the "Width of" line.
    form.SetBounds(0, 0, 700, 300);
    // The form is passed as owner, which is how LangDo reaches the control; the expected lines
    // follow the order in which the controls are created here.
    auto* ok = new TButton(&form);
    ok->Name = "OkButton";
    ok->SetParent(&form);
    ok->SetCaption("OK");
    // The program's name inside a text becomes "%s" in the routine, with ProgramName() as argument
    // and alang_getf in place of alang_get.
    ok->SetHint(AnsiString("Close ") + DefaultProgramName() + " now");
    auto* separator = new TLabel(&form);
    separator->Name = "Dash";
    separator->SetParent(&form);
    // A text of "-" is dropped, so this label must leave no line at all.
    separator->SetCaption("-");
    auto* link = new TLabel(&form);
    link->Name = "Link";
    link->SetParent(&form);
    link->SetCaption("Say \"hi\"");
    link->ParentFont = false;
    link->Font()->SetColor(clBlue);
    auto* panel = new TPanel(&form);
    panel->Name = "Top";
    panel->SetParent(&form);
    // The caption equals the control's name, and the routine is expected to carry a "Fix Caption"
    // line instead of a translation.
    panel->SetCaption("Top");
    panel->ParentFont = false;
    auto* list = new TListView(&form);
    list->Name = "Mailboxes";
    list->SetParent(&form);
    list->Columns()->Add()->SetCaption("Name");
    list->Columns()->Add()->SetCaption("Size");
    auto* combo = new TComboBox(&form);
    combo->Name = "Server";
    combo->SetParent(&form);
    // The list boxes whose item heights follow the font: a themed one of either fixed style
    // and a check list only when it draws its own items.
    struct ListCase {
        const char* name;
        bool checks;
        TListBoxStyle style;
    } list_cases[] = {
        {"Folders", false, lbStandard},       {"Labels", false, lbOwnerDrawFixed},
        {"Tall", false, lbOwnerDrawVariable}, {"Columns", true, lbOwnerDrawFixed},
        {"Options", true, lbStandard},        {"Varied", true, lbOwnerDrawVariable},
    };
    // A themed button with a picture to fall back to, and one without.
    auto* apply = new IButton(&form);
    apply->Name = "ApplyButton";
    apply->SetParent(&form);
    apply->ImageName = "OKButton";
    auto* plain_button = new IButton(&form);
    plain_button->Name = "PlainButton";
    plain_button->SetParent(&form);
    for (const ListCase& c : list_cases) {
        TListBox* box =
            c.checks ? static_cast<TListBox*>(new TCheckListBox(&form)) : new IListBox(&form);
        box->Name = c.name;
        box->SetParent(&form);
        box->SetStyle(c.style);
    }
    // A list box of the plain class gets no FixItemHeight line, unlike the themed one of the same
    // style.
    auto* plain = new TListBox(&form);
    plain->Name = "Plain";
    plain->SetParent(&form);

    FormLangDo(&form, "Accounts");
    const std::string program = DefaultProgramName();
    std::string want = "qkk;GuiAppearanceFixForm(this);\n"
                       "qkk;Width of(Accounts) is 700. Max should be 640;\n"
                       "qkk;OkButton->Hint=alang_getf(\"Close %s now\",ProgramName());\n"
                       "qkk;OkButton->Caption=alang_get(\"OK\");\n"
                       "qkk;Link->Caption=alang_get(\"Say \\\"hi\\\"\");\n"
                       "qkk;Link->ParentFont=true;\n"
                       "qkk;Link->Font->Color=clBlue;\n"
                       "qkk;Link->Font->Style=Link->Font->Style << fsUnderline;\n"
                       "qkk;/*Fix ParentFont of [Top]*/;\n"
                       "qkk;/*Fix Caption of [Top]*/;\n"
                       "qkk;Mailboxes->Columns->Items[0]->Caption=alang_get(\"Name\");\n"
                       "qkk;Mailboxes->Columns->Items[1]->Caption=alang_get(\"Size\");\n"
                       "qkk;FixItemHeight(Server);\n"
                       "qkk;FixItemHeight(Folders);\n"
                       "qkk;FixItemHeight(Labels);\n"
                       "qkk;FixItemHeight(Columns);\n";
    EXPECT_EQ(Read("LangAccounts.cpp"), Crlf(want));
    // A file left under this name would match "*.cpp" and be scanned with the sources, so it must
    // be absent after a write and after an unchanged run.
    EXPECT_FALSE(fs::exists("TLangAccounts.cpp"));
    // Asserted so that the Item calls below stay within the list.
    ASSERT_EQ(LangButtons().Count(), 3);
    EXPECT_EQ(LangButtons().Item(0).object, "Accounts_OkButton");
    EXPECT_EQ(LangButtons().Item(1).object, "Accounts_ApplyButton / OKButton");
    EXPECT_EQ(LangButtons().Item(2).object, "Accounts_PlainButton");

    // An unchanged window leaves the file and its time alone; a changed one rewrites it.
    const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(24);
    // Set a day back so that a rewrite shows even where file times are coarse.
    fs::last_write_time("LangAccounts.cpp", old_time);
    FormLangDo(&form, "Accounts");
    EXPECT_EQ(fs::last_write_time("LangAccounts.cpp"), old_time);
    EXPECT_FALSE(fs::exists("TLangAccounts.cpp"));
    ok->SetCaption("Done");
    FormLangDo(&form, "Accounts");
    EXPECT_NE(fs::last_write_time("LangAccounts.cpp"), old_time);
    EXPECT_NE(Read("LangAccounts.cpp").find("alang_get(\"Done\")"), std::string::npos);
    // Same size, one line changed: still rewritten.
    ok->SetCaption("Dona");
    // The rewrite for "Done" gave the file a fresh time, so it is set back again; otherwise the
    // check below would pass without a new write.
    fs::last_write_time("LangAccounts.cpp", old_time);
    FormLangDo(&form, "Accounts");
    EXPECT_NE(fs::last_write_time("LangAccounts.cpp"), old_time);

    ASSERT_EQ(lang_done_button_adding(), 1);
    std::string buttons = Read("buttons.txt");
    // rfind with position 0 tests for a prefix: the text must open the file.
    EXPECT_EQ(buttons.rfind(Crlf(std::string("This file lists the names of all buttons used in ") +
                                 ProgramName() + " so that you can customize.\n")),
              0u);
    EXPECT_NE(buttons.find(Crlf("this file to KeepIcons.txt.\n\nAccounts_OkButton\n"
                                "Accounts_ApplyButton / OKButton\nAccounts_PlainButton\n")),
              std::string::npos);
}

} // namespace
