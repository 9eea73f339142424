#pragma once

#include <QHash>
#include <QString>

// One press, one action, where a press comes whole (a phone's request) and no release tells
// when it ended: a press of the same button from the same source within repeatMs of the last one
// taken is the same press again (a held or twice-fired touch, a request sent again), and is
// dropped. Another button, or another source, is a press of its own.
class RepeatedPressFilter
{
public:
    static constexpr qint64 repeatMs = 500;

    // Whether the press of `button` from `source` at `nowMs` is a press of its own.
    bool take(const QString &source, const QString &button, qint64 nowMs);

private:
    // When each source's button was last pressed, repeats included: a press held down keeps
    // repeating within the time.
    QHash<QString, qint64> m_lastMs;
};
