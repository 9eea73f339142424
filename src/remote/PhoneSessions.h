#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QString>

#include <optional>

// Who may work the lights from a phone: the one-time pairing code the panel shows, the
// sessions it has handed out (each valid until the day ends) and the addresses that guessed
// wrong too often. Thread-safe: the HTTP threads ask, the screen ends every session.
class PhoneSessions
{
public:
    struct Session
    {
        QByteArray token;
        // What a page of ours sends back with every press; another site's page cannot know it.
        QByteArray csrf;
        QString address;
        QDateTime expires;
    };

    enum class PairResult { Paired, WrongCode, Blocked };

    // Wrong codes an address may try in `blockWindowMs` before it is refused outright.
    static constexpr int wrongCodesAllowed = 5;
    static constexpr qint64 blockWindowMs = 10 * 60 * 1000;
    // More sessions than phones on a track: the oldest goes first.
    static constexpr int sessionsKept = 64;

    PhoneSessions();

    QByteArray pairingCode() const;
    // A right code makes a session and is used up: a new one replaces it.
    PairResult pair(const QByteArray &code, const QString &address, Session *session);
    std::optional<Session> find(const QByteArray &token) const;
    void endAll();
    int count() const;

    // `bits` random bits from the system's generator, as lower-case hex.
    static QByteArray randomHex(int bits);

private:
    struct Failures
    {
        int count = 0;
        qint64 sinceMs = 0;
    };

    mutable QMutex m_mutex;
    QByteArray m_code;
    QHash<QByteArray, Session> m_sessions;
    QHash<QString, Failures> m_failures;
};
