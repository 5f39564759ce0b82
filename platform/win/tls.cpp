// TLS client connections and certificates over OpenSSL (see tls.h).
#include "platform/win/tls.h"

#include <cstdio>
#include <cstring>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace ws = qm::winsock;

// Runs TLS client sessions and certificate work through OpenSSL behind opaque handles, so callers
// see no OpenSSL type. A context holds the trust store and gives rise to connections; each
// connection owns an SSL whose BIO passes bytes to the layer's socket calls. A caller makes the
// context, adds trusted certificates, makes a connection, repeats TlsConnect until it succeeds,
// then judges TlsVerifyResult itself before exchanging data. A would-block travels from the socket
// through the BIO's retry flags to TlsGetError.
struct TlsContext {
    SSL_CTX* ctx;
};
struct TlsConnection {
    SSL* ssl;
};

namespace {

// A TlsCertificate pointer is the X509 pointer itself under another type, so the cast changes no
// reference count and null stays null.
X509* X(TlsCertificate* certificate) {
    return reinterpret_cast<X509*>(certificate);
}
TlsCertificate* Wrap(X509* certificate) {
    return reinterpret_cast<TlsCertificate*>(certificate);
}

// A BIO that reads and writes through the layer's sockets, so that their notices keep the
// rules of winsock.h.
int SocketBioWrite(BIO* bio, const char* data, int length) {
    // The last call's flags must go first, or an old would-block would make a real error look like
    // one to retry.
    BIO_clear_retry_flags(bio);
    const int n = ws::send(static_cast<SOCKET>(BIO_get_fd(bio, nullptr)), data, length, 0);
    if (n < 0 && WSAGetLastError() == WSAEWOULDBLOCK) BIO_set_retry_write(bio);
    return n;
}

int SocketBioRead(BIO* bio, char* buffer, int length) {
    BIO_clear_retry_flags(bio);
    const int n = ws::recv(static_cast<SOCKET>(BIO_get_fd(bio, nullptr)), buffer, length, 0);
    // Without the retry flag SSL_get_error would report a system call error instead of
    // TLS_ERROR_WANT_READ.
    if (n < 0 && WSAGetLastError() == WSAEWOULDBLOCK) BIO_set_retry_read(bio);
    return n;
}

long SocketBioCtrl(BIO* bio, int command, long number, void* pointer) {
    switch (command) {
    case BIO_C_SET_FD:
        // The handle is kept as the data pointer's own value, so nothing is allocated, and freeing
        // the BIO leaves the socket open for the caller to close.
        BIO_set_data(bio, reinterpret_cast<void*>(static_cast<intptr_t>(*static_cast<int*>(pointer))));
        // OpenSSL refuses reads and writes on a BIO that is not marked as initialised.
        BIO_set_init(bio, 1);
        return 1;
    case BIO_C_GET_FD:
        if (pointer) *static_cast<int*>(pointer) = static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
        return static_cast<long>(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
    case BIO_CTRL_FLUSH:
        // OpenSSL flushes during the handshake and takes 0 as failure; this BIO buffers nothing,
        // so success is the whole answer.
        return 1;
    default:
        (void)number;
        return 0;
    }
}

// Built once, on first use, and shared by every socket BIO; those point to it, so it is kept for
// the life of the process.
BIO_METHOD* SocketBioMethod() {
    static BIO_METHOD* method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "qm socket");
        BIO_meth_set_write(m, SocketBioWrite);
        BIO_meth_set_read(m, SocketBioRead);
        BIO_meth_set_ctrl(m, SocketBioCtrl);
        return m;
    }();
    return method;
}

std::string NameText(X509_NAME* name) {
    if (!name) return "";
    // A longer name is cut to 511 characters and the zero byte.
    char text[512];
    X509_NAME_oneline(name, text, sizeof text);
    return text;
}

} // namespace

TlsContext* TlsNewClientContext() {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    if (!ctx) return nullptr;
    SSL_CTX_set_options(ctx, SSL_OP_ALL);
    // The result of the verification is judged by the program (TlsVerifyResult), which may
    // still let the user accept a certificate; the handshake itself goes on.
    SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
    SSL_CTX_set_default_verify_paths(ctx);
    return new TlsContext{ctx};
}

void TlsFreeContext(TlsContext* context) {
    if (!context) return;
    // OpenSSL counts references to the SSL_CTX, so connections still open keep it alive after the
    // wrapper is gone.
    SSL_CTX_free(context->ctx);
    delete context;
}

bool TlsAddTrusted(TlsContext* context, TlsCertificate* certificate) {
    if (!context || !certificate) return false;
    return X509_STORE_add_cert(SSL_CTX_get_cert_store(context->ctx), X(certificate)) == 1;
}

TlsConnection* TlsNewConnection(TlsContext* context, SOCKET sock, const char* host) {
    if (!context) return nullptr;
    SSL* ssl = SSL_new(context->ctx);
    if (!ssl) return nullptr;
    BIO* bio = BIO_new(SocketBioMethod());
    int handle = sock;
    BIO_ctrl(bio, BIO_C_SET_FD, 0, &handle);
    // With one BIO for both directions SSL_set_bio takes over its single reference, so SSL_free
    // releases it too.
    SSL_set_bio(ssl, bio, bio);
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
    if (host && *host) {
        std::string name = host;
        if (name.size() > 2 && name.front() == '[' && name.back() == ']')
            name = name.substr(1, name.size() - 2);
        // A numeric address parses here and is checked against the certificate's IP entries,
        // without SNI, which carries host names only. Whatever does not parse is treated as a host
        // name.
        if (X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str()) != 1) {
            SSL_set_tlsext_host_name(ssl, name.c_str());
            X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
            X509_VERIFY_PARAM_set1_host(param, name.c_str(), 0);
        }
    }
    SSL_set_connect_state(ssl);
    return new TlsConnection{ssl};
}

void TlsFreeConnection(TlsConnection* connection) {
    if (!connection) return;
    SSL_free(connection->ssl);
    delete connection;
}

int TlsConnect(TlsConnection* connection) {
    return SSL_connect(connection->ssl);
}

// When the buffer is smaller than a TLS record, the rest waits inside the SSL, where no socket
// notice tells of it; read on until the result is not above 0.
int TlsRead(TlsConnection* connection, char* buffer, int length) {
    return SSL_read(connection->ssl, buffer, length);
}

// After a want-read or want-write result the call must be repeated with the same buffer and
// length, since OpenSSL may already hold the encrypted record.
int TlsWrite(TlsConnection* connection, const char* data, int length) {
    return SSL_write(connection->ssl, data, length);
}

// SSL_get_error looks at the SSL's state and the thread's error queue, so ask right after the call
// that gave the result, before any other OpenSSL call.
int TlsGetError(TlsConnection* connection, int result) {
    switch (SSL_get_error(connection->ssl, result)) {
    case SSL_ERROR_NONE: return TLS_ERROR_NONE;
    case SSL_ERROR_SSL: return TLS_ERROR_SSL;
    case SSL_ERROR_WANT_READ: return TLS_ERROR_WANT_READ;
    case SSL_ERROR_WANT_WRITE: return TLS_ERROR_WANT_WRITE;
    case SSL_ERROR_WANT_X509_LOOKUP: return TLS_ERROR_WANT_X509_LOOKUP;
    case SSL_ERROR_SYSCALL: return TLS_ERROR_SYSCALL;
    case SSL_ERROR_ZERO_RETURN: return TLS_ERROR_ZERO_RETURN;
    default: return 100;
    }
}

TlsCertificate* TlsPeerCertificate(TlsConnection* connection) {
    return Wrap(SSL_get1_peer_certificate(connection->ssl));
}

// Also 0 when the server presented no certificate, so read it together with TlsPeerCertificate.
long TlsVerifyResult(TlsConnection* connection) {
    return SSL_get_verify_result(connection->ssl);
}

TlsCertificate* TlsCertificateRef(TlsCertificate* certificate) {
    if (certificate) X509_up_ref(X(certificate));
    return certificate;
}

void TlsFreeCertificate(TlsCertificate* certificate) {
    X509_free(X(certificate));
}

bool TlsCertificatesEqual(TlsCertificate* a, TlsCertificate* b) {
    return a && b && X509_cmp(X(a), X(b)) == 0;
}

std::string TlsSubjectText(TlsCertificate* certificate) {
    return certificate ? NameText(X509_get_subject_name(X(certificate))) : "";
}

std::string TlsIssuerText(TlsCertificate* certificate) {
    return certificate ? NameText(X509_get_issuer_name(X(certificate))) : "";
}

std::string TlsSha256Fingerprint(TlsCertificate* certificate) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!certificate || X509_digest(X(certificate), EVP_sha256(), digest, &length) != 1) return "";
    std::string text;
    // Room for ":AB" and the zero byte. The 32 digest bytes give 2 + 31 * 3 = 95 characters, as
    // the first has no colon.
    char hex[4];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(hex, sizeof hex, i ? ":%02X" : "%02X", digest[i]);
        text += hex;
    }
    return text;
}

std::string TlsCertificatePem(TlsCertificate* certificate) {
    if (!certificate) return "";
    BIO* bio = BIO_new(BIO_s_mem());
    std::string text;
    if (bio && PEM_write_bio_X509(bio, X(certificate)) == 1) {
        char* data = nullptr;
        const long length = BIO_get_mem_data(bio, &data);
        // The data belong to the BIO and have no zero byte at the end, so they are copied by
        // length before BIO_free.
        text.assign(data, static_cast<std::size_t>(length));
    }
    BIO_free(bio);
    return text;
}

TlsCertificate* TlsCertificateFromPem(const std::string& pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (!bio) return nullptr;
    X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return Wrap(certificate);
}

// Takes the entry out of the queue, so repeated calls empty it.
unsigned long TlsNextError() {
    return ERR_get_error();
}

std::string TlsErrorText(unsigned long code) {
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

std::string TlsLibraryVersionText() {
    return OpenSSL_version(OPENSSL_VERSION);
}
