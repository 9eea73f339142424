#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QString>

#include <optional>

// Who may work the lights from a phone: the one-time pairing code the panel shows, the
// sessions it has handed out (each valid for a day from its pairing) and the addresses that
// guessed wrong too often. With a file, the sessions outlive a restart: the file holds only
// each token's hash, and is the owner's alone. Thread-safe: the HTTP thread asks, the screen
// ends every session.
class PhoneSessions
{
public:
    struct Session
    {
        QByteArray token;
        // What a page of ours sends back with every press; another site's page cannot know it.
        // Derived from the token, so that it needs no storing.
        QByteArray csrf;
        // What the record and the screen call it: the start of the token's stored hash, which
        // gives nothing of the token away and is the same after a restart.
        QString name;
        // Where the phone paired from.
        QString address;
        QDateTime expires;
    };

    enum class PairResult { Paired, WrongCode, Blocked };

    // Wrong codes an address may try for one code in `blockWindowMs` before it is refused
    // outright; a code shown after that may still be tried.
    static constexpr int wrongCodesAllowed = 5;
    static constexpr qint64 blockWindowMs = 10 * 60 * 1000;
    static constexpr qint64 sessionMs = 24 * 60 * 60 * 1000;
    // More sessions than phones on a track: the oldest goes first.
    static constexpr int sessionsKept = 64;

    // `file` empty: nothing stored.
    explicit PhoneSessions(const QString &file = QString());

    QByteArray pairingCode() const;
    // A right code makes a session and is used up: a new one replaces it.
    PairResult pair(const QByteArray &code, const QString &address, Session *session);
    std::optional<Session> find(const QByteArray &token) const;
    // Every session ends, and the code shown until now pairs nobody.
    void endAll();
    int count() const;

    // `bits` random bits from the system's generator, as lower-case hex.
    static QByteArray randomHex(int bits);

private:
    struct Stored
    {
        QString address;
        QDateTime expires;
    };
    struct Failures
    {
        int count = 0;
        qint64 sinceMs = 0;
        quint64 code = 0;
    };

    static QByteArray hash(const QByteArray &token);
    static QString nameOf(const QByteArray &hash);
    void newCode();
    void load();
    void save() const;

    const QString m_file;
    mutable QMutex m_mutex;
    QByteArray m_code;
    // Counts the codes shown, so that a lockout names the code it was for.
    quint64 m_codeNumber = 0;
    QHash<QByteArray, Stored> m_sessions;
    QHash<QString, Failures> m_failures;
};
