// The POP3 session's mail check and its UIDL store (see guipop.h).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/timebind.h"
#include "net/guipop.h"
#include "net/guisocket.h"
#include "platform/rtl/atomicfile.h"
#include "runtime/log.h"
#include "runtime/translate.h"

namespace {

// Characters of a listing line that are used, and the pieces a store line is read in.
constexpr int kListingLine = 999;
// A longer store line is read as several pieces, each handled as a line of its own. An id of 2000
// characters comes as 998, 998 and the last 4 with the time, and only that last piece has a blank
// and becomes an entry.
constexpr int kStorePiece = 998;
// Seconds after its first sighting before a message is deleted from the server.
constexpr int kKeepSeconds = 60;

// Looks at the first character alone, so an empty line counts as a refusal.
bool Positive(const char* line) {
    return line[0] == '+';
}

} // namespace

void GuiPop::CheckMail(AnsiString file, PopMessageCallback callback, TObject* arg) {
    message_callback = callback;
    message_arg = arg;
    uidl_file = file;
    check_mail = true;
    if (state == E_CLOSED) completion_reported = false;
    Connect();
}

// Rebuilds the table from the file at each check. With no file name or no readable file it stays
// empty, and every listed message then counts as new.
void GuiPop::ReadOldUidls() {
    uidls_old.Clear();
    if (uidl_file.IsEmpty()) return;
    std::FILE* in = std::fopen(uidl_file.c_str(), "r");
    if (!in) return;
    char line[kStorePiece + 1];
    while (std::fgets(line, sizeof line, in)) {
        line[std::strcspn(line, "\r\n")] = 0;
        // The first blank splits id from time, so a line that starts with a blank gives an empty
        // id. Lines without one are skipped.
        char* blank = std::strchr(line, ' ');
        if (!blank) continue;
        UidlEntry entry;
        entry.uidl = AnsiString(line, static_cast<int>(blank - line));
        entry.first_seen = static_cast<int>(std::atol(blank + 1));
        entry.number = 0;
        // A repeated id overwrites the earlier entry: "a 5" followed later by "a 7" leaves one
        // entry with time 7.
        uidls_old.Set(entry);
    }
    std::fclose(in);
}

void GuiPop::WriteOldUidls() {
    if (uidl_file.IsEmpty()) return;
    // Written in text mode: each line reaches the disk with CR LF.
    const int failure = rtl_save_stream(uidl_file.c_str(), "w", [&](std::FILE* out) {
        for (int i = 0; i < uidls_old.Count(); ++i) {
            const UidlEntry& e = uidls_old.Item(i);
            if (std::fprintf(out, "%s %d\n", e.uidl.c_str(), e.first_seen) < 0) return false;
        }
        return true;
    });
    // A failed write is only logged; the check goes on with the table in memory.
    if (failure != 0)
        emsg("POP: the UIDL store %s could not be written (%d)", uidl_file.c_str(), failure);
}

// Runs one step of the check. True means the new state can run at once without a further server
// line; false means that a reply or more data is awaited, or that the session has left the
// expected state.
bool GuiPop::MailCheckLine(char* line) {
    switch (state) {
    case E_SEND_UIDL:
        socket->SetWaiting(true);
        deleted_any = false;
        check_done = false;
        DoProgress(lang_get("Checking mail"));
        // The progress report can change the state; "uidl" must not be sent then.
        if (state != E_SEND_UIDL) return false;
        SendLine("uidl");
        SetState(E_SENT_UIDL);
        return false;

    case E_SENT_UIDL:
        if (!Positive(line)) {
            SetState(E_CHECK_MAIL_FAILED);
            DoCompletion(3, line);
            // The completion handler may have moved the session on, so the failure state is
            // followed up only if it still holds.
            return state == E_CHECK_MAIL_FAILED;
        }
        uidls_new.Clear();
        uidls_current.Clear();
        listing_bytes = 0;
        ReadOldUidls();
        SetState(E_RECEIVING_UIDL);
        return false;

    case E_RECEIVING_UIDL: {
        if (line[0] == '.') {
            SetState(E_DONE_RECEIVING_UIDL);
            return true;
        }
        const std::size_t length = std::strlen(line);
        if (!ReplyFits(listing_bytes, length, max_reply)) return false;
        listing_bytes += static_cast<long long>(length) + 1;
        // The cut comes after the full length was counted against the reply limit.
        if (std::strlen(line) > static_cast<std::size_t>(kListingLine)) line[kListingLine] = 0;
        const char* blank = std::strchr(line, ' ');
        if (!blank) return false;
        UidlEntry entry;
        entry.number = static_cast<int>(std::atol(line));
        entry.uidl = blank + 1;
        entry.first_seen = timelib_time(nullptr);
        UidlEntry stored;
        const bool known = uidls_old.Get(entry.uidl, stored);
        // A known id keeps its stored time, so its age runs across checks. The message number is
        // taken from this listing, as stored entries carry 0.
        if (known) entry.first_seen = stored.first_seen;
        uidls_current.Set(entry);
        if (!known) uidls_new.Set(entry);
        return false;
    }

    case E_DONE_RECEIVING_UIDL:
        fetch_index = 0;
        SetState(E_FETCH_NEXT_MESSAGE);
        return true;

    case E_FETCH_NEXT_MESSAGE:
        if (fetch_index < uidls_new.Count()) {
            AnsiString command;
            command.sprintf("retr %d", uidls_new.Item(fetch_index).number);
            SendLine(command);
            SetState(E_FETCH_NEXT_MESSAGE_SENT);
            return false;
        }
        delete_index = 0;
        deleted_any = false;
        SetState(E_DELETE_MESSAGES_FROM_SERVER);
        return true;

    case E_FETCH_NEXT_MESSAGE_SENT:
        if (!Positive(line)) {
            SetState(E_CHECK_MAIL_FAILED);
            DoCompletion(3, line);
            return state == E_CHECK_MAIL_FAILED;
        }
        message_text.Clear();
        message_bytes = 0;
        SetState(E_RECEIVING_MESSAGE);
        return false;

    case E_RECEIVING_MESSAGE: {
        // Only a lone dot ends the message; other lines that begin with a dot are content.
        if (std::strcmp(line, ".") != 0) {
            const std::size_t length = std::strlen(line);
            if (!ReplyFits(message_bytes, length + 1, kMaxDownload)) return false;
            message_bytes += static_cast<long long>(length) + 2;
            // One leading dot of a message line is the server's stuffing.
            message_text.Add(line[0] == '.' ? line + 1 : line);
            message_text.Add("\r\n");
            return false;
        }
        // Without a callback the message counts as refused.
        const bool taken = message_callback && message_callback(message_arg, message_text.Get());
        // If the callback changed the state, the message is not recorded as taken.
        if (state != E_RECEIVING_MESSAGE) return false;
        if (!taken) {
            SetState(E_CHECK_MAIL_FAILED);
            DoCompletion(4, lang_get("Canceled"));
            return state == E_CHECK_MAIL_FAILED;
        }
        message_text.Clear();
        // Stored after each accepted message, so a later failure does not cause the earlier ones
        // to be fetched again.
        uidls_old.Set(uidls_new.Item(fetch_index));
        WriteOldUidls();
        ++fetch_index;
        SetState(E_FETCH_NEXT_MESSAGE);
        return true;
    }

    // Reached only once every new message was accepted, so each entry in uidls_current has been
    // taken now or in an earlier check.
    case E_DELETE_MESSAGES_FROM_SERVER: {
        const int now = timelib_time(nullptr);
        if (now < 0) {
            emsg("POP: no current time; nothing is deleted from the server");
            SetState(E_CHECK_MAIL_DONE);
            return true;
        }
        // With now at 1000 the limit is 940: a message first seen at 940 stays, one from 939 is
        // deleted.
        const int limit = now - kKeepSeconds;
        while (delete_index < uidls_current.Count() &&
               uidls_current.Item(delete_index).first_seen >= limit)
            ++delete_index;
        if (delete_index < uidls_current.Count()) {
            AnsiString command;
            command.sprintf("dele %d", uidls_current.Item(delete_index).number);
            SendLine(command);
            SetState(E_DELETE_MESSAGE_SENT);
            return false;
        }
        SetState(E_CHECK_MAIL_DONE);
        return true;
    }

    case E_DELETE_MESSAGE_SENT:
        if (!Positive(line)) {
            SetState(E_CHECK_MAIL_FAILED);
            DoCompletion(3, line);
            return state == E_CHECK_MAIL_FAILED;
        }
        deleted_any = true;
        // The following entries move down, so delete_index already points at the next candidate
        // and must not be advanced.
        uidls_current.Delete(delete_index);
        SetState(E_DELETE_MESSAGES_FROM_SERVER);
        return true;

    // Quits with check_done still false, unlike the completed check below.
    case E_CHECK_MAIL_FAILED:
        SetState(E_SEND_QUIT);
        return true;

    case E_CHECK_MAIL_DONE:
        check_done = true;
        SetState(E_SEND_QUIT);
        return true;

    default:
        emsg("POP: a line in state %s", StateEnumText(state).c_str());
        return false;
    }
}
