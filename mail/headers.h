// Message header parsing: every message that enters the store, is read back from a data
// file or is held in memory only passes through MessageParse, which reads the header part of
// the raw text into the message's index record (date, sender, recipients, subject,
// Message-ID) and, for the full form, lists every header of its ParsedMessage.
// MessageIndexCheckValid then completes any record, parsed or read from an index file: it
// supplies missing values and works out the derived fields the message list searches by.
//
// Limits: a line of the message is taken at most 999 characters long (the rest of a longer
// line is skipped); a header name and a header value each hold at most 999 characters,
// continuation lines included; to_addresses holds at most 100 addresses.
//
// Header values are stored trimmed of white space at both ends, and carriage returns and
// line feeds (also decoded ones) become blanks, so a value always fits one line of the
// index file and reads back from it exactly as it was parsed.
//
// Parsing never fails. User-interface thread only.
#pragma once

#include "mail/store.h"

struct pool;

// The most characters of a line, a header name or a header value that are kept.
constexpr int kMessageLineLimit = 999;
// The most addresses of to_addresses.
constexpr int kMessageToAddressLimit = 100;

// Copies the first line of text (up to its first CR, LF or end) into buffer, at most size - 1
// characters (the rest of the line is skipped), terminates it and gives the text after the
// line end (CR LF, a lone CR and a lone LF each end one line; nothing at the end of the text).
const char* next_line(char* buffer, int size, const char* text);

// A number from 0 to 99,999,999 for an address, the same for addresses that differ only in
// the case of their letters A to Z.
int32_t msg_user_hash(const char* address);

// True for a folder of one's own messages (Sent, Drafts or Outbox).
bool MessageIsSentInFolder(const MESSAGE_FOLDER* folder);

// All three flags clear: a message received from a mail account.
MessageFlags MessageDefaultFlags();
// Read and seen: a message the user wrote, and an imported one.
MessageFlags MessageReadFlags();

// Parses the raw message text. folder may be null (a memory-only message); strings receives
// the record's texts; record is always cleared and filled; parsed is cleared and filled only
// when index_only is false, its bodies and parts too (parts.h; their data with
// with_part_data). record.data_length is the text's length.
void MessageParse(const MESSAGE_FOLDER* folder, pool* strings, const AnsiString& text,
                  ParsedMessage* parsed, MessageIndex* record, bool index_only,
                  bool with_part_data);

// Applies one unfolded header to the record and, unless index_only, to parsed's lists (as
// entry number).
void MessageAddHeader(pool* strings, ParsedMessage* parsed, MessageIndex* record, bool index_only,
                      const char* name, const char* value, int number);

// Completes a record: missing texts get "No From header", "No To header", "No Subject header"
// and the empty Message-ID, a zero date the current time; to_from is derived when missing;
// from_address, from_hash, to_addresses and to_hashes are always worked out afresh.
void MessageIndexCheckValid(pool* strings, MessageIndex* record);
