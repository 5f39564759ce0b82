// Shortcut numbers: the stored encoding and the texts that name them.
#include "platform/vcl/shortcut.h"

#include <gtest/gtest.h>

#include "platform/win/input.h"

namespace {

// Checks the shortcut conversions as plain functions, with no window or application object set up.
// One test runs a table of numbers through ShortCutToText, including numbers that must give no
// text. The other packs a key with ShortCut and separately unpacks a number with ShortCutToKey.
TEST(ShortCut, TextsNameTheModifiersAndTheKey) {
    struct Case {
        TShortCut shortcut;
        const char* text;
    } cases[] = {
        {0, ""},
        {24643, "Ctrl+Shift+C"}, // a stored preference: 0x6043
        {24665, "Ctrl+Shift+Y"},
        {static_cast<TShortCut>(scAlt | 'A'), "Alt+A"},
        {static_cast<TShortCut>(scCtrl | scAlt | scShift | '7'), "Ctrl+Alt+Shift+7"},
        {static_cast<TShortCut>(scCtrl | (VK_F1 + 11)), "Ctrl+F12"},
        {static_cast<TShortCut>(scShift | (VK_F1 + 23)), "Shift+F24"},
        {VK_RETURN, "Enter"},
        {static_cast<TShortCut>(scAlt | VK_NEXT), "Alt+PgDn"},
        {static_cast<TShortCut>(scCtrl | (VK_NUMPAD0 + 5)), "Ctrl+Num 5"},
        {static_cast<TShortCut>(scCtrl | VK_OEM_5), "Ctrl+\\"},
        {static_cast<TShortCut>(scCtrl | VK_DELETE), "Ctrl+Del"},
        {static_cast<TShortCut>(scCtrl | VK_LWIN), ""}, // a key without a name
        {scCtrl, ""},                                   // modifiers without a key
    };
    // The number is printed on failure to identify the row, and the remaining rows still run.
    for (const Case& c : cases)
        EXPECT_STREQ(c.text, ShortCutToText(c.shortcut).c_str()) << c.shortcut;
}

TEST(ShortCut, KeyAndShiftStateMakeTheNumberAndBack) {
    // ssLeft has no place in the number and must drop out: 0x43 + 0x4000 + 0x2000 = 0x6043 =
    // 24643.
    EXPECT_EQ(24643, ShortCut('C', ssCtrl | ssShift | ssLeft));
    WORD key = 0;
    TShiftState shift = 0;
    ShortCutToKey(static_cast<TShortCut>(scAlt | scShift | VK_F1), key, shift);
    EXPECT_EQ(VK_F1, key);
    EXPECT_EQ(static_cast<TShiftState>(ssAlt | ssShift), shift);
}

} // namespace
