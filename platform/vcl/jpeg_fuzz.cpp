// Fuzz target of the JPEG loader: the input is read as JPEG data. A refusal (EInvalidGraphic)
// is fine; an image must keep within the picture bounds of graphics.h and have exactly the
// size it reports. The seeds (platform/fuzz/jpeg_fuzz/) include headers that claim 65500 x
// 65500 pixels, which must be refused at once.
#include "platform/vcl/classes.h"
#include "platform/vcl/jpeg.h"

#include <cstddef>
#include <cstdint>

// Where the rows read go, so that reading them is not left out.
volatile std::uint32_t read_sink = 0;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 200000) return 0;
    TMemoryStream stream;
    stream.Write(data, static_cast<int>(size));
    stream.SetPosition(0);
    TJPEGImage jpeg;
    try {
        jpeg.LoadFromStream(&stream);
    } catch (const EInvalidGraphic&) {
        if (!jpeg.Empty()) __builtin_trap();
        return 0;
    }
    if (jpeg.Empty() || !PictureSizeAllowed(jpeg.Width(), jpeg.Height())) __builtin_trap();
    // Every row is there to be read, at the size the image reports.
    TBitmap pixels;
    pixels.Assign(&jpeg);
    if (pixels.Width() != jpeg.Width() || pixels.Height() != jpeg.Height()) __builtin_trap();
    std::uint32_t sum = 0;
    for (int y = 0; y < pixels.Height(); ++y)
        sum += pixels.ScanLine(y)[pixels.Width() * 4 - 1];
    read_sink = sum;
    return 0;
}
