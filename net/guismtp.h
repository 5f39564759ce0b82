// GuiSmtp sends one complete mail message per SendEmail to an SMTP server (RFC 5321) over a
// line socket (guisocket.h): EHLO "localhost", AUTH PLAIN (RFC 4616) when a user name is set,
// MAIL FROM, one RCPT TO per recipient, DATA with the message dot-stuffed and without its Bcc
// header lines, and QUIT. Every send that SendEmail accepts ends with exactly one
// OnCompletion(id, code, text):
//   0  the server accepted the message: "OK"
//   1  no connection: the hook refused, no connection was made, or no answer within 30 s
//   2  the connection closed while the send was running
//   3  the server refused a step with a reply beginning with "4" (try again later)
//   4  any other refusal, or the client's own refusal below
// Progress texts go to OnProgress, with the share of the body written while it is written.
// Replies are read to their final line (the fourth character is not '-') and only the first
// digit is judged. Everything runs on the user-interface thread; OnProgress and even
// OnCompletion may run inside SendEmail. The owner neither deletes the client nor starts the
// next send inside OnCompletion: the client finishes the conversation (QUIT) after it.
//
// Choices, and why:
//  - The client switches to TLS with STARTTLS (RFC 3207) after EHLO whenever the server
//    offers it, with or without a user name, verifies its certificate like every TLS
//    connection, and greets again. The password never goes over a plain connection unless
//    the user chose that (SetPlainConnection): with a user name set, a server without
//    STARTTLS fails the send with code 4 before AUTH; without one the message goes in plain
//    text to a server that offers no TLS.
//  - The user name and password go into the PLAIN payload whole (no cut at 100 bytes: a cut
//    credential fails the login for no visible reason); the AUTH line is written directly,
//    so no command-length limit applies to it. The payload appears in no log or text.
//  - A sender or recipient holding CR, LF or a zero byte would add commands of its own, one
//    holding '<', '>', a blank or another control character would add ESMTP parameters to
//    its command, and one too long for one command line would never be sent: in each case
//    the send fails with code 4 (the client's own refusal) before anything is sent.
//  - A Bcc header that continues on further (folded) lines is dropped with its continuation
//    lines, so no blind recipient reaches the others.
#pragma once

#include "platform/vcl/ansistring.h"
#include "platform/vcl/closure.h"
#include "platform/vcl/tobject.h"
#include "runtime/alist.h"

class GuiSocket;

using SmtpCompletion = Closure<void(int id, int code, const char* text)>;
using SmtpProgress = Closure<void(int id, const char* text, double percent)>;

class GuiSmtp : public TObject {
  public:
    // "host" or "host:port" (port 25 unless given; no digits after the colon give 0).
    explicit GuiSmtp(AnsiString server);
    ~GuiSmtp() override; // ends a live connection without callbacks
    GuiSmtp(const GuiSmtp&) = delete;
    GuiSmtp& operator=(const GuiSmtp&) = delete;

    // An empty user sends no AUTH.
    void SetAuthentication(AnsiString user_name, AnsiString user_password);
    // The user's choice: the password may go in plain text when the server has no STARTTLS.
    void SetPlainConnection(bool allowed) { plain_allowed = allowed; }
    // False, changing nothing, while a send runs; otherwise starts the send and gives true.
    bool SendEmail(AnsiString sender, AList<AnsiString> to, AnsiString message);
    void Connect();

    SmtpCompletion OnCompletion;
    SmtpProgress OnProgress;
    int id = 0;
    // Seconds without an answer before the send fails; read at the first Connect.
    int time_out = 30;

    bool Busy() const { return busy; }
    int State() const { return state; }
    const AnsiString& Host() const { return host; }
    int Port() const { return port; }
    const AnsiString& LastSent() const { return last_sent; }
    bool TlsActive() const { return tls_active; }
    GuiSocket* Socket() const { return sk; }

  private:
    static bool LineTrampoline(void* object, char* line, bool more_follows);
    bool DoLine(char* line, bool more_follows);
    void SocketMoreData();
    void SocketClose(GuiSocket* socket, int reason, const char* text);
    void SocketProgress(GuiSocket* socket, int kind, int sent, int total);
    void DoCompletion(int code, AnsiString text);
    void DoProgress(const char* text);
    void SendFailed(const char* reply, AnsiString text);
    // Sets state 14, reports the refusal with the translated format (filled with the reply
    // and, for two-place formats, last_sent).
    void Fail(const char* reply, const char* format);
    void SendCommand(const AnsiString& line);
    void SendAuth();
    void SendBody();
    AnsiString HostText(const char* format) const;

    GuiSocket* sk = nullptr;
    AnsiString ehlo_name = "localhost";
    bool busy = false;
    bool sending_body = false;
    AList<AnsiString> recipients;
    int next_recipient = 0;
    AnsiString from;
    AnsiString data;
    AnsiString last_sent;
    AnsiString user;
    AnsiString password;
    int state = 0;
    AnsiString host;
    int port = 25;
    bool plain_allowed = false;
    bool tls_active = false;
    bool offers_starttls = false;
};
