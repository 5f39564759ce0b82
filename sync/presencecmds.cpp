// The presence commands of the messaging feature: the user's presence to the server
// ("xstatus_set") and the contacts' presence from it ("xcontact_status").
#include "sync/session.h"

#include "contacts/presence.h"
#include "net/guipop.h"
#include "platform/rtl/clock.h"
#include "runtime/log.h"
#include "runtime/trace.h"
#include "shell/messaging.h"

#include <cstring>
#include <string>
#include <vector>

// Holds the user's own presence and sends it over the shared sync session, and asks once for the
// contacts' presence while that is wanted. SyncSetStatus stores a change, clears the sent flag and
// asks for the next pending operation. The two senders give false when there is nothing to send or
// the session can't take it. The completion code passes each reply to the matching callback, which
// sets the flag that stops a repeat.
int sync_online_state = 0;
int32_t sync_online_since = -1;
AnsiString sync_online_text;
bool sync_online_sent = false;
bool sync_online_send_enabled = true;
// What the last command carried, kept apart from the current presence so that the reply can be
// matched against it.
int sync_online_sent_state = 0;
int32_t sync_online_sent_since = 0;
bool sync_contact_status_wanted = false;
bool sync_contact_status_got = false;

void SyncSetStatus(int state, int32_t since, AnsiString text) {
    QM_TRACE();
    // State 3 carries no time, so setting it again with another time counts as no change.
    if (state == 3) since = 0;
    if (state == sync_online_state && since == sync_online_since) return;
    dmsg("SyncSetStatus2(%d,%d)", state, since);
    sync_online_state = state;
    sync_online_since = since;
    sync_online_text = text;
    sync_online_sent = false;
    // Stored first, so that the listeners read the presence they are told of.
    SyncStateNotice().Notify(kSyncNoticeOwnStatus);
    SyncDoNextPendingOperation();
}

int SyncGetStatus() {
    return sync_online_state;
}

bool PopXStatusSet() {
    if (!sync_online_send_enabled || sync_online_sent || sync_online_state == -1) return false;
    if (!MessagingAllowed()) return false;
    if (!SyncCheckAvailOrAbortIfCan()) return false;
    char buffer[1000];
    const int ago = online_status_ago(sync_online_since, static_cast<int32_t>(rtl_time()));
    online_status_build(buffer, static_cast<int>(sizeof buffer), sync_online_state, ago,
                        sync_online_text.c_str());
    // Looked for in the built line, so a break from the text is found before sending.
    if (std::strpbrk(buffer, "\r\n")) {
        // The message would end the line early: the presence goes without it.
        emsg("xstatus_set: the status text holds a line break; sent without it");
        online_status_build(buffer, static_cast<int>(sizeof buffer), sync_online_state, ago, "");
    }
    if (!SyncStartCommand(POP_XSTATUS_SET)) return false;
    // Recorded only once the command has started; a failed start leaves the earlier record.
    sync_online_sent_state = sync_online_state;
    sync_online_sent_since = sync_online_since;
    const AnsiString text = AnsiString("xstatus_set ") + buffer;
    dmsg("Send %s", text.c_str());
    sync_pop->DoCommand(text, false, true);
    return true;
}

// If state 1 is in flight and the user moves to 2, the reply finds 1 against 2 and leaves the flag
// false, so 2 is still sent.
void PopXStatusSetCallback(AnsiString) {
    if (sync_online_sent_state == sync_online_state && sync_online_sent_since == sync_online_since)
        sync_online_sent = true;
}

bool PopXContactStatus() {
    if (!sync_contact_status_wanted || sync_contact_status_got) return false;
    if (!SyncCheckAvailOrAbortIfCan()) return false;
    dmsg("Send %s", "xcontact_status");
    if (!SyncStartCommand(POP_XCONTACT_STATUS)) return false;
    sync_pop->DoCommand("xcontact_status", true, true);
    return true;
}

// The flag is set whatever the reply says, so a refusal also ends the asking.
void PopXContactStatusCallback(AnsiString reply) {
    sync_contact_status_got = true;
    OnlineContactStatusAllBegin();
    // Every line but the first (the status line) and the last (".").
    std::vector<std::string> lines;
    std::string line;
    for (const char* p = reply.c_str(); *p; ++p) {
        if (*p == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (*p != '\r') {
            line += *p;
        }
    }
    if (!line.empty()) lines.push_back(line);
    // Written as i + 1 because size() - 1 would wrap round for an empty reply.
    for (std::size_t i = 1; i + 1 < lines.size(); ++i)
        OnlineContactStatusSet(lines[i].c_str());
    OnlineContactStatusAllEnd();
}
