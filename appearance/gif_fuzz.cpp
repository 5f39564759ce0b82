// Fuzz target of the GIF reader: the input is read as GIF data; every composed frame must
// keep to the bounds and convert to a bitmap of exactly the size its header gives.
#include "appearance/gif.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 200000) return 0;
    AnsiString bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    std::vector<GifImage*> frames(GIF_MAX_FRAMES, nullptr);
    int count = gif_read_frames(bytes, frames.data(), GIF_MAX_FRAMES);
    if (count < 0 || count > GIF_MAX_FRAMES) __builtin_trap();
    long long total = 0;
    for (int i = 0; i < count; ++i) {
        GifImage* image = frames[static_cast<std::size_t>(i)];
        total += static_cast<long long>(image->width) * image->height;
        if (image->colors_total < 0 || image->colors_total > 256) __builtin_trap();
        int colour = 0xFFFFFF;
        AnsiString bmp = gif_image_to_bmp(image, i % 2 == 0, &colour);
        long long row = (image->width + 3) / 4 * 4;
        if (bmp.Length() != row * image->height + 1078) __builtin_trap();
        gif_image_destroy(image);
    }
    if (total > GIF_MAX_TOTAL_PIXELS) __builtin_trap();
    return 0;
}
