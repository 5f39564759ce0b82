// The shared-file index: the list, its hash, the state setters, the folder counts and the
// deletion marks (see xfileindex.h).
#include "sync/xfileindex.h"

#include "foundation/paths.h"
#include "runtime/assertions.h"
#include "runtime/log.h"
#include "sync/xfilehooks.h"
#include "sync/xfileindexfile.h"
#include "sync/xfilesettings.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

AList<XFileIndex> XFiles;
bool sync_xfile_anything_to_save = true;
bool sync_xfile_anything_to_load = true;

namespace {

// Name to position. Where a name is placed in the table is never stored or shown, so the
// table uses the standard library's string hash, which spreads path names evenly, and grows
// with the index: a lookup costs about one comparison at 100 or 100,000 records alike.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const {
        return std::hash<std::string_view>()(name);
    }
};
using NameTable = std::unordered_map<std::string, int, NameHash, std::equal_to<>>;
NameTable* names = nullptr;

// What each folder name holds directly: the positions of its records, ascending, and the
// names of the folders below it that hold anything (whether or not they have a record), so
// that a folder's tree is found without a walk over the whole index.
struct Folder {
    std::vector<int> records;
    std::vector<std::string> folders;
};
using FolderTable = std::unordered_map<std::string, Folder, NameHash, std::equal_to<>>;
FolderTable* folders = nullptr;

// The folder a name lies in directly: "a/b/" for "a/b/c.txt" and for "a/b/c/", "" at the top.
std::string_view ParentOf(std::string_view name) {
    if (!name.empty() && name.back() == '/') name.remove_suffix(1);
    const std::size_t slash = name.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : name.substr(0, slash + 1);
}

// The folder the last record was entered in: records come folder by folder (a listing, a
// scan), so most additions find their folder here without a lookup. Entries of the table
// stay where they are until it is deleted, which forgets this too.
Folder* last_folder = nullptr;
std::string last_folder_name;

// The folder's entry, made (and entered in the folders above it) when it is new.
Folder& FolderOf(std::string_view folder) {
    if (last_folder && last_folder_name == folder) return *last_folder;
    auto found = folders->find(folder);
    Folder* entry = nullptr;
    if (found != folders->end()) {
        entry = &found->second;
    } else {
        entry = &folders->emplace(std::string(folder), Folder()).first->second;
        if (!folder.empty()) FolderOf(ParentOf(folder)).folders.emplace_back(folder);
    }
    last_folder = entry;
    last_folder_name.assign(folder);
    return *entry;
}

void FolderRemove(std::string_view name, int position) {
    const auto found = folders->find(ParentOf(name));
    if (found == folders->end()) return;
    std::vector<int>& records = found->second.records;
    const auto at = std::lower_bound(records.begin(), records.end(), position);
    if (at != records.end() && *at == position) records.erase(at);
}

void FolderAdd(std::string_view name, int position) {
    std::vector<int>& records = FolderOf(ParentOf(name)).records;
    // Records are added at the end, so this is nearly always an append.
    if (records.empty() || records.back() < position)
        records.push_back(position);
    else
        records.insert(std::lower_bound(records.begin(), records.end(), position), position);
}

void Collect(std::string_view folder, bool with_folders_below, std::vector<int>& positions) {
    const auto found = folders->find(folder);
    if (found == folders->end()) return;
    const Folder& f = found->second;
    positions.insert(positions.end(), f.records.begin(), f.records.end());
    if (with_folders_below)
        for (const std::string& below : f.folders)
            Collect(below, true, positions);
}

// A key up to its first zero byte, as names have always been compared.
std::string_view Key(const char* name) {
    return std::string_view(name ? name : "");
}

// Makes every "\" of the text "/". The C library finds them, so that a name costs one step
// per separator rather than one per byte.
void SlashesInPlace(std::string& text) {
    char* at = text.data();
    char* const end = at + text.size();
    while ((at = static_cast<char*>(std::memchr(at, '\\', static_cast<std::size_t>(end - at)))))
        *at++ = '/';
}

// The key of a name in the form in which records are named and hashed ("\" read as "/"): the
// name itself when it has no "\", else its converted copy, kept in `converted`.
std::string_view LookupKey(const char* name, std::string& converted) {
    const std::string_view key = Key(name);
    if (!std::memchr(key.data(), '\\', key.size())) return key;
    converted.assign(key);
    SlashesInPlace(converted);
    return converted;
}

// The name with every "\" made "/".
AnsiString LookupForm(const char* name) {
    std::string form(Key(name));
    SlashesInPlace(form);
    return AnsiString(std::move(form));
}

// XFileFindIndex for a key in lookup form.
int FindKey(std::string_view key, int hint) {
    if (hint >= 0 && hint < XFiles.Count() && XFiles.Item(hint).name.str() == key) return hint;
    const auto found = names->find(key);
    const int position = found == names->end() ? -1 : found->second;
    if (position >= 0) {
        lib_assert(position < XFiles.Count() && XFiles.Item(position).name.str() == key, __FILE__,
                   __LINE__, "XFileFindIndex: the hash names another record");
        return position;
    }
#ifndef NDEBUG
    // A record the hash does not know breaks the index's first invariant; the scan costs a
    // pass over the list, so builds for users leave it out.
    for (int i = 0; i < XFiles.Count(); ++i)
        lib_assert(XFiles.Item(i).name.str() != key, __FILE__, __LINE__,
                   "XFileFindIndex: a record is missing from the hash");
#endif
    return -1;
}

} // namespace

void XFileIndexInit() {
    if (!names) names = new NameTable();
    if (!folders) folders = new FolderTable();
}

void XFileClear() {
    XFiles.SetCount(0);
    delete names;
    names = nullptr;
    delete folders;
    folders = nullptr;
    last_folder = nullptr;
}

#ifndef NDEBUG
const bool kXFileIndexScansForMissing = true;
#else
const bool kXFileIndexScansForMissing = false;
#endif

int XFileFindIndex(const char* name, int hint) {
    XFileIndexInit();
    std::string converted;
    return FindKey(LookupKey(name, converted), hint);
}

int XFileFindIndex(const AnsiString& name, int hint) {
    return XFileFindIndex(name.c_str(), hint);
}

bool XFileNamesUnique() {
    XFileIndexInit();
    return names->size() == static_cast<std::size_t>(XFiles.Count());
}

void XFileSetIndex(const AnsiString& name, int position) {
    XFileIndexInit();
    const std::string_view key = Key(name.c_str());
    const auto found = names->find(key);
    // The top folder's record is in no folder.
    const bool in_folder = !key.empty();
    if (found != names->end()) {
        if (found->second == position) return;
        if (in_folder) FolderRemove(key, found->second);
        if (position < 0) {
            names->erase(found);
            return;
        }
        found->second = position;
    } else {
        if (position < 0) return;
        names->emplace(std::string(key), position);
    }
    if (in_folder) FolderAdd(key, position);
}

void XFileRecordsIn(AnsiString folder, bool with_folders_below, std::vector<int>& positions) {
    XFileIndexInit();
    const std::size_t start = positions.size();
    Collect(Key(folder.c_str()), with_folders_below, positions);
    std::sort(positions.begin() + static_cast<std::ptrdiff_t>(start), positions.end());
}

void XFileHashRebuild() {
    delete names;
    names = nullptr;
    delete folders;
    folders = nullptr;
    last_folder = nullptr;
    XFileIndexInit();
    names->reserve(static_cast<std::size_t>(XFiles.Count()));
    for (int i = 0; i < XFiles.Count(); ++i)
        XFileSetIndex(XFiles.Item(i).name, i);
}

void XFileAdd(XFileIndex record, bool count_in_folders) {
    record.rescan_noted = record.rescan_found = 0;
    XFiles.Add(std::move(record));
    const int position = XFiles.Count() - 1;
    XFileSetIndex(XFiles.Item(position).name, position);
    if (count_in_folders) XFileAddedAdjustParentSync(position);
    sync_xfile_anything_to_save = true;
    sync_xfile_anything_to_load = true;
}

void XFileIndexClear(XFileIndex& record) {
    record = XFileIndex();
}

bool XFileIsFolder(const AnsiString& name) {
    if (name.IsEmpty()) return true;
    const char last = name.c_str()[name.Length() - 1];
    return last == '/' || last == '\\';
}

std::string_view XFileParentFolderOf(std::string_view name) {
    return ParentOf(name);
}

AnsiString SyncXFileParentFolder(const AnsiString& name) {
    std::string converted;
    return AnsiString(ParentOf(LookupKey(name.c_str(), converted)));
}

bool XFileSyncVal(int position) {
    const XFileIndex& r = XFiles.Item(position);
    return r.deleted || (r.saved_on_server && !r.load_from_server);
}

void XFileSetSavedOnServer(int position, bool value) {
    const bool before = XFileSyncVal(position);
    XFiles.Item(position).saved_on_server = value;
    if (!value) sync_xfile_anything_to_save = true;
    XFileSyncValueChanged(position, before, XFileSyncVal(position));
}

void XFileSetLoadFromServer(int position, bool value) {
    const bool before = XFileSyncVal(position);
    XFiles.Item(position).load_from_server = value;
    if (value) sync_xfile_anything_to_load = true;
    XFileSyncValueChanged(position, before, XFileSyncVal(position));
}

void XFileSetDeleted(int position, bool value) {
    const bool before = XFileSyncVal(position);
    XFiles.Item(position).deleted = value;
    XFileSyncValueChanged(position, before, XFileSyncVal(position));
}

void XFileSetDeletedByIndex(int position, AnsiString name, bool save) {
    XFileSetDeleted(position, true);
    XFileIndex& r = XFiles.Item(position);
    r.modified_since_put = true;
    XFileSetLoadFromServer(position, false);
    XFileSetSavedOnServer(position, false);
    XFiles.Item(position).size = 0;
    XFileSaveIndex(position, save);
    if (XFileSession().cancel_if_doing_file) XFileSession().cancel_if_doing_file(name, true);
}

void XFileSetDeleted(AnsiString name, bool all_below, bool save) {
    const AnsiString form = LookupForm(name.c_str());
    if (!all_below) {
        const int position = XFileFindIndex(form, -1);
        if (position >= 0) XFileSetDeletedByIndex(position, form, save);
        return;
    }
    // The item itself and what lies below it: "a" and "a/" mark "a", "a/" and "a/...", never
    // "ab.txt".
    const AnsiString below = XFileIsFolder(form) && !form.IsEmpty() ? form : form + "/";
    const size_t below_length = static_cast<size_t>(below.Length());
    for (int i = 0; i < XFiles.Count(); ++i) {
        const AnsiString& n = XFiles.Item(i).name;
        const bool inside = form.IsEmpty() || n == form ||
                            (static_cast<size_t>(n.Length()) >= below_length &&
                             memcmp(n.c_str(), below.c_str(), below_length) == 0);
        if (inside) XFileSetDeletedByIndex(i, XFiles.Item(i).name, false);
    }
    if (save) SyncSaveXFileIndex();
}

void XFileSyncValueChanged(int position, bool old_value, bool new_value) {
    if (old_value == new_value) return;
    const AnsiString& name = XFiles.Item(position).name;
    if (XFileIsFolder(name)) return;
    XFileParentSyncCountChange(name, new_value ? 1 : -1, 0, true);
}

void XFileAddedAdjustParentSync(int position) {
    const AnsiString& name = XFiles.Item(position).name;
    if (XFileIsFolder(name)) return;
    XFileParentSyncCountChange(name, XFileSyncVal(position) ? 1 : 0, 1, true);
}

void XFileParentSyncCountChange(const AnsiString& name, int sync_change, int count_change,
                                bool direct) {
    // Walks up without recursion: each ancestor that has a record gets the below counts, the
    // nearest one also the direct counts when asked. The ancestors' names are the leading
    // parts of the name, looked up as they stand.
    XFileIndexInit();
    std::string converted;
    std::string_view current = LookupKey(name.c_str(), converted);
    bool first = true;
    while (!current.empty()) {
        const std::string_view parent = ParentOf(current);
        const int position = FindKey(parent, -1);
        if (position >= 0) {
            XFileIndex& folder = XFiles.Item(position);
            if (first && direct) {
                folder.files_in += count_change;
                folder.synced_files_in += sync_change;
            }
            folder.files_below += count_change;
            folder.synced_files_below += sync_change;
        }
        first = false;
        current = parent;
    }
}

void XFileSyncCountRebuild() {
    for (int i = 0; i < XFiles.Count(); ++i) {
        XFileIndex& r = XFiles.Item(i);
        r.files_below = r.synced_files_below = r.files_in = r.synced_files_in = 0;
    }
    for (int i = 0; i < XFiles.Count(); ++i)
        XFileAddedAdjustParentSync(i);
}

bool SyncAddXFile(AnsiString name, AnsiString location) {
    if (name.IsEmpty()) return true; // the top folder's record comes with the index
    if (!XFileNameIsSafe(name)) {
        emsg("SyncAddXFile: refused the shared item name \"%s\"", name.c_str());
        return false;
    }
    const AnsiString parent = SyncXFileParentFolder(name);
    if (!parent.IsEmpty() && !SyncAddXFile(parent, AnsiString())) return false;
    if (XFileFindIndex(name, -1) < 0) {
        XFileIndex record;
        record.name = name;
        // A special folder made here, before any rescan has seen it (a share into "Private"
        // on a new computer), starts with its own settings as one the rescan finds does:
        // without them the private folder's files would go to the server as shared ones.
        XFileSetSpecialFolderPairs(name, record);
        XFileAdd(std::move(record), true);
    }
    if (!location.IsEmpty()) XFileSetRealLocation(name, location);
    return true;
}

void SyncSetAnythingToSave(bool value) {
    sync_xfile_anything_to_save = value;
}
void SyncSetAnythingToLoad(bool value) {
    sync_xfile_anything_to_load = value;
}
void SyncSetAnythingToSaveOrLoad() {
    sync_xfile_anything_to_save = true;
    sync_xfile_anything_to_load = true;
}
