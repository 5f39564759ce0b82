// The shared files window offscreen, over a real index in a temporary shared folder: made
// unshown and shown by PutFileStart, its two named actions, the quota caption, the listing
// (expanded folders, hidden caption files, deleted records, folder sizes, the time
// fall-backs), the Shared Time order, status pushes reaching a row and an expanded row and
// leaving a hidden one, the keys, the web addresses and their copying, opening a row.
#include "sharing/putfile_testing.h"

#include "platform/vcl/application.h"
#include "platform/vcl/clipbrd.h"
#include "platform/win/input.h"
#include "runtime/version.h"
#include "shell/actions.h"
#include "shell/startmodules.h"
#include "shell/windowregistry.h"
#include "sync/session.h"
#include "foundation/fileops.h"
#include "sync/xfilesettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The global pointer is null at the start because the fixture's TearDown deletes the window and
// clears it. The pointer is compared after each further start, so a second window made by a
// repeated call would fail here even if it looked the same.
TEST_F(PutFileTest, StartWithoutShowMakesTheWindowHiddenAndWithShowOpensTheSameOne) {
    EXPECT_EQ(PutFile, nullptr);
    PutFileStart(false);
    ASSERT_NE(PutFile, nullptr);
    TPutFile* made = PutFile;
    EXPECT_FALSE(made->Visible());
    PutFileStart(false);
    EXPECT_EQ(PutFile, made);
    EXPECT_FALSE(made->Visible());
    PutFileStart(true);
    EXPECT_EQ(PutFile, made);
    EXPECT_TRUE(made->Visible());
    EXPECT_EQ(Text(made->Caption()), Text(AProgramName()) + " File Sharing");
    // Closing hides it and keeps the object; the next start shows it again.
    EXPECT_TRUE(QuillCloseWindow(made));
    EXPECT_FALSE(made->Visible());
    PutFileStart(true);
    EXPECT_EQ(PutFile, made);
    EXPECT_TRUE(made->Visible());
}

TEST_F(PutFileTest, TheStartUpTableAndTheSyncReachTheWindow) {
    // The start-up table is compared by address and then called through, so the hidden window seen
    // below comes from the table's own entry and not from a direct call.
    EXPECT_EQ(StartupModuleHooks().putfile_start, &PutFileStart);
    EXPECT_FALSE(SharedFilesWindow().window_exists());
    StartupModuleHooks().putfile_start(false);
    EXPECT_TRUE(SharedFilesWindow().window_exists());
    EXPECT_FALSE(PutFile->Visible());
    // The window exists but is still unshown here. The next test makes the same call with no
    // window at all, where it must not create one.
    PutFilePrefsChanged();
    EXPECT_TRUE(SharedFilesWindow().window_exists());
}

TEST_F(PutFileTest, PrefsChangedBeforeTheWindowExistsDoesNothing) {
    PutFilePrefsChanged();
    EXPECT_EQ(PutFile, nullptr);
}

TEST_F(PutFileTest, TheTwoNamedActionsAreRegisteredForFileSharing) {
    // The list of actions outlives a single test, so it is emptied first. Otherwise the count of 2
    // and the positions 0 and 1 would depend on what had registered before.
    QuillmateActionsFree();
    PutFileCreateActions();
    const AList<QuillmateAction>& actions = QuillmateActions();
    // This has to stop the test on failure, since the lines below read items 0 and 1 without
    // checking.
    ASSERT_EQ(actions.Count(), 2);
    EXPECT_EQ(Text(actions.Item(0).name), "View existing shared files");
    EXPECT_EQ(Text(actions.Item(1).name), "Share file(s)");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(actions.Item(i).module, kActionModuleFileSharing);
        EXPECT_TRUE(actions.Item(i).show_in_menu);
    }
    // The callback gets null for its argument and must still make the window and show it.
    actions.Item(0).callback(nullptr);
    ASSERT_NE(PutFile, nullptr);
    EXPECT_TRUE(PutFile->Visible());
    QuillmateActionsFree();
}

// Each count is multiplied by 1024: cur=1 gives 1,024 bytes. Percentages are rounded, not cut: 2
// of 3 is 66.7 and shows 67, 1 of 200 is 0.5 and shows 1. They are not capped either, as 4 of 2
// shows 200. The 5242880 row is 5,368,709,120 bytes, more than 32 bits hold, and must come out as
// 5,120 MB.
TEST_F(PutFileTest, QuotaCaptionTable) {
    // The server counts in kilobytes.
    struct Case {
        const char* reply;
        // The expected text after the fixed part of the caption. It is empty for the reply with
        // both counts 0, which leaves the fixed part alone; a maximum of 0 with some use reads as
        // Unlimited, without a percentage.
        const char* quota;
    } cases[] = {
        {"+OK cur=5 max=0", "Quota: Used=5,120 bytes Maximum=Unlimited"},
        {"+OK cur=1 max=3", "Quota: Used=1,024 bytes ( 33%) Maximum=3,072 bytes"},
        {"+OK cur=2 max=3", "Quota: Used=2,048 bytes ( 67%) Maximum=3,072 bytes"},
        {"+OK cur=1 max=2", "Quota: Used=1,024 bytes ( 50%) Maximum=2,048 bytes"},
        {"+OK cur=1 max=200", "Quota: Used=1,024 bytes ( 1%) Maximum=200 KB"},
        {"+OK cur=4 max=2", "Quota: Used=4,096 bytes ( 200%) Maximum=2,048 bytes"},
        {"+OK cur=5242880 max=10485760", "Quota: Used=5,120 MB ( 50%) Maximum=10,240 MB"},
        {"+OK cur=0 max=0", ""},
    };
    TPutFile* w = Window();
    // Before a reply has come, the caption is the fixed part with its five trailing spaces.
    EXPECT_EQ(Text(w->GroupBox1->Caption()), "Quillmate Shared Files     ");
    for (const Case& c : cases) {
        // The replies all go to one window, so each must replace the text of the one before. The
        // last row shows that a filled caption is emptied again.
        PopGetQuotaCallback(c.reply);
        EXPECT_EQ(Text(w->GroupBox1->Caption()), std::string("Quillmate Shared Files     ") + c.quota)
            << c.reply;
    }
}

TEST_F(PutFileTest, TheTopListsTopLevelRecordsWithoutDeletedOrCaptionFiles) {
    AddRecord("a.txt", 10);
    AddRecord("Pictures/");
    AddRecord("Pictures/b.jpg", 5);
    AddRecord("Pictures/b.jpg.caption.txt", 5);
    // The suffix is in capitals to show that caption files are recognised without regard to case.
    AddRecord("Notes.CAPTION.TXT", 5);
    // AddRecord returns the last position in the index, which is good for marking this record as
    // long as nothing is added or removed in between.
    const int gone = AddRecord("gone.txt", 1);
    XFiles.Item(gone).deleted = true;
    // A record with an empty name must give no row.
    XFileIndex empty;
    XFileAdd(empty, false);
    XFileIndex server_only;
    server_only.name = "remote.txt";
    server_only.load_from_server = true;
    server_only.server_time = 1700000000;
    XFileAdd(server_only, true);
    TPutFile* w = Window();
    // Rows sorts the captions by byte value, which puts capitals first, so this checks which rows
    // are there and not the order the window shows them in.
    EXPECT_EQ(Rows(w), (std::vector<std::string>{"Pictures", "a.txt", "remote.txt"}));
    EXPECT_TRUE(Entry(w, "Pictures")->is_folder);
    EXPECT_FALSE(Entry(w, "a.txt")->is_folder);
    // Cell counts the name as column 0, so columns 3, 4 and 5 are the extra columns 0, 1 and 2
    // that other tests ask for directly: status, comment and shared time.
    EXPECT_EQ(Cell(w, "remote.txt", 3), "On Server Only");
    EXPECT_EQ(Cell(w, "a.txt", 3), "Synchronized");
    // Inside the pictures folder the caption file is hidden too.
    w->UploadList->SetFolder("Pictures");
    EXPECT_EQ(Rows(w), (std::vector<std::string>{"b.jpg"}));
}

// The columns of a listed row read its record by position; once the index holds another record
// there, the row's name is looked up instead.
TEST_F(PutFileTest, TheColumnsOfAListedRowFollowTheIndexWhenItChanged) {
    AddRecord("a.txt", 10, 100, 1700000000);
    XFiles.Item(XFileFindIndex("a.txt", -1)).pairs.Set("u_comment", "first");
    TPutFile* w = Window();
    EXPECT_EQ(Cell(w, "a.txt", 4), "first");
    EXPECT_FALSE(Cell(w, "a.txt", 5).empty());
    // The listing's rows again, but the index made anew in another order.
    w->UploadList->ScanFolder(true);
    // Set back by hand, because the column texts below are asked for directly and not in the
    // course of a listing.
    w->ListedCursor = 0;
    XFileClear();
    // The listing is not scanned again after this, so the row "a.txt" still carries its old
    // position. The two records differ in every column asked for: a text read from b.txt would
    // show its shared time of 100, where a.txt has 0 and must give an empty text.
    AddRecord("b.txt", 1, 100, 100);
    AddRecord("a.txt", 10, 100, 0);
    XFiles.Item(XFileFindIndex("a.txt", -1)).pairs.Set("u_comment", "second");
    XFiles.Item(XFileFindIndex("a.txt", -1)).load_from_server = true;
    EXPECT_EQ(Text(w->UploadListGetExtraColumnText("a.txt", 0)), "On Server Only");
    EXPECT_EQ(Text(w->UploadListGetExtraColumnText("a.txt", 1)), "second");
    EXPECT_EQ(Text(w->UploadListGetExtraColumnText("a.txt", 2)), "");
}

TEST_F(PutFileTest, AnExpandedFolderListsTheItemsOfItsSubFoldersOnly) {
    AddRecord("Show/");
    AddRecord("Show/direct.txt");
    AddRecord("Show/one/");
    AddRecord("Show/one/a.jpg");
    AddRecord("Show/one/inner/");
    AddRecord("Show/one/inner/deep.txt");
    AddRecord("Show/two/");
    AddRecord("Show/two/b.jpg");
    XFiles.Item(XFileFindIndex("Show/", -1)).pairs.Set("u_expand", "1");
    TPutFile* w = Window();
    w->UploadList->SetFolder("Show");
    // Expansion goes one level down. "direct.txt" and the sub folders themselves drop out, the
    // items of "one" and "two" appear with their folder's name in front, and "inner" stays a
    // single folder row, so "deep.txt" is not listed.
    EXPECT_EQ(Rows(w), (std::vector<std::string>{"one\\a.jpg", "one\\inner", "two\\b.jpg"}));
    EXPECT_TRUE(Entry(w, "one\\inner")->is_folder);
    // Not expanded ("u_expand" 0), the same folder lists its own items.
    XFiles.Item(XFileFindIndex("Show/", -1)).pairs.Set("u_expand", "0");
    // The setting was changed straight in the record, which the window is not told of, so the
    // folder is scanned again by hand.
    w->UploadList->ScanFolder(true);
    EXPECT_EQ(Rows(w), (std::vector<std::string>{"direct.txt", "one", "two"}));
}

TEST_F(PutFileTest, AFolderOfSizeZeroGetsItsSizeComputedAsItsFilesPlusOne) {
    AddRecord("Docs/");
    AddRecord("Docs/a.txt", 3000);
    AddRecord("Docs/sub/");
    AddRecord("Docs/sub/b.txt", 2000);
    TPutFile* w = Window();
    ASSERT_NE(Entry(w, "Docs"), nullptr);
    // 3000 + 2000 + 1 = 5001. The sub folder's own extra one is not counted in, or this would be
    // 5002. The added one also keeps a computed size apart from 0, the value that asks for
    // computing.
    EXPECT_EQ(Entry(w, "Docs")->file_size, 5001);
    // The computed size is kept in the index record, and for the sub folder too, though only the
    // top folder is listed.
    EXPECT_EQ(XFiles.Item(XFileFindIndex("Docs/sub/", -1)).size, 2001);
}

TEST_F(PutFileTest, TheModifiedTimeFallsBackFromMtimeToLocalToServer) {
    // The arguments after the size are the local time, the server time and the "u_mtime" text. The
    // values 100, 200 and 300 differ so that the result tells which source was used; "0" and
    // "soon" both count as having no modified time.
    AddRecord("m.txt", 1, 200, 300, "100");
    AddRecord("zero.txt", 1, 200, 300, "0");
    AddRecord("word.txt", 1, 200, 300, "soon");
    AddRecord("local.txt", 1, 200, 300);
    AddRecord("server.txt", 1, 0, 300);
    AddRecord("none.txt", 1, 0, 0);
    TPutFile* w = Window();
    const std::pair<const char*, long long> cases[] = {{"m.txt", 100},    {"zero.txt", 200},
                                                       {"word.txt", 200}, {"local.txt", 200},
                                                       {"server.txt", 300}, {"none.txt", 0}};
    for (const auto& [name, time] : cases) {
        ASSERT_NE(Entry(w, name), nullptr) << name;
        EXPECT_EQ(Entry(w, name)->write_time, time) << name;
    }
}

// Shared rows run from the newest to the oldest: early.txt (1000) against late.txt (5000) gives 1,
// so the later one comes first. A server time of 0 means unshared and goes before both; two
// unshared rows are equal.
TEST_F(PutFileTest, SharedTimeSortsUnsharedRowsFirstAndSharedOnesByTheirTimes) {
    AddRecord("early.txt", 1, 0, 1000);
    AddRecord("late.txt", 1, 0, 5000);
    AddRecord("unshared.txt", 1, 0, 0);
    AddRecord("unshared2.txt", 1, 0, 0);
    TPutFile* w = Window();
    struct Case {
        const char *a, *b;
        int result;
    } cases[] = {{"unshared.txt", "late.txt", -1},
                 {"late.txt", "unshared.txt", 1},
                 {"unshared.txt", "unshared2.txt", 0},
                 {"early.txt", "late.txt", 1},
                 {"late.txt", "early.txt", -1}};
    for (const Case& c : cases) {
        // 99 is not a result the table expects, so a call that left the variable untouched would
        // fail.
        int result = 99;
        // Both texts are passed empty, so for column 2 the order has to come from the times in the
        // index.
        w->UploadListCompareExtraColumnText(c.a, c.b, "", "", 2, result);
        EXPECT_EQ(result, c.result) << c.a << " " << c.b;
    }
    // The other columns compare their texts without regard to case.
    int result = 0;
    // By byte value "BETA" would come before "alpha", since capitals have the lower codes. A
    // negative result therefore shows that case is ignored.
    w->UploadListCompareExtraColumnText("a", "b", "alpha", "BETA", 1, result);
    EXPECT_LT(result, 0);
    EXPECT_EQ(Cell(w, "early.txt", 5), Text(w->UploadList->DateTimeText(1000)));
    EXPECT_EQ(Cell(w, "unshared.txt", 5), "");
}

TEST_F(PutFileTest, StatusPushesReachTheirRowAnExpandedRowAndLeaveHiddenOnes) {
    AddRecord("top.txt");
    AddRecord("Show/");
    AddRecord("Show/one/");
    AddRecord("Show/one/a.jpg");
    AddRecord("Other/");
    AddRecord("Other/x.txt");
    TPutFile* w = Window();
    SharedFilesWindow().set_xfile_status("top.txt", "Uploading (10%) ...");
    EXPECT_EQ(Cell(w, "top.txt", 3), "Uploading (10%) ...");
    // The index writes a folder with a slash at the end and the list shows it without, so the push
    // has to be matched to the row "Show".
    SharedFilesWindow().set_xfile_status("Show/", "Not synchronized");
    EXPECT_EQ(Cell(w, "Show", 3), "Not synchronized");
    // A hidden item changes no row.
    const std::string before = Cell(w, "Other", 3);
    SharedFilesWindow().set_xfile_status("Other/x.txt", "Uploading ...");
    EXPECT_EQ(Cell(w, "Other", 3), before);
    EXPECT_EQ(w->UploadList->FindItemIndex("x.txt"), -1);
    // In an expanded folder the row "one\a.jpg" takes its item's status.
    XFiles.Item(XFileFindIndex("Show/", -1)).pairs.Set("u_expand", "1");
    w->UploadList->SetFolder("Show");
    SharedFilesWindow().set_xfile_status("Show/one/a.jpg", "Downloading (50%) ...");
    EXPECT_EQ(Cell(w, "one\\a.jpg", 3), "Downloading (50%) ...");
    // The same item named with backslashes must reach the same row as the slashes did above.
    SharedFilesWindow().set_xfile_status("Show\\one\\a.jpg", "Synchronized");
    EXPECT_EQ(Cell(w, "one\\a.jpg", 3), "Synchronized");
}

// The rows are steps of one walk, not separate cases: each starts in the folder where the one
// before ended, and the two Alt steps rely on the history left by the first. Changing their order
// changes the expected folders.
TEST_F(PutFileTest, KeyTable) {
    AddRecord("A/");
    AddRecord("A/B/");
    AddRecord("A/B/f.txt");
    TPutFile* w = Window();
    w->UploadList->SetFolder("A\\B");
    struct Case {
        WORD key;
        TShiftState shift;
        const char* folder; // where the list is afterwards
        // True when the handler sets the key to 0, which keeps the list from acting on it as well.
        bool consumed;
    } cases[] = {
        {VK_BACK, 0, "A", true},          // up
        {VK_LEFT, ssAlt, "A\\B", true},   // back to where Up came from
        {VK_RIGHT, ssAlt, "A", true},     // forward again
        {VK_LEFT, 0, "A", false},         // a plain arrow is the list's
        {'C', ssCtrl, "A", true},         // Ctrl+C copies the addresses, not the names
    };
    for (const Case& c : cases) {
        // The handler takes the key by reference and may clear it, so it gets a copy and the table
        // keeps its value for the messages.
        WORD key = c.key;
        w->UploadListKeyDown(w->UploadList, key, c.shift);
        EXPECT_EQ(Text(w->UploadList->offset_name), c.folder) << c.key;
        EXPECT_EQ(key == 0, c.consumed) << c.key;
    }
    // Enter opens the first selected row: the folder "B".
    AList<AnsiString> b;
    b.Add("B");
    w->SelectFiles(b);
    WORD enter = VK_RETURN;
    w->UploadListKeyDown(w->UploadList, enter, 0);
    EXPECT_EQ(enter, 0);
    EXPECT_EQ(Text(w->UploadList->offset_name), "A\\B");
}

// Many of the rows have no record in the index, so their addresses come from the row name alone.
// An empty address means there is nothing to hand out: the folder inside Random gives none, in
// either spelling, while a file in it does.
TEST_F(PutFileTest, FullUrlTable) {
    AddRecord("Random/");
    AddRecord("Random/123-4567890123/");
    AddRecord("Random/123-4567890123/f.txt");
    AddRecord("Private/");
    AddRecord("Private/p.txt");
    AddRecord("Closed/");
    AddRecord("Closed/c.txt");
    // Closed is private by its setting. No such call is made for Private, whose files must have no
    // address all the same.
    XFileSetIsPrivate("Closed/", true);
    TPutFile* w = Window();
    // This has to equal the base address that the fixture's SetUp puts in the preferences. Its "@"
    // stays as it is; only the row's part is escaped, byte by byte, so the two UTF-8 bytes of the
    // accented letter become %C3%A9.
    const std::string base = "http://web.example.org/users/ann@example.org/";
    struct Case {
        // The row as the list names it, with backslashes between folders. Under Pictures a picture
        // file gets ".htm" added, whatever the case of its extension; other files there, and
        // pictures in "Pictures 2004" or at the top, do not.
        const char* row;
        std::string url;
    } cases[] = {
        {"a.txt", base + "a.txt"},
        {"New Folder 1", base + "New%20Folder%201"},
        {"a#b%c?d.txt", base + "a%23b%25c%3Fd.txt"},
        {"caf\xc3\xa9.txt", base + "caf%C3%A9.txt"},
        {"Docs\\sub dir\\x.txt", base + "Docs/sub%20dir/x.txt"},
        {"Random\\123-4567890123", ""},
        {"Random\\123-4567890123/", ""},
        {"Random\\123-4567890123\\f.txt", base + "Random/123-4567890123/f.txt"},
        {"Private\\p.txt", ""},
        {"Closed\\c.txt", ""},
        {"Pictures\\b.jpg", base + "Pictures/b.jpg.htm"},
        {"Pictures\\B.JPG", base + "Pictures/B.JPG.htm"},
        {"Pictures\\notes.txt", base + "Pictures/notes.txt"},
        {"Pictures 2004\\b.jpg", base + "Pictures%202004/b.jpg"},
        {"b.jpg", base + "b.jpg"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(w->FullURL(c.row)), c.url) << c.row;
}

TEST_F(PutFileTest, CopyingLinksEndsEachOfSeveralWithCrLfAndLeavesTheClipboardWithoutOne) {
    AddRecord("a.txt");
    AddRecord("b.txt");
    AddRecord("Private/");
    AddRecord("Private/p.txt");
    TPutFile* w = Window();
    const std::string base = "http://web.example.org/users/ann@example.org/";
    auto select = [&](std::initializer_list<const char*> rows) {
        AList<AnsiString> names;
        for (const char* row : rows)
            names.Add(row);
        // An empty list clears the selection, which is how the cases of the current folder's
        // address are set up below.
        w->UploadList->SetSelectedFiles(names);
    };
    select({"a.txt"});
    w->CopySelectedLinksToClipboard();
    EXPECT_EQ(Text(Clipboard->AsText()), base + "a.txt");
    select({"a.txt", "b.txt", "Private"});
    w->CopySelectedLinksToClipboard();
    // Three rows are selected but two lines come out: Private has no address and is left out
    // without spoiling the others.
    EXPECT_EQ(Text(Clipboard->AsText()), base + "a.txt\r\n" + base + "b.txt\r\n");
    // No selection: the current folder's address.
    w->UploadList->SetFolder("Private");
    select({});
    // A known text is put there first, to show that a refused copy leaves the clipboard as it was.
    Clipboard->SetAsText("kept");
    w->CopySelectedLinksToClipboard();
    EXPECT_EQ(Text(Clipboard->AsText()), "kept");
    EXPECT_EQ(Text(w->Status->Panels()->Items(1)->Text()), "There is no web location to copy");
    w->UploadList->SetFolder("");
    select({});
    w->CopySelectedLinksToClipboard();
    // The top folder's address is the base itself, with its closing slash and no line end.
    EXPECT_EQ(Text(Clipboard->AsText()), base);
}

TEST_F(PutFileTest, NewFolderIsRefusedInTheRandomFolderOnly) {
    AddRecord("Random/");
    AddRecord("Random/1-2/");
    AddRecord("Docs/");
    TPutFile* w = Window();
    EXPECT_TRUE(w->NewFolderAllowed);
    EXPECT_TRUE(w->NewFolderButton->Enabled());
    w->UploadList->SetFolder("Random");
    // The flag and both controls follow each change of folder, with no other call needed in
    // between.
    EXPECT_FALSE(w->NewFolderAllowed);
    EXPECT_FALSE(w->NewFolderButton->Enabled());
    EXPECT_FALSE(w->NewFolderMenu->Enabled());
    // The ban covers the Random folder itself and not what lies below it.
    w->UploadList->SetFolder("Random\\1-2");
    EXPECT_TRUE(w->NewFolderAllowed);
    w->UploadList->SetFolder("Docs");
    EXPECT_TRUE(w->NewFolderButton->Enabled());
}

TEST_F(PutFileTest, OpeningAnItemOnlyOnTheServerSaysSoInTheStatusBar) {
    XFileIndex remote;
    remote.name = "remote.txt";
    remote.load_from_server = true;
    XFileAdd(remote, true);
    TPutFile* w = Window();
    // Called directly with the row's name, as no file for it was put in the shared folder. The
    // answer goes to the same status panel that tells of a refused copy.
    w->UploadListExecute("remote.txt");
    EXPECT_EQ(Text(w->Status->Panels()->Items(1)->Text()),
              "This item is on the server only: it has not been downloaded yet");
}

TEST_F(PutFileTest, PicturesFolderMembershipNeedsTheWholeFolderName) {
    TPutFile* w = Window();
    EXPECT_TRUE(w->IsPictures("Pictures", true));
    EXPECT_TRUE(w->IsPictures("Pictures\\a.jpg", true));
    EXPECT_TRUE(w->IsPictures("Pictures/x/a.jpg", true));
    // A plain comparison of the first letters would take this and "PicturesX" for the pictures
    // folder; the name has to end there or be followed by a separator.
    EXPECT_FALSE(w->IsPictures("Pictures 2004\\a.jpg", true));
    EXPECT_FALSE(w->IsPictures("PicturesX", true));
    // The second argument decides whether the folder itself counts: "Pictures" is a member with
    // true and not with false.
    EXPECT_FALSE(w->IsPictures("Pictures", false));
    for (const char* name : {"a.jpg", "a.JPEG", "a.Gif", "a.bmp"})
        EXPECT_TRUE(TPutFile::IsPictureFile(name)) << name;
    // The last extension is the one that counts, so "a.jpg.txt" is no picture, and "jpg" without a
    // dot has no extension at all.
    for (const char* name : {"a.png", "a.jpg.txt", "jpg"})
        EXPECT_FALSE(TPutFile::IsPictureFile(name)) << name;
}

} // namespace

namespace {

TEST_F(PutFileTest, RenamingAFolderCarriesItsRecordsAndSettingsAndMovesItOnDisk) {
    Write(dir_ + "/shared/Docs/a.txt", "a");
    Write(dir_ + "/shared/Docs/sub/b.txt", "b");
    for (const char* name : {"Docs/", "Docs/a.txt", "Docs/sub/", "Docs/sub/b.txt"})
        AddRecord(name, 1);
    ASSERT_TRUE(XFileSetComment("Docs/a.txt", "kept"));
    ASSERT_TRUE(XFileSetSync("Docs/", 1));
    // AddRecord has already marked the records as saved on the server. With this flag set as well,
    // the two false flags expected below can only come from the rename.
    for (int i = 0; i < XFiles.Count(); ++i)
        XFiles.Item(i).info_saved_on_server = true;
    TPutFile* w = Window();
    ASSERT_TRUE(w->UploadListRenamed("Docs", "Papers", true));
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/shared/Docs"));
    EXPECT_TRUE(std::filesystem::exists(dir_ + "/shared/Papers/sub/b.txt"));
    // The old records stay in the index marked as deleted instead of being removed, for the
    // folders as well as the files.
    for (const char* gone : {"Docs/", "Docs/a.txt", "Docs/sub/", "Docs/sub/b.txt"})
        EXPECT_TRUE(At(gone).deleted) << gone;
    for (const char* name : {"Papers/", "Papers/a.txt", "Papers/sub/", "Papers/sub/b.txt"}) {
        // Checked first, so that At is not asked for a name the index lacks.
        ASSERT_GE(XFileFindIndex(name, -1), 0) << name;
        EXPECT_FALSE(At(name).deleted) << name;
        EXPECT_FALSE(At(name).saved_on_server) << name << " goes up under its new name";
        EXPECT_FALSE(At(name).info_saved_on_server) << name << " with its settings";
    }
    EXPECT_EQ(Text(XFileGetComment("Papers/a.txt")), "kept");
    EXPECT_EQ(XFileGetSyncValue("Papers/"), 1);
}

TEST_F(PutFileTest, ARenameTheDiskRefusesOrAUsedNameLeavesTheRecordsAsTheyWere) {
    Write(dir_ + "/shared/a.txt", "a");
    // This file has no record, so the second rename below gets past the check of names in the
    // index and is refused by the disk.
    Write(dir_ + "/shared/taken.txt", "already there on disk");
    AddRecord("a.txt", 1);
    XFileSetComment("a.txt", "mine");
    AddRecord("pending.txt", 1);
    // No file of this name is on the disk, so the first refusal can only come from the index.
    XFileSetDeleted("pending.txt", false, false);
    TPutFile* w = Window();
    // A name whose deletion the server has not had yet is still in use.
    EXPECT_FALSE(w->UploadListRenamed("a.txt", "pending.txt", false));
    EXPECT_FALSE(At("a.txt").deleted);
    EXPECT_TRUE(std::filesystem::exists(dir_ + "/shared/a.txt"));
    // The disk refuses: the target exists there (a rename never replaces).
    LibSetMessageShower([](AnsiString) {});
    EXPECT_FALSE(w->UploadListRenamed("a.txt", "taken.txt", false));
    LibSetMessageShower(nullptr);
    EXPECT_FALSE(At("a.txt").deleted);
    // The refused rename must not leave a record behind under the new name.
    EXPECT_EQ(XFileFindIndex("taken.txt", -1), -1);
    EXPECT_EQ(Text(XFileGetComment("a.txt")), "mine");
    EXPECT_EQ(Read(dir_ + "/shared/taken.txt"), "already there on disk");
}

} // namespace
