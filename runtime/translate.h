// The translation lookup that every layer calls.
//
// Every text the user sees is written in English and looked up with the English text as the
// key. The lookup itself belongs to the translation layer (lang/lang.h), which sits above the
// runtime: it installs its table's lookup here when it starts, so that the runtime and the
// foundation can translate without depending on it. Until a lookup is installed (and in
// programs and tests built without the translation layer) every text is its own
// translation.
#pragma once

#include "platform/vcl/ansistring.h"

// The lookup: the translation of the text, or the text itself (the same pointer).
using TranslateLookup = const char* (*)(const char* text);

// Installs the lookup (null: none, every text stands for itself).
void SetTranslateLookup(TranslateLookup lookup);

// The translation of `text` in the current language, or `text` itself (the same pointer)
// when there is none. A translation stays valid until the next load or lang_free. The result
// is a plain text: never use it as a printf format (see lang_getf).
const char* lang_get(const char* text);

// The lookup of a printf format: the translation only when it has exactly the conversions of
// the English format (the same arguments in the same order, of the same kinds), else the
// format itself. The result can be filled in with the arguments meant for the English format.
const char* lang_getf(const char* format);

// The lookup for an AnsiString: a new text holding the translation or a copy of the text.
AnsiString alang_get(AnsiString text);

// True when `a` and `b` consume the same printf arguments: the same conversions, with the
// same length modifiers and '*' widths and precisions, in the same order. "%%" counts for
// nothing; flags, widths and precisions given as digits may differ.
bool lang_same_conversions(const char* a, const char* b);
