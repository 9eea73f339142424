#pragma once

#include <QAbstractSocket>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

#include "Clock.h"
#include "OrbitsStreamParser.h"
#include "TcpKeepAlive.h"
#include "WorkerThread.h"

class ClockTimer;
class QTcpSocket;

// Lives in a thread of its own: holds the connection to the timing software, reconnects
// 3000 ms after every failure or loss, for ever, and parses what arrives. A connection that
// stops answering counts as lost (keepalive), and so does an attempt that hangs. Each cause of
// a failure is logged once, until it changes, the feed connects or the address changes. Its
// timers come from the clock it is given, made in its thread.
class OrbitsSourceProcessor : public QObject
{
    Q_OBJECT

public:
    // Why the feed is down; None while it is connected or no attempt has ended yet.
    enum class DownCause { None, HostNotFound, Refused, NoAnswer, Lost, InvalidAddress };
    Q_ENUM(DownCause)

    static constexpr quint16 defaultPort = 50000;
    static constexpr int reconnectDelayMs = 3000;
    static constexpr int attemptTimeoutMs = 10000;
    // What the socket may hold unread: beyond it the sender waits, not our memory.
    static constexpr qint64 readBufferSize = 256 * 1024;

    explicit OrbitsSourceProcessor(TcpKeepAlive keepAlive = {}, Clock &clock = Clock::system());
    ~OrbitsSourceProcessor() override;

    // host[:port] or [host][:port] (an IPv6 address in brackets), the port 1 to 65535, without
    // blanks: as the operator panel checks it. The port is the default where none is given.
    static bool parseAddress(const QString &text, QString &host, quint16 &port);

signals:
    // The cause is None when connected.
    void connectionState(bool value, OrbitsSourceProcessor::DownCause cause);
    // Not emitted again until publicationTaken() confirms the last one.
    void runDataUpdated(QJsonObject data);
    // A run announced ($B), with its name.
    void runAnnounced(QString name);
    // The timing software reset ($I): the run is over.
    void feedReset();

private slots:
    void dataReceived();

public slots:
    // Trimmed; one that fails parseAddress() changes nothing (the very first starts the feed at
    // the address in use, the default).
    void setSourceAddress(const QString &addr);
    // The screen has handled the last runDataUpdated: the next one may go.
    void publicationTaken();

private:
    void startWorker();
    void stopWorker();
    void attemptConnection();
    void attemptTimedOut();
    // Idle until the first address; Waiting for the reconnect after a failure or loss.
    enum class Phase { Idle, Connecting, Connected, Waiting };

    void restart();
    void connected();
    void enableKeepAlive();
    void failed(QAbstractSocket::SocketError error);
    void lost(DownCause cause, const QString &detail);
    void report(bool isConnected, DownCause cause, const QString &detail = {});
    void publish(const RunData &data);
    void announceRun();

    QString m_sourceHost = QStringLiteral("localhost");
    quint16 m_sourcePort = defaultPort;
    Phase m_phase = Phase::Idle;
    DownCause m_cause = DownCause::None;
    DownCause m_loggedCause = DownCause::None;
    TcpKeepAlive m_keepAlive;
    Clock &m_clock;
    std::unique_ptr<QTcpSocket> m_socket;
    std::unique_ptr<ClockTimer> m_reconnectTimer;
    std::unique_ptr<ClockTimer> m_attemptTimer;
    OrbitsStreamParser m_parser;
    // At most one publication waits for the screen; what comes meanwhile is kept here, each
    // record replacing the one before, so a burst cannot queue up behind a busy screen.
    bool m_publicationWaiting = false;
    std::optional<RunData> m_newest;
    quint64 m_runsAnnounced = 0;
    quint64 m_resets = 0;
    WorkerThread m_thread; // last: see WorkerThread
};
