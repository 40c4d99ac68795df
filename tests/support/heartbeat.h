#pragma once

// How long the window's event loop went without running a 5 ms timer, and
// how long a thread that does nothing but sleep 5 ms at a time was kept
// waiting meanwhile. On a shared virtual machine the second reaches 50 to
// 100 ms now and then with nothing else running (the guest's threads are
// woken late, or not put on a processor at all); a stall of the window is
// only what goes beyond that.
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace testing_support {

class Heartbeat {
public:
    Heartbeat() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { beat(); });
    }
    ~Heartbeat() { stopIdler(); }
    Heartbeat(const Heartbeat&) = delete;
    Heartbeat& operator=(const Heartbeat&) = delete;

    // Starts both anew.
    void start() {
        stopIdler();
        idlerLongest_ = 0;
        idler_ = std::jthread([this](std::stop_token stop) { idle(stop); });
        clock_.start();
        last_ = 0;
        longest_ = 0;
        timer_.start();
    }

    // The window's longest stall as it was seen.
    qint64 longestStallMs() {
        beat();
        return longest_;
    }

    // The idle thread's longest wait beyond its 5 ms: the machine's own.
    qint64 machineStallMs() const { return idlerLongest_.load(); }

    // The window's longest stall less the machine's: what the window's
    // thread itself is to blame for, at the least.
    qint64 ownStallMs() { return std::max<qint64>(0, longestStallMs() - machineStallMs()); }

private:
    void beat() {
        const qint64 now = clock_.elapsed();
        longest_ = std::max(longest_, now - last_);
        last_ = now;
    }

    void idle(const std::stop_token& stop) {
        using Clock = std::chrono::steady_clock;
        auto last = Clock::now();
        while (!stop.stop_requested()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const auto now = Clock::now();
            const auto late =
                std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count() - 5;
            if (late > idlerLongest_.load()) idlerLongest_ = late;
            last = now;
        }
    }

    void stopIdler() {
        if (!idler_.joinable()) return;
        idler_.request_stop();
        idler_.join();
    }

    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
    std::jthread idler_;
    std::atomic<qint64> idlerLongest_{0};
};

} // namespace testing_support
