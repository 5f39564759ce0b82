// Renaming shared items in the index (see xfilerename.h).
#include "sync/xfilerename.h"

#include "runtime/log.h"
#include "sync/xfileindex.h"
#include "sync/xfileindexfile.h"
#include "sync/xfilesettings.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::string Slashed(const AnsiString& name) {
    std::string s = name.str();
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

bool IsFolderName(const std::string& name) {
    // The empty check comes first because back() on an empty string is undefined.
    return !name.empty() && name.back() == '/';
}

// The positions of the live records of the item and, for a folder, of everything below it.
std::vector<int> RecordsOf(const std::string& name) {
    std::vector<int> found;
    for (int i = 0; i < XFiles.Count(); ++i) {
        const XFileIndex& r = XFiles.Item(i);
        if (r.deleted) continue;
        const std::string n = r.name.str();
        // The closing "/" is part of the prefix, so "a/" matches "a/x.txt" but not "ab/x.txt"; a
        // file name matches only itself.
        if (n == name || (IsFolderName(name) && n.compare(0, name.size(), name) == 0))
            found.push_back(i);
    }
    return found;
}

} // namespace

bool SyncXFileCanRename(AnsiString old_name, AnsiString new_name) {
    const std::string from = Slashed(old_name), to = Slashed(new_name);
    // Compared after the slashes are unified, so "a\b" to "a/b" counts as no change and is
    // refused.
    if (from.empty() || to.empty() || from == to) return false;
    if (IsFolderName(from) != IsFolderName(to)) return false;
    if (!XFileNameIsSafe(AnsiString(to))) return false;
    const int own = XFileFindIndex(AnsiString(from), -1);
    if (own < 0 || XFiles.Item(own).deleted) return false;
    // A folder is never renamed into itself.
    if (IsFolderName(from) && to.compare(0, from.size(), from) == 0) return false;
    // Deleted records are deliberately not skipped here, unlike in RecordsOf: a name still marked
    // deleted blocks the rename.
    for (int i = 0; i < XFiles.Count(); ++i) {
        const std::string n = XFiles.Item(i).name.str();
        if (n == to || (IsFolderName(to) && n.compare(0, to.size(), to) == 0)) return false;
    }
    return true;
}

bool SyncXFileRename(AnsiString old_name, AnsiString new_name) {
    if (!SyncXFileCanRename(old_name, new_name)) return false;
    const std::string from = Slashed(old_name), to = Slashed(new_name);
    // Collected before the loop adds anything, so the new records are not themselves visited.
    const std::vector<int> records = RecordsOf(from);
    for (int position : records) {
        // A copy rather than a reference, since the old record must keep its name to be marked
        // deleted below.
        XFileIndex copy = XFiles.Item(position);
        // Only the leading part is swapped: for "a/" to "b/", "a/x.txt" becomes "b/x.txt" and the
        // folder's own record, with nothing left after the prefix, becomes "b/".
        copy.name = AnsiString(to + copy.name.str().substr(from.size()));
        // Content and settings go up under the new name.
        copy.saved_on_server = false;
        copy.info_saved_on_server = false;
        copy.modified_since_put = true;
        copy.info_modified_since_put = true;
        copy.load_from_server = false;
        copy.listing_changed = copy.in_listing = copy.missing = false;
        copy.upload_progress = copy.download_progress = 0;
        copy.do_sync = false;
        copy.files_below = copy.synced_files_below = copy.files_in = copy.synced_files_in = 0;
        XFileAdd(copy, false);
    }
    // Must follow the loop: RecordsOf passes over deleted records, and a copy taken after this
    // would carry the deleted mark to the new name.
    XFileSetDeleted(AnsiString(from), IsFolderName(from), false);
    XFileSyncCountRebuild();
    SyncSetAnythingToSaveOrLoad();
    SyncSaveXFileIndex();
    imsg("Renamed %s to %s (%d records)", from.c_str(), to.c_str(), static_cast<int>(records.size()));
    return true;
}
