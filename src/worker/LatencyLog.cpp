/*
 * Defines the latency category, with debug messages off by default, and the nanosecond wall-clock
 * stamp.
 */
#include "LatencyLog.h"

#include <time.h>

Q_LOGGING_CATEGORY(lcLatency, "lumetra.latency", QtWarningMsg)

qint64 latencyStampNs()
{
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
