/*
 * Replays the recording to each TCP client on that client's own schedule, measured from when it
 * connected. serve gives the client a single-shot timer from the clock, plus a next-piece index
 * and a loop-round counter, all captured by a step lambda. Each step writes every piece that is
 * already due, then arms the timer for the next piece. At the end it either disconnects or wraps
 * to the next round when looping.
 */
#include "ReplayServer.h"

#include <QTcpSocket>
#include <QTextStream>

#include <cmath>
#include <memory>

#include "ClockTimer.h"

ReplayServer::ReplayServer(const Recording &recording, double speed, bool loop, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_recording(recording)
    , m_speed(speed)
    , m_loop(loop)
    , m_clock(clock)
{
    // One newConnection signal can stand for several queued clients, so all of them are drained.
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *client = m_server.nextPendingConnection())
            serve(client);
    });
}

bool ReplayServer::listen(const QHostAddress &address, quint16 port)
{
    return m_server.listen(address, port);
}

void ReplayServer::serve(QTcpSocket *client)
{
    const QString who = QStringLiteral("%1:%2").arg(client->peerAddress().toString()).arg(client->peerPort());
    QTextStream(stderr) << "timing-replay: client " << who << " connected\n";

    // Everything of one client lives in its socket: the timer and the position.
    ClockTimer *timer = m_clock.createTimer(client);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    const qint64 startMs = m_clock.nowMs();
    // The counters are shared so that the direct step() call and the copy held by the timer
    // connection advance the same position.
    auto next = std::make_shared<int>(0);
    auto round = std::make_shared<qint64>(0);

    auto step = [this, client, timer, startMs, next, round] {
        const auto &pieces = m_recording.pieces;
        while (true) {
            if (*next >= pieces.size()) {
                if (!m_loop) {
                    client->disconnectFromHost();
                    return;
                }
                *next = 0;
                ++*round;
            }
            // For example, lengthMs 4000, round 1, atMs 1000 and speed 10 give a due time of 500
            // ms after connect.
            const qint64 due = std::llround((*round * m_recording.lengthMs
                                             + pieces.at(*next).atMs) / m_speed);
            const qint64 wait = due - (m_clock.nowMs() - startMs);
            // Pieces already overdue, for instance after a stall, are written together in one
            // burst.
            if (wait > 0) {
                // Capping the wait at one day keeps the value within int range.
                timer->start(int(qMin<qint64>(wait, 24 * 3600 * 1000)));
                return;
            }
            client->write(pieces.at(*next).bytes);
            ++*next;
        }
    };
    connect(timer, &ClockTimer::timeout, client, step);
    connect(client, &QTcpSocket::disconnected, client, [client, who] {
        QTextStream(stderr) << "timing-replay: client " << who << " gone\n";
        client->deleteLater();
    });
    // This first call sends every piece due at offset 0 straight away and arms the timer for the
    // rest.
    step();
}
