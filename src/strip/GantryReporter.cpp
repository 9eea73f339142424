#include "GantryReporter.h"

#include "ClockTimer.h"
#include "LumetraController.h"
#include "StripModel.h"

GantryReporter::GantryReporter(LumetraController *lights, StripModel *strip, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_lights(lights)
    , m_strip(strip)
    , m_clock(clock)
    , m_timer(clock.createTimer())
{
    m_timer->setSingleShot(true);
    connect(m_timer.get(), &ClockTimer::timeout, this, &GantryReporter::send);
    connect(lights, &LumetraController::lightsControllerStateChanged, this, &GantryReporter::changed);
    // The end of the lamp test, a standing start's next red: events without a state of their own.
    connect(lights, &LumetraController::lampEvent, this, &GantryReporter::changed);
    connect(strip, &StripModel::shown, this, &GantryReporter::changed);
    connect(strip, &StripModel::kindChanged, this, &GantryReporter::changed);
    m_timer->start(0);
}

GantryReporter::~GantryReporter() = default;

GantryReport GantryReporter::current() const
{
    GantryReport report = m_strip->report(m_lights->getState());
    report.lampTest = m_lights->lampTestRunning();
    report.heldMs = int(qBound<qint64>(0, m_lights->heldMs(), 999999999));
    report.brightness = m_brightness;
    report.senderRunning = m_senderRunning;
    report.senderTook = m_senderRunning && m_took;
    if (m_panelRole) {
        report.reds = {};
        report.yellow = false;
        report.lampTest = false;
        report.heldMs = 0;
        report.panel = true;
    }
    return report;
}

void GantryReporter::setPanel(int brightness, bool took)
{
    m_brightness = brightness;
    m_took = took;
    changed();
}

void GantryReporter::setPanelTook(bool took)
{
    m_took = took;
    changed();
}

void GantryReporter::setPanelRole(bool panel)
{
    m_panelRole = panel;
    changed();
}

void GantryReporter::setSenderRunning(bool running)
{
    m_senderRunning = running;
    changed();
}

void GantryReporter::changed()
{
    const GantryReport now = current();
    if (m_sentAtMs >= 0 && now.sameShow(m_sent) && now.senderRunning == m_sent.senderRunning
        && now.senderTook == m_sent.senderTook)
        return;
    sendSoon();
}

void GantryReporter::callRun()
{
    // The call and all it changed are done: one report for it, without waiting for the event
    // loop, which may first draw the change.
    if (m_sentAtMs < 0 || m_clock.nowMs() - m_sentAtMs >= minIntervalMs)
        send();
    else
        sendSoon();
}

void GantryReporter::sendSoon()
{
    // After the call that changed it has run: one report for all it changed.
    const qint64 wait = m_sentAtMs < 0 ? 0 : qMax<qint64>(0, m_sentAtMs + minIntervalMs - m_clock.nowMs());
    if (!m_timer->isActive() || m_timer->remainingTime() > wait)
        m_timer->start(int(wait));
}

void GantryReporter::send()
{
    m_sent = current();
    m_sentAtMs = m_clock.nowMs();
    emit report(m_sent.commandText());
    m_timer->start(quietIntervalMs);
}
