// Fuzz target of the shared-file index lines, both formats: any line reads into a record
// without fault; a record read from the current format writes a line that reads back to the
// same line.
#include <cstddef>
#include <cstdint>

#include "sync/xfileindexfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const AnsiString line(reinterpret_cast<const char*>(data), static_cast<int>(size));
    XFileIndex record;
    XFileIndexClear(record);
    SyncParseXFileIndex(line, record);
    const AnsiString written = SyncEncodeXFileIndex(record);
    XFileIndex back;
    XFileIndexClear(back);
    SyncParseXFileIndex(written, back);
    if (SyncEncodeXFileIndex(back) != written) __builtin_trap();
    XFileIndex old;
    XFileIndexClear(old);
    SyncParseXFileIndexOld(line, old);
    SyncEncodeXFileIndex(old);
    return 0;
}
