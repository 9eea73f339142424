#pragma once

#include <QElapsedTimer>
#include <QHostAddress>
#include <QImage>
#include <QJsonObject>
#include <QMutex>
#include <QObject>

#include <array>
#include <memory>

#include "CallBacklog.h"
#include "CallRateLimit.h"
#include "LinkPorts.h"
#include "PeerSelector.h"
#include "WarningLimiter.h"
#include "WorkerThread.h"

class QTimer;
class QUdpSocket;

// The app side of the link, in a thread of its own: hears the controller unit's presence,
// keeps the peer state, sends commands, brightness and panel frames to the unit, and turns the
// peer's "FUNC:" datagrams into call texts. Only the peer's calls run, and the peer stays the
// peer while it announces itself (PeerSelector). Commands and frames go out from the caller's
// own thread: a wake-up of the link thread on a busy machine held the tail of every action.
class AppSocket : public QObject
{
    Q_OBJECT

public:
    static constexpr int presenceTimeoutMs = 10000;

    explicit AppSocket(const LinkPorts &ports = {});
    ~AppSocket() override;

    // The screen has taken a call that runQmlFunc handed it. Any thread.
    void callTaken() { m_backlog.taken(); }

signals:
    void lumetraState(QJsonObject data);
    void runQmlFunc(QString val);
    // The receive port could not be bound: nothing will be heard.
    void portBusy(int port);

private slots:
    void dataReceived();

public slots:
    // Both may be called from any thread.
    void sendCommand(const QString &val);
    void sendImage(const QImage &img);
    // A command sent in answer to the peer, while one of its calls runs: it goes out only as far
    // as the peer has sent at least as many bytes as it has been answered with, so that a host
    // forging the peer's address cannot make the program send more than it sends itself.
    void sendAnswer(const QString &val);
    // Emits portBusy again if the bind failed: the facade connects after the thread started.
    void reportPortState();

private:
    void startWorker();
    void stopWorker();
    void presence(const QHostAddress &sender, const QString &text);
    void presenceTimeout();
    void send(const QByteArray &datagram);
    void functionCall(const QHostAddress &sender, const QString &text);
    void setOtherAddress(const QHostAddress &other);
    void publishOtherAddress();
    void refreshBroadcastAddresses(qint64 nowMs);
    void reportBindFailure();
    void addAnswerCredit(qint64 bytes);

    QMutex m_sendLock; // guards m_peerAddress, m_lastBrightness, m_socketFd and the answer credit
    QHostAddress m_peerAddress;
    int m_socketFd = -1;
    std::unique_ptr<QUdpSocket> m_socket;
    std::unique_ptr<QTimer> m_presenceTimer;
    std::unique_ptr<QTimer> m_otherAddressTimer;
    QJsonObject m_peerState;
    int m_lastBrightness = 16;
    // Bytes the peer has sent and not yet been answered with; a few calls' worth at most.
    qint64 m_answerCredit = 0;
    static constexpr qint64 maxAnswerCredit = 4096;
    WarningLimiter m_droppedAnswerWarning;
    LinkPorts m_ports;
    CallRateLimit m_callLimit;
    CallBacklog m_backlog;
    CallRateLimit m_presenceLimit{20, 20};
    PeerSelector m_peers;
    QElapsedTimer m_clock;
    qint64 m_broadcastsRefreshedMs = -1;
    qint64 m_otherPublishedMs = -1;
    bool m_portBusy = false;
    WarningLimiter m_ignoredPresenceWarning;
    WarningLimiter m_otherUnitWarning{60000};
    WarningLimiter m_refusedCallWarning;
    WarningLimiter m_droppedCallWarning;
    WarningLimiter m_backlogWarning;
    // Room for the largest datagram and a terminating zero; the worker thread's alone.
    std::array<char, 65536> m_receiveBuffer;
    WorkerThread m_thread; // last: see WorkerThread
};
