/*
 * Picks the other end of the link from the presence announcements it hears, keeping each host's
 * last-heard time. A new sender replaces the peer only when there is no peer yet or the peer has
 * been silent for presenceTimeoutMs. Until then the new sender is only recorded as the rival.
 * Example: the peer is heard at 0 and another host at 9999, so that host is a rival; heard again
 * at 10000, it becomes the peer.
 */
#include "PeerSelector.h"

PeerSelector::Presence PeerSelector::presence(const QHostAddress &sender, qint64 nowMs)
{
    if (!isUnitAddress(sender))
        return Presence::Ignored;
    if (mayBePeer(sender, nowMs)) {
        // The stored form is kept when the address is equal under tolerant conversion, for example
        // IPv4 against IPv4-mapped IPv6.
        if (!same(sender, m_peer))
            m_peer = sender;
        m_peerHeardMs = nowMs;
        if (same(m_rival, sender))
            m_rival.clear();
        return Presence::Peer;
    }
    // A peer that has been replaced is not recorded as the rival.
    m_rival = sender;
    m_rivalHeardMs = nowMs;
    return Presence::Rival;
}

bool PeerSelector::acceptsCall(const QHostAddress &sender) const
{
    return !m_peer.isNull() && same(sender, m_peer);
}

bool PeerSelector::mayBePeer(const QHostAddress &sender, qint64 nowMs) const
{
    return isUnitAddress(sender)
           && (m_peer.isNull() || same(sender, m_peer) || nowMs - m_peerHeardMs >= presenceTimeoutMs);
}

QHostAddress PeerSelector::rival(qint64 nowMs) const
{
    if (m_rival.isNull() || nowMs - m_rivalHeardMs >= presenceTimeoutMs)
        return {};
    return m_rival;
}

bool PeerSelector::isUnitAddress(const QHostAddress &address) const
{
    if (address.isNull() || address.isBroadcast() || address.isMulticast())
        return false;
    if (same(address, QHostAddress(QHostAddress::AnyIPv4)) || same(address, QHostAddress(QHostAddress::AnyIPv6)))
        return false;
    for (const QHostAddress &broadcast : m_broadcasts) {
        if (same(address, broadcast))
            return false;
    }
    return true;
}

bool PeerSelector::same(const QHostAddress &a, const QHostAddress &b)
{
    return a.isEqual(b, QHostAddress::TolerantConversion);
}

void PeerSelector::heard(const QHostAddress &sender, qint64 nowMs)
{
    // Only refreshes the current peer's time; it never makes a sender the peer.
    if (!m_peer.isNull() && same(sender, m_peer))
        m_peerHeardMs = nowMs;
}
