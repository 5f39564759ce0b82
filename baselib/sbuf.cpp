// Growable terminated texts and heap texts.
#include "baselib/sbuf.h"

#include "baselib/alloc.h"
#include "baselib/bounded.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Builds terminated texts on the heap in two forms: a growing buffer and plain char* slots that
// are replaced or extended. Text, single characters and formatted output reach the buffer through
// sbuf_add_bytes, which alone enlarges it and restores the terminator. Allocations pass through
// must_allocate, which calls lib_abort on null, so the code after them does not test for failure.
void* must_allocate(void* block) {
    if (!block) lib_abort(__FILE__, __LINE__);
    return block;
}

char* heap_copy(const char* text) {
    if (!text) return nullptr;
    size_t size = strlen(text) + 1;
    auto* copy = static_cast<char*>(must_allocate(lib_malloc(size)));
    memcpy(copy, text, size);
    return copy;
}

} // namespace

sbuf* sbuf_new_step(int step) {
    if (step < 1) step = 1;
    auto* buffer = static_cast<sbuf*>(must_allocate(lib_malloc(sizeof(sbuf))));
    // The terminator's byte comes on top of step, and the zeroed block makes the new buffer a
    // valid empty text.
    buffer->text = static_cast<char*>(must_allocate(lib_calloc(1, static_cast<size_t>(step) + 1)));
    buffer->capacity = step;
    buffer->length = 0;
    buffer->step = step;
    return buffer;
}

sbuf* sbuf_new() {
    return sbuf_new_step(1000);
}

void sbuf_add_bytes(sbuf* buffer, const char* bytes, int n) {
    if (n <= 0) return;
    if (buffer->capacity < buffer->length + n) {
        int growth = buffer->length + n - buffer->capacity;
        if (growth < buffer->step) growth = buffer->step;
        // The largest of shortfall, step and four times the capacity wins: a full buffer of 1000
        // taking one more byte grows by 4000, to 5000.
        if (growth < 4 * buffer->capacity) growth = 4 * buffer->capacity;
        buffer->capacity += growth;
        auto* text = static_cast<char*>(
            must_allocate(lib_malloc(static_cast<size_t>(buffer->capacity) + 1)));
        // Only the length bytes in use move; the terminator is written again after the append.
        memcpy(text, buffer->text, static_cast<size_t>(buffer->length));
        lib_free(buffer->text);
        buffer->text = text;
    }
    memcpy(buffer->text + buffer->length, bytes, static_cast<size_t>(n));
    buffer->length += n;
    buffer->text[buffer->length] = 0;
}

void sbuf_add(sbuf* buffer, const char* text) {
    sbuf_add_bytes(buffer, text, static_cast<int>(strlen(text)));
}

void sbuf_add_char(sbuf* buffer, char c) {
    sbuf_add_bytes(buffer, &c, 1);
}

void sbuf_printf(sbuf* buffer, const char* format, ...) {
    char scratch[1000];
    va_list args;
    va_start(args, format);
    // Output that does not fit is cut but still terminated, which the strlen in sbuf_add relies
    // on.
    vsnprintf(scratch, sizeof scratch, format, args);
    va_end(args);
    sbuf_add(buffer, scratch);
}

char* sbuf_text(sbuf* buffer) {
    buffer->text[buffer->length] = 0;
    return buffer->text;
}

void sbuf_free(sbuf* buffer) {
    if (!buffer) return;
    lib_free(buffer->text);
    lib_free(buffer);
}

void heap_text_set(char** place, const char* text) {
    heap_text_replace(place, text);
}

char* heap_text_replace(char** place, const char* text) {
    char* copy = heap_copy(text);
    // The copy is made before this free, so text may point into the old *place.
    lib_free(*place);
    *place = copy;
    return copy;
}

int heap_text_append(char** place, const char* text) {
    size_t old = *place ? strlen(*place) : 0;
    size_t add = strlen(text);
    auto* grown = static_cast<char*>(must_allocate(lib_realloc(*place, old + add + 1)));
    memcpy(grown + old, text, add + 1);
    *place = grown;
    return 1;
}

void heap_free_null(char** place) {
    lib_free(*place);
    *place = nullptr;
}
