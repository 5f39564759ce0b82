// Windows of other processes: how a window that another process may look up is published, and
// how a WM_COPYDATA record travels to it and its handler's result travels back.
//
// The API lets any program find a top-level window by its class and title
// (FindWindow) and send it WM_COPYDATA, which the system copies into the receiver and which
// blocks the sender until the receiver's window procedure has answered. Here each published
// window listens on a Unix stream socket in the private run-time folder
// ($XDG_RUNTIME_DIR/quillmate, mode 0700):
//
//     win-<title hash>-<class hash>.sock      (NameHash of runtimefolder_private.h)
//
// so that a lookup by title alone (FindWindow with no class, as the second-instance code does)
// is a directory scan for "win-<title hash>-*". One connection carries one record:
//
//     request  = RemoteHeader, then cbData bytes, then the sender shuts its side down
//     reply    = RemoteReply (sent only when the record was accepted)
//
// The receiver refuses (closes the connection without a reply, so the sender's SendMessage
// gives 0) a peer of another user (SO_PEERCRED), a header with the wrong magic or size, a
// record larger than RemoteMaxData, and a record whose length differs from what its header
// announces. The sender's time-out bounds all of its work: the connect (a listener that takes
// no connections, such as a stopped process, fills its queue, and the sender tries again until
// the time runs out), the hand-over of the record and the wait for the reply. A post hands its
// record over within a few seconds or gives up.
//
// Records are read off the user-interface thread (remotereader_private.h). A sender that waits for
// its answer still handles the records that reach its own windows meanwhile from senders that wait
// in turn (the receiver may send back to it), so neither side waits out its time-out. The sender
// also checks that the listener belongs to its own user before it sends.
//
// This module is plain POSIX; the message layer (messages.cpp) hands records to windows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qm::remote {

// The largest record one WM_COPYDATA may carry across processes. The program's records are a
// few kilobytes; the limit only keeps a wrong or hostile peer from making us allocate freely.
constexpr std::uint32_t RemoteMaxData = 1u << 20;

constexpr std::uint32_t RemoteMagic = 0x44434d51; // "QMCD"

// The request header, in host byte order (both ends run on one machine).
struct RemoteHeader {
    std::uint32_t magic;
    std::uint32_t header_size; // sizeof(RemoteHeader)
    std::uint32_t msg;         // the message number (WM_COPYDATA)
    std::uint32_t cb_data;     // bytes of data that follow the header
    std::uint64_t wparam;
    std::uint64_t dw_data;
    std::uint32_t flags; // RemoteFlagWaits when the sender waits for the result
    std::uint32_t reserved;
};

// The sender waits for the handler's result (SendMessage); without it the record was posted.
constexpr std::uint32_t RemoteFlagWaits = 1;

struct RemoteReply {
    std::uint32_t magic;
    std::uint32_t reserved;
    std::int64_t result;
};

// One accepted record, ready for the window procedure.
struct RemoteRequest {
    int connection = -1; // the open connection to answer on (RemoteAnswer closes it)
    RemoteHeader header{};
    std::vector<unsigned char> data;
};

// The socket path of a window with that class and title, in the private run-time folder
// (runtimefolder_private.h); empty when no safe folder can be had.
std::string RemoteSocketPath(const std::string& window_class, const std::string& title);

// The socket path of a published window with that title (and that class unless the class is
// empty), or the empty text when no live window is there. Stale socket files (no listener)
// are skipped; a listener of this user whose queue is full (its process takes no connections)
// counts as live, and the call never waits for it.
std::string RemoteFind(const std::string& window_class, const std::string& title);

// The 32-bit number of a published window (never 0): a hash of its socket's file name, so that
// any process of the user can work it out from the path and find the path from it. Records of
// the API carry window handles in 4 bytes; this number travels there.
std::uint32_t RemoteNumber(const std::string& path);

// The socket path of the live published window with that number, or the empty text.
std::string RemoteFindNumber(std::uint32_t number);

// Starts listening on path (a stale file there is replaced; a live listener is not, and the
// call fails). Gives the listening descriptor, or -1.
int RemoteListen(const std::string& path);

// Stops listening: closes the descriptor and removes the socket file.
void RemoteUnlisten(int fd, const std::string& path);

// Removes the socket file of a listener whose descriptor the reader owns (remotereader_private.h).
void RemoteUnpublish(const std::string& path);

// Whether a peer with that user id may send us records: only our own user may.
bool RemotePeerAllowed(std::uint32_t peer_uid);

// Whether a received request is well formed: the header's magic and size are ours, cb_data is
// at most RemoteMaxData and exactly received_data bytes followed the header.
bool RemoteRecordValid(const RemoteHeader& header, std::size_t header_bytes,
                       std::size_t received_data);

// Accepts one connection on a listening descriptor and reads its record, waiting at most
// timeout_ms for the sender's bytes. Gives true with request filled in (the caller must then
// call RemoteAnswer); false when the connection was refused or broken (it is closed then).
bool RemoteAccept(int listen_fd, int timeout_ms, RemoteRequest& request);

// Sends the handler's result and closes the connection.
void RemoteAnswer(RemoteRequest& request, std::int64_t result);

// Sends one record to the window listening on path: connects, hands the record over and waits
// for its result, all within timeout_ms.
// Gives true and the result, or false when there is no listener, the record was refused or the
// time ran out. A negative timeout_ms posts: the call gives true once the record is handed over
// and does not wait for the result.
// While it waits, each time wake_fd (when not -1) becomes readable, on_wake is called: the
// message layer handles there the records that reach this process's windows meanwhile.
bool RemoteSend(const std::string& path, std::uint32_t msg, std::uint64_t wparam,
                std::uint64_t dw_data, const void* data, std::uint32_t cb_data, int timeout_ms,
                std::int64_t& result, int wake_fd = -1, void (*on_wake)() = nullptr);

} // namespace qm::remote
