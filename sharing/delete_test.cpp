// Delete in the shared files window offscreen, over a real index in a temporary shared folder
// and the desktop's real trash in the test's own XDG_DATA_HOME (read back with trash-list):
// the question's wording by weight and kind (one file, one folder, links only), the two
// preferences, Cancel, one trash operation for several files, a row only on the server, a
// linked folder whose sharing stops while its outside files stay, each answer of the link
// question, the question's box turning its preference off, and a trash that refuses leaving
// its items shared with a message.
#include "sharing/putfile_testing.h"

#include "lang/confirm_testing.h"
#include "lang/guiconfirm.h"
#include "platform/win/input.h"
#include "prefs/store/preferences.h"
#include "sync/xfilerescan.h"
#include "sync/xfilesettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What the confirmation window asked, and its buttons.
struct Asked {
    std::string message;
    std::string buttons;
};

// Clicks the button with the caption (empty: closes the window) after noting what it asks.
void Answer(const std::string& caption, std::vector<Asked>& asked) {
    Asked a;
    a.message = Confirm->message->Text().c_str();
    for (TButton* b : {static_cast<TButton*>(Confirm->FirstButton),
                       static_cast<TButton*>(Confirm->SecondButton),
                       static_cast<TButton*>(Confirm->ThirdButton)})
        if (b->Visible()) a.buttons += std::string(b->Caption().c_str()) + "|";
    asked.push_back(a);
    for (TButton* b : {static_cast<TButton*>(Confirm->FirstButton),
                       static_cast<TButton*>(Confirm->SecondButton),
                       static_cast<TButton*>(Confirm->ThirdButton)})
        if (!caption.empty() && b->Visible() && caption == b->Caption().c_str()) {
            b->Click();
            return;
        }
    Confirm->ModalResult = 2;
}

class DeleteTest : public PutFileTest {
  protected:
    void SetUp() override {
        PutFileTest::SetUp();
        prefs_->putfile_confirm_delete = true;
        prefs_->putfile_confirm_delete_multi = true;
        // Each test starts with an empty trash.
        if (const char* data = getenv("XDG_DATA_HOME")) fs::remove_all(std::string(data) + "/Trash");
    }
    std::string Shared() const { return dir_ + "/shared"; }
    // A file on disk and its record, in step.
    void AddFile(const std::string& name) {
        Write(Shared() + "/" + name, "data of " + name);
        AddRecord(name.c_str(), 10);
    }
    void Select(TPutFile* w, std::initializer_list<const char*> rows) {
        AList<AnsiString> names;
        for (const char* row : rows)
            names.Add(row);
        w->UploadList->SetSelectedFiles(names);
    }
    // Presses Delete, answering the questions in turn.
    std::vector<Asked> Delete(TPutFile* w, std::vector<std::string> answers) {
        std::vector<Asked> asked;
        std::vector<std::function<void()>> steps;
        for (const std::string& a : answers)
            steps.push_back([a, &asked] { Answer(a, asked); });
        qm::lang::test::ModalSteps run(steps);
        WORD key = VK_DELETE;
        w->UploadListKeyDown(w->UploadList, key, 0);
        EXPECT_EQ(key, 0);
        return asked;
    }
    // The original paths the trash holds (trash-list reads the same XDG_DATA_HOME).
    static std::vector<std::string> Trashed() {
        const std::string out = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") +
                                "/trash-list.txt";
        std::system(("trash-list > '" + out + "' 2>/dev/null").c_str());
        std::vector<std::string> paths;
        std::istringstream lines(Read(out));
        for (std::string line; std::getline(lines, line);)
            if (line.size() > 20) paths.push_back(line.substr(20));
        std::sort(paths.begin(), paths.end());
        return paths;
    }
    static bool Deleted(const char* name) {
        const int i = XFileFindIndex(name, -1);
        return i >= 0 && XFiles.Item(i).deleted;
    }
};

TEST_F(DeleteTest, NothingSelectedAsksNothingAndChangesNothing) {
    AddFile("a.txt");
    TPutFile* w = Window();
    Select(w, {});
    EXPECT_TRUE(Delete(w, {}).empty());
    EXPECT_FALSE(Deleted("a.txt"));
    EXPECT_TRUE(fs::exists(Shared() + "/a.txt"));
}

TEST_F(DeleteTest, OneFileIsAskedAboutOnceAndGoesToTheTrash) {
    AddFile("a.txt");
    TPutFile* w = Window();
    Select(w, {"a.txt"});
    const std::vector<Asked> asked = Delete(w, {"Delete it"});
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].message.rfind("Are you sure you want to delete this file", 0), 0u)
        << asked[0].message;
    EXPECT_NE(asked[0].buttons.find("Delete it|"), std::string::npos) << asked[0].buttons;
    EXPECT_TRUE(Deleted("a.txt"));
    EXPECT_FALSE(fs::exists(Shared() + "/a.txt"));
    EXPECT_EQ(Trashed(), std::vector<std::string>{Shared() + "/a.txt"});
}

TEST_F(DeleteTest, CancelChangesNothingAndWithTheQuestionOffNothingIsAsked) {
    AddFile("a.txt");
    TPutFile* w = Window();
    Select(w, {"a.txt"});
    Delete(w, {"Cancel"});
    EXPECT_FALSE(Deleted("a.txt"));
    EXPECT_TRUE(fs::exists(Shared() + "/a.txt"));
    prefs_->putfile_confirm_delete = false;
    Select(w, {"a.txt"});
    EXPECT_TRUE(Delete(w, {}).empty());
    EXPECT_TRUE(Deleted("a.txt"));
    EXPECT_FALSE(fs::exists(Shared() + "/a.txt"));
}

TEST_F(DeleteTest, AFolderWeighsTwoAndGoesWithEverythingBelowIt) {
    AddRecord("Docs/");
    AddFile("Docs/a.txt");
    AddFile("Docs/b.txt");
    TPutFile* w = Window();
    Select(w, {"Docs"});
    const std::vector<Asked> asked = Delete(w, {"Delete them"});
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].message.rfind("Are you sure you want to delete these files", 0), 0u)
        << asked[0].message;
    for (const char* name : {"Docs/", "Docs/a.txt", "Docs/b.txt"})
        EXPECT_TRUE(Deleted(name)) << name;
    EXPECT_FALSE(fs::exists(Shared() + "/Docs"));
    EXPECT_EQ(Trashed(), std::vector<std::string>{Shared() + "/Docs"});
}

TEST_F(DeleteTest, FiveFilesGoToTheTrashTogether) {
    for (const char* name : {"1.txt", "2.txt", "3.txt", "4.txt", "5.txt"})
        AddFile(name);
    TPutFile* w = Window();
    Select(w, {"1.txt", "2.txt", "3.txt", "4.txt", "5.txt"});
    Delete(w, {"Delete them"});
    std::vector<std::string> expected;
    for (const char* name : {"1.txt", "2.txt", "3.txt", "4.txt", "5.txt"}) {
        EXPECT_TRUE(Deleted(name)) << name;
        expected.push_back(Shared() + "/" + name);
    }
    EXPECT_EQ(Trashed(), expected);
}

TEST_F(DeleteTest, AFolderOnlyOnTheServerIsMarkedWithEverythingBelowIt) {
    XFileIndex folder;
    folder.name = "Remote/";
    folder.load_from_server = true;
    XFileAdd(folder, true);
    XFileIndex file;
    file.name = "Remote/x.txt";
    file.load_from_server = true;
    XFileAdd(file, true);
    TPutFile* w = Window();
    Select(w, {"Remote"});
    const std::vector<Asked> asked = Delete(w, {"Delete them"});
    EXPECT_EQ(asked.size(), 1u) << "no link question";
    EXPECT_TRUE(Deleted("Remote/"));
    EXPECT_TRUE(Deleted("Remote/x.txt"));
    EXPECT_TRUE(Trashed().empty());
}

TEST_F(DeleteTest, StopSharingALinkedFolderLeavesItsOutsideFiles) {
    const std::string outside = dir_ + "/elsewhere/Photos";
    Write(outside + "/p.jpg", "picture");
    AddRecord("Photos/");
    AddRecord("Photos/p.jpg", 7);
    ASSERT_TRUE(XFileSetRealLocation("Photos/", AnsiString(outside + "/")));
    TPutFile* w = Window();
    Select(w, {"Photos"});
    const std::vector<Asked> asked = Delete(w, {"Stop sharing them", "Stop sharing"});
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].message.rfind("Are you sure you want to stop sharing these files", 0), 0u)
        << asked[0].message;
    EXPECT_NE(asked[1].message.find("is a link for sharing"), std::string::npos)
        << asked[1].message;
    EXPECT_EQ(asked[1].buttons, "Stop sharing|Delete folder|Cancel|");
    EXPECT_TRUE(XFileGetRealLocation("Photos/", false).IsEmpty());
    // The rescan finds no copy in the shared folder: the records go, the outside files stay.
    SyncRescanFinishNow();
    EXPECT_TRUE(Deleted("Photos/"));
    EXPECT_TRUE(Deleted("Photos/p.jpg"));
    EXPECT_TRUE(fs::exists(outside + "/p.jpg"));
    EXPECT_TRUE(Trashed().empty());
}

// Four linked files, each answered in turn: "Stop sharing" (7) clears the link only; "Delete
// file" (1) sends the outside file to the trash and marks the record; "Cancel" (4) and closing
// the question (2) leave the item shared and linked, and the rows after them still go on.
TEST_F(DeleteTest, EachAnswerOfTheLinkQuestion) {
    struct Case {
        const char* row;
        const char* answer; // the button's caption; "" closes the question
        bool linked_after;
        bool deleted;
        bool outside_kept;
    };
    const Case cases[] = {
        // In the list's order, which is the order asked in.
        {"cancel.txt", "Cancel", true, false, true},
        {"closed.txt", "", true, false, true},
        {"delete.txt", "Delete file", true, true, false},
        {"stop.txt", "Stop sharing", false, false, true},
    };
    std::vector<std::function<void()>> steps;
    std::vector<Asked> asked;
    steps.push_back([&asked] { Answer("Stop sharing them", asked); });
    for (const Case& c : cases) {
        const std::string outside = dir_ + "/elsewhere/" + c.row;
        Write(outside, "outside");
        AddRecord(c.row, 7);
        ASSERT_TRUE(XFileSetRealLocation(c.row, AnsiString(outside)));
        const std::string answer = c.answer;
        steps.push_back([answer, &asked] {
            if (!answer.empty()) {
                Answer(answer, asked);
                return;
            }
            // Closed as a person closes the window, by its title bar.
            Asked a;
            a.message = Confirm->message->Text().c_str();
            a.buttons = "Stop sharing|Delete file|Cancel|";
            asked.push_back(a);
            Confirm->Close();
        });
    }
    TPutFile* w = Window();
    Select(w, {"cancel.txt", "closed.txt", "delete.txt", "stop.txt"});
    {
        qm::lang::test::ModalSteps run(steps);
        WORD key = VK_DELETE;
        w->UploadListKeyDown(w->UploadList, key, 0);
    }
    ASSERT_EQ(asked.size(), 5u);
    EXPECT_EQ(asked[0].message.rfind("Are you sure you want to stop sharing these files", 0), 0u)
        << asked[0].message;
    for (size_t i = 0; i < 4; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.row);
        const std::string outside = dir_ + "/elsewhere/" + c.row;
        const std::string& message = asked[i + 1].message;
        EXPECT_EQ(message.rfind("\"" + std::string(c.row) + "\" is a link for sharing", 0), 0u)
            << message;
        EXPECT_NE(message.find(outside), std::string::npos) << message;
        EXPECT_EQ(asked[i + 1].buttons, "Stop sharing|Delete file|Cancel|");
        EXPECT_EQ(!XFileGetRealLocation(c.row, false).IsEmpty(), c.linked_after);
        EXPECT_EQ(Deleted(c.row), c.deleted);
        EXPECT_EQ(fs::exists(outside), c.outside_kept);
    }
    EXPECT_EQ(Trashed(), std::vector<std::string>{dir_ + "/elsewhere/delete.txt"});
}

// The question's box, unticked, turns its own preference off (in memory, not saved here):
// one file under the single-file preference, two under the other.
TEST_F(DeleteTest, UntickingTheQuestionsBoxTurnsItsPreferenceOff) {
    struct Case {
        std::vector<const char*> rows;
        const char* button;
        const char* box;
        bool single;
    };
    const Case cases[] = {
        {{"a.txt"}, "Delete it", "Confirm deleting single files in future", true},
        {{"b.txt", "c.txt"}, "Delete them", "Confirm deleting multiple files in future", false},
    };
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        AddFile(name);
    TPutFile* w = Window();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        prefs_->putfile_confirm_delete = prefs_->putfile_confirm_delete_multi = true;
        AList<AnsiString> names;
        for (const char* row : c.rows)
            names.Add(row);
        w->UploadList->SetSelectedFiles(names);
        std::string box;
        bool ticked = false;
        std::vector<Asked> asked;
        const std::string button = c.button;
        qm::lang::test::ModalSteps run({[&] {
            box = Confirm->Checkbox1->Caption().c_str();
            ticked = Confirm->Checkbox1->Checked();
            Confirm->Checkbox1->SetChecked(false);
            Answer(button, asked);
        }});
        WORD key = VK_DELETE;
        w->UploadListKeyDown(w->UploadList, key, 0);
        EXPECT_EQ(box, c.box);
        EXPECT_TRUE(ticked) << "the box shows the preference";
        EXPECT_EQ(prefs_->putfile_confirm_delete, !c.single);
        EXPECT_EQ(prefs_->putfile_confirm_delete_multi, c.single);
        for (const char* row : c.rows)
            EXPECT_TRUE(Deleted(row)) << row;
    }
}

TEST_F(DeleteTest, ATrashThatRefusesLeavesTheItemsSharedAndSaysSo) {
    AddFile("a.txt");
    // The trash cannot be made: where it would go is a file.
    const char* data = getenv("XDG_DATA_HOME");
    ASSERT_NE(data, nullptr);
    fs::remove_all(std::string(data) + "/Trash");
    Write(std::string(data) + "/Trash", "not a folder");
    TPutFile* w = Window();
    Select(w, {"a.txt"});
    const std::vector<Asked> asked = Delete(w, {"Delete it", "OK"});
    fs::remove(std::string(data) + "/Trash");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_NE(asked[1].message.find("could not be moved to the trash"), std::string::npos)
        << asked[1].message;
    EXPECT_NE(asked[1].message.find(Shared() + "/a.txt"), std::string::npos);
    EXPECT_FALSE(Deleted("a.txt"));
    EXPECT_TRUE(fs::exists(Shared() + "/a.txt"));
}

} // namespace
