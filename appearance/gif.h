// GuiGif: the program's own GIF reader. It decodes GIF87a and GIF89a data (the container,
// its extensions and the variable-length LZW raster), composes the frames on one canvas and
// hands each composed frame back as the bytes of an 8-bit Windows bitmap file, which the
// class library's bitmap reader turns into a picture (appearance/pictures.h).
//
// Where the reader departs from GIF89a, on purpose:
//   - The canvas grows from the frames' own positions and sizes; the logical screen's size,
//     background colour and aspect ratio are not used.
//   - Disposal methods are ignored: every frame is drawn over everything drawn before it.
//   - The transparent index, once a graphic control extension sets it, holds for the rest of
//     the data; the composed frames carry the first frame's transparent entry.
//   - An extension label cut off by the end of the data gives no frames at all.
//
// Bounds, so that hostile data cannot make the reader run long or ask for gigabytes:
//   - At most GIF_MAX_FRAMES composed frames are read.
//   - A canvas (or frame) larger than GIF_MAX_CANVAS_PIXELS is refused: a first frame that
//     needs one gives no frames, a later one ends the reading with the frames so far.
//   - The stored frames together hold at most GIF_MAX_TOTAL_PIXELS; the frame that would
//     pass it ends the reading.
//   - An LZW minimum code size outside 1..8 is damage, and so is a code that the table does
//     not yet hold: the frame keeps what was decoded (the rest index 0) and reading goes on.
//
// The reader keeps its state per call: it is re-entrant and may run on any thread (it
// touches no picture objects). It decodes from memory; nothing is written to disk.
#pragma once

#include <vector>

#include "platform/vcl/ansistring.h"
#include "runtime/alist.h"

constexpr int GIF_MAX_FRAMES = 100;
constexpr long long GIF_MAX_CANVAS_PIXELS = 16LL * 1024 * 1024;
constexpr long long GIF_MAX_TOTAL_PIXELS = 32LL * 1024 * 1024;

// One palette image: a decoded frame or a composed canvas.
struct GifImage {
    // The palette index of each pixel, row after row (pixels[y * width + x]).
    std::vector<unsigned char> pixels;
    int width = 0;
    int height = 0;
    // Palette entries counted as present (0..256).
    int colors_total = 0;
    int red[256] = {};
    int green[256] = {};
    int blue[256] = {};
    // True while the entry is free for allocation.
    bool entry_free[256] = {};
    // The transparent palette index, -1 for none.
    int transparent = -1;
    bool interlaced = false;
    // Hundredths of a second, as the data gives it.
    int delay = 0;
    // How often the animation plays: 1 when the data does not say, 0 for ever, n + 1 for n
    // repetitions.
    int loop_count = 1;
};

// A new image of the size, every pixel 0, no colours, no transparent index; null for a
// negative size or one above GIF_MAX_CANVAS_PIXELS, or when memory cannot be had.
GifImage* gif_image_create(int width, int height);
// Frees the image (null is ignored).
void gif_image_destroy(GifImage* image);
// Stores the index; positions outside the image are ignored.
void gif_image_set_pixel(GifImage* image, int x, int y, int index);
// The index at the position; 0 outside the image.
int gif_image_get_pixel(const GifImage* image, int x, int y);
// The first entry below colors_total that is in use and has exactly this colour; -1 when none.
int gif_color_exact(const GifImage* image, int r, int g, int b);
// The first free entry below colors_total, else entry colors_total while that is below 256
// (then counted); the entry takes the colour and is in use. -1 when the palette is full.
int gif_color_allocate(GifImage* image, int r, int g, int b);
// The entry in use nearest to the colour by squared distance among the first colors_total,
// the lowest index winning ties; -1 when no entry is in use.
int gif_color_closest(const GifImage* image, int r, int g, int b);
void gif_image_set_transparent(GifImage* image, int index);
// Copies source's palette (all 256 entries with their free flags, colors_total),
// transparent, delay and loop_count to target, and every source pixel to (x + column,
// y + row) where that lies inside target.
void gif_image_place(GifImage* target, const GifImage* source, int x, int y);
// The image at the new size with the old one placed at (0, 0), the old image freed; the image
// itself when the new size is smaller in either direction. Null (the old image freed too)
// when the new image cannot be made.
GifImage* gif_image_grow(GifImage* image, int width, int height);
// Copies the source rectangle (sx, sy, w, h) to (x, y) of target, leaving out source pixels
// that are source's transparent index. Each source index is mapped once per call to a target
// entry: the exact colour, else a newly allocated one, else the nearest one.
void gif_image_copy(GifImage* target, const GifImage* source, int x, int y, int sx, int sy, int w,
                    int h);

// Reads the GIF data and stores up to max composed frames (capped at GIF_MAX_FRAMES) in
// frames, which must hold max entries; gives how many it stored. The caller destroys them.
// Data that is no GIF (signature, version, short screen descriptor or global colour table)
// gives 0; data that ends or breaks elsewhere gives the frames completed so far.
int gif_read_frames(const AnsiString& data, GifImage** frames, int max);

// The image as the bytes of an 8-bit Windows bitmap file: 14-byte file header, 40-byte info
// header, 256 palette entries, rows bottom-up padded to a multiple of 4 bytes. When the image
// has a transparent index: with fetch_transparent, *transparent_color is set to that entry's
// colour (0x00BBGGRR); without, the entry takes the colour *transparent_color and is in use.
AnsiString gif_image_to_bmp(GifImage* image, bool fetch_transparent, int* transparent_color);

// Every composed frame of the GIF data as Windows bitmap bytes, in order, at most max
// (capped at GIF_MAX_FRAMES). delays (max entries) receives each frame's delay in hundredths
// of a second; *loop_count is set to the first frame's loop count (1 when there is none);
// *transparent_color as gif_image_to_bmp says, from the first frame that has one.
AList<AnsiString> gif_data_frames_to_bmp_data(const AnsiString& data, bool fetch_transparent,
                                              int* transparent_color, int* delays, int max,
                                              int* loop_count);
// The same for a file; a file that cannot be read gives an empty list and leaves the outputs
// alone.
AList<AnsiString> gif_frames_to_bmp_data(AnsiString file, bool fetch_transparent,
                                         int* transparent_color, int* delays, int max,
                                         int* loop_count);
// The first frame of the file as Windows bitmap bytes, or an empty text when there is none.
AnsiString gif_first_frame_bmp_data(AnsiString file, bool fetch_transparent,
                                    int* transparent_color);
