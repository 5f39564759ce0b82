// Data protection with AES-256-GCM under a per-user key (see dataprotection.h).
//
// Sealed bytes: the description's length in UTF-16 code units (4 bytes, little-endian), its
// code units (2 bytes each, little-endian), then the data. Authenticated with them: the text's
// header ("qmdp1$kf$0123456789abcdef$"), the entropy's length (4 bytes, little-endian) and the
// entropy.
#include "platform/win/dataprotection.h"

#include "platform/win/files.h"
#include "platform/win/registry.h"
#include "platform/win/runtimefolder_private.h"
#include "platform/win/secretservice_private.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using qm::win::secrets::Hex;
using qm::win::secrets::IsHex;
using qm::win::secrets::KeyAnswer;
using qm::win::secrets::Wipe;

// This tag and the two holder names are written into every protected text and authenticated with
// it. A changed value would make Parse turn down the texts that users already keep.
const char* const format_tag = "qmdp1";
const char* const holder_service = "ss";
const char* const holder_file = "kf";
const char* const key_file_name = "dataprotection.key";
const char* const key_file_header = "quillmate-data-protection-key 1";
// The id is 8 random bytes written as 16 hex digits. Parse and ReadKeyFile both insist on this
// exact length.
constexpr std::size_t id_digits = 16;
constexpr std::size_t key_bytes = 32;
constexpr std::size_t nonce_bytes = 12;
constexpr std::size_t tag_bytes = 16;

// A text that is wiped when it goes.
struct Secret {
    std::string bytes;
    Secret() = default;
    // Copying is ruled out so that passing a Secret by value cannot leave a second copy of the
    // bytes behind.
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    ~Secret() { Wipe(bytes); }
};

// The digits are not checked here: callers run IsHex first. Only lower-case letters come out
// right, as 'a' is the base for them: "a3" gives 10 * 16 + 3 = 163.
void Unhex(const std::string& text, std::string& out) {
    auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    out.clear();
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        out += static_cast<char>(digit(text[i]) * 16 + digit(text[i + 1]));
}

std::string Base64(const std::string& bytes) {
    // EVP_EncodeBlock also writes a terminating zero, hence the one byte more. For 28 bytes the
    // buffer is 4 * 10 + 1 = 41, and the resize below cuts it to the 40 characters written.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()),
                                  static_cast<int>(bytes.size()));
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

// Strict Base64: only the standard alphabet, whole groups, padding only at the end, and the
// one spelling that encodes the bytes (so that no two texts open to the same bytes).
bool Unbase64(const std::string& text, std::string& out) {
    if (text.empty() || text.size() % 4 != 0) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '+' || c == '/';
        // Padding passes only in the last two places. A misplaced one there, as in "AB=C", gets
        // through this loop and is caught by the comparison with the re-encoded text below.
        if (!letter && !(c == '=' && i + 2 >= text.size())) return false;
    }
    std::string bytes(text.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    if (n < 0) return false;
    // EVP_DecodeBlock counts padding as zero bytes, so n is a multiple of 3. "QQ==" gives 3, and
    // the two '=' bring it down to the single byte 'A'.
    std::size_t size = static_cast<std::size_t>(n);
    if (text.back() == '=') --size;
    if (text[text.size() - 2] == '=') --size;
    bytes.resize(size);
    // Spare bits in the last group do not change the decoded bytes: "QR==" also decodes to 'A' but
    // encodes back to "QQ==", so it is refused.
    if (Base64(bytes) != text) return false;
    out = bytes;
    return true;
}

// The parts of a protected text, as Parse cuts them. They hold together only when Parse returned
// true: a failed call may leave some of them filled.
struct Parsed {
    std::string holder;
    std::string id;
    std::string header; // everything before the Base64 part, its last '$' included
    std::string sealed; // nonce, ciphertext, tag
};

// Checks the form alone, with no key. It walks from '$' to '$', and each part must be valid before
// the next is cut.
bool Parse(const std::string& text, Parsed& parsed) {
    const std::string tag = std::string(format_tag) + "$";
    if (text.compare(0, tag.size(), tag) != 0) return false;
    const std::size_t holder_end = text.find('$', tag.size());
    if (holder_end == std::string::npos) return false;
    parsed.holder = text.substr(tag.size(), holder_end - tag.size());
    if (parsed.holder != holder_service && parsed.holder != holder_file) return false;
    const std::size_t id_end = text.find('$', holder_end + 1);
    if (id_end == std::string::npos) return false;
    parsed.id = text.substr(holder_end + 1, id_end - holder_end - 1);
    if (!IsHex(parsed.id, id_digits)) return false;
    parsed.header = text.substr(0, id_end + 1);
    if (!Unbase64(text.substr(id_end + 1), parsed.sealed)) return false;
    // The smallest sealed part is 12 + 4 + 16 = 32 bytes, the 4 being the description's length.
    // Open subtracts the nonce and tag sizes, and CryptUnprotectData reads those 4 bytes, without
    // checking again, so both rely on this bound.
    return parsed.sealed.size() >= nonce_bytes + 4 + tag_bytes;
}

// Writes the low 32 bits, lowest byte first: 300 (0x12C) becomes 2C 01 00 00.
void PutLength(std::string& out, std::size_t size) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((size >> (8 * i)) & 0xFF);
}

// The caller makes sure that 4 bytes exist from at on. The cast to unsigned char keeps a byte of
// 0x80 or more from being sign-extended over the higher bits.
std::size_t GetLength(const std::string& bytes, std::size_t at) {
    std::size_t size = 0;
    for (int i = 0; i < 4; ++i)
        size |= static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return size;
}

// Builds the bytes that are authenticated but not encrypted. Seal and Open must get identical
// ones, so both calls build them here. Null entropy and empty entropy both give length 0 and are
// therefore interchangeable.
std::string Associated(const std::string& header, const DATA_BLOB* entropy) {
    std::string out = header;
    const std::size_t size = entropy && entropy->pbData ? entropy->cbData : 0;
    PutLength(out, size);
    if (size) out.append(reinterpret_cast<const char*>(entropy->pbData), size);
    return out;
}

// ---- The cipher library's start ------------------------------------------------------------

// The thread of PrepareDataProtection, waited for by the first call that uses the library and
// at the process's end.
struct Preparing {
    // Guards thread and begun. Wait holds it during the join, so other callers that arrive
    // meanwhile also stay until the thread has ended.
    std::mutex lock;
    std::thread thread;
    // Stays true after the join, so that the thread is started at most once in the process.
    bool begun = false;

    // Destroying a std::thread that is still joinable ends the program, so the join has to come
    // first.
    ~Preparing() { Wait(); }
    void Wait() {
        std::lock_guard<std::mutex> hold(lock);
        // After the first join the thread is no longer joinable, and later calls pass straight
        // through.
        if (thread.joinable()) thread.join();
    }
};
Preparing preparing;

// Runs one whole encryption, tag included, so that what the library sets up on first use is set up
// on this thread. The result is dropped, and a failure is not reported: Seal and Open check their
// own library calls.
void StartCipherLibrary() {
    // The library frees nothing at the process's end: the thread may still be starting it
    // when the exit handlers run, and what it holds goes with the process.
    OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG | OPENSSL_INIT_NO_ATEXIT, nullptr);
    unsigned char key[32] = {}, nonce[nonce_bytes] = {}, block[16] = {}, tag[tag_bytes];
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    if (!context) return;
    int length = 0;
    if (EVP_EncryptInit_ex(context, EVP_aes_256_gcm(), nullptr, key, nonce) == 1 &&
        EVP_EncryptUpdate(context, block, &length, block, sizeof block) == 1 &&
        EVP_EncryptFinal_ex(context, block + length, &length) == 1)
        EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, tag_bytes, tag);
    EVP_CIPHER_CTX_free(context);
}

// Seals plain under key with a new nonce: nonce, ciphertext, tag. False when OpenSSL fails.
bool Seal(const std::string& key, const std::string& associated, const std::string& plain,
          std::string& sealed) {
    // GCM must not see the same nonce twice under one key, and the key stays the same from call to
    // call. So a new one is drawn each time, and without random bytes nothing is sealed.
    unsigned char nonce[nonce_bytes];
    if (!qm::win::secrets::SecureRandom(nonce, sizeof nonce)) return false;
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    if (!context) return false;
    // GCM ciphertext is as long as its plaintext, so the size is known beforehand. For 10 plain
    // bytes the result is 38 bytes: nonce at 0, ciphertext at 12, tag at 22.
    std::string out(nonce_bytes + plain.size() + tag_bytes, '\0');
    std::memcpy(out.data(), nonce, nonce_bytes);
    auto* cipher = reinterpret_cast<unsigned char*>(out.data()) + nonce_bytes;
    int length = 0, final_length = 0;
    // The order matters: the cipher is chosen, then the nonce length set, and only then are key
    // and nonce given. The update with a null output feeds in the associated bytes and must
    // precede the plaintext. The tag exists only after the final step. The chain stops at the
    // first call that fails.
    bool ok =
        EVP_EncryptInit_ex(context, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_IVLEN, nonce_bytes, nullptr) == 1 &&
        EVP_EncryptInit_ex(context, nullptr, nullptr,
                           reinterpret_cast<const unsigned char*>(key.data()), nonce) == 1 &&
        EVP_EncryptUpdate(context, nullptr, &length,
                          reinterpret_cast<const unsigned char*>(associated.data()),
                          static_cast<int>(associated.size())) == 1 &&
        EVP_EncryptUpdate(context, cipher, &length,
                          reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(plain.size())) == 1 &&
        EVP_EncryptFinal_ex(context, cipher + length, &final_length) == 1 &&
        static_cast<std::size_t>(length + final_length) == plain.size() &&
        EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, tag_bytes, cipher + plain.size()) == 1;
    EVP_CIPHER_CTX_free(context);
    // The caller's string changes only on success.
    if (ok) sealed = out;
    return ok;
}

// Opens sealed bytes under key into plain. False when they do not authenticate.
bool Open(const std::string& key, const std::string& associated, const std::string& sealed,
          std::string& plain) {
    // Needs at least 28 sealed bytes, or the unsigned subtraction would wrap. Parse lets through
    // no fewer than 32.
    const std::size_t size = sealed.size() - nonce_bytes - tag_bytes;
    const auto* bytes = reinterpret_cast<const unsigned char*>(sealed.data());
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    if (!context) return false;
    plain.assign(size, '\0');
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    unsigned char tag[tag_bytes];
    std::memcpy(tag, bytes + nonce_bytes + size, tag_bytes);
    int length = 0, final_length = 0;
    // Mirrors the steps of Seal with the same associated bytes. The tag must be set before the
    // final step, as that is where it is compared.
    bool ok = EVP_DecryptInit_ex(context, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_IVLEN, nonce_bytes, nullptr) == 1 &&
              EVP_DecryptInit_ex(context, nullptr, nullptr,
                                 reinterpret_cast<const unsigned char*>(key.data()), bytes) == 1 &&
              EVP_DecryptUpdate(context, nullptr, &length,
                                reinterpret_cast<const unsigned char*>(associated.data()),
                                static_cast<int>(associated.size())) == 1 &&
              EVP_DecryptUpdate(context, out, &length, bytes + nonce_bytes,
                                static_cast<int>(size)) == 1 &&
              EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, tag_bytes, tag) == 1 &&
              EVP_DecryptFinal_ex(context, out + length, &final_length) == 1;
    EVP_CIPHER_CTX_free(context);
    // The update has already written decrypted bytes by the time the tag is compared. They are
    // wiped so that the caller never gets data that did not authenticate.
    if (!ok) Wipe(plain);
    return ok;
}

// ---- The key file -----------------------------------------------------------------------

std::mutex refusal_lock;
// Read and written only under refusal_lock, as calls on several threads may set it.
std::string last_refusal;

// Keeps why the folder or the key file was refused (empty: nothing was), and says it once.
void Refuse(const std::string& reason) {
    std::lock_guard<std::mutex> hold(refusal_lock);
    // Only a change of reason is printed. An empty reason resets the memory, so a fault that comes
    // back after a good call is reported again.
    if (reason != last_refusal && !reason.empty())
        std::fprintf(stderr, "quillmate: the data protection key file is not used: %s\n",
                     reason.c_str());
    last_refusal = reason;
}

std::string RegistryFolder() {
    const std::string file = qm::win::RegistryFilePath();
    return file.substr(0, file.rfind('/'));
}

// Missing is kept apart from Refused because only a missing file may be created. A refused one is
// left untouched.
enum class FileKey { Ok, Missing, Refused };

// Reads the key file of a checked registry folder. Ok with id and key; Missing when there is
// none; Refused (reason set) for anything that is not this user's own private key file.
FileKey ReadKeyFile(std::string& id, Secret& key, std::string& reason) {
    const std::string folder = RegistryFolder();
    std::error_code ignored;
    // Only the folders above the registry folder are made here. An error is dropped, as the
    // outcome rests on the folder check that follows.
    std::filesystem::create_directories(std::filesystem::path(folder).parent_path(), ignored);
    if (!qm::win::CheckPrivateFolder(folder, 022, "the registry folder", reason))
        return FileKey::Refused;
    const std::string path = folder + "/" + key_file_name;
    // O_NOFOLLOW makes a link at this path fail with ELOOP. O_NONBLOCK keeps a named pipe there
    // from holding up the open, O_NOCTTY keeps a terminal from becoming the controlling one, and
    // O_CLOEXEC keeps the descriptor from programs started later.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        // Saved at once, because building the message may change errno.
        const int err = errno;
        if (err == ENOENT) return FileKey::Missing;
        reason = path + (err == ELOOP ? std::string(" is a link; it is not followed")
                                      : " cannot be opened: " + std::string(std::strerror(err)));
        return FileKey::Refused;
    }
    struct stat status;
    // The open descriptor is examined, not the path, so the file checked is the file read even if
    // the name is given to another one meanwhile.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != geteuid()) {
        close(fd);
        reason = path + " is not a file of this user; it is left as it is";
        return FileKey::Refused;
    }
    // Mode 0600 leaves no bit under 077. Mode 0640 leaves 040 and is refused.
    if ((status.st_mode & 077) != 0) {
        close(fd);
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
        reason = path + " may be read or written by others (mode " + mode +
                 "); it is not used and is left as it is";
        return FileKey::Refused;
    }
    Secret text;
    char buffer[256];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // A read error ends the loop just like the end of the file. A text cut short by it then
        // fails the length check below.
        if (n <= 0) break;
        text.bytes.append(buffer, static_cast<std::size_t>(n));
        // A valid file is far shorter. The limit keeps a huge file from being read whole: at most
        // 1024 + 256 bytes are ever held.
        if (text.bytes.size() > 1024) break;
    }
    OPENSSL_cleanse(buffer, sizeof buffer);
    close(fd);
    const std::string header = std::string(key_file_header) + "\n";
    // The header line has 32 characters, so a valid file has exactly 32 + 16 + 1 + 64 + 1 = 114
    // bytes.
    const std::size_t expected = header.size() + id_digits + 1 + 2 * key_bytes + 1;
    const std::string& t = text.bytes;
    // The size is compared first. The fixed positions used after it are in range only because of
    // that.
    if (t.size() != expected || t.compare(0, header.size(), header) != 0 ||
        t[header.size() + id_digits] != ' ' || t.back() != '\n' ||
        !IsHex(t.substr(header.size(), id_digits), id_digits)) {
        reason = path + " is not a data protection key file; it is left as it is";
        return FileKey::Refused;
    }
    // The key's hex digits are as secret as the key, so they too are held in a Secret.
    Secret hex;
    hex.bytes = t.substr(header.size() + id_digits + 1, 2 * key_bytes);
    if (!IsHex(hex.bytes, 2 * key_bytes)) {
        reason = path + " is not a data protection key file; it is left as it is";
        return FileKey::Refused;
    }
    // id and key are set only here, after every check. The other results leave them as they were.
    id = t.substr(header.size(), id_digits);
    Unhex(hex.bytes, key.bytes);
    return FileKey::Ok;
}

// The key file's key, made when there is none. On failure the last error is set.
bool KeyFileKey(bool create, std::string& id, Secret& key) {
    std::string reason;
    FileKey found = ReadKeyFile(id, key, reason);
    if (found == FileKey::Missing && create) {
        unsigned char new_id[id_digits / 2], new_key[key_bytes];
        if (!qm::win::secrets::SecureRandom(new_id, sizeof new_id) ||
            !qm::win::secrets::SecureRandom(new_key, sizeof new_key)) {
            // The folder passed its check and the file was merely missing, so this failure is no
            // refusal and an earlier reason is cleared.
            Refuse(std::string());
            SetLastError(ERROR_GEN_FAILURE);
            return false;
        }
        Secret text;
        text.bytes = std::string(key_file_header) + "\n" + Hex(new_id, sizeof new_id) + " " +
                     Hex(new_key, sizeof new_key) + "\n";
        // The raw key is no longer needed once its hex form is in text, which wipes itself.
        OPENSSL_cleanse(new_key, sizeof new_key);
        const std::string path = RegistryFolder() + "/" + key_file_name;
        const int err = qm::win::WriteFileAtomically(
            path,
            [&](int fd) {
                // write may take only part of the bytes, so the loop goes on from where it
                // stopped. An interrupted call is repeated, and any other failure makes the whole
                // write fail.
                for (std::size_t done = 0; done < text.bytes.size();) {
                    const ssize_t n = write(fd, text.bytes.data() + done, text.bytes.size() - done);
                    if (n < 0 && errno == EINTR) continue;
                    if (n <= 0) return false;
                    done += static_cast<std::size_t>(n);
                }
                return true;
            },
            false, 0600);
        // Another process that made its key file at the same moment keeps its key: read it.
        if (err != 0 && err != EEXIST) {
            Refuse(std::string());
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        // The key is taken from the file and not from new_key. If another process was first, its
        // key is the one in the file, and both go on with the same key. The new file also has to
        // pass the same checks.
        found = ReadKeyFile(id, key, reason);
    }
    if (found == FileKey::Refused) {
        Refuse(reason);
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    // Reached with Ok or Missing. In both cases nothing was refused, so the reason is cleared.
    Refuse(std::string());
    // Either create was false, or the file vanished between the write and the second read.
    if (found == FileKey::Missing) {
        SetLastError(NTE_BAD_KEY_STATE);
        return false;
    }
    return true;
}

// A block for LocalFree holding bytes and one zero byte more.
BYTE* Block(const std::string& bytes) {
    auto* block = static_cast<BYTE*>(std::malloc(bytes.size() + 1));
    if (!block) return nullptr;
    std::memcpy(block, bytes.data(), bytes.size());
    block[bytes.size()] = 0;
    return block;
}

} // namespace

BOOL CryptProtectData(DATA_BLOB* in, LPCWSTR description, DATA_BLOB* entropy, PVOID,
                      CRYPTPROTECT_PROMPTSTRUCT*, DWORD flags, DATA_BLOB* out) {
    preparing.Wait();
    if (!in || !out || (!in->pbData && in->cbData > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (flags & CRYPTPROTECT_LOCAL_MACHINE) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    const bool prompt_allowed = !(flags & CRYPTPROTECT_UI_FORBIDDEN);

    std::string holder, id;
    Secret key;
    {
        KeyAnswer answer = qm::win::secrets::CurrentKey(true, prompt_allowed);
        switch (answer.status) {
        case KeyAnswer::Found:
            holder = holder_service;
            id = answer.id;
            key.bytes = answer.key;
            break;
        // The only answer that leads to the key file. The others end the call, so no second key
        // comes into use while the service's own is merely out of reach.
        case KeyAnswer::NoService:
            holder = holder_file;
            // KeyFileKey has already set the last error.
            if (!KeyFileKey(true, id, key)) return FALSE;
            break;
        case KeyAnswer::CallTimedOut:
            SetLastError(ERROR_TIMEOUT);
            return FALSE;
        case KeyAnswer::NotFound:
        case KeyAnswer::Failed:
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
    }

    Secret plain;
    std::size_t units = 0;
    if (description)
        while (description[units])
            ++units;
    // A description "Hi" with 3 data bytes gives 02 00 00 00, 48 00 69 00 and the data, 11 bytes
    // in all. The length in front lets CryptUnprotectData find where the data starts, and it is 0
    // for a null description.
    PutLength(plain.bytes, units);
    for (std::size_t i = 0; i < units; ++i) {
        plain.bytes += static_cast<char>(description[i] & 0xFF);
        plain.bytes += static_cast<char>(description[i] >> 8);
    }
    // With no data, pbData may be null and is not touched.
    if (in->cbData) plain.bytes.append(reinterpret_cast<const char*>(in->pbData), in->cbData);

    // Must match, byte for byte, the header that Parse cuts from the finished text, since it is
    // authenticated on both sides.
    const std::string header = std::string(format_tag) + "$" + holder + "$" + id + "$";
    std::string sealed;
    if (!Seal(key.bytes, Associated(header, entropy), plain.bytes, sealed)) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
    BYTE* block = Block(header + Base64(sealed));
    if (!block) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    // out is written only now, so every failure above leaves it as it was.
    out->pbData = block;
    // The length is worked out by the same formula as in Base64. The 11 plain bytes above seal to
    // 39, which become 4 * 13 = 52 characters. With the 26 of the header that makes 78.
    out->cbData = static_cast<DWORD>(header.size() + 4 * ((sealed.size() + 2) / 3));
    return TRUE;
}

BOOL CryptUnprotectData(DATA_BLOB* in, LPWSTR* description, DATA_BLOB* entropy, PVOID,
                        CRYPTPROTECT_PROMPTSTRUCT*, DWORD flags, DATA_BLOB* out) {
    preparing.Wait();
    if (!in || !out || (!in->pbData && in->cbData > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (flags & CRYPTPROTECT_LOCAL_MACHINE) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    std::string text(reinterpret_cast<const char*>(in->pbData), in->cbData);
    // Only one terminating zero is dropped. Another would be left in the Base64 part and make
    // Parse fail. An empty input fails there too, with ERROR_INVALID_DATA.
    if (!text.empty() && text.back() == '\0') text.pop_back();
    Parsed parsed;
    if (!Parse(text, parsed)) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    const bool prompt_allowed = !(flags & CRYPTPROTECT_UI_FORBIDDEN);

    Secret key;
    // Parse accepts just two holders, so the else branch is the key file's.
    if (parsed.holder == holder_service) {
        KeyAnswer answer = qm::win::secrets::KeyById(parsed.id, prompt_allowed);
        switch (answer.status) {
        case KeyAnswer::Found:
            key.bytes = answer.key;
            break;
        case KeyAnswer::NotFound:
            SetLastError(NTE_BAD_KEY_STATE);
            return FALSE;
        case KeyAnswer::NoService:
            SetLastError(ERROR_SERVICE_NOT_ACTIVE);
            return FALSE;
        case KeyAnswer::CallTimedOut:
            SetLastError(ERROR_TIMEOUT);
            return FALSE;
        case KeyAnswer::Failed:
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
    } else {
        std::string id;
        if (!KeyFileKey(false, id, key)) return FALSE;
        // The file holds a single key. A different id means that the text belongs to another key,
        // which is reported as a missing key and not as damaged data.
        if (id != parsed.id) {
            SetLastError(NTE_BAD_KEY_STATE);
            return FALSE;
        }
    }

    Secret plain;
    // A failed tag does not tell whether the data, the header, the entropy or the key was wrong,
    // so all of them give the same error.
    if (!Open(key.bytes, Associated(parsed.header, entropy), parsed.sealed, plain.bytes)) {
        SetLastError(NTE_BAD_DATA);
        return FALSE;
    }
    const std::size_t units = GetLength(plain.bytes, 0);
    // Counting the units that fit avoids working out 2 * units before it is known to be in range.
    // With 11 plain bytes at most (11 - 4) / 2 = 3 units fit. The 4 is covered by the smallest
    // size that Parse accepts.
    if (units > (plain.bytes.size() - 4) / 2) {
        SetLastError(NTE_BAD_DATA);
        return FALSE;
    }
    // For the 2 units of "Hi" the data begins at 4 + 2 * 2 = 8. It may be empty.
    const std::size_t data_at = 4 + 2 * units;
    Secret data;
    data.bytes = plain.bytes.substr(data_at);
    BYTE* block = Block(data.bytes);
    LPWSTR words = nullptr;
    if (block && description) {
        words = static_cast<LPWSTR>(std::malloc((units + 1) * sizeof(WCHAR)));
        if (words) {
            for (std::size_t i = 0; i < units; ++i)
                words[i] =
                    static_cast<WCHAR>(static_cast<unsigned char>(plain.bytes[4 + 2 * i]) |
                                       (static_cast<unsigned char>(plain.bytes[5 + 2 * i]) << 8));
            words[units] = 0;
        }
    }
    // Both blocks are allocated before either output is set, so a failure changes neither of them.
    // free accepts the null one.
    if (!block || (description && !words)) {
        // The block already holds the opened data, so it is wiped before it is given back.
        if (block) OPENSSL_cleanse(block, data.bytes.size());
        std::free(block);
        std::free(words);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    // The caller now owns both blocks. Without a description pointer the sealed description is
    // simply dropped.
    if (description) *description = words;
    out->pbData = block;
    out->cbData = static_cast<DWORD>(data.bytes.size());
    return TRUE;
}

namespace qm::win {

// Looks up no key, so it neither prompts nor changes the last refusal.
bool IsProtectedText(const std::string& text) {
    Parsed parsed;
    return Parse(text, parsed);
}

std::string ProtectedTextHolder(const std::string& text) {
    Parsed parsed;
    return Parse(text, parsed) ? parsed.holder : std::string();
}

std::string DataProtectionRefusal() {
    // The lock covers the copying of the string, so another thread's Refuse cannot change it
    // halfway.
    std::lock_guard<std::mutex> hold(refusal_lock);
    return last_refusal;
}

void SetSecretServiceTimeouts(int answer_ms, int call_ms) {
    secrets::SetTimeouts(answer_ms, call_ms);
}

void PrepareDataProtection() {
    // Held until the thread is stored, so that Wait finds either no thread yet or one it can join.
    std::lock_guard<std::mutex> hold(preparing.lock);
    // begun is asked and not joinable, because after Wait has joined the thread a second call
    // would otherwise start another.
    if (preparing.begun) return;
    preparing.begun = true;
    preparing.thread = std::thread(&StartCipherLibrary);
}

} // namespace qm::win
