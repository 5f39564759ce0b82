// The whole-line reader over the run-time layer's binary streams (see linereader.h).
#include "baselib/linereader.h"

#include "platform/rtl/files.h"

#include <cerrno>
#include <cstring>

namespace {
constexpr size_t kPiece = 64 * 1024;
} // namespace

LineReader::LineReader(const char* path, bool own_file) {
    // Binary mode: the reader itself takes CR LF apart, so a lone CR stays in its line.
    file_ = !path ? nullptr : own_file ? rtl_fopen_own(path, "rb") : rtl_fopen(path, "rb");
    if (!file_) error_ = path && errno ? errno : ENOENT;
}

LineReader::~LineReader() {
    if (file_) std::fclose(file_);
}

bool LineReader::Fill() {
    if (at_end_ || !file_) return false;
    buffer_.resize(kPiece);
    errno = 0;
    const size_t got = std::fread(buffer_.data(), 1, kPiece, file_);
    start_ = 0;
    filled_ = got;
    if (got > 0) return true;
    at_end_ = true;
    if (std::ferror(file_)) error_ = errno ? errno : EIO;
    return false;
}

bool LineReader::Next(std::string& line) {
    line.clear();
    if (error_) return false;
    bool any = false;
    for (;;) {
        if (start_ == filled_ && !Fill()) {
            // The end: a last line without a line end is a line; a failed read is no line.
            return any && !error_;
        }
        any = true;
        const char* from = buffer_.data() + start_;
        const size_t left = filled_ - start_;
        const void* lf = std::memchr(from, '\n', left);
        if (!lf) {
            line.append(from, left);
            start_ = filled_;
            continue;
        }
        const size_t length = static_cast<const char*>(lf) - from;
        line.append(from, length);
        start_ += length + 1;
        // The CR of a CR LF may have come in the piece before the LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
    }
}

int file_read_lines(const char* path, std::vector<std::string>* lines) {
    lines->clear();
    LineReader reader(path);
    std::string line;
    while (reader.Next(line))
        lines->push_back(line);
    if (reader.error()) lines->clear();
    return reader.error();
}
