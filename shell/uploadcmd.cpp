// The upload client protocol (see uploadcmd.h).
#include "shell/uploadcmd.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/win/messages.h"
#include "platform/win/windownumber.h"
#include "runtime/log.h"
#include "runtime/trace.h"
#include "runtime/version.h"
#include "shell/startflags.h"

namespace {

// Turns the bytes of a client's request into a shared file, a reply and start flags.
// QuillmateProcessCommandLineMessage drives it: UploadRequestRead checks the record and copies it
// out, UploadCommandParse works out the command without acting on it, and only then is the file
// shared, the reply sent and the flags passed on. UploadRequestRecord writes the layout that
// UploadRequestRead takes apart. The only state kept between requests is this pointer, null until
// SetUploadStartHandler is called.
UploadStartHandler start_handler = nullptr;

// Shifting byte by byte makes the result independent of the machine's byte order and of p's
// alignment: 44 33 22 11 gives 0x11223344. The caller must have made sure that 4 bytes are there.
std::uint32_t ReadLittle32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void WriteLittle32(unsigned char* p, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(value >> (8 * i));
}

// The text of a zero-ended field of size bytes, or false when no zero byte is inside it.
bool FieldText(const unsigned char* field, std::size_t size, AnsiString& text) {
    // The search is bounded by size, so a field without a zero byte is not read past its end.
    const void* end = std::memchr(field, 0, size);
    if (!end) return false;
    text = AnsiString(reinterpret_cast<const char*>(field),
                      static_cast<int>(static_cast<const unsigned char*>(end) - field));
    return true;
}

// A text shorter than prefix differs at its zero byte, so it needs no length check first.
bool StartsWith(const AnsiString& text, const char* prefix) {
    return std::strncmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

// The rest of "-expire=": leading white space, an optional sign and the digits up to the first
// other character; no digits give 0, and a number beyond the 32-bit range is held at its end.
int ExpiryDays(const char* rest) {
    // strtol holds its result at the ends of long; where long is wider than int, the checks below
    // narrow it further. "off" has no digits and gives 0.
    long value = std::strtol(rest, nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// A file name without a path is taken to lie in the client's current folder.
AnsiString InCurrentFolder(const AnsiString& file, const AnsiString& folder) {
    // An empty folder must leave here: its Length() of 0 is no valid index below, as AnsiString
    // counts from 1.
    if (LibHasPath(file) || folder.IsEmpty()) return file;
    const char last = folder[folder.Length()];
    // "/w/" and "C:\Users\" take the name directly; "/w" gets a slash first.
    if (last == '/' || last == '\\') return folder + file;
    return folder + "/" + file;
}

// Sends the reply text, zero byte included, to the client's window. A window that no longer
// exists loses it without a word.
void SendReply(DWORD client_window, const AnsiString& text) {
    const UINT done = RegisterWindowMessage("QuillmateCmdLineDone");
    HWND window = qm::WindowFromRemoteNumber(client_window);
    if (!window || !done) {
        imsg("upload client window %u is gone: reply not sent",
             static_cast<unsigned>(client_window));
        return;
    }
    // The + 1 counts the zero byte, so even an empty reply carries one byte.
    COPYDATASTRUCT data{done, static_cast<DWORD>(text.Length() + 1),
                        const_cast<char*>(text.c_str())};
    // data points into text, which the caller keeps only until this call returns, so the message
    // must be sent and not posted.
    SendMessage(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
}

} // namespace

bool UploadRequestRead(const void* record, std::size_t length, UploadRequest& request,
                       std::string& reason) {
    // Reset first and filled only after the last check, so a refused record leaves the defaults
    // and nothing half read.
    request = UploadRequest();
    const auto* bytes = static_cast<const unsigned char*>(record);
    // From this length on all 50 slots lie inside the record, so the loop below needs no length
    // check of its own.
    if (!bytes || length < kUploadRecordMinimum) {
        reason = "the record has " + std::to_string(bytes ? length : 0) +
                 " bytes, fewer than the " + std::to_string(kUploadRecordMinimum) +
                 " of its layout";
        return false;
    }
    // Read as signed, so the bytes ff ff ff ff are -1 and fail the lower bound.
    const auto count = static_cast<std::int32_t>(ReadLittle32(bytes + 4));
    if (count < 1 || count > kUploadMaxArguments) {
        reason = "the argument count " + std::to_string(count) + " is not between 1 and " +
                 std::to_string(kUploadMaxArguments);
        return false;
    }
    std::vector<AnsiString> arguments;
    for (std::int32_t i = 0; i < count; ++i) {
        AnsiString argument;
        // Slot 2 starts at 8 + 100 * 2 = 208, and slot 49 ends at 5008, where the folder begins.
        // Slots from count on are not looked at.
        if (!FieldText(bytes + kUploadSlotsOffset + kUploadSlotSize * i, kUploadSlotSize,
                       argument)) {
            reason = "argument " + std::to_string(i) + " does not end inside its slot";
            return false;
        }
        arguments.push_back(argument);
    }
    AnsiString folder;
    // length is at least 5009 here, so the subtraction cannot wrap and leaves at least one byte to
    // search.
    if (!FieldText(bytes + kUploadFolderOffset, length - kUploadFolderOffset, folder)) {
        reason = "the current folder does not end inside the record";
        return false;
    }
    request.client_window = ReadLittle32(bytes);
    request.arguments = std::move(arguments);
    request.current_folder = folder;
    return true;
}

std::vector<unsigned char> UploadRequestRecord(DWORD client_window,
                                               const std::vector<AnsiString>& arguments,
                                               const AnsiString& current_folder) {
    if (arguments.size() > static_cast<std::size_t>(kUploadMaxArguments)) return {};
    // The zero fill supplies the zero byte after each text, so the copies below move characters
    // only. With "/tmp" the size is 5008 + 4 + 1 = 5013.
    std::vector<unsigned char> record(kUploadFolderOffset + current_folder.Length() + 1, 0);
    WriteLittle32(record.data(), client_window);
    WriteLittle32(record.data() + 4, static_cast<std::uint32_t>(arguments.size()));
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (static_cast<std::size_t>(arguments[i].Length()) >= kUploadSlotSize) return {};
        std::memcpy(record.data() + kUploadSlotsOffset + kUploadSlotSize * i, arguments[i].c_str(),
                    arguments[i].Length());
    }
    std::memcpy(record.data() + kUploadFolderOffset, current_folder.c_str(),
                current_folder.Length());
    return record;
}

AnsiString UploadHelpText() {
    return AnsiString("Quillmate Version ") + ProgramVersion() + "\n" + "Usage:\n" +
           " Quillmate [-cal] [-fs] [-upload filename [-start] [-copy[=off]] [-close[=off]] "
           "[-expire=(number)|off] [-folder=(name)|random]]\n\n" +
           " -cal        Start calendar module\n" + " -fs         Start file sharing module\n" +
           " -upload     Upload given file\n" + " -copy       Copy link location to clipboard\n" +
           " -close      Close upload window when finished\n" +
           " -expire     Set number of days to delete from server after\n" +
           " -start      Automatically start the upload without waiting for the button to be "
           "pressed\n";
}

// For options that set a value the last one given wins, while start flags add up.
UploadCommand UploadCommandParse(const UploadRequest& request) {
    UploadCommand command;
    UploadFileOptionsClear(command.options);
    AnsiString file;
    const std::size_t count = request.arguments.size();
    for (std::size_t i = 1; i < count; ++i) {
        const AnsiString& argument = request.arguments[i];
        UploadFileOptions& options = command.options;
        // The next argument is the name even when it looks like an option: "-upload -cal" names a
        // file "-cal". As the last argument "-upload" fails this test and ends up as an unknown
        // option.
        if (argument == "-upload" && i + 1 < count) {
            file = request.arguments[++i];
        } else if (StartsWith(argument, "-folder=")) {
            // "-folder=" has 8 characters and SubString counts from 1, so the name starts at 9.
            // The c_str() offset for "-expire=" counts from 0 and is 8.
            options.target_folder = argument.SubString(9, argument.Length());
            if (options.target_folder.IsEmpty()) options.target_folder = ".";
        } else if (StartsWith(argument, "-expire=")) {
            options.expiry_given = true;
            options.expiry_days = ExpiryDays(argument.c_str() + 8);
        } else if (argument == "-start") {
            options.share_at_once = true;
        } else if (argument == "-copy" || argument == "-copy=off") {
            // Set for both spellings, so that "-copy=off" can be told from no option at all.
            options.copy_link_given = true;
            options.copy_link = argument == "-copy";
        } else if (argument == "-close" || argument == "-close=off") {
            options.close_given = true;
            options.close_when_done = argument == "-close";
        } else if (int flags = QuillmateParseArg(argument.c_str())) {
            // A result of 0 lets the chain go on to the help and unknown cases. "-cal" (0x2) and
            // "-fs" (0x4) together give 0x6.
            command.start_flags |= flags;
        } else if (argument == "-?" || argument == "--" || argument == "?") {
            command.reply = UploadHelpText();
            break;
        } else {
            command.reply = "Unknown option (" + argument + ")\n\n" + UploadHelpText();
            break;
        }
    }
    // Runs after a break too, so a file named before help or an unknown option is still shared.
    if (!file.IsEmpty()) command.file = InCurrentFolder(file, request.current_folder);
    return command;
}

LRESULT QuillmateProcessCommandLineMessage(const void* record, DWORD length) {
    QM_TRACE();
    UploadRequest request;
    std::string reason;
    if (!UploadRequestRead(record, length, request, reason)) {
        emsg("upload client request refused: %s", reason.c_str());
        // Even a record cut short names the window in its first 4 bytes; with fewer there is
        // nobody to answer.
        if (record && length >= 4)
            SendReply(ReadLittle32(static_cast<const unsigned char*>(record)),
                      AnsiString("Invalid request (") + reason.c_str() + ")\n");
        return 0;
    }
    const UploadCommand command = UploadCommandParse(request);
    if (!command.file.IsEmpty()) {
        AList<AnsiString> files;
        files.Add(command.file);
        UploadFiles(files, command.options);
    }
    SendReply(request.client_window, command.reply);
    if (start_handler)
        start_handler(command.start_flags);
    else
        imsg("upload client start flags 0x%x: start-up is not running", command.start_flags);
    // Tells that the record was well formed, also when an option was unknown or the reply could
    // not be delivered.
    return 1;
}

void SetUploadStartHandler(UploadStartHandler handler) {
    start_handler = handler;
}
