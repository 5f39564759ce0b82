// The saves' thread (see writebehind.h).
#include "runtime/writebehind.h"

#include "platform/vcl/threads.h"
#include "runtime/scheduler.h"

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

namespace {

struct Save {
    std::unique_ptr<RtlAtomicFile> file;
    std::unique_ptr<WriteBehindContent> content;
    WriteBehindDone done;
    uint64_t number = 0;
    // The oldest save it stands for: its own number, or that of an older one of its target
    // that was dropped for it.
    uint64_t stands_for = 0;
};

class SaveThread : public TThread {
  public:
    explicit SaveThread(std::unique_ptr<Save> save) : TThread(false), save_(std::move(save)) {}
    ~SaveThread() override {
        if (!Finished()) WaitFor();
    }
    int result() const { return result_; }
    const Save& save() const { return *save_; }
    bool told = false; // its end was noticed on the user-interface thread

  protected:
    void Execute() override {
        Save& save = *save_;
        result_ = rtl_atomic_fill(*save.file, [&](int fd) { return save.content->WriteTo(fd); });
        if (result_ == 0) result_ = rtl_atomic_finish(*save.file);
    }

  private:
    std::unique_ptr<Save> save_;
    int result_ = 0;
};

// Plain pointers: see the header on a program that ends without WriteBehindFinish.
SaveThread* running = nullptr;
std::vector<Save*> waiting; // oldest first
uint64_t last_number = 0;

struct Then {
    uint64_t up_to;
    Closure<void()> then;
};
std::vector<Then> thens;

void Reap();

void ReapSoon(void*, TObject*) {
    if (running && running->told) Reap();
}

// The thread's end notice, through the loop; the save is taken up at the next call-soon pass.
void Ended(void*, TObject*) {
    if (running) running->told = true;
    MakeCallSoon(TNotifyEvent(&ReapSoon, nullptr), nullptr);
}

void StartNext() {
    if (running || waiting.empty()) return;
    Save* next = waiting.back();
    waiting.pop_back();
    for (size_t i = 0; i < waiting.size();) {
        if (waiting[i]->file->target() != next->file->target()) {
            ++i;
            continue;
        }
        next->stands_for = std::min(next->stands_for, waiting[i]->stands_for);
        delete waiting[i];
        waiting.erase(waiting.begin() + static_cast<long>(i));
    }
    running = new SaveThread(std::unique_ptr<Save>(next));
    running->OnTerminate = TNotifyEvent(&Ended, nullptr);
}

void CallThens() {
    std::vector<Closure<void()>> due;
    for (size_t i = 0; i < thens.size();) {
        if (WriteBehindUnderWay(thens[i].up_to)) {
            ++i;
            continue;
        }
        due.push_back(thens[i].then);
        thens.erase(thens.begin() + static_cast<long>(i));
    }
    for (const auto& then : due)
        then();
}

// The end of the running save, once its thread has told it.
void Reap() {
    running->WaitFor(); // past its end notice already: a moment at most
    const std::string target = running->save().file->target();
    const WriteBehindDone done = running->save().done;
    const int err = running->result();
    delete running;
    running = nullptr;
    StartNext();
    if (done) done(target, err);
    CallThens();
}

} // namespace

int WriteBehindBegin(const std::string& target, std::size_t size,
                     std::unique_ptr<RtlAtomicFile>& file) {
    return rtl_atomic_begin(
        target.c_str(),
        [size](int fd) {
            const int refused = rtl_reserve_space(fd, size);
            errno = refused;
            return refused == 0;
        },
        true, RTL_PLAIN_MODE, file);
}

uint64_t WriteBehind(std::unique_ptr<RtlAtomicFile> file,
                     std::unique_ptr<WriteBehindContent> content, WriteBehindDone done) {
    auto save = std::make_unique<Save>();
    save->file = std::move(file);
    save->content = std::move(content);
    save->done = done;
    save->number = save->stands_for = ++last_number;
    waiting.push_back(save.release());
    StartNext();
    return last_number;
}

bool WriteBehindUnderWay(uint64_t number) {
    if (running && running->save().stands_for <= number) return true;
    for (const Save* save : waiting)
        if (save->stands_for <= number) return true;
    return false;
}

void WriteBehindThen(Closure<void()> then) {
    if (!WriteBehindUnderWay(last_number)) {
        then();
        return;
    }
    thens.push_back(Then{last_number, then});
}

void WriteBehindFinish() {
    StartNext();
    while (running) {
        running->WaitFor();
        running->told = true;
        Reap();
    }
}
