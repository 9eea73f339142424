/*
 * Throttles one kind of network warning: admit() lets one through per interval and counts the
 * rest, warn() logs through admit() with that count appended, and cut() shortens network text for
 * a log line.
 */
#include "WarningLimiter.h"

#include <QDebug>

WarningLimiter::WarningLimiter(qint64 intervalMs)
    : m_intervalMs(intervalMs)
{
}

std::optional<int> WarningLimiter::admit(qint64 nowMs)
{
    // The first call always passes because m_lastMs is empty. With 1000 ms, calls at 0, 400 and
    // 1000 pass, pass-and-hold, and pass reporting one held.
    if (m_lastMs && nowMs - *m_lastMs < m_intervalMs) {
        ++m_held;
        return std::nullopt;
    }
    m_lastMs = nowMs;
    const int held = m_held;
    m_held = 0;
    return held;
}

void WarningLimiter::warn(const QString &message, qint64 nowMs)
{
    const auto held = admit(nowMs);
    if (!held)
        return;
    if (*held > 0)
        qWarning().noquote() << message << QStringLiteral("(%1 more like it not logged)").arg(*held);
    else
        qWarning().noquote() << message;
}

QString WarningLimiter::cut(const QString &text)
{
    if (text.size() <= maxLoggedChars)
        return text;
    return text.left(maxLoggedChars) + QStringLiteral("… (%1 characters)").arg(text.size());
}
