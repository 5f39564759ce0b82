// The caret of a memo (TMemo, stdctrls.h), placed and read as the API counts places in its
// Text: a UTF-8 sequence is one character, the CR LF between lines two. Qt counts UTF-16
// units and one place per line break; these functions turn the one into the other.
//
// A memo without its window has no caret: MemoSetSelStart then does nothing and gives false,
// and MemoSelStart gives 0. A place past the end is the end; one inside a CR LF is the start
// of the next line. Setting the place clears the selection. User-interface thread only.
#pragma once

class TMemo;

bool MemoSetSelStart(TMemo* memo, int position);
int MemoSelStart(TMemo* memo);
