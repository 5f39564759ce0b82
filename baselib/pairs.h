// Name/value pairs in plain linked lists of heap-copied texts, and the pair-item text (see
// pairitem.h) that the presence texts exchanged with the server are built and read with.
// A list is the address of its first node, null when empty; it may hold a name several
// times. Functions that change a list take the address of that variable.
#pragma once

#include "baselib/bounded.h"

struct pair_node {
    char* name;
    char* value;
    pair_node* next;
};

// One pair item (pair_item_encode): name="value" and a blank; the empty text when
// strlen(name) + 2 * strlen(value) + 5 is size or more. Returns out.
char* pair_encode(const char* name, const char* value, char* out, int size);

// Takes the items of text apart in place and stores at most count name and value pointers
// (into text); the number stored. Items beyond count are still cut apart. A quoted value
// runs to the next double quote, a backslash making the next byte literal; an unquoted one
// ends at a blank or a double quote and keeps its backslashes.
int pair_split(char* text, char** names, char** values, int count);

// The pairs with a non-empty value into out of size bytes: a value holding a blank as an
// item (pair_encode), any other as name=value and a blank; each item only when it is
// shorter than the room left. Returns out.
char* pair_join(char** names, char** values, int count, char* out, int size);

// Adds a pair. With replace, the first node of that name gets a copy of value instead. A new
// node goes behind the last one when append is set and the list is not empty, else to the
// front. A null name or value is reported through the print hook and ends the process
// (lib_abort with file and line). 1.
int pair_add(pair_node** list, const char* name, const char* value, const char* file, int line,
             int replace, int append);
// pair_add (replace) of value as "%d".
int pair_add_int(pair_node** list, const char* name, int value, const char* file, int line);
// pair_add (replace) of every pair of other, in its order.
void pair_add_all(pair_node** list, const pair_node* other);
// A new list made by pair_add (replace) of every pair: the order reversed, and a later
// duplicate's value merged into the node of the earlier one.
pair_node* pair_copy(const pair_node* list, const char* file, int line);
// Replaces the list by its pair_copy and frees the old nodes; the new first node.
pair_node* pair_dedupe(pair_node** list);

// The value of the first node of that name (byte for byte), or the empty text / atol of it /
// null; pair_get_nc compares names with case folded.
const char* pair_get(const pair_node* list, const char* name);
long pair_get_int(const pair_node* list, const char* name);
const char* pair_get_null(const pair_node* list, const char* name);
const char* pair_get_nc(const pair_node* list, const char* name);

// Removes and frees the first node of that name (and, when value is given, that value); 1,
// or 0 when there is none. pair_delete_nc folds case on name and value.
int pair_delete(pair_node** list, const char* name, const char* value);
int pair_delete_nc(pair_node** list, const char* name, const char* value);
// Removes every node whose value is empty.
void pair_drop_empty(pair_node** list);
// Sorts the nodes with compare (over pair_node* elements) and relinks them; the count.
int pair_sort(pair_node** list, int (*compare)(const void*, const void*));
// Compare callbacks for pair_sort: by name, by name with case folded, by value.
int compare_pairs_by_name(const void* a, const void* b);
int compare_pairs_by_name_nc(const void* a, const void* b);
int compare_pairs_by_value(const void* a, const void* b);

// The pairs in list order as items, each appended only when shorter than the room left.
char* pair_list_to_text(const pair_node* list, char* out, int size);
// Reads items as qpair_parse does and stores each with pair_add (replace); the number read.
int pair_parse(char* text, pair_node** list, char* scratch, int scratch_size);
// The same, but a backslash and the byte after it are both kept in the value.
int pair_parse_raw(char* text, pair_node** list, char* scratch, int scratch_size);
// Announces the file through the trace hook, then reads "name value" lines (at most 999
// bytes) as qpair_load_file does, each with pair_add (replace). 1, or 0 when the file cannot
// be opened.
int pair_loadfile(pair_node** list, const char* path, const char* file, int line);
// One "name value" line per node in list order (text mode); 1, or 0 when the file cannot be
// created.
int pair_savefile(const pair_node* list, const char* path);
// Calls print with "[%s]=[%s]" for every node.
void pair_dump(const pair_node* list, lib_print_fn print);
// One line: prefix, then "[name]=[value] " per node while it fits about 990 bytes, else
// "..." and stop; print gets "%s\n" and the line, and its result is returned.
int pair_log_line(const pair_node* list, const char* prefix, lib_print_fn print);
// Frees every node and its texts and sets the list to null.
void pair_free(pair_node** list);

// A list of mail header lines: a non-empty name appends a node at the end; an empty one
// continues the last node's value with CR, LF, a blank and value. 1, or 0 for a continuation
// without a last node.
int header_list_add(pair_node** first, pair_node** last, const char* name, const char* value);
