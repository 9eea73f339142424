#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// One kind of warning about what arrives from the network, logged at most once per interval:
// a flood must not fill the disk with log. What was held back is counted and reported with the
// next warning of the kind. Time is passed in, so the rule can be tested without waiting.
class WarningLimiter
{
public:
    explicit WarningLimiter(qint64 intervalMs = 1000);

    // The number held back since the last warning when one may be logged now; nothing else.
    std::optional<int> admit(qint64 nowMs);

    // Logs `message` with qWarning if admitted, with the count of held-back ones.
    void warn(const QString &message, qint64 nowMs);

    // Network text for a log line: at most 200 characters, with a mark where it was cut.
    static QString cut(const QString &text);

    static constexpr int maxLoggedChars = 200;

private:
    qint64 m_intervalMs;
    std::optional<qint64> m_lastMs;
    int m_held = 0;
};
