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
    : m_thread(QStringLiteral("timing-feed"), this, &OrbitsSourceProcessor::startWorker,
               &OrbitsSourceProcessor::stopWorker)
{
}

OrbitsSourceProcessor::~OrbitsSourceProcessor() = default;

void OrbitsSourceProcessor::startWorker()
{
    m_socket = std::make_unique<QTcpSocket>();
    m_reconnectTimer = std::make_unique<QTimer>();
    m_reconnectTimer->setSingleShot(true);
    m_reconnectTimer->setTimerType(Qt::PreciseTimer); // never sooner than 3000 ms after a loss
    connect(m_reconnectTimer.get(), &QTimer::timeout, this, &OrbitsSourceProcessor::attemptConnection);
    connect(m_socket.get(), &QTcpSocket::connected, this, &OrbitsSourceProcessor::connected);
    connect(m_socket.get(), &QTcpSocket::disconnected, this, &OrbitsSourceProcessor::lost);
    connect(m_socket.get(), &QTcpSocket::errorOccurred, this, &OrbitsSourceProcessor::lost);
    connect(m_socket.get(), &QTcpSocket::readyRead, this, &OrbitsSourceProcessor::dataReceived);
}

void OrbitsSourceProcessor::stopWorker()
{
    // Runs in the worker thread as it finishes; the abort must not reach lost(), which would
    // start the reconnect timer again.
    m_reconnectTimer.reset();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket.reset();
    }
}

void OrbitsSourceProcessor::attemptConnection()
{
    // A timeout during an attempt must not start a second one.
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        return;
    m_parser.clearLine();
    m_socket->connectToHost(m_sourceHost, m_sourcePort, QIODevice::ReadWrite);
}

void OrbitsSourceProcessor::connected()
{
    emit connectionState(true);
    m_reconnectTimer->stop();
}

void OrbitsSourceProcessor::lost()
{
    m_socket->abort();
    emit connectionState(false);
    m_reconnectTimer->start(reconnectDelayMs);
}

void OrbitsSourceProcessor::setSourceAddress(const QString &addr)
{
    const QStringList pieces = addr.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (!pieces.isEmpty()) {
        m_sourceHost = pieces.at(0);
        m_sourcePort = defaultPort;
        if (pieces.size() > 1) {
            bool ok = false;
            const qlonglong port = pieces.at(1).toLongLong(&ok, 10);
            // A number that does not fit a port counts as no port.
            if (ok && port >= 0 && port <= 65535)
                m_sourcePort = quint16(port);
        }
    }
    if (!m_socket)
        return;
    m_socket->abort();
    attemptConnection();
}

void OrbitsSourceProcessor::dataReceived()
{
    const QByteArray bytes = m_socket->readAll();
    qCDebug(lcFeedLatency, "feed-read %lld", realtimeNs());
    m_parser.feed(bytes.constData(), bytes.size(),
                  [this](const RunData &data) { emit runDataUpdated(data.toJson()); });
}
