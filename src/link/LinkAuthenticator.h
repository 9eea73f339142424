#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QtGlobal>

// The link key: with one, every datagram between the two ends carries a trailer that proves it
// comes from a holder of the key, from the address it arrives from, and is fresh. Without one,
// datagrams pass unchanged.
//
// The trailer, appended to the datagram's own bytes (integers big-endian):
//   "LMK2" | from: the sender's session (8) | to: the receiver's session, 0 while unknown (8)
//   | counter (8) | HMAC-SHA256 of the datagram's bytes, the 28 bytes before it and the
//   sender's IPv4 address (4, not sent: the receiver takes the address it came from) (32)
// Each end draws a random session at start. A datagram is fresh when it is addressed to this
// end's own session and its counter is above the last one taken from its sender's session: what
// was captured before this end started cannot be addressed to it, and what was captured since
// has been taken already. An end learns the other's session from a fresh datagram; the app side
// answers a presence that does not yet know its session with an empty datagram addressed to the
// unit's session (the challenge), and the unit's next presence, addressed to the app side's
// session, is fresh.
//
// The sender's address under the MAC binds the key to the two ends: a host without the key that
// passes on a sealed datagram from its own address (a relay) sends a forgery, so a challenge
// never goes to it and it never becomes either end's peer. The receiver is bound by its session,
// which only it answers to. The sender seals with the address the kernel sends from
// (LinkSender looks it up for each destination; the unit's presence uses each network's own).
//
// Threads: seal is called under the sender's lock, open on the link thread only; the two share
// only the key and the session, which never change.
class LinkAuthenticator
{
public:
    static constexpr int trailerSize = 4 + 8 + 8 + 8 + 32;
    static constexpr int minKeyBytes = 16;

    enum class Verdict {
        Fresh,  // authentic and fresh: to be handled
        Stale,  // authentic, but not addressed to this session or taken already
        Forged, // no trailer, or one that the key did not make
    };

    struct Opened
    {
        Verdict verdict = Verdict::Forged;
        QByteArray payload; // the datagram's own bytes, once authentic
        quint64 from = 0;
        quint64 to = 0;
    };

    // An empty key: no key, nothing sealed or checked. `session` 0 draws a random one.
    explicit LinkAuthenticator(const QByteArray &key = {}, quint64 session = 0);

    bool keyed() const { return !m_key.isEmpty(); }
    quint64 session() const { return m_session; }

    // `payload` with the trailer for the other end's session `to` (0 while unknown) and the next
    // counter, sent from `from`; unchanged without a key.
    QByteArray seal(const QByteArray &payload, quint64 to, const QHostAddress &from = {});

    // Checks a datagram received from `sender`; without a key it is fresh as it stands.
    Opened open(const QByteArray &datagram, const QHostAddress &sender = {});

    // Whether `datagram` ends in a trailer of this kind, whoever made it: a keyless end hearing
    // a keyed one, and a keyed end hearing a wrong key, can say so.
    static bool looksSealed(const QByteArray &datagram);

    // How many senders' sessions keep their last counter: more than a unit's or an operator's
    // restarts in a day; the oldest is forgotten first.
    static constexpr int maxSessions = 64;

private:
    QByteArray mac(const QByteArray &datagram, int size, const QHostAddress &from) const;

    const QByteArray m_key;
    const quint64 m_session;
    quint64 m_counter = 0;
    QHash<quint64, quint64> m_lastCounter;
    QList<quint64> m_sessionsByAge;
};
