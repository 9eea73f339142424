#pragma once

#include <QJsonObject>
#include <QString>

// The values of the last heartbeat record, the kind of run, and whether the last lap of the run
// has begun.
struct RunData
{
    // The laps to go that the feed counts where a run has no lap limit.
    static constexpr int noLapLimit = 9999;
    // Whether a laps-to-go figure is a count to show: not the no-limit mark, nor above it, nor
    // below 0.
    static bool isLapCount(double laps) { return laps >= 0 && laps < noLapLimit; }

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
