// Singly linked lists of heap-copied texts. A list is the address of its first node, null
// when empty; functions that change a list take the address of that variable.
#pragma once

struct string_list {
    char* text;
    string_list* next;
};

// Adds a heap copy of text at the front, or behind the last node when at_end is set and the
// list is not empty. file and line name the caller for diagnostics.
void string_list_add(string_list** list, const char* text, const char* file, int line, int at_end);
// Adds at the front unless an equal text is present; 1 when added.
int string_list_add_unique(string_list** list, const char* text);
// Adds every text of other at the front, one by one (so they end up in reverse order).
void string_list_add_all(string_list** list, const string_list* other);
// Removes and frees the first node for which test(text, argument) gives 0; 1 when one was
// removed.
int string_list_remove_if(string_list** list, const void* argument,
                          int (*test)(const char* text, const void* argument));
// 1 when a node holds text (byte for byte / case folded).
int string_list_contains(const string_list* list, const char* text);
int string_list_contains_nc(const string_list* list, const char* text);
// A list of the file's lines (each read with a limit of 999 bytes and cut at its first CR
// or LF), last line first; null when the file cannot be opened or is empty.
string_list* string_list_load(const char* path);
// One "text\n" line per node in list order (text mode); the number of lines, 0 when the file
// cannot be created.
int string_list_save(const string_list* list, const char* path);
void string_list_reverse(string_list** list);
// Adds the tokens of a 999-byte copy of text at the front; their number.
int string_list_split(string_list** list, const char* text, const char* delimiters);
// Sorts the nodes by folded text, ascending; the number of nodes.
int string_list_sort_nc(string_list** list);
// Frees every node and sets the list to null.
void string_list_free(string_list** list);
// qsort compare of two string_list node pointers by folded text.
int compare_string_nodes_nc(const void* a, const void* b);
