// A recorder of channel events and a pump of the message loop, for the channel tests.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "net/tcplib.h"
#include "platform/vcl/application.h"
#include "runtime/scheduler.h"

struct TcpEventRecord {
    int event;
    std::string data; // the bytes of T_READ and of a reason text
    int length;
    int user_id;
};

class TcpRecorder {
  public:
    TcpEventHandler Handler() { return TcpEventHandler(this, &TcpRecorder::On); }
    void On(int event, char* data, int length, int user_id) {
        TcpEventRecord record{event, "", length, user_id};
        if (data && event != T_VERIFY && length > 0) {
            record.data.assign(data, static_cast<std::size_t>(length));
            data[length] = 0; // the handler may end the data with a zero byte
        }
        events.push_back(record);
        if (react) react(event, data, length);
    }
    int Count(int event) const {
        int n = 0;
        for (const TcpEventRecord& e : events)
            n += e.event == event;
        return n;
    }
    std::string Received() const {
        std::string all;
        for (const TcpEventRecord& e : events)
            if (e.event == T_READ) all += e.data;
        return all;
    }
    std::vector<TcpEventRecord> events;
    std::function<void(int event, char* data, int length)> react;
};

// Runs the loop until done() or ten seconds have passed; gives done().
inline bool PumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end) {
        Application->ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// Runs the loop for a while (to show that nothing more arrives).
inline void PumpFor(std::chrono::milliseconds time) {
    PumpUntil([] { return false; }, time);
}

// Measures the passes of the user-interface thread: a call-soon entry that queues itself again
// whenever it runs, so that everything delivered between two of its runs came in one pass.
// Count the bytes of each delivery; Longest() is the most that one pass delivered.
class PassMeter {
  public:
    PassMeter() : state_(new State) {
        MakeCallSoonDo(TNotifyEvent(&PassMeter::Tick, state_), nullptr, __FILE__, __LINE__);
    }
    // The one queued entry is still to run: it frees the state when it finds it given up.
    ~PassMeter() { state_->alive = false; }
    PassMeter(const PassMeter&) = delete;
    PassMeter& operator=(const PassMeter&) = delete;
    void Count(int bytes) {
        state_->current += bytes;
        if (state_->current > state_->longest) state_->longest = state_->current;
    }
    long long Longest() const { return state_->longest; }
    int Passes() const { return state_->passes; }

  private:
    struct State {
        bool alive = true;
        long long current = 0;
        long long longest = 0;
        int passes = 0;
    };
    static void Tick(void* object, TObject*) {
        auto* state = static_cast<State*>(object);
        if (!state->alive) {
            delete state;
            return;
        }
        state->current = 0;
        ++state->passes;
        MakeCallSoonDo(TNotifyEvent(&PassMeter::Tick, state), nullptr, __FILE__, __LINE__);
    }
    State* state_;
};
