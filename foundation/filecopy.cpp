// File copy and comparison, and the user's copy and move of files and trees (see filecopy.h).
#include "foundation/filecopy.h"

#include "runtime/trace.h"

#include "foundation/fileops.h"
#include "foundation/format.h"
#include "foundation/paths.h"
#include "foundation/predicates.h"
#include "foundation/shellfolders.h"
#include "runtime/translate.h"
#include "platform/rtl/atomicfile.h"
#include "platform/rtl/rtl.h"
#include "platform/win/errors.h"
#include "platform/win/files.h"
#include "runtime/confirm.h"
#include "runtime/log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kCopyPiece = 4999;
constexpr int kComparePiece = 999;

// One MyCopyFile call: whether failures are shown, and what became of the item so far.
struct CopyRun {
    bool show = true;
    AnsiString top_target;
    bool failed = false;
    bool skipped = false;
    AnsiString reason;

    // Logs the text, shows it when asked, and keeps the first as the item's reason.
    void Fail(const AnsiString& text) {
        QM_TRACE();
        emsg("%s", text.c_str());
        if (show) ShowOKMessage(text);
        if (!failed) reason = text;
        failed = true;
    }
    // A trouble that leaves the item in place: logged and shown, not a failure of the item.
    void Warn(const AnsiString& text) {
        QM_TRACE();
        emsg("%s", text.c_str());
        if (show) ShowOKMessage(text);
    }
};

// What failed, with the system's reason for the last error.
AnsiString FailureText(const char* format, const AnsiString& a, const AnsiString& b) {
    return alang_getf(format, a.c_str(), b.c_str()) + " " + LastError();
}

// A free name beside path for a temporary stage of a replacement.
AnsiString SideName(const AnsiString& path, const char* tag) {
    QM_TRACE();
    for (int n = 1;; ++n) {
        AnsiString name = AnsiStringf("%s.%s%d", path.c_str(), tag, n);
        if (!lib_exists(name.c_str())) return name;
    }
}

// Sends a replaced target, already moved aside, to the recycle bin; reports a refusal.
void RecycleReplaced(const AnsiString& aside, const AnsiString& target, CopyRun& run) {
    QM_TRACE();
    if (!RecycleBin(aside))
        run.Warn(
            FailureText("Failed to move the old \"%s\" to the recycle bin (it is kept as \"%s\").",
                        target, aside));
}

// A folder that could not be copied because not all of its source can be listed.
void FailUnlisted(const AnsiString& source, const AnsiString& target, CopyRun& run) {
    QM_TRACE();
    const char* format = "Failed to copy \"%s\" to \"%s\": not all of the folder can be listed "
                         "(a path is too long).";
    run.Fail(alang_getf(format, source.c_str(), target.c_str()));
}

// True when the folder source and every folder below it can be listed completely, so that a
// copy of it can reach every entry.
bool ListsCompletely(const AnsiString& source) {
    QM_TRACE();
    bool complete = false;
    AList<AnsiString> entries = WildFind(source + "/*", &complete);
    for (int i = 0; complete && i < entries.Count(); ++i)
        if (lib_is_dir(entries.Item(i).c_str())) complete = ListsCompletely(entries.Item(i));
    return complete;
}

bool CopyItem(AnsiString source, AnsiString target, bool move, int* answer, bool merge,
              CopyRun& run);

// Copies the entries of the folder source into target; false when not all of them could be
// listed (then nothing is copied) or copied.
bool CopyFolderEntries(const AnsiString& source, const AnsiString& target, bool move, int* answer,
                       bool merge, CopyRun& run) {
    QM_TRACE();
    AnsiString pattern = source + "/*";
    bool complete = false;
    AList<AnsiString> entries = WildFind(pattern, &complete);
    dmsg("Wild find (%s)=%d", pattern.c_str(), entries.Count());
    if (!complete) {
        FailUnlisted(source, target, run);
        return false;
    }
    bool all = true;
    for (int i = 0; i < entries.Count() && *answer != kCopyCancelled; ++i)
        if (!CopyItem(entries.Item(i), target + "/" + LibFileNameOnly(entries.Item(i)), move,
                      answer, merge, run))
            all = false;
    return all;
}

// MyCopyFile's work on one item: true when the item is done or skipped by the user's answer,
// false when some of it failed (each failure is shown) or the operation was cancelled.
bool CopyItem(AnsiString source, AnsiString target, bool move, int* answer, bool merge,
              CopyRun& run) {
    QM_TRACE();
    source = LibRemoveLastCharIf(LibRemoveLastCharIf(source, '/'), '\\');
    target = LibRemoveLastCharIf(LibRemoveLastCharIf(target, '/'), '\\');
    dmsg("MyCopyFile(%s,%s,%d,%d)", source.c_str(), target.c_str(), move ? 1 : 0, *answer);
    if (*answer == kCopyCancelled) return false;

    const bool target_is_dir = lib_is_dir(target.c_str()) != 0;
    const bool target_exists = lib_exists(target.c_str()) != 0;
    if (*answer != kCopyReplace &&
        ((target_is_dir && !merge) || (target_exists && !target_is_dir))) {
        if (*answer == kCopyKeep) {
            if (target == run.top_target) run.skipped = true;
            return true;
        }
        const char* question = target_is_dir
                                   ? "Destingation folder (%s) already exists. Replace it?"
                                   : "Destingation file (%s) already exists. Replace it?";
        int result = ShowConfirm(nullptr, alang_getf(question, LibFileNameOnly(target).c_str()),
                                 alang_get("Yes"), alang_get("No"), alang_get("Cancel"));
        if (result == 4) {
            *answer = kCopyCancelled;
            return false;
        }
        if (result == 7) {
            if (target == run.top_target) run.skipped = true;
            return true;
        }
    }
    LibMkDirFor(target);

    if (lib_is_dir(source.c_str())) {
        if (move) {
            // The old target steps aside, the source takes its place, and only then does the
            // old target go to the recycle bin; a refused rename puts the old one back.
            AnsiString aside = target_exists ? SideName(target, "old") : AnsiString();
            if (target_exists && !MoveFileA(target.c_str(), aside.c_str())) {
                run.Fail(FailureText("Failed to move \"%s\" to \"%s\".", source, target));
                return false;
            }
            if (!MoveFileA(source.c_str(), target.c_str())) {
                run.Fail(FailureText("Failed to move \"%s\" to \"%s\".", source, target));
                if (target_exists) MoveFileA(aside.c_str(), target.c_str());
                return false;
            }
            if (target_exists) RecycleReplaced(aside, target, run);
            return true;
        }
        if (target_exists && (!target_is_dir || !merge)) {
            // The copy is made beside the target and replaces it only when it is complete; an
            // incomplete or cancelled copy leaves the old target exactly as it was.
            AnsiString fresh = SideName(target, "new");
            const bool copied = CopyFolderEntries(source, fresh, false, answer, merge, run);
            if (!copied || *answer == kCopyCancelled) {
                if (lib_exists(fresh.c_str())) RecycleBin(fresh);
                if (*answer != kCopyCancelled) {
                    const char* format = "\"%s\" was not copied completely; \"%s\" is kept as "
                                         "it was.";
                    run.Fail(alang_getf(format, source.c_str(), target.c_str()));
                }
                return false;
            }
            if (!lib_exists(fresh.c_str())) LibMkDirReal(fresh);
            AnsiString aside = SideName(target, "old");
            if (!MoveFileA(target.c_str(), aside.c_str())) {
                run.Fail(FailureText("Failed to copy \"%s\" to \"%s\".", source, target));
                RecycleBin(fresh);
                return false;
            }
            if (!MoveFileA(fresh.c_str(), target.c_str())) {
                run.Fail(FailureText("Failed to copy \"%s\" to \"%s\".", source, target));
                MoveFileA(aside.c_str(), target.c_str());
                RecycleBin(fresh);
                return false;
            }
            RecycleReplaced(aside, target, run);
            return true;
        }
        return CopyFolderEntries(source, target, false, answer, merge, run);
    }

    BOOL done = move ? MoveFileExA(source.c_str(), target.c_str(),
                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)
                     : CopyFileA(source.c_str(), target.c_str(), FALSE);
    if (!done)
        run.Fail(FailureText(move ? "Failed to move \"%s\" to \"%s\"."
                                  : "Failed to copy \"%s\" to \"%s\".",
                             source, target));
    return done != 0;
}

} // namespace

int file_copy(const char* from, const char* to) {
    QM_TRACE();
    FILE* in = rtl_fopen(from, "rb");
    if (!in) return 0;
    char* buffer = tmp_bf_first();
    const int err = rtl_save_stream(to, "wb", [&](FILE* out) {
        for (;;) {
            size_t got = std::fread(buffer, 1, kCopyPiece, in);
            if (got > 0 && std::fwrite(buffer, 1, got, out) != got) return false;
            if (got < static_cast<size_t>(kCopyPiece)) {
                // A read error is a failed copy, not the end of the source.
                if (std::ferror(in)) {
                    if (errno == 0) errno = EIO;
                    return false;
                }
                return true;
            }
        }
    });
    std::fclose(in);
    if (err != 0) errno = err;
    return err == 0 ? 1 : 0;
}

int lib_file_compare(const char* first, const char* second) {
    QM_TRACE();
    FILE* a = rtl_fopen(first, "rb");
    FILE* b = rtl_fopen(second, "rb");
    int same = 0;
    if (a && b) {
        char x[kComparePiece];
        char y[kComparePiece];
        for (;;) {
            if (std::feof(a) && std::feof(b)) {
                same = 1;
                break;
            }
            size_t n = std::fread(x, 1, sizeof x, a);
            size_t m = std::fread(y, 1, sizeof y, b);
            if (n != m) break;
            if (n == 0) {
                same = 1;
                break;
            }
            if (std::memcmp(x, y, n) != 0) break;
        }
    }
    if (a) std::fclose(a);
    if (b) std::fclose(b);
    return same;
}

CopyResult MyCopyFile(AnsiString source, AnsiString target, bool move, int* answer, bool merge,
                      bool show_failures) {
    QM_TRACE();
    CopyRun run;
    run.show = show_failures;
    run.top_target = LibRemoveLastCharIf(LibRemoveLastCharIf(target, '/'), '\\');
    CopyResult result;
    if (*answer == kCopyCancelled) {
        result.outcome = CopyOutcome::kCancelled;
        return result;
    }
    // A folder copy that could not reach every entry of its source is refused before it
    // touches the target, merged into or not.
    AnsiString folder = LibRemoveLastCharIf(LibRemoveLastCharIf(source, '/'), '\\');
    if (!move && lib_is_dir(folder.c_str()) && !ListsCompletely(folder))
        FailUnlisted(folder, run.top_target, run);
    else
        CopyItem(source, target, move, answer, merge, run);
    if (run.failed) {
        result.outcome = CopyOutcome::kFailed;
        result.reason = run.reason;
    } else if (*answer == kCopyCancelled) {
        result.outcome = CopyOutcome::kCancelled;
    } else if (run.skipped) {
        result.outcome = CopyOutcome::kSkipped;
    }
    return result;
}
