#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>

#include <memory>

#include "CallRateLimit.h"
#include "LinkPorts.h"
#include "WorkerThread.h"

class QTimer;
class QUdpSocket;

// The controller unit's end of the link, in a thread of its own: announces the unit on every
// broadcast-capable interface, hands "FUNC:" calls to the screen, passes "BRIGHT:" on to the
// local panel sender, and replies to whoever spoke last.
class ControlSocket : public QObject
{
    Q_OBJECT

public:
    static constexpr int presenceIntervalMs = 2000;

    // With announce false nothing is broadcast until sendPresenceData is called.
    explicit ControlSocket(const LinkPorts &ports = {}, bool announce = true);
    ~ControlSocket() override;

signals:
    void runQmlFunc(QString);

private slots:
    void dataReceived();
    void sendPresenceData();

public slots:
    void sendCommand(const QString &val);

private:
    void startWorker();
    void stopWorker();

    std::unique_ptr<QUdpSocket> m_socket;
    std::unique_ptr<QTimer> m_presenceTimer;
    QHostAddress m_lastSender;
    LinkPorts m_ports;
    CallRateLimit m_callLimit;
    bool m_announce;
    WorkerThread m_thread; // last: see WorkerThread
};
