// The user's copy or move of a list of files and folder trees, done in slices between turns of
// the message loop so that a large drop or share keeps the windows responsive: for each item
// what MyCopyFile (filecopy.h) does with merge on, with its replace question handed back to
// the owner instead of asked in the middle of the work.
//
// The owner calls Run with a time budget from its own timer; a slice lists folders, makes
// folders and moves items on the user-interface thread, and hands the bytes of each file to
// the layer's background copy (BackgroundFileCopy, platform/win/files.h), waiting for it only
// within the budget, so neither a large file nor its flush to disk holds the thread.
//
// Choices, and why:
//   - A question never runs inside Run: where an existing file is in the way, the job stops in
//     kAsking with the text of MyCopyFile's question until the owner calls Answer. So the
//     owner can ask without a nested loop inside its timer.
//   - Yes replaces that one file (or, for a folder where a file is, that file by the folder,
//     with MyCopyFile's replace-beside copy); No keeps it (and everything of a folder that
//     would have gone there); Cancel stops the whole job, as MyCopyFile's answers do. No on
//     the item itself makes it skipped; a No inside a folder leaves the item copied.
//   - A folder is listed whole (in slices, DirScanner) before any of it is copied; one of
//     which some part cannot be listed is refused before anything of it is copied. Every
//     folder of the tree is made, empty ones too.
//   - A move is MyCopyFile's move, one rename per item, asked about first when a file is in
//     the way.
//   - Cancel stops at the next block: a file under way is left as it was (no partial file),
//     what arrived stays; the item under way and every later one are cancelled.
//   - Failures are logged and kept as the item's reason (the first one), never shown: the
//     owner names them. One failing entry never stops the rest of the item.
//   - The copies are flushed to disk once at the end, each file system written to at once,
//     and the job is done only after that, so its owner records nothing that may not be on
//     the disk; a flush that fails fails every item that wrote there.
//
// User-interface thread only.
#pragma once

#include "foundation/filecopy.h"
#include "runtime/alist.h"

#include <memory>
#include <vector>

struct CopyJobItem {
    AnsiString source;
    AnsiString target; // the item's own new path (the folder joined with its name)
    bool move = false;
};

class CopyJob {
  public:
    explicit CopyJob(const AList<CopyJobItem>& items);
    ~CopyJob();
    CopyJob(const CopyJob&) = delete;
    CopyJob& operator=(const CopyJob&) = delete;

    enum class State { kWorking, kAsking, kDone };

    // Works for about budget_ms milliseconds (at least one step, however small the budget),
    // or until the job asks or is done; gives the state.
    State Run(int budget_ms);
    State GetState() const { return state_; }
    // While kAsking: the question ("Destingation file (%s) already exists. Replace it?").
    AnsiString Question() const { return question_; }
    // The answer to the question, as ShowConfirm gives it: 1 Yes, 7 No, 4 Cancel (anything
    // else counts as Cancel). The job goes on at the next Run.
    void Answer(int answer);
    // Stops the job: it is done once the file under way has stopped (a Run or two later).
    void Cancel();
    bool Cancelled() const { return cancelled_; }

    int Count() const { return static_cast<int>(items_.size()); }
    // Each item's result, final once the job is done.
    const CopyResult& Result(int item) const;
    // Progress: the files of all items (known once their folders are listed), those done,
    // the fraction of the file under way, and its path.
    int FilesTotal() const { return files_total_; }
    int FilesDone() const { return files_done_; }
    double CurrentFraction() const;
    AnsiString CurrentPath() const { return current_path_; }

  private:
    struct Entry;
    struct Item;
    void Step(unsigned long long deadline);
    void ListStep(Item& item);
    void CopyStep(Item& item, unsigned long long deadline);
    void MoveItem(Item& item);
    void Ask(const AnsiString& target);
    void Fail(Item& item, const AnsiString& text);
    void SkipBelow(Item& item, const AnsiString& folder);
    void NoteWritten(Item& item, const AnsiString& target);
    // Flushes the file systems written to, one after another; true once all are flushed.
    bool FlushStep(unsigned long long budget);
    void Finish();

    std::vector<std::unique_ptr<Item>> items_;
    std::vector<CopyResult> results_;
    State state_ = State::kWorking;
    size_t listing_ = 0;
    size_t copying_ = 0;
    bool cancelled_ = false;
    // The answer given to the question of the entry under way: 0 none yet.
    int answer_ = 0;
    AnsiString question_;
    int files_total_ = 0;
    int files_done_ = 0;
    AnsiString current_path_;
    struct Copier;
    std::unique_ptr<Copier> copier_;
    struct Flusher;
    std::unique_ptr<Flusher> flusher_;
    // The file systems (their mount points) that copies were written to, not flushed yet.
    std::vector<AnsiString> to_flush_;
};
