// Whole-file reads and writes over the run-time layer's streams (see filetext.h).
#include "foundation/filetext.h"

#include "baselib/alloc.h"
#include "runtime/trace.h"

#include "baselib/bounded.h"
#include "baselib/files.h"
#include "baselib/text.h"
#include "foundation/fileops.h"
#include "platform/rtl/atomicfile.h"
#include "platform/rtl/rtl.h"
#include "runtime/log.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

int LoadFile(AnsiString path, AnsiString& text) {
    QM_TRACE();
    long long size = file_size_zero(path.c_str());
    FILE* file = rtl_fopen(path.c_str(), "rb");
    if (!file) return 0;
    char* buffer = static_cast<char*>(lib_calloc(size_t(size) + 1, 1));
    if (!buffer) {
        std::fclose(file);
        return 0;
    }
    long long done = 0;
    while (done < size && !std::feof(file)) {
        long long piece = size - done < 100000 ? size - done : 100000;
        size_t got = std::fread(buffer + done, 1, size_t(piece), file);
        if (got == 0 && !std::feof(file)) {
            std::fclose(file);
            lib_free(buffer);
            return 0;
        }
        done += (long long)got;
    }
    std::fclose(file);
    // A file that shrank after its size was taken keeps the length found first.
    text = AnsiString(buffer, int(size));
    lib_free(buffer);
    return 1;
}

namespace {

// Replaces the file by the bytes through the run-time layer's atomic save; when the folder is
// missing, creates the folders of the path and tries once more. 1, or 0.
int SaveWhole(const AnsiString& path, const char* mode, const char* data, size_t size,
              bool make_folders) {
    int err = rtl_save_bytes(path.c_str(), mode, data, size);
    if (err == ENOENT && make_folders) {
        lib_mkdir(path.c_str());
        err = rtl_save_bytes(path.c_str(), mode, data, size);
    }
    if (err == 0) return 1;
    errno = err;
    return 0;
}

} // namespace

int SaveFile(AnsiString path, const char* data, int length) {
    QM_TRACE();
    return SaveWhole(path, "wb", data, length > 0 ? size_t(length) : 0, true);
}

int SaveFile(AnsiString path, AnsiString text) {
    QM_TRACE();
    dmsg("save file length=%d", text.Length());
    return SaveWhole(path, "wb", text.c_str(), size_t(text.Length()), true);
}

bool NextLineFromFile(FILE* file, char* buffer, int size) {
    QM_TRACE();
    if (!file || std::feof(file) || size < 3) return false;
    if (!std::fgets(buffer, size - 1, file)) return false;
    chop_line(buffer);
    return true;
}

AnsiString FirstLineFromFile(AnsiString path) {
    QM_TRACE();
    FILE* file = rtl_fopen(path.c_str(), "r");
    if (!file) return AnsiString();
    char line[1000];
    const char* got = std::fgets(line, 999, file);
    std::fclose(file);
    if (!got) return AnsiString();
    chop_line(line);
    return AnsiString(line);
}

int FirstLineFromFileWrite(AnsiString path, AnsiString line) {
    QM_TRACE();
    // The line ends where a zero byte would have ended the formatted text.
    AnsiString text = AnsiString(line.c_str()) + "\n";
    return SaveWhole(path, "w", text.c_str(), size_t(text.Length()), false);
}

FILE* fopen_mkdir_dir(const char* path, const char* mode) {
    QM_TRACE();
    FILE* file = rtl_fopen(path, mode);
    if (file) return file;
    lib_mkdir(path);
    return rtl_fopen(path, mode);
}

int file_create(const char* path) {
    QM_TRACE();
    FILE* file = rtl_fopen(path, "w");
    if (!file) return 0;
    std::fputs("x", file);
    std::fclose(file);
    return 1;
}
