// The mail accounts' POP polling (see accounts.h).
#include "mail/accounts.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "foundation/timebind.h"
#include "mail/flags.h"
#include "mail/folderfile.h"
#include "mail/folders.h"
#include "mail/headers.h"
#include "mail/notices.h"
#include "net/guipop.h"
#include "platform/rtl/environ.h"
#include "platform/rtl/streams.h"
#include "prefs/store/preferences.h"
#include "runtime/log.h"
#include "runtime/scheduler.h"
#include "runtime/trace.h"
#include "shell/messaging.h"

namespace {

// Keeps a table of POP clients and turns timer ticks into mail checks. AccountConnect adds an
// entry and AccountEvery1 starts a check on it. The client hands each fetched message to Take,
// which stores it through NewMessage, and reports the end of the check to Completed, which decides
// how early the next one may start. Entries are found by account name, so they do not depend on
// where the account records live.
constexpr int32_t kPollSeconds = 2;
constexpr int32_t kFirstRetrySeconds = 4;
constexpr int32_t kLongestRetrySeconds = 300;

// One account's POP client and the state of its checks; the object the client's callbacks
// are bound to.
struct AccountPoll : TObject {
    AnsiString name;
    std::unique_ptr<GuiPop> pop;
    bool checking = false;
    int failures = 0;
    int32_t retry_at = 0;
    int checks_started = 0;
    AnsiString last_error;

    bool Take(TObject*, AnsiString message) { return NewMessage(name, message); }

    void Completed(int, int code, AnsiString text) {
        checking = false;
        if (code == 0) {
            failures = 0;
            retry_at = 0;
            last_error = AnsiString();
            return;
        }
        ++failures;
        // The wait is 4 seconds, doubled once for each earlier failure in the row: 4, 8, 16 and so
        // on to 256 after the seventh, then 512 cut to 300. The loop ends once the limit is
        // reached, so a long row of failures cannot overflow the value.
        int32_t wait = kFirstRetrySeconds;
        for (int i = 1; i < failures && wait < kLongestRetrySeconds; ++i)
            wait *= 2;
        wait = std::min(wait, kLongestRetrySeconds);
        retry_at = timelib_time(nullptr) + wait;
        last_error = text;
        emsg("The mail check of %s failed (%d: %s); the next one in %d seconds", name.c_str(), code,
             text.c_str(), static_cast<int>(wait));
    }
};

// The client's callbacks hold the raw address of their AccountPoll, so each one lives on the heap
// and stays put when the vector grows or another entry is erased.
std::vector<std::unique_ptr<AccountPoll>> polls;

AccountPoll* FindPoll(const AnsiString& name) {
    for (auto& poll : polls)
        if (poll->name == name) return poll.get();
    return nullptr;
}

// Searches the store's own list, not the preferences'. The result points into that list, so use it
// at once and do not keep it.
const EmailAccount* StoreAccount(const AnsiString& name) {
    const AList<EmailAccount>& accounts = MessageStoreAccounts();
    for (int i = 0; i < accounts.Count(); ++i)
        if (accounts.Item(i).name == name) return &accounts.Item(i);
    return nullptr;
}

AnsiString Env(const char* name) {
    const char* value = rtl_getenv(name);
    return value ? AnsiString(value) : AnsiString();
}

} // namespace

TestMailAccount TestMailAccountGet() {
    TestMailAccount config;
    config.address = Env("QUILLMATE_TEST_MAIL_ADDRESS");
    config.user = Env("QUILLMATE_TEST_MAIL_USER");
    config.password = Env("QUILLMATE_TEST_MAIL_PASSWORD");
    const AnsiString port = Env("QUILLMATE_TEST_MAIL_PORT");
    if (!port.IsEmpty()) {
        char* end = nullptr;
        const long value = std::strtol(port.c_str(), &end, 10);
        // The whole text has to be a number: "110x" stops at the x and is refused, as are 0 and
        // 65536. The port then keeps its default.
        if (end && *end == '\0' && value > 0 && value < 65536)
            config.port = static_cast<int>(value);
        else
            emsg("QUILLMATE_TEST_MAIL_PORT=%s is no port; 108 is used", port.c_str());
    }
    return config;
}

void AccountEvery1() {
    if (!Preferences) return;
    // A reference, not a copy: the last_check times set in the walk have to stay in the
    // preferences' records, or the pacing would be lost between ticks.
    AList<EmailAccount>& accounts = Preferences->accounts;
    for (int i = 0; i < accounts.Count(); ++i)
        AccountEvery1(accounts.Item(i));
}

void AccountEvery1(EmailAccount& account) {
    const int32_t now = timelib_time(nullptr);
    if (now < account.last_check + kPollSeconds) return;
    // Set before the client is looked up, so a poll that starts nothing, because of a running
    // check or a retry wait, also uses up its 2 seconds.
    account.last_check = now;
    AccountPoll* poll = FindPoll(account.name);
    if (!poll || !poll->pop || poll->checking || now < poll->retry_at) return;
    QM_TRACE();
    // Set before CheckMail, so that a Completed called from inside it would not have its result
    // overwritten.
    poll->checking = true;
    ++poll->checks_started;
    poll->pop->CheckMail(MessageFolderFile(account.name) + "/inbox.uidl",
                         PopMessageCallback(poll, &AccountPoll::Take), poll);
}

bool NewMessage(const AnsiString& account_name, const AnsiString& text) {
    QM_TRACE();
    MESSAGE_FOLDER* inbox = GetInboxFolderForAccount(StoreAccount(account_name));
    if (!inbox) {
        emsg("A message fetched for %s is not stored: the account has no Inbox",
             account_name.c_str());
        return false;
    }
    if (!MessageAdd(inbox, text, MessageDefaultFlags(), true, false, nullptr)) return false;
    // The server deletes what the client reports as stored: it has to be on the device.
    if (!MessageFolderFlush(*inbox) || (inbox->data_file && rtl_fsync(inbox->data_file) != 0) ||
        (inbox->index_file && rtl_fsync(inbox->index_file) != 0)) {
        emsg("A message fetched for %s could not be flushed to the disk; it stays on the server",
             account_name.c_str());
        return false;
    }
    // Reached only with the message on the device, so no notification announces one that is
    // refused.
    MessageFoldersFlush();
    MessagesChanged();
    MessagesGenerateNotifies();
    MessagingReDoMessageWindowButtons();
    return true;
}

void AccountConnect(EmailAccount& account) {
    const TestMailAccount config = TestMailAccountGet();
    if (config.address.IsEmpty() || account.email != config.address) return;
    if (FindPoll(account.name)) return;
    QM_TRACE();
    auto poll = std::make_unique<AccountPoll>();
    poll->name = account.name;
    poll->pop = std::make_unique<GuiPop>("127.0.0.1", 0, config.port, config.port);
    poll->pop->SetAuthentication(account.user, account.password);
    poll->pop->SetAuthentication(config.user, config.password);
    poll->pop->OnCompletion = PopCompletion(poll.get(), &AccountPoll::Completed);
    polls.push_back(std::move(poll));
    // The entry has to be in the table, with its login and OnCompletion set, before this call
    // looks it up by name. If the account was polled less than 2 seconds ago, a later tick starts
    // the first check.
    AccountEvery1(account);
}

void AccountDisconnect(const AnsiString& account_name) {
    for (auto it = polls.begin(); it != polls.end(); ++it) {
        if ((*it)->name != account_name) continue;
        QM_TRACE();
        imsg("The mail account %s is no longer polled with its old settings", account_name.c_str());
        // Events of its connection may still be queued for it.
        DeleteSoon(it->release());
        // The entry is already empty after release(), so erasing it destroys nothing. The iterator
        // is invalid from here on, hence the return.
        polls.erase(it);
        return;
    }
}

void AccountsFreeAll() {
    polls.clear();
}

bool AccountPollStatusGet(const AnsiString& account_name, AccountPollStatus& status) {
    const AccountPoll* poll = FindPoll(account_name);
    if (!poll) return false;
    status.has_client = poll->pop != nullptr;
    status.checking = poll->checking;
    status.failures = poll->failures;
    status.retry_at = poll->retry_at;
    status.checks_started = poll->checks_started;
    status.last_error = poll->last_error;
    return true;
}
