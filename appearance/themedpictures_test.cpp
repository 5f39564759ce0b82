// Tests of the themed controls' pictures across colour scheme changes: every themed control
// given the applied scheme's picture keeps showing it after the scheme is replaced (and its
// pictures let go), also once the next scheme's pictures were made in the freed memory; each
// control holds its own reference, and lets it go when it is destroyed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "appearance/colorschemes.h"
#include "appearance/pictures.h"
#include "controls/ibutton.h"
#include "controls/icheckbox.h"
#include "controls/iedit.h"
#include "controls/iform.h"
#include "controls/iheader.h"
#include "controls/ipanel.h"
#include "controls/istatusbar.h"
#include "controls/itreeview.h"
#include "platform/vcl/application.h"
#include "runtime/scheduler.h"

namespace {

std::string Temp(const std::string& name) {
    return std::string(std::getenv("TMPDIR")) + "/" + name;
}

// A 4 x 4 bitmap file of one colour; its path.
std::string WriteBitmap(const char* name, TColor colour) {
    TBitmap b;
    b.SetSize(4, 4);
    b.Canvas()->Brush()->SetColor(colour);
    b.Canvas()->FillRect(Rect(0, 0, 4, 4));
    b.SaveToFile(Temp(name).c_str());
    return Temp(name);
}

int IndexOf(const char* name) {
    for (int i = 0; i < ColorSchemes.Count(); ++i)
        if (ColorSchemes.Item(i).name == name) return i;
    return -1;
}

// One themed control: how it is made on the form, given a picture, and how many references
// to that picture it takes.
struct Themed {
    const char* name;
    std::function<TWinControl*(TIForm*, DPicture*)> make;
    int references;
};

template <class Control> TWinControl* Place(TIForm* form, Control* control) {
    control->SetParent(form);
    return control;
}

const std::vector<Themed>& Controls() {
    static const std::vector<Themed> table = {
        {"IButton",
         [](TIForm* f, DPicture* p) {
             auto* c = new IButton(f);
             c->BackPicture = p;
             c->HoverBackPicture = p;
             c->SetCaption("");
             return Place(f, c);
         },
         2},
        {"ICheckBox",
         [](TIForm* f, DPicture* p) {
             auto* c = new ICheckBox(f);
             c->BackPicture = p;
             c->SetCaption("");
             return Place(f, c);
         },
         1},
        {"IRadioButton",
         [](TIForm* f, DPicture* p) {
             auto* c = new IRadioButton(f);
             c->BackPicture = p;
             c->SetCaption("");
             return Place(f, c);
         },
         1},
        {"IGroupBox",
         [](TIForm* f, DPicture* p) {
             auto* c = new IGroupBox(f);
             c->BackPicture = p;
             c->SetCaption("");
             return Place(f, c);
         },
         1},
        {"IEdit",
         [](TIForm* f, DPicture* p) {
             auto* c = new IEdit(f);
             c->BackPicture = p;
             return Place(f, c);
         },
         1},
        {"IMemo",
         [](TIForm* f, DPicture* p) {
             auto* c = new IMemo(f);
             c->BackPicture = p;
             return Place(f, c);
         },
         1},
        {"IStaticText",
         [](TIForm* f, DPicture* p) {
             auto* c = new IStaticText(f);
             c->BackPicture = p;
             c->SetCaption("");
             return Place(f, c);
         },
         1},
        {"IPanel",
         [](TIForm* f, DPicture* p) {
             auto* c = new IPanel(f);
             c->BackPicture = p;
             c->SetCaption("");
             return Place(f, c);
         },
         1},
        {"IScrollBox",
         [](TIForm* f, DPicture* p) {
             auto* c = new IScrollBox(f);
             c->BackPicture = p;
             return Place(f, c);
         },
         1},
        {"IHeader",
         [](TIForm* f, DPicture* p) {
             auto* c = new IHeader(f);
             c->BackPicture = p;
             c->HoverBackPicture = p;
             c->SetCaption("");
             return Place(f, c);
         },
         2},
        {"IStatusBar",
         [](TIForm* f, DPicture* p) {
             auto* c = new IStatusBar(f);
             c->BackPicture = p;
             return Place(f, c);
         },
         1},
        {"ITreeView",
         [](TIForm* f, DPicture* p) {
             auto* c = new ITreeView(f);
             c->SetBImage(p);
             c->SetHImage(p);
             return Place(f, c);
         },
         2},
    };
    return table;
}

TEST(ThemedPictures, EveryControlShowsItsPictureOnAfterTheSchemeChanges) {
    const std::string tiled = "\nbackground_image_adjust 0 0 0 0 0 0 0 0 0 0 0 0 0 1 0 0 0 0\n";
    PreviewingColors = false;
    std::ofstream(Temp("themed-user.txt"), std::ios::binary)
        << "*name Shown\ncolors 1\nbackground_image 1 " +
               WriteBitmap("themed-shown.bmp", clYellow) + tiled +
               "name Next\ncolors 1\nbackground_image 1 " + WriteBitmap("themed-next.bmp", clRed) +
               tiled + "name Plain\ncolors 1\n";
    std::ofstream(Temp("themed-default.txt"), std::ios::binary) << "";
    AppearanceInit(Temp("themed-user.txt").c_str(), Temp("themed-default.txt").c_str());

    auto form = std::make_unique<TIForm>(nullptr);
    form->SetBounds(100, 100, 600, 400);
    form->SetColor(clBlue);
    std::vector<TWinControl*> controls;
    int references = 0;
    DPicture* given = nullptr;
    {
        // The form's picture stays empty: yellow inside a control is the control's own.
        DPictureRef shown = ColorSchemeBackgroundImage();
        ASSERT_TRUE(shown);
        given = shown.Get();
        for (size_t i = 0; i < Controls().size(); ++i) {
            TWinControl* c = Controls()[i].make(form.get(), shown.Get());
            c->SetBounds(10 + static_cast<int>(i % 4) * 140, 10 + static_cast<int>(i / 4) * 110,
                         120, 90);
            controls.push_back(c);
            references += Controls()[i].references;
        }
        EXPECT_EQ(shown->References(), references + 2); // also the set's and this one
    }
    form->Show();
    // What each control shows a little inside its top-left corner (past frames and edges).
    auto shown = [&](size_t i) {
        form->Invalidate();
        for (TWinControl* c : controls)
            c->Invalidate();
        Application->ProcessMessages();
        Application->ProcessMessages();
        std::unique_ptr<TBitmap> image(form->GetFormImage());
        return image->Canvas()->Pixel(controls[i]->Left() + 6, controls[i]->Top() + 12);
    };
    for (size_t i = 0; i < controls.size(); ++i)
        EXPECT_EQ(shown(i), clYellow) << Controls()[i].name;

    for (const char* next : {"Plain", "Next", "Shown", "Plain"}) {
        ColorSchemeSet(IndexOf(next));
        DeleteSoonDo(); // the replaced set's deferred deletions
        // Pictures of the next scheme, made while the old ones might have been freed.
        DPictureRef made = ColorSchemeBackgroundImage();
        for (size_t i = 0; i < controls.size(); ++i)
            EXPECT_EQ(shown(i), clYellow) << Controls()[i].name << " after " << next;
    }
    EXPECT_EQ(given->References(), references); // the controls' own only

    // A destroyed control lets go of its references.
    DPictureRef kept(given);
    EXPECT_EQ(kept->References(), references + 1);
    form.reset();
    EXPECT_EQ(kept->References(), 1);
    ColorSchemeSet(IndexOf("Plain"));
    DeleteSoonDo();
}

} // namespace
