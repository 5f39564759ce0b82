// Copying and comparing files: the byte copy and comparison of small files (icons, preference
// files), and the copy and move of files and folder trees that the user starts, which asks
// before it replaces anything and carries one answer through a whole operation.
#pragma once

#include "platform/vcl/ansistring.h"

// Copies from to to byte for byte through the ring's first scratch buffer (a scratch text
// there does not survive). 1 when to holds a complete copy; 0 when from cannot be read, to
// cannot be created (no folder is made) or the copy falls short, in which case an old target
// is left as it was and no partial file remains (the copy replaces it whole when complete,
// keeping the old target's permissions).
int file_copy(const char* from, const char* to);

// 1 when both files can be opened and hold the same bytes, else 0.
int lib_file_compare(const char* first, const char* second);

// The answer state of one MyCopyFile operation: ask at each conflict, replace without asking,
// keep every existing target, or cancelled (every further call returns at once).
constexpr int kCopyAsk = 0;
constexpr int kCopyReplace = 1;
constexpr int kCopyKeep = 2;
constexpr int kCopyCancelled = 3;

// What became of one MyCopyFile call: the item copied or moved whole; skipped by the user's
// No (or a kept answer), the old target left as it was; cancelled by the user, now or before
// the call; or failed, at least in part, with the first failure's text and the system's
// reason (a merge keeps what it copied before the failure).
enum class CopyOutcome { kCopied, kSkipped, kCancelled, kFailed };
struct CopyResult {
    CopyOutcome outcome = CopyOutcome::kCopied;
    AnsiString reason;
};

// Copies (move false) or moves the file or folder source to target. A conflict (an existing
// target file, or an existing target folder without merge) is asked about in a Yes/No/Cancel
// question unless *answer says otherwise; Cancel sets *answer to kCopyCancelled, No skips the
// item. A folder is copied entry by entry into target (merging into an existing folder with
// merge); a folder moved onto an existing target sends that target to the recycle bin first.
// A replaced file target goes to the recycle bin only after its replacement is in place.
// Every failure is logged with the system's reason and, with show_failures, shown to the user;
// the operation goes on. The result says what became of the item, so that a caller that
// names the failures itself passes show_failures false.
//
// A folder copy reaches its entries through WildFind, whose patterns and paths hold at most
// 499 characters and are never cut. A copy of a folder of which some part cannot be listed is
// refused before anything is copied; a copy that replaces an existing target is
// made beside it and takes its place only when every entry was copied, so a copy that fails
// part-way leaves the old target exactly as it was. A merge into an existing folder keeps what
// it copied before a failure.
CopyResult MyCopyFile(AnsiString source, AnsiString target, bool move, int* answer, bool merge,
                      bool show_failures = true);
