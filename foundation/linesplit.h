// Wrapping a text to a width in pixels, measured on a canvas in its current font: the
// confirmation window wraps its message this way. Lines break only between word pieces
// (tokenize.h), so a word, a link kept whole or a UTF-8 sequence is never cut.
#pragma once

#include "platform/vcl/ansistring.h"
#include "platform/vcl/graphics.h"
#include "runtime/alist.h"

// Empties `lines`, then fills it with the wrapped lines of the text. Paragraphs are the
// text's lines: with `keep_empty` every line (TokenizeLines), so an empty line stays an empty
// line; otherwise the non-empty runs between carriage returns and line feeds. Each paragraph
// is cut into word pieces at blanks and tabs (links kept whole with `keep_links`); a piece
// that would make a non-empty line wider than `width` starts a new line. A line may be
// exactly `width` wide; a piece wider than it stands alone, unbroken. Lines keep the blanks
// that end their last piece.
void SplitDataToLines(AnsiString text, int width, TCanvas* canvas, AList<AnsiString>& lines,
                      bool keep_empty, bool keep_links);

// The lines of SplitDataToLines, each followed by one line feed (the last one too).
AnsiString SplitToLines(AnsiString text, TCanvas* canvas, int width, bool keep_empty,
                        bool keep_links);
