// Fuzz target of the MIME unit: the input is read as a message from memory, with a line size
// taken from its first byte, until the reader reports its end; each line is also run through
// the two line decoders, and the first bytes through the two encoders.
#include "baselib/mime.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 100000) return 0;
    int line_size = 2 + data[0] % 64 * 16;
    const char* text = reinterpret_cast<const char*>(data + 1);
    int length = static_cast<int>(size - 1);

    mime_reader* reader = nullptr;
    mime_reader_new(&reader);
    mime_reader_set_memory(reader, text, length);
    std::vector<char> line(line_size), decoded(line_size), qp(2001), base64(line_size);
    int got = 0;
    for (int guard = 0; guard <= length + 1; ++guard) {
        if (mime_read_next(reader, nullptr, line.data(), decoded.data(), &got, line_size) ==
            MIME_END)
            break;
        if (got < 0 || got > line_size - 1) __builtin_trap();
        qp_decode(line.data(), qp.data());
        base64_decode_line(line.data(), base64.data());
    }
    mime_reader_free(&reader);

    int count = length < 300 ? length : 300;
    std::vector<char> encoded(4 * (count / 3 + 1) + 1);
    base64_encode_short(data + 1, count, encoded.data());
    std::vector<char> back(encoded.size());
    if (base64_decode_line(encoded.data(), back.data()) != count && count > 0) __builtin_trap();
    if (std::memcmp(back.data(), data + 1, count) != 0) __builtin_trap();
    std::vector<char> quoted(3 * count + 11);
    int quoted_length = qp_encode(data + 1, count, quoted.data(), static_cast<int>(quoted.size()));
    if (quoted_length > static_cast<int>(quoted.size()) - 1) __builtin_trap();
    return 0;
}
