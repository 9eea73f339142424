#pragma once

#include <QHostAddress>
#include <QImage>
#include <QJsonObject>
#include <QObject>

#include <memory>

#include "CallRateLimit.h"
#include "LinkPorts.h"
#include "WorkerThread.h"

class QTimer;
class QUdpSocket;

// The app side of the link, in a thread of its own: hears the controller unit's presence,
// keeps the peer state, sends commands, brightness and panel frames to the unit, and turns the
// unit's "FUNC:" datagrams into call texts.
class AppSocket : public QObject
{
    Q_OBJECT

public:
    static constexpr int presenceTimeoutMs = 10000;

    explicit AppSocket(const LinkPorts &ports = {});
    ~AppSocket() override;

signals:
    void lumetraState(QJsonObject data);
    void runQmlFunc(QString val);

private slots:
    void dataReceived();

public slots:
    void sendCommand(const QString &val);
    void sendImage(const QImage &img);

private:
    void startWorker();
    void stopWorker();
    void presence(const QHostAddress &sender, const QString &text);
    void presenceTimeout();
    void send(const QByteArray &datagram);

    QHostAddress m_peerAddress;
    std::unique_ptr<QUdpSocket> m_socket;
    std::unique_ptr<QTimer> m_presenceTimer;
    QJsonObject m_peerState;
    int m_lastBrightness = 16;
    LinkPorts m_ports;
    CallRateLimit m_callLimit;
    WorkerThread m_thread; // last: see WorkerThread
};
