/*
 * Answers QML's questions by forwarding each one to the code that enforces the rule: the link's
 * brightness bounds, the feed's address parser and the run data's lap check.
 */
#include "ScreenRules.h"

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
