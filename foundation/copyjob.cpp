// The user's copy or move in slices (see copyjob.h).
#include "foundation/copyjob.h"

#include "foundation/dirscan.h"
#include "foundation/fileops.h"
#include "foundation/format.h"
#include "foundation/paths.h"
#include "foundation/predicates.h"
#include "platform/win/files.h"
#include "platform/win/system.h"
#include "runtime/log.h"
#include "runtime/trace.h"
#include "runtime/translate.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

// Both ends of a job are brought to a form without a closing separator, since ListStep joins names
// on with "/" and Below adds its own.
AnsiString Stripped(AnsiString path) {
    return LibRemoveLastCharIf(LibRemoveLastCharIf(path, '/'), '\\');
}

// The "/" added to the folder keeps a sibling with the same beginning out: "a/bc" is not below
// "a/b". The folder itself is not below itself either.
bool Below(const AnsiString& path, const AnsiString& folder) {
    const std::string p = path.str();
    const std::string f = folder.str() + "/";
    return p.compare(0, f.size(), f) == 0;
}

// The steps of one slice: small enough that a slice ends close to its budget.
constexpr int kListEntriesPerStep = 256;
// The longest single wait for a background copy or flush. A smaller rest of the budget shortens
// it, down to 0, which only looks whether the work has ended.
constexpr int kCopyWaitMs = 20;

} // namespace

// One thing to make of an item: a folder, or a file whose bytes are copied.
struct CopyJob::Entry {
    // Full paths on both sides, so an entry can be copied without going back to its item.
    AnsiString source;
    AnsiString target;
    bool is_dir = false;
};

// The plan's entry 0 is the item itself, a file or the top folder, and what lies in the folder
// follows. `next` is the entry under way and equals plan.size() once all are dealt with. The plan
// stays empty for a move and is emptied again when the listing is refused.
struct CopyJob::Item {
    CopyJobItem what;
    std::vector<Entry> plan;
    size_t next = 0;
    std::unique_ptr<DirScanner> scanner;
    bool failed = false;
    bool skipped = false;
    bool cancelled = false;
    bool wrote = false; // a file of the item was copied
    AnsiString reason;
};

// Each file is copied without a flush of its own; the job flushes the file systems it wrote
// to once, when every item is done (a flush per file would cost two disk flushes a file).
struct CopyJob::Copier {
    Copier(const Entry& e, bool replace)
        : entry(e), copy(e.source.str(), e.target.str(), !replace, false) {}
    // A copy of the plan's entry, used for the failure text and for NoteWritten when the
    // background copy ends some steps later.
    Entry entry;
    qm::win::BackgroundFileCopy copy;
};

// One flush under way, of the last path in to_flush_.
struct CopyJob::Flusher {
    explicit Flusher(const AnsiString& path) : flush(path.str()) {}
    qm::win::BackgroundFlush flush;
};

// Results are sized at once, so Result can be asked for any item before the job is done, though
// only Finish fills them. An empty list is done from the start, and Run then takes no step.
CopyJob::CopyJob(const AList<CopyJobItem>& items) {
    QM_TRACE();
    for (int i = 0; i < items.Count(); ++i) {
        auto item = std::make_unique<Item>();
        item->what = items.Item(i);
        item->what.source = ToForwardSlash(Stripped(item->what.source));
        item->what.target = ToForwardSlash(Stripped(item->what.target));
        items_.push_back(std::move(item));
    }
    results_.resize(items_.size());
    if (items_.empty()) state_ = State::kDone;
}

// Defined here because the unique_ptrs need the complete Item, Copier and Flusher to delete them,
// and the header only declares these.
CopyJob::~CopyJob() = default;

// An index out of range, a negative one included, throws std::out_of_range.
const CopyResult& CopyJob::Result(int item) const {
    return results_.at(static_cast<size_t>(item));
}

// Gives 0 between files and while the total is 0, as for an empty file, which also avoids a
// division by zero. The result is capped at 1.
double CopyJob::CurrentFraction() const {
    if (!copier_) return 0;
    const long long total = copier_->copy.BytesTotal();
    if (total <= 0) return 0;
    return std::min(1.0, static_cast<double>(copier_->copy.BytesCopied()) / total);
}

// The loop tests the time after the step, so a budget of 0 or less still makes one step. Each step
// gets what is left: with a budget of 50 and 30 ms spent, 20. The unsigned subtraction of tick
// counts stays right when the counter wraps round to 0.
CopyJob::State CopyJob::Run(int budget_ms) {
    QM_TRACE();
    const DWORD start = GetTickCount();
    do {
        if (state_ != State::kWorking) break;
        const DWORD spent = GetTickCount() - start;
        Step(budget_ms > static_cast<int>(spent) ? budget_ms - spent : 0);
    } while (GetTickCount() - start < static_cast<DWORD>(std::max(0, budget_ms)));
    return state_;
}

// Ignored unless a question is open. The job has not moved past the entry it asked about, so the
// next step comes to it again and finds answer_ set. The state goes back to kWorking before Cancel
// is called, so Run can carry the cancel through.
void CopyJob::Answer(int answer) {
    if (state_ != State::kAsking) return;
    answer_ = answer == 1 || answer == 7 ? answer : 4;
    question_ = AnsiString();
    state_ = State::kWorking;
    if (answer_ == 4) Cancel();
}

// Only marks the job; Step does the stopping. An open question is dropped because Run takes no
// step in kAsking and the job would never reach kDone. During the final flush a cancel changes no
// item's outcome, as copying_ is already past the last item.
void CopyJob::Cancel() {
    if (state_ == State::kDone) return;
    cancelled_ = true;
    if (copier_) copier_->copy.Cancel();
    if (state_ == State::kAsking) {
        question_ = AnsiString();
        state_ = State::kWorking;
    }
}

void CopyJob::Ask(const AnsiString& target) {
    question_ = alang_getf("Destingation file (%s) already exists. Replace it?",
                           LibFileNameOnly(target).c_str());
    state_ = State::kAsking;
}

// Every failure is logged, but only the first becomes the item's reason. The item goes on with its
// next entry unless the caller steps past more.
void CopyJob::Fail(Item& item, const AnsiString& text) {
    emsg("%s", text.c_str());
    if (!item.failed) item.reason = text;
    item.failed = true;
}

// Stops at the first entry that is not below the folder, so it relies on the plan holding a
// folder's contents directly after the folder. Files passed over count as done, otherwise
// FilesDone could not reach FilesTotal.
void CopyJob::SkipBelow(Item& item, const AnsiString& folder) {
    while (item.next < item.plan.size() && Below(item.plan[item.next].source, folder)) {
        if (!item.plan[item.next].is_dir) ++files_done_;
        ++item.next;
    }
}

// Does one small piece of work and returns. The phases follow in a fixed order: all items are
// listed, then each is copied or moved, then the file systems are flushed, then the results are
// filled in. So FilesTotal no longer grows once the first file is copied.
void CopyJob::Step(unsigned long long budget) {
    if (listing_ < items_.size()) {
        if (cancelled_) {
            // Ends the listing phase at once. The next step then finds the job cancelled and marks
            // every item, since none has been started.
            listing_ = items_.size();
            return;
        }
        ListStep(*items_[listing_]);
        return;
    }
    if (copying_ >= items_.size()) {
        if (FlushStep(budget)) Finish();
        return;
    }
    Item& item = *items_[copying_];
    // While a copier exists, CopyStep must first collect its end; only then are the remaining
    // items marked. An empty plan counts as unfinished because a move waiting for its turn has no
    // entries.
    if (cancelled_ && !copier_) {
        // An item whose last entry arrived before the cancel was seen is whole.
        for (size_t i = copying_; i < items_.size(); ++i)
            if (items_[i]->plan.empty() || items_[i]->next < items_[i]->plan.size())
                items_[i]->cancelled = true;
        copying_ = items_.size();
        return;
    }
    if (item.failed && item.plan.empty()) {
        ++copying_;
        return;
    }
    if (item.what.move) {
        MoveItem(item);
        return;
    }
    CopyStep(item, budget);
}

// Called again for the same item until its scan ends; the scanner keeps its place between steps.
// Moves are not listed, so they count in neither FilesTotal nor FilesDone.
void CopyJob::ListStep(Item& item) {
    const AnsiString& source = item.what.source;
    if (item.what.move) {
        ++listing_;
        return;
    }
    if (!item.scanner) {
        // A source that does not exist also lands here as a file, and its failure shows when the
        // copy is tried.
        if (!lib_is_dir(source.c_str())) {
            item.plan.push_back(Entry{source, item.what.target, false});
            ++files_total_;
            ++listing_;
            return;
        }
        // The folder comes before its contents, so it is made before anything is copied into it.
        item.plan.push_back(Entry{source, item.what.target, true});
        item.scanner = std::make_unique<DirScanner>(source, true, false);
    }
    if (!item.scanner->Step(kListEntriesPerStep)) return;
    if (!item.scanner->Complete()) {
        // With the plan empty, nothing of the item is copied.
        item.plan.clear();
        const char* format = "Failed to copy \"%s\" to \"%s\": not all of the folder can be "
                             "listed (a path is too long).";
        Fail(item, alang_getf(format, source.c_str(), item.what.target.c_str()));
    } else {
        const AList<DirResult>& found = item.scanner->Result();
        for (int i = 0; i < found.Count(); ++i) {
            const DirResult& r = found.Item(i);
            const AnsiString name = ToForwardSlash(Stripped(r.name));
            // Names are relative to the source and are joined to both sides: "deep/b.txt" under
            // "src/tree" for "dst/tree" becomes "src/tree/deep/b.txt" and "dst/tree/deep/b.txt".
            item.plan.push_back(Entry{source + "/" + name, item.what.target + "/" + name,
                                      r.is_dir != 0});
            if (!r.is_dir) ++files_total_;
        }
    }
    item.scanner.reset();
    ++listing_;
}

// Either asks and returns without advancing, or settles the whole item in one step. Only a file at
// the target is asked about; a folder there is left to MyCopyFile with kCopyKeep.
void CopyJob::MoveItem(Item& item) {
    const AnsiString& target = item.what.target;
    current_path_ = item.what.source;
    int answer = kCopyKeep;
    if (lib_exists(target.c_str()) && !lib_is_dir(target.c_str())) {
        if (answer_ == 0) {
            Ask(target);
            return;
        }
        if (answer_ == 7) {
            answer_ = 0;
            item.skipped = true;
            ++copying_;
            return;
        }
        answer = kCopyReplace;
    }
    // Cleared even if the file in the way has gone since the question, so the answer cannot pass
    // to the next item.
    answer_ = 0;
    const CopyResult moved = MyCopyFile(item.what.source, target, true, &answer, true, false);
    if (moved.outcome == CopyOutcome::kFailed) Fail(item, moved.reason);
    if (moved.outcome == CopyOutcome::kSkipped) item.skipped = true;
    ++copying_;
}

// One call does one thing: looks after the running copy, leaves a finished item, deals with a
// folder, or starts a file. A file therefore takes at least two steps, one to start it and one to
// collect it.
void CopyJob::CopyStep(Item& item, unsigned long long budget) {
    if (copier_) {
        // The bytes of the file under way: looked at within the slice's budget only.
        if (!copier_->copy.Wait(static_cast<int>(std::min<unsigned long long>(budget, kCopyWaitMs))))
            return;
        if (!copier_->copy.Result()) {
            // The error is read straight after Result, before another call can replace it.
            const bool aborted = GetLastError() == ERROR_OPERATION_ABORTED;
            const AnsiString why = LastError();
            // The item must be marked here, because `next` moves past this entry below. A
            // single-file item would then look complete to the cancel branch in Step.
            if (aborted && cancelled_)
                item.cancelled = true;
            else
                Fail(item, alang_getf("Failed to copy \"%s\" to \"%s\".",
                                      copier_->entry.source.c_str(),
                                      copier_->entry.target.c_str()) +
                               " " + why);
        } else {
            NoteWritten(item, copier_->entry.target);
        }
        copier_.reset();
        // A failed file counts too: the number is of files dealt with, not of files that arrived.
        ++files_done_;
        ++item.next;
        return;
    }
    if (item.next >= item.plan.size()) {
        ++copying_;
        return;
    }
    const Entry& e = item.plan[item.next];
    const bool top = item.next == 0;
    current_path_ = e.source;
    const bool is_dir = lib_is_dir(e.target.c_str()) != 0;
    // A folder at the target is not in the way, even for a file. No question is asked then; the
    // copy is tried and its failure kept.
    const bool in_the_way = !is_dir && lib_exists(e.target.c_str());
    if (e.is_dir) {
        if (in_the_way) {
            if (answer_ == 0) {
                Ask(e.target);
                return;
            }
            // Here the answer is 1 or 7, since a Cancel is caught in Step before CopyStep is
            // called.
            const int answer = answer_;
            answer_ = 0;
            ++item.next;
            if (answer == 7) {
                if (top) item.skipped = true;
            } else {
                // Yes: the file gives way to the folder, through MyCopyFile's copy beside it.
                int replace = kCopyReplace;
                const CopyResult copied =
                    MyCopyFile(e.source, e.target, false, &replace, true, false);
                if (copied.outcome == CopyOutcome::kFailed) Fail(item, copied.reason);
            }
            // Either answer settles the contents as well: No leaves them uncopied, and Yes had
            // MyCopyFile copy the folder. The plan's entries below it are passed over.
            SkipBelow(item, e.source);
            return;
        }
        ++item.next;
        std::error_code made;
        if (!is_dir) std::filesystem::create_directories(e.target.c_str(), made);
        // What is on the disk decides, not the error code, so a folder that was there already is
        // merged into. The code only supplies the text when the folder is missing.
        if (!lib_is_dir(e.target.c_str())) {
            const AnsiString why = made ? AnsiString(made.message().c_str()) : LastError();
            Fail(item, alang_getf("Failed to copy \"%s\" to \"%s\".", e.source.c_str(),
                                  e.target.c_str()) +
                           " " + why);
            // Gives one failure for the folder instead of one for each file below it.
            SkipBelow(item, e.source);
        }
        return;
    }
    bool replace = false;
    if (in_the_way) {
        if (answer_ == 0) {
            Ask(e.target);
            return;
        }
        const int answer = answer_;
        answer_ = 0;
        if (answer == 7) {
            // Only a No to entry 0 marks the item; a No deeper in the tree leaves its outcome
            // alone.
            if (top) item.skipped = true;
            ++files_done_;
            ++item.next;
            return;
        }
        replace = true;
    }
    LibMkDirFor(e.target);
    // Only starts the copy. `next` stays on this entry until a later step collects the result.
    copier_ = std::make_unique<Copier>(e, replace);
}

// Flushes one path at a time from the back of to_flush_, and a path is removed only after its
// flush has ended. With two file systems the first to end gives false and the second true. When
// nothing was copied it gives true at once.
bool CopyJob::FlushStep(unsigned long long budget) {
    if (!flusher_) {
        if (to_flush_.empty()) return true;
        flusher_ = std::make_unique<Flusher>(to_flush_.back());
    }
    if (!flusher_->flush.Wait(static_cast<int>(std::min<unsigned long long>(budget, kCopyWaitMs))))
        return false;
    if (!flusher_->flush.Result()) {
        // What was copied may not be on the disk: no item that wrote there counts as arrived.
        const AnsiString why = LastError();
        for (auto& item : items_)
            if (item->wrote && !item->failed)
                Fail(*item, alang_getf("Failed to write \"%s\" to the disk.",
                                       item->what.target.c_str()) +
                                " " + why);
    }
    flusher_.reset();
    to_flush_.pop_back();
    return to_flush_.empty();
}

// Only an item's first copied file looks up its volume. If the lookup fails, the file's own path
// is flushed instead. The search keeps two items on one volume from causing two flushes.
void CopyJob::NoteWritten(Item& item, const AnsiString& target) {
    // An item's files lie on the file system of its first one.
    if (item.wrote) return;
    item.wrote = true;
    char volume[1024];
    const AnsiString where =
        GetVolumePathNameA(target.c_str(), volume, sizeof volume) ? AnsiString(volume) : target;
    if (std::find(to_flush_.begin(), to_flush_.end(), where) == to_flush_.end())
        to_flush_.push_back(where);
}

// The order of the tests sets which outcome wins: an item with one failed entry that was then
// cancelled is kFailed, and its reason is kept. An item with none of the marks is kCopied.
void CopyJob::Finish() {
    QM_TRACE();
    copier_.reset();
    flusher_.reset();
    for (size_t i = 0; i < items_.size(); ++i) {
        const Item& item = *items_[i];
        CopyResult& r = results_[i];
        if (item.failed) {
            r.outcome = CopyOutcome::kFailed;
            r.reason = item.reason;
        } else if (item.cancelled) {
            r.outcome = CopyOutcome::kCancelled;
        } else if (item.skipped) {
            r.outcome = CopyOutcome::kSkipped;
        } else {
            r.outcome = CopyOutcome::kCopied;
        }
    }
    current_path_ = AnsiString();
    state_ = State::kDone;
}
