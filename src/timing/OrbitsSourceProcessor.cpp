#include "OrbitsSourceProcessor.h"

#include <QTcpSocket>
#include <QTimer>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

OrbitsSourceProcessor::OrbitsSourceProcessor(TcpKeepAlive keepAlive)
    : keepAlive(keepAlive)
{
    workerThread.setObjectName(QStringLiteral("timing-feed"));
    moveToThread(&workerThread);
    connect(&workerThread, &QThread::started, this, &OrbitsSourceProcessor::startWorker);
    connect(&workerThread, &QThread::finished, this, &OrbitsSourceProcessor::stopWorker);
    workerThread.start();
}

OrbitsSourceProcessor::~OrbitsSourceProcessor()
{
    workerThread.quit();
    workerThread.wait();
}

void OrbitsSourceProcessor::startWorker()
{
    socket = new QTcpSocket;
    reconnectTimer = new QTimer;
    reconnectTimer->setSingleShot(true);
    reconnectTimer->setTimerType(Qt::PreciseTimer); // never sooner than 3000 ms after a loss
    connect(reconnectTimer, &QTimer::timeout, this, &OrbitsSourceProcessor::attemptConnection);
    // Without it an attempt towards a host that is gone hangs for minutes in SYN retries.
    attemptTimer = new QTimer;
    attemptTimer->setSingleShot(true);
    connect(attemptTimer, &QTimer::timeout, this, &OrbitsSourceProcessor::attemptTimedOut);
    socket->setReadBufferSize(readBufferSize);
    connect(socket, &QTcpSocket::connected, this, &OrbitsSourceProcessor::connected);
    connect(socket, &QTcpSocket::disconnected, this, &OrbitsSourceProcessor::lost);
#if QT_VERSION >= QT_VERSION_CHECK(5, 15, 0)
    connect(socket, &QTcpSocket::errorOccurred, this, &OrbitsSourceProcessor::lost);
#else
    connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QAbstractSocket::error), this,
            &OrbitsSourceProcessor::lost);
#endif
    connect(socket, &QTcpSocket::readyRead, this, &OrbitsSourceProcessor::dataReceived);
}

void OrbitsSourceProcessor::stopWorker()
{
    // Runs in the worker thread as it finishes.
    delete reconnectTimer;
    reconnectTimer = nullptr;
    delete attemptTimer;
    attemptTimer = nullptr;
    if (socket) {
        socket->disconnect(this);
        socket->abort();
        delete socket;
        socket = nullptr;
    }
}

void OrbitsSourceProcessor::attemptConnection()
{
    // A timeout during an attempt must not start a second one.
    if (socket->state() != QAbstractSocket::UnconnectedState)
        return;
    parser.clearLine();
    attemptTimer->start(attemptTimeoutMs);
    socket->connectToHost(sourceHost, sourcePort, QIODevice::ReadWrite);
}

void OrbitsSourceProcessor::attemptTimedOut()
{
    if (socket->state() != QAbstractSocket::ConnectedState)
        lost();
}

void OrbitsSourceProcessor::connected()
{
    attemptTimer->stop();
    enableKeepAlive();
    emit connectionState(true);
    reconnectTimer->stop();
}

void OrbitsSourceProcessor::enableKeepAlive()
{
    // The feed only reads: without probes a peer that vanished from the network is never
    // noticed, and the last values would stand as if the feed were live.
    socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    const int fd = int(socket->socketDescriptor());
    if (fd < 0)
        return;
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &keepAlive.idleS, sizeof keepAlive.idleS);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &keepAlive.intervalS, sizeof keepAlive.intervalS);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &keepAlive.probes, sizeof keepAlive.probes);
}

void OrbitsSourceProcessor::lost()
{
    attemptTimer->stop();
    socket->abort();
    emit connectionState(false);
    reconnectTimer->start(reconnectDelayMs);
}

void OrbitsSourceProcessor::setSourceAddress(const QString &addr)
{
    const QStringList pieces = addr.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (!pieces.isEmpty()) {
        sourceHost = pieces.at(0);
        sourcePort = defaultPort;
        if (pieces.size() > 1) {
            bool ok = false;
            const qlonglong port = pieces.at(1).toLongLong(&ok, 10);
            // A number that does not fit a port counts as no port.
            if (ok && port >= 0 && port <= 65535)
                sourcePort = quint16(port);
        }
    }
    if (!socket)
        return;
    socket->abort();
    attemptConnection();
}

void OrbitsSourceProcessor::dataReceived()
{
    const QByteArray bytes = socket->readAll();
    parser.feed(bytes.constData(), bytes.size(), [this](const RunData &data) { publish(data); });
}

void OrbitsSourceProcessor::publish(const RunData &data)
{
    if (publicationWaiting) {
        newest = data;
        return;
    }
    publicationWaiting = true;
    emit runDataUpdated(data.toJson());
}

void OrbitsSourceProcessor::publicationTaken()
{
    publicationWaiting = false;
    if (newest) {
        publish(*newest);
        newest.reset();
    }
}
