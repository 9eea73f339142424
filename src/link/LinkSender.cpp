#include "LinkSender.h"

#include <QMutexLocker>

#include "LinkAuthenticator.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

LinkSender::LinkSender(quint16 toPort, LinkAuthenticator *authenticator)
    : m_authenticator(authenticator)
    , m_toPort(toPort)
{
    m_clock.start();
}

void LinkSender::setSocket(int descriptor)
{
    QMutexLocker lock(&m_lock);
    m_descriptor = descriptor;
}

void LinkSender::heard(const QHostAddress &sender, qint64 bytes, quint64 session)
{
    QMutexLocker lock(&m_lock);
    if (!m_peer.isEqual(sender, QHostAddress::TolerantConversion)) {
        m_credit = 0;
        m_peer = sender;
    }
    m_peerSession = session;
    m_credit = qMin(m_credit + bytes, maxAnswerCredit);
}

QHostAddress LinkSender::peer() const
{
    QMutexLocker lock(&m_lock);
    return m_peer;
}

bool LinkSender::spendCredit(const QByteArray &answer)
{
    QMutexLocker lock(&m_lock);
    if (answer.size() > m_credit) {
        m_droppedAnswerWarning.warn(QStringLiteral("Not sent to %1: an answer longer than what it sent: \"%2\"")
                                        .arg(m_peer.toString(), WarningLimiter::cut(QString::fromUtf8(answer))),
                                    m_clock.elapsed());
        return false;
    }
    m_credit -= answer.size();
    return true;
}

bool LinkSender::send(const QByteArray &datagram)
{
    QMutexLocker lock(&m_lock);
    if (m_peer.isNull())
        return false;
    return sendLocked(m_peer, m_authenticator->seal(datagram, m_peerSession));
}

bool LinkSender::sendTo(const QHostAddress &address, const QByteArray &datagram, quint64 session)
{
    QMutexLocker lock(&m_lock);
    return sendLocked(address, m_authenticator->seal(datagram, session));
}

QByteArray LinkSender::seal(const QByteArray &datagram)
{
    QMutexLocker lock(&m_lock);
    return m_authenticator->seal(datagram, m_peerSession);
}

bool LinkSender::sendLocked(const QHostAddress &address, const QByteArray &datagram)
{
    if (address.isNull() || m_descriptor < 0)
        return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(m_toPort);
    to.sin_addr.s_addr = htonl(address.toIPv4Address());
    const ssize_t sent = ::sendto(m_descriptor, datagram.constData(), size_t(datagram.size()), MSG_NOSIGNAL,
                                  reinterpret_cast<sockaddr *>(&to), sizeof to);
    if (sent == datagram.size())
        return true;
    // A full send buffer, no route, a refused port: said, at most once a second, not hidden.
    const int error = errno;
    m_sendErrorWarning.warn(QStringLiteral("Not sent to %1: %2")
                                .arg(address.toString(), QString::fromLocal8Bit(std::strerror(error))),
                            m_clock.elapsed());
    return false;
}
