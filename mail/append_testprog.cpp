// For the store's tests: loads the account "A" and appends messages to its Inbox without end,
// so that a test can kill the process in the middle of an append. Exits 1 when an append
// fails.
#include "mail/folders.h"
#include "mail/headers.h"

#include <string>

int main() {
    AList<EmailAccount> accounts;
    EmailAccount account;
    account.name = "A";
    accounts.Add(account);
    MessagesLoad(accounts);
    const std::string body(2000, 'b');
    for (int i = 0;; ++i) {
        const std::string text = "Subject: m" + std::to_string(i) + "\r\n\r\n" + body + "\r\n";
        if (!MessageAdd("A/Inbox", text.c_str(), MessageReadFlags(), false, false, nullptr))
            return 1;
    }
}
