#pragma once

#include <QObject>
#include <QtGlobal>

class ClockTimer;

// Where a class that waits on time reads the time and gets its timers, so that a test can move
// time on instead of waiting: the program uses system(), a test a ManualClock it advances.
// A timer belongs to the thread that creates it and is started and stopped there, as a QTimer.
class Clock
{
  public:
    virtual ~Clock() = default;

    // Monotonic milliseconds from an arbitrary start.
    virtual qint64 nowMs() const = 0;
    // A stopped, repeating timer with no interval, owned by the parent if one is given.
    virtual ClockTimer *createTimer(QObject *parent = nullptr) = 0;

    // The machine's monotonic clock and real timers; safe to use from any thread.
    static Clock &system();
};
