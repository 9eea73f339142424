#include "LinkEnd.h"

#include <QDebug>
#include <QUdpSocket>

#include "LinkMessages.h"

LinkEnd::~LinkEnd() = default;

LinkEnd::LinkEnd(quint16 receivePort, quint16 sendPort, const char *deafness)
    : m_sender(sendPort)
    , m_receivePort(receivePort)
    , m_deafness(deafness)
{
    m_clock.start();
}

void LinkEnd::openSocket()
{
    m_socket = std::make_unique<QUdpSocket>();
    if (!m_socket->bind(QHostAddress::AnyIPv4, m_receivePort)) {
        qCritical().noquote() << QStringLiteral("Cannot receive on UDP port %1: %2. Another program, perhaps a "
                                                "second copy of this one, is using the port; %3")
                                     .arg(m_receivePort)
                                     .arg(m_socket->errorString(), QLatin1String(m_deafness));
        m_portBusy = true;
        reportPortState();
    }
    m_sender.setSocket(int(m_socket->socketDescriptor()));
    connect(m_socket.get(), &QUdpSocket::readyRead, this, &LinkEnd::readAll);
}

void LinkEnd::closeSocket()
{
    // No sender on another thread may use the descriptor once the socket goes.
    m_sender.setSocket(-1);
    m_socket.reset();
}

void LinkEnd::readAll()
{
    static const QString funcPrefix = QString::fromLatin1(LinkMessages::funcPrefix);
    while (m_socket->hasPendingDatagrams()) {
        QHostAddress sender;
        const auto received = LinkMessages::readDatagram(*m_socket, m_receiveBuffer.data(),
                                                         m_receiveBuffer.size(), &sender);
        if (!received)
            continue;
        if (received->startsWith(funcPrefix))
            functionCall(sender, received->mid(funcPrefix.size()));
        else
            otherDatagram(sender, *received);
    }
}

std::optional<QString> LinkEnd::admitCall(const QHostAddress &sender, const QString &rest)
{
    return m_gate.admit(sender, rest, nowMs());
}

void LinkEnd::reportPortState()
{
    if (m_portBusy)
        emit portBusy(m_receivePort);
}

void LinkEnd::sendCommand(const QString &val)
{
    m_sender.send(val.toUtf8());
}

void LinkEnd::sendAnswer(const QString &val)
{
    if (m_sender.spendCredit(val.toUtf8()))
        sendCommand(val);
}
