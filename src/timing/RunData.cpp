#include "RunData.h"

QJsonObject RunData::toJson() const
{
    // Built once for every heartbeat record: Latin-1 keys in the object's own (sorted) order,
    // so that each goes in at the end without a conversion.
    QJsonObject data;
    data.insert(QLatin1String("elapsedTime"), elapsedTime);
    data.insert(QLatin1String("finished"), finished);
    data.insert(QLatin1String("flagState"), flagState);
    data.insert(QLatin1String("lastLap"), lastLap);
    data.insert(QLatin1String("remainingLaps"), remainingLaps);
    data.insert(QLatin1String("remainingTime"), remainingTime);
    data.insert(QLatin1String("runMode"), runMode);
    data.insert(QLatin1String("timeOfDay"), timeOfDay);
    return data;
}
