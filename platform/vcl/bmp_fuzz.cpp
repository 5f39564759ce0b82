// Fuzz target of the bitmap loader: the input is read as Windows bitmap data (the toolkit's
// reader behind the picture bounds of graphics.h). A refusal (EInvalidGraphic) must leave the
// bitmap empty; a bitmap must keep within the bounds. The seeds are in platform/fuzz/bmp_fuzz/.
#include "platform/vcl/classes.h"
#include "platform/vcl/graphics.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The reader needs the toolkit's application object; no display is used.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return 0;
}

// Where the rows read go, so that reading them is not left out.
volatile std::uint32_t read_sink = 0;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 200000) return 0;
    TMemoryStream stream;
    stream.Write(data, static_cast<int>(size));
    stream.SetPosition(0);
    TBitmap bitmap;
    try {
        bitmap.LoadFromStream(&stream);
    } catch (const EInvalidGraphic&) {
        if (!bitmap.Empty()) __builtin_trap();
        return 0;
    }
    if (bitmap.Empty() || !PictureSizeAllowed(bitmap.Width(), bitmap.Height())) __builtin_trap();
    std::uint32_t sum = 0;
    for (int y = 0; y < bitmap.Height(); ++y)
        sum += bitmap.ScanLine(y)[bitmap.Width() * 4 - 1];
    read_sink = sum;
    return 0;
}
