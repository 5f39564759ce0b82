// Fuzz target of the pair-text reader: any input reads without fault, and the pairs read
// write out as a pair text that reads back as an equal list (with the flag on as well, for
// the pairs it keeps).
#include <cstddef>
#include <cstdint>

#include "foundation/pairs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const AnsiString text(reinterpret_cast<const char*>(data), static_cast<int>(size));
    APairs pairs;
    pairs.FromText(text);
    APairs back;
    back.FromText(pairs.ToText());
    if (back != pairs) __builtin_trap();
    APairs kept;
    kept.FromText(pairs.ToText(true));
    APair pair;
    for (bool more = kept.PairStart(pair); more; more = kept.PairNext(pair)) {
        if (pairs.Get(pair.name) != pair.value) __builtin_trap();
    }
    APairs copy(pairs);
    copy.SetPairs(back);
    if (copy != pairs) __builtin_trap();
    return 0;
}
