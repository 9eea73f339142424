#include "LampRecorder.h"

#include "LumetraController.h"
#include "RaceRecord.h"

LampRecorder::LampRecorder(LumetraController *lights, RaceRecord *record, QObject *parent)
    : QObject(parent)
{
    // Direct: two actions handled in one pass of the event loop are two rows, in their order.
    connect(lights, &LumetraController::lampEvent, record, &RaceRecord::recordLampEvent, Qt::DirectConnection);
}
