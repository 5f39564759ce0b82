// Text functions of the base library for mail headers and web forms: subjects without their
// reply and forward marks, e-mail addresses taken out of header texts and matched against
// patterns, header parameters, split URLs, escapes for HTML pages and form fields, and the
// content type of a file name. Outputs without a stated size hold 1,000 bytes; the HTML
// outputs hold five bytes per input character and a terminator.
#pragma once

// Subjects.
// Copies subject without every "re:", "sv:", "fw:", "fwd:", "(fwd)" and "re[...]" (case
// folded, anywhere in it; a "re[" without its ']' stays), at most count - 1 characters, into
// out. Gives the number of characters copied.
int subject_strip(const char* subject, char* out, int count);
// 1 when the stripped subject (1,000 bytes) matches pattern: with wild_match when the pattern
// holds '*' or '?', else when the pattern occurs in it with case folded.
int subject_match(const char* pattern, const char* subject);
// Reads a part marker "(part/total)" or "[part/total]" near the subject's end: base gets the
// subject before the bracket, name the word of the base that holds its last '.' (cut at the
// next blank, 100 bytes), part and total the numbers. 1 when found with 0 <= part <= total,
// 0 < total <= 1,000; else 0 with part and total 1, name "file.dat" and base the subject.
int subject_part_numbers(const char* subject, char* base, char* name, int* part, int* total);

// Addresses.
// Without a leading '<' and from '>' on: the user before the at sign and the domain after it
// (each at most 200 bytes; the domain in lower case). 0 when there is no at sign (user then
// gets the text and domain the empty text), else 1.
int address_split(const char* address, char* user, char* domain);
// The address around the at sign that follows the text's last double quote (or its first at
// sign when none follows it): a quoted local part with its quotes, or the characters before
// it that may stand in an unquoted one, and the domain behind it ("[1.2.3.4]", "#123" or a
// host name). At most count bytes into out (which holds count + 1). 1, or 0 with out empty
// when there is no at sign or it starts the text.
int address_extract(const char* text, char* out, int count);
// The first word (at blanks, tabs, line feeds and angle brackets) of the lower-cased text
// that holds an at sign, without surrounding double quotes (500 bytes). When there is none:
// "<>" for a text starting with "<>", else a copy of the text, and then the text itself is
// returned instead of out.
const char* address_first(const char* header, char* out);
// The text behind a leading '<', cut at the first '>' (200 bytes). Returns out.
char* address_strip_angles(const char* text, char* out);
// The same with 999 bytes; the empty text for null. Returns out.
char* address_unangle(const char* text, char* out);
// Splits a "Name <address>" text (1,000 bytes) into words at angle brackets and white space,
// double-quoted words kept whole (18 words): a quoted word is the name (without its quotes),
// a word holding an at sign the address (the last one wins); without a quoted name, the name
// is the other words joined by blanks. Each at most size - 1 bytes. 1.
int address_name_split(const char* text, char* name, char* address, int size);
// 1 when pattern ("*" for any text; with '*', a wildcard; else a part that must occur, case
// counting) matches the text, its name or its address (address_name_split).
int address_match(const char* pattern, const char* text);
// The same with case folded: pattern is a wildcard when its first '*' is not followed by
// another '*', or, without '*', when it holds '?'; tried on the text and on each of its
// words at double quotes and angle brackets (49), leading white space skipped.
int address_match_nc(const char* pattern, const char* text);

// Header parameters and URLs.
// A text that does not start with a double quote is returned itself; else the part behind
// the quote up to the next one (100 bytes) is copied to out and returned.
const char* unquote(const char* text, char* out);
// A quoted value without its quotes, or an unquoted one up to the first blank, ';', ',', CR
// or LF (999 bytes). Returns out.
char* param_value(const char* text, char* out);
// With "//": the host up to the next '/' and the path from there (empty without one);
// without: no host and the path from the first '/'. 1.
int url_host_path(const char* url, char* host, char* path);
// Skips a leading "http:" (case folded); with "//" the host up to the next '/'; the folder is
// the path up to its last '/' with '/' added when it is not empty; the file is the part
// behind the last '/', or the whole path when it has none. 1.
int url_split(const char* url, char* host, char* folder, char* file);
// The scheme before "//" (with its ':'), the host behind it up to the next '/', the folder
// between that '/' and the last '/' (empty when they are one), the file after it. 0 when
// "//" or the '/' after the host is missing (outputs empty), else 1.
int url_split_scheme(const char* url, char* scheme, char* host, char* folder, char* file);

// HTML and form texts. A text of 601 characters or more is returned itself, unescaped; null
// gives the empty text. Otherwise the escaped text goes into out, which is returned.
// "<", ">", "&" as "&lt;", "&gt;", "&amp;", a blank as "+", "+" as "&#43;" and a double quote
// as "&#34;".
const char* html_escape_form(char* out, const char* text);
// The same with blanks unchanged.
const char* html_escape(char* out, const char* text);
// The same as html_escape with double quotes dropped.
const char* html_escape_noquote(char* out, const char* text);
// The reverse of html_escape_form (at most 1,000 output characters): '+' as a blank, "&lt;",
// "&gt;", "&amp;" and decimal references "&#1;" to "&#255;" as their characters; any other
// '&' is copied. Returns out.
char* html_unescape_form(char* out, const char* text);
// The content type of a file name by the first of its known extensions found anywhere in
// it, case folded ("image/JPEG", "text/HTML", ...); "application/octet-stream" otherwise.
const char* mime_type_of(const char* file_name);
