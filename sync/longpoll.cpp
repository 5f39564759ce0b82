// The long poll: "xlisten timeout=60" with the change values last seen, held by the server
// until something changes there, and the reading of its answer.
#include "sync/session.h"

#include "calendar/model/store.h"
#include "contacts/contact.h"
#include "contacts/presence.h"
#include "net/guipop.h"
#include "prefs/store/preferences.h"
#include "runtime/log.h"
#include "runtime/trace.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The longest long poll text: a line of the session with its line end, and room for the
// "top " the session may put before a command.
constexpr int kLongestListen = GuiPop::kMaxCommandLine - 2 - 4;

bool ContactCalendarsWanted() {
    const TPreferences& prefs = *Preferences;
    if (prefs.calendar_show_shared_events) return true;
    const AList<AnsiString>& shown = prefs.calendar_show_for_list;
    if (shown.Count() > 1) return true;
    return shown.Count() == 1 && !shown.Item(0).IsEmpty() && shown.Item(0) != "me";
}

std::vector<std::string> Words(const AnsiString& reply) {
    std::vector<std::string> words;
    std::string word;
    for (const char* p = reply.c_str(); *p; ++p) {
        if (*p == ' ' || *p == '\r' || *p == '\n') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += *p;
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

} // namespace

bool SyncAddressIsSendable(const AnsiString& address) {
    if (address.IsEmpty() || address.Pos("@") == 0) return false;
    for (const char* p = address.c_str(); *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c <= ' ' || c == 0x7f || c == '=') return false;
    }
    // A NUL inside the text ends c_str() early: the length tells.
    return static_cast<int>(std::char_traits<char>::length(address.c_str())) == address.Length();
}

bool SyncContactCalendarFollowed(const Contact& contact) {
    if (!CalendarSaveOnServer() || !Preferences || !ContactCalendarsWanted()) return false;
    const AnsiString address = contact.GetEmail();
    if (address.IsEmpty() || address.Pos("@") == 0) return false;
    return !AccountIsMe(address) && contact.GetShowTheirCalendar();
}

AnsiString PopListenText() {
    const TPreferences& prefs = *Preferences;
    AnsiString text = "xlisten timeout=60";
    if (CalendarSaveOnServer()) text.cat_sprintf(" xcal=%d", CalendarChangeValueGet(""));
    text.cat_sprintf(" xfile=%d", static_cast<int>(prefs.xfile_last_change_value));
    // Contacts' calendars are fetched only while the calendar is kept on the server: a value
    // sent for one would have the server answer for a calendar nothing here lists, ahead of
    // the files.
    if (!CalendarSaveOnServer() || !ContactCalendarsWanted()) return text;
    for (int i = 0; i < Contacts.Count(); ++i) {
        const Contact& contact = Contacts.Item(i);
        if (!SyncContactCalendarFollowed(contact)) continue;
        const AnsiString address = contact.GetEmail();
        if (!SyncAddressIsSendable(address)) {
            emsg("Listen: the address [%s] holds a blank, '=' or control character; left out",
                 address.c_str());
            continue;
        }
        AnsiString item;
        item.sprintf(" %s=%d", address.c_str(), CalendarChangeValueGet(address));
        if (text.Length() + item.Length() > kLongestListen) {
            emsg("Listen: the line is full; the calendar of %s is left out", address.c_str());
            continue;
        }
        text += item;
    }
    return text;
}

void PopListenDo() {
    QM_TRACE();
    // The pick asks for the long poll every second while it is held: that says nothing new.
    if (SyncPopState() == POP_S_LISTENING && sync_pop) return;
    dmsg("PopListenDo.1(%s)", PopStateEnumName(SyncPopState()).c_str());
    if (SyncPopState() != POP_S_AVAIL || !sync_pop) return;
    SyncSetPopState(POP_S_LISTENING);
    const AnsiString text = PopListenText();
    SyncStateNotice().Notify(kSyncNoticeAccount);
    dmsg("Listen Sending [%s]", text.c_str());
    sync_pop->DoCommand(text, false, true, true);
}

bool PopListenCallback(AnsiString reply) {
    QM_TRACE();
    dmsg("PopListenCallback(%s)", reply.c_str());
    SyncSetPopState(POP_S_AVAIL);
    const std::vector<std::string> words = Words(reply);
    bool go_on = true;
    if (words.size() >= 2) {
        const std::string& what = words[1];
        if (what == "XFILE") {
            sync_get_file_list = true;
            go_on = SyncWork().file_list != nullptr;
        } else if (what == "XCAL") {
            sync_get_calendar_list = true;
            go_on = CalendarSaveOnServer() && SyncWork().calendar_get_server_list != nullptr;
            sync_calendar_list_user =
                words.size() >= 3 && words[2] != "-" ? AnsiString(words[2].c_str()) : AnsiString();
        } else if (what == "XSTATUS") {
            const char* first = std::strchr(reply.c_str(), ' ');
            const char* second = first ? std::strchr(first + 1, ' ') : nullptr;
            if (second) OnlineContactStatusSet(second + 1);
        }
    }
    if (!go_on)
        imsg("PopListenCallback: nothing here fetches what [%s] names; the next poll waits for "
             "the next timed pick",
             reply.c_str());
    SyncStatusChanged();
    return go_on;
}
