// The POP3 session with the Quillpost server (RFC 1939, STLS of RFC 2595), extended by the
// server's own commands: one line socket (guisocket.h), a login ("user"/"pass" or the product
// login "quillmate_user"/"quillmate_pass"), an optional switch to TLS, an optional probe for a
// virus-scanning proxy, and then one kind of work on the connection: generic server commands
// (DoCommand, the long poll included) or shared-file transfers (PutFile, GetFile,
// PutFileGetList, PutFileDelete). Every piece of work ends with exactly one OnCompletion(id,
// code, text), whatever happens, provided the owner starts work only before the first, after
// the previous completion or from inside OnCompletion (which is how commands follow each other
// on one connection). OnClosed(id) comes on every close, before any completion the close causes.
//
// The protocol is one state machine (GuiPopState, changed only by SetState) driven by the
// socket: DoLine handles each received line in the current state; a handler passes the line
// on to the next state, waits for the next line, or (raw downloads) stops the line splitting.
//
// Completion codes (texts are translated, then filled in):
//   0  done: the reply ('+' line; a multi-line reply with every line and "." each ended by
//      "\n"); a refused download also ends with 0 and its refusal line
//   1  no connection or no response: "No internet connection available. Failed to connect to
//      server (%s:%d)", "Failed to connect to server (%s:%d)", "No response from server
//      (%s:%d) after %d seconds"
//   2  the connection closed with work outstanding: "Connection to server closed
//      unexpectedly (%s:%d)"
//   3  refused: the server's line, "Bad email server greeting (%s)", "POP PutFile failed
//      (%s)", or one of the session's own refusals below
//   4  cancelled: "Canceled"
//   5  password refused: "POP Authentication failed (%s)" (never holds the password)
//   6  user command refused: "POP Authentication failed (%s) (sent %s)"
//   9  "stls" refused: the reply line
//   10 the user command refused with "-ERR MSG ": the text after those nine characters
//
// Choices, and why:
//  - With a plain connection chosen (type 0) the session asks "capa" first and switches to
//    TLS with "stls" when the server offers it; the password goes in plain text only when
//    the server offers no TLS. A server that does not know "capa" gets the plain login.
//  - A multi-line reply ends at the line "." alone; one leading '.' of any other line is
//    removed (dot-stuffing), so a data line that begins with '.' no longer ends the reply.
//    The closing "." stays the last line of the reply text.
//  - A command that does not fit in one line of the socket (kMaxCommandLine with its prefix
//    and line end), or that holds CR, LF or NUL, is refused with code 3 and "Command
//    refused: %s" and never sent (cut or split, it would ask for something else); only a
//    command queued with DoLongCommand goes in the server's long-command frame instead.
//  - Received lines are capped by the socket (GuiSocket::kMaxLine); an announced download
//    size above kMaxDownload, or one that cannot be allocated, fails with code 3 and
//    "Download refused: %s" and the connection is closed (the bytes cannot be skipped).
//  - A multi-line reply is capped the same way: a command's reply or a mailbox listing
//    above kMaxReply (SetMaxReply), or a mail message above kMaxDownload, fails with code 3
//    and "Reply too long from server (more than %d bytes)", and the connection is closed.
//  - A user name or password whose login command does not fit in one line is refused at
//    once with code 3 and "Command refused: %s", before anything of the login is sent.
//  - A Base64 download whose "." comes before the announced size fails with code 3 and
//    "Download incomplete (%lld of %lld bytes)"; the raw download's short end is the close (2).
//  - A refused "xdata" reply is noticed: the upload fails with "POP PutFile failed (%s)"
//    and the first refusal, and "QUIT" follows.
//  - File names, the owner of a download and the upload's pair text holding CR, LF or NUL
//    are refused: PutFile and GetFile give false and queue nothing; PutFileDelete leaves
//    such names out (each logged). A user name or password holding them fails the login
//    with code 5 before anything is sent.
//  - `last_sent` after the password command holds "pass ****" (or the product verb with
//    "****"), never the password.
//
// Streamed transfers (PutFileFrom, GetFileTo): files of any size, with 64-bit sizes on the
// wire and in the counts, in bounded memory. An upload is read from its file one piece
// (kStreamPiece bytes, or that many as "xdata" lines) at a time, the next piece only once the
// socket has written the previous one; its size is the file's when PutFileFrom opens it. A
// download is written to the temporary file the owner names (DownloadTempPath gives the one
// beside a target, which the owner's rescans leave alone), piece by piece as it arrives, and
// is complete and closed when OnCompletion reports code 0 with the '+' reply; the owner then
// puts it in place. Every other end of the download (a refusal, a failure, a cancel, the
// session deleted) removes the temporary file; a refused download never makes one.
//  - A file that ends before its announced size while it is uploaded (it was cut meanwhile)
//    fails with code 3 and "Upload incomplete (%lld of %lld bytes)", and the connection is
//    closed, since the server still waits for the rest of the announced bytes.
//  - A reply that comes while the upload is still being sent (the server refused it or gave
//    up) ends the upload with code 3 and that reply, and the connection is closed.
//  - A download that cannot be written (disk full, the temporary file cannot be made) fails
//    with code 3 and "Download could not be written (%s)", and the connection is closed.
//
// The mail check (CheckMail): after the login, "uidl" lists the mailbox; every message whose
// id the UIDL store file lacks is fetched with "retr" and handed to the owner's message
// callback, and its id is stored at once (one "%s %d" line per id, the id and the time it
// was first seen); the messages first seen more than 60 seconds earlier are deleted with
// "dele"; "QUIT" commits the deletions, after which the store holds exactly the messages left
// on the server. A refused "uidl", "retr" or "dele" ends the check with code 3 and the reply.
//  - A check that ends normally reports code 0 with the reply to "QUIT" (the deletions are
//    committed only then); a "QUIT" that is refused reports code 3. Without this the close
//    after "QUIT" would report the check as a failed connection (code 2).
//  - A message callback that refuses a message ends the check with code 4, "Canceled" (the
//    owner's own decision, not a closed connection). An unset callback takes nothing.
//  - The store file is replaced whole or not at all, so a crash while it is written never
//    leaves a store that makes the next check fetch every message again.
//  - Every check starts with no deletion noted: a failed check never rewrites the store from
//    an earlier check's listing.
#pragma once

#include <cstddef>
#include <cstdio>
#include <vector>

#include "platform/vcl/ansistring.h"
#include "platform/vcl/closure.h"
#include "platform/vcl/tobject.h"
#include "foundation/dbuffer.h"
#include "net/uidltable.h"
#include "runtime/alist.h"

class GuiSocket;

enum GuiPopState {
    E_CLOSED,                              // no connection; lines are ignored
    E_OPENING,                             // waiting for the greeting
    E_SEND_USER,                           // "user NAME"
    E_SENT_USER,                           // its reply
    E_SEND_XFILE_USER,                     // "quillmate_user NAME VERSION"
    E_SEND_PASS,                           // "pass PASSWORD"
    E_SEND_XFILE_PASS,                     // "quillmate_pass PASSWORD"
    E_SENT_PASS,                           // its reply
    E_AFTER_AUTHENTICATION,                // chooses the work
    E_PUTFILE_SEND_NAME,                   // the upload command
    E_PUTFILE_SENT_NAME,                   // its reply
    E_PUTFILE_SEND_DATA,                   // raw bytes or "xdata" lines
    E_PUTFILE_SENT_DATA,                   // counting the replies
    E_PUTFILE_SEND_DELETE,                 // "xfile_delete NAME"
    E_PUTFILE_SENT_DELETE,                 // its reply
    E_GETFILE_SEND,                        // the download command
    E_GETFILE_SENT,                        // its reply
    E_GETFILE_RECEIVING_BINARY,            // raw content, no lines
    E_SENT_BIGLINE_START,                  // a framing line's reply
    E_GETFILE_RECEIVING_BASE64,            // Base64 content lines up to "."
    E_GETFILE_COMPLETE,                    // reports the download
    E_SEND_GENERIC_COMMAND,                // the idle state of a command session
    E_SENT_GENERIC_COMMAND,                // the first reply line
    E_GENERIC_COMMAND_RECEIVING_LINES,     // the lines of a multi-line reply
    E_GENERIC_COMMAND_COMPLETE,            // back to choosing the work
    E_SEND_TIME_ZONE,                      // "xfile_time ZONE"
    E_SENT_TIME_ZONE,                      // its reply, not examined
    E_SEND_VIRUS_SCANNER_DETECT,           // the probe
    E_SENT_VIRUS_SCANNER_DETECT,           // its first reply line
    E_WAITING_ON_VIRUS_SCANNER_COMPLETION, // up to "."
    E_RECEIVED_GREETING,                   // chooses the login
    E_SEND_START_TLS,                      // "stls"
    E_SENT_START_TLS,                      // its reply
    E_SEND_UIDL,                           // the mail check: "uidl"
    E_SENT_UIDL,
    E_RECEIVING_UIDL,
    E_DONE_RECEIVING_UIDL,
    E_CHECK_MAIL_FAILED,
    E_FETCH_NEXT_MESSAGE,
    E_FETCH_NEXT_MESSAGE_SENT,
    E_RECEIVING_MESSAGE,
    E_DELETE_MESSAGES_FROM_SERVER,
    E_DELETE_MESSAGE_SENT,
    E_CHECK_MAIL_DONE,
    E_SEND_QUIT, // "QUIT"
    E_QUIT,      // its reply: close
    E_SENT_CAPA, // "capa" lines up to "." (see above)
};

using PopCompletion = Closure<void(int id, int code, AnsiString text)>;
using PopProgress = Closure<void(int id, AnsiString text, double percent)>;
using PopClosed = Closure<void(int id)>;
// The mail check's message callback: true when the owner has taken the message.
using PopMessageCallback = Closure<bool(TObject* arg, AnsiString message)>;

class GuiPop : public TObject {
  public:
    // The longest line the session sends, its line end included.
    static constexpr int kMaxCommandLine = 9'999;
    // The largest download the session takes; a fetched mail message may be as large.
    static constexpr int kMaxDownload = 512 * 1024 * 1024;
    // The largest multi-line reply the session collects (a command's reply, a mailbox
    // listing) unless SetMaxReply says else.
    static constexpr int kMaxReply = 64 * 1024 * 1024;
    // Upload bytes per "xdata" line.
    static constexpr int kDataChunk = 600;
    // Characters per framing line of a long command.
    static constexpr int kBigLinePiece = 700;
    // Bytes of a streamed transfer read from or written to its file at a time.
    static constexpr int kStreamPiece = 256 * 1024;

    GuiPop(AnsiString host_text, int connection_type, int plain_port, int secure_port);
    ~GuiPop() override; // drops the connection without "QUIT" and without callbacks
    GuiPop(const GuiPop&) = delete;
    GuiPop& operator=(const GuiPop&) = delete;

    // False when both equal the stored ones; used at the next login.
    bool SetAuthentication(AnsiString user_name, AnsiString user_password);
    void SetSendTimeZoneInformation(bool on) { send_time_zone = on; }
    void SetKeepAlive(bool on) { keep_alive = on; }
    void SetMaxReply(int bytes) { max_reply = bytes; }
    // 0 detect, 1 present, 2 absent; false when unchanged.
    bool SetVirusScanner(int setting);
    bool IsVirusScannerPresent() const { return scanner_present == 1; }
    bool HostEqualTo(AnsiString text) const { return host_text == text; }

    void Connect();
    void Close();
    void Cancel();
    void ClearAll();

    // Queues a command and starts or continues the session; see the header comment.
    void DoCommand(AnsiString text, bool is_multi_line, bool use_product_login);
    void DoCommand(AnsiString text, bool is_multi_line, bool use_product_login, bool repeat);
    // Queues a one-line command that may be longer than one line of the session (a calendar
    // event's text): one that fits goes as DoCommand sends it; a longer one goes in the
    // server's long-command frame, "XBIG_LINE_START " with its first kBigLinePiece
    // characters, "XBIG_LINE " with each further piece and "XBIG_LINE_END " with the last,
    // each line waiting for the server's '+' reply; the reply to the last line is the
    // command's. A framing line the server refuses ends the command with code 3 and that
    // reply, and nothing more of it is sent (a piece of it alone would ask for something
    // else).
    void DoLongCommand(AnsiString text, bool use_product_login);
    bool CanCancelCommand() const { return state == E_SENT_GENERIC_COMMAND; }
    bool CancelCommand();

    // Transfers. PutFile and GetFile give false, queueing nothing, while a transfer is
    // pending or when a name holds CR, LF or NUL.
    bool PutFile(AnsiString name, AnsiString data, int expire, bool merge, AnsiString pairs);
    bool GetFile(AnsiString name, AnsiString for_user);
    // Streamed transfers (see the header comment). PutFileFrom gives false, queueing nothing,
    // also when the file cannot be opened for reading or is not a regular file; GetFileTo
    // when the temporary path is empty. Both open their file with rtl_fopen_below from root
    // (the path's own folder when root is empty): no link below root is followed, and a FIFO
    // or device is neither waited on nor used.
    bool PutFileFrom(AnsiString name, AnsiString path, int expire, bool merge, AnsiString pairs,
                     AnsiString root = AnsiString());
    bool GetFileTo(AnsiString name, AnsiString for_user, AnsiString temp_path,
                   AnsiString root = AnsiString());
    // The temporary file of a download into `target`: in the target's folder, named after
    // it with a leading '.' and the ending kDownloadTempEnding.
    static AnsiString DownloadTempPath(AnsiString target);
    static constexpr const char* kDownloadTempEnding = ".quillmate-download";
    // Whether a file name (or path) is one that DownloadTempPath makes.
    static bool IsDownloadTempName(const AnsiString& name);
    void PutFileGetList(AnsiString pattern);
    void PutFileDelete(AList<AnsiString> names);

    // Checks the mailbox (see the header comment); runs at once from E_CLOSED, else at the
    // next login.
    void CheckMail(AnsiString uidl_file, PopMessageCallback callback, TObject* arg);
    // Replace the store in memory by the file, and the file by the store.
    void ReadOldUidls();
    void WriteOldUidls();
    const KeyTable<UidlEntry>& OldUidls() const { return uidls_old; }

    static AnsiString StateEnumText(int state);

    // The owner's callbacks and what it reads.
    PopCompletion OnCompletion;
    PopProgress OnProgress;
    PopClosed OnClosed;
    int id = 0;
    AnsiString progress_text;
    bool busy = false;
    bool authenticated = false;
    int server_time = 0;
    char* download_data = nullptr; // valid during the download's OnCompletion (GetFile only)
    long long download_size = 0;
    long long download_received = 0;
    AnsiString download_path;  // GetFileTo's temporary file, complete during OnCompletion
    long long upload_size = 0; // the size announced for the running upload
    // Seconds without a server response before the socket gives up; read at the first Connect.
    int time_out = 90;

    // The session's state, for the owner's status display and for tests.
    GuiPopState State() const { return state; }
    GuiSocket* Socket() const { return socket; }
    int Port() const { return port; }
    const AnsiString& Host() const { return host; }
    const AnsiString& LastSent() const { return last_sent; }
    const AnsiString& LastCommand() const { return last_command; }
    bool TlsActive() const { return tls_active; }

  private:
    static bool LineTrampoline(void* object, char* line, bool more_follows);
    bool DoLine(char* line, bool more_follows);
    void SetState(GuiPopState next);
    void DoCompletion(int code, AnsiString text);
    void DoProgress(AnsiString text);
    // Sends one line (CR LF added); false, sending nothing, when it does not fit.
    bool SendLine(const AnsiString& text);
    bool StartPut(AnsiString name, AnsiString data, std::FILE* file, long long size, int expire,
                  bool merge, AnsiString pairs);
    void SendUploadCommand();
    void SendUploadData();
    void QueueCommand(AnsiString text, bool is_multi_line, bool use_product_login, bool repeat,
                      bool may_frame);
    void SendGeneric();
    // Refuses the pending command with code 3 and leads to the next work.
    void RefuseCommand(const char* why);
    // Whether a multi-line reply of `held` bytes may take a line of `length` more; when not,
    // the work ends with code 3 and "Reply too long from server (more than %d bytes)" and
    // the connection is closed (the rest of the reply cannot be skipped).
    bool ReplyFits(long long held, std::size_t length, int cap);
    void ReadBinary();
    // Takes downloaded bytes into the buffer or the temporary file; false (the work ended
    // and the connection closed) when the file cannot be written.
    bool TakeDownloaded(const char* bytes, long long count);
    void FreeDownload();
    // Closes a streamed download's file and, unless it is complete, removes it.
    void DropDownloadFile(bool keep);
    // Sends pieces of the upload while the socket has written everything queued.
    void PumpUpload();
    // Reads the next piece of the upload and queues it; false when the source ended early.
    bool QueueUploadPiece();
    void CloseUploadFile();
    bool StartDownloadBuffer(const char* line);
    void SocketMoreData();
    void SocketClose(GuiSocket* from, int reason, const char* text);
    void SocketProgress(GuiSocket* from, int kind, int sent, int total);

    AnsiString last_command;
    GuiSocket* socket = nullptr;
    bool skip_next_line = false;
    int connection_type = 0;
    bool reconnect_after_close = false;
    bool keep_alive = false;
    bool completion_reported = false;
    bool uploading = false;
    bool put_pending = false;
    bool get_pending = false;
    bool product_login = false;
    bool send_time_zone = false;
    bool command_session = false;
    bool multi_line = false;
    bool frame_long = false; // the pending command may go framed (DoLongCommand)
    AnsiString command;
    AnsiString do_for_user;
    AnsiString remote_name;
    AnsiString put_pairs;
    AnsiString put_data;
    std::FILE* put_file = nullptr;   // the streamed upload's source
    long long put_offset = 0;        // bytes of the upload read and queued so far
    long long put_piece = 0;         // bytes of the upload in the piece being written
    bool pumping = false;            // PumpUpload is running (the socket calls back inside)
    bool pump_again = false;         // the queue drained while PumpUpload ran
    std::FILE* get_file = nullptr;   // the streamed download's temporary file
    AnsiString get_path;             // its path
    AnsiString get_root;             // the folder below which get_path is opened
    bool get_to_file = false;        // the pending download goes to get_path
    int get_error = 0;               // why get_path could not be made
    std::vector<char> stream_buffer; // one piece of a streamed transfer
    int put_expire = 0;
    bool put_merge = false;
    AnsiString last_sent;
    AnsiString user;
    AnsiString password;
    AList<AnsiString> delete_names;
    bool delete_pending = false;
    long long replies_awaited = 0;
    AnsiString put_refusal; // the first refused "xdata" reply of an upload
    AnsiString reply_text;
    int max_reply = kMaxReply;
    long long listing_bytes = 0; // the mailbox listing received so far
    long long message_bytes = 0; // the mail message received so far
    AnsiString host_text;
    AnsiString get_reply;
    GuiPopState state = E_CLOSED;
    int scanner_present = 2;
    int scanner_setting = 0;
    bool scanner_probed = false;
    AnsiString host;
    int port = 0;
    bool tls_active = false;
    bool capa_first = false; // the next line is the first of the reply to "capa"
    bool capa_stls = false;  // the server listed "STLS"

    // The mail check: true when the line is passed on to the state set.
    bool MailCheckLine(char* line);
    KeyTable<UidlEntry> uidls_current; // the mailbox as listed in this check
    KeyTable<UidlEntry> uidls_new;     // listed entries the store lacks
    KeyTable<UidlEntry> uidls_old;     // the store
    AnsiString uidl_file;
    PopMessageCallback message_callback;
    TObject* message_arg = nullptr;
    DBuffer message_text;
    int fetch_index = 0;
    int delete_index = 0;
    bool deleted_any = false;
    bool check_mail = false;
    bool check_done = false; // the check ran to its end; "QUIT" commits it
};
