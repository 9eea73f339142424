#pragma once

#include <memory>

#include "Clock.h"

// Time that moves only when a test moves it: advance() fires every timer that falls due on the
// way, each at its due time. Its timers may outlive it; they then never fire.
class ManualClock : public Clock
{
  public:
    explicit ManualClock(qint64 startMs = 0);
    ~ManualClock() override;

    ManualClock(const ManualClock &) = delete;
    ManualClock &operator=(const ManualClock &) = delete;

    qint64 nowMs() const override;
    ClockTimer *createTimer(QObject *parent = nullptr) override;

    // Moves time on by `ms`; 0 fires what is due now. The timers fire in the order they fall
    // due (started first, first among equals), with nowMs() at their due time, each on its own
    // thread, waited for: so a timer that a handler starts fires within the same call when it
    // falls due within it, and a repeating one fires as often as its interval fits (at least
    // 1 ms apart). A timer on another thread needs that thread's event loop running. From one
    // thread at a time.
    void advance(qint64 ms);
    // How many timers run: a test waits with it until a timer on another thread has started.
    int activeTimers() const;
    // Milliseconds until the next timer falls due, -1 while none runs.
    qint64 nextDueInMs() const;

    struct State;

  private:
    std::shared_ptr<State> m_state;
};
