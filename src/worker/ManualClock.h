#pragma once

#include <QVector>

#include "Clock.h"

// A clock for tests: time stands still until advance(), which fires every timer due on the way,
// in the order of their due times (then of their starting), each at its own time. Timers fire
// inside advance(), not from the event loop. One thread only.
class ManualClock : public Clock
{
public:
    explicit ManualClock(qint64 startMs = 1000000);
    ~ManualClock() override;

    qint64 nowMs() const override { return m_nowMs; }
    std::unique_ptr<Timer> timer(bool singleShot, std::function<void()> fire) override;

    // Moves the time `ms` forward, firing what falls due (a timer started by one that fires
    // fires too if it falls due in the same step).
    void advance(qint64 ms);
    // How long until the next timer fires; -1 when none runs.
    qint64 nextDueInMs() const;
    // Timers that run now.
    int activeTimers() const;

private:
    class ManualTimer;
    friend class ManualTimer;

    qint64 m_nowMs;
    quint64 m_starts = 0;
    QVector<ManualTimer *> m_timers;
};
