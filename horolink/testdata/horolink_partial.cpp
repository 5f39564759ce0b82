// A partial horolink for tests of the program's binding: it exports only hl_time, hl_gmtime,
// hl_mtime and hl_findfirst, and each answers with a marker value no real clock or file
// system gives, so a test can tell which calls reached the library.
#define HOROLINK_BUILD
#include "horolink/horolink.h"

#include <cstring>

namespace {
hl_tm marker_record;
} // namespace

// A fixed moment: 2009-02-13 23:31:30 UTC.
int32_t hl_time(int32_t* t) {
    if (t) *t = 1234567890;
    return 1234567890;
}

// The year 3000 for every moment.
hl_tm* hl_gmtime(const int32_t* t) {
    if (!t) return nullptr;
    memset(&marker_record, 0, sizeof marker_record);
    marker_record.tm_year = 1100;
    marker_record.tm_mday = 1;
    return &marker_record;
}

int32_t hl_mtime(const char*) {
    return 4242;
}

// A single entry named "partial" for every pattern.
int32_t hl_findfirst(const char*, hl_finddata* data) {
    memset(data, 0, sizeof *data);
    strcpy(data->name, "partial");
    return 77;
}
