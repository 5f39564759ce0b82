// The test server's shared state under several connection threads at once: every change of
// every thread is kept, and the counters and id blocks never give one value twice.
#include "tests/quillpost/store.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace quillpost {
namespace {

// Four threads run the same mix of store calls against one Store, each keeping the values it got
// back in its own slot. Once all are joined, the main thread merges the slots into sets, where a
// value handed out twice would shrink the count. It then compares how far the counters moved and
// reads the stored entries back.
TEST(Store, ChangesOfSeveralConnectionThreadsAtOnceAreAllKept) {
    Store store;
    store.AddUser("ann", "secret");
    store.AddUser("bob", "secret");
    // Read after the users are added, so the later checks measure only what the threads added,
    // whatever the counters start at.
    const long long files_before = store.FileChange("ann");
    const long long events_before = store.CalendarChange("ann");
    const long long presence_before = store.PresenceSequence();

    constexpr int kThreads = 4, kRounds = 100;
    // Each thread appends only to seen[t], so the vectors need no lock; the main thread reads them
    // after the joins.
    struct Seen {
        std::vector<long long> id_blocks, file_changes, event_changes;
    } seen[kThreads];
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&store, &seen, t] {
            for (int round = 0; round < kRounds; ++round) {
                // Unique per thread and round, such as "2_17", so no file name or mail uid is
                // written twice.
                const std::string tag = std::to_string(t) + "_" + std::to_string(round);
                seen[t].id_blocks.push_back(store.NextIdRange("ann"));
                seen[t].file_changes.push_back(
                    store.PutFile("ann", "f" + tag + ".txt", "data " + tag, {}, 0).file_change);
                // The ids of the threads do not overlap: thread 2 in round 5 uses 2 * 100 + 5 + 1
                // = 206, and all together cover 1 to 400.
                seen[t].event_changes.push_back(
                    store.SetEvent("ann", t * kRounds + round + 1, "subject=\"" + tag + "\""));
                store.AddMail("bob", "uid" + tag, "Subject: " + tag + "\r\n\r\nbody\r\n");
                store.SetPresence("bob", "online " + tag);
            }
        });
    for (std::thread& thread : threads)
        thread.join();

    std::set<long long> id_blocks, file_changes, event_changes;
    for (const Seen& s : seen) {
        id_blocks.insert(s.id_blocks.begin(), s.id_blocks.end());
        file_changes.insert(s.file_changes.begin(), s.file_changes.end());
        event_changes.insert(s.event_changes.begin(), s.event_changes.end());
    }
    constexpr std::size_t kAll = kThreads * kRounds;
    EXPECT_EQ(id_blocks.size(), kAll);
    EXPECT_EQ(file_changes.size(), kAll);
    EXPECT_EQ(event_changes.size(), kAll);
    EXPECT_EQ(store.FileChange("ann"), files_before + static_cast<long long>(kAll));
    EXPECT_EQ(store.CalendarChange("ann"), events_before + static_cast<long long>(kAll));
    EXPECT_EQ(store.PresenceSequence(), presence_before + static_cast<long long>(kAll));
    EXPECT_EQ(store.CalendarList("ann").size(), kAll);
    EXPECT_EQ(store.Mailbox("bob").size(), kAll);
    int missing = 0;
    for (int t = 0; t < kThreads; ++t)
        for (int round = 0; round < kRounds; ++round) {
            const std::string tag = std::to_string(t) + "_" + std::to_string(round);
            std::optional<StoredFile> file = store.GetFile("ann", "f" + tag + ".txt");
            // Adds 1 for an absent or altered file; the short circuit keeps an empty optional from
            // being read.
            missing += !file || file->data != "data " + tag;
        }
    EXPECT_EQ(missing, 0);
}

} // namespace
} // namespace quillpost
