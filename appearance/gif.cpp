// GuiGif: the GIF reader (see gif.h). The container is read byte by byte from memory; the
// raster goes through a sub-block reader, an LZW code reader and the LZW string table.
#include "appearance/gif.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/filetext.h"

namespace {

// --- input -----------------------------------------------------------------------------------

// The data with a read position; every read reports whether the bytes were there.
struct Input {
    // The bytes are borrowed from the caller's string, which must stay unchanged and alive while
    // the reader is in use.
    const unsigned char* data;
    long long size;
    // The position stays between 0 and size: the reads check first and the skips are cut to size.
    // The subtraction in Bytes() relies on this.
    long long pos = 0;

    // At the end of the data the value is left as it was, so callers must test the result before
    // using it.
    bool Byte(int& value) {
        if (pos >= size) return false;
        value = data[pos++];
        return true;
    }
    // The read is all or nothing. When too few bytes remain, nothing is copied and the position
    // moves to the end, so that later reads fail as well instead of taking the remainder for
    // something else.
    bool Bytes(unsigned char* out, int count) {
        if (size - pos < count) {
            pos = size;
            return false;
        }
        std::memcpy(out, data + pos, static_cast<std::size_t>(count));
        pos += count;
        return true;
    }
};

// GIF stores numbers low byte first: the bytes 0x2C 0x01 give 300.
int U16(const unsigned char* p) {
    return p[0] | (p[1] << 8);
}

// Skips data sub-blocks up to and including the terminating block of length 0 (or the end).
void SkipSubBlocks(Input& in) {
    int length = 0;
    // A length that points past the data is cut to the end, where the next Byte() fails and ends
    // the loop.
    while (in.Byte(length) && length != 0)
        in.pos = std::min(in.size, in.pos + length);
}

// One colour table of count entries, as read.
struct ColorTable {
    // A count of 0 means that no table was read; ReadRaster() then makes all entries black.
    int count = 0;
    unsigned char rgb[256 * 3] = {};
};

// The count must not exceed 256, the room in rgb; the callers derive it from three bits, which
// gives 2 to 256. When a smaller table is read into the same object, old bytes stay behind the new
// ones, so users must stop at count.
bool ReadColorTable(Input& in, ColorTable& table, int count) {
    table.count = count;
    return in.Bytes(table.rgb, count * 3);
}

// The reader's state for one call: what the extensions set for the frames after them.
struct ReaderState {
    // Here -1 means that no transparent index has been named.
    int transparent = -1;
    // The frame loop copies last_gce_delay here after each extension, and a frame takes its delay
    // from here. GIF delays are in hundredths of a second.
    int pending_delay = 0;
    int last_gce_delay = 0;
    // The value counts showings, so a file without a loop extension is shown once; 0 means without
    // end.
    int loop_count = 1;
};

// --- extensions ----------------------------------------------------------------------------

void ReadExtension(Input& in, int label, ReaderState& state) {
    int length = 0;
    if (label == 0xF9) {
        if (!in.Byte(length) || length == 0) return;
        // A length is one byte, so 255 is the most a sub-block can hold.
        unsigned char block[255];
        if (!in.Bytes(block, length)) return;
        if (length >= 3) state.last_gce_delay = U16(block + 1);
        // Bit 0 of the flags tells whether the index in the fourth byte means anything; without it
        // that byte is ignored.
        if (length >= 4 && (block[0] & 1)) state.transparent = block[3];
        SkipSubBlocks(in);
        return;
    }
    if (label == 0xFF) {
        if (!in.Byte(length) || length == 0) return;
        unsigned char block[255];
        if (!in.Bytes(block, length)) return;
        if (length == 11 && std::memcmp(block, "NETSCAPE2.0", 11) == 0) {
            if (!in.Byte(length) || length == 0) return;
            if (!in.Bytes(block, length)) return;
            if (length == 3 && block[0] == 1) {
                int repetitions = U16(block + 1);
                // The file stores repetitions after the first showing, so 3 becomes 4 showings. A
                // stored 0 means endless and stays 0.
                state.loop_count = repetitions > 0 ? repetitions + 1 : 0;
            }
        }
        SkipSubBlocks(in);
        return;
    }
    SkipSubBlocks(in);
}

// --- raster --------------------------------------------------------------------------------

// The bytes of the raster's data sub-blocks, one after another; at a block of length 0 (or
// the end of the data) they end.
struct SubBlockReader {
    // This is a reference, so reading the raster moves the position that the container loop
    // continues from.
    Input& in;
    int left = 0;
    bool ended = false;

    bool Byte(int& value) {
        // A new length is read only when the current block is used up. Once the terminator has
        // been met, ended stops further calls from reading the container's next bytes as another
        // length.
        while (left == 0) {
            if (ended || !in.Byte(left) || left == 0) {
                ended = true;
                left = 0;
                return false;
            }
        }
        --left;
        if (!in.Byte(value)) {
            ended = true;
            return false;
        }
        return true;
    }
    // Reads past the rest of the raster, through its terminating block.
    void Finish() {
        if (ended) return;
        in.pos = std::min(in.size, in.pos + left);
        left = 0;
        SkipSubBlocks(in);
        ended = true;
    }
};

// Codes of code_size bits, least significant bit first.
struct CodeReader {
    SubBlockReader& blocks;
    // The lowest count bits are those not yet used. Codes have at most 12 bits, so at most 11 bits
    // are waiting when a byte is added, and 19 fit easily.
    unsigned bits = 0;
    int count = 0;

    // With 9-bit codes, the first byte gives 8 bits, which is too few. The second is placed above
    // it for 16; the low 9 become the code and 7 wait for the next call. A partial code at the end
    // of the data is dropped.
    bool Code(int code_size, int& code) {
        while (count < code_size) {
            int byte = 0;
            if (!blocks.Byte(byte)) return false;
            bits |= static_cast<unsigned>(byte) << count;
            count += 8;
        }
        code = static_cast<int>(bits & ((1u << code_size) - 1));
        bits >>= code_size;
        count -= code_size;
        return true;
    }
};

// Where the next pixel of a frame goes: left to right, rows in order or in the four passes of
// an interlaced frame.
struct PixelCursor {
    GifImage* frame;
    int x = 0;
    int y = 0;
    int pass = 0;
    bool done = false;

    static constexpr int kStart[4] = {0, 4, 2, 1};
    // Together with kStart this gives the row order. A frame 10 rows high gets rows 0, 8, then 4,
    // then 2, 6, then 1, 3, 5, 7, 9.
    static constexpr int kStep[4] = {8, 8, 4, 2};

    // A frame without pixels is done from the start, so Put() never writes into an empty buffer.
    explicit PixelCursor(GifImage* f) : frame(f) { done = f->width == 0 || f->height == 0; }

    // Callers must check done before each call and pass an index from 0 to 255.
    void Put(int index) {
        frame->pixels[static_cast<std::size_t>(y) * frame->width + x] =
            static_cast<unsigned char>(index);
        // Marking the entry as used keeps its colour: unmarked entries can be given new colours
        // later or be trimmed from the palette's end.
        frame->entry_free[index] = false;
        if (++x < frame->width) return;
        x = 0;
        if (!frame->interlaced) {
            done = ++y >= frame->height;
            return;
        }
        y += kStep[pass];
        // A low frame can pass over several passes at once. With one row, y goes to 8, then to the
        // starts 4, 2 and 1, all outside, and the fourth step ends the frame.
        while (y >= frame->height) {
            if (++pass == 4) {
                done = true;
                return;
            }
            y = kStart[pass];
        }
    }
};

// Codes grow to 12 bits at most, which gives 4096 different values.
constexpr int kMaxCodes = 4096;

// Decodes the LZW codes into the frame until its last pixel, the end code, the end of the
// data or damage; pixels not reached keep index 0.
void DecodeLzw(CodeReader& codes, int min_code_size, PixelCursor& cursor) {
    const int clear = 1 << min_code_size;
    const int end = clear + 1;
    int code_size = min_code_size + 1;
    int next = clear + 2;
    // The value -1 marks the state at the start and after a clear code, when there is no earlier
    // string to extend.
    int previous = -1;
    int first = 0;
    // The tables aren't cleared between calls. That works because only codes below next are looked
    // up, and each of those was written since the last clear code.
    static thread_local unsigned short prefix[kMaxCodes];
    static thread_local unsigned char suffix[kMaxCodes];
    // The extra place holds the literal that is pushed after the unwinding loop, which itself may
    // fill kMaxCodes places.
    static thread_local unsigned char stack[kMaxCodes + 1];

    while (!cursor.done) {
        int code = 0;
        if (!codes.Code(code_size, code)) return;
        if (code == clear) {
            code_size = min_code_size + 1;
            next = clear + 2;
            previous = -1;
            continue;
        }
        if (code == end) return;
        if (previous == -1) {
            // After a clear code only a literal index can follow.
            if (code > clear) return;
            first = code;
            previous = code;
            cursor.Put(code);
            continue;
        }
        int in = code;
        int depth = 0;
        // The encoder can use a string in the same step that defines it. If the previous string
        // was 5 7, this code means 5 7 5. The added byte goes in first because the stack is
        // emptied from the top, which puts it last.
        if (code == next) {
            // The string the table is about to learn: the previous one and its own first byte.
            stack[depth++] = static_cast<unsigned char>(first);
            in = previous;
        } else if (code > next) {
            return; // a code the table does not hold yet: damaged data
        }
        // Unwind the string; each table entry's prefix is an older entry, so this ends.
        while (in > clear) {
            if (depth >= kMaxCodes) return;
            stack[depth++] = suffix[in];
            in = prefix[in];
        }
        // The unwinding ends at the string's first byte. It must be known before the new entry is
        // stored, because that entry is the previous string plus this byte.
        first = in;
        stack[depth++] = static_cast<unsigned char>(in);
        // When the table is full, decoding goes on with the strings it has, at 12 bits, until a
        // clear code empties it.
        if (next < kMaxCodes) {
            prefix[next] = static_cast<unsigned short>(previous);
            suffix[next] = static_cast<unsigned char>(first);
            ++next;
            // The width grows as soon as the next free code no longer fits: when next reaches 512,
            // reading changes from 9 to 10 bits. A step too early or too late would misread all
            // later codes.
            if (next == (1 << code_size) && code_size < 12) ++code_size;
        }
        // The code itself is kept, not in, which the unwinding has reduced to a literal.
        previous = code;
        // Strings come off the stack in reverse, that is in reading order. The last string may be
        // longer than the space left in the frame, so done is checked for each pixel.
        while (depth > 0 && !cursor.done)
            cursor.Put(stack[--depth]);
    }
}

// Reads the frame's raster: its palette from the colour table, then the pixels.
void ReadRaster(Input& in, GifImage* frame, const ColorTable& table) {
    // The palette has 256 entries whatever the table's size, so an index beyond the table is still
    // valid and shows black. Entries start as free, and Put() claims the ones in use.
    frame->colors_total = 256;
    for (int i = 0; i < 256; ++i) {
        bool present = i < table.count;
        frame->red[i] = present ? table.rgb[i * 3] : 0;
        frame->green[i] = present ? table.rgb[i * 3 + 1] : 0;
        frame->blue[i] = present ? table.rgb[i * 3 + 2] : 0;
        frame->entry_free[i] = true;
    }
    int min_code_size = 0;
    if (!in.Byte(min_code_size)) return;
    SubBlockReader blocks{in};
    // Other sizes aren't decoded, as literals have to fit a byte. The frame then keeps index 0
    // throughout, and Finish() still steps over its data.
    if (min_code_size >= 1 && min_code_size <= 8) {
        CodeReader codes{blocks};
        PixelCursor cursor(frame);
        DecodeLzw(codes, min_code_size, cursor);
    }
    blocks.Finish();
}

// The parameters are wide so that the product can't overflow an int: 65535 by 65535 is already
// more than 4 billion.
long long Pixels(long long width, long long height) {
    return width * height;
}

} // namespace

// --- palette images --------------------------------------------------------------------------

GifImage* gif_image_create(int width, int height) {
    if (width < 0 || height < 0 || Pixels(width, height) > GIF_MAX_CANVAS_PIXELS) return nullptr;
    GifImage* image = new (std::nothrow) GifImage;
    if (!image) return nullptr;
    // The exception is turned into a null result, so that callers have one kind of failure to
    // handle.
    try {
        image->pixels.assign(static_cast<std::size_t>(width) * height, 0);
    } catch (const std::bad_alloc&) {
        delete image;
        return nullptr;
    }
    image->width = width;
    image->height = height;
    return image;
}

// Null is accepted, which the reader's clean-up relies on when no canvas exists yet.
void gif_image_destroy(GifImage* image) {
    delete image;
}

// Points outside the image are ignored. Unlike the raster reader, this doesn't mark the palette
// entry as used.
void gif_image_set_pixel(GifImage* image, int x, int y, int index) {
    if (x < 0 || y < 0 || x >= image->width || y >= image->height) return;
    image->pixels[static_cast<std::size_t>(y) * image->width + x] =
        static_cast<unsigned char>(index);
}

// A point outside gives 0, which can't be told from a real pixel with index 0.
int gif_image_get_pixel(const GifImage* image, int x, int y) {
    if (x < 0 || y < 0 || x >= image->width || y >= image->height) return 0;
    return image->pixels[static_cast<std::size_t>(y) * image->width + x];
}

// Free entries are passed over even when their colour matches, since they may be given another
// colour later.
int gif_color_exact(const GifImage* image, int r, int g, int b) {
    for (int i = 0; i < image->colors_total; ++i)
        if (!image->entry_free[i] && image->red[i] == r && image->green[i] == g &&
            image->blue[i] == b)
            return i;
    return -1;
}

// Free entries are used first, then the palette grows up to 256 entries; after that the result is
// -1. It doesn't look for an equal colour, so gif_image_copy() calls gif_color_exact() before it.
int gif_color_allocate(GifImage* image, int r, int g, int b) {
    int entry = -1;
    for (int i = 0; i < image->colors_total && entry < 0; ++i)
        if (image->entry_free[i]) entry = i;
    if (entry < 0) {
        if (image->colors_total >= 256) return -1;
        entry = image->colors_total++;
    }
    image->red[entry] = r;
    image->green[entry] = g;
    image->blue[entry] = b;
    image->entry_free[entry] = false;
    return entry;
}

// Compares squared distances, at most 3 * 255 * 255 = 195075, so no root is needed. Among equals
// the lowest index wins, and -1 means that no entry is in use.
int gif_color_closest(const GifImage* image, int r, int g, int b) {
    int best = -1;
    long best_distance = 0;
    for (int i = 0; i < image->colors_total; ++i) {
        if (image->entry_free[i]) continue;
        long dr = image->red[i] - r, dg = image->green[i] - g, db = image->blue[i] - b;
        long distance = dr * dr + dg * dg + db * db;
        if (best < 0 || distance < best_distance) {
            best = i;
            best_distance = distance;
        }
    }
    return best;
}

void gif_image_set_transparent(GifImage* image, int index) {
    image->transparent = index;
}

// The target takes over the source's whole palette and settings, so indexes carry over without
// mapping and transparent pixels are copied too. Pixels already in the target would change colour,
// which is why the reader places only into new images.
void gif_image_place(GifImage* target, const GifImage* source, int x, int y) {
    std::memcpy(target->red, source->red, sizeof target->red);
    std::memcpy(target->green, source->green, sizeof target->green);
    std::memcpy(target->blue, source->blue, sizeof target->blue);
    std::memcpy(target->entry_free, source->entry_free, sizeof target->entry_free);
    target->colors_total = source->colors_total;
    target->transparent = source->transparent;
    target->delay = source->delay;
    target->loop_count = source->loop_count;
    // The columns are clipped on both sides. With x -3, a source 10 wide and a target 5 wide,
    // columns 3 to 7 are copied to the target's columns 0 to 4.
    int x0 = std::max(0, -x), x1 = std::min(source->width, target->width - x);
    for (int row = 0; row < source->height; ++row) {
        int ty = y + row;
        if (ty < 0 || ty >= target->height || x0 >= x1) continue;
        std::memcpy(&target->pixels[static_cast<std::size_t>(ty) * target->width + x + x0],
                    &source->pixels[static_cast<std::size_t>(row) * source->width + x0],
                    static_cast<std::size_t>(x1 - x0));
    }
}

// This takes over the image: the old one is destroyed even when the larger one can't be made and
// null is returned. Callers must replace their pointer with the result. If either new dimension is
// smaller, the same image comes back unchanged.
GifImage* gif_image_grow(GifImage* image, int width, int height) {
    if (width < image->width || height < image->height) return image;
    GifImage* grown = gif_image_create(width, height);
    if (grown) gif_image_place(grown, image, 0, 0);
    gif_image_destroy(image);
    return grown;
}

void gif_image_copy(GifImage* target, const GifImage* source, int x, int y, int sx, int sy, int w,
                    int h) {
    // Clip the rectangle to both images once, so that the loop below only copies.
    int c0 = std::max({0, -x, -sx}), r0 = std::max({0, -y, -sy});
    int c1 = std::min({w, target->width - x, source->width - sx});
    int r1 = std::min({h, target->height - y, source->height - sy});
    // The map remembers the target entry found for each source index, so the palette is searched
    // once per colour and not once per pixel. The value -2 means not looked up yet.
    int map[256];
    std::fill(std::begin(map), std::end(map), -2);
    for (int row = r0; row < r1; ++row) {
        const unsigned char* from =
            &source->pixels[static_cast<std::size_t>(sy + row) * source->width + sx];
        unsigned char* to = &target->pixels[static_cast<std::size_t>(y + row) * target->width + x];
        for (int column = c0; column < c1; ++column) {
            int index = from[column];
            // Skipped pixels let the earlier frames show through. A transparent index of -1
            // matches no pixel.
            if (index == source->transparent) continue;
            if (map[index] == -2) {
                int r = source->red[index], g = source->green[index], b = source->blue[index];
                // An equal colour is reused first, then an entry is claimed, and the nearest
                // colour is taken only when the palette is full. This order saves entries for the
                // frames to come.
                int mapped = gif_color_exact(target, r, g, b);
                if (mapped < 0) mapped = gif_color_allocate(target, r, g, b);
                if (mapped < 0) mapped = gif_color_closest(target, r, g, b);
                map[index] = mapped < 0 ? 0 : mapped;
            }
            to[column] = static_cast<unsigned char>(map[index]);
        }
    }
}

// --- the container ---------------------------------------------------------------------------

int gif_read_frames(const AnsiString& data, GifImage** frames, int max) {
    max = std::min(max, GIF_MAX_FRAMES);
    if (max <= 0) return 0;
    Input in{reinterpret_cast<const unsigned char*>(data.data()), data.Length()};
    ReaderState state;

    unsigned char header[6];
    if (!in.Bytes(header, 6) || std::memcmp(header, "GIF", 3) != 0 ||
        (std::memcmp(header + 3, "87a", 3) != 0 && std::memcmp(header + 3, "89a", 3) != 0))
        return 0;
    unsigned char screen[7];
    if (!in.Bytes(screen, 7)) return 0;
    ColorTable global;
    // The low three bits give the table size as a power of two: 0 means 2 entries and 7 means 256.
    // The screen size in the same block isn't used, as the canvas takes its size from the frames.
    if ((screen[4] & 0x80) && !ReadColorTable(in, global, 2 << (screen[4] & 7))) return 0;

    GifImage* canvas = nullptr;
    int stored = 0;
    // Releases the canvas and the frames from count on, so finish(0) drops everything and
    // finish(stored) keeps all frames.
    auto finish = [&](int count) {
        gif_image_destroy(canvas);
        for (int i = count; i < stored; ++i)
            gif_image_destroy(frames[i]);
        return count;
    };
    // Frames are stored at the canvas size of their time and grown once, at the end, to the
    // size of the last one (the largest: the canvas only grows). Growing them at every wider
    // frame would copy every stored frame again each time, quadratic in the frames. The bounds
    // below count every frame at the final size.
    auto grow_stored = [&]() {
        const int width = stored > 0 ? frames[stored - 1]->width : 0;
        const int height = stored > 0 ? frames[stored - 1]->height : 0;
        for (int i = 0; i < stored; ++i) {
            if (frames[i]->width == width && frames[i]->height == height) continue;
            // On failure the old frame is already gone. The frames after it are destroyed here and
            // stored is cut to i, which also ends the loop, so that the caller gets an unbroken
            // run of valid frames.
            frames[i] = gif_image_grow(frames[i], width, height);
            if (!frames[i]) {
                for (int j = i + 1; j < stored; ++j)
                    gif_image_destroy(frames[j]);
                stored = i;
            }
        }
        return stored;
    };
    ColorTable local;
    for (;;) {
        int byte = 0;
        if (!in.Byte(byte)) break;
        if (byte == ';') {
            if (stored > 0) {
                GifImage* last = frames[stored - 1];
                // Unused entries at the end of the palette are dropped from the last frame only.
                // gif_image_to_bmp() writes black for entries beyond colors_total.
                while (last->colors_total > 0 && last->entry_free[last->colors_total - 1])
                    --last->colors_total;
            }
            break;
        }
        if (byte == '!') {
            int label = 0;
            if (!in.Byte(label)) return finish(0);
            ReadExtension(in, label, state);
            state.pending_delay = state.last_gce_delay;
            continue;
        }
        // An unknown byte between blocks is skipped, and the search goes on for the next known
        // marker.
        if (byte != ',') continue;

        unsigned char descriptor[9];
        if (!in.Bytes(descriptor, 9)) break;
        int left = U16(descriptor), top = U16(descriptor + 2);
        int width = U16(descriptor + 4), height = U16(descriptor + 6);
        int flags = descriptor[8];
        GifImage* frame = gif_image_create(width, height);
        if (!frame) break;
        frame->delay = state.pending_delay;
        frame->interlaced = (flags & 0x40) != 0;
        const ColorTable* table = &global;
        if (flags & 0x80) {
            if (!ReadColorTable(in, local, 1 << ((flags & 7) + 1))) {
                gif_image_destroy(frame);
                break;
            }
            table = &local;
        }
        ReadRaster(in, frame, *table);
        if (state.transparent != -1) gif_image_set_transparent(frame, state.transparent);

        bool fits = true;
        if (!canvas) {
            // The first frame sets the canvas size, its offset included: a frame 20 wide at left 5
            // gives a canvas 25 wide.
            canvas = gif_image_create(left + width, top + height);
            if (!canvas) {
                gif_image_destroy(frame);
                return finish(0);
            }
            gif_image_place(canvas, frame, left, top);
        } else {
            int need_width = std::max(canvas->width, left + width);
            int need_height = std::max(canvas->height, top + height);
            if (need_width > canvas->width || need_height > canvas->height) {
                // Every stored frame ends at the grown size: the whole set must stay in bounds.
                fits = Pixels(need_width, need_height) <= GIF_MAX_CANVAS_PIXELS &&
                       Pixels(need_width, need_height) * (stored + 2) <= GIF_MAX_TOTAL_PIXELS;
                // The new size must pass both limits before anything is allocated. Growing
                // replaces the canvas and may leave it null, which the next line turns into a
                // stop.
                if (fits) canvas = gif_image_grow(canvas, need_width, need_height);
                fits = fits && canvas;
            }
            // The frame is copied at its own size: the canvas outside it keeps what it shows.
            if (fits) gif_image_copy(canvas, frame, left, top, 0, 0, width, height);
        }
        // The frame is released before the test below, so that both ways out have freed it.
        gif_image_destroy(frame);
        if (!fits) break;

        if (Pixels(canvas->width, canvas->height) * (stored + 1) > GIF_MAX_TOTAL_PIXELS) break;
        // Each stored frame is a copy of its own, because the canvas goes on changing with the
        // frames after it.
        GifImage* composed = gif_image_create(canvas->width, canvas->height);
        if (!composed) break;
        gif_image_place(composed, canvas, 0, 0);
        composed->delay = state.pending_delay;
        composed->loop_count = state.loop_count;
        frames[stored++] = composed;
        // Stops before another frame could be written past the end of the caller's array.
        if (stored == max) break;
    }
    return finish(grow_stored());
}

// --- bitmaps ---------------------------------------------------------------------------------

namespace {

// Bitmap files store numbers low byte first, whatever the order of the machine.
void Put16(std::string& out, unsigned value) {
    out.push_back(static_cast<char>(value & 255));
    out.push_back(static_cast<char>((value >> 8) & 255));
}

void Put32(std::string& out, unsigned value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

} // namespace

// Builds an uncompressed bitmap file with 8 bits a pixel. With fetch_transparent the transparent
// entry's colour is reported, red in the lowest byte: 255, 128, 0 gives 33023. Otherwise the given
// colour is written into that entry, which changes the image itself.
AnsiString gif_image_to_bmp(GifImage* image, bool fetch_transparent, int* transparent_color) {
    int t = image->transparent;
    if (t >= 0 && t < 256 && transparent_color) {
        if (fetch_transparent) {
            *transparent_color = image->red[t] + image->green[t] * 256 + image->blue[t] * 65536;
        } else {
            image->red[t] = *transparent_color & 255;
            image->green[t] = (*transparent_color >> 8) & 255;
            image->blue[t] = (*transparent_color >> 16) & 255;
            image->entry_free[t] = false;
            // The palette loop writes black beyond colors_total, so the count is raised to include
            // the entry just set.
            if (image->colors_total <= t) image->colors_total = t + 1;
        }
    }
    // Bitmap rows fill whole groups of four bytes: a width of 5 takes 8.
    const unsigned row_size = (static_cast<unsigned>(image->width) + 3) & ~3u;
    const unsigned pixel_bytes = row_size * static_cast<unsigned>(image->height);
    std::string out;
    // The pixels start at 1078: 14 bytes of file header, 40 of info header and 256 palette entries
    // of 4 bytes.
    out.reserve(1078 + pixel_bytes);
    out += "BM";
    Put32(out, pixel_bytes + 1078);
    Put32(out, 0);
    Put32(out, 1078);
    Put32(out, 40);
    Put32(out, static_cast<unsigned>(image->width));
    Put32(out, static_cast<unsigned>(image->height));
    Put16(out, 1);
    Put16(out, 8);
    for (int i = 0; i < 4; ++i)
        Put32(out, 0); // compression, image size, resolutions
    Put32(out, 256);
    Put32(out, 0);
    for (int i = 0; i < 256; ++i) {
        bool present = i < image->colors_total;
        // Bitmap palettes hold blue, green, red and a zero byte, the reverse of the GIF order.
        out.push_back(static_cast<char>(present ? image->blue[i] : 0));
        out.push_back(static_cast<char>(present ? image->green[i] : 0));
        out.push_back(static_cast<char>(present ? image->red[i] : 0));
        out.push_back(0);
    }
    // A positive height in the header means that the bottom row comes first.
    for (int y = image->height - 1; y >= 0; --y) {
        out.append(reinterpret_cast<const char*>(
                       &image->pixels[static_cast<std::size_t>(y) * image->width]),
                   static_cast<std::size_t>(image->width));
        out.append(row_size - static_cast<unsigned>(image->width), '\0');
    }
    return AnsiString(out.data(), static_cast<int>(out.size()));
}

// The delays array needs room for as many frames as can be returned, and loop_count must not be
// null, while transparent_color may be. When fetching, each frame with a transparent index
// overwrites the colour, so the last one stands.
AList<AnsiString> gif_data_frames_to_bmp_data(const AnsiString& data, bool fetch_transparent,
                                              int* transparent_color, int* delays, int max,
                                              int* loop_count) {
    AList<AnsiString> list;
    max = std::min(max, GIF_MAX_FRAMES);
    // At least one element is kept, so the array is never empty even when max is 0 or negative.
    std::vector<GifImage*> images(static_cast<std::size_t>(std::max(max, 1)), nullptr);
    int count = gif_read_frames(data, images.data(), max);
    *loop_count = 1;
    for (int i = 0; i < count; ++i) {
        if (i == 0) *loop_count = images[i]->loop_count;
        delays[i] = images[i]->delay;
        list.Add(gif_image_to_bmp(images[i], fetch_transparent, transparent_color));
        // Each image is released as soon as its bitmap exists, so the full set isn't held in both
        // forms until the end.
        gif_image_destroy(images[i]);
    }
    return list;
}

AList<AnsiString> gif_frames_to_bmp_data(AnsiString file, bool fetch_transparent,
                                         int* transparent_color, int* delays, int max,
                                         int* loop_count) {
    AnsiString data;
    // If the file can't be loaded the list is empty, and delays and loop_count keep the caller's
    // values.
    if (!LoadFile(file, data)) return AList<AnsiString>();
    return gif_data_frames_to_bmp_data(data, fetch_transparent, transparent_color, delays, max,
                                       loop_count);
}

AnsiString gif_first_frame_bmp_data(AnsiString file, bool fetch_transparent,
                                    int* transparent_color) {
    // One delay is enough, because the limit of 1 passed below also makes the reader stop after
    // the first frame. If no frame can be read, the result is an empty string.
    int delay = 0, loops = 1;
    AList<AnsiString> frames =
        gif_frames_to_bmp_data(file, fetch_transparent, transparent_color, &delay, 1, &loops);
    return frames.Count() > 0 ? frames.Get(0) : AnsiString();
}
