// Speed of the pair text: writing and reading records of the sizes the program keeps (a
// calendar event or a contact of some twenty pairs with a multi-line note, and a shared-file
// listing reply of a few hundred pairs), in bytes of pair text per second. Tracing is on, as
// in the program; bench/compare-trace.sh runs this beside a build without tracing.
#include <benchmark/benchmark.h>

#include <string>

#include "foundation/pairs.h"
#include "runtime/trace.h"

namespace {

// A calendar event as the calendar stores it: short fields, times, and a note with line
// breaks, quotes and a path.
APairs MakeEvent(int number) {
    APairs event;
    const std::string n = std::to_string(number);
    event.Set("name", ("Project review " + n).c_str());
    event.Set("id", ("ev" + n + "-20261215-0930").c_str());
    event.SetInt("start", 1734255000 + number * 3600);
    event.SetInt("end", 1734258600 + number * 3600);
    event.Set("location", "Meeting room \"Harbour\", 3rd floor");
    event.Set("organiser", "Ann Bee <ann.bee@example.org>");
    event.Set("attendees", "a@example.org, b@example.org, \"Cee, Dee\" <cd@example.org>");
    event.Set("repeat", "weekly");
    event.Set("repeat_days", "1,3,5");
    event.SetInt("reminder", 15);
    event.Set("reminder_email", "ann.bee@example.org");
    event.Set("category", "Work");
    event.Set("colour", "clSkyBlue");
    event.SetInt("private", 0);
    event.SetInt("all_day", 0);
    event.Set("created", "2026-12-01 08:15:00");
    event.Set("modified", "2026-12-14 17:42:31");
    event.Set("notes", "Agenda:\r\n1. Status of \"Quillmate\" 1.0\r\n2. Files in "
                       "\\\\server\\share\\plans\r\n3. Any other business\r\n\r\nBring the "
                       "printed report.");
    event.Set("attachment", "C:\\Users\\ann\\Documents\\review.pdf");
    event.Set("owner", "ann");
    return event;
}

APairs MakeListing() {
    APairs listing;
    for (int i = 0; i < 300; ++i) {
        const std::string n = std::to_string(i);
        listing.Set(("file" + n).c_str(), ("Pictures/2026/holiday_" + n + ".jpg").c_str());
        listing.Set(("size" + n).c_str(), std::to_string(100000 + i * 731).c_str());
    }
    return listing;
}

void BM_PairTextWrite(benchmark::State& state, APairs (*make)()) {
    const APairs pairs = make();
    const int length = pairs.ToText().Length();
    for (auto _ : state)
        benchmark::DoNotOptimize(pairs.ToText());
    state.SetBytesProcessed(state.iterations() * length);
}

void BM_PairTextRead(benchmark::State& state, APairs (*make)()) {
    const AnsiString text = make().ToText();
    APairs pairs;
    for (auto _ : state) {
        pairs.FromText(text);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * text.Length());
}

APairs Event() {
    return MakeEvent(7);
}

BENCHMARK_CAPTURE(BM_PairTextWrite, event, Event);
BENCHMARK_CAPTURE(BM_PairTextRead, event, Event);
BENCHMARK_CAPTURE(BM_PairTextWrite, listing, MakeListing);
BENCHMARK_CAPTURE(BM_PairTextRead, listing, MakeListing);

} // namespace

int main(int argc, char** argv) {
    fmsg_init(250); // as the program starts it: the default ring
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fmsg_free();
    return 0;
}
