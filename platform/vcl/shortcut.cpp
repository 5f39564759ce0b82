// Shortcut numbers and their texts (see shortcut.h).
#include "platform/vcl/shortcut.h"

#include <string>

#include "platform/win/input.h"

namespace {

// Converts between a 16-bit shortcut number, its key and modifier parts, and its display text.
// ShortCutToText passes the low byte to KeyNameText, which computes names for the regular key
// ranges and looks up the rest in a fixed table. ShortCut and ShortCutToKey pack and unpack the
// same bits. Nothing here keeps state between calls.
struct KeyName {
    WORD key;
    const char* name;
};

const KeyName kKeyNames[] = {
    {VK_BACK, "BkSp"},    {VK_TAB, "Tab"},        {VK_RETURN, "Enter"},  {VK_ESCAPE, "Esc"},
    {VK_SPACE, "Space"},  {VK_PRIOR, "PgUp"},     {VK_NEXT, "PgDn"},     {VK_END, "End"},
    {VK_HOME, "Home"},    {VK_LEFT, "Left"},      {VK_UP, "Up"},         {VK_RIGHT, "Right"},
    {VK_DOWN, "Down"},    {VK_INSERT, "Ins"},     {VK_DELETE, "Del"},    {VK_MULTIPLY, "Num *"},
    {VK_ADD, "Num +"},    {VK_SUBTRACT, "Num -"}, {VK_DECIMAL, "Num ."}, {VK_DIVIDE, "Num /"},
    {VK_OEM_1, ";"},      {VK_OEM_PLUS, "="},     {VK_OEM_COMMA, ","},   {VK_OEM_MINUS, "-"},
    {VK_OEM_PERIOD, "."}, {VK_OEM_2, "/"},        {VK_OEM_3, "`"},       {VK_OEM_4, "["},
    {VK_OEM_5, "\\"},     {VK_OEM_6, "]"},        {VK_OEM_7, "'"},
};

} // namespace

AnsiString KeyNameText(WORD key) {
    // Letter and digit key codes equal their upper-case ASCII codes; 'a' (0x61) is the code of
    // numpad 1 and yields "Num 1".
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))
        return AnsiString(std::string(1, static_cast<char>(key)).c_str());
    if (key >= VK_F1 && key < VK_F1 + 24)
        return AnsiString(("F" + std::to_string(key - VK_F1 + 1)).c_str());
    if (key >= VK_NUMPAD0 && key <= VK_NUMPAD0 + 9)
        return AnsiString(("Num " + std::to_string(key - VK_NUMPAD0)).c_str());
    for (const KeyName& k : kKeyNames)
        if (k.key == key) return k.name;
    return AnsiString();
}

AnsiString ShortCutToText(TShortCut shortcut) {
    const AnsiString name = KeyNameText(static_cast<WORD>(shortcut & 0xFF));
    // A nameless key gives no text at all, so scCtrl alone (low byte 0) yields an empty string,
    // not "Ctrl+".
    if (shortcut == 0 || name.IsEmpty()) return AnsiString();
    AnsiString text;
    if (shortcut & scCtrl) text += "Ctrl+";
    if (shortcut & scAlt) text += "Alt+";
    if (shortcut & scShift) text += "Shift+";
    return text + name;
}

TShortCut ShortCut(WORD key, TShiftState shift) {
    // The mask keeps high key bits out of the modifier flags: 0x2043 would otherwise read as
    // Shift+C.
    TShortCut s = static_cast<TShortCut>(key & 0xFF);
    if (shift & ssShift) s |= scShift;
    if (shift & ssCtrl) s |= scCtrl;
    if (shift & ssAlt) s |= scAlt;
    return s;
}

void ShortCutToKey(TShortCut shortcut, WORD& key, TShiftState& shift) {
    key = static_cast<WORD>(shortcut & 0xFF);
    shift = 0;
    if (shortcut & scShift) shift |= ssShift;
    if (shortcut & scCtrl) shift |= ssCtrl;
    if (shortcut & scAlt) shift |= ssAlt;
}
