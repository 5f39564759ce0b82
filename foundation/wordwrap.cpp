// Word wrap and reply quoting by character counts (see wordwrap.h).
#include "foundation/wordwrap.h"

#include "baselib/alloc.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "baselib/bounded.h"
#include "foundation/tokenize.h"
#include "foundation/valuelist.h"
#include "runtime/translate.h"
#include "runtime/alist.h"
#include "runtime/log.h"
#include "runtime/trace.h"

namespace {

// Besides capping the piece arrays, this is the byte size of the buffer for escaped log text in
// lib_split_to_lines2.
constexpr int kMaxPieces = 9999;
constexpr int kMaxPieceBytes = 49999;
constexpr int kRebuiltLineSize = 10000; // 9,999 bytes and the terminator

// The length is given because a piece usually ends in the middle of the source text, with no
// terminator there. The copy comes from lib_malloc, so lib_free must release it.
char* CopyBytes(const char* start, size_t length) {
    QM_TRACE();
    char* copy = static_cast<char*>(lib_malloc(length + 1));
    std::memcpy(copy, start, length);
    copy[length] = '\0';
    return copy;
}

bool IsLineBreak(char c) {
    return c == '\r' || c == '\n';
}

} // namespace

int lib_word_split(const char* text, const char* separators, char** pieces, int capacity) {
    QM_TRACE();
    // strchr also finds the terminator of its list, so a zero byte has to be ruled out first.
    auto separator = [separators](char c) { return c != '\0' && std::strchr(separators, c); };
    int count = 0;
    const char* start = text;
    const char* p = text;
    while (*p && count < capacity) {
        // A piece ends where a separator is followed by a non-separator, which keeps the whole run
        // of separators with the word before it. The p > start test keeps p[-1] inside the current
        // piece.
        const bool piece_ends = p > start && separator(p[-1]) && !separator(*p);
        if (piece_ends || p - start == kMaxPieceBytes) {
            pieces[count++] = CopyBytes(start, static_cast<size_t>(p - start));
            start = p;
            continue;
        }
        ++p;
    }
    if (p > start && count < capacity)
        pieces[count++] = CopyBytes(start, static_cast<size_t>(p - start));
    return count;
}

int lib_line_len(const char* line, const char* quote_marks, int max_skip) {
    QM_TRACE();
    int skipped = 0;
    // The *line test stops at the end of the text; strchr would count the terminator as a mark and
    // the scan would run on.
    while (skipped < max_skip && *line && std::strchr(quote_marks, *line)) {
        ++line;
        ++skipped;
    }
    int length = static_cast<int>(std::strlen(line));
    while (length > 0 && IsLineBreak(line[length - 1]))
        --length;
    return length;
}

// Unlike lib_line_len, this counts leading quote marks too.
int lib_max_line_len(const char* text) {
    QM_TRACE();
    int longest = 0;
    int run = 0;
    for (const char* p = text; *p; ++p) {
        if (IsLineBreak(*p)) {
            run = 0;
        } else if (++run > longest) {
            longest = run;
        }
    }
    return longest;
}

int lib_list_free(char** pieces, int count) {
    QM_TRACE();
    for (int i = 0; i < count; ++i) {
        lib_free(pieces[i]);
        pieces[i] = nullptr;
    }
    return 1;
}

int lib_split_to_lines2(const char* text, char** lines, int capacity, int width,
                        const char* quote_marks, int allowance) {
    QM_TRACE();
    std::vector<char*> input(kMaxPieces);
    const int input_count = lib_word_split(text, "\r\n", input.data(), kMaxPieces);
    std::vector<char*> words(kMaxPieces);
    std::vector<char> escaped(kMaxPieces);
    std::vector<char> rebuilt(kRebuiltLineSize);
    int stored = 0;
    for (int i = 0; i < input_count && stored < capacity; ++i) {
        char* line = input[i];
        // Up to `allowance` marks are skipped and the limit is raised by `allowance` as well. With
        // 80 and 10, a line of ten marks and 90 further bytes, 100 in all, stays as it is.
        if (lib_line_len(line, quote_marks, allowance) <= width + allowance) {
            lines[stored++] = line;
            // The copy now belongs to `lines`. Clearing the slot keeps the lib_list_free at the
            // end from releasing it.
            input[i] = nullptr;
            continue;
        }
        tpl_encode(line, escaped.data(), kMaxPieces);
        dmsg("len=%d [%s]", static_cast<int>(std::strlen(line)), escaped.data());
        const int word_count = lib_word_split(line, " \t\r\n", words.data(), kMaxPieces);
        rebuilt[0] = '\0';
        for (int w = 0; w < word_count && stored < capacity; ++w) {
            const size_t length = std::strlen(rebuilt.data());
            // Trailing blanks and line breaks count towards the width. Sixteen words of "abcd "
            // make exactly 80 and stay together; a seventeenth would make 85 and starts a new
            // line. The length > 0 test keeps an over-long first word from leaving an empty line
            // before it.
            if (length > 0 && length + std::strlen(words[w]) > static_cast<size_t>(width)) {
                safe_strcat(rebuilt.data(), "\r\n", kRebuiltLineSize);
                lines[stored++] = CopyBytes(rebuilt.data(), std::strlen(rebuilt.data()));
                rebuilt[0] = '\0';
                if (stored == capacity) break;
            }
            safe_strcat(rebuilt.data(), words[w], kRebuiltLineSize);
        }
        // No line break is added here, because the last word brought along whatever break the line
        // had.
        if (rebuilt[0] && stored < capacity)
            lines[stored++] = CopyBytes(rebuilt.data(), std::strlen(rebuilt.data()));
        // The words array is filled afresh for the next long line, so its copies must go now.
        lib_list_free(words.data(), word_count);
    }
    lib_list_free(input.data(), input_count);
    return stored;
}

char* lib_split_to_lines3(const char* text, int width, const char* quote_marks, int allowance,
                          int whole_allowance) {
    QM_TRACE();
    // This way out also avoids the piece limits: a text of more than 9,999 short lines comes back
    // whole.
    if (whole_allowance > 0 && lib_max_line_len(text) <= whole_allowance)
        return CopyBytes(text, std::strlen(text));
    std::vector<char*> lines(kMaxPieces);
    const int count =
        lib_split_to_lines2(text, lines.data(), kMaxPieces, width, quote_marks, allowance);
    char escaped[999];
    // The first pass adds up the lengths so that one allocation holds the joined text; the second
    // copies the lines behind one another.
    size_t total = 0;
    for (int i = 0; i < count; ++i) {
        dmsg("line%d=[%s]", i, lines[i]);
        tpl_encode(lines[i], escaped, sizeof escaped);
        const size_t length = std::strlen(lines[i]);
        dmsg("len=%d [%s]", static_cast<int>(length), escaped);
        total += length;
    }
    char* joined = static_cast<char*>(lib_malloc(total + 1));
    char* end = joined;
    for (int i = 0; i < count; ++i) {
        const size_t length = std::strlen(lines[i]);
        std::memcpy(end, lines[i], length);
        end += length;
    }
    *end = '\0';
    lib_list_free(lines.data(), count);
    return joined;
}

AnsiString WordWrap(AnsiString text) {
    QM_TRACE();
    // The whole-text limit of 90 equals 80 + 10, the limit for a single line, but only the latter
    // sets quote marks aside.
    char* wrapped = lib_split_to_lines3(text.c_str(), 80, "> \t", 10, 90);
    AnsiString result(wrapped);
    lib_free(wrapped);
    return result;
}

AnsiString LibQuoteMessage(AnsiString text) {
    QM_TRACE();
    AList<AnsiString> lines;
    // Wrapping comes before quoting, so the new mark isn't counted: a 90-character line becomes 91
    // with a one-character mark.
    TokenizeLines(WordWrap(text), lines);
    const AnsiString mark = alang_get(">");
    AnsiString quoted;
    for (int i = 0; i < lines.Count(); ++i)
        quoted += mark + lines.Item(i) + "\r\n";
    return quoted;
}
