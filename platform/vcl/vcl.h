// The class library's core in one include: texts, exceptions and dates, method closures,
// components and text lists, dynamic arrays.
#pragma once

#include "platform/vcl/ansistring.h"
#include "platform/vcl/classes.h"
#include "platform/vcl/closure.h"
#include "platform/vcl/dynarray.h"
#include "platform/vcl/sysutils.h"
#include "platform/vcl/tobject.h"
