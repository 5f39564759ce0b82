// MyTextWidth: measured through the window's device context, in that context's font.
#include "platform/vcl/textmeasure.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/gdi.h"

namespace {

// The width of the text in the font a fresh device context holds.
int InAFreshContext(const char* text) {
    HDC screen = GetDC(nullptr);
    SIZE size{};
    EXPECT_TRUE(GetTextExtentPoint32(screen, text, static_cast<int>(std::strlen(text)), &size));
    ReleaseDC(nullptr, screen);
    return size.cx;
}

TEST(MyTextWidth, MeasuresInTheWindowContextsFontNotTheControls) {
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 200);
    form.Font()->SetSize(40);
    TCanvas in_the_controls_font;
    in_the_controls_font.Font()->Assign(form.Font());
    for (const char* text : {"WWWW", "il", "Quillmate 1.0"}) {
        EXPECT_EQ(MyTextWidth(&form, text), InAFreshContext(text)) << text;
        EXPECT_LT(MyTextWidth(&form, text), in_the_controls_font.TextWidth(text)) << text;
    }
    EXPECT_EQ(MyTextWidth(&form, ""), 0);
    EXPECT_EQ(MyTextWidth(nullptr, "WWWW"), 0);
    TPanel loose(nullptr); // on no window: no context
    EXPECT_EQ(MyTextWidth(&loose, "WWWW"), 0);
}

} // namespace
