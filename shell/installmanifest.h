// The list of an installation's own files: "install_manifest.txt" in the program folder.
//
// The installer copies only the files the running program's manifest names, and writes the
// destination's manifest as everything it ever put there (every install adds to it: the
// copied files, the shortcuts it made in the folder, the per-version icon copies, the batch
// file, the markers, saved upgrade installers). The uninstaller removes exactly those files,
// then each of their sub-folders and the install folder itself only when nothing else is left
// in them. So installing from a folder that holds other things (a download folder, a build
// folder) copies none of them, and uninstalling from a folder the user has put files into
// removes none of them.
//
// The file holds one name a line (LF or CR LF), relative to the program folder with '/'
// between folder names. A name that is empty, absolute, holds '\', a "." or ".." part, or a
// part that begins with '.' is not a name of ours: it is passed over with a log line, and
// never read as a path. Built programs carry the manifest the build writes beside them; a
// program folder without one stands for a manifest of the program file alone.
#pragma once

#include "platform/vcl/ansistring.h"

#include <string>
#include <vector>

// The manifest's file name.
inline constexpr const char* kInstallManifest = "install_manifest.txt";

// True when name may stand in a manifest (see above).
bool InstallManifestNameOK(const std::string& name);

// The names of the folder's manifest (folder ending in a separator) in file order, each
// once; empty when the folder has none or it cannot be read.
std::vector<std::string> InstallManifestRead(AnsiString folder);

// True when the folder holds a manifest.
bool InstallManifestExists(AnsiString folder);

// Adds the names that are not in the folder's manifest yet, creating the manifest when
// missing; an invalid name is passed over. The manifest is replaced whole (never left half
// written). True when the manifest holds every valid name afterwards.
bool InstallManifestAdd(AnsiString folder, const std::vector<std::string>& names);

// Removes the files of the folder's manifest (links and files only: a name that is a folder
// on disk stays), then every sub-folder named in it that is left empty, then the manifest,
// then the folder itself when it is empty. Files go to the recycle bin when trash is true,
// else they are deleted. Gives true when the folder is gone; false when it had no manifest
// (nothing is touched then) or something stayed.
bool InstallManifestRemove(AnsiString folder, bool trash);
