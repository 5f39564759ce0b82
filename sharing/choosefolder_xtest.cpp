// The folder sharing dialog on a real X server (run under xvfb-run): its texts as a person sees
// them, read from a grab of the window in each control's font once it has painted, and the
// text-fit check of every text it draws. With
// QM_SCREENSHOT_DIR set, the grab is kept there ("choose-folder.png"; docs/screenshots/ holds it).
#include "sharing/putfile_testing.h"

#include "controls/drawntext_testing.h"
#include "controls/textfit_testing.h"
#include "platform/rtl/environ.h"
#include "platform/vcl/application_testing.h"
#include "platform/vcl/screengrab.h"
#include "sharing/choosefolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <string>

namespace {

using qm::vcl::test::LoopUntil;

class ChooseFolderOnX : public PutFileTest {};

TEST_F(ChooseFolderOnX, ItsTextsAreDrawnWholeAndReadable) {
    if (!rtl_getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (xvfb-run)";
    Write(dir_ + "/source/Holiday.jpg", "jpeg");
    Window();
    UploadFileOptions options;
    UploadFileOptionsClear(options);
    AList<AnsiString> items;
    items.Add((dir_ + "/source/Holiday.jpg").c_str());
    ChooseFolderOpen(items, options);
    TChooseFolder* dialog = nullptr;
    AList<TIForm*>* open = QuillmateGetWindows();
    for (int i = 0; i < open->Count(); ++i)
        if (auto* d = dynamic_cast<TChooseFolder*>(open->Item(i))) dialog = d;
    delete open;
    ASSERT_NE(dialog, nullptr);
    dialog->SetBounds(20, 20, 640, 360);
    // Each text in the font of the control that draws it.
    const std::pair<const char*, TFont*> texts[] = {
        {"Sharing Options", dialog->SharingOptionsBox->Font()},
        {"Share in this folder", dialog->UploadFolderCaption->Font()},
        {"You have chosen to share the following", dialog->FileListBox->Font()},
        {"Copy URL (shared web location) to clipboard", dialog->CopyURL->Font()},
        {"Share by copying into Quillmate Shared Files", dialog->Radio1->Font()}};
    std::unique_ptr<TBitmap> grab;
    const TPoint origin = dialog->ClientToScreen(TPoint{0, 0});
    const TRect place(origin.x, origin.y, origin.x + dialog->ClientWidth(),
                      origin.y + dialog->ClientHeight());
    // The window is on the screen before it has painted: grabbed again until all texts show.
    std::string missing;
    LoopUntil(
        [&] {
            grab = GrabScreenRect(place);
            if (!grab) return false;
            missing.clear();
            for (const auto& [text, font] : texts)
                if (!ShowsText(grab.get(), TRect(0, 0, grab->Width(), grab->Height()), text, font))
                    missing += std::string("[") + text + "]";
            return missing.empty();
        },
        20000);
    ASSERT_TRUE(grab);
    if (const char* dir = rtl_getenv("QM_SCREENSHOT_DIR"))
        grab->SaveToFile((std::string(dir) + "/choose-folder.png").c_str());
    EXPECT_TRUE(missing.empty()) << "not drawn: " << missing;
    // Every text the dialog's controls draw (the buttons' captions among them) fits its room
    // and stands out from what lies behind it.
    EXPECT_EQ("", text_fit_testing::TextFitFaults(dialog));
    // The picture offers the pictures folder, and the box shows it.
    EXPECT_EQ(Text(dialog->UploadFolderName->Text()), "Pictures");
    QuillCloseWindow(dialog);
}

} // namespace
