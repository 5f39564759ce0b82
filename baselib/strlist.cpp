// Linked lists of heap texts.
#include "baselib/strlist.h"

#include "baselib/alloc.h"
#include "baselib/bounded.h"
#include "baselib/text.h"
#include "baselib/tokens.h"
#include "platform/rtl/files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Keeps singly linked lists whose nodes each own a heap copy of their text, so callers keep their
// own strings. Most additions go through push_front, which makes loading, splitting and copying
// yield reverse order; string_list_reverse restores it. Functions that can change the head take
// string_list**, and an empty list is a null head. Nodes and texts come from lib_malloc and go
// back through lib_free.
string_list* new_node(const char* text) {
    auto* node = static_cast<string_list*>(lib_malloc(sizeof(string_list)));
    size_t size = strlen(text) + 1;
    char* copy = static_cast<char*>(lib_malloc(size));
    if (!node || !copy) lib_abort(__FILE__, __LINE__);
    memcpy(copy, text, size);
    node->text = copy;
    node->next = nullptr;
    return node;
}

void push_front(string_list** list, const char* text) {
    string_list* node = new_node(text);
    node->next = *list;
    *list = node;
}

} // namespace

void string_list_add(string_list** list, const char* text, const char*, int, int at_end) {
    // An empty list takes the front path even for at_end, so the walk below has a node to start
    // from.
    if (!at_end || !*list) {
        push_front(list, text);
        return;
    }
    string_list* last = *list;
    // Each append walks the whole list; for long lists, adding at the front and reversing once is
    // cheaper.
    while (last->next)
        last = last->next;
    last->next = new_node(text);
}

int string_list_add_unique(string_list** list, const char* text) {
    // The comparison is case-sensitive, so "A" and "a" can both be in the list.
    if (string_list_contains(*list, text)) return 0;
    push_front(list, text);
    return 1;
}

void string_list_add_all(string_list** list, const string_list* other) {
    // Adding a, b to a list holding x gives b, a, x.
    for (; other; other = other->next)
        push_front(list, other->text);
}

int string_list_remove_if(string_list** list, const void* argument,
                          int (*test)(const char*, const void*)) {
    // at points to the link that leads to the node, so removing the head needs no special case. As
    // with strcmp, a test result of 0 means a match, and only the first match goes.
    for (string_list** at = list; *at; at = &(*at)->next) {
        if (test((*at)->text, argument) == 0) {
            string_list* gone = *at;
            *at = gone->next;
            lib_free(gone->text);
            lib_free(gone);
            return 1;
        }
    }
    return 0;
}

int string_list_contains(const string_list* list, const char* text) {
    for (; list; list = list->next)
        if (strcmp(list->text, text) == 0) return 1;
    return 0;
}

int string_list_contains_nc(const string_list* list, const char* text) {
    for (; list; list = list->next)
        if (text_casecmp(list->text, text) == 0) return 1;
    return 0;
}

string_list* string_list_load(const char* path) {
    FILE* f = rtl_fopen(path, "r");
    // Null stands for a file that did not open as well as for an empty one.
    if (!f) return nullptr;
    string_list* list = nullptr;
    char line[1000];
    // A line longer than 999 bytes arrives in pieces, each becoming its own node.
    while (fgets(line, sizeof line, f))
        push_front(&list, chop_line(line));
    fclose(f);
    return list;
}

int string_list_save(const string_list* list, const char* path) {
    FILE* f = rtl_fopen(path, "w");
    if (!f) return 0;
    int lines = 0;
    // Texts go out in list order, so loading the file again gives them reversed. The result 0
    // means a failed open or an empty list.
    for (; list; list = list->next, ++lines)
        fprintf(f, "%s\n", list->text);
    fclose(f);
    return lines;
}

void string_list_reverse(string_list** list) {
    string_list* reversed = nullptr;
    while (*list) {
        string_list* node = *list;
        *list = node->next;
        node->next = reversed;
        reversed = node;
    }
    *list = reversed;
}

int string_list_split(string_list** list, const char* text, const char* delimiters) {
    char copy[1000];
    // Tokens are cut from a local copy, so text beyond 999 bytes is not split. "a,b,c" with ","
    // ends up as c, b, a ahead of the existing nodes.
    ncpy(copy, text, 999);
    int count = 0;
    char* cursor = nullptr;
    for (char* token = token_next(copy, delimiters, &cursor); token;
         token = token_next(nullptr, delimiters, &cursor), ++count)
        push_front(list, token);
    return count;
}

int compare_string_nodes_nc(const void* a, const void* b) {
    // qsort passes pointers to the array's elements, which are node pointers themselves, hence the
    // double indirection.
    return text_casecmp((*static_cast<string_list* const*>(a))->text,
                        (*static_cast<string_list* const*>(b))->text);
}

int string_list_sort_nc(string_list** list) {
    std::vector<string_list*> nodes;
    for (string_list* node = *list; node; node = node->next)
        nodes.push_back(node);
    if (nodes.empty()) return 0;
    // qsort promises no order among equals, so texts differing only in case may swap places.
    qsort(nodes.data(), nodes.size(), sizeof(string_list*), compare_string_nodes_nc);
    for (size_t i = 0; i + 1 < nodes.size(); ++i)
        nodes[i]->next = nodes[i + 1];
    // The last node still holds its old link; sorting b, a without this line would leave a and b
    // pointing at each other.
    nodes.back()->next = nullptr;
    *list = nodes.front();
    return static_cast<int>(nodes.size());
}

void string_list_free(string_list** list) {
    // The head moves on before its node is freed, and ends as null, so the list can be filled or
    // freed again.
    while (*list) {
        string_list* node = *list;
        *list = node->next;
        lib_free(node->text);
        lib_free(node);
    }
}
