// The settings of shared items, their locations and disk paths, and old caption files (see
// xfilesettings.h).
#include "sync/xfilesettings.h"

#include "baselib/linereader.h"
#include "foundation/fileops.h"
#include "foundation/osversion.h"
#include "foundation/paths.h"
#include "foundation/shellfolders.h"
#include "prefs/store/preferences.h"
#include "platform/rtl/files.h"
#include "platform/rtl/confined.h"
#include "platform/win/files.h"
#include "runtime/log.h"
#include "sync/xfilehooks.h"
#include "sync/xfileindexfile.h"
#include "sync/xfilestatus.h"

#include <cstring>
#include <iterator>
#include <string>

// Keeps per-item settings as key/value pairs on the records of the index XFiles and works out from
// them where an item lies on disk. Setters look a record up by name, change its pairs and mark it
// through XFileSaveIndex, which also raises the flag for unsaved changes. Location and yes/no
// settings are inherited: a lookup starts at the item and climbs through SyncXFileParentFolder
// until a value is found or the empty name, the top folder, is reached. Disk paths are built from
// the inherited location or else from the shared folder. Keys starting with "l_" survive an update
// of the "u_" keys unless the caller asks otherwise.
const char* const kXFileUKeys[8] = {"u_sync",     "u_comment",          "u_mtime",  "u_private",
                                    "u_pictures", "u_disable_list_dir", "u_expand", "u_favorites"};

namespace {

// The two preferences that the top folder falls back to (off while the store does not exist).
bool TopFolderSync() {
    return Preferences && Preferences->top_folder_sync;
}
bool TopDisableLocalMod() {
    return Preferences && Preferences->top_disable_local_mod;
}

// The value cut to at most XFILE_FIELD_MAX bytes, never inside a UTF-8 character.
AnsiString CutValue(AnsiString value) {
    // Lengths here are bytes, and the byte at offset XFILE_FIELD_MAX is the first one that would
    // be dropped.
    if (value.Length() <= XFILE_FIELD_MAX) return value;
    int cut = XFILE_FIELD_MAX;
    // Steps back while the first dropped byte is a continuation byte (10xxxxxx). If a three-byte
    // character starts one byte before the limit, the cut moves back by one, onto its lead byte,
    // and the whole character goes.
    while (cut > 0 && (static_cast<unsigned char>(value.c_str()[cut]) & 0xC0) == 0x80)
        --cut;
    return value.SubString(1, cut);
}

bool StartsWith(const AnsiString& text, const char* prefix) {
    return strncmp(text.c_str(), prefix, strlen(prefix)) == 0;
}

// Drops one trailing "/".
AnsiString WithoutTrailingSlash(AnsiString path) {
    if (!path.IsEmpty() && path.c_str()[path.Length() - 1] == '/')
        path.SetLength(path.Length() - 1);
    return path;
}

// The name's last component, a folder's keeping its trailing "/".
AnsiString LastComponent(const AnsiString& name) {
    // The parent's name is a prefix of the item's and includes its closing "/". For "a/b/" the
    // parent "a/" has 2 bytes, so the result is the 2 bytes from position 3, "b/".
    const AnsiString parent = SyncXFileParentFolder(name);
    return name.SubString(parent.Length() + 1, name.Length() - parent.Length());
}

} // namespace

// An unknown item and a key without a value both give an empty string, so a caller cannot tell
// them apart here.
AnsiString XFileGetField(AnsiString name, AnsiString key) {
    const int position = XFileFindIndex(name, -1);
    return position < 0 ? AnsiString() : XFiles.Item(position).pairs.Get(key);
}

AnsiString XFileGetFieldByIndex(int position, AnsiString key) {
    if (position < 0 || position >= XFiles.Count()) return AnsiString();
    return XFiles.Item(position).pairs.Get(key);
}

// False means that no record has this name; a value that is already stored counts as success and
// leaves the record unmarked.
bool XFileSetField(AnsiString name, AnsiString key, AnsiString value) {
    const int position = XFileFindIndex(name, -1);
    if (position < 0) return false;
    // Cut before the comparison, so that an overlong value whose cut form is already stored does
    // not mark the record as changed each time it is set.
    value = CutValue(value);
    if (XFiles.Item(position).pairs.Get(key) != value) {
        XFiles.Item(position).pairs.Set(key, value);
        XFileSaveIndex(position, true);
    }
    return true;
}

// The position must be valid, as it is not checked. With save false the index is not written here,
// but the record and the global flag are still marked, so a caller changing several records can
// write once at the end.
void XFileSaveIndex(int position, bool save) {
    XFileIndex& r = XFiles.Item(position);
    r.info_saved_on_server = false;
    r.info_modified_since_put = true;
    if (save) SyncSaveXFileIndex();
    sync_xfile_anything_to_save = true;
}

AnsiString XFileGetComment(AnsiString name) {
    const int position = XFileFindIndex(name, -1);
    if (position < 0) return AnsiString();
    AnsiString comment = XFiles.Item(position).pairs.Get("u_comment");
    // The old caption file is looked at only while the record has no comment and has not been
    // checked before, which spares a disk access on later calls.
    if (comment.IsEmpty() && !XFiles.Item(position).caption_checked) {
        const AnsiString caption = GetPictureCaption(name);
        if (!caption.IsEmpty()) {
            // Cannot be empty here: GetPictureCaption gives a caption only after it got a disk
            // path for the same name.
            const AnsiString disk = XFileDiskName(name);
            RemoveFile(disk + ".caption.txt");
            XFileSetComment(name, caption);
            // Read back from the record, because XFileSetField may have cut a long caption.
            comment = XFiles.Item(position).pairs.Get("u_comment");
        }
    }
    XFiles.Item(position).caption_checked = true;
    return comment;
}

bool XFileSetComment(AnsiString name, AnsiString comment) {
    return XFileSetField(name, "u_comment", comment);
}

AnsiString GetPictureCaption(AnsiString name) {
    const AnsiString disk = XFileDiskName(name);
    if (disk.IsEmpty()) return AnsiString();
    LineReader reader((disk + ".caption.txt").c_str());
    std::string line;
    if (!reader.Next(line)) return AnsiString();
    // Only the first line of the file counts, and it ends at the first CR or LF, so a CRLF ending
    // leaves no stray CR in the caption.
    const size_t end = line.find_first_of("\r\n");
    if (end != std::string::npos) line.resize(end);
    return AnsiString(line.c_str());
}

// Changes the given record alone and does not mark it or save the index; that is left to the
// caller. The names are compared exactly, closing "/" included, and for other names the record
// stays as it is.
void XFileSetSpecialFolderPairs(const AnsiString& name, XFileIndex& record) {
    if (name == FolderNamePrivateSlash()) {
        record.pairs.Set("u_sync", "1");
        record.pairs.Set("u_private", "1");
    } else if (name == FolderNamePicturesSlash()) {
        record.pairs.Set("u_pictures", "1");
    } else if (name == FolderNameRandomSlash()) {
        record.pairs.Set("u_disable_list_dir", "1");
        record.pairs.Set("u_expand", "1");
    } else if (name == FolderNameFavoritesSlash()) {
        record.pairs.Set("u_private", "1");
        record.pairs.Set("u_sync", "1");
        record.pairs.Set("u_favorites", "1");
    }
}

// Looks at the item's own record only; unlike XFileGetSync it does not climb to the folders above.
bool XFileGetIsPrivate(AnsiString name) {
    return XFileGetField(name, "u_private") == "1";
}

bool XFileSetIsPrivate(AnsiString name, bool value) {
    return XFileSetField(name, "u_private", value ? "1" : "");
}

bool XFileUseLocalFavorties() {
    return XFileGetField(FolderNameFavoritesSlash(), "l_use_local_favorites") == "1";
}

bool XFileSetUseLocalFavorties(bool value) {
    return XFileSetField(FolderNameFavoritesSlash(), "l_use_local_favorites", value ? "1" : "");
}

namespace {

// The favourites rule: the name is the favourites folder (either separator). Gives true and
// the location (empty while the folder is not this computer's) when it is.
bool FavoritesLocation(const AnsiString& name, AnsiString& location) {
    // The folder's name ends in its separator: any other name is told apart without the
    // translated name being made.
    const char last = name.IsEmpty() ? '\0' : name[name.Length()];
    // AnsiString's [] counts from 1, so name[Length()] is the last character, while c_str()[i] in
    // the loop below counts from 0.
    if (last != '/' && last != '\\') return false;
    // The name and the folder's name, "/" behind it, with either separator: compared here in
    // place (every folder a rescan walks up through asks), not through copies with '/' for '\'.
    const AnsiString favorites = FolderNameFavorites();
    // The name is one longer than the folder's name because of the separator already checked
    // above.
    if (favorites.Length() != name.Length() - 1) return false;
    const auto forward = [](char c) { return c == '\\' ? '/' : c; };
    for (int i = 0; i < favorites.Length(); ++i)
        if (forward(name.c_str()[i]) != forward(favorites.c_str()[i])) return false;
    // An empty location still goes with a true result. Callers return it at once, so the
    // favourites folder never takes a location from its record's "l_local_location" or from a
    // folder above it.
    location = XFileUseLocalFavorties()
                   ? LibAddTrailingPathSep(ToForwardSlash(LibFavoritesFolder()))
                   : AnsiString();
    return true;
}

} // namespace

// Without inherit the result is the item's own stored text, with a leading %PROGRAM_FILES% left as
// it is. With inherit that mark is replaced, and an item without a location gets one derived from
// its folder: if "a/" is kept at "D:/x/", then "a/b.txt" gives "D:/x/b.txt". The recursion ends at
// the empty name, and an empty result means that nothing on the way up has a location.
AnsiString XFileGetRealLocation(AnsiString name, bool inherit) {
    if (name.IsEmpty()) return AnsiString();
    AnsiString location;
    if (FavoritesLocation(name, location)) return location;
    const int position = XFileFindIndex(name, -1);
    if (!inherit)
        return position >= 0 ? XFiles.Item(position).pairs.Get("l_local_location") : AnsiString();
    if (position >= 0) {
        location = XFiles.Item(position).pairs.Get("l_local_location");
        if (!location.IsEmpty()) return FilePathReplace(location);
    }
    return XFileGetRealLocationInFolder(name, position,
                                        XFileGetRealLocation(SyncXFileParentFolder(name), true));
}

// The same answer as the inheriting XFileGetRealLocation, for a caller that already knows the
// folder's location and so need not climb again for each item in it. The position must be that of
// the name's record, or negative if it has none, and folder_location must be the inherited
// location of the direct parent.
AnsiString XFileGetRealLocationInFolder(const AnsiString& name, int position,
                                        const AnsiString& folder_location) {
    if (name.IsEmpty()) return AnsiString();
    AnsiString location;
    if (FavoritesLocation(name, location)) return location;
    if (position >= 0) location = XFiles.Item(position).pairs.Get("l_local_location");
    if (!location.IsEmpty()) return FilePathReplace(location);
    if (folder_location.IsEmpty()) return AnsiString();
    // The closing "/" is dropped and added again so that "D:/x" and "D:/x/" give the same path. A
    // subfolder keeps its own closing "/": "a/c/" becomes "D:/x/c/".
    return WithoutTrailingSlash(ToForwardSlash(folder_location)) + "/" +
           LastComponent(ToForwardSlash(name));
}

namespace {

// The record that keeps the item's disk root (the nearest of the item and its folders that is
// kept in a place of its own, else the top folder, "") and that root.
AnsiString DiskRootOwner(const AnsiString& name, AnsiString& root) {
    // Starts with the item itself, so its own location wins over that of a folder above. With "a/"
    // kept at "D:/x/", the name "a/b.txt" gives the root "D:/x" and the owner "a/".
    for (AnsiString current = name; !current.IsEmpty(); current = SyncXFileParentFolder(current)) {
        AnsiString location = XFileGetRealLocation(current, false);
        if (location.IsEmpty()) continue;
        location = WithoutTrailingSlash(ToForwardSlash(FilePathReplace(location)));
        // A single file's location names the file, so its root is the folder that holds it.
        root = XFileIsFolder(current) ? location : LibPathNameOnly(location);
        return current;
    }
    root = WithoutTrailingSlash(ToForwardSlash(SyncXFileLocalDir()));
    return AnsiString();
}

// An "l_" key, so SyncXFileUPairsSet without take_local leaves the note in place.
constexpr char kDriveKey[] = "l_local_drive";

// The mount point of the file system the folder lies on ("/" form, closing "/"); empty when
// the folder cannot be examined (missing, unreadable, a mount point path past the buffer).
AnsiString VolumeOf(const AnsiString& folder) {
    if (folder.IsEmpty()) return AnsiString();
    std::string volume(4098, '\0');
    if (!GetVolumePathNameA(folder.c_str(), volume.data(), static_cast<DWORD>(volume.size())))
        return AnsiString();
    // Taken up to the terminating zero, as the buffer is longer than the path.
    return AnsiString(volume.c_str());
}

// The root is there: it exists and lies on the drive its record notes, if any.
bool RootThere(const AnsiString& owner, const AnsiString& root, AnsiString* volume) {
    // On this return *volume is left untouched; past it, the volume is filled in even when the
    // answer turns out to be false.
    if (root.IsEmpty() || !LibDirExists(root)) return false;
    const AnsiString now = VolumeOf(root);
    if (volume) *volume = now;
    const int position = XFileFindIndex(owner, -1);
    const AnsiString noted =
        position < 0 ? AnsiString() : XFiles.Item(position).pairs.Get(kDriveKey);
    // Existing is not enough: the mount folder of an unmounted drive can remain as an ordinary
    // empty folder. With "/media/disk/" noted and "/" found now, the place counts as absent. A
    // root without a note is accepted wherever it lies, even if its volume is unknown.
    if (noted.IsEmpty() || noted == now) return true;
    dmsg("Shared place %s lies on %s, not on the drive %s it was seen on; not taken as there",
         root.c_str(), now.IsEmpty() ? "an unknown file system" : now.c_str(), noted.c_str());
    return false;
}

} // namespace

AnsiString XFileDiskRoot(AnsiString name) {
    AnsiString root;
    DiskRootOwner(name, root);
    return root;
}

bool XFileDiskRootThere(AnsiString name) {
    AnsiString root;
    const AnsiString owner = DiskRootOwner(name, root);
    return RootThere(owner, root, nullptr);
}

// True means that the note in the record changed; the index is not saved or marked here. A note is
// never moved from one drive to another, since RootThere already refuses a root that lies
// elsewhere than noted. The old note has to be cleared first, as XFileSetRealLocation does.
bool XFileNoteDiskRootDrive(AnsiString name) {
    AnsiString root, volume;
    const AnsiString owner = DiskRootOwner(name, root);
    const int position = XFileFindIndex(owner, -1);
    if (position < 0 || !RootThere(owner, root, &volume) || volume.IsEmpty()) return false;
    APairs& pairs = XFiles.Item(position).pairs;
    const AnsiString noted = pairs.Get(kDriveKey);
    // A place on the root file system carries no note, so RootThere does not tie it to a drive.
    if (volume == "/") {
        if (noted.IsEmpty()) return false;
        pairs.Set(kDriveKey, nullptr);
        return true;
    }
    if (noted == volume) return false;
    imsg("Shared place %s lies on the drive mounted at %s", root.c_str(), volume.c_str());
    pairs.Set(AnsiString(kDriveKey), volume);
    return true;
}

// The indexed form of XFileGetRealLocation without inherit: raw stored text, nothing replaced. The
// position must be valid.
AnsiString XFileGetRealLocationByIndex(int position) {
    const XFileIndex& r = XFiles.Item(position);
    AnsiString location;
    if (FavoritesLocation(r.name, location)) return location;
    return r.pairs.Get("l_local_location");
}

bool XFileSetRealLocation(AnsiString name, AnsiString location) {
    const int position = XFileFindIndex(name, -1);
    if (position < 0) return false;
    // Choosing the same place again keeps the drive note, so a drive that is absent at the moment
    // does not lose it.
    if (XFiles.Item(position).pairs.Get("l_local_location") == location) return true;
    // The note belongs to the old place. Left in, it would make RootThere compare the new place
    // with the old drive and refuse it, and no new note could be made.
    XFiles.Item(position).pairs.Set(kDriveKey, nullptr);
    const bool set = XFileSetField(name, "l_local_location", location);
    // The new place is seen now, where the user chose it.
    XFileNoteDiskRootDrive(name);
    return set;
}

AnsiString FilePathReplace(AnsiString path) {
    static const char kMark[] = "%PROGRAM_FILES%";
    if (!StartsWith(path, kMark)) return path;
    // sizeof counts the terminating zero, hence the - 1: the mark is 15 characters long. From
    // "%PROGRAM_FILES%/x", 17 long, the 2 characters from position 16, "/x", are put behind the
    // program folder. The mark counts only at the very start.
    const int mark = static_cast<int>(sizeof kMark) - 1;
    return ProgramFilesDir() + path.SubString(mark + 1, path.Length() - mark);
}

// Accepts names relative to the shared folder, with "/" as separator and at most one closing "/".
// The empty name, the top folder, passes.
bool XFileNameIsSafe(AnsiString name) {
    const char* text = name.c_str();
    const int length = name.Length();
    if (static_cast<int>(strlen(text)) != length) return false; // a zero byte inside
    if (length > 0 && text[0] == '/') return false;
    int start = 0;
    // Runs up to and including length, so that the last component is examined without needing a
    // "/" behind it.
    for (int i = 0; i <= length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // A backslash is refused because ToForwardSlash would later turn it into a separator and
        // make components that were not checked here.
        if (i < length && (c < 0x20 || c == 0x7F || c == '\\')) return false;
        if (i == length || c == '/') {
            const int size = i - start;
            const bool trailing_slash = i == length - 1;
            if (i < length && size == 0) return false; // "a//b" or a leading "/"
            // Only a component of exactly two dots is refused. In "a/../b" the second "/" is at 4
            // and start is 2, so size is 2 and the name fails; "a..b" passes.
            if (size == 2 && text[start] == '.' && text[start + 1] == '.') return false;
            if (trailing_slash) break;
            start = i + 1;
        }
    }
    return true;
}

// An empty result means that there is no path, so callers must test for it before adding a suffix.
// The name is checked first, since it may be appended to a folder as it stands.
AnsiString XFileDiskName(AnsiString name) {
    if (!XFileNameIsSafe(name)) {
        emsg("XFileDiskName: no disk path for the shared item name \"%s\"", name.c_str());
        return AnsiString();
    }
    const AnsiString location = XFileGetRealLocation(name, true);
    // A folder's path ends in "/" wherever it is kept, as the shared folder's own do.
    if (!location.IsEmpty())
        return XFileIsFolder(name) ? WithoutTrailingSlash(ToForwardSlash(location)) + "/"
                                   : ToForwardSlash(location);
    const AnsiString root = SyncXFileLocalDir();
    if (root.IsEmpty()) {
        emsg("XFileDiskName: the shared folder is not known for \"%s\"", name.c_str());
        return AnsiString();
    }
    return WithoutTrailingSlash(ToForwardSlash(root)) + "/" + name;
}

// Gives the file's own location only, never an inherited one; folders and files without their own
// location give an empty string.
AnsiString XFileChosenFile(AnsiString name) {
    if (name.IsEmpty() || XFileIsFolder(name)) return AnsiString();
    const AnsiString location = XFileGetRealLocation(name, false);
    if (location.IsEmpty()) return location;
    return WithoutTrailingSlash(ToForwardSlash(FilePathReplace(location)));
}

bool XFileDiskPathSafe(AnsiString name, AnsiString path) {
    const AnsiString root = XFileDiskRoot(name);
    if (root.IsEmpty() || path.IsEmpty()) return false;
    const AnsiString plain = WithoutTrailingSlash(ToForwardSlash(path));
    // The root and a file's own chosen location are accepted before the link test, so that test
    // covers only what lies below the root.
    if (plain == root || plain == XFileChosenFile(name)) return true;
    // Zero means no link on the way from the root down to the path, a positive result a link, a
    // negative one a path outside the root.
    const int links = rtl_path_link_below(root.c_str(), plain.c_str());
    if (links != 0)
        imsg("Shared item %s: %s %s; not used", name.c_str(), plain.c_str(),
             links > 0 ? "passes through a link" : "lies outside its folder");
    return links == 0;
}

// Gives 1 for on, 2 for off and 0 for undecided, which sends XFileGetSync on to the folder above.
// The top folder without a record answers 1 or 2 from the preferences.
int XFileGetSyncValue(AnsiString name) {
    const int position = XFileFindIndex(name, -1);
    if (position >= 0) return XFiles.Item(position).pairs.GetInt("u_sync");
    if (name.IsEmpty()) return TopFolderSync() ? 1 : 2;
    return 0;
}

int XFileGetDisableLocalModValue(AnsiString name, int hint) {
    const int position = XFileFindIndex(name, hint);
    if (position >= 0) return XFiles.Item(position).pairs.GetInt("l_disable_local_mod");
    if (name.IsEmpty()) return TopDisableLocalMod() ? 1 : 2;
    return 0;
}

bool XFileGetSync(AnsiString name) {
    // The nearest decided value wins: with 0 at "a/b.txt" and 2 at "a/" the answer is false, even
    // if the top folder is on. The loop has no condition because the empty name always returns,
    // falling back to the preference if its record is undecided.
    for (AnsiString current = name;; current = SyncXFileParentFolder(current)) {
        const int value = XFileGetSyncValue(current);
        if (value == 1) return true;
        if (value == 2) return false;
        if (current.IsEmpty()) return TopFolderSync();
    }
}

bool XFileGetSync(const char* name) {
    return XFileGetSync(AnsiString(name ? name : ""));
}

bool XFileGetDisableLocalMod(AnsiString name, int hint) {
    // The hint is a position for the item itself, so it is dropped once the walk moves on to a
    // folder above.
    for (AnsiString current = name;; current = SyncXFileParentFolder(current), hint = -1) {
        const int value = XFileGetDisableLocalModValue(current, hint);
        if (value == 1) return true;
        if (value == 2) return false;
        if (current.IsEmpty()) return TopDisableLocalMod();
    }
}

namespace {

// Marks and saves only when the number differs. With raise_both, a change also calls
// SyncSetAnythingToSaveOrLoad, on top of the flag that XFileSaveIndex raises.
bool SetNumber(AnsiString name, const char* key, int value, bool raise_both) {
    const int position = XFileFindIndex(name, -1);
    if (position < 0) return false;
    if (XFiles.Item(position).pairs.GetInt(key) != value) {
        XFiles.Item(position).pairs.SetInt(key, value);
        XFileSaveIndex(position, true);
        if (raise_both) SyncSetAnythingToSaveOrLoad();
    }
    return true;
}

} // namespace

bool XFileSetSync(AnsiString name, int value) {
    return SetNumber(name, "u_sync", value, true);
}

bool XFileSetDisableLocalMod(AnsiString name, int value) {
    return SetNumber(name, "l_disable_local_mod", value, false);
}

bool FolderGetExpandContents(const XFileIndex& record) {
    return record.pairs.GetInt("u_expand") != 0;
}

void SyncXFilePairsDefaults(XFileIndex& record) {
    // Each key with an empty value, set in this order: one call for the record, not one for
    // each key (every record that a listing or a rescan makes comes here).
    APairSpan defaults[std::size(kXFileUKeys)];
    for (std::size_t i = 0; i < std::size(kXFileUKeys); ++i)
        defaults[i] = APairSpan{kXFileUKeys[i], std::strlen(kXFileUKeys[i]), "", 0};
    // This also drops the "l_" pairs, so a caller that wants to keep them must copy them first, as
    // SyncXFileUPairsSet does.
    record.pairs.Clear();
    record.pairs.SetSpans(defaults, std::size(defaults));
}

namespace {

// Whether the name has the two letters of the prefix ("u_", "l_") and at least one more.
bool KeyOfKind(const char* name, const char* prefix) {
    // The && chain stops at the first mismatch, so names shorter than the prefix are not read past
    // their terminating zero.
    return name[0] == prefix[0] && name[1] == prefix[1] && name[2] != '\0';
}

} // namespace

// Replaces the "u_" pairs by the given ones; a "u_" key missing from them ends up empty. Suppose
// the record has the location "D:/x/" and the given pairs "E:/": without take_local "D:/x/" stays,
// with it "E:/" is taken and the old "l_" pairs are lost. The given pairs must not be the record's
// own, which are cleared before they are read.
void SyncXFileUPairsSet(XFileIndex& record, const APairs& pairs, bool take_local) {
    APairs kept(record.pairs);
    SyncXFilePairsDefaults(record);
    // The given pairs in the order a copy of them walks (see APairs::NameAt), read in place.
    for (std::size_t i = 0; i < pairs.Count(); ++i) {
        const char* name = pairs.NameAt(i);
        const char* value = pairs.ValueAt(i);
        // Empty values need no copying: the default "u_" keys are already there with empty values.
        if (!*value) continue;
        if (KeyOfKind(name, "u_") || (take_local && KeyOfKind(name, "l_")))
            record.pairs.Set(name, value);
    }
    if (take_local) return;
    kept.ForEach([&record](const char* name, const char* value) {
        if (*value && KeyOfKind(name, "l_")) record.pairs.Set(name, value);
    });
}

// Zero is also the answer for an item without a record.
int32_t XFileGetShareTime(AnsiString name) {
    const int position = XFileFindIndex(name, -1);
    return position < 0 ? 0 : XFiles.Item(position).server_time;
}
