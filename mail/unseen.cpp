// The unseen and reminder lists (see unseen.h).
#include "mail/unseen.h"

#include "mail/cache.h"

namespace {

constexpr int kUnseenOrderedLimit = 200;

AList<int> unseen_ids;
AList<int> reminder_ids;

// Inserts the id before the first listed message whose key is greater than the record's, or
// appends it; a listed id whose record is gone counts as not greater.
template <class Key> void InsertOrdered(AList<int>& list, const MessageIndex& record, Key key) {
    for (int i = 0; i < list.Count(); ++i) {
        const MessageIndex* listed = MessageIndexGet(list.Item(i));
        if (listed && key(*listed) > key(record)) {
            list.Insert(i, record.id);
            return;
        }
    }
    list.Add(record.id);
}

} // namespace

const AList<int>& MessageUnSeenList() {
    return unseen_ids;
}

const AList<int>& MessageReminderList() {
    return reminder_ids;
}

int MessageNumReminders() {
    return reminder_ids.Count();
}

void MessageReminderAdd(const MessageIndex& record) {
    MessageReminderDelete(record);
    if (record.reminder == 0) return;
    InsertOrdered(reminder_ids, record, [](const MessageIndex& r) { return r.reminder; });
}

void MessageReminderDelete(const MessageIndex& record) {
    reminder_ids.Remove(record.id);
}

void MessageUnSeenAdd(const MessageIndex& record) {
    if (record.seen) return;
    if (unseen_ids.Count() >= kUnseenOrderedLimit) {
        unseen_ids.Add(record.id);
        return;
    }
    InsertOrdered(unseen_ids, record, [](const MessageIndex& r) { return r.date; });
}

void MessageUnSeenDelete(const MessageIndex& record) {
    unseen_ids.Remove(record.id);
}

void MessageUnSeenClear() {
    unseen_ids.Clear();
}

void MessageReminderClear() {
    reminder_ids.Clear();
}
