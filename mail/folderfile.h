// The two files of a mail folder in the "mail/" folder of the user data folder: the index
// file, one fixed-layout text record per message, and the data file, the messages one after
// another, each behind a separator line. Both are binary files whose every line ends with
// CR LF; every offset counts bytes from the start of the file and is 64-bit.
//
// Index file: the line "# QM-VER 1", a comment line, then per message the eleven lines
//   Flag:<8>  Date:<n>  Rcvd:<n>  Rmnd:<11>  From:  To:  ToFr:  Subj:  Mid:  Data:<off>,<len>
// and an empty line. "Flag:" holds the letters R, S, D, A of the set flags (read, seen,
// deleted, answered) padded with "." to 8 characters; "Rmnd:" the digits of the reminder
// time padded with "." to 11. These two are the only values that change after a record is
// written, and they are rewritten in place at their own offsets, so no record ever moves.
//
// Data file, per message: "From <bare sender>  <24-character local time>", the message's
// lines, each whole, with a ">" added in front of a line that (after any leading ">") begins
// with "From ", then one empty line. data_length counts the stored lines exactly, added ">"
// and CR LF included, neither the separator nor the closing empty line.
//
// Writing: a message's data reaches the data file before its record reaches the index, each
// as one checked write, so a record only ever refers to data written before it. A write that
// fails (a full device) is cut back off its file and reported; the folder then holds exactly
// what it held before. An index whose last record was cut short (the program was killed while
// writing it) loads all its whole records: the cut-off one is removed, or completed when only
// its closing empty line is missing, so that the next record never follows a partial one.
//
// Refused, with a report to the user (user_emsg): an index file that does not begin with
// "# QM-VER 1" (the folder is then neither read nor written), and, when a message is read
// back, a record whose offset does not lead to a separator line or whose stored lines do not
// add up to its data_length.
//
// User-interface thread only; the files stay open from the folder's opening to the store's
// freeing.
#pragma once

#include "mail/store.h"

#include <string>

// The first line of every index file.
extern const char kMessageIndexVersionLine[];

// The name as it is written on disk: DiskEncodeName of it, with every dot of a path component
// made only of dots written "%2E", so that no folder name ("../x", "a/../../b") reaches
// outside the mail folder. DiskDecodeName turns it back.
AnsiString MessageFolderDiskName(AnsiString name);

// The path of "mail/" followed by the disk name inside the user data folder, and the same
// with ".index" (index true) or ".data" (index false) added to the disk name.
AnsiString MessageFolderFile(AnsiString name);
AnsiString MessageFolderFile(AnsiString name, bool index);

// Opens the folder's two files, creating them when missing, and reads the index into the
// folder. True when both are open; an account's top folder has no files and answers true.
// False, with a report, when a file cannot be created or opened or the index is refused.
bool MessageFolderOpen(MESSAGE_FOLDER& folder);

// What reading an index text found.
struct MessageIndexScan {
    bool versioned = false; // the text begins with the version line
    // Where the last whole record ends (just past its empty line; past the header lines when
    // there is none): the length the file is cut back to when its tail is unfinished.
    int64_t whole_end = 0;
    bool unfinished = false; // a record or line was cut off at the end of the text
    // The last record lacks only its closing empty line (or part of it): the file is cut back
    // to whole_end, past the record's last whole line, and the empty line written there.
    bool needs_ending = false;
};

// Reads the records of an index text into the folder (as MessageFolderReadIndexAdd adds
// them). A record without a "Flag:" line is no record and is skipped; a record cut off at the
// end of the text is not added unless only its closing empty line is missing.
MessageIndexScan MessageFolderParseIndex(MESSAGE_FOLDER& folder, const char* text, int64_t length);

// Applies one "name:value" line of the index to the record being read; line_offset is the
// line's offset in the file.
void MessageParseIndexHeaders(MESSAGE_FOLDER& folder, MessageIndex& record, const char* name,
                              const char* value, int64_t line_offset);

// Sets the flags of the letters R, S, A and D (case counts); clears none.
void MessageParseFlags(MessageIndex& record, const char* letters);

// Completes a record that was read and appends it to the folder, counting it and entering
// it in the reminder and unseen lists.
void MessageFolderReadIndexAdd(MESSAGE_FOLDER& folder, MessageIndex& record);

// The record's text, whole (the buffer is sized to it).
std::string MessageIndexEncode(const MessageIndex& record);

// Appends the message's data at the data file's end and sets record.data_offset and
// record.data_length. False, with the file cut back and a report, when it was not written.
bool FolderWriteMessageData(MESSAGE_FOLDER& folder, MessageIndex& record, const AnsiString& text);

// Appends the record at folder.index_end and sets record.index_offset and
// record.reminder_offset. False, with the file cut back and a report, when it was not
// written.
bool FolderWriteMessageHeader(MESSAGE_FOLDER& folder, MessageIndex& record);

// Writes the record's flag and reminder values again at their offsets. False when the file
// cannot be positioned or written there, or when the record's values were not found at
// their fixed widths when it was read (nothing is written then).
bool FolderWriteMessageHeaderUpdate(MESSAGE_FOLDER& folder, const MessageIndex& record);

// Positions both files at their ends unless they are known to be there. False when a file is
// not open or cannot be positioned.
bool MessageFolderSeekEnd(MESSAGE_FOLDER& folder);

// Flushes the files that have unflushed writes. False for a failed flush.
bool MessageFolderFlush(MESSAGE_FOLDER& folder);

// Reads the stored text of the record back from the data file: the separator line is checked
// and left out, the lines must add up to exactly data_length bytes and be followed by the
// closing empty line, and the ">" added in front of "From " lines is taken off again. False,
// with the report in *report, when the stored message does not check out.
bool FolderReadMessageData(MESSAGE_FOLDER& folder, const MessageIndex& record, std::string* text,
                           AnsiString* report);

// Closes the folder's files (a flush first) and frees its pool and records.
void MessageFolderClose(MESSAGE_FOLDER& folder);
