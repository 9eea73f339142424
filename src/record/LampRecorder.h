#pragma once

#include <QObject>

#include <array>

class LumetraController;
class RaceRecord;

// Turns what the gantry does into race-record rows, whatever made it do so (key, screen,
// push-button, link): reds lighting, the reds going out, the yellow switched on or off. Reads
// the controller's state just after each change, when its yellow timer is settled too.
//
// Made right after the controller, it records the controller's lamp test and leaves the lamps
// of the test out of the record.
class LampRecorder : public QObject
{
    Q_OBJECT

public:
    LampRecorder(LumetraController *lights, RaceRecord *record, QObject *parent = nullptr);

private:
    void stateChanged();

    LumetraController *m_lights;
    RaceRecord *m_record;
    int m_redsLit = 0;
    bool m_yellowActive = false;
    bool m_lampTest = true;
};
