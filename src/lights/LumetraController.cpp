/*
 * Runs the gantry lamps on three ClockTimers. The red timer performs whatever m_step names: a
 * standing start's next red, or one of the lamp test's two phases. The yellow timer flips the
 * yellow every half second, and the notice timer ends the ignored-start notice. Each action
 * changes the lamps, calls publish to emit the state, and then calls tell to emit its LampEvents,
 * in that order. While four reds are held, m_heldSinceMs marks the start of the hold, and reds
 * going out then becomes LightsOut with the hold's length.
 */
#include "LumetraController.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QLoggingCategory>

#include <algorithm>
#include <utility>

// Every published lights state and every event, for tracing an installation:
// QT_LOGGING_RULES="lumetra.lights.debug=true"
Q_LOGGING_CATEGORY(lcLights, "lumetra.lights", QtWarningMsg)

LumetraController::LumetraController(QObject *parent)
    : LumetraController(Clock::system(), parent)
{
}

LumetraController::LumetraController(Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
{
    qRegisterMetaType<LampEvent>();
    qRegisterMetaType<ActionOrigin>();
    m_yellowTimer = m_clock.createTimer(this);
    m_redTimer = m_clock.createTimer(this);
    m_redTimer->setSingleShot(true);
    m_redTimer->setTimerType(Qt::PreciseTimer); // a gantry lamp must never come on early
    m_noticeTimer = m_clock.createTimer(this);
    m_noticeTimer->setSingleShot(true);
    // The notice goes away by itself after ignoredNoticeMs; a reset takes it away sooner.
    connect(m_noticeTimer, &ClockTimer::timeout, this, [this] { setIgnoredNotice(false); });
    connect(m_yellowTimer, &ClockTimer::timeout, this, &LumetraController::yellowTimerTimeout);
    connect(m_redTimer, &ClockTimer::timeout, this, &LumetraController::redTimerTimeout);
}

LumetraController::~LumetraController()
{
    m_yellowTimer->stop();
    m_redTimer->stop();
    m_noticeTimer->stop();
}

QJsonObject LumetraController::getState() const
{
    QJsonObject json;
    json.insert(QStringLiteral("yellowLight"), m_yellow);
    json.insert(QStringLiteral("red0Light"), m_red[0]);
    json.insert(QStringLiteral("red1Light"), m_red[1]);
    json.insert(QStringLiteral("red2Light"), m_red[2]);
    json.insert(QStringLiteral("red3Light"), m_red[3]);
    // yellowActive is the blinking timer, not the lamp: it stays true between flashes while
    // yellowLight goes on and off.
    json.insert(QStringLiteral("yellowActive"), m_yellowTimer->isActive());
    return json;
}

void LumetraController::startLampTest()
{
    m_step = LampStep::LampTestOn;
    m_redTimer->start(lampTestRedsMs);
    m_yellowTimer->start(yellowBlinkMs);
    m_testYellow = true;
    tell(LampEvent::LampTestStarted, ActionOrigin::StartUp);
}

bool LumetraController::lampTestRunning() const
{
    // The step names the phase and the running red timer says that phase is still ahead; both are
    // needed.
    return (m_step == LampStep::LampTestOn || m_step == LampStep::LampTestOff) && m_redTimer->isActive();
}

bool LumetraController::startRunning() const
{
    // A standing start counts only while its timer still lights reds; once all four are lit, the
    // hold keeps the start running until the reds go out.
    const bool lighting = m_step == LampStep::NextRed && m_redTimer->isActive();
    return lighting || m_heldSinceMs != notHeld;
}

QJsonObject LumetraController::decidedState() const
{
    QJsonObject state = getState();
    if (lampTestRunning()) {
        // Everything reads dark, yellowActive included, since the test's lamps are not the
        // operator's and it ends dark.
        for (const char *key : {"yellowLight", "red0Light", "red1Light", "red2Light", "red3Light", "yellowActive"})
            state.insert(QLatin1String(key), false);
    }
    return state;
}

qint64 LumetraController::heldMs() const
{
    return m_heldSinceMs == notHeld ? -1 : m_clock.nowMs() - m_heldSinceMs;
}

void LumetraController::showLamps(bool red0, bool red1, bool red2, bool red3, bool yellow)
{
    const ActionOrigin origin(ActionOrigin::Link);
    // Only the number of reds matters: four run a rolling start, none a reset, and any other count
    // a standing start from its beginning.
    const int reds = int(red0) + int(red1) + int(red2) + int(red3);
    const bool lampTest = lampTestRunning();
    // Dark lamps during the lamp test change nothing, so the test ends dark by itself.
    if (lampTest && reds == 0 && !yellow)
        return;
    const int lit = int(std::count(m_red.begin(), m_red.end(), true));
    // The lamp test's reds are its own: the operator's replace them even where they agree, or
    // the test's dark end would follow.
    if (reds != lit || lampTest) {
        if (reds == int(m_red.size()))
            rollingStart(origin);
        else if (reds == 0)
            resetReds(origin);
        else
            standingStart(origin);
    }
    // Compared with the timer rather than the lamp, which is off between flashes.
    if (m_yellowTimer->isActive() != yellow)
        toggleYellow(origin);
}

void LumetraController::adoptLamps(int reds, bool yellow, qint64 heldMs)
{
    const ActionOrigin origin(ActionOrigin::Gantry);
    // Only four reds are adopted, and not over reds already held here, though reds during the lamp
    // test are.
    const bool adoptReds = reds == int(m_red.size()) && (m_step != LampStep::AllRedsLit || lampTestRunning());
    // A yellow is adopted when none blinks or only the test's does; a dark yellow is never
    // adopted.
    const bool adoptYellow = yellow && (!m_yellowTimer->isActive() || m_testYellow);
    if (!adoptReds && !adoptYellow)
        return;
    if (lampTestRunning()) {
        // Its lamps are not the unit's: the test ends here, dark but for what is adopted.
        m_redTimer->stop();
        m_step = LampStep::NextRed;
        lightReds(0);
        // The test's yellow is kept and told as YellowOn when the unit shows yellow; otherwise it
        // is stopped.
        const bool testYellow = m_testYellow && m_yellowTimer->isActive();
        m_testYellow = false;
        if (testYellow && !yellow) {
            m_yellowTimer->stop();
            m_yellow = false;
        }
        publish();
        tell(LampEvent::LampTestEnded, origin);
        if (testYellow && yellow)
            tell(LampEvent::YellowOn, origin);
    }
    if (adoptReds) {
        lightReds(reds);
        m_step = LampStep::AllRedsLit;
        // The hold is backdated by the unit's hold, with a negative heldMs counted as 0: at 10000
        // ms with heldMs 1500, the hold starts at 8500, so heldMs() reads 1500 at once.
        m_heldSinceMs = m_clock.nowMs() - qMax<qint64>(0, heldMs);
        publish();
        tell(LampEvent::RollingStart, origin);
    }
    // By now only a yellow not kept from the test needs starting; toggleYellow makes it an
    // operator's yellow.
    if (yellow && !m_yellowTimer->isActive())
        toggleYellow(origin);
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

// Callers publish the lamps before telling, so the state signal always comes before the event it
// explains.
void LumetraController::tell(LampEvent::Kind kind, const ActionOrigin &origin, int red, qint64 holdMs)
{
    LampEvent event;
    event.kind = kind;
    event.red = red;
    event.holdMs = holdMs;
    event.origin = origin;
    qCDebug(lcLights).noquote() << "event" << event.describe();
    emit lampEvent(event);
}

void LumetraController::lightReds(int count)
{
    // m_redsLit is what the red timer's next standing-start step adds one to.
    m_redsLit = count;
    for (int i = 0; i < int(m_red.size()); ++i)
        m_red[size_t(i)] = i < count;
}

void LumetraController::endLampTest(const ActionOrigin &origin)
{
    if (!lampTestRunning())
        return;
    m_redTimer->stop();
    m_step = LampStep::NextRed;
    tell(LampEvent::LampTestEnded, origin);
    // The test's blinking goes on as an ordinary yellow and is told as YellowOn from StartUp;
    // clearing m_testYellow makes it anyone's to toggle.
    if (m_testYellow && m_yellowTimer->isActive())
        tell(LampEvent::YellowOn, ActionOrigin::StartUp);
    m_testYellow = false;
}

void LumetraController::redsOut(const ActionOrigin &origin)
{
    if (m_heldSinceMs != notHeld) {
        // Held since 8500 ms and now 10000 ms gives LightsOut a hold of 1500.
        const qint64 held = m_clock.nowMs() - m_heldSinceMs;
        m_heldSinceMs = notHeld;
        tell(LampEvent::LightsOut, origin, 0, held);
    }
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
        // After the third red the count becomes 4, equal to m_red's size, so the timer stops and
        // the hold begins now.
        lightReds(m_redsLit + 1);
        if (m_redsLit < int(m_red.size())) {
            m_redTimer->start(redStepMs);
        } else {
            m_step = LampStep::AllRedsLit;
            m_redTimer->stop();
            m_heldSinceMs = m_clock.nowMs();
        }
        publish();
        // RedLit carries the origin saved when the standing start began, not anyone acting now.
        tell(LampEvent::RedLit, m_startOrigin, m_redsLit);
        return;
    case LampStep::AllRedsLit:
        break;
    case LampStep::LampTestOn:
        // The test's reds, not a start: nobody's hold.
        lightReds(4);
        m_step = LampStep::LampTestOff;
        // The dark end comes lampTestMs after the reds lit, so 5500 ms after the test began.
        m_redTimer->start(lampTestMs);
        break;
    case LampStep::LampTestOff: {
        // A yellow blinking without m_testYellow was set by an action during the test
        // (toggleYellow clears the flag); it goes out too, and only then is YellowOff told.
        const bool operatorsYellow = !m_testYellow && m_yellowTimer->isActive();
        m_yellowTimer->stop();
        m_yellow = false;
        m_testYellow = false;
        lightReds(0);
        m_step = LampStep::NextRed;
        m_redTimer->stop();
        publish();
        tell(LampEvent::LampTestEnded, ActionOrigin::StartUp);
        if (operatorsYellow)
            tell(LampEvent::YellowOff, ActionOrigin::StartUp);
        return;
    }
    }
    publish();
}

// QML's numbers become an ActionOrigin here; the ActionOrigin overloads do the work.
void LumetraController::resetReds(int origin, const QString &phoneSession)
{
    resetReds(ActionOrigin::fromNumber(origin, phoneSession));
}

void LumetraController::toggleYellow(int origin, const QString &phoneSession)
{
    toggleYellow(ActionOrigin::fromNumber(origin, phoneSession));
}

bool LumetraController::doRollingStart(int origin, const QString &phoneSession)
{
    return doRollingStart(ActionOrigin::fromNumber(origin, phoneSession));
}

bool LumetraController::doStandingStart(int origin, const QString &phoneSession)
{
    return doStandingStart(ActionOrigin::fromNumber(origin, phoneSession));
}

bool LumetraController::ignoreStart(const ActionOrigin &origin, bool rolling)
{
    // Not running: the caller goes on with the start. Running: only the event and the notice
    // follow, and the lamps are untouched.
    if (!startRunning())
        return false;
    // Built here instead of by tell, which has no place for `rolling`.
    LampEvent event;
    event.kind = LampEvent::StartIgnored;
    event.rolling = rolling;
    event.origin = origin;
    qCDebug(lcLights).noquote() << "event" << event.describe();
    emit lampEvent(event);
    setIgnoredNotice(true);
    // Restarting the timer gives each further ignored start a full ignoredNoticeMs of notice.
    m_noticeTimer->start(ignoredNoticeMs);
    return true;
}

void LumetraController::setIgnoredNotice(bool shown)
{
    // Emits only on a change, so repeated ignored starts emit once.
    if (std::exchange(m_ignoredNotice, shown) != shown)
        emit startIgnoredNoticeChanged();
}

bool LumetraController::doRollingStart(const ActionOrigin &origin)
{
    if (ignoreStart(origin, true))
        return false;
    rollingStart(origin);
    return true;
}

bool LumetraController::doStandingStart(const ActionOrigin &origin)
{
    if (ignoreStart(origin, false))
        return false;
    standingStart(origin);
    return true;
}

void LumetraController::resetReds(const ActionOrigin &origin)
{
    // What was ignored is over with the start it met.
    m_noticeTimer->stop();
    setIgnoredNotice(false);
    // The lamp test ends first, so LampTestEnded is told before Reset or LightsOut.
    endLampTest(origin);
    // Read before the reds are cleared: with held reds the reset is the lights out itself and is
    // told as LightsOut with the hold, otherwise as Reset.
    const bool held = m_heldSinceMs != notHeld;
    lightReds(0);
    m_step = LampStep::NextRed;
    m_redTimer->stop();
    publish();
    if (held)
        redsOut(origin);
    else
        tell(LampEvent::Reset, origin);
}

void LumetraController::toggleYellow(const ActionOrigin &origin)
{
    // The emission still carries the previous "yellowActive"; `state` read afterwards is new.
    m_testYellow = false;
    // The timer, not the lamp, says whether the yellow is on; switching it on lights the lamp at
    // once instead of half a blink later.
    if (!m_yellowTimer->isActive()) {
        m_yellow = true;
        publish();
        m_yellowTimer->start(yellowBlinkMs);
        tell(LampEvent::YellowOn, origin);
    } else {
        m_yellow = false;
        publish();
        m_yellowTimer->stop();
        tell(LampEvent::YellowOff, origin);
    }
}

void LumetraController::rollingStart(const ActionOrigin &origin)
{
    endLampTest(origin);
    // Stopping the red timer cuts short a standing start under way, which can happen since
    // showLamps reaches here unguarded.
    m_redTimer->stop();
    lightReds(4);
    m_step = LampStep::AllRedsLit;
    // Reds held already stay held since they were all lit.
    if (m_heldSinceMs == notHeld)
        m_heldSinceMs = m_clock.nowMs();
    publish();
    tell(LampEvent::RollingStart, origin);
}

void LumetraController::standingStart(const ActionOrigin &origin)
{
    endLampTest(origin);
    m_redTimer->stop();
    lightReds(0);
    publish();
    // Reds go out before the sequence begins, so held reds end their hold and LightsOut is told
    // before StandingStart.
    redsOut(origin);
    // Saved for the RedLit events that the timer tells later.
    m_startOrigin = origin;
    tell(LampEvent::StandingStart, origin);
    m_step = LampStep::NextRed;
    // The first red lights firstRedMs (20 ms) from now and then one per redStepMs, so the fourth
    // lights about 3020 ms after the start.
    m_redTimer->start(firstRedMs);
}
