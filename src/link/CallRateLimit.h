#pragma once

#include <QElapsedTimer>

// Bounds how many call texts a link hands to the screen: a flood of datagrams must not bury the
// screen under queued calls. A token bucket: `burst` at once, `perSecond` on average. The
// operator and the unit send a few calls a second; only a flood reaches the bound.
class CallRateLimit
{
public:
    explicit CallRateLimit(int perSecond = 200, int burst = 50);

    // Whether one more call may go now. Refusals are reported as a warning, once a second.
    bool allow();

private:
    int m_perSecond;
    int m_burst;
    double m_tokens;
    qint64 m_lastRefillMs = 0;
    qint64 m_lastReportMs = -1000;
    int m_dropped = 0;
    QElapsedTimer m_clock;
};
