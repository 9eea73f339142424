/*
 * Holds calls behind pending texts in arrival order. The first text waits, and a non-text that
 * finds the queue empty is returned as Now without being stored. take hands out one text with the
 * calls behind it. Example: from [T1, b, T2] it returns [T1, b] and reports that more is waiting.
 */
#include "RemoteTextQueue.h"

#include <QMutexLocker>

bool RemoteTextQueue::isText(const QString &call)
{
    return call.startsWith(QLatin1String("showSimpleText(")) || call.startsWith(QLatin1String("showMarqueeText("));
}

RemoteTextQueue::Added RemoteTextQueue::add(const QString &call)
{
    QMutexLocker lock(&m_lock);
    const bool text = isText(call);
    if (m_waiting.isEmpty()) {
        if (!text)
            return Added::Now;
        m_waiting.append(call);
        return Added::Waiting;
    }
    // Two texts in a row: the newer one is all the screen would show.
    if (text && isText(m_waiting.last())) {
        m_waiting.last() = call;
        return Added::Replaced;
    }
    m_waiting.append(call);
    return Added::Behind;
}

QStringList RemoteTextQueue::take(bool *moreWaiting)
{
    QMutexLocker lock(&m_lock);
    QStringList batch;
    if (!m_waiting.isEmpty())
        batch.append(m_waiting.takeFirst());
    while (!m_waiting.isEmpty() && !isText(m_waiting.first()))
        batch.append(m_waiting.takeFirst());
    *moreWaiting = !m_waiting.isEmpty();
    return batch;
}
