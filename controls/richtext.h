// The text work of the rich edit with links, apart from any window: preparing a text for the
// window, and finding the runs of quoted lines and the links that it colours.
//
// Positions are byte positions of the prepared text, which are the window's character
// positions (platform/vcl/richedit.h).
#pragma once

#include <vector>

#include "platform/vcl/ansistring.h"

// A range of characters: from start up to but excluding end.
struct TextRun {
    int start;
    int end;
    friend bool operator==(const TextRun& a, const TextRun& b) {
        return a.start == b.start && a.end == b.end;
    }
};

// The most links that one call colours is this many plus one: the walk stops once more than
// this many are coloured. Links beyond it stay clickable.
constexpr int kMostColouredLinks = 100;

// The text as the window gets it: a text that begins with the UTF-16 little-endian byte order
// mark (0xFF 0xFE) is decoded to UTF-8 whole (every character, not the low byte of each);
// then every carriage return is removed, so that each line break is one character.
AnsiString PrepareLinksText(const AnsiString& text);

// The maximal runs of consecutive quoted lines: a line's depth is the number of '>' at its
// very start, and odd depths are quoted (1, 3, 5; depths 0, 2, 4 are not). A run goes from its
// first line's start to the start of the line after it, or to the end of the text. Lines end
// at line feeds.
std::vector<TextRun> FindQuoteRuns(const AnsiString& text);

// The links to colour, in order: at each position from 0 to the length less 2 that starts the
// text or follows a link separator, and where a link starts (LinkKind), the extent that
// GetLinkText gives, when it is not empty. At most kMostColouredLinks + 1 runs.
std::vector<TextRun> FindLinkRuns(const AnsiString& text);
