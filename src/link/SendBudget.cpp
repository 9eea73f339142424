/*
 * Enforces the link's send limits under one mutex: answer credit earned from the current peer
 * address, per-address reply rates through two CallRateLimit counters, and a byte cap per window
 * on catch-ups without a key. heard() adds credit that spendAnswer() spends. Before each keyless
 * catch-up datagram the caller asks catchUpWaitMs(), then reports it with catchUpSent(). Both
 * prune the send history through forgetOld(), which expects the lock to be held already.
 */
#include "SendBudget.h"

#include <QMutexLocker>

SendBudget::SendBudget(bool keyed)
    : m_keyed(keyed)
{
}

void SendBudget::heard(const QHostAddress &sender, qint64 bytes)
{
    QMutexLocker lock(&m_lock);
    // Credit belongs to one address: when a different sender is heard, what the earlier one sent
    // is dropped before the new bytes count.
    if (!m_peer.isEqual(sender, QHostAddress::TolerantConversion)) {
        m_credit = 0;
        m_peer = sender;
    }
    // Capped so a long quiet exchange cannot bank a large burst: 4000 + 500 gives 4096, not 4500.
    m_credit = qMin(m_credit + bytes, maxAnswerCredit);
}

bool SendBudget::spendAnswer(qint64 bytes)
{
    QMutexLocker lock(&m_lock);
    if (bytes > m_credit)
        return false;
    m_credit -= bytes;
    return true;
}

bool SendBudget::allowReply(Reply kind, const QHostAddress &to, qint64 nowMs, quint64 session)
{
    QMutexLocker lock(&m_lock);
    if (kind == Reply::Challenge)
        return m_challenges.allow(to, session, nowMs);
    return m_presenceAnswers.allow(to, nowMs);
}

bool SendBudget::beginCatchUp(qint64 nowMs)
{
    QMutexLocker lock(&m_lock);
    // A keyed link is never refused. -1 means no catch-up has begun yet. Otherwise a second begin
    // within 1000 ms of the last one is refused.
    if (!m_keyed && m_catchUpStartedMs >= 0 && nowMs - m_catchUpStartedMs < keylessCatchUpIntervalMs)
        return false;
    m_catchUpStartedMs = nowMs;
    return true;
}

void SendBudget::forgetOld(qint64 nowMs)
{
    // A send at t counts for the windows (t - window, t]: it is forgotten at t + window.
    while (!m_catchUpSent.empty() && m_catchUpSent.front().atMs + catchUpWindowMs <= nowMs) {
        m_catchUpSentBytes -= m_catchUpSent.front().bytes;
        m_catchUpSent.pop_front();
    }
}

qint64 SendBudget::catchUpWaitMs(qint64 bytes, qint64 nowMs)
{
    QMutexLocker lock(&m_lock);
    if (m_keyed)
        return 0;
    if (bytes > keylessCatchUpBytes)
        return -1;
    forgetOld(nowMs);
    qint64 sent = m_catchUpSentBytes;
    if (sent + bytes <= keylessCatchUpBytes)
        return 0;
    // Drops the oldest sends one by one until the new datagram fits. The wait lasts until that
    // send leaves the window. Example: sends of 3000 at 0 and 1000 at 2000, asking 500 at 5000:
    // 4500 > 4096, and without the first 1500 fits, so 0 + 10000 - 5000 = 5000 ms.
    for (const Sent &old : m_catchUpSent) {
        sent -= old.bytes;
        if (sent + bytes <= keylessCatchUpBytes)
            return old.atMs + catchUpWindowMs - nowMs;
    }
    return 0;
}

void SendBudget::catchUpSent(qint64 bytes, qint64 nowMs)
{
    QMutexLocker lock(&m_lock);
    if (m_keyed)
        return;
    forgetOld(nowMs);
    m_catchUpSent.push_back({nowMs, bytes});
    m_catchUpSentBytes += bytes;
}

qint64 SendBudget::catchUpSentInWindow(qint64 nowMs)
{
    QMutexLocker lock(&m_lock);
    forgetOld(nowMs);
    return m_catchUpSentBytes;
}
