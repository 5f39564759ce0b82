// The run-time layer: the run-time API's file, time, format and environment calls with
// the rules the program relies on (see each header). The program includes these headers in
// place of the system's.
#pragma once

#include "platform/rtl/clock.h"
#include "platform/rtl/environ.h"
#include "platform/rtl/files.h"
#include "platform/rtl/format.h"
#include "platform/rtl/paths.h"
#include "platform/rtl/times.h"
