// The registry as one locked, atomically rewritten file (see registry.h).
//
// File format, one record per line:
//     quillmate-registry 1
//     key <path>
//     value <type> <bytes as hex, or "-" when empty> <name>
//     end
// A value line belongs to the key line above it. In paths and names the bytes below 0x20,
// 0x7F and '%' are written as %XX, so a raw zero byte is damage; so is a store that does not
// end with its closing line "end" and a line feed (a store cut short at any byte).
#include "platform/win/registry.h"
#include "platform/rtl/asciitext.h"

#include "platform/win/files.h"
#include "platform/win/runtimefolder_private.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// A handle of an opened key: the key's full path and what the handle may do.
struct RegistryKey {
    // Kept as a path, not as a pointer to a Key, because the Store is rebuilt on every call; a key
    // deleted after opening is noticed when the path is no longer found.
    std::string path;
    REGSAM access;
};

namespace {

struct Value {
    std::string name;
    // Stored and returned as given; nothing here checks that the bytes fit the type.
    DWORD type = REG_NONE;
    std::string bytes;
    // True only for values put in by Seed; Save leaves them out, so they follow the environment
    // instead of being frozen in the file.
    bool seeded = false;
};

struct Key {
    // The spelling the key was created with; the folded form is only the map key.
    std::string path;
    std::map<std::string, Value> values; // by folded name
    // True for a key that exists only because Seed needed it. Save writes such a key only once it
    // holds a value that is not seeded.
    bool seeded = false;
};

struct Store {
    std::map<std::string, Key> keys; // by folded path
    // Set by Load when some part could not be read. Reads still get what was parsed, while
    // WithStore turns a change into ERROR_BADDB.
    bool damaged = false;
};

const char* const file_header = "quillmate-registry 1";
const char* const file_footer = "end";
const char* const shell_folders =
    "HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const char* const current_version =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion";

struct Root {
    HKEY key;
    const char* name;
};

// These handles are plain numbers cast to pointers, so each function that takes a handle compares
// it with this table before it may be dereferenced as a RegistryKey.
const Root roots[] = {
    {HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT"},     {HKEY_CURRENT_USER, "HKEY_CURRENT_USER"},
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"},   {HKEY_USERS, "HKEY_USERS"},
    {HKEY_CURRENT_CONFIG, "HKEY_CURRENT_CONFIG"},
};

// Guards live_handles and the lifetime of the objects in it. It may be taken while the file lock
// is held (NewHandle inside an operation), so do not wait for the file lock while holding it.
std::mutex handles_lock;
// Owns the open handles: NewHandle adds them, RegCloseKey removes and deletes them. Membership is
// how a handle is validated.
std::set<RegistryKey*> live_handles;

std::string Fold(const std::string& text) {
    return ascii_lowered(text);
}

bool IsRoot(const std::string& path) {
    // Works on the output of FullPath, which starts with a root name and adds a '\' for each
    // level, so no '\' means the root itself.
    return path.find('\\') == std::string::npos;
}

std::string Escape(const std::string& text) {
    std::string out;
    // Unsigned, so that bytes from 0x80 up are not negative: as signed values they would pass the
    // test below 0x20 and be escaped.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F || c == '%') {
            // Room for '%', two digits and the ending zero. A line feed becomes "%0A" and '%'
            // becomes "%25", so a name can neither break a record line nor look like an escape.
            char code[4];
            std::snprintf(code, sizeof code, "%%%02X", c);
            out += code;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool Unescape(const std::string& text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must be inside the text: for "%41" at i = 0, 2 is less than 3 and the result
        // is 'A'; "%4" is refused.
        if (i + 2 >= text.size() || HexDigit(text[i + 1]) < 0 || HexDigit(text[i + 2]) < 0)
            return false;
        out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
        i += 2;
    }
    return true;
}

std::string Hex(const std::string& bytes) {
    // The mark keeps the field from vanishing, since Load splits type and hex at white space and
    // would otherwise take the name for the bytes.
    if (bytes.empty()) return "-";
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        // High half first: the byte 0x6A gives "6a", which Unhex turns back as 6 * 16 + 10.
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

bool Unhex(const std::string& text, std::string& out) {
    out.clear();
    if (text == "-") return true;
    // Every byte takes two digits; this also keeps text[i + 1] below within the text.
    if (text.size() % 2) return false;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0) return false;
        out += static_cast<char>(high * 16 + low);
    }
    return true;
}

// Adds the key and every level above it; new levels take the seeded mark given.
Key& EnsureKey(Store& store, const std::string& path, bool seeded, bool* created = nullptr) {
    std::size_t at = 0;
    Key* key = nullptr;
    for (;;) {
        // Each pass takes a longer prefix of the path: for "HKEY_USERS\a\b" the levels are
        // "HKEY_USERS", "HKEY_USERS\a" and the whole path. At the last level end is npos, and
        // substr then takes everything.
        std::size_t end = path.find('\\', at);
        std::string level = path.substr(0, end);
        auto [place, added] = store.keys.try_emplace(Fold(level));
        // A level that is already there keeps its spelling and its seeded mark.
        if (added) {
            place->second.path = level;
            place->second.seeded = seeded;
        }
        key = &place->second;
        // Only the last level counts: creating "a\b" reports true even if "a" was there, and false
        // if "a\b" was there.
        if (created && end == std::string::npos) *created = added;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    // The reference stays valid while other keys are added, because a std::map does not move its
    // elements; erasing the key ends it.
    return *key;
}

std::string Environment(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    // A variable set to an empty text counts as unset.
    return value && *value ? value : fallback;
}

std::string Home() {
    return Environment("HOME", "/");
}
std::string DataHome() {
    return Environment("XDG_DATA_HOME", Home() + "/.local/share");
}
std::string ConfigHome() {
    return Environment("XDG_CONFIG_HOME", Home() + "/.config");
}

// The documents folder as the desktop's user-dirs.dirs names it, else ~/Documents.
std::string DocumentsFolder() {
    std::ifstream dirs(ConfigHome() + "/user-dirs.dirs");
    std::string line;
    while (std::getline(dirs, line)) {
        const std::string prefix = "XDG_DOCUMENTS_DIR=\"";
        // The prefix test comes first, so back() is not reached for an empty line. Lines that
        // start with '#' fail the prefix test as well.
        if (line.compare(0, prefix.size(), prefix) != 0 || line.back() != '"') continue;
        std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
        // With HOME=/home/u the line XDG_DOCUMENTS_DIR="$HOME/Docs" gives "/home/u/Docs". Any
        // other value must be an absolute path, or the search goes on with the next line.
        if (value.compare(0, 5, "$HOME") == 0)
            value = Home() + value.substr(5);
        else if (value.empty() || value[0] != '/')
            continue;
        return value;
    }
    return Home() + "/Documents";
}

// Must run after Load: try_emplace adds only what is absent, so a value read from the file wins
// over its seeded one. The paths are worked out anew on each call.
void Seed(Store& store) {
    struct SeedValue {
        const char* key;
        const char* name;
        std::string value;
    };
    const SeedValue seeds[] = {
        {shell_folders, "AppData", DataHome()},
        {shell_folders, "Personal", DocumentsFolder()},
        {shell_folders, "Programs", DataHome() + "/applications"},
        {shell_folders, "Startup", ConfigHome() + "/autostart"},
        {current_version, "ProgramFilesDir", Home() + "/.local/opt"},
    };
    for (const SeedValue& seed : seeds) {
        Key& key = EnsureKey(store, seed.key, true);
        auto [place, added] = key.values.try_emplace(Fold(seed.name));
        // The zero byte is part of the stored bytes, as for a REG_SZ value set by a caller who
        // counts it.
        if (added) place->second = Value{seed.name, REG_SZ, seed.value + '\0', true};
    }
}

std::string StoreFolder() {
    return ConfigHome() + "/quillmate";
}

// Opens a file of the registry folder without following a link; refuses anything but a
// regular file of this user (another user may have put it there while the folder was open to
// him). The descriptor, or -1 with reason set (errno ENOENT and no reason for a missing file).
int OpenOwnFile(const std::string& path, int flags, std::string& reason) {
    // O_NONBLOCK keeps the open from hanging on a pipe that has no other end; the fstat test below
    // then refuses it. The mode 0600 matters only when flags holds O_CREAT.
    int fd = open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
        // Saved at once, because building the message may change errno, and Load tells a missing
        // file from a refused one by it.
        const int err = errno;
        if (err == ENOENT) return -1;
        reason = path + (err == ELOOP ? std::string(" is a link; it is not followed")
                                      : " cannot be opened: " + std::string(std::strerror(err)));
        errno = err;
        return -1;
    }
    struct stat status;
    // Checked on the open descriptor, not on the path, so the file tested is the file that gets
    // used.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != geteuid()) {
        close(fd);
        reason = path + " is not a file of this user; remove it to go on";
        // Set after close, which may change errno itself; it must not be left as ENOENT, or Load
        // could mistake the refusal for an empty store.
        errno = EPERM;
        return -1;
    }
    return fd;
}

// Reads the store file. False when it cannot be trusted (reason set); a missing file is an
// empty store.
bool Load(Store& store, std::string& reason) {
    const std::string path = qm::win::RegistryFilePath();
    int fd = OpenOwnFile(path, O_RDONLY, reason);
    if (fd < 0) return errno == ENOENT && reason.empty();
    std::string text;
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        // A signal that interrupts the read is no damage; the same read is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            store.damaged = true;
            break;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    // A whole store is the header, its lines, each ended by a line feed, and the closing line;
    // anything else (a store cut short at any byte, bytes after the end, a zero byte) is damage.
    const std::string closing = std::string(file_footer) + "\n";
    // The length test comes first, so that the subtraction in the next test cannot wrap around.
    // The loop below still runs after a failure here, so reads get the records that can be parsed.
    if (text.size() < closing.size() ||
        text.compare(text.size() - closing.size(), closing.size(), closing) != 0 ||
        text.find('\0') != std::string::npos)
        store.damaged = true;
    std::size_t at = 0;
    bool first = true, ended = false;
    Key* current = nullptr;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            store.damaged = true;
            break;
        }
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (first) {
            first = false;
            // With an unknown first line none of the records are interpreted: the store stays
            // empty and marked damaged, yet counts as loaded.
            if (line != file_header) {
                store.damaged = true;
                return true;
            }
            continue;
        }
        // Anything after the closing line is damage, even another closing line.
        if (ended) {
            store.damaged = true;
            break;
        }
        if (line == file_footer) {
            ended = true;
            continue;
        }
        std::string decoded;
        if (line.compare(0, 4, "key ") == 0 && Unescape(line.substr(4), decoded) &&
            !decoded.empty() && decoded.find('\0') == std::string::npos) {
            // Also creates the levels above, since Save may have left those out as merely seeded.
            // A path that occurs twice leads to the same key, and its values are merged.
            current = &EnsureKey(store, decoded, false);
            continue;
        }
        std::istringstream fields(line);
        std::string word, type, hex;
        Value value;
        // A value line before the first key line has no owner and falls through to damage.
        if (current && line.compare(0, 6, "value ") == 0 && (fields >> word >> type >> hex)) {
            // The name is cut from the raw line because it may hold spaces, which >> would split.
            // In "value 1 6100 " the name starts at 6 + 1 + 1 + 4 + 1 = 13, the line's length: the
            // empty name of a default value. Without the final space, 13 exceeds 12 and the line
            // is damage.
            std::size_t name_at = 6 + type.size() + 1 + hex.size() + 1;
            char* number_end = nullptr;
            value.type = static_cast<DWORD>(std::strtoul(type.c_str(), &number_end, 10));
            // The type must be digits to its end: strtoul stops at the first other character,
            // which is then not the zero byte.
            if (*number_end == '\0' && Unhex(hex, value.bytes) && name_at <= line.size() &&
                Unescape(line.substr(name_at), value.name) &&
                value.name.find('\0') == std::string::npos) {
                // If a name occurs twice under a key, ignoring case, the last line wins.
                current->values[Fold(value.name)] = value;
                continue;
            }
        }
        store.damaged = true;
    }
    // A file of zero bytes ends up here with first still true: it is damage, unlike a file that
    // does not exist.
    if (first || !ended) store.damaged = true;
    return true;
}

bool Save(const Store& store) {
    std::string text = std::string(file_header) + "\n";
    for (const auto& [folded, key] : store.keys) {
        std::string values;
        for (const auto& [name, value] : key.values)
            if (!value.seeded)
                values += "value " + std::to_string(value.type) + " " + Hex(value.bytes) + " " +
                          Escape(value.name) + "\n";
        // A key that was created but has no values is still written, since its seeded mark is
        // false; otherwise it would be gone at the next call.
        if (key.seeded && values.empty()) continue;
        text += "key " + Escape(key.path) + "\n" + values;
    }
    text += std::string(file_footer) + "\n";
    return qm::win::WriteFileAtomically(
               qm::win::RegistryFilePath(),
               [&](int fd) {
                   // write may take only part of the text, so done moves on by what was taken. A
                   // result of 0 counts as failure, which keeps the loop from spinning.
                   for (std::size_t done = 0; done < text.size();) {
                       ssize_t n = write(fd, text.data() + done, text.size() - done);
                       if (n < 0 && errno == EINTR) continue;
                       if (n <= 0) return false;
                       done += static_cast<std::size_t>(n);
                   }
                   return true;
               },
               true, 0600) == 0;
}

std::mutex refusal_lock;
// Empty when the last call used the store. Guarded by refusal_lock, as RegistryRefusal may be
// called from another thread.
std::string last_refusal;

// Keeps the reason the registry folder or a file in it was refused, and says it once.
void Refuse(const std::string& reason) {
    std::lock_guard<std::mutex> hold(refusal_lock);
    // Compared with the last call only: a refusal that returns after a call that used the store is
    // printed again.
    if (reason != last_refusal && !reason.empty())
        std::fprintf(stderr, "quillmate: the registry is not used: %s\n", reason.c_str());
    last_refusal = reason;
}

// Runs operation(store, changed) on the store read under the lock, and saves it when the
// operation succeeded and set changed. A registry folder or file that cannot be trusted is
// neither read nor written: reads see the seeded values only, changes fail with
// ERROR_ACCESS_DENIED.
template <class Operation> LONG WithStore(bool write, Operation operation) {
    // The order matters: check the folder, take the lock, load, seed, run, save, unlock. The lock
    // is held from the read to the write, so no other process using it can change the store in
    // between.
    const std::string folder = StoreFolder();
    std::error_code ignored;
    std::filesystem::create_directories(ConfigHome(), ignored);
    std::string reason;
    int lock = -1;
    bool trusted = qm::win::CheckPrivateFolder(folder, 077, "the registry folder", reason);
    if (trusted) {
        // A separate file is locked because a save renames a new file over the store, and a lock
        // on the old one would not hold back those who open the new one. Readers need it too, so a
        // mere read may create it.
        lock = OpenOwnFile(folder + "/registry.lock", O_RDWR | O_CREAT, reason);
        trusted = lock >= 0 || reason.empty();
    }
    if (lock >= 0) {
        // Readers share the lock, a writer has it alone. As each call opens its own descriptor,
        // flock also keeps threads of one process apart. An interrupted wait is repeated.
        while (flock(lock, write ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {
        }
    }
    Store store;
    if (trusted) trusted = Load(store, reason);
    Refuse(trusted ? std::string() : reason);
    if (!trusted) store = Store{};
    Seed(store);
    bool changed = false;
    LONG result = operation(store, changed);
    // An operation that fails, or leaves changed false, writes nothing. The tests go from the
    // widest cause to the narrowest: a refused folder or file, a damaged store, then a lock or
    // write that failed.
    if (result == ERROR_SUCCESS && changed) {
        if (!trusted)
            result = ERROR_ACCESS_DENIED;
        else if (store.damaged)
            result = ERROR_BADDB;
        else if (lock < 0 || !Save(store))
            result = ERROR_REGISTRY_IO_FAILED;
    }
    // Closing the descriptor releases the lock, so this has to stay after Save.
    if (lock >= 0) close(lock);
    return result;
}

// The full path of root plus path, or empty when root is not an open key.
std::string FullPath(HKEY root, LPCSTR path) {
    std::string full;
    for (const Root& known : roots)
        if (known.key == root) full = known.name;
    if (full.empty()) {
        std::lock_guard<std::mutex> guard(handles_lock);
        // The handle is looked up by its pointer value before it is dereferenced, under the lock
        // that RegCloseKey needs to delete it.
        if (!live_handles.count(root)) return {};
        full = root->path;
    }
    std::string rest = path ? path : "";
    std::size_t at = 0;
    while (at < rest.size()) {
        std::size_t end = rest.find('\\', at);
        if (end == std::string::npos) end = rest.size();
        // Empty levels are dropped: "\a\\b\" below HKEY_USERS gives "HKEY_USERS\a\b". Without
        // this, one key could be stored under several paths.
        if (end > at) full += "\\" + rest.substr(at, end - at);
        at = end + 1;
    }
    return full;
}

// The access a handle was opened with, or 0 for a predefined root (which may do anything).
REGSAM AccessOf(HKEY key) {
    // A predefined root has KEY_ALL_ACCESS; 0 is the answer for a handle that is not open, so
    // every access test on it fails.
    for (const Root& known : roots)
        if (known.key == key) return KEY_ALL_ACCESS;
    std::lock_guard<std::mutex> guard(handles_lock);
    return live_handles.count(key) ? key->access : 0;
}

HKEY NewHandle(const std::string& path, REGSAM access) {
    // Owned by live_handles from here on; the caller gives it back through RegCloseKey.
    auto* key = new RegistryKey{path, access};
    std::lock_guard<std::mutex> guard(handles_lock);
    live_handles.insert(key);
    return key;
}

Key* FindKey(Store& store, const std::string& path) {
    auto found = store.keys.find(Fold(path));
    return found == store.keys.end() ? nullptr : &found->second;
}

} // namespace

namespace qm::win {

std::string RegistryFilePath() {
    return StoreFolder() + "/registry";
}

std::string RegistryRefusal() {
    std::lock_guard<std::mutex> hold(refusal_lock);
    return last_refusal;
}

} // namespace qm::win

LONG RegOpenKeyExA(HKEY root, LPCSTR path, DWORD, REGSAM access, PHKEY result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    const std::string full = FullPath(root, path);
    if (full.empty()) return ERROR_INVALID_HANDLE;
    return WithStore(false, [&](Store& store, bool&) -> LONG {
        // A root opens even when the store has no record of it; any other key must exist, seeded
        // ones included.
        if (!IsRoot(full) && !FindKey(store, full)) return ERROR_FILE_NOT_FOUND;
        *result = NewHandle(full, access);
        return ERROR_SUCCESS;
    });
}

LONG RegCreateKeyExA(HKEY root, LPCSTR path, DWORD, LPSTR, DWORD, REGSAM access,
                     LPSECURITY_ATTRIBUTES, PHKEY result, LPDWORD disposition) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    const std::string full = FullPath(root, path);
    if (full.empty()) return ERROR_INVALID_HANDLE;
    bool created = false;
    const LONG status = WithStore(true, [&](Store& store, bool& changed) -> LONG {
        // A root is not added to the store, so created stays false and the caller is told
        // REG_OPENED_EXISTING_KEY.
        if (!IsRoot(full)) EnsureKey(store, full, false, &created);
        // Opening a key that exists leaves the file alone, so it also succeeds on a store that
        // cannot be written.
        changed = created;
        return ERROR_SUCCESS;
    });
    // A key that could not be stored gets no handle: the caller has nothing to close.
    if (status != ERROR_SUCCESS) return status;
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = NewHandle(full, access);
    return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
    const std::string full = FullPath(key, nullptr);
    if (full.empty()) return ERROR_INVALID_HANDLE;
    if (!(AccessOf(key) & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    if (data && !size) return ERROR_INVALID_PARAMETER;
    return WithStore(false, [&](Store& store, bool&) -> LONG {
        Key* found = FindKey(store, full);
        // A root cannot be deleted, so without a record it merely lacks the value; for any other
        // key the handle has outlived its key.
        if (!found) return IsRoot(full) ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
        auto value = found->values.find(Fold(name ? name : ""));
        if (value == found->values.end()) return ERROR_FILE_NOT_FOUND;
        const std::string& bytes = value->second.bytes;
        if (type) *type = value->second.type;
        // Here data is null as well, because data without size was refused above: the caller asked
        // only for the type.
        if (!size) return ERROR_SUCCESS;
        // For a value of 3 bytes and a buffer of 2, nothing is copied and *size becomes 3, so the
        // caller can retry with enough room. *type has been set by then.
        if (data && *size < bytes.size()) {
            *size = static_cast<DWORD>(bytes.size());
            return ERROR_MORE_DATA;
        }
        if (data) std::memcpy(data, bytes.data(), bytes.size());
        *size = static_cast<DWORD>(bytes.size());
        return ERROR_SUCCESS;
    });
}

LONG RegSetValueExA(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
    const std::string full = FullPath(key, nullptr);
    if (full.empty()) return ERROR_INVALID_HANDLE;
    // A handle opened with KEY_READ fails here: 0x20019 & 0x0002 is 0, while 0x20006 of KEY_WRITE
    // has the bit.
    if (!(AccessOf(key) & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    if (!data && size) return ERROR_INVALID_PARAMETER;
    if (IsRoot(full)) return ERROR_ACCESS_DENIED;
    return WithStore(true, [&](Store& store, bool& changed) -> LONG {
        Key* found = FindKey(store, full);
        if (!found) return ERROR_KEY_DELETED;
        const std::string value_name = name ? name : "";
        // Replaces the whole value, including type and spelling of the name. The false mark makes
        // Save write it even where a seeded value stood.
        found->values[Fold(value_name)] =
            Value{value_name, type, std::string(reinterpret_cast<const char*>(data), size), false};
        changed = true;
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteValueA(HKEY key, LPCSTR name) {
    const std::string full = FullPath(key, nullptr);
    if (full.empty()) return ERROR_INVALID_HANDLE;
    if (!(AccessOf(key) & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    return WithStore(true, [&](Store& store, bool& changed) -> LONG {
        Key* found = FindKey(store, full);
        if (!found) return IsRoot(full) ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
        // Deleting a value that had replaced a seeded one brings the seeded one back at the next
        // call, when Seed finds its place empty.
        if (found->values.erase(Fold(name ? name : "")) == 0) return ERROR_FILE_NOT_FOUND;
        changed = true;
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteKeyA(HKEY root, LPCSTR path) {
    if (!path || !*path) return ERROR_INVALID_PARAMETER;
    const std::string full = FullPath(root, path);
    if (full.empty()) return ERROR_INVALID_HANDLE;
    // Also catches a path of nothing but '\' below a predefined root, which FullPath reduces to
    // the root.
    if (IsRoot(full)) return ERROR_INVALID_PARAMETER;
    return WithStore(true, [&](Store& store, bool& changed) -> LONG {
        const std::string folded = Fold(full);
        auto found = store.keys.find(folded);
        if (found == store.keys.end()) return ERROR_FILE_NOT_FOUND;
        const std::string below = folded + "\\";
        // Keys below this one share the prefix and stand together in the map, so the first entry
        // not less than it decides. Looking at the entry after found would not do: "a-b" sorts
        // between "a" and "a\c". The final '\' keeps "ab" from counting as a child of "a".
        auto child = store.keys.lower_bound(below);
        if (child != store.keys.end() && child->first.compare(0, below.size(), below) == 0)
            return ERROR_ACCESS_DENIED;
        store.keys.erase(found);
        changed = true;
        return ERROR_SUCCESS;
    });
}

LONG RegCloseKey(HKEY key) {
    for (const Root& known : roots)
        if (known.key == key) return ERROR_SUCCESS;
    std::lock_guard<std::mutex> guard(handles_lock);
    // erase returns 0 for a handle that is unknown or already closed, so the delete below is
    // reached only for one that was still in the set.
    if (!live_handles.erase(key)) return ERROR_INVALID_HANDLE;
    delete key;
    return ERROR_SUCCESS;
}
