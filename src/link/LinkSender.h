#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QMutex>

#include "Clock.h"
#include "SendBudget.h"
#include "WarningLimiter.h"

class LinkAuthenticator;

// The send path of one end of the link: datagrams to the other end, and the answer credit.
// Every member may be called from any thread: the kernel takes datagrams on one socket from
// several threads, and the lock guards the rest. QUdpSocket itself stays with the link thread,
// which hands over its descriptor.
//
// What may be sent that the other end did not ask for is its budget's to decide (SendBudget).
//
// With a link key every datagram is sealed (LinkAuthenticator) for the other end's session.
class LinkSender
{
public:
    // `authenticator` seals what goes out, under this sender's lock; it outlives the sender.
    LinkSender(quint16 toPort, LinkAuthenticator *authenticator, Clock &clock = Clock::system());

    // The link thread's socket, bound to IPv4; -1 once it is closed.
    void setSocket(int descriptor);

    // `sender` is the other end now and has sent `bytes` more. What another host sent is no
    // credit for answering this one. `session` is its link session (0 without a key).
    void heard(const QHostAddress &sender, qint64 bytes, quint64 session);

    QHostAddress peer() const;

    // Sends to the other end; nothing goes out before one was heard (a null address would reach
    // this very host) or once the socket is closed. Whether it went out.
    bool send(const QByteArray &datagram);

    // Sends to `address`, sealed for `session`, whoever the other end is: the app side's
    // challenge to a unit that does not know its session yet.
    bool sendTo(const QHostAddress &address, const QByteArray &datagram, quint64 session);

    // The datagram as it goes to the other end from `from`; for the presence, which the link
    // thread sends to the broadcast addresses itself.
    QByteArray seal(const QByteArray &datagram, const QHostAddress &from);

    // Whether an answer of `bytes` is within the budget's credit; if so it is spent, else a
    // limited warning says what was not sent.
    bool spendCredit(const QByteArray &answer);

    SendBudget &budget() { return m_budget; }

private:
    bool sendLocked(const QHostAddress &address, const QByteArray &payload, quint64 session);
    // The address the kernel sends to `to` from: what the seal binds. Looked up again after a
    // while, since the host's networks may change.
    QHostAddress sourceFor(const QHostAddress &to);

    mutable QMutex m_lock;
    LinkAuthenticator *m_authenticator;
    quint16 m_toPort;
    int m_descriptor = -1;
    QHostAddress m_peer;
    quint64 m_peerSession = 0;
    SendBudget m_budget;
    QHostAddress m_sourceTo;
    QHostAddress m_source;
    qint64 m_sourceFoundMs = -1;
    Clock &m_clock;
    WarningLimiter m_droppedAnswerWarning;
    WarningLimiter m_sendErrorWarning;
};
