// Growable terminated texts (sbuf) and small helpers for texts on the heap. An sbuf grows by
// at least its step and at least four times its capacity, so appends take amortised constant
// time; running out of memory ends the process (lib_abort).
#pragma once

struct sbuf {
    char* text;   // always terminated
    int capacity; // bytes of text room, the terminator not counted
    int length;
    int step;
};

// An empty buffer with capacity and step equal to step (at least 1).
sbuf* sbuf_new_step(int step);
// sbuf_new_step(1000).
sbuf* sbuf_new();
// Appends n bytes (they may hold zeros) and terminates.
void sbuf_add_bytes(sbuf* buffer, const char* bytes, int n);
// Appends a terminated text.
void sbuf_add(sbuf* buffer, const char* text);
void sbuf_add_char(sbuf* buffer, char c);
// printf into a 1,000-byte scratch (cut at 999 bytes), appended.
void sbuf_printf(sbuf* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The text, terminated at the length.
char* sbuf_text(sbuf* buffer);
// Frees the text and the buffer; null does nothing.
void sbuf_free(sbuf* buffer);

// Frees the text in *place and stores a heap copy of text (null for null).
void heap_text_set(char** place, const char* text);
// The same, returning the copy.
char* heap_text_replace(char** place, const char* text);
// Enlarges the heap text in *place (null counts as empty) and appends text; 1.
int heap_text_append(char** place, const char* text);
// Frees *place and sets it to null.
void heap_free_null(char** place);
