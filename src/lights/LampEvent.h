#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

#include "ActionOrigin.h"

// One thing the start gantry did, as LumetraController::lampEvent tells it, with the origin of
// the action that caused it. Every action gives its events at once and in order; the lamps' own
// sequences (the reds of a standing start, the end of the lamp test) carry the origin of the
// action that began them, or StartUp for the lamp test.
//
//   LampTestStarted  the start-up lamp test began (StartUp)
//   LampTestEnded    it ended: by itself (StartUp), or cut short by an action (its origin)
//   StandingStart    a standing start began: the reds went dark and light one by one
//   RollingStart     the four reds lit at once
//   RedLit           red `red` (1 to 4) of a standing start lit; from the fourth the reds are held
//   LightsOut        the held reds went out: the start itself, `holdMs` after they were all lit
//                    (a reset, or a standing start, while they were held)
//   Reset            a reset while the reds were not held
//   YellowOn         the yellow began to blink (also: the lamp test's blinking goes on after an
//                    action cut the test short, StartUp)
//   YellowOff        the yellow stopped (also at the lamp test's end when it was on)
//   StartIgnored     a start (`rolling` says which) while one ran or its reds were held: the
//                    lamps did nothing
struct LampEvent
{
    Q_GADGET

public:
    enum Kind {
        LampTestStarted,
        LampTestEnded,
        StandingStart,
        RollingStart,
        RedLit,
        LightsOut,
        Reset,
        YellowOn,
        YellowOff,
        StartIgnored,
    };
    Q_ENUM(Kind)

    Kind kind = Reset;
    // RedLit only: 1 to 4.
    int red = 0;
    // LightsOut only: from all four reds lit to lights out; -1 otherwise.
    qint64 holdMs = -1;
    // StartIgnored only: the start pressed was a rolling one.
    bool rolling = false;
    ActionOrigin origin;

    // For logs and tests: "red 2 key", "lights-out 1500 телефон 10.0.0.7".
    QString describe() const;

    bool operator==(const LampEvent &other) const
    {
        return kind == other.kind && red == other.red && holdMs == other.holdMs && rolling == other.rolling
               && origin == other.origin;
    }
};

Q_DECLARE_METATYPE(LampEvent)
