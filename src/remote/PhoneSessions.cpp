/*
 * Holds the pairing code, the issued sessions and each address's wrong-code count behind one
 * mutex, and copies the sessions to an owner-only JSON file when a path is given. pair compares
 * the code in constant time and replaces it once used. It drops the session that expires first
 * when the cap is reached, then stores only the SHA-256 hex of a fresh token. find hashes the
 * presented token and turns away expired entries. save follows every change to the session set
 * with the mutex held; load runs once, from the constructor.
 */
#include "PhoneSessions.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QSaveFile>

#include "ConstantTime.h"

#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcPhoneServer)

PhoneSessions::PhoneSessions(const QString &file)
    : m_file(file)
{
    // Making the first code first sets m_codeNumber to 1, so a new Failures entry, whose code is
    // 0, never matches and is always reset on its first use.
    newCode();
    load();
}

QByteArray PhoneSessions::randomHex(int bits)
{
    // bits / 8 bytes, so 64 bits give 16 hex characters and 128 give 32; leftover bits below a
    // whole byte are dropped.
    QByteArray bytes(bits / 8, Qt::Uninitialized);
    QRandomGenerator *random = QRandomGenerator::system();
    for (char &byte : bytes)
        byte = char(random->bounded(256));
    return bytes.toHex();
}

QByteArray PhoneSessions::hash(const QByteArray &token)
{
    // 32 digest bytes as 64 hex characters, the key length load insists on.
    return QCryptographicHash::hash(token, QCryptographicHash::Sha256).toHex();
}

QString PhoneSessions::nameOf(const QByteArray &hash)
{
    return QString::fromLatin1(hash.left(6));
}

void PhoneSessions::newCode()
{
    m_code = randomHex(64);
    ++m_codeNumber;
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
    // The count restarts once blockWindowMs has passed since the first wrong try, or once a new
    // code is shown. Five wrong tries at t=0 block the address until t passes 600000 ms, or until
    // a pairing or endAll makes a new code.
    Failures &failures = m_failures[address];
    if (now - failures.sinceMs > blockWindowMs || failures.code != m_codeNumber)
        failures = Failures{0, now, m_codeNumber};
    // Tested before comparing, so a blocked address's guesses are neither compared nor counted.
    if (failures.count >= wrongCodesAllowed)
        return PairResult::Blocked;
    if (!ConstantTime::equal(code, m_code)) {
        ++failures.count;
        return PairResult::WrongCode;
    }
    m_failures.remove(address);
    newCode();

    // Every expiry is its pairing time plus sessionMs, so the earliest expiry is the oldest
    // pairing, loaded sessions included.
    if (m_sessions.size() >= sessionsKept) {
        auto oldest = std::min_element(m_sessions.begin(), m_sessions.end(),
                                       [](const Stored &a, const Stored &b) { return a.expires < b.expires; });
        m_sessions.erase(oldest);
    }
    const QByteArray token = randomHex(128);
    const QDateTime expires = QDateTime::currentDateTimeUtc().addMSecs(sessionMs);
    m_sessions.insert(hash(token), Stored{address, expires});
    save();
    *session = Session{token, hash("csrf:" + token).left(32), nameOf(hash(token)), address, expires};
    return PairResult::Paired;
}

std::optional<PhoneSessions::Session> PhoneSessions::find(const QByteArray &token) const
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_sessions.constFind(hash(token));
    // A session whose expiry is exactly now counts as expired.
    if (it == m_sessions.constEnd() || it->expires <= QDateTime::currentDateTimeUtc())
        return std::nullopt;
    return Session{token, hash("csrf:" + token).left(32), nameOf(it.key()), it->address, it->expires};
}

void PhoneSessions::endAll()
{
    QMutexLocker lock(&m_mutex);
    m_sessions.clear();
    newCode();
    save();
}

int PhoneSessions::count() const
{
    QMutexLocker lock(&m_mutex);
    return m_sessions.size();
}

void PhoneSessions::load()
{
    if (m_file.isEmpty())
        return;
    QFile file(m_file);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Written by this program as the owner's alone; one anybody else could change is not ours.
    if (file.permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther | QFileDevice::ReadGroup
                              | QFileDevice::ReadOther)) {
        qCWarning(lcPhoneServer) << "phone sessions file readable or writable by others, not used";
        return;
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QJsonValue &value : QJsonDocument::fromJson(file.readAll()).array()) {
        const QJsonObject entry = value.toObject();
        const QByteArray key = entry.value(QStringLiteral("hash")).toString().toLatin1();
        const QDateTime expires = QDateTime::fromMSecsSinceEpoch(qint64(entry.value(QStringLiteral("expires")).toDouble()), Qt::UTC);
        // Entries with a hash of the wrong length, a past expiry, or an expiry more than a day
        // ahead are dropped. JSON that does not parse gives an empty array, so nothing is loaded.
        if (key.size() == 64 && expires > now && expires <= now.addMSecs(sessionMs))
            m_sessions.insert(key, Stored{entry.value(QStringLiteral("address")).toString(), expires});
    }
}

void PhoneSessions::save() const
{
    if (m_file.isEmpty())
        return;
    QJsonArray entries;
    for (auto it = m_sessions.constBegin(); it != m_sessions.constEnd(); ++it) {
        entries.append(QJsonObject{{QStringLiteral("hash"), QString::fromLatin1(it.key())},
                                   {QStringLiteral("address"), it->address},
                                   {QStringLiteral("expires"), double(it->expires.toMSecsSinceEpoch())}});
    }
    QDir().mkpath(QFileInfo(m_file).absolutePath());
    QSaveFile file(m_file);
    // Nothing is committed on this path, so the previous file stays as it was.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        qCWarning(lcPhoneServer) << "phone sessions cannot be stored:" << file.errorString();
        return;
    }
    file.write(QJsonDocument(entries).toJson(QJsonDocument::Compact));
    if (!file.commit())
        qCWarning(lcPhoneServer) << "phone sessions cannot be stored:" << file.errorString();
}
