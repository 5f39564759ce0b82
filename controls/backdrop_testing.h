// For the themed controls' tests: a form with a 64 by 64 picture in which every pixel differs,
// frame margins 4/26/4/4, grabs of the form as shown, and what the tiled grid shows at a
// client position, so that a test can tell the picture from anything drawn over it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "controls/iform.h"
#include "platform/vcl/application.h"
#include "platform/win/wndmgr.h"

class Backdrop : public testing::Test {
  protected:
    static constexpr int kFrameLeft = 4;
    static constexpr int kFrameTop = 26;

    static TColor PictureAt(int x, int y) {
        return static_cast<TColor>(RGB((x & 63) * 4, (y & 63) * 4, 100));
    }
    // What the form's grid shows at a client position of the form.
    static TColor Tiled(int cx, int cy) {
        return PictureAt((cx + kFrameLeft + 64 * 16) % 64, (cy + kFrameTop + 64 * 16) % 64);
    }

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
        picture = new DPicture;
        picture->SetGraphic(&bitmap);
        form = std::make_unique<TIForm>(nullptr);
        form->SetBounds(100, 50, 400, 300);
        form->SetColor(clYellow);
        form->BackPicture = picture;
    }
    void TearDown() override {
        form.reset();
        DPicture::Release(picture);
        qm::ResetScreenLayout();
    }
    // A fresh grab of the form's client area as shown.
    std::unique_ptr<TBitmap> Grab() {
        form->Show();
        Application->ProcessMessages();
        Application->ProcessMessages();
        return std::unique_ptr<TBitmap>(form->GetFormImage());
    }
    // Whether two grabs show the same pixels in the rectangle.
    static bool SameIn(TBitmap* a, TBitmap* b, const TRect& r) {
        for (int y = r.Top; y < r.Bottom; y++)
            for (int x = r.Left; x < r.Right; x++)
                if (a->Canvas()->Pixel(x, y) != b->Canvas()->Pixel(x, y)) return false;
        return true;
    }
    // Whether the grab shows the untouched picture everywhere in the rectangle.
    static bool PictureIn(TBitmap* grab, const TRect& r) {
        for (int y = r.Top; y < r.Bottom; y++)
            for (int x = r.Left; x < r.Right; x++)
                if (grab->Canvas()->Pixel(x, y) != Tiled(x, y)) return false;
        return true;
    }
    static bool Empty(const TRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }
    // Whether a shown pixel is of the colour, give or take the smoothing of text edges (every
    // picture pixel has 100 blue, so none passes for black, red or white).
    static bool Near(TColor shown, TColor color) {
        auto s = static_cast<std::uint32_t>(shown);
        auto c = static_cast<std::uint32_t>(color);
        return std::abs(GetRValue(s) - GetRValue(c)) <= 48 &&
               std::abs(GetGValue(s) - GetGValue(c)) <= 48 &&
               std::abs(GetBValue(s) - GetBValue(c)) <= 48;
    }
    // The bounding box of the pixels of a colour in the rectangle (empty when none).
    static TRect InkOf(TBitmap* grab, const TRect& r, TColor color) {
        TRect box(r.Right, r.Bottom, r.Left, r.Top);
        for (int y = r.Top; y < r.Bottom; y++)
            for (int x = r.Left; x < r.Right; x++)
                if (Near(grab->Canvas()->Pixel(x, y), color)) {
                    box.Left = std::min(box.Left, x);
                    box.Top = std::min(box.Top, y);
                    box.Right = std::max(box.Right, x + 1);
                    box.Bottom = std::max(box.Bottom, y + 1);
                }
        return box;
    }

    // Made with one reference, the fixture's, which it lets go after the form.
    DPicture* picture = nullptr;
    std::unique_ptr<TIForm> form;
};
