#pragma once

#include <QDateTime>
#include <QElapsedTimer>

#include <functional>
#include <memory>

// The two clocks of the race record: the wall clock (with its offset from UTC) for the time of
// each row, and a monotonic one for the hold time, which a clock adjustment must not bend.
// Tests give fixed ones.
struct RecordClock
{
    std::function<QDateTime()> wall;
    std::function<qint64()> monotonicMs;

    static RecordClock system()
    {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        return {[] { return QDateTime::currentDateTime(); }, [timer] { return timer->elapsed(); }};
    }
};
