#pragma once

#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

#include "OrbitsSourceProcessor.h"
#include "TimingFeed.h"

// The timing feed as the screen sees it: the connection state and the last run data, kept
// while the feed is down, and how long ago the last heartbeat record came.
class OrbitsSource : public TimingFeed
{
    Q_OBJECT

public:
    // Monotonic milliseconds.
    using Clock = std::function<qint64()>;

    explicit OrbitsSource(QObject *parent = nullptr, TcpKeepAlive keepAlive = {});

    void setSourceAddress(const QString &addr) override;

    bool sourceConnected() const override { return m_sourceConnected; }
    QString downReason() const override { return m_downReason; }
    QJsonObject runData() const override { return m_runData; }
    int secondsSinceHeartbeat() const override { return m_secondsSinceHeartbeat; }

    // Lets tests move time on.
    void setClock(Clock clock) { m_clock = std::move(clock); }

signals:
    // The timing software announced a run ($B or $I); the run data is not touched by it.
    void runAnnounced(QString name);

private slots:
    void updateRunData(const QJsonObject &data);

private:
    void heartbeatArrived();
    void updateHeartbeatAge();

    QJsonObject m_runData;
    bool m_sourceConnected = false;
    QString m_downReason;
    int m_secondsSinceHeartbeat = -1;
    qint64 m_lastHeartbeatMs = 0;
    QElapsedTimer m_monotonic;
    Clock m_clock;
    // Runs from the first heartbeat record on, restarted by each, so that its ticks fall on
    // whole seconds after the last one.
    QTimer m_heartbeatAgeTimer;
    OrbitsSourceProcessor m_worker;
};
