#include "ControlSocket.h"

#include <QNetworkInterface>
#include <QDebug>
#include <QTimer>
#include <QUdpSocket>

#include "LinkMessages.h"

ControlSocket::ControlSocket(const LinkPorts &ports, bool announce)
    : m_ports(ports)
    , m_announce(announce)
    , m_thread(QStringLiteral("control-link"), this, &ControlSocket::startWorker, &ControlSocket::stopWorker)
{
}

ControlSocket::~ControlSocket() = default;

void ControlSocket::startWorker()
{
    m_clock.start();
    m_socket = std::make_unique<QUdpSocket>();
    if (!m_socket->bind(QHostAddress::AnyIPv4, m_ports.unitPort))
        reportBindFailure();
    connect(m_socket.get(), &QUdpSocket::readyRead, this, &ControlSocket::dataReceived);
    m_presenceTimer = std::make_unique<QTimer>();
    connect(m_presenceTimer.get(), &QTimer::timeout, this, &ControlSocket::sendPresenceData);
    if (m_announce) {
        // Well inside the app side's 10 s presence timeout.
        m_presenceTimer->start(presenceIntervalMs);
        sendPresenceData();
    }
}

void ControlSocket::stopWorker()
{
    // Both were made on the worker thread and go on it.
    m_presenceTimer.reset();
    m_socket.reset();
}

void ControlSocket::dataReceived()
{
    static const QString funcPrefix = QString::fromLatin1(LinkMessages::funcPrefix);
    static const QString brightPrefix = QString::fromLatin1(LinkMessages::brightPrefix);
    while (m_socket->hasPendingDatagrams()) {
        QHostAddress sender;
        const auto received = LinkMessages::readDatagram(*m_socket, m_receiveBuffer.data(), m_receiveBuffer.size(), &sender);
        if (!received)
            continue;
        const QString &text = *received;
        if (text.startsWith(funcPrefix))
            functionCall(sender, text.mid(funcPrefix.size()));
        else if (text.startsWith(brightPrefix))
            brightness(sender, text);
    }
}

void ControlSocket::functionCall(const QHostAddress &sender, const QString &rest)
{
    const qint64 now = m_clock.elapsed();
    if (rest.size() > LinkMessages::maxCallTextLength) {
        m_refusedCallWarning.warn(QStringLiteral("Refused remote call of %1 characters from %2: \"%3\"")
                                      .arg(rest.size())
                                      .arg(sender.toString(), WarningLimiter::cut(rest)),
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
    // Only a call the screen can run shows who the operator is; the screen refuses the rest.
    if (LinkMessages::isRemoteCall(*call)) {
        // UTF-16 units: never more than the bytes that carried them.
        heardOperator(sender, qint64(sizeof(LinkMessages::funcPrefix)) - 1 + rest.size());
    }
    emit runQmlFunc(*call);
}

void ControlSocket::brightness(const QHostAddress &sender, const QString &text)
{
    const auto value = LinkMessages::brightness(text.toUtf8());
    if (!value)
        return;
    if (*value < LinkMessages::minBrightness || *value > LinkMessages::maxBrightness) {
        m_refusedBrightnessWarning.warn(QStringLiteral("Refused brightness %1 from %2: the panel takes %3 to %4")
                                            .arg(*value)
                                            .arg(sender.toString())
                                            .arg(LinkMessages::minBrightness)
                                            .arg(LinkMessages::maxBrightness),
                                        m_clock.elapsed());
        return;
    }
    heardOperator(sender, text.size());
    const QByteArray message = LinkMessages::panelBrightPrefix + QByteArray::number(*value);
    m_socket->writeDatagram(message, QHostAddress(QHostAddress::LocalHost), m_ports.panelSenderPort);
}

void ControlSocket::heardOperator(const QHostAddress &sender, qint64 bytes)
{
    // What another host sent is no credit for answering this one.
    if (!m_lastSender.isEqual(sender, QHostAddress::TolerantConversion))
        m_answerCredit = 0;
    m_lastSender = sender;
    m_answerCredit = qMin(m_answerCredit + bytes, maxAnswerCredit);
}

void ControlSocket::sendPresenceData()
{
    const QByteArray presence(LinkMessages::presenceText);
    const auto wanted = QNetworkInterface::CanBroadcast | QNetworkInterface::IsUp
                        | QNetworkInterface::IsRunning;
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        const auto type = iface.type();
        if (type != QNetworkInterface::Ethernet && type != QNetworkInterface::Wifi)
            continue;
        if ((iface.flags() & wanted) != wanted || (iface.flags() & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &entry : iface.addressEntries()) {
            if (entry.broadcast().toString().isEmpty() || entry.ip().toString().isEmpty())
                continue;
            m_socket->writeDatagram(presence, entry.broadcast(), m_ports.appPort);
        }
    }
}

void ControlSocket::reportBindFailure()
{
    qCritical().noquote() << QStringLiteral("Cannot receive on UDP port %1: %2. Another program, perhaps a second "
                                            "copy of this one, is using the port; the operator program cannot "
                                            "reach this unit until it is free.")
                                 .arg(m_ports.unitPort)
                                 .arg(m_socket->errorString());
    m_portBusy = true;
    reportPortState();
}

void ControlSocket::reportPortState()
{
    if (m_portBusy)
        emit portBusy(m_ports.unitPort);
}

void ControlSocket::sendCommand(const QString &val)
{
    // Before anyone has spoken there is nobody to answer; a null address would reach this host.
    if (!m_lastSender.isNull())
        m_socket->writeDatagram(val.toUtf8(), m_lastSender, m_ports.appPort);
}

void ControlSocket::sendAnswer(const QString &val)
{
    const qint64 size = val.toUtf8().size();
    if (size > m_answerCredit) {
        m_droppedAnswerWarning.warn(QStringLiteral("Not sent to %1: an answer longer than what it sent: \"%2\"")
                                        .arg(m_lastSender.toString(), WarningLimiter::cut(val)),
                                    m_clock.elapsed());
        return;
    }
    m_answerCredit -= size;
    sendCommand(val);
}
