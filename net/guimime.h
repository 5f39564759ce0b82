// GuiMime builds the multipart/mixed body of an outgoing message with attachments: one text
// part and one Base64 part per attached file. The caller writes its own header lines, then
// appends GetData(), which begins with the MIME header lines, and sends the whole text.
//
// Choices, and why:
//  - A text part holding bytes from 0x80 up is labelled "8bit", with the translated charset
//    or, when the translation is still "us-ascii", "utf-8" (the program's texts are UTF-8):
//    labelled "7bit" and "us-ascii" it would be garbled by every reader. A text with a line
//    longer than SMTP carries (998 bytes before its CR LF) goes quoted-printable, in lines of
//    at most 76 characters. One rule for every text part, the single-part body of a message
//    without attachments included (MimeTextPart).
//  - A file name that is not plain printable ASCII (or holds '"' or '\') is never put into a
//    header as it is: the Content-Type gets it as encoded words of RFC 2047 and the
//    Content-Disposition as a parameter of RFC 2231 (filename*), folded into short lines.
//    A raw name could break the header (a line break starts a new header of the sender's
//    choosing) and 8-bit bytes have no place in a header.
//  - A content type that is empty or holds anything but printable ASCII becomes
//    "application/octet-stream" (the stored type of a received attachment is outside input).
//  - AddFilePart, AddMadePart and GetData use no translation, log or shared state: once its
//    text parts are added (AddPart translates), a GuiMime may be filled and read on a worker
//    thread, so that a large attachment is encoded away from the user-interface thread.
#pragma once

#include "platform/vcl/ansistring.h"
#include "platform/vcl/tobject.h"
#include "runtime/alist.h"

// A text part: its Content-Type and Content-Transfer-Encoding lines, an empty line and the
// text encoded as they say. The text's lines end with CR LF.
AnsiString MimeTextPart(AnsiString text, AnsiString content_type);

// The text as encoded words of RFC 2047 (UTF-8, Base64) of at most 39 bytes each, folded
// between words with CR LF and a blank; a word never splits a UTF-8 sequence. A reader joins
// adjacent words without the white space between them.
AnsiString MimeEncodedWords(AnsiString text);

class GuiMime : public TObject {
  public:
    GuiMime() = default;
    ~GuiMime() override;

    // A text part of the given content type, its text unchanged.
    void AddPart(AnsiString text, AnsiString content_type);
    void AddTextPart(AnsiString text) { AddPart(text, "text/plain"); }
    // An attachment of the file's bytes in Base64.
    void AddFilePart(AnsiString file_name, AnsiString content_type, AnsiString data);
    // A part given whole: its header lines, an empty line and its encoded body (MimeTextPart).
    void AddMadePart(AnsiString part);
    // "----------" and ten digits, ten more while any part holds it.
    AnsiString CreateBoundary();
    // The whole MIME body.
    AnsiString GetData();

    int Count() const { return parts.Count(); }

  private:
    AList<AnsiString> parts;
};
