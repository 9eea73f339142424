#pragma once

#include <QHostAddress>
#include <QList>

// Which host is the other end of the link: on the app side the announcing unit, on the unit the
// operator whose calls and brightness it takes. The peer stays the peer while it keeps being
// heard: another host takes its place only after the peer has been silent for the presence
// timeout, and until then it is only noted as a rival for the operator to see. A broadcast,
// multicast or unspecified address is no host at all. Calls run only from the peer.
// Time is passed in, so the rules can be tested without waiting.
class PeerSelector
{
public:
    static constexpr qint64 presenceTimeoutMs = 10000;

    enum class Presence {
        Peer,    // the sender is the peer (it was, or it has just become it)
        Rival,   // another unit announces while the peer is alive; nothing changes
        Ignored, // not a unit's address
    };

    Presence presence(const QHostAddress &sender, qint64 nowMs);

    // The peer was heard from in another way than its presence (its report): it is alive.
    void heard(const QHostAddress &sender, qint64 nowMs);

    // Whether a call from `sender` may run: only the peer's do.
    bool acceptsCall(const QHostAddress &sender) const;

    // Whether `sender`, heard now, would be the peer: it is, or there is none, or the peer has
    // been silent for the timeout. Changes nothing.
    bool mayBePeer(const QHostAddress &sender, qint64 nowMs) const;

    QHostAddress peer() const { return m_peer; }

    // The other announcer heard within the presence timeout, or a null address.
    QHostAddress rival(qint64 nowMs) const;

    // The broadcast addresses of this host's networks: presence from them is ignored too.
    void setBroadcastAddresses(const QList<QHostAddress> &addresses) { m_broadcasts = addresses; }

    // Whether a presence from `address` can come from a unit at all.
    bool isUnitAddress(const QHostAddress &address) const;

private:
    static bool same(const QHostAddress &a, const QHostAddress &b);

    QHostAddress m_peer;
    qint64 m_peerHeardMs = 0;
    QHostAddress m_rival;
    qint64 m_rivalHeardMs = 0;
    QList<QHostAddress> m_broadcasts;
};
