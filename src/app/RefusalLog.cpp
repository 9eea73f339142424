#include "RefusalLog.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "Clock.h"

RefusalLog::RefusalLog(QObject *parent)
    : RefusalLog(Clock::system(), parent)
{
}

RefusalLog::RefusalLog(Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
{
}

void RefusalLog::refuse(const QString &callText)
{
    // Quoted as JSON, so that the line shows where the text ends and what it hides.
    const QByteArray quoted = QJsonDocument(QJsonArray{WarningLimiter::cut(callText)}).toJson(QJsonDocument::Compact);
    m_limiter.warn(QStringLiteral("Refused remote call: ") + QString::fromUtf8(quoted.mid(1, quoted.size() - 2)),
                   m_clock.nowMs());
}
