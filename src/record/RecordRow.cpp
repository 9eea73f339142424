#include "RecordRow.h"

#include <QDateTime>

#include <cstdlib>

QString RecordRow::isoTime() const
{
    // Written out by hand: Qt prints "Z" for a zero offset, and the stewards' column should
    // read the same in winter and summer.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(epochMs, Qt::UTC).addSecs(utcOffsetSeconds);
    const int offsetMinutes = std::abs(utcOffsetSeconds) / 60;
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))
           + (utcOffsetSeconds < 0 ? QLatin1Char('-') : QLatin1Char('+'))
           + QStringLiteral("%1:%2")
                 .arg(offsetMinutes / 60, 2, 10, QLatin1Char('0'))
                 .arg(offsetMinutes % 60, 2, 10, QLatin1Char('0'));
}

QDate RecordRow::day() const
{
    return QDateTime::fromMSecsSinceEpoch(epochMs, Qt::UTC).addSecs(utcOffsetSeconds).date();
}
