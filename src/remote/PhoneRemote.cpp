#include "PhoneRemote.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkInterface>
#include <QSettings>
#include <QStandardPaths>

#include "AppLink.h"
#include "Clock.h"
#include "LumetraController.h"
#include "OperatorButton.h"
#include "PhoneQr.h"
#include "RaceRecord.h"
#include "RecordCsv.h"
#include "TimingFeed.h"

Q_DECLARE_LOGGING_CATEGORY(lcPhoneServer)

namespace {

const char enabledKey[] = "Phone/enabled";
const char portKey[] = "Phone/port";

// The address a phone on the LAN reaches this computer at: its first IPv4 address that is
// up and not loopback.
QHostAddress lanAddress()
{
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning)
            || (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                return entry.ip();
        }
    }
    return QHostAddress(QHostAddress::LocalHost);
}

} // namespace

PhoneRemote::PhoneRemote(LumetraController *lights, RaceRecord *record, AppLink *unitLink, TimingFeed *feed,
                         QObject *parent)
    : QObject(parent)
    , m_lights(lights)
    , m_record(record)
    , m_unitLink(unitLink)
    , m_feed(feed)
{
    m_noticeTimer.setSingleShot(true);
    m_noticeTimer.setInterval(noticeMs);
    connect(&m_noticeTimer, &QTimer::timeout, this, [this] {
        m_notice.clear();
        emit noticeChanged();
    });

    // The lamps from the state the controller publishes; the yellow signal from its events, which
    // say it where the state published with a toggle still has the one before.
    m_lamps = m_lights->getState();
    m_signal = m_lamps.value(QStringLiteral("yellowActive")).toBool();
    connect(m_lights, &LumetraController::lightsControllerStateChanged, this, &PhoneRemote::lampsChanged);
    connect(m_lights, &LumetraController::lampEvent, this, &PhoneRemote::lampEvent);
    connect(m_record, &RaceRecord::lastStartsChanged, this, &PhoneRemote::publishState);
    if (m_unitLink) {
        connect(m_unitLink, &AppLink::lumetraStateChanged, this, [this] {
            if (unitConnected())
                m_startWithoutUnit = false;
            publishState();
        });
    }
    if (m_feed)
        connect(m_feed, &TimingFeed::connectionState, this, &PhoneRemote::publishState);

    const QSettings stored;
    m_port = stored.value(portKey, defaultPort).toInt();
    if (m_port <= 0 || m_port > 65535)
        m_port = defaultPort;
    m_enabled = stored.value(enabledKey, false).toBool();
    restart();
}

PhoneRemote::~PhoneRemote() = default;

void PhoneRemote::serveOn(const QHostAddress &address, quint16 port)
{
    m_fixed = true;
    m_bindAddress = address;
    m_enabled = true;
    m_port = port;
    restart();
    if (serving())
        m_port = m_server->port();
    emit enabledChanged();
    emit portChanged();
}

void PhoneRemote::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (!m_fixed)
        QSettings().setValue(enabledKey, enabled);
    restart();
    emit enabledChanged();
}

void PhoneRemote::setPort(int port)
{
    if (port == m_port || port <= 0 || port > 65535)
        return;
    m_port = port;
    if (!m_fixed)
        QSettings().setValue(portKey, port);
    if (m_enabled)
        restart();
    emit portChanged();
}

QString PhoneRemote::address() const
{
    if (!serving())
        return QString();
    const QHostAddress host = m_bindAddress == QHostAddress::Any ? lanAddress() : m_bindAddress;
    return QStringLiteral("http://%1:%2/").arg(host.toString()).arg(m_server->port());
}

QString PhoneRemote::pairingUrl() const
{
    if (!serving())
        return QString();
    return address() + QStringLiteral("pair?code=") + QString::fromLatin1(m_server->sessions().pairingCode());
}

void PhoneRemote::setShownText(const QString &text)
{
    if (text == m_shownText)
        return;
    m_shownText = text;
    publishState();
    emit shownTextChanged();
}

void PhoneRemote::disconnectPhones()
{
    if (m_server)
        m_server->endSessions();
    qCInfo(lcPhoneServer) << "every phone disconnected";
    // The code shown until now pairs nobody: the panel shows the new one.
    updatePairing();
}

void PhoneRemote::setGantry(const QString &text, bool warning, bool confirmed)
{
    if (text == m_gantryText && warning == m_gantryWarning && confirmed == m_gantryConfirmed)
        return;
    m_gantryText = text;
    m_gantryWarning = warning;
    m_gantryConfirmed = confirmed;
    publishState();
}

bool PhoneRemote::unitConnected() const
{
    return m_unitLink && m_unitLink->lumetraState().value(QStringLiteral("connected")).toBool();
}

void PhoneRemote::restart()
{
    m_server.reset();
    m_error.clear();
    if (m_enabled) {
        RaceRecord *record = m_record;
        // Sessions outlive a restart of the program, not a test's remote on loopback.
        const QString sessionsFile = m_fixed ? QString()
                                             : QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                                                   + QStringLiteral("/phone-sessions.json");
        m_server = std::make_unique<PhoneServer>(m_bindAddress, quint16(m_port), [record] {
            return RecordCsv::document(record->store().rowsOfDay(QDate::currentDate())).toUtf8();
        }, sessionsFile);
        if (m_server->listening()) {
            connect(m_server.get(), &PhoneServer::pressRequested, this, &PhoneRemote::takePress,
                    Qt::QueuedConnection);
            connect(m_server.get(), &PhoneServer::paired, this, &PhoneRemote::updatePairing,
                    Qt::QueuedConnection);
            publishState();
        } else {
            m_error = tr("Порт %1 занят").arg(m_port);
            qCWarning(lcPhoneServer).noquote() << "phone page: cannot listen on port" << m_port;
            m_server.reset();
        }
    }
    emit servingChanged();
    updatePairing();
}

void PhoneRemote::updatePairing()
{
    m_qrCode = serving() ? PhoneQr::dataUrl(pairingUrl()) : QString();
    emit pairingChanged();
    // The address only: whoever reads the log must not pair with the code.
    if (serving())
        qCInfo(lcPhoneServer).noquote() << "phone pairing: a new code shown for" << address();
}

void PhoneRemote::takePress(int press, const QString &button, const QString &session, const QString &address)
{
    // A press the screen gets to too late is refused, and the phone told so: it does not act.
    if (!m_server || !m_server->takePress(press))
        return;
    // A touch held or fired twice, or a request sent again, is one press.
    if (m_presses.take(address, button, Clock::system().nowMs()))
        emit pressRequested(button, QStringLiteral("%1 (%2)").arg(session, address));
}

void PhoneRemote::lampsChanged(const QJsonObject &lamps)
{
    m_lamps = lamps;
    publishState();
}

void PhoneRemote::lampEvent(const LampEvent &event)
{
    // As the screen: a start with no unit says so until the next press or a unit. The lights go
    // out only at a press (СБРОС, or a standing start over held reds, which then says its own).
    std::optional<OperatorButton::Id> button;
    switch (event.kind) {
    case LampEvent::YellowOn:
    case LampEvent::YellowOff:
        m_signal = event.kind == LampEvent::YellowOn;
        m_startWithoutUnit = false;
        button = OperatorButton::Signal;
        break;
    case LampEvent::LampTestStarted:
    case LampEvent::LampTestEnded:
        // The test's yellow ends with it; a yellow that goes on says so in an event of its own.
        m_signal = event.kind == LampEvent::LampTestStarted;
        break;
    case LampEvent::StandingStart:
    case LampEvent::RollingStart:
        m_startWithoutUnit = m_unitLink && !unitConnected();
        button = event.kind == LampEvent::StandingStart ? OperatorButton::StandingStart
                                                        : OperatorButton::RollingStart;
        break;
    case LampEvent::Reset:
    case LampEvent::LightsOut:
        m_startWithoutUnit = false;
        button = OperatorButton::Reset;
        break;
    case LampEvent::RedLit:
    case LampEvent::StartIgnored:
        break;
    }
    publishState();
    if (event.origin.kind != ActionOrigin::Phone || !button)
        return;
    // The record keeps the origin as it is; the screen says it in the operator's language.
    m_notice = OperatorButton::label(*button) + QStringLiteral(" — ") + tr("телефон %1").arg(event.origin.phoneSession);
    emit noticeChanged();
    m_noticeTimer.start();
}

void PhoneRemote::publishState()
{
    if (!m_server)
        return;
    const QJsonObject &lamps = m_lamps;
    QJsonObject state{
        {QStringLiteral("reds"), QJsonArray{lamps.value(QStringLiteral("red0Light")), lamps.value(QStringLiteral("red1Light")),
                                            lamps.value(QStringLiteral("red2Light")), lamps.value(QStringLiteral("red3Light"))}},
        {QStringLiteral("yellow"), lamps.value(QStringLiteral("yellowLight"))},
        {QStringLiteral("signal"), m_signal},
        {QStringLiteral("text"), m_shownText},
        {QStringLiteral("at"), QDateTime::currentMSecsSinceEpoch()},
    };
    if (m_feed)
        state.insert(QStringLiteral("feed"), m_feed->sourceConnected());
    if (m_unitLink)
        state.insert(QStringLiteral("unit"), unitConnected());
    state.insert(QStringLiteral("noUnit"), m_startWithoutUnit);
    if (!m_gantryText.isEmpty())
        state.insert(QStringLiteral("gantry"), QJsonObject{{QStringLiteral("text"), m_gantryText},
                                                           {QStringLiteral("warning"), m_gantryWarning},
                                                           {QStringLiteral("confirmed"), m_gantryConfirmed}});
    state.insert(QStringLiteral("starts"), QJsonArray::fromVariantList(m_record->lastStarts()));
    m_server->publish(QJsonDocument(state).toJson(QJsonDocument::Compact));
}
