// Tests of the common-dialog records answered by a dialog script: what the dialog is asked
// (filters, folder, flags) and how the answer is written back (one path, several names after
// the folder, a buffer too small, a cancel, colours, folders).
#include "platform/vcl/commdlg.h"

#include <gtest/gtest.h>

#include <string>

namespace {

qm::DialogRequest g_asked;

void Answer(std::vector<AnsiString> files, bool accepted = true) {
    qm::SetDialogScript([files, accepted](const qm::DialogRequest& r) {
        g_asked = r;
        qm::DialogAnswer a;
        a.accepted = accepted;
        a.files = files;
        if (!files.empty()) a.folder = files[0];
        a.color = 0x00336699;
        for (int i = 0; i < 16; ++i)
            a.custom_colors[i] = r.custom_colors[i] + 1;
        return a;
    });
}

OPENFILENAMEA Record(char* buffer, DWORD size, DWORD flags) {
    OPENFILENAMEA ofn{};
    ofn.lStructSize = 88;
    ofn.lpstrFilter = "All Files\0*\0Image Files\0*.gif;*.jpg\0";
    ofn.lpstrFile = buffer;
    ofn.nMaxFile = size;
    ofn.lpstrInitialDir = "/home/ann/pics";
    ofn.Flags = flags;
    return ofn;
}

TEST(CommonDialogs, OpenGivesOnePathAndAsksWithTheFilters) {
    Answer({"/home/ann/pics/x.gif"});
    char buffer[10000] = {};
    OPENFILENAMEA ofn = Record(buffer, 9999, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY);
    ASSERT_TRUE(GetOpenFileName(&ofn));
    EXPECT_STREQ(buffer, "/home/ann/pics/x.gif");
    EXPECT_EQ(ofn.nFileOffset, 15);
    ASSERT_EQ(g_asked.filters.size(), 2u);
    EXPECT_EQ(g_asked.filters[1].second, "*.gif;*.jpg");
    EXPECT_EQ(g_asked.folder, "/home/ann/pics");
    EXPECT_TRUE(g_asked.must_exist);
    EXPECT_FALSE(g_asked.multiple);
    qm::SetDialogScript(nullptr);
}

TEST(CommonDialogs, MultipleFilesComeAsFolderThenNames) {
    Answer({"/docs/a.txt", "/docs/b.txt"});
    char buffer[100] = {};
    OPENFILENAMEA ofn = Record(buffer, 99, OFN_ALLOWMULTISELECT | OFN_EXPLORER);
    ASSERT_TRUE(GetOpenFileName(&ofn));
    EXPECT_EQ(std::string(buffer, 20), std::string("/docs\0a.txt\0b.txt\0\0", 20));
    qm::SetDialogScript(nullptr);
}

TEST(CommonDialogs, AResultThatDoesNotFitFailsAndCancelFails) {
    Answer({"/docs/a-rather-long-name.txt", "/docs/b.txt"});
    char buffer[16] = {};
    OPENFILENAMEA ofn = Record(buffer, 16, OFN_ALLOWMULTISELECT | OFN_EXPLORER);
    EXPECT_FALSE(GetOpenFileName(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
    Answer({}, false);
    EXPECT_FALSE(GetSaveFileName(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    qm::SetDialogScript(nullptr);
}

TEST(CommonDialogs, SaveProposesTheGivenNameAndExtension) {
    Answer({"/new/out.csv"});
    char buffer[10000] = "/new/out";
    OPENFILENAMEA ofn = Record(buffer, 9999, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
    ofn.lpstrDefExt = "CSV";
    ASSERT_TRUE(GetSaveFileName(&ofn));
    EXPECT_EQ(g_asked.file_name, "/new/out");
    EXPECT_EQ(g_asked.default_extension, "CSV");
    EXPECT_TRUE(g_asked.confirm_replace);
    EXPECT_STREQ(buffer, "/new/out.csv");
    qm::SetDialogScript(nullptr);
}

TEST(CommonDialogs, ColourChooserKeepsTheCustomColoursEitherWay) {
    COLORREF custom[16] = {};
    CHOOSECOLORA cc{};
    cc.lStructSize = 36;
    cc.rgbResult = 0x000000FF;
    cc.lpCustColors = custom;
    cc.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ANYCOLOR;
    Answer({"x"});
    ASSERT_TRUE(ChooseColor(&cc));
    EXPECT_EQ(g_asked.color, 0x000000FF);
    EXPECT_EQ(cc.rgbResult, 0x00336699u);
    EXPECT_EQ(custom[3], 1u);
    Answer({}, false);
    cc.rgbResult = 5;
    EXPECT_FALSE(ChooseColor(&cc));
    EXPECT_EQ(cc.rgbResult, 5u);
    EXPECT_EQ(custom[3], 2u);
    qm::SetDialogScript(nullptr);
}

TEST(CommonDialogs, FolderBrowserGivesAPathThroughTheItemList) {
    Answer({"/home/ann/shared"});
    LPMALLOC allocator = nullptr;
    ASSERT_EQ(SHGetMalloc(&allocator), S_OK);
    char name[MAX_PATH];
    BROWSEINFO bi{};
    bi.pszDisplayName = name;
    bi.lpszTitle = "Choose a folder";
    bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE;
    LPITEMIDLIST item = SHBrowseForFolder(&bi);
    ASSERT_NE(item, nullptr);
    char path[MAX_PATH];
    EXPECT_TRUE(SHGetPathFromIDList(item, path));
    EXPECT_STREQ(path, "/home/ann/shared");
    EXPECT_STREQ(name, "shared");
    EXPECT_EQ(g_asked.title, "Choose a folder");
    allocator->Free(item);
    Answer({}, false);
    EXPECT_EQ(SHBrowseForFolder(&bi), nullptr);
    qm::SetDialogScript(nullptr);
}

} // namespace
