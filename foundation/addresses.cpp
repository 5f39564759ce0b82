// E-mail address lists (see addresses.h).
#include "foundation/addresses.h"

#include <cstring>
#include <string>
#include <vector>

#include "baselib/bounded.h"
#include "foundation/format.h"
#include "runtime/log.h"
#include "runtime/trace.h"

namespace {

// Splits address lists in place and builds the canonical texts, name lookups and duplicate-free
// lists on that split. The text is first cut at its separating commas, then each piece is searched
// for an address and a name, and last both are trimmed. The results are pointers into the split
// buffer, so that buffer must outlive them; the AnsiString functions split a local copy and return
// strings of their own. Membership in a list is decided by the extracted address alone, and a text
// without an entry counts as having the empty address.
constexpr int kMaxCommas = 1000;
constexpr int kBufferSize = kEmailTextLimit + 1;
// Counts the terminator, so an encoded text has at most 998 bytes.
constexpr int kEncodedSize = 999;
constexpr size_t kEscapedNameLimit = 990;

bool IsWhite(char c) {
    // Comparing bytes directly avoids isspace, whose result is undefined for a negative char,
    // which a byte of a UTF-8 name can be.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Writes a terminator behind the last byte kept and returns a pointer into the same text. A text
// of white space only ends up at its terminator, as the empty text.
char* Trim(char* text) {
    QM_TRACE();
    while (IsWhite(*text))
        ++text;
    size_t length = std::strlen(text);
    while (length > 0 && IsWhite(text[length - 1]))
        text[--length] = '\0';
    return text;
}

// Cuts the text into pieces at the commas outside double quotes (phase 1 of the split).
std::vector<char*> CutAtCommas(char* text) {
    QM_TRACE();
    // The whole text is the first piece, so the result is never empty and holds one piece more
    // than commas cut, at most 1001.
    std::vector<char*> pieces{text};
    int commas = 0;
    char* p = text;
    while (commas < kMaxCommas) {
        while (*p == ' ')
            ++p;
        if (*p == '\0') break;
        if (*p == '"') {
            ++p;
            // A backslash and the byte behind it are skipped together, so \" does not close the
            // quote. The test of p[1] keeps a backslash at the very end from carrying p past the
            // terminator.
            while (*p && *p != '"')
                p += (*p == '\\' && p[1]) ? 2 : 1;
            // An unclosed quote runs to the end of the text, so its commas do not separate and the
            // rest stays in one piece.
            if (*p == '\0') break;
        } else if (*p == ',') {
            *p = '\0';
            pieces.push_back(p + 1);
            ++commas;
        }
        ++p;
    }
    return pieces;
}

// Finds the address and name of one piece (phase 2); false when the piece yields none.
bool SplitPiece(char* piece, char*& address, char*& name) {
    QM_TRACE();
    while (*piece == ' ')
        ++piece;
    // Doubled or trailing commas leave such blank pieces.
    if (*piece == '\0') return false;
    if (!std::strchr(piece, '<')) {
        if (!std::strchr(piece, '@')) return false;
        address = piece;
        // Points at the piece's terminator, which makes the name empty while both pointers stay
        // inside the buffer.
        name = piece + std::strlen(piece);
        return true;
    }
    char* current = piece;
    name = piece;
    if (*piece == '"') {
        char* read = piece + 1;
        char* write = piece + 1;
        // Unescapes in place: write never passes read, so no unread byte is overwritten. "Say
        // \"Hi\"" shrinks to Say "Hi" this way.
        while (*read && *read != '"') {
            if (*read == '\\' && read[1]) ++read;
            *write++ = *read++;
        }
        if (*read == '\0') return false;
        // The search for the bracket starts behind the closing quote, so a "<" within the quoted
        // name is not taken for the start of the address.
        current = read + 1;
        *write = '\0';
        name = piece + 1;
    }
    char* bracket = nullptr;
    int depth = 0;
    for (char* q = current; *q; ++q) {
        if (*q == '(') {
            ++depth;
        } else if (*q == ')') {
            --depth;
        } else if (*q == '<' && depth == 0) {
            bracket = q;
            break;
        }
    }
    address = current;
    if (bracket) {
        *bracket = '\0';
        if (char* close = std::strchr(bracket + 1, '>')) {
            *close = '\0';
            address = bracket + 1;
        }
    }
    if (!std::strchr(address, '@')) {
        if (!std::strchr(name, '@')) return false;
        address = name;
    }
    return true;
}

AnsiString EncodeAddress(const AnsiString& name_in, const AnsiString& address,
                         const char* quote_for) {
    QM_TRACE();
    // Dropping a name equal to the address gives a@b instead of a@b <a@b>. The pointer leads into
    // name_in, which the caller keeps alive during the call.
    const char* name = name_in == address ? "" : name_in.c_str();
    char out[kEncodedSize];
    if (*name == '\0') {
        lprintf(out, kEncodedSize, "%s", address.c_str());
    } else if (std::strpbrk(name, quote_for)) {
        std::string escaped;
        // The limit is tested before a byte is added with its backslash, so a pair is never split.
        // It also leaves some room for the quotes, the brackets and a short address.
        for (const char* p = name; *p && escaped.size() < kEscapedNameLimit; ++p) {
            if (*p == '"' || *p == '\\') escaped += '\\';
            escaped += *p;
        }
        lprintf(out, kEncodedSize, "\"%s\" <%s>", escaped.c_str(), address.c_str());
    } else {
        lprintf(out, kEncodedSize, "%s <%s>", name, address.c_str());
    }
    return AnsiString(out);
}

// The entries of the first 999 bytes of a list text.
struct SplitList {
    explicit SplitList(const AnsiString& list) {
        ncpy(copy, list.c_str(), kEmailTextLimit);
        count = lib_split_email_list(copy, addresses, names, kEmailTextLimit);
    }
    char copy[kBufferSize];
    char* addresses[kEmailTextLimit];
    char* names[kEmailTextLimit];
    int count;
};

} // namespace

int lib_split_email_list(char* text, char** addresses, char** names, int max) {
    QM_TRACE();
    int count = 0;
    for (char* piece : CutAtCommas(text)) {
        // Tested before the call because SplitPiece writes to the slot at count, which at max
        // would lie behind the arrays.
        if (count >= max) break;
        // A refused piece does not raise count, so the next piece overwrites its slot.
        if (SplitPiece(piece, addresses[count], names[count])) ++count;
    }
    for (int i = 0; i < count; ++i) {
        // When both pointers share one text, the first Trim cuts its end and the second, starting
        // from the same untrimmed place, arrives at the same result.
        addresses[i] = Trim(addresses[i]);
        names[i] = Trim(names[i]);
    }
    return count;
}

int lib_split_one_email(const char* text, char* address, char* name, int size) {
    QM_TRACE();
    char copy[kBufferSize];
    ncpy(copy, text, kEmailTextLimit);
    char* found_address = nullptr;
    char* found_name = nullptr;
    // With a maximum of 1 the two pointers serve as arrays of one element. Pieces without an
    // address are passed over, so "nobody, a@b" gives a@b.
    if (lib_split_email_list(copy, &found_address, &found_name, 1) == 1) {
        ncpy(address, found_address, size - 1);
        ncpy(name, found_name, size - 1);
        dmsg("lib_split_one_email(%s)->(%s),(%s)", text, address, name);
        return 1;
    }
    ncpy(address, text, size - 1);
    name[0] = '\0';
    return 0;
}

AList<AnsiString> LibSplitEmailList(AnsiString list, bool single) {
    QM_TRACE();
    SplitList split(list);
    AList<AnsiString> entries;
    for (int i = 0; i < split.count; ++i) {
        entries.Add(single ? LibEmailEncodeSingle(split.names[i], split.addresses[i])
                           : LibEmailEncode(split.names[i], split.addresses[i]));
    }
    return entries;
}

AList<AnsiString> LibExtractEmailAddressList(AnsiString list) {
    QM_TRACE();
    SplitList split(list);
    AList<AnsiString> result;
    for (int i = 0; i < split.count; ++i)
        result.Add(split.addresses[i]);
    return result;
}

AList<AnsiString> LibExtractEmailNames(AList<AnsiString> list) {
    QM_TRACE();
    AList<AnsiString> result;
    for (int i = 0; i < list.Count(); ++i) {
        AnsiString address;
        AnsiString name;
        if (LibSplitOneEmail(list.Item(i), address, name))
            result.Add(name.IsEmpty() ? address : name);
    }
    return result;
}

bool LibSplitOneEmail(AnsiString text, AnsiString& address, AnsiString& name) {
    QM_TRACE();
    char address_buffer[kBufferSize];
    char name_buffer[kBufferSize];
    const int found = lib_split_one_email(text.c_str(), address_buffer, name_buffer, kBufferSize);
    address = address_buffer;
    name = name_buffer;
    return found == 1;
}

AnsiString LibExtractEmail(AnsiString text) {
    QM_TRACE();
    AnsiString address;
    AnsiString name;
    // A found address holds "@" and so is never empty; the empty text therefore means that there
    // was no entry.
    return LibSplitOneEmail(text, address, name) ? address : AnsiString();
}

AnsiString LibExtractEmailName(AnsiString text) {
    QM_TRACE();
    AnsiString address;
    AnsiString name;
    return LibSplitOneEmail(text, address, name) ? name : AnsiString();
}

AnsiString LibExtractFirstNameDo(AnsiString name) {
    QM_TRACE();
    char copy[kBufferSize];
    ncpy(copy, name.c_str(), kEmailTextLimit);
    char* blank = std::strchr(copy, ' ');
    // Without a blank the name is returned whole, so "Smith," keeps its comma.
    if (!blank) return AnsiString(copy);
    char* comma = std::strchr(copy, ',');
    // "Smith, John Paul" has its comma before the first blank and gives John; "Ann Lee, Jr" has it
    // later and gives Ann.
    if (comma && comma < blank) {
        char* after = comma + 1;
        while (IsWhite(*after))
            ++after;
        if (char* end = std::strchr(after, ' ')) *end = '\0';
        if (*after) return AnsiString(after);
        *comma = '\0';
        return AnsiString(copy);
    }
    *blank = '\0';
    return AnsiString(copy);
}

AnsiString LibExtractFirstName(AnsiString name) {
    QM_TRACE();
    AnsiString first = LibExtractFirstNameDo(name);
    // AnsiString counts from 1, so the index Length() is the last byte. The length test must come
    // first, because the empty text has no such byte.
    if (first.Length() <= 1 || first[first.Length()] == '.') return AnsiString();
    return first;
}

AnsiString LibExtractEmailFirstName(AnsiString text) {
    QM_TRACE();
    AnsiString address;
    AnsiString name;
    if (!LibSplitOneEmail(text, address, name)) return AnsiString();
    dmsg("split [%s]->[%s],[%s]", text.c_str(), address.c_str(), name.c_str());
    return LibExtractFirstName(name);
}

AnsiString LibEmailEncode(AnsiString name, AnsiString address) {
    QM_TRACE();
    return EncodeAddress(name, address, "\",;<>\\");
}

AnsiString LibEmailEncodeSingle(AnsiString name, AnsiString address) {
    QM_TRACE();
    return EncodeAddress(name, address, "<>");
}

AnsiString LibListToString(AList<AnsiString> list) {
    QM_TRACE();
    AnsiString joined;
    for (int i = 0; i < list.Count(); ++i) {
        if (i > 0) joined += ", ";
        joined += list.Item(i);
    }
    return joined;
}

AnsiString LibEmailListToString(AList<AnsiString> list) {
    QM_TRACE();
    return LibListToString(list);
}

AnsiString ReformatEmailAddressList(AnsiString list, bool single) {
    QM_TRACE();
    AList<AnsiString> entries = LibSplitEmailList(list, false);
    if (entries.Count() == 0) return list;
    // Splits the original text again, because the entries above may already carry quotes: "Bee,
    // Ann" <ab@z> becomes Bee, Ann <ab@z>.
    if (entries.Count() == 1 && single) entries = LibSplitEmailList(list, true);
    return LibEmailListToString(entries);
}

void LibAddEmailToList(AList<AnsiString>& list, AnsiString address, bool in_front) {
    QM_TRACE();
    const AnsiString wanted = LibExtractEmail(address);
    for (int i = 0; i < list.Count(); ++i) {
        // Two texts without an entry both have the empty address, so a second one is not added.
        if (LibExtractEmail(list.Item(i)) == wanted) return;
    }
    if (in_front) {
        list.Insert(0, address);
    } else {
        list.Add(address);
    }
}

void LibRemoveEmailFromList(AList<AnsiString>& list, AnsiString address) {
    QM_TRACE();
    const AnsiString unwanted = LibExtractEmail(address);
    // Goes backwards so that a deletion does not shift the elements still to be visited.
    for (int i = list.Count() - 1; i >= 0; --i) {
        if (LibExtractEmail(list.Item(i)) == unwanted) list.Delete(i);
    }
}

bool LibEmailIsInList(AnsiString address, AList<AnsiString> list) {
    QM_TRACE();
    for (int i = 0; i < list.Count(); ++i) {
        // An empty address matches an element that holds no entry.
        if (LibExtractEmail(list.Item(i)) == address) return true;
    }
    return false;
}
