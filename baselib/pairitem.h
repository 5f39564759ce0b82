// The pair-item text shared by the hashed table (qpair.h) and the pair lists (pairs.h):
// items made of a name, '=' and a value in double quotes, separated by blanks, and the
// "name value" line files. Each reader hands every pair it reads to a store callback.
#pragma once

using pair_store_fn = void (*)(void* context, const char* name, const char* value);

// One item into out: name="value" and a blank, with a backslash before every backslash and
// double quote of the value. The empty text when strlen(name) + 2 * strlen(value) + 5 is
// size or more. Returns out.
char* pair_item_encode(const char* name, const char* value, char* out, int size);

// How pair_items_read treats a value.
enum pair_item_mode {
    PAIR_ITEM_PLAIN = 0, // an unquoted value runs to the next double quote or the end
    PAIR_ITEM_WORDS = 1, // an unquoted value also ends at a blank
    PAIR_ITEM_RAW = 2,   // backslashes are kept with the byte after them
};

// Reads items from text (changed in place: each '=' becomes the name's end) and stores each;
// the number read. An item is blanks, a name up to '=' and a value, optionally in double
// quotes, in which a backslash makes the next byte literal (a backslash at the very end ends
// the value). A value is cut at scratch_size - 9 bytes (scratch holds it while it is read),
// and the rest of a cut value is skipped, never read as further items. Reading stops at the
// end or at a name without '='. 0 for a null text or scratch or a scratch_size below 1.
int pair_items_read(char* text, char* scratch, int scratch_size, int mode, pair_store_fn store,
                    void* context);

// Reads a file of "name value" lines (text mode; a line longer than line_size - 1 bytes is
// read in pieces, each taken as a line): leading white space skipped, the name up to the
// next white space, the value the rest without leading and trailing white space (empty when
// nothing follows). 1, or 0 when the file cannot be opened.
int pair_lines_read(const char* path, int line_size, pair_store_fn store, void* context);
