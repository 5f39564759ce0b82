// A helper program for the tests of the horolink binding: run from a folder that holds the
// real library, a partial one or none, it calls each basic operation once on the files of the
// folder given as its second argument and writes what it saw, one "name=value" line each,
// into the report file named by its first argument.
#include "foundation/timebind.h"
#include "platform/rtl/clock.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    setenv("TZ", "UTC", 1);
    const std::string folder = argv[2];
    FILE* report = std::fopen(argv[1], "w");
    if (!report) return 3;

    std::fprintf(report, "has_find=%d\n", timelib_has_find());
    int32_t now = static_cast<int32_t>(std::time(nullptr));
    int32_t t = timelib_time(nullptr);
    std::fprintf(report, "time=%s\n", t == 1234567890 ? "marker" : t >= now ? "now" : "wrong");
    int32_t zero = 0;
    hl_tm* utc = timelib_gmtime(&zero);
    std::fprintf(report, "gmtime_year=%d\n", utc ? utc->tm_year : -1);
    hl_tm* local = timelib_localtime(&zero);
    std::fprintf(report, "localtime_year=%d\n", local ? local->tm_year : -1);
    hl_tm january_32{0, 0, 0, 32, 0, 124, 0, 0, 0};
    std::fprintf(report, "mktime=%d\n", timelib_mktime(&january_32));
    std::fprintf(report, "mtime=%d\n", timelib_mtime((folder + "/a.txt").c_str()));

    const std::string locked = folder + "/locked.txt";
    timelib_set_mtime(locked.c_str(), 1200000000);

    hl_finddata entry;
    int entries = 0;
    intptr_t search = timelib_findfirst((folder + "/*.txt").c_str(), &entry);
    if (search != -1) {
        do
            entries++;
        while (timelib_findnext(search, &entry) == 0);
        std::fprintf(report, "findclose=%d\n", timelib_findclose(search));
    }
    std::fprintf(report, "entries=%d\n", entries);
    // The listing with the whole record: the library's only.
    std::fprintf(report, "has_find_whole=%d\n", timelib_has_find_whole());
    hl_finddata_whole whole;
    int whole_entries = 0;
    search = timelib_findfirst_whole((folder + "/*.txt").c_str(), &whole);
    if (search != -1) {
        do
            whole_entries += whole.kind == HL_ENTRY_FILE && whole.size == whole.entry.size;
        while (timelib_findnext_whole(search, &whole) == 0);
        timelib_findclose(search);
    }
    std::fprintf(report, "whole_entries=%d\n", whole_entries);
    rtl_clock_set(int64_t(1500000000) * 1000000);
    std::fprintf(report, "set_time=%d\n", timelib_time(nullptr));
    rtl_clock_real();
    std::fclose(report);
    return 0;
}
