// Tests of the common-dialog records answered by a dialog script: what the dialog is asked
// (filters, folder, flags) and how the answer is written back (one path, several names after
// the folder, a buffer too small, a cancel, colours, folders), and the open dialog's hook given
// a stand-in dialog and a real one.
#include "platform/vcl/commdlg.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/vcl/dialogwindow.h"
#include "platform/win/layerwindow_private.h"
#include "platform/win/wndmgr.h"

namespace {

qm::DialogRequest g_asked;

// One helper serves every kind of dialog: the folder is the first of the files, and the colour is
// fixed. The lambda holds its own copies of the arguments, so the script stays usable after this
// returns.
void Answer(std::vector<AnsiString> files, bool accepted = true) {
    qm::SetDialogScript([files, accepted](const qm::DialogRequest& r) {
        g_asked = r;
        qm::DialogAnswer a;
        a.accepted = accepted;
        a.files = files;
        // The cancel cases pass no files, and files[0] of an empty vector must not be read.
        if (!files.empty()) a.folder = files[0];
        a.color = 0x00336699;
        // Each custom colour goes back one higher than it came in. A test can so tell a
        // written-back array from an untouched one and count the rounds: entry 3 goes from 0 to 1,
        // and to 2 on the next call.
        for (int i = 0; i < 16; ++i)
            a.custom_colors[i] = r.custom_colors[i] + 1;
        return a;
    });
}

// The record keeps the bare pointer to buffer, so the buffer must live as long as the record is
// used.
OPENFILENAMEA Record(char* buffer, DWORD size, DWORD flags) {
    OPENFILENAMEA ofn{};
    ofn.lStructSize = 88;
    // The literal's own closing zero follows the last written one, which gives the double zero
    // that ends the list. It holds two pairs, so filters[1].second is the pattern of the image
    // files.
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
    // The folder with its last slash, /home/ann/pics/, is 15 characters long, so x.gif starts at
    // index 15.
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
    // Compared as 20 bytes, since a C string comparison would stop at the first zero. The folder
    // and the two names take 6 bytes each with their zeros, and the list's closing zero makes 19;
    // the last byte is the literal's own zero, matched by the cleared buffer.
    EXPECT_EQ(std::string(buffer, 20), std::string("/docs\0a.txt\0b.txt\0\0", 20));
    qm::SetDialogScript(nullptr);
}

TEST(CommonDialogs, AResultThatDoesNotFitFailsAndCancelFails) {
    // As folder and names this needs 6 + 23 + 6 + 1 = 36 bytes, and the buffer has 16.
    Answer({"/docs/a-rather-long-name.txt", "/docs/b.txt"});
    char buffer[16] = {};
    OPENFILENAMEA ofn = Record(buffer, 16, OFN_ALLOWMULTISELECT | OFN_EXPLORER);
    EXPECT_FALSE(GetOpenFileName(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
    // The cancel follows a failed call, so the 0 expected below also shows that the earlier error
    // code does not linger.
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
    // The proposed name travels whole, with its folder, and the extension keeps its capitals.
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
    // With CC_RGBINIT set, the request carries the value rgbResult had before the call.
    EXPECT_EQ(g_asked.color, 0x000000FF);
    EXPECT_EQ(cc.rgbResult, 0x00336699u);
    EXPECT_EQ(custom[3], 1u);
    Answer({}, false);
    // A marker: the cancelled answer still carries a colour, and that colour must not reach the
    // record.
    cc.rgbResult = 5;
    EXPECT_FALSE(ChooseColor(&cc));
    EXPECT_EQ(cc.rgbResult, 5u);
    // The 1 from the first call was handed in again and came back as 2, although this call was
    // cancelled.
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
    // The display name is the last part of the path alone, while the item list gives the whole
    // path.
    EXPECT_STREQ(name, "shared");
    EXPECT_EQ(g_asked.title, "Choose a folder");
    // The caller owns the item list and gives it back through the shell's allocator.
    allocator->Free(item);
    Answer({}, false);
    EXPECT_EQ(SHBrowseForFolder(&bi), nullptr);
    qm::SetDialogScript(nullptr);
}

// What a hook procedure was given.
struct HookCall {
    HWND dialog;
    UINT message;
    LPARAM lparam;
    UINT code;    // WM_NOTIFY's code
    HWND from;    // WM_NOTIFY's hwndFrom
    HWND parent;  // GetParent(dialog) at the call
    bool visible; // whether that parent was shown at the call
};
std::vector<HookCall> g_calls;

// Parent and visibility are read during the call, because the dialog's windows are gone by the
// time a test looks. The lparam is an NMHDR for WM_NOTIFY only; code and from stay 0 and null for
// WM_INITDIALOG.
UINT_PTR RecordingHook(HWND dialog, UINT message, WPARAM, LPARAM lparam) {
    HookCall c{dialog,
               message,
               lparam,
               0,
               nullptr,
               GetParent(dialog),
               IsWindowVisible(GetParent(dialog)) != FALSE};
    if (message == WM_NOTIFY) {
        c.code = reinterpret_cast<NMHDR*>(lparam)->code;
        c.from = reinterpret_cast<NMHDR*>(lparam)->hwndFrom;
    }
    g_calls.push_back(c);
    return 0;
}

// Records before it throws, so the test can still count both calls and see that a throw in the
// first does not keep the second from being made.
UINT_PTR ThrowingHook(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    RecordingHook(dialog, message, wparam, lparam);
    throw std::runtime_error("a fault in the hook");
}

// Answers file dialogs with one file after handing a stand-in of the shown dialog on.
void AnswerThroughAStandIn(HWND* top, HWND* inner) {
    // Only the two pointers are captured, so the variables they point to must outlive the dialog
    // call.
    qm::SetDialogScript([top, inner](const qm::DialogRequest& r) {
        qm::DialogAnswer a;
        if (r.kind != qm::DialogRequest::OpenFile && r.kind != qm::DialogRequest::SaveFile)
            return a;
        // Lives until the script returns, so the hook runs while its windows exist. Afterwards the
        // test only compares the handles and does not use them.
        qm::StandInDialog dialog(300, 200);
        *top = dialog.Top();
        *inner = dialog.Inner();
        if (r.shown) r.shown(dialog.Inner());
        a.accepted = true;
        a.files = {"/docs/a.txt"};
        return a;
    });
}

TEST(CommonDialogs, TheHookGetsTheShownOpenDialogThenItsLayout) {
    // Two calls are due only when three things hold: an open dialog, OFN_ENABLEHOOK and a hook
    // that is not null. Each of the last three rows drops one of them.
    struct Case {
        bool open;
        DWORD flags;
        LPOFNHOOKPROC hook;
        size_t calls;
    } cases[] = {
        {true, OFN_ENABLEHOOK | OFN_EXPLORER, RecordingHook, 2},
        {true, OFN_ENABLEHOOK | OFN_EXPLORER, ThrowingHook, 2}, // caught at the dispatch point
        {true, OFN_EXPLORER, RecordingHook, 0},                 // no OFN_ENABLEHOOK
        {true, OFN_ENABLEHOOK, nullptr, 0},
        {false, OFN_ENABLEHOOK, RecordingHook, 0}, // a save dialog has no hook here
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.open << " " << c.flags << " " << c.calls);
        HWND top = nullptr, inner = nullptr;
        AnswerThroughAStandIn(&top, &inner);
        g_calls.clear();
        char buffer[100] = {};
        OPENFILENAMEA ofn = Record(buffer, 99, c.flags);
        ofn.lpfnHook = c.hook;
        EXPECT_TRUE(c.open ? GetOpenFileName(&ofn) : GetSaveFileName(&ofn));
        EXPECT_STREQ(buffer, "/docs/a.txt"); // the answer is kept, whatever the hook did
        // An ASSERT, because the checks below index g_calls and must not run on a shorter list.
        ASSERT_EQ(g_calls.size(), c.calls);
        if (c.calls == 0) continue;
        EXPECT_EQ(g_calls[0].dialog, inner);
        EXPECT_EQ(g_calls[0].parent, top);
        EXPECT_EQ(g_calls[0].message, WM_INITDIALOG);
        EXPECT_EQ(g_calls[0].lparam, reinterpret_cast<LPARAM>(&ofn));
        EXPECT_EQ(g_calls[1].dialog, inner);
        EXPECT_EQ(g_calls[1].message, WM_NOTIFY);
        EXPECT_EQ(g_calls[1].code, CDN_INITDONE);
        EXPECT_EQ(g_calls[1].from, top);
    }
    qm::SetDialogScript(nullptr);
}

// The real chooser: the hook runs while it is shown, and what it does to the top-level window
// moves the chooser itself. The hook closes the chooser (a cancel).
UINT_PTR MovingHook(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    RecordingHook(dialog, message, wparam, lparam);
    if (message == WM_NOTIFY) {
        SetWindowPos(GetParent(dialog), nullptr, 123, 45, 0, 0, SWP_NOSIZE | SWP_NOOWNERZORDER);
        RECT r{};
        GetWindowRect(GetParent(dialog), &r);
        QWidget* widget = GetParent(dialog)->Widget();
        // The recorded lparam is reused to carry the outcome out of the hook: 1 when both Qt and
        // GetWindowRect report (123, 45), otherwise 0.
        g_calls.back().lparam = widget->pos() == QPoint(123, 45) && r.left == 123 && r.top == 45;
        // Rejecting ends the modal chooser from inside the hook, which GetOpenFileName reports as
        // a cancel.
        if (auto* shown = dynamic_cast<QDialog*>(widget)) shown->reject();
    }
    return 0;
}

TEST(CommonDialogs, ARealOpenDialogIsHandedToItsHookWhileShown) {
    qm::SetDialogScript(nullptr);
    g_calls.clear();
    char buffer[100] = {};
    OPENFILENAMEA ofn = Record(buffer, 99, OFN_ENABLEHOOK | OFN_EXPLORER);
    ofn.lpstrInitialDir = std::getenv("TMPDIR");
    ofn.lpfnHook = MovingHook;
    // Should the hook never run, the test closes the dialog itself so that it fails, not hangs.
    QmEnsureGuiApplication(); // the guard's timer needs the application's event loop
    QTimer guard;
    guard.setInterval(200);
    int checks = 0;
    QObject::connect(&guard, &QTimer::timeout, [&checks] {
        // The timer ticks every 200 ms and the first 49 ticks do nothing, so the hook has about 10
        // seconds before the guard steps in.
        if (++checks < 50) return;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* shown = dynamic_cast<QDialog*>(top); shown && shown->isVisible())
                shown->reject();
    });
    guard.start();
    EXPECT_FALSE(GetOpenFileName(&ofn)); // the hook closed it
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].message, WM_INITDIALOG);
    EXPECT_TRUE(g_calls[0].visible);
    EXPECT_NE(g_calls[0].parent, nullptr);
    EXPECT_EQ(g_calls[1].code, CDN_INITDONE);
    EXPECT_EQ(g_calls[1].lparam, 1) << "SetWindowPos moved the chooser";
    EXPECT_FALSE(LayerWindow::IsLive(g_calls[0].dialog)); // its windows end with it
}

} // namespace
