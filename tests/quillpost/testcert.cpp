// Self-signed certificates for the TLS tests of the Quillpost test server and its clients.
#include "tests/quillpost/testserver.h"

#include <cstdio>
#include <memory>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace quillpost {

namespace {

// Builds a short-lived self-signed certificate for localhost with a fresh P-256 key and writes
// both as PEM files into an existing folder. The certificate is filled in memory through a chain
// of steps that stops at the first failure, then signed, and only then are the files opened.
// Failures go through one helper that fills the optional error text, and the caller's path strings
// are set only on full success.
struct FileCloser {
    void operator()(FILE* file) const { fclose(file); }
};

// Returns false so that callers can write "return Fail(...)". Takes the earliest queued OpenSSL
// error, if there is one, as the detail.
bool Fail(std::string* error, const std::string& what) {
    if (error) {
        unsigned long code = ERR_get_error();
        char text[256] = "";
        if (code) ERR_error_string_n(code, text, sizeof text);
        *error = what + (code ? std::string(": ") + text : "");
    }
    return false;
}

bool AddExtension(X509* certificate, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Issuer and subject are the same certificate, as it signs itself. The "hash" value is
    // computed from its public key, which must therefore be set before this call.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension) return false;
    bool added = X509_add_ext(certificate, extension, -1) == 1;
    // X509_add_ext stores a copy, so this one is freed whether or not adding worked.
    X509_EXTENSION_free(extension);
    return added;
}

} // namespace

bool WriteTestCertificate(const std::string& dir, std::string* certificate_file,
                          std::string* key_file, std::string* error) {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    if (!key) return Fail(error, "key generation");
    std::unique_ptr<X509, decltype(&X509_free)> certificate(X509_new(), X509_free);
    if (!certificate) return Fail(error, "certificate");
    X509* c = certificate.get();
    unsigned char serial[8];
    RAND_bytes(serial, sizeof serial);
    // With the top bit clear the number fits its 8 bytes in DER without a leading zero byte: 0xff
    // becomes 0x7f.
    serial[0] &= 0x7f;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    bool ok = number && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(c));
    BN_free(number);
    // Version value 2 means X.509 v3, which extensions require. Validity starts an hour back, so a
    // clock slightly behind still accepts it.
    ok = ok && X509_set_version(c, 2) == 1 && X509_gmtime_adj(X509_getm_notBefore(c), -3600) &&
         X509_gmtime_adj(X509_getm_notAfter(c), 7 * 24 * 3600) &&
         X509_set_pubkey(c, key.get()) == 1;
    // Points into the certificate, which keeps ownership; it must not be freed here.
    X509_NAME* name = X509_get_subject_name(c);
    ok = ok && X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                          reinterpret_cast<const unsigned char*>("localhost"), -1,
                                          -1, 0) == 1;
    // Signing comes last because the signature covers every field set before it; X509_sign returns
    // the signature's length, hence the "> 0".
    ok = ok && X509_set_issuer_name(c, name) == 1 &&
         AddExtension(c, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1") &&
         AddExtension(c, NID_subject_key_identifier, "hash") &&
         X509_sign(c, key.get(), EVP_sha256()) > 0;
    if (!ok) return Fail(error, "certificate");

    std::string cert_path = dir + "/server-cert.pem";
    std::string key_path = dir + "/server-key.pem";
    std::unique_ptr<FILE, FileCloser> cert_out(fopen(cert_path.c_str(), "w"));
    std::unique_ptr<FILE, FileCloser> key_out(fopen(key_path.c_str(), "w"));
    if (!cert_out || !key_out) return Fail(error, "cannot write into " + dir);
    // No cipher or passphrase is given, so the key is written unencrypted and can be loaded
    // without a prompt.
    if (PEM_write_X509(cert_out.get(), c) != 1 ||
        PEM_write_PrivateKey(key_out.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return Fail(error, "PEM output");
    // A short write shows only when the buffered data reach the file.
    if (fclose(cert_out.release()) != 0 || fclose(key_out.release()) != 0)
        return Fail(error, "cannot write into " + dir);
    *certificate_file = cert_path;
    *key_file = key_path;
    return true;
}

} // namespace quillpost
