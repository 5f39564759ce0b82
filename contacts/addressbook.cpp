// The address book file (see addressbook.h).
#include "contacts/addressbook.h"

#include "contacts/addressbookpage.h"
#include "contacts/contact.h"
#include "platform/rtl/files.h"
#include "prefs/store/xfile.h"
#include "runtime/log.h"
#include "runtime/trace.h"
#include "shell/messaging.h"
#include "shell/userdata.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

AnsiString ContactsFile() {
    if (Preferences && !Preferences->xfile_address_book.file_name.IsEmpty())
        return Preferences->XFilePath(Preferences->xfile_address_book);
    return FileUser("default.abk");
}

AnsiString ContactsFile2() {
    return ContactsFile() + ".tmp";
}

namespace {

// The load reads the file in pieces and hands each contact's lines, found in one pass of
// untraced byte scanning, to one call that builds the contact in its place in the book: a
// book of many contacts is then read at about the speed of its bytes, and the book ends up
// exactly as reading and setting it line by line makes it.

constexpr size_t kPiece = 64 * 1024;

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

QM_UNTRACED inline size_t UpToZero(const char* text, size_t length) {
    const void* zero = std::memchr(text, '\0', length);
    return zero ? static_cast<size_t>(static_cast<const char*>(zero) - text) : length;
}

QM_UNTRACED inline bool Is(const char* text, size_t length, const char* word, size_t word_length) {
    return length == word_length && std::memcmp(text, word, length) == 0;
}

// Scans the lines of one contact from `at` to `end`: its "[" line when the first line is one,
// then every line up to the next "[" line, into *out and the first `room` of its pairs into
// `pairs`. Each line ends at its first CR or LF (the rest of a line after a CR is ignored);
// blank-led, empty and other lines are skipped; "abk_<key> <value>" is a pair, key and value
// ending at a zero byte as texts do. False when the bytes end before the contact does and
// more may come (`last` false): the scan is then made again over more bytes.
QM_UNTRACED bool ScanContact(const char* at, const char* end, bool last, APairSpan* pairs,
                             size_t room, Section* out) {
    *out = Section();
    for (const char* line = at; line < end;) {
        // The line's text ends at its first CR or LF; the line itself at its LF. Lines are
        // short: a byte loop finds the end sooner than calls of the C library.
        const char* stop = line;
        while (stop < end && *stop != '\n' && *stop != '\r')
            ++stop;
        const char* lf = stop < end && *stop == '\n'
                             ? stop
                             : static_cast<const char*>(std::memchr(stop, '\n', end - stop));
        if (!lf && !last) return false;
        const char* next = lf ? lf + 1 : end;
        const size_t length = static_cast<size_t>(stop - line);
        if (length > 0 && line[0] == '[') {
            if (line != at) {
                out->end = line;
                return true;
            }
            // The nickname runs to the line's last "]": it may hold one ("Bob [work]").
            const void* close = memrchr(line, ']', length);
            out->nickname = line + 1;
            out->nickname_length =
                UpToZero(line + 1, (close ? static_cast<const char*>(close) : stop) - (line + 1));
        } else if (length >= 4 && std::memcmp(line, "abk_", 4) == 0) {
            const char* key = line + 4;
            const char* blank = static_cast<const char*>(std::memchr(key, ' ', length - 4));
            if (blank) {
                const char* value = blank + 1;
                const size_t key_bytes = static_cast<size_t>(blank - key);
                const size_t value_bytes = static_cast<size_t>(stop - value);
                APairSpan pair{key, UpToZero(key, key_bytes), value, UpToZero(value, value_bytes)};
                if (out->pairs < room) pairs[out->pairs] = pair;
                ++out->pairs;
                if (Is(pair.name, pair.name_length, "full_name", 9))
                    out->full_name = pair.value_length > 0;
                if (Is(pair.name, pair.name_length, "email", 5)) out->email = pair.value_length > 0;
                // Compared as the line holds them: a zero byte makes key or value differ.
                if (Is(key, key_bytes, "email", 5) &&
                    Is(value, value_bytes, out->nickname, out->nickname_length))
                    out->nickname_is_address = true;
            }
        }
        line = next;
    }
    out->end = end;
    return last;
}

// The contact is kept when it has a nickname, a full name or an address; it is made in its
// place at the end of the book.
void AddContact(const Section& section, const APairSpan* pairs) {
    const bool nickname = section.nickname_length > 0 && !section.nickname_is_address;
    if (!nickname && !section.full_name && !section.email) return;
    const int at = Contacts.Count();
    Contacts.SetCount(at + 1);
    Contact& contact = Contacts.Item(at);
    if (nickname)
        contact.nickname = AnsiString(std::string_view(section.nickname, section.nickname_length));
    contact.pairs.SetSpans(pairs, section.pairs);
}

// Reads the open file into Contacts: 0, or the errno value of a failed read (the contacts of
// the lines read whole before it are kept).
int ReadBook(FILE* file) {
    std::vector<char> bytes(kPiece);
    std::vector<APairSpan> pairs(16);
    size_t start = 0, filled = 0;
    bool last = false;
    int error = 0;
    while (!last) {
        // The unread bytes go to the front and more are read behind them; a contact that
        // fills the whole buffer doubles it.
        if (start > 0) {
            std::memmove(bytes.data(), bytes.data() + start, filled - start);
            filled -= start;
            start = 0;
        }
        if (filled == bytes.size()) bytes.resize(2 * bytes.size());
        errno = 0;
        const size_t got = std::fread(bytes.data() + filled, 1, bytes.size() - filled, file);
        filled += got;
        if (got == 0) {
            last = true;
            if (std::ferror(file)) {
                // What follows the last whole line is no line.
                error = errno ? errno : EIO;
                const void* lf = memrchr(bytes.data(), '\n', filled);
                filled =
                    lf ? static_cast<size_t>(static_cast<const char*>(lf) - bytes.data()) + 1 : 0;
            }
        }
        Section section;
        while (start < filled && ScanContact(bytes.data() + start, bytes.data() + filled, last,
                                             pairs.data(), pairs.size(), &section)) {
            if (section.pairs > pairs.size()) {
                pairs.resize(section.pairs);
                continue;
            }
            AddContact(section, pairs.data());
            start = static_cast<size_t>(section.end - bytes.data());
        }
    }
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
    Contacts.SetCount(0);
    AnsiString path = ContactsFile();
    FILE* file = rtl_fopen(path.c_str(), "rb");
    if (!file) {
        path = ContactsFile2();
        file = rtl_fopen(path.c_str(), "rb");
        if (!file) return;
    }
    const int error = ReadBook(file);
    std::fclose(file);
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
