#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <condition_variable>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "Clock.h"
#include "PhonePress.h"
#include "PhoneSessions.h"

struct MHD_Connection;
struct MHD_Daemon;

// The phone page's HTTP server (GNU libmicrohttpd), off the screen thread: one event thread
// (MHD-single) reads and answers every connection, bounded by the library before it reads
// more (memory per connection, connections in all and per address, idle time), and tells the
// screen only what a paired phone asked for, through queued signals. The screen publishes the
// strip's state; every live page gets it at once. A live page's stream waits suspended, so it
// holds a descriptor but no thread. A press waits suspended too, until the screen has taken it
// or the time for it has passed: its answer says which.
class PhoneServer : public QObject
{
    Q_OBJECT

public:
    // Each connection is a descriptor: this many in all, and from one address, at most.
    static constexpr unsigned maxConnections = 128;
    static constexpr unsigned maxConnectionsPerAddress = 16;
    // What one connection may hold of its request: the request line, every header, the
    // cookies. Longer headers are refused with 431 before more is read.
    static constexpr size_t connectionMemoryBytes = 16 * 1024;
    static constexpr size_t maxBodyBytes = 1024;
    static constexpr size_t maxHeaders = 32;
    static constexpr size_t maxPathBytes = 8 * 1024;
    // A connection that sends nothing for this long is closed.
    static constexpr unsigned idleTimeoutS = 5;
    // Live pages of one session: a newer one ends the oldest.
    static constexpr int streamsPerSession = 4;
    // Presses on their way to the screen: more are refused, so that no phone floods it.
    static constexpr int pendingPressesAllowed = 8;
    // A live page hears at least this often: its picture is never older than a press may be
    // while the program lives, and it notices a lost program.
    static constexpr int heartbeatMs = 500;
    // How often the beat looks for streams due a heartbeat and presses past their time.
    static constexpr int beatTickMs = 100;

    // Binds at once (port 0: any free port); listening() says whether it could. `csv` gives
    // today's race record as CSV and is called on the HTTP thread. The sessions are kept in
    // `sessionsFile` (none: not kept). The live stream's event ids and the presses' ages are
    // on `clock`.
    PhoneServer(const QHostAddress &address, quint16 port, std::function<QByteArray()> csv,
                const QString &sessionsFile = QString(), Clock &clock = Clock::system(), QObject *parent = nullptr);
    ~PhoneServer() override;

    bool listening() const { return m_daemon != nullptr; }
    quint16 port() const { return m_port; }
    PhoneSessions &sessions() { return m_sessions; }

    // Thread-safe: the strip's state as one JSON object, for every live page.
    void publish(const QByteArray &stateJson);
    // Thread-safe: every phone must pair again, with a new code; their pages close.
    void endSessions();

    // The screen asks for press `press` (of pressRequested): true if it may act on it now, and
    // the phone is told so; false if it came too late (the phone is told it was refused) or was
    // already refused.
    bool takePress(int press);

    // Live pages open now (for tests and figures).
    int streams() const;

signals:
    // A paired phone (`session`, the name the record knows it by) at `address` pressed `button`
    // (reset, signal, standingStart, rollingStart): the screen acts on it if takePress(press).
    void pressRequested(int press, const QString &button, const QString &session, const QString &address);
    // A phone paired: the code it used is gone, the panel shows the next.
    void paired(const QString &address);

private:
    struct Request;
    struct Stream;
    struct Press
    {
        MHD_Connection *connection = nullptr;
        PhonePress press{QByteArray(), QByteArray(), 0};
        enum { Waiting, Taken, Refused } state = Waiting;
    };

    // The library's callbacks, in the source file.
    friend struct PhoneServerCallbacks;

    int route(MHD_Connection *connection, Request *request, const std::string &path, const std::string &method);
    int acceptPress(MHD_Connection *connection, Request *request, const std::string &button, const QString &session);
    // The press's answer, once it is decided.
    int answerPress(MHD_Connection *connection, Request *request);
    // A waiting press is decided; the lock is held.
    void decide(Press &press, PhonePress::Verdict verdict);
    int openStream(MHD_Connection *connection, const PhoneSessions::Session &session);
    std::optional<PhoneSessions::Session> session(MHD_Connection *connection) const;
    bool sameSite(MHD_Connection *connection) const;
    int pairingPage(MHD_Connection *connection, int status, const QString &message) const;
    // Once per cause and server: the reason a request or connection was refused.
    void noteLimit(const std::string &cause);
    // Every waiting stream looks again at the state; the lock is held.
    void wakeStreams();
    void beat();

    const std::function<QByteArray()> m_csv;
    PhoneSessions m_sessions;
    std::string m_page;
    std::string m_pairPage;
    Clock &m_clock;

    std::mutex m_logMutex;
    std::set<std::string> m_logged;

    mutable std::mutex m_stateMutex;
    std::condition_variable m_beatWake;
    QByteArray m_state = "{}";
    quint64 m_stateVersion = 1;
    quint64 m_sessionGeneration = 0;
    bool m_stopping = false;
    std::list<Stream *> m_streams;
    std::map<int, Press> m_presses;
    int m_lastPress = 0;

    MHD_Daemon *m_daemon = nullptr;
    quint16 m_port = 0;
    std::thread m_beat;
};
