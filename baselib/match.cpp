// Wildcards, address ranges and pattern lists (see match.h). The wildcard matcher is the
// classic wildmat walk of text and pattern together, whose -1 ("the text ran out") lets a
// '*' stop trying further positions, so patterns with many stars stay linear per star.
#include "baselib/match.h"

#include "baselib/bounded.h"
#include "baselib/text.h"
#include "baselib/tokens.h"

#include <cstdlib>
#include <cstring>

namespace {

// The lists' item rules: lower-cased text and items, '!' for a negative item.
enum class ItemMatch { Pattern, Wildcard, WildcardWithAt };

// Matches texts against wildcards, dotted address ranges and comma-separated lists. The comma-list
// functions share one walk, which passes each item to pattern_match or straight to wild_match;
// pattern_match tries ip_range_match first where the pattern looks like a range. Wildcard work
// ends in wild_do_match, whose three results the callers reduce to 1 or 0. Lists and addresses are
// cut up in local copies, so the caller's strings stay unchanged and nothing is kept between
// calls. The comma lists ignore case by lower-casing both copies, which lets them use the matcher
// without folding.
int ListMatch(const char* list, const char* text, bool trim, ItemMatch how, int* at_flag) {
    // Cleared before the empty-list return, so the flag is set on each path.
    if (at_flag) *at_flag = 0;
    if (!list || !list[0]) return 1;
    char lower_text[991];
    ncpy(lower_text, text, 990);
    text_lower(lower_text);
    int result = 0;
    // There is no early exit, because a later match must overrule an earlier one:
    // "*.com,!spam.com" with "spam.com" gives 1, then 0.
    for (const char* at = list; at;) {
        const char* comma = std::strchr(at, ',');
        int n = comma ? static_cast<int>(comma - at) : static_cast<int>(std::strlen(at));
        char item[101];
        ncpy(item, at, n < 100 ? n : 100);
        at = comma ? comma + 1 : nullptr;
        char trimmed[991];
        char* pattern = item;
        // Trimming must come before the '!' test, or a blank would hide the sign.
        if (trim) pattern = trim_copy(item, trimmed);
        text_lower(pattern);
        bool positive = pattern[0] != '!';
        if (!positive) ++pattern;
        bool at_item = how == ItemMatch::WildcardWithAt && pattern[0] == '@';
        if (at_item) ++pattern;
        int matched = how == ItemMatch::Pattern ? pattern_match(pattern, lower_text)
                                                : wild_match(pattern, lower_text);
        if (matched != 1) continue;
        result = positive && !at_item ? 1 : 0;
        // A later plain match resets the flag, so it describes the item that decided the result.
        if (at_flag) *at_flag = at_item ? 1 : 0;
    }
    return result;
}

} // namespace

int wild_do_match(const char* text, const char* p, int fold) {
    for (; *p; ++text, ++p) {
        // A '*' is let through because it can match nothing: "" against "*" gives 1, but "ac"
        // against "a?c" stops here with -1 at the 'c'.
        if (*text == 0 && *p != '*') return -1;
        switch (*p) {
        case '\\':
            // Steps to the escaped byte, which the fallthrough compares literally even if it is
            // '*' or '['. The check keeps a final backslash from stepping onto the terminator.
            if (p[1]) ++p;
            [[fallthrough]];
        default:
            if (fold ? text_ncasecmp(text, p, 1) != 0 : *text != *p) return 0;
            continue;
        case '?':
            continue;
        case '*': {
            while (*++p == '*') {
            }
            if (!*p) return 1;
            // Tries the rest of the pattern at each position. Only 0 moves on; 1 is a match, and
            // -1 means that a later start, with less text, cannot succeed either.
            for (; *text; ++text) {
                int matched = wild_do_match(text, p, fold);
                if (matched != 0) return matched;
            }
            return -1;
        }
        case '[': {
            // Signed bytes give ranges the same order on each platform: in "[\xe0-\xef]" the
            // bounds are -32 and -17, and \xe9 is -23.
            const auto c = static_cast<signed char>(*text);
            bool reverse = p[1] == '^';
            if (reverse) ++p;
            bool matched = false;
            // Takes a leading ']' or '-' as a member here, before the loop can read the ']' as the
            // end of the class.
            if (p[1] == ']' || p[1] == '-') matched = *++p == *text;
            auto last = static_cast<signed char>(*p);
            while (p[1] && p[1] != ']') {
                ++p;
                // A '-' is a range only when a member follows; in "[a-]" it is a plain member. For
                // "[a-z]", last still holds 'a' when 'z' is reached. Members are compared without
                // folding, whatever fold says.
                if (*p == '-' && p[1] && p[1] != ']') {
                    ++p;
                    if (c <= static_cast<signed char>(*p) && c >= last) matched = true;
                } else if (*p == *text) {
                    matched = true;
                }
                last = static_cast<signed char>(*p);
            }
            // Moves onto the ']' so that the outer step passes it; in an unfinished class p stays
            // on the last byte and that step reaches the terminator.
            if (p[1] == ']') ++p;
            if (matched == reverse) return 0;
            continue;
        }
        }
    }
    return *text == 0;
}

int wild_match(const char* pattern, const char* text) {
    if (std::strcmp(pattern, "*") == 0) return 1;
    // The comparison with 1 is needed because -1 would otherwise count as true.
    return wild_do_match(text, pattern, 0) == 1;
}

int wild_match_nc(const char* pattern, const char* text) {
    if (std::strcmp(pattern, "*") == 0) return 1;
    return wild_do_match(text, pattern, 1) == 1;
}

int wild_match_list(const char* list, const char* text) {
    if (!list[0] || std::strcmp(list, "*") == 0) return 1;
    char copy[1000];
    ncpy(copy, list, 999);
    char* patterns[99];
    int n = split_words(copy, patterns, " ,", 99);
    for (int i = n - 1; i >= 0; --i) {
        if (wild_match(patterns[i], text)) return 1;
    }
    return 0;
}

int ip_range_match(const char* pattern, const char* address) {
    char pattern_copy[1000], address_copy[1000];
    ncpy(pattern_copy, pattern, 999);
    ncpy(address_copy, address, 999);
    char* want[104];
    char* have[104];
    // The count must be exactly four before the loop may read entries 0 to 3.
    if (split_at_char(pattern_copy, want, '.', 104) != 4) return 0;
    if (split_at_char(address_copy, have, '.', 104) != 4) return 0;
    for (int i = 0; i < 4; ++i) {
        if (const char* dash = std::strchr(want[i], '-')) {
            // For "1-50", atol stops at the dash and gives 1, and the text after the dash gives
            // 50, so 50 passes and 51 fails.
            long value = std::atol(have[i]);
            if (value < std::atol(want[i]) || value > std::atol(dash + 1)) return 0;
        } else if (!wild_match(want[i], have[i])) {
            return 0;
        }
    }
    return 1;
}

int pattern_match(const char* pattern, const char* text) {
    // A failed range is not final: "1-2" has no four parts, yet matches the text "1-2" as a
    // wildcard.
    if (pattern[0] >= '0' && pattern[0] <= '9' && std::strchr(pattern, '-') &&
        ip_range_match(pattern, text))
        return 1;
    return wild_match(pattern, text);
}

int pattern_list_match(const char* list, const char* text) {
    return ListMatch(list, text, false, ItemMatch::Pattern, nullptr);
}

int pattern_list_match_trimmed(const char* list, const char* text) {
    return ListMatch(list, text, true, ItemMatch::Pattern, nullptr);
}

int pattern_list_match_nonempty(const char* list, const char* text) {
    if (!list || !list[0]) return 0;
    return pattern_list_match_trimmed(list, text);
}

int pattern_list_match_at(const char* list, const char* text, int* at_flag) {
    int ignored;
    return ListMatch(list, text, false, ItemMatch::WildcardWithAt, at_flag ? at_flag : &ignored);
}

int is_ip_literal(const char* text) {
    const char* p = text;
    if (*p == '[') ++p;
    for (; *p; ++p) {
        // A ']' settles the result at once: it must be the last byte. Only the characters are
        // checked, not the form, so "face" also gives 1.
        if (*p == ']') return p[1] == 0;
        bool hex = (*p >= '0' && *p <= '9') || (*p >= 'a' && *p <= 'f') || (*p >= 'A' && *p <= 'F');
        if (!hex && *p != '.' && *p != ':') return 0;
    }
    return 1;
}
