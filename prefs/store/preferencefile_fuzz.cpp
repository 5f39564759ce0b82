// Fuzz target of the preference lines: any file reads without fault as a global and as a
// local file, and what was read is written and read back without fault to the same file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/rtl/atomicfile.h"
#include "platform/rtl/environ.h"
#include "platform/rtl/files.h"
#include "platform/rtl/findfile.h"
#include "prefs/store/preferences.h"

namespace {

std::string Folder() {
    const char* tmp = rtl_getenv("TMPDIR");
    const std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/qm-prefs-fuzz-" +
                               std::to_string(rtl_getpid()) + "/";
    rtl_mkdir(folder.c_str());
    return folder;
}

// Removes the copies that a file of an unknown version leaves when it is moved aside.
void RemoveMovedAside(const std::string& folder) {
    rtl_finddata_t found;
    const std::intptr_t search = rtl_findfirst((folder + "input.txt.*").c_str(), &found);
    if (search == -1) return;
    do
        rtl_unlink((folder + found.name).c_str());
    while (rtl_findnext(search, &found) == 0);
    rtl_findclose(search);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string folder = Folder();
    const std::string input = folder + "input.txt";
    const std::string written = folder + "written.txt";
    rtl_save_bytes(input.c_str(), "wb", reinterpret_cast<const char*>(data), size);
    for (const bool global : {true, false}) {
        TPreferences prefs(PrefsFolders{folder.c_str(), folder.c_str()});
        prefs.PrefsCreate();
        prefs.LoadFile(input.c_str(), global);
        if (!prefs.SaveDoFile(written.c_str(), global, false, false)) continue;
        TPreferences back(PrefsFolders{folder.c_str(), folder.c_str()});
        back.PrefsCreate();
        back.LoadFile(written.c_str(), global);
    }
    RemoveMovedAside(folder);
    return 0;
}
