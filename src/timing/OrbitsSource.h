#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include "Clock.h"
#include "OrbitsSourceProcessor.h"
#include "TimingFeed.h"

// The timing feed as the screen sees it: the connection state and the last run data, kept
// while the feed is down, and how long ago the last heartbeat record came, by the clock it is
// given (its worker's too).
class OrbitsSource : public TimingFeed
{
    Q_OBJECT

public:
    explicit OrbitsSource(QObject *parent = nullptr, TcpKeepAlive keepAlive = {},
                          Clock &clock = Clock::system());

    void setSourceAddress(const QString &addr) override;

    bool sourceConnected() const override { return m_sourceConnected; }
    QString downReason() const override { return m_downReason; }
    QJsonObject runData() const override { return m_runData; }
    int secondsSinceHeartbeat() const override { return m_secondsSinceHeartbeat; }

signals:
    // The timing software announced a run ($B); the run data is not touched by it.
    void runAnnounced(QString name);
    // The timing software reset ($I): the run is over, none announced yet.
    void feedReset();

private slots:
    void clearRunData();
    void updateRunData(const QJsonObject &data);

private:
    void heartbeatArrived();
    void updateHeartbeatAge();

    QJsonObject m_runData;
    bool m_sourceConnected = false;
    QString m_downReason;
    int m_secondsSinceHeartbeat = -1;
    qint64 m_lastHeartbeatMs = 0;
    Clock &m_clock;
    // Runs from the first heartbeat record on, restarted by each, so that its ticks fall on
    // whole seconds after the last one.
    ClockTimer *m_heartbeatAgeTimer;
    OrbitsSourceProcessor m_worker;
};
