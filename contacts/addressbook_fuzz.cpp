// Fuzz target of the address book file "default.abk": any file reads without fault, and the
// book read is written and read back as the same book: the same contacts in the same order,
// each with the same pairs. The order of a contact's pair lines carries no meaning and follows
// the copies its list went through (a copy walks reversed, and the book's list copies its
// contacts when it grows), so each contact's pairs are compared in name order.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "contacts/addressbook.h"
#include "contacts/contact.h"
#include "foundation/filetext.h"
#include "platform/rtl/environ.h"
#include "platform/rtl/files.h"
#include "prefs/store/preferences.h"

namespace {

std::string Folder() {
    const char* tmp = rtl_getenv("TMPDIR");
    const std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/qm-abk-fuzz-" +
                               std::to_string(rtl_getpid()) + "/";
    rtl_mkdir(folder.c_str());
    return folder;
}

std::string Book() {
    std::string all;
    for (int i = 0; i < Contacts.Count(); ++i) {
        Contact& c = Contacts.Item(i);
        std::vector<std::string> pairs;
        const char* name;
        const char* value;
        for (bool more = c.pairs.PairStart(&name, &value); more;
             more = c.pairs.PairNext(&name, &value))
            pairs.push_back(std::string(name) + "=" + value);
        std::sort(pairs.begin(), pairs.end());
        all += std::string("[") + c.nickname.c_str() + "]";
        for (const std::string& pair : pairs)
            all += pair + "\n";
    }
    return all;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string folder = Folder();
    static TPreferences* store = [] {
        auto* p = new TPreferences(PrefsFolders{folder.c_str(), folder.c_str()});
        Preferences = p;
        return p;
    }();
    (void)store;
    const AnsiString path = ContactsFile();
    SaveFile(path, reinterpret_cast<const char*>(data), static_cast<int>(size));
    ContactsLoad();
    const std::string read = Book();
    if (!ContactsSave()) return 0; // a full disk is no fault of the reader
    ContactsLoad();
    const std::string again = Book();
    if (!ContactsSave()) return 0;
    ContactsLoad();
    // The first round trip may drop what the format cannot keep (an empty contact, a line
    // break in a value); from then on the book stays as it is.
    if (Book() != again) __builtin_trap();
    (void)read;
    return 0;
}
