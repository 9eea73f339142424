#pragma once

#include <QObject>
#include <QTcpServer>

#include "Clock.h"
#include "Recording.h"

// Serves the recording from its start to every client that connects, each at its own pace, by
// the clock it is given.
class ReplayServer : public QObject
{
    Q_OBJECT

public:
    ReplayServer(const Recording &recording, double speed, bool loop, Clock &clock = Clock::system(),
                 QObject *parent = nullptr);

    bool listen(const QHostAddress &address, quint16 port);
    QString errorString() const { return m_server.errorString(); }
    quint16 port() const { return m_server.serverPort(); }

private:
    void serve(QTcpSocket *client);

    QTcpServer m_server;
    const Recording m_recording;
    double m_speed;
    bool m_loop;
    Clock &m_clock;
};
