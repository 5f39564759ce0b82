// The program's name, version and build texts (see version.h).
#include "runtime/version.h"

#include "runtime/trace.h"

#include "foundation/filetext.h"
#include "foundation/format.h"
#include "foundation/paths.h"
#include "platform/rtl/times.h"
#include "platform/vcl/application.h"

#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>

#ifndef QM_VERSION
#error "QM_VERSION (the build's version text) must be defined by the build"
#endif
#ifndef QM_SUPPORT_EMAIL
#define QM_SUPPORT_EMAIL "support@quillpost.example"
#endif

namespace {

// Writable arrays, not string literals, because the accessors below hand them out as plain char*.
char default_name[] = "Quillmate";
char version[] = QM_VERSION;
char build_date[] = __DATE__;
char build_time[] = __TIME__;

// Holds its own copy of the built-in text, so a name read from the file never changes what
// DefaultProgramName returns.
AnsiString& Name() {
    QM_TRACE();
    static AnsiString name(default_name);
    return name;
}

bool name_loaded = false;

} // namespace

char* ProgramName() {
    QM_TRACE();
    if (!name_loaded) {
        // Set before the read, so a missing or empty file is not tried again.
        name_loaded = true;
        AnsiString line = FirstLineFromFile(PathFile("program.name"));
        if (line.Length() > 0) Name() = line;
    }
    // The pointer leads into the static string, which is assigned only during the first call,
    // before any pointer to it is returned.
    return const_cast<char*>(Name().c_str());
}

AnsiString AProgramName() {
    QM_TRACE();
    return AnsiString(ProgramName());
}

char* DefaultProgramName() {
    QM_TRACE();
    return default_name;
}

void SetApplicationTitle(AnsiString title) {
    QM_TRACE();
    if (Application) Application->SetTitle(title);
}

char* ProgramVersion() {
    QM_TRACE();
    return version;
}

char* ProgramBuildDate() {
    QM_TRACE();
    return build_date;
}

char* ProgramBuildTime() {
    QM_TRACE();
    return build_time;
}

// Cuts the text at its blanks: "Dec  6 2004" gives month 11, day 6 and year 2004, stored as 104.
int BuildDateToTime(const char* date) {
    QM_TRACE();
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char copy[64];
    // A private copy, because the first blank is overwritten to end the month's name.
    std::snprintf(copy, sizeof(copy), "%s", date);
    char* blank = std::strchr(copy, ' ');
    if (!blank) return 0;
    *blank = 0;
    // Stays 0 when no name matches, so an unknown month counts as January.
    int month = 0;
    for (int i = 0; i < 12; i++) {
        const char* a = copy;
        const char* b = months[i];
        // Setting bit 0x20 folds letter case. Both texts must also end together, so "De" does not
        // match "Dec".
        while (*a && *b && (*a | 0x20) == (*b | 0x20)) {
            a++;
            b++;
        }
        if (!*a && !*b) month = i;
    }
    char* p = blank + 1;
    // A day below 10 is padded with a second blank. Left in place, it would be taken for the blank
    // before the year, and 6 would be read as the year.
    if (*p == ' ') p++;
    int day = std::atoi(p);
    char* next = std::strchr(p, ' ');
    if (!next) return 0;
    int year = std::atoi(next + 1);
    // Also catches a year that is not a number, which atoi reads as 0.
    if (year < 2000) return 0;
    rtl_tm fields{};
    fields.tm_mday = day;
    fields.tm_mon = month;
    fields.tm_year = year - 1900;
    fields.tm_isdst = 0;
    const time_t t = rtl_mktime(&fields);
    // A date past the last 32-bit second is no time value either: -1, never a cut number.
    return t < 0 || t > INT32_MAX ? -1 : static_cast<int>(t);
}

int ProgramBuildTM() {
    QM_TRACE();
    return BuildDateToTime(build_date);
}

const char* SupportEmail() {
    QM_TRACE();
    return QM_SUPPORT_EMAIL;
}
