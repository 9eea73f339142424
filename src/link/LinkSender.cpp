/*
 * Sends datagrams to the other end of the link on a UDP descriptor that the link thread hands over
 * through setSocket. heard records the latest sender and its session, and gives the budget the
 * bytes it sent. send goes to that recorded peer, while sendTo goes to any address. Both end in
 * sendLocked, which seals the datagram when the authenticator is keyed. The seal binds the local
 * source address, which sourceFor finds and keeps for five seconds per destination. Everything
 * except sourceFor takes m_lock, and sourceFor is only reached with the lock already held.
 */
#include "LinkSender.h"

#include <QMutexLocker>

#include "LinkAuthenticator.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>

// The authenticator is dereferenced here, so it must not be null; the budget is told whether the
// link is keyed.
LinkSender::LinkSender(quint16 toPort, LinkAuthenticator *authenticator, Clock &clock)
    : m_authenticator(authenticator)
    , m_toPort(toPort)
    , m_budget(authenticator->keyed())
    , m_clock(clock)
{
}

void LinkSender::setSocket(int descriptor)
{
    QMutexLocker lock(&m_lock);
    m_descriptor = descriptor;
}

void LinkSender::heard(const QHostAddress &sender, qint64 bytes, quint64 session)
{
    QMutexLocker lock(&m_lock);
    m_peer = sender;
    m_peerSession = session;
    // Credit goes to this sender only; SendBudget decides what a change of host does to the
    // earlier credit.
    m_budget.heard(sender, bytes);
}

QHostAddress LinkSender::peer() const
{
    QMutexLocker lock(&m_lock);
    return m_peer;
}

bool LinkSender::spendCredit(const QByteArray &answer)
{
    QMutexLocker lock(&m_lock);
    // An answer longer than the credit is refused, with a limited warning naming the peer and a
    // cut copy of the text.
    if (!m_budget.spendAnswer(answer.size())) {
        m_droppedAnswerWarning.warn(QStringLiteral("Not sent to %1: an answer longer than what it sent: \"%2\"")
                                        .arg(m_peer.toString(), WarningLimiter::cut(QString::fromUtf8(answer))),
                                    m_clock.nowMs());
        return false;
    }
    return true;
}

bool LinkSender::send(const QByteArray &datagram)
{
    QMutexLocker lock(&m_lock);
    if (m_peer.isNull())
        return false;
    return sendLocked(m_peer, datagram, m_peerSession);
}

bool LinkSender::sendTo(const QHostAddress &address, const QByteArray &datagram, quint64 session)
{
    QMutexLocker lock(&m_lock);
    return sendLocked(address, datagram, session);
}

QByteArray LinkSender::seal(const QByteArray &datagram, const QHostAddress &from)
{
    QMutexLocker lock(&m_lock);
    // Always seals for the current peer's session, with the caller's address as the bound source.
    return m_authenticator->seal(datagram, m_peerSession, from);
}

QHostAddress LinkSender::sourceFor(const QHostAddress &address)
{
    const qint64 now = m_clock.nowMs();
    // The cache holds only for the same destination and under 5000 ms: found at 1000, a call at
    // 5999 reuses it and one at 6000 probes again. A failed probe's null result is cached the same
    // way.
    if (m_sourceFoundMs >= 0 && now - m_sourceFoundMs < 5000 && m_sourceTo == address)
        return m_source;
    // A connected datagram socket sends nothing: the kernel only picks the route and its source.
    QHostAddress source;
    const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe >= 0) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(m_toPort);
        // IPv4 only, matching the IPv4-bound descriptor.
        to.sin_addr.s_addr = htonl(address.toIPv4Address());
        sockaddr_in local{};
        socklen_t size = sizeof local;
        if (::connect(probe, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0
            && ::getsockname(probe, reinterpret_cast<sockaddr *>(&local), &size) == 0)
            source = QHostAddress(ntohl(local.sin_addr.s_addr));
        ::close(probe);
    }
    m_sourceTo = address;
    m_source = source;
    m_sourceFoundMs = now;
    return source;
}

bool LinkSender::sendLocked(const QHostAddress &address, const QByteArray &payload, quint64 session)
{
    if (address.isNull() || m_descriptor < 0)
        return false;
    // Unkeyed links send the payload unchanged, and then no source lookup is made.
    const QByteArray datagram = m_authenticator->keyed()
                                    ? m_authenticator->seal(payload, session, sourceFor(address))
                                    : payload;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(m_toPort);
    to.sin_addr.s_addr = htonl(address.toIPv4Address());
    const ssize_t sent = ::sendto(m_descriptor, datagram.constData(), size_t(datagram.size()), MSG_NOSIGNAL,
                                  reinterpret_cast<sockaddr *>(&to), sizeof to);
    // A partial send counts as a failure.
    if (sent == datagram.size())
        return true;
    // A full send buffer, no route, a refused port: said, at most once a second, not hidden.
    const int error = errno;
    m_sendErrorWarning.warn(QStringLiteral("Not sent to %1: %2")
                                .arg(address.toString(), QString::fromLocal8Bit(std::strerror(error))),
                            m_clock.nowMs());
    return false;
}
