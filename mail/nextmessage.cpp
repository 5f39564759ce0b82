// The neighbouring message in the full list (see nextmessage.h).
#include "mail/nextmessage.h"

#include <cstring>
#include <strings.h>
#include <vector>

#include "mail/cache.h"
#include "mail/flags.h"
#include "mail/folders.h"
#include "mail/listsort.h"
#include "runtime/trace.h"

namespace {

constexpr int kUnreadLookLimit = 1001;
constexpr int kLookLimit = 100001;

struct FullListPlaces {
    int version = -1;
    int count = -1;
    int unread_marks = -1; // MessageUnreadMarks() when worked out
    // place_of[folder][position]: the message's place in the order, -1 when it has none.
    std::vector<std::vector<int>> place_of;
    // The next and the previous place whose other party has the same hash (-1 at the ends);
    // a walk along them compares the addresses, so two parties of one hash stay apart.
    std::vector<int> next_same;
    std::vector<int> previous_same;
    // The next and the previous place whose message was unread when worked out.
    std::vector<int> next_unread;
    std::vector<int> previous_unread;
};

FullListPlaces places;

const char* OtherParty(const MessageIndex& record, int32_t* hash) {
    if (record.in_sent && record.to_addresses && record.to_addresses[0]) {
        if (hash) *hash = record.to_hashes ? record.to_hashes[0] : 0;
        return record.to_addresses[0];
    }
    if (hash) *hash = record.from_hash;
    return record.from_address ? record.from_address : "";
}

// The last place of each hash seen so far, in a table of open addressing.
class LastPlaces {
  public:
    explicit LastPlaces(int count) {
        size_t size = 16;
        while (size < size_t(count) * 2)
            size *= 2;
        slots_.assign(size, Slot{});
    }
    // The place last stored for the hash (-1 for none), and place stored in its stead.
    int Swap(int32_t hash, int place) {
        const size_t mask = slots_.size() - 1;
        for (size_t i = size_t(uint32_t(hash) * 2654435761u) & mask;; i = (i + 1) & mask) {
            Slot& slot = slots_[i];
            if (slot.place < 0) {
                slot = Slot{hash, place};
                return -1;
            }
            if (slot.hash == hash) {
                const int last = slot.place;
                slot.place = place;
                return last;
            }
        }
    }

  private:
    struct Slot {
        int32_t hash = 0;
        int place = -1;
    };
    std::vector<Slot> slots_;
};

void Build() {
    QM_TRACE();
    const MessageFullList& full = MessageFullListCurrent();
    places.version = full.version;
    places.count = full.count;
    places.unread_marks = MessageUnreadMarks();
    const AList<MESSAGE_FOLDER>& folders = MessageFolders();
    places.place_of.assign(folders.Count(), {});
    for (int n = 0; n < folders.Count(); ++n)
        places.place_of[n].assign(folders.Item(n).messages.Count(), -1);
    places.next_same.assign(full.count, -1);
    places.previous_same.assign(full.count, -1);
    places.next_unread.assign(full.count, -1);
    places.previous_unread.assign(full.count, -1);
    LastPlaces last(full.count);
    std::vector<char> unread(full.count, 0);
    for (int place = 0; place < full.count; ++place) {
        const int id = full.id[full.order[place]];
        const int folder = id / kMessageIdFolderStep;
        const int position = id % kMessageIdFolderStep - 1;
        if (folder < 0 || folder >= int(places.place_of.size()) || position < 0 ||
            position >= int(places.place_of[folder].size()))
            continue;
        places.place_of[folder][position] = place;
        const MessageIndex* record = MessageFolderRecordGet(id);
        if (!record) continue;
        unread[place] = !record->read;
        int32_t hash = 0;
        OtherParty(*record, &hash);
        const int before = last.Swap(hash, place);
        if (before >= 0) {
            places.next_same[before] = place;
            places.previous_same[place] = before;
        }
    }
    for (int place = full.count - 1, next = -1; place >= 0; --place) {
        places.next_unread[place] = next;
        if (unread[place]) next = place;
    }
    for (int place = 0, previous = -1; place < full.count; ++place) {
        places.previous_unread[place] = previous;
        if (unread[place]) previous = place;
    }
}

int PlaceOf(int id) {
    const MessageFullList& full = MessageFullListCurrent();
    if (places.version != full.version || places.count != full.count) Build();
    const int folder = id / kMessageIdFolderStep;
    const int position = id % kMessageIdFolderStep - 1;
    if (id <= 0 || folder >= int(places.place_of.size()) || position < 0 ||
        position >= int(places.place_of[folder].size()))
        return -1;
    const int place = places.place_of[folder][position];
    // The tables are the order's own: a place always holds the id it was found for.
    return place >= 0 && place < full.count && full.id[full.order[place]] == id ? place : -1;
}

} // namespace

int MessageListNextMessage(int id, bool same_user, bool backwards, bool unread_only) {
    const MessageIndex* record = MessageIndexGet(id);
    if (!record || record->deleted) return -1;
    const int start = PlaceOf(id);
    if (start < 0) return -1;
    const MessageFullList& full = MessageFullListCurrent();
    int32_t hash = 0;
    const char* party = OtherParty(*record, &hash);
    // While no message turned unread since the places were worked out, the unread ones lie
    // on the unread links (some may have been read since: they are stepped over).
    const bool unread_links =
        unread_only && !same_user && places.unread_marks == MessageUnreadMarks();
    const int limit = unread_only ? kUnreadLookLimit : kLookLimit;
    int looked = 0;
    int place = start;
    while (looked < limit) {
        int next;
        if (same_user)
            next = backwards ? places.previous_same[place] : places.next_same[place];
        else if (unread_links)
            next = backwards ? places.previous_unread[place] : places.next_unread[place];
        else
            next = backwards ? place - 1 : (place + 1 < full.count ? place + 1 : -1);
        if (next < 0) return -1;
        // The places stepped over count as looked at.
        looked += same_user ? 1 : (next > place ? next - place : place - next);
        if (looked > limit) return -1;
        place = next;
        const int candidate = full.id[full.order[place]];
        const MessageIndex* found = MessageFolderRecordGet(candidate);
        if (!found || found->deleted) continue;
        if (unread_only && found->read) continue;
        if (same_user) {
            int32_t other_hash = 0;
            const char* other = OtherParty(*found, &other_hash);
            if (other_hash != hash || strcasecmp(other, party) != 0) continue;
        }
        return candidate;
    }
    return -1;
}
