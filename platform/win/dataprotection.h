// Data protection of the system layer: secrets sealed for the current user, so that a file
// of the user's can keep them without holding them in the clear.
//
// CryptProtectData seals the bytes of a blob with AES-256-GCM (OpenSSL) under a per-user key
// and gives back a text that fits one value of a line-based file; CryptUnprotectData opens
// such a text again. Both keep the shape of the target API's calls (input blob, description,
// optional entropy, reserved, prompt, flags, output blob freed with LocalFree).
//
// The protected text: "qmdp1$" + key holder + "$" + key id + "$" + Base64 (standard alphabet,
// with padding, no line breaks) of the 12-byte nonce, the ciphertext and the 16-byte tag.
//   key holder  "ss": the key is kept in the desktop's Secret Service (freedesktop);
//               "kf": the key is kept in the key file of the user's registry folder.
//   key id      16 lower-case hex digits naming the key within its holder.
// The text holds only ASCII letters, digits and "$+/=": no line break, colon, vertical bar
// or backslash, so a value list keeps it as it stands (EncodeValue changes nothing). Every
// call draws a new random nonce, so protecting the same data twice gives two texts. The
// header up to the Base64 part and the entropy are authenticated with the data: a changed
// byte anywhere, a header taken from another text, or other entropy makes the text fail. The
// sealed bytes hold the description and then the data.
//
// Where the key is kept:
//  - In the Secret Service of the session bus, when one answers (such as gnome-keyring): an
//    item of the schema "org.quillmate.DataProtection" with the attribute "key-id", in the
//    default collection, whose secret is the key as 64 hex digits. When the service
//    holds no key yet, CryptProtectData makes one (32 bytes of the system's secure random
//    source, a random id) and stores it; when it holds several, the oldest is used. A locked
//    keyring shows none of its items: when no key is seen while a keyring is locked, the
//    service is asked to unlock it (it may prompt; not with CRYPTPROTECT_UI_FORBIDDEN), and a
//    keyring that stays locked makes both calls fail, as the key may be inside it: no second
//    key is made beside it, and no text is called lost.
//  - Otherwise in the key file "dataprotection.key" of the registry folder (registry.h, that
//    of RegistryFilePath). The folder is checked as the registry checks it (a real folder of
//    this user that no one else may write). The file is opened without following links and
//    must be a regular file of this user that neither group nor others may read, write or
//    run (no bit of 077 in its mode); any other file there is refused and left as it is,
//    never replaced.
//    It is made, when missing, with mode 0600 and never replaces one that another process
//    made at the same moment. It holds one key: "quillmate-data-protection-key 1", a line
//    feed, the key id, a blank, the key as 64 hex digits, a line feed.
//  "No service answers" means: no session bus can be reached, the bus has no Secret Service
//  (none running and none to start), or the service does not open a session within the
//  answer bound (SetSecretServiceTimeouts). Only then is the key file used to protect. A
//  service that answers but then fails or refuses (a locked collection whose unlock was
//  dismissed, an error, no reply within the call bound) makes CryptProtectData fail: the
//  key file is not used behind the user's back.
//  A text names its holder: a text of "ss" is opened only with the Secret Service's key of
//  that id, a text of "kf" only with the key file's key, never with another key.
//
// The calls block the calling thread for at most the two bounds together: the Secret Service
// is called on a worker thread that is cancelled when a bound passes.
//
// Failures (FALSE, with the reason in the last error; the output blob is then left as it was):
//   ERROR_INVALID_PARAMETER   a null input or output blob, or a null pbData with cbData > 0.
//   ERROR_NOT_SUPPORTED       CRYPTPROTECT_LOCAL_MACHINE: there is no machine-wide key.
//   ERROR_INVALID_DATA        the input is not a protected text (other prefix, unknown
//                             holder, bad key id, bad Base64, too short).
//   NTE_BAD_KEY_STATE         the holder named by the text has no key of that id: the key was
//                             lost (key file removed, keyring item deleted), or the text was
//                             protected by another user or under another key.
//   NTE_BAD_DATA              the key is there but the text does not open with it: a damaged
//                             text, other entropy, a header changed.
//   ERROR_SERVICE_NOT_ACTIVE  a text of "ss", and no Secret Service answers.
//   ERROR_TIMEOUT             the Secret Service answered but did not complete the call
//                             within the call bound.
//   ERROR_ACCESS_DENIED       the registry folder or the key file fails its checks (the
//                             reason is in DataProtectionRefusal), or the Secret Service
//                             refused the call (a keyring that stays locked, an error it
//                             gave).
//   ERROR_WRITE_FAULT         a new key file could not be written.
//   ERROR_NOT_ENOUGH_MEMORY   the output could not be allocated.
//
// What the target API has and this layer does not:
//  - The prompt structure is not read: no prompt is ever shown by these calls. With
//    CRYPTPROTECT_UI_FORBIDDEN the Secret Service is asked not to prompt either (a locked
//    keyring is then not unlocked, and its keys are not seen); without it the service may
//    show its own unlock prompt, within the call bound.
//  - CRYPTPROTECT_LOCAL_MACHINE is refused (ERROR_NOT_SUPPORTED). CRYPTPROTECT_AUDIT,
//    CRYPTPROTECT_VERIFY_PROTECTION and other flags are accepted and have no effect.
//  - Keys are never rotated, and a text stays tied to its key: nothing re-protects it.
//  - The output of CryptProtectData is the protected text (ASCII, without a terminating zero)
//    rather than a binary blob, and CryptUnprotectData takes that text.
#pragma once

#include "platform/win/errors.h"

#include <string>

struct DATA_BLOB {
    DWORD cbData;
    BYTE* pbData;
};
using PDATA_BLOB = DATA_BLOB*;
using CRYPT_INTEGER_BLOB = DATA_BLOB;

// Accepted and not read (see above).
struct CRYPTPROTECT_PROMPTSTRUCT {
    DWORD cbSize;
    DWORD dwPromptFlags;
    HWND hwndApp;
    LPCWSTR szPrompt;
};
using PCRYPTPROTECT_PROMPTSTRUCT = CRYPTPROTECT_PROMPTSTRUCT*;

constexpr DWORD CRYPTPROTECT_UI_FORBIDDEN = 0x1;
constexpr DWORD CRYPTPROTECT_LOCAL_MACHINE = 0x4;
constexpr DWORD CRYPTPROTECT_AUDIT = 0x10;
constexpr DWORD CRYPTPROTECT_VERIFY_PROTECTION = 0x40;

// Protects in->cbData bytes of in->pbData for the current user. description (may be null:
// empty) is sealed with the data and comes back from CryptUnprotectData. entropy (may be
// null or empty) is extra secret bytes that the caller must give again to open the text.
// reserved and prompt are not read. On success out->pbData is a block for LocalFree that
// holds the protected text, out->cbData its length.
BOOL CryptProtectData(DATA_BLOB* in, LPCWSTR description, DATA_BLOB* entropy, PVOID reserved,
                      CRYPTPROTECT_PROMPTSTRUCT* prompt, DWORD flags, DATA_BLOB* out);

// Opens a protected text (in: its bytes, with or without a terminating zero). entropy must be
// what was given to CryptProtectData (null and empty are the same). On success out->pbData is
// a block for LocalFree that holds the data (followed by one zero byte that cbData does not
// count), and, when description is not null, *description a zero-terminated text for
// LocalFree.
BOOL CryptUnprotectData(DATA_BLOB* in, LPWSTR* description, DATA_BLOB* entropy, PVOID reserved,
                        CRYPTPROTECT_PROMPTSTRUCT* prompt, DWORD flags, DATA_BLOB* out);

namespace qm::win {

// True when text has the form of a protected text (prefix, holder, key id and a Base64 part
// of a possible length); a reader uses it to tell a protected value from a plain one written
// before values were protected. It does not say that the text will open.
bool IsProtectedText(const std::string& text);

// The key holder a protected text names: "ss", "kf", or empty when it is not one.
std::string ProtectedTextHolder(const std::string& text);

// Why the registry folder or the key file was refused the last time a call needed the key
// file, as a sentence naming the path; empty when it was used then (calls that use only the
// Secret Service leave it as it is). The reason is also written once to the error output.
std::string DataProtectionRefusal();

// The bounds of a Secret Service call in milliseconds, for every thread: answer_ms for the
// service to open a session (past it no service answers; 5000 by default), call_ms for
// finding or storing the key once it answered (by default 60000, as the service may wait for
// the person to unlock the keyring, and 5000 with CRYPTPROTECT_UI_FORBIDDEN; once set it holds
// with and without the flag). Zero or less restores a default.
void SetSecretServiceTimeouts(int answer_ms, int call_ms);

// Begins, on a thread of its own, what the first CryptProtectData or CryptUnprotectData of the
// process would otherwise do on its caller's thread before it can seal or open anything: the
// cipher library's start (its configuration and the AES-GCM cipher, sealed once over zeros
// and thrown away). A program that opens a protected text soon after it starts calls it as
// early as it can, so that this runs beside its own start instead of within it. Both calls
// wait for the thread to end before they use the library; the thread is also waited for when
// the process ends. Nothing is read or written, and the key is not looked for. A second call
// does nothing.
void PrepareDataProtection();

} // namespace qm::win
