// Whole-file reads and writes over the run-time layer's streams (see filetext.h).
#include "foundation/filetext.h"

#include "runtime/trace.h"

#include "baselib/bounded.h"
#include "baselib/files.h"
#include "baselib/text.h"
#include "foundation/fileops.h"
#include "platform/rtl/rtl.h"
#include "runtime/log.h"

#include <cstdlib>
#include <cstring>

int LoadFile(AnsiString path, AnsiString& text) {
    QM_TRACE();
    long long size = file_size_zero(path.c_str());
    FILE* file = rtl_fopen(path.c_str(), "rb");
    if (!file) return 0;
    char* buffer = static_cast<char*>(std::calloc(size_t(size) + 1, 1));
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
            std::free(buffer);
            return 0;
        }
        done += (long long)got;
    }
    std::fclose(file);
    // A file that shrank after its size was taken keeps the length found first.
    text = AnsiString(buffer, int(size));
    std::free(buffer);
    return 1;
}

int SaveFile(AnsiString path, const char* data, int length) {
    QM_TRACE();
    FILE* file = rtl_fopen(path.c_str(), "wb");
    if (!file) {
        lib_mkdir(path.c_str());
        file = rtl_fopen(path.c_str(), "wb");
        if (!file) return 0;
    }
    size_t written = length > 0 ? std::fwrite(data, 1, size_t(length), file) : 0;
    bool ok = std::fclose(file) == 0 && written == size_t(length > 0 ? length : 0);
    return ok ? 1 : 0;
}

int SaveFile(AnsiString path, AnsiString text) {
    QM_TRACE();
    FILE* file = rtl_fopen(path.c_str(), "wb");
    if (!file) {
        char folders[260];
        ncpy(folders, path.c_str(), 259);
        lib_mkdir(folders);
        file = rtl_fopen(path.c_str(), "wb");
        if (!file) return 0;
    }
    dmsg("save file length=%d", text.Length());
    size_t length = size_t(text.Length());
    size_t written = length ? std::fwrite(text.c_str(), length, 1, file) : 1;
    bool closed = std::fclose(file) == 0;
    return written == 1 && closed ? 1 : 0;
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
    FILE* file = rtl_fopen(path.c_str(), "w");
    if (!file) return 0;
    std::fprintf(file, "%s\n", line.c_str());
    std::fclose(file);
    return 1;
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
