#include "FlagYellow.h"

#include <QLoggingCategory>

#include "LumetraController.h"
#include "TimingFeed.h"

Q_LOGGING_CATEGORY(lcFlagYellow, "lumetra.flagyellow", QtInfoMsg)

namespace {

const QString yellowFlag = QStringLiteral("YELLOW");
const QString greenFlag = QStringLiteral("GREEN");

} // namespace

FlagYellow::FlagYellow(LumetraController *lights, TimingFeed *feed, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_lights(lights)
    , m_clock(clock)
{
    connect(m_lights, &LumetraController::lampEvent, this, &FlagYellow::lampEvent);
    if (feed)
        connect(feed, &TimingFeed::runDataUpdated, this, &FlagYellow::takeRunData);
}

void FlagYellow::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    qCInfo(lcFlagYellow, "The yellow %s the timing feed's flag", enabled ? "follows" : "no longer follows");
    emit enabledChanged();
    if (!enabled)
        return;
    // Whatever the operator pressed before was not against a flag the yellow followed.
    m_pressHolds = false;
    if (feedLive())
        follow();
}

void FlagYellow::takeRunData(const QJsonObject &runData)
{
    const auto value = runData.constFind(QLatin1String("flagState"));
    if (value == runData.constEnd()) {
        // Lost or cleared: what it said last is no longer live.
        m_heartbeatLive = false;
        return;
    }
    const QString flag = value->toString().trimmed().toUpper();
    m_heartbeatMs = m_clock.nowMs();
    m_heartbeatLive = true;
    if (m_flag != flag) {
        m_flag = flag;
        if (m_pressHolds && m_pressedUnder != flag)
            m_pressHolds = false;
    }
    follow();
}

void FlagYellow::lampEvent(const LampEvent &event)
{
    if (event.kind != LampEvent::YellowOn && event.kind != LampEvent::YellowOff)
        return;
    // Its own change, or the lamp test's blinking: nobody pressed.
    if (event.origin.kind == ActionOrigin::Feed || event.origin.kind == ActionOrigin::StartUp)
        return;
    m_pressHolds = true;
    m_pressedUnder = m_flag;
}

bool FlagYellow::feedLive() const
{
    return m_heartbeatLive && m_clock.nowMs() - m_heartbeatMs < TimingFeed::staleAfterSeconds * 1000;
}

FlagYellow::Wanted FlagYellow::wanted() const
{
    // Any other flag (red, finish, none) leaves the yellow as it is.
    return m_flag == yellowFlag ? Wanted::On : m_flag == greenFlag ? Wanted::Off : Wanted::Nothing;
}

void FlagYellow::follow()
{
    const Wanted wanted = this->wanted();
    if (!m_enabled || m_pressHolds || wanted == Wanted::Nothing)
        return;
    // The start-up lamp test's yellow is nobody's signal: the next heartbeat after it decides.
    if (m_lights->lampTestRunning())
        return;
    const bool on = m_lights->getState().value(QLatin1String("yellowActive")).toBool();
    if (on != (wanted == Wanted::On)) {
        qCInfo(lcFlagYellow, "The timing feed's flag %s: the yellow goes %s", qUtf8Printable(m_flag.value_or(QString())),
               on ? "off" : "on");
        emit toggleRequested();
    }
}
