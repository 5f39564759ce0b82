// The line socket (see guisocket.h).
#include "net/guisocket.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "net/tcplib.h"
#include "platform/vcl/timers.h"
#include "runtime/log.h"
#include "runtime/memtrack.h"
#include "runtime/scheduler.h"
#include "runtime/translate.h"

namespace {

int next_id = 100;
GuiSocketCanAttempt can_attempt_hook = nullptr;

// The most bytes one writing call offers the channel.
constexpr int kWritePiece = 81'922;

// The live sockets by serial number: a question asked after the event that raised it finds
// its socket again through the number, or finds it gone. Serial numbers are never reused.
std::map<std::uint64_t, GuiSocket*>& LiveSockets() {
    static auto* live = new std::map<std::uint64_t, GuiSocket*>;
    return *live;
}
std::uint64_t next_serial = 1;

} // namespace

void SocketSetOnCanAttemptNetworkConnections(GuiSocketCanAttempt hook) {
    can_attempt_hook = hook;
}

GuiSocket::GuiSocket(AnsiString host_name, int port_number, bool ssl, int seconds)
    : time_out(seconds), use_ssl(ssl), host(host_name), port(port_number) {
    log_new("GuiSocket");
    serial = next_serial++;
    LiveSockets()[serial] = this;
    id = next_id;
    next_id += 100;
    timer = new TTimer(nullptr);
    timer->SetEnabled(false);
    // An interval of 0 never fires (the class library's timer does not run without one).
    timer->SetInterval(seconds > 0 ? static_cast<unsigned>(seconds) * 1000u : 0u);
    timer->OnTimer = TNotifyEvent(this, &GuiSocket::OnTimeOut);
}

GuiSocket::~GuiSocket() {
    log_delete("GuiSocket");
    LiveSockets().erase(serial);
    CertFree();
    if (channel != -1) tcp_free(channel);
    channel = -1;
    EnableTimeOut(false);
    delete timer;
    std::free(out_buf);
    std::free(in_buf);
}

void GuiSocket::log(AnsiString text) {
    dmsg("SOCKET:%s", text.c_str());
}

void GuiSocket::SetSSL(bool on) {
    if (on == use_ssl) return;
    use_ssl = on;
    if (channel != -1) tcp_set_ssl(channel, on ? 1 : 0);
}

void GuiSocket::SetWaiting(bool waiting) {
    waiting_For_data = waiting;
    CheckTimeOut();
}

void GuiSocket::EnableTimeOut(bool on) {
    if (timer->Interval() == 0) on = false;
    timer->SetEnabled(on);
}

void GuiSocket::CheckTimeOut() {
    // While the user is asked about the certificate, the server is not the one awaited.
    EnableTimeOut(question_attempt == 0 && (waiting_For_data || (to_send != 0 && to_send != sent)));
}

void GuiSocket::OnTimeOut(TObject*) {
    imsg("Connection timed out");
    timed_out = 1;
    EnableTimeOut(false);
    Close();
}

void GuiSocket::Open() {
    imsg("GuiSocket:Open on %d (host=%s port=%d)", id, host.c_str(), port);
    if (connected || connecting) return;
    if (can_attempt_hook && !can_attempt_hook()) {
        close_text = lang_get("Internet connection not available");
        if (OnClosed) OnClosed(this, 2, close_text.c_str());
        return;
    }
    timed_out = 0;
    connected = 0;
    connecting = 1;
    line_too_long = false;
    zero_byte = false;
    // A new connection starts with an empty input: what an earlier server left unfinished
    // is no part of the next server's replies.
    in_len = 0;
    if (channel != -1) {
        imsg("GuiSocketOpen doing tcp_free(%d)", channel);
        tcp_free(channel);
        channel = -1;
    }
    ++id;
    channel = tcp_new(TcpEventHandler(this, &GuiSocket::tcp_callback), id, use_ssl ? 1 : 0);
    imsg("tcp_new(,%d) returned %d", id, channel);
    if (channel == -1) emsg("Could not create new tcp socket");
    if (OnProgress) OnProgress(this, 0, 0, 0);
    EnableTimeOut(false);
    EnableTimeOut(true);
    if (channel == -1 || tcp_open(channel, host.c_str(), port) == 0) DoCloseStuff();
}

void GuiSocket::Close() {
    const int attempt = id;
    if ((connected || connecting) && channel != -1) tcp_doclose(channel);
    // A close of an attempt that the channel no longer knows still ends it once; an owner
    // that opened again from inside OnClosed has a new attempt, which stays.
    if ((connected || connecting) && id == attempt) DoCloseStuff();
    if (id == attempt) EnableTimeOut(false);
}

void GuiSocket::CertFree() {
    if (certificate) tcp_ssl_release_certificate(certificate);
    certificate = nullptr;
}

void GuiSocket::VerifyComplete(bool accept) {
    if (channel != -1) tcp_ssl_verify_complete(channel, accept);
}

void GuiSocket::tcp_callback(int event, char* data, int length, int event_id) {
    if (data && event != T_VERIFY) data[length] = 0;
    if (event_id != id) {
        emsg("invalid tcp_callback channel id(%d,%s,%d,%d)", event,
             data && event != T_VERIFY && event != T_READ ? data : "", length, event_id);
        if (event == T_VERIFY) tcp_ssl_release_certificate(data);
        return;
    }
    if (!connected && !connecting) {
        emsg("Received a callback when not open and not connecting - ignoring");
        if (event == T_VERIFY) tcp_ssl_release_certificate(data);
        return;
    }
    EnableTimeOut(false);
    switch (event) {
    case T_CONNECT:
        connected = 1;
        connecting = 0;
        TcpSend();
        timed_out = 0;
        break;
    case T_READ:
        MoreData(data, length);
        break;
    case T_WRITE:
        TcpSend();
        break;
    case T_CLOSE:
        imsg("T_CLOSE on channel %d", event_id);
        close_text = data ? data : "";
        DoCloseStuff();
        break;
    case T_VERIFY:
        CertFree();
        certificate = data;
        if (OnVerify) {
            OnVerify(this, certificate, length);
            if (OnProgress) OnProgress(this, 5, 0, 0);
        } else {
            // Nobody decides for the user: an unverified certificate is shown and used only
            // when the user accepts it. The question is a modal box with a loop of its own,
            // which never runs inside the channel's event: it is asked from the call-soon
            // queue once the event has returned (AskSoon).
            question_attempt = id;
            question_code = length;
            MakeCallSoonDo(
                TNotifyEvent(&GuiSocket::AskSoon,
                             reinterpret_cast<void*>(static_cast<std::uintptr_t>(serial))),
                nullptr, __FILE__, __LINE__);
        }
        break;
    case T_VERIFY_FAILED:
        CertFree();
        close_text = lang_get("Failed to verify server certificate");
        DoCloseStuff();
        break;
    default:
        break;
    }
    CheckTimeOut();
}

void GuiSocket::AskSoon(void* data, TObject*) {
    const auto number = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(data));
    const auto found = LiveSockets().find(number);
    // A socket freed while the question waited is simply gone.
    if (found == LiveSockets().end()) return;
    found->second->AskAboutCertificate();
}

void GuiSocket::AskAboutCertificate() {
    const int attempt = question_attempt;
    question_attempt = 0;
    // Closed, or opened again, since the question was raised: nothing is left to ask about.
    // A live connection that switched to TLS ("stls") is asked about as a connecting one is.
    if (attempt == 0 || attempt != id || !(connecting || connected) || channel == -1) {
        CheckTimeOut();
        return;
    }
    const std::uint64_t number = serial;
    const int asked_channel = channel;
    const bool accept = tcp_ssl_ask_user(asked_channel, question_code);
    // The box ran a loop of its own: anything may have freed, closed or reopened the socket
    // meanwhile. It is found again by its number; the answer counts only for the same attempt.
    const auto found = LiveSockets().find(number);
    if (found == LiveSockets().end() || found->second != this) return;
    if (id != attempt || channel != asked_channel || !(connecting || connected)) {
        CheckTimeOut();
        return;
    }
    VerifyComplete(accept);
    if (LiveSockets().count(number) == 0) return;
    if (OnProgress) OnProgress(this, 5, 0, 0);
    if (LiveSockets().count(number) == 0) return;
    CheckTimeOut();
}

void GuiSocket::FreeOut() {
    std::free(out_buf);
    out_buf = nullptr;
    sent = to_send = out_size = 0;
}

void GuiSocket::DoCloseStuff() {
    connecting = 0;
    const bool was_connected = connected != 0;
    connected = 0;
    FreeOut();
    EnableTimeOut(false);
    if (timed_out) close_text = lang_get("Connection time-out");
    if (line_too_long) close_text = lang_get("Line too long from server");
    if (zero_byte) close_text = lang_get("Line holding a zero byte from server");
    if (!OnClosed) return;
    if (was_connected) {
        OnClosed(this, timed_out ? 1 : 3, close_text.c_str());
    } else {
        AnsiString text;
        text.sprintf(lang_getf("Could not connect to outgoing server (%s:%d)"), host.c_str(), port);
        OnClosed(this, 0, text.c_str());
    }
}

void GuiSocket::MoreData(const char* data, int length) {
    if (length <= 0) return;
    if (!in_buf) {
        in_size = length + 1 > 10'000 ? length + 1 : 10'000;
        in_buf = static_cast<char*>(std::malloc(static_cast<std::size_t>(in_size)));
        in_len = 0;
    }
    if (in_len + length + 1 > in_size) {
        in_size = 2 * (in_len + length) + 2;
        in_buf = static_cast<char*>(std::realloc(in_buf, static_cast<std::size_t>(in_size)));
    }
    if (!in_buf) {
        // Out of memory: the bytes cannot be kept, so the connection cannot go on.
        in_len = in_size = 0;
        emsg("GuiSocket: no memory for %d received bytes", length);
        Close();
        return;
    }
    std::memcpy(in_buf + in_len, data, static_cast<std::size_t>(length));
    in_len += length;
    in_buf[in_len] = 0;
    if (OnMoreData) OnMoreData();
}

void GuiSocket::DoLines(GuiSocketLine operation, void* object) {
    if (!in_buf) return;
    in_buf[in_len] = 0;
    int start = 0;
    while (start < in_len) {
        char* const end = static_cast<char*>(
            std::memchr(in_buf + start, '\n', static_cast<std::size_t>(in_len - start)));
        if (!end) break;
        const int i = static_cast<int>(end - in_buf);
        if (std::memchr(in_buf + start, 0, static_cast<std::size_t>(i - start))) {
            // The operation takes zero-ended text: the bytes behind the zero would be lost
            // without a word. The line is refused, and with it the connection.
            emsg("GuiSocket: a line holding a zero byte from %s; closing", host.c_str());
            zero_byte = true;
            in_len = 0;
            in_buf[0] = 0;
            Close();
            return;
        }
        in_buf[i] = 0;
        if (i > start && in_buf[i - 1] == '\r') in_buf[i - 1] = 0;
        const bool more = i + 1 < in_len;
        const int line = start;
        start = i + 1;
        if (!operation(object, in_buf + line, more)) break;
        // The operation may have closed the connection, or a new one may have emptied the
        // input: nothing of what was held is left to scan then.
        if (!in_buf || in_len == 0) return;
    }
    const int rest = in_len - start;
    if (start > 0 && rest > 0) std::memmove(in_buf, in_buf + start, static_cast<std::size_t>(rest));
    in_len = rest;
    in_buf[in_len] = 0;
    if (in_len > max_line &&
        std::memchr(in_buf, '\n', static_cast<std::size_t>(in_len)) == nullptr &&
        (connected || connecting)) {
        emsg("GuiSocket: a line of more than %d bytes from %s; closing", max_line, host.c_str());
        line_too_long = true;
        in_len = 0;
        Close();
    }
}

int GuiSocket::ReadData(char* destination, int max) {
    if (!in_buf || max <= 0 || in_len == 0) return 0;
    const int n = max < in_len ? max : in_len;
    std::memcpy(destination, in_buf, static_cast<std::size_t>(n));
    std::memmove(in_buf, in_buf + n, static_cast<std::size_t>(in_len - n));
    in_len -= n;
    in_buf[in_len] = 0;
    return n;
}

AnsiString GuiSocket::Sendf(const char* format, ...) {
    char buffer[kSendfMax + 1];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0 || n > kSendfMax) {
        // A cut command would ask the server for something else: it is not sent at all.
        emsg("GuiSocket: a command of %d characters does not fit in %d; not sent", n, kSendfMax);
        return AnsiString();
    }
    Send(buffer, n);
    const std::size_t line = std::strcspn(buffer, "\r\n");
    return AnsiString(buffer, static_cast<int>(line));
}

void GuiSocket::Send(const char* data, int length) {
    SendQueue(data, length);
    SendNow();
}

void GuiSocket::SendQueue(const char* data, int length) {
    FlushSendQueue();
    if (length < 0) length = static_cast<int>(std::strlen(data));
    AllocateSendBuffer(length);
    if (!out_buf) return;
    std::memcpy(out_buf + to_send, data, static_cast<std::size_t>(length));
    to_send += length;
    out_buf[to_send] = 0;
}

void GuiSocket::SendNow() {
    if (connected) {
        TcpSend();
    } else {
        Open();
    }
}

void GuiSocket::AllocateSendBuffer(int extra) {
    if (extra < 1000) extra = 1000;
    if (!out_buf) {
        out_size = 2 * extra + 2;
        out_buf = static_cast<char*>(std::malloc(static_cast<std::size_t>(out_size)));
        if (!out_buf) out_size = 0;
    }
    if (out_buf && to_send + extra + 1 > out_size) {
        out_size = 2 * (to_send + extra) + 2;
        char* grown = static_cast<char*>(std::realloc(out_buf, static_cast<std::size_t>(out_size)));
        if (!grown) std::free(out_buf);
        out_buf = grown;
    }
    if (!out_buf) {
        emsg("GuiSocket: no memory for %d bytes to send", extra);
        sent = to_send = out_size = 0;
    }
}

void GuiSocket::FlushSendQueue() {
    if (sent <= 0 || !out_buf) return;
    to_send -= sent;
    std::memmove(out_buf, out_buf + sent, static_cast<std::size_t>(to_send));
    out_buf[to_send] = 0;
    sent = 0;
}

void GuiSocket::TcpSend() {
    if (to_send == 0 || to_send == sent || !out_buf) return;
    int n = 0;
    int written = 0;
    do {
        n = to_send - sent < kWritePiece ? to_send - sent : kWritePiece;
        written = 0;
        if (n > 0) {
            written = tcp_write(channel, out_buf + sent, n);
            // A fatal write failure has closed the channel and freed the queue.
            if (!out_buf) break;
            if (written > 0) sent += written;
        }
    } while (n > 0 && written > 0);
    if (OnProgress) {
        OnProgress(this, 1, sent, to_send);
        if (sent == to_send) OnProgress(this, 2, 0, 0);
    }
    EnableTimeOut(true);
}
