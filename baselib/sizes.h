// Yes/no words and size texts typed by people or found in configuration texts, and sizes
// and counts written in short human-readable forms. Case is folded in ASCII.
#pragma once

// 1 for "true", "yes", "y", "on", "checked", "selected" / "false", "no", "n", "off"; 0
// otherwise, also for null and "".
int is_true_word(const char* text);
int is_false_word(const char* text);
// 1 when the first byte, lowered, is 'y' or 't'.
int is_yes(const char* text);

// The leading number with the unit letters of the text's first word (at most 100 bytes, cut
// at the first blank or tab, lowered); the unit tests are substring tests, so any word
// holding an 'm' counts as megabytes for size_to_bytes, and a unit behind a blank is not
// seen. Results are 32-bit and wrap as such.
// "gig"/"gb": times 2^30, else "mb"/"m": 2^20, else "k": 1,024, else bytes.
int size_to_bytes(const char* text);
// In megabytes: "gig"/"gb"/"g": times 1,000, else "mb"/"m", or no "k": the number, else
// ("k" only) divided by 1,024.
int size_to_mb(const char* text);
// The number read as floating; "gig"/"gb"/"g": times 10^9, else "mb"/"m": 10^6, else "k":
// 10^3.
double size_to_bytes_decimal(const char* text);
// All decimal digits of the text joined into one number, other bytes skipped; 'k' or 'K'
// anywhere: times 2^10, else 'm'/'M': 2^20, else 'g'/'G': 2^30.
int size_digits_to_bytes(const char* text);

// "1.5gig", "21mb", "1.5mb", "21kb", "1.5kb" or "%d" of a byte count (out of 32 bytes).
char* bytes_text(char* out, int bytes);
// "%dgb"/"%.1fgb" above 20 / from 1 gigabyte, then the same in mb and kb, else "%d".
char* bytes_text_d(char* out, double bytes);
// "1 byte", "9,999 bytes", "19 KB" (above 9,999 bytes), "19 MB" (above 9,999 KB), cut at
// size - 10 bytes. bytes_caption_b writes " B" in place of " byte(s)".
char* bytes_caption(int bytes, char* out, int size);
char* bytes_caption_b(int bytes, char* out, int size);
// "%d"; above 90,000 "%dk" of count / 1,000; above 5,000,000 "%dm" of count / 1,000,000
// (out of 32 bytes).
char* count_text_k(int count, char* out);
// Skips one leading '+', removes blanks and '-' in place while scanning; 1 when everything
// else is a decimal digit, 0 at the first other byte (the text then stays partly changed).
int is_phone_number(char* text);
