// The list of an installation's own files: "install_manifest.txt" in the program folder.
//
// The installer copies only the files the running program's manifest names, and adds the
// files it copied to the destination's manifest. Everything else an installation makes in its
// folder (the shortcuts there, the per-version icon copies, the batch file, the markers, saved
// upgrade installers, the files the program writes while it runs) is added to its record,
// "installed_files.txt", which is never copied. The uninstaller removes exactly the files of
// both lists, then each of their sub-folders and the install folder itself only when nothing
// else is left in them. So installing from a folder that holds other things (a download folder, a
// build folder) copies none of them, and uninstalling from a folder the user has put files into
// removes none of them.
//
// Each file holds one name a line (LF or CR LF), relative to the program folder with '/'
// between folder names. A name that is empty, absolute, holds '\', a "." or ".." part, or a
// part that begins with '.' is not a name of ours: it is passed over with a log line, and
// never read as a path. Built programs carry the manifest the build writes beside them; a
// program folder without one stands for a manifest of the program file alone.
#pragma once

#include "platform/vcl/ansistring.h"

#include <string>
#include <vector>

// The manifest's and the record's file names.
inline constexpr const char* kInstallManifest = "install_manifest.txt";
inline constexpr const char* kInstallRecord = "installed_files.txt";

// True when name may stand in a manifest (see above).
bool InstallManifestNameOK(const std::string& name);

// The names of the folder's list (kInstallManifest or kInstallRecord; folder ending in a
// separator) in file order, each once; empty when the folder has none or it cannot be read.
std::vector<std::string> InstallListRead(AnsiString folder, const char* list);
std::vector<std::string> InstallManifestRead(AnsiString folder);

// True when the folder holds a manifest.
bool InstallManifestExists(AnsiString folder);

// Adds the names that are not in the folder's list yet, creating the list when missing; an
// invalid name is passed over. The list is replaced whole (never left half written). True when
// the list holds every valid name afterwards.
bool InstallListAdd(AnsiString folder, const char* list, const std::vector<std::string>& names);
bool InstallManifestAdd(AnsiString folder, const std::vector<std::string>& names);
bool InstallRecordAdd(AnsiString folder, const std::vector<std::string>& names);

// Removes the files of the folder's manifest and record (links and files only: a name that is
// a folder on disk stays), then every sub-folder named in them that is left empty, then the
// two lists, then the folder itself when it is empty. Files go to the recycle bin when trash
// is true, else they are deleted. Gives true when the folder is gone; false when it had
// neither list (nothing is touched then) or something stayed.
bool InstallManifestRemove(AnsiString folder, bool trash);
