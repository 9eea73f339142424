#include "OrbitsSourceProcessor.h"

#include <QLoggingCategory>
#include <QTcpSocket>
#include <QTimer>

#include <time.h>

// Per-hop times of a record or a call on its way to the unit, in CLOCK_REALTIME ns so that
// they line up with the peer's kernel receive stamps: QT_LOGGING_RULES="lumetra.latency.debug=true"
Q_LOGGING_CATEGORY(lcFeedLatency, "lumetra.latency", QtWarningMsg)

namespace {
qint64 realtimeNs()
{
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
} // namespace

OrbitsSourceProcessor::OrbitsSourceProcessor()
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
    socket->connectToHost(sourceHost, sourcePort, QIODevice::ReadWrite);
}

void OrbitsSourceProcessor::connected()
{
    emit connectionState(true);
    reconnectTimer->stop();
}

void OrbitsSourceProcessor::lost()
{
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
    qCDebug(lcFeedLatency, "feed-read %lld", realtimeNs());
    parser.feed(bytes.constData(), bytes.size(),
                [this](const RunData &data) { emit runDataUpdated(data.toJson()); });
}
