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

    // For one thread. The local offset is looked up once a minute: the time zone lookup costs
    // microseconds, now and then milliseconds, and offsets only change on a whole minute.
    static RecordClock system()
    {
        struct Offset
        {
            qint64 minute = -1;
            int seconds = 0;
        };
        auto offset = std::make_shared<Offset>();
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        return {[offset] {
                    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
                    if (ms / 60000 != offset->minute) {
                        offset->minute = ms / 60000;
                        offset->seconds =
                            QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime).offsetFromUtc();
                    }
                    return QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, offset->seconds);
                },
                [timer] { return timer->elapsed(); }};
    }
};
