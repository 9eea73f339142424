#pragma once

#include <QJsonObject>
#include <QObject>
#include <QStringList>

#include "TimingFeed.h"

// Stands in for the timing feed in screen tests: the test sets the run data, the connection
// state, why it is down and the seconds since the last heartbeat record, and reads the
// addresses the screen passed on.
class FakeOrbitsSource : public TimingFeed
{
    Q_OBJECT
    Q_PROPERTY(QStringList addresses READ addresses NOTIFY addressesChanged)

public:
    using TimingFeed::TimingFeed;

    void setSourceAddress(const QString &addr) override
    {
        m_addresses.append(addr);
        emit addressesChanged();
    }
    Q_INVOKABLE void publish(const QJsonObject &data)
    {
        m_runData = data;
        emit runDataUpdated(m_runData);
    }
    // As the real feed counts: -1 before any heartbeat record, stale from 5 s on.
    Q_INVOKABLE void setHeartbeatAge(int seconds)
    {
        m_secondsSinceHeartbeat = seconds;
        emit heartbeatAgeChanged();
    }
    Q_INVOKABLE void clear()
    {
        m_addresses.clear();
        m_runData = {};
        m_secondsSinceHeartbeat = -1;
        setDownReason(QString());
        emit runDataUpdated(m_runData);
        emit addressesChanged();
        emit heartbeatAgeChanged();
    }

    bool sourceConnected() const override { return m_connected; }
    Q_INVOKABLE void setSourceConnected(bool value)
    {
        m_connected = value;
        emit connectionState(value);
    }
    QString downReason() const override { return m_downReason; }
    Q_INVOKABLE void setDownReason(const QString &reason)
    {
        if (reason == m_downReason)
            return;
        m_downReason = reason;
        emit downReasonChanged();
    }
    QJsonObject runData() const override { return m_runData; }
    QStringList addresses() const { return m_addresses; }
    int secondsSinceHeartbeat() const override { return m_secondsSinceHeartbeat; }

signals:
    void addressesChanged();

private:
    bool m_connected = false;
    QString m_downReason;
    QJsonObject m_runData;
    QStringList m_addresses;
    int m_secondsSinceHeartbeat = -1;
};
