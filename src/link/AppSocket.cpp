#include "AppSocket.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QTimer>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>

#include "LinkMessages.h"
#include "PanelImageEncoder.h"

Q_LOGGING_CATEGORY(lcLinkLatency, "lumetra.latency", QtWarningMsg)

namespace {
qint64 realtimeNs()
{
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Room for the largest datagram and a terminating zero; used by the worker thread only.
char receiveBuffer[65536];
} // namespace

AppSocket::AppSocket(const LinkPorts &ports)
    : peerState{{QStringLiteral("connected"), false}, {QStringLiteral("ipAddress"), QString()}}
    , m_ports(ports)
{
    workerThread.setObjectName(QStringLiteral("app-link"));
    moveToThread(&workerThread);
    connect(&workerThread, &QThread::started, this, &AppSocket::startWorker);
    connect(&workerThread, &QThread::finished, this, &AppSocket::stopWorker);
    workerThread.start();
}

AppSocket::~AppSocket()
{
    workerThread.quit();
    workerThread.wait();
}

void AppSocket::startWorker()
{
    udpSocket = new QUdpSocket;
    udpSocket->bind(QHostAddress::AnyIPv4, m_ports.appPort);
    {
        QMutexLocker lock(&sendLock);
        socketFd = int(udpSocket->socketDescriptor());
    }
    connect(udpSocket, &QUdpSocket::readyRead, this, &AppSocket::dataReceived);
    presenceTimer = new QTimer;
    presenceTimer->setSingleShot(true);
    presenceTimer->setTimerType(Qt::PreciseTimer); // a peer counts as lost after 10 s, not sooner
    connect(presenceTimer, &QTimer::timeout, this, &AppSocket::presenceTimeout);
}

void AppSocket::stopWorker()
{
    delete presenceTimer;
    presenceTimer = nullptr;
    {
        QMutexLocker lock(&sendLock);
        socketFd = -1;
    }
    if (udpSocket) {
        udpSocket->close();
        delete udpSocket;
        udpSocket = nullptr;
    }
}

void AppSocket::dataReceived()
{
    static const QString presenceText = QString::fromLatin1(LinkMessages::presenceText);
    static const QString funcPrefix = QString::fromLatin1(LinkMessages::funcPrefix);
    while (udpSocket->hasPendingDatagrams()) {
        QHostAddress sender;
        const auto received = LinkMessages::readDatagram(*udpSocket, receiveBuffer, sizeof(receiveBuffer), &sender);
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
    int brightness;
    {
        QMutexLocker lock(&sendLock);
        peerAddress = sender;
        brightness = lastBrightness;
    }
    peerState.insert(QStringLiteral("connected"), true);
    peerState.insert(QStringLiteral("ipAddress"), sender.toString());
    // One separator character follows the presence text, then the type.
    peerState.insert(QStringLiteral("type"), text.mid(presenceLength + 1));
    qDebug() << peerState;
    emit lumetraState(peerState);
    presenceTimer->start(presenceTimeoutMs);
    sendCommand(QStringLiteral("BRIGHT:") + QString::number(brightness));
}

void AppSocket::presenceTimeout()
{
    peerState.insert(QStringLiteral("connected"), false);
    emit lumetraState(peerState);
}

void AppSocket::sendCommand(const QString &val)
{
    qCDebug(lcLinkLatency, "link-send %lld", realtimeNs());
    const QByteArray bytes = val.toUtf8();
    if (val.startsWith(QLatin1String(LinkMessages::brightPrefix))) {
        if (const auto value = LinkMessages::brightness(bytes)) {
            QMutexLocker lock(&sendLock);
            lastBrightness = *value;
        }
    }
    send(bytes);
    qDebug().nospace() << "out command: " << val;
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
    QMutexLocker lock(&sendLock);
    // Without a peer nothing goes out: a null address would reach this very host.
    if (peerAddress.isNull() || socketFd < 0)
        return;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(m_ports.unitPort);
    to.sin_addr.s_addr = htonl(peerAddress.toIPv4Address());
    ::sendto(socketFd, datagram.constData(), size_t(datagram.size()), 0, reinterpret_cast<sockaddr *>(&to),
             sizeof to);
}
