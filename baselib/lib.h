// The base utility library: plain functions on zero-terminated texts and fixed-size buffers.
// It calls only the run-time layer (platform/rtl) and is not traced. Impossible input ends
// the process in order through lib_abort (bounded.h); every other failure is a return value.
#pragma once

#include "baselib/alloc.h"
#include "baselib/bits.h"
#include "baselib/bounded.h"
#include "baselib/console.h"
#include "baselib/diagnostics.h"
#include "baselib/dirlist.h"
#include "baselib/files.h"
#include "baselib/mailtext.h"
#include "baselib/match.h"
#include "baselib/memlines.h"
#include "baselib/mime.h"
#include "baselib/pairitem.h"
#include "baselib/pairs.h"
#include "baselib/paths.h"
#include "baselib/pool.h"
#include "baselib/qpair.h"
#include "baselib/sbuf.h"
#include "baselib/sizes.h"
#include "baselib/strlist.h"
#include "baselib/text.h"
#include "baselib/timetext.h"
#include "baselib/tokens.h"
