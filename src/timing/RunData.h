#pragma once

#include <QJsonObject>
#include <QString>

// The values of the last heartbeat record, and the kind of run.
struct RunData
{
    int remainingLaps = 0;
    QString remainingTime;
    QString timeOfDay;
    QString elapsedTime;
    QString flagState;
    QString runMode;

    QJsonObject toJson() const;
};
