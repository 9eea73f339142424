#include "LinkSender.h"

#include <QMutexLocker>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

LinkSender::LinkSender(quint16 toPort)
    : m_toPort(toPort)
{
    m_clock.start();
}

void LinkSender::setSocket(int descriptor)
{
    QMutexLocker lock(&m_lock);
    m_descriptor = descriptor;
}

void LinkSender::heard(const QHostAddress &sender, qint64 bytes)
{
    QMutexLocker lock(&m_lock);
    if (!m_peer.isEqual(sender, QHostAddress::TolerantConversion)) {
        m_credit = 0;
        m_peer = sender;
    }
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
    if (m_peer.isNull() || m_descriptor < 0)
        return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(m_toPort);
    to.sin_addr.s_addr = htonl(m_peer.toIPv4Address());
    const ssize_t sent = ::sendto(m_descriptor, datagram.constData(), size_t(datagram.size()), MSG_NOSIGNAL,
                                  reinterpret_cast<sockaddr *>(&to), sizeof to);
    if (sent == datagram.size())
        return true;
    // A full send buffer, no route, a refused port: said, at most once a second, not hidden.
    const int error = errno;
    m_sendErrorWarning.warn(QStringLiteral("Not sent to %1: %2")
                                .arg(m_peer.toString(), QString::fromLocal8Bit(std::strerror(error))),
                            m_clock.elapsed());
    return false;
}
