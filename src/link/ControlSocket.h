#pragma once

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <array>
#include <memory>

#include "CallBacklog.h"
#include "CallRateLimit.h"
#include "LinkPorts.h"
#include "WarningLimiter.h"
#include "WorkerThread.h"

class QTimer;
class QUdpSocket;

// The controller unit's end of the link, in a thread of its own: announces the unit on every
// broadcast-capable interface, hands "FUNC:" calls to the screen, passes "BRIGHT:" on to the
// local panel sender, and replies to the operator: the last host whose call or brightness it
// took. Anything else from the network moves nothing.
class ControlSocket : public QObject
{
    Q_OBJECT

public:
    static constexpr int presenceIntervalMs = 2000;

    // With announce false nothing is broadcast until sendPresenceData is called.
    explicit ControlSocket(const LinkPorts &ports = {}, bool announce = true);
    ~ControlSocket() override;

    // The screen has taken a call that runQmlFunc handed it. Any thread.
    void callTaken() { m_backlog.taken(); }

signals:
    void runQmlFunc(QString);
    // The receive port could not be bound: nothing will be heard.
    void portBusy(int port);

private slots:
    void dataReceived();
    void sendPresenceData();

public slots:
    void sendCommand(const QString &val);
    // A command sent in answer to a call while it runs: it goes out only as far as the operator
    // has sent at least as many bytes as it has been answered with, so that a host forging
    // another's address cannot make the unit send that one more than it sends itself.
    void sendAnswer(const QString &val);
    // Emits portBusy again if the bind failed: the facade connects after the thread started.
    void reportPortState();

private:
    void startWorker();
    void stopWorker();
    void functionCall(const QHostAddress &sender, const QString &rest);
    void brightness(const QHostAddress &sender, const QString &text);
    void reportBindFailure();
    // `sender` is the operator now; it has sent `bytes` more.
    void heardOperator(const QHostAddress &sender, qint64 bytes);

    std::unique_ptr<QUdpSocket> m_socket;
    std::unique_ptr<QTimer> m_presenceTimer;
    QHostAddress m_lastSender;
    // Bytes the operator has sent and not yet been answered with; a few calls' worth at most.
    qint64 m_answerCredit = 0;
    static constexpr qint64 maxAnswerCredit = 4096;
    LinkPorts m_ports;
    CallRateLimit m_callLimit;
    CallBacklog m_backlog;
    bool m_announce;
    bool m_portBusy = false;
    QElapsedTimer m_clock;
    WarningLimiter m_refusedCallWarning;
    WarningLimiter m_droppedCallWarning;
    WarningLimiter m_backlogWarning;
    WarningLimiter m_refusedBrightnessWarning;
    WarningLimiter m_droppedAnswerWarning;
    // Room for the largest datagram and a terminating zero; the worker thread's alone.
    std::array<char, 65536> m_receiveBuffer;
    WorkerThread m_thread; // last: see WorkerThread
};
