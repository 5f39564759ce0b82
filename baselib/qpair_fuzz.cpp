// Fuzz target of the pair-item text: the input (after a first byte that picks the scratch
// size) is read by the table's two parsers and by the pair-list readers, and must never be
// read outside its buffer, store a value longer than the scratch allows, or break the
// table's chains; what the table holds must come back unchanged through its own text.
#include "baselib/pairs.h"
#include "baselib/qpair.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Check(bool condition) {
    if (!condition) abort();
}

// The chains of a table: every entry once newest first, its newer link the way back, and
// every entry found again through its bucket.
void CheckTable(const qpair* t, int scratch_size) {
    const qpair_entry* newer = nullptr;
    for (const qpair_entry* e = qpair_newest(t); e; e = e->older) {
        Check(e->newer == newer);
        Check(qpair_find(t, e->name) == e);
        Check(static_cast<int>(strlen(e->value)) <= (scratch_size > 9 ? scratch_size - 9 : 0));
        newer = e;
    }
}

void RoundTrip(const qpair* t, size_t input_size) {
    std::vector<char> text(4 * input_size + 1000);
    qpair_to_text(t, text.data(), static_cast<int>(text.size()), 0);
    std::vector<char> scratch(8000);
    qpair* again = nullptr;
    qpair_parse(text.data(), &again, scratch.data(), static_cast<int>(scratch.size()));
    for (const qpair_entry* e = qpair_newest(t); e; e = e->older) {
        if (!*e->value || strlen(e->name) + 2 * strlen(e->value) + 5 >= 5000) continue;
        Check(strcmp(qpair_get(again, e->name), e->value) == 0);
    }
    qpair_free(&again, __FILE__, __LINE__);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 20000) return 0;
    int scratch_size = 1 + data[0] % 128;
    std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    input = input.c_str(); // the parsers read terminated texts
    std::vector<char> scratch(static_cast<size_t>(scratch_size));

    for (bool words : {false, true}) {
        std::vector<char> text(input.begin(), input.end());
        text.push_back(0);
        qpair* t = nullptr;
        int count = words ? qpair_parse_words(text.data(), &t, scratch.data(), scratch_size)
                          : qpair_parse(text.data(), &t, scratch.data(), scratch_size);
        Check(count >= 0 && count <= static_cast<int>(input.size()));
        CheckTable(t, scratch_size);
        RoundTrip(t, input.size());
        qpair_free(&t, __FILE__, __LINE__);
    }

    std::vector<char> text(input.begin(), input.end());
    text.push_back(0);
    char* names[8];
    char* values[8];
    int stored = pair_split(text.data(), names, values, 8);
    Check(stored >= 0 && stored <= 8);
    for (int i = 0; i < stored; ++i) {
        Check(names[i] >= text.data() && names[i] < text.data() + text.size());
        Check(values[i] >= text.data() && values[i] < text.data() + text.size());
        char item[300];
        pair_encode(names[i], values[i], item, sizeof item);
    }

    for (bool raw : {false, true}) {
        std::vector<char> copy(input.begin(), input.end());
        copy.push_back(0);
        pair_node* list = nullptr;
        if (raw)
            pair_parse_raw(copy.data(), &list, scratch.data(), scratch_size);
        else
            pair_parse(copy.data(), &list, scratch.data(), scratch_size);
        char out[2000];
        pair_list_to_text(list, out, sizeof out);
        pair_free(&list);
    }
    return 0;
}
