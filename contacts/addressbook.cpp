// The address book file (see addressbook.h).
#include "contacts/addressbook.h"

#include "baselib/linereader.h"
#include "contacts/addressbookpage.h"
#include "contacts/contact.h"
#include "platform/rtl/files.h"
#include "prefs/store/xfile.h"
#include "runtime/log.h"
#include "shell/messaging.h"
#include "shell/userdata.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

AnsiString ContactsFile() {
    if (Preferences && !Preferences->xfile_address_book.file_name.IsEmpty())
        return Preferences->XFilePath(Preferences->xfile_address_book);
    return FileUser("default.abk");
}

AnsiString ContactsFile2() {
    return ContactsFile() + ".tmp";
}

namespace {

// The contact being read is kept when it has a nickname, a full name or an address.
// The contact is moved into the book, not copied pair by pair (its pairs walk as a copy's
// would).
void Finish(Contact& current) {
    if (!current.nickname.IsEmpty() || *current.pairs.GetC("full_name") ||
        *current.pairs.GetC("email"))
        Contacts.Add(std::move(current));
    current.Clear();
}

// The line's key and value are cut into the two reused buffers and set as they are.
void ReadLine(std::string& line, Contact& current, std::string& key, std::string& value) {
    const size_t cr = line.find('\r');
    if (cr != std::string::npos) line.resize(cr);
    if (line.empty() || line[0] == ' ') return;
    if (line[0] == '[') {
        // The nickname runs to the line's last "]": it may hold one ("Bob [work]").
        const size_t close = line.rfind(']');
        Finish(current);
        current.nickname = AnsiString(
            line.substr(1, close == std::string::npos ? std::string::npos : close - 1).c_str());
        return;
    }
    if (line.compare(0, 4, "abk_") != 0) return;
    const size_t blank = line.find(' ', 4);
    if (blank == std::string::npos) return;
    key.assign(line, 4, blank - 4);
    value.assign(line, blank + 1, std::string::npos);
    current.pairs.Set(key.c_str(), value.c_str());
    if (key == "email" && value == current.nickname.c_str()) current.nickname = "";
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
    auto reader = std::make_unique<LineReader>(path.c_str());
    if (reader->error()) {
        path = ContactsFile2();
        reader = std::make_unique<LineReader>(path.c_str());
        if (reader->error()) return;
    }
    Contact current;
    std::string line, key, value;
    while (reader->Next(line))
        ReadLine(line, current, key, value);
    if (reader->error())
        emsg("The address book %s could not be read whole: %s", path.c_str(),
             std::strerror(reader->error()));
    Finish(current);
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
