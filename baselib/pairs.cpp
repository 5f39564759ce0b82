// Linked pair lists and pair items.
#include "baselib/pairs.h"

#include "baselib/alloc.h"
#include "baselib/pairitem.h"
#include "baselib/sbuf.h"
#include "baselib/text.h"
#include "platform/rtl/files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Keeps name/value pairs in singly linked lists whose nodes and texts are owned heap copies, and
// turns such lists into item texts, line files and log lines and back. Functions that change a
// list work through the address of the head variable, so the first node can change. The item and
// line readers pass each pair to store_in_list, which calls pair_add with replace set; new names
// go to the front, so reading or copying reverses the order. Lookups return pointers into the
// nodes, which must not be used once that value is replaced or its node is freed.
char* heap_copy(const char* text) {
    char* copy = nullptr;
    heap_text_set(&copy, text);
    return copy;
}

void free_node(pair_node* node) {
    lib_free(node->name);
    lib_free(node->value);
    lib_free(node);
}

// Callback for the item and line readers; context is the address of the list head. It adds with
// replace, so a name read twice keeps one node, holding the later value.
void store_in_list(void* context, const char* name, const char* value) {
    pair_add(static_cast<pair_node**>(context), name, value, __FILE__, __LINE__, 1, 0);
}

using text_compare = int (*)(const char*, const char*);

// at points to the link that leads to the node (the head variable or a next field), so unlinking
// the first node needs no separate case. A null value matches any value.
int remove_first(pair_node** list, const char* name, const char* value, text_compare same) {
    for (pair_node** at = list; *at; at = &(*at)->next) {
        pair_node* node = *at;
        if (same(node->name, name) == 0 && (!value || same(node->value, value) == 0)) {
            *at = node->next;
            free_node(node);
            return 1;
        }
    }
    return 0;
}

const pair_node* find(const pair_node* list, const char* name, text_compare same) {
    for (; list; list = list->next)
        if (same(list->name, name) == 0) return list;
    return nullptr;
}

pair_node* new_node(const char* name, const char* value) {
    auto* node = static_cast<pair_node*>(lib_malloc(sizeof(pair_node)));
    if (!node) lib_abort(__FILE__, __LINE__);
    node->name = heap_copy(name);
    node->value = heap_copy(value);
    node->next = nullptr;
    return node;
}

// qsort passes the address of an array element, and the elements are node pointers, so one more
// dereference is needed to reach the node.
const pair_node* node_at(const void* element) {
    return *static_cast<const pair_node* const*>(element);
}

} // namespace

char* pair_encode(const char* name, const char* value, char* out, int size) {
    return pair_item_encode(name, value, out, size);
}

int pair_split(char* text, char** names, char** values, int count) {
    int stored = 0;
    char* p = text;
    while (*p) {
        while (*p == ' ')
            ++p;
        if (!*p) break;
        char* equals = strchr(p, '=');
        if (!equals) break;
        *equals = 0;
        char* name = p;
        p = equals + 1;
        bool quoted = *p == '"';
        if (quoted) ++p;
        char* value = p;
        char* w = p;
        while (*p && *p != '"' && (quoted || *p != ' ')) {
            // The value shrinks in place: w falls one byte behind p for each backslash dropped, so
            // a quoted x\"y is stored as x"y. A backslash at the very end has no byte to keep and
            // ends the value.
            if (quoted && *p == '\\') {
                if (!*++p) break;
            }
            *w++ = *p++;
        }
        // Read before the terminator is written: when no backslash was dropped, w equals p, and
        // the write would wipe the byte that tells whether text follows.
        bool more = *p != 0;
        *w = 0;
        if (more) ++p;
        if (stored < count) {
            names[stored] = name;
            values[stored] = value;
            ++stored;
        }
    }
    return stored;
}

char* pair_join(char** names, char** values, int count, char* out, int size) {
    if (size < 1) return out;
    out[0] = 0;
    int length = 0;
    std::vector<char> item(5000);
    for (int i = 0; i < count; ++i) {
        if (!values[i] || !*values[i]) continue;
        // A blank would end an unquoted value in pair_split, so such a value goes out quoted.
        // pair_encode gives the empty text when the item is too long, and the length test below
        // then drops it.
        if (strchr(values[i], ' '))
            pair_encode(names[i], values[i], item.data(), 4999);
        else
            safe_snprintf(item.data(), size - 1 < 4999 ? size - 1 : 4999, "%s=%s ", names[i],
                          values[i]);
        int item_length = static_cast<int>(strlen(item.data()));
        // The strict comparison keeps a byte for the terminator: with 5 bytes left, an item of 4
        // fits and one of 5 is skipped. A later, shorter item can still be added.
        if (item_length > 0 && item_length < size - length) {
            memcpy(out + length, item.data(), static_cast<size_t>(item_length) + 1);
            length += item_length;
        }
    }
    return out;
}

int pair_add(pair_node** list, const char* name, const char* value, const char* file, int line,
             int replace, int append) {
    if (!name || !value) {
        if (lib_print_hook())
            lib_print_hook()("pair_add adding null (%p,%p) (%s:%d)\n",
                             static_cast<const void*>(name), static_cast<const void*>(value), file,
                             line);
        lib_abort(file, line);
    }
    if (replace) {
        for (pair_node* node = *list; node; node = node->next) {
            if (strcmp(node->name, name) == 0) {
                heap_text_set(&node->value, value);
                return 1;
            }
        }
    }
    pair_node* node = new_node(name, value);
    if (append && *list) {
        pair_node* last = *list;
        while (last->next)
            last = last->next;
        last->next = node;
    } else {
        node->next = *list;
        *list = node;
    }
    return 1;
}

int pair_add_int(pair_node** list, const char* name, int value, const char* file, int line) {
    char text[16];
    safe_snprintf(text, sizeof text, "%d", value);
    return pair_add(list, name, text, file, line, 1, 0);
}

void pair_add_all(pair_node** list, const pair_node* other) {
    for (; other; other = other->next)
        pair_add(list, other->name, other->value, __FILE__, __LINE__, 1, 0);
}

// Feeding a=1, b=2, a=3 through pair_add makes a node for a, puts b in front of it and then
// changes a to 3, so the result is b=2, a=3.
pair_node* pair_copy(const pair_node* list, const char* file, int line) {
    pair_node* copy = nullptr;
    for (; list; list = list->next)
        pair_add(&copy, list->name, list->value, file, line, 1, 0);
    return copy;
}

pair_node* pair_dedupe(pair_node** list) {
    // The copy comes first because it reads the old nodes and duplicates their texts. Pointers
    // taken earlier with pair_get are invalid after this call.
    pair_node* copy = pair_copy(*list, __FILE__, __LINE__);
    pair_free(list);
    *list = copy;
    return copy;
}

const char* pair_get(const pair_node* list, const char* name) {
    const pair_node* node = find(list, name, strcmp);
    return node ? node->value : lib_empty;
}

long pair_get_int(const pair_node* list, const char* name) {
    return atol(pair_get(list, name));
}

const char* pair_get_null(const pair_node* list, const char* name) {
    const pair_node* node = find(list, name, strcmp);
    return node ? node->value : nullptr;
}

const char* pair_get_nc(const pair_node* list, const char* name) {
    const pair_node* node = find(list, name, text_casecmp);
    return node ? node->value : lib_empty;
}

int pair_delete(pair_node** list, const char* name, const char* value) {
    return remove_first(list, name, value, strcmp);
}

int pair_delete_nc(pair_node** list, const char* name, const char* value) {
    return remove_first(list, name, value, text_casecmp);
}

void pair_drop_empty(pair_node** list) {
    for (pair_node** at = list; *at;) {
        pair_node* node = *at;
        if (!*node->value) {
            *at = node->next;
            free_node(node);
        } else {
            // The link advances only past kept nodes; after a removal it already leads to the next
            // candidate, so runs of empty values go too.
            at = &node->next;
        }
    }
}

int pair_sort(pair_node** list, int (*compare)(const void*, const void*)) {
    std::vector<pair_node*> nodes;
    for (pair_node* node = *list; node; node = node->next)
        nodes.push_back(node);
    if (nodes.empty()) return 0;
    qsort(nodes.data(), nodes.size(), sizeof(pair_node*), compare);
    for (size_t i = 0; i + 1 < nodes.size(); ++i)
        nodes[i]->next = nodes[i + 1];
    // The node that is now last may still point to its old successor; without this the list could
    // loop.
    nodes.back()->next = nullptr;
    *list = nodes.front();
    return static_cast<int>(nodes.size());
}

int compare_pairs_by_name(const void* a, const void* b) {
    return strcmp(node_at(a)->name, node_at(b)->name);
}

int compare_pairs_by_name_nc(const void* a, const void* b) {
    return text_casecmp(node_at(a)->name, node_at(b)->name);
}

int compare_pairs_by_value(const void* a, const void* b) {
    return strcmp(node_at(a)->value, node_at(b)->value);
}

char* pair_list_to_text(const pair_node* list, char* out, int size) {
    if (size < 1) return out;
    out[0] = 0;
    int length = 0;
    char item[1000];
    for (; list; list = list->next) {
        // A pair whose strlen(name) + 2 * strlen(value) is 995 or more encodes to the empty text
        // in this 1,000-byte buffer and is left out.
        pair_encode(list->name, list->value, item, sizeof item);
        int item_length = static_cast<int>(strlen(item));
        if (item_length > 0 && item_length < size - length) {
            memcpy(out + length, item, static_cast<size_t>(item_length) + 1);
            length += item_length;
        }
    }
    return out;
}

int pair_parse(char* text, pair_node** list, char* scratch, int scratch_size) {
    return pair_items_read(text, scratch, scratch_size, PAIR_ITEM_PLAIN, store_in_list, list);
}

int pair_parse_raw(char* text, pair_node** list, char* scratch, int scratch_size) {
    return pair_items_read(text, scratch, scratch_size, PAIR_ITEM_RAW, store_in_list, list);
}

int pair_loadfile(pair_node** list, const char* path, const char* file, int line) {
    if (lib_trace_hook()) lib_trace_hook()("pair_loadfile(%s) %s:%d\n", path, file, line);
    return pair_lines_read(path, 1000, store_in_list, list);
}

int pair_savefile(const pair_node* list, const char* path) {
    FILE* f = rtl_fopen(path, "w");
    if (!f) return 0;
    for (; list; list = list->next)
        fprintf(f, "%s %s\n", list->name, list->value);
    fclose(f);
    return 1;
}

void pair_dump(const pair_node* list, lib_print_fn print) {
    for (; list; list = list->next)
        print("[%s]=[%s]", list->name, list->value);
}

int pair_log_line(const pair_node* list, const char* prefix, lib_print_fn print) {
    char line[1000];
    int length = safe_snprintf(line, 990, "%s", prefix);
    for (; list; list = list->next) {
        int room = 990 - length;
        // The 6 counts the four brackets, the '=' and the blank of one entry. Stopping at 990 of
        // the 1,000 bytes leaves space for the dots and the terminator.
        if (static_cast<int>(strlen(list->name) + strlen(list->value)) + 6 >= room) {
            safe_strcat(line, "...", sizeof line);
            break;
        }
        length += safe_snprintf(line + length, room, "[%s]=[%s] ", list->name, list->value);
    }
    return print("%s\n", line);
}

void pair_free(pair_node** list) {
    while (*list) {
        pair_node* node = *list;
        *list = node->next;
        free_node(node);
    }
}

// first and last must describe the same list, and a null last means it is empty. pair_free resets
// only the variable it is given, so the caller must clear last as well before building a new list
// with it.
int header_list_add(pair_node** first, pair_node** last, const char* name, const char* value) {
    if (!*name) {
        if (!*last) return 0;
        heap_text_append(&(*last)->value, "\r\n ");
        heap_text_append(&(*last)->value, value);
        return 1;
    }
    pair_node* node = new_node(name, value);
    if (*last)
        (*last)->next = node;
    else
        *first = node;
    *last = node;
    return 1;
}
