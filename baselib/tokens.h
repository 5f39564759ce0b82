// In-place tokenizers and copies of parts of texts. The tokenizers turn delimiters into
// terminators, store the start of each piece in an array, end the array with a null entry
// and return the number of pieces; count is the array's size, and each stops early so that
// the null still fits (a count below 1 stores nothing and gives 0). Pieces that are not in
// the text ("," and "=") point to constant texts of the library: do not write into them.
#pragma once

// Runs of delimiters separate words; at most count - 1 words.
int split_words(char* text, char** array, const char* delimiters, int count);
// As split_words, but a word that starts with a double quote runs to the closing quote
// (quotes kept) and then on to the next delimiter; at most count - 2 words.
int split_words_quoted(char* text, char** array, const char* delimiters, int count);
// As split_words_quoted with the quotes removed: the word starts behind the opening quote
// and ends at the closing one (anything between it and the next delimiter is dropped).
int split_words_unquote(char* text, char** array, const char* delimiters, int count);
// Every single delimiter ends a field, so empty fields count (also one after a final
// delimiter); a field that starts with a double quote is unquoted as above; at most
// count - 2 fields. An empty text has no field.
int split_fields(char* text, char** array, const char* delimiters, int count);
// Every occurrence of delimiter ends a field, empty fields included; at most count - 5.
int split_at_char(char* text, char** array, char delimiter, int count);
// Words separated by CR, LF, blanks, tabs and commas; when the first byte after a word that
// is not white space is a comma, the piece "," follows the word. Stops when no more than two
// places of the array are left.
int split_list(char* text, char** array, int count);
// Blanks and tabs skipped; a double-quoted item (backslash pairs kept inside) is a piece
// without its quotes; a '=' is the piece "="; a plain word ends at '=', blank or tab, and a
// '=' that ends it is a piece of its own. At most count - 1 pieces.
int split_assignments(char* text, char** array, int count);

// One piece of text up to c, which becomes a terminator; *cursor is set behind it, or to
// null when c does not occur. A null text continues from *cursor; null when there is none.
char* split_at(char* text, char c, char** cursor);
// Skips delimiters and gives the next token, cut at the next delimiter; *cursor points
// behind that delimiter, or is null at the end. A null text continues from *cursor; null
// when no token is left.
char* token_next(char* text, const char* delimiters, char** cursor);

// The text behind the n-th blank (at most 999 bytes), or the empty text when it has fewer
// blanks. Returns out.
char* after_words(char* out, const char* text, int n);
// Copies from *cursor up to c or the end, at most count bytes, and leaves *cursor there
// (on c). Returns the number of bytes copied.
int copy_until_char(const char** cursor, char c, char* out, int count);
// The same up to the first place where stop begins.
int copy_until_text(const char** cursor, const char* stop, char* out, int count);
// The n-th word (from 1) of text split at blanks, CR, LF and tabs (at most 98 words), or the
// empty text. Returns out (999 bytes).
char* nth_word(char* out, const char* text, int n);
