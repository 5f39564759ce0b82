// Tests of the reader of cross-process records with listeners that several threads add and
// remove at once, each sending a record to its own listener over a real socket.
#include "platform/win/remotereader_private.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <unistd.h>

#include "platform/win/remotewindow_private.h"

namespace {

constexpr std::uint32_t kMark = 0x7151;

// Waits until the reader has queued a record: its notice descriptor turns readable (the limit
// only matters when the reader is broken).
bool RecordWaits() {
    pollfd p{qm::remote::ReaderReadyFd(), POLLIN, 0};
    return poll(&p, 1, 20000) == 1;
}

TEST(RemoteReader, ListenersOfSeveralThreadsAtOnceEachGetTheirOwnRecords) {
    char folder[] = "/tmp/qmreaderXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    constexpr int kThreads = 4, kRounds = 15;
    std::uint64_t ids[kThreads][kRounds] = {};
    std::atomic<int> failures{0}, finished{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                const std::string path = std::string(folder) + "/t" + std::to_string(t) + "r" +
                                         std::to_string(round) + ".sock";
                const int fd = qm::remote::RemoteListen(path);
                if (fd < 0) {
                    ++failures;
                    continue;
                }
                const std::uint64_t id = qm::remote::ReaderAdd(fd);
                ids[t][round] = id;
                // The answer is the listener the record reached: it must be this one.
                std::int64_t result = 0;
                if (!qm::remote::RemoteSend(path, kMark, static_cast<std::uint64_t>(t), id, nullptr,
                                            0, 20000, result) ||
                    result != static_cast<std::int64_t>(id))
                    ++failures;
                qm::remote::ReaderRemove(id);
                qm::remote::RemoteUnpublish(path);
            }
            ++finished;
        });

    // This thread stands for the user-interface thread: it answers every record.
    int answered = 0, misdelivered = 0;
    while (finished < kThreads) {
        qm::remote::ReceivedRecord record;
        if (!qm::remote::ReaderTake(record, false)) {
            usleep(1000);
            continue;
        }
        if (record.request.header.msg != kMark) {
            close(record.request.connection);
            continue;
        }
        ++answered;
        if (record.request.header.dw_data != record.listener) ++misdelivered;
        qm::remote::RemoteAnswer(record.request, static_cast<std::int64_t>(record.listener));
    }
    for (std::thread& t : workers)
        t.join();

    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(misdelivered, 0);
    EXPECT_EQ(answered, kThreads * kRounds);
    std::set<std::uint64_t> distinct;
    for (const auto& list : ids)
        for (std::uint64_t id : list)
            distinct.insert(id);
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kThreads * kRounds));
    EXPECT_EQ(distinct.count(0), 0u);
    rmdir(folder);
}

// A sender that gave up waiting (its time ran out before anyone took the record) has told its
// user that nothing was done: its record is dropped, while a posted record is still handed over.
TEST(RemoteReader, ARecordWhoseSenderGaveUpWaitingIsDroppedAndAPostedOneKept) {
    char folder[] = "/tmp/qmreaderXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/late.sock";
    const int fd = qm::remote::RemoteListen(path);
    ASSERT_GE(fd, 0);
    const std::uint64_t id = qm::remote::ReaderAdd(fd);

    // Nothing is left from before, so the notice turns readable only for this test's records.
    qm::remote::ReceivedRecord record;
    while (qm::remote::ReaderTake(record, false))
        close(record.request.connection);

    // Nobody takes records while the first is sent: the waiting sender's time runs out. The
    // reader queues that record (however long it takes to come to it) before the posted one is
    // sent, so it stands ahead of it in the queue.
    std::int64_t result = 0;
    EXPECT_FALSE(qm::remote::RemoteSend(path, kMark, 1, id, nullptr, 0, 300, result));
    ASSERT_TRUE(RecordWaits());
    EXPECT_TRUE(qm::remote::RemoteSend(path, kMark, 2, id, nullptr, 0, -1, result));

    // Everything queued is taken until the posted record has come.
    std::vector<std::uint64_t> taken;
    for (;;) {
        while (qm::remote::ReaderTake(record, false)) {
            if (record.request.header.msg == kMark) taken.push_back(record.request.header.wparam);
            close(record.request.connection);
        }
        if (std::find(taken.begin(), taken.end(), 2u) != taken.end() || !RecordWaits()) break;
    }
    EXPECT_EQ(taken, std::vector<std::uint64_t>{2});

    qm::remote::ReaderRemove(id);
    qm::remote::RemoteUnpublish(path);
    rmdir(folder);
}

} // namespace
