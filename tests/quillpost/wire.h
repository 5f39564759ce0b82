// Text forms of the Quillpost wire that the test server reads and writes: pair text
// (name="value" with backslash escapes), the bare name=value words of the long poll,
// Base64 as the client encodes it, and the name patterns of the file listing.
//
// Test tooling: standard library only, so the server stays independent of program code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillpost {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Reads pair text: blanks before a name are skipped, each pair is name, '=', a double
// quote, the value with \" \\ \r \n undone, and a closing quote. Reading stops at the first
// malformed pair; what was read before it is returned.
Pairs ParsePairs(std::string_view text);

// Writes pair text: each pair as name="escaped value" followed by one blank.
std::string FormatPairs(const Pairs& pairs);

// The value with a backslash before each double quote and backslash, and CR and LF
// written as \r and \n: the escaping of a double-quoted value.
std::string EscapeValue(std::string_view value);

// The value of the first pair called `name`, or nothing.
std::optional<std::string> PairValue(const Pairs& pairs, std::string_view name);

// Splits at runs of blanks; empty words are dropped.
std::vector<std::string> SplitWords(std::string_view text);

// Leading decimal digits (with an optional '-') as a number, like atol: 0 when none.
long long LeadingNumber(std::string_view text);

// Standard-alphabet Base64 with '=' padding, no line breaks.
std::string EncodeBase64(std::string_view bytes);

// Decodes one Base64 text; nothing when it holds a character outside the alphabet or has
// a length that is not a whole number of groups.
std::optional<std::string> DecodeBase64(std::string_view text);

// Whether `name` matches `pattern`, where '*' stands for any run of characters (slashes
// included) and every other character for itself, compared with exact case.
bool MatchesPattern(std::string_view pattern, std::string_view name);

// Lower-case copy of an ASCII text.
std::string Lower(std::string_view text);

} // namespace quillpost
