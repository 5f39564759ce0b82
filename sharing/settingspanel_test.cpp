// The shared files window's settings panel offscreen, over a real index in a temporary shared
// folder: what a selection fills in (the top's help text with the local folder, the special
// folders' texts, the check boxes' wording, the layout without an overview), the "Synchronize
// Now" caption table, the 2 s save (a burst of typing saved once, by ticks run by hand), a
// change bound to the item it was made on, clicking through items writing nothing, the
// follow-parent case, ticking and unticking "Use parent folder settings", the top's two
// preferences, a large JPEG previewed shrunk into the pane, its pixels read from the window's
// image, and a click on the web location opening only a web address.
#include "sharing/putfile_testing.h"

#include "controls/icheckbox.h"
#include "platform/vcl/graphics.h"
#include "platform/vcl/jpeg.h"
#include "runtime/version.h"
#include "prefs/store/preferences.h"
#include "runtime/scheduler.h"
#include "sync/xfilesettings.h"
#include "sync/xfilestatus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace {

// Runs the delayed calls' countdown by hand, tenths of a second at a time.
void Tenths(int n) {
    for (int i = 0; i < n; ++i)
        CallMePoint1();
}

bool Contains(const AnsiString& text, const std::string& part) {
    return text.str().find(part) != std::string::npos;
}

class SettingsPanel : public PutFileTest {
  protected:
    // Every record as the server has it: a later write shows as an unsaved change.
    static void AllSaved() {
        for (int i = 0; i < XFiles.Count(); ++i) {
            XFiles.Item(i).saved_on_server = true;
            XFiles.Item(i).info_saved_on_server = true;
        }
        XFileIndexSavePending = false;
    }
    static bool Unsaved(const char* name) {
        return !XFiles.Item(XFileFindIndex(name, -1)).info_saved_on_server;
    }
};

TEST_F(SettingsPanel, TheTopShowsTheHelpWithTheLocalFolderAndTheFolderWording) {
    TPutFile* w = Window();
    // The list reports the top as selected when it is first set up.
    EXPECT_TRUE(w->RightPanel->Visible());
    w->UploadListSelectItem("");
    EXPECT_TRUE(w->RightPanel->Visible());
    EXPECT_TRUE(w->CaptionSplitter->Visible());
    const AnsiString info = w->InfoText->Text();
    EXPECT_TRUE(Contains(info, "To start sharing files, you can either")) << info.c_str();
    EXPECT_TRUE(Contains(info, dir_ + "/shared")) << info.c_str();
    EXPECT_TRUE(Contains(info, "using your file manager"));
    EXPECT_FALSE(Contains(info, "Windows"));
    EXPECT_FALSE(w->SyncRadioPanel->Visible());
    EXPECT_FALSE(w->PictureCaption->Enabled()) << "the top has no record to hold a comment";
    EXPECT_EQ(Text(w->SyncDownload->Caption()),
              "Automatically download contents of this folder on any computer you use " +
                  Text(AProgramName()) + " on");
    EXPECT_EQ(Text(w->SyncDisableLocalMod->Caption()),
              "Prevent other computers from modifying the version of this folder on this "
              "computer");
    EXPECT_EQ(Text(w->OverviewPanel->Caption()), "Information for \"Quillmate Shared Files\"");
    EXPECT_EQ(Text(w->LocalLocation->Caption()), dir_ + "/shared/");
}

TEST_F(SettingsPanel, EachSpecialFolderHasItsOwnOverviewAndOtherItemsNone) {
    for (const char* name : {"Pictures/", "Random/", "Private/", "Favorites/", "Docs/", "a.txt"})
        AddRecord(name);
    TPutFile* w = Window();
    const struct Case {
        const char* row;
        const char* begins; // "" for no overview
    } cases[] = {
        {"Pictures/", "Use this folder to share your pictures."},
        {"Random/", "Use this folder to share files in obscure web locations"},
        {"Private/", "Files you place in this folder will not be accessible"},
        {"Favorites/", "Use this folder to synchronize your browser's favourites"},
        {"Docs/", ""},
        {"a.txt", ""},
    };
    for (const Case& c : cases) {
        w->UploadListSelectItem(c.row);
        const std::string info = Text(w->InfoText->Text());
        EXPECT_EQ(info.rfind(c.begins, 0), 0u) << c.row << ": " << info;
        EXPECT_EQ(w->InfoText->Visible(), *c.begins != '\0') << c.row;
        EXPECT_EQ(w->FolderOptionsPanel->Visible(), std::string(c.row) == "Favorites/") << c.row;
        EXPECT_TRUE(w->SyncRadioPanel->Visible()) << c.row;
    }
    w->UploadListSelectItem("Pictures/");
    EXPECT_TRUE(Contains(w->InfoText->Text(),
                         "http://web.example.org/users/ann@example.org/Pictures/"));
    w->UploadListSelectItem("a.txt");
    EXPECT_EQ(Text(w->SyncDownload->Caption()),
              "Automatically download this file any computer you use " + Text(AProgramName()) +
                  " on");
    EXPECT_EQ(Text(w->SyncPanel->Caption()), "Synchronization settings for file \"a.txt\"");
    EXPECT_EQ(Text(w->WebLocation->Caption()), "http://web.example.org/users/ann@example.org/a.txt");
}

// An item without an overview, shown after one with it: the overview's frame holds only the
// comment row, whole below its caption, with the synchronisation options under it in their
// order (the parent folder box, the two options, the status and button), each option laid out
// for its three lines.
TEST_F(SettingsPanel, WithoutAnOverviewTheCommentRowSitsInItsFrameAboveTheOptions) {
    AddRecord("Pictures/");
    AddRecord("a.txt");
    prefs_->fs_advanced_mode = true;
    TPutFile* w = Window();
    w->UploadListSelectItem("Pictures/");
    w->UploadListSelectItem("a.txt");
    ASSERT_FALSE(w->InfoText->Visible());
    const TRect inner = w->OverviewPanel->AlignRect();
    EXPECT_EQ(inner.Height(), 32);
    EXPECT_EQ(w->CommentPanel->Top(), inner.Top) << "the comment row is below the caption";
    EXPECT_EQ(w->CommentPanel->Height(), 32);
    EXPECT_EQ(w->OverviewPanel->Top(), 0);
    EXPECT_EQ(w->SyncPanel->Top(), w->OverviewPanel->Top() + w->OverviewPanel->Height());
    EXPECT_LT(w->SyncRadioPanel->Top(), w->SyncDownloadPanel->Top());
    EXPECT_LT(w->SyncDownloadPanel->Top(), w->SyncButtonPanel->Top());
    for (ICheckBox* box : {w->SyncDownload, w->SyncDisableLocalMod}) {
        EXPECT_EQ(box->LineCount, 3);
        EXPECT_GE(box->Height(), 3 * w->Canvas()->TextHeight("Ag")) << Text(box->Caption());
    }
}

TEST_F(SettingsPanel, SynchronizeNowCaptionTable) {
    AddRecord("f.txt");                                    // in step
    Add("w.txt", false, true);                             // waits for its download
    Add("m.txt", false, true);                             // waits, marked
    AddRecord("Deep/");
    AddRecord("Deep/sub/");
    Add("Deep/sub/x.txt", false, true);                    // a sub-folder's item waits
    AddRecord("Flat/");
    Add("Flat/y.txt", false, true);                        // a direct item waits
    AddRecord("Auto/");
    Add("Auto/z.txt", false, true);
    XFileSetSync("Auto/", 1);
    SyncXFileSetDoSync("m.txt", true, false);
    XFileSetSync("Deep/", 1); // automatic download does not hide ">>"
    TPutFile* w = Window();
    const struct Case {
        const char* row;
        bool shown;
        const char* caption;
    } cases[] = {
        {"f.txt", false, "Synchronize File Now"},
        {"w.txt", true, "Synchronize File Now"},
        {"m.txt", true, "Don't Synchronize Now"},
        {"Deep/", true, "Synchronize Folder Now >>"},
        {"Flat/", true, "Synchronize Folder Now"},
        {"Auto/", false, "Synchronize Folder Now"},
    };
    for (const Case& c : cases) {
        w->UploadListSelectItem(c.row);
        EXPECT_EQ(w->SyncButton->Visible(), c.shown) << c.row;
        EXPECT_EQ(Text(w->SyncButton->Caption()), c.caption) << c.row;
    }
    // "Don't Synchronize Now" unmarks the item.
    w->UploadListSelectItem("m.txt");
    w->SyncButtonClick(nullptr);
    EXPECT_FALSE(SyncXFileIsDoSync("m.txt"));
    EXPECT_EQ(Text(w->SyncButton->Caption()), "Synchronize File Now");
    w->SyncButtonClick(nullptr);
    EXPECT_TRUE(SyncXFileIsDoSync("m.txt"));
}

TEST_F(SettingsPanel, FiveSecondsOfTypingAreSavedOnceTwoSecondsAfterTheLastKey) {
    AddRecord("a.txt");
    TPutFile* w = Window();
    w->UploadListSelectItem("a.txt");
    AllSaved();
    int saves = 0;
    std::string typed;
    // A key every half second for five seconds.
    for (int i = 0; i < 10; ++i) {
        typed += char('a' + i);
        w->PictureCaption->SetText(AnsiString(typed));
        for (int t = 0; t < 5; ++t) {
            Tenths(1);
            if (Unsaved("a.txt")) ++saves, AllSaved();
        }
        // The Comment column follows at once.
        EXPECT_EQ(Cell(w, "a.txt", 4), typed);
    }
    EXPECT_EQ(saves, 0) << "nothing is saved while the user types";
    for (int t = 0; t < 14; ++t) {
        Tenths(1);
        if (Unsaved("a.txt")) ++saves, AllSaved();
    }
    EXPECT_EQ(saves, 0) << "not before 2 s";
    for (int t = 0; t < 30; ++t) {
        Tenths(1);
        if (Unsaved("a.txt")) ++saves, AllSaved();
    }
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(Text(XFileGetComment("a.txt")), typed);
}

TEST_F(SettingsPanel, AChangeLandsOnItsOwnItemAndClickingThroughWritesNothing) {
    AddRecord("a.txt");
    AddRecord("b.txt");
    TPutFile* w = Window();
    w->UploadListSelectItem("a.txt");
    AllSaved();
    // Clicking through items without a change writes nothing.
    for (const char* row : {"b.txt", "a.txt", "", "b.txt"})
        w->UploadListSelectItem(row);
    Tenths(40);
    EXPECT_FALSE(Unsaved("a.txt"));
    EXPECT_FALSE(Unsaved("b.txt"));
    EXPECT_FALSE(XFileIndexSavePending);
    // A comment typed on b and another item selected within 2 s lands on b, never on a.
    w->PictureCaption->SetText("for b");
    w->UploadListSelectItem("a.txt");
    EXPECT_EQ(Text(XFileGetComment("b.txt")), "for b");
    Tenths(40);
    EXPECT_EQ(Text(XFileGetComment("a.txt")), "");
    EXPECT_FALSE(Unsaved("a.txt"));
    EXPECT_EQ(Text(w->PictureCaption->Text()), "");
    // A comment change writes only the comment.
    EXPECT_EQ(XFileGetSyncValue("b.txt"), 0);
    EXPECT_EQ(XFileGetDisableLocalModValue("b.txt", -1), 0);
}

TEST_F(SettingsPanel, AnItemFollowingItsParentForOneValueGetsBothWrittenOnSave) {
    AddRecord("a.txt");
    XFileSetSync("a.txt", 1);
    TPutFile* w = Window();
    w->UploadListSelectItem("a.txt");
    EXPECT_FALSE(w->SyncParent->Checked());
    EXPECT_TRUE(w->SyncDownload->Enabled());
    EXPECT_TRUE(w->SyncDownload->Checked());
    w->SyncDownload->SetChecked(!w->SyncDownload->Checked());
    Tenths(25);
    EXPECT_EQ(XFileGetSyncValue("a.txt"), 2);
    const int modify = XFileGetDisableLocalModValue("a.txt", -1);
    EXPECT_TRUE(modify == 1 || modify == 2) << modify;
}

TEST_F(SettingsPanel, TickingAndUntickingUseParentFolderSettingsRestoresTheBoxes) {
    AddRecord("Docs/");
    AddRecord("Docs/a.txt");
    XFileSetSync("Docs/", 1);
    XFileSetDisableLocalMod("Docs/", 2);
    XFileSetSync("Docs/a.txt", 2);
    XFileSetDisableLocalMod("Docs/a.txt", 1);
    TPutFile* w = Window();
    w->UploadList->SetFolder("Docs");
    w->UploadListSelectItem("a.txt");
    ASSERT_FALSE(w->SyncParent->Checked());
    EXPECT_FALSE(w->SyncDownload->Checked());
    EXPECT_TRUE(w->SyncDisableLocalMod->Checked());
    w->SyncParent->SetChecked(!w->SyncParent->Checked());
    EXPECT_TRUE(w->SyncParent->Checked());
    EXPECT_TRUE(w->SyncDownload->Checked()) << "the parent's values";
    EXPECT_FALSE(w->SyncDisableLocalMod->Checked());
    EXPECT_FALSE(w->SyncDownload->Enabled());
    w->SyncParent->SetChecked(!w->SyncParent->Checked());
    EXPECT_FALSE(w->SyncDownload->Checked()) << "the item's own again";
    EXPECT_TRUE(w->SyncDisableLocalMod->Checked());
    EXPECT_TRUE(w->SyncDownload->Enabled());
    w->SyncParent->SetChecked(!w->SyncParent->Checked());
    Tenths(25);
    EXPECT_EQ(XFileGetSyncValue("Docs/a.txt"), 0);
    EXPECT_EQ(XFileGetDisableLocalModValue("Docs/a.txt", -1), 0);
}

TEST_F(SettingsPanel, TheTopsTwoBoxesAreThePreferences) {
    prefs_->top_folder_sync = false;
    prefs_->top_disable_local_mod = false;
    TPutFile* w = Window();
    w->UploadListSelectItem("");
    EXPECT_FALSE(w->SyncDownload->Checked());
    w->SyncDownload->SetChecked(!w->SyncDownload->Checked());
    w->SyncDisableLocalMod->SetChecked(!w->SyncDisableLocalMod->Checked());
    Tenths(25);
    EXPECT_TRUE(prefs_->top_folder_sync);
    EXPECT_TRUE(prefs_->top_disable_local_mod);
    w->UploadListSelectItem("");
    EXPECT_TRUE(w->SyncDownload->Checked());
    EXPECT_TRUE(w->SyncDisableLocalMod->Checked());
}

TEST_F(SettingsPanel, ALargeJpegIsShownShrunkIntoThePaneWithItsPixels) {
    // Left half red, right half blue, 2000 by 1000.
    TBitmap picture;
    picture.SetSize(2000, 1000);
    picture.Canvas()->Brush()->SetColor(clRed);
    picture.Canvas()->FillRect(TRect(0, 0, 1000, 1000));
    picture.Canvas()->Brush()->SetColor(clBlue);
    picture.Canvas()->FillRect(TRect(1000, 0, 2000, 1000));
    TJPEGImage jpeg;
    jpeg.Assign(&picture);
    jpeg.SaveToFile((dir_ + "/shared/big.jpg").c_str());
    AddRecord("big.jpg");
    prefs_->fs_preview_resize = true;
    TPutFile* w = Window();
    PutFileStart(true);
    // The list's own report of its first (empty) selection comes first.
    Application->ProcessMessages();
    AList<AnsiString> big;
    big.Add("big.jpg");
    w->SelectFiles(big);
    // The list reports its selection from a one-millisecond timer, which a single pass of the
    // loop reaches only when that millisecond has already gone by.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Text(w->CurrentItem) != "big.jpg" && std::chrono::steady_clock::now() < give_up) {
        Application->ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(Text(w->CurrentItem), "big.jpg");
    ASSERT_TRUE(w->PreviewPanel->Visible());
    // A pane 200 pixels wide and 300 high, in a window tall enough to show all of it.
    w->SetClientHeight(900);
    w->PreviewPanel->SetHeight(360);
    w->ImageScrollBox->SetAlign(alNone);
    w->ImageScrollBox->SetBounds(0, 16, 200 + w->ImageScrollBox->Width() -
                                            w->ImageScrollBox->ClientWidth(),
                                 300 + w->ImageScrollBox->Height() -
                                     w->ImageScrollBox->ClientHeight());
    w->PreviewRedo();
    EXPECT_EQ(w->Image->Width(), 200);
    EXPECT_EQ(w->Image->Height(), 100);
    EXPECT_EQ(w->Image->Top(), 100) << "centred vertically";
    Application->ProcessMessages();
    std::unique_ptr<TBitmap> shown(w->GetFormImage());
    ASSERT_TRUE(shown);
    const TPoint origin = w->ScreenToClient(w->Image->ClientToScreen(TPoint{0, 0}));
    auto at = [&](int x, int y) {
        return static_cast<uint32_t>(shown->Canvas()->Pixel(origin.x + x, origin.y + y));
    };
    EXPECT_GT(GetRValue(at(50, 50)), 200);
    EXPECT_LT(GetBValue(at(50, 50)), 60);
    EXPECT_GT(GetBValue(at(150, 50)), 200);
    EXPECT_LT(GetRValue(at(150, 50)), 60);
}

// A click on the web location opens it only when it is a web address: the desktop's opener (a
// recording stand-in first on the PATH) is handed the "https://" address and never the others.
TEST_F(SettingsPanel, AClickOnTheWebLocationOpensOnlyAWebAddress) {
    const std::string bin = dir_ + "/bin", opened = dir_ + "/opened.txt";
    Write(bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened + "'\n");
    std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
    const std::string path = getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin";
    setenv("PATH", (bin + ":" + path).c_str(), 1);
    TPutFile* w = Window();
    for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "ftp://x/a", "http://",
                                "", "/home/ann/a.txt"}) {
        w->WebLocation->SetCaption(refused);
        w->WebLocationClick(nullptr);
    }
    w->WebLocation->SetCaption("https://web.example.org/a%20b.txt");
    w->WebLocationClick(nullptr);
    // The refused ones started nothing; the opener writes down the one it was handed.
    bool seen = false;
    for (int i = 0; i < 300 && !seen; ++i) {
        seen = Read(opened).find('\n') != std::string::npos;
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(Read(opened), "https://web.example.org/a%20b.txt\n");
}

} // namespace
