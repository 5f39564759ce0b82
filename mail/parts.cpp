// The MIME parts of a parsed message (see parts.h).
#include "mail/parts.h"

#include "baselib/text.h"
#include "foundation/htmltext.h"
#include "mail/cache.h"
#include "net/mimeparse.h"
#include "runtime/log.h"
#include "runtime/trace.h"
#include "runtime/translate.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Splits the source text of a message into a plain body, an HTML body and a list of the remaining
// parts. The entry function copies the source into a writable buffer for a recursive walk, which
// offers each part in turn as a nested multipart, the plain body, the HTML body and last as a list
// entry. One Walk object serves every level of the recursion, so a body found deep inside also
// counts for the levels above. The depth starts at 9 and drops by one per nested multipart; a
// level reached with 0 is not read.
constexpr int kTopDepth = 9;

struct Walk {
    ParsedMessage* parsed;
    bool with_part_data;
    bool plain_found = false;
    bool html_found = false;
};

bool Contains(const char* text, const char* part) {
    return text_casestr(text, part) != nullptr;
}

const char* ExtensionFor(const char* type) {
    if (Contains(type, "jpg") || Contains(type, "jpeg")) return ".jpg";
    if (Contains(type, "gif")) return ".gif";
    // The order matters: "text/html" also contains "text", and "message/rfc822" also contains
    // "message", so the narrower test must come first.
    if (Contains(type, "html")) return ".htm";
    if (Contains(type, "text")) return ".txt";
    if (Contains(type, "rfc822")) return ".msg";
    if (Contains(type, "message")) return ".txt";
    return "";
}

void PartAdd(Walk& walk, const char* data, int length, const char* name, const char* type) {
    ParsedMessage* parsed = walk.parsed;
    AnsiString part_name = MessagePartSafeName(name);
    if (part_name.IsEmpty()) {
        // The number is the place the part is about to take in the list, counting named parts too:
        // an unnamed part after two others becomes "Part_3".
        part_name = alang_get("Part") + "_" +
                    AnsiString(std::to_string(parsed->parts.size() + 1).c_str()) +
                    ExtensionFor(type);
        part_name = MessagePartSafeName(part_name);
        if (part_name.IsEmpty())
            part_name = AnsiString(std::to_string(parsed->parts.size() + 1).c_str());
    }
    MessagePart part;
    part.name = part_name;
    part.content_type = type;
    part.length = length;
    if (walk.with_part_data) {
        part.data.assign(data, data + length);
        // The closing zero is not counted in length: a part of 4 bytes holds 5 bytes of data.
        part.data.push_back('\0');
        part.has_data = true;
    }
    parsed->parts.push_back(std::move(part));
}

void Extract(Walk& walk, int depth, std::vector<char>& text) {
    if (depth < 1) return;
    // The reader needs a writable, zero-terminated text and an output buffer that holds every
    // part of it.
    if (text.empty() || text.back() != '\0') text.push_back('\0');
    const long long out_size = mime_output_size(text.data());
    std::vector<char> out(size_t(out_size > 0 ? out_size : 1));
    MimeState state;
    mime_start(text.data(), out.data(), (long long)out.size(), &state);
    while (mime_next_part(&state) == 1) {
        const char* data = state.part_start;
        const int length = state.part_len;
        const bool named = state.name[0] != '\0';
        if (length == 0 && !named && state.type[0] == '\0') continue;
        if (!walk.plain_found && !named && Contains(state.type, "multipart")) {
            // The nested text is read like a message of its own, so it needs a header in front;
            // the type line put back here carries the boundary that separates the inner parts.
            std::string nested = std::string("Content-Type: ") + state.type_line + "\n\n";
            nested.append(data, size_t(length));
            std::vector<char> inner(nested.begin(), nested.end());
            Extract(walk, depth - 1, inner);
            continue;
        }
        if (!walk.plain_found && !named &&
            (Contains(state.type, "text/plain") || state.type[0] == '\0')) {
            walk.parsed->body_text = AnsiString(data, length);
            walk.plain_found = true;
            continue;
        }
        // Only 11 characters are compared, so "message.html" matches as well as "message.htm";
        // HTML under another name goes to the part list.
        if (!walk.html_found && Contains(state.type, "html") &&
            (!named || text_ncasecmp(state.name, "message.htm", 11) == 0)) {
            walk.parsed->body_html = AnsiString(data, length);
            walk.parsed->has_html = true;
            walk.html_found = true;
            continue;
        }
        PartAdd(walk, data, length, state.name, state.type);
    }
}

} // namespace

// Control characters go first, then outer blanks, and only then is the name tested for being all
// dots, so " .. " also ends up empty. "../../etc/passwd" becomes ".._.._etc_passwd".
AnsiString MessagePartSafeName(const AnsiString& name) {
    std::string out;
    for (const char* p = name.c_str(); *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7f) continue;
        out += (c == '/' || c == '\\') ? '_' : char(c);
    }
    // Blanks at the ends are not part of a name the user sees, and a name made only of dots
    // names a folder.
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    size_t start = out.find_first_not_of(' ');
    out = start == std::string::npos ? std::string() : out.substr(start);
    if (!out.empty() && out.find_first_not_of('.') == std::string::npos) out.clear();
    if (out.size() > 999) out.resize(999);
    return out.c_str();
}

void MessageParseParts(ParsedMessage* parsed, bool with_part_data) {
    QM_TRACE();
    if (with_part_data) MessageCacheFreeParts();
    parsed->has_part_data = with_part_data;
    parsed->parts.clear();
    Walk walk{parsed, with_part_data};
    const char* source = parsed->source ? parsed->source : "";
    std::vector<char> text(source, source + std::strlen(source));
    Extract(walk, kTopDepth, text);
    // This waits for the end of the walk because a plain part may still follow the HTML one.
    if (!walk.plain_found && walk.html_found) {
        parsed->body_text = LibHtmlToText(parsed->body_html);
        walk.plain_found = true;
    }
    if (!walk.plain_found) {
        emsg("Message %d has no body (subject [%s])", parsed->id,
             MessageHeader(parsed, "Subject").c_str());
        parsed->body_text = "";
    }
}
