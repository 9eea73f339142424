#pragma once

#include <QString>
#include <QUrl>

#include "GpioPlatform.h"
#include "LinkPorts.h"

// Which end of the link a program plays: the operator program talks to a controller unit
// through `appSocket` and follows the timing feed; the unit answers through `controlSocket`.
enum class ProgramRole { Operator, Unit };

// What a program starts with. The programs read no options: main() uses the defaults (and the
// environment where noted), and only the test hosts change them.
struct OperatorConfig
{
    ProgramRole role = ProgramRole::Operator;
    QUrl mainDocument = QUrl(QStringLiteral("qrc:/main.qml"));
    // LUMETRA_SENDER: the LED-panel sender's path, set by the service from
    // /etc/default/lumetra-unit; the board's own location when unset.
    QString senderProgram =
        qEnvironmentVariable("LUMETRA_SENDER", QStringLiteral("/home/root/Pixtrova/pixtrova"));
    // LUMETRA_UNIT_TYPE: what the unit announces itself as; "SIMPLE" for a unit that shows only
    // the operator's panel frames and static texts, never a moving text. Unset: no type.
    QString unitType = qEnvironmentVariable("LUMETRA_UNIT_TYPE");
    // LUMETRA_UNIT_ROLE: the unit's role, "gantry" (lamps and strip, when unset) or "panel"
    // (the strip only); anything else is warned of once and the unit is a gantry.
    QString unitRole = qEnvironmentVariable("LUMETRA_UNIT_ROLE");
    GpioPlatform gpio;
    LinkPorts ports;
    // Whether the program keeps the race record; figures compare a program without one.
    bool raceRecord = true;
    // Ends the event loop after this many milliseconds; negative runs until the window closes.
    int quitAfterMs = -1;
    // The phone page on loopback at this port whatever is stored (0: as stored; -1: any free port).
    int phonePort = 0;
    // Tests: the pairing address, code included, is written to this file (the owner's alone)
    // whenever it changes; the log never holds the code.
    QString phonePairingFile;
};
