// What the compose window writes: the reply subject, the two templates and their filling, the
// attachments' records, the envelope recipients of a message's header pairs, and the message
// text that is stored as a draft or Sent copy and sent over SMTP.
//
// A template's fields stand between double bars ("||ToFirstName||"); filling it walks the
// template once, so that a text brought in by a field (the quoted message, a name) is never
// searched for fields: a replied message that holds "||Cursor||" or "||ToFirstName||" is
// quoted as it stands.
//
// The message text is the header pairs, one line each (the window's pairs in their walking
// order, every pair, an empty value and the "BCC" pair included: the Sent copy and the draft
// keep it; the SMTP client leaves the BCC lines out of what it sends), then the body:
//   - without attachments, "MIME-Version: 1.0" and a plain text part labelled with what the
//     text really is: "us-ascii" and "7bit" for ASCII text, "utf-8" and "8bit" for text with
//     bytes from 0x80 up (the program's texts are UTF-8), and quoted-printable when a line is
//     longer than SMTP carries (998 bytes): MimeTextPart of net/guimime.h;
//   - with attachments, the multipart body of GuiMime (net/guimime.h), whose text part is
//     the same MimeTextPart.
// The body's line ends are CR LF whatever the memo gave (a bare LF is no line end on the wire).
// A header value with bytes from 0x80 up is written as encoded words of RFC 2047: in the
// address headers (From, To, CC, BCC, Reply-To, Sender) each display name alone, elsewhere the
// whole value; 8-bit bytes have no place in a header, and the store decodes the words again
// when it reads a draft or Sent copy back.
// The "Date" pair is the current time with the zone's real offset (half-hour zones kept).
//
// User-interface thread only (the translations).
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/pairs.h"
#include "platform/vcl/ansistring.h"
#include "runtime/alist.h"

struct ParsedMessage;

// The reply subject: the translation of "Re:", a blank and the subject, unless the subject
// begins with that translation or with "Re:" (letter case ignored).
AnsiString AddSubjectRe(AnsiString subject);

AnsiString ReplyTemplate();
AnsiString NewMessageTemplate();

// A filled template and the caret's place in it: the characters (UTF-8 sequences count one,
// CR and LF one each) before the first "||Cursor||"; 0 without one.
struct TemplateFill {
    AnsiString text;
    int caret = 0;
};

// Fills the template's fields: "||ToFirstName||" (the first name of the To value when it holds
// exactly one address), "||QuoteOriginalMessage||", "||OriginalFromName||", "||OriginalDate||"
// and "||OriginalTime||" (of the replied message, in its sender's zone; empty without one),
// "||Signature||", "||MyFirstName||" and "||Cursor||" (empty). Other text, unknown fields
// included, stays as it is.
TemplateFill TemplateApply(const ParsedMessage* replied, AnsiString to, AnsiString text);

// One attachment of a compose window: a file read when the message is built, or bytes held in
// memory (a part of a loaded draft).
struct AttachmentData {
    AnsiString Path;        // the file's path, or the part's name
    AnsiString ContentType; // in-memory attachments only
    AnsiString Data;        // in-memory attachments only (may hold zero bytes)
    bool InMemory = false;
};

// Every bare address of the values of the pairs named "To", "CC" and "BCC" (letter case of
// the names ignored), in walking order, each once.
AList<AnsiString> ComposeRecipients(APairs& headers);

// How building a message ended.
enum class ComposeBuild { kBuilt, kUnreadableAttachment };

// Sets the "X-Mailer" and "Date" (of now) pairs and builds the message text of the pairs, the
// body and the attachments. A file attachment that cannot be read stops it: its path is given
// in failed_path.
ComposeBuild ComposeMessageText(APairs& headers, AnsiString body,
                                const AList<AttachmentData>& attachments, int32_t now,
                                AnsiString* text, AnsiString* failed_path);

// Building in two steps, so that the heavy one can run away from the user-interface thread:
// ComposePrepare sets the "X-Mailer" and "Date" pairs and works out on that thread what needs
// it (the header lines, the text part with its translated character set, the attachments'
// names and content types); ComposeRun, on any thread, reads the files, encodes them and
// puts the message together, touching nothing shared. ComposeMessageText is the two at once.
struct ComposeJob {
    struct File {
        AnsiString name, type;
        AnsiString path; // a file read by ComposeRun
        AnsiString data; // or the bytes held
        bool in_memory = false;
    };
    AnsiString head;      // the header lines
    AnsiString text_part; // the body as written (with its MIME-Version line when alone)
    bool multipart = false;
    std::vector<File> files;
};
ComposeJob ComposePrepare(APairs& headers, AnsiString body,
                          const AList<AttachmentData>& attachments, int32_t now);
ComposeBuild ComposeRun(const ComposeJob& job, AnsiString* text, AnsiString* failed_path);

// The body's text part as it is written without attachments: its header lines, an empty line
// and the text encoded as they say.
AnsiString ComposePlainBody(AnsiString body);

// The header value as it is written (see above); a plain ASCII value unchanged.
AnsiString ComposeHeaderValue(AnsiString name, AnsiString value);

// The text with every line ended by CR LF (a bare CR or LF becomes CR LF).
AnsiString ComposeLineEnds(AnsiString text);
