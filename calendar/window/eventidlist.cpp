// The numbers of event identities (see eventidlist.h).
#include "calendar/window/eventidlist.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace {

std::vector<EventID> entries;
std::unordered_map<std::string, int> numbers;

// The identity as one text: the number and the owner's bytes, which cannot run together.
std::string Key(const EventID& id) {
    std::string key = std::to_string(id.id);
    key += '\n';
    key += id.user.str();
    return key;
}

} // namespace

int EventIDToInt(const EventID& id) {
    const auto [place, added] = numbers.try_emplace(Key(id), static_cast<int>(entries.size()));
    if (added) entries.push_back(id);
    return place->second;
}

EventID IntToEventID(int n) {
    if (n >= 0 && n < static_cast<int>(entries.size())) return entries[n];
    EventID none;
    none.id = -1;
    return none;
}

void EventIDListFree() {
    entries.clear();
    entries.shrink_to_fit();
    numbers.clear();
}

int EventIDListCount() {
    return static_cast<int>(entries.size());
}
