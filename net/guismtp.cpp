// The SMTP client (see guismtp.h).
#include "net/guismtp.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/base64.h"
#include "net/guisocket.h"
#include "runtime/log.h"
#include "runtime/translate.h"

namespace {

// The protocol states; 12 waits for the answer to STARTTLS.
enum : int {
    kIdle = 0,
    kGreeting = 1,
    kEhloReply = 2,
    kAuthenticate = 3,
    kAuthReply = 4,
    kSender = 5,
    kMailReply = 6,
    kRecipient = 7,
    kRcptReply = 8,
    kData = 9,
    kDataReply = 10,
    kEndOfDataReply = 11,
    kStartTlsReply = 12,
    kQuit = 14,
    kQuitReply = 15,
};

constexpr int kMaxServerText = 999;

bool HoldsLineBreak(const AnsiString& text) {
    const std::size_t n = static_cast<std::size_t>(text.Length());
    return std::memchr(text.c_str(), '\r', n) || std::memchr(text.c_str(), '\n', n) ||
           std::memchr(text.c_str(), '\0', n);
}

// Whether an address would change the command it goes into: an angle bracket would end the
// path early and let the rest be read as ESMTP parameters ("MAIL FROM:<a@x> SIZE=1"), and a
// blank or control character has no place in a mailbox of the path either.
bool HoldsForbiddenCharacter(const AnsiString& text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.c_str());
    for (int i = 0; i < text.Length(); ++i)
        if (p[i] == '<' || p[i] == '>' || p[i] == ' ' || p[i] < 0x20 || p[i] == 0x7f) return true;
    return false;
}

// Whether "MAIL FROM:<address>" or "RCPT TO:<address>" with its line end fits in one command
// line of the socket (a line that does not fit is never sent, and no answer would come).
bool FitsInOneCommand(const AnsiString& text) {
    return text.Length() + static_cast<int>(sizeof "MAIL FROM:<>\r\n") - 1 <= GuiSocket::kSendfMax;
}

bool SameNoCase(const char* text, const char* upper) {
    for (; *text && *upper; ++text, ++upper)
        if ((*text >= 'a' && *text <= 'z' ? *text - 32 : *text) != *upper) return false;
    return *text == 0 && *upper == 0;
}

} // namespace

GuiSmtp::GuiSmtp(AnsiString server) {
    std::string copy(server.c_str(), static_cast<std::size_t>(server.Length()));
    copy = copy.substr(0, std::min(copy.size(), std::strlen(copy.c_str())));
    if (copy.size() > static_cast<std::size_t>(kMaxServerText)) copy.resize(kMaxServerText);
    const std::size_t colon = copy.find(':');
    if (colon == std::string::npos) {
        host = AnsiString(copy);
    } else {
        host = AnsiString(copy.substr(0, colon));
        port = static_cast<int>(std::atol(copy.c_str() + colon + 1));
    }
}

GuiSmtp::~GuiSmtp() {
    delete sk;
    sk = nullptr;
}

void GuiSmtp::SetAuthentication(AnsiString user_name, AnsiString user_password) {
    user = user_name;
    password = user_password;
}

AnsiString GuiSmtp::HostText(const char* format) const {
    AnsiString text;
    text.sprintf(lang_getf(format), host.c_str(), port);
    return text;
}

bool GuiSmtp::SendEmail(AnsiString sender, AList<AnsiString> to, AnsiString message) {
    if (busy) return false;
    bool line_break = HoldsLineBreak(sender);
    bool forbidden = HoldsForbiddenCharacter(sender);
    bool too_long = !FitsInOneCommand(sender);
    for (int i = 0; i < to.Count(); ++i) {
        line_break = line_break || HoldsLineBreak(to.Item(i));
        forbidden = forbidden || HoldsForbiddenCharacter(to.Item(i));
        too_long = too_long || !FitsInOneCommand(to.Item(i));
    }
    busy = true;
    if (line_break) {
        DoCompletion(4, lang_get("An email address holds a line break; nothing was sent"));
        return true;
    }
    if (forbidden) {
        DoCompletion(4, lang_get("An email address holds an angle bracket, a blank or a control "
                                 "character; nothing was sent"));
        return true;
    }
    if (too_long) {
        DoCompletion(4, lang_get("An email address is too long for one command; nothing was sent"));
        return true;
    }
    from = sender;
    recipients = to;
    data = message;
    Connect();
    return true;
}

void GuiSmtp::Connect() {
    // A send started while the last conversation is still ending (a refusal's QUIT not yet
    // answered) gets a connection of its own; the old one is dropped without a word, as its
    // send was reported already. (Opened again, the old connection would stay as it is and
    // the new send would wait for a greeting that never comes.)
    if (sk && state != kIdle) {
        delete sk;
        sk = nullptr;
    }
    if (!sk) {
        sk = new GuiSocket(host, port, false, time_out);
        sk->OnMoreData = GuiSocketMoreData(this, &GuiSmtp::SocketMoreData);
        sk->OnClosed = GuiSocketClosed(this, &GuiSmtp::SocketClose);
        sk->OnProgress = GuiSocketProgress(this, &GuiSmtp::SocketProgress);
        sk->SetWaiting(true);
    }
    state = kGreeting;
    tls_active = false;
    offers_starttls = false;
    sk->SetSSL(false);
    sk->SetWaiting(true);
    DoProgress("Connecting to server");
    sk->Open();
}

void GuiSmtp::DoCompletion(int code, AnsiString text) {
    busy = false;
    if (code != 0) emsg("Email Fail (%s)", text.c_str());
    if (OnCompletion) OnCompletion(id, code, text.c_str());
}

void GuiSmtp::DoProgress(const char* text) {
    if (OnProgress) OnProgress(id, lang_get(text), 0.0);
}

void GuiSmtp::SendFailed(const char* reply, AnsiString text) {
    DoCompletion(reply[0] == '4' ? 3 : 4, text);
}

void GuiSmtp::Fail(const char* reply, const char* format) {
    state = kQuit;
    AnsiString text;
    text.sprintf(lang_getf(format), reply, last_sent.c_str());
    SendFailed(reply, text);
}

void GuiSmtp::SendCommand(const AnsiString& line) {
    last_sent = sk->Sendf("%s\r\n", line.c_str());
}

void GuiSmtp::SendAuth() {
    // The authorisation identity is empty: NUL, user, NUL, password (RFC 4616).
    std::string plain;
    plain.reserve(static_cast<std::size_t>(user.Length() + password.Length() + 3));
    plain += '\0';
    plain.append(user.c_str(), static_cast<std::size_t>(user.Length()));
    plain += '\0';
    plain.append(password.c_str(), static_cast<std::size_t>(password.Length()));
    plain += '\0'; // read by the encoder, never encoded
    std::string line(plain.size() * 2 + 32, '\0');
    std::memcpy(&line[0], "auth PLAIN ", 11);
    // One line: the line value is beyond the length of any payload.
    encode_base64(reinterpret_cast<const unsigned char*>(plain.data()), &line[11],
                  static_cast<int>(plain.size()), 1 << 30, 0);
    std::size_t length = std::strlen(line.c_str());
    std::memcpy(&line[length], "\r\n", 2);
    length += 2;
    sk->Send(line.data(), static_cast<int>(length));
    std::fill(plain.begin(), plain.end(), 0);
    std::fill(line.begin(), line.end(), 0);
    last_sent = "auth PLAIN";
}

void GuiSmtp::SendBody() {
    const char* text = data.c_str();
    const int length = data.Length();
    sk->AllocateSendBuffer(length + 1000);
    bool in_headers = true;
    bool dropping = false; // within a Bcc header and its continuation lines
    bool queued = false;
    for (int at = 0; at < length;) {
        int end = at;
        // (The C library scans: this runs over every byte of the message. A zero byte inside
        // the text stops the scan, which then goes on after it.)
        while (end < length) {
            end += static_cast<int>(std::strcspn(text + end, "\r\n"));
            if (end < length && text[end] == '\0') {
                ++end;
                continue;
            }
            break;
        }
        if (end > length) end = length;
        const int line_length = end - at;
        const char* line = text + at;
        at = end;
        if (at < length) at += text[at] == '\r' && at + 1 < length && text[at + 1] == '\n' ? 2 : 1;
        if (in_headers && line_length == 0) in_headers = false;
        if (in_headers) {
            const bool continuation = line_length > 0 && (line[0] == ' ' || line[0] == '\t');
            if (!continuation) {
                dropping = line_length >= 4 && (line[0] | 0x20) == 'b' && (line[1] | 0x20) == 'c' &&
                           (line[2] | 0x20) == 'c' && line[3] == ':';
            }
            if (dropping) continue;
        }
        if (line_length > 0 && line[0] == '.') sk->SendQueue(".", 1);
        if (line_length > 0) sk->SendQueue(line, line_length);
        sk->SendQueue("\r\n", 2);
        queued = true;
    }
    if (!queued) sk->SendQueue("\r\n", 2);
    sk->SendQueue(".\r\n", 3);
    sending_body = true;
    sk->SendNow();
    state = kEndOfDataReply;
}

bool GuiSmtp::LineTrampoline(void* object, char* line, bool more_follows) {
    return static_cast<GuiSmtp*>(object)->DoLine(line, more_follows);
}

void GuiSmtp::SocketMoreData() {
    sk->DoLines(&GuiSmtp::LineTrampoline, this);
}

bool GuiSmtp::DoLine(char* line, bool) {
    imsg("SMTP: [%s]", line);
    const std::size_t length = std::strlen(line);
    if (state == kEhloReply && length >= 4 && SameNoCase(line + 4, "STARTTLS"))
        offers_starttls = true;
    if (length >= 4 && line[3] == '-') return true;
    const bool ok = line[0] == '2';
    // Each case either waits for the next final line (return) or goes on at once with the
    // state it set (continue).
    for (;;) {
        switch (state) {
        case kIdle:
            return true;
        case kGreeting:
            if (!ok) {
                Fail(line, "Bad email server greeting (%s)");
                continue;
            }
            DoProgress("Sending greeting message");
            SendCommand("EHLO " + ehlo_name);
            offers_starttls = false;
            state = kEhloReply;
            return true;
        case kEhloReply:
            if (!ok) {
                Fail(line, "Bad email server response (%s) (sent %s)");
                continue;
            }
            // Whatever is sent goes under TLS whenever the server offers it: the message and
            // its addresses too, not only a password.
            if (!tls_active && offers_starttls) {
                SendCommand("STARTTLS");
                state = kStartTlsReply;
                return true;
            }
            if (user.IsEmpty()) {
                state = kSender;
                continue;
            }
            if (!tls_active && !plain_allowed) {
                state = kQuit;
                DoCompletion(4, HostText("The outgoing email (SMTP) server (%s:%d) offers no "
                                         "encryption; the password is not sent without it"));
                continue;
            }
            state = kAuthenticate;
            continue;
        case kStartTlsReply:
            if (!ok) {
                Fail(line, "Bad email server response (%s) (sent %s)");
                continue;
            }
            // Bytes behind the reply came in plain text: they are no part of the TLS stream.
            sk->DropInput();
            sk->SetSSL(true);
            tls_active = true;
            DoProgress("Sending greeting message");
            SendCommand("EHLO " + ehlo_name);
            offers_starttls = false;
            state = kEhloReply;
            return true;
        case kAuthenticate:
            DoProgress("Sending user name and password");
            SendAuth();
            state = kAuthReply;
            return true;
        case kAuthReply:
            if (!ok) {
                Fail(line, "SMTP Authentication failed (%s) (sent %s)");
                continue;
            }
            state = kSender;
            continue;
        case kSender:
            if (data.IsEmpty()) {
                sk->SetWaiting(false);
                return true;
            }
            DoProgress("Sending message headers");
            SendCommand("MAIL FROM:<" + from + ">");
            state = kMailReply;
            return true;
        case kMailReply:
            if (!ok) {
                Fail(line, "Bad email server response (%s) (sent %s)");
                continue;
            }
            next_recipient = 0;
            state = kRecipient;
            continue;
        case kRecipient:
            if (next_recipient >= recipients.Count()) {
                state = kData;
                continue;
            }
            DoProgress("Sending message headers");
            SendCommand("RCPT TO:<" + recipients.Item(next_recipient) + ">");
            ++next_recipient;
            state = kRcptReply;
            return true;
        case kRcptReply:
            if (!ok) {
                Fail(line, "Bad email server response (%s) (sent %s)");
                continue;
            }
            state = kRecipient;
            continue;
        case kData:
            DoProgress("Sending message headers");
            SendCommand("DATA");
            state = kDataReply;
            return true;
        case kDataReply:
            DoProgress("Sending message data");
            if (line[0] != '3') {
                Fail(line, "Bad email server response (%s) (sent %s)");
                continue;
            }
            SendBody();
            return true;
        case kEndOfDataReply:
            sending_body = false;
            if (!ok) {
                Fail(line, "Email rejected (%s)");
                continue;
            }
            from = "";
            recipients.Clear();
            data = "";
            state = kQuit;
            DoCompletion(0, "OK");
            continue;
        case kQuit:
            SendCommand("QUIT");
            state = kQuitReply;
            return true;
        case kQuitReply:
            state = kIdle;
            sk->Close();
            return true;
        default:
            state = kIdle;
            return true;
        }
    }
}

void GuiSmtp::SocketClose(GuiSocket*, int reason, const char*) {
    sending_body = false;
    tls_active = false;
    if (!busy) return;
    switch (reason) {
    case 2:
        DoCompletion(1, HostText("No internet connection available. Failed to connect to "
                                 "outgoing email (SMTP) server (%s:%d)"));
        break;
    case 0:
        DoCompletion(1, HostText("Failed to connect to outgoing email (SMTP) server (%s:%d)"));
        break;
    case 1: {
        AnsiString text;
        text.sprintf(lang_getf("No response from outgoing email (SMTP) server (%s:%d) after %d "
                               "seconds"),
                     host.c_str(), port, time_out);
        DoCompletion(1, text);
        break;
    }
    default:
        DoCompletion(2, HostText("Connection to SMTP server closed unexpectedly (%s:%d)"));
        break;
    }
}

void GuiSmtp::SocketProgress(GuiSocket*, int kind, int sent, int total) {
    if (kind != 1 || !sending_body || !OnProgress) return;
    if (sent == total) {
        OnProgress(id, lang_get("Sent message. Waiting for reply"), 0.0);
        return;
    }
    const double percent = total < 1 ? 0.0 : static_cast<double>(sent) * 100.0 / total;
    OnProgress(id, lang_get("Sending message data"), percent);
}
