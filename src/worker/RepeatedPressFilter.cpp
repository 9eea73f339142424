#include "RepeatedPressFilter.h"

bool RepeatedPressFilter::take(const QString &source, const QString &button, qint64 nowMs)
{
    const QString key = source + QLatin1Char('\n') + button;
    const auto last = m_lastMs.constFind(key);
    const bool repeat = last != m_lastMs.constEnd() && nowMs - *last < repeatMs && nowMs >= *last;
    m_lastMs.insert(key, nowMs);
    // Sources come and go (phones pair again from new addresses): forget the old presses.
    if (m_lastMs.size() > 256) {
        for (auto it = m_lastMs.begin(); it != m_lastMs.end();)
            it = nowMs - *it >= repeatMs ? m_lastMs.erase(it) : std::next(it);
    }
    return !repeat;
}
