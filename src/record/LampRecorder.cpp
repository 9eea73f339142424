#include "LampRecorder.h"

#include <QJsonObject>

#include "LumetraController.h"
#include "RaceRecord.h"

namespace {

int redsLit(const QJsonObject &state)
{
    int lit = 0;
    for (const char *key : {"red0Light", "red1Light", "red2Light", "red3Light"})
        lit += state.value(QLatin1String(key)).toBool() ? 1 : 0;
    return lit;
}

} // namespace

LampRecorder::LampRecorder(LumetraController *lights, RaceRecord *record, QObject *parent)
    : QObject(parent)
    , m_lights(lights)
    , m_record(record)
{
    m_record->recordLampTest();
    // Queued: the controller emits before it starts or stops the yellow timer.
    connect(m_lights, &LumetraController::lightsControllerStateChanged, this, &LampRecorder::stateChanged,
            Qt::QueuedConnection);
}

void LampRecorder::stateChanged()
{
    const QJsonObject state = m_lights->getState();
    const int lit = redsLit(state);
    const bool yellowActive = state.value(QLatin1String("yellowActive")).toBool();
    const int before = m_redsLit;
    const bool yellowBefore = m_yellowActive;
    m_redsLit = lit;
    m_yellowActive = yellowActive;

    if (m_lampTest) {
        // The test ends when its reds go out; whatever comes after is the operator's.
        if (before > 0 && lit == 0)
            m_lampTest = false;
        return;
    }

    if (yellowActive != yellowBefore)
        m_record->recordYellow(yellowActive);
    if (lit == before)
        return;
    if (lit == 0) {
        m_record->recordReset();
    } else if (lit == 4 && before < 3) {
        m_record->recordRollingStart();
    } else if (lit > before) {
        if (before == 0)
            m_record->recordStandingStart();
        for (int red = before + 1; red <= lit; ++red)
            m_record->recordRed(red);
    }
}
