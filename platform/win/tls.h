// TLS client connections over the layer's sockets, and X.509 certificates (OpenSSL
// underneath, which the program never includes).
//
// One client context serves every connection. It trusts the system's certificate store and
// the certificates the program adds (TlsAddTrusted); a connection made for a host name sends
// it as SNI and checks it against the server certificate, so TlsVerifyResult reports a wrong
// name as a failed verification (X509_V_ERR_HOSTNAME_MISMATCH, 62). A connection reads and
// writes through winsock.h's recv and send, so the socket's notices keep their rules (FD_READ
// is posted again after each read while data remain).
//
// Results follow OpenSSL's: TlsConnect, TlsRead and TlsWrite give above 0 on success, else
// TlsGetError classifies the result into one of the TLS_ERROR_* codes.
// Everything runs on the user-interface thread; OpenSSL 3 locks for itself, so no locking
// callbacks are needed.
#pragma once

#include "platform/win/winsock.h"

#include <string>
#include <vector>

struct TlsContext;
struct TlsConnection;
struct TlsCertificate;

constexpr int TLS_ERROR_NONE = 0;
constexpr int TLS_ERROR_SSL = 1;
constexpr int TLS_ERROR_WANT_READ = 2;
constexpr int TLS_ERROR_WANT_WRITE = 3;
constexpr int TLS_ERROR_WANT_X509_LOOKUP = 4;
constexpr int TLS_ERROR_SYSCALL = 5;
constexpr int TLS_ERROR_ZERO_RETURN = 6;

// A new client context: version-flexible, with every interoperability workaround, trusting
// the system's store. Null on failure (the reason is in the error queue).
TlsContext* TlsNewClientContext();
void TlsFreeContext(TlsContext* context);
// Adds a certificate to the context's trusted certificates (a reference of its own).
bool TlsAddTrusted(TlsContext* context, TlsCertificate* certificate);

// A connection on the socket; host (a name or a dotted address) is what the certificate must
// name. Null on failure.
TlsConnection* TlsNewConnection(TlsContext* context, SOCKET sock, const char* host);
void TlsFreeConnection(TlsConnection* connection);
int TlsConnect(TlsConnection* connection);
int TlsRead(TlsConnection* connection, char* buffer, int length);
int TlsWrite(TlsConnection* connection, const char* data, int length);
int TlsGetError(TlsConnection* connection, int result);
// The server's certificate (a new reference, null when none) and the verification result of
// the handshake (0 when verified).
TlsCertificate* TlsPeerCertificate(TlsConnection* connection);
long TlsVerifyResult(TlsConnection* connection);

// Certificates.
TlsCertificate* TlsCertificateRef(TlsCertificate* certificate); // one more reference
void TlsFreeCertificate(TlsCertificate* certificate);           // one reference less
bool TlsCertificatesEqual(TlsCertificate* a, TlsCertificate* b); // the same DER encoding
std::string TlsSubjectText(TlsCertificate* certificate);         // one-line form
std::string TlsIssuerText(TlsCertificate* certificate);
std::string TlsSha256Fingerprint(TlsCertificate* certificate);   // "AB:CD:..." (95 characters)
// The certificate in PEM form ("-----BEGIN CERTIFICATE-----" ...), empty on failure.
std::string TlsCertificatePem(TlsCertificate* certificate);
// The certificate of one PEM block; null when the text holds none.
TlsCertificate* TlsCertificateFromPem(const std::string& pem);

// OpenSSL's error queue of the calling thread: the oldest entry, 0 when empty, and its text.
unsigned long TlsNextError();
std::string TlsErrorText(unsigned long code);

// The TLS library's version text as the library itself gives it ("OpenSSL 3.0.11 19 Sep
// 2023"): the version of the library loaded at run time, not of the headers it was built with.
std::string TlsLibraryVersionText();
