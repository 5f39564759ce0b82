// What the screen shows: the pixels the X server displays in a rectangle of the screen, the
// windows of other programs included, as a person at the desktop sees them. For tests that
// start a program as its own process and check what its windows draw.
#pragma once

#include "platform/vcl/graphics.h"

#include <memory>

// The rectangle (screen coordinates) as a bitmap of its size; an empty bitmap when the screen
// cannot be read (no display, or a platform that does not give its pixels).
std::unique_ptr<TBitmap> GrabScreenRect(const TRect& rect);
