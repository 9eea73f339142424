#include "AppSocket.h"

#include <QDebug>
#include <QNetworkInterface>
#include <QTimer>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "LatencyLog.h"
#include "LinkMessages.h"
#include "PanelImageEncoder.h"

AppSocket::AppSocket(const LinkPorts &ports)
    : m_peerState{{QStringLiteral("connected"), false}, {QStringLiteral("ipAddress"), QString()}}
    , m_ports(ports)
    , m_thread(QStringLiteral("app-link"), this, &AppSocket::startWorker, &AppSocket::stopWorker)
{
}

AppSocket::~AppSocket() = default;

void AppSocket::startWorker()
{
    m_clock.start();
    m_socket = std::make_unique<QUdpSocket>();
    if (!m_socket->bind(QHostAddress::AnyIPv4, m_ports.appPort))
        reportBindFailure();
    {
        QMutexLocker lock(&m_sendLock);
        m_socketFd = int(m_socket->socketDescriptor());
    }
    connect(m_socket.get(), &QUdpSocket::readyRead, this, &AppSocket::dataReceived);
    m_presenceTimer = std::make_unique<QTimer>();
    m_presenceTimer->setSingleShot(true);
    m_presenceTimer->setTimerType(Qt::PreciseTimer); // a peer counts as lost after 10 s, not sooner
    connect(m_presenceTimer.get(), &QTimer::timeout, this, &AppSocket::presenceTimeout);
    m_otherAddressTimer = std::make_unique<QTimer>();
    m_otherAddressTimer->setSingleShot(true);
    connect(m_otherAddressTimer.get(), &QTimer::timeout, this, &AppSocket::publishOtherAddress);
}

void AppSocket::stopWorker()
{
    {
        QMutexLocker lock(&m_sendLock);
        m_socketFd = -1;
    }
    // All were made on the worker thread and go on it.
    m_presenceTimer.reset();
    m_otherAddressTimer.reset();
    m_socket.reset();
}

void AppSocket::dataReceived()
{
    static const QString presenceText = QString::fromLatin1(LinkMessages::presenceText);
    static const QString funcPrefix = QString::fromLatin1(LinkMessages::funcPrefix);
    while (m_socket->hasPendingDatagrams()) {
        QHostAddress sender;
        const auto received = LinkMessages::readDatagram(*m_socket, m_receiveBuffer.data(), m_receiveBuffer.size(), &sender);
        if (!received)
            continue;
        const QString &text = *received;
        if (text.startsWith(presenceText))
            presence(sender, text);
        else if (text.startsWith(funcPrefix))
            functionCall(sender, text.mid(funcPrefix.size()));
    }
}

void AppSocket::functionCall(const QHostAddress &sender, const QString &rest)
{
    const qint64 now = m_clock.elapsed();
    if (!m_peers.acceptsCall(sender)) {
        m_refusedCallWarning.warn(QStringLiteral("Refused remote call from %1, not the peer: \"%2\"")
                                      .arg(sender.toString(), WarningLimiter::cut(rest)),
                                  now);
        return;
    }
    if (rest.size() > LinkMessages::maxCallTextLength) {
        m_refusedCallWarning.warn(QStringLiteral("Refused remote call of %1 characters: \"%2\"")
                                      .arg(rest.size())
                                      .arg(WarningLimiter::cut(rest)),
                                  now);
        return;
    }
    const auto call = LinkMessages::callText(rest);
    if (!call)
        return;
    if (!m_callLimit.allow(sender, now)) {
        m_droppedCallWarning.warn(QStringLiteral("Dropped call texts from %1: more than %2 a second")
                                      .arg(sender.toString())
                                      .arg(m_callLimit.perSecond()),
                                  now);
        return;
    }
    if (!m_backlog.tryAdd()) {
        m_backlogWarning.warn(QStringLiteral("Dropped call texts: %1 already wait for the screen")
                                  .arg(CallBacklog::limit),
                              now);
        return;
    }
    // UTF-16 units: never more than the bytes that carried them.
    addAnswerCredit(qint64(sizeof(LinkMessages::funcPrefix)) - 1 + rest.size());
    emit runQmlFunc(*call);
}

void AppSocket::presence(const QHostAddress &sender, const QString &text)
{
    const qint64 now = m_clock.elapsed();
    refreshBroadcastAddresses(now);
    const QHostAddress before = m_peers.peer();
    switch (m_peers.presence(sender, now)) {
    case PeerSelector::Presence::Ignored:
        m_ignoredPresenceWarning.warn(
            QStringLiteral("Ignored presence from %1: no unit has that address").arg(sender.toString()), now);
        return;
    case PeerSelector::Presence::Rival:
        m_otherUnitWarning.warn(QStringLiteral("Another unit announces itself from %1; the peer stays %2")
                                    .arg(sender.toString(), m_peerAddress.toString()),
                                now);
        setOtherAddress(m_peers.rival(now));
        return;
    case PeerSelector::Presence::Peer:
        break;
    }
    // A flood of the peer's presence keeps it alive, but is not logged, published or answered
    // each time.
    if (m_peers.peer() == before && !m_presenceLimit.allow(sender, now)) {
        addAnswerCredit(text.size());
        m_presenceTimer->start(presenceTimeoutMs);
        return;
    }
    const int presenceLength = int(sizeof(LinkMessages::presenceText)) - 1;
    int brightness;
    {
        QMutexLocker lock(&m_sendLock);
        // What another host sent is no credit for answering this one.
        if (!m_peerAddress.isEqual(sender, QHostAddress::TolerantConversion))
            m_answerCredit = 0;
        m_peerAddress = sender;
        brightness = m_lastBrightness;
    }
    addAnswerCredit(text.size());
    m_peerState.insert(QStringLiteral("connected"), true);
    m_peerState.insert(QStringLiteral("ipAddress"), sender.toString());
    // One separator character follows the presence text, then the type.
    const QString type = text.mid(presenceLength + 1);
    m_peerState.insert(QStringLiteral("type"), type);
    m_peerState.insert(QStringLiteral("otherAddress"), m_peers.rival(now).toString());
    if (type.size() > WarningLimiter::maxLoggedChars) {
        QJsonObject logged = m_peerState;
        logged.insert(QStringLiteral("type"), WarningLimiter::cut(type));
        qDebug() << logged;
    } else {
        qDebug() << m_peerState;
    }
    emit lumetraState(m_peerState);
    m_presenceTimer->start(presenceTimeoutMs);
    sendAnswer(QStringLiteral("BRIGHT:") + QString::number(brightness));
}

void AppSocket::addAnswerCredit(qint64 bytes)
{
    QMutexLocker lock(&m_sendLock);
    m_answerCredit = qMin(m_answerCredit + bytes, maxAnswerCredit);
}

void AppSocket::setOtherAddress(const QHostAddress &other)
{
    const QString text = other.toString();
    if (m_peerState.value(QStringLiteral("otherAddress")).toString() == text)
        return;
    m_peerState.insert(QStringLiteral("otherAddress"), text);
    // Hosts that take turns announcing must not queue a state for the screen each time: the
    // other address is published at most once a second, the latest one last.
    const qint64 sincePublishedMs = m_clock.elapsed() - m_otherPublishedMs;
    if (m_otherPublishedMs >= 0 && sincePublishedMs < 1000) {
        if (!m_otherAddressTimer->isActive())
            m_otherAddressTimer->start(int(1000 - sincePublishedMs));
        return;
    }
    publishOtherAddress();
}

void AppSocket::publishOtherAddress()
{
    m_otherPublishedMs = m_clock.elapsed();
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
    m_peerState.insert(QStringLiteral("otherAddress"), m_peers.rival(m_clock.elapsed()).toString());
    emit lumetraState(m_peerState);
}

void AppSocket::reportBindFailure()
{
    qCritical().noquote() << QStringLiteral("Cannot receive on UDP port %1: %2. Another program, perhaps a second "
                                            "copy of this one, is using the port; no controller unit can be "
                                            "heard until it is free.")
                                 .arg(m_ports.appPort)
                                 .arg(m_socket->errorString());
    m_portBusy = true;
    reportPortState();
}

void AppSocket::reportPortState()
{
    if (m_portBusy)
        emit portBusy(m_ports.appPort);
}

void AppSocket::sendCommand(const QString &val)
{
    qCDebug(lcLatency, "link-send %lld", latencyStampNs());
    const QByteArray bytes = val.toUtf8();
    if (val.startsWith(QLatin1String(LinkMessages::brightPrefix))) {
        if (const auto value = LinkMessages::brightness(bytes)) {
            QMutexLocker lock(&m_sendLock);
            m_lastBrightness = *value;
        }
    }
    send(bytes);
    qDebug().nospace() << "out command: " << WarningLimiter::cut(val);
}

void AppSocket::sendAnswer(const QString &val)
{
    {
        QMutexLocker lock(&m_sendLock);
        const qint64 size = val.toUtf8().size();
        if (size > m_answerCredit) {
            m_droppedAnswerWarning.warn(QStringLiteral("Not sent to %1: an answer longer than what it sent: \"%2\"")
                                            .arg(m_peerAddress.toString(), WarningLimiter::cut(val)),
                                        m_clock.elapsed());
            return;
        }
        m_answerCredit -= size;
    }
    sendCommand(val);
}

void AppSocket::sendImage(const QImage &img)
{
    PanelImageEncoder encoder(img);
    send(QByteArray(LinkMessages::frameHeader) + encoder.encode(160));
}

// The socket is bound to IPv4 only, so the peer is an IPv4 address. The kernel takes datagrams
// on one socket from several threads; QUdpSocket itself stays with the link thread.
void AppSocket::send(const QByteArray &datagram)
{
    QMutexLocker lock(&m_sendLock);
    // Without a peer nothing goes out: a null address would reach this very host.
    if (m_peerAddress.isNull() || m_socketFd < 0)
        return;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(m_ports.unitPort);
    to.sin_addr.s_addr = htonl(m_peerAddress.toIPv4Address());
    ::sendto(m_socketFd, datagram.constData(), size_t(datagram.size()), 0, reinterpret_cast<sockaddr *>(&to),
             sizeof to);
}
