// Renaming a shared item in the shared-file index, with everything below a folder: the
// records under the new name carry the old ones' settings and the old names are marked
// deleted, so that the sync deletes the old names on the server and uploads the new ones with
// their settings (never the defaults). The item on disk is the caller's to rename.
//
// User-interface thread only.
#pragma once

#include "platform/vcl/ansistring.h"

// Whether the item can be renamed: old has a record that is not deleted, new is a safe name
// of the same kind (both folders, ending in "/", or both files), and no record of new or below
// it exists (a name whose deletion the server has not had yet included). Names in "/" or "\"
// form.
bool SyncXFileCanRename(AnsiString old_name, AnsiString new_name);
// Renames the records as above and requests the index save; false, changing nothing, when
// SyncXFileCanRename refuses.
bool SyncXFileRename(AnsiString old_name, AnsiString new_name);
