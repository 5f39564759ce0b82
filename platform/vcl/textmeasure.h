// Measuring texts for layout: the cached TextWidth that windows size their controls with, the
// device-context measurement MyTextWidth, and the cache's release.
//
// TextWidth measures on the canvas of the measuring form (the hidden form that the program
// records with TextWidthSetMeasuringForm) and remembers the last 25 texts measured in that
// canvas's font: a text measured again in the same font (the same font object, or equal name,
// size and style; colour does not count) is answered from the cache, and a text in another
// font gives the canvas that font and empties the cache. Before the measuring form exists, a
// canvas of the layer's own measures in the control's font, without the cache.
//
// MyTextWidth measures through the control's window's device context (GetDC and
// GetTextExtentPoint32, gdi.h) in the font that context holds: the context's own, not the
// control's font, which is never selected into it.
//
// Where the layer departs from the API, and why: TextWidth's canvas has no device context to fail,
// so the error lines of a missing or unreleasable one never occur; a text is measured on its
// UTF-8 text (the screen's), not byte by byte.
#pragma once

#include "platform/vcl/controls.h"

class TCustomForm;

// The width in pixels of the text in the font (0 for the empty text); see above.
int TextWidth(TWinControl* control, TFont* font, const AnsiString& text);
// The same with a copy of the font made bold (bold true) or not bold (false).
int TextWidth(TControl* control, TFont* font, const AnsiString& text, bool bold);
// The width of the text as the control's window's device context measures it (see above); 0
// without a control, for a control on no window, or when the context cannot be had or cannot
// measure.
int MyTextWidth(TWinControl* control, const AnsiString& text);
// Empties the 25 cached texts; a second call does nothing more.
void TextWidthCacheFree();
// Records the form on whose canvas TextWidth measures (null forgets it).
void TextWidthSetMeasuringForm(TCustomForm* form);
// How many texts the measuring form's canvas has measured since the start (the cache's
// misses); tests read it to see what the cache answered.
int TextWidthMeasureCount();
