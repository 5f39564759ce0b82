// The program's system dialogs: open and save file, choose folder, choose colour, with the
// translated file-type filters. A cancelled dialog gives the empty text, the empty list or
// false; none of these raises or reports an error. Nothing but the 16 custom colours is kept
// between calls (they start black at each run). User-interface thread only.
#pragma once

#include "platform/vcl/ansistring.h"
#include "platform/win/windowtypes.h"
#include "runtime/alist.h"

class TWinControl;

// Appends the pair name, pattern (each zero-terminated) at *cursor in the list that begins
// at start, advances *cursor behind the pattern's zero and writes the list's closing zero
// there. A pair that would bring the list to 1,000 bytes or more (with its zeros) is dropped.
void add_filter(char* start, char** cursor, AnsiString name, AnsiString pattern);

// The built lists, each in a fresh scratch buffer (valid until four more are taken):
// "All Files" "*", "Text Files" "*.txt", "Html Files" "*.html;*.htm", "Image Files"
// "*.gif;*.jpg;*.bmp" (names translated).
char* open_filters();
// "Sound Files" "*.wav", "All Files" "*".
char* sound_filters();
// "Image Files" "*.jpg;*.gif;*.bmp", "All Files" "*".
char* image_filters();
// The caller's pair (name as given) followed by "All Files" "*".
char* custom_filters(AnsiString name, AnsiString pattern);

// The open dialog: starts in the folder of path (else, for sound or image, the program
// folder), with the picture, sound, general or the caller's filter; gives the chosen full
// paths (several with multiple), empty when cancelled.
AList<AnsiString> MyOpenDialog3(TWinControl* owner, AnsiString path, bool sound, bool image,
                                bool multiple, AnsiString filter_name, AnsiString filter_pattern);
// One file, no custom filter: its path or the empty text.
AnsiString MyOpenDialog2(TWinControl* owner, AnsiString path, bool sound, bool image);
// One file with the caller's filter: its path or the empty text.
AnsiString MyOpenDialogWithFilter(TWinControl* owner, AnsiString path, AnsiString filter_name,
                                  AnsiString filter_pattern);

// The open dialog's hook: brings the dialog to the front when it starts and centres it over
// its owner (or the work area) when it is ready. Always 0.
UINT_PTR GetOpenFileNameHook(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// The save dialog proposing path, with default_extension and the caller's filter (none when
// the name is empty). A chosen path in a missing folder (not directly in a root) is asked
// about; any answer but OK gives the empty text. The folder is not created.
AnsiString MySaveDialogWithFilter(TWinControl* owner, AnsiString path,
                                  const char* default_extension, AnsiString filter_name,
                                  AnsiString filter_pattern);
AnsiString MySaveDialog(TWinControl* owner, AnsiString path, const char* default_extension);

// The folder browser titled with the prompt; the chosen folder or the empty text. The start
// folder is accepted and not used.
AnsiString MyChooseFolderDialog(TWinControl* owner, AnsiString start_folder, AnsiString prompt);

// The colour dialog starting at colour (0x00BBGGRR) with the run's custom colours: true with
// colour set when one was chosen, false with colour unchanged.
bool MyColorDialog(TWinControl* owner, int& colour);
