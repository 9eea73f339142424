#include "CallRateLimit.h"

#include <QtGlobal>
#include <QDebug>

CallRateLimit::CallRateLimit(int perSecond, int burst)
    : m_perSecond(perSecond)
    , m_burst(burst)
    , m_tokens(burst)
{
    m_clock.start();
}

bool CallRateLimit::allow()
{
    const qint64 now = m_clock.elapsed();
    m_tokens = qMin<double>(m_burst, m_tokens + (now - m_lastRefillMs) * m_perSecond / 1000.0);
    m_lastRefillMs = now;
    if (m_tokens >= 1) {
        m_tokens -= 1;
        return true;
    }
    ++m_dropped;
    if (now - m_lastReportMs >= 1000) {
        qWarning("Dropped %d call texts: more than %d a second", m_dropped, m_perSecond);
        m_lastReportMs = now;
        m_dropped = 0;
    }
    return false;
}
