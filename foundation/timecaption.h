// Durations as the user sees and types them: exact captions ("15 minutes", "1.5 hours",
// "2 days"), rounded approximations ("3 weeks"), times relative to now ("in 5 minutes",
// "2 hours ago", "Now"), and the reading of a typed interval ("10 min", "1.5 hours").
//
// Every word passes through the translation table by its English text: whole phrases as
// they are, phrases with a number as translated formats, and unit words one by one.
#pragma once

#include "platform/vcl/ansistring.h"

// A duration in minutes, exact: in minutes unless it is a whole number of hours or of half
// hours above 30 minutes; a whole number of days when it is one ("1 minute", "45 minutes",
// "1.5 hours", "24.5 hours", "25 hours", "2 days"). 0 gives "0 minutes".
AnsiString TimeCaption(int minutes);

// A duration in seconds, exact: TimeCaption of the minutes when it is a whole number of
// them, else in seconds ("1 second", "90 seconds").
AnsiString TimeCaptionSeconds(int seconds);

// A duration in seconds rounded to the nearest whole count of the largest unit that fits:
// seconds under a minute, then minutes, hours (from 59.5 minutes), days (from 23.5 hours),
// weeks (from 13.5 days), months (from 8 rounded weeks) and years (from 20 rounded months).
// The singular word exactly when the count is 1. Negative values are written in seconds.
AnsiString TimeCaptionApprox(int seconds);

// Reads a typed interval: a positive decimal number, optional white space and one unit word
// (English or translated, any letter case) that ends the text: "min", "mins", "minute",
// "minutes", "sec", "secs", "second", "seconds", "hour", "hours", "day", "days". Gives the
// seconds (truncated), 0 for the empty text, -1 for anything else (no number, a negative
// number, no unit, anything before the number or after the word). Only the first 998
// characters are read.
int ParseTimeInterval(AnsiString text);

// Sets unit to `seconds` when `rest` is the English `word` or its translation, letter case
// ignored, in full; otherwise leaves unit as it is.
void ParseTimeIntervalCheckOne(const char* rest, int& unit, const char* word, int seconds);

// The moment `difference` seconds from now (moment minus now) in words: "Now" from -59 to 2
// seconds, else "in %s" or "%s ago" with TimeCaptionApprox of its size.
AnsiString LibRelativeTimeText(int difference);

// As LibRelativeTimeText, but "Now" only for a difference of 0.
AnsiString LibRelativeTimeText2(int difference);
