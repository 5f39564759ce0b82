// The list of an installation's own files (see installmanifest.h).
#include "shell/installmanifest.h"

#include "foundation/fileops.h"
#include "foundation/filetext.h"
#include "foundation/paths.h"
#include "foundation/shellfolders.h"
#include "platform/rtl/files.h"
#include "runtime/log.h"
#include "runtime/trace.h"

#include <algorithm>
#include <set>

namespace {

// Keeps the text lists that say which files of an installation folder are the program's own, one
// relative name a line, and removes just those files at the end. Adding reads the old list, merges
// the new names and rewrites it whole; removal joins the manifest and the record and works through
// the result. Both directions pass each name through the same check, so a list edited by hand
// cannot lead the removal out of the folder by its names.
AnsiString ListPath(AnsiString folder, const char* list) {
    return LibPathNameCombine(folder, list);
}

// The folder parts of a name, longest first ("a/b/c" gives "a/b", "a").
std::vector<std::string> FolderParts(const std::string& name) {
    std::vector<std::string> parts;
    // The search goes on from slash - 1, so a slash at position 0 must end the loop before that
    // wraps round to a search of the whole name.
    for (size_t slash = name.rfind('/'); slash != std::string::npos && slash > 0;
         slash = name.rfind('/', slash - 1)) {
        parts.push_back(name.substr(0, slash));
    }
    return parts;
}

} // namespace

bool InstallManifestNameOK(const std::string& name) {
    QM_TRACE();
    if (name.empty() || name.front() == '/' || name.back() == '/') return false;
    // A NUL would cut the path at c_str(), so the file touched would differ from the name checked;
    // a backslash would hide a folder part from the split at '/'.
    if (name.find('\\') != std::string::npos || name.find('\0') != std::string::npos) return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        const std::string part = name.substr(start, end - start);
        // Refusing a leading dot rules out "." and ".." and also hidden files: "lib/../x" fails at
        // its second part, "lib//x" at the empty one.
        if (part.empty() || part.front() == '.') return false;
        start = end + 1;
    }
    return true;
}

std::vector<std::string> InstallManifestRead(AnsiString folder) {
    return InstallListRead(folder, kInstallManifest);
}

// A list that cannot be loaded reads as empty, so callers that must tell the two apart test for
// the file itself.
std::vector<std::string> InstallListRead(AnsiString folder, const char* list) {
    QM_TRACE();
    std::vector<std::string> names;
    AnsiString text;
    if (!LoadFile(ListPath(folder, list), text)) return names;
    std::set<std::string> seen;
    const std::string& all = text.str();
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        if (end == std::string::npos) end = all.size();
        std::string line = all.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        start = end + 1;
        if (line.empty()) continue;
        if (!InstallManifestNameOK(line)) {
            emsg("%s of [%s]: not a name of the program's files: [%s]", list, folder.c_str(),
                 line.c_str());
            continue;
        }
        // The set only filters repeats; the vector keeps the order of first appearance.
        if (seen.insert(line).second) names.push_back(line);
    }
    return names;
}

bool InstallManifestExists(AnsiString folder) {
    QM_TRACE();
    return lib_is_file(ListPath(folder, kInstallManifest).c_str());
}

bool InstallManifestAdd(AnsiString folder, const std::vector<std::string>& names) {
    return InstallListAdd(folder, kInstallManifest, names);
}

// The record takes files made after the copying, such as the start-up marker "added_startup.dat";
// removal treats them like the manifest's.
bool InstallRecordAdd(AnsiString folder, const std::vector<std::string>& names) {
    return InstallListAdd(folder, kInstallRecord, names);
}

bool InstallListAdd(AnsiString folder, const char* list, const std::vector<std::string>& names) {
    QM_TRACE();
    std::vector<std::string> all = InstallListRead(folder, list);
    const bool existed = lib_is_file(ListPath(folder, list).c_str());
    // A missing list counts as a change, so even an empty set of names creates the file. Otherwise
    // adding known names writes nothing and succeeds.
    bool changed = !existed;
    for (const std::string& name : names) {
        if (!InstallManifestNameOK(name)) {
            emsg("install manifest: passed over [%s]", name.c_str());
            continue;
        }
        if (std::find(all.begin(), all.end(), name) != all.end()) continue;
        all.push_back(name);
        changed = true;
    }
    if (!changed) return true;
    std::string text;
    for (const std::string& name : all)
        text += name + "\n";
    return SaveFile(ListPath(folder, list), text.data(), static_cast<int>(text.size())) == 1;
}

// True only when the installation folder itself is gone; foreign files left in it give false
// although the program's own were removed.
bool InstallManifestRemove(AnsiString folder, bool trash) {
    QM_TRACE();
    const bool has_record = lib_is_file(ListPath(folder, kInstallRecord).c_str());
    if (!InstallManifestExists(folder) && !has_record) {
        emsg("no install manifest in [%s]: nothing removed", folder.c_str());
        return false;
    }
    std::vector<std::string> names = InstallManifestRead(folder);
    for (const std::string& name : InstallListRead(folder, kInstallRecord))
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    AList<AnsiString> files;
    std::set<std::string> folders;
    for (const std::string& name : names) {
        const AnsiString path = LibPathNameCombine(folder, name.c_str());
        // Folders are collected before the file is looked at, so those of a file already missing
        // are still tidied up.
        for (const std::string& part : FolderParts(name))
            folders.insert(part);
        if (lib_is_dir(path.c_str())) continue;
        if (!lib_exists(path.c_str())) {
            rtl_unlink(path.c_str()); // a dangling link is still ours; a missing file is no fault
            continue;
        }
        files.Add(path);
    }
    if (trash) {
        if (files.Count() && !RecycleBin(files))
            emsg("install files: some stayed in [%s]", folder.c_str());
    } else {
        for (int i = 0; i < files.Count(); ++i)
            rtl_unlink(files.Item(i).c_str());
    }
    // Deepest first, so a folder emptied by its sub-folders goes too.
    std::vector<std::string> ordered(folders.begin(), folders.end());
    // More slashes means deeper: "a/b/c" (2) goes before "a/b" (1) and "a" (0). A folder that
    // still holds something stays, as rmdir takes only empty ones.
    std::sort(ordered.begin(), ordered.end(), [](const std::string& a, const std::string& b) {
        return std::count(a.begin(), a.end(), '/') > std::count(b.begin(), b.end(), '/');
    });
    for (const std::string& part : ordered)
        rtl_rmdir(LibPathNameCombine(folder, part.c_str()).c_str());
    // The disk decides, not the results of the deletions. While one file remains both lists stay,
    // so a later run still knows the names.
    bool all_gone = true;
    for (int i = 0; i < files.Count(); ++i)
        if (lib_exists(files.Item(i).c_str())) all_gone = false;
    if (all_gone) {
        rtl_unlink(ListPath(folder, kInstallManifest).c_str());
        rtl_unlink(ListPath(folder, kInstallRecord).c_str());
    }
    // This must follow the removal of the lists, which lie in the folder and would keep it from
    // being empty.
    const AnsiString bare = LibRemoveTrailingPathSep(folder);
    if (rtl_rmdir(bare.c_str()) != 0) {
        imsg("install folder [%s] kept: it holds files that are not the program's", bare.c_str());
        return false;
    }
    return true;
}
