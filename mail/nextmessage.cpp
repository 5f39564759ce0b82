// The neighbouring message in the full list (see nextmessage.h).
#include "mail/nextmessage.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "mail/cache.h"
#include "mail/folders.h"
#include "mail/listsort.h"
#include "runtime/trace.h"

namespace {

constexpr int kUnreadLookLimit = 1001;
constexpr int kLookLimit = 100001;

struct FullListPlaces {
    int version = -1;
    int count = -1;
    // place_of[folder][position]: the message's place in the order, -1 when it has none.
    std::vector<std::vector<int>> place_of;
    std::vector<int> next_same; // the next place of the same other party, -1 at the end
    std::vector<int> previous_same;
};

FullListPlaces places;

std::string Lowered(const char* text) {
    std::string out = text ? text : "";
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

const char* OtherParty(const MessageIndex& record) {
    if (record.in_sent && record.to_addresses && record.to_addresses[0])
        return record.to_addresses[0];
    return record.from_address ? record.from_address : "";
}

void Build() {
    QM_TRACE();
    const MessageFullList& full = MessageFullListGet();
    places.version = full.version;
    places.count = full.count;
    places.place_of.assign(MessageFolders().Count(), {});
    places.next_same.assign(full.count, -1);
    places.previous_same.assign(full.count, -1);
    std::unordered_map<std::string, int> last_place;
    for (int place = 0; place < full.count; ++place) {
        const int id = full.id[full.order[place]];
        const int folder = id / kMessageIdFolderStep;
        const int position = id % kMessageIdFolderStep - 1;
        if (folder < 0 || folder >= int(places.place_of.size()) || position < 0) continue;
        std::vector<int>& of_folder = places.place_of[folder];
        if (int(of_folder.size()) <= position) of_folder.resize(position + 1, -1);
        of_folder[position] = place;
        const MessageIndex* record = MessageFolderRecordGet(id);
        if (!record) continue;
        auto [it, added] = last_place.try_emplace(Lowered(OtherParty(*record)), place);
        if (!added) {
            places.next_same[it->second] = place;
            places.previous_same[place] = it->second;
            it->second = place;
        }
    }
}

int PlaceOf(int id) {
    const MessageFullList& full = MessageFullListGet();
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
    const MessageFullList& full = MessageFullListGet();
    auto step = [&](int place) {
        if (same_user) return backwards ? places.previous_same[place] : places.next_same[place];
        place += backwards ? -1 : 1;
        return place < full.count ? place : -1;
    };
    const int limit = unread_only ? kUnreadLookLimit : kLookLimit;
    int looked = 0;
    for (int place = step(start); place >= 0 && looked < limit; place = step(place), ++looked) {
        const int candidate = full.id[full.order[place]];
        const MessageIndex* record = MessageFolderRecordGet(candidate);
        if (!record || record->deleted) continue;
        if (unread_only && record->read) continue;
        return candidate;
    }
    return -1;
}
