// The clock behind the class library's Now(), Date() and Time() (sysutils.h), and
// TDateTime::CurrentDate/CurrentTime/CurrentDateTime through them.
//
// By default the clock is the system's local date and time. Tests set a clock of their own to
// put the program at a moment of their choosing (the last second of a year, a leap day) and so
// check what depends on "today" with results that can be told apart. Set the clock before the
// code under test runs and set it back (null) after; the clock itself may be called from any
// thread that calls Now(), and changing it is safe from any thread.
#pragma once

#include "platform/vcl/sysutils.h"

// A clock answers the current local date and time.
using NowClock = TDateTime (*)();
// From now on Now() answers clock(); null sets the system's clock again.
void SetNowClock(NowClock clock);
