// The shared state of the Quillpost test server (see store.h).
#include "tests/quillpost/store.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace quillpost {

namespace {

// Keeps the accounts of the test server in memory, with their files, calendars, mail and presence,
// while the bytes of stored files lie in a temporary folder. Public calls take mutex_ and work
// through helpers such as Get, Find, PutLocked and Changed, which expect it to be held. A change
// raises a per-account counter where clients compare one, and Changed then raises the generation
// and wakes the registered descriptors; ListenAnswer tells a woken listener what differs from the
// values it knows. SaveState and LoadState carry an account over to another run through a folder.
long long Now() {
    return static_cast<long long>(std::time(nullptr));
}

// An expiry of 0 means that the file does not expire; otherwise it is gone from the very second of
// expires_at. Expired entries stay in the map, so code that walks or looks up files has to ask
// this first.
bool Live(const StoredFile& file) {
    return file.expires_at == 0 || file.expires_at > Now();
}

// Used by SetEvent, which keeps an event's number and change count beside its text; the other
// pairs stay in their order.
Pairs WithoutServerKeys(const Pairs& pairs) {
    Pairs kept;
    for (const auto& pair : pairs)
        if (pair.first != "id" && pair.first != "p_change") kept.push_back(pair);
    return kept;
}

// One line of a mergeable file. The key decides which lines of two copies stand for the same
// entry, and the stamp which of them wins.
struct StampedLine {
    std::string text; // without its line end
    std::string key;
    long long stamp = -1; // -1: not an entry line
};

// "170:color blue" gives stamp 170 and key "color", the part between the colon and the first
// blank. A line without leading digits and a colon is its own key with stamp -1. A final line end
// does not add an empty line.
std::vector<StampedLine> SplitStamped(const std::string& data) {
    std::vector<StampedLine> lines;
    size_t start = 0;
    while (start < data.size()) {
        size_t end = data.find('\n', start);
        if (end == std::string::npos) end = data.size();
        StampedLine line;
        line.text = data.substr(start, end - start);
        if (!line.text.empty() && line.text.back() == '\r') line.text.pop_back();
        start = end + 1;
        size_t digits = 0;
        while (digits < line.text.size() && line.text[digits] >= '0' && line.text[digits] <= '9')
            ++digits;
        // At most 18 digits are taken as a stamp, which fits a long long, so stoll cannot throw; a
        // longer number makes the line an ordinary one.
        if (digits > 0 && digits <= 18 && digits < line.text.size() && line.text[digits] == ':') {
            line.stamp = std::stoll(line.text.substr(0, digits));
            const size_t blank = line.text.find(' ', digits + 1);
            line.key = line.text.substr(
                digits + 1, blank == std::string::npos ? std::string::npos : blank - digits - 1);
        } else {
            line.key = line.text;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace

// For each key the line with the higher stamp wins, and the upload wins a tie. The copy "5:a old",
// "7:b x" merged with "6:a new", "7:b y", "3:c z" gives "6:a new", "7:b y", "3:c z". Replaced
// lines keep their place and new keys go to the end; a line missing from the upload stays, so a
// merge cannot delete.
std::string MergeStampedLines(const std::string& copy, const std::string& upload) {
    std::vector<StampedLine> merged = SplitStamped(copy);
    const std::vector<StampedLine> sent = SplitStamped(upload);
    std::map<std::string, size_t> where;
    // emplace keeps the first index of a key, so when the copy repeats a key, its first line is
    // the one compared and replaced.
    for (size_t i = 0; i < merged.size(); ++i)
        where.emplace(merged[i].key, i);
    for (const StampedLine& line : sent) {
        auto it = where.find(line.key);
        if (it == where.end()) {
            where.emplace(line.key, merged.size());
            // The index was noted before the push, so it names this new line, and a later upload
            // line with the same key is compared with it.
            merged.push_back(line);
        } else if (line.stamp >= merged[it->second].stamp) {
            merged[it->second] = line;
        }
    }
    // The first line of the upload sets the line end for the whole result, whatever the copy used.
    // The test for first_end > 0 keeps the look at the byte before it inside the string.
    const size_t first_end = upload.find('\n');
    const std::string eol =
        first_end != std::string::npos && first_end > 0 && upload[first_end - 1] == '\r' ? "\r\n"
                                                                                         : "\n";
    std::string out;
    // The last line gets a line end too, even when neither input ended with one.
    for (const StampedLine& line : merged)
        out += line.text + eol;
    return out;
}

// Reads a whole content file (for merges and for tests); aborts when it cannot be read.
static std::string ReadContent(const ContentFile& content) {
    std::string data;
    FILE* in = std::fopen(content.path.c_str(), "rb");
    if (!in) {
        std::perror(("quillpost store: cannot read " + content.path).c_str());
        std::abort();
    }
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        data.append(buffer, got);
    std::fclose(in);
    return data;
}

// The object owns its file on disk. It is held through shared pointers, so a version that was
// replaced or deleted stays readable until the last copy of its StoredFile is gone.
ContentFile::~ContentFile() {
    unlink(path.c_str());
}

Store::Store() {
    // mkdtemp fills in the X's in this string, which gives each store a folder of its own.
    std::string pattern = (std::filesystem::temp_directory_path() / "quillpost-store-XXXXXX");
    if (!mkdtemp(pattern.data())) {
        std::perror("quillpost store: cannot make its folder");
        std::abort();
    }
    folder_ = pattern;
    // The installers' account exists from the start. It has no password, and CheckPassword turns
    // away an empty one, so nobody can log in to it.
    accounts_[kInstallerOwner];
}

Store::~Store() {
    // Dropping the accounts first lets their content files unlink themselves while the folder
    // still stands; remove_all then takes whatever else is left in it.
    accounts_.clear();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

// Hands out a path for a caller that writes the content itself, as LoadState does. It takes the
// lock, so it must not be called with mutex_ held; WriteContent, which runs under the lock, builds
// its path on its own.
std::string Store::NewContentPath() {
    std::lock_guard lock(mutex_);
    return folder_ + "/" + std::to_string(++next_content_);
}

// Needs mutex_ held for the counter. A new number for each call means that an existing version is
// not overwritten, which readers outside the lock and the hard links of SaveState rely on.
std::shared_ptr<const ContentFile> Store::WriteContent(const std::string& data) {
    auto content =
        std::make_shared<const ContentFile>(folder_ + "/" + std::to_string(++next_content_));
    FILE* out = std::fopen(content->path.c_str(), "wb");
    // Buffered bytes may fail to reach the disk as late as fclose, so its result counts as part of
    // the write.
    if (!out || std::fwrite(data.data(), 1, data.size(), out) != data.size() ||
        std::fclose(out) != 0) {
        std::perror(("quillpost store: cannot write " + content->path).c_str());
        std::abort();
    }
    return content;
}

// Creates an empty account for an unknown name, so it is for changes; queries go through Find,
// which returns null instead. Both need mutex_ held.
Store::Account& Store::Get(const std::string& user) {
    return accounts_[user];
}

const Store::Account* Store::Find(const std::string& user) const {
    auto it = accounts_.find(user);
    return it == accounts_.end() ? nullptr : &it->second;
}

// Called with mutex_ held, after the change itself, so that a woken waiter that then takes the
// lock sees the new state.
void Store::Changed() {
    ++generation_;
    // An eventfd takes exactly eight bytes per write and adds them to its counter, so several
    // changes may reach the waiter as one wake-up.
    const uint64_t one = 1;
    for (int fd : waiters_) {
        // A full counter already wakes the waiter; nothing is lost when this write fails.
        [[maybe_unused]] ssize_t n = write(fd, &one, sizeof one);
    }
}

// With the clock at 1000 and a last time of 1000 the result is 1001, and 1002 for the next call in
// the same second. The times can thus run ahead of the clock for a while; they also keep rising
// when the clock is set back.
long long Store::NextFileTime(Account& account) {
    // Strictly increasing per account: the client compares server times exactly, so two
    // uploads within one second must still get different times.
    account.last_file_time = std::max(Now(), account.last_file_time + 1);
    return account.last_file_time;
}

// For a name that exists this replaces password and address and keeps everything else. The
// password is not part of the saved state, so it has to be given again in each run.
void Store::AddUser(const std::string& name, const std::string& password,
                    const std::string& address) {
    std::lock_guard lock(mutex_);
    Account& account = Get(name);
    account.password = password;
    // A given address comes first, then the name itself when it holds an '@', and otherwise the
    // name joined with the domain set at this moment. A later SetDomain does not alter it.
    account.address = !address.empty()                      ? address
                      : name.find('@') != std::string::npos ? name
                                                            : name + "@" + domain_;
}

// An empty stored password matches nothing, so an account that merely came into being through Get
// cannot be logged in to.
bool Store::CheckPassword(const std::string& user, const std::string& password) const {
    std::lock_guard lock(mutex_);
    const Account* account = Find(user);
    return account && !account->password.empty() && account->password == password;
}

bool Store::HasUser(const std::string& user) const {
    std::lock_guard lock(mutex_);
    return Find(user) != nullptr;
}

// An unknown user is answered with the given name itself, so the result cannot tell whether the
// account exists.
std::string Store::AddressOf(const std::string& user) const {
    std::lock_guard lock(mutex_);
    const Account* account = Find(user);
    return account ? account->address : user;
}

// An exact account name takes precedence over an address. Names are compared as they stand,
// addresses through Lower on both sides; the result is the account's name in either case.
std::optional<std::string> Store::ResolveOwner(const std::string& name_or_address) const {
    std::lock_guard lock(mutex_);
    if (Find(name_or_address)) return name_or_address;
    for (const auto& [name, account] : accounts_)
        if (!account.address.empty() && Lower(account.address) == Lower(name_or_address))
            return name;
    return std::nullopt;
}

void Store::SetDomain(const std::string& domain) {
    std::lock_guard lock(mutex_);
    domain_ = domain;
}

void Store::SetClientVersion(const std::string& user, const std::string& version) {
    std::lock_guard lock(mutex_);
    Get(user).client_version = version;
    // The generation rises, so the next save includes the version, but waiters are not woken,
    // since no listen answer depends on it.
    ++generation_;
}

std::string Store::ClientVersion(const std::string& user) const {
    std::lock_guard lock(mutex_);
    const Account* account = Find(user);
    return account ? account->client_version : "";
}

void Store::AddMail(const std::string& user, const std::string& uid, const std::string& text) {
    std::lock_guard lock(mutex_);
    Get(user).mailbox.push_back({uid, text});
    Changed();
}

// Returns a copy, so a caller keeps a steady view of the box while other connections add or remove
// mail.
std::vector<MailMessage> Store::Mailbox(const std::string& user) const {
    std::lock_guard lock(mutex_);
    const Account* account = Find(user);
    return account ? account->mailbox : std::vector<MailMessage>{};
}

// Removes by uid and not by position, so mail that arrived after the caller's copy was taken is
// not hit by a shifted index. Unknown uids are ignored.
void Store::RemoveMail(const std::string& user, const std::set<std::string>& uids) {
    std::lock_guard lock(mutex_);
    auto& box = Get(user).mailbox;
    std::erase_if(box, [&](const MailMessage& m) { return uids.count(m.uid) > 0; });
    Changed();
}

void Store::SetQuota(const std::string& user, long long max_kb) {
    std::lock_guard lock(mutex_);
    Get(user).quota_kb = max_kb;
    ++generation_;
}

// The file of the same name is left out of the sum because the upload would replace it. With a
// quota of 10 (10240 bytes) and 8000 bytes in other files, 2240 bytes fit and 2241 do not. A quota
// of 0 or less sets no limit. The put methods do not check this themselves, so it has to be asked
// first.
bool Store::FitsQuota(const std::string& user, const std::string& name, long long size) const {
    std::lock_guard lock(mutex_);
    const Account* account = Find(user);
    if (!account || account->quota_kb <= 0) return true;
    long long used = 0;
    for (const auto& [file_name, file] : account->files)
        if (file_name != name && Live(file)) used += file.size;
    return used + size <= account->quota_kb * 1024;
}

StoreResult Store::PutFile(const std::string& user, const std::string& name, std::string data,
                           Pairs settings, long long expire_seconds, bool merge) {
    std::lock_guard lock(mutex_);
    const auto size = static_cast<long long>(data.size());
    return PutLocked(user, name, WriteContent(data), size, std::move(settings), expire_seconds,
                     merge);
}

// Takes over the file at content_path, which is unlinked once no version refers to it. The size is
// used as given and not measured, so the file has to be completely written before the call.
StoreResult Store::PutFileFrom(const std::string& user, const std::string& name,
                               const std::string& content_path, long long size, Pairs settings,
                               long long expire_seconds, bool merge) {
    std::lock_guard lock(mutex_);
    return PutLocked(user, name, std::make_shared<const ContentFile>(content_path), size,
                     std::move(settings), expire_seconds, merge);
}

// The common end of both put methods, called with mutex_ held. The returned time and counters
// belong to this very change, because no other change can come between.
StoreResult Store::PutLocked(const std::string& user, const std::string& name,
                             std::shared_ptr<const ContentFile> content, long long size,
                             Pairs settings, long long expire_seconds, bool merge) {
    Account& account = Get(user);
    auto old = account.files.find(name);
    // There is something to merge with just when a live older version has content; otherwise the
    // upload is stored as it came.
    if (merge && old != account.files.end() && Live(old->second) && old->second.content) {
        // Merged files are the small settings files; they are merged in memory.
        const std::string merged =
            MergeStampedLines(ReadContent(*old->second.content), ReadContent(*content));
        // Letting go of the uploaded content here also unlinks its file, as the merged text now
        // takes its place.
        content = WriteContent(merged);
        size = static_cast<long long>(merged.size());
    }
    StoredFile& file = account.files[name];
    file.data.clear();
    file.size = size;
    // The previous version loses the map's reference, and its file goes as soon as no reader holds
    // a copy.
    file.content = std::move(content);
    // The settings are replaced as a whole, even when the content was merged.
    file.settings = std::move(settings);
    file.time = NextFileTime(account);
    file.expires_at = expire_seconds > 0 ? Now() + expire_seconds : 0;
    ++account.file_change;
    Changed();
    return {file.time, account.file_change, account.calendar_change};
}

std::optional<StoredFile> Store::GetFile(const std::string& owner, const std::string& name) const {
    // FileInfo copies the entry under the lock, and the reading happens outside it, so a large
    // file does not hold up other connections. The copy's shared pointer keeps the file on disk
    // even if it is replaced meanwhile.
    std::optional<StoredFile> file = FileInfo(owner, name);
    if (file && file->content) file->data = ReadContent(*file->content);
    return file;
}

std::optional<StoredFile> Store::FileInfo(const std::string& owner, const std::string& name) const {
    std::lock_guard lock(mutex_);
    const Account* account = Find(owner);
    if (!account) return std::nullopt;
    auto it = account->files.find(name);
    if (it == account->files.end() || !Live(it->second)) return std::nullopt;
    return it->second;
}

// A missing or expired file gives nothing and leaves the counter alone, so clients are not told of
// a change that did not happen.
std::optional<long long> Store::DeleteFile(const std::string& user, const std::string& name) {
    std::lock_guard lock(mutex_);
    Account& account = Get(user);
    auto it = account.files.find(name);
    if (it == account.files.end() || !Live(it->second)) return std::nullopt;
    account.files.erase(it);
    ++account.file_change;
    Changed();
    return account.file_change;
}

std::optional<long long> Store::PutInfo(const std::string& user, const std::string& name,
                                        Pairs settings) {
    std::lock_guard lock(mutex_);
    Account& account = Get(user);
    auto it = account.files.find(name);
    if (it == account.files.end() || !Live(it->second)) return std::nullopt;
    // Content and file time stay as they are; a client learns of new settings through the raised
    // file counter.
    it->second.settings = std::move(settings);
    ++account.file_change;
    Changed();
    return account.file_change;
}

// The counter is read under the same lock as the list, so both describe one state. An unknown user
// gets an empty list and 0, and an empty pattern list matches nothing.
std::vector<std::pair<std::string, StoredFile>>
Store::ListFiles(const std::string& user, const std::vector<std::string>& patterns,
                 long long* file_change) const {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<std::string, StoredFile>> listed;
    const Account* account = Find(user);
    *file_change = account ? account->file_change : 0;
    if (!account) return listed;
    for (const auto& [name, file] : account->files) {
        if (!Live(file)) continue;
        for (const auto& pattern : patterns) {
            if (MatchesPattern(pattern, name)) {
                listed.emplace_back(name, file);
                // A file that fits several patterns is listed once.
                break;
            }
        }
    }
    return listed;
}

long long Store::FileChange(const std::string& user) const {
    std::lock_guard lock(mutex_);
    const Account* account = Find(user);
    return account ? account->file_change : 0;
}

void Store::QuotaKb(const std::string& user, long long* cur_kb, long long* max_kb) const {
    std::lock_guard lock(mutex_);
    const Account* account = Find(user);
    // The sum is rounded up to whole kilobytes: 1 and 1024 bytes give 1, 1025 bytes give 2.
    // FitsQuota compares exact bytes instead.
    long long used = 0;
    if (account)
        for (const auto& [name, file] : account->files)
            if (Live(file)) used += file.size;
    *cur_kb = (used + 1023) / 1024;
    *max_kb = account ? account->quota_kb : 0;
}

// An owner may do everything in their own account, even one the store does not know. For others,
// an unknown owner or a missing entry gives default Rights.
Rights Store::RightsOf(const std::string& owner, const std::string& user) const {
    if (owner == user) return {true, true};
    std::lock_guard lock(mutex_);
    const Account* account = Find(owner);
    if (!account) return {};
    auto it = account->rights.find(user);
    return it == account->rights.end() ? Rights{} : it->second;
}

void Store::SetRights(const std::string& owner, const std::string& user, Rights rights) {
    std::lock_guard lock(mutex_);
    Get(owner).rights[user] = rights;
    Changed();
}

long long Store::CalendarChange(const std::string& owner) const {
    std::lock_guard lock(mutex_);
    const Account* account = Find(owner);
    return account ? account->calendar_change : 0;
}

// Each entry pairs an event's number with the calendar counter at its last change, so a client can
// see which events it has to fetch again.
std::vector<CalendarEntry> Store::CalendarList(const std::string& owner) const {
    std::lock_guard lock(mutex_);
    std::vector<CalendarEntry> list;
    if (const Account* account = Find(owner))
        for (const auto& [id, event] : account->events)
            list.push_back({id, event.second});
    return list;
}

std::optional<std::pair<std::string, long long>> Store::GetEvent(const std::string& owner,
                                                                 long long id) const {
    std::lock_guard lock(mutex_);
    const Account* account = Find(owner);
    if (!account) return std::nullopt;
    auto it = account->events.find(id);
    if (it == account->events.end()) return std::nullopt;
    return it->second;
}

long long Store::SetEvent(const std::string& owner, long long id, const std::string& text) {
    std::lock_guard lock(mutex_);
    Account& account = Get(owner);
    // The event is marked with the counter value it caused: with the counter at 7, both the
    // counter and the event's change become 8.
    long long change = ++account.calendar_change;
    account.events[id] = {FormatPairs(WithoutServerKeys(ParsePairs(text))), change};
    Changed();
    return change;
}

std::optional<long long> Store::DeleteEvent(const std::string& owner, long long id) {
    std::lock_guard lock(mutex_);
    Account& account = Get(owner);
    // Erasing an unknown number changes nothing, so the counter stays and no waiter is woken.
    if (account.events.erase(id) == 0) return std::nullopt;
    long long change = ++account.calendar_change;
    Changed();
    return change;
}

long long Store::NextIdRange(const std::string& owner) {
    std::lock_guard lock(mutex_);
    ++generation_;
    // Returns the start of a block of 1000 numbers and moves on: a block counter of 3 gives 3000
    // now and 4000 next time. The counter is saved with the state, so a later run goes on with
    // fresh blocks.
    return Get(owner).next_id_block++ * 1000;
}

void Store::SetPresence(const std::string& user, const std::string& text) {
    std::lock_guard lock(mutex_);
    Account& account = Get(user);
    account.presence = text;
    // Sequence numbers start at 1 and rise by one across all users, which lets a listener remember
    // its place in the log with a single number.
    long long sequence = presence_changes_.empty() ? 1 : presence_changes_.back().sequence + 1;
    presence_changes_.push_back({sequence, user, account.address, text});
    Changed();
}

std::vector<std::pair<std::string, std::string>>
Store::ContactStatus(const std::string& user) const {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<std::string, std::string>> list;
    // Users with an empty presence text are left out, and so is the asking user.
    for (const auto& [name, account] : accounts_)
        if (name != user && !account.presence.empty())
            list.emplace_back(account.address, account.presence);
    return list;
}

// A listener that begins with this value as its presence_seen is told just of later changes; 0
// means that there was none yet.
long long Store::PresenceSequence() const {
    std::lock_guard lock(mutex_);
    return presence_changes_.empty() ? 0 : presence_changes_.back().sequence;
}

// Writes straight into the installers' account without PutLocked, so neither its file counter nor
// the generation moves. Several versions may point to one name; storing that name again replaces
// the content for all of them.
void Store::AddInstaller(const std::string& version, const std::string& name, std::string data) {
    std::lock_guard lock(mutex_);
    Account& owner = Get(kInstallerOwner);
    StoredFile& file = owner.files[name];
    file.size = static_cast<long long>(data.size());
    file.content = WriteContent(data);
    file.time = NextFileTime(owner);
    installers_[version] = name;
}

std::optional<std::string> Store::DownloadName(const std::string& version) const {
    std::lock_guard lock(mutex_);
    auto it = installers_.find(version);
    if (it == installers_.end()) return std::nullopt;
    return it->second;
}

// Compares the listener's values with the current state and returns the first difference, in the
// order own calendar, contacts' calendars, files, presence. Nothing means that there is no news
// and the caller can go on waiting. Values are compared for inequality, so a client whose number
// is higher than the server's is notified too.
std::optional<std::string> Store::ListenAnswer(const std::string& user, const ListenValues& values,
                                               long long* presence_seen) const {
    std::lock_guard lock(mutex_);
    const Account* account = Find(user);
    if (!account) return std::nullopt;
    if (values.own_calendar && *values.own_calendar != account->calendar_change)
        return "+OK XCAL -";
    // Addresses match through Lower, but the answer repeats the address in the spelling the
    // listener gave.
    for (const auto& [address, value] : values.contacts) {
        for (const auto& [name, other] : accounts_) {
            if (Lower(other.address) != Lower(address) || name == user) continue;
            // A calendar the user may not read is never reported as changed.
            auto right = other.rights.find(user);
            if (right == other.rights.end() || !right->second.read) continue;
            if (other.calendar_change != value) return "+OK XCAL " + address;
        }
    }
    if (values.files && *values.files != account->file_change) return "+OK XFILE";
    for (const auto& change : presence_changes_) {
        // One presence change is reported per call. With presence_seen at 4 and the log holding 5
        // (the user's own), 6 and 7, this call reports 6 and the next one 7.
        if (change.sequence <= *presence_seen || change.user == user) continue;
        *presence_seen = change.sequence;
        return "+OK XSTATUS " + change.address + " " + change.text;
    }
    return std::nullopt;
}

// The descriptor stays the caller's, and the store just writes to it. It has to be removed before
// it is closed, or a later change would write to whatever reuses its number.
void Store::AddWaiter(int fd) {
    std::lock_guard lock(mutex_);
    waiters_.insert(fd);
}

void Store::RemoveWaiter(int fd) {
    std::lock_guard lock(mutex_);
    waiters_.erase(fd);
}

// For noticing unsaved changes, read this before SaveState: a change that slips in between then
// causes one more save instead of being missed.
unsigned long long Store::Generation() const {
    std::lock_guard lock(mutex_);
    return generation_;
}

namespace {

// Texts of the state file are kept as hexadecimal digits, so that no blank, line end or
// byte of a name or pair text can be taken for the file's own structure.
std::string Hex(const std::string& text) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() * 2 + 1);
    out += 'x'; // never empty, so that a field always stands
    // An unsigned char keeps bytes from 0x80 up positive, so that the shifted value is a valid
    // index. "Jo" becomes "x4a6f" and an empty text "x".
    for (unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Accepts just what Hex writes: the 'x', then pairs of lower-case digits, hence an odd length. On
// a bad digit the text may be partly filled, so it counts only when the result is true.
bool Unhex(const std::string& field, std::string* text) {
    if (field.empty() || field[0] != 'x' || field.size() % 2 != 1) return false;
    text->clear();
    for (size_t i = 1; i < field.size(); i += 2) {
        auto value = [](char c) {
            return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        };
        const int high = value(field[i]), low = value(field[i + 1]);
        if (high < 0 || low < 0) return false;
        *text += static_cast<char>(high * 16 + low);
    }
    return true;
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    // The "<=" gives an empty line one empty field, so a caller may look at the first field
    // unchecked. Two blanks in a row give an empty field between them.
    while (start <= line.size()) {
        size_t blank = line.find(' ', start);
        if (blank == std::string::npos) blank = line.size();
        fields.push_back(line.substr(start, blank - start));
        start = blank + 1;
    }
    return fields;
}

bool Number(const std::string& field, long long* value) {
    if (field.empty()) return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it, so an old value would spoil the test
    // below. The field must also be used up to its end: "12a" is refused.
    errno = 0;
    *value = std::strtoll(field.c_str(), &end, 10);
    return errno == 0 && end == field.c_str() + field.size();
}

// LoadState compares the first line with this as a whole and refuses a file that begins otherwise.
constexpr const char* kStateHeader = "quillpost-state 1";

} // namespace

// Works in three steps: content files are added, state.txt is replaced, and then unused content is
// removed. A run that ends in between leaves a state.txt whose content files are all there. The
// lock is held throughout, so the saved parts belong together. Mail, presence, password and
// address are not written.
bool Store::SaveState(const std::string& user, const std::string& folder, std::string* error) {
    namespace fs = std::filesystem;
    std::lock_guard lock(mutex_);
    const Account* account = Find(user);
    if (!account) {
        *error = "no account " + user;
        return false;
    }
    std::error_code code;
    const fs::path content_folder = fs::path(folder) / "content";
    fs::create_directories(content_folder, code);
    if (code) {
        *error = "cannot make " + content_folder.string() + ": " + code.message();
        return false;
    }
    // A stored version's file never changes, so a version kept once is kept under a name of
    // its own (this store's folder and the version's number) and never written again.
    const std::string run = fs::path(folder_).filename().string();
    std::string text = std::string(kStateHeader) + "\n";
    text += "counters " + std::to_string(account->file_change) + " " +
            std::to_string(account->last_file_time) + " " +
            std::to_string(account->calendar_change) + " " +
            std::to_string(account->next_id_block) + " " + std::to_string(account->quota_kb) + "\n";
    text += "client_version " + Hex(account->client_version) + "\n";
    std::set<std::string> kept;
    for (const auto& [name, file] : account->files) {
        if (!Live(file)) continue;
        // Stands for a file without content, and LoadState knows the word. Other kept names
        // contain the run's name and a number, so they cannot equal it.
        std::string kept_name = "empty";
        if (file.content) {
            kept_name = run + "-" + fs::path(file.content->path).filename().string();
            const fs::path target = content_folder / kept_name;
            if (!fs::exists(target, code)) {
                // The content gets its final name after it is complete, since a target that exists
                // is taken as finished above. A hard link saves the copying; where linking fails,
                // for example across file systems, the bytes are copied.
                const fs::path partial = target.string() + ".part";
                fs::remove(partial, code);
                fs::create_hard_link(file.content->path, partial, code);
                if (code) fs::copy_file(file.content->path, partial, code);
                if (!code) fs::rename(partial, target, code);
                if (code) {
                    *error = "cannot keep " + name + ": " + code.message();
                    return false;
                }
            }
            kept.insert(kept_name);
        }
        text += "file " + Hex(name) + " " + std::to_string(file.size) + " " +
                std::to_string(file.time) + " " + std::to_string(file.expires_at) + " " +
                kept_name + " " + Hex(FormatPairs(file.settings)) + "\n";
    }
    for (const auto& [id, event] : account->events)
        text += "event " + std::to_string(id) + " " + std::to_string(event.second) + " " +
                Hex(event.first) + "\n";
    for (const auto& [other, rights] : account->rights)
        text += "rights " + Hex(other) + " " + (rights.read ? "1" : "0") + " " +
                (rights.write ? "1" : "0") + "\n";
    // LoadState looks for this line to tell a complete file from one that was cut short.
    text += "end\n";
    const std::string state = (fs::path(folder) / "state.txt").string();
    const std::string partial = state + ".new";
    FILE* out = std::fopen(partial.c_str(), "wb");
    // The bytes are forced to disk before the rename, so that the new name does not come to stand
    // for data that was not yet written.
    const bool written = out && std::fwrite(text.data(), 1, text.size(), out) == text.size() &&
                         std::fflush(out) == 0 && fsync(fileno(out)) == 0;
    if (out && std::fclose(out) != 0) {
        *error = "cannot write " + partial;
        return false;
    }
    if (!written || std::rename(partial.c_str(), state.c_str()) != 0) {
        *error = "cannot write " + state;
        return false;
    }
    // Versions no longer referred to go once the new state stands.
    for (const auto& entry : fs::directory_iterator(content_folder, code))
        if (kept.count(entry.path().filename().string()) == 0) fs::remove(entry.path(), code);
    return true;
}

// Reads everything into local objects first and touches the account after all of it has proved
// readable, so a failure leaves the account as it was. Password, address, mail and presence are
// not in the file and stay unchanged on success.
bool Store::LoadState(const std::string& user, const std::string& folder, std::string* error) {
    namespace fs = std::filesystem;
    const fs::path state = fs::path(folder) / "state.txt";
    FILE* in = std::fopen(state.c_str(), "rb");
    if (!in) {
        *error = "no state in " + folder;
        return false;
    }
    std::string text;
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        text.append(buffer, got);
    std::fclose(in);

    Account loaded;
    struct KeptFile {
        std::string name, kept;
        StoredFile file;
    };
    std::vector<KeptFile> files;
    bool ended = false;
    size_t start = 0;
    int number = 0;
    while (start < text.size() && !ended) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        const std::vector<std::string> f = Fields(line);
        // A line is bad until a branch accepts it, so an unknown keyword or a wrong number of
        // fields ends the loading with the line's number.
        bool good = false;
        if (number == 1) {
            good = line == kStateHeader;
        } else if (f[0] == "counters" && f.size() == 6) {
            good = Number(f[1], &loaded.file_change) && Number(f[2], &loaded.last_file_time) &&
                   Number(f[3], &loaded.calendar_change) && Number(f[4], &loaded.next_id_block) &&
                   Number(f[5], &loaded.quota_kb);
        } else if (f[0] == "client_version" && f.size() == 2) {
            good = Unhex(f[1], &loaded.client_version);
        } else if (f[0] == "file" && f.size() == 7) {
            KeptFile kept;
            std::string settings;
            // The kept name becomes part of a path below, so one that is empty, holds a '/' or is
            // a dot entry is refused; it can then name nothing outside the content folder.
            good = Unhex(f[1], &kept.name) && Number(f[2], &kept.file.size) &&
                   Number(f[3], &kept.file.time) && Number(f[4], &kept.file.expires_at) &&
                   Unhex(f[6], &settings) && !f[5].empty() && f[5].find('/') == std::string::npos &&
                   f[5] != "." && f[5] != "..";
            kept.kept = f[5];
            kept.file.settings = ParsePairs(settings);
            if (good) files.push_back(std::move(kept));
        } else if (f[0] == "event" && f.size() == 4) {
            long long id = 0, change = 0;
            std::string event_text;
            good = Number(f[1], &id) && Number(f[2], &change) && Unhex(f[3], &event_text);
            if (good) loaded.events[id] = {event_text, change};
        } else if (f[0] == "rights" && f.size() == 4) {
            std::string other;
            good =
                Unhex(f[1], &other) && (f[2] == "0" || f[2] == "1") && (f[3] == "0" || f[3] == "1");
            if (good) loaded.rights[other] = {f[2] == "1", f[3] == "1"};
        } else if (line == "end") {
            good = ended = true;
        }
        if (!good) {
            *error = state.string() + ": line " + std::to_string(number) + " cannot be read";
            return false;
        }
    }
    if (!ended) {
        *error = state.string() + " is cut short";
        return false;
    }
    // Each kept version is copied into this store's own folder, which it removes at its end.
    for (KeptFile& kept : files) {
        if (kept.kept == "empty") continue;
        // NewContentPath takes the lock itself, which is why the copying is done before this
        // method locks.
        const std::string path = NewContentPath();
        std::error_code code;
        fs::copy_file(fs::path(folder) / "content" / kept.kept, path, code);
        // The size noted in the state must match the copied file, which catches truncated content.
        // Copies made for earlier files are unlinked when the local list goes away on return.
        if (code || static_cast<long long>(fs::file_size(path, code)) != kept.file.size) {
            fs::remove(path, code);
            *error = "the content of " + kept.name + " in " + folder + " cannot be read";
            return false;
        }
        kept.file.content = std::make_shared<const ContentFile>(path);
    }
    std::lock_guard lock(mutex_);
    Account& account = Get(user);
    account.files.clear();
    for (KeptFile& kept : files)
        account.files[kept.name] = std::move(kept.file);
    // The counters are taken over and not counted up, so a client that knows the numbers of the
    // earlier run finds them unchanged.
    account.file_change = loaded.file_change;
    account.last_file_time = loaded.last_file_time;
    account.calendar_change = loaded.calendar_change;
    account.next_id_block = loaded.next_id_block;
    account.quota_kb = loaded.quota_kb;
    account.client_version = loaded.client_version;
    account.events = std::move(loaded.events);
    account.rights = std::move(loaded.rights);
    Changed();
    return true;
}

} // namespace quillpost
