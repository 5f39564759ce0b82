// The waits of refused work (see retrywait.h).
#include "sync/retrywait.h"

#include "platform/rtl/clock.h"

namespace {

// Microseconds, so that a delay is never shorter than its seconds.
int64_t Now() {
    return rtl_clock_now_us();
}

constexpr int64_t kSecond = 1'000'000;

} // namespace

// The longest delay is checked against the first already corrected, which works because the header
// declares first_delay_ before it. Delays of 0 and 0 become 1 and 1.
SyncRetryWaits::SyncRetryWaits(int first_delay, int longest_delay)
    : first_delay_(first_delay > 0 ? first_delay : 1),
      longest_delay_(longest_delay > first_delay_ ? longest_delay : first_delay_) {}

// With the defaults the delays run 5, 10, 20 and so on to 640, then 900 from the ninth refusal on.
int SyncRetryWaits::Refused(const AnsiString& name, const AnsiString& reason) {
    Wait& wait = waits_[name.c_str()];
    int delay = first_delay_;
    // Stopping at the longest delay keeps the doubling from overflowing however many refusals
    // there are.
    for (int i = 0; i < wait.refusals && delay < longest_delay_; ++i)
        delay *= 2;
    if (delay > longest_delay_) delay = longest_delay_;
    ++wait.refusals;
    wait.not_before = Now() + delay * kSecond;
    wait.reason = reason;
    return delay;
}

bool SyncRetryWaits::Due(const AnsiString& name) const {
    return SecondsLeft(name) == 0;
}

bool SyncRetryWaits::Held(const AnsiString& name) const {
    return waits_.count(name.c_str()) > 0;
}

int SyncRetryWaits::SecondsLeft(const AnsiString& name) const {
    const auto found = waits_.find(name.c_str());
    if (found == waits_.end()) return 0;
    const int64_t left = found->second.not_before - Now();
    // Rounded up, so 1 microsecond left still gives 1 and Due stays false until the whole delay
    // has passed.
    return left > 0 ? static_cast<int>((left + kSecond - 1) / kSecond) : 0;
}

int SyncRetryWaits::Refusals(const AnsiString& name) const {
    const auto found = waits_.find(name.c_str());
    return found == waits_.end() ? 0 : found->second.refusals;
}

AnsiString SyncRetryWaits::Reason(const AnsiString& name) const {
    const auto found = waits_.find(name.c_str());
    return found == waits_.end() ? AnsiString() : found->second.reason;
}

AnsiString SyncRetryWaits::First() const {
    const std::string* first = nullptr;
    int64_t soonest = 0;
    for (const auto& [name, wait] : waits_) {
        // On equal times the name that sorts first in the map wins.
        if (!first || wait.not_before < soonest) {
            first = &name;
            soonest = wait.not_before;
        }
    }
    return first ? AnsiString(first->c_str()) : AnsiString();
}

// The count goes too, so a later refusal starts again from the first delay.
void SyncRetryWaits::Forget(const AnsiString& name) {
    waits_.erase(name.c_str());
}

void SyncRetryWaits::Clear() {
    waits_.clear();
}
