// Files dragged out of a window without the desktop's drag and drop: the "text/uri-list" text
// a drag hands over, the calls that drag nothing, what a script standing in for the desktop is
// given and answers, a drag started from inside a running one, and the offscreen platform's
// drag, which drags nothing and says so.
#include "platform/win/shell.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vcl/application.h"
#include "platform/vcl/forms.h"

namespace {

class DragFilesTest : public testing::Test {
  protected:
    void SetUp() override {
        Application->Initialize();
        form_.SetBounds(0, 0, 200, 100);
        form_.Show();
    }
    void TearDown() override { SetDragFilesScript(nullptr); }
    TForm form_{nullptr};
};

TEST(FileUriList, EveryByteButTheUnreservedOnesAndTheSlashIsEncoded) {
    struct Case {
        std::vector<std::string> paths;
        std::string list;
    } cases[] = {
        {{"/home/ann/report.txt"}, "file:///home/ann/report.txt\r\n"},
        {{"/tmp/New Folder 1/a#b%c?d.txt"}, "file:///tmp/New%20Folder%201/a%23b%25c%3Fd.txt\r\n"},
        {{"/tmp/Gr\xC3\xBC\xC3\x9F"
          "e~_-.x"},
         "file:///tmp/Gr%C3%BC%C3%9Fe~_-.x\r\n"},
        // Bytes that are no UTF-8 reach the target as they are on the disk.
        {{"/tmp/\xFF\x01+&=;,"}, "file:///tmp/%FF%01%2B%26%3D%3B%2C\r\n"},
        {{"\\tmp\\back", "/tmp/two"}, "file:///tmp/back\r\nfile:///tmp/two\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileUriList(c.paths), c.list) << c.paths[0];
}

TEST_F(DragFilesTest, CallsThatCannotDragDragNothing) {
    int asked = 0;
    SetDragFilesScript([&](const DragFilesRequest&) {
        ++asked;
        return static_cast<DWORD>(DROPEFFECT_COPY);
    });
    const HWND window = form_.Handle();
    struct Case {
        HWND window;
        std::vector<std::string> paths;
        DWORD ok;
    } cases[] = {
        {window, {}, DROPEFFECT_COPY},
        {window, {"relative/file.txt"}, DROPEFFECT_COPY},
        {window, {"/tmp/a", ""}, DROPEFFECT_COPY},
        {window, {"/tmp/a"}, DROPEFFECT_NONE},
        {nullptr, {"/tmp/a"}, DROPEFFECT_COPY},
    };
    for (const Case& c : cases) {
        DWORD effect = 99;
        EXPECT_EQ(DoDragDropFiles(c.window, c.paths, c.ok, &effect), E_INVALIDARG);
        EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
    }
    EXPECT_EQ(asked, 0);
}

TEST_F(DragFilesTest, TheScriptGetsTheDragAndItsAnswerIsTheResult) {
    std::vector<DragFilesRequest> seen;
    DWORD answer = DROPEFFECT_COPY;
    SetDragFilesScript([&](const DragFilesRequest& request) {
        seen.push_back(request);
        return answer;
    });
    DWORD effect = 0;
    EXPECT_EQ(DoDragDropFiles(form_.Handle(), {"/tmp/a b.txt", "\\tmp\\dir"},
                              static_cast<DWORD>(DROPEFFECT_COPY), &effect),
              DRAGDROP_S_DROP);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].window, form_.Handle());
    EXPECT_EQ(seen[0].paths, (std::vector<std::string>{"/tmp/a b.txt", "/tmp/dir"}));
    EXPECT_EQ(seen[0].uri_list, "file:///tmp/a%20b.txt\r\nfile:///tmp/dir\r\n");
    EXPECT_EQ(seen[0].ok_effects, static_cast<DWORD>(DROPEFFECT_COPY));

    answer = DROPEFFECT_NONE;
    effect = 99;
    EXPECT_EQ(
        DoDragDropFiles(form_.Handle(), {"/tmp/a"}, static_cast<DWORD>(DROPEFFECT_COPY), &effect),
        DRAGDROP_S_CANCEL);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
    // No effect asked for: the result alone.
    answer = DROPEFFECT_COPY;
    EXPECT_EQ(
        DoDragDropFiles(form_.Handle(), {"/tmp/a"}, static_cast<DWORD>(DROPEFFECT_COPY), nullptr),
        DRAGDROP_S_DROP);
}

// Something the drag's loop runs (a timer, a posted message) may try to drag again.
TEST_F(DragFilesTest, ADragStartedDuringADragIsRefusedAndTheNextOneRuns) {
    HRESULT inner = 0;
    int calls = 0;
    SetDragFilesScript([&](const DragFilesRequest&) {
        if (++calls == 1)
            inner = DoDragDropFiles(form_.Handle(), {"/tmp/b"}, static_cast<DWORD>(DROPEFFECT_COPY),
                                    nullptr);
        return static_cast<DWORD>(DROPEFFECT_COPY);
    });
    EXPECT_EQ(
        DoDragDropFiles(form_.Handle(), {"/tmp/a"}, static_cast<DWORD>(DROPEFFECT_COPY), nullptr),
        DRAGDROP_S_DROP);
    EXPECT_EQ(inner, E_UNEXPECTED);
    EXPECT_EQ(
        DoDragDropFiles(form_.Handle(), {"/tmp/a"}, static_cast<DWORD>(DROPEFFECT_COPY), nullptr),
        DRAGDROP_S_DROP);
    EXPECT_EQ(calls, 2);
}

// Offscreen there is no desktop to drag to (and no button is held): nothing waits.
TEST_F(DragFilesTest, WithoutScriptOrHeldButtonNothingIsDragged) {
    DWORD effect = 99;
    EXPECT_EQ(
        DoDragDropFiles(form_.Handle(), {"/tmp/a"}, static_cast<DWORD>(DROPEFFECT_COPY), &effect),
        DRAGDROP_S_CANCEL);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
}

} // namespace
