// TLS on the channels and the trusted server certificates (see tcplib.h).
//
// A server certificate is trusted when it verifies against the system's store and the
// certificates of the trusted-certificate file, for the host name the channel was opened
// with (which is also sent as SNI), or when the user accepted this very certificate for this
// host and port before. The file "trusted_server_certificates.pem" in the program folder holds
// both kinds, one after another, and is only ever appended to:
//   - a plain PEM certificate: trusted as an issuer, for whichever names it certifies;
//   - a certificate the user accepted, the line "Pinned-To: HOST:PORT" before its PEM block:
//     trusted for exactly that host and port, never as an issuer for others.
#include "net/tcpchannel.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/paths.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/sysutils.h"
#include "runtime/log.h"
#include "runtime/translate.h"

namespace {

const char kPinPrefix[] = "Pinned-To: ";

struct Pinned {
    TlsCertificate* cert;
    std::string host;
    int port;
};

TlsContext* client_ctx = nullptr;
std::vector<Pinned>* accept_list = nullptr;
bool ssl_initialised = false;
std::string trusted_file_override;

std::string TrustedFile() {
    if (!trusted_file_override.empty()) return trusted_file_override;
    return PathFile("trusted_server_certificates.pem").c_str();
}

void openssl_log_errors2(const char* file, int line, bool as_error) {
    for (int i = 0; i < 100; ++i) {
        const unsigned long code = TlsNextError();
        if (!code) return;
        if (as_error)
            emsg("openssl_log_errors (%s:%d - %s)\n", file, line, TlsErrorText(code).c_str());
        else
            dmsg("openssl_log_errors (%s:%d - %s)\n", file, line, TlsErrorText(code).c_str());
    }
}
#define DRAIN_ERRORS(as_error) openssl_log_errors2(__FILE__, __LINE__, as_error)

void Deliver(int channel, int event, char* data, int length) {
    TcpChannel& ch = tcp_channels[channel];
    if (ch.handler) ch.handler(event, data, length, ch.user_id);
}

// Reads the file: plain certificates go to the context's trusted store, pinned ones to the
// accept list. Unreadable blocks are skipped (their errors go to debug lines).
void ReadTrustedFile() {
    std::FILE* file = std::fopen(TrustedFile().c_str(), "rb");
    if (!file) return;
    std::string text;
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        text.append(chunk, n);
    std::fclose(file);
    std::string pin_host;
    int pin_port = -1;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind(kPinPrefix, 0) == 0) {
            const std::string target = line.substr(sizeof kPinPrefix - 1);
            const std::size_t colon = target.rfind(':');
            pin_host = colon == std::string::npos ? "" : target.substr(0, colon);
            pin_port = colon == std::string::npos ? -1 : std::atoi(target.c_str() + colon + 1);
            at = end + 1;
            continue;
        }
        if (line == "-----BEGIN CERTIFICATE-----") {
            const std::string last = "-----END CERTIFICATE-----";
            std::size_t close = text.find(last, at);
            if (close == std::string::npos) break;
            close += last.size();
            TlsCertificate* cert = TlsCertificateFromPem(text.substr(at, close - at));
            DRAIN_ERRORS(false);
            if (cert) {
                if (pin_port >= 0 && !pin_host.empty()) {
                    accept_list->insert(accept_list->begin(), Pinned{cert, pin_host, pin_port});
                } else {
                    TlsAddTrusted(client_ctx, cert);
                    TlsFreeCertificate(cert);
                }
            }
            pin_host.clear();
            pin_port = -1;
            at = close;
            continue;
        }
        if (!line.empty()) { // any other text breaks a pin from its block
            pin_host.clear();
            pin_port = -1;
        }
        at = end + 1;
    }
}

bool InAcceptList(TlsCertificate* cert, const char* host, int port) {
    if (!accept_list) return false;
    for (const Pinned& p : *accept_list)
        if (p.port == port && p.host == host && TlsCertificatesEqual(p.cert, cert)) return true;
    return false;
}

// Pins the certificate to the host and port: in memory at once, and in the file. False when
// the file could not be written (the pin holds for the rest of the run all the same).
bool tcp_ssl_add_trusted_certificate(TlsCertificate* cert, const char* host, int port) {
    if (!accept_list) return false;
    accept_list->insert(accept_list->begin(), Pinned{TlsCertificateRef(cert), host, port});
    const std::string pem = TlsCertificatePem(cert);
    if (pem.empty()) return false;
    std::FILE* file = std::fopen(TrustedFile().c_str(), "ab");
    if (!file) return false;
    const std::string entry =
        std::string(kPinPrefix) + host + ":" + std::to_string(port) + "\n" + pem;
    const bool written = std::fwrite(entry.data(), 1, entry.size(), file) == entry.size();
    return std::fclose(file) == 0 && written;
}

// -1 fatal, 0 otherwise (see the table of results).
int tcp_ssl_error_handle(TlsConnection* ssl, int result) {
    if (result > 0) return 0;
    switch (TlsGetError(ssl, result)) {
    case TLS_ERROR_NONE:
        DRAIN_ERRORS(true);
        return 0;
    case TLS_ERROR_SSL: {
        const unsigned long code = TlsNextError();
        dmsg("SSL_ERROR_SSL (%s)\n", code ? TlsErrorText(code).c_str() : "");
        DRAIN_ERRORS(true);
        return -1;
    }
    case TLS_ERROR_WANT_READ:
    case TLS_ERROR_WANT_WRITE:
        return 0;
    case TLS_ERROR_WANT_X509_LOOKUP:
        DRAIN_ERRORS(true);
        return 0;
    case TLS_ERROR_SYSCALL:
        dmsg("SSL_ERROR_SYSCALL\n");
        DRAIN_ERRORS(true);
        return -1;
    case TLS_ERROR_ZERO_RETURN:
        dmsg("SSL_ERROR_ZERO_RETURN\n");
        DRAIN_ERRORS(true);
        return -1;
    default:
        dmsg("SSL unknown code\n");
        DRAIN_ERRORS(true);
        return 0;
    }
}

int tcp_ssl_verify(int channel) {
    TcpChannel& ch = tcp_channels[channel];
    TcpSslState& s = ch.ssl_state;
    if (!s.peer_cert) return 50;
    dmsg("Server certificate:\n");
    dmsg("Subject: %s\n", TlsSubjectText(s.peer_cert).c_str());
    dmsg("issuer: %s\n", TlsIssuerText(s.peer_cert).c_str());
    const int code = static_cast<int>(TlsVerifyResult(s.ssl));
    if (code == 0) {
        dmsg("Verify Success\n");
        return 0;
    }
    if (InAcceptList(s.peer_cert, ch.host_name, ch.port)) {
        dmsg("Found in accept list");
        return 0;
    }
    dmsg("Verify failed (%d)(%s)\n", code, tcp_ssl_verify_error_string(code));
    DRAIN_ERRORS(true);
    return code;
}

} // namespace

int tcp_ssl_init() {
    if (ssl_initialised) return 1;
    ssl_initialised = true;
    DRAIN_ERRORS(false);
    accept_list = new std::vector<Pinned>;
    dmsg("load_verify_locations");
    client_ctx = TlsNewClientContext();
    if (client_ctx) ReadTrustedFile();
    DRAIN_ERRORS(false);
    return 1;
}

void tcp_free_ssl(int channel) {
    TcpSslState& s = tcp_channels[channel].ssl_state;
    TlsFreeConnection(s.ssl);
    s.ssl = nullptr;
    if (s.peer_cert) TlsFreeCertificate(s.peer_cert);
    s.peer_cert = nullptr;
}

void tcp_ssl_free() {
    if (accept_list) {
        for (Pinned& p : *accept_list)
            TlsFreeCertificate(p.cert);
        delete accept_list;
        accept_list = nullptr;
    }
    TlsFreeContext(client_ctx);
    client_ctx = nullptr;
}

int tcp_ssl_handle_msg(int channel, int closing) {
    TcpChannel& ch = tcp_channels[channel];
    TcpSslState& s = ch.ssl_state;
    dmsg("tcp_ssl_Handle_msg(%d,%d)", channel, closing);
    // A close notice first reads what is still waiting; only a fatal result stops reading.
    const bool peer_closed = closing != 0;
    bool fatal = false;
    if (!peer_closed && !s.done_ssl_connect && !s.verify_pending) {
        if (s.ssl_started) {
            dmsg("Retrying SSL_connect(%d)", channel);
            if (!s.ssl) return 0;
        } else {
            dmsg("Trying SSL_connect(%d)", channel);
            s.ssl = TlsNewConnection(client_ctx, ch.sock, ch.host_name);
            s.ssl_started = 1;
            if (!s.ssl) {
                DRAIN_ERRORS(true);
                tcp_doclose(channel);
                return 0;
            }
        }
        const int result = TlsConnect(s.ssl);
        const int verdict = tcp_ssl_error_handle(s.ssl, result);
        if (result > 0) {
            dmsg("Set done_ssl_connect(%d)=true", channel);
            TlsCertificate* cert = TlsPeerCertificate(s.ssl);
            if (!cert) {
                tcp_doclose2(channel, T_VERIFY_FAILED);
                return 0;
            }
            s.peer_cert = cert;
            s.done_ssl_connect = 1;
            const int code = tcp_ssl_verify(channel);
            s.ssl_ready = code == 0 ? 1 : 0;
            if (ch.handler && ch.sock != INVALID_SOCKET) {
                if (s.ssl_ready) {
                    char none[2] = "";
                    Deliver(channel, T_CONNECT, none, 0);
                } else {
                    s.verify_pending = 1;
                    Deliver(channel, T_VERIFY,
                            reinterpret_cast<char*>(TlsCertificateRef(s.peer_cert)), code);
                }
            }
        } else if (verdict == -1) {
            fatal = true;
        }
    }
    if (s.ssl_ready && ch.sock != INVALID_SOCKET && !fatal) {
        if (ch.read_len > 0) {
            // A delivery of this channel is still running: read once it has returned.
            if (peer_closed)
                tcp_post_close_retry(channel);
            else
                tcp_post_retry(channel);
            return 1;
        }
        // Reads up to the pass's share; the rest (in the socket or already inside the TLS
        // layer, where no socket notice would announce it) is read after a notice of its own.
        if (TcpPass::Taken(channel)) {
            if (peer_closed) tcp_post_close_retry(channel);
            return 1;
        }
        const SOCKET sock = ch.sock;
        TcpPass pass(channel);
        bool share_taken = false;
        int result = 1;
        while (result > 0 && s.ssl) {
            DRAIN_ERRORS(true);
            TlsConnection* ssl = s.ssl;
            result = TlsRead(ssl, ch.read_buf, TCP_READ_MAX);
            if (result > 0) {
                ch.read_len = result;
                ch.read_buf[result] = 0;
                Deliver(channel, T_READ, ch.read_buf, result);
                ch.read_len = 0;
                if (ch.sock != sock || !ch.read_buf || !s.use_ssl) break;
                if (pass.Spent(result)) {
                    share_taken = true;
                    break;
                }
            } else if (tcp_ssl_error_handle(ssl, result) == -1) {
                fatal = true;
            }
        }
        if (share_taken && s.ssl && ch.sock == sock) {
            if (peer_closed) {
                ch.share_run = tcp_run_serial;
                tcp_post_close_retry(channel);
                return 1;
            }
            TcpPass::Take(channel);
        }
        if (!fatal && !peer_closed && ch.handler && ch.sock != INVALID_SOCKET)
            Deliver(channel, T_WRITE, nullptr, 0);
    }
    if ((fatal || peer_closed) && ch.sock != INVALID_SOCKET) tcp_doclose(channel);
    return 0;
}

int tcp_ssl_write(int channel, char* data, int length) {
    TcpChannel& ch = tcp_channels[channel];
    TcpSslState& s = ch.ssl_state;
    if (!s.ssl_ready || !s.ssl) return 0;
    int offered = length;
    if (s.ssl_write_len > 0) {
        if (length < s.ssl_write_len) throw Exception("Invalid ssl write len");
        offered = s.ssl_write_len;
    }
    DRAIN_ERRORS(true);
    TlsConnection* ssl = s.ssl;
    const int result = TlsWrite(ssl, data, offered);
    s.ssl_write_len = 0;
    if (result > 0) return result;
    s.ssl_write_len = offered;
    if (tcp_ssl_error_handle(ssl, result) == -1) {
        s.ssl_write_len = 0;
        tcp_doclose(channel);
        return -1;
    }
    return 0;
}

void tcp_set_ssl(int channel, int ssl) {
    TcpSslState& s = tcp_channels[channel].ssl_state;
    if (ssl) tcp_ssl_init();
    if ((ssl != 0) == (s.use_ssl != 0)) return;
    s.use_ssl = ssl ? 1 : 0;
    if (s.use_ssl) tcp_ssl_handle_msg(channel, 0);
}

void tcp_ssl_verify_complete(int channel, bool accept) {
    TcpChannel& ch = tcp_channels[channel];
    TcpSslState& s = ch.ssl_state;
    dmsg("tcp_ssl_verify_complete(%d,%d)", channel, accept ? 1 : 0);
    if (!s.verify_pending) return;
    s.verify_pending = 0;
    if (!s.ssl || !s.done_ssl_connect || s.ssl_ready || !s.peer_cert) return;
    dmsg("verify %d for [%s]", accept ? 1 : 0, TlsSubjectText(s.peer_cert).c_str());
    if (!accept) {
        tcp_doclose2(channel, T_VERIFY_FAILED);
        return;
    }
    tcp_ssl_add_trusted_certificate(s.peer_cert, ch.host_name, ch.port);
    dmsg("Add [%s] to accept list", TlsSubjectText(s.peer_cert).c_str());
    s.ssl_ready = 1;
    char none[2] = "";
    Deliver(channel, T_CONNECT, none, 0);
    // What arrived while the answer was awaited is read in a pass of its own, so that it
    // neither waits for more data nor is read inside this call.
    if (ch.sock != INVALID_SOCKET && ch.ssl_state.ssl) tcp_post_retry(channel);
}

bool tcp_ssl_ask_user(int channel, int code) {
    TcpChannel& ch = tcp_channels[channel];
    TlsCertificate* cert = ch.ssl_state.peer_cert;
    if (!ch.ssl_state.verify_pending || !cert) return false;
    // The question is one translated format, so a translation can order its sentences
    // freely; the names, codes and fingerprint are filled in after the lookup.
    AnsiString text;
    text.sprintf(lang_getf("The certificate of the server %s:%d could not be verified (%s).\n\n"
                           "Subject: %s\nIssuer: %s\nSHA-256 fingerprint: %s\n\n"
                           "Trust this certificate for this server from now on?"),
                 ch.host_name, ch.port, tcp_ssl_verify_error_string(code),
                 TlsSubjectText(cert).c_str(), TlsIssuerText(cert).c_str(),
                 TlsSha256Fingerprint(cert).c_str());
    // "No" is the default: a Return meant for another window never trusts a certificate.
    return MessageBox(nullptr, text.c_str(), lang_get("Server certificate"),
                      MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

void tcp_ssl_release_certificate(char* data) {
    if (data) TlsFreeCertificate(reinterpret_cast<TlsCertificate*>(data));
}

const char* tcp_ssl_verify_error_string(int code) {
    static const char* const names[] = {
        "OK",
        "Unknown error",
        "ERR_UNABLE_TO_GET_ISSUER_CERT",
        "ERR_UNABLE_TO_GET_CRL",
        "ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE",
        "ERR_UNABLE_TO_DECRYPT_CRL_SIGNATURE",
        "ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY",
        "ERR_CERT_SIGNATURE_FAILURE",
        "ERR_CRL_SIGNATURE_FAILURE",
        "ERR_CERT_NOT_YET_VALID",
        "ERR_CERT_HAS_EXPIRED",
        "ERR_CRL_NOT_YET_VALID",
        "ERR_CRL_HAS_EXPIRED",
        "ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD",
        "ERR_ERROR_IN_CERT_NOT_AFTER_FIELD",
        "ERR_ERROR_IN_CRL_LAST_UPDATE_FIELD",
        "ERR_ERROR_IN_CRL_NEXT_UPDATE_FIELD",
        "ERR_OUT_OF_MEM",
        "ERR_DEPTH_ZERO_SELF_SIGNED_CERT",
        "ERR_SELF_SIGNED_CERT_IN_CHAIN",
        "ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY",
        "ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE",
        "ERR_CERT_CHAIN_TOO_LONG",
        "ERR_CERT_REVOKED",
        "ERR_INVALID_CA",
        "ERR_PATH_LENGTH_EXCEEDED",
        "ERR_INVALID_PURPOSE",
        "ERR_CERT_UNTRUSTED",
        "ERR_CERT_REJECTED",
        "ERR_SUBJECT_ISSUER_MISMATCH",
        "ERR_AKID_SKID_MISMATCH",
        "ERR_AKID_ISSUER_SERIAL_MISMATCH",
        "ERR_KEYUSAGE_NO_CERTSIGN",
    };
    if (code >= 0 && code < static_cast<int>(sizeof names / sizeof names[0])) return names[code];
    if (code == 50) return "ERR_APPLICATION_VERIFICATION";
    // The checks of the host name and address that the channels add.
    if (code == 62) return "ERR_HOSTNAME_MISMATCH";
    if (code == 64) return "ERR_IP_ADDRESS_MISMATCH";
    return "Unknown error";
}

void tcp_ssl_set_trusted_file_for_tests(const char* path) {
    trusted_file_override = path ? path : "";
}

void tcp_ssl_restart_for_tests() {
    tcp_ssl_free();
    ssl_initialised = false;
    tcp_ssl_init();
}

void tcp_ssl_forget_for_tests() {
    tcp_ssl_free();
    ssl_initialised = false;
}
