#pragma once

#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

#include "OrbitsSourceProcessor.h"

// The timing feed as the screen sees it: the connection state and the last run data, kept
// while the feed is down, and how long ago the last heartbeat record came.
class OrbitsSource : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool sourceConnected READ sourceConnected NOTIFY connectionState)
    Q_PROPERTY(QJsonObject runData READ runData NOTIFY runDataUpdated)
    Q_PROPERTY(int secondsSinceHeartbeat READ secondsSinceHeartbeat NOTIFY heartbeatAgeChanged)
    Q_PROPERTY(bool dataStale READ dataStale NOTIFY heartbeatAgeChanged)

public:
    // The timing software sends a heartbeat record about once a second while a run is on.
    static constexpr int staleAfterSeconds = 5;

    // Monotonic milliseconds.
    using Clock = std::function<qint64()>;

    explicit OrbitsSource(QObject *parent = nullptr, TcpKeepAlive keepAlive = {});

    Q_INVOKABLE void setSourceAddress(const QString &addr);

    bool sourceConnected() const { return m_sourceConnected; }
    QJsonObject runData() const { return m_runData; }
    // Whole seconds since the last heartbeat record; -1 while none has arrived.
    int secondsSinceHeartbeat() const { return m_secondsSinceHeartbeat; }
    bool dataStale() const { return m_secondsSinceHeartbeat >= staleAfterSeconds; }

    // Lets tests move time on.
    void setClock(Clock clock) { m_clock = std::move(clock); }

signals:
    void connectionState(bool isConnected);
    void runDataUpdated(QJsonObject data);
    // The timing software announced a run ($B or $I); the run data is not touched by it.
    void runAnnounced(QString name);
    void heartbeatAgeChanged();

private slots:
    void updateRunData(const QJsonObject &data);

private:
    void heartbeatArrived();
    void updateHeartbeatAge();

    QJsonObject m_runData;
    bool m_sourceConnected = false;
    int m_secondsSinceHeartbeat = -1;
    qint64 m_lastHeartbeatMs = 0;
    QElapsedTimer m_monotonic;
    Clock m_clock;
    // Runs from the first heartbeat record on, restarted by each, so that its ticks fall on
    // whole seconds after the last one.
    QTimer m_heartbeatAgeTimer;
    OrbitsSourceProcessor m_worker;
};
