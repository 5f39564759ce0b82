// The themed hot key box: the texts it gives for shortcuts (with and without translation),
// the keys it takes, and its text that WM_SETTEXT cannot change.
#include "controls/ihotkey.h"

#include <gtest/gtest.h>

#include "platform/vcl/forms.h"
#include "platform/win/input.h"

namespace {

AnsiString German(AnsiString text) {
    if (text == "None") return "Keine";
    if (text == "Ctrl") return "Strg";
    return text;
}

AnsiString Words(AnsiString text) {
    if (text == "None") return "(none)";
    if (text == "Alt") return "Alt Gr";
    if (text == "Shift") return "Up";
    return text;
}

TEST(IHotKey, HotKeyToTextNamesEveryShortcut) {
    IHotKey box(nullptr);
    struct Case {
        AnsiString (*translate)(AnsiString);
        TShortCut shortcut;
        const char* text;
    } cases[] = {
        {nullptr, 0, "None"},
        {&German, 0, "Keine"},
        {nullptr, 24665, "Ctrl+Shift+Y"},
        {&German, 24665, "Ctrl+Shift+Y"}, // the class library's words stay untranslated
        {nullptr, static_cast<TShortCut>(scAlt | (VK_F1 + 3)), "Alt+F4"},
        // Keys without a name: the translated modifiers, each with "+".
        {nullptr, static_cast<TShortCut>(scCtrl | scShift | VK_LWIN), "Ctrl+Shift+"},
        {&Words, static_cast<TShortCut>(scCtrl | scAlt | scShift | VK_LWIN), "Ctrl+Alt Gr+Up+"},
        {nullptr, VK_LWIN, ""},
        // ... unless "Ctrl" is translated otherwise.
        {&German, static_cast<TShortCut>(scCtrl | VK_LWIN), ""},
    };
    for (const Case& c : cases) {
        box.Translate = c.translate;
        EXPECT_STREQ(c.text, box.HotKeyToText(c.shortcut).c_str()) << c.shortcut;
    }
}

TEST(IHotKey, APressedKeyBecomesTheHotKeyAndSetTextChangesNothing) {
    TForm form(nullptr);
    auto* box = new IHotKey(&form);
    box->SetParent(&form);
    form.Show();
    box->SetHotKey(24665);
    EXPECT_STREQ("Ctrl+Shift+Y", box->Text().c_str());
    box->Perform(WM_SETTEXT, 0, reinterpret_cast<LPARAM>("typed over"));
    EXPECT_STREQ("Ctrl+Shift+Y", box->Text().c_str());
    // No modifier is held here, so the key gains Alt.
    box->Perform(WM_KEYDOWN, 'K', 0);
    EXPECT_EQ(static_cast<TShortCut>(scAlt | 'K'), box->HotKey());
    box->Perform(WM_KEYDOWN, VK_SHIFT, 0); // a modifier alone changes nothing
    EXPECT_EQ(static_cast<TShortCut>(scAlt | 'K'), box->HotKey());
}

} // namespace
