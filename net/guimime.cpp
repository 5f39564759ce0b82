// The MIME body builder (see guimime.h).
#include "net/guimime.h"

#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "foundation/base64.h"
#include "runtime/translate.h"

namespace {

// Bytes of a name per encoded word: 39 bytes give 52 Base64 characters, which with the
// word's frame and the parameter keep each header line within 78 characters.
constexpr int kWordBytes = 39;
// Characters of one RFC 2231 value piece, for the same line length.
constexpr int kPieceChars = 48;

bool Printable(unsigned char c) {
    return c >= 0x20 && c < 0x7F;
}

bool HoldsEightBit(const AnsiString& text) {
    for (int i = 0; i < text.Length(); ++i)
        if (static_cast<unsigned char>(text.c_str()[i]) >= 0x80) return true;
    return false;
}

// A name that can stand between double quotes as it is.
bool PlainName(const AnsiString& name) {
    for (int i = 0; i < name.Length(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name.c_str()[i]);
        if (!Printable(c) || c == '"' || c == '\\') return false;
    }
    return true;
}

// Whether a UTF-8 sequence goes on at byte c (a continuation byte).
bool Continues(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// SMTP carries lines of at most 998 bytes before their CR LF.
constexpr std::size_t kLongestLine = 998;
// Quoted-printable lines stay within 76 characters, the soft break's "=" included.
constexpr std::size_t kQuotedLine = 75;

bool HoldsLongLine(const AnsiString& text) {
    std::size_t run = 0;
    for (const char* p = text.c_str(); *p; ++p) {
        if (*p == '\r' || *p == '\n') {
            run = 0;
            continue;
        }
        if (++run > kLongestLine) return true;
    }
    return false;
}

// Quoted-printable (RFC 2045) of text whose lines end in CR LF: each line encoded, with soft
// breaks that keep every written line within 76 characters.
std::string QuotedPrintable(const AnsiString& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    const char* p = text.c_str();
    while (*p) {
        const char* end = std::strstr(p, "\r\n");
        if (!end) end = p + std::strlen(p);
        std::size_t written = 0;
        for (const char* c = p; c < end; ++c) {
            const unsigned char byte = static_cast<unsigned char>(*c);
            const bool last = c + 1 == end;
            // A blank at the end of a line would be stripped on the way: it is encoded.
            const bool plain = byte != '=' && ((byte >= 33 && byte <= 126) ||
                                               ((byte == ' ' || byte == '\t') && !last));
            const std::size_t width = plain ? 1 : 3;
            if (written + width > kQuotedLine) {
                out += "=\r\n";
                written = 0;
            }
            if (plain) {
                out += char(byte);
            } else {
                out += '=';
                out += kHex[byte >> 4];
                out += kHex[byte & 15];
            }
            written += width;
        }
        if (!*end) break;
        out += "\r\n";
        p = end + 2;
    }
    return out;
}

// The name as an RFC 2231 parameter value (percent-encoded), in pieces of kPieceChars.
AnsiString ExtendedParameter(const char* parameter, const AnsiString& name) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string value;
    for (int i = 0; i < name.Length(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name.c_str()[i]);
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || std::strchr("!#$&+-.^_`|~", c);
        if (keep && c != 0) {
            value += static_cast<char>(c);
        } else {
            value += '%';
            value += kHex[c >> 4];
            value += kHex[c & 15];
        }
    }
    if (value.size() + 10 <= static_cast<std::size_t>(kPieceChars))
        return AnsiString(parameter) + "*=utf-8''" + AnsiString(value);
    AnsiString text;
    int number = 0;
    for (std::size_t at = 0; at < value.size(); ++number) {
        std::size_t take = value.size() - at < kPieceChars ? value.size() - at : kPieceChars;
        // A piece never ends inside a %XX triple.
        if (at + take < value.size()) {
            if (value[at + take - 1] == '%')
                take -= 1;
            else if (take >= 2 && value[at + take - 2] == '%')
                take -= 2;
        }
        if (number > 0) text += ";\r\n ";
        text.cat_sprintf("%s*%d*=%s%s", parameter, number, number == 0 ? "utf-8''" : "",
                         value.substr(at, take).c_str());
        at += take;
    }
    return text;
}

AnsiString SafeContentType(const AnsiString& type) {
    bool ok = !type.IsEmpty();
    for (int i = 0; ok && i < type.Length(); ++i)
        ok = Printable(static_cast<unsigned char>(type.c_str()[i]));
    return ok ? type : AnsiString("application/octet-stream");
}

} // namespace

AnsiString MimeEncodedWords(AnsiString name) {
    AnsiString words;
    const char* bytes = name.c_str();
    const int length = name.Length();
    for (int at = 0; at < length;) {
        int take = length - at < kWordBytes ? length - at : kWordBytes;
        while (take > 1 && at + take < length &&
               Continues(static_cast<unsigned char>(bytes[at + take])))
            --take;
        char encoded[kWordBytes * 2 + 8];
        // The encoder reads one byte behind the piece and never encodes it.
        std::string piece(bytes + at, static_cast<std::size_t>(take));
        encode_base64(reinterpret_cast<const unsigned char*>(piece.c_str()), encoded, take + 1,
                      1000, 0);
        if (!words.IsEmpty()) words += "\r\n ";
        words += AnsiString("=?utf-8?B?") + encoded + "?=";
        at += take;
    }
    return words;
}

AnsiString MimeTextPart(AnsiString text, AnsiString content_type) {
    AnsiString charset = lang_get("us-ascii");
    const bool eight_bit = HoldsEightBit(text);
    if (eight_bit && charset == "us-ascii") charset = "utf-8";
    AnsiString part =
        "Content-Type: " + SafeContentType(content_type) + "; charset=" + charset + "\r\n";
    if (HoldsLongLine(text)) {
        const std::string encoded = QuotedPrintable(text);
        return part + "Content-Transfer-Encoding: quoted-printable\r\n\r\n" +
               AnsiString(encoded.data(), static_cast<int>(encoded.size()));
    }
    part +=
        eight_bit ? "Content-Transfer-Encoding: 8bit\r\n" : "Content-Transfer-Encoding: 7bit\r\n";
    return part + "\r\n" + text;
}

GuiMime::~GuiMime() {
    parts.Clear();
}

void GuiMime::AddPart(AnsiString text, AnsiString content_type) {
    parts.Add(MimeTextPart(text, content_type));
}

void GuiMime::AddFilePart(AnsiString file_name, AnsiString content_type, AnsiString data) {
    AnsiString part = "Content-Type: " + SafeContentType(content_type) + ";";
    if (PlainName(file_name)) {
        part += " name=\"" + file_name + "\"\r\n";
        part += "Content-Transfer-Encoding: base64\r\n";
        part += "Content-Disposition: attachment; filename=\"" + file_name + "\"\r\n";
    } else {
        part += "\r\n name=\"" + MimeEncodedWords(file_name) + "\"\r\n";
        part += "Content-Transfer-Encoding: base64\r\n";
        part += "Content-Disposition: attachment;\r\n " + ExtendedParameter("filename", file_name) +
                "\r\n";
    }
    part += "\r\n";
    // (Base64Encode would log from whatever thread this runs on.)
    std::vector<char> encoded(2 * static_cast<std::size_t>(data.Length()) + 5);
    encode_base64(reinterpret_cast<const unsigned char*>(data.c_str()), encoded.data(),
                  data.Length() + 1, 73, 1);
    part += encoded.data();
    parts.Add(part);
}

void GuiMime::AddMadePart(AnsiString part) {
    parts.Add(part);
}

AnsiString GuiMime::CreateBoundary() {
    // A generator of the call's own, seeded by the second (the C library's rand is shared by
    // every thread): the digits need not be secret, since a boundary that a part holds grows.
    std::minstd_rand digits(static_cast<unsigned>(std::time(nullptr)));
    AnsiString boundary = "----------";
    auto add_digits = [&] {
        for (int i = 0; i < 10; ++i)
            boundary.cat_sprintf("%d", static_cast<int>(digits() % 10));
    };
    add_digits();
    for (;;) {
        bool found = false;
        for (int i = 0; i < parts.Count() && !found; ++i)
            found = parts.Item(i).str().find(boundary.str()) != std::string::npos;
        if (!found) return boundary;
        add_digits();
    }
}

AnsiString GuiMime::GetData() {
    const AnsiString boundary = CreateBoundary();
    const std::string b = boundary.str();
    std::size_t size = 100 + 2 * b.size();
    for (int i = 0; i < parts.Count(); ++i)
        size += static_cast<std::size_t>(parts.Item(i).Length()) + b.size() + 8;
    std::string out;
    out.reserve(size);
    out += "MIME-Version: 1.0\r\nContent-Type: multipart/mixed;\r\n boundary=\"" + b + "\"\r\n\r\n";
    for (int i = 0; i < parts.Count(); ++i) {
        out += "--" + b + "\r\n";
        // (Up to a zero byte, as the parts were always added.)
        out += parts.Item(i).c_str();
        out += "\r\n\r\n";
    }
    out += "--" + b + "--\r\n\r\n";
    return AnsiString(std::move(out));
}
