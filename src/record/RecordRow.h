#pragma once

#include <QDate>
#include <QString>

// One action in the race record, as it is stored and exported.
struct RecordRow
{
    qint64 epochMs = 0;
    // The wall clock's offset from UTC when the action happened, so that the exported time is
    // the one the operator's clock showed, summer time included.
    int utcOffsetSeconds = 0;
    QString source;
    QString kind;
    QString detail;
    // Only for a start: from the fourth red (or the four reds of a rolling start) to lights out.
    qint64 holdMs = -1;
    QString feedTimeOfDay;
    QString feedElapsed;
    QString flag;
    QString runName;
    // Only for a lamp event's row on the operator: from the action to the unit's report that
    // showed it; -1 while (or when) the unit never confirmed it.
    qint64 gantryMs = -1;
    // How old the feed's values were: ms since its last heartbeat; -1: none yet.
    qint64 feedAgeMs = -1;
    // Whether a unit was connected (the operator's record): 1 or 0; -1: not known.
    int unitConnected = -1;
    // For the start rows: whether the yellow was on, 1 or 0; -1 on other rows.
    int yellow = -1;
    // Which program wrote it: the host name and the program's name.
    QString host;
    QString program;

    // ISO 8601 with milliseconds and the offset, e.g. 2026-05-17T14:03:21.250+02:00.
    QString isoTime() const;
    // The local calendar day of the action: retention and export go by it.
    QDate day() const;
};
