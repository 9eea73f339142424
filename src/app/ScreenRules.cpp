#include "ScreenRules.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include "LinkMessages.h"
#include "OrbitsSourceProcessor.h"
#include "RunData.h"

int ScreenRules::minBrightness() const
{
    return LinkMessages::minBrightness;
}

int ScreenRules::maxBrightness() const
{
    return LinkMessages::maxBrightness;
}

bool ScreenRules::addressValid(const QString &text) const
{
    QString host;
    quint16 port = 0;
    return OrbitsSourceProcessor::parseAddress(text, host, port);
}

bool ScreenRules::isLapCount(double laps) const
{
    return RunData::isLapCount(laps);
}

void ScreenRules::refuseCall(const QString &callText)
{
    refuseCall(callText, QDateTime::currentMSecsSinceEpoch());
}

void ScreenRules::refuseCall(const QString &callText, qint64 nowMs)
{
    // Quoted as JSON, so that the log line shows where the text ends and what it hides.
    const QByteArray quoted = QJsonDocument(QJsonArray{WarningLimiter::cut(callText)}).toJson(QJsonDocument::Compact);
    m_refused.warn(QStringLiteral("Refused remote call: ") + QString::fromUtf8(quoted.mid(1, quoted.size() - 2)), nowMs);
}
