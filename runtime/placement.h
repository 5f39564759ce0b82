// Window placement text and taskbar buttons.
//
// The preference store keeps each remembered window's size, position and state as one text:
// left, top, width, height and state, each in decimal and ended by ':' ("10:20:300:200:2:").
// The program hides the taskbar button of the application window (SetTaskBar(false) at
// start) and gives each main window a button of its own (CreateParamsForTaskBarIcon from the
// window's CreateParams).
#pragma once

#include <cstdint>

#include "platform/vcl/ansistring.h"

struct TCreateParams;

// A window's placement record. State is the class library's window state: 0 normal,
// 1 minimised, 2 maximised.
struct WinInfo {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::uint8_t state = 0;
};

// The text form "left:top:width:height:state:".
AnsiString SaveWinInfoEntry(int width, int height, int left, int top, std::uint8_t state);
// Reads the text form, cutting text up in place: five values in the order left, top, width,
// height, state, each up to the next ':' with the value-list escapes undone and read as a
// decimal integer (anything else reads as 0); values missing at the end are 0; the state keeps
// its low 8 bits. Never fails.
WinInfo ParseWinInfoEntry(char* text);
// Sets every field to 0.
void WinInfoClear(WinInfo& info);

// Shows or hides the taskbar button of the application window (shown at the start of the
// process); a call that asks for the current state does nothing.
void SetTaskBar(bool show);
// Gives a main window a taskbar button of its own: adds WS_EX_APPWINDOW and makes the
// desktop window the parent.
void CreateParamsForTaskBarIcon(TCreateParams& params);
