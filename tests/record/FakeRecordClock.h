#pragma once

#include <QDateTime>

#include "RecordClock.h"

// A wall clock and a monotonic clock that move only when the test says so, both by the same
// step.
struct FakeRecordClock
{
    QDateTime wall = QDateTime(QDate(2026, 6, 14), QTime(14, 3, 21, 250), Qt::OffsetFromUTC, 2 * 3600);
    qint64 monotonic = 1000000;

    void advance(qint64 ms)
    {
        wall = wall.addMSecs(ms);
        monotonic += ms;
    }

    RecordClock clock()
    {
        return {[this] { return wall; }, [this] { return monotonic; }};
    }
};
