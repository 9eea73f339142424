#include "RunData.h"

QJsonObject RunData::toJson() const
{
    return QJsonObject{{QStringLiteral("remainingLaps"), remainingLaps},
                       {QStringLiteral("remainingTime"), remainingTime},
                       {QStringLiteral("timeOfDay"), timeOfDay},
                       {QStringLiteral("elapsedTime"), elapsedTime},
                       {QStringLiteral("flagState"), flagState},
                       {QStringLiteral("runMode"), runMode},
                       {QStringLiteral("lastLap"), lastLap}};
}
