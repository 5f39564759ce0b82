// The reader of cross-process records: one thread per process that accepts the connections of
// every published window and reads their records, so that a slow, stalled or hostile peer
// never holds the user-interface thread. Only complete, checked records (same user, header
// and length as remotewindow_private.h describes) are handed over, through a queue whose notice
// descriptor the user-interface thread watches; that thread runs the window procedure and
// answers on the record's connection.
//
// A connection gets RemoteReadTimeoutMs to deliver its whole record and is then dropped;
// at most RemoteMaxPending connections are read at once (more are refused at once), so
// stalled peers cost the program nothing but a descriptor each and never delay the others.
#pragma once

#include "platform/win/remotewindow_private.h"

#include <cstdint>

namespace qm::remote {

constexpr int RemoteReadTimeoutMs = 2000;
constexpr int RemoteMaxPending = 64;

// One complete record for the listener it came through.
struct ReceivedRecord {
    std::uint64_t listener = 0;
    RemoteRequest request;
};

// Hands a listening descriptor (RemoteListen) to the reader, which owns it from now on;
// gives the listener's number. Starts the reader on first use. Any thread.
std::uint64_t ReaderAdd(int listen_fd);

// Stops reading the listener: the reader closes its descriptor, and records of it not yet
// taken are dropped (their senders get no answer). Any thread.
void ReaderRemove(std::uint64_t listener);

// Takes the oldest waiting record (with waiting_senders_only, the oldest whose sender waits
// for an answer, as a sender blocked in SendMessage handles only those). False when none.
// A record whose sender waited for its answer and has since closed its connection (its time
// ran out, or it ended) is dropped, never handed over: that sender has already reported that
// nothing was done. A posted record is handed over whatever its sender has done since.
bool ReaderTake(ReceivedRecord& record, bool waiting_senders_only);

// A descriptor that is readable while records may wait (an eventfd). ReaderTake clears it
// when the queue is empty; ReaderNotice sets it again when records are left.
int ReaderReadyFd();
void ReaderNotice();

} // namespace qm::remote
