#include "OrbitsSourceProcessor.h"

#include <QStringList>
#include <QTcpSocket>
#include <QTimer>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "LatencyLog.h"

OrbitsSourceProcessor::OrbitsSourceProcessor(TcpKeepAlive keepAlive)
    : m_keepAlive(keepAlive)
    , m_thread(QStringLiteral("timing-feed"), this, &OrbitsSourceProcessor::startWorker,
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
    // Without it an attempt towards a host that is gone hangs for minutes in SYN retries.
    m_attemptTimer = std::make_unique<QTimer>();
    m_attemptTimer->setSingleShot(true);
    connect(m_attemptTimer.get(), &QTimer::timeout, this, &OrbitsSourceProcessor::attemptTimedOut);
    m_socket->setReadBufferSize(readBufferSize);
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
    m_attemptTimer.reset();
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
    m_attemptTimer->start(attemptTimeoutMs);
    m_socket->connectToHost(m_sourceHost, m_sourcePort, QIODevice::ReadWrite);
}

void OrbitsSourceProcessor::attemptTimedOut()
{
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        lost();
}

void OrbitsSourceProcessor::connected()
{
    m_attemptTimer->stop();
    // Whatever this stream is, its run starts afresh: no last lap or finish carried over.
    m_parser.newRun();
    enableKeepAlive();
    emit connectionState(true);
    m_reconnectTimer->stop();
}

void OrbitsSourceProcessor::enableKeepAlive()
{
    // The feed only reads: without probes a peer that vanished from the network is never
    // noticed, and the last values would stand as if the feed were live.
    m_socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    const int fd = int(m_socket->socketDescriptor());
    if (fd < 0)
        return;
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &m_keepAlive.idleS, sizeof m_keepAlive.idleS);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &m_keepAlive.intervalS, sizeof m_keepAlive.intervalS);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &m_keepAlive.probes, sizeof m_keepAlive.probes);
}

void OrbitsSourceProcessor::lost()
{
    m_attemptTimer->stop();
    m_socket->abort();
    emit connectionState(false);
    m_reconnectTimer->start(reconnectDelayMs);
}

void OrbitsSourceProcessor::setSourceAddress(const QString &addr)
{
    // host[:port], or [IPv6 address][:port] so that the address's own colons are not taken for
    // the port's. Repeated colons count as one. Without a host the address in use stays.
    QString host;
    QStringList rest;
    if (addr.startsWith(QLatin1Char('['))) {
        const int close = addr.indexOf(QLatin1Char(']'));
        if (close > 1) {
            host = addr.mid(1, close - 1);
            rest = addr.mid(close + 1).split(QLatin1Char(':'), Qt::SkipEmptyParts);
        }
    } else {
        rest = addr.split(QLatin1Char(':'));
        host = rest.takeFirst();
        rest.removeAll(QString());
    }
    if (!host.isEmpty()) {
        m_sourceHost = host;
        m_sourcePort = defaultPort;
        if (!rest.isEmpty()) {
            bool ok = false;
            const qlonglong port = rest.at(0).toLongLong(&ok, 10);
            // A number that is no port counts as no port.
            if (ok && port >= 1 && port <= 65535)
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
    qCDebug(lcLatency, "feed-read %lld", latencyStampNs());
    m_parser.feed(bytes.constData(), bytes.size(), [this](const RunData &data) {
        announceRun();
        publish(data);
    });
    announceRun();
}

void OrbitsSourceProcessor::announceRun()
{
    // Before the run data that came after the announcement; two in one read count as the last.
    if (m_parser.runsAnnounced() == m_runsAnnounced)
        return;
    m_runsAnnounced = m_parser.runsAnnounced();
    emit runAnnounced(m_parser.runName());
}

void OrbitsSourceProcessor::publish(const RunData &data)
{
    if (m_publicationWaiting) {
        m_newest = data;
        return;
    }
    m_publicationWaiting = true;
    emit runDataUpdated(data.toJson());
}

void OrbitsSourceProcessor::publicationTaken()
{
    m_publicationWaiting = false;
    if (m_newest) {
        publish(*m_newest);
        m_newest.reset();
    }
}
