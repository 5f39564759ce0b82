// The records of the message store: the index record of one stored message (MessageIndex),
// the flags a new message is given (MessageFlags), the parsed form of a message
// (ParsedMessage) and one mail folder with its two open files (MESSAGE_FOLDER).
//
// A folder keeps all the texts of its records in one string pool (baselib/pool.h) that is
// freed with the folder; a record points into it and never owns or frees a text. Records and
// folders are held by value in AList, so a reference into either list does not survive an
// append: callers keep folder numbers and message ids.
//
// Message ids: a stored message's id is its folder's number times 4,194,304 plus its position
// in the folder plus 1, so ids are found by arithmetic and are greater than 0; a negative id
// means no message.
#pragma once

#include "platform/vcl/ansistring.h"
#include "runtime/alist.h"

#include <cstdint>
#include <cstdio>
#include <vector>

struct pool;

// How far apart the ids of two folders lie: the position of a message fills the low 22 bits.
constexpr int32_t kMessageIdFolderStep = 4194304;
// The most records one folder takes (positions 0 to 4,194,302) and the most folders the list
// takes (numbers 0 to 500): beyond them ids would repeat, or meet the ids of the memory-only
// messages (folder number 501's range, cache.h), so an append or a folder past them is
// refused.
constexpr int32_t kMessageFolderMaxRecords = kMessageIdFolderStep - 1;
constexpr int32_t kMessageFolderMaxFolders = 501;

// The index record of one stored message.
struct MessageIndex {
    int32_t date = 0; // seconds since 1970 (UTC)
    const char* from = nullptr;
    const char* to = nullptr;
    // Display names of the To addresses in a folder of one's own messages, of the From
    // addresses elsewhere.
    const char* to_from = nullptr;
    const char* from_address = nullptr;  // bare address of from; derived
    int32_t from_hash = 0;               // msg_user_hash of from_address; derived
    const char** to_addresses = nullptr; // bare addresses of to, at most 100, null-ended
    int32_t* to_hashes = nullptr;        // msg_user_hash of each entry of to_addresses
    const char* subject = nullptr;
    const char* message_id = nullptr;
    // Byte offsets in the index file of the record's "Flag:" line and of its "Rmnd:" line;
    // the in-place rewrite of the flags and the reminder writes at these two offsets only.
    // reminder_offset is -1 when the record's fixed-width values were not found at their
    // width (a hand-edited record), which the rewrite refuses rather than shift the file.
    int64_t index_offset = 0;
    int64_t reminder_offset = -1;
    int64_t data_offset = 0; // byte offset of the message's separator line in the data file
    int32_t data_length = 0; // bytes of the stored lines after the separator line
    bool in_sent = false;    // the folder holds one's own messages
    bool read = false;
    bool answered = false;
    bool seen = false;          // the message no longer counts as new
    int32_t reminder = 0;       // reminder time in seconds since 1970, 0 for none
    int32_t reminder_shown = 0; // the reminder time last shown; memory only
    int32_t received = 0;       // the "Rcvd" value, kept and written back
    int32_t folder_number = 0;
    int32_t position = 0;
    int32_t id = 0;
    bool deleted = false;
    bool is_virtual = false; // a memory-only message: flag changes on it are refused
};

// The flags a caller gives a new message.
struct MessageFlags {
    bool read = false;
    bool answered = false;
    bool seen = false;
};

// One MIME part of a parsed message.
struct MessagePart {
    AnsiString name;
    AnsiString content_type;
    std::vector<char> data; // the decoded bytes and one zero byte; empty when not loaded
    int32_t length = 0;     // decoded bytes
    bool has_data = false;
};

// The parsed form of one message. The record owns everything it holds.
struct ParsedMessage {
    // Header names and their unfolded, decoded values, in the order of the header lines.
    std::vector<AnsiString> header_names;
    std::vector<AnsiString> header_values;
    // The whole message text while the parser works on it; null at all other times.
    const char* source = nullptr;
    AnsiString body_text;
    AnsiString body_html;
    bool has_html = false;
    std::vector<MessagePart> parts;
    int32_t date = 0;
    int32_t id = 0;
    bool has_part_data = false;
};

// Folder kinds, as MessageFolderAdd takes them.
enum MessageFolderKind {
    kFolderOther = 0,
    kFolderAccount = 1, // an account's top folder: it has no files
    kFolderInbox = 2,
    kFolderSent = 3,
    kFolderTrash = 4,
    kFolderOutbox = 5,
    kFolderDrafts = 6,
};

// One mail folder.
struct MESSAGE_FOLDER {
    const char* name = nullptr; // "account" or "account/folder/..."; in the pool
    AList<MessageIndex> messages;
    int account = -1; // index into the store's account list (MessageStoreAccounts)
    int32_t number = 0;
    FILE* index_file = nullptr;
    FILE* data_file = nullptr;
    bool index_at_end = false; // the index file stands at its end, index_end is that offset
    int64_t index_end = 0;
    bool data_at_end = false;
    pool* strings = nullptr;
    bool index_dirty = false;
    bool data_dirty = false;
    bool is_sent = false;
    bool is_trash = false;
    bool is_inbox = false;
    bool is_outbox = false;
    bool is_drafts = false;
    bool is_account = false;
    // The folder's files were refused when it was opened (an index of another format, a
    // file that could not be opened): nothing is read from or written to them.
    bool refused = false;
    // Its account left the preferences: its files are closed and its records dropped, while
    // its number and name stay, so that no id of it ever names another message. The folder
    // is opened again in place when an account of that name comes back.
    bool gone = false;
    int32_t unread_count = 0; // neither read nor deleted
    int32_t count = 0;        // not deleted
};
