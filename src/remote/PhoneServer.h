#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "PhoneSessions.h"
#include "WorkerThread.h"

// The phone page's HTTP server (cpp-httplib), off the screen thread: it listens on a thread
// of its own, answers on PhoneConnectionPool's, and tells the screen only what a paired phone
// asked for, through queued signals. The screen publishes the strip's state; every live page
// gets it at once.
class PhoneServer : public QObject
{
    Q_OBJECT

public:
    static constexpr int maxConnections = 32;
    static constexpr size_t maxBodyBytes = 1024;
    static constexpr size_t maxHeaders = 32;
    static constexpr int readTimeoutS = 2;
    static constexpr int writeTimeoutS = 2;
    static constexpr int keepAliveS = 5;
    static constexpr int keepAliveRequests = 100;
    // Presses on their way to the screen: more are refused, so that no phone floods it.
    static constexpr int pendingPressesAllowed = 8;
    // A live page hears at least this often, so that it notices a lost program.
    static constexpr int heartbeatMs = 2000;

    // Binds at once (port 0: any free port); listening() says whether it could. `csv` gives
    // today's race record as CSV and is called on the HTTP threads.
    PhoneServer(const QHostAddress &address, quint16 port, std::function<QByteArray()> csv,
                QObject *parent = nullptr);
    ~PhoneServer() override;

    bool listening() const { return m_port != 0; }
    quint16 port() const { return m_port; }
    PhoneSessions &sessions() { return m_sessions; }

    // Thread-safe: the strip's state as one JSON object, for every live page.
    void publish(const QByteArray &stateJson);
    // Thread-safe: every phone must pair again; their pages close.
    void endSessions();

    // The screen took a press on: it may take the next.
    void pressTaken() { --m_pendingPresses; }

signals:
    // A paired phone at `address` pressed `button` (reset, signal, standingStart, rollingStart).
    void pressRequested(const QString &button, const QString &address);
    // A phone paired: the code it used is gone, the panel shows the next.
    void paired(const QString &address);

private:
    quint16 bind(const QHostAddress &address, quint16 port);
    void serve();
    void finish();
    void route();
    std::optional<PhoneSessions::Session> session(const httplib::Request &request) const;
    bool sameSite(const httplib::Request &request) const;
    void pairingPage(httplib::Response &response, int status, const QString &message) const;
    void streamState(const PhoneSessions::Session &session, httplib::Response &response);

    const std::function<QByteArray()> m_csv;
    PhoneSessions m_sessions;
    std::string m_page;
    std::string m_pairPage;
    httplib::Server m_http;
    std::atomic<int> m_pendingPresses{0};
    std::atomic<bool> m_listenEnded{false};

    std::mutex m_stateMutex;
    std::condition_variable m_stateChanged;
    QByteArray m_state = "{}";
    quint64 m_stateVersion = 1;
    quint64 m_sessionGeneration = 0;
    bool m_stopping = false;

    // Set up and bound before the thread starts listening.
    const quint16 m_port;
    WorkerThread m_thread;
};
