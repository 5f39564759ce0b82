// One computer of the user, as a real process, for the shared files' tests: its own home (the
// environment the test gives it: HOME and the XDG folders), the preference store, the shared
// folder and index there, and the sync with the server at 127.0.0.1:PORT as "alice", run until
// it is in step with the server.
//
//   xfilesync_testprog PORT REPORT [WORD ...]
//
// Words, each done before the sync starts:
//   abk TEXT        installs TEXT as the address book default.abk (as its writer does)
//   global-on       sets the global preference calendar_email_default and saves
// and, once the program is first in step (its index is loaded and the server's listing read):
//   comment NAME TEXT   sets the item's comment (a setting that travels to the server)
//   show NAME           reports the item's comment as "comment TEXT" at the end
//   share NAME PATH     shares the folder PATH where it lies, as the item NAME (a folder
//                       kept outside the shared folder), and rescans
//   item NAME           reports the item's status as "item TEXT" at the end
//   event NAME          saves a new calendar event named NAME (it travels to the server) and
//                       reports "saved_at NS", the steady clock's nanoseconds at the save
//   event-at NAME START COLOUR  the same for an event at START (seconds since 1970) drawn in
//                       COLOUR (its x_color)
//   events              reports each calendar event's name as "event NAME" at the end
//   held NAME           the item NAME may stay not uploaded (its upload refused and held
//                       for a later try); the rest must be in step
//
// In step: the long poll is held, nothing waits for an upload or a download, no rescan runs
// or waits for the folder watcher's reports, and no message is waiting, for one and a half seconds
// in a row. The report then holds lines
//   shared PATH     the local shared folder
//   global 0|1      calendar_email_default
//   status TEXT     the status strips' text
//   message TEXT    each message the program showed (line breaks as " | ")
// and the program ends with 0 (1 when it was not in step within 40 seconds).
#include "foundation/filetext.h"
#include "lang/confirmparams.h"
#include "net/guipop.h"
#include "platform/vcl/application.h"
#include "prefs/store/preferences.h"
#include "runtime/scheduler.h"
#include "shell/messagequeue.h"
#include "shell/userdata.h"
#include "calendar/model/store.h"
#include "sync/calendarsync.h"
#include "sync/session.h"
#include "sync/syncstate.h"
#include "sync/xfileindexfile.h"
#include "sync/xfilerescan.h"
#include "sync/xfilesettings.h"
#include "sync/xfilestatus.h"
#include "sync/xfilesync.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> shown;
std::vector<std::string> held; // items whose upload may be refused and held

int Capture(const ConfirmParameters& confirm) {
    std::string text = confirm.Text.c_str();
    for (int i = 0; i < confirm.Lines.Count(); ++i)
        text += std::string(text.empty() ? "" : "\n") + confirm.Lines.Item(i).c_str();
    std::string flat;
    for (char c : text)
        if (c == '\n')
            flat += " | ";
        else if (c != '\r')
            flat += c;
    shown.push_back(flat);
    return 1;
}

bool NothingWaits() {
    if (SyncPopState() != POP_S_LISTENING || sync_get_file_list || SyncRescanRunning() ||
        SyncRescanChangesPending())
        return false;
    if (WaitingMessageCount() > 0 || sync_deleted_files.Count() > 0) return false;
    if (SyncXFileConflictsUntold() > 0) return false;
    if (sync_get_calendar_list || SyncSaveList.Count() > 0 || SyncLoadList.Count() > 0 ||
        SyncDelList.Count() > 0)
        return false;
    for (XFilePref* pref : {&Preferences->xfile_prefs, &Preferences->xfile_address_book})
        if (!pref->saved_on_server || pref->load_from_server) return false;
    for (int i = 0; i < XFiles.Count(); ++i) {
        const XFileIndex& r = XFiles.Item(i);
        const bool may_wait =
            std::find(held.begin(), held.end(), std::string(r.name.c_str())) != held.end();
        if (!may_wait && (!r.saved_on_server || !r.info_saved_on_server)) return false;
        if (r.load_from_server && XFileShouldSyncFromServer(i)) return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: xfilesync_testprog PORT REPORT [WORD ...]\n");
        return 2;
    }
    const std::string port = argv[1];
    FILE* report = std::fopen(argv[2], "w");
    if (!report) return 2;
    SetQueuedMessageShow(&Capture);
    // The shell's ticks: the timed picks and the delayed calls.
    SetOnEveryPoint1([](void*) { SyncEveryPoint1(); }, nullptr);
    SetOnEvery1([](void*) { SyncEvery1(); }, nullptr);
    SetOnEvery10([](void*) { SyncEvery10(); }, nullptr);

    TPreferences* prefs = new TPreferences();
    Preferences = prefs;
    prefs->Load();
    prefs->upload_pop_server = ("127.0.0.1:" + port).c_str();
    prefs->upload_email = "alice@example.org";
    prefs->upload_smtp_server = "127.0.0.1";
    prefs->upload_smtp_auth_user = "alice";
    prefs->upload_smtp_auth_pass = "secret";
    prefs->top_folder_sync = true;
    prefs->AccountsInit();
    prefs->Save();

    std::vector<std::pair<std::string, std::string>> comments;
    std::vector<std::string> shows;
    std::vector<std::pair<std::string, std::string>> shares;
    std::vector<std::string> items;
    std::vector<std::string> events;
    // The start (seconds since 1970) and x_color of each event; 0 and none unless given.
    std::vector<std::pair<long long, std::string>> event_looks;
    bool list_events = false;
    for (int i = 3; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "comment" && i + 2 < argc) {
            comments.push_back({argv[i + 1], argv[i + 2]});
            i += 2;
            continue;
        }
        if (word == "show" && i + 1 < argc) {
            shows.push_back(argv[++i]);
            continue;
        }
        if (word == "share" && i + 2 < argc) {
            shares.push_back({argv[i + 1], argv[i + 2]});
            i += 2;
            continue;
        }
        if (word == "item" && i + 1 < argc) {
            items.push_back(argv[++i]);
            continue;
        }
        if (word == "event" && i + 1 < argc) {
            events.push_back(argv[++i]);
            event_looks.push_back({0, ""});
            continue;
        }
        if (word == "event-at" && i + 3 < argc) {
            events.push_back(argv[i + 1]);
            event_looks.push_back({std::atoll(argv[i + 2]), argv[i + 3]});
            i += 3;
            continue;
        }
        if (word == "events") {
            list_events = true;
            continue;
        }
        if (word == "held" && i + 1 < argc) {
            held.push_back(argv[++i]);
            continue;
        }
        if (word == "abk" && i + 1 < argc) {
            const AnsiString file = prefs->XFilePath(prefs->xfile_address_book);
            const AnsiString temp = file + ".tmp";
            const AnsiString text = argv[++i];
            SaveFile(temp, text.c_str(), text.Length());
            prefs->XFileSaveDo(file, temp, prefs->xfile_address_book);
        } else if (word == "global-on") {
            prefs->calendar_email_default = true;
            prefs->Save();
        }
    }

    SyncStart();
    SyncCalendarStart();
    CalendarEventLoadDisk();
    SyncXFileSyncStart();
    SyncDoNextPendingOperation();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    auto quiet_since = std::chrono::steady_clock::now();
    bool settled = false;
    while (std::chrono::steady_clock::now() < limit) {
        Application->ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const auto now = std::chrono::steady_clock::now();
        if (!NothingWaits())
            quiet_since = now;
        else if (now - quiet_since > std::chrono::milliseconds(1500)) {
            if (comments.empty() && shares.empty() && events.empty()) {
                settled = true;
                break;
            }
            for (const auto& [name, text] : comments)
                if (!XFileSetComment(name.c_str(), text.c_str()))
                    std::fprintf(report, "no item %s\n", name.c_str());
            comments.clear();
            for (const auto& [name, path] : shares)
                if (!SyncAddXFile(name.c_str(), path.c_str()))
                    std::fprintf(report, "not shared %s\n", name.c_str());
            if (!shares.empty()) SyncRescanLocalXFiles("");
            shares.clear();
            for (size_t e = 0; e < events.size(); ++e) {
                const std::string& name = events[e];
                CalendarEvent event;
                event.x_name = name.c_str();
                event.x_event_start = event_looks[e].first ? event_looks[e].first : 1'800'000'000;
                event.x_duration = 3600;
                if (!event_looks[e].second.empty())
                    event.pairs.Set("x_color", event_looks[e].second.c_str());
                if (!CalendarEventSave(event, false, true))
                    std::fprintf(report, "not saved %s\n", name.c_str());
                // When it was saved, on the machine's steady clock (the same for every
                // process), for a benchmark that times its way to another computer.
                std::fprintf(
                    report, "saved_at %lld\n",
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                               std::chrono::steady_clock::now().time_since_epoch())
                                               .count()));
                std::fflush(report);
            }
            events.clear();
            SyncDoNextPendingOperation();
            quiet_since = now;
        }
    }
    if (!settled) {
        std::fprintf(report, "state %d rescan %d list %d messages %d deleted %d\n",
                     static_cast<int>(SyncPopState()), SyncRescanRunning() ? 1 : 0,
                     sync_get_file_list ? 1 : 0, WaitingMessageCount(), sync_deleted_files.Count());
        for (int i = 0; i < XFiles.Count(); ++i) {
            const XFileIndex& r = XFiles.Item(i);
            std::fprintf(report, "record [%s] saved %d info %d load %d deleted %d\n",
                         r.name.c_str(), r.saved_on_server, r.info_saved_on_server,
                         r.load_from_server, r.deleted);
        }
    }
    SyncSaveXFileIndexNow();
    prefs->Save();
    std::fprintf(report, "shared %s\n", sync_shared_folder.c_str());
    std::fprintf(report, "global %d\n", prefs->calendar_email_default ? 1 : 0);
    std::fprintf(report, "status %s\n", SyncStatusNow().status.c_str());
    for (const std::string& name : shows)
        std::fprintf(report, "comment %s\n", XFileGetComment(name.c_str()).c_str());
    for (const std::string& name : items)
        std::fprintf(report, "item %s\n", SyncXFileGetStatusDo(name.c_str()).c_str());
    if (list_events)
        for (int i = 0; i < CalendarEvents.Count(); ++i)
            std::fprintf(report, "event %s\n", CalendarEvents.Item(i)->x_name.c_str());
    for (const std::string& text : shown)
        std::fprintf(report, "message %s\n", text.c_str());
    std::fclose(report);
    std::fflush(stdout);
    std::_Exit(settled ? 0 : 1);
}
