#pragma once

#include <QObject>
#include <QString>

#include "WarningLimiter.h"

class Clock;

// Logs the call texts from a link that are no call (QML type RefusalLog, import Lumetra 1.0, one
// for each screen's RemoteCalls): at most once a second, quoted and cut to 200 characters, so
// that a flood cannot fill the disk. What was held back is counted in the next line.
class RefusalLog : public QObject
{
    Q_OBJECT

public:
    explicit RefusalLog(QObject *parent = nullptr);
    RefusalLog(Clock &clock, QObject *parent = nullptr);

    Q_INVOKABLE void refuse(const QString &callText);

private:
    Clock &m_clock;
    WarningLimiter m_limiter;
};
