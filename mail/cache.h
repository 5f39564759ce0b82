// Messages by id: the index record of an id (stored or memory-only), the reading of a stored
// message back from its folder's data file, memory-only messages (a message attached to
// another and opened from it), and the message cache of parsed messages, so that the list,
// the preview and the message window do not read the disk again.
//
// Memory-only messages get ids from a counter of their own starting at 2,101,346,305, the
// range of folder number 501, which the folder list never reaches (it takes 501 folders, 0
// to 500); every lookup searches them first. Their records live at fixed addresses until
// they are dropped.
//
// The cache holds parsed records by id, at most kMessageCacheLimit of them: when it is full
// the record used longest ago goes. A record given by MessageGet belongs to the cache and
// stays valid until kMessageCacheLimit other messages have been asked for or the store is
// freed; callers never release it. The decoded data of parts are loaded on request
// (MessageCheckGotPartData) and dropped from every cached record at the next parse with part
// data in a later second, so that at most the messages opened within one second hold them.
//
// Every failure to read a message is reported to the user (user_emsg) and gives null; nothing
// changes on disk. User-interface thread only.
#pragma once

#include <string>

#include "mail/store.h"

constexpr int32_t kFirstVirtualMessageId = 2101346305;
constexpr int kMessageCacheLimit = 2000;

// The index record of the message with that id, memory-only messages first; null when there
// is none. A stored record's address holds until its folder takes another message.
MessageIndex* MessageIndexGet(int id);

// Adds a memory-only message parsed with part data; gives its id.
int VirtualMessageAdd(const AnsiString& text);

// Drops the first memory-only message that no window shows (see SetVirtualMessageInUse); at
// most one per call.
void VirtualMessageDropUnshown();

// Whether a window shows the message or replies to it; set by the mail windows (unset: none
// does).
void SetVirtualMessageInUse(bool (*in_use)(int id));

// The number of memory-only messages.
int VirtualMessageCount();

// Reads the message: a memory-only message's own record (which the caller must not release),
// or a new record read from its folder (the caller releases it with MessageFree). The text,
// when asked for, is stored in *text_out. Null, with a report, when the stored message does
// not check out against its index record.
ParsedMessage* MessageRead(int id, AnsiString* text_out, bool with_part_data);

// The text of a stored message as its folder's data file holds it, read without parsing it or
// checking it against its index record (the message search's quick look); false, reporting
// nothing, for a memory-only message, no such message, or a failed read.
bool MessageReadStoredText(int id, std::string* text);

// A copy of the message's text; the empty result (false) for a negative id or a failed read.
bool MessageGetSource(int id, AnsiString* text);

// The cached parsed message, read on first use; null for a negative id or a failed read.
ParsedMessage* MessageGet(int id, bool with_part_data);

// A record of the same message whose parts hold their data: the record itself when they do
// (or it has no parts), else a fresh read that replaces it in the cache (null when that
// fails).
ParsedMessage* MessageCheckGotPartData(ParsedMessage* record);

// Releases the decoded data of the record's parts.
void MessageFreePartData(ParsedMessage* record);

// Once a second at most: releases the part data of every cached record.
void MessageCacheFreeParts();

// Hands a record whose id is set to the cache, which owns it from then on; an older record
// of the same id is released.
void MessageCacheAdd(ParsedMessage* record);

// The cached record of the id, or null; the record counts as just used.
ParsedMessage* msg_cache_get(int id);
// Unlinks this record (found by its address) from the cache and releases it; a record not in
// the cache is left alone.
void msg_cache_remove(ParsedMessage* record);
// Releases every cached record.
void msg_cache_free();
// The number of cached records.
int msg_cache_count();

// Releases a record and all it owns.
void MessageFree(ParsedMessage* record);

// The value of the first header of that name (case ignored), or the empty text.
AnsiString MessageHeader(const ParsedMessage* record, const char* name);

// Drops every memory-only message (the store is freed for good at the end of the run).
void VirtualMessagesFree();
