// Listener lists: how a lower module tells the modules above it that something happened
// ("preferences changed or loaded", "an event was saved or deleted", "the session's state
// changed", ...) without naming them.
//
// The lower module owns one ListenerList<Args...> per notice and calls Notify(args...) when
// the thing happens; each module above adds its listener when it starts and removes it when
// it goes. A listener is a closure (platform/vcl/closure.h): a member function and its object,
// or a plain function and its context. Closures are compared by equality, so the listener that
// was added is the one removed.
//
//   - Order: Notify calls the listeners in the order they were added. Adding a listener that
//     is already in the list does nothing (it stays in its place and is called once).
//   - Adding while a notice runs: a listener added during a Notify (by a listener, or by
//     anything a listener calls) is not called by that Notify; it is called from the next one,
//     including one that a listener starts from inside the running one.
//   - Removing while a notice runs: a listener removed during a Notify is not called by it
//     from then on (a listener may remove itself, a listener not yet reached, or one already
//     called); removing and adding it again during the Notify counts as an addition.
//   - Notify inside Notify (a listener that causes the same notice again): the inner Notify
//     calls every listener in the list when it starts, then the outer one goes on where it was.
//   - Exceptions: a listener that throws does not keep the listeners after it from being
//     called. Its exception is reported as every exception that escapes program code is: it
//     goes through the dispatch point's handler (platform/win/dispatch.h) to
//     Application->OnException (the crash report, once the trace service has installed it),
//     or to standard error before the application object has hooked itself in. Notify itself
//     never throws for a listener.
//
// A list is used on the user-interface thread only, and must outlive every Notify running on
// it. It is not copyable: the listeners belong to the notice, not to a copy of it.
#pragma once

#include "platform/vcl/closure.h"
#include "platform/win/dispatch.h"

#include <cstddef>
#include <cstdint>
#include <vector>

template <class... Args> class ListenerList {
  public:
    using Listener = Closure<void(Args...)>;

    ListenerList() = default;
    ListenerList(const ListenerList&) = delete;
    ListenerList& operator=(const ListenerList&) = delete;

    // Adds the listener at the end. Gives false (and changes nothing) when it is empty or
    // already in the list.
    bool Add(const Listener& listener) {
        if (!listener || Contains(listener)) return false;
        entries_.push_back(Entry{listener, next_serial_++});
        return true;
    }

    // Takes the listener out. Gives false when it was not in the list.
    bool Remove(const Listener& listener) {
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (!entries_[i].removed && entries_[i].listener == listener) {
                entries_[i].removed = true;
                Compact();
                return true;
            }
        }
        return false;
    }

    // Whether the listener is in the list.
    bool Contains(const Listener& listener) const {
        for (const Entry& entry : entries_)
            if (!entry.removed && entry.listener == listener) return true;
        return false;
    }

    // The number of listeners in the list.
    std::size_t Count() const {
        std::size_t count = 0;
        for (const Entry& entry : entries_)
            if (!entry.removed) ++count;
        return count;
    }

    // Calls every listener of the list with args (see above for order, changes made while it
    // runs and exceptions). Every listener gets the same arguments.
    void Notify(Args... args) {
        const std::uint64_t added_before = next_serial_;
        ++depth_;
        // By index, not by iterator: a listener may add to the vector while it is called.
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].removed || entries_[i].serial >= added_before) continue;
            const Listener listener = entries_[i].listener;
            qm::QmDispatch([&] { listener(args...); });
        }
        --depth_;
        Compact();
    }

  private:
    struct Entry {
        Listener listener;
        // The order of addition; a Notify calls only the entries added before it started.
        std::uint64_t serial = 0;
        bool removed = false;
    };

    // Drops removed entries once no Notify is walking the vector.
    void Compact() {
        if (depth_ > 0) return;
        std::erase_if(entries_, [](const Entry& entry) { return entry.removed; });
    }

    std::vector<Entry> entries_;
    std::uint64_t next_serial_ = 0;
    int depth_ = 0;
};
