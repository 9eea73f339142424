/*
 * Keeps one token bucket for each source and session, refilled by the elapsed time each time it is
 * used.
 */
#include "CallRateLimit.h"

#include <QtGlobal>

CallRateLimit::CallRateLimit(int perSecond, int burst)
    : m_perSecond(perSecond)
    , m_burst(burst)
{
}

bool CallRateLimit::allow(const QHostAddress &source, quint64 session, qint64 nowMs)
{
    const QPair<QHostAddress, quint64> key(source, session);
    auto it = m_buckets.find(key);
    if (it == m_buckets.end()) {
        if (m_buckets.size() >= maxSources) {
            // Sources that have been quiet long enough to refill their budget can go.
            const qint64 refillMs = qint64(m_burst) * 1000 / m_perSecond + 1;
            for (auto old = m_buckets.begin(); old != m_buckets.end();)
                old = nowMs - old->lastRefillMs > refillMs ? m_buckets.erase(old) : std::next(old);
        }
        // If the table is still full after the sweep, the new source shares one bucket, which
        // starts full on its first use.
        if (m_buckets.size() >= maxSources) {
            if (!m_sharedStarted) {
                m_shared = Bucket{double(m_burst), nowMs};
                m_sharedStarted = true;
            }
            return take(m_shared, nowMs);
        }
        it = m_buckets.insert(key, Bucket{double(m_burst), nowMs});
    }
    return take(*it, nowMs);
}

bool CallRateLimit::take(Bucket &bucket, qint64 nowMs)
{
    // The refill is in proportion to the elapsed time and is capped at burst; for example, 10 ms
    // at 200 a second adds 2 tokens.
    bucket.tokens = qMin<double>(m_burst, bucket.tokens + (nowMs - bucket.lastRefillMs) * m_perSecond / 1000.0);
    bucket.lastRefillMs = nowMs;
    if (bucket.tokens >= 1) {
        bucket.tokens -= 1;
        return true;
    }
    return false;
}
