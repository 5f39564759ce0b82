// The upload client protocol: another program of the same user asks the running copy to share
// a file and to open its modules. It sends a request record as WM_COPYDATA (dwData: the number
// of the registered message "QuillmateCmdLine") to the messaging window, which hands the
// record to QuillmateProcessCommandLineMessage; the answer goes back to the client's window as
// WM_COPYDATA (wParam 0, dwData: the number of "QuillmateCmdLineDone", data: the reply text and
// its zero byte).
//
// The request record, little-endian 32-bit values:
//
//     offset 0     client window: the number of the client's window that gets the reply
//                  (qm::RemoteWindowNumber of the system layer)
//     offset 4     argument count, signed: slots in use, argument 0 (the client's program) included
//     offset 8     50 slots of 100 bytes; slot i holds argument i, a zero-ended text
//     offset 5008  the client's current folder, a zero-ended text, to the end of the data
//
// Only processes of the same user reach the messaging window (the system layer refuses other
// users' records, messages.h). A record is checked against its length before any of it is
// used: a record shorter than 5,009 bytes, an argument count outside 1 to 50, an argument slot
// in use or a folder without its zero byte is refused: it changes nothing, and the client
// window (when the record is long enough to name one) gets an error reply.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/vcl/ansistring.h"
#include "platform/win/wintypes.h"
#include "shell/uploadfiles.h"

constexpr int kUploadMaxArguments = 50;
constexpr std::size_t kUploadSlotSize = 100;
constexpr std::size_t kUploadSlotsOffset = 8;
constexpr std::size_t kUploadFolderOffset =
    kUploadSlotsOffset + kUploadSlotSize * kUploadMaxArguments;
// The fixed part and the zero byte of an empty folder.
constexpr std::size_t kUploadRecordMinimum = kUploadFolderOffset + 1;

// A request record read and checked.
struct UploadRequest {
    DWORD client_window = 0;
    std::vector<AnsiString> arguments; // argument 0 first
    AnsiString current_folder;
};

// Reads a request record of that many bytes. True with request filled in; false with the
// reason (a sentence for the error reply) when the record breaks the layout above.
bool UploadRequestRead(const void* record, std::size_t length, UploadRequest& request,
                       std::string& reason);

// The bytes of a request record, as a client sends them (tests and clients). Arguments longer
// than 99 characters, or more than 50 of them, cannot be written: the result is then empty.
std::vector<unsigned char> UploadRequestRecord(DWORD client_window,
                                               const std::vector<AnsiString>& arguments,
                                               const AnsiString& current_folder);

// What one request asks for, worked out from its arguments.
struct UploadCommand {
    AnsiString reply;          // empty unless help was asked for or an argument was unknown
    AnsiString file;           // the file to share, joined to the current folder; empty: none
    UploadFileOptions options; // the share request
    int start_flags = 0;       // start flags (startflags.h) of the start switches given
};

// Works out a request: the options from slot 1 on, the file joined to the current folder when
// it holds no path. Changes nothing.
UploadCommand UploadCommandParse(const UploadRequest& request);

// The help text (not translated), with the program version in its first line.
AnsiString UploadHelpText();

// Handles one request record of that many bytes (the WM_COPYDATA's lpData and cbData): shares
// the named file (UploadFiles), sends the reply to the client window, then hands the start
// flags to the start handler. Gives 1, which the messaging window returns to the client; a
// refused record (see above) gives 0.
LRESULT QuillmateProcessCommandLineMessage(const void* record, DWORD length);

// Where the start flags of a request go: start-up sets it to the function that carries out
// start flags. Unset, the flags are logged and dropped.
using UploadStartHandler = void (*)(int flags);
void SetUploadStartHandler(UploadStartHandler handler);
