// Data protection keys in the Secret Service (see secretservice_private.h).
//
// Each call opens its own connection to the service (secret_service_open_sync, not the shared
// instance), so that a service that went away or came back since the last call is met as it
// is now. The libsecret calls run on a detached worker thread with a GCancellable; the caller
// waits on a condition variable, and when a bound passes it cancels the call and leaves. The
// worker owns its share of the state, so it may finish after the caller has gone.
//
// libsecret, and with it GLib's object and I/O libraries, is opened at the first call instead
// of with the program: most starts call no service (a text of the key file, or no stored
// secret), and linked they took about 2.7 ms of each start's loading and 1.3 MiB of its
// resident memory. Without the library no service answers, and the key file is used.
#include "platform/win/secretservice_private.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <libsecret/secret.h>

namespace qm::win::secrets {

namespace {

// The calls of libsecret and of the libraries it brings, found in the library opened once.
struct Library {
    bool loaded = false;
    std::string failure;
    decltype(&secret_service_open_sync) service_open_sync = nullptr;
    decltype(&secret_service_search_sync) service_search_sync = nullptr;
    decltype(&secret_item_get_attributes) item_get_attributes = nullptr;
    decltype(&secret_item_get_secret) item_get_secret = nullptr;
    decltype(&secret_item_get_locked) item_get_locked = nullptr;
    decltype(&secret_value_get) value_get = nullptr;
    decltype(&secret_item_get_created) item_get_created = nullptr;
    decltype(&secret_value_unref) value_unref = nullptr;
    decltype(&secret_service_load_collections_sync) service_load_collections_sync = nullptr;
    decltype(&secret_service_get_collections) service_get_collections = nullptr;
    decltype(&secret_collection_get_locked) collection_get_locked = nullptr;
    decltype(&secret_service_unlock_sync) service_unlock_sync = nullptr;
    decltype(&secret_value_new) value_new = nullptr;
    decltype(&secret_service_store_sync) service_store_sync = nullptr;
    decltype(&secret_service_get_type) service_get_type = nullptr;
    decltype(&g_cancellable_new) cancellable_new = nullptr;
    decltype(&g_cancellable_cancel) cancellable_cancel = nullptr;
    decltype(&g_object_unref) object_unref = nullptr;
    decltype(&g_object_ref) object_ref = nullptr;
};

template <typename Call> bool Bind(void* handle, const char* name, Call& call) {
    call = reinterpret_cast<Call>(dlsym(handle, name));
    return call != nullptr;
}

const Library& Secrets() {
    static const Library library = [] {
        Library l;
        // Never closed: a detached worker may still run in it.
        void* handle = dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = dlerror();
            l.failure = std::string("libsecret could not be loaded: ") + (why ? why : "");
            return l;
        }
        l.loaded =
            Bind(handle, "secret_service_open_sync", l.service_open_sync) &&
            Bind(handle, "secret_service_search_sync", l.service_search_sync) &&
            Bind(handle, "secret_item_get_attributes", l.item_get_attributes) &&
            Bind(handle, "secret_item_get_secret", l.item_get_secret) &&
            Bind(handle, "secret_item_get_locked", l.item_get_locked) &&
            Bind(handle, "secret_value_get", l.value_get) &&
            Bind(handle, "secret_item_get_created", l.item_get_created) &&
            Bind(handle, "secret_value_unref", l.value_unref) &&
            Bind(handle, "secret_service_load_collections_sync", l.service_load_collections_sync) &&
            Bind(handle, "secret_service_get_collections", l.service_get_collections) &&
            Bind(handle, "secret_collection_get_locked", l.collection_get_locked) &&
            Bind(handle, "secret_service_unlock_sync", l.service_unlock_sync) &&
            Bind(handle, "secret_value_new", l.value_new) &&
            Bind(handle, "secret_service_store_sync", l.service_store_sync) &&
            Bind(handle, "secret_service_get_type", l.service_get_type) &&
            Bind(handle, "g_cancellable_new", l.cancellable_new) &&
            Bind(handle, "g_cancellable_cancel", l.cancellable_cancel) &&
            Bind(handle, "g_object_unref", l.object_unref) &&
            Bind(handle, "g_object_ref", l.object_ref);
        if (!l.loaded) l.failure = "libsecret lacks a call this program makes";
        return l;
    }();
    return library;
}

constexpr int default_answer_ms = 5000;
constexpr int default_call_ms = 60000;
constexpr int default_unprompted_call_ms = 5000;
std::atomic<int> answer_bound_ms{0};
std::atomic<int> call_bound_ms{0};

const SecretSchema* Schema() {
    static const SecretSchema schema = {
        "org.quillmate.DataProtection",
        SECRET_SCHEMA_NONE,
        {{"key-id", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return &schema;
}

// The bytes of a hex text of the right form (IsHex checked by the caller).
std::string Unhex(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
        out += static_cast<char>(digit(text[i]) * 16 + digit(text[i + 1]));
    }
    return out;
}

std::string ErrorText(GError* error) {
    std::string text = error && error->message ? error->message : "unknown error";
    return text;
}

// The state a caller and its worker share.
struct Job {
    std::mutex lock;
    std::condition_variable changed;
    bool opened = false;
    bool done = false;
    KeyAnswer answer;
    GCancellable* cancel = Secrets().cancellable_new();
    ~Job() { Secrets().object_unref(cancel); }
};

using Work = std::function<void(SecretService*, GCancellable*, KeyAnswer&)>;

// Opens the service and runs work on a worker thread, within the bounds.
KeyAnswer Run(Work work, bool prompt_allowed) {
    int answer_ms = answer_bound_ms.load();
    int call_ms = call_bound_ms.load();
    if (answer_ms <= 0) answer_ms = default_answer_ms;
    if (call_ms <= 0) call_ms = prompt_allowed ? default_call_ms : default_unprompted_call_ms;

    if (!Secrets().loaded) {
        KeyAnswer none;
        none.status = KeyAnswer::NoService;
        none.reason = Secrets().failure;
        return none;
    }
    auto job = std::make_shared<Job>();
    std::thread([job, work = std::move(work)] {
        GError* error = nullptr;
        SecretService* service =
            Secrets().service_open_sync(Secrets().service_get_type(), nullptr,
                                        SECRET_SERVICE_OPEN_SESSION, job->cancel, &error);
        KeyAnswer answer;
        if (!service) {
            answer.status = KeyAnswer::NoService;
            answer.reason = ErrorText(error);
            g_clear_error(&error);
        } else {
            {
                std::lock_guard<std::mutex> hold(job->lock);
                job->opened = true;
            }
            job->changed.notify_all();
            work(service, job->cancel, answer);
            Secrets().object_unref(service);
        }
        std::lock_guard<std::mutex> hold(job->lock);
        job->answer.status = answer.status;
        job->answer.id = answer.id;
        job->answer.key = answer.key;
        job->answer.reason = answer.reason;
        job->done = true;
        job->changed.notify_all();
    }).detach();

    KeyAnswer result;
    std::unique_lock<std::mutex> hold(job->lock);
    const auto answer_end = std::chrono::steady_clock::now() + std::chrono::milliseconds(answer_ms);
    if (!job->changed.wait_until(hold, answer_end, [&] { return job->opened || job->done; })) {
        Secrets().cancellable_cancel(job->cancel);
        result.status = KeyAnswer::NoService;
        result.reason =
            "the Secret Service did not answer within " + std::to_string(answer_ms) + " ms";
        return result;
    }
    const auto call_end = std::chrono::steady_clock::now() + std::chrono::milliseconds(call_ms);
    if (!job->changed.wait_until(hold, call_end, [&] { return job->done; })) {
        Secrets().cancellable_cancel(job->cancel);
        result.status = KeyAnswer::CallTimedOut;
        result.reason =
            "the Secret Service did not finish within " + std::to_string(call_ms) + " ms";
        return result;
    }
    result.status = job->answer.status;
    result.id = job->answer.id;
    result.key = job->answer.key;
    result.reason = job->answer.reason;
    Wipe(job->answer.key);
    return result;
}

// The valid keys of the schema that match attributes (may be null), oldest first; locked
// counts the matching items whose secret stayed locked.
struct Item {
    guint64 created;
    std::string id;
    std::string key;
};

bool Search(SecretService* service, GCancellable* cancel, GHashTable* attributes,
            bool prompt_allowed, std::vector<Item>& items, int& locked, std::string& reason) {
    locked = 0;
    GHashTable* none = nullptr;
    if (!attributes) attributes = none = g_hash_table_new(g_str_hash, g_str_equal);
    GError* error = nullptr;
    int flags = SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS;
    if (prompt_allowed) flags |= SECRET_SEARCH_UNLOCK;
    GList* found = Secrets().service_search_sync(
        service, Schema(), attributes, static_cast<SecretSearchFlags>(flags), cancel, &error);
    if (none) g_hash_table_unref(none);
    if (error) {
        reason = ErrorText(error);
        g_clear_error(&error);
        return false;
    }
    for (GList* at = found; at; at = at->next) {
        auto* item = static_cast<SecretItem*>(at->data);
        GHashTable* its = Secrets().item_get_attributes(item);
        const char* id =
            its ? static_cast<const char*>(g_hash_table_lookup(its, "key-id")) : nullptr;
        SecretValue* value = Secrets().item_get_secret(item);
        if (!value && Secrets().item_get_locked(item)) ++locked;
        if (id && value) {
            gsize size = 0;
            const gchar* secret = Secrets().value_get(value, &size);
            std::string hex(secret ? secret : "", secret ? size : 0);
            if (IsHex(id, 16) && IsHex(hex, 64))
                items.push_back({Secrets().item_get_created(item), id, Unhex(hex)});
            Wipe(hex);
        }
        if (value) Secrets().value_unref(value);
        if (its) g_hash_table_unref(its);
    }
    g_list_free_full(found, Secrets().object_unref);
    std::stable_sort(items.begin(), items.end(),
                     [](const Item& a, const Item& b) { return a.created < b.created; });
    return true;
}

// The collections of the service that are locked (a locked keyring shows none of its items,
// so a key may be inside one). Null when there are none or they cannot be listed.
GList* LockedCollections(SecretService* service, GCancellable* cancel) {
    GError* error = nullptr;
    if (!Secrets().service_load_collections_sync(service, cancel, &error)) {
        g_clear_error(&error);
        return nullptr;
    }
    GList* all = Secrets().service_get_collections(service);
    GList* locked = nullptr;
    for (GList* at = all; at; at = at->next)
        if (Secrets().collection_get_locked(static_cast<SecretCollection*>(at->data)))
            locked = g_list_prepend(locked, Secrets().object_ref(at->data));
    g_list_free_full(all, Secrets().object_unref);
    return locked;
}

enum class Finding { Error, Done, Locked };

// Search, and when nothing is found while some keyring is locked: with prompt_allowed, asks
// the service to unlock the locked keyrings (it may prompt the person) and searches again.
// Locked when nothing was found and a keyring or a matching item stays locked.
Finding Find(SecretService* service, GCancellable* cancel, GHashTable* attributes,
             bool prompt_allowed, std::vector<Item>& items, std::string& reason) {
    int locked_items = 0;
    if (!Search(service, cancel, attributes, prompt_allowed, items, locked_items, reason))
        return Finding::Error;
    if (!items.empty()) return Finding::Done;
    GList* locked = LockedCollections(service, cancel);
    if (locked && prompt_allowed) {
        GError* error = nullptr;
        Secrets().service_unlock_sync(service, locked, cancel, nullptr, &error);
        g_clear_error(&error);
        g_list_free_full(locked, Secrets().object_unref);
        if (!Search(service, cancel, attributes, prompt_allowed, items, locked_items, reason))
            return Finding::Error;
        if (!items.empty()) return Finding::Done;
        locked = LockedCollections(service, cancel);
    }
    const bool still_locked = locked != nullptr || locked_items > 0;
    g_list_free_full(locked, Secrets().object_unref);
    if (still_locked) {
        reason = "the keyring that may hold the key is locked";
        return Finding::Locked;
    }
    return Finding::Done;
}

void WipeItems(std::vector<Item>& items) {
    for (Item& item : items)
        Wipe(item.key);
    items.clear();
}

} // namespace

KeyAnswer::~KeyAnswer() {
    Wipe(key);
}

void Wipe(std::string& text) {
    if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
    text.clear();
}

bool SecureRandom(unsigned char* out, int size) {
    return RAND_bytes(out, size) == 1;
}

void SetTimeouts(int answer_ms, int call_ms) {
    answer_bound_ms = answer_ms > 0 ? answer_ms : 0;
    call_bound_ms = call_ms > 0 ? call_ms : 0;
}

KeyAnswer CurrentKey(bool create, bool prompt_allowed) {
    return Run(
        [create, prompt_allowed](SecretService* service, GCancellable* cancel, KeyAnswer& answer) {
            std::vector<Item> items;
            // A key that may be in a locked keyring is not replaced by a second one.
            if (Find(service, cancel, nullptr, prompt_allowed, items, answer.reason) !=
                Finding::Done) {
                answer.status = KeyAnswer::Failed;
                return;
            }
            if (!items.empty()) {
                answer.status = KeyAnswer::Found;
                answer.id = items.front().id;
                answer.key = items.front().key;
                WipeItems(items);
                return;
            }
            if (!create) {
                answer.status = KeyAnswer::NotFound;
                return;
            }
            unsigned char id[8], key[32];
            if (!SecureRandom(id, sizeof id) || !SecureRandom(key, sizeof key)) {
                answer.status = KeyAnswer::Failed;
                answer.reason = "no secure random bytes";
                return;
            }
            const std::string id_hex = Hex(id, sizeof id);
            std::string key_hex = Hex(key, sizeof key);
            GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
            g_hash_table_insert(attributes, const_cast<char*>("key-id"),
                                const_cast<char*>(id_hex.c_str()));
            SecretValue* value = Secrets().value_new(key_hex.c_str(), -1, "text/plain");
            GError* error = nullptr;
            const gboolean stored = Secrets().service_store_sync(
                service, Schema(), attributes, SECRET_COLLECTION_DEFAULT,
                "Quillmate data protection key", value, cancel, &error);
            Secrets().value_unref(value);
            g_hash_table_unref(attributes);
            Wipe(key_hex);
            if (!stored) {
                OPENSSL_cleanse(key, sizeof key);
                answer.status = KeyAnswer::Failed;
                answer.reason = ErrorText(error);
                g_clear_error(&error);
                return;
            }
            answer.status = KeyAnswer::Found;
            answer.id = id_hex;
            answer.key.assign(reinterpret_cast<const char*>(key), sizeof key);
            OPENSSL_cleanse(key, sizeof key);
        },
        prompt_allowed);
}

KeyAnswer KeyById(const std::string& id, bool prompt_allowed) {
    return Run(
        [id, prompt_allowed](SecretService* service, GCancellable* cancel, KeyAnswer& answer) {
            GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
            g_hash_table_insert(attributes, const_cast<char*>("key-id"),
                                const_cast<char*>(id.c_str()));
            std::vector<Item> items;
            const Finding found =
                Find(service, cancel, attributes, prompt_allowed, items, answer.reason);
            g_hash_table_unref(attributes);
            if (found != Finding::Done) {
                answer.status = KeyAnswer::Failed;
                return;
            }
            answer.status = KeyAnswer::NotFound;
            for (const Item& item : items)
                if (item.id == id) {
                    answer.status = KeyAnswer::Found;
                    answer.id = item.id;
                    answer.key = item.key;
                    break;
                }
            WipeItems(items);
        },
        prompt_allowed);
}

bool IsHex(const std::string& text, std::size_t length) {
    if (text.size() != length) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::string Hex(const unsigned char* bytes, std::size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

} // namespace qm::win::secrets
