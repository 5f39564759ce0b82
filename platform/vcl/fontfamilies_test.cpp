// The installed font families (each once, with its pitch, the enumeration ended by the
// callback), the desktop's message font, and the hints' colour and font.
#include "platform/vcl/fontfamilies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vcl/application.h"
#include "platform/vcl/hints.h"
#include "platform/win/wndmgr.h"

namespace {

// Checks the font enumeration, the desktop's message font and the hint settings against the real
// layer. Collect writes what the enumeration reports into a Listed passed through the callback's
// data argument, and PitchOf looks a family up there afterwards. The message font and hint tests
// change settings shared by the whole process, so they put them back before ending.
struct Listed {
    std::vector<std::string> names;
    std::vector<int> pitches;
    // The number of names after which Collect answers 0; -1 never equals a size, so the
    // enumeration runs to its end.
    int stop_after = -1;
};

int Collect(const LOGFONTA* font, const TEXTMETRICA* metrics, DWORD, LPARAM data) {
    auto* listed = reinterpret_cast<Listed*>(data);
    listed->names.push_back(font->lfFaceName);
    // The mask keeps the low four bits, which hold the pitch, and drops the family bits above
    // them.
    listed->pitches.push_back(font->lfPitchAndFamily & 0x0F);
    EXPECT_EQ(metrics->tmPitchAndFamily, font->lfPitchAndFamily);
    return static_cast<int>(listed->names.size()) == listed->stop_after ? 0 : 1;
}

// Gives -1 for a name that was not listed, which matches neither pitch constant, so a missing font
// fails the test.
int PitchOf(const Listed& listed, const std::string& name) {
    for (size_t i = 0; i < listed.names.size(); i++)
        if (listed.names[i] == name) return listed.pitches[i];
    return -1;
}

// Holds a device context for one test and deletes it on leaving the scope, also when an ASSERT
// returns early.
struct Display {
    HDC dc = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    ~Display() { DeleteDC(dc); }
};

TEST(FontFamilies, EveryFamilyOnceWithItsPitch) {
    Display display;
    Listed all;
    EXPECT_EQ(EnumFontFamilies(display.dc, nullptr, Collect, reinterpret_cast<LPARAM>(&all)), 1);
    EXPECT_EQ(PitchOf(all, "DejaVu Sans"), VARIABLE_PITCH);
    EXPECT_EQ(PitchOf(all, "DejaVu Sans Mono"), FIXED_PITCH);
    for (size_t i = 0; i < all.names.size(); i++)
        for (size_t j = i + 1; j < all.names.size(); j++)
            EXPECT_NE(all.names[i], all.names[j]);

    Listed one;
    EnumFontFamilies(display.dc, "DejaVu Sans Mono", Collect, reinterpret_cast<LPARAM>(&one));
    EXPECT_EQ(one.names, std::vector<std::string>{"DejaVu Sans Mono"});

    Listed stopped;
    stopped.stop_after = 2;
    // Stopping after two proves something only when a third family was there to be listed.
    ASSERT_GE(all.names.size(), 3u);
    EXPECT_EQ(EnumFontFamilies(display.dc, nullptr, Collect, reinterpret_cast<LPARAM>(&stopped)),
              0);
    EXPECT_EQ(stopped.names.size(), 2u);

    // The null context is refused before Collect runs, so its null data is not dereferenced.
    EXPECT_EQ(EnumFontFamilies(nullptr, nullptr, Collect, 0), 0);
}

TEST(FontFamilies, MessageFontOfTheDesktop) {
    qm::ScreenLayout layout = qm::GetScreenLayout();
    // A height set here and expected back below shows that the metrics come from the screen
    // layout.
    layout.message_font_height = -14;
    qm::SetScreenLayout(layout);
    NONCLIENTMETRICS metrics{};
    metrics.cbSize = sizeof metrics;
    ASSERT_TRUE(SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
    EXPECT_EQ(metrics.lfMessageFont.lfHeight, -14);
    EXPECT_NE(metrics.lfMessageFont.lfFaceName[0], '\0');

    // Five font records of 60 bytes and ten 4-byte numbers make 5 * 60 + 10 * 4 = 340.
    EXPECT_EQ(sizeof metrics, 340u) << "the API's ANSI record";
    metrics.cbSize = 100;
    EXPECT_FALSE(SystemParametersInfo(SPI_GETNONCLIENTMETRICS, 100, &metrics, 0));
    metrics.cbSize = sizeof metrics;
    // With the size correct again, only this switch can make the next call fail.
    layout.metrics_fail = true;
    qm::SetScreenLayout(layout);
    EXPECT_FALSE(SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
    qm::ResetScreenLayout();
    // The real desktop's standard font has a height.
    ASSERT_TRUE(SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
    EXPECT_LT(metrics.lfMessageFont.lfHeight, 0);
}

TEST(Hints, ColourAndFontForEveryHint) {
    Application->Initialize();
    EXPECT_EQ(GetHintColor(), clInfoBk);
    SetHintColor(clYellow);
    EXPECT_EQ(GetHintColor(), clYellow);
    TFont font;
    font.SetName("DejaVu Serif");
    font.SetHeight(-17);
    SetHintFont(&font);
    // Changing the caller's font after the call shows whether the hints still refer to it.
    font.SetName("DejaVu Sans");
    EXPECT_EQ(GetHintFont().Name(), "DejaVu Serif") << "a copy, not the caller's font";
    EXPECT_EQ(GetHintFont().Height(), -17);
    // Null leaves the font that was set before in place.
    SetHintFont(nullptr);
    EXPECT_EQ(GetHintFont().Name(), "DejaVu Serif");
    SetHintColor(clInfoBk);
}

} // namespace
