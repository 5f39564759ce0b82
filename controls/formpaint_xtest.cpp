// A form with a tiled background and controls over it, on a real X server: the picture runs on
// without a seam across a themed panel, and the image read back from the server is saved as
// "baseform-tiled.png" in the build folder's "screenshots" folder.
#include "controls/icommon.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <utility>

#include "platform/vcl/application.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/timers.h"

namespace {

// Shows a real form with a themed panel, a label, a check box and a button over one tiled picture,
// then compares chosen pixels with the colours the grid predicts. Settle runs the message loop for
// the given time, its 10 ms timer waking the loop so that the deadline is looked at again. The
// image is then written to disk and loaded again.
void Settle(int ms = 500) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    TTimer wake(nullptr);
    wake.SetInterval(10);
    Application->LoopUntil([&] { return std::chrono::steady_clock::now() >= end; });
}

// Takes the erase message itself when EraseWithPicture reports success; otherwise the message goes
// on to the base class.
class TPicturePanel : public TCustomControl {
  public:
    explicit TPicturePanel(TComponent* owner) : TCustomControl(owner) {}
    DPictureRef BackPicture;
    void WndProc(TMessage& message) override {
        if (message.Msg == WM_ERASEBKGND &&
            EraseWithPicture(this, BackPicture.Get(), true, message, 0, 0, Color()))
            return;
        TCustomControl::WndProc(message);
    }
};

// For x and y from 0 to 47 red runs from 120 to 214, green from 160 to 207 and blue from 126 to
// 220, so no channel overflows and no two pixels are equal.
TColor PictureAt(int x, int y) {
    return static_cast<TColor>(RGB(120 + x * 2, 160 + y, 220 - ((x + y) % 48) * 2));
}

TEST(BaseFormX, TiledBackgroundWithControlsOverIt) {
    TBitmap tile;
    tile.SetSize(48, 48);
    for (int y = 0; y < 48; y++)
        for (int x = 0; x < 48; x++)
            tile.Canvas()->SetPixel(x, y, PictureAt(x, y));
    DPictureRef picture = DPictureRef::Adopt(new DPicture);
    picture->SetGraphic(&tile);

    TIForm form(nullptr);
    form.SetCaption("Tiled background");
    form.SetBounds(60, 60, 420, 280);
    form.BackPicture = picture;
    auto* panel = new TPicturePanel(&form);
    panel->SetParent(&form);
    panel->SetBounds(20, 20, 250, 150);
    panel->BackPicture = picture;
    auto* label = new TLabel(&form);
    label->SetParent(&form);
    label->SetBounds(290, 30, 100, 20);
    label->SetCaption("Over the form");
    auto* box = new TCheckBox(&form);
    // Owned by the form but placed in the panel, so its bounds count from the panel: it starts at
    // (30, 30) on the form.
    box->SetParent(panel);
    box->SetBounds(10, 10, 200, 22);
    box->SetCaption("Remember this choice");
    auto* button = new TButton(&form);
    button->SetParent(panel);
    button->SetBounds(10, 100, 90, 28);
    button->SetCaption("OK");
    form.Show();
    Settle();

    std::unique_ptr<TBitmap> image(form.GetFormImage());
    // The pixels read below reach x = 300, so a narrower image ends the test here.
    ASSERT_GT(image->Width(), 300);
    RECT window{};
    ASSERT_TRUE(GetWindowRect(form.Handle(), &window));
    TPoint origin = form.ClientOrigin();
    // The frame's size is measured, not assumed. The grid starts at the window's outer corner, so
    // a client position moves by this much: with dx = 4, x = 300 reads tile column 304 % 48 = 16.
    int dx = origin.x - window.left;
    int dy = origin.y - window.top;
    auto expected = [&](int x, int y) { return PictureAt((x + dx) % 48, (y + dy) % 48); };
    // The form's own area and the panel's area beside the controls, across the panel's edge.
    for (auto [x, y] : std::initializer_list<std::pair<int, int>>{
             {5, 5}, {19, 60}, {20, 60}, {21, 60}, {200, 120}, {300, 200}})
        EXPECT_EQ(image->Canvas()->Pixel(x, y), expected(x, y)) << x << "," << y;

    const char* bin = std::getenv("QM_TEST_BIN_DIR");
    std::filesystem::path dir = std::filesystem::path(bin ? bin : ".") / "screenshots";
    std::filesystem::create_directories(dir);
    AnsiString path = (dir / "baseform-tiled.png").string().c_str();
    image->SaveToFile(path);
    // Loading the file again shows that it holds a readable picture of the same width.
    TBitmap back;
    back.LoadFromFile(path);
    EXPECT_EQ(back.Width(), image->Width());
}

} // namespace
