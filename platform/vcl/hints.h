// The hints (tool tips) that controls show over themselves: one background colour and one
// font for every hint of the program, as the application's hint colour and the screen's hint
// font are in the API.
//
// Where the layer departs from the API, and why: there is no hint window class to replace. The
// hints are Qt's tool tips, which take their colour and font from here, so a hint window
// class whose only task is to draw in the chosen font is not needed.
//
// User-interface thread only.
#pragma once

#include "platform/vcl/graphics.h"

// The hints' background colour (clInfoBk until it is set).
TColor GetHintColor();
// Sets the colour for every hint shown from now on and for the one shown at the moment.
void SetHintColor(TColor color);
// A copy of the hints' font (the class library's default font until it is set).
const TFont& GetHintFont();
// Copies the font (family, height, style and colour) into the hints' font, for the hints
// shown from now on and the one shown at the moment.
void SetHintFont(TFont* font);
