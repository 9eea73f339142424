#pragma once

#include <QObject>

class LumetraController;
class RaceRecord;

// Writes every lamp event of the controller to the race record as it comes: one row per event,
// in order, with the origin the event carries (key, screen, push-button, the unit's push-button,
// link, phone). Nothing is inferred from the lamps' states.
//
// Made before the controller's lamp test starts, it records the test and its end too.
class LampRecorder : public QObject
{
    Q_OBJECT

public:
    LampRecorder(LumetraController *lights, RaceRecord *record, QObject *parent = nullptr);
};
