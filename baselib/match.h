// Pattern matching of the base library: shell-style wildcards, numeric address ranges, and
// comma-separated lists of patterns with negation, for matching file names, addresses,
// subjects and host addresses.
//
// Wildcards: '?' is any one byte, '*' any run of bytes, "[...]" a class ("[^...]" inverted,
// "a-z" a range of signed bytes, a ']' or '-' first in the class is a member), and a
// backslash makes the next byte literal. Matching is byte for byte unless a function says it
// folds case (ASCII only).
#pragma once

// The wildcard matcher: 1 when text matches pattern, 0 when it does not, -1 when the text
// ended while the pattern still needed characters (so no later position can match either).
// fold non-zero compares plain characters with case folded. An unfinished class ends at the
// pattern's end, and a backslash at the pattern's end stands for itself.
int wild_do_match(const char* text, const char* pattern, int fold);

// 1 when pattern is "*" or wild_do_match (without / with folding) gives 1; else 0.
int wild_match(const char* pattern, const char* text);
int wild_match_nc(const char* pattern, const char* text);

// 1 when list is empty or "*", or when text matches (wild_match) one of the patterns of the
// list, which is split at blanks and commas (the first 999 bytes, at most 98 patterns); else 0.
int wild_match_list(const char* list, const char* text);

// Dotted address ranges: both texts must have exactly four parts separated by '.'; a pattern
// part holding '-' is a range "low-high" of the part's integer value (bounds included), any
// other is a wildcard for the part ("10.0.1-50.*"). 1 when all four parts match, else 0.
int ip_range_match(const char* pattern, const char* address);

// ip_range_match when the pattern starts with a digit and holds '-' and that matches, else
// wild_match. 1 or 0.
int pattern_match(const char* pattern, const char* text);

// Comma-separated lists of patterns (pattern_match), case folded: an item beginning with '!'
// is negative. The last item that matches decides (1 for a positive item, 0 for a negative
// one); 0 when none matches, 1 for an empty list. The text's first 990 bytes and each item's
// first 100 bytes take part.
int pattern_list_match(const char* list, const char* text);
// The same with blanks and tabs taken off both ends of each item.
int pattern_list_match_trimmed(const char* list, const char* text);
// 0 for an empty list, else pattern_list_match_trimmed.
int pattern_list_match_nonempty(const char* list, const char* text);

// As pattern_list_match with wild_match in place of pattern_match, and with items beginning
// with '@' (after an optional '!'): the rest of such an item is matched and counts as a
// negative match. *at_flag is 1 when the last item to match was one of these, else 0.
int pattern_list_match_at(const char* list, const char* text, int* at_flag);

// 1 when the text, after an optional leading '[', holds only hexadecimal digits, '.' and ':'
// and at most a final ']' (an IPv4 or IPv6 address literal); the empty text gives 1.
int is_ip_literal(const char* text);
