// The check of a downloaded program before it is started: a detached signature over the file's
// exact bytes, verified with a public key (OpenSSL).
//
// Where the layer departs from the API, and why: there is no system-wide code-signing trust
// here. The program carries the public key of its publisher (a build setting) and accepts a
// file only when the signature that came with it verifies under that key; no certificate
// chain, no revocation, no user interface. Ed25519 and Ed448 keys sign the bytes themselves;
// other keys (RSA, EC) sign their SHA-256 digest.
#pragma once

#include <string>

// True when signature_path holds a valid signature of the bytes of path under the public key
// (PEM text, "-----BEGIN PUBLIC KEY-----" ...). False with the reason in *why (when given) for
// an unusable key, a file that cannot be read, a file larger than 1 GiB or a signature that
// does not verify. With signed_prefix the signed data are those bytes followed by the file's
// (so that a signature also vouches for what the prefix says about the file, such as its
// version).
bool VerifyFileSignature(const char* path, const char* signature_path,
                         const std::string& public_key_pem, std::string* why = nullptr,
                         const std::string& signed_prefix = std::string());
