// The address book file (see addressbook.h).
#include "contacts/addressbook.h"

#include "contacts/addressbookpage.h"
#include "contacts/contact.h"
#include "platform/rtl/files.h"
#include "prefs/store/xfile.h"
#include "runtime/log.h"
#include "shell/messaging.h"
#include "shell/userdata.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

AnsiString ContactsFile() {
    if (Preferences && !Preferences->xfile_address_book.file_name.IsEmpty())
        return Preferences->XFilePath(Preferences->xfile_address_book);
    return FileUser("default.abk");
}

AnsiString ContactsFile2() {
    return ContactsFile() + ".tmp";
}

namespace {

// The load reads the whole file and hands each contact's lines, found in one pass of byte
// scanning, to one call that builds the contact in its place in the book, without a copy of
// a line or a text between; the book ends up exactly as reading and setting it line by line
// makes it.
//
// Growing the book one contact at a time moves every contact at each growth, and a list of
// pairs moved walks reversed (foundation/pairs.h). The load counts the contacts first, makes
// the book at once in the size that growing it to that count leaves (keeping the old book's
// room when it is that size), and builds each contact's pairs in the order that the moves of
// those growths would have left them.

// One contact's lines as the scan met them; the texts point into the bytes read.
struct Section {
    const char* nickname = nullptr; // up to its first zero byte
    size_t nickname_length = 0;
    bool nickname_is_address = false; // an "email" line equal to the nickname empties it
    bool full_name = false;           // the last "full_name" is not empty
    bool email = false;               // the last "email" is not empty
    size_t pairs = 0;                 // the pairs found (more than the room: only that many kept)
    const char* end = nullptr;        // where the next contact's lines begin
};

inline bool Is(const char* text, size_t length, const char* word, size_t word_length) {
    return length == word_length && (length == 0 || std::memcmp(text, word, length) == 0);
}

#if defined(__SSE2__)
// The first byte from `at` on that is a zero byte, a CR, an LF or, with `blank`, a blank;
// `end` when there is none. Values run to some tens of bytes: sixteen are compared at a time,
// mostly once or twice a value.
inline const char* NextStop(const char* at, const char* end, bool blank) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i blanks = _mm_set1_epi8(blank ? ' ' : '\0');
    while (end - at >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i stops =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, zero), _mm_cmpeq_epi8(bytes, blanks)),
                         _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)));
        if (const int found = _mm_movemask_epi8(stops))
            return at + std::countr_zero(unsigned(found));
        at += 16;
    }
    while (at < end && *at != '\0' && *at != '\n' && *at != '\r' && !(blank && *at == ' '))
        ++at;
    return at;
}

// The value and the end of its text when the line from `key` on is a key and a blank within
// 32 bytes and a value that ends within 48, without a zero byte: both found from one look at
// the 32 bytes (and the next 16 for a value that runs on) instead of a search for each. False
// for any other line, which the searches read.
inline bool ShortPair(const char* key, const char* end, const char** value, const char** stop) {
    if (end - key < 32) return false;
    const __m128i zero = _mm_setzero_si128();
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i blank = _mm_set1_epi8(' ');
    uint32_t ends = 0, blanks = 0;
    for (int half = 0; half < 2; ++half) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key + 16 * half));
        const __m128i stops =
            _mm_or_si128(_mm_cmpeq_epi8(bytes, zero),
                         _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)));
        ends |= static_cast<uint32_t>(_mm_movemask_epi8(stops)) << (16 * half);
        blanks |= static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, blank)))
                  << (16 * half);
    }
    const uint32_t key_stops = ends | blanks;
    if (!key_stops) return false;
    const int key_end = std::countr_zero(key_stops);
    if (!(blanks >> key_end & 1)) return false;
    const uint32_t value_stops = ends >> key_end >> 1;
    const char* value_end = nullptr;
    if (value_stops) {
        value_end = key + key_end + 1 + std::countr_zero(value_stops);
    } else {
        // A value that runs on past the 32 bytes (a longer name, say) mostly ends in the next
        // sixteen.
        if (end - key < 48) return false;
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key + 32));
        const int more = _mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, zero),
                         _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf))));
        if (!more) return false;
        value_end = key + 32 + std::countr_zero(unsigned(more));
    }
    if (*value_end == '\0') return false;
    *value = key + key_end + 1;
    *stop = value_end;
    return true;
}
#else
// Eight bytes at a time: the top bit of each byte of `word` that is zero. Exact up to the
// first such byte (the lowest bit set), which is all the scan asks of it.
constexpr uint64_t kOnes = 0x0101010101010101ull;
inline uint64_t ZeroBytes(uint64_t word) {
    return (word - kOnes) & ~word & (kOnes * 0x80);
}

// The first byte from `at` on that is a zero byte, a CR, an LF or, with `blank`, a blank;
// `end` when there is none. Values run to some tens of bytes: eight are tested at a time.
inline const char* NextStop(const char* at, const char* end, bool blank) {
    if constexpr (std::endian::native == std::endian::little) {
        while (end - at >= 8) {
            uint64_t word;
            std::memcpy(&word, at, 8);
            uint64_t stops = ZeroBytes(word) | ZeroBytes(word ^ (kOnes * '\n')) |
                             ZeroBytes(word ^ (kOnes * '\r'));
            if (blank) stops |= ZeroBytes(word ^ (kOnes * ' '));
            if (stops) return at + (std::countr_zero(stops) >> 3);
            at += 8;
        }
    }
    while (at < end && *at != '\0' && *at != '\n' && *at != '\r' && !(blank && *at == ' '))
        ++at;
    return at;
}

// Without vector compares every line is read by the searches.
inline bool ShortPair(const char*, const char*, const char**, const char**) {
    return false;
}
#endif

// The end of the line's text from `at` on (its first CR or LF, or `end`), with or without a
// stop at a blank, passing over zero bytes; the first of those into *zero (null when none).
inline const char* TextStop(const char* at, const char* end, bool blank, const char** zero) {
    *zero = nullptr;
    const char* stop = NextStop(at, end, blank);
    while (stop < end && *stop == '\0') {
        if (!*zero) *zero = stop;
        stop = NextStop(stop + 1, end, blank);
    }
    return stop;
}

// Scans the lines of one contact from `at` to `end`: its "[" line when the first line is one,
// then every line up to the next "[" line, into *out and the first `room` of its pairs into
// `pairs`. Each line ends at its LF; its text at its first CR or LF (the rest of a line after
// a CR is ignored). Blank-led, empty and other lines are skipped; "abk_<key> <value>" is a
// pair, key and value ending at a zero byte as texts do.
void ScanContact(const char* at, const char* end, APairSpan* pairs, size_t room, Section* out) {
    // Found into a section of its own, which no store into `pairs` can change, and handed out
    // at the end.
    Section found;
    const char* line = at;
    while (line < end) {
        const char* stop = line;
        const char* zero = nullptr;
        if (*line == '[') {
            if (line != at) break;
            stop = TextStop(line + 1, end, false, &zero);
            // The nickname runs to the line's last "]": it may hold one ("Bob [work]").
            const char* name = line + 1;
            const void* close = memrchr(name, ']', static_cast<size_t>(stop - name));
            const char* name_end = close ? static_cast<const char*>(close) : stop;
            if (zero && zero < name_end) name_end = zero;
            found.nickname = name;
            found.nickname_length = static_cast<size_t>(name_end - name);
        } else if (end - line >= 4 && std::memcmp(line, "abk_", 4) == 0) {
            const char* key = line + 4;
            const char* key_zero = nullptr;
            const char* value = nullptr;
            const char* value_zero = nullptr;
            if (!ShortPair(key, end, &value, &stop)) {
                stop = TextStop(key, end, true, &key_zero);
                if (stop < end && *stop == ' ') {
                    value = stop + 1;
                    stop = TextStop(value, end, false, &value_zero);
                }
            }
            if (value) {
                const size_t key_bytes = static_cast<size_t>(value - 1 - key);
                const size_t value_bytes = static_cast<size_t>(stop - value);
                const APairSpan pair{
                    key, key_zero ? static_cast<size_t>(key_zero - key) : key_bytes, value,
                    value_zero ? static_cast<size_t>(value_zero - value) : value_bytes};
                if (found.pairs < room) pairs[found.pairs] = pair;
                ++found.pairs;
                if (Is(pair.name, pair.name_length, "full_name", 9)) {
                    found.full_name = pair.value_length > 0;
                } else if (Is(pair.name, pair.name_length, "email", 5)) {
                    found.email = pair.value_length > 0;
                    // Compared as the line holds them: a zero byte makes key or value differ.
                    if (key_bytes == 5 &&
                        Is(value, value_bytes, found.nickname, found.nickname_length))
                        found.nickname_is_address = true;
                }
            }
        }
        // The line itself ends at its LF, which is mostly where its text ended or right after
        // the CR that ended it.
        const char* lf = nullptr;
        if (stop < end && *stop == '\n')
            lf = stop;
        else if (end - stop >= 2 && stop[0] == '\r' && stop[1] == '\n')
            lf = stop + 1;
        else
            lf = static_cast<const char*>(std::memchr(stop, '\n', end - stop));
        line = lf ? lf + 1 : end;
    }
    found.end = line;
    *out = found;
}

// Whether the scanned contact is kept: it has a nickname, a full name or an address.
bool Kept(const Section& section) {
    return (section.nickname_length > 0 && !section.nickname_is_address) || section.full_name ||
           section.email;
}

// The contacts that scanning the bytes gives, kept or not: one for the lines before the first
// "[" line, when there are any, and one for each "[" line.
int CountSections(const char* bytes, size_t size) {
    const char* const end = bytes + size;
    int count = size > 0 && bytes[0] != '[' ? 1 : 0;
    for (const char* at = bytes; (at = static_cast<const char*>(std::memchr(at, '[', end - at)));
         ++at)
        if (at == bytes || at[-1] == '\n') ++count;
    return count;
}

// The counts at which growing the book one contact at a time from empty grows it (AList's
// 2n + 10), up to `count`.
std::vector<int> Growths(int count) {
    std::vector<int> growths;
    for (long long at = 1; at <= count; at = 2 * at + 11)
        growths.push_back(static_cast<int>(at));
    return growths;
}

// Builds the book from the bytes for `expected` contacts: Contacts in the size that adding
// that many one by one leaves, and in each place the contact whose pairs are stored in the
// order that the later growths' moves leave. Gives the number of contacts the bytes hold;
// the book is right only when that is `expected`.
int BuildBook(const char* bytes, size_t size, int expected) {
    const std::vector<int> growths = Growths(expected);
    // The old book goes here; its room stays when the new book takes as much (a reload).
    Contacts.Renew(expected > 0 ? 2 * growths.back() + 10 : 0);
    if (expected > 0) Contacts.SetCount(expected);
    std::vector<APairSpan> pairs(16);
    size_t later = 0; // the first growth after the contact's place: it and all after move it
    int kept = 0;
    const char* const end = bytes + size;
    for (const char* at = bytes; at < end;) {
        Section section;
        ScanContact(at, end, pairs.data(), pairs.size(), &section);
        if (section.pairs > pairs.size()) {
            pairs.resize(section.pairs);
            continue;
        }
        at = section.end;
        if (!Kept(section)) continue;
        const int place = kept++;
        if (place >= expected) continue;
        // The contact arrives when the book reaches place + 1 contacts; a growth at a count
        // above that moves it.
        while (later < growths.size() && growths[later] <= place + 1)
            ++later;
        Contact& contact = Contacts.Item(place);
        if (section.nickname_length > 0 && !section.nickname_is_address)
            contact.nickname =
                AnsiString(std::string_view(section.nickname, section.nickname_length));
        if ((growths.size() - later) % 2 == 0)
            contact.pairs.SetSpans(pairs.data(), section.pairs);
        else
            contact.pairs.SetSpansReversed(pairs.data(), section.pairs);
    }
    return kept;
}

// The bytes read from the file: room made without clearing it first, as the read fills it.
struct Bytes {
    std::unique_ptr<char[]> data;
    size_t size = 0;
};

// The open file's bytes, all of them: 0, or the errno value of a failed read, after which they
// end with the last whole line read (what follows it is no line).
int ReadBytes(FILE* file, Bytes* bytes) {
    rtl_stat_t st;
    const long long size = rtl_fstat(rtl_fileno(file), &st) == 0 ? st.size : 0;
    // One byte more than the file holds, so that the first read already meets its end.
    size_t room = static_cast<size_t>(std::max(size, 0LL)) + 1;
    bytes->data.reset(new char[room]);
    size_t filled = 0;
    for (;;) {
        if (filled == room) {
            // The file grew since its size was asked.
            std::unique_ptr<char[]> more(new char[2 * room]);
            std::memcpy(more.get(), bytes->data.get(), filled);
            bytes->data = std::move(more);
            room *= 2;
        }
        errno = 0;
        const size_t got = std::fread(bytes->data.get() + filled, 1, room - filled, file);
        filled += got;
        // A read shorter than asked for has met the end of the file or an error.
        if (filled == room) continue;
        if (!std::ferror(file)) {
            bytes->size = filled;
            return 0;
        }
        const int error = errno ? errno : EIO;
        const void* lf = memrchr(bytes->data.get(), '\n', filled);
        bytes->size =
            lf ? static_cast<size_t>(static_cast<const char*>(lf) - bytes->data.get()) + 1 : 0;
        return error;
    }
}

// Reads the open file into Contacts: 0, or the errno value of a failed read (the contacts of
// the lines read whole before it are kept).
int ReadBook(FILE* file) {
    Bytes bytes;
    const int error = ReadBytes(file, &bytes);
    // Every section is mostly a contact kept; when some are not, the book is built again for
    // the number there are.
    const char* const data = bytes.data.get();
    const int sections = CountSections(data, bytes.size);
    const int kept = BuildBook(data, bytes.size, sections);
    if (kept != sections) BuildBook(data, bytes.size, kept);
    return error;
}

// The text with every CR and LF turned into a blank.
std::string OneLine(const char* text) {
    std::string out(text);
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return out;
}

bool WriteBook(FILE* file) {
    for (int i = 0; i < Contacts.Count(); ++i) {
        const Contact& contact = Contacts.Item(i);
        const AnsiString section =
            contact.nickname.IsEmpty() ? contact.GetEmail() : contact.nickname;
        std::string text = "[" + OneLine(section.c_str()) + "]\r\n";
        APairs walk = contact.pairs;
        const char *name, *value;
        for (bool more = walk.PairStart(&name, &value); more; more = walk.PairNext(&name, &value))
            if (*value) text += "abk_" + OneLine(name) + " " + OneLine(value) + "\r\n";
        if (std::fwrite(text.data(), 1, text.size(), file) != text.size()) return false;
    }
    return true;
}

struct ServerCopyListener {
    void Changed(XFilePref* pref) {
        if (Preferences && pref == &Preferences->xfile_address_book)
            AddressBookPrefChangedOnServer();
    }
} server_copy_listener;

} // namespace

void ContactsLoad() {
    AnsiString path = ContactsFile();
    int error = 0;
    {
        // The contacts' pairs are cut from a few large blocks, not a heap block or two each:
        // the old book, dropped once the file is read, gives its blocks back as it goes and
        // the new one is cut from them.
        APairsBlocks blocks;
        FILE* file = rtl_fopen(path.c_str(), "rb");
        if (!file) {
            path = ContactsFile2();
            file = rtl_fopen(path.c_str(), "rb");
            if (!file) {
                Contacts.SetCount(0);
                return;
            }
        }
        error = ReadBook(file);
        std::fclose(file);
    }
    if (error)
        emsg("The address book %s could not be read whole: %s", path.c_str(), std::strerror(error));
    ContactsLoadedOrChanged();
}

bool ContactsSave() {
    const AnsiString file = ContactsFile();
    const AnsiString temp = ContactsFile2();
    FILE* out = rtl_fopen(temp.c_str(), "wb");
    if (!out) {
        emsg("The address book could not be saved: %s cannot be created: %s", temp.c_str(),
             std::strerror(errno));
        return false;
    }
    const bool written = WriteBook(out);
    const int write_error = written ? 0 : errno;
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed) {
        emsg("The address book could not be saved: %s could not be written: %s", temp.c_str(),
             std::strerror(written ? errno : write_error));
        rtl_unlink(temp.c_str());
        return false;
    }
    bool placed = true;
    if (Preferences) {
        Preferences->XFileSaveDo(file, temp, Preferences->xfile_address_book);
        // An identical file removes the temporary one; one that is still there was not put
        // in place (XFileSaveDo has logged why).
        rtl_stat_t st;
        if (rtl_stat(temp.c_str(), &st) == 0) {
            rtl_unlink(temp.c_str());
            placed = false;
        }
    } else if (rtl_rename_replace(temp.c_str(), file.c_str()) != 0) {
        emsg("The address book could not be saved: %s could not be put in place of %s: %s",
             temp.c_str(), file.c_str(), std::strerror(errno));
        rtl_unlink(temp.c_str());
        placed = false;
    }
    if (!placed) {
        emsg("The address book was not saved; the changes are kept in memory");
        return false;
    }
    ContactsLoadedOrChanged();
    return true;
}

void ContactsLoadedOrChanged() {
    MessageListFillContacts();
}

void AddressBookPrefChangedOnServer() {
    TAddressBookPage* page = AddressBookPage();
    const bool unsaved = page && page->ContactsChanged();
    ContactsLoad();
    if (page) page->ServerCopyLoaded(unsaved);
}

void ContactsStart() {
    XFileChangedOnServer().Add(MakeClosure(&server_copy_listener, &ServerCopyListener::Changed));
    ContactsLoad();
}

void ContactsStop() {
    XFileChangedOnServer().Remove(MakeClosure(&server_copy_listener, &ServerCopyListener::Changed));
    ContactsFree();
}
