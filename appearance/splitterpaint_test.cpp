// Splitters over the background picture, grabbed offscreen: with a scheme that has a picture
// the splitter shows the form's picture on the form's grid; without one it paints its own
// colour again; a splitter whose owner is no base form paints nothing over its colour.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "appearance/applyappearance.h"
#include "appearance/colorschemes.h"
#include "appearance/menudraw.h"
#include "controls/backdrop_testing.h"
#include "controls/ipanel.h"
#include "platform/vcl/splitter.h"

namespace {

std::string Temp(const std::string& name) {
    return std::string(std::getenv("TMPDIR")) + "/" + name;
}

class SplitterLook : public Backdrop {
  protected:
    // Applies a scheme whose picture is the fixture's, tiled, or one without a picture.
    void Scheme(bool with_picture) {
        std::string file = Temp("splitter-look.bmp");
        picture->Bitmap()->SaveToFile(file.c_str());
        std::string colours = "colors";
        for (int i = 0; i < COLOR_SLOTS; ++i)
            colours += " " + std::to_string(0x303000 + i);
        std::ofstream out(Temp("splitter-default.txt"), std::ios::binary);
        out << "*name Look\n" << colours << "\n";
        if (with_picture)
            out << "background_image 1 " << file
                << "\nbackground_image_adjust 0 0 0 0 0 0 0 0 0 0 0 0 0 1 0 0 0 0\n";
        out.close();
        std::ofstream(Temp("splitter-user.txt"), std::ios::binary) << "";
        PreviewingColors = false;
        AppearanceInit(Temp("splitter-user.txt").c_str(), Temp("splitter-default.txt").c_str());
    }
    // A panel of 100 at the left, the splitter beside it (x 100 to 105), the rest a panel.
    void Build(TComponent* splitter_owner) {
        form->BackPicture.Reset();
        left = new IPanel(form.get());
        left->SetBounds(0, 0, 100, 100);
        left->SetAlign(alLeft);
        left->SetBevelOuter(bvNone);
        left->SetParent(form.get());
        splitter = new TSplitter(splitter_owner);
        splitter->SetBounds(100, 0, 5, 100);
        splitter->SetColor(clRed);
        splitter->SetParent(form.get());
        rest = new IPanel(form.get());
        rest->SetAlign(alClient);
        rest->SetBevelOuter(bvNone);
        rest->SetParent(form.get());
    }
    bool RedIn(TBitmap* grab, const TRect& r) {
        for (int y = r.Top; y < r.Bottom; y++)
            for (int x = r.Left; x < r.Right; x++)
                if (grab->Canvas()->Pixel(x, y) != clRed) return false;
        return true;
    }
    IPanel* left = nullptr;
    TSplitter* splitter = nullptr;
    IPanel* rest = nullptr;
};

TEST_F(SplitterLook, ASplitterShowsTheFormsPictureOnTheFormsGrid) {
    Scheme(true);
    Build(form.get());
    ApplyAppearance(form.get());
    ASSERT_TRUE(splitter->OnPaint);
    auto grab = Grab();
    const TRect bar(100, 0, 105, 250);
    EXPECT_TRUE(PictureIn(grab.get(), bar));
    EXPECT_TRUE(PictureIn(grab.get(), TRect(90, 0, 115, 250)));
    // After a drag the splitter stands elsewhere and still shows the same grid.
    left->SetWidth(140);
    splitter->Invalidate();
    auto moved = Grab();
    EXPECT_EQ(splitter->Left(), 140);
    EXPECT_TRUE(PictureIn(moved.get(), TRect(140, 0, 145, 250)));
}

TEST_F(SplitterLook, WithoutASchemePictureTheSplitterPaintsItsColourAgain) {
    Scheme(true);
    Build(form.get());
    ApplyAppearance(form.get());
    ASSERT_TRUE(splitter->OnPaint);
    Scheme(false);
    ApplyAppearance(form.get());
    EXPECT_FALSE(splitter->OnPaint);
    auto grab = Grab();
    EXPECT_TRUE(RedIn(grab.get(), TRect(100, 0, 105, 250)));
}

TEST_F(SplitterLook, ASplitterOwnedByAnotherComponentKeepsItsColour) {
    Scheme(true);
    TComponent stranger(nullptr);
    Build(&stranger);
    ApplyAppearance(form.get());
    ASSERT_TRUE(splitter->OnPaint);
    auto grab = Grab();
    EXPECT_TRUE(RedIn(grab.get(), TRect(100, 0, 105, 250)));
    // The rest of the form shows the picture.
    EXPECT_TRUE(PictureIn(grab.get(), TRect(10, 10, 90, 250)));
    delete splitter;
}

} // namespace
