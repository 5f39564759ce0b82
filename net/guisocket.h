// The line socket: one TCP channel (tcplib.h) as a client connection of a protocol client
// (GuiPop, GuiSmtp). It opens the channel to a host and port (with TLS from the start when
// asked), queues outgoing bytes and writes them as fast as the channel takes them, collects
// incoming bytes and hands them to its owner as whole lines (DoLines) or raw bytes
// (ReadData), watches the connection with a time-out, and reports the end of every
// connection attempt once through OnClosed with a reason:
//   0  never connected (no channel, tcp_open refused, look-up or connect failed, refused
//      certificate or time-out while connecting): "Could not connect to outgoing server (%s:%d)"
//   1  the time-out struck while connected: "Connection time-out"
//   2  the can-attempt hook refused: "Internet connection not available"
//   3  the connection ended while connected: the channel's reason text (empty after a local
//      Close or when the server ended it), "Failed to verify server certificate", "Line too
//      long from server" or "Line holding a zero byte from server"
// All texts are translated. Progress kinds for OnProgress: 0 an attempt starts (0, 0); 1 after
// each writing pass that had bytes to write (sent, queued); 2 right after kind 1 when every
// queued byte has been taken (0, 0); 5 after a certificate question was answered (0, 0).
//
// Everything runs on the user-interface thread. The owner's callbacks may run inside the
// owner's own calls (OnClosed inside Open, Close and Send; OnProgress inside Open and Send);
// an owner never deletes its socket inside one of its callbacks (DeleteSoon instead).
//
// Choices, and why:
//  - The input buffer is emptied when a connection opens: bytes of an unfinished line of the
//    previous connection are not taken for the first bytes of the next server's reply.
//  - DropInput: after a reply that switches a live connection to TLS, whatever arrived in
//    plain text behind that reply is thrown away before the handshake (bytes injected by
//    someone on the path are never read as if they came over TLS).
//  - Sendf refuses a text that does not fit its 9,999 characters instead of cutting it:
//    it sends nothing and gives the empty text (a cut command would do something else than
//    asked); Send refuses nothing.
//  - A server certificate that could not be verified is not accepted silently: without
//    OnVerify the user is asked (tcp_ssl_ask_user: subject, issuer, SHA-256 fingerprint,
//    "No" the default button), and the connection fails unless the user accepts it; so
//    for a handshake that a live connection starts (SetSSL after "stls") as for one at
//    connect (a refused one ends the connection with reason 3). The
//    question is asked from the call-soon queue after the channel's event has returned,
//    never inside it; the socket is found again by its serial number when the box closes,
//    and an answer for a socket freed, closed or opened again meanwhile is dropped. The
//    time-out does not run while the question waits.
//  - A received line is capped at kMaxLine bytes (SetMaxLine): a peer that never sends a line
//    feed cannot make the buffer grow without end; the connection is closed with reason 3
//    and "Line too long from server".
//  - A received line holding a zero byte is refused: the line operation receives
//    zero-terminated text, so the bytes behind the zero would be lost without a word. The
//    connection is closed with reason 3 and "Line holding a zero byte from server"; the lines
//    before it have been handed over.
#pragma once

#include <cstdint>

#include "platform/vcl/ansistring.h"
#include "platform/vcl/closure.h"
#include "platform/vcl/tobject.h"

class TTimer;
class GuiSocket;

// The owner callbacks (method closures of the owner).
using GuiSocketMoreData = Closure<void()>;
using GuiSocketClosed = Closure<void(GuiSocket* socket, int reason, const char* text)>;
using GuiSocketProgress = Closure<void(GuiSocket* socket, int kind, int sent, int total)>;
// The certificate could not be verified (code: the verification result); `certificate` is
// the channel's reference, valid during the call; the owner answers with VerifyComplete.
using GuiSocketVerify = Closure<void(GuiSocket* socket, char* certificate, int code)>;
// The line operation of DoLines: the object, the line without its end (zero-terminated),
// whether received bytes follow it; true to go on, false to stop.
using GuiSocketLine = bool (*)(void* object, char* line, bool more_follows);

// Whether network connections may be attempted now (null: always).
using GuiSocketCanAttempt = bool (*)();
void SocketSetOnCanAttemptNetworkConnections(GuiSocketCanAttempt hook);

class GuiSocket : public TObject {
  public:
    // The longest line (without its end) that DoLines accepts unless SetMaxLine says else.
    static constexpr int kMaxLine = 1'000'000;
    // The most characters that Sendf formats.
    static constexpr int kSendfMax = 9'999;

    GuiSocket(AnsiString host, int port, bool ssl, int seconds);
    ~GuiSocket() override; // closes a live connection without OnClosed
    GuiSocket(const GuiSocket&) = delete;
    GuiSocket& operator=(const GuiSocket&) = delete;

    GuiSocketMoreData OnMoreData;
    GuiSocketClosed OnClosed;
    GuiSocketProgress OnProgress;
    GuiSocketVerify OnVerify;

    // TLS for the next connection; on a live plain connection it starts the handshake.
    void SetSSL(bool on);
    // While the owner waits for data, the time-out runs.
    void SetWaiting(bool waiting);
    void SetMaxLine(int bytes) { max_line = bytes; }

    // Starts a connection attempt; on a connecting or connected socket it only logs.
    void Open();
    // Closes a live connection or attempt (OnClosed runs before Close returns).
    void Close();

    // Formats the text and sends it; gives it cut before its first CR or LF. A text longer
    // than kSendfMax is refused: nothing is sent, the error is logged and the result is "".
    AnsiString Sendf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Queues the bytes (length -1: up to the zero byte) and writes what the channel takes.
    void Send(const char* data, int length);
    void SendQueue(const char* data, int length);
    void SendNow();
    // Makes room for extra more bytes in the send queue.
    void AllocateSendBuffer(int extra);

    // Hands every complete line held to the operation (see GuiSocketLine).
    void DoLines(GuiSocketLine operation, void* object);
    // Takes up to max raw bytes from the front of what is held; gives the count.
    int ReadData(char* destination, int max);
    // Throws away every byte held (see the header comment).
    void DropInput() { in_len = 0; }
    int Held() const { return in_len; }

    // The answer to OnVerify.
    void VerifyComplete(bool accept);
    // Releases the certificate of the last question.
    void CertFree();

    void EnableTimeOut(bool on);
    void CheckTimeOut();
    void OnTimeOut(TObject* sender);

    bool Connected() const { return connected != 0; }
    bool Connecting() const { return connecting != 0; }
    int Channel() const { return channel; }
    int Id() const { return id; }
    int Sent() const { return sent; }
    int ToSend() const { return to_send; }
    TTimer* Timer() const { return timer; }
    const AnsiString& CloseText() const { return close_text; }

  private:
    static void AskSoon(void* serial_number, TObject* sender);
    void AskAboutCertificate();
    void tcp_callback(int event, char* data, int length, int event_id);
    void DoCloseStuff();
    void MoreData(const char* data, int length);
    void FlushSendQueue();
    void TcpSend();
    void FreeOut();
    void log(AnsiString text);

    AnsiString close_text;
    TTimer* timer = nullptr;
    int time_out = 0;
    int timed_out = 0;
    int sent = 0;
    int to_send = 0;
    int out_size = 0;
    char* out_buf = nullptr;
    char* in_buf = nullptr;
    int in_len = 0;
    int in_size = 0;
    bool waiting_For_data = false;
    bool use_ssl = false;
    int id = 0;
    AnsiString host;
    int connected = 0;
    int port = 0;
    int channel = -1;
    int connecting = 0;
    char* certificate = nullptr; // the channel's reference from the last question
    int max_line = kMaxLine;
    bool line_too_long = false;
    bool zero_byte = false;   // a received line held a zero byte
    std::uint64_t serial = 0; // this socket's number among the live sockets, never reused
    int question_attempt = 0; // the attempt whose certificate question waits to be asked
    int question_code = 0;    // the verification code of that question
};
