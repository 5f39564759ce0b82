// The MIME content type of a file attachment, chosen from the file name's extension by a
// fixed table; whatever the table does not know is "application/octet-stream".
#pragma once

#include "platform/vcl/ansistring.h"

// Writes the content type of the name (a file name or a whole path; at most its first 999
// bytes are looked at, without regard to case) into `type`, at most size - 1 bytes and a
// terminator, and gives `type`. The extension is the text from the last '.' of the whole
// name: ".h" and ".c" must match exactly, every other row of the table matches an extension
// that begins with it (".json" is ".js", ".config" is ".conf"), and the last matching row
// wins. Logged at the debug level. size must be at least 1.
char* lib_content_type(const char* name, char* type, int size);

// lib_content_type through a buffer of 1,000 bytes.
AnsiString LibContentType(AnsiString name);
