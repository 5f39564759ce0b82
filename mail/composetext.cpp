// What the compose window writes (see composetext.h).
#include "mail/composetext.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "baselib/paths.h"
#include "calendar/model/dates.h"
#include "foundation/addresses.h"
#include "foundation/calendardate.h"
#include "foundation/contenttype.h"
#include "foundation/filetext.h"
#include "foundation/timebind.h"
#include "foundation/timeconv.h"
#include "foundation/wordwrap.h"
#include "mail/cache.h"
#include "mail/store.h"
#include "net/guimime.h"
#include "platform/vcl/sysutils.h"
#include "runtime/translate.h"
#include "runtime/version.h"

namespace {

// The scan ends at the first NUL. The cast to unsigned matters: where plain char is signed, a byte
// such as 0xC3 is negative and would never compare as 0x80 or more.
bool HoldsEightBit(const AnsiString& text) {
    for (const char* p = text.c_str(); *p; ++p)
        if (static_cast<unsigned char>(*p) >= 0x80) return true;
    return false;
}

// Headers whose values are address lists: only their display names are encoded.
bool IsAddressHeader(const AnsiString& name) {
    // AnsiSameText ignores case, so a header spelled "Cc" or "reply-to" is found too.
    for (const char* n : {"From", "To", "CC", "BCC", "Reply-To", "Sender"})
        if (AnsiSameText(name, n)) return true;
    return false;
}

// The characters of the first length bytes of a UTF-8 text.
int CharacterCount(const char* text, size_t length) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a character counts once,
    // at its first byte: "Zoë" is four bytes but three characters.
    int count = 0;
    for (size_t i = 0; i < length; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++count;
    return count;
}

// The values of a replied message's fields, worked out once.
struct ReplyFields {
    AnsiString quote, from_name, date, time;
};

// With no replied message every field stays empty, so TemplateApply fills the fields about the
// original with nothing.
ReplyFields RepliedFields(const ParsedMessage* replied) {
    ReplyFields f;
    if (!replied) return f;
    const AnsiString date_header = MessageHeader(replied, "Date");
    int32_t t = replied->date;
    const int sender_zone = date_zone_offset(date_header.c_str());
    // The local offset is taken at the message's own moment, not at the present one. For a sender
    // at +2 hours read at +1 hour, a message of 12:00 UTC would show as 13:00; moving it by 2 - 1
    // hours shows the sender's 14:00.
    const int local_zone = timelib_utc_offset(t);
    // Rendered in local time, the moment moved so that it shows the sender's clock.
    if (sender_zone != local_zone) t = t + sender_zone - local_zone;
    const TDateTime moment = TmToDateTime(t);
    f.time = TimeNoSeconds(moment);
    // The sender's zone is named only when it differs from the local one. The date below comes
    // from the same moved moment, so near midnight it is the sender's day as well.
    if (sender_zone != local_zone) f.time += " (" + FormatTimeZone(sender_zone) + ")";
    f.date = DateFormatLong(moment);
    f.quote = LibQuoteMessage(replied->body_text);
    f.from_name = LibExtractEmailName(MessageHeader(replied, "From"));
    return f;
}

} // namespace

// Puts the translated prefix before the subject unless a reply mark is there already. Both the
// translated form and the plain "Re:" are looked for, ignoring case, so "RE: Lunch" comes back
// unchanged.
AnsiString AddSubjectRe(AnsiString subject) {
    const AnsiString prefix = alang_get("Re:");
    const int n = prefix.Length();
    // An empty prefix must not be compared, as it would match the start of every subject.
    if (n > 0 && AnsiSameText(subject.SubString(1, n), prefix)) return subject;
    if (AnsiSameText(subject.SubString(1, 3), "Re:")) return subject;
    return prefix + " " + subject;
}

AnsiString ReplyTemplate() {
    return "Hi ||ToFirstName||,\r\n\r\n||Cursor||\r\n\r\n||OriginalFromName|| wrote on "
           "||OriginalDate|| at ||OriginalTime||:\r\n||QuoteOriginalMessage||\r\n\r\n"
           "||Signature||";
}

AnsiString NewMessageTemplate() {
    return "Hi ||ToFirstName||,\r\n\r\n||Cursor||\r\n\r\n||Signature||";
}

// Fills the template in one pass from left to right. Values go straight to the output and are not
// scanned again, so bars or field names inside a quoted message stay as plain text.
TemplateFill TemplateApply(const ParsedMessage* replied, AnsiString to, AnsiString text) {
    const ReplyFields reply = RepliedFields(replied);
    AnsiString to_first_name;
    const AList<AnsiString> to_list = LibSplitEmailList(to, false);
    // A first name is used only for a single recipient. With none or several the field is empty,
    // and "Hi ||ToFirstName||," becomes "Hi ,".
    if (to_list.Count() == 1) to_first_name = LibExtractEmailFirstName(to_list.Item(0));
    const struct {
        const char* name;
        const AnsiString* value; // null: the caret's place
    } fields[] = {{"ToFirstName", &to_first_name},
                  {"QuoteOriginalMessage", &reply.quote},
                  {"OriginalFromName", &reply.from_name},
                  {"OriginalTime", &reply.time},
                  {"OriginalDate", &reply.date},
                  {"Signature", nullptr},
                  {"MyFirstName", nullptr},
                  {"Cursor", nullptr}};
    std::string out;
    bool caret_set = false;
    TemplateFill fill;
    const char* p = text.c_str();
    while (*p) {
        const char* open = std::strstr(p, "||");
        if (!open) {
            out += p;
            break;
        }
        out.append(p, size_t(open - p));
        const char* name = open + 2;
        const char* close = std::strstr(name, "||");
        bool known = false;
        if (close) {
            const std::string field(name, size_t(close - name));
            for (const auto& f : fields) {
                if (field != f.name) continue;
                known = true;
                if (f.value) out += f.value->c_str();
                if (field == "Cursor" && !caret_set) {
                    // The caret is counted in characters of the text written so far, with CR and
                    // LF as one each. In the new message template with the first name "Zoë" it is
                    // 11: "Hi Zoë," is 7 and the two line ends add 4. Later Cursor fields are
                    // dropped without moving it.
                    fill.caret = CharacterCount(out.data(), out.size());
                    caret_set = true;
                }
                break;
            }
        }
        if (known) {
            p = close + 2;
        } else {
            // Not a field: the bars stay, and the text after the first of them is looked at
            // again.
            out += '|';
            // Moving on by one bar lets a field start at the second one. In "|||Cursor||" the
            // first try reads the name "|Cursor", which is unknown; one bar is kept and the next
            // try finds Cursor.
            p = open + 1;
        }
    }
    fill.text = AnsiString(out.data(), int(out.size()));
    return fill;
}

// Collects the addresses from the To, CC and BCC headers in the order the headers stand.
AList<AnsiString> ComposeRecipients(APairs& headers) {
    AList<AnsiString> recipients;
    APair pair;
    for (bool more = headers.PairStart(pair); more; more = headers.PairNext(pair)) {
        if (!AnsiSameText(pair.name, "To") && !AnsiSameText(pair.name, "CC") &&
            !AnsiSameText(pair.name, "BCC"))
            continue;
        const AList<AnsiString> addresses = LibExtractEmailAddressList(pair.value);
        for (int i = 0; i < addresses.Count(); ++i) {
            const AnsiString& address = addresses.Item(i);
            // An address named twice, say in both To and CC, is listed once.
            if (address.IsEmpty() || recipients.Contains(address)) continue;
            recipients.Add(address);
        }
    }
    return recipients;
}

// Turns CRLF, a lone CR and a lone LF each into CRLF. Text that already has CRLF throughout comes
// back the same, so a second pass does no harm.
AnsiString ComposeLineEnds(AnsiString text) {
    std::string out;
    out.reserve(size_t(text.Length()) + 16);
    const char* p = text.c_str();
    const char* end = p + text.Length();
    for (; p < end; ++p) {
        if (*p == '\r') {
            out += "\r\n";
            // The LF of a pair is stepped over here; otherwise "\r\n" would come out as two line
            // ends.
            if (p + 1 < end && p[1] == '\n') ++p;
        } else if (*p == '\n') {
            out += "\r\n";
        } else {
            out += *p;
        }
    }
    return AnsiString(out.data(), int(out.size()));
}

// The body when there are no attachments. ComposeRun joins it directly to the header lines, so it
// brings its own MIME-Version line; the text part of a multipart message is made without one.
AnsiString ComposePlainBody(AnsiString body) {
    return "MIME-Version: 1.0\r\n" + MimeTextPart(ComposeLineEnds(body), "text/plain");
}

AnsiString ComposeHeaderValue(AnsiString name, AnsiString value) {
    if (!HoldsEightBit(value)) return value;
    if (!IsAddressHeader(name)) return MimeEncodedWords(value);
    const AList<AnsiString> entries = LibSplitEmailList(value, false);
    if (entries.Count() == 0) return MimeEncodedWords(value);
    AnsiString out;
    for (int i = 0; i < entries.Count(); ++i) {
        AnsiString address, display;
        LibSplitOneEmail(entries.Item(i), address, display);
        if (i > 0) out += ", ";
        // (An address of its own with such bytes has no encoded form: it stays as it is.)
        if (HoldsEightBit(display) && display != address)
            out += MimeEncodedWords(display) + " <" + address + ">";
        else
            out += entries.Item(i);
    }
    return out;
}

ComposeJob ComposePrepare(APairs& headers, AnsiString body,
                          const AList<AttachmentData>& attachments, int32_t now) {
    // These two are set in the caller's headers, and before the walk below, so that they become
    // part of job.head.
    headers.Set("X-Mailer", AnsiString("Quillmate ") + ProgramVersion());
    headers.Set("Date", LibMailTime(now));
    ComposeJob job;
    APair pair;
    for (bool more = headers.PairStart(pair); more; more = headers.PairNext(pair))
        job.head += pair.name + ": " + ComposeHeaderValue(pair.name, pair.value) + "\r\n";
    job.multipart = attachments.Count() > 0;
    if (!job.multipart) {
        job.text_part = ComposePlainBody(body);
        return job;
    }
    job.text_part = MimeTextPart(ComposeLineEnds(body), "text/plain");
    for (int i = 0; i < attachments.Count(); ++i) {
        const AttachmentData& a = attachments.Item(i);
        ComposeJob::File file;
        const char* tail = path_tail(a.Path.c_str());
        file.name = tail ? tail : "";
        file.in_memory = a.InMemory;
        if (a.InMemory) {
            file.type = a.ContentType;
            file.data = a.Data;
        } else {
            // Only the path is kept here; ComposeRun reads the file, so the contents sent are
            // those at that later time.
            file.path = a.Path;
            file.type = LibContentType(a.Path);
        }
        job.files.push_back(file);
    }
    return job;
}

namespace {

// The whole file, without the program's logging or translations (any thread).
bool ReadWhole(const AnsiString& path, AnsiString* data) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::string bytes;
    char block[1 << 16];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0)
        bytes.append(block, n);
    // fread gives 0 both at the end of the file and on an error, and ferror tells them apart.
    // After a failure *data is left as it was; an empty file counts as read.
    const bool ok = !std::ferror(f);
    std::fclose(f);
    if (ok) *data = AnsiString(std::move(bytes));
    return ok;
}

} // namespace

ComposeBuild ComposeRun(const ComposeJob& job, AnsiString* text, AnsiString* failed_path) {
    if (!job.multipart) {
        *text = job.head + job.text_part;
        return ComposeBuild::kBuilt;
    }
    GuiMime mime;
    // The text part is added first, ahead of the attachments, which follow in the order of the
    // job.
    mime.AddMadePart(job.text_part);
    for (const ComposeJob::File& file : job.files) {
        if (file.in_memory) {
            mime.AddFilePart(file.name, file.type, file.data);
            continue;
        }
        AnsiString data;
        if (!ReadWhole(file.path, &data)) {
            // The first file that can't be read ends the build. Its path is reported if the caller
            // asked for it, and *text is not touched.
            if (failed_path) *failed_path = file.path;
            return ComposeBuild::kUnreadableAttachment;
        }
        mime.AddFilePart(file.name, file.type, data);
    }
    *text = job.head + mime.GetData();
    return ComposeBuild::kBuilt;
}

ComposeBuild ComposeMessageText(APairs& headers, AnsiString body,
                                const AList<AttachmentData>& attachments, int32_t now,
                                AnsiString* text, AnsiString* failed_path) {
    return ComposeRun(ComposePrepare(headers, body, attachments, now), text, failed_path);
}
