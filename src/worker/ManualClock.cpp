#include "ManualClock.h"

#include <QtAlgorithms>

#include <algorithm>

class ManualClock::ManualTimer : public Clock::Timer
{
public:
    ManualTimer(ManualClock *clock, bool singleShot, std::function<void()> fire)
        : m_clock(clock)
        , m_singleShot(singleShot)
        , m_fire(std::move(fire))
    {
        m_clock->m_timers.append(this);
    }

    ~ManualTimer() override
    {
        if (m_clock)
            m_clock->m_timers.removeOne(this);
    }

    void start(int ms) override
    {
        m_intervalMs = std::max(0, ms);
        m_dueMs = m_clock->m_nowMs + m_intervalMs;
        m_order = ++m_clock->m_starts;
        m_active = true;
    }

    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }

    ManualClock *m_clock;
    const bool m_singleShot;
    const std::function<void()> m_fire;
    bool m_active = false;
    int m_intervalMs = 0;
    qint64 m_dueMs = 0;
    quint64 m_order = 0;
};

ManualClock::ManualClock(qint64 startMs)
    : m_nowMs(startMs)
{
}

ManualClock::~ManualClock()
{
    // Timers that outlive the clock never fire again.
    for (ManualTimer *timer : qAsConst(m_timers)) {
        timer->m_clock = nullptr;
        timer->m_active = false;
    }
}

std::unique_ptr<Clock::Timer> ManualClock::timer(bool singleShot, std::function<void()> fire)
{
    return std::make_unique<ManualTimer>(this, singleShot, std::move(fire));
}

void ManualClock::advance(qint64 ms)
{
    const qint64 target = m_nowMs + std::max<qint64>(0, ms);
    for (;;) {
        ManualTimer *next = nullptr;
        for (ManualTimer *timer : qAsConst(m_timers)) {
            if (!timer->m_active || timer->m_dueMs > target)
                continue;
            if (!next || timer->m_dueMs < next->m_dueMs
                || (timer->m_dueMs == next->m_dueMs && timer->m_order < next->m_order))
                next = timer;
        }
        if (!next)
            break;
        m_nowMs = std::max(m_nowMs, next->m_dueMs);
        if (next->m_singleShot) {
            next->m_active = false;
        } else {
            // A repeating timer of no interval fires once per step, as a zero QTimer once per
            // event-loop pass.
            next->m_dueMs = next->m_intervalMs > 0 ? next->m_dueMs + next->m_intervalMs : target + 1;
            next->m_order = ++m_starts;
        }
        // The function may stop, restart or delete any timer, this one included.
        const std::function<void()> fire = next->m_fire;
        fire();
    }
    m_nowMs = target;
}

qint64 ManualClock::nextDueInMs() const
{
    qint64 due = -1;
    for (const ManualTimer *timer : m_timers) {
        if (timer->m_active && (due < 0 || timer->m_dueMs < due))
            due = timer->m_dueMs;
    }
    return due < 0 ? -1 : due - m_nowMs;
}

int ManualClock::activeTimers() const
{
    return int(std::count_if(m_timers.begin(), m_timers.end(), [](const ManualTimer *t) { return t->m_active; }));
}
