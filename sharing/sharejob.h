// The copies and moves of a share (a drop onto the shared files window, "Share Now" in the
// folder sharing dialog) as a CopyJob (foundation/copyjob.h) that runs in slices between turns
// of the message loop, with a progress window and Cancel, so that a large share keeps every
// window responsive.
//
// Choices, and why:
//   - One share runs at a time, in the order started: two shares never write the same target
//     at once, and at most one question waits.
//   - The first slice runs at once in ShareJobStart, so a small share is done (and its done
//     callback run) before ShareJobStart returns; the rest run from a timer of 1 ms, each
//     slice about 20 ms long.
//   - The progress window ("Sharing") appears once a share has run half a second, or at once
//     when it asks: it names the file under way and the files done of all, with a bar and
//     "Cancel". The replace question is shown in that window, with "Yes", "No" and "Cancel",
//     and the share waits for a click there: the question is asked without a modal loop
//     inside the timer that drives the copy. Closing the window cancels the share.
//   - The done callback gets the job with a result per item, and runs once, on the
//     user-interface thread, whether the share ended, failed or was cancelled.
//
// User-interface thread only.
#pragma once

#include "controls/ibutton.h"
#include "controls/iedit.h"
#include "controls/iform.h"
#include "foundation/copyjob.h"
#include "platform/vcl/comctrls.h"

#include <functional>

using ShareJobDone = std::function<void(const CopyJob& job)>;

// Starts the share of the items (or queues it behind the share under way).
void ShareJobStart(const AList<CopyJobItem>& items, ShareJobDone done);
// True while a share runs or waits.
bool ShareJobRunning();
// Runs the shares until every one has ended or the one under way asks (tests).
void ShareJobRunNow();

class TShareProgress : public TIForm {
  public:
    explicit TShareProgress(TComponent* owner);

    ILabel* PathLabel;
    ILabel* CountLabel;
    TProgressBar* Bar;
    ILabel* QuestionLabel;
    IButton* YesButton;
    IButton* NoButton;
    IButton* CancelButton;

    // Shows the job's progress, and its question with the answer buttons while it asks.
    void ShowJob(const CopyJob& job);

  private:
    void YesButtonClick(TObject*);
    void NoButtonClick(TObject*);
    void CancelButtonClick(TObject*);
    void FormClose(TObject*, TCloseAction& action);
};

// The progress window of the share under way; null while none is shown.
TShareProgress* ShareJobProgress();
