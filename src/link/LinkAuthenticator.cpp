/*
 * Seals outgoing datagrams with a trailer and opens incoming ones. Opening checks the HMAC, then
 * checks that the datagram is addressed to this end's session and that its counter is above the
 * last one taken from the sender's session. seal raises a single counter of its own. open keeps
 * the last counter for each sender session, at most maxSessions of them, and forgets the oldest
 * first. Without a key, both pass the bytes unchanged.
 */
#include "LinkAuthenticator.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QtEndian>

#include "ConstantTime.h"

namespace {

// Trailer offsets: from at 4, to at 12, counter at 20 and the MAC at 28. The MAC covers everything
// before its own offset.
constexpr char magic[] = "LMK2";
constexpr int magicSize = 4;
constexpr int macSize = 32;
constexpr int fromAt = magicSize;
constexpr int toAt = fromAt + 8;
constexpr int counterAt = toAt + 8;
constexpr int macAt = counterAt + 8;

quint64 randomSession()
{
    quint64 session = 0;
    // A `to` of 0 means "session unknown", so this end's own session is redrawn until it is
    // nonzero.
    while (session == 0)
        session = QRandomGenerator::system()->generate64();
    return session;
}

void appendNumber(QByteArray &bytes, quint64 value)
{
    char buffer[8];
    qToBigEndian(value, buffer);
    bytes.append(buffer, 8);
}

} // namespace

LinkAuthenticator::LinkAuthenticator(const QByteArray &key, quint64 session)
    : m_key(key)
    , m_session(session != 0 ? session : randomSession())
{
}

QByteArray LinkAuthenticator::mac(const QByteArray &datagram, int size, const QHostAddress &from) const
{
    QMessageAuthenticationCode code(QCryptographicHash::Sha256, m_key);
    code.addData(datagram.constData(), size);
    bool ipv4 = false;
    const quint32 address = from.toIPv4Address(&ipv4);
    char bytes[4];
    // A sender address that is not IPv4, an empty one included, enters the MAC as four zero bytes.
    qToBigEndian(ipv4 ? address : 0u, bytes);
    code.addData(bytes, 4);
    return code.result();
}

bool LinkAuthenticator::looksSealed(const QByteArray &datagram)
{
    return datagram.size() >= trailerSize
           && ConstantTime::equal(datagram.constData() + datagram.size() - trailerSize, magic, magicSize);
}

QByteArray LinkAuthenticator::seal(const QByteArray &payload, quint64 to, const QHostAddress &from)
{
    if (!keyed())
        return payload;
    QByteArray sealed;
    sealed.reserve(payload.size() + trailerSize);
    sealed.append(payload);
    sealed.append(magic, magicSize);
    appendNumber(sealed, m_session);
    appendNumber(sealed, to);
    // Pre-increment makes the first counter 1, and each later datagram carries a higher one.
    appendNumber(sealed, ++m_counter);
    // The MAC covers the payload and the first 28 trailer bytes, the same span open recomputes as
    // trailerAt + macAt.
    sealed.append(mac(sealed, sealed.size(), from));
    return sealed;
}

LinkAuthenticator::Opened LinkAuthenticator::open(const QByteArray &datagram, const QHostAddress &sender)
{
    Opened opened;
    if (!keyed()) {
        opened.verdict = Verdict::Fresh;
        opened.payload = datagram;
        return opened;
    }
    if (datagram.size() < trailerSize)
        return opened;
    const int trailerAt = datagram.size() - trailerSize;
    const char *trailer = datagram.constData() + trailerAt;
    // A datagram without the magic fails here as Forged, before any MAC is computed.
    if (!ConstantTime::equal(trailer, magic, magicSize))
        return opened;
    const QByteArray expected = mac(datagram, trailerAt + macAt, sender);
    if (!ConstantTime::equal(trailer + macAt, expected.constData(), macSize))
        return opened;
    opened.from = qFromBigEndian<quint64>(trailer + fromAt);
    opened.to = qFromBigEndian<quint64>(trailer + toAt);
    const quint64 counter = qFromBigEndian<quint64>(trailer + counterAt);
    opened.payload = datagram.left(trailerAt);
    const auto last = m_lastCounter.constFind(opened.from);
    // A correct MAC with the wrong `to`, or with a counter already taken, is Stale rather than
    // Forged, and it returns with from, to and payload filled in.
    if (opened.to != m_session || (last != m_lastCounter.cend() && counter <= *last)) {
        opened.verdict = Verdict::Stale;
        return opened;
    }
    if (last == m_lastCounter.cend()) {
        // Example: with 64 sessions known, a 65th sender drops the first one recorded. That
        // dropped sender's datagrams are then taken at any counter, as long as they are addressed
        // to this session.
        if (m_sessionsByAge.size() >= maxSessions)
            m_lastCounter.remove(m_sessionsByAge.takeFirst());
        m_sessionsByAge.append(opened.from);
    }
    // The last counter moves only on a fresh datagram, so a stale one never raises it.
    m_lastCounter.insert(opened.from, counter);
    opened.verdict = Verdict::Fresh;
    return opened;
}
