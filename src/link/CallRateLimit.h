#pragma once

#include <QHash>
#include <QHostAddress>
#include <QPair>

// Bounds how many call texts a link hands to the screen: a flood of datagrams must not bury the
// screen under queued calls. Each source address has a budget of its own, a token bucket of
// `burst` at once and `perSecond` on average, so that a flood from one host leaves the others'
// calls alone. The operator and the unit send a few calls a second; only a flood reaches it.
// Time is passed in, so the rule can be tested without waiting.
class CallRateLimit
{
public:
    explicit CallRateLimit(int perSecond = 200, int burst = 50);

    int perSecond() const { return m_perSecond; }

    // Whether one more call from `source` may go now.
    bool allow(const QHostAddress &source, qint64 nowMs) { return allow(source, 0, nowMs); }
    // The same, with a budget of its own for each of the source's link sessions.
    bool allow(const QHostAddress &source, quint64 session, qint64 nowMs);

    // How many sources get a budget of their own; beyond that, new sources share one, so that
    // forged source addresses cannot grow the table without end.
    static constexpr int maxSources = 64;

private:
    struct Bucket
    {
        double tokens = 0;
        qint64 lastRefillMs = 0;
    };

    bool take(Bucket &bucket, qint64 nowMs);

    int m_perSecond;
    int m_burst;
    QHash<QPair<QHostAddress, quint64>, Bucket> m_buckets;
    Bucket m_shared;
    bool m_sharedStarted = false;
};
