// Fuzz target of the calendar's files: the input up to its first zero byte is "calendar.txt",
// the rest "calendar.del". Any pair of files loads without fault, and the store loaded is
// written and loaded back as the same store: the same events in the same order, each with
// the same text, and the same counters; written once more, the file keeps its bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "calendar/model/dayindex.h"
#include "calendar/model/eventtext.h"
#include "calendar/model/store.h"
#include "foundation/fileops.h"
#include "foundation/filetext.h"
#include "platform/rtl/environ.h"
#include "platform/rtl/files.h"
#include "prefs/store/preferences.h"

namespace {

std::string Folder() {
    const char* tmp = rtl_getenv("TMPDIR");
    const std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/qm-calfile-fuzz-" +
                               std::to_string(rtl_getpid()) + "/";
    rtl_mkdir(folder.c_str());
    return folder;
}

// The store as text: the counters, then each event's number and file-form text (from a copy
// of a copy, which walks its pairs as the event does, so that the event is not touched).
std::string Store() {
    std::string all;
    for (int i = 0; i < CalendarChangeValues.Count(); ++i) {
        const ChangeValue& v = CalendarChangeValues.Item(i);
        all += v.user.str() + " " + std::to_string(v.change_value) + " " +
               std::to_string(v.id_range) + "\n";
    }
    for (int i = 0; i < CalendarEvents.Count(); ++i) {
        CalendarEvent copy = CalendarEventCopy(CalendarEventCopy(*CalendarEvents.Item(i)));
        all += std::to_string(copy.id.id) + CalendarEventToText(copy, true).str() + "\n";
    }
    return all;
}

std::string Bytes(const AnsiString& path) {
    std::string text;
    if (FILE* in = std::fopen(path.c_str(), "rb")) {
        char block[65536];
        for (size_t n; (n = std::fread(block, 1, sizeof block, in)) > 0;)
            text.append(block, n);
        std::fclose(in);
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string folder = Folder();
    static TPreferences* prefs = [] {
        // The file's writes finish on a thread of the class library, which needs the
        // application object; no screen is needed for it.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        auto* p = new TPreferences(PrefsFolders{folder.c_str(), folder.c_str()});
        p->upload_email = "me@x.com";
        p->AccountsInit();
        Preferences = p;
        // The last input's store is emptied at the end, before the leak check looks: by then
        // the program's lists may already be gone, and its records would look lost.
        std::atexit([] {
            for (int i = 0; i < CalendarEvents.Count(); ++i)
                delete CalendarEvents.Item(i);
            CalendarEvents.SetCount(0);
            CalendarDayIndexForget();
        });
        return p;
    }();
    (void)prefs;
    const char* bytes = reinterpret_cast<const char*>(data);
    const void* zero = std::memchr(bytes, 0, size);
    const size_t txt = zero ? static_cast<size_t>(static_cast<const char*>(zero) - bytes) : size;
    const AnsiString path = FileUserAccount("calendar.txt");
    const AnsiString del = FileUserAccount("calendar.del");
    LibMkDirReal(FileUserAccount(""));
    SaveFile(path, bytes, static_cast<int>(txt));
    if (zero)
        SaveFile(del, bytes + txt + 1, static_cast<int>(size - txt - 1));
    else
        rtl_unlink(del.c_str());
    CalendarEventLoadDisk();
    const std::string loaded = Store();
    // A file of another version is moved aside and never written over: nothing to compare.
    if (!CalendarEventSaveDisk()) return 0;
    CalendarEventSaveDiskFinish();
    const std::string written = Bytes(path);
    CalendarEventLoadDisk();
    if (Store() != loaded) __builtin_trap();
    if (!CalendarEventSaveDisk()) __builtin_trap();
    CalendarEventSaveDiskFinish();
    if (Bytes(path) != written) __builtin_trap();
    return 0;
}
