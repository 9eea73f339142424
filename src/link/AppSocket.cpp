#include "AppSocket.h"

#include <QDebug>
#include <QTimer>
#include <QUdpSocket>

#include "LinkMessages.h"
#include "PanelImageEncoder.h"

namespace {
// Room for the largest datagram and a terminating zero; used by the worker thread only.
char receiveBuffer[65536];
} // namespace

AppSocket::AppSocket(const LinkPorts &ports)
    : m_peerState{{QStringLiteral("connected"), false}, {QStringLiteral("ipAddress"), QString()}}
    , m_ports(ports)
    , m_thread(QStringLiteral("app-link"), this, &AppSocket::startWorker, &AppSocket::stopWorker)
{
}

AppSocket::~AppSocket() = default;

void AppSocket::startWorker()
{
    m_socket = std::make_unique<QUdpSocket>();
    m_socket->bind(QHostAddress::AnyIPv4, m_ports.appPort);
    connect(m_socket.get(), &QUdpSocket::readyRead, this, &AppSocket::dataReceived);
    m_presenceTimer = std::make_unique<QTimer>();
    m_presenceTimer->setSingleShot(true);
    m_presenceTimer->setTimerType(Qt::PreciseTimer); // a peer counts as lost after 10 s, not sooner
    connect(m_presenceTimer.get(), &QTimer::timeout, this, &AppSocket::presenceTimeout);
}

void AppSocket::stopWorker()
{
    // Both were made on the worker thread and go on it.
    m_presenceTimer.reset();
    m_socket.reset();
}

void AppSocket::dataReceived()
{
    static const QString presenceText = QString::fromLatin1(LinkMessages::presenceText);
    static const QString funcPrefix = QString::fromLatin1(LinkMessages::funcPrefix);
    while (m_socket->hasPendingDatagrams()) {
        QHostAddress sender;
        const auto received = LinkMessages::readDatagram(*m_socket, receiveBuffer, sizeof(receiveBuffer), &sender);
        if (!received)
            continue;
        const QString &text = *received;
        if (text.startsWith(presenceText)) {
            presence(sender, text);
        } else if (text.startsWith(funcPrefix)) {
            const auto call = LinkMessages::callText(text.mid(funcPrefix.size()));
            if (call && m_callLimit.allow())
                emit runQmlFunc(*call);
        }
    }
}

void AppSocket::presence(const QHostAddress &sender, const QString &text)
{
    const int presenceLength = int(sizeof(LinkMessages::presenceText)) - 1;
    m_peerAddress = sender;
    m_peerState.insert(QStringLiteral("connected"), true);
    m_peerState.insert(QStringLiteral("ipAddress"), sender.toString());
    // One separator character follows the presence text, then the type.
    m_peerState.insert(QStringLiteral("type"), text.mid(presenceLength + 1));
    qDebug() << m_peerState;
    emit lumetraState(m_peerState);
    m_presenceTimer->start(presenceTimeoutMs);
    sendCommand(QStringLiteral("BRIGHT:") + QString::number(m_lastBrightness));
}

void AppSocket::presenceTimeout()
{
    m_peerState.insert(QStringLiteral("connected"), false);
    emit lumetraState(m_peerState);
}

void AppSocket::sendCommand(const QString &val)
{
    const QByteArray bytes = val.toUtf8();
    if (val.startsWith(QLatin1String(LinkMessages::brightPrefix))) {
        if (const auto value = LinkMessages::brightness(bytes))
            m_lastBrightness = *value;
    }
    send(bytes);
    qDebug().nospace() << "out command: " << val;
}

void AppSocket::sendImage(const QImage &img)
{
    PanelImageEncoder encoder(img);
    send(QByteArray(LinkMessages::frameHeader) + encoder.encode(160));
}

void AppSocket::send(const QByteArray &datagram)
{
    // Without a peer nothing goes out: a null address would reach this very host.
    if (!m_peerAddress.isNull())
        m_socket->writeDatagram(datagram, m_peerAddress, m_ports.unitPort);
}
