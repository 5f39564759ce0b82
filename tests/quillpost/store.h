// The shared state of the Quillpost test server: one account per user with its mailbox,
// shared files (content, settings, server time, expiry), file change counter, quota,
// calendar (events, change counter, rights given to other users, id allocator), presence
// and the program version it last logged in with; plus the installers offered for
// upgrade, kept as files of the pseudo-owner "$quillmate".
//
// Every connection of the server works on the one Store, so two connections of one user
// act as two computers of that user. All members are thread-safe (one mutex). Each change
// wakes the long polls waiting in any connection (see AddWaiter).
//
// File contents are files, never held in memory: each stored version is a file of its own in
// the store's folder (a fresh temporary folder, removed with the store), so files of
// gigabytes are stored and served in pieces. A version's file is removed when the last
// StoredFile that refers to it goes (replaced, deleted or expired, and no download still
// reading it).
#pragma once

#include "tests/quillpost/wire.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quillpost {

// The merge of an upload sent with merge="1" into the stored copy, line by line. A line
// "STAMP:KEY VALUE" (STAMP digits) is an entry of KEY; any other line is its own key. Every
// line of the copy stays in its place, and is replaced by the upload's line of the same key
// when that line's stamp is as new or newer (the upload is the later file, as a reader of the
// files takes the later file at equal stamps); the upload's lines of keys the copy lacks
// follow in the upload's order. Lines end as in the upload ("\r\n" when its first line does).
std::string MergeStampedLines(const std::string& copy, const std::string& upload);

// The owner of the installers that the upgrade fetches with "xfile_do_for".
inline constexpr const char* kInstallerOwner = "$quillmate";

// One version of a stored file's content: the file in the store's folder, removed when the
// last reference goes.
struct ContentFile {
    std::string path;
    explicit ContentFile(std::string file) : path(std::move(file)) {}
    ~ContentFile();
    ContentFile(const ContentFile&) = delete;
    ContentFile& operator=(const ContentFile&) = delete;
};

struct StoredFile {
    std::string data;   // the content, filled only by Store::GetFile (for tests)
    long long size = 0; // bytes of content
    std::shared_ptr<const ContentFile> content; // where the content is
    Pairs settings;           // the item's settings as the client sent them ("u_" pairs)
    long long time = 0;       // server time of the stored content, seconds since 1970
    long long expires_at = 0; // 0: never
};

struct MailMessage {
    std::string uid;
    std::string text; // the message with CR LF line ends, not dot-stuffed
};

struct Rights {
    bool read = false;
    bool write = false;
};

struct CalendarEntry {
    long long id = 0;
    long long change = 0; // "p_change" of the event
};

// What a content upload gives back: the file's server time and the counters after it.
struct StoreResult {
    long long time = 0;
    long long file_change = 0;
    long long event_change = 0;
};

// The values a long poll carries ("xlisten timeout=60 xcal=.. xfile=.. addr=..").
struct ListenValues {
    long long timeout_seconds = 60;
    std::optional<long long> own_calendar;
    std::optional<long long> files;
    std::vector<std::pair<std::string, long long>> contacts; // address, calendar change
};

class Store {
  public:
    Store();
    ~Store(); // removes the store's folder with every content file
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Accounts. `address` defaults to the name when it holds an '@', else name@domain.
    void AddUser(const std::string& name, const std::string& password,
                 const std::string& address = "");
    bool CheckPassword(const std::string& user, const std::string& password) const;
    bool HasUser(const std::string& user) const;
    std::string AddressOf(const std::string& user) const;
    // The account named by a user name or an address; nothing when there is none.
    // "$quillmate" resolves to itself.
    std::optional<std::string> ResolveOwner(const std::string& name_or_address) const;
    void SetDomain(const std::string& domain);
    void SetClientVersion(const std::string& user, const std::string& version);
    std::string ClientVersion(const std::string& user) const;

    // Mailbox.
    void AddMail(const std::string& user, const std::string& uid, const std::string& text);
    std::vector<MailMessage> Mailbox(const std::string& user) const;
    void RemoveMail(const std::string& user, const std::set<std::string>& uids);

    // Shared files. Names are the server names ("web/a.txt", "web/dir/", "default.abk").
    // Quota in kilobytes; 0 means unlimited.
    void SetQuota(const std::string& user, long long max_kb);
    // Whether storing `size` bytes under `name` keeps the user within the quota.
    bool FitsQuota(const std::string& user, const std::string& name, long long size) const;
    // With merge the data is merged into the stored copy by MergeStampedLines (a file not
    // yet stored is stored as sent).
    StoreResult PutFile(const std::string& user, const std::string& name, std::string data,
                        Pairs settings, long long expire_seconds, bool merge = false);
    // Takes over the file at content_path (made by NewContentPath and holding `size` bytes)
    // as the new content; with merge as PutFile.
    StoreResult PutFileFrom(const std::string& user, const std::string& name,
                            const std::string& content_path, long long size, Pairs settings,
                            long long expire_seconds, bool merge = false);
    // A fresh path in the store's folder for content being received.
    std::string NewContentPath();
    // The file with its content read into `data` (tests of small files).
    std::optional<StoredFile> GetFile(const std::string& owner, const std::string& name) const;
    // The file without reading its content: its size and content file, which stays readable
    // while the StoredFile is held, even when the file is replaced or deleted meanwhile.
    std::optional<StoredFile> FileInfo(const std::string& owner, const std::string& name) const;
    // The new file change counter; nothing when there is no such file.
    std::optional<long long> DeleteFile(const std::string& user, const std::string& name);
    std::optional<long long> PutInfo(const std::string& user, const std::string& name,
                                     Pairs settings);
    // The files matching any of the patterns, in name order, with the change counter.
    std::vector<std::pair<std::string, StoredFile>>
    ListFiles(const std::string& user, const std::vector<std::string>& patterns,
              long long* file_change) const;
    long long FileChange(const std::string& user) const;
    void QuotaKb(const std::string& user, long long* cur_kb, long long* max_kb) const;

    // Calendars, by owner account name. The owner has every right on its own calendar.
    Rights RightsOf(const std::string& owner, const std::string& user) const;
    void SetRights(const std::string& owner, const std::string& user, Rights rights);
    long long CalendarChange(const std::string& owner) const;
    std::vector<CalendarEntry> CalendarList(const std::string& owner) const;
    // The event's text without "id" and "p_change", and its change number.
    std::optional<std::pair<std::string, long long>> GetEvent(const std::string& owner,
                                                              long long id) const;
    // Stores the event text (pairs; "id" and "p_change" in it are dropped) and returns
    // its new change number, which is the calendar's new change value.
    long long SetEvent(const std::string& owner, long long id, const std::string& text);
    // The calendar's new change value; nothing when the event does not exist.
    std::optional<long long> DeleteEvent(const std::string& owner, long long id);
    // A fresh block of 1000 event ids: the value handed out is the highest id used so far
    // from the client's view (a multiple of 1000), so blocks of two computers never meet.
    long long NextIdRange(const std::string& owner);

    // Presence.
    void SetPresence(const std::string& user, const std::string& text);
    // Address and presence text of every other user that has set a presence.
    std::vector<std::pair<std::string, std::string>> ContactStatus(const std::string& user) const;
    long long PresenceSequence() const;

    // Installers offered for an upgrade, stored as files of "$quillmate".
    void AddInstaller(const std::string& version, const std::string& name, std::string data);
    std::optional<std::string> DownloadName(const std::string& version) const;

    // The long poll: the answer line when one of the values is out of date, or a presence
    // change of another user happened after `*presence_seen` (which is then advanced).
    std::optional<std::string> ListenAnswer(const std::string& user, const ListenValues& values,
                                            long long* presence_seen) const;
    // A long poll waits on an event descriptor; every change of the store writes to all
    // registered ones.
    void AddWaiter(int fd);
    void RemoveWaiter(int fd);
    // A number that grows with every change of what SaveState keeps.
    unsigned long long Generation() const;

    // The user's account as it stands, kept in `folder` so that a later server (a later run
    // of quillpost_server) goes on where this one stopped: its live files with their
    // contents, settings, server times and expiry, the file change counter and last file
    // time, the calendar with its change numbers, the id allocator, the rights given to
    // others and the quota. The folder holds "state.txt" and "content/" (one file per stored
    // version); "state.txt" is replaced whole, so a save cut short leaves the last one.
    // The password, mailbox and presence are not kept. False with `error` set on failure.
    bool SaveState(const std::string& user, const std::string& folder, std::string* error);
    // Puts a kept account in place of the user's files, calendar and counters (the account
    // itself, with its password, is added as usual). False with `error` set when the folder
    // holds no state or a state that cannot be read; the store is then left as it was.
    bool LoadState(const std::string& user, const std::string& folder, std::string* error);

  private:
    struct Account {
        std::string password;
        std::string address;
        std::string client_version;
        std::vector<MailMessage> mailbox;
        std::map<std::string, StoredFile> files;
        long long file_change = 0;
        long long last_file_time = 0;
        long long quota_kb = 0;
        long long calendar_change = 0;
        std::map<long long, std::pair<std::string, long long>> events;
        std::map<std::string, Rights> rights; // by user account name
        long long next_id_block = 1;
        std::string presence;
    };
    struct PresenceChange {
        long long sequence;
        std::string user;
        std::string address;
        std::string text;
    };

    Account& Get(const std::string& user);
    const Account* Find(const std::string& user) const;
    void Changed(); // with the mutex held
    long long NextFileTime(Account& account);
    // Writes data as a content file; aborts the test process when the disk refuses it.
    std::shared_ptr<const ContentFile> WriteContent(const std::string& data);
    StoreResult PutLocked(const std::string& user, const std::string& name,
                          std::shared_ptr<const ContentFile> content, long long size,
                          Pairs settings, long long expire_seconds, bool merge);

    mutable std::mutex mutex_;
    std::map<std::string, Account> accounts_;
    std::map<std::string, std::string> installers_; // version -> download name
    std::vector<PresenceChange> presence_changes_;
    std::set<int> waiters_;
    std::string domain_ = "quillpost.test";
    std::string folder_; // where the content files are
    unsigned long long next_content_ = 0;
    unsigned long long generation_ = 0;
};

} // namespace quillpost
