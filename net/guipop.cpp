// The POP3 session (see guipop.h): construction and login, the generic commands with their
// framing and the long poll, and the shared-file transfers, as one state machine.
#include "net/guipop.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/rtl/confined.h"
#include "platform/rtl/files.h"

#include "foundation/base64.h"
#include "foundation/timebind.h"
#include "foundation/valuelist.h"
#include "net/guisocket.h"
#include "runtime/log.h"
#include "runtime/translate.h"
#include "runtime/version.h"

namespace {

// The folder a transfer's file is opened below: the one given, else the file's own folder.
AnsiString OpenRoot(const AnsiString& root, const AnsiString& path) {
    if (!root.IsEmpty()) return root;
    int cut = path.Length();
    while (cut > 0 && path[cut] != '/' && path[cut] != '\\')
        --cut;
    // AnsiString counts from 1, so cut is the position of the last separator, or 0 when there is
    // none. "/tmp/a.bin" has cut 5 and gives "/tmp", "/a.bin" gives "/", and a bare "a.bin" gives
    // ".".
    return cut > 1 ? path.SubString(1, cut - 1) : AnsiString(cut == 1 ? "/" : ".");
}

// SetState and StateEnumText index this table with the state's number, so the names must stand in
// the order of the enum. A swapped pair would compile and put wrong names in the log.
const char* const kStateNames[] = {
    "E_CLOSED",
    "E_OPENING",
    "E_SEND_USER",
    "E_SENT_USER",
    "E_SEND_XFILE_USER",
    "E_SEND_PASS",
    "E_SEND_XFILE_PASS",
    "E_SENT_PASS",
    "E_AFTER_AUTHENTICATION",
    "E_PUTFILE_SEND_NAME",
    "E_PUTFILE_SENT_NAME",
    "E_PUTFILE_SEND_DATA",
    "E_PUTFILE_SENT_DATA",
    "E_PUTFILE_SEND_DELETE",
    "E_PUTFILE_SENT_DELETE",
    "E_GETFILE_SEND",
    "E_GETFILE_SENT",
    "E_GETFILE_RECEIVING_BINARY",
    "E_SENT_BIGLINE_START",
    "E_GETFILE_RECEIVING_BASE64",
    "E_GETFILE_COMPLETE",
    "E_SEND_GENERIC_COMMAND",
    "E_SENT_GENERIC_COMMAND",
    "E_GENERIC_COMMAND_RECEIVING_LINES",
    "E_GENERIC_COMMAND_COMPLETE",
    "E_SEND_TIME_ZONE",
    "E_SENT_TIME_ZONE",
    "E_SEND_VIRUS_SCANNER_DETECT",
    "E_SENT_VIRUS_SCANNER_DETECT",
    "E_WAITING_ON_VIRUS_SCANNER_COMPLETION",
    "E_RECEIVED_GREETING",
    "E_SEND_START_TLS",
    "E_SENT_START_TLS",
    "E_SEND_UIDL",
    "E_SENT_UIDL",
    "E_RECEIVING_UIDL",
    "E_DONE_RECEIVING_UIDL",
    "E_CHECK_MAIL_FAILED",
    "E_FETCH_NEXT_MESSAGE",
    "E_FETCH_NEXT_MESSAGE_SENT",
    "E_RECEIVING_MESSAGE",
    "E_DELETE_MESSAGES_FROM_SERVER",
    "E_DELETE_MESSAGE_SENT",
    "E_CHECK_MAIL_DONE",
    "E_SEND_QUIT",
    "E_QUIT",
    "E_SENT_CAPA",
};
constexpr int kStateCount = static_cast<int>(sizeof kStateNames / sizeof kStateNames[0]);
// This compares the count alone and relies on E_SENT_CAPA being the last state. A state added
// behind it needs this line changed as well as a new name.
static_assert(kStateCount == E_SENT_CAPA + 1, "one name per state");

// Folds the first text only, so the second must be given in upper case already. Letters outside a
// to z are compared as they are.
bool EqualsIgnoringCase(const char* text, const char* upper) {
    for (; *text && *upper; ++text, ++upper) {
        const char c = *text >= 'a' && *text <= 'z' ? static_cast<char>(*text - 32) : *text;
        if (c != *upper) return false;
    }
    // Both texts must end together: "stls" matches "STLS", while "STLS2" and "STL" do not.
    return *text == 0 && *upper == 0;
}

// POP3 replies begin with "+OK" or "-ERR", and the first character decides. The empty line that
// ReadBinary and QueueCommand hand to DoLine therefore counts as not positive.
bool Positive(const char* line) {
    return line[0] == '+';
}

// Whether a text would change the command it is put into: a line end or a zero byte.
bool HoldsLineBreak(const AnsiString& text) {
    // The search runs over the stored length, not up to the first zero, so that a zero byte inside
    // the text is found too.
    return std::memchr(text.c_str(), '\r', static_cast<std::size_t>(text.Length())) ||
           std::memchr(text.c_str(), '\n', static_cast<std::size_t>(text.Length())) ||
           std::memchr(text.c_str(), '\0', static_cast<std::size_t>(text.Length()));
}

// The number after the first "key" in the line, read like atol (0 when none or when there are
// no digits); false when the key is absent.
bool NumberAfter(const char* line, const char* key, long long* value) {
    // The digits must follow the key directly: with the key "size=", the text size=120 gives 120,
    // but size="120" gives 0 because the quote stops the number.
    const char* at = std::strstr(line, key);
    // The caller's value is left untouched here, so callers set it to 0 beforehand.
    if (!at) return false;
    *value = std::strtoll(at + std::strlen(key), nullptr, 10);
    return true;
}

// Fills a translated format with the session's host and port.
AnsiString HostText(const char* format, const AnsiString& host, int port) {
    AnsiString text;
    // A translation of the format has to keep %s for the host before %d for the port, since the
    // arguments are passed in that order.
    text.sprintf(lang_getf(format), host.c_str(), port);
    return text;
}

// The line goes in as an argument of the format, so percent signs in a server's reply are printed
// and not interpreted. The format must hold exactly one %s.
AnsiString WithLine(const char* format, const char* line) {
    AnsiString text;
    text.sprintf(lang_getf(format), line);
    return text;
}

// The ports of the other kind of connection, which a host text's port does not override.
bool PortOfOtherKind(int connection_type, long value) {
    // Type 2 is the connection that uses TLS from the first byte. For it "mail:110" keeps the
    // secure port chosen before, while "mail:2110" is taken as written.
    if (connection_type == 2) return value == 110 || value == 7110;
    return value == 995 || value == 7995;
}

} // namespace

// The port is settled in three steps: the default for the kind of connection, the caller's port
// when it is not 0, and last the number behind a colon in the host text.
GuiPop::GuiPop(AnsiString text, int type, int plain_port, int secure_port)
    : connection_type(type), host_text(text) {
    port = plain_port != 0 ? plain_port : 110;
    if (connection_type == 2) port = secure_port != 0 ? secure_port : 995;
    const int colon = host_text.Pos(":");
    if (colon == 0) {
        host = host_text;
        return;
    }
    host = host_text.SubString(1, colon - 1);
    // Pos counts from 1 and c_str() from 0, so adding colon lands just behind the colon. For
    // "mail:7110" colon is 5, the host is the first 4 characters and the number read is 7110.
    const long value = std::atol(host_text.c_str() + colon);
    if (!PortOfOtherKind(connection_type, value)) port = static_cast<int>(value);
}

// Ends without reporting a completion of its own. A download file still open at this point is
// unfinished, so it is removed and not kept.
GuiPop::~GuiPop() {
    delete socket;
    socket = nullptr;
    FreeDownload();
    DropDownloadFile(false);
    CloseUploadFile();
}

// Tells whether anything changed. The new values are first used when a login reaches E_SEND_USER
// or E_SEND_XFILE_USER; a session already logged in goes on as it is.
bool GuiPop::SetAuthentication(AnsiString user_name, AnsiString user_password) {
    if (user_name == user && user_password == password) return false;
    user = user_name;
    password = user_password;
    return true;
}

bool GuiPop::SetVirusScanner(int setting) {
    if (setting == scanner_setting) return false;
    // Forgetting the earlier probe makes E_AFTER_AUTHENTICATION decide again, either by a new
    // probe or by taking the setting.
    scanner_probed = false;
    scanner_setting = setting;
    return true;
}

// Takes a plain number so that one outside the table can be shown as well: 99 comes back as "99"
// and does not read past the names.
AnsiString GuiPop::StateEnumText(int number) {
    if (number >= 0 && number < kStateCount) return kStateNames[number];
    AnsiString text;
    text.sprintf("%d", number);
    return text;
}

// Changes and logs the state but starts nothing. The work of a state is done when DoLine next runs
// its loop, so code outside DoLine has to see to that itself.
void GuiPop::SetState(GuiPopState next) {
    if (next != state) dmsg("POP %s -> %s", kStateNames[state], kStateNames[next]);
    state = next;
}

// The text is kept even when no callback is set. The owner may close or restart the session from
// inside the callback, which is why DoLine compares the state after several of these calls.
void GuiPop::DoProgress(AnsiString text) {
    progress_text = text;
    if (OnProgress) OnProgress(id, text, 0.0);
}

// Ends a command or transfer and hands its result to the owner. The name and the files are cleared
// first, because PutFile and GetFile refuse to start while remote_name is set and the owner may
// call them from inside OnCompletion.
void GuiPop::DoCompletion(int code, AnsiString text) {
    uploading = false;
    remote_name = "";
    // Whatever ends the work ends its files: a download that was complete has been closed
    // and kept before its success is reported.
    CloseUploadFile();
    DropDownloadFile(false);
    // One command gets one report. After Cancel has reported, for example, the close that follows
    // arrives here again and stays silent. ClearAll and QueueCommand open the way for the next
    // report.
    if (completion_reported) return;
    if (code != 0) imsg("Gui POP Command Fail (%s)", text.c_str());
    // Must be set before the callback: a command queued from inside it resets the flag, and
    // setting it afterwards would swallow that command's result.
    completion_reported = true;
    if (OnCompletion) OnCompletion(id, code, text);
}

bool GuiPop::SendLine(const AnsiString& text) {
    // The 2 stands for the line end, CR and LF, which counts towards the limit. On false nothing
    // was sent, so a caller that then waited for a reply would wait in vain.
    if (text.Length() + 2 > kMaxCommandLine || !socket) return false;
    socket->Sendf("%s\r\n", text.c_str());
    // Kept for the message of a failed login. E_SEND_PASS overwrites it at once so that the
    // password does not stay here.
    last_sent = text;
    return true;
}

// Does nothing unless the session is closed. The socket object is made once and used again for
// later connections.
void GuiPop::Connect() {
    if (state != E_CLOSED) return;
    busy = false;
    if (!socket) {
        socket = new GuiSocket(host, port, connection_type == 2, time_out);
        socket->OnMoreData = GuiSocketMoreData(this, &GuiPop::SocketMoreData);
        socket->OnClosed = GuiSocketClosed(this, &GuiPop::SocketClose);
        socket->OnProgress = GuiSocketProgress(this, &GuiPop::SocketProgress);
    }
    socket->SetWaiting(true);
    tls_active = connection_type == 2;
    capa_stls = false;
    // Set before Open, so that a close reported from inside Open is not overwritten with E_OPENING
    // afterwards.
    SetState(E_OPENING);
    DoProgress(lang_get("Connecting"));
    // Has to be set for each connection, since "stls" may have switched the same socket to TLS
    // during the session before.
    socket->SetSSL(connection_type == 2);
    socket->Open();
}

// Leaves the state alone; SocketClose sets E_CLOSED and reports when the socket announces the
// close.
void GuiPop::Close() {
    if (socket) socket->Close();
}

// Reports before closing, so that the owner gets code 4 and not the "closed unexpectedly" of
// SocketClose, whose report is then dropped as the second one.
void GuiPop::Cancel() {
    if (!remote_name.IsEmpty() || delete_pending || command_session)
        DoCompletion(4, lang_get("Canceled"));
    if (socket) socket->Close();
}

// Forgets the requests of the previous command. Callers must run it before they set their own
// pending flag or do_for_user, which it would wipe. It leaves remote_name and delete_names to
// them.
void GuiPop::ClearAll() {
    last_command = "";
    completion_reported = false;
    delete_pending = false;
    product_login = false;
    put_pending = false;
    get_pending = false;
    do_for_user = "";
}

// Resets what belongs to the lost connection, then either reconnects or reports. When the command
// already has its result, as after a normal QUIT, the report made here is dropped by DoCompletion.
void GuiPop::SocketClose(GuiSocket*, int reason, const char*) {
    SetState(E_CLOSED);
    authenticated = false;
    last_command = "";
    tls_active = false;
    if (OnClosed) OnClosed(id);
    // A command queued while QUIT was awaited belongs to the next connection, so no failure is
    // reported for it. The flag is cleared first, so that a connection failing in its turn is
    // reported and does not start an endless round.
    if (reconnect_after_close) {
        reconnect_after_close = false;
        Connect();
        return;
    }
    busy = false;
    FreeDownload();
    switch (reason) {
    case 2:
        DoCompletion(
            1, HostText("No internet connection available. Failed to connect to server (%s:%d)",
                        host, port));
        break;
    case 0:
        DoCompletion(1, HostText("Failed to connect to server (%s:%d)", host, port));
        break;
    case 1: {
        AnsiString text;
        text.sprintf(lang_getf("No response from server (%s:%d) after %d seconds"), host.c_str(),
                     port, time_out);
        DoCompletion(1, text);
        break;
    }
    default:
        DoCompletion(2, HostText("Connection to server closed unexpectedly (%s:%d)", host, port));
        break;
    }
}

void GuiPop::SocketProgress(GuiSocket*, int kind, int sent, int total) {
    if (!uploading) return;
    if (kind == 2) {
        // Everything queued is written: the next piece may go.
        PumpUpload();
        return;
    }
    if (kind != 1 || !OnProgress) return;
    // The last piece is out, but the server has not confirmed it yet, so the display stops at 99
    // percent.
    if (sent == total && put_offset >= upload_size) {
        OnProgress(id, lang_get("Uploaded file. Waiting for reply"), 99.0);
        return;
    }
    // The bytes of the pieces before this one, and this one's written share.
    const double piece_done = total < 1 ? 0.0 : static_cast<double>(sent) / total;
    // put_offset already includes the current piece, so that is taken off first. With offset 3000,
    // piece 1000, size 4000 and half the piece written, done is 2000 + 500 = 2500, or 62.5
    // percent. Using the written share keeps the sum right for Base64, where more bytes travel
    // than the file has.
    const double done = static_cast<double>(put_offset - put_piece) + piece_done * put_piece;
    double percent = upload_size < 1 ? 0.0 : done * 100.0 / static_cast<double>(upload_size);
    if (percent > 99.0) percent = 99.0;
    OnProgress(id, lang_get("Uploading file data"), percent);
}

// The socket takes a plain function and an object pointer, and this turns them back into a member
// call. A false result stops the line splitting.
bool GuiPop::LineTrampoline(void* object, char* line, bool more_follows) {
    return static_cast<GuiPop*>(object)->DoLine(line, more_follows);
}

void GuiPop::SocketMoreData() {
    // A raw download leaves line splitting; once it is complete, whatever follows is lines.
    for (;;) {
        // DoLine may enter the binary state in the middle of this call. It then returns false, and
        // the bytes behind the reply stay in the socket for ReadBinary.
        if (state != E_GETFILE_RECEIVING_BINARY) socket->DoLines(&GuiPop::LineTrampoline, this);
        if (state != E_GETFILE_RECEIVING_BINARY) return;
        ReadBinary();
        // Goes round again only when the download has just finished and bytes are left over. Those
        // may already be the start of the next reply, and waiting for more data could leave them
        // lying.
        if (state == E_GETFILE_RECEIVING_BINARY || !socket || socket->Held() == 0) return;
    }
}

void GuiPop::ReadBinary() {
    // Asks for no more than the announced size, so that bytes behind the content are left for the
    // line splitting.
    while (download_received < download_size) {
        const long long left = download_size - download_received;
        int n = 0;
        if (get_file) {
            // Through one piece of memory into the file.
            const int max = left < kStreamPiece ? static_cast<int>(left) : kStreamPiece;
            n = socket->ReadData(stream_buffer.data(), max);
            // On false the failure has been reported and the socket closed, so neither progress
            // nor completion may follow.
            if (n > 0 && !TakeDownloaded(stream_buffer.data(), n)) return;
        } else {
            const int max = left < kMaxDownload ? static_cast<int>(left) : kMaxDownload;
            n = socket->ReadData(download_data + download_received, max);
            if (n > 0) download_received += n;
        }
        // Nothing more has arrived for now. The counters keep their place and the next
        // SocketMoreData goes on from there.
        if (n <= 0) break;
    }
    const double percent = download_size < 1 ? 0.0
                                             : static_cast<double>(download_received) * 100.0 /
                                                   static_cast<double>(download_size);
    if (OnProgress) OnProgress(id, lang_get("Downloading file data"), percent);
    // Also true at once for a size of 0, where the loop above does not run. The empty line is no
    // server reply; it drives DoLine from E_GETFILE_RECEIVING_BINARY to E_GETFILE_COMPLETE.
    if (download_received >= download_size) {
        char empty[1] = "";
        DoLine(empty, false);
    }
}

// Stores a piece in the file or, without one, in memory. The copy has no bounds check of its own:
// the caller must keep count within download_size - download_received.
bool GuiPop::TakeDownloaded(const char* bytes, long long count) {
    if (!get_file) {
        std::memcpy(download_data + download_received, bytes, static_cast<std::size_t>(count));
        download_received += count;
        return true;
    }
    if (std::fwrite(bytes, 1, static_cast<std::size_t>(count), get_file) ==
        static_cast<std::size_t>(count)) {
        download_received += count;
        return true;
    }
    // Saved first, because the logging that follows may change errno before the second message is
    // built.
    const int error = errno;
    emsg("POP: the download into %s could not be written: %s", get_path.c_str(),
         std::strerror(error));
    // This also closes and removes the partial file. The connection goes too, since the rest of
    // the content is still on its way and could not be told from replies.
    DoCompletion(3, WithLine("Download could not be written (%s)", std::strerror(error)));
    if (socket) socket->Close();
    return false;
}

// May be called repeatedly, as freeing a null pointer does nothing. The buffer must come from
// malloc.
void GuiPop::FreeDownload() {
    std::free(download_data);
    download_data = nullptr;
}

// Closes the download file and removes it unless keep is set and the close succeeded. get_path
// must still name that file, so it may not be changed before this call.
void GuiPop::DropDownloadFile(bool keep) {
    if (get_file) {
        const bool closed = std::fclose(get_file) == 0;
        get_file = nullptr;
        if (keep && closed) return;
        rtl_unlink(get_path.c_str());
    }
}

// Reads size and time from the server's reply and prepares the target, a file or a buffer. A
// missing or negative size counts as 0. On false the caller reports the failure and closes the
// connection.
bool GuiPop::StartDownloadBuffer(const char* line) {
    download_received = download_size = server_time = 0;
    download_path = "";
    long long size = 0;
    long long time = 0;
    if (NumberAfter(line, "size=", &size) && size < 0) size = 0;
    if (NumberAfter(line, "time=", &time)) server_time = static_cast<int>(time);
    FreeDownload();
    DropDownloadFile(false);
    if (get_to_file) {
        // Any size: the content goes to the file piece by piece.
        get_file = rtl_fopen_below(get_root.c_str(), get_path.c_str(), "wb");
        if (!get_file) {
            // Kept for the message DoLine builds after this call, when errno may have changed.
            get_error = errno;
            emsg("POP: the download file %s cannot be made: %s", get_path.c_str(),
                 std::strerror(errno));
            return false;
        }
        stream_buffer.resize(kStreamPiece + 1);
        download_size = size;
        return true;
    }
    // The limit holds for downloads into memory only; those into a file have returned above.
    if (size > kMaxDownload) {
        emsg("POP: a download of %lld bytes is above the limit of %d", size, kMaxDownload);
        return false;
    }
    download_size = size;
    // The extra byte keeps the request above zero for an empty file: malloc(0) may return null,
    // which would look like a lack of memory.
    download_data = static_cast<char*>(std::malloc(static_cast<std::size_t>(download_size) + 1));
    if (!download_data) {
        emsg("POP: no memory for a download of %lld bytes", download_size);
        download_size = 0;
        return false;
    }
    return true;
}

void GuiPop::DoCommand(AnsiString text, bool is_multi_line, bool use_product_login) {
    smsg("DoCommand [%s]", text.c_str());
    DoCommand(text, is_multi_line, use_product_login, false);
}

void GuiPop::DoLongCommand(AnsiString text, bool use_product_login) {
    // Only the first 200 characters are logged, with the full length beside them, since such a
    // command can be very long.
    smsg("DoLongCommand [%.200s] (%d characters)", text.c_str(), text.Length());
    QueueCommand(text, false, use_product_login, false, true);
}

// Unlike the overload with three parameters, this one can ask for "xrepeat", and it does not log
// the text.
void GuiPop::DoCommand(AnsiString text, bool is_multi_line, bool use_product_login, bool repeat) {
    QueueCommand(text, is_multi_line, use_product_login, repeat, false);
}

// Holds one command, not a list: a second call before the first is sent replaces it. It acts at
// once when the session is closed or stands at E_SEND_GENERIC_COMMAND. In E_QUIT it asks for a
// reconnect, and in other states the session finds the command when it next gets to
// E_SEND_GENERIC_COMMAND.
void GuiPop::QueueCommand(AnsiString text, bool is_multi_line, bool use_product_login, bool repeat,
                          bool may_frame) {
    command_session = true;
    frame_long = may_frame;
    reconnect_after_close = false;
    multi_line = is_multi_line;
    // The same one-line command twice in a row goes out as the short "xrepeat". That needs a
    // server that has seen the text on this connection, so SocketClose empties last_command and
    // the full text is sent after a reconnect.
    if (text == last_command && !multi_line && repeat && !text.IsEmpty()) {
        command = "xrepeat";
    } else {
        command = text;
        last_command = text;
    }
    product_login = use_product_login;
    completion_reported = false;
    switch (state) {
    case E_SEND_GENERIC_COMMAND: {
        char empty[1] = "";
        DoLine(empty, false);
        break;
    }
    case E_CLOSED:
        Connect();
        break;
    case E_QUIT:
        reconnect_after_close = true;
        break;
    default:
        break;
    }
}

// Works only between sending a command and its reply, and returns false otherwise. No completion
// is reported for the cancelled command.
bool GuiPop::CancelCommand() {
    if (state != E_SENT_GENERIC_COMMAND) return false;
    SetState(E_SEND_GENERIC_COMMAND);
    if (IsVirusScannerPresent()) {
        // Set by hand so that the close on the next line does not reach the owner as a failure.
        completion_reported = true;
        if (socket) socket->Close();
    } else {
        // The connection stays open, so the reply to the cancelled command will still arrive.
        // DoLine drops that line, or it would be taken for the answer to the next command.
        skip_next_line = true;
    }
    return true;
}

bool GuiPop::PutFile(AnsiString name, AnsiString data, int expire, bool merge, AnsiString pairs) {
    return StartPut(name, data, nullptr, data.Length(), expire, merge, pairs);
}

// Takes over the open file: it is closed here on refusal and otherwise by CloseUploadFile. For an
// upload from memory file is null and size is the length of data.
bool GuiPop::StartPut(AnsiString name, AnsiString data, std::FILE* file, long long size, int expire,
                      bool merge, AnsiString pairs) {
    last_command = "";
    // A remote_name that is set marks a transfer still going on. Name and pairs go into a command
    // line, where a line break would start a second command.
    if (!remote_name.IsEmpty() || name.IsEmpty() || HoldsLineBreak(name) || HoldsLineBreak(pairs)) {
        if (remote_name.IsEmpty())
            emsg("POP PutFile: a name or settings holding a line break or zero byte; not sent");
        if (file) std::fclose(file);
        return false;
    }
    ClearAll();
    CloseUploadFile();
    put_pairs = pairs;
    remote_name = name;
    put_data = data;
    put_file = file;
    upload_size = size;
    put_expire = expire;
    put_merge = merge;
    put_pending = true;
    product_login = true;
    // The empty text only gets the session going. E_SEND_GENERIC_COMMAND looks at put_pending
    // before it looks at the command text.
    DoCommand("", false, true);
    return true;
}

bool GuiPop::PutFileFrom(AnsiString name, AnsiString path, int expire, bool merge, AnsiString pairs,
                         AnsiString root) {
    if (!remote_name.IsEmpty()) {
        last_command = "";
        return false;
    }
    std::FILE* file = rtl_fopen_below(OpenRoot(root, path).c_str(), path.c_str(), "rb");
    rtl_stat_t status{};
    // The check uses the opened handle, so it concerns the very file that will be read even if the
    // path is replaced meanwhile. Directories and devices are turned away because they have no
    // fixed size to announce.
    if (!file || rtl_fstat(rtl_fileno(file), &status) != 0 ||
        (status.mode & RTL_S_IFMT) != RTL_S_IFREG) {
        emsg("POP PutFile: %s cannot be read as a file (%s); not sent", path.c_str(),
             std::strerror(errno));
        if (file) std::fclose(file);
        last_command = "";
        return false;
    }
    // The size is fixed here and announced to the server. Bytes added to the file later are not
    // sent, and a file that shrinks ends the upload in QueueUploadPiece.
    return StartPut(name, "", file, status.size, expire, merge, pairs);
}

bool GuiPop::GetFileTo(AnsiString name, AnsiString for_user, AnsiString temp_path,
                       AnsiString root) {
    if (temp_path.IsEmpty()) return false;
    if (!GetFile(name, for_user)) return false;
    // Set after GetFile, which clears these fields. That is early enough, as StartDownloadBuffer
    // first reads them when the server's reply has come.
    get_to_file = true;
    get_path = temp_path;
    get_root = OpenRoot(root, temp_path);
    return true;
}

AnsiString GuiPop::DownloadTempPath(AnsiString target) {
    int cut = target.Length();
    while (cut > 0 && target[cut] != '/' && target[cut] != '\\')
        --cut;
    // Keeps the folder and puts a dot before the name: "/data/a.bin" becomes "/data/.a.bin" plus
    // the ending. Without a separator cut is 0 and the folder part is empty.
    return target.SubString(1, cut) + "." + target.SubString(cut + 1, target.Length()) +
           kDownloadTempEnding;
}

bool GuiPop::IsDownloadTempName(const AnsiString& name) {
    const int ending = static_cast<int>(std::strlen(kDownloadTempEnding));
    // The length is tested first, or a name shorter than the ending would make the pointer start
    // before the text.
    return name.Length() >= ending &&
           std::strcmp(name.c_str() + name.Length() - ending, kDownloadTempEnding) == 0;
}

bool GuiPop::GetFile(AnsiString name, AnsiString for_user) {
    if (!remote_name.IsEmpty()) return false;
    // The user stands as one word in the middle of the command, so a blank in it would shift the
    // words behind. The name comes last in the line, and blanks in it are let through.
    if (name.IsEmpty() || HoldsLineBreak(name) || HoldsLineBreak(for_user) ||
        for_user.Pos(" ") > 0) {
        emsg("POP GetFile: a name or user holding a line break, zero byte or blank; not sent");
        return false;
    }
    last_command = "";
    ClearAll();
    // Has to come before get_path is emptied, because the old file is removed by that path.
    DropDownloadFile(false);
    get_to_file = false;
    get_path = "";
    get_root = "";
    download_path = "";
    do_for_user = for_user;
    remote_name = name;
    get_pending = true;
    product_login = true;
    DoCommand("", true, true);
    return true;
}

// The listing comes back as one text in OnCompletion, lines joined by line feeds. The pattern is
// not checked here; SendGeneric refuses the whole command if it holds a line break.
void GuiPop::PutFileGetList(AnsiString pattern) {
    ClearAll();
    last_command = "";
    AnsiString text = "xfile_liste";
    if (!pattern.IsEmpty()) text += " " + pattern;
    DoCommand(text, true, true);
}

void GuiPop::PutFileDelete(AList<AnsiString> names) {
    last_command = "";
    ClearAll();
    // Names left from a deletion that was broken off would otherwise be deleted along with the new
    // ones.
    delete_names.Clear();
    for (int i = 0; i < names.Count(); ++i) {
        if (names.Item(i).IsEmpty() || HoldsLineBreak(names.Item(i))) {
            emsg("POP PutFileDelete: a name holding a line break or zero byte is left out");
            continue;
        }
        delete_names.Add(names.Item(i));
    }
    delete_pending = true;
    put_expire = 0;
    DoCommand("", false, true);
}

// Refuses a command before anything is sent, so the connection stays usable. The state is set
// before the report, and a command the owner queues in the callback is sent as DoLine goes on.
void GuiPop::RefuseCommand(const char* why) {
    command = "";
    SetState(E_GENERIC_COMMAND_COMPLETE);
    DoCompletion(3, WithLine("Command refused: %s", lang_get(why)));
}

bool GuiPop::ReplyFits(long long held, std::size_t length, int cap) {
    // Checked before the line is added, so the text does not grow past the cap. The 1 is the line
    // feed: with a cap of 100 and 90 held, a line of 9 fits exactly and one of 10 does not.
    if (held + static_cast<long long>(length) + 1 <= cap) return true;
    emsg("POP: a reply of more than %d bytes from %s; closing", cap, host.c_str());
    reply_text = "";
    message_text.Clear();
    AnsiString text;
    text.sprintf(lang_getf("Reply too long from server (more than %d bytes)"), cap);
    DoCompletion(3, text);
    if (socket) socket->Close();
    return false;
}

void GuiPop::SendGeneric() {
    socket->SetWaiting(true);
    const bool scanner = IsVirusScannerPresent();
    // DoCommand takes its text unchecked, so this is where a second command hidden behind a line
    // break is stopped.
    if (HoldsLineBreak(command)) {
        RefuseCommand("it holds a line break or zero byte");
        return;
    }
    // Behind a virus-scanning proxy every long one-line command is framed, so that no line is
    // long; otherwise only a DoLongCommand that would not fit one line.
    const bool frame = !multi_line && command.Length() > kBigLinePiece &&
                       (scanner || (frame_long && command.Length() + 2 > kMaxCommandLine));
    // Only the first piece goes out here. The others follow from E_SENT_BIGLINE_START, one for
    // each positive reply.
    if (frame) {
        SendLine("XBIG_LINE_START " + command.SubString(1, kBigLinePiece));
        SetState(E_SENT_BIGLINE_START);
        return;
    }
    AnsiString line = command;
    // "top" is a standard POP3 command with a reply of several lines, so a proxy in between can
    // expect the closing dot. "xfile_liste" is sent as "top xfile_liste".
    if (scanner && multi_line && command[1] == 'x') line = "top " + command;
    if (!SendLine(line)) {
        RefuseCommand("it is too long for one line");
        return;
    }
    SetState(E_SENT_GENERIC_COMMAND);
}

void GuiPop::SendUploadCommand() {
    AnsiString line = IsVirusScannerPresent() ? "xfile_put_base64 x" : "xfile_put x";
    line += " name=\"" + LibSpaceEncode(remote_name) + "\"";
    // Announces the raw size even when the data travels as Base64, so both forms describe the same
    // content.
    line.cat_sprintf(" size=\"%lld\"", upload_size);
    if (put_expire > 0) line.cat_sprintf(" expire=\"%d\"", put_expire);
    if (put_merge) line += " merge=\"1\"";
    line += " " + put_pairs;
    AnsiString progress;
    progress.sprintf(lang_getf("Uploading %s"), remote_name.c_str());
    DoProgress(progress);
    if (!SendLine(line)) {
        remote_name = "";
        put_data = "";
        RefuseCommand("it is too long for one line");
        return;
    }
    SetState(E_PUTFILE_SENT_NAME);
}

void GuiPop::SendUploadData() {
    // PumpUpload stops at once unless this is set and the state is already E_PUTFILE_SENT_DATA.
    uploading = true;
    put_refusal = "";
    put_offset = put_piece = 0;
    // Raw data has one reply after it; each "xdata" line has its own, counted as it is queued.
    replies_awaited = IsVirusScannerPresent() ? 0 : 1;
    // The extra byte takes the zero that QueueUploadPiece puts behind a full piece.
    stream_buffer.resize(kStreamPiece + 1);
    PumpUpload();
}

// Queues the next piece once the socket has written everything before it, so memory use does not
// grow with the file. SendUploadData makes the first call, and SocketProgress calls again after
// each write.
void GuiPop::PumpUpload() {
    // Only a note is left for the running call, whose loop then queues the next piece. Queuing it
    // here would nest one call deeper for each piece of a large file.
    if (pumping) {
        // Called back from inside the socket's write of the piece just queued.
        pump_again = true;
        return;
    }
    pumping = true;
    do {
        pump_again = false;
        // Tested again on each round, since a callback during the write may have ended the upload
        // or closed the session.
        if (!uploading || !socket || state != E_PUTFILE_SENT_DATA) break;
        if (socket->Sent() != socket->ToSend()) break; // the socket calls again once written
        if (put_offset >= upload_size || !put_refusal.IsEmpty()) break;
        if (!QueueUploadPiece()) break;
    } while (pump_again);
    pumping = false;
}

bool GuiPop::QueueUploadPiece() {
    const bool scanner = IsVirusScannerPresent();
    // A piece of Base64 lines holds whole chunks, so that only the last line is short.
    const long long piece_max = scanner ? kStreamPiece / kDataChunk * kDataChunk : kStreamPiece;
    const long long left = upload_size - put_offset;
    const long long want = left < piece_max ? left : piece_max;
    char* bytes = stream_buffer.data();
    long long got = 0;
    if (put_file) {
        got =
            static_cast<long long>(std::fread(bytes, 1, static_cast<std::size_t>(want), put_file));
    } else {
        got = want;
        std::memcpy(bytes, put_data.c_str() + put_offset, static_cast<std::size_t>(want));
    }
    if (got < want) {
        // The file was cut while it was read: the announced size can no longer be sent.
        AnsiString text;
        text.sprintf(lang_getf("Upload incomplete (%lld of %lld bytes)"), put_offset + got,
                     upload_size);
        emsg("POP: the upload of %s ended early (%lld of %lld bytes)", remote_name.c_str(),
             put_offset + got, upload_size);
        SetState(E_GENERIC_COMMAND_COMPLETE);
        DoCompletion(3, text);
        // The server still waits for the announced bytes and would take a following command for
        // file data, so the connection cannot be used again.
        if (socket) socket->Close();
        return false;
    }
    // Both are moved on before the data is sent, because SocketProgress can run from inside the
    // write and computes the percentage from them.
    put_piece = got;
    put_offset += got;
    if (!scanner) {
        socket->Send(bytes, static_cast<int>(got));
        return true;
    }
    bytes[got] = 0;
    std::vector<char> encoded(kDataChunk * 2 + 8);
    // Rounds up, so that a short rest gets a line of its own: 70 bytes in chunks of 30 give (70 +
    // 29) / 30 = 3 lines.
    const long long chunks = (got + kDataChunk - 1) / kDataChunk;
    replies_awaited += chunks;
    // Base64 makes 4 characters from 3 bytes. The 16 more for each line cover "xdata ", the line
    // end and the padding, 6 + 2 + a few characters.
    socket->AllocateSendBuffer(static_cast<int>(chunks * (kDataChunk * 4 / 3 + 16)));
    for (long long i = 0; i < chunks; ++i) {
        const long long from = i * kDataChunk;
        const int n = static_cast<int>(got - from < kDataChunk ? got - from : kDataChunk);
        // The encoder reads one byte behind the chunk and never encodes it (the next chunk's
        // first byte, or the zero put behind the piece).
        encode_base64(reinterpret_cast<const unsigned char*>(bytes + from), encoded.data(), n + 1,
                      1000, 0);
        // Cuts the text at the encoder's own line end, because the one that closes the "xdata"
        // line is added below. Without such an end the zero lands on the terminating zero and
        // changes nothing.
        encoded[std::strcspn(encoded.data(), "\r\n")] = 0;
        socket->SendQueue("xdata ", 6);
        socket->SendQueue(encoded.data(), -1);
        socket->SendQueue("\r\n", 2);
    }
    socket->SendNow();
    return true;
}

void GuiPop::CloseUploadFile() {
    if (put_file) std::fclose(put_file);
    put_file = nullptr;
}

bool GuiPop::DoLine(char* line, bool more_follows) {
    // The empty lines made up by ReadBinary and QueueCommand must not use up the skip, which is
    // meant for a real reply from the server.
    if (line[0] != 0 && skip_next_line) {
        skip_next_line = false;
        // On a new connection the line is the greeting. The reply to be skipped was lost with the
        // old connection, so the flag is cleared but the line is still handled.
        if (state != E_OPENING) return true;
    }
    // Each case either passes the same line on to the state it sets (break), waits for the
    // next line (return true), or stops the line splitting (return false). After a callback
    // of the owner the session goes on only when the owner left its state alone.
    for (;;) {
        switch (state) {
        case E_CLOSED:
            return true;

        case E_OPENING:
            // As in the other failures of the login, the state is set before the report: if the
            // owner closes the session in the callback, E_CLOSED stands and no QUIT is sent.
            if (!Positive(line)) {
                SetState(E_SEND_QUIT);
                DoCompletion(3, WithLine("Bad email server greeting (%s)", line));
                if (state != E_SEND_QUIT) return true;
                break;
            }
            // Type 1 insists on TLS, and a refused "stls" ends the session with code 9. Type 0
            // asks for the capabilities first and goes on in plain text when STLS is not listed.
            if (connection_type == 1) {
                SetState(E_SEND_START_TLS);
            } else if (connection_type == 0) {
                // The user chose a plain connection; TLS is still used when the server has it.
                SendLine("capa");
                capa_first = true;
                capa_stls = false;
                SetState(E_SENT_CAPA);
                return true;
            } else {
                SetState(E_RECEIVED_GREETING);
            }
            break;

        case E_SENT_CAPA:
            if (capa_first) {
                // A server without "capa" refuses it: the listing is that one line.
                capa_first = false;
                if (Positive(line)) return true;
                SetState(E_RECEIVED_GREETING);
                break;
            }
            if (std::strcmp(line, ".") == 0) {
                SetState(capa_stls ? E_SEND_START_TLS : E_RECEIVED_GREETING);
                break;
            }
            // The whole line has to be the capability's name; case does not matter.
            if (EqualsIgnoringCase(line, "STLS")) capa_stls = true;
            return true;

        case E_SEND_START_TLS:
            SendLine("stls");
            SetState(E_SENT_START_TLS);
            return true;

        case E_SENT_START_TLS:
            if (!Positive(line)) {
                SetState(E_SEND_QUIT);
                DoCompletion(9, line);
                if (state != E_SEND_QUIT) return true;
                break;
            }
            // Bytes behind the reply came in plain text: they are no part of the TLS stream.
            socket->DropInput();
            socket->SetSSL(true);
            tls_active = true;
            // No second greeting is awaited after the switch to TLS. The login starts at once, on
            // the same pass of the loop.
            SetState(E_RECEIVED_GREETING);
            break;

        case E_RECEIVED_GREETING:
            SetState(product_login ? E_SEND_XFILE_USER : E_SEND_USER);
            break;

        case E_SEND_USER:
        case E_SEND_XFILE_USER: {
            DoProgress(lang_get("Sending user name and password"));
            const bool product = state == E_SEND_XFILE_USER;
            const AnsiString user_line =
                product ? "quillmate_user " + user + " " + ProgramVersion() : "user " + user;
            const int pass_line =
                (product ? 15 : 5) + password.Length(); // "quillmate_pass " or "pass "
            // Both lines are measured before the first is sent, so a password that is too long is
            // found before the login has begun.
            if (user_line.Length() + 2 > kMaxCommandLine || pass_line + 2 > kMaxCommandLine) {
                // Either command would be refused unsent, and the server would never answer.
                SetState(E_SEND_QUIT);
                DoCompletion(
                    3, WithLine("Command refused: %s",
                                lang_get("the user name or password is too long for one line")));
                if (state != E_SEND_QUIT) return true;
                break;
            }
            // The user name is one word of its line, so a blank would shift what follows it. The
            // password ends its line and may hold blanks.
            if (HoldsLineBreak(user) || HoldsLineBreak(password) || user.Pos(" ") > 0) {
                SetState(E_SEND_QUIT);
                DoCompletion(
                    5,
                    WithLine(
                        "POP Authentication failed (%s)",
                        lang_get(
                            "the user name or password holds a blank, line break or zero byte")));
                if (state != E_SEND_QUIT) return true;
                break;
            }
            SendLine(user_line);
            SetState(E_SENT_USER);
            return true;
        }

        case E_SENT_USER:
            if (Positive(line)) {
                SetState(product_login ? E_SEND_XFILE_PASS : E_SEND_PASS);
                break;
            }
            SetState(E_SEND_QUIT);
            // This prefix of 9 characters marks a text meant for the user. "-ERR MSG Closed today"
            // is reported as "Closed today" with code 10, and other refusals get code 6 with the
            // line that was sent.
            if (std::strncmp(line, "-ERR MSG ", 9) == 0) {
                DoCompletion(10, line + 9);
            } else {
                AnsiString text;
                text.sprintf(lang_getf("POP Authentication failed (%s) (sent %s)"), line,
                             last_sent.c_str());
                DoCompletion(6, text);
            }
            if (state != E_SEND_QUIT) return true;
            break;

        case E_SEND_PASS:
        case E_SEND_XFILE_PASS: {
            const AnsiString verb = state == E_SEND_PASS ? "pass" : "quillmate_pass";
            SendLine(verb + " " + password);
            // SendLine has just stored the full line with the password; this replaces it before
            // anything can show it.
            last_sent = verb + " ****";
            SetState(E_SENT_PASS);
            return true;
        }

        case E_SENT_PASS:
            if (!Positive(line)) {
                SetState(E_SEND_QUIT);
                DoCompletion(5, WithLine("POP Authentication failed (%s)", line));
                if (state != E_SEND_QUIT) return true;
                break;
            }
            authenticated = true;
            DoProgress(lang_get("Authentication complete"));
            if (state != E_SENT_PASS) return true;
            SetState(send_time_zone ? E_SEND_TIME_ZONE : E_AFTER_AUTHENTICATION);
            break;

        case E_SEND_TIME_ZONE: {
            DoProgress(lang_get("Sending time-zone information"));
            char zone[999];
            SendLine(AnsiString("xfile_time ") +
                     timelib_zone_text(zone, static_cast<int>(sizeof zone)));
            SetState(E_SENT_TIME_ZONE);
            return true;
        }

        case E_SENT_TIME_ZONE:
            // Whatever the reply says, the zone is not sent again on later logins unless the flag
            // is set anew.
            send_time_zone = false;
            SetState(E_AFTER_AUTHENTICATION);
            break;

        // The session returns here after each finished command as well as after the login, and the
        // next kind of work is chosen here.
        case E_AFTER_AUTHENTICATION:
            if (!scanner_probed) {
                // The probe is made only for a plain connection on port 110 with setting 0 that
                // serves commands. Otherwise the setting itself becomes the result.
                if (connection_type == 0 && !tls_active && scanner_setting == 0 &&
                    command_session && port == 110) {
                    SetState(E_SEND_VIRUS_SCANNER_DETECT);
                    break;
                }
                scanner_present = scanner_setting;
            }
            SetState(command_session ? E_SEND_GENERIC_COMMAND
                     : check_mail    ? E_SEND_UIDL
                                     : E_SEND_QUIT);
            break;

        case E_SEND_VIRUS_SCANNER_DETECT:
            DoProgress(lang_get("Checking if virus scanner present"));
            SendLine("xvirus_scanner_detect");
            SetState(E_SENT_VIRUS_SCANNER_DETECT);
            return true;

        case E_SENT_VIRUS_SCANNER_DETECT:
            // The state set below waits for a line with a single dot. When more lines already
            // follow the reply, that dot is expected among them; when none do, "top" is sent to
            // ask for a listing that ends with one.
            if (more_follows) {
                scanner_present = 2;
            } else {
                scanner_present = 1;
                SendLine("top xdummy");
            }
            SetState(E_WAITING_ON_VIRUS_SCANNER_COMPLETION);
            break;

        case E_WAITING_ON_VIRUS_SCANNER_COMPLETION:
            if (std::strcmp(line, ".") != 0) return true;
            // The result now stands: the next pass through E_AFTER_AUTHENTICATION neither probes
            // again nor overwrites scanner_present.
            scanner_probed = true;
            SetState(E_AFTER_AUTHENTICATION);
            break;

        case E_SEND_GENERIC_COMMAND:
            busy = true;
            DoProgress(lang_get("Doing command"));
            if (state != E_SEND_GENERIC_COMMAND) return true;
            // Deletions come first, then an upload, a download and last a plain command. The flags
            // are cleared as the work is taken up, so that coming back here does not start it
            // again.
            if (delete_pending && delete_names.Count() > 0) {
                delete_pending = false;
                SetState(E_PUTFILE_SEND_DELETE);
                break;
            }
            if (put_pending) {
                put_pending = false;
                SetState(E_PUTFILE_SEND_NAME);
                break;
            }
            if (get_pending) {
                get_pending = false;
                SetState(E_GETFILE_SEND);
                break;
            }
            delete_pending = false;
            if (!command.IsEmpty()) {
                SendGeneric();
                if (state == E_GENERIC_COMMAND_COMPLETE) break;
                return true;
            }
            // Nothing is left to do, so the session logs out. To keep the connection, the owner
            // has to queue the next command from inside OnCompletion.
            busy = false;
            SetState(E_SEND_QUIT);
            break;

        case E_SENT_BIGLINE_START: {
            // At this point command begins with the piece sent last, so the rest starts behind it.
            // A command of two and a half pieces goes out as XBIG_LINE_START, XBIG_LINE and
            // XBIG_LINE_END, each sent after a positive reply to the one before.
            AnsiString rest = command.SubString(kBigLinePiece + 1, command.Length());
            if (!Positive(line) && frame_long) {
                // A long command's piece alone would ask for something else: the refusal is
                // the command's reply.
                command = "";
                SetState(E_SENT_GENERIC_COMMAND);
                DoCompletion(3, line);
                if (state != E_SENT_GENERIC_COMMAND) return true;
                SetState(E_GENERIC_COMMAND_COMPLETE);
                break;
            }
            if (!Positive(line)) {
                // The framing was refused: the rest goes as one plain line, answered as the
                // command's reply.
                command = rest.SubString(1, kBigLinePiece);
                SendLine(command);
                SetState(E_SENT_GENERIC_COMMAND);
                return true;
            }
            command = rest;
            if (command.Length() > kBigLinePiece) {
                SendLine("XBIG_LINE " + command.SubString(1, kBigLinePiece));
                SetState(E_SENT_BIGLINE_START);
            } else {
                SendLine("XBIG_LINE_END " + command);
                SetState(E_SENT_GENERIC_COMMAND);
            }
            return true;
        }

        case E_SENT_GENERIC_COMMAND:
            // Emptied before the report: the owner may queue the next command in the callback, and
            // clearing later would lose it.
            command = "";
            // A refusal is a single line even for a command with a long reply, so it is reported
            // below straight away.
            if (Positive(line) && multi_line) {
                reply_text = AnsiString(line) + "\n";
                SetState(E_GENERIC_COMMAND_RECEIVING_LINES);
                return true;
            }
            DoCompletion(Positive(line) ? 0 : 3, line);
            if (state != E_SENT_GENERIC_COMMAND) return true;
            SetState(E_GENERIC_COMMAND_COMPLETE);
            break;

        case E_GENERIC_COMMAND_RECEIVING_LINES:
            if (std::strcmp(line, ".") == 0) {
                // The owner gets the whole reply, with the first status line and the closing dot
                // included.
                reply_text += ".\n";
                DoCompletion(0, reply_text);
                if (state != E_GENERIC_COMMAND_RECEIVING_LINES) return true;
                SetState(E_GENERIC_COMMAND_COMPLETE);
                break;
            }
            // Stops the line splitting when the reply is too long; the failure has then been
            // reported and the socket closed.
            if (!ReplyFits(reply_text.Length(), std::strlen(line), max_reply)) return false;
            // One leading dot of a data line is the server's stuffing.
            reply_text += AnsiString(line[0] == '.' ? line + 1 : line) + "\n";
            return true;

        case E_GENERIC_COMMAND_COMPLETE:
            busy = false;
            SetState(E_AFTER_AUTHENTICATION);
            break;

        case E_PUTFILE_SEND_NAME:
            if (remote_name.IsEmpty()) return true;
            SendUploadCommand();
            if (state == E_GENERIC_COMMAND_COMPLETE) break;
            return true;

        case E_PUTFILE_SENT_NAME:
            if (!Positive(line)) {
                SetState(E_GENERIC_COMMAND_COMPLETE);
                put_data = "";
                DoCompletion(3, line);
                if (state != E_GENERIC_COMMAND_COMPLETE) return true;
                break;
            }
            if (upload_size > 0) {
                SetState(E_PUTFILE_SEND_DATA);
                break;
            }
            // An empty file has no data to send, so the reply to the command itself counts as the
            // one awaited. The same line passes on to E_PUTFILE_SENT_DATA, brings the count to 0
            // and ends the upload.
            replies_awaited = 1;
            put_refusal = "";
            SetState(E_PUTFILE_SENT_DATA);
            break;

        case E_PUTFILE_SEND_DATA:
            // Must come before SendUploadData, because PumpUpload queues nothing in another state.
            SetState(E_PUTFILE_SENT_DATA);
            SendUploadData();
            return true;

        case E_PUTFILE_SENT_DATA:
            if (uploading && !IsVirusScannerPresent() &&
                (put_offset < upload_size || socket->Sent() != socket->ToSend())) {
                // A reply before all the raw data is out: the server will not take the rest,
                // and the bytes still to come cannot be told from commands.
                emsg("POP: the server replied during the upload of %s: %s", remote_name.c_str(),
                     line);
                put_data = "";
                SetState(E_GENERIC_COMMAND_COMPLETE);
                DoCompletion(3, WithLine("POP PutFile failed (%s)", line));
                if (socket) socket->Close();
                return false;
            }
            --replies_awaited;
            // The first refusal is the one reported. With three "xdata" lines answered "+OK",
            // "-ERR full" and "+OK", the count reaches 0 at the third, and the upload fails with
            // "-ERR full".
            if (!Positive(line) && put_refusal.IsEmpty()) put_refusal = line;
            if (replies_awaited > 0) return true;
            // Every line queued so far is answered; more pieces follow unless one was refused.
            if (put_refusal.IsEmpty() && put_offset < upload_size) return true;
            uploading = false;
            if (Positive(line) && put_refusal.IsEmpty()) {
                long long time = 0;
                server_time = 0;
                if (NumberAfter(line, "time=", &time)) server_time = static_cast<int>(time);
                remote_name = "";
                put_data = "";
                SetState(E_GENERIC_COMMAND_COMPLETE);
                DoCompletion(0, line);
                if (state != E_GENERIC_COMMAND_COMPLETE) return true;
                break;
            }
            // After a refusal in the middle of the data the session logs out, unlike a refusal of
            // the name, after which it goes on with the next command.
            SetState(E_SEND_QUIT);
            put_data = "";
            DoCompletion(3, WithLine("POP PutFile failed (%s)",
                                     put_refusal.IsEmpty() ? line : put_refusal.c_str()));
            if (state != E_SEND_QUIT) return true;
            break;

        case E_PUTFILE_SEND_DELETE:
            if (delete_names.Count() > 0) {
                const AnsiString name = delete_names.Get(0);
                // Taken off the list before it is sent, so that a name too long for a line is
                // passed over and the loop still comes to an end.
                delete_names.Delete(0);
                AnsiString progress;
                progress.sprintf(lang_getf("Deleting %s"), name.c_str());
                DoProgress(progress);
                if (!SendLine("xfile_delete " + name)) {
                    emsg("POP: a name too long to delete is left out");
                    break;
                }
                SetState(E_PUTFILE_SENT_DELETE);
                return true;
            }
            remote_name = "";
            put_data = "";
            SetState(E_GENERIC_COMMAND_COMPLETE);
            // The line here is the reply to the last deletion sent; the replies before it only
            // moved the work on to the next name.
            DoCompletion(0, line);
            if (state != E_GENERIC_COMMAND_COMPLETE) return true;
            break;

        case E_PUTFILE_SENT_DELETE:
            SetState(E_PUTFILE_SEND_DELETE);
            break;

        case E_GETFILE_SEND: {
            if (remote_name.IsEmpty()) return true;
            AnsiString progress;
            progress.sprintf(lang_getf("Downloading %s"), remote_name.c_str());
            DoProgress(progress);
            AnsiString verb;
            // The parts add up in a fixed order. For the user "bob" behind a scanner the line is
            // "top xfile_do_for bob xfile_get_base64 " and the name.
            if (IsVirusScannerPresent()) verb = "top ";
            if (!do_for_user.IsEmpty()) verb += "xfile_do_for " + do_for_user + " ";
            verb += IsVirusScannerPresent() ? "xfile_get_base64" : "xfile_get";
            if (!SendLine(verb + " " + remote_name)) {
                RefuseCommand("it is too long for one line");
                if (state != E_GENERIC_COMMAND_COMPLETE) return true;
                break;
            }
            SetState(E_GETFILE_SENT);
            return true;
        }

        case E_GETFILE_SENT:
            if (!Positive(line)) {
                SetState(E_GENERIC_COMMAND_COMPLETE);
                DoCompletion(0, line);
                if (state != E_GENERIC_COMMAND_COMPLETE) return true;
                break;
            }
            // Kept because the success is reported when the content is complete, long after this
            // line is gone.
            get_reply = line;
            if (!StartDownloadBuffer(line)) {
                // The content cannot be taken, and it cannot be skipped on this connection.
                if (get_to_file)
                    DoCompletion(3, WithLine("Download could not be written (%s)",
                                             std::strerror(get_error)));
                else
                    DoCompletion(3, WithLine("Download refused: %s", line));
                if (socket) socket->Close();
                return false;
            }
            if (IsVirusScannerPresent()) {
                SetState(E_GETFILE_RECEIVING_BASE64);
                return true;
            }
            SetState(E_GETFILE_RECEIVING_BINARY);
            // False stops the line splitting right behind the reply. The next bytes are raw
            // content, which ReadBinary takes without looking for line ends.
            return false;

        case E_GETFILE_RECEIVING_BINARY:
            if (download_received < download_size) return true;
            SetState(E_GETFILE_COMPLETE);
            break;

        case E_GETFILE_RECEIVING_BASE64: {
            if (std::strcmp(line, ".") == 0) {
                // The closing dot came before the announced size was reached. The report also
                // removes a partial download file.
                if (download_received < download_size) {
                    AnsiString text;
                    text.sprintf(lang_getf("Download incomplete (%lld of %lld bytes)"),
                                 download_received, download_size);
                    busy = false;
                    put_data = "";
                    SetState(E_GENERIC_COMMAND_COMPLETE);
                    DoCompletion(3, text);
                    FreeDownload();
                    if (state != E_GENERIC_COMMAND_COMPLETE) return true;
                    break;
                }
                SetState(E_GETFILE_COMPLETE);
                break;
            }
            // Four characters hold three bytes, and the 4 more cover a remainder: a line of 72
            // characters gets 72 / 4 * 3 + 4 = 58 bytes.
            std::vector<unsigned char> bytes(std::strlen(line) / 4 * 3 + 4);
            const int n = base64_decode(line, bytes.data());
            long long take = n < 0 ? 0 : n;
            // Content beyond the announced size is cut off, since the buffer was allocated for
            // that size. A line that cannot be decoded adds nothing, and the shortfall shows at
            // the closing dot.
            if (take > download_size - download_received) take = download_size - download_received;
            if (take > 0) {
                if (!TakeDownloaded(reinterpret_cast<const char*>(bytes.data()), take))
                    return false;
                const double percent = static_cast<double>(download_received) * 100.0 /
                                       static_cast<double>(download_size);
                if (OnProgress) OnProgress(id, lang_get("Downloading file data"), percent);
            }
            return true;
        }

        case E_GETFILE_COMPLETE:
            busy = false;
            put_data = "";
            if (get_file) {
                // The whole content is in the file; it is complete once it is closed.
                std::FILE* file = get_file;
                // Cleared before the report, or DoCompletion would close the file a second time
                // and delete the finished download.
                get_file = nullptr;
                // Writes are buffered, so a full disk may show only here, when the last bytes are
                // flushed.
                if (std::fclose(file) != 0) {
                    const int error = errno;
                    rtl_unlink(get_path.c_str());
                    SetState(E_GENERIC_COMMAND_COMPLETE);
                    DoCompletion(
                        3, WithLine("Download could not be written (%s)", std::strerror(error)));
                    if (state != E_GENERIC_COMMAND_COMPLETE) return true;
                    break;
                }
                download_path = get_path;
            }
            SetState(E_GENERIC_COMMAND_COMPLETE);
            DoCompletion(0, get_reply);
            // The content in memory is gone after this, so the owner has to copy it while
            // OnCompletion runs.
            FreeDownload();
            if (state != E_GENERIC_COMMAND_COMPLETE) return true;
            break;

        case E_SEND_QUIT:
            busy = false;
            DoProgress(lang_get("Sending quit"));
            if (state != E_SEND_QUIT) return true;
            SendLine("QUIT");
            SetState(E_QUIT);
            return true;

        case E_QUIT:
            if (check_mail && !command_session) {
                // A POP3 server removes the messages marked for deletion only at QUIT. The stored
                // list is therefore replaced only after a positive reply to it.
                if (Positive(line) && deleted_any) {
                    uidls_old.Assign(uidls_current);
                    WriteOldUidls();
                }
                deleted_any = false;
                if (check_done) {
                    // Cleared before the callback, so that a check the owner starts from there
                    // keeps its own flag.
                    check_done = false;
                    DoCompletion(Positive(line) ? 0 : 3, line);
                    if (state != E_QUIT) return true;
                }
            }
            // Set before the close, so lines that still arrive are ignored. SocketClose then takes
            // over and reconnects if a command was queued meanwhile.
            SetState(E_CLOSED);
            socket->SetWaiting(false);
            socket->Close();
            return true;

        default:
            // States without a case of their own are left to MailCheckLine. True passes the same
            // line on to the state it has set, and false waits for the next line.
            if (MailCheckLine(line)) break;
            return true;
        }
    }
}
