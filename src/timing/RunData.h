#pragma once

#include <QJsonObject>
#include <QString>

// The values of the last heartbeat record, the kind of run, and whether the last lap of the run
// has begun.
struct RunData
{
    int remainingLaps = 0;
    QString remainingTime;
    QString timeOfDay;
    QString elapsedTime;
    QString flagState;
    QString runMode;
    bool lastLap = false;
    // The finish flag has come; it stands through the end of the run and the idle records until
    // the next run's flag.
    bool finished = false;

    QJsonObject toJson() const;
};
