// A recorder of channel events and a pump of the message loop, for the channel tests.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "net/tcpchannel.h"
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

// Measures the passes of the channels: a pass is one run of the socket notice queue
// (tcp_run_serial), the unit in which a channel takes its share, so everything delivered with
// one serial came in one pass. Count the bytes of each delivery; Longest() is the most that
// one pass delivered, Passes() how many passes delivered anything. (Two runs of the notice
// queue may fall into one run of the call-soon queue on a busy machine: the share is per run
// of the notice queue.)
class PassMeter {
  public:
    void Count(int bytes) {
        if (!counted_ || serial_ != tcp_run_serial) {
            counted_ = true;
            serial_ = tcp_run_serial;
            current_ = 0;
            ++passes_;
        }
        current_ += bytes;
        if (current_ > longest_) longest_ = current_;
    }
    long long Longest() const { return longest_; }
    int Passes() const { return passes_; }

  private:
    bool counted_ = false;
    unsigned serial_ = 0;
    long long current_ = 0;
    long long longest_ = 0;
    int passes_ = 0;
};
