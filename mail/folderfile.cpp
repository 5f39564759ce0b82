// The index and data files of a mail folder (see folderfile.h).
#include "mail/folderfile.h"

#include "baselib/pool.h"
#include "baselib/text.h"
#include "foundation/diskname.h"
#include "foundation/filetext.h"
#include "foundation/timebind.h"
#include "foundation/timeconv.h"
#include "mail/headers.h"
#include "mail/notices.h"
#include "mail/unseen.h"
#include "platform/rtl/files.h"
#include "platform/rtl/streams.h"
#include "runtime/log.h"
#include "runtime/trace.h"
#include "shell/userdata.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

// Keeps each mail folder as two files: a text index with one record per message, and a data file
// holding the message texts one after another. Opening a folder parses the index into records in
// memory, repairs a cut-off end and only then opens the data file. To store a message,
// MessageFolderSeekEnd positions both files, FolderWriteMessageData appends the text and notes its
// offset and length in the record, and FolderWriteMessageHeader appends the record, so the index
// never names data that was not written. Later changes of flags and reminder overwrite fixed-width
// values in place, found by offsets kept in the record. The at-end marks in the folder tell
// whether a file still stands at its end, so whatever moves a file position must clear them.
const char kMessageIndexVersionLine[] = "# QM-VER 1";

namespace {

constexpr char kIndexCommentLine[] =
    "# If any values are manually editing, make sure to keep the index size the same by "
    "padding values with trailing . characters";
constexpr int kFlagWidth = 8;
constexpr int kReminderWidth = 11;

// A number at the start of an index value: white space, one sign, the digits up to the first
// other character; 0 without digits. Values past the range are held at its ends.
int64_t ReadNumber(const char* value, int64_t low, int64_t high) {
    while (*value == ' ' || *value == '\t')
        ++value;
    bool negative = false;
    if (*value == '-' || *value == '+') negative = *value++ == '-';
    int64_t number = 0;
    for (; *value >= '0' && *value <= '9'; ++value) {
        const int digit = *value - '0';
        number = number > (INT64_MAX - digit) / 10 ? INT64_MAX : number * 10 + digit;
    }
    if (negative) number = -number;
    return number < low ? low : number > high ? high : number;
}

int32_t ReadNumber32(const char* value) {
    return int32_t(ReadNumber(value, INT32_MIN, INT32_MAX));
}

// A name that occurs twice in one record replaces the earlier value, whose string goes back to the
// pool. The strings belong to the folder's pool and live until MessageFolderClose frees it.
void SetText(MESSAGE_FOLDER& folder, const char** field, const char* value) {
    if (*field) pool_release_str(folder.strings, *field);
    *field = pool_strdup(folder.strings, value);
}

// Always eight characters, since at most four letters are set and the rest stays dots. A read,
// seen and answered message gives "RSA.....". The constant width is what allows the value to be
// overwritten in place.
std::string FlagText(const MessageIndex& record) {
    std::string flags(kFlagWidth, '.');
    int at = 0;
    if (record.read) flags[at++] = 'R';
    if (record.seen) flags[at++] = 'S';
    if (record.deleted) flags[at++] = 'D';
    if (record.answered) flags[at++] = 'A';
    return flags;
}

// Pads the digits with dots to eleven characters, so no reminder gives "0..........". ReadNumber
// stops at the first dot when the value is read back.
std::string ReminderText(const MessageIndex& record) {
    std::string text(kReminderWidth, '.');
    const std::string digits = std::to_string(record.reminder);
    int at = 0;
    for (char c : digits) {
        if (c >= '0' && c <= '9' && at < kReminderWidth) text[at++] = c;
    }
    return text;
}

// One value of a record: a line break inside would end the line early and shift the record,
// so each becomes a blank (the parser never leaves one; this keeps the format whatever the
// caller put into the record).
void AppendLine(std::string& out, const char* name, const char* value) {
    out += name;
    for (const char* p = value ? value : ""; *p; ++p)
        out += (*p == '\r' || *p == '\n') ? ' ' : *p;
    out += "\r\n";
}

// Writes at the file's current position, so the caller must have placed it. A short write counts
// as a failure although some bytes may have reached the file, which is why the appending callers
// cut the file back.
bool WriteAll(FILE* file, const std::string& bytes) {
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

// Reads the whole open file from its start; false (errno kept) when it cannot be read.
bool ReadWhole(FILE* file, std::string& out) {
    out.clear();
    if (rtl_fseek64(file, 0, SEEK_SET) != 0) return false;
    char chunk[1 << 16];
    for (;;) {
        const size_t got = std::fread(chunk, 1, sizeof chunk, file);
        out.append(chunk, got);
        // A short read means either the end of the file or an error, and only ferror tells them
        // apart. A file of exactly 65536 bytes takes a second read that returns 0.
        if (got < sizeof chunk) return !std::ferror(file);
    }
}

FILE* OpenForUpdate(const AnsiString& path) {
    // This mode needs an existing file and never empties one, so the caller creates it beforehand.
    // Binary mode keeps offsets equal to byte positions, on which the in-place rewriting depends.
    FILE* file = rtl_fopen(path.c_str(), "rb+");
    // Unbuffered: each record goes to the system as one write whose result is checked, and
    // nothing of a failed write waits in a buffer to reach the file later.
    if (file) std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

// True when the file is missing (errno ENOENT); a file that cannot be looked at for another
// reason is not missing.
bool Missing(const AnsiString& path, long long* size) {
    rtl_stat_t st;
    *size = 0;
    if (rtl_stat(path.c_str(), &st) == 0) {
        *size = st.size;
        return false;
    }
    return errno == ENOENT;
}

// Needs index_file open. The parser has already put the whole records into the folder when the end
// of the file is repaired here, and the file is then left ending at a record boundary so that the
// next appended record starts on its own line.
bool MessageFolderReadIndex(MESSAGE_FOLDER& folder, const AnsiString& path) {
    QM_TRACE();
    std::string text;
    if (!ReadWhole(folder.index_file, text)) {
        user_emsg("The mail folder index %s could not be read: %s", path.c_str(),
                  std::strerror(errno));
        return false;
    }
    const MessageIndexScan scan =
        MessageFolderParseIndex(folder, text.data(), int64_t(text.size()));
    if (!scan.versioned) {
        user_emsg("The mail folder index %s does not begin with \"%s\": the folder is not used",
                  path.c_str(), kMessageIndexVersionLine);
        return false;
    }
    folder.index_at_end = false;
    folder.index_end = int64_t(text.size());
    if (scan.needs_ending) {
        // Cutting at whole_end first removes a lone CR left of the closing empty line. With 500
        // bytes of which the last is such a CR, whole_end is 499, the CR goes, a full CR LF is
        // written and index_end becomes 501.
        if (rtl_ftruncate(folder.index_file, scan.whole_end) != 0 ||
            rtl_fseek64(folder.index_file, 0, SEEK_END) != 0 ||
            !WriteAll(folder.index_file, "\r\n")) {
            user_emsg("The last record of the mail folder index %s could not be completed: %s",
                      path.c_str(), std::strerror(errno));
            return false;
        }
        imsg("Completed the last record of %s", path.c_str());
        folder.index_end = scan.whole_end + 2;
    } else if (scan.unfinished) {
        if (rtl_ftruncate(folder.index_file, scan.whole_end) != 0) {
            user_emsg("The cut-off end of the mail folder index %s could not be removed: %s",
                      path.c_str(), std::strerror(errno));
            return false;
        }
        // index_end still holds the size before the cut, so the difference is the number of bytes
        // removed. It must be lowered only after this message.
        user_emsg("The mail folder index %s ended in a cut-off record: its last %lld bytes "
                  "were removed, its %d whole records are kept",
                  path.c_str(), (long long)(folder.index_end - scan.whole_end),
                  folder.messages.Count());
        folder.index_end = scan.whole_end;
    }
    return true;
}

// A record whose data the data file does not hold cannot be read back; it keeps its place
// (and so every later id), and reading it reports the fault.
void CheckDataRange(const MESSAGE_FOLDER& folder, const AnsiString& path) {
    rtl_stat_t st;
    // The check only feeds the log and changes nothing in the folder, so it is simply left out
    // when the size cannot be had.
    if (rtl_fstat(rtl_fileno(folder.data_file), &st) != 0) return;
    int beyond = 0;
    for (int i = 0; i < folder.messages.Count(); ++i) {
        const MessageIndex& record = folder.messages.Item(i);
        if (record.data_offset < 0 || record.data_offset + record.data_length > st.size) ++beyond;
    }
    if (beyond)
        emsg("%d records of %s point past the end of its data file (%lld bytes)", beyond,
             path.c_str(), st.size);
}

} // namespace

// Works on each part between slashes or backslashes and keeps the separators as they are. A part
// made only of dots has a special meaning in a path, so an encoded name "a/.." becomes "a/%2E%2E",
// while "a/b.c" stays unchanged.
AnsiString MessageFolderDiskName(AnsiString name) {
    const std::string encoded = DiskEncodeName(name).c_str();
    std::string out;
    size_t start = 0;
    // The comparison includes the size itself so that the empty part after a trailing separator is
    // handled too. The loop ends because start moves to one past the size after the last part.
    while (start <= encoded.size()) {
        size_t stop = encoded.find_first_of("/\\", start);
        if (stop == std::string::npos) stop = encoded.size();
        const std::string part = encoded.substr(start, stop - start);
        if (!part.empty() && part.find_first_not_of('.') == std::string::npos) {
            for (size_t i = 0; i < part.size(); ++i)
                out += "%2E";
        } else {
            out += part;
        }
        if (stop < encoded.size()) out += encoded[stop];
        start = stop + 1;
    }
    return out.c_str();
}

AnsiString MessageFolderFile(AnsiString name) {
    return FileUser("mail/" + MessageFolderDiskName(name));
}

AnsiString MessageFolderFile(AnsiString name, bool index) {
    // The extension after the encoding, so that a last component made of dots is escaped
    // as the scan of the folders finds it.
    return FileUser("mail/" + MessageFolderDiskName(name) + (index ? ".index" : ".data"));
}

// May be called repeatedly: each file is opened only while its pointer is null, so a call that
// failed at the data file does not read the index again and add every record twice. An account
// entry has no files of its own and succeeds with both pointers null.
bool MessageFolderOpen(MESSAGE_FOLDER& folder) {
    QM_TRACE();
    if (folder.is_account) return true;
    if (folder.refused) return false;
    if (!folder.index_file) {
        const AnsiString path = MessageFolderFile(folder.name, true);
        long long size = 0;
        // A missing or empty index is a new folder's; an index that cannot be looked at is
        // never taken for one (it would be replaced).
        if (Missing(path, &size) || size == 0) {
            const AnsiString header =
                AnsiString(kMessageIndexVersionLine) + "\r\n" + kIndexCommentLine + "\r\n";
            if (!SaveFile(path, header)) {
                user_emsg("The mail folder file %s could not be created: %s", path.c_str(),
                          std::strerror(errno));
                return false;
            }
        }
        folder.index_file = OpenForUpdate(path);
        if (!folder.index_file) {
            user_emsg("The mail folder file %s could not be opened: %s", path.c_str(),
                      std::strerror(errno));
            return false;
        }
        if (!MessageFolderReadIndex(folder, path)) {
            std::fclose(folder.index_file);
            folder.index_file = nullptr;
            // Remembered in the folder, so later calls fail at once instead of parsing and
            // reporting the same index again.
            folder.refused = true;
            return false;
        }
    }
    if (!folder.data_file) {
        const AnsiString path = MessageFolderFile(folder.name, false);
        long long size = 0;
        if (Missing(path, &size)) {
            // Append mode creates the file without emptying one that has appeared in the meantime.
            // An existing empty data file is used as it is.
            FILE* created = fopen_mkdir_dir(path.c_str(), "ab");
            if (!created || std::fclose(created) != 0) {
                user_emsg("The mail folder file %s could not be created: %s", path.c_str(),
                          std::strerror(errno));
                return false;
            }
        }
        folder.data_file = OpenForUpdate(path);
        if (!folder.data_file) {
            user_emsg("The mail folder file %s could not be opened: %s", path.c_str(),
                      std::strerror(errno));
            return false;
        }
        folder.data_at_end = false;
        // Compares the records with the file's size, so the index must have been read before.
        CheckDataRange(folder, path);
    }
    return true;
}

// Goes through the text line by line, collecting name:value lines in one record that an empty line
// completes. whole_end follows the last point up to which everything is complete, and the caller
// cuts the file there if the text breaks off. The first line is only checked at its beginning, and
// nothing is added to the folder when that check fails.
MessageIndexScan MessageFolderParseIndex(MESSAGE_FOLDER& folder, const char* text, int64_t length) {
    MessageIndexScan scan;
    const size_t version_length = std::strlen(kMessageIndexVersionLine);
    if (length < int64_t(version_length) ||
        std::memcmp(text, kMessageIndexVersionLine, version_length) != 0)
        return scan;
    scan.versioned = true;

    MessageIndex record;
    bool building = false; // a name:value line was applied to the record
    bool has_flag = false, has_data = false, widths_ok = true;
    bool last_terminated = true;
    bool fragment_empty = false;
    int64_t at = 0;
    bool first = true;
    std::string line;
    while (at < length) {
        const int64_t line_offset = at;
        const void* found = std::memchr(text + at, '\n', size_t(length - at));
        const int64_t next = found ? static_cast<const char*>(found) - text + 1 : length;
        last_terminated = found != nullptr;
        // The line without its line end, cut at its first CR or LF.
        int64_t end = found ? next - 1 : length;
        const void* cr = std::memchr(text + at, '\r', size_t(end - at));
        if (cr) end = static_cast<const char*>(cr) - text;
        line.assign(text + at, size_t(end - at));
        if (!last_terminated) {
            // A cut-off line is never applied; one cut inside its CR LF was an empty line.
            fragment_empty = line.empty();
            break;
        }
        at = next;
        if (first) {
            first = false;
            scan.whole_end = at;
            continue;
        }
        if (line.empty()) {
            if (building) {
                if (has_flag) {
                    // An offset of -1 marks the record as unfit for rewriting, and
                    // FolderWriteMessageHeaderUpdate refuses it. Writing eight flag characters
                    // over a shorter value would run into the following line.
                    if (!widths_ok) record.reminder_offset = -1;
                    MessageFolderReadIndexAdd(folder, record);
                } else {
                    dmsg("Skipped an index record without a Flag line at offset %lld",
                         (long long)line_offset);
                }
            }
            // The strings of an added record now belong to the folder's copy. Starting from a
            // fresh record keeps the next one from releasing them in SetText or inheriting flags.
            record = MessageIndex{};
            building = has_flag = has_data = false;
            widths_ok = true;
            scan.whole_end = at;
            continue;
        }
        if (line[0] == '#') {
            // Inside a record the mark stays put, because the record could still turn out to be
            // cut off and must then be removed from its first line on.
            if (!building) scan.whole_end = at;
            continue;
        }
        const size_t colon = line.find(':');
        if (colon == std::string::npos) {
            if (!building) scan.whole_end = at;
            continue;
        }
        // A zero byte in place of the colon makes two C strings of the one buffer, the name and
        // the value.
        line[colon] = '\0';
        const char* name = line.c_str();
        const char* value = line.c_str() + colon + 1;
        // Padding counts: "Flag:RS......" has 13 characters with the colon at 4, which leaves a
        // width of 8.
        const int value_width = int(line.size() - colon - 1);
        MessageParseIndexHeaders(folder, record, name, value, line_offset);
        building = true;
        if (text_casecmp(name, "flag") == 0) {
            has_flag = true;
            if (value_width != kFlagWidth) widths_ok = false;
        } else if (text_casecmp(name, "rmnd") == 0) {
            if (value_width != kReminderWidth) widths_ok = false;
        } else if (text_casecmp(name, "data") == 0) {
            has_data = true;
        }
    }
    if (building || !last_terminated) {
        // The text ends inside a record. One that lacks only its closing empty line is whole;
        // anything else was cut off while it was written and is not taken.
        if (building && has_flag && has_data && (last_terminated || fragment_empty)) {
            if (!widths_ok) record.reminder_offset = -1;
            MessageFolderReadIndexAdd(folder, record);
            scan.whole_end = at; // past the record's last whole line
            scan.needs_ending = true;
        } else {
            scan.unfinished = true;
        }
    }
    return scan;
}

// Applies one line to the record, ignoring case in the name and passing over unknown names.
// line_offset is where the line begins in the file, and it is kept for the two values that are
// later rewritten in place.
void MessageParseIndexHeaders(MESSAGE_FOLDER& folder, MessageIndex& record, const char* name,
                              const char* value, int64_t line_offset) {
    if (text_casecmp(name, "date") == 0) {
        record.date = ReadNumber32(value);
    } else if (text_casecmp(name, "flag") == 0) {
        record.index_offset = line_offset;
        MessageParseFlags(record, value);
    } else if (text_casecmp(name, "from") == 0) {
        SetText(folder, &record.from, value);
    } else if (text_casecmp(name, "tofr") == 0) {
        SetText(folder, &record.to_from, value);
    } else if (text_casecmp(name, "to") == 0) {
        SetText(folder, &record.to, value);
    } else if (text_casecmp(name, "subj") == 0 || text_casecmp(name, "subject") == 0) {
        SetText(folder, &record.subject, value);
    } else if (text_casecmp(name, "mid") == 0) {
        SetText(folder, &record.message_id, value);
    } else if (text_casecmp(name, "rmnd") == 0) {
        record.reminder = ReadNumber32(value);
        record.reminder_offset = line_offset;
    } else if (text_casecmp(name, "rcvd") == 0) {
        record.received = ReadNumber32(value);
    } else if (text_casecmp(name, "data") == 0) {
        record.data_offset = ReadNumber(value, INT64_MIN, INT64_MAX);
        // For "1200,345" the offset is 1200 and the length 345. Without a comma the length keeps
        // the value it had.
        if (const char* comma = std::strchr(value, ','))
            record.data_length = ReadNumber32(comma + 1);
    }
}

// Only sets flags and never clears one, so it expects a fresh record. Dots and unknown letters are
// skipped, and the order of the letters does not matter.
void MessageParseFlags(MessageIndex& record, const char* letters) {
    for (const char* p = letters; *p; ++p) {
        switch (*p) {
        case 'R':
            record.read = true;
            break;
        case 'S':
            record.seen = true;
            break;
        case 'A':
            record.answered = true;
            break;
        case 'D':
            record.deleted = true;
            break;
        default:
            break;
        }
    }
}

// Gives the record its place and id, then updates the counters and lists. A deleted record is
// added as well but not counted, because dropping it would shift the position, and so the id, of
// every record after it.
void MessageFolderReadIndexAdd(MESSAGE_FOLDER& folder, MessageIndex& record) {
    if (folder.messages.Count() >= kMessageFolderMaxRecords) {
        emsg("Mail folder %s holds more records than ids can name; the rest are not read",
             folder.name);
        return;
    }
    record.in_sent = MessageIsSentInFolder(&folder);
    MessageIndexCheckValid(folder.strings, &record);
    record.folder_number = folder.number;
    record.position = folder.messages.Count();
    // The third record of folder 2 gets 2 * kMessageIdFolderStep + 3. The limit on records above
    // keeps a folder's ids from running into those of the next one.
    record.id = folder.number * kMessageIdFolderStep + record.position + 1;
    folder.messages.Add(record);
    if (!record.deleted) ++folder.count;
    if (!record.read && !record.deleted) ++folder.unread_count;
    // A deleted message is neither announced nor reminded of.
    if (record.reminder > 0 && !record.deleted) MessageReminderAdd(record);
    if (!record.seen && !record.deleted) MessageUnSeenAdd(record);
}

// The order of lines matters. Flag comes first, so the start of the record is also the offset of
// its flags, and Data comes last, so the parser can tell a whole record from a cut-off one.
std::string MessageIndexEncode(const MessageIndex& record) {
    std::string out;
    out.reserve(300);
    AppendLine(out, "Flag:", FlagText(record).c_str());
    AppendLine(out, "Date:", std::to_string(record.date).c_str());
    AppendLine(out, "Rcvd:", std::to_string(record.received).c_str());
    AppendLine(out, "Rmnd:", ReminderText(record).c_str());
    AppendLine(out, "From:", record.from);
    AppendLine(out, "To:", record.to);
    AppendLine(out, "ToFr:", record.to_from);
    AppendLine(out, "Subj:", record.subject);
    AppendLine(out, "Mid:", record.message_id);
    AppendLine(
        out, "Data:",
        (std::to_string(record.data_offset) + "," + std::to_string(record.data_length)).c_str());
    out += "\r\n";
    return out;
}

namespace {

// The first CR or LF from p on, or end (text[end] is a zero byte). The C library scans: this
// runs over every byte of a message that is stored, megabytes for an attachment.
const char* NextLineEnd(const char* p, const char* end) {
    while (p < end) {
        const char* stop = p + std::strcspn(p, "\r\n");
        // strcspn also stops at a zero byte. One before end belongs to the message and is stepped
        // over, while the one at end stops the scan.
        if (stop < end && *stop == '\0') {
            p = stop + 1; // a zero byte inside the text
            continue;
        }
        return stop < end ? stop : end;
    }
    return end;
}

} // namespace

// Appends at the current position, so MessageFolderSeekEnd must have succeeded before. A separator
// line beginning with "From " goes first, then the text with every line ended by CR LF, then an
// empty line. The record is changed only after the write has succeeded.
bool FolderWriteMessageData(MESSAGE_FOLDER& folder, MessageIndex& record, const AnsiString& text) {
    QM_TRACE();
    const long long start = rtl_ftell64(folder.data_file);
    if (start < 0) {
        user_emsg("The mail folder %s could not be positioned for a new message: %s", folder.name,
                  std::strerror(errno));
        return false;
    }
    std::string chunk;
    chunk.reserve(size_t(text.Length()) + size_t(text.Length()) / 16 + 100);
    chunk += "From ";
    for (const char* p = lib_extract_email(record.from ? record.from : ""); *p; ++p)
        chunk += (*p == '\r' || *p == '\n') ? ' ' : *p;
    chunk += "  ";
    chunk += lib_ctime(timelib_time(nullptr)).c_str();
    chunk += "\r\n";
    const size_t body_start = chunk.size();
    // Every line whole: a CR LF pair, a lone CR or a lone LF ends one; a final line break
    // makes no empty line.
    const char* p = text.c_str();
    const char* const end = p + text.Length();
    while (p < end) {
        const char* stop = NextLineEnd(p, end);
        const char* after_quotes = p;
        while (after_quotes < stop && *after_quotes == '>')
            ++after_quotes;
        // A text line that looks like a separator gets one more ">": "From me" becomes ">From me"
        // and ">From me" becomes ">>From me". Quoting already quoted lines too lets the reader
        // take off exactly one mark and recover the original.
        if (stop - after_quotes >= 5 && std::memcmp(after_quotes, "From ", 5) == 0) chunk += '>';
        chunk.append(p, size_t(stop - p));
        chunk += "\r\n";
        p = stop;
        if (p < end && *p == '\r') {
            ++p;
            if (p < end && *p == '\n') ++p;
        } else if (p < end) {
            ++p;
        }
    }
    // Counts neither the separator line nor the closing empty line. The text "Hi\nFrom me" is
    // stored as "Hi", ">From me" and their line ends, which makes 4 + 10 = 14 bytes.
    const size_t stored = chunk.size() - body_start;
    // The length is kept as a 32-bit number, so a larger text is refused before anything is
    // written.
    if (stored > size_t(INT32_MAX)) {
        user_emsg("A message of %zu bytes is too large to be stored in the mail folder %s", stored,
                  folder.name);
        return false;
    }
    chunk += "\r\n";
    if (!WriteAll(folder.data_file, chunk)) {
        // Saved first because cutting the file back may itself change errno. The cut removes a
        // partly written message, so the next one starts at a clean boundary.
        const int error = errno;
        rtl_ftruncate(folder.data_file, start);
        folder.data_at_end = false;
        user_emsg("The message could not be stored in the mail folder %s: %s", folder.name,
                  std::strerror(error));
        return false;
    }
    record.data_offset = start;
    record.data_length = int32_t(stored);
    folder.data_dirty = true;
    return true;
}

// Needs MessageFolderSeekEnd before it, as index_end is taken for the position of the write. The
// data must already be stored, since the record's data offset and length are written out here.
bool FolderWriteMessageHeader(MESSAGE_FOLDER& folder, MessageIndex& record) {
    QM_TRACE();
    const std::string text = MessageIndexEncode(record);
    if (!WriteAll(folder.index_file, text)) {
        const int error = errno;
        rtl_ftruncate(folder.index_file, folder.index_end);
        folder.index_at_end = false;
        user_emsg("The message's record could not be written to the mail folder %s: %s",
                  folder.name, std::strerror(error));
        return false;
    }
    record.index_offset = folder.index_end;
    // With index_end at 200 and ten-digit dates, the lines before Rmnd take 15 + 17 + 17 bytes, so
    // the offset becomes 249. Searching with the line break in front finds the start of a line,
    // and adding 2 steps over that break.
    record.reminder_offset = folder.index_end + int64_t(text.find("\r\nRmnd:")) + 2;
    folder.index_end += int64_t(text.size());
    folder.index_dirty = true;
    return true;
}

// Rewrites only the flags and the reminder; other fields changed in the record do not reach the
// file. The record keeps its size, so the offsets of all other records stay right.
bool FolderWriteMessageHeaderUpdate(MESSAGE_FOLDER& folder, const MessageIndex& record) {
    QM_TRACE();
    if (!folder.index_file) return false;
    if (record.reminder_offset < 0) {
        emsg("The record at offset %lld of mail folder %s does not hold its flags at their "
             "fixed widths; it is not rewritten",
             (long long)record.index_offset, folder.name);
        return false;
    }
    // Cleared before the first seek, so that every way out makes the next append look for the end
    // again.
    folder.index_at_end = false;
    // Each value is written where its line's name stands, after checking that it does: an
    // offset that went wrong never overwrites another record.
    const struct {
        int64_t offset;
        const char* name;
        std::string value;
    } values[] = {{record.index_offset, "flag:", FlagText(record)},
                  {record.reminder_offset, "rmnd:", ReminderText(record)}};
    // Both places are checked before either is written, so a wrong reminder offset leaves the
    // flags untouched as well.
    for (const auto& v : values) {
        char name[6] = {};
        if (rtl_fseek64(folder.index_file, v.offset, SEEK_SET) != 0 ||
            std::fread(name, 1, 5, folder.index_file) != 5 || text_casecmp(name, v.name) != 0) {
            emsg("The record at offset %lld of mail folder %s was not found where it was read",
                 (long long)v.offset, folder.name);
            return false;
        }
    }
    for (const auto& v : values) {
        // Both names are five characters long with their colon, so the value begins at offset + 5.
        // The seek is also required by C between reading from and writing to the same stream.
        if (rtl_fseek64(folder.index_file, v.offset + 5, SEEK_SET) != 0 ||
            !WriteAll(folder.index_file, v.value)) {
            emsg("The flags of the record at offset %lld of mail folder %s could not be "
                 "written: %s",
                 (long long)v.offset, folder.name, std::strerror(errno));
            return false;
        }
    }
    folder.index_dirty = true;
    return true;
}

// Comes before the two appending functions, which write wherever the files stand. While the marks
// hold, repeated appends need no seek. False for a folder whose files are not both open.
bool MessageFolderSeekEnd(MESSAGE_FOLDER& folder) {
    if (!folder.index_file || !folder.data_file) return false;
    if (!folder.index_at_end) {
        if (rtl_fseek64(folder.index_file, 0, SEEK_END) != 0) return false;
        const long long end = rtl_ftell64(folder.index_file);
        if (end < 0) return false;
        folder.index_end = end;
        folder.index_at_end = true;
    }
    if (!folder.data_at_end) {
        if (rtl_fseek64(folder.data_file, 0, SEEK_END) != 0) return false;
        folder.data_at_end = true;
    }
    return true;
}

bool MessageFolderFlush(MESSAGE_FOLDER& folder) {
    // A failed flush returns before the dirty marks are cleared, so a later call tries again.
    if (folder.index_file && folder.index_dirty && std::fflush(folder.index_file) != 0)
        return false;
    if (folder.data_file && folder.data_dirty && std::fflush(folder.data_file) != 0) return false;
    // Taken before the marks are cleared, so the folder list is repainted only when something had
    // changed.
    const bool wrote = folder.index_dirty || folder.data_dirty;
    folder.index_dirty = false;
    folder.data_dirty = false;
    if (wrote && MailWindowCalls().repaint_folder_list) MailWindowCalls().repaint_folder_list();
    return true;
}

// Undoes FolderWriteMessageData: skips the separator line, checks that the text ends where the
// record says and takes off the added quote marks. On failure the report says why and text is left
// as it was.
bool FolderReadMessageData(MESSAGE_FOLDER& folder, const MessageIndex& record, std::string* text,
                           AnsiString* report) {
    QM_TRACE();
    char line[64];
    if (!folder.data_file) {
        *report = "The mail folder's data file is not open";
        return false;
    }
    folder.data_at_end = false;
    if (record.data_offset < 0 || record.data_length < 0 ||
        rtl_fseek64(folder.data_file, record.data_offset, SEEK_SET) != 0) {
        std::snprintf(line, sizeof line, "%lld", (long long)record.data_offset);
        *report = AnsiString("Failed to find message offset ") + line + " in data file";
        return false;
    }
    // The separator line ("From " and the rest of the line, which is no part of the text) and
    // the text after it. The file is unbuffered, so it is read in as few calls as can be: the
    // text and a separator line of usual length in one, more only for a longer line.
    constexpr size_t kLineRoom = 256;
    // The two extra bytes are the closing empty line, read along to prove that the stored length
    // is right.
    const size_t wanted = size_t(record.data_length) + 2;
    std::string buffer(kLineRoom + wanted, '\0');
    size_t have = std::fread(buffer.data(), 1, buffer.size(), folder.data_file);
    if (have < 5 || std::memcmp(buffer.data(), "From ", 5) != 0) {
        std::snprintf(line, sizeof line, "%lld", (long long)record.data_offset);
        *report = have == 0 ? AnsiString("Failed to read message from disk")
                            : AnsiString("Failed to find start of message at offset ") + line +
                                  " in message data file. Maybe file is corrupt?";
        return false;
    }
    size_t line_end = 0; // one past the separator line's line feed
    for (size_t looked = 5;;) {
        const void* feed = std::memchr(buffer.data() + looked, '\n', have - looked);
        if (feed) {
            line_end = size_t(static_cast<const char*>(feed) - buffer.data()) + 1;
            break;
        }
        looked = have;
        if (have < buffer.size()) { // the file ends inside the separator line
            line_end = have;
            break;
        }
        buffer.resize(buffer.size() + kLineRoom);
        have += std::fread(buffer.data() + have, 1, buffer.size() - have, folder.data_file);
    }
    // The rest of the text when the separator line took more room than was left for it.
    if (have - line_end < wanted && have == buffer.size()) {
        buffer.resize(line_end + wanted);
        have += std::fread(buffer.data() + have, 1, buffer.size() - have, folder.data_file);
    }
    const size_t got = std::min(have - line_end, wanted);
    const std::string stored = buffer.substr(line_end, got);
    if (got < size_t(record.data_length)) {
        char counts[64];
        std::snprintf(counts, sizeof counts, "%zu of %d", got, record.data_length);
        *report = AnsiString("Failed to read entire message data from disk. Got ") + counts +
                  " bytes. Maybe file is corrupt?";
        return false;
    }
    // The stored lines end exactly at data_length, where the closing empty line follows.
    const size_t length = size_t(record.data_length);
    const bool last_line_ends =
        length == 0 || (length >= 2 && stored.compare(length - 2, 2, "\r\n") == 0);
    // got must equal wanted before the bytes at length are compared, since otherwise the closing
    // line break was not read completely.
    const bool ends_whole =
        got == wanted && last_line_ends && stored.compare(length, 2, "\r\n") == 0;
    if (!ends_whole) {
        std::snprintf(line, sizeof line, "%lld", (long long)record.data_offset);
        *report = AnsiString("The stored message at offset ") + line +
                  " does not end where its index record says. Maybe file is corrupt?";
        return false;
    }
    text->clear();
    text->reserve(length);
    size_t at = 0;
    while (at < length) {
        size_t stop = stored.find("\r\n", at);
        if (stop == std::string::npos || stop >= length) stop = length;
        size_t after_quotes = at;
        while (after_quotes < stop && stored[after_quotes] == '>')
            ++after_quotes;
        // Only a line with at least one ">" directly before "From " loses a mark: ">>From me"
        // becomes ">From me", while "> From me" stays as it is.
        const bool quoted = after_quotes > at && stop - after_quotes >= 5 &&
                            stored.compare(after_quotes, 5, "From ") == 0;
        text->append(stored, at + (quoted ? 1 : 0), stop - at - (quoted ? 1 : 0));
        text->append("\r\n");
        at = stop + 2;
    }
    return true;
}

void MessageFolderClose(MESSAGE_FOLDER& folder) {
    if (folder.index_file) std::fclose(folder.index_file);
    if (folder.data_file) std::fclose(folder.data_file);
    folder.index_file = folder.data_file = nullptr;
    // The records point to strings in the pool, so they are dropped before it is freed. The list
    // must also be empty for a later MessageFolderOpen, which reads the index again and adds every
    // record anew.
    folder.messages.SetCount(0);
    pool_free(folder.strings, __FILE__, __LINE__);
    folder.strings = nullptr;
}
