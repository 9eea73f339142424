#include "LumetraController.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QLoggingCategory>

#include <algorithm>

// Every published lights state, for tracing an installation: QT_LOGGING_RULES="lumetra.lights.debug=true"
Q_LOGGING_CATEGORY(lcLights, "lumetra.lights", QtWarningMsg)

LumetraController::LumetraController(QObject *parent)
    : QObject(parent)
{
    connect(&m_yellowTimer, &QTimer::timeout, this, &LumetraController::yellowTimerTimeout);
    connect(&m_redTimer, &QTimer::timeout, this, &LumetraController::redTimerTimeout);

    // Lamp test: all reds and the blinking yellow for five seconds, then dark.
    m_redTimer.setSingleShot(true);
    m_redTimer.setTimerType(Qt::PreciseTimer); // a gantry lamp must never come on early
    m_step = LampStep::LampTestOn;
    m_redTimer.start(500);
    m_yellowTimer.start(500);
}

LumetraController::~LumetraController()
{
    m_yellowTimer.stop();
    m_redTimer.stop();
}

QJsonObject LumetraController::getState() const
{
    QJsonObject json;
    json.insert(QStringLiteral("yellowLight"), m_yellow);
    json.insert(QStringLiteral("red0Light"), m_red[0]);
    json.insert(QStringLiteral("red1Light"), m_red[1]);
    json.insert(QStringLiteral("red2Light"), m_red[2]);
    json.insert(QStringLiteral("red3Light"), m_red[3]);
    json.insert(QStringLiteral("yellowActive"), m_yellowTimer.isActive());
    return json;
}

bool LumetraController::lampTestRunning() const
{
    return (m_step == LampStep::LampTestOn || m_step == LampStep::LampTestOff) && m_redTimer.isActive();
}

QJsonObject LumetraController::decidedState() const
{
    QJsonObject state = getState();
    if (lampTestRunning()) {
        for (const char *key : {"yellowLight", "red0Light", "red1Light", "red2Light", "red3Light", "yellowActive"})
            state.insert(QLatin1String(key), false);
    }
    return state;
}

void LumetraController::showLamps(bool red0, bool red1, bool red2, bool red3, bool yellow)
{
    const int reds = int(red0) + int(red1) + int(red2) + int(red3);
    const bool lampTest = lampTestRunning();
    if (lampTest && reds == 0 && !yellow)
        return;
    const int lit = int(std::count(m_red.begin(), m_red.end(), true));
    // The lamp test's reds are its own: the operator's replace them even where they agree, or
    // the test's dark end would follow.
    if (reds != lit || lampTest) {
        if (reds == int(m_red.size()))
            doRollingStart();
        else if (reds == 0)
            resetReds();
        else
            doStandingStart();
    }
    if (m_yellowTimer.isActive() != yellow)
        toggleYellow();
}

QString LumetraController::getCurrentTime()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss"));
}

void LumetraController::publish()
{
    const QJsonObject state = getState();
    qCDebug(lcLights).noquote() << "lights" << QJsonDocument(state).toJson(QJsonDocument::Compact);
    emit lightsControllerStateChanged(state);
}

void LumetraController::lightReds(int count)
{
    m_redsLit = count;
    for (int i = 0; i < int(m_red.size()); ++i)
        m_red[size_t(i)] = i < count;
}

void LumetraController::yellowTimerTimeout()
{
    m_yellow = !m_yellow;
    publish();
}

void LumetraController::redTimerTimeout()
{
    switch (m_step) {
    case LampStep::NextRed:
        lightReds(m_redsLit + 1);
        if (m_redsLit < int(m_red.size())) {
            m_redTimer.start(1000);
        } else {
            m_step = LampStep::AllRedsLit;
            m_redTimer.stop();
        }
        break;
    case LampStep::AllRedsLit:
        break;
    case LampStep::LampTestOn:
        doRollingStart();
        m_step = LampStep::LampTestOff;
        m_redTimer.start(5000);
        break;
    case LampStep::LampTestOff:
        m_yellowTimer.stop();
        m_yellow = false;
        resetReds();
        m_redTimer.stop();
        break;
    }
    publish();
}

void LumetraController::resetReds()
{
    lightReds(0);
    m_step = LampStep::NextRed;
    m_redTimer.stop();
    publish();
}

void LumetraController::toggleYellow()
{
    // The emission still carries the previous "yellowActive"; `state` read afterwards is new.
    if (!m_yellowTimer.isActive()) {
        m_yellow = true;
        publish();
        m_yellowTimer.start(500);
    } else {
        m_yellow = false;
        publish();
        m_yellowTimer.stop();
    }
}

void LumetraController::doRollingStart()
{
    m_redTimer.stop();
    lightReds(4);
    m_step = LampStep::AllRedsLit;
    publish();
}

void LumetraController::doStandingStart()
{
    m_redTimer.stop();
    lightReds(0);
    publish();
    m_step = LampStep::NextRed;
    m_redTimer.start(20);
}
