// Wrapping to a pixel width (see linesplit.h).
#include "foundation/linesplit.h"

#include "foundation/tokenize.h"
#include "runtime/trace.h"

// Wraps text greedily: it is cut into paragraphs, each paragraph into pieces, and pieces are
// joined to the current line until the next one would pass the width. The lines are collected in a
// list, which SplitToLines then joins into one text.
void SplitDataToLines(AnsiString text, int width, TCanvas* canvas, AList<AnsiString>& lines,
                      bool keep_empty, bool keep_links) {
    QM_TRACE();
    lines.Clear();
    AList<AnsiString> paragraphs;
    if (keep_empty) {
        TokenizeLines(text, paragraphs);
    } else {
        Tokenize(text, "\r\n", paragraphs);
    }
    AList<AnsiString> pieces;
    for (int p = 0; p < paragraphs.Count(); ++p) {
        TokenizeWithSpaces(paragraphs.Item(p), " \t", pieces, keep_links);
        AnsiString line;
        for (int i = 0; i < pieces.Count(); ++i) {
            const AnsiString& piece = pieces.Item(i);
            // The joined text is measured as a whole. An empty line takes any piece, so a piece
            // that is too wide causes no empty line before it.
            if (!line.IsEmpty() && canvas->TextWidth(line + piece) > width) {
                lines.Add(line);
                line = piece;
            } else {
                line += piece;
            }
        }
        // The loop stores a line only when another starts, so the last one is added here.
        if (!line.IsEmpty() || keep_empty) lines.Add(line);
    }
}

AnsiString SplitToLines(AnsiString text, TCanvas* canvas, int width, bool keep_empty,
                        bool keep_links) {
    QM_TRACE();
    AList<AnsiString> lines;
    SplitDataToLines(text, width, canvas, lines, keep_empty, keep_links);
    AnsiString joined;
    for (int i = 0; i < lines.Count(); ++i)
        joined += lines.Item(i) + "\n";
    return joined;
}
