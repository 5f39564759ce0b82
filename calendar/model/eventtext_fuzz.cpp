// Fuzz target of the event text form and its repeat rules: any text reads without fault, its
// wholeness is told consistently, and the event read writes out (file form) as a text that is
// whole and reads back to the same text; the repeat rules then find occurrences around the
// event's start without fault, going forward and backward.
#include <cstddef>
#include <cstdint>

#include "calendar/model/eventtext.h"
#include "calendar/model/repeats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const AnsiString text(reinterpret_cast<const char*>(data), static_cast<int>(size));
    CalendarEvent event;
    CalendarEventParse(text, event);
    CalendarEventTextIsWhole(text);
    CalendarEventCalculate(event);
    const AnsiString written = CalendarEventToText(event, true);
    if (!CalendarEventTextIsWhole(written)) __builtin_trap();
    CalendarEvent back;
    CalendarEventParse(written, back);
    if (CalendarEventToText(back, true) != written) __builtin_trap();
    CalendarEventToText(event, false);
    // The repeat rules: a few steps each way from the start, bounded so that a rule with no
    // further occurrence ends the walk.
    int32_t t = event.x_event_start;
    for (int i = 0; i < 4; ++i) {
        const int32_t next = date_occurrence_step(event, t, false, false);
        if (next == t || next <= 0) break;
        t = next;
    }
    date_occurrence_find(event, event.x_event_start, true);
    return 0;
}
