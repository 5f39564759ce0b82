// The MIME parts of a parsed message: the message text is split into its plain-text body, its
// HTML body and its other parts (attachments, pictures, attached messages) by the MIME reader
// (net/mimeparse.h), walking nested multiparts up to eight levels below the message's own.
// The decoded bytes of the parts are kept only when part data are asked for; otherwise each
// part is listed with its name, type and length.
//
// A part's name is one safe file name component wherever it comes from: no "/" or "\", no
// control character, never "." or ".." (a part saved under its name stays in the folder it
// is saved to). A part without a name gets a made-up one: the translation of "Part", "_", its
// number and an extension chosen from its type (".jpg", ".gif", ".htm", ".txt", ".msg").
//
// User-interface thread only.
#pragma once

#include "mail/store.h"

// Fills the bodies and parts of a record whose source holds the whole message text, and sets
// has_part_data to with_part_data. A message without any body part gets an empty body_text
// (logged); one with only an HTML body gets body_text converted from it.
void MessageParseParts(ParsedMessage* parsed, bool with_part_data);

// The name reduced to one safe file name component (see above); the empty text when nothing of
// it is left.
AnsiString MessagePartSafeName(const AnsiString& name);
