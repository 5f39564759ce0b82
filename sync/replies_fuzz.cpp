// Fuzz target of the server's replies that the sync reads, the first byte choosing which: the
// shared-file listing, the long poll's words, the presence list, the value answers (quota,
// numbers and keyed values, the web address), the text of a fetched event as the fetch reads
// it, a picture's caption file, and the calendar listing over a store of a few events of the
// own calendar and a contact's. Any reply reads without fault; the listing's names are whole
// texts of the reply, and the calendar listing queues only events it names by a number.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "calendar/model/eventtext.h"
#include "calendar/model/repeats.h"
#include "calendar/model/store.h"
#include "sync/calendarsync.h"
#include "foundation/filetext.h"
#include "platform/rtl/environ.h"
#include "platform/rtl/files.h"
#include "prefs/store/preferences.h"
#include "sync/session.h"
#include "sync/xfilesettings.h"
#include "sync/xfilestatus.h"
#include "sync/xfilesync.h"

namespace {

std::string Folder() {
    const char* tmp = rtl_getenv("TMPDIR");
    const std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/qm-replies-fuzz-" +
                               std::to_string(rtl_getpid());
    rtl_mkdir(folder.c_str());
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const std::string folder = Folder();
    const AnsiString reply(reinterpret_cast<const char*>(data) + 1, static_cast<int>(size - 1));
    switch (data[0] % 8) {
    case 0: {
        AList<XFileListResult> listed = PopParseXFileListResults(reply);
        for (int i = 0; i < listed.Count(); ++i)
            if (listed.Item(i).name.Length() > reply.Length()) __builtin_trap();
        break;
    }
    case 1:
        PopListenCallback(reply);
        break;
    case 2:
        PopXContactStatusCallback(reply);
        break;
    case 3:
        PopGetQuotaCallback(reply);
        PopResponseIntValue(reply);
        PopGetValue(reply, "server=");
        PopGetValue(reply, "");
        break;
    case 4:
        SyncGetURLCallback(reply);
        break;
    case 5: {
        // As the fetch reads its reply: the event's text after the first blank.
        const char* blank = std::strchr(reply.c_str(), ' ');
        CalendarEvent event;
        CalendarEventParse(blank ? AnsiString(blank + 1) : reply, event);
        break;
    }
    case 6:
        sync_shared_folder = folder.c_str();
        SaveFile((folder + "/p.jpg.caption.txt").c_str(), reply.c_str(), reply.Length());
        GetPictureCaption("p.jpg");
        break;
    case 7: {
        CalendarEventsFreeAll();
        for (int n = 1; n <= 4; ++n) {
            CalendarEvent event;
            event.id.id = n;
            event.id.user = n % 2 ? "" : "bob@x";
            event.p_change = n;
            event.x_event_start = 1767225600 + n * 3600;
            CalendarEventCalculate(event);
            CalendarEvents.Add(new CalendarEvent(std::move(event)));
        }
        // The listing saves the calendar, which the program does only with its preferences
        // and account in place.
        static TPreferences* prefs = [] {
            auto* p = new TPreferences(PrefsFolders{(folder + "/").c_str(), (folder + "/").c_str()});
            p->upload_email = "me@x.com";
            p->AccountsInit();
            setenv("QT_QPA_PLATFORM", "offscreen", 0);
            return p;
        }();
        TPreferences* const before = Preferences;
        Preferences = prefs;
        sync_calendar_list_user = size % 2 ? "" : "bob@x";
        PopListCallback(reply);
        for (int i = 0; i < SyncLoadList.Count(); ++i)
            if (SyncLoadList.Item(i).id <= 0) __builtin_trap();
        CalendarEventsFreeAll();
        SyncLoadList.Clear();
        Preferences = before;
        break;
    }
    }
    return 0;
}
