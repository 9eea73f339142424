#include "ControlSocket.h"

#include <QNetworkInterface>
#include <QDebug>
#include <QTimer>
#include <QUdpSocket>

#include "LinkMessages.h"

namespace {
// Room for the largest datagram and a terminating zero; used by the worker thread only.
char receiveBuffer[65536];
} // namespace

ControlSocket::ControlSocket(const LinkPorts &ports, bool announce)
    : m_ports(ports)
    , m_announce(announce)
    , m_thread(QStringLiteral("control-link"), this, &ControlSocket::startWorker, &ControlSocket::stopWorker)
{
}

ControlSocket::~ControlSocket() = default;

void ControlSocket::startWorker()
{
    m_socket = std::make_unique<QUdpSocket>();
    m_socket->bind(QHostAddress::AnyIPv4, m_ports.unitPort);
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
        // The sender is noted for every datagram, whatever it holds.
        const auto received = LinkMessages::readDatagram(*m_socket, receiveBuffer, sizeof(receiveBuffer), &m_lastSender);
        if (!received)
            continue;
        const QString &text = *received;
        if (text.startsWith(funcPrefix)) {
            const auto call = LinkMessages::callText(text.mid(funcPrefix.size()));
            if (call && m_callLimit.allow())
                emit runQmlFunc(*call);
        } else if (text.startsWith(brightPrefix)) {
            if (const auto value = LinkMessages::brightness(text.toUtf8())) {
                const QByteArray message = LinkMessages::panelBrightPrefix + QByteArray::number(*value);
                m_socket->writeDatagram(message, QHostAddress(QHostAddress::LocalHost),
                                         m_ports.panelSenderPort);
            }
        }
    }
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

void ControlSocket::sendCommand(const QString &val)
{
    // Before anyone has spoken there is nobody to answer; a null address would reach this host.
    if (!m_lastSender.isNull())
        m_socket->writeDatagram(val.toUtf8(), m_lastSender, m_ports.appPort);
}
