#include "AppSocket.h"

#include <QDateTime>
#include <QNetworkInterface>
#include <QUdpSocket>

#include "ClockTimer.h"
#include "LatencyLog.h"
#include "LinkLog.h"
#include "LinkMessages.h"
#include "PanelImageEncoder.h"
#include "RemoteVocabulary.h"

namespace {
// The unit's request for the strip, as the gate hands it over.
constexpr char resyncCall[] = "resync()";
// The unit's report of what it shows, as the gate hands it over.
constexpr char reportCall[] = "report(";
} // namespace

AppSocket::AppSocket(const LinkPorts &ports, const QByteArray &key, Clock &clock)
    : LinkEnd(ports.appPort, ports.unitPort, key, "no controller unit can be heard until it is free.", clock)
    , m_peerState{{QStringLiteral("connected"), false}, {QStringLiteral("ipAddress"), QString()}}
    , m_thread(QStringLiteral("app-link"), this, &AppSocket::startWorker, &AppSocket::stopWorker)
{
}

AppSocket::~AppSocket() = default;

void AppSocket::startWorker()
{
    openSocket();
    m_presenceTimer = makeTimer(true);
    m_presenceTimer->setTimerType(Qt::PreciseTimer); // a peer counts as lost after 10 s, not sooner
    connect(m_presenceTimer.get(), &ClockTimer::timeout, this, &AppSocket::presenceTimeout);
    m_otherAddressTimer = makeTimer(true);
    connect(m_otherAddressTimer.get(), &ClockTimer::timeout, this, &AppSocket::publishOtherAddress);
    m_owedTimer = makeTimer(true);
    connect(m_owedTimer.get(), &ClockTimer::timeout, this, &AppSocket::sendWaitingOwed);
}

void AppSocket::stopWorker()
{
    // All were made on the worker thread and go on it.
    m_presenceTimer.reset();
    m_otherAddressTimer.reset();
    m_owedTimer.reset();
    closeSocket();
}

void AppSocket::otherDatagram(const QHostAddress &sender, const QString &text)
{
    if (text.startsWith(QLatin1String(LinkMessages::presenceText)))
        presence(sender, text);
}

void AppSocket::staleDatagram(const QHostAddress &sender, const LinkAuthenticator::Opened &opened)
{
    const bool presence = opened.payload.startsWith(LinkMessages::presenceText);
    if (!presence || opened.to == m_authenticator.session()) {
        LinkEnd::staleDatagram(sender, opened);
        return;
    }
    // Only a unit that may be the peer is worth the answer.
    if (!m_peers.mayBePeer(sender, nowMs())
        || !m_sender.budget().allowReply(SendBudget::Reply::Challenge, sender, nowMs(), opened.from))
        return;
    m_sender.sendTo(sender, QByteArray(), opened.from);
}

bool AppSocket::mayBeOtherEnd(const QHostAddress &sender) const
{
    return m_peers.mayBePeer(sender, nowMs());
}

void AppSocket::keyRefused()
{
    QMetaObject::invokeMethod(this, [this] {
        m_keyRefused = true;
        publishKeyState();
    }, Qt::AutoConnection);
}

void AppSocket::keyStateChanged(KeyState)
{
    publishKeyState();
}

void AppSocket::publishKeyState()
{
    const QString name = m_keyRefused ? QStringLiteral("malformed") : keyStateName(keyState());
    const QString key = QStringLiteral("keyState");
    if (m_peerState.value(key).toString() == name)
        return;
    if (name.isEmpty())
        m_peerState.remove(key);
    else
        m_peerState.insert(key, name);
    emit lumetraState(m_peerState);
}

void AppSocket::functionCall(const QHostAddress &sender, const QString &rest)
{
    if (!m_peers.acceptsCall(sender)) {
        m_gate.refuse(QStringLiteral("Refused remote call from %1, not the peer: \"%2\"")
                          .arg(sender.toString(), WarningLimiter::cut(rest)),
                      nowMs());
        return;
    }
    const auto call = admitCall(sender, rest);
    if (!call)
        return;
    // UTF-16 units: never more than the bytes that carried them.
    m_sender.heard(sender, qint64(sizeof(LinkMessages::funcPrefix)) - 1 + rest.size(), datagramSession());
    if (*call == QLatin1String(resyncCall)) {
        // Answered here: the screen never takes it.
        m_gate.taken();
        beginCatchUp();
        return;
    }
    if (call->startsWith(QLatin1String(reportCall))) {
        // Taken here too: the report is compared with the strip, never run by the screen.
        m_gate.taken();
        if (const auto parsed = RemoteVocabulary::parseCall(*call)) {
            if (const auto report = GantryReport::fromCall(*parsed)) {
                // A unit that reports is alive, even while a lossy network drops the presence
                // it repeats only every 2 s; it is not made the peer again by a report, though.
                if (m_peerState.value(QStringLiteral("connected")) == true) {
                    m_peers.heard(sender, nowMs());
                    m_presenceTimer->start(presenceTimeoutMs);
                }
                emit gantryReport(*report);
            }
        }
        return;
    }
    // The unit's push-button pressed the button whose echo this is.
    handOver(*call, datagramMark() == LinkMessages::pushButtonMark);
}

void AppSocket::presence(const QHostAddress &sender, const QString &text)
{
    const qint64 now = nowMs();
    refreshBroadcastAddresses(now);
    const QHostAddress before = m_peers.peer();
    switch (m_peers.presence(sender, now)) {
    case PeerSelector::Presence::Ignored:
        m_ignoredPresenceWarning.warn(
            QStringLiteral("Ignored presence from %1: no unit has that address").arg(sender.toString()), now);
        return;
    case PeerSelector::Presence::Rival:
        m_otherUnitWarning.warn(QStringLiteral("Another unit announces itself from %1; the peer stays %2")
                                    .arg(sender.toString(), m_peers.peer().toString()),
                                now);
        setOtherAddress(m_peers.rival(now));
        return;
    case PeerSelector::Presence::Peer:
        break;
    }
    // A flood of the peer's presence keeps it alive, but is not logged, published or answered
    // each time.
    if (m_peers.peer() == before
        && !m_sender.budget().allowReply(SendBudget::Reply::PresenceAnswer, sender, now)) {
        m_sender.heard(sender, text.size(), datagramSession());
        m_presenceTimer->start(presenceTimeoutMs);
        return;
    }
    const auto read = LinkMessages::readPresence(text, datagramMark());
    const LinkMessages::UnitRole role = read ? read->role : LinkMessages::UnitRole::Gantry;
    const bool joined = m_peerState.value(QStringLiteral("connected")) != true
                        || m_peerState.value(QStringLiteral("ipAddress")).toString() != sender.toString()
                        || datagramSession() != m_peerSession
                        || m_peerState.value(QStringLiteral("role")).toString() != LinkMessages::roleName(role);
    m_peerSession = datagramSession();
    m_sender.heard(sender, text.size(), datagramSession());
    m_peerState.insert(QStringLiteral("connected"), true);
    m_peerState.insert(QStringLiteral("ipAddress"), sender.toString());
    const QString type = read ? read->type : QString();
    m_peerState.insert(QStringLiteral("type"), type);
    m_peerState.insert(QStringLiteral("role"), LinkMessages::roleName(role));
    m_panelPeer = role == LinkMessages::UnitRole::Panel;
    m_peerState.insert(QStringLiteral("otherAddress"), m_peers.rival(now).toString());
    // When it was last heard, for the screen to say how long ago once it is gone.
    m_peerState.insert(QStringLiteral("heardAt"), double(QDateTime::currentMSecsSinceEpoch()));
    if (lcLink().isDebugEnabled()) {
        QJsonObject logged = m_peerState;
        logged.insert(QStringLiteral("type"), WarningLimiter::cut(type));
        qCDebug(lcLink) << logged;
    }
    emit lumetraState(m_peerState);
    m_presenceTimer->start(presenceTimeoutMs);
    sendAnswer(QLatin1String(LinkMessages::brightPrefix) + QString::number(m_lastBrightness));
    if (joined)
        beginCatchUp();
}

void AppSocket::beginCatchUp()
{
    if (!m_sender.budget().beginCatchUp(nowMs())) {
        qCDebug(lcLink) << "catch-up not repeated within" << keylessCatchUpIntervalMs << "ms";
        return;
    }
    // What still waits of the last catch-up is older than what this one sends.
    m_owed.clear();
    m_owedTimer->stop();
    emit peerJoined();
}

void AppSocket::queueOwed(const QByteArray &datagram)
{
    m_owed.append(datagram);
    if (!m_owedTimer->isActive())
        sendWaitingOwed();
}

void AppSocket::sendWaitingOwed()
{
    while (!m_owed.isEmpty()) {
        const QByteArray &next = m_owed.first();
        // Counted as sent when it was allowed: the same time for both.
        const qint64 now = nowMs();
        const qint64 waitMs = m_sender.budget().catchUpWaitMs(next.size(), now);
        if (waitMs < 0) {
            qCDebug(lcLink) << "catch-up not sent:" << next.size() << "bytes, more than a forger may be sent";
            m_owed.removeFirst();
            continue;
        }
        if (waitMs > 0) {
            m_owedTimer->start(int(waitMs));
            return;
        }
        qCDebug(lcLink).nospace() << "out catch-up command: " << WarningLimiter::cut(QString::fromUtf8(next));
        if (m_sender.send(next))
            m_sender.budget().catchUpSent(next.size(), now);
        m_owed.removeFirst();
    }
}

void AppSocket::setOtherAddress(const QHostAddress &other)
{
    const QString text = other.toString();
    if (m_peerState.value(QStringLiteral("otherAddress")).toString() == text)
        return;
    m_peerState.insert(QStringLiteral("otherAddress"), text);
    // Hosts that take turns announcing must not queue a state for the screen each time: the
    // other address is published at most once a second, the latest one last.
    const qint64 sincePublishedMs = nowMs() - m_otherPublishedMs;
    if (m_otherPublishedMs >= 0 && sincePublishedMs < 1000) {
        if (!m_otherAddressTimer->isActive())
            m_otherAddressTimer->start(int(1000 - sincePublishedMs));
        return;
    }
    publishOtherAddress();
}

void AppSocket::publishOtherAddress()
{
    m_otherPublishedMs = nowMs();
    emit lumetraState(m_peerState);
}

void AppSocket::refreshBroadcastAddresses(qint64 nowMs)
{
    // The host's networks change seldom; a presence flood must not query them each time.
    if (m_broadcastsRefreshedMs >= 0 && nowMs - m_broadcastsRefreshedMs < 5000)
        return;
    m_broadcastsRefreshedMs = nowMs;
    QList<QHostAddress> broadcasts;
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry &entry : iface.addressEntries()) {
            if (!entry.broadcast().isNull())
                broadcasts << entry.broadcast();
        }
    }
    m_peers.setBroadcastAddresses(broadcasts);
}

void AppSocket::presenceTimeout()
{
    m_peerState.insert(QStringLiteral("connected"), false);
    m_peerState.insert(QStringLiteral("otherAddress"), m_peers.rival(nowMs()).toString());
    emit lumetraState(m_peerState);
}

void AppSocket::sendCommand(const QString &val)
{
    if (m_panelPeer && RemoteVocabulary::isLampCommand(val)) {
        qCDebug(lcLink).nospace() << "not sent to a panel: " << WarningLimiter::cut(val);
        return;
    }
    qCDebug(lcLatency, "link-send %lld", latencyStampNs());
    const QByteArray bytes = val.toUtf8();
    if (val.startsWith(QLatin1String(LinkMessages::brightPrefix))) {
        if (const auto value = LinkMessages::brightness(bytes))
            m_lastBrightness = *value;
    }
    // Only what went out is logged as sent.
    if (m_sender.send(bytes))
        qCDebug(lcLink).nospace() << "out command: " << WarningLimiter::cut(val);
}

void AppSocket::sendImage(const QImage &img, bool owed)
{
    PanelImageEncoder encoder(img);
    const QByteArray frame = QByteArray(LinkMessages::frameHeader) + encoder.encode(160);
    if (owed)
        QMetaObject::invokeMethod(this, [this, frame] { queueOwed(frame); }, Qt::AutoConnection);
    else
        m_sender.send(frame);
}

void AppSocket::sendOwed(const QString &val)
{
    if (m_panelPeer && RemoteVocabulary::isLampCommand(val))
        return;
    QMetaObject::invokeMethod(this, [this, bytes = val.toUtf8()] { queueOwed(bytes); }, Qt::AutoConnection);
}
