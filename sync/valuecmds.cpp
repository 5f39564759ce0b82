// The value commands: event id ranges, the quota, the user's address, the versions and the
// base web address, with the waits that keep an unsatisfying reply from being asked again at
// once.
#include "sync/session.h"

#include "calendar/model/store.h"
#include "contacts/addressbook.h"
#include "contacts/contact.h"
#include "foundation/format.h"
#include "net/guipop.h"
#include "platform/rtl/clock.h"
#include "prefs/store/preferences.h"
#include "runtime/log.h"
#include "runtime/trace.h"
#include "runtime/translate.h"
#include "runtime/version.h"
#include "shell/upgradeoffer.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

AnsiString sync_id_range_user;
int64_t sync_quota_cur = 0;
int64_t sync_quota_max = 0;
bool sync_sms_allowed = false;
bool sync_got_base_url = false;

namespace {

// The users (lower case; "" the user) whose id range request waits for the next hour or
// session, and whether the base web address does.
std::set<std::string> id_range_waits;
bool base_url_waits = false;

std::string WaitKey(const AnsiString& user) {
    return user.LowerCase().c_str();
}

// Contacts' id ranges. An address book may hold tens of thousands of contacts: each pick looks
// at a bounded slice of it from where the last one stopped, a request for a contact goes out at
// most once every kContactRangeSpacingUs, and the edit rights the server withdrew are saved
// together (the address book file is rewritten and sent to the server at each save).
constexpr int kContactsPerPick = 256;
constexpr int64_t kContactRangeSpacingUs = 2'000'000;
constexpr int64_t kRefusalsSaveAfterUs = 300'000'000;
int contact_cursor = 0;
int passed_unwanted = 0; // contacts passed over since the last one that was to be asked
int64_t next_contact_range_us = 0;
int unsaved_refusals = 0;
int64_t unsaved_since_us = 0;

void SaveRefusals() {
    // The rights were withdrawn in the list in memory; an emptied list has none to keep.
    if (unsaved_refusals == 0 || Contacts.Count() == 0) return;
    imsg("SyncIDRangeCheck: saving the address book with %d calendar rights withdrawn",
         unsaved_refusals);
    unsaved_refusals = 0;
    ContactsSave();
}

void SaveRefusalsWhenDue() {
    if (unsaved_refusals > 0 && rtl_clock_now_us() - unsaved_since_us >= kRefusalsSaveAfterUs)
        SaveRefusals();
}

// The longest command line (see GuiPop::kMaxCommandLine) with the "top " the session may add.
constexpr int kLongestCommand = GuiPop::kMaxCommandLine - 2 - 4;

// Starts a plain value command: ends a running long poll, sends only from POP_S_AVAIL.
bool StartValueCommand(PopState state, const char* text, const char* status) {
    if (!SyncStartCommand(state, alang_get(status))) return false;
    sync_pop->DoCommand(text, false, true);
    return true;
}

// The number after the key, in kilobytes, as bytes; false when the key is missing or the
// number is not a whole number of kilobytes that fits.
bool KilobytesAfter(const AnsiString& reply, const char* key, int64_t* bytes) {
    const char* at = std::strstr(reply.c_str(), key);
    if (!at) return false;
    errno = 0;
    char* end = nullptr;
    const long long kb = std::strtoll(at + std::strlen(key), &end, 10);
    if (end == at + std::strlen(key) || errno == ERANGE || kb < 0 || kb > INT64_MAX / 1024) {
        emsg("Quota: the value after %s in [%s] is not a size; kept the old one", key,
             reply.c_str());
        return false;
    }
    *bytes = static_cast<int64_t>(kb) * 1024;
    return true;
}

} // namespace

void SyncNewSessionResetWaits() {
    id_range_waits.clear();
    base_url_waits = false;
    SaveRefusals();
}

void SyncHourResetWaits() {
    SyncNewSessionResetWaits();
}

void SyncContactRangesReset(bool save) {
    if (save) SaveRefusals();
    unsaved_refusals = 0;
    contact_cursor = 0;
    passed_unwanted = 0;
    next_contact_range_us = 0;
}

bool SyncBaseURLWanted() {
    if (sync_get_base_url) return true;
    return Preferences && Preferences->upload_base_url.IsEmpty() && !base_url_waits;
}

namespace {

// Whether the id range of the user ("") or of a contact is to be asked for now: used up (or
// never given), not waiting, and (for a contact) editable and sendable in one command line.
bool RangeWanted(const AnsiString& user, const Contact* contact) {
    if (contact && !contact->GetCanEditTheirCalendar()) return false;
    if (id_range_waits.count(WaitKey(user))) return false;
    const int range = CalendarIDRangeGet(user);
    if (range != 0 && range % 1000 <= 900) return false;
    if (user.IsEmpty()) return true;
    if (!SyncAddressIsSendable(user)) {
        emsg("SyncIDRangeCheck: the owner [%s] holds a blank or control character; not asked",
             user.c_str());
        id_range_waits.insert(WaitKey(user));
        return false;
    }
    if (static_cast<int>(std::strlen("xcal_do_for  xcal_id_range")) + user.Length() >
        kLongestCommand) {
        emsg("SyncIDRangeCheck: the command for %s does not fit in one line; not asked",
             user.c_str());
        id_range_waits.insert(WaitKey(user));
        return false;
    }
    return true;
}

// Sends the request; false when the session is busy.
bool SendIDRange(const AnsiString& user) {
    AnsiString text = "xcal_id_range";
    if (!user.IsEmpty()) text = "xcal_do_for " + user + " " + text;
    AnsiString status = alang_get("Getting next calendar id");
    if (!user.IsEmpty()) status.sprintf(lang_getf("Getting next calendar id for %s"), user.c_str());
    if (!SyncStartCommand(POP_ID_RANGE_GET, status)) return false;
    sync_id_range_user = user;
    sync_pop->DoCommand(text, false, true);
    return true;
}

} // namespace

bool SyncIDRangeCheck(AnsiString user) {
    const Contact* contact = user.IsEmpty() ? nullptr : ContactFind(user);
    if (!user.IsEmpty() && !contact) return false;
    return RangeWanted(user, contact) && SendIDRange(user);
}

bool SyncContactIDRangeNext() {
    SaveRefusalsWhenDue();
    const int count = Contacts.Count();
    if (count == 0 || !CalendarSaveOnServer()) {
        SaveRefusals();
        return false;
    }
    const bool due = rtl_clock_now_us() >= next_contact_range_us;
    for (int n = 0; n < kContactsPerPick && n < count; ++n) {
        if (contact_cursor >= count) contact_cursor = 0;
        const Contact& contact = Contacts.Item(contact_cursor);
        if (!SyncContactCalendarFollowed(contact) || !RangeWanted(contact.GetEmail(), &contact)) {
            ++contact_cursor;
            // A whole round of the list with nobody to ask: every answer is in.
            if (passed_unwanted < count && ++passed_unwanted == count) SaveRefusals();
            continue;
        }
        passed_unwanted = 0;
        // The cursor stays on a contact that waits for its turn or for the session.
        if (!due || !SendIDRange(contact.GetEmail())) return false;
        ++contact_cursor;
        next_contact_range_us = rtl_clock_now_us() + kContactRangeSpacingUs;
        return true;
    }
    return false;
}

void PopIdRangeCallback(AnsiString reply) {
    QM_TRACE();
    SyncSetPopState(POP_S_AVAIL);
    dmsg("PopIdRangeCallback(%s,%s)", sync_id_range_user.c_str(), reply.c_str());
    if (reply.Length() > 0 && reply[1] == '-') {
        Contact* contact = sync_id_range_user.IsEmpty() ? nullptr : ContactFind(sync_id_range_user);
        if (contact) {
            contact->SetCanEditTheirCalendar(false);
            if (SyncWindows().contact_copy_update_cal_values)
                SyncWindows().contact_copy_update_cal_values(sync_id_range_user);
            if (unsaved_refusals++ == 0) unsaved_since_us = rtl_clock_now_us();
            SaveRefusalsWhenDue();
        } else {
            dmsg("Can't find contact");
            id_range_waits.insert(WaitKey(sync_id_range_user));
        }
        return;
    }
    int n = 0;
    if (reply.Length() > 0 && reply[1] == '+' && reply.Pos(" ") > 0) n = PopResponseIntValue(reply);
    if (n > 0) {
        CalendarIDRangeSet(sync_id_range_user, n);
        CalendarEventSaveDisk();
    }
    // A reply that leaves the range as used up as before would be asked again at once.
    const int range = CalendarIDRangeGet(sync_id_range_user);
    if (range == 0 || range % 1000 > 900) {
        imsg("SyncIDRangeCheck: the reply [%s] leaves the range of [%s] at %d; asked again "
             "next hour",
             reply.c_str(), sync_id_range_user.c_str(), range);
        id_range_waits.insert(WaitKey(sync_id_range_user));
    }
}

void SyncGetQuota() {
    StartValueCommand(POP_GET_QUOTA, "xfile_quota", "Getting quota");
}

void PopGetQuotaCallback(AnsiString reply) {
    KilobytesAfter(reply, "cur=", &sync_quota_cur);
    KilobytesAfter(reply, "max=", &sync_quota_max);
    if (SyncWindows().refresh_quota_caption) SyncWindows().refresh_quota_caption();
    sync_get_quota = false;
}

void SyncGetUserDom() {
    StartValueCommand(POP_GET_USER_DOM, "xget_userdom", "Getting user information");
}

void PopGetUserDomCallback(AnsiString reply) {
    sync_get_user_dom = false;
    const int at = reply.Pos("+OK ");
    if (at == 0 || !Preferences) return;
    AnsiString value = reply.SubString(at + 4, 999);
    const int cut = static_cast<int>(std::strcspn(value.c_str(), "\r\n"));
    value = value.SubString(1, cut);
    Preferences->user_dom = value;
    Preferences->Save();
}

void SyncCheckVersion() {
    StartValueCommand(POP_CHECK_VERSION, "xfile_version", "Checking server version");
}

AnsiString PopGetValue(AnsiString reply, AnsiString key) {
    const char* at = std::strstr(reply.c_str(), key.c_str());
    if (!at || key.IsEmpty()) return "";
    const char* value = at + key.Length();
    std::size_t length = std::strcspn(value, " \r\n");
    if (length > 999) length = 999;
    return AnsiString(std::string(value, length).c_str());
}

bool PopCheckVersionCallback(AnsiString reply) {
    QM_TRACE();
    const AnsiString server = PopGetValue(reply, "server=");
    if (Preferences) {
        Preferences->upgrade_latest_beta = PopGetValue(reply, "beta=");
        Preferences->upgrade_latest_release = PopGetValue(reply, "release=");
        Preferences->current_server_version = server;
        Preferences->Save();
    }
    UpgradePreferences().upgrade_latest_beta = PopGetValue(reply, "beta=");
    UpgradePreferences().upgrade_latest_release = PopGetValue(reply, "release=");
    QuillmateUpgradeAskCheck();
    sync_check_version = false;
    if (!VersionCheck(server.c_str(), "1.2b")) {
        AnsiString text;
        if (server.IsEmpty())
            text.sprintf(lang_getf("The server version is too old to support %s"), ProgramName());
        else
            text.sprintf(
                lang_getf("The server (version %s) is too old to handle your version (%s)"),
                server.c_str(), ProgramVersion());
        SyncFail(text);
        sync_version_refusal = text;
        sync_check_version = true;
        return false;
    }
    const AnsiString require = PopGetValue(reply, "require=");
    if (!VersionCheck(ProgramVersion(), require.c_str())) {
        AnsiString text;
        text.sprintf(lang_getf("Your version (%s) is too old. You need to upgrade to version %s or "
                               "later"),
                     ProgramVersion(), require.c_str());
        SyncFail(text);
        sync_version_refusal = text;
        sync_check_version = true;
        return false;
    }
    sync_sms_allowed = PopGetValue(reply, "sms=") == "1";
    return true;
}

void SyncGetBaseURL() {
    if (!SyncStartCommand(POP_GET_URL)) return;
    sync_get_base_url = false;
    sync_pop->DoCommand("xfile_url", false, true);
}

void SyncGetURLCallback(AnsiString reply) {
    sync_get_base_url = false;
    sync_got_base_url = true;
    const int at = reply.Pos("http");
    if (at > 0 && Preferences) {
        AnsiString url = reply.SubString(at, reply.Length() - at + 1);
        const int cut = static_cast<int>(std::strcspn(url.c_str(), "\r\n"));
        Preferences->upload_base_url = url.SubString(1, cut);
    } else {
        imsg("SyncGetURLCallback: no address in [%s]; asked again next hour", reply.c_str());
        base_url_waits = true;
    }
}

int64_t SyncQuotaCur() {
    return sync_quota_cur;
}
int64_t SyncQuotaMax() {
    return sync_quota_max;
}
void SyncReGetUserDom() {
    sync_get_user_dom = true;
}
bool SyncAllowSMS() {
    return sync_sms_allowed;
}
void SyncFail(AnsiString text) {
    sync_fail_message = text;
    sync_failed_connect = false;
}
