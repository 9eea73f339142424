#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

// Monotonic time and timers, so that whatever waits on time can be driven by a test instead of
// the real clock (ManualClock). Clock::system() is the real one: QElapsedTimer and QTimer.
class Clock
{
public:
    // Calls its function when it runs out, on the thread it was made on. start() restarts it.
    class Timer
    {
    public:
        virtual ~Timer() = default;
        virtual void start(int ms) = 0;
        virtual void stop() = 0;
        virtual bool isActive() const = 0;
    };

    virtual ~Clock() = default;

    // Milliseconds on a monotonic clock, from an arbitrary origin.
    virtual qint64 nowMs() const = 0;
    // A precise timer: once per start() when `singleShot`, else every interval until stopped.
    virtual std::unique_ptr<Timer> timer(bool singleShot, std::function<void()> fire) = 0;

    // The real clock, shared and thread-safe; its timers are QTimers.
    static Clock &system();
};
