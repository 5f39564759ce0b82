// Shares run in slices with their progress window (see sharejob.h).
#include "sharing/sharejob.h"

#include "appearance/fixform.h"
#include "foundation/format.h"
#include "foundation/paths.h"
#include "lang/layout.h"
#include "platform/vcl/application.h"
#include "platform/vcl/timers.h"
#include "platform/win/system.h"
#include "runtime/desktop.h"
#include "runtime/scheduler.h"
#include "runtime/trace.h"
#include "runtime/translate.h"
#include "runtime/version.h"

#include <deque>
#include <memory>

namespace {

constexpr int kSliceMs = 20;
// Counted from a share's first slice, not from its request. A share that ends sooner shows no
// window unless it has to ask something.
constexpr DWORD kProgressAfterMs = 500;

struct Share {
    Share(const AList<CopyJobItem>& items, ShareJobDone d) : job(items), done(std::move(d)) {}
    CopyJob job;
    ShareJobDone done;
    DWORD started = 0;
    bool running = false;
};

// The front share is the one under way and the rest wait in order of request. A share leaves the
// queue only in Slice, when its job is done.
std::deque<std::unique_ptr<Share>>& Shares() {
    static std::deque<std::unique_ptr<Share>> shares;
    return shares;
}

TTimer* timer = nullptr;
TShareProgress* progress = nullptr;
// Set while a slice or a done callback runs: a share started from a done callback waits for
// the timer, so that slices never nest.
bool in_slice = false;

// The pointer is cleared before the window is given up for deletion, so the next share that needs
// a window makes a new one.
void CloseProgress() {
    if (!progress) return;
    TShareProgress* window = progress;
    progress = nullptr;
    window->Hide();
    DeleteSoon(window);
}

void Tick(void*, TObject*);

// The timer is made on first use and then kept, only switched on and off. Calling this while it
// already runs does no harm.
void StartTimer() {
    if (!timer) {
        timer = new TTimer(nullptr);
        timer->SetInterval(1);
        timer->OnTimer = TNotifyEvent(&Tick, nullptr);
    }
    timer->SetEnabled(true);
}

// One slice of the share under way; its end when it is done. False when nothing is left to
// do now (no share, or the share asks).
bool Slice() {
    QM_TRACE();
    if (Shares().empty()) return false;
    Share& share = *Shares().front();
    // The clock starts with the first slice, so time spent waiting behind other shares does not
    // bring up the window early.
    if (!share.running) {
        share.running = true;
        share.started = GetTickCount();
    }
    const CopyJob::State state = share.job.Run(kSliceMs);
    if (state == CopyJob::State::kDone) {
        // The share leaves the queue before its callback runs, so the callback can start another
        // share and sees ShareJobRunning without this one. The local pointer keeps the job alive
        // until the callback returns.
        std::unique_ptr<Share> ended = std::move(Shares().front());
        Shares().pop_front();
        CloseProgress();
        if (ended->done) ended->done(ended->job);
        return !Shares().empty();
    }
    // The unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to
    // 0x00000100 gives 512 ms, enough to open the window. A question opens it at once, since its
    // buttons are the way to answer.
    if (!progress && (state == CopyJob::State::kAsking ||
                      GetTickCount() - share.started >= kProgressAfterMs)) {
        progress = new TShareProgress(Application);
        CentreToDesktop(progress);
        progress->ShowJob(share.job);
        progress->Show();
    } else if (progress) {
        progress->ShowJob(share.job);
    }
    // False while the job asks, which stops the timer; GoOn starts it again after the answer.
    return state == CopyJob::State::kWorking;
}

// A tick that arrives during a slice is dropped. The timer stays enabled, so a later tick takes up
// the work.
void Tick(void*, TObject*) {
    if (in_slice) return;
    in_slice = true;
    const bool more = Slice();
    in_slice = false;
    if (!more && timer) timer->SetEnabled(false);
}

CopyJob* JobUnderWay() {
    return Shares().empty() ? nullptr : &Shares().front()->job;
}

// After an answer or a cancel: the share goes on at the next tick.
void GoOn() {
    // Refreshed now rather than at the next slice, so that the buttons follow the job's new state
    // immediately.
    if (progress && JobUnderWay()) progress->ShowJob(*JobUnderWay());
    StartTimer();
}

} // namespace

// The first slice runs before this returns if nothing else is under way. A small share can
// therefore finish, and call done, inside this call, so whatever done uses must be ready
// beforehand.
void ShareJobStart(const AList<CopyJobItem>& items, ShareJobDone done) {
    QM_TRACE();
    Shares().push_back(std::make_unique<Share>(items, std::move(done)));
    if (Shares().size() == 1 && !in_slice) {
        in_slice = true;
        const bool more = Slice();
        in_slice = false;
        if (!more) return;
    }
    StartTimer();
}

// Also true while the front share waits for an answer.
bool ShareJobRunning() {
    return !Shares().empty();
}

// Runs the queued shares without the timer, but returns early if one asks a question, and at once
// if called from within a slice or a done callback. Shares may therefore remain afterwards.
void ShareJobRunNow() {
    while (!Shares().empty() && !in_slice) {
        in_slice = true;
        const bool more = Slice();
        in_slice = false;
        if (!more && !Shares().empty() &&
            Shares().front()->job.GetState() == CopyJob::State::kAsking)
            return;
    }
}

// Null until a share needs the window and again once that share ends, so the pointer should not be
// kept.
TShareProgress* ShareJobProgress() {
    return progress;
}

// ---------------------------------------------------------------------------------------------
// The progress window

namespace {

IButton* MakeButton(TComponent* owner, TWinControl* parent, int left, int top) {
    auto* button = new IButton(owner);
    button->SetParent(parent);
    button->SetBounds(left, top, 75, 27);
    return button;
}

ILabel* MakeLabel(TComponent* owner, TWinControl* parent, int top) {
    auto* label = new ILabel(owner);
    label->SetParent(parent);
    label->SetAutoSize(false);
    // The width comes from the parent, 12 pixels free on each side, so the client width must be
    // set before the labels are made: 420 gives 396.
    label->SetBounds(12, top, parent->ClientWidth() - 24, 17);
    return label;
}

} // namespace

TShareProgress::TShareProgress(TComponent* owner) : TIForm(owner) {
    QM_TRACE();
    Name = "ShareProgress";
    SetBorderStyle(bsSingle);
    SetClientWidth(420);
    SetClientHeight(170);
    SetCaption(AProgramName() + " - " + alang_get("Sharing"));
    PathLabel = MakeLabel(this, this, 12);
    CountLabel = MakeLabel(this, this, 34);
    Bar = new TProgressBar(this);
    Bar->SetParent(this);
    Bar->SetBounds(12, 56, ClientWidth() - 24, 17);
    Bar->SetMax(1000);
    QuestionLabel = MakeLabel(this, this, 84);
    QuestionLabel->SetHeight(34);
    QuestionLabel->SetWordWrap(true);
    YesButton = MakeButton(this, this, 12, 130);
    NoButton = MakeButton(this, this, 96, 130);
    CancelButton = MakeButton(this, this, 180, 130);
    YesButton->SetCaption(alang_get("Yes"));
    NoButton->SetCaption(alang_get("No"));
    CancelButton->SetCaption(alang_get("Cancel"));
    YesButton->OnClick = TNotifyEvent(this, &TShareProgress::YesButtonClick);
    NoButton->OnClick = TNotifyEvent(this, &TShareProgress::NoButtonClick);
    CancelButton->OnClick = TNotifyEvent(this, &TShareProgress::CancelButtonClick);
    OnClose = TCloseEvent(this, &TShareProgress::FormClose);
    GuiAppearanceFixForm(this);
    ControlsAlign(YesButton, NoButton, CancelButton, nullptr);
}

// Runs after each slice while the window is open, so a caption is set only when its text has
// changed.
void TShareProgress::ShowJob(const CopyJob& job) {
    const bool asking = job.GetState() == CopyJob::State::kAsking;
    // The name alone: a whole path would not fit the window.
    const AnsiString path = LibFileNameOnly(job.CurrentPath());
    if (PathLabel->Caption() != path) PathLabel->SetCaption(path);
    // The total shown never falls below the files done: 5 done with a total of 3 reads as 5 of 5.
    const AnsiString count =
        alang_getf("%d of %d files", job.FilesDone(), std::max(job.FilesDone(), job.FilesTotal()));
    if (CountLabel->Caption() != count) CountLabel->SetCaption(count);
    // The bar counts in thousandths. With 3 of 8 files done and the next half copied, 3.5 / 8
    // gives position 437; a total of zero leaves it at 0 without dividing.
    const double done = job.FilesTotal() > 0
                            ? (job.FilesDone() + job.CurrentFraction()) / job.FilesTotal()
                            : 0.0;
    Bar->SetPosition(static_cast<int>(done * 1000));
    if (QuestionLabel->Caption() != job.Question()) QuestionLabel->SetCaption(job.Question());
    QuestionLabel->SetVisible(asking);
    YesButton->SetVisible(asking);
    NoButton->SetVisible(asking);
}

void TShareProgress::YesButtonClick(TObject*) {
    if (CopyJob* job = JobUnderWay()) job->Answer(1);
    GoOn();
}

void TShareProgress::NoButtonClick(TObject*) {
    if (CopyJob* job = JobUnderWay()) job->Answer(7);
    GoOn();
}

// Cancels only the front share; those behind it still run. The share is not removed here but by a
// later slice that finds the job done, which also closes the window and calls done.
void TShareProgress::CancelButtonClick(TObject*) {
    if (CopyJob* job = JobUnderWay()) job->Cancel();
    GoOn();
}

void TShareProgress::FormClose(TObject*, TCloseAction& action) {
    // Closing the window is the Cancel button; the window goes once the share has stopped.
    action = caNone;
    CancelButtonClick(nullptr);
}
