// Work the server refused, held for a later try: each refused item (a download, an upload)
// waits before it is asked for again, a first delay after its first refusal and twice as long
// after each further one, up to a longest delay (by default 5 s and 15 minutes), so that a
// refusal is never answered by asking again at once, and one refused item never holds up the
// others. A success forgets the item. The sync keeps one table for refused downloads and one
// for refused uploads (xfilesync.h).
//
// The waits are kept by name (the server name of the item) with the server's reason, so that
// the status can say what waits and why. Times are the program's clock (rtl_clock_now_us), so
// tests that hold the clock see the delays pass without waiting. User-interface thread only.
#pragma once

#include "platform/vcl/ansistring.h"

#include <cstdint>
#include <map>
#include <string>

class SyncRetryWaits {
  public:
    static constexpr int kFirstDelay = 5;
    static constexpr int kLongestDelay = 15 * 60;

    // Delays in seconds; the longest is never below the first.
    explicit SyncRetryWaits(int first_delay = kFirstDelay, int longest_delay = kLongestDelay);

    // Records a refusal of the item with the server's reason; gives the delay in seconds
    // before the item is due again.
    int Refused(const AnsiString& name, const AnsiString& reason);
    // True when the item is not held or its delay has passed.
    bool Due(const AnsiString& name) const;
    // True while the item holds a refusal (whether or not its delay has passed).
    bool Held(const AnsiString& name) const;
    // Seconds until the item is due (0 when it is due or not held).
    int SecondsLeft(const AnsiString& name) const;
    // Refusals in a row of the item (0 when not held).
    int Refusals(const AnsiString& name) const;
    // The server's reason of the last refusal (empty when not held).
    AnsiString Reason(const AnsiString& name) const;
    // The held item that is due first, or the empty text when none is held.
    AnsiString First() const;
    // Forgets the item (it went through, or no longer waits).
    void Forget(const AnsiString& name);
    void Clear();
    bool Empty() const { return waits_.empty(); }

  private:
    struct Wait {
        int refusals = 0;
        int64_t not_before = 0;
        AnsiString reason;
    };
    int first_delay_;
    int longest_delay_;
    std::map<std::string, Wait> waits_;
};
