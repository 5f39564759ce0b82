// The message list's tables and their sorting (see listsort.h).
#include "mail/listsort.h"

#include <memory>
#include <vector>

#include "baselib/text.h"
#include "mail/folders.h"
#include "runtime/assertions.h"

namespace {

// The vectors own the memory and list holds plain pointers into them, so they must not be resized
// once list is set. to_from and subject hold only pointers: the texts belong to others and must
// live as long as their entries are used.
struct ShownTables {
    std::vector<int> id, order;
    std::vector<int32_t> date;
    std::vector<const char*> to_from, subject;
    MessageShownList list;
};
struct FullTables {
    std::vector<int> id, order;
    std::vector<int32_t> date;
    MessageFullList list;
};

// One workspace for each table, handed to bucket_sort on each sort and released by
// MessageListSortFree.
BucketSortHandle shown_workspace;
BucketSortHandle full_workspace;

// The full list was built from the store as it is now (or filled by hand and sorted).
bool full_list_current = false;

// The comparison's view of the shown list, set before each sort.
int sort_column = 0;
// bucket_sort's callbacks receive only the entries, so column and direction reach them through
// these variables.
bool sort_ascending = false;

const char* Text(const char* text) {
    return text ? text : "";
}

// Compares instead of subtracting, so no difference can overflow.
int Order(long long a, long long b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

// Descending order of two entries by the column and its tie-breaks (negative puts a first).
int CompareDescending(int a, int b) {
    const MessageShownList& l = MessageShownListGet();
    // The arguments are swapped to put the larger first: dates 200 for a and 100 for b give
    // Order(100, 200) = -1, so a comes first.
    const int date = Order(l.date[b], l.date[a]);
    const int from = text_casecmp(Text(l.to_from[b]), Text(l.to_from[a]));
    const int subject = text_casecmp(Text(l.subject[b]), Text(l.subject[a]));
    switch (sort_column) {
    case 0:
        return date ? date : from ? from : subject;
    case 1:
        return from ? from : date ? date : subject;
    default:
        return subject ? subject : date ? date : from;
    }
}

int ShownCompare(const void* x, const void* y) {
    const int c = CompareDescending(*static_cast<const int*>(x), *static_cast<const int*>(y));
    // Turns the tie-breaks round too, so ascending is the exact reverse of descending for entries
    // that differ.
    return sort_ascending ? -c : c;
}

// Runs in the same direction as ShownCompare, a smaller key for an earlier place. A text key
// covers four characters at most, so equal keys do not mean equal texts.
int ShownKey(const void* x) {
    const int e = *static_cast<const int*>(x);
    const MessageShownList& l = MessageShownListGet();
    int key = 0;
    switch (sort_column) {
    case 0:
        // Dates are seconds since 1970 and non-negative in the index; a negative one keys as 0.
        key = l.date[e] > 0 ? -l.date[e] : 0;
        break;
    case 1:
        key = -MessageTextSortKey(l.to_from[e]);
        break;
    case 2:
        key = -MessageTextSortKey(l.subject[e]);
        break;
    default:
        return 0;
    }
    return sort_ascending ? -key : key;
}

int FullCompare(const void* x, const void* y) {
    const MessageFullList& l = MessageFullListGet();
    return Order(l.date[*static_cast<const int*>(y)], l.date[*static_cast<const int*>(x)]);
}

int FullKey(const void* x) {
    const int32_t date = MessageFullListGet().date[*static_cast<const int*>(x)];
    return date > 0 ? -date : 0;
}

} // namespace

MessageShownList& MessageShownListGet() {
    static std::unique_ptr<ShownTables> t;
    if (!t) {
        t = std::make_unique<ShownTables>();
        t->id.resize(kMessageListMax);
        t->order.resize(kMessageListMax);
        t->date.resize(kMessageListMax);
        t->to_from.resize(kMessageListMax);
        t->subject.resize(kMessageListMax);
        t->list.id = t->id.data();
        t->list.order = t->order.data();
        t->list.date = t->date.data();
        t->list.to_from = t->to_from.data();
        t->list.subject = t->subject.data();
    }
    return t->list;
}

MessageFullList& MessageFullListGet() {
    static std::unique_ptr<FullTables> t;
    if (!t) {
        t = std::make_unique<FullTables>();
        t->id.resize(kMessageListMax);
        t->order.resize(kMessageListMax);
        t->date.resize(kMessageListMax);
        t->list.id = t->id.data();
        t->list.order = t->order.data();
        t->list.date = t->date.data();
    }
    return t->list;
}

// When the table is full it returns false and changes nothing. The order table is filled only by
// DoSort.
bool MessageShownListAdd(int id, int32_t date, const char* to_from, const char* subject) {
    MessageShownList& l = MessageShownListGet();
    if (l.count >= kMessageListMax) return false;
    l.id[l.count] = id;
    l.date[l.count] = date;
    l.to_from[l.count] = to_from;
    l.subject[l.count] = subject;
    ++l.count;
    return true;
}

bool MessageFullListAdd(int id, int32_t date) {
    MessageFullList& l = MessageFullListGet();
    if (l.count >= kMessageListMax) return false;
    l.id[l.count] = id;
    l.date[l.count] = date;
    ++l.count;
    return true;
}

// Packs the first four characters, A to Z lowered, into one int: "Ab" and "ab" both give (97 <<
// 23) + (98 << 15) = 816906240. Null and empty texts give 0.
int MessageTextSortKey(const char* text) {
    if (!text) return 0;
    static constexpr int kShift[4] = {23, 15, 7, 0};
    int key = 0;
    for (int i = 0; i < 4 && text[i]; ++i) {
        int c = static_cast<unsigned char>(text[i]);
        if (c >= 'A' && c <= 'Z') c += 32;
        // Only bits 0 to 6 are left for the fourth character; the largest key is then exactly
        // 2147483647, so neither the sum nor its negation overflows.
        if (i == 3) c &= 0x7F;
        key += c << kShift[i];
    }
    return key;
}

void DoSort(int column, bool ascending) {
    MessageShownList& l = MessageShownListGet();
    sort_column = column;
    sort_ascending = ascending;
    // Only order is sorted, the entries stay in place: dates 100, 300, 200 give 1, 2, 0
    // descending.
    for (int i = 0; i < l.count; ++i)
        l.order[i] = i;
    const int started = lib_timer_start();
    bucket_sort(&shown_workspace, l.order, l.count, sizeof(int), 2 * l.count, ShownCompare,
                ShownKey);
    lib_timer_end("DoSort", started);
}

void DoFullListSort() {
    MessageFullList& l = MessageFullListGet();
    for (int i = 0; i < l.count; ++i)
        l.order[i] = i;
    bucket_sort(&full_workspace, l.order, l.count, sizeof(int), 2 * l.count, FullCompare, FullKey);
    // Goes up with each sort, so a changed version tells that the order was made anew.
    ++l.version;
    full_list_current = true;
}

// Rebuilds nothing itself; however many marks are set, the next MessageFullListCurrent rebuilds
// once.
void MessageFullListMarkOld() {
    full_list_current = false;
}

MessageFullList& MessageFullListCurrent() {
    MessageFullList& full = MessageFullListGet();
    if (full_list_current) return full;
    const int started = lib_timer_start();
    full.count = 0;
    AList<MESSAGE_FOLDER>& folders = MessageFolders();
    for (int n = 0; n < folders.Count(); ++n) {
        const MESSAGE_FOLDER& folder = folders.Item(n);
        if (folder.is_trash) continue;
        // The break leaves this folder only; in a full table each later folder stops at its first
        // message that is not deleted.
        for (int p = 0; p < folder.messages.Count(); ++p)
            if (!folder.messages.Item(p).deleted &&
                !MessageFullListAdd(MessageFolderIndexToID(folder, p),
                                    folder.messages.Item(p).date))
                break;
    }
    // Also sets full_list_current, so further calls return at once until the list is marked old.
    DoFullListSort();
    lib_timer_end("full list", started);
    return full;
}

// Frees the sorting workspaces only; both tables keep their entries.
void MessageListSortFree() {
    bucket_sort_handle_free(&shown_workspace);
    bucket_sort_handle_free(&full_workspace);
}
