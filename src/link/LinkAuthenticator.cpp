#include "LinkAuthenticator.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QtEndian>

namespace {

constexpr char magic[] = "LMK1";
constexpr int magicSize = 4;
constexpr int macSize = 32;
constexpr int fromAt = magicSize;
constexpr int toAt = fromAt + 8;
constexpr int counterAt = toAt + 8;
constexpr int macAt = counterAt + 8;

quint64 randomSession()
{
    quint64 session = 0;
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

// Compares all of both, whatever differs first: the time must not tell how much of a MAC was right.
bool sameBytes(const char *a, const char *b, int size)
{
    unsigned char difference = 0;
    for (int i = 0; i < size; ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

} // namespace

LinkAuthenticator::LinkAuthenticator(const QByteArray &key, quint64 session)
    : m_key(key)
    , m_session(session != 0 ? session : randomSession())
{
}

QByteArray LinkAuthenticator::mac(const QByteArray &datagram, int size) const
{
    QMessageAuthenticationCode code(QCryptographicHash::Sha256, m_key);
    code.addData(datagram.constData(), size);
    return code.result();
}

QByteArray LinkAuthenticator::seal(const QByteArray &payload, quint64 to)
{
    if (!keyed())
        return payload;
    QByteArray sealed;
    sealed.reserve(payload.size() + trailerSize);
    sealed.append(payload);
    sealed.append(magic, magicSize);
    appendNumber(sealed, m_session);
    appendNumber(sealed, to);
    appendNumber(sealed, ++m_counter);
    sealed.append(mac(sealed, sealed.size()));
    return sealed;
}

LinkAuthenticator::Opened LinkAuthenticator::open(const QByteArray &datagram)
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
    if (!sameBytes(trailer, magic, magicSize))
        return opened;
    const QByteArray expected = mac(datagram, trailerAt + macAt);
    if (!sameBytes(trailer + macAt, expected.constData(), macSize))
        return opened;
    opened.from = qFromBigEndian<quint64>(trailer + fromAt);
    opened.to = qFromBigEndian<quint64>(trailer + toAt);
    const quint64 counter = qFromBigEndian<quint64>(trailer + counterAt);
    opened.payload = datagram.left(trailerAt);
    const auto last = m_lastCounter.constFind(opened.from);
    if (opened.to != m_session || (last != m_lastCounter.cend() && counter <= *last)) {
        opened.verdict = Verdict::Stale;
        return opened;
    }
    if (last == m_lastCounter.cend()) {
        if (m_sessionsByAge.size() >= maxSessions)
            m_lastCounter.remove(m_sessionsByAge.takeFirst());
        m_sessionsByAge.append(opened.from);
    }
    m_lastCounter.insert(opened.from, counter);
    opened.verdict = Verdict::Fresh;
    return opened;
}
