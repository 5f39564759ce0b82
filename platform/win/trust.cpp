// The signature check of downloaded programs (see trust.h).
#include "platform/win/trust.h"

#include "platform/rtl/paths.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace {

// The limit itself is allowed: a file of exactly 1,073,741,824 bytes passes and one byte more
// fails. It applies to the signature file too, but not to the prefix.
constexpr long long kMaxBytes = 1LL << 30;

bool Fail(std::string* why, const std::string& text) {
    if (why) *why = text;
    return false;
}

// Opens the file at its end so that tellg gives the size, then goes back to the start to read. An
// empty file succeeds with no bytes; a read that comes up short fails.
bool ReadAll(const char* path, std::vector<unsigned char>& bytes) {
    std::ifstream in(rtl_native_path(path), std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    if (size < 0 || size > kMaxBytes) return false;
    bytes.resize(static_cast<size_t>(size));
    in.seekg(0);
    return size == 0 || static_cast<bool>(in.read(reinterpret_cast<char*>(bytes.data()), size));
}

} // namespace

bool VerifyFileSignature(const char* path, const char* signature_path,
                         const std::string& public_key_pem, std::string* why,
                         const std::string& signed_prefix) {
    if (public_key_pem.empty()) return Fail(why, "no public key is built in");
    // The BIO reads the PEM text in place without copying it, so public_key_pem has to outlive it.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(public_key_pem.data(), static_cast<int>(public_key_pem.size())), &BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr, &EVP_PKEY_free);
    if (!key) return Fail(why, "the public key cannot be read");
    std::vector<unsigned char> data;
    if (!ReadAll(path, data)) return Fail(why, std::string("cannot read ") + path);
    // Prefix and file become one block because Ed25519 and Ed448 verify the whole message in a
    // single call.
    data.insert(data.begin(), signed_prefix.begin(), signed_prefix.end());
    std::vector<unsigned char> signature;
    if (!ReadAll(signature_path, signature) || signature.empty())
        return Fail(why, std::string("cannot read the signature ") + signature_path);
    const int type = EVP_PKEY_get_base_id(key.get());
    // OpenSSL requires a null digest for these two key types and refuses an explicit one.
    const EVP_MD* digest =
        (type == EVP_PKEY_ED25519 || type == EVP_PKEY_ED448) ? nullptr : EVP_sha256();
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free);
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, digest, nullptr, key.get()) != 1)
        return Fail(why, "the public key cannot verify");
    const int result = EVP_DigestVerify(context.get(), signature.data(), signature.size(),
                                        data.data(), data.size());
    // Only 1 means verified. A mismatch gives 0 and other errors may be negative, so testing for
    // non-zero would accept an error as success.
    if (result != 1) return Fail(why, "the signature does not verify");
    return true;
}
