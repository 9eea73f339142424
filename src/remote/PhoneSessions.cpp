#include "PhoneSessions.h"

#include <QRandomGenerator>

#include "ConstantTime.h"

#include <algorithm>

namespace {

QDateTime endOfToday()
{
    return QDateTime(QDate::currentDate().addDays(1), QTime(0, 0));
}

} // namespace

PhoneSessions::PhoneSessions()
    : m_code(randomHex(64))
{
}

QByteArray PhoneSessions::randomHex(int bits)
{
    QByteArray bytes(bits / 8, Qt::Uninitialized);
    QRandomGenerator *random = QRandomGenerator::system();
    for (char &byte : bytes)
        byte = char(random->bounded(256));
    return bytes.toHex();
}

QByteArray PhoneSessions::pairingCode() const
{
    QMutexLocker lock(&m_mutex);
    return m_code;
}

PhoneSessions::PairResult PhoneSessions::pair(const QByteArray &code, const QString &address, Session *session)
{
    QMutexLocker lock(&m_mutex);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    Failures &failures = m_failures[address];
    if (now - failures.sinceMs > blockWindowMs)
        failures = Failures{0, now};
    if (failures.count >= wrongCodesAllowed)
        return PairResult::Blocked;
    if (!ConstantTime::equal(code, m_code)) {
        ++failures.count;
        return PairResult::WrongCode;
    }
    m_failures.remove(address);
    m_code = randomHex(64);

    if (m_sessions.size() >= sessionsKept) {
        auto oldest = std::min_element(m_sessions.begin(), m_sessions.end(),
                                       [](const Session &a, const Session &b) { return a.expires < b.expires; });
        m_sessions.erase(oldest);
    }
    Session made{randomHex(128), randomHex(128), address, endOfToday()};
    m_sessions.insert(made.token, made);
    *session = made;
    return PairResult::Paired;
}

std::optional<PhoneSessions::Session> PhoneSessions::find(const QByteArray &token) const
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_sessions.constFind(token);
    if (it == m_sessions.constEnd() || it->expires <= QDateTime::currentDateTime())
        return std::nullopt;
    return *it;
}

void PhoneSessions::endAll()
{
    QMutexLocker lock(&m_mutex);
    m_sessions.clear();
}

int PhoneSessions::count() const
{
    QMutexLocker lock(&m_mutex);
    return m_sessions.size();
}
