/*
 * Runs simulated timers against one shared State. Each ManualClockTimer enters the State's list on
 * construction and leaves it on destruction, and arm() gives it a due time, a start order and a
 * new run number. advance() picks the earliest due active timer under the mutex, moves time to it,
 * and either reschedules it or makes it inactive. It then fires it without the lock: directly on
 * the same thread, or by a queued call that it waits for with a semaphore. The run number lets
 * fire() drop a firing whose timer was stopped or started again in the meantime.
 */
#include "ManualClock.h"

#include <QList>
#include <QMutex>
#include <QSemaphore>
#include <QThread>

#include "ClockTimer.h"

class ManualClockTimer;

// What the clock and its timers share; the timers' run state is kept under its mutex too, as
// advance() reads it from the test's thread.
struct ManualClock::State
{
    mutable QMutex mutex;
    qint64 nowMs = 0;
    // Stamped on each arm and each repeat; gives the tie-break order among timers with equal due
    // times.
    quint64 starts = 0;
    // Every live timer, active or not; advance() and the queries scan all of them.
    QList<ManualClockTimer *> timers;
};

class ManualClockTimer : public ClockTimer
{
  public:
    ManualClockTimer(std::shared_ptr<ManualClock::State> state, QObject *parent)
        : ClockTimer(parent)
        , m_state(std::move(state))
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->timers.append(this);
    }

    ~ManualClockTimer() override
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->timers.removeOne(this);
    }

    void stop() override
    {
        QMutexLocker lock(&m_state->mutex);
        m_active = false;
        // Bumping the run voids any firing that advance() has already taken but not yet delivered.
        ++m_run;
    }

    bool isActive() const override
    {
        QMutexLocker lock(&m_state->mutex);
        return m_active;
    }

    int remainingTime() const override
    {
        QMutexLocker lock(&m_state->mutex);
        // Clamped to 0 for a timer that is already due but not yet fired.
        return m_active ? int(qMax<qint64>(0, m_dueMs - m_state->nowMs)) : -1;
    }

    // On the timer's thread; a run stopped or started again since advance() took it is void.
    void fire(quint64 run)
    {
        {
            QMutexLocker lock(&m_state->mutex);
            // A different run means stop() or arm() came between advance() taking this firing and
            // its delivery, so the timeout is dropped.
            if (run != m_run)
                return;
        }
        emit timeout();
    }

    // Guarded by the state's mutex.
    bool m_active = false;
    qint64 m_dueMs = 0;
    qint64 m_repeatMs = -1; // -1: single-shot
    quint64 m_order = 0;
    quint64 m_run = 0;

  protected:
    void arm(int ms) override
    {
        QMutexLocker lock(&m_state->mutex);
        m_active = true;
        // A negative interval counts as 0, so the timer is due at once.
        m_dueMs = m_state->nowMs + qMax(0, ms);
        // A repeat of at least 1 ms keeps advance() from firing a zero-interval timer for ever at
        // one instant.
        m_repeatMs = isSingleShot() ? -1 : qMax(1, ms);
        // A later start sorts after earlier ones among equal due times.
        m_order = ++m_state->starts;
        ++m_run;
    }

  private:
    std::shared_ptr<ManualClock::State> m_state;
};

namespace {

// Lets advance() go on once a posted firing has run, or been dropped with its receiver.
struct Handled
{
    explicit Handled(QSemaphore &semaphore)
        : m_semaphore(semaphore)
    {}
    // Runs when the last shared copy goes: after the queued lambda has run and been destroyed, or
    // when Qt discards the call.
    ~Handled()
    {
        m_semaphore.release();
    }
    Handled(const Handled &) = delete;
    Handled &operator=(const Handled &) = delete;

    QSemaphore &m_semaphore;
};

} // namespace

ManualClock::ManualClock(qint64 startMs)
    : m_state(std::make_shared<State>())
{
    m_state->nowMs = startMs;
}

ManualClock::~ManualClock() = default;

qint64 ManualClock::nowMs() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->nowMs;
}

ClockTimer *ManualClock::createTimer(QObject *parent)
{
    return new ManualClockTimer(m_state, parent);
}

void ManualClock::advance(qint64 ms)
{
    QMutexLocker lock(&m_state->mutex);
    // A negative ms counts as 0, so time never moves back.
    const qint64 target = m_state->nowMs + qMax<qint64>(0, ms);
    while (true) {
        ManualClockTimer *next = nullptr;
        for (ManualClockTimer *timer : qAsConst(m_state->timers)) {
            if (!timer->m_active || timer->m_dueMs > target)
                continue;
            // Earliest due time first; among equal due times, the lower start order.
            if (!next || timer->m_dueMs < next->m_dueMs ||
                (timer->m_dueMs == next->m_dueMs && timer->m_order < next->m_order))
                next = timer;
        }
        if (!next)
            break;
        // qMax keeps nowMs from moving back.
        m_state->nowMs = qMax(m_state->nowMs, next->m_dueMs);
        // Taken under the lock, so a stop or a restart made by the handler or by another thread
        // voids this firing.
        const quint64 run = next->m_run;
        if (next->m_repeatMs < 0) {
            next->m_active = false;
        } else {
            // A repeating timer stays active with its next due time, and the loop fires it again
            // while that time is within target. Example: an interval of 100 ms and advance(350)
            // from 0 fire it at 100, 200 and 300.
            next->m_dueMs += next->m_repeatMs;
            next->m_order = ++m_state->starts;
        }
        // On the same thread the timer is fired directly, with the lock released so that the
        // handler may call back into the clock or its timers.
        if (next->thread() == QThread::currentThread()) {
            lock.unlock();
            next->fire(run);
        } else {
            // Posted while the timer surely exists; Qt drops it if the timer goes first.
            QSemaphore handled;
            // Shared with the lambda; reset here so that only the lambda's copy is left to release
            // the semaphore.
            auto done = std::make_shared<Handled>(handled);
            QMetaObject::invokeMethod(
                next, [next, run, done] { next->fire(run); }, Qt::QueuedConnection);
            done.reset();
            lock.unlock();
            // Blocks until the queued call has run on the timer's thread or has been dropped.
            handled.acquire();
        }
        // The timer list may have changed while unlocked, so the scan starts over.
        lock.relock();
    }
    // Time ends at target even when the last timer fell due earlier.
    m_state->nowMs = target;
}

int ManualClock::activeTimers() const
{
    QMutexLocker lock(&m_state->mutex);
    int count = 0;
    for (const ManualClockTimer *timer : qAsConst(m_state->timers))
        count += timer->m_active;
    return count;
}

qint64 ManualClock::nextDueInMs() const
{
    QMutexLocker lock(&m_state->mutex);
    qint64 due = -1;
    for (const ManualClockTimer *timer : qAsConst(m_state->timers)) {
        if (!timer->m_active)
            continue;
        // An overdue timer counts as 0.
        const qint64 remaining = qMax<qint64>(0, timer->m_dueMs - m_state->nowMs);
        if (due < 0 || remaining < due)
            due = remaining;
    }
    return due;
}
