// Background pictures: grabs of offscreen forms with tiled and centred pictures, a control's
// share continuing the form's picture across its edge, the fill colour, the grid's origin at
// the window's outer corner (frame margins set by the test), scroll boxes and frames.
#include "controls/icommon.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <utility>

#include "platform/vcl/application.h"
#include "platform/win/wndmgr.h"

namespace {

constexpr int kFrameLeft = 4;
constexpr int kFrameTop = 26;

// A themed control as the control library writes them: its share of the picture at each erase.
class TPicturePanel : public TCustomControl {
  public:
    explicit TPicturePanel(TComponent* owner) : TCustomControl(owner) {}
    DPictureRef BackPicture;
    bool AlignToForm = true;
    void WndProc(TMessage& message) override {
        if (message.Msg == WM_ERASEBKGND &&
            EraseWithPicture(this, BackPicture.Get(), AlignToForm, message, 0, 0, Color()))
            return;
        TCustomControl::WndProc(message);
    }
};

// The colour of the test picture at (x, y): every pixel of a 64 by 64 picture differs.
TColor PictureAt(int x, int y) {
    return static_cast<TColor>(RGB(x * 4, y * 4, 100));
}

class Pictures : public testing::Test {
  protected:
    void SetUp() override {
        qm::ScreenLayout layout = qm::GetScreenLayout();
        layout.width = 1280;
        layout.height = 1024;
        layout.frame_left = kFrameLeft;
        layout.frame_top = kFrameTop;
        layout.frame_right = 4;
        layout.frame_bottom = 4;
        qm::SetScreenLayout(layout);
        TBitmap bitmap;
        bitmap.SetSize(64, 64);
        for (int y = 0; y < 64; y++)
            for (int x = 0; x < 64; x++)
                bitmap.Canvas()->SetPixel(x, y, PictureAt(x, y));
        picture_->SetGraphic(&bitmap);
        form_ = std::make_unique<TIForm>(nullptr);
        form_->SetBounds(100, 50, 300, 200);
        form_->SetColor(clYellow);
        form_->BackPicture = picture_;
    }
    void TearDown() override {
        form_.reset();
        qm::ResetScreenLayout();
    }
    TPicturePanel* Panel(TComponent* owner, TWinControl* parent, int left, int top) {
        auto* p = new TPicturePanel(owner);
        p->SetParent(parent);
        p->SetBounds(left, top, 120, 80);
        p->SetColor(clAqua);
        p->BackPicture = picture_;
        return p;
    }
    // The form's client area as shown.
    TColor Shown(int x, int y) {
        if (!image_) {
            form_->Show();
            Application->ProcessMessages();
            image_.reset(form_->GetFormImage());
        }
        return image_->Canvas()->Pixel(x, y);
    }
    // What the tiled grid shows at a client position of the form (anchored at the window's
    // outer corner), moved by a scroll offset.
    static TColor Tiled(int cx, int cy, int scroll_x = 0, int scroll_y = 0) {
        return PictureAt((cx + kFrameLeft + scroll_x) % 64, (cy + kFrameTop + scroll_y) % 64);
    }
    DPictureRef picture_ = DPictureRef::Adopt(new DPicture);
    std::unique_ptr<TIForm> form_;
    std::unique_ptr<TBitmap> image_;
};

TEST_F(Pictures, FormAndPanelShowOneContinuousTiledPicture) {
    Panel(form_.get(), form_.get(), 10, 10);
    // The form's own area, around the panel and far right and down (several tiles in).
    for (auto [x, y] :
         std::initializer_list<std::pair<int, int>>{{0, 0}, {5, 5}, {200, 150}, {280, 160}})
        EXPECT_EQ(Shown(x, y), Tiled(x, y)) << x << "," << y;
    // The panel: its corner and both sides of a tile seam inside it.
    for (auto [x, y] : std::initializer_list<std::pair<int, int>>{
             {10, 10}, {11, 10}, {10 + 49, 10 + 27}, {10 + 50, 10 + 28}, {129, 89}})
        EXPECT_EQ(Shown(x, y), Tiled(x, y)) << x << "," << y;
}

TEST_F(Pictures, UnalignedPanelStartsTheGridAtItsOwnCorner) {
    Panel(form_.get(), form_.get(), 10, 10)->AlignToForm = false;
    EXPECT_EQ(Shown(10, 10), PictureAt(0, 0));
    EXPECT_EQ(Shown(10 + 70, 10 + 3), PictureAt(6, 3));
    EXPECT_EQ(Shown(5, 5), Tiled(5, 5)); // the form itself unchanged
}

TEST_F(Pictures, CentredPictureOnceAndFillColoursAround) {
    picture_->Tiled = false;
    Panel(form_.get(), form_.get(), 100, 60);
    // Centred on the 300 by 200 window: the copy's corner at window (118, 68), client (114, 42).
    EXPECT_EQ(Shown(114 - 10, 42 + 5), clYellow); // form's fill, left of the copy
    EXPECT_EQ(Shown(114 - 1 + 1, 42 + 1), PictureAt(0, 1));
    EXPECT_EQ(Shown(114 + 63, 42 + 10), PictureAt(63, 10));
    // Inside the panel the copy runs on (client 114 to 177, 42 to 105); around it the panel's
    // own colour.
    EXPECT_EQ(Shown(100 + 20, 60 + 2), PictureAt(100 + 20 - 114, 60 + 2 - 42));
    EXPECT_EQ(Shown(100 + 2, 60 + 2), clAqua);
    EXPECT_EQ(Shown(100 + 110, 60 + 70), clAqua);
    EXPECT_EQ(Shown(5, 160), clYellow); // the client area is 292 by 170
    // After a resize the copy is centred on the new window everywhere.
    form_->SetBounds(100, 50, 400, 300);
    Application->ProcessMessages();
    image_.reset(form_->GetFormImage());
    int cx = 200 - 32 - kFrameLeft;
    int cy = 150 - 32 - kFrameTop;
    EXPECT_EQ(image_->Canvas()->Pixel(cx + 3, cy + 4), PictureAt(3, 4));
    EXPECT_EQ(image_->Canvas()->Pixel(114 + 3, 42 + 4), clYellow); // the old place: form fill
    EXPECT_EQ(image_->Canvas()->Pixel(100 + 2, 60 + 2), clAqua);
}

TEST_F(Pictures, ScrolledBoxMovesTheBackgroundWithItsContent) {
    auto* box = new TScrollBox(form_.get());
    box->SetParent(form_.get());
    box->SetBounds(0, 0, 290, 160);
    box->VertScrollBar()->Range = 200;
    Panel(form_.get(), box, 10, 60);
    box->VertScrollBar()->SetPosition(40);
    ASSERT_EQ(box->Controls(0)->Top(), 20);
    // The panel shows the picture 40 pixels further down than the form's grid at that place.
    EXPECT_EQ(Shown(10 + 3, 20 + 3), Tiled(10 + 3, 20 + 3, 0, 40));
    EXPECT_EQ(Shown(10 + 100, 20 + 50), Tiled(10 + 100, 20 + 50, 0, 40));
}

TEST_F(Pictures, TopFormThroughFramesAndNoneWithoutOwner) {
    auto* frame = new TFrame(form_.get());
    frame->SetParent(form_.get());
    frame->SetBounds(0, 0, 280, 180);
    TPicturePanel* framed = Panel(frame, frame, 10, 10);
    EXPECT_EQ(GetTopForm(framed), form_.get());
    // An ownerless control has no top form: its own window is the reference, no alignment.
    TPicturePanel* loose = Panel(nullptr, form_.get(), 150, 90);
    EXPECT_EQ(GetTopForm(loose), nullptr);
    EXPECT_EQ(Shown(10 + 5, 10 + 5), Tiled(15, 15));
    EXPECT_EQ(Shown(150 + 5, 90 + 70), PictureAt(5, 6));
    delete loose;
}

TEST_F(Pictures, EmptyPictureFallsBackToTheDefaultErase) {
    DPictureRef empty = DPictureRef::Adopt(new DPicture);
    form_->BackPicture = empty;
    TPicturePanel* panel = Panel(form_.get(), form_.get(), 10, 10);
    panel->BackPicture = empty;
    EXPECT_EQ(Shown(5, 5), clYellow);
    EXPECT_EQ(Shown(20, 20), clAqua);
    EXPECT_FALSE(HasPicture(nullptr));
}

TEST_F(Pictures, FillRectWithPictureTilesEvenAnUntiledPicture) {
    picture_->Tiled = false;
    TBitmap target;
    target.SetSize(150, 100);
    FillRectWithPicture(picture_.Get(), target.Canvas(), 10, 0, 5, 5, 140, 90);
    EXPECT_EQ(target.Canvas()->Pixel(10, 5), PictureAt(0, 5));
    EXPECT_EQ(target.Canvas()->Pixel(80, 70), PictureAt(6, 6));
    EXPECT_EQ(target.Canvas()->Pixel(139, 89), PictureAt(1, 25));
    EXPECT_NE(target.Canvas()->Pixel(2, 2), PictureAt(2 + 54, 2)); // outside: untouched
    EXPECT_FALSE(picture_->Tiled);                                 // the flag is kept
}

} // namespace
