#include "OrbitsSourceProcessor.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUrl>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "ClockTimer.h"
#include "LatencyLog.h"

namespace {

const char *causeName(OrbitsSourceProcessor::DownCause cause)
{
    using Cause = OrbitsSourceProcessor::DownCause;
    switch (cause) {
    case Cause::None:
        break;
    case Cause::HostNotFound:
        return "host not found";
    case Cause::Refused:
        return "connection refused";
    case Cause::NoAnswer:
        return "no answer";
    case Cause::Lost:
        return "connection lost";
    case Cause::InvalidAddress:
        return "invalid address";
    }
    return "";
}

} // namespace

OrbitsSourceProcessor::OrbitsSourceProcessor(TcpKeepAlive keepAlive, Clock &clock)
    : m_keepAlive(keepAlive)
    , m_clock(clock)
    , m_thread(QStringLiteral("timing-feed"), this, &OrbitsSourceProcessor::startWorker,
               &OrbitsSourceProcessor::stopWorker)
{
    // It crosses to the screen's thread in a queued signal.
    qRegisterMetaType<DownCause>();
}

OrbitsSourceProcessor::~OrbitsSourceProcessor() = default;

void OrbitsSourceProcessor::startWorker()
{
    m_socket = std::make_unique<QTcpSocket>();
    m_reconnectTimer.reset(m_clock.createTimer());
    m_reconnectTimer->setSingleShot(true);
    m_reconnectTimer->setTimerType(Qt::PreciseTimer); // never sooner than 3000 ms after a loss
    connect(m_reconnectTimer.get(), &ClockTimer::timeout, this, &OrbitsSourceProcessor::attemptConnection);
    // Without it an attempt towards a host that is gone hangs for minutes in SYN retries.
    m_attemptTimer.reset(m_clock.createTimer());
    m_attemptTimer->setSingleShot(true);
    connect(m_attemptTimer.get(), &ClockTimer::timeout, this, &OrbitsSourceProcessor::attemptTimedOut);
    m_socket->setReadBufferSize(readBufferSize);
    connect(m_socket.get(), &QTcpSocket::connected, this, &OrbitsSourceProcessor::connected);
    connect(m_socket.get(), &QTcpSocket::disconnected, this,
            [this] { lost(DownCause::Lost, QStringLiteral("closed")); });
    connect(m_socket.get(), &QTcpSocket::errorOccurred, this, &OrbitsSourceProcessor::failed);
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
    m_phase = Phase::Connecting;
    m_parser.clearLine();
    m_attemptTimer->start(attemptTimeoutMs);
    m_socket->connectToHost(m_sourceHost, m_sourcePort, QIODevice::ReadWrite);
}

void OrbitsSourceProcessor::attemptTimedOut()
{
    if (m_phase == Phase::Connecting)
        lost(DownCause::NoAnswer, QStringLiteral("attempt given up after %1 ms").arg(attemptTimeoutMs));
}

void OrbitsSourceProcessor::connected()
{
    m_phase = Phase::Connected;
    m_attemptTimer->stop();
    // Whatever this stream is, its run starts afresh: no last lap or finish carried over.
    m_parser.newRun();
    enableKeepAlive();
    m_reconnectTimer->stop();
    report(true, DownCause::None);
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

void OrbitsSourceProcessor::failed(QAbstractSocket::SocketError error)
{
    DownCause cause = DownCause::NoAnswer; // timeouts, no route, network errors
    switch (error) {
    case QAbstractSocket::HostNotFoundError:
        // A name no lookup can take (an empty label, one over 63 characters) is not looked up.
        cause = QHostAddress(m_sourceHost).isNull() && QUrl::toAce(m_sourceHost).isEmpty()
                ? DownCause::InvalidAddress
                : DownCause::HostNotFound;
        break;
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::SocketAccessError:
        cause = DownCause::Refused;
        break;
    case QAbstractSocket::RemoteHostClosedError:
        cause = DownCause::Lost;
        break;
    case QAbstractSocket::UnsupportedSocketOperationError:
        cause = DownCause::InvalidAddress;
        break;
    default:
        break;
    }
    lost(cause, m_socket->errorString());
}

void OrbitsSourceProcessor::lost(DownCause cause, const QString &detail)
{
    // A failure is handled once: the socket may report it twice (an error, then disconnected),
    // and what our own abort reports is no failure.
    if (m_phase != Phase::Connecting && m_phase != Phase::Connected)
        return;
    // Whatever the socket says, a connection that was up has been lost.
    if (m_phase == Phase::Connected)
        cause = DownCause::Lost;
    m_phase = Phase::Waiting;
    m_attemptTimer->stop();
    m_socket->abort();
    // Before the report: whoever hears of the loss finds the reconnect under way.
    m_reconnectTimer->start(reconnectDelayMs);
    report(false, cause, detail);
}

void OrbitsSourceProcessor::report(bool isConnected, DownCause cause, const QString &detail)
{
    // Once per cause: not again on each reconnect while it stays the same.
    if (cause != DownCause::None && cause != m_loggedCause) {
        const bool bracketed = m_sourceHost.contains(QLatin1Char(':'));
        qWarning("Timing feed %s%s%s:%u down: %s (%s)", bracketed ? "[" : "", qPrintable(m_sourceHost),
                 bracketed ? "]" : "", unsigned(m_sourcePort), causeName(cause), qPrintable(detail));
    }
    m_loggedCause = cause;
    m_cause = cause;
    emit connectionState(isConnected, cause);
}

bool OrbitsSourceProcessor::parseAddress(const QString &text, QString &host, quint16 &port)
{
    static const QRegularExpression pattern(
        QStringLiteral("\\A(?:\\[([^\\[\\]\\s]+)\\]|([^\\s:\\[\\]]+))(?::([0-9]+))?\\z"),
        QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return false;
    quint16 number = defaultPort;
    if (!match.captured(3).isEmpty()) {
        bool ok = false;
        const uint value = match.captured(3).toUInt(&ok, 10);
        if (!ok || value < 1 || value > 65535)
            return false;
        number = quint16(value);
    }
    host = match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
    port = number;
    return true;
}

void OrbitsSourceProcessor::setSourceAddress(const QString &addr)
{
    QString host;
    quint16 port = defaultPort;
    if (parseAddress(addr.trimmed(), host, port)) {
        m_sourceHost = host;
        m_sourcePort = port;
    } else {
        qWarning("Timing feed address \"%s\" not taken (not host[:port]); %s:%u stays",
                 qPrintable(addr.left(200)), qPrintable(m_sourceHost), unsigned(m_sourcePort));
        // The connection to the address in use stays.
        if (m_phase != Phase::Idle)
            return;
    }
    if (!m_socket)
        return;
    restart();
}

void OrbitsSourceProcessor::restart()
{
    const bool wasUp = m_phase == Phase::Connected;
    // What the abort reports is no failure of the new address.
    m_phase = Phase::Waiting;
    m_reconnectTimer->stop();
    m_attemptTimer->stop();
    m_socket->abort();
    // A new start: the causes of its failures are its own, logged afresh.
    if (wasUp || m_cause != DownCause::None)
        report(false, DownCause::None);
    m_loggedCause = DownCause::None;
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
    const bool run = m_parser.runsAnnounced() != m_runsAnnounced;
    const bool reset = m_parser.resets() != m_resets;
    m_runsAnnounced = m_parser.runsAnnounced();
    m_resets = m_parser.resets();
    // A run and a reset in one read: the one that came last goes last.
    if (reset && !m_parser.lastWasReset())
        emit feedReset();
    if (run)
        emit runAnnounced(m_parser.announcedName());
    if (reset && m_parser.lastWasReset())
        emit feedReset();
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
