// The program's tokenizers (see tokenize.h).
#include "foundation/tokenize.h"

#include <cstring>

#include "baselib/bounded.h"
#include "runtime/log.h"
#include "runtime/trace.h"

namespace {

// Shared by the whole process and null until SetLinkLengthFinder is called; TokenizeWithSpaces
// tests it before use.
LinkLengthFinder link_length_finder = nullptr;

bool InSet(const AnsiString& set, char c) {
    // memchr is bounded by the set's length, so the terminator does not count as a member, as it
    // would with strchr. An empty set matches nothing.
    return std::memchr(set.c_str(), c, static_cast<size_t>(set.Length())) != nullptr;
}

bool IsWordEnd(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

int FirstPos(AnsiString text, AnsiString separators) {
    QM_TRACE();
    const char* s = text.c_str();
    for (int i = 0; i < text.Length(); ++i) {
        if (InSet(separators, s[i])) return i + 1;
    }
    return 0;
}

void Tokenize(AnsiString text, AnsiString separators, AList<AnsiString>& tokens) {
    QM_TRACE();
    tokens.Clear();
    const char* s = text.c_str();
    const int length = text.Length();
    int i = 0;
    // Each round skips a run of separators, then takes the run of other bytes behind it.
    while (i < length) {
        while (i < length && InSet(separators, s[i]))
            ++i;
        const int start = i;
        while (i < length && !InSet(separators, s[i]))
            ++i;
        // Nothing is left to take when the text ends in separators.
        if (i > start) tokens.Add(AnsiString(s + start, i - start));
    }
}

void Tokenize2(AnsiString text, char separator, char strip, AList<AnsiString>& tokens) {
    QM_TRACE();
    tokens.Clear();
    const char* s = text.c_str();
    const int length = text.Length();
    int start = 0;
    // The loop ends once start reaches the length, so "a,b," gives two fields, while "a,,b" gives
    // three with an empty one in the middle.
    while (start < length) {
        const void* found = std::memchr(s + start, separator, static_cast<size_t>(length - start));
        const int end = found ? static_cast<int>(static_cast<const char*>(found) - s) : length;
        int token_length = end - start;
        // The length test keeps s[end - 1] inside the field; without it an empty field would look
        // at the separator before it, or before the text. Only one byte goes: "x\r\r\n" keeps one
        // carriage return.
        if (token_length > 0 && s[end - 1] == strip) --token_length;
        tokens.Add(AnsiString(s + start, token_length));
        start = end + 1;
    }
}

void TokenizeLines(AnsiString text, AList<AnsiString>& lines) {
    QM_TRACE();
    Tokenize2(text, '\n', '\r', lines);
}

int AnsiStringCharPos(AnsiString text, char c) {
    QM_TRACE();
    const void* found = std::memchr(text.c_str(), c, static_cast<size_t>(text.Length()));
    return found ? static_cast<int>(static_cast<const char*>(found) - text.c_str()) + 1 : 0;
}

int NextBreakPos(AnsiString text, AnsiString breaks) {
    QM_TRACE();
    const char* s = text.c_str();
    const int length = text.Length();
    int i = 0;
    while (i < length && !InSet(breaks, s[i]))
        ++i;
    if (i == length) return 0;
    // For "one  two" with a blank as break, the first loop stops at index 3 and this one at 5,
    // giving position 6.
    while (i < length && InSet(breaks, s[i]))
        ++i;
    return i < length ? i + 1 : 0;
}

void SetLinkLengthFinder(LinkLengthFinder finder) {
    link_length_finder = finder;
}

void TokenizeWithSpaces(AnsiString text, AnsiString breaks, AList<AnsiString>& pieces,
                        bool keep_links) {
    QM_TRACE();
    pieces.Clear();
    while (!text.IsEmpty()) {
        const int next = NextBreakPos(text, breaks);
        // No further word follows, so the rest, trailing blanks included, is the last piece.
        if (next == 0) {
            pieces.Add(text);
            break;
        }
        // The next word's position less one is the length of this word with its blanks. It is at
        // least 1, so the text shrinks in every round and the loop ends.
        int length = next - 1;
        if (keep_links && link_length_finder) {
            // Taken anew in each round, because text is replaced by its remainder below.
            const char* s = text.c_str();
            for (int i = 0; i < length; ++i) {
                // The finder sees the text beyond the piece, which is how it can measure a link
                // that runs past the first blank.
                const int link_length = link_length_finder(s + i);
                if (link_length == 0) continue;
                const int link_end = i + link_length;
                // A link that fits within the piece changes nothing and the scan goes on. The
                // first one reaching beyond it sets the new end: a link of 5 bytes at the start of
                // a piece of 3 makes the piece 5 long.
                if (link_end > length) {
                    length = link_end;
                    break;
                }
            }
        }
        pieces.Add(text.SubString(1, length));
        text = text.SubString(length + 1, text.Length() - length);
    }
}

AnsiString PairName(AnsiString text) {
    QM_TRACE();
    const int colon = AnsiStringCharPos(text, ':');
    // The first colon decides: "a:b:c" gives "a" here and "b:c" in PairValue.
    return colon ? text.SubString(1, colon - 1) : text;
}

AnsiString PairValue(AnsiString text) {
    QM_TRACE();
    const int colon = AnsiStringCharPos(text, ':');
    return colon ? text.SubString(colon + 1, text.Length() - colon) : AnsiString();
}

int lib_word_split_with_phrases(char* buffer, int size, const char* text, char** words,
                                int capacity) {
    QM_TRACE();
    ncpy(buffer, text, size - 2);
    int count = 0;
    char* word = nullptr; // start of the current word or phrase, null between them
    bool in_phrase = false;
    // Ends the current word, if any. The byte behind the word must already be zeroed, since the
    // test of the first byte is what drops an empty phrase such as "".
    auto store = [&]() {
        if (word && *word) words[count++] = word;
        word = nullptr;
    };
    for (char* p = buffer; *p && count < capacity; ++p) {
        if (in_phrase) {
            if (*p == '"') {
                *p = '\0';
                store();
                in_phrase = false;
            }
        } else if (IsWordEnd(*p)) {
            *p = '\0';
            store();
        } else if (*p == '"') {
            *p = '\0';
            // A quote directly behind a word ends that word first, so ab"c d" gives the two items
            // ab and c d.
            store();
            word = p + 1;
            in_phrase = true;
        } else if (!word) {
            word = p;
        }
    }
    // The last word, or a phrase without a closing quote, ends at the buffer's terminator. The
    // test prevents a write past the array when the loop stopped because it was full.
    if (count < capacity) store();
    return count;
}

void PhraseTokenize(AnsiString text, DynamicArray<AnsiString>& words) {
    QM_TRACE();
    char buffer[1000];
    char* items[99];
    const int count = lib_word_split_with_phrases(buffer, 999, text.c_str(), items, 99);
    words.SetLength(count);
    // The items point into the local buffer, so their texts must be copied into the array before
    // the function returns.
    for (int i = 0; i < count; ++i)
        words[i] = items[i];
}

DynamicArray<AnsiString> SearchSplit(AnsiString text, bool one_phrase) {
    QM_TRACE();
    DynamicArray<AnsiString> words;
    // Quotes stay in the item here, and even an empty text gives one item, whereas the split below
    // would give none.
    if (one_phrase) {
        words.SetLength(1);
        words[0] = text;
        return words;
    }
    PhraseTokenize(text, words);
    dmsg("ret len (%s)=%d", text.c_str(), words.Length());
    return words;
}
