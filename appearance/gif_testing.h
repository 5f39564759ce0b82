// For tests of the GIF reader: a small GIF writer that lays out exactly the file a test
// describes (frames, positions, interlacing, colour tables, graphic control and NETSCAPE2.0
// extensions, damaged code sizes, cut-off data), with a real LZW compressor.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace giftest {

// A colour as 0xRRGGBB.
using Rgb = std::uint32_t;

struct Frame {
    int left = 0, top = 0, width = 0, height = 0;
    // Palette indexes, row after row, in picture order (the writer interlaces them).
    std::vector<std::uint8_t> pixels;
    // A local colour table (its size is rounded up to a power of two); empty: none.
    std::vector<Rgb> palette;
    bool interlaced = false;
    // A graphic control extension before the frame when delay >= 0.
    int delay = -1;
    int transparent = -1;
    int disposal = 0;
    // The LZW minimum code size written (the encoder uses the real one when this is -1).
    int code_size = -1;
};

struct Gif {
    std::vector<Rgb> global;
    // A NETSCAPE2.0 extension with this repetition count when >= 0.
    int repetitions = -1;
    std::vector<Frame> frames;
    bool trailer = true;
};

// A frame of one index everywhere.
inline Frame Solid(int left, int top, int width, int height, int index) {
    Frame f;
    f.left = left, f.top = top, f.width = width, f.height = height;
    f.pixels.assign(static_cast<std::size_t>(width) * height, static_cast<std::uint8_t>(index));
    return f;
}

// The LZW code stream (before sub-blocking) of the indexes.
inline std::string Lzw(const std::vector<std::uint8_t>& indexes, int min_code_size) {
    const int clear = 1 << min_code_size, end = clear + 1;
    int width = min_code_size + 1, next = clear + 2;
    std::map<std::pair<int, int>, int> table;
    std::string out;
    unsigned bits = 0;
    int count = 0;
    auto put = [&](int code) {
        bits |= static_cast<unsigned>(code) << count;
        count += width;
        while (count >= 8) {
            out.push_back(static_cast<char>(bits & 255));
            bits >>= 8;
            count -= 8;
        }
    };
    put(clear);
    int current = -1;
    for (std::uint8_t k : indexes) {
        if (current < 0) {
            current = k;
            continue;
        }
        auto found = table.find({current, k});
        if (found != table.end()) {
            current = found->second;
            continue;
        }
        put(current);
        if (next < 4096) {
            table[{current, k}] = next++;
            if (next > (1 << width) && width < 12) ++width;
        } else {
            put(clear);
            table.clear();
            next = clear + 2;
            width = min_code_size + 1;
        }
        current = k;
    }
    if (current >= 0) put(current);
    put(end);
    if (count > 0) out.push_back(static_cast<char>(bits & 255));
    return out;
}

inline void Put16(std::string& out, int v) {
    out.push_back(static_cast<char>(v & 255));
    out.push_back(static_cast<char>((v >> 8) & 255));
}

// Table size bits: the n for 2 << n entries that hold count colours.
inline int TableBits(std::size_t count) {
    int n = 0;
    while ((2u << n) < count)
        ++n;
    return n;
}

inline void PutTable(std::string& out, const std::vector<Rgb>& colours) {
    std::size_t size = 2u << TableBits(colours.size());
    for (std::size_t i = 0; i < size; ++i) {
        Rgb c = i < colours.size() ? colours[i] : 0;
        out.push_back(static_cast<char>(c >> 16));
        out.push_back(static_cast<char>((c >> 8) & 255));
        out.push_back(static_cast<char>(c & 255));
    }
}

// The rows of a frame in the order the file stores them.
inline std::vector<std::uint8_t> StoredOrder(const Frame& f) {
    if (!f.interlaced) return f.pixels;
    std::vector<std::uint8_t> out;
    const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = start[pass]; y < f.height; y += step[pass])
            out.insert(out.end(), f.pixels.begin() + static_cast<long>(y) * f.width,
                       f.pixels.begin() + static_cast<long>(y + 1) * f.width);
    return out;
}

inline std::string Encode(const Gif& gif) {
    std::string out = "GIF89a";
    Put16(out, 1), Put16(out, 1); // the logical screen's size, which readers may ignore
    out.push_back(static_cast<char>(gif.global.empty() ? 0 : 0x80 | TableBits(gif.global.size())));
    out.push_back(0), out.push_back(0);
    if (!gif.global.empty()) PutTable(out, gif.global);
    if (gif.repetitions >= 0) {
        out += "!\xFF\x0BNETSCAPE2.0\x03\x01";
        Put16(out, gif.repetitions);
        out.push_back(0);
    }
    for (const Frame& f : gif.frames) {
        if (f.delay >= 0) {
            out += "!\xF9\x04";
            out.push_back(static_cast<char>((f.disposal << 2) | (f.transparent >= 0 ? 1 : 0)));
            Put16(out, f.delay);
            out.push_back(static_cast<char>(f.transparent >= 0 ? f.transparent : 0));
            out.push_back(0);
        }
        out.push_back(',');
        Put16(out, f.left), Put16(out, f.top), Put16(out, f.width), Put16(out, f.height);
        int flags = f.interlaced ? 0x40 : 0;
        if (!f.palette.empty()) flags |= 0x80 | TableBits(f.palette.size());
        out.push_back(static_cast<char>(flags));
        if (!f.palette.empty()) PutTable(out, f.palette);
        std::size_t colours = f.palette.empty() ? gif.global.size() : f.palette.size();
        int real_size = std::max(2, TableBits(colours) + 1);
        out.push_back(static_cast<char>(f.code_size >= 0 ? f.code_size : real_size));
        std::string codes = Lzw(StoredOrder(f), real_size);
        for (std::size_t at = 0; at < codes.size(); at += 255) {
            std::size_t n = std::min<std::size_t>(255, codes.size() - at);
            out.push_back(static_cast<char>(n));
            out.append(codes, at, n);
        }
        out.push_back(0);
    }
    if (gif.trailer) out.push_back(';');
    return out;
}

} // namespace giftest
